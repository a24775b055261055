/*
 * Implements the part shared by the task filters (load state, change notification, remembered
 * settings, bar width) and the combo box built on it. Load collects pairs of key and name in
 * m_keys from a calendar range, a query or a comma list, shows the names, then selects a
 * remembered, default or kept value. m_keys and the combo's items run in parallel, so an item
 * index is also an index into m_keys; code that refills one must refill the other. GetValue turns
 * the selection or typed text into the value bound to the task's SQL, and expects a finished Load.
 * Changes made by a click or by SetValue go through NotifyChange, which stays silent until that
 * first load is done.
 */
#include "controls/TaskFilters.h"

#include "components/ControlHelpers.h"
#include "components/ToolBar.h"
#include "controls/MessageDialog.h"
#include "foundation/Host.h"
#include "foundation/OracleQuery.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/DbQuery.h"
#include "platform/ui/Forms.h"
#include "platform/db/DbSession.h"
#include "platform/db/DbTypes.h"
#include "platform/db/SqlTokens.h"
#include "platform/ui/Graphics.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDate>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QRegularExpression>

namespace kv {

// ---- the protocol ----

TTaskFilter::TTaskFilter(QObject *object, TComponent *component, TTaskFilterDefaultOptions *defaults)
    : m_object(object), m_component(component), m_events(new TTaskEvents(object)),
      m_defaultSql(new TTaskSQLEdit(object)), m_defaults(defaults), m_saveType(DefaultSaveType())
{
}

void TTaskFilter::SetOID(int oid)
{
    m_oid = oid;
    m_defaultSql->SetOID(oid);
    m_events->SetOID(oid);
}

// Tests m_loaded before touching the query, so a filter without a value leaves the query unchanged
// and the caller learns it from false. Calling GetValue first would, in the combo box, show the
// "not loaded" message instead.
bool TTaskFilter::DeclareValue(TDbQuery *query, const QString &name, int type)
{
    if (!m_loaded || !query)
        return false;
    query->DeclareVariable(name, type);
    query->SetVariable(name, GetValue());
    return true;
}

// Also true when the object is no visual control or has no parent, since both casts then give
// null.
bool TTaskFilter::OffToolBar() const
{
    auto *control = dynamic_cast<TControl *>(m_component);
    return !control || !dynamic_cast<TTaskToolBar *>(control->Parent());
}

// Stores the present width in the defaults object before OnDefaultChanged runs, so the handler
// finds the new width there. The argument is only passed through.
void TTaskFilter::SaveDefaultOptions(int arg)
{
    auto *control = dynamic_cast<TControl *>(m_component);
    if (!m_defaults || !control)
        return;
    m_defaults->Width = control->Width();
    if (OnDefaultChanged)
        OnDefaultChanged(m_object, m_oid, arg);
}

// A stored width of 0 means none was set, and the control keeps its own.
void TTaskFilter::RestoreDefaultOptions()
{
    auto *control = dynamic_cast<TControl *>(m_component);
    if (m_defaults && control && m_defaults->Width != 0)
        control->SetWidth(m_defaults->Width);
}

bool TTaskFilter::CheckLoaded() const
{
    if (m_loaded)
        return true;
    ShowTaskMessage(m_component, m_oid, QStringLiteral("Фильтр [ID = %1] не загружен").arg(m_oid), msgError,
                    QString());
    return false;
}

// Runs the steps in a fixed order: OnValueChanged, the etChange event, then OnApply. The last runs
// only for a change by the user and only when the filter asks for a search after a change, so a
// value set by code reaches the first two alone.
void TTaskFilter::NotifyChange(bool byUser, bool searchAfterChange)
{
    // an on/off box restored before the first load changes nothing the task has seen yet
    if (!m_notifyEnabled || !m_loaded)
        return;
    // While the handlers run the flag is down, so a handler that sets the value again returns at
    // the test above instead of starting a second round.
    TClearedFlag notifying(m_notifyEnabled);
    // A handler may delete the filter. The pointer turns null then, and it is tested after each
    // call because the next step reads members.
    QPointer<QObject> guard(m_object);
    if (OnValueChanged)
        OnValueChanged(m_object);
    if (!guard)
        return;
    FireTaskEvent(m_object, m_events, etChange, m_sink);
    if (!guard)
        return;
    if (byUser && searchAfterChange && OnApply)
        OnApply(m_object);
}

void TTaskFilter::FinishLoad(bool refresh)
{
    // The event comes before m_loaded is set. On the first load a handler that sets a value
    // therefore raises no change notification; on a refresh the flag is already true and it does.
    FireTaskEvent(m_object, m_events, refresh ? etAfterUpdate : etAfterLoad, m_sink);
    m_loaded = true;
}

void TTaskFilter::ComputeSaveKey() { m_saveKey = GetSaveKey(m_component); }

// The key has to be computed by ComputeSaveKey beforehand; Load calls the two in that order. The
// caller owns the returned object.
std::unique_ptr<TSave> TTaskFilter::OpenSave() const
{
    return std::make_unique<TSave>(m_component, m_saveType, m_saveKey);
}

// Acts once in the filter's life and only for a control placed directly on a tool bar; elsewhere
// the width from the task's layout stays. The combo box calls it on the first load, not on a
// refresh.
void TTaskFilter::RestoreBarWidth(TSave &save, TWinControl *control, int startWidth, int defaultWidth)
{
    if (m_widthRestored || !control || !dynamic_cast<TMToolBar *>(control->Parent()))
        return;
    // a width kept by hand or on a wider screen never takes more than the screen, nor less than a letter
    control->SetWidth(save.ReadWithin(QStringLiteral("Width"), BarStartWidth(control, startWidth, defaultWidth),
                                      kLeastRemembered, Screen()->Width()));
    m_widthRestored = true;
}

// A default width other than 0 replaces the type's start width, but the result never goes below
// the control's present width. With start 60, default 0 and a control 120 wide it gives 120; with
// default 200 it gives 200.
int TTaskFilter::BarStartWidth(const TControl *control, int startWidth, int defaultWidth)
{
    const int start = defaultWidth != 0 ? defaultWidth : startWidth;
    return std::max(start, control->Width());
}

// The general answer is the present width; the combo box has its own version that goes by its
// type.
int TTaskFilter::TypeStartWidth() const
{
    auto *control = dynamic_cast<TControl *>(m_component);
    return control ? control->Width() : 0;
}

void TTaskFilter::ShowBarStartWidth()
{
    auto *control = dynamic_cast<TControl *>(m_component);
    if (control && m_defaults)
        control->SetWidth(BarStartWidth(control, TypeStartWidth(), m_defaults->Width));
}

// The value is passed by reference and stays as it was when there is no SQL or no handler, so
// callers put their fallback in it first.
void TTaskFilter::EvaluateDefault(TTaskSQLEdit *edit, QString &value)
{
    if (edit && !edit->SQLText().isEmpty() && OnExpression)
        OnExpression(m_object, edit, value);
}

// Null when the object has no host.
TDbSession *TTaskFilter::ListSession() const
{
    THost *host = HostOf(m_object);
    return host ? host->Session() : nullptr;
}

// ---- the combo box ----

namespace {

// These types fill their list whether or not custom SQL is given; the number and string types have
// a list only with it.
bool IsListType(TFilterType t)
{
    using E = TTaskFilterEnums;
    return t == E::fltYear || t == E::fltMonthNum || t == E::fltMonthName || t == E::fltCons || t == E::fltDics;
}

int StartWidthOf(TFilterType t)
{
    using E = TTaskFilterEnums;
    switch (t) {
    case E::fltYear: return 60;
    case E::fltMonthNum: return 45;
    case E::fltMonthName: return 75;
    case E::fltNumber:
    case E::fltInteger: return 60;
    default: return 120;
    }
}

// The longest leading part of the text that reads as a number with "." (0 when none).
double LeadingNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return 0;
    QString t = m.captured(0).trimmed();
    bool ok = false;
    double v = t.toDouble(&ok);
    if (!ok) {
        // an exponent without digits after it belongs to no number
        t = m.captured(0).trimmed().section(QRegularExpression(QStringLiteral("[eE]")), 0, 0);
        v = t.toDouble(&ok);
    }
    return ok ? v : 0;
}

} // namespace

