/*
 * Binds edit controls to dataset fields in both directions. A data or activity notice from the
 * link makes the control redraw itself from the field through ShowValue, under a flag that marks
 * the change as not the user's. A change by the user goes through BeginUserChange, which puts the
 * dataset into edit state or restores the field's value. The new value reaches the field later,
 * when UpdateRecord leads to StoreValue, typically on Enter, on leaving the control or on a
 * choice. The lookup box also keeps its own copy of a second dataset's rows, rebuilt when that
 * dataset changes.
 */
#include "platform/db/DbTypes.h"
#include "controls/DataEdits.h"

#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/Fields.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QCompleter>
#include <QLineEdit>
#include <QStringListModel>

namespace kv {

namespace {

// Guard of the value being shown: changes the control makes meanwhile are not the user's.
struct TShowingScope {
    bool &flag;
    // The former value is put back rather than false, so nested scopes on one flag do not end the
    // outer one early, and an exception still restores it.
    bool old;
    explicit TShowingScope(bool &f) : flag(f), old(f) { flag = true; }
    ~TShowingScope() { flag = old; }
};


// A number typed with "." or with the decimal separator of the process.
bool ParseNumber(const QString &text, double &value)
{
    // With a comma as separator both "1,5" and "1.5" give 1.5. Group separators are not accepted,
    // so "1 234" fails.
    QString t = text.trimmed();
    t.replace(DecimalSeparator(), QLatin1Char('.'));
    bool ok = false;
    value = t.toDouble(&ok);
    return ok;
}

// Only the first character is looked at: "abc" becomes "Abc", while " abc" stays as it is. The
// length never changes, which lets callers keep the cursor position.
QString UpperFirst(const QString &text)
{
    if (text.isEmpty() || !text.at(0).isLower())
        return text;
    return text.at(0).toUpper() + text.mid(1);
}

} // namespace

// The edit gets one completer, reused on later calls with a fresh list. An inactive history
// empties the suggestions instead of removing the completer.
void ShowHistory(QLineEdit *edit, const TMRUListEh *list)
{
    QCompleter *completer = edit->completer();
    if (!completer) {
        completer = new QCompleter(new QStringListModel(edit), edit);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        edit->setCompleter(completer);
    }
    // The static cast holds only while the edit's completer is the one made above; a completer
    // with another kind of model must not be set on such an edit.
    static_cast<QStringListModel *>(completer->model())->setStringList(list->Active() ? list->Items : QStringList());
    completer->setMaxVisibleItems(list->Rows());
}

// ---- the shared link ----

TFieldEditorLink::TFieldEditorLink(QObject *control)
{
    m_link.SetControl(control);
    m_link.SetVisualControl(true);
    auto show = [this](TFieldDataLink *) {
        // The state change of the user's own edit keeps what the user typed.
        if (m_entering) {
            DataChanged();
            return;
        }
        {
            // The scope closes before DataChanged runs, so only the redraw itself counts as
            // showing.
            TShowingScope scope(m_showing);
            ShowValue();
        }
        DataChanged();
    };
    m_link.OnDataChange = show;
    // Activity changes use the same handler because the ShowValue methods blank the control when
    // the link is inactive.
    m_link.OnActiveChange = show;
    m_link.OnEditingChange = [this](TFieldDataLink *) { DataChanged(); };
    m_link.OnUpdateData = [this](TFieldDataLink *) { StoreValue(); };
}

// A missing field or dataset counts as read-only, so BeginUserChange refuses the edit in that case
// too.
bool TFieldEditorLink::FieldReadOnly() const
{
    TField *f = m_link.Field();
    TDataSet *ds = m_link.DataSet();
    return !f || !ds || f->ReadOnly() || !ds->CanModify();
}

// Returns true when the user's change may stand. On refusal the control is redrawn from the field,
// which blanks it if there is no field; the Change handlers therefore test DataSource first, so
// that an unbound control keeps its text.
bool TFieldEditorLink::BeginUserChange()
{
    if (m_showing)
        return false;
    bool editing = false;
    if (m_link.Field() && !FieldReadOnly()) {
        // Edit can notify this same link before it returns. Without the flag that notice would run
        // ShowValue and overwrite the typed text with the old field value.
        TShowingScope entering(m_entering);
        editing = m_link.Edit();
    }
    if (!editing) {
        TShowingScope scope(m_showing);
        ShowValue();
        return false;
    }
    m_link.Modified();
    return true;
}

// While the user types, the field's plain text is shown; otherwise its display form.
QString TFieldEditorLink::FieldText(const TField *f) const
{
    return m_typing ? f->Text() : f->DisplayText();
}

void TFieldEditorLink::SetTyping(bool on)
{
    if (m_typing == on)
        return;
    m_typing = on;
    // A pending change is left alone, as redrawing from the field would lose the unsaved input.
    if (m_link.Active() && !m_link.IsModified()) {
        TShowingScope scope(m_showing);
        ShowValue();
    }
}

// ---- line edit ----

TDBEditEh::TDBEditEh(TComponent *owner) : TEdit(owner), TFieldEditorLink(this)
{

}

TDBEditEh::~TDBEditEh() = default;

void TDBEditEh::Change()
{
    if (!ValueShowing() && m_upperFirst) {
        const QString t = text();
        const QString u = UpperFirst(t);
        if (u != t) {
            const int pos = cursorPosition();
            // setText would otherwise signal a change and enter this method again. It also moves
            // the cursor to the end, hence the saved position.
            QSignalBlocker b(this);
            setText(u);
            setCursorPosition(pos);
        }
    }
    if (!ValueShowing() && DataSource())
        BeginUserChange();
    // Read after BeginUserChange, which may have put the field's text back.
    if (m_tooltips)
        setToolTip(text());
    TEdit::Change();
}

void TDBEditEh::KeyPress(QChar &key)
{
    if (key == QChar(13))
        UpdateRecord();
    TEdit::KeyPress(key);
}

void TDBEditEh::DoEnter()
{
    SetTyping(true);
    TEdit::DoEnter();
}

void TDBEditEh::DoExit()
{
    // The value is stored before typing mode ends, because SetTyping redraws from the field only
    // when nothing is pending. If storing throws, the control stays in typing mode with the user's
    // text.
    UpdateRecord();
    SetTyping(false);
    TEdit::DoExit();
}

void TDBEditEh::ShowValue()
{
    TField *f = Field();
    SetText(f && DataLink()->Active() ? FieldText(f) : QString());
    setModified(false);
}

void TDBEditEh::StoreValue()
{
    if (TField *f = Field()) {
        f->SetText(text());
        // The history is optional here, so the pointer is tested; a stored text is offered as a
        // suggestion at once.
        if (m_mru && m_mru->Active()) {
            m_mru->Add(text());
            ShowHistory(this, m_mru);
        }
    }
}

// ---- memo ----

TDBMemoEh::TDBMemoEh(TComponent *owner) : TMemo(owner), TFieldEditorLink(this), m_mru(new TMRUListEh(this)) {}

void TDBMemoEh::Change()
{
    if (!ValueShowing() && (m_upperFirst || m_charCase != ecNormal)) {
        const QString t = toPlainText();
        // The case rule is applied before the capital first letter, so lower case together with
        // upper first turns "ABC" into "Abc".
        QString u = m_charCase == ecUpperCase ? t.toUpper() : m_charCase == ecLowerCase ? t.toLower() : t;
        if (m_upperFirst)
            u = UpperFirst(u);
        if (u != t) {
            const int pos = textCursor().position();
            QSignalBlocker b(this);
            setPlainText(u);
            QTextCursor c = textCursor();
            // Case conversion of a whole string can change its length ("ß" becomes "SS"), so the
            // position is kept within the new text.
            c.setPosition(qMin(pos, int(u.size())));
            setTextCursor(c);
        }
    }
    if (!ValueShowing() && DataSource())
        BeginUserChange();
    TMemo::Change();
}

void TDBMemoEh::DoExit()
{
    UpdateRecord();
    TMemo::DoExit();
}

void TDBMemoEh::ShowValue()
{
    TField *f = Field();
    setPlainText(f && DataLink()->Active() ? f->AsString() : QString());
}

void TDBMemoEh::StoreValue()
{
    if (TField *f = Field()) {
        f->SetAsString(toPlainText());
        if (m_mru->Active())
            m_mru->Add(toPlainText());
    }
}

// ---- date ----

TDBDateTimeEditEh::TDBDateTimeEditEh(TComponent *owner)
    : TControlT<QDateTimeEdit>(owner), TFieldEditorLink(this), m_mru(new TMRUListEh(this))
{
    InitColor(clWindow, false);
    SetTabStop(true);
    SetBounds(0, 0, 121, 21);
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // The lowest date stands for the empty value.
    setMinimumDate(QDate(1752, 9, 14));
    // Qt shows this text in place of the lowest date. It must not be empty, since an empty special
    // text turns the feature off.
    setSpecialValueText(QStringLiteral(" "));
    setDateTime(minimumDateTime());
    // Connected after the initial setDateTime, so construction does not count as an edit. A
    // SetValue made outside ShowValue does pass through here when it changes the date.
    QObject::connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (ValueShowing())
            return;
        m_null = dateTime() == minimumDateTime();
        if (DataSource())
            BeginUserChange();
    });
    QObject::connect(this, &QDateTimeEdit::editingFinished, this, [this] { SafeCall([this] { UpdateRecord(); }); });
}

