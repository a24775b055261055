/*
 * Edits the values of one run condition. A load method points a frame at the condition and shows
 * its meanings; what the user then ticks, types or deletes is written into those meanings and
 * reported through Changed. ConditionValuesOf sorts the comparison type into groups, which decide
 * the controls that are enabled and whether a typed value is stored at once or only by the add
 * button. The flags m_filling and m_events mark fills done by code, so that they are not taken for
 * user edits. The two functions at the end fill and read an object box whose entries carry object
 * IDs.
 */
#include "designer/ConditionFrames.h"

#include "components/BaseControls.h"
#include "components/ControlBuilders.h"
#include "components/Remembering.h"
#include "components/ToolBar.h"
#include "controls/DataEdits.h"
#include "foundation/LookupDataSets.h"
#include "foundation/SqlHelpers.h"
#include "platform/db/Fields.h"
#include "platform/core/Variants.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "components/TreeViews.h"
#include "taskmodel/Fields.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"
#include "taskmodel/RunConditions.h"

namespace kv {

using TaskEnums::TValueConditionType;
using enum TaskEnums::TValueConditionType;

// Equality and inequality alone give List, so only they enable the check list and the typed list.
// A type not named here gives Other: a typed frame then enables its edit but not its list, and
// typing is not stored, since FollowsEdit asks for Single or for like.
TConditionValues ConditionValuesOf(TValueConditionType type)
{
    switch (type) {
    case vctEqually:
    case vctNotEqually: return TConditionValues::List;
    case vctMore:
    case vctLess:
    case vctMoreOrEqually:
    case vctLessOrEqually:
    case vctLike: return TConditionValues::Single;
    case vctIsNull:
    case vctIsNotNull: return TConditionValues::None;
    default: return TConditionValues::Other;
    }
}

namespace {
// A null condition gives false, so a caller that wants no error before the first load has to test
// for null itself, as TValueFrame::GetErrorText does.
bool ValuesNeedNothing(const TRunConditionItem *c)
{
    return c && (c->ConditionType() == vctIsNull || c->ConditionType() == vctIsNotNull);
}
void ShowEnabled(TControl *control, bool enabled)
{
    control->SetEnabled(enabled);
    control->SetColor(enabled ? clWhite : clBtnFace);
}
} // namespace

// ---- lookup ----

TLookupFrame::TLookupFrame(TComponent *owner) : TConditionValueFrame(owner)
{
    Edit = SetupControl(new TEdit(this), QStringLiteral("Edit"), this, alBottom);
    Edit->OnChange = [this](QObject *) { FillList(); };
    ListBox = SetupControl(new TMCheckListBox(this), QStringLiteral("ListBox"), this, alClient);
    ListBox->OnClickCheck = [this](QObject *) { CheckClicked(); };
}

void TLookupFrame::LoadCondition(TTaskField *field, TRunConditionItem *condition, TDbSession *session)
{
    m_field = field;
    m_condition = condition;
    m_nameColumn = field->GetLookupFieldName();
    // The list box keeps an integer with each row, which cannot hold the text ID of a string
    // field. Such rows are therefore matched by display text, and m_textIds leads back from the
    // text to the IDs.
    m_textKeyed = field->FieldType() == cftString;
    m_entries.clear();
    m_idsByText.clear();
    m_textIds.clear();
    {
        // Signals are blocked so that dropping the previous filter does not run FillList now,
        // while the new entries are still unread.
        const bool was = Edit->blockSignals(true);
        Edit->SetText(QString());
        Edit->blockSignals(was);
    }
    TTaskLookupGroup *group = field->LookupGroup();
    TDataSet *data = nullptr;
    // Constants and dictionaries come from the lookup cache of the session, a custom lookup gets a
    // data set built from its own SQL. With another lookup type data stays null and the list has
    // no entries.
    switch (group->LookupType()) {
    case ltCon: data = TLookupDataSetCache::Of(session)->GetConsDataSet(group->LookupNum(), m_nameColumn, 2); break;
    case ltDic: data = TLookupDataSetCache::Of(session)->GetDicsDataSet(group->LookupNum(), m_nameColumn, 2); break;
    case ltCustom:
        m_ownLookup = CreateLookupDataSet(this, LookupSourceToSQL(group->LookupSQLText(), m_nameColumn), m_nameColumn,
                                          session, false);
        data = m_ownLookup;
        break;
    default: break;
    }
    if (data) {
        data->Open();
        TField *id = data->FieldByName(QStringLiteral("ID"));
        TField *name = data->FieldByName(m_nameColumn);
        // A cached data set may still stand at its end after an earlier pass, so reading starts
        // with First.
        for (data->First(); !data->Eof(); data->Next()) {
            if (m_textKeyed) {
                m_textIds.append({id->AsString(), name->AsString()});
                m_idsByText.insert(name->AsString(), id->AsString());
            }
            // Text-keyed rows get 0 as a filler; their real IDs are in m_textIds.
            m_entries.append({name->AsString(), m_textKeyed ? 0 : id->AsInteger()});
        }
    }
    const bool list = ConditionValuesOf(condition->ConditionType()) == TConditionValues::List;
    // The list box must be enabled before FillList, which returns at once when it is disabled.
    ListBox->SetEnabled(list);
    if (list)
        FillList();
}

// Rebuilds the visible rows from m_entries and then restores the check marks from the meanings.
// The meanings are the record, not the boxes: a checked row that the filter hides keeps its value
// and is ticked again once it is shown. With the entries Apple and Pear the filter "pe" leaves
// only Pear.
void TLookupFrame::FillList()
{
    if (!m_condition || !ListBox->Enabled())
        return;
    const QString filter = Edit->Text().toUpper();
    // While this is set CheckClicked ignores the marks made below, which would otherwise be added
    // to the meanings again.
    m_filling = true;
    ListBox->Items()->BeginUpdate();
    ListBox->Items()->Clear();
    for (const TEntry &e : m_entries)
        if (filter.isEmpty() || e.Text.toUpper().contains(filter))
            ListBox->Items()->AddObjectInt(e.Text, qintptr(e.ID));
    ListBox->Items()->EndUpdate();
    if (ListBox->Count() > 0)
        ListBox->SetItemIndex(0);
    TMeaningItems *meanings = m_condition->Meanings();
    for (int m = 0; m < meanings->Count(); ++m) {
        const TMeaningItem *meaning = meanings->GetItem(m);
        for (int i = 0; i < ListBox->Count(); ++i) {
            bool hit;
            if (m_textKeyed) {
                hit = ListBox->Items()->Get(i) == meaning->Name();
            } else {
                // a stored value that is no number stays as it is and checks nothing
                bool ok = false;
                const qint64 v = meaning->Value().toLongLong(&ok);
                hit = ok && ListBox->Items()->ObjectInt(i) == v;
            }
            if (hit) {
                ListBox->SetChecked(i, true);
                break;
            }
        }
    }
    m_filling = false;
}

// Takes the list's current row as the one clicked and brings the meanings in line with its mark:
// checked adds a value, unchecked deletes it.
void TLookupFrame::CheckClicked()
{
    const int i = ListBox->ItemIndex();
    if (!m_condition || i < 0 || m_filling)
        return;
    const QString text = ListBox->Items()->Get(i);
    const bool checked = ListBox->Checked(i);
    TMeaningItems *meanings = m_condition->Meanings();
    if (m_textKeyed) {
        // One display text may stand for several IDs, and they go in and out together. With the
        // rows (A1, Red) and (B7, Red), ticking Red adds A1 and B7, and clearing it deletes both.
        for (const auto &[idText, shown] : m_textIds) {
            if (shown != text)
                continue;
            if (checked)
                meanings->AddItem(idText, text);
            else
                meanings->DeleteValue(idText);
        }
    } else {
        const QString value = QString::number(ListBox->Items()->ObjectInt(i));
        if (checked)
            meanings->AddItem(value, text);
        else
            meanings->DeleteValue(value);
    }
    Changed();
}

QString TLookupFrame::GetErrorText() const
{
    if (ValuesNeedNothing(m_condition))
        return QString();
    for (int i = 0; i < ListBox->Count(); ++i)
        if (ListBox->Checked(i))
            return QString();
    return QStringLiteral("Выберите значение");
}

// ---- typed values ----

TValueFrame::TValueFrame(TComponent *owner) : TConditionValueFrame(owner)
{
    // EditWidget and EditEmpty are pure virtual in this class, so the update handler may run only
    // after the derived constructor has begun. Adding is offered for list comparisons alone; a
    // single value needs no button, as it follows the edit.
    AddAction = CreateAction(
        this, QStringLiteral("AddAction"), QString(),
        [this](QObject *) {
            AddAction->SetEnabled(EditWidget() && !EditEmpty() && m_condition &&
                                  ConditionValuesOf(m_condition->ConditionType()) == TConditionValues::List);
        },
        [this](QObject *) { AddValue(); }, 0, QStringLiteral("Добавить в список"));
    DeleteAction = CreateAction(
        this, QStringLiteral("DeleteAction"), QString(),
        [this](QObject *) {
            DeleteAction->SetEnabled(ListValue->ItemIndex() >= 0 && m_condition &&
                                     ConditionValuesOf(m_condition->ConditionType()) == TConditionValues::List);
        },
        [this](QObject *) { DeleteValue(); }, 1, QStringLiteral("Удалить из списка"));
    ToolBar = CreateSideToolBar(this, QStringLiteral("ToolBar"), this, alRight);
    ToolBar->AddToolButton(AddAction, nullptr, tbsButton);
    ToolBar->AddToolButton(DeleteAction, nullptr, tbsButton);
    ListValue = SetupControl(new TListBox(this), QStringLiteral("ListValue"), this, alClient);
}

// Events are off for the whole load. Clearing or filling the edit would otherwise reach
// EditChanged, which empties the very meanings that are being shown.
void TValueFrame::Load(TRunConditionItem *condition)
{
    m_events = false;
    m_condition = condition;
    ClearEdit();
    const TConditionValues kind = ConditionValuesOf(condition->ConditionType());
    if (auto *edit = dynamic_cast<TControl *>(EditWidget()))
        ShowEnabled(edit, kind != TConditionValues::None);
    ShowEnabled(ListValue, kind == TConditionValues::List);
    ListValue->Items()->Clear();
    TMeaningItems *meanings = condition->Meanings();
    // Only a lone value of a single-value comparison goes into the edit. In other cases the values
    // are listed, even if the list is disabled: a "more than" condition holding three values shows
    // three grey rows and an empty edit. Dates are read back in the same dd.MM.yyyy form that
    // TDateFrame::EditText writes.
    if (meanings->Count() == 1 && kind == TConditionValues::Single) {
        if (auto *edit = dynamic_cast<TCustomEdit *>(EditWidget()))
            edit->SetText(meanings->GetItem(0)->Value());
        else if (auto *date = dynamic_cast<TDBDateTimeEditEh *>(EditWidget()))
            date->SetValue(QDateTime(QDate::fromString(meanings->GetItem(0)->Value(), QStringLiteral("dd.MM.yyyy")), QTime(0, 0)));
    } else {
        for (int i = 0; i < meanings->Count(); ++i)
            ListValue->Items()->Add(meanings->GetItem(i)->Value());
    }
    m_events = true;
}

void TValueFrame::AddValue()
{
    if (!m_condition)
        return;
    const QString text = EditText();
    // An entry found by IndexOf counts as a duplicate only if it equals the text exactly, so a
    // find that differs in case does not stop the adding.
    if (ListValue->Items()->IndexOf(text) >= 0 && ListValue->Items()->Get(ListValue->Items()->IndexOf(text)) == text) {
        Application()->MessageBox(QStringLiteral("Значение <%1> уже добавлено в список").arg(text), QString(),
                                  MB_OK | MB_ICONINFORMATION);
        return;
    }
    m_condition->Meanings()->AddItem(text, text);
    ListValue->Items()->Add(text);
    // The edit is emptied with events off, so the addition is reported once, by the call of
    // Changed below.
    m_events = false;
    ClearEdit();
    m_events = true;
    Changed();
}

void TValueFrame::DeleteValue()
{
    const int i = ListValue->ItemIndex();
    if (!m_condition || i < 0)
        return;
    // The meaning goes first because its value is read from the row, which the next step removes.
    m_condition->Meanings()->DeleteValue(ListValue->Items()->Get(i));
    ListValue->Items()->Delete(i);
    Changed();
}

// Replaces the whole set of values by the text of the edit at each change. Typing 15 stores 1 and
// then 15, and one value is left. Rows listed by Load are dropped as well. List comparisons return
// early, since their values come through AddValue.
void TValueFrame::EditChanged()
{
    if (!m_events || !m_condition || !FollowsEdit(m_condition->ConditionType()))
        return;
    const QString text = EditText();
    ListValue->Items()->Clear();
    m_condition->Meanings()->Clear();
    m_condition->Meanings()->AddItem(text, text);
    Changed();
}

QString TValueFrame::GetErrorText() const
{
    if (!m_condition || ValuesNeedNothing(m_condition))
        return QString();
    // An enabled list needs at least one row, and text typed but not yet added does not count:
    // with "equals", a 5 in the edit and an empty list still give the error. When the list is
    // disabled the edit itself must hold something.
    const bool listOn = ListValue->Enabled();
    if ((!listOn && EditEmpty()) || (listOn && ListValue->Count() == 0))
        return QStringLiteral("Введите значение");
    return QString();
}

// ---- numbers and texts ----

TEditValueFrame::TEditValueFrame(TComponent *owner) : TValueFrame(owner)
{
    Edit = SetupControl(new TBaseEdit(this), QStringLiteral("Edit"), this, alTop);
    Edit->OnChange = [this](QObject *) { EditChanged(); };
}

QString TEditValueFrame::EditText() const { return Edit->Text(); }
bool TEditValueFrame::EditEmpty() const { return Edit->Text().isEmpty(); }
void TEditValueFrame::ClearEdit() { Edit->SetText(QString()); }
QWidget *TEditValueFrame::EditWidget() const { return Edit; }

void TNumberFrame::LoadCondition(TCreateFieldType kind, TRunConditionItem *condition)
{
    // The edit learns which kind of number it takes before Load puts the stored text into it.
    Edit->SetType(kind == cftFloat ? TBaseEdit::intFloat : TBaseEdit::intInt);
    Load(condition);
}

bool TNumberFrame::FollowsEdit(TValueConditionType type) const
{
    // Like belongs to the single-value group but compares text patterns, so numbers leave it out;
    // TDateFrame has the same rule.
    return ConditionValuesOf(type) == TConditionValues::Single && type != vctLike;
}

// Texts follow the edit for like alone. With another comparison EditChanged returns before it
// touches the meanings.
bool TStringFrame::FollowsEdit(TValueConditionType type) const { return type == vctLike; }

// ---- dates ----

TDateFrame::TDateFrame(TComponent *owner) : TValueFrame(owner)
{
    DateTimeEdit = SetupControl(new TDBDateTimeEditEh(this), QStringLiteral("DateTimeEdit"), this, alTop);
    // This signal also comes when code sets the date, so the frame relies on m_events to tell a
    // load from a user's change.
    QObject::connect(DateTimeEdit, &QDateTimeEdit::dateTimeChanged, this, [this] { EditChanged(); });
}

void TDateFrame::LoadCondition(TRunConditionItem *condition) { Load(condition); }

QString TDateFrame::EditText() const
{
    const QVariant v = DateTimeEdit->Value();
    // A missing date becomes an empty text rather than an invalid date, and the time of day is
    // dropped.
    return VarIsMissing(v) ? QString() : v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
}
bool TDateFrame::EditEmpty() const { return VarIsMissing(DateTimeEdit->Value()); }
void TDateFrame::ClearEdit() { DateTimeEdit->SetValue(QVariant()); }
QWidget *TDateFrame::EditWidget() const { return DateTimeEdit; }
bool TDateFrame::FollowsEdit(TValueConditionType type) const
{
    return ConditionValuesOf(type) == TConditionValues::Single && type != vctLike;
}

// ---- note ----

TActionFrame::TActionFrame(TComponent *owner) : TConditionValueFrame(owner)
{
    Memo = SetupControl(new TMemo(this), QStringLiteral("Memo"), this, alClient);
    Memo->SetReadOnly(true);
    Memo->SetWordWrap(true);
    Memo->Font()->SetStyle(ui::TFontStyles(ui::fsBold));
    Memo->Font()->SetSize(10);
}

void TActionFrame::SetText(const QString &text) { Memo->SetText(text); }

} // namespace kv