// Year, month and dictionary types all fall into the integer case, along with fltInteger itself.
int FilterVariableType(TFilterType type)
{
    return type == TTaskFilterEnums::fltNumber ? otFloat : type == TTaskFilterEnums::fltString ? otString : otInteger;
}

// Text with a "." is read by its leading part and always succeeds: "12.5abc" gives 12.5 and "abc."
// gives 0. Text without one must be a number as a whole: with "," as the separator "12,5" gives
// 12.5, while "12x" returns false.
bool ReadFilterNumber(const QString &text, double &value)
{
    if (text.contains(QLatin1Char('.'))) {
        value = LeadingNumber(text);
        return true;
    }
    QString t = text.trimmed();
    if (DecimalSeparator() != QLatin1Char('.')) {
        if (t.contains(QLatin1Char('.')))
            return false;
        t.replace(DecimalSeparator(), QLatin1Char('.'));
    }
    bool ok = false;
    value = t.toDouble(&ok);
    return ok;
}

TTaskFilterComboBox::TTaskFilterComboBox(TComponent *owner)
    : TComboBox(owner), TTaskFilter(this, this, new TTaskFilterDefaultOptions(this)),
      m_customSql(new TFilterCustomSQLEdit(this))
{
    Constraints()->SetMinWidth(40);
    // This count is also the limit of the typed history, see AddHistory.
    SetDropDownCount(35);
}

