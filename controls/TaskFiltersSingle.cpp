/*
 * Loads, reads, colours and remembers the filters that hold one value: a date or time, a month, a
 * yes/no switch and a typed text. Load computes the save key, opens the remembered settings, sets
 * the value from the text of DefaultSQLText and ends in FinishLoad; before that GetValue answers
 * Null. Changes by the user and values given by the task both go to NotifyChange, whose first
 * argument tells them apart. The month, check box and edit filters clear m_changeEnabled while
 * loading, so that what Load puts in is not announced as the user's. BeforeDestruction writes the
 * value back, with the width for the date and edit filters.
 */
#include "controls/TaskFiltersSingle.h"

#include "components/ControlHelpers.h"
#include "components/Remembering.h"
#include "controls/MessageDialog.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTypes.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/ShortCuts.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QDateTime>

namespace kv {

namespace {

} // namespace

// Ties the filter to its box: OnUserClick enables or disables the control, and OnClick runs
// BoxClicked, which each subclass turns into a change by the user. Null leaves the filter without
// a box, and so switched on.
void TOnOffFilter::SetFilterCheckBox(TMCheckBox *box)
{
    m_box = box;
    if (!box)
        return;
    box->OnUserClick = [this, box](QObject *) {
        if (auto *control = dynamic_cast<TControl *>(m_component)) {
            control->SetEnabled(box->Checked());
            control->Invalidate();
        }
    };
    box->OnClick = [this](QObject *) { BoxClicked(); };
    box->SetSaveIni(true);
    box->Load();
}

// m_box is a QPointer, so a destroyed box reads as null and the filter then counts as switched on.
bool TOnOffFilter::SwitchedOn() const { return !m_box || m_box->Checked(); }

// Tries the program's own date form first, then ISO date and time, then the form with a space and
// whole seconds, then a bare date, which becomes midnight: "2026-12-14" gives 14.12.2026 00:00.
// The Load methods test for an empty text themselves and take Now() instead of calling this.
TDateTime FilterTextToDateTime(const QString &text)
{
    TDateTime value = 0;
    if (TryStrToDateTime(text.trimmed(), value))
        return value;
    QDateTime iso = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!iso.isValid())
        iso = QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!iso.isValid()) {
        const QDate day = QDate::fromString(text.trimmed(), Qt::ISODate);
        if (day.isValid())
            iso = QDateTime(day, QTime(0, 0));
    }
    if (!iso.isValid())
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return QDateTimeToDateTime(iso);
}

// ---- date ----

TTaskFilterDateTime::TTaskFilterDateTime(TComponent *owner)
    : TDBDateTimeEditEh(owner), TOnOffFilter(this, this, new TTaskFilterDefaultOptions(this))
{
    SetWidth(90);
    Constraints()->SetMinWidth(80);
    // a date picked in the calendar is the user's choice; typing is not
    if (QCalendarWidget *calendar = calendarWidget()) {
        // month and day names in the program's language, whatever the machine's locale (the popup is a window
        // of its own: it takes no locale from the edit)
        calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        // Queued, so that DoCloseUp and whatever its notification starts run after the calendar
        // has finished with the click; if the filter is destroyed meanwhile, the call is dropped.
        QObject::connect(calendar, &QCalendarWidget::clicked, this, [this] {
            QMetaObject::invokeMethod(this, [this] { SafeCall([this] { DoCloseUp(); }); }, Qt::QueuedConnection);
        });
    }
}

TTaskFilterDateTime::~TTaskFilterDateTime() = default;

