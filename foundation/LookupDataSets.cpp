/*
 * Supplies lists of IDs and names from kv.dics and kv.cons as data sets, and ties them to the
 * fields of task data sets. DefineField prepares a field; SetupLookupField then takes the list
 * from the cache of the session and makes the field a lookup into it. The cache is a child of its
 * session and makes a list at the first request, so that fields asking for the same table, number,
 * field name and order share one data set. The key and lookup pairs noted by AddLookupInfo are a
 * separate register: SetupLookupField does not fill it, and the searches for key fields, lookup
 * fields and SQL expressions read it.
 */
#include "foundation/LookupDataSets.h"
#include "foundation/Idents.h"
#include "foundation/PkgUtl.h"

#include "foundation/Values.h"
#include "platform/core/Variants.h"
#include "platform/db/DbSession.h"

#include <QRegularExpression>

namespace kv {

namespace {

// The placeholders are filled strictly by position: alias, number, order. The alias renames the
// name column, so that the list has a column called like the field that shows it.
const char *const kDicsTemplate = "select id, name %s, old from kv.dics\nwhere dic = %d and fk_id is null and is_grp = 0\norder by %s";
const char *const kConsTemplate = "select id, name %s, old from kv.cons\nwhere grp_id = %d\norder by %s";

// The alias goes into the SQL text unquoted, so it is held to the shape of a plain name: "CITY_1"
// passes, "1A" and "A B" do not.
bool IsPlainIdent(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$#]*$"));
    return re.match(s).hasMatch();
}

// Fills "%s", "%d" in order (the template's own format).
QString FillTemplate(const QString &tpl, const QStringList &args)
{
    QString out;
    int k = 0;
    for (int i = 0; i < tpl.size(); ++i) {
        if (tpl[i] == u'%' && i + 1 < tpl.size() && (tpl[i + 1] == u's' || tpl[i + 1] == u'd')) {
            // Inserted values are not scanned again, so a "%s" inside one stays as text. A
            // placeholder beyond the last argument becomes empty.
            out += args.value(k++);
            ++i;
        } else {
            out += tpl[i];
        }
    }
    return out;
}


} // namespace

// ---- lookup data sets -------------------------------------------------------------------------

TBaseLookupDataSet::TBaseLookupDataSet(TComponent *owner, TDbSession *session, const QString &alias, int number)
    : TDbDataSet(owner), m_number(number), m_alias(alias)
{
    // An empty alias is let through, though the pattern would reject it: the column then simply
    // keeps the name "name".
    if (!alias.isEmpty() && !IsPlainIdent(alias))
        throw EDatabaseError(QStringLiteral("Недопустимое имя поля <%1>").arg(alias));
    if (session)
        SetSession(session);
}

// Orders by column position, which holds whatever the alias is: 1 is the ID, 2 the name. Codes
// other than 0, 1 and 2 mean the name descending.
QString TBaseLookupDataSet::OrderText(int orderCode)
{
    switch (orderCode) {
    case 0: return QStringLiteral("1");
    case 1: return QStringLiteral("1 desc ");
    case 2: return QStringLiteral("2");
    default: return QStringLiteral("2 desc");
    }
}

// Builds the whole SQL text anew from the template. For kv.dics with alias "CITY", number 5 and
// order 2 it ends in "where dic = 5 and fk_id is null and is_grp = 0" and "order by 2". Without a
// template it changes nothing.
void TBaseLookupDataSet::SetOrder(int orderCode)
{
    if (m_template.isEmpty())
        return;
    m_sqlText = FillTemplate(m_template, {m_alias, QString::number(m_number), OrderText(orderCode)});
    SetSQL(m_sqlText);
}

void TBaseLookupDataSet::DoAfterOpen()
{
    TDbDataSet::DoAfterOpen();
    if (TField *f = FindField(QStringLiteral("ID")))
        f->SetDisplayLabel(QStringLiteral("Код"));
    if (!m_alias.isEmpty())
        if (TField *f = FindField(m_alias)) {
            f->SetDisplayLabel(QStringLiteral("Значение"));
            f->SetDisplayWidth(1000);
        }
}

TDicsDataSet::TDicsDataSet(TComponent *owner, TDbSession *session, int orderCode, const QString &alias, int number)
    : TBaseLookupDataSet(owner, session, alias, number)
{
    // The template must be set before SetOrder, which would otherwise return without giving the
    // data set any SQL.
    m_template = QString::fromUtf8(kDicsTemplate);
    SetOrder(orderCode);
}

TConsDataSet::TConsDataSet(TComponent *owner, TDbSession *session, int orderCode, const QString &alias, int number)
    : TBaseLookupDataSet(owner, session, alias, number)
{
    m_template = QString::fromUtf8(kConsTemplate);
    SetOrder(orderCode);
}

// Sets no template, so SetOrder has no effect on it and the SQL has to come from whoever creates
// the data set.
TLookupDataSet::TLookupDataSet(TComponent *owner, TDbSession *session, const QString &alias)
    : TBaseLookupDataSet(owner, session, alias, 0)
{
}

// ---- base data set of task data sets ------------------------------------------------------------

TBaseOracleDataSet::TBaseOracleDataSet(TComponent *owner, THost *host)
    : TDbDataSet(owner), m_host(host ? host : HostOf(owner))
{
    SetRefreshOptions(RefreshOptions() | roAfterInsert | roAfterUpdate | roAllFields);
}

int TBaseOracleDataSet::TaskMessageBox(const QString &text, const QString &caption, TBoxIcon icon,
                                       TBoxButtons buttons, int defaultButton) const
{
    return HostMessageBox(m_host, text, caption, icon, buttons, defaultButton);
}

int TBaseOracleDataSet::ShowTaskMessage(QObject *sender, int objectId, const QString &text, int kind,
                                        const QString &details) const
{
    return HostTaskMessage(m_host, sender, objectId, text, kind, details);
}

bool TBaseOracleDataSet::CanModifyUsers(bool force) const { return m_host && kv::CanModifyUsers(*m_host, force); }

// Kind 1 means a kv.cons list and kind 2 a kv.dics list, as in SetupLookupField. Pairs are not
// checked for duplicates; of two with the same field the searches return the one added first.
void TBaseOracleDataSet::AddLookupInfo(TField *keyField, TField *lookupField, int number, int kind)
{
    TLookupFieldInfo info;
    info.KeyField = keyField;
    info.LookupField = lookupField;
    info.LookupKind = kind;
    info.LookupNumber = number;
    m_lookups.push_back(info);
}

int TBaseOracleDataSet::IndexOfLookupInfo(const TField *field, bool byLookupField) const
{
    for (size_t i = 0; i < m_lookups.size(); ++i)
        if ((byLookupField ? m_lookups[i].LookupField : m_lookups[i].KeyField) == field)
            return int(i);
    return -1;
}

TLookupFieldInfo TBaseOracleDataSet::GetLookupInfo(const TField *field, bool byLookupField) const
{
    // A null field is stopped here, since it would otherwise match a pair noted with a null key or
    // lookup field.
    const int i = field ? IndexOfLookupInfo(field, byLookupField) : -1;
    return i < 0 ? TLookupFieldInfo() : m_lookups[size_t(i)];
}

TLookupFieldInfo TBaseOracleDataSet::GetLookupInfo(const QString &fieldName, bool byLookupField) const
{
    return GetLookupInfo(FindField(fieldName), byLookupField);
}

// A field with no pair noted is returned itself, so callers can pass an ordinary field without
// asking first whether it is a lookup. GetLookupField does the same in the other direction.
TField *TBaseOracleDataSet::GetKeyField(TField *lookupField) const
{
    const TLookupFieldInfo info = GetLookupInfo(lookupField, true);
    return info.KeyField ? info.KeyField : lookupField;
}

TField *TBaseOracleDataSet::GetKeyField(const QString &lookupFieldName) const
{
    return GetKeyField(FindField(lookupFieldName));
}

TField *TBaseOracleDataSet::GetLookupField(TField *keyField) const
{
    const TLookupFieldInfo info = GetLookupInfo(keyField, false);
    return info.LookupField ? info.LookupField : keyField;
}

TField *TBaseOracleDataSet::GetLookupField(const QString &keyFieldName) const
{
    return GetLookupField(FindField(keyFieldName));
}

// Gives SQL text that yields the shown value from the key: with a key named CITY_ID, kind 1 and
// number 7 it is "ncon(CITY_ID, 7)", with kind 2 "ndic(CITY_ID)". Other kinds give the key alone,
// and a field that is not a noted lookup gives back its own name.
QString TBaseOracleDataSet::GetLookupExpression(const QString &fieldName) const
{
    TField *field = FindField(fieldName);
    const int i = field ? IndexOfLookupInfo(field, true) : -1;
    if (i < 0)
        return fieldName;
    const TLookupFieldInfo &info = m_lookups[size_t(i)];
    const QString key = info.KeyField ? info.KeyField->Name() : QString();
    switch (info.LookupKind) {
    case 1: return QStringLiteral("ncon(%1, %2)").arg(key).arg(info.LookupNumber);
    case 2: return QStringLiteral("ndic(%1)").arg(key);
    default: return key;
    }
}


void TBaseOracleDataSet::DefineField(TField *field, const QString &fieldName, const QString &label)
{
    field->SetFieldName(fieldName);
    field->SetDataSet(this);
    const QString name = FieldComponentName(field->FieldName());
    // If the owner already has a component of this name, the field keeps the name it had.
    if (!field->Owner() || !field->Owner()->FindComponent(name))
        field->SetName(name);
    const bool text = field->DataType() == ftString || field->DataType() == ftWideString;
    if (text)
        field->SetSize(300);
    if (!label.isEmpty()) {
        field->SetDisplayLabel(label);
    } else {
        // An empty label marks a field the user is not meant to see or edit.
        field->SetVisible(false);
        field->SetReadOnly(true);
        field->SetTag(100);
    }
    // no display width: unless the task or the user gives one, grids fit the column to its title and values
}

void TBaseOracleDataSet::SetupLookupField(TField *keyField, TField *lookupField, TDbSession *session, int orderCode,
                                          int kind, int number)
{
    // Kinds other than 1 and 2 look up in this very data set and need no session.
    TDataSet *source = this;
    if (kind == 1 || kind == 2) {
        if (!session)
            Error(QStringLiteral("Нет сессии для справочника № %1").arg(number));
        TLookupDataSetCache *cache = TLookupDataSetCache::Of(session);
        // The field name serves as the alias of the list, so it must pass IsPlainIdent, or the
        // constructor of the list throws.
        source = kind == 1 ? static_cast<TDataSet *>(cache->GetConsDataSet(number, lookupField->FieldName(), orderCode))
                           : static_cast<TDataSet *>(cache->GetDicsDataSet(number, lookupField->FieldName(), orderCode));
    }
    SetLookupSource(keyField, lookupField, source);
}

// The source must have a column ID, matched with the key field, and a column named like the lookup
// field, from which the shown value comes. The cached lists meet this through their alias.
void TBaseOracleDataSet::SetLookupSource(TField *keyField, TField *lookupField, TDataSet *lookupDataSet)
{
    lookupField->SetLookupDataSet(lookupDataSet);
    lookupField->SetKeyFields(keyField->FieldName());
    lookupField->SetLookupKeyFields(QStringLiteral("ID"));
    lookupField->SetLookupResultField(lookupField->FieldName());
    lookupField->SetFieldKind(fkLookup);
}

// ---- the cache ----------------------------------------------------------------------------------

TLookupDataSetCache::TLookupDataSetCache(TDbSession *session) : TNonVisualComponent(nullptr), m_session(session)
{
    // Being the parent, the session deletes the cache along with itself. The object name is what
    // Of searches for, so the two strings must stay the same.
    setParent(session);
    setObjectName(QStringLiteral("kv_lookup_cache"));
}

TLookupDataSetCache *TLookupDataSetCache::Of(TDbSession *session)
{
    if (!session)
        throw EDatabaseError(QStringLiteral("Нет сессии для справочника"));
    if (auto *cache = session->findChild<TLookupDataSetCache *>(QStringLiteral("kv_lookup_cache"), Qt::FindDirectChildrenOnly))
        return cache;
    return new TLookupDataSetCache(session);
}

template <class T>
T *TLookupDataSetCache::Get(const QString &table, int number, const QString &fieldName, int orderCode)
{
    // For group 7 of kv.cons and the field CITY the key is "kv.consDS_CITY_7", and each order code
    // has its own slot under it. The table in the key also keeps the cast below right, because one
    // table is asked for with one type.
    const QString key = QStringLiteral("%1DS_%2_%3").arg(table, fieldName).arg(number);
    QPointer<TBaseLookupDataSet> &slot = m_sets[key][orderCode];
    // The slot is a QPointer and turns null when its data set is destroyed elsewhere; the list is
    // then made again.
    if (!slot)
        slot = new T(this, m_session, orderCode, fieldName, number);
    return static_cast<T *>(slot.data());
}

TConsDataSet *TLookupDataSetCache::GetConsDataSet(int group, const QString &fieldName, int orderCode)
{
    return Get<TConsDataSet>(QStringLiteral("kv.cons"), group, fieldName, orderCode);
}

TDicsDataSet *TLookupDataSetCache::GetDicsDataSet(int number, const QString &fieldName, int orderCode)
{
    return Get<TDicsDataSet>(QStringLiteral("kv.dics"), number, fieldName, orderCode);
}

// Several rows may bear one name, so the result is a comma-separated list ready for an SQL "in",
// such as "12,15"; it is empty when nothing matches. The caller's query must use the variables :N
// and :NAME.
QString TLookupDataSetCache::FindIDs(const QString &sql, const QString &name, int number) const
{
    TDbQuery q(m_session, sql);
    q.DeclareVariable(QStringLiteral("N"), otInteger);
    q.SetVariable(QStringLiteral("N"), number);
    q.DeclareVariable(QStringLiteral("NAME"), otString);
    q.SetVariable(QStringLiteral("NAME"), name);
    q.Execute();
    QStringList ids;
    for (; !q.Eof(); q.Next()) {
        switch (q.FieldType(0)) {
        // The point is fixed as the decimal separator, since a comma would split one number into
        // two items.
        case otFloat: ids << FloatToStr(q.FieldAsFloat(0), u'.'); break;
        case otDate: ids << SQLDateLiteral(QDateTimeToDateTime(q.FieldAsDate(0))); break;
        case otInteger: ids << QString::number(q.FieldAsInteger(0)); break;
        default: ids << SQLQuote(q.FieldAsString(0)); break; // a text key is a quoted literal, never raw SQL
        }
    }
    return ids.join(u',');
}

QString TLookupDataSetCache::FindConsIDs(const QString &name, int group) const
{
    return FindIDs(QStringLiteral("select id from kv.cons where grp_id = :N and name = :NAME order by id"), name, group);
}

QString TLookupDataSetCache::FindDicsIDs(const QString &name, int number) const
{
    // The conditions repeat those of kDicsTemplate, so that the IDs found are ones the list itself
    // shows; a change to one belongs in both.
    return FindIDs(QStringLiteral("select id from kv.dics where dic = :N and fk_id is null and is_grp = 0 "
                                  "and name = :NAME order by id"),
                   name, number);
}

// Lists not open at the moment stay closed.
void TLookupDataSetCache::Refresh()
{
    for (auto &orders : m_sets)
        for (auto &p : orders)
            if (p && p->Active())
                p->Refresh();
}

// Frees the data sets themselves, so pointers obtained earlier from the cache must not be used
// afterwards; the next request makes new ones.
void TLookupDataSetCache::Clear()
{
    for (auto &orders : m_sets)
        for (auto &p : orders)
            if (p)
                Free(p.data());
    m_sets.clear();
}

// Counts living data sets, not slots: one list in two orders counts as two, and a slot whose data
// set is gone is left out.
int TLookupDataSetCache::Count() const
{
    int n = 0;
    for (const auto &orders : m_sets)
        for (const auto &p : orders)
            if (p)
                ++n;
    return n;
}


} // namespace kv