TTaskFilterComboBox::~TTaskFilterComboBox() = default;

// Free text means that the user types the value and the list is only a history.
// m_listFromCustomSql is set late in Load, so the answer is settled only after the list has been
// read.
bool TTaskFilterComboBox::IsFreeText() const
{
    using E = TTaskFilterEnums;
    return (m_type == E::fltInteger || m_type == E::fltNumber || m_type == E::fltString) && !m_listFromCustomSql;
}

// A comma list for a number or string type answers false here, because ReadCommaList puts in the
// "all" entry itself; otherwise it would appear twice.
bool TTaskFilterComboBox::ShowsEmptyEntry() const
{
    return m_visibleEmptyValue && (IsListType(m_type) || m_customIsQuery);
}

void TTaskFilterComboBox::SetOID(int oid)
{
    TTaskFilter::SetOID(oid);
    m_customSql->SetOID(oid);
}

// Counts distinct names without regard to case, so ":id" and ":ID" in one text make one bind.
// ReadQuery compares this number with the variables declared on the query.
int TTaskFilterComboBox::GetCustomBindCount() const
{
    const QString sql = m_customSql->SQLText();
    if (sql.isEmpty())
        return 0;
    const auto names = GetSQLVariables(sql, SqlEngineOf(ListSession()), false);
    QStringList distinct;
    for (int i = 0; i < names->Count(); ++i) {
        const QString n = names->Get(i).toUpper();
        if (!distinct.contains(n))
            distinct << n;
    }
    return int(distinct.size());
}

// True when a bind of the custom SQL refers to that object.
bool TTaskFilterComboBox::DependsOn(int objectId) const
{
    return m_customSql->Binds()->FindByObjectID(objectId) != nullptr;
}