// m_type starts as fltDate, so assigning that to a new filter returns at once and leaves the
// editor as the base set it up. Types other than fltTime and fltDateTime give a plain date.
void TTaskFilterDateTime::SetType(TFilterType v)
{
    if (v == m_type)
        return;
    m_type = v;
    if (v == TTaskFilterEnums::fltTime) {
        setCalendarPopup(false);
        setDisplayFormat(QStringLiteral("HH:mm:ss"));
    } else if (v == TTaskFilterEnums::fltDateTime) {
        setCalendarPopup(true);
        setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    } else {
        setCalendarPopup(true);
        setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
}

QVariant TTaskFilterDateTime::EditorValue() const
{
    // a time editor holds one day only: its value is the time on the zero date, as stored times are
    if (m_type == TTaskFilterEnums::fltTime)
        return m_timeNull ? Null() : QVariant(QDateTime(QDate(1899, 12, 30), time()));
    return Value();
}

// For fltTime only the time of day is taken and the date in the value is dropped. A missing value
// leaves the shown time as it is and sets m_timeNull, which EditorValue then reports as Null.
void TTaskFilterDateTime::ShowEditorValue(const QVariant &value)
{
    if (m_type != TTaskFilterEnums::fltTime) {
        // Named with its base class: a plain SetValue would be this class's override, which calls
        // ShowEditorValue again and would never end.
        TDBDateTimeEditEh::SetValue(value);
        return;
    }
    m_timeNull = VarIsMissing(value);
    if (!m_timeNull)
        setTime(DateTimeToQDateTime(VarAsDateTime(value)).time());
}

// Each load, a reload too, ends with the value of DefaultSQLText, or the current moment when its
// text is empty. The value must be in the editor before FinishLoad, which sends the event and
// marks the filter loaded.
void TTaskFilterDateTime::Load(bool)
{
    ComputeSaveKey();
    std::unique_ptr<TSave> save = OpenSave();
    RestoreBarWidth(*save, this, Width(), m_defaults->Width);
    ShowEditorValue(VarFromDateTime(save->ReadDateTime(QStringLiteral("FilterValue"), Now())));
    QString w;
    EvaluateDefault(m_defaultSql, w);
    m_valueText = w;
    ShowEditorValue(VarFromDateTime(w.isEmpty() ? Now() : FilterTextToDateTime(w)));
    UpdateColor();
    FinishLoad(false);
}

QVariant TTaskFilterDateTime::GetValue()
{
    if (!CheckLoaded())
        return Null();
    // what the edit shows, also a date typed a moment ago and not yet left
    interpretText();
    const QVariant v = EditorValue();
    // Zero is 30.12.1899 00:00, which counts as no date. For fltTime the same zero is midnight,
    // 00:00:00, a valid answer, so that type is left out of the test.
    if (VarIsMissing(v) || (VarAsDateTime(v) == 0 && m_type != TTaskFilterEnums::fltTime)) {
        ShowTaskMessage(this, OID(), QStringLiteral("Ошибка в формате даты!"), msgError, QString());
        return Null();
    }
    if (!SwitchedOn())
        return Null();
    return v;
}

void TTaskFilterDateTime::SetValue(const QVariant &value)
{
    ShowEditorValue(value);
    UpdateColor();
    NotifyChange(false, m_searchAfterChange);
}

bool TTaskFilterDateTime::DeclareVariable(TDbQuery *query, const QString &name)
{
    return DeclareValue(query, name, otDate);
}

// A calendar click, the on/off box, Enter and a step all end here. The change is marked as the
// user's, so the apply follows when m_searchAfterChange is set.
void TTaskFilterDateTime::DoCloseUp()
{
    UpdateColor();
    NotifyChange(true, m_searchAfterChange);
}

void TTaskFilterDateTime::stepBy(int steps)
{
    // A step that leaves the date as it was, as at the limit of the range, must not make dependent
    // filters reload.
    const QDateTime before = dateTime();
    TDBDateTimeEditEh::stepBy(steps);
    if (dateTime() != before)
        SafeCall([this] { DoCloseUp(); });
}

void TTaskFilterDateTime::KeyPress(QChar &key)
{
    TDBDateTimeEditEh::KeyPress(key);
    // Enter takes the date typed or stepped to, as closing the calendar does
    if (key == QChar(13)) {
        // The key is cleared to mark Enter as used. interpretText comes before DoCloseUp so that
        // whoever is notified reads the typed date and not the previous one.
        key = QChar(0);
        interpretText();
        DoCloseUp();
        return;
    }
    // Other keys change only the colour, red while the editor has no value; nobody is notified
    // until Enter.
    SetColor(VarIsMissing(EditorValue()) ? clRed : (SwitchedOn() ? clInfoBk : clWindow));
}

void TTaskFilterDateTime::UpdateColor()
{
    SetColor(SwitchedOn() ? clInfoBk : clWindow);
    update();
}

// Saves before the base class is torn down. A missing value is not written, so the one stored
// earlier stays.
void TTaskFilterDateTime::BeforeDestruction()
{
    if (CanRemember()) {
        std::unique_ptr<TSave> save = OpenSave();
        save->WriteInteger(QStringLiteral("Width"), Width());
        const QVariant v = EditorValue();
        if (!VarIsMissing(v))
            save->WriteDateTime(QStringLiteral("FilterValue"), VarAsDateTime(v));
    }
    TDBDateTimeEditEh::BeforeDestruction();
}

// ---- month and year ----

TTaskFilterMonthYear::TTaskFilterMonthYear(TComponent *owner)
    : TMonthYearBox(owner), TOnOffFilter(this, this)
{
}

TTaskFilterMonthYear::~TTaskFilterMonthYear() = default;

// If SetDate reaches DoChange while m_changeEnabled is cleared, the filter is only recoloured.
// TClearedFlag sets the flag again on leaving, also when FilterTextToDateTime throws on a bad
// start text.
void TTaskFilterMonthYear::Load(bool)
{
    TClearedFlag loading(m_changeEnabled);
    ComputeSaveKey();
    std::unique_ptr<TSave> save = OpenSave();
    SetDate(save->ReadDateTime(QStringLiteral("FilterValue"), Now()));
    QString w;
    EvaluateDefault(m_defaultSql, w);
    m_valueText = w;
    SetDate(w.isEmpty() ? Now() : FilterTextToDateTime(w));
    UpdateColor();
    FinishLoad(false);
}

QVariant TTaskFilterMonthYear::GetValue()
{
    if (!CheckLoaded())
        return Null();
    if (!SwitchedOn())
        return Null();
    return VarFromDateTime(GetDate());
}

void TTaskFilterMonthYear::SetValue(const QVariant &value)
{
    SetDate(VarAsDateTime(value));
    NotifyChange(false, m_searchAfterChange);
}

bool TTaskFilterMonthYear::DeclareVariable(TDbQuery *query, const QString &name)
{
    return DeclareValue(query, name, otDate);
}

// BoxClicked comes here too, so switching the box recolours the filter and notifies just as
// choosing another month does.
void TTaskFilterMonthYear::DoChange(QObject *sender)
{
    TMonthYearBox::DoChange(sender);
    UpdateColor();
    if (m_changeEnabled)
        NotifyChange(true, m_searchAfterChange);
}

void TTaskFilterMonthYear::KeyPress(QChar &key)
{
    // The kv:: below is needed, because the class's own EnterAsTab() getter hides the free
    // function of that name.
    if (m_enterAsTab)
        kv::EnterAsTab(this, key);
    TMonthYearBox::KeyPress(key);
}

void TTaskFilterMonthYear::UpdateColor() { SetColor(SwitchedOn() ? clInfoBk : clWindow); }

void TTaskFilterMonthYear::BeforeDestruction()
{
    if (CanRemember())
        OpenSave()->WriteDateTime(QStringLiteral("FilterValue"), GetDate());
    TMonthYearBox::BeforeDestruction();
}

// ---- check box ----

TTaskFilterCheckBox::TTaskFilterCheckBox(TComponent *owner)
    : TDBCheckBoxEh(owner), TTaskFilter(this, this)
{
}

TTaskFilterCheckBox::~TTaskFilterCheckBox() = default;

// The start text is read as a whole number: empty or "0" leaves the box unchecked, "1" or "5"
// checks it, and a text that is no number makes StrToInt64 throw. m_checkedValue keeps this start
// state, whatever is clicked later.
void TTaskFilterCheckBox::Load(bool)
{
    TClearedFlag loading(m_changeEnabled);
    ComputeSaveKey();
    std::unique_ptr<TSave> save = OpenSave();
    SetChecked(save->ReadInteger(QStringLiteral("FilterValue"), 0) != 0);
    QString w;
    EvaluateDefault(m_defaultSql, w);
    m_valueText = w;
    m_checkedValue = !w.trimmed().isEmpty() && StrToInt64(w.trimmed()) != 0;
    SetChecked(m_checkedValue);
    FinishLoad(false);
}

// Unchecked is a value of its own, 0, so once loaded this filter does not answer Null.
QVariant TTaskFilterCheckBox::GetValue()
{
    if (!CheckLoaded())
        return Null();
    return Checked() ? 1 : 0;
}

// Only the text "1", spaces around it ignored, checks the box; a missing value or other text
// unchecks it.
void TTaskFilterCheckBox::SetValue(const QVariant &value)
{
    SetChecked(!VarIsMissing(value) && VarToStr(value).trimmed() == QLatin1String("1"));
    NotifyChange(false, m_searchAfterChange);
}

bool TTaskFilterCheckBox::DeclareVariable(TDbQuery *query, const QString &name)
{
    return DeclareValue(query, name, otInteger);
}

void TTaskFilterCheckBox::Click()
{
    TDBCheckBoxEh::Click();
    if (m_changeEnabled)
        NotifyChange(true, m_searchAfterChange);
}

void TTaskFilterCheckBox::BeforeDestruction()
{
    if (CanRemember())
        OpenSave()->WriteInteger(QStringLiteral("FilterValue"), Checked() ? 1 : 0);
    TDBCheckBoxEh::BeforeDestruction();
}

// ---- edit ----

TTaskFilterEdit::TTaskFilterEdit(TComponent *owner)
    : TDBEditEh(owner), TTaskFilter(this, this, new TTaskFilterDefaultOptions(this))
{
    SetWidth(70);
    Constraints()->SetMinWidth(40);
}

TTaskFilterEdit::~TTaskFilterEdit() = default;

// The start text goes in as it is, without the checks KeyPress makes on typing; GetValue judges it
// when it is read. An empty one leaves the filter restricting nothing.
void TTaskFilterEdit::Load(bool)
{
    TClearedFlag loading(m_changeEnabled);
    ComputeSaveKey();
    std::unique_ptr<TSave> save = OpenSave();
    RestoreBarWidth(*save, this, Width(), m_defaults->Width);
    SetText(save->ReadString(QStringLiteral("FilterValue"), QString()));
    QString w;
    EvaluateDefault(m_defaultSql, w);
    m_valueText = w;
    SetText(w);
    UpdateColor();
    FinishLoad(false);
}

QVariant TTaskFilterEdit::GetValue()
{
    if (!CheckLoaded())
        return Null();
    const QString t = text();
    if (t.isEmpty())
        return Null();
    if (m_type == TTaskFilterEnums::fltNumber) {
        double v = 0;
        // Text that ReadFilterNumber refuses is removed from the edit, so the user sees that the
        // filter restricts nothing.
        if (!ReadFilterNumber(t, v)) {
            SetText(QString());
            return Null();
        }
        return v;
    }
    if (m_type == TTaskFilterEnums::fltInteger) {
        bool ok = false;
        // The whole text must be a 64-bit integer: " 12 " gives 12, while "12.5" or a number too
        // large throws and stays in the edit.
        const qlonglong v = t.trimmed().toLongLong(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' не является целым числом").arg(t));
        return v;
    }
    return t;
}

void TTaskFilterEdit::SetValue(const QVariant &value)
{
    SetText(VarIsMissing(value) ? QString() : VarToStr(value));
    NotifyChange(false, m_searchAfterChange);
}

bool TTaskFilterEdit::DeclareVariable(TDbQuery *query, const QString &name)
{
    return DeclareValue(query, name, FilterVariableType(m_type));
}

// The base class may use up the key, and then nothing is left to judge. A key that passes none of
// the tests is replaced by a null character and so dropped.
void TTaskFilterEdit::KeyPress(QChar &key)
{
    TDBEditEh::KeyPress(key);
    if (key.isNull())
        return;
    const bool numeric = m_type == TTaskFilterEnums::fltInteger || m_type == TTaskFilterEnums::fltNumber;
    const QString t = text();
    if (numeric && key.isDigit())
        return;
    // A number takes one separator of either kind: after "12.5" a further "." or "," is dropped.
    if ((key == QLatin1Char(',') || key == QLatin1Char('.')) && m_type == TTaskFilterEnums::fltNumber &&
        !t.contains(QLatin1Char(',')) && !t.contains(QLatin1Char('.')))
        return;
    // Code 8 is backspace, let through for every type so that input can be corrected.
    if (m_type == TTaskFilterEnums::fltString || key.unicode() == 8)
        return;
    key = QChar();
}

void TTaskFilterEdit::KeyDown(int &key, TShiftState shift)
{
    // Ctrl+V and Shift+Insert would bring in text that KeyPress does not check, so the key is
    // cleared before the base class sees it.
    const bool paste = (key == 'V' && (shift & ssCtrl)) || (key == vkInsert && (shift & ssShift));
    if (paste && m_type != TTaskFilterEnums::fltString)
        key = 0;
    TDBEditEh::KeyDown(key, shift);
}

// Unlike the date filter, this one does not wait for Enter: outside Load, each change is announced
// at once as the user's.
void TTaskFilterEdit::Change()
{
    TDBEditEh::Change();
    UpdateColor();
    if (m_changeEnabled)
        NotifyChange(true, m_searchAfterChange);
}

void TTaskFilterEdit::UpdateColor() { SetColor(text().isEmpty() ? clWindow : clInfoBk); }

// Stores the raw text and not GetValue(), which throws on an integer it cannot read.
void TTaskFilterEdit::BeforeDestruction()
{
    if (CanRemember()) {
        std::unique_ptr<TSave> save = OpenSave();
        save->WriteString(QStringLiteral("FilterValue"), text());
        save->WriteInteger(QStringLiteral("Width"), Width());
    }
    TDBEditEh::BeforeDestruction();
}

// Types other than these three, such as the initial fltNone, give None.
TTaskValueKind TTaskFilterEdit::ValueKind() const
{
    switch (m_type) {
    case TTaskFilterEnums::fltInteger: return TTaskValueKind::Integer;
    case TTaskFilterEnums::fltNumber: return TTaskValueKind::Float;
    case TTaskFilterEnums::fltString: return TTaskValueKind::String;
    default: return TTaskValueKind::None;
    }
}

} // namespace kv
