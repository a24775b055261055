/*
 * Binds the task's editors to their data sets and carries the history of entered values between
 * sessions. AssignDataSource of the edit, memo, date and number editors goes through BindEditor,
 * which fixes the save key and loads the history that the destructor later writes back. The lookup
 * also builds a list source, filled at once or at a later DataChanged, depending on when the data
 * set has its fields. The free edit has no field: Load prepares it, and GetValue turns its text
 * into a typed value for queries.
 */
#include "controls/TaskEditors.h"

#include "components/ControlHelpers.h"
#include "platform/core/ErrorLog.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTypes.h"
#include "platform/db/Fields.h"
#include "taskmodel/LookupInsert.h"
#include "taskmodel/TaskDataSet.h"

namespace kv {

QString HistoryText(const TMRUListEh *list)
{
    // Copied into a TStringList so that CommaText does the quoting; LoadEditHistory parses the
    // text with SetCommaText, so both sides must keep the same format.
    TStringList items;
    for (const QString &s : list->Items)
        items.Add(s);
    return items.CommaText();
}

// The conditions here mirror those in SaveEditHistory, so a list that is not saved is not read
// either. The object ID must therefore be set before the editor is bound.
void LoadEditHistory(TMRUListEh *list, int saveType, const QString &saveKey, int oid, const QString &ident)
{
    if (!list || saveKey.isEmpty() || oid == 0 || !list->Active() || saveType == stNone)
        return;
    TSave save(nullptr, saveType, saveKey);
    // The current items serve as the default, so a missing entry leaves the list as it is. An
    // empty stored text does not clear the list either.
    const QString text = save.ReadString(ident, HistoryText(list));
    if (!text.isEmpty()) {
        TStringList items;
        items.SetCommaText(text);
        list->Items.clear();
        for (int i = 0; i < items.Count(); ++i)
            list->Items << items.Get(i);
    }
}

void SaveEditHistory(TMRUListEh *list, int saveType, const QString &saveKey, int oid, const QString &ident)
{
    if (!list || saveKey.isEmpty() || oid == 0 || !list->Active() || saveType == stNone)
        return;
    // Nothing may leave this block, since an exception escaping a destructor ends the program.
    try {
        TSave save(nullptr, saveType, saveKey);
        save.WriteString(ident, HistoryText(list));
    } catch (...) {
        // Called from destructors: the history is lost, the task closes.
        LogCurrentException("task edit history");
    }
}

// Looks in the data set's field descriptions, not its live fields, and does not ask whether the
// data set is open. Null also covers no source, an empty field name and a data set that is not a
// task data set; callers then keep their own case and hint.
TTaskField *EditorFieldDescription(TDataSource *source, const QString &fieldName)
{
    auto *ds = source ? qobject_cast<TTaskDataSet *>(source->DataSet()) : nullptr;
    if (!ds || fieldName.isEmpty())
        return nullptr;
    return ds->BaseFields()->FindByName(fieldName);
}

namespace {

TEditCharCase PlatformCase(TCharCaseType c, TEditCharCase current)
{
    switch (c) {
    case cctNormal:
        return ecNormal;
    case cctUpperCase:
        return ecUpperCase;
    case cctLowerCase:
        return ecLowerCase;
    default:
        return current; // first-letter-upper leaves the case as it was
    }
}

// The common part of binding an edit, memo, date or number editor.
template <class TEditor> void BindEditor(TEditor *editor, TDataSource *source, QString &saveKey, int saveType)
{
    // The key is written into the editor's member before the history is loaded, because the load
    // needs it and the destructor saves under the same key.
    saveKey = GetSaveKey(editor);
    editor->SetDataSource(source);
    LoadEditHistory(editor->MRUList(), saveType, saveKey, editor->OID(), editor->DataField());
    // Only editors built on QLineEdit can be handed to ShowHistory; for others the cast gives null
    // and the history is just loaded.
    if (auto *line = dynamic_cast<QLineEdit *>(editor))
        ShowHistory(line, editor->MRUList());
}

} // namespace

// ---- edit ----

TTaskDBEdit::TTaskDBEdit(TComponent *owner) : TDBEditEh(owner)
{
    SetTooltips(true);
    SetShowHint(true);
}

// The save key stays empty until AssignDataSource has run, so an editor that was never bound
// writes nothing.
TTaskDBEdit::~TTaskDBEdit() { SaveEditHistory(MadeMRUList(), m_saveType, m_saveKey, m_oid, DataField()); }

void TTaskDBEdit::AssignDataSource(TDataSource *source)
{
    BindEditor(this, source, m_saveKey, m_saveType);
    if (TTaskField *d = EditorFieldDescription(source, DataField())) {
        // For first-letter-upper, PlatformCase hands back the current case and the separate flag
        // set next does the work; for every other case that flag is switched off.
        SetCharCase(PlatformCase(d->CharCase(), CharCase()));
        SetCharUpperFirst(d->CharCase() == cctUpperFirst);
        SetHint(d->CaptionHint());
    }
}

// ---- memo ----

TTaskDBMemo::TTaskDBMemo(TComponent *owner) : TDBMemoEh(owner) { SetShowHint(true); }

TTaskDBMemo::~TTaskDBMemo() { SaveEditHistory(MRUList(), m_saveType, m_saveKey, m_oid, DataField()); }

void TTaskDBMemo::AssignDataSource(TDataSource *source)
{
    BindEditor(this, source, m_saveKey, m_saveType);
    if (TTaskField *d = EditorFieldDescription(source, DataField())) {
        SetCharCase(PlatformCase(d->CharCase(), CharCase()));
        SetCharUpperFirst(d->CharCase() == cctUpperFirst);
        SetHint(d->CaptionHint());
    }
}

// ---- date ----

TTaskDBDateTime::TTaskDBDateTime(TComponent *owner) : TDBDateTimeEditEh(owner) { SetShowHint(true); }

TTaskDBDateTime::~TTaskDBDateTime() { SaveEditHistory(MRUList(), m_saveType, m_saveKey, m_oid, DataField()); }

void TTaskDBDateTime::AssignDataSource(TDataSource *source)
{
    BindEditor(this, source, m_saveKey, m_saveType);
    if (TTaskField *d = EditorFieldDescription(source, DataField()))
        SetHint(d->CaptionHint());
}

// ---- number ----

TTaskDBNumber::TTaskDBNumber(TComponent *owner) : TDBNumberEditEh(owner) { SetShowHint(true); }

TTaskDBNumber::~TTaskDBNumber() { SaveEditHistory(MRUList(), m_saveType, m_saveKey, m_oid, DataField()); }

void TTaskDBNumber::AssignDataSource(TDataSource *source)
{
    BindEditor(this, source, m_saveKey, m_saveType);
    if (TTaskField *d = EditorFieldDescription(source, DataField()))
        SetHint(d->CaptionHint());
}

// ---- check box ----

TTaskDBCheckBox::TTaskDBCheckBox(TComponent *owner) : TDBCheckBoxEh(owner)
{
    // These values must match the ones IsValueCheckedStored and IsValueUncheckedStored compare
    // with, or a default would count as a changed value.
    SetValueChecked(QStringLiteral("1"));
    SetValueUnchecked(QStringLiteral("0"));
    SetShowHint(true);
}

void TTaskDBCheckBox::AssignDataSource(TDataSource *source)
{
    SetDataSource(source);
    if (TTaskField *d = EditorFieldDescription(source, DataField()))
        SetHint(d->CaptionHint());
}

void TTaskDBCheckBox::KeyPress(QChar &key)
{
    // The kv:: prefix is needed: inside the class, plain EnterAsTab names the property getter. The
    // key goes by reference and the base class sees it afterwards, with whatever change was made
    // to it.
    if (m_enterAsTab)
        kv::EnterAsTab(this, key);
    TDBCheckBoxEh::KeyPress(key);
}

// ---- lookup ----

TTaskDBLookup::TTaskDBLookup(TComponent *owner) : TDBLookupComboboxEh(owner), m_normalColor(Color())
{
    SetShowHint(true);
    OnNotInList = [this](QObject *, const QString &text, bool &recheck) { NotInList(text, recheck); };
}

TTaskDataSet *TTaskDBLookup::TaskDataSet() const
{
    return DataSource() ? qobject_cast<TTaskDataSet *>(DataSource()->DataSet()) : nullptr;
}

TField *TTaskDBLookup::LookupFieldOfKey() const
{
    TTaskDataSet *ds = TaskDataSet();
    TField *key = ds ? ds->FindField(DataField()) : nullptr;
    return key ? ds->GetLookupField(key) : nullptr;
}

void TTaskDBLookup::AssignDataSource(TDataSource *source)
{
    auto *ds = source ? qobject_cast<TTaskDataSet *>(source->DataSet()) : nullptr;
    // an open data set without the field has nothing to show; a closed one makes its fields when it opens
    if (!ds || (ds->Active() && !ds->FindField(DataField())))
        return;
    SetDataSource(source);
    // This source starts without a data set, which is how TakeLookupList knows the list is still
    // to be taken.
    auto *list = new TDataSource(this);
    list->SetName(QStringLiteral("DataSource"));
    SetListSource(list);
    TakeLookupList();
    if (TTaskField *d = ds->BaseFields()->FindByName(DataField())) {
        m_charCase = d->CharCase();
        const TTaskLookupGroup *g = d->LookupGroup();
        // Typing new values needs the Inserting flag plus a way to store them: a dictionary lookup
        // with a nonzero number, or an insert statement. A dictionary lookup with number 0 and no
        // statement keeps the style it had.
        const bool inserting = g->Editing()->Inserting() &&
                               ((g->LookupType() == ltDic && g->LookupNum() != 0) || !g->Editing()->InsertSQLText().isEmpty());
        if (inserting)
            SetStyle(csDropDown);
        SetAutoDrop(g->AutoDropDown());
        SetHint(d->CaptionHint());
    }
}

// The key's field and its lookup field exist once the data set made its fields, usually at its open after
// the editor was wired: the list is taken then.
void TTaskDBLookup::TakeLookupList()
{
    TTaskDataSet *ds = TaskDataSet();
    TField *key = ds ? ds->FindField(DataField()) : nullptr;
    // Runs at every DataChanged, so it returns early while the key field does not exist yet and
    // again once the list source has its data set.
    if (!key || !ListSource() || ListSource()->DataSet())
        return;
    // Without a separate lookup field the key field itself may carry the lookup; if it has no
    // lookup data set, a later call tries again.
    TField *lookup = ds->GetLookupField(key);
    if (!lookup)
        lookup = key;
    if (!lookup->LookupDataSet())
        return;
    ds->AllowLookupKeyEditing(key, lookup);
    SetKeyFieldName(lookup->LookupKeyFields());
    SetListFieldName(lookup->LookupResultField());
    ListSource()->SetDataSet(lookup->LookupDataSet());
    RefillList();
    ShowValue();
}

void TTaskDBLookup::NotInList(const QString &text, bool &recheck)
{
    TTaskDataSet *ds = TaskDataSet();
    if (!ds)
        return;
    TField *lookup = LookupFieldOfKey();
    if (!lookup || text.isEmpty())
        return;
    TTaskField *d = ds->BaseFields()->FindByName(DataField());
    const QString sql = d ? d->LookupGroup()->Editing()->InsertSQLText() : QString();
    QString value = text;
    // The typed text gets the field's letter case before it is offered for adding;
    // first-letter-upper passes it on as typed.
    if (m_charCase == cctUpperCase)
        value = value.toUpper();
    else if (m_charCase == cctLowerCase)
        value = value.toLower();
    // Yes has the text looked up again, now that the value is added; Cancel aborts the whole
    // action through EAbort; any other answer leaves the text unmatched.
    const int answer = AddLookupValue(lookup, value, sql, ds->Session());
    if (answer == mrYes)
        recheck = true;
    else if (answer == mrCancel)
        throw EAbort();
    else
        recheck = false;
}

void TTaskDBLookup::DropDown()
{
    // The list is refreshed before the base class opens it, so the user sees the narrowed rows.
    if (TTaskDataSet *ds = TaskDataSet())
        ds->RefreshLookupLists(LookupFieldOfKey(), false);
    TDBLookupComboboxEh::DropDown();
}

void TTaskDBLookup::CloseUp(bool accept)
{
    // Read before the base call, which closes the list. A CloseUp without an open list must not
    // refresh anything.
    const bool wasShowing = ListVisible();
    TDBLookupComboboxEh::CloseUp(accept);
    TTaskDataSet *ds = TaskDataSet();
    TField *lookup = LookupFieldOfKey();
    if (!wasShowing || !ds || !lookup)
        return;
    // Taken after the base class has handled the choice, so it is the accepted text that survives
    // the refresh. If the refresh changes the text, it is put back by row, or as plain text when
    // the box is editable, with signals blocked so that this does not pass for a user's change.
    const QString shown = Text();
    ds->RefreshLookupLists(lookup, true);
    if (Text() != shown) {
        QSignalBlocker b(this);
        const int row = findText(shown);
        if (row >= 0)
            setCurrentIndex(row);
        else if (isEditable())
            setEditText(shown);
    }
}

void TTaskDBLookup::DataChanged()
{
    // Comes first because this is where a data set opened after the wiring gets its list. The
    // colour is touched only while a field is bound.
    TakeLookupList();
    if (DataLink()->DataSet() && Field())
        SetColor(FieldReadOnly() ? m_colorReadOnly : m_normalColor);
}

// ---- HTML view ----

TTaskDBWebBrowser::TTaskDBWebBrowser(TComponent *owner) : TDBWebBrowser(owner) { SetBounds(Left(), Top(), 150, 150); }

// ---- free edit ----

TTaskEdit::TTaskEdit(TComponent *owner) : TBaseEdit(owner) {}

// Uses the member, not MRUList(), which would create a list during destruction; null is skipped by
// the save. The fixed name stands in for a field name and must equal the one in Load.
TTaskEdit::~TTaskEdit() { SaveEditHistory(m_mru, m_saveType, m_saveKey, m_oid, QStringLiteral("MRUList")); }

void TTaskEdit::SetTaskCharCase(TCharCaseType v)
{
    if (v == m_taskCharCase)
        return;
    m_taskCharCase = v;
    // First-letter-upper sets no platform case; Change capitalises the text through the flag
    // below.
    if (v != cctUpperFirst)
        SetCharCase(PlatformCase(v, CharCase()));
    m_upperFirst = v == cctUpperFirst;
}

void TTaskEdit::Load()
{
    // The object ID must be set before this call, or no history is read. MRUList() creates the
    // list, so m_mru is set when ShowHistory gets it.
    m_saveKey = GetSaveKey(this);
    LoadEditHistory(MRUList(), m_saveType, m_saveKey, m_oid, QStringLiteral("MRUList"));
    ShowHistory(this, m_mru);
    ClearText();
}

QVariant TTaskEdit::GetValue()
{
    const QString t = text();
    if (t.isEmpty())
        return Null();
    switch (Type()) {
    case intFloat:
    case intDouble: {
        QString n = t.trimmed();
        // "." always; otherwise the separator of the process.
        if (!n.contains(QLatin1Char('.')))
            n.replace(DecimalSeparator(), QLatin1Char('.'));
        bool ok = false;
        const double v = n.toDouble(&ok);
        if (!ok) {
            ClearText();
            return Null();
        }
        return v;
    }
    case intUnsigned:
    case intInt: {
        bool ok = false;
        // Unlike the float branch, a bad text stays in the edit and raises an error: "1.5", blanks
        // alone or a number beyond 64 bits all end here.
        const qlonglong v = t.trimmed().toLongLong(&ok);
        if (!ok)
            throw EConvertError(QString::fromUtf8("'%1' не является целым числом").arg(t));
        return v;
    }
    default:
        return t;
    }
}

void TTaskEdit::SetValue(const QVariant &value)
{
    // Invalid and null values both become an empty text, which GetValue reads back as Null.
    SetText(!value.isValid() || value.isNull() ? QString() : value.toString());
}

bool TTaskEdit::DeclareVariable(TDbQuery *query, const QString &variableName)
{
    if (!query)
        return false;
    int type = otInteger;
    if (Type() == intFloat || Type() == intDouble)
        type = otFloat;
    else if (Type() == intString || Type() == intText)
        type = otString;
    query->DeclareVariable(variableName, type);
    // GetValue can throw for a bad integer, leaving the variable declared but unset, and can clear
    // a bad float text.
    query->SetVariable(variableName, GetValue());
    return true;
}

void TTaskEdit::Change()
{
    if (m_upperFirst) {
        const QString t = text();
        if (!t.isEmpty() && t.at(0).isLower()) {
            // setText moves the cursor to the end, so its place is kept: typing "i" before "van"
            // gives "Ivan" with the cursor still after the first letter. Blocked signals keep the
            // replacement from announcing another change.
            const int pos = cursorPosition();
            QSignalBlocker b(this);
            setText(t.at(0).toUpper() + t.mid(1));
            setCursorPosition(pos);
        }
    }
    setToolTip(text());
    TBaseEdit::Change();
}

void TTaskEdit::KeyPress(QChar &key)
{
    // Enter stores the text before the base class handles the key. Testing m_mru directly avoids
    // creating a list just to find it inactive.
    if (key == QChar(13) && m_mru && m_mru->Active()) {
        m_mru->Add(text());
        ShowHistory(this, m_mru);
    }
    TBaseEdit::KeyPress(key);
}

} // namespace kv