// Appends rows to m_keys without clearing it, since Load may have put the "all" entry there
// already. False means the binds were not complete and nothing was run. A database error is shown
// to the user and still gives true, so Load goes on with the rows read so far.
bool TTaskFilterComboBox::ReadQuery(const QString &sql, int bindCount, bool custom)
{
    using E = TTaskFilterEnums;
    TDbQuery q(ListSession(), sql);
    if (bindCount != 0 && OnCustomSQLBind)
        OnCustomSQLBind(m_customSql, &q);
    // The bind handler must leave exactly one variable for each distinct name. With two names in
    // the text and one declared, the query is not executed and Load ends without finishing.
    if (q.VariableCount() != bindCount)
        return false;
    auto nameOf = [&](const QString &code, const QString &name) {
        switch (m_nameType) {
        case E::fntCode: return code;
        case E::fntCodeName: return QStringLiteral("%1 - %2").arg(code, name);
        default: return name;
        }
    };
    try {
        q.Execute();
        if (custom)
            m_customFieldCount = q.FieldCount();
        const bool byNameList = !custom && m_sortType == E::fstNameList && !m_customSql->SQLText().isEmpty();
        QList<TFilterValue> rows;
        for (; !q.Eof(); q.Next()) {
            // A custom query of one column serves as key and name at once. A null row becomes a
            // selectable entry whose key is the empty one, so choosing it yields no value.
            if (custom && q.FieldCount() == 1) {
                if (q.FieldIsNull(0))
                    m_keys.append({EmptyKeyValue, QStringLiteral("(пусто)")});
                else
                    m_keys.append({q.FieldAsString(0), q.FieldAsString(0)});
                continue;
            }
            const QString code = q.FieldAsString(0);
            const QString name = nameOf(code, q.FieldCount() > 1 ? q.FieldAsString(1) : code);
            if (byNameList)
                rows.append({code, name});
            else
                m_keys.append({q.FieldIsNull(0) ? EmptyKeyValue : code, name});
        }
        // Puts the rows in the order of the ids written in the custom text, which SQL ordering
        // cannot give: for "7, 3" the rows 3 and 7 come out as 7, 3. An id without a row is
        // skipped, and an id written twice is listed twice.
        if (byNameList) {
            QString list = m_customSql->SQLText();
            list.remove(QRegularExpression(QStringLiteral("\\s")));
            for (const QString &id : TStringList::FromCommaText(list)) {
                const qint64 wanted = StrToInt64(id);
                for (const TFilterValue &row : rows)
                    if (StrToInt64(row.Key) == wanted)
                        m_keys.append(row);
            }
        }
    } catch (const EAbort &) {
        // Caught ahead of the general handler so that an abort passes on to the caller without a
        // message box.
        throw;
    } catch (const std::exception &e) {
        ShowTaskMessage(this, OID(), QString::fromUtf8(e.what()), msgError, sql);
    }
    return true;
}

// With the empty value visible, "A,B" is read as "Все,A,B" and gives three entries, the first with
// the empty key. The comparison is by text, so an entry spelled that way in the list itself also
// means no restriction.
void TTaskFilterComboBox::ReadCommaList(const QString &text)
{
    const QString all = QStringLiteral("Все");
    const QString list = m_visibleEmptyValue ? all + QLatin1Char(',') + text : text;
    for (const QString &e : TStringList::FromCommaText(list))
        m_keys.append({e == all ? EmptyKeyValue : e, e});
}

void TTaskFilterComboBox::SetItemsFromKeys()
{
    QStringList names;
    for (const TFilterValue &v : m_keys)
        names << v.Name;
    Items()->Clear();
    for (const QString &n : names)
        Items()->Add(n);
}

int TTaskFilterComboBox::TypeStartWidth() const { return StartWidthOf(m_type); }