namespace kv {

void FillTaskObjectBox(TObjectComboBox *box, const TTask *task,
                       const std::function<bool(const TTaskCollectionObject *row)> &accept, int selectId)
{
    box->Items()->BeginUpdate();
    box->Items()->Clear();
    // This entry takes index 0, which is also the starting value of select, so an ID that is not
    // found falls back to it.
    box->Items()->AddObjectInt(QStringLiteral("(None)"), 0);
    QStringList captions;
    int select = 0;
    if (task) {
        const TTaskCollectionObjects *rows = task->Objects();
        for (int i = 0; i < rows->Count(); ++i) {
            const TTaskCollectionObject *row = rows->GetItem(i);
            if (accept && !accept(row))
                continue;
            // The captions already placed in the box are handed over with each request; rows
            // refused by the filter are not among them.
            const QString caption = rows->GetObjectCaption(row->ID(), &captions);
            captions << caption;
            const int index = box->Items()->AddObjectInt(caption, row->ID());
            // The test for 0 keeps "(None)" selected even if some row carried the ID 0.
            if (row->ID() == selectId && selectId != 0)
                select = index;
        }
    }
    box->Items()->EndUpdate();
    // The picture is looked up by ID each time it is asked for, so an object deleted meanwhile
    // gives -1, no picture. The function keeps the task pointer, and the task must therefore
    // outlive the box or its next fill.
    box->ObjectImage = [task](int id) {
        const TTaskCollectionObject *row = task ? task->Objects()->FindByID(id) : nullptr;
        return row ? ObjectTypeImage(row->TypeCode()) : -1;
    };
    box->SetItemIndex(select);
}

int SelectedObjectID(const TObjectComboBox *box)
{
    const int i = box->ItemIndex();
    return i < 0 ? 0 : int(box->Items()->ObjectInt(i));
}

} // namespace kv