QVariant TDBDateTimeEditEh::Value() const
{
    if (m_null)
        return Null();
    // The display format decides whether the time counts: with "dd.MM.yyyy" a value of 14:30 is
    // returned as midnight of that day.
    const bool withTime = displayFormat().contains(QLatin1Char('H')) || displayFormat().contains(QLatin1Char('h'));
    return withTime ? QVariant(dateTime()) : QVariant(QDateTime(date(), QTime(0, 0)));
}

void TDBDateTimeEditEh::SetValue(const QVariant &value)
{
    QDateTime dt;
    // Null, unreadable dates and anything up to and including the lowest date all become the empty
    // value, since the lowest date itself marks emptiness.
    if (IsNullOrUnassigned(value) || !(dt = value.toDateTime()).isValid() || dt.date() <= minimumDate()) {
        m_null = true;
        setDateTime(minimumDateTime());
        return;
    }
    m_null = false;
    setDateTime(dt);
}

void TDBDateTimeEditEh::DoExit()
{
    UpdateRecord();
    TControlT<QDateTimeEdit>::DoExit();
}

void TDBDateTimeEditEh::ShowValue()
{
    TField *f = Field();
    SetValue(f && DataLink()->Active() ? f->Value() : QVariant());
}

void TDBDateTimeEditEh::StoreValue()
{
    if (TField *f = Field())
        f->SetValue(Value());
}