// Builds the list again and then picks the value. A refresh keeps the present value; a first load
// takes the remembered one, which the default expression may replace. When ReadQuery returns false
// the method leaves early, without filling the items or calling FinishLoad.
void TTaskFilterComboBox::Load(bool refresh)
{
    using E = TTaskFilterEnums;
    QString w;
    if (refresh) {
        // a filter never loaded has no value to keep
        if (IsLoaded()) {
            // Has to run before the keys and m_listFromCustomSql are reset below, because GetValue
            // depends on both.
            const QVariant v = GetValue();
            if (!VarIsMissing(v))
                w = VarToStr(v);
        }
        Items()->Clear();
        SetText(QString());
    }
    ComputeSaveKey();
    std::unique_ptr<TSave> save = OpenSave();
    if (!refresh)
        RestoreBarWidth(*save, this, TypeStartWidth(), m_defaults->Width);
    SetText(QString());
    const QString custom = m_customSql->SQLText();
    m_customIsQuery = custom.toUpper().contains(QLatin1String("SELECT"));
    const int bindCount = GetCustomBindCount();
    m_customFieldCount = 0;
    m_keys.clear();
    m_listFromCustomSql = false;
    if (ShowsEmptyEntry())
        m_keys.append({EmptyKeyValue, QStringLiteral("Все")});

    switch (m_type) {
    case E::fltYear:
    case E::fltMonthNum:
    case E::fltMonthName: {
        SetStyle(csDropDownList);
        // In 2024 the years run from 2014 to 2025. Month names keep the month number as key, so
        // March has the key "3" whatever its name is.
        const int year = QDate::currentDate().year();
        const int from = m_type == E::fltYear ? year - 10 : 1;
        const int to = m_type == E::fltYear ? year + 1 : 12;
        for (int n = from; n <= to; ++n) {
            const QString key = QString::number(n);
            m_keys.append({key, m_type == E::fltMonthName ? LongMonthName(n) : key});
        }
        break;
    }
    case E::fltInteger:
    case E::fltNumber:
    case E::fltString:
        if (!custom.isEmpty()) {
            SetStyle(csDropDownList);
            if (m_customIsQuery) {
                if (!ReadQuery(custom, bindCount, true))
                    return;
            } else {
                ReadCommaList(custom);
            }
            m_listFromCustomSql = true;
        }
        break;
    case E::fltCons:
    case E::fltDics: {
        SetStyle(csDropDownList);
        QString sql = custom;
        // Custom text without SELECT is taken as a list of ids that narrows the standard query:
        // "7,3" becomes "and id in(7,3)". A text with SELECT replaces the whole query.
        if (!m_customIsQuery) {
            const QString restriction = custom.isEmpty() ? QString() : QStringLiteral("and id in(%1)").arg(custom);
            QString order = QStringLiteral("2");
            if (m_sortType == E::fstCodeAsc)
                order = QStringLiteral("1");
            else if (m_sortType == E::fstCodeDesc)
                order = QStringLiteral("1 desc");
            else if (m_sortType == E::fstNameDesc || m_sortType == E::fstNameList)
                order = QStringLiteral("2 desc");
            sql = m_type == E::fltCons
                      ? QStringLiteral("select id, name from kv.cons where grp_id = %1 and old = 0 %2 order by %3")
                            .arg(m_dicNum)
                            .arg(restriction, order)
                      : QStringLiteral("select id, name from kv.dics where dic = %1 %2 and is_grp = 0 and old = 0 "
                                       "order by %3")
                            .arg(m_dicNum)
                            .arg(restriction, order);
        }
        if (!ReadQuery(sql, bindCount, false))
            return;
        break;
    }
    default:
        break;
    }
    SetItemsFromKeys();
    // Binds can have changed since the last reading, so the list is read again each time it is
    // opened. Without binds the handler is removed, as an earlier load may have set it.
    if (bindCount != 0)
        OnDropDown = [this](QObject *) { Load(true); };
    else
        OnDropDown = nullptr;

    if (!refresh) {
        // The newest history entry comes first and becomes the current text. m_keys is filled with
        // the same strings to stay parallel to the items.
        if (IsFreeText()) {
            m_keys.clear();
            Items()->SetCommaText(save->ReadString(QStringLiteral("HistoryItems"), QString()));
            if (Items()->Count() > 0) {
                SetItemIndex(0);
                SetText(Items()->Get(0));
                m_history = Items()->ToStringList();
                m_currentText = Text();
                for (const QString &item : m_history)
                    m_keys.append({item, item});
                w = m_currentText;
            }
        } else {
            const int index = save->ReadInteger(QStringLiteral("ItemIndex"), 0);
            // The remembered position may lie beyond a list that has become shorter: a stored 5
            // with three entries is ignored and w stays empty.
            if (index >= 0 && index < m_keys.size())
                w = m_keys[index].Key;
        }
        // Comes after the remembered value is read, so a default expression wins over it and can
        // also leave it alone.
        EvaluateDefault(m_defaultSql, w);
    }
    SelectByType(w);
    m_valueText = w;
    UpdateColor();
    FinishLoad(refresh);
}

// Chooses between key and name by what the value holds. A year or month number reads the same in
// both, while a month name or dictionary entry is known by its key. A query for strings uses the
// key only when it returned more than one column.
void TTaskFilterComboBox::SelectByType(const QString &value)
{
    using E = TTaskFilterEnums;
    switch (m_type) {
    case E::fltYear:
    case E::fltMonthNum:
        SelectIndex(FindByName(value));
        return;
    case E::fltMonthName:
    case E::fltCons:
    case E::fltDics:
        SelectIndex(FindByKey(value));
        return;
    default:
        break;
    }
    if (m_customSql->SQLText().isEmpty()) {
        SetText(value);
        return;
    }
    if (m_type == E::fltNumber || m_type == E::fltInteger)
        SelectIndex(FindByKey(value));
    else if (m_type == E::fltString)
        SelectIndex(m_customIsQuery && m_customFieldCount > 1 ? FindByKey(value) : FindByName(value));
}

// A value that was not found (-1) selects the first entry: "Все" where that is shown, otherwise
// the first real value. The index is read back from the control, so m_keptItemIndex holds what was
// really selected.
void TTaskFilterComboBox::SelectIndex(int index)
{
    SetItemIndex(index >= 0 ? index : 0);
    m_keptItemIndex = ItemIndex();
}

// Compares exactly, case included, unlike FindByName; on duplicate keys the first one wins.
int TTaskFilterComboBox::FindByKey(const QString &key) const
{
    for (int i = 0; i < m_keys.size(); ++i)
        if (m_keys[i].Key == key)
            return i;
    return -1;
}