// ---- number ----

TDBNumberEditEh::TDBNumberEditEh(TComponent *owner) : TEdit(owner), TFieldEditorLink(this), m_mru(new TMRUListEh(this))
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// Blank text gives Null, not zero. Text that is no number throws, so StoreValue leaves the field
// untouched.
QVariant TDBNumberEditEh::Value() const
{
    if (text().trimmed().isEmpty())
        return Null();
    double v = 0;
    if (!ParseNumber(text(), v))
        throw EConvertError(QString::fromUtf8("'%1' не является числом").arg(text()));
    return v;
}

void TDBNumberEditEh::Change()
{
    if (!ValueShowing() && DataSource())
        BeginUserChange();
    TEdit::Change();
}

void TDBNumberEditEh::KeyPress(QChar &key)
{
    // Characters below 32, such as backspace, pass through. The filter checks single characters
    // only, so "1-2" can be typed and is refused later by Value.
    if (key == QChar(13)) {
        UpdateRecord();
    } else if (key >= QChar(32) && !key.isDigit() && key != QLatin1Char('-') && key != QLatin1Char('.') &&
               key != DecimalSeparator()) {
        key = QChar(0); // only numbers are typed here
        return;
    }
    TEdit::KeyPress(key);
}

void TDBNumberEditEh::DoEnter()
{
    // Typing mode matters for parsing: a display form with grouped digits, such as "1 234,50",
    // would not pass ParseNumber.
    SetTyping(true);
    TEdit::DoEnter();
}

void TDBNumberEditEh::DoExit()
{
    UpdateRecord();
    SetTyping(false);
    TEdit::DoExit();
}

void TDBNumberEditEh::ShowValue()
{
    TField *f = Field();
    SetText(f && DataLink()->Active() ? FieldText(f) : QString());
}

void TDBNumberEditEh::StoreValue()
{
    if (TField *f = Field())
        f->SetValue(Value());
}

// ---- check box ----

TDBCheckBoxEh::TDBCheckBoxEh(TComponent *owner) : TCheckBox(owner), TFieldEditorLink(this) {}

void TDBCheckBoxEh::Click()
{
    // A click is a finished choice, so it is stored at once instead of on exit. If the edit is
    // refused, BeginUserChange has already restored the old check mark.
    if (!ValueShowing() && DataSource() && BeginUserChange())
        DataLink()->UpdateRecord();
    TCheckBox::Click();
}

void TDBCheckBoxEh::ShowValue()
{
    TField *f = Field();
    // Only an exact match with the checked text ticks the box; null and every other text show as
    // unticked.
    SetChecked(f && DataLink()->Active() && !f->IsNull() && f->AsString() == m_checked);
}

void TDBCheckBoxEh::StoreValue()
{
    if (TField *f = Field())
        f->SetAsString(Checked() ? m_checked : m_unchecked);
}

// ---- lookup combo box ----

namespace {

// Rebuilds the box's rows when the list dataset opens, closes or changes as a whole. Scrolling and
// single-field changes are ignored, as they would cause a full refill each time.
class TListLink : public TDataLink {
public:
    explicit TListLink(TDBLookupComboboxEh *box) : m_box(box) {}
    void ActiveChanged() override { m_box->RefillList(); }
    void DataSetChanged() override { m_box->RefillList(); }
    void RecordChanged(TField *) override {}
    void DataSetScrolled(int) override {}

private:
    TDBLookupComboboxEh *m_box;
};

} // namespace

TDBLookupComboboxEh::TDBLookupComboboxEh(TComponent *owner)
    : TControlT<QComboBox>(owner), TFieldEditorLink(this), m_listLink(std::make_unique<TListLink>(this))
{
    InitColor(clWindow, false);
    SetTabStop(true);
    SetBounds(0, 0, 145, 21);
    setInsertPolicy(QComboBox::NoInsert);
    // Qt emits activated only for a choice by the user, so setCurrentIndex in ShowValue does not
    // come back here as an edit.
    QObject::connect(this, qOverload<int>(&QComboBox::activated), this,
                     [this](int index) { SafeCall([this, index] { ChooseRow(index); }); });
}

// This and the two setters below each refill the list, so they may be called in any order; the
// list stays empty until source and key field are both usable.
void TDBLookupComboboxEh::SetKeyFieldName(const QString &v)
{
    m_keyField = v;
    RefillList();
}

void TDBLookupComboboxEh::SetListFieldName(const QString &v)
{
    m_listField = v;
    RefillList();
}

void TDBLookupComboboxEh::SetListSource(TDataSource *source)
{
    m_listLink->SetDataSource(source);
    RefillList();
}

void TDBLookupComboboxEh::SetStyle(TComboBoxStyle v)
{
    m_style = v;
    setEditable(v == csDropDown || v == csSimple);
    // Qt deletes the line edit when the box stops being editable, so a later editable style has a
    // new one that needs its own connection. The flag also prevents a second connection to the
    // same one.
    if (!isEditable())
        m_lineConnected = false; // the line edit went with the style
    if (isEditable() && !m_lineConnected) {
        m_lineConnected = true;
        QObject::connect(lineEdit(), &QLineEdit::editingFinished, this, [this] {
            SafeCall([this] {
                // While the list is open the choice arrives through activated, so the typed text
                // is not judged then.
                if (!m_listVisible && lineEdit())
                    AcceptText(lineEdit()->text());
            });
        });
    }
}