int TTaskFilterComboBox::FindByName(const QString &name) const
{
    for (int i = 0; i < Items()->Count(); ++i)
        if (Items()->Get(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Moves a known text to the front instead of repeating it: A, B, C with B added becomes B, A, C.
// One removal is enough because a call lengthens the list by one entry at most.
void TTaskFilterComboBox::AddHistory(const QString &text)
{
    m_history.removeAll(text);
    m_history.prepend(text);
    if (m_history.size() > DropDownCount())
        m_history.removeAt(DropDownCount());
}

// Reading has side effects: for free text the current text enters the history and the list is
// rebuilt from it. Returns Null when the filter is not loaded or nothing is chosen, and throws
// EConvertError for integer text that does not convert.
QVariant TTaskFilterComboBox::GetValue()
{
    using E = TTaskFilterEnums;
    if (!CheckLoaded())
        return Null();
    if (IsFreeText()) {
        AddHistory(m_currentText);
        // Refilling the items disturbs the edit field, so text, cursor and selection are saved
        // here and put back afterwards. Otherwise a read in the middle of typing would move the
        // user's cursor.
        const QString text = Text();
        QLineEdit *edit = lineEdit();
        const int cursor = edit ? edit->cursorPosition() : 0;
        const int selStart = edit ? edit->selectionStart() : -1;
        const int selLength = edit ? edit->selectedText().size() : 0;
        m_keys.clear();
        Items()->Clear();
        for (const QString &h : m_history) {
            Items()->Add(h);
            m_keys.append({h, h});
        }
        SetText(text);
        if (edit) {
            edit->setCursorPosition(cursor);
            if (selStart >= 0 && selLength > 0)
                edit->setSelection(selStart, selLength);
        }
    } else {
        m_keptItemIndex = ItemIndex();
    }
    // Three sources in rising priority: the text, the empty key where an "all" entry exists, and
    // the key of the selected item. With an "all" entry and nothing selected the result is
    // therefore Null, not the shown text.
    QString w = Text();
    if (ShowsEmptyEntry())
        w = EmptyKeyValue;
    const int index = ItemIndex();
    if (index >= 0 && index < m_keys.size())
        w = m_keys[index].Key;
    if (w == EmptyKeyValue || w.isEmpty())
        return Null();
    // Keys of these lists go back as text, as do keys from a query of several columns, even when
    // the filter's type is a number.
    if (m_type == E::fltCons || m_type == E::fltDics || m_type == E::fltMonthName || m_customFieldCount > 1)
        return w;
    if (m_type == E::fltInteger) {
        bool ok = false;
        const qlonglong v = w.trimmed().toLongLong(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' не является целым числом").arg(w));
        return v;
    }
    if (m_type == E::fltNumber) {
        double v = 0;
        // Unreadable number text is wiped from the field and counts as no value, whereas a bad
        // integer raises an error above.
        if (!ReadFilterNumber(w, v)) {
            SetText(QString());
            UpdateColor();
            return Null();
        }
        return v;
    }
    return w;
}

// A missing value becomes an empty text, which for the list types selects the first entry. The
// notification is marked as not coming from the user, so setting a value from code never triggers
// OnApply.
void TTaskFilterComboBox::SetValue(const QVariant &value)
{
    using E = TTaskFilterEnums;
    const QString t = VarIsMissing(value) ? QString() : VarToStr(value);
    switch (m_type) {
    case E::fltYear:
    case E::fltMonthNum:
        SelectIndex(FindByName(t));
        break;
    case E::fltMonthName:
    case E::fltCons:
    case E::fltDics:
        SelectIndex(FindByKey(t));
        break;
    default:
        if (m_customSql->SQLText().isEmpty()) {
            SetText(t);
            // what the task put in is what the history keeps
            m_currentText = t;
        } else if (VarIsEmpty(value)) {
            SelectIndex(0);
        } else if (m_type == E::fltNumber || m_type == E::fltInteger) {
            SelectIndex(FindByKey(t));
        } else if (m_type == E::fltString) {
            SelectIndex(FindByName(t));
        }
        break;
    }
    UpdateColor();
    NotifyChange(false, m_searchAfterChange);
}

bool TTaskFilterComboBox::DeclareVariable(TDbQuery *query, const QString &name)
{
    return DeclareValue(query, name, FilterVariableType(m_type));
}

void TTaskFilterComboBox::CallFunction(const QString &function, bool &)
{
    if (function == QLatin1String("Refresh"))
        Load(true);
}

// Returning lets the key through; clearing it at the end swallows it. The base class goes first
// and may have consumed the key already.
void TTaskFilterComboBox::KeyPress(QChar &key)
{
    using E = TTaskFilterEnums;
    TComboBox::KeyPress(key);
    if (key.isNull())
        return;
    const QString t = Text();
    const ushort c = key.unicode();
    const bool numeric = m_type == E::fltInteger || m_type == E::fltNumber;
    if (numeric && key.isDigit())
        return;
    // Either separator is accepted, but only one in the whole text: after "1,5" neither "," nor
    // "." can be typed.
    if ((c == ',' || c == '.') && m_type == E::fltNumber && !t.contains(QLatin1Char(',')) &&
        !t.contains(QLatin1Char('.')))
        return;
    if (c == '-' && numeric) {
        // A minus is accepted only where it will become the first character: in an empty field, or
        // over a selection that starts at the beginning and will be replaced.
        QLineEdit *edit = lineEdit();
        if (t.isEmpty() || (edit && edit->selectionStart() == 0 && edit->hasSelectedText()))
            return;
    }
    if (m_type == E::fltString || m_type == E::fltCons || m_type == E::fltDics)
        return;
    if (c == 8 || c == 22 || c == 24 || c == 3 || c == 26)
        return;
    key = QChar();
}

// Only keeps the copies of index, history and text up to date and sends no notification; Click
// does that for a drop-down list.
void TTaskFilterComboBox::Change()
{
    TComboBox::Change();
    m_keptItemIndex = ItemIndex();
    m_history = Items()->ToStringList();
    m_currentText = Text();
    UpdateColor();
}

void TTaskFilterComboBox::Click()
{
    TComboBox::Click();
    // In a free text field a click is no choice of value, so only the drop-down list style
    // notifies.
    if (Style() == csDropDownList) {
        m_keptItemIndex = ItemIndex();
        UpdateColor();
        NotifyChange(true, m_searchAfterChange);
    }
}

// Colours the field when it restricts the result. Index 0 is taken as the "all" entry, and without
// a visible empty value the filter counts as restricting in every state.
void TTaskFilterComboBox::UpdateColor()
{
    bool restricts = true;
    if (m_visibleEmptyValue)
        restricts = Style() == csDropDownList ? ItemIndex() != 0 : !Text().isEmpty();
    SetColor(restricts ? clInfoBk : clWindow);
}

// Writes the settings before the base class takes the control down. What is stored for a list is
// the position from m_keptItemIndex, not the key, so Load finds the same value again only while
// the order of the list is unchanged.
void TTaskFilterComboBox::BeforeDestruction()
{
    if (CanRemember()) {
        std::unique_ptr<TSave> save = OpenSave();
        if (IsFreeText()) {
            // Text typed since the last GetValue is not yet at the head of the history, so it is
            // added before writing.
            AddHistory(m_currentText);
            save->WriteString(QStringLiteral("HistoryItems"), TStringList::ToCommaText(m_history));
        } else {
            save->WriteInteger(QStringLiteral("ItemIndex"), m_keptItemIndex);
        }
        save->WriteInteger(QStringLiteral("Width"), Width());
    }
    TComboBox::BeforeDestruction();
}

// Gives the text on the screen, not the bound value: a dictionary entry appears by its name, while
// GetValue returns its key. An object of another class gives an empty string.
QString TTaskFilter::ShownValue() const
{
    if (auto *combo = qobject_cast<QComboBox *>(m_object))
        return combo->currentText();
    if (auto *date = qobject_cast<QDateTimeEdit *>(m_object))
        return date->text();
    if (auto *edit = qobject_cast<QLineEdit *>(m_object))
        return edit->text();
    if (auto *box = qobject_cast<QAbstractButton *>(m_object))
        return box->isChecked() ? QStringLiteral("да") : QStringLiteral("нет");
    return QString();
}

// These kinds differ from the types of FilterVariableType: a year is Float here and otInteger
// there, so one cannot stand in for the other. Dictionary types give None.
TTaskValueKind TTaskFilterComboBox::ValueKind() const
{
    switch (m_type) {
    case TTaskFilterEnums::fltInteger: return TTaskValueKind::Integer;
    case TTaskFilterEnums::fltYear:
    case TTaskFilterEnums::fltMonthNum:
    case TTaskFilterEnums::fltNumber: return TTaskValueKind::Float;
    case TTaskFilterEnums::fltMonthName:
    case TTaskFilterEnums::fltString: return TTaskValueKind::String;
    default: return TTaskValueKind::None;
    }
}

} // namespace kv