void TDBLookupComboboxEh::RefillList()
{
    if (m_filling)
        return; // the walk below notifies the list link again
    TShowingScope scope(m_filling);
    // clear and addItem move the current index, which must not be signalled.
    QSignalBlocker b(this);
    clear();
    TDataSet *list = m_listLink->DataSet();
    if (list && list->Active() && !m_keyField.isEmpty()) {
        TField *key = list->FindField(m_keyField);
        // Without a list field the key itself is shown.
        TField *text = list->FindField(m_listField.isEmpty() ? m_keyField : m_listField);
        if (key && text) {
            // Walk the list without moving its current row for others to see.
            const QVariant bookmark = list->Active() && !list->IsEmpty() ? key->Value() : QVariant();
            list->DisableControls();
            try {
                for (list->First(); !list->Eof(); list->Next())
                    addItem(text->Text(), key->Value());
                // The old row is found again by its key value, so the key field should be unique.
                // This happens before EnableControls, so other controls do not see the walk.
                if (bookmark.isValid())
                    list->Locate(m_keyField, bookmark, {});
            } catch (...) {
                list->EnableControls();
                throw;
            }
            list->EnableControls();
        }
    }
    // Clearing lost the selection, so it is taken again from the field.
    ShowValue();
}

// The match is exact and case-sensitive; of equal texts the first row wins. Returns -1 when there
// is none.
int TDBLookupComboboxEh::RowOfText(const QString &text) const
{
    for (int i = 0; i < count(); ++i)
        if (itemText(i) == text)
            return i;
    return -1;
}

void TDBLookupComboboxEh::ShowValue()
{
    TField *f = Field();
    QSignalBlocker b(this);
    const QVariant key = f && DataLink()->Active() ? f->Value() : QVariant();
    int row = -1;
    if (!IsNullOrUnassigned(key))
        for (int i = 0; i < count(); ++i)
            if (itemData(i).toString() == key.toString()) {
                row = i;
                break;
            }
    setCurrentIndex(row);
    // A null or unlisted key selects no row, and leftover typed text is removed as well.
    if (row < 0 && isEditable())
        lineEdit()->clear();
}

void TDBLookupComboboxEh::StoreValue()
{
    if (TField *f = Field())
        f->SetValue(m_chosenKey);
}

void TDBLookupComboboxEh::ChooseRow(int index)
{
    if (m_filling || index < 0 || index >= count())
        return;
    // The key is read before BeginUserChange, whose notifications may redraw the box, and saved
    // before UpdateRecord, which leads to StoreValue.
    const QVariant key = itemData(index);
    if (!BeginUserChange())
        return;
    m_chosenKey = key;
    DataLink()->UpdateRecord();
    QSignalBlocker b(this);
    // Needed when coming from AcceptText, where only text was typed and the row was not yet
    // selected.
    setCurrentIndex(index);
}

void TDBLookupComboboxEh::AcceptText(const QString &text)
{
    // Emptied text does not clear the field; its value stays as it was.
    if (text.isEmpty())
        return;
    int row = RowOfText(text);
    if (row < 0 && OnNotInList) {
        bool recheck = false;
        OnNotInList(this, text, recheck);
        // The handler sets recheck after adding the missing entry, and the rows are then read
        // again before the second search. Text still not found gives way to the field's value.
        if (recheck) {
            RefillList();
            row = RowOfText(text);
        }
    }
    if (row >= 0)
        ChooseRow(row);
    else
        ShowValue();
}

// The base class is named explicitly: a plain showPopup would call the override below, which calls
// DropDown again without end. CloseUp does the same.
void TDBLookupComboboxEh::DropDown() { QComboBox::showPopup(); }

void TDBLookupComboboxEh::CloseUp(bool) { QComboBox::hidePopup(); }

void TDBLookupComboboxEh::showPopup()
{
    // Set before the list opens, so an editingFinished caused by the popup taking focus is
    // ignored; hidePopup clears it only after closing.
    m_listVisible = true;
    SafeCall([this] { DropDown(); });
}

void TDBLookupComboboxEh::hidePopup()
{
    SafeCall([this] { CloseUp(true); });
    m_listVisible = false;
}

void TDBLookupComboboxEh::WidgetFocus(bool in)
{
    // The visibility flag keeps the list from being opened again if focus comes back while it is
    // still open.
    if (in && m_autoDrop && !m_listVisible && isVisible())
        showPopup();
    TControlT<QComboBox>::WidgetFocus(in);
}

} // namespace kv
