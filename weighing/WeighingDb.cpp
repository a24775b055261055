/*
 * Stores truck weighings and reads them back, on SQLite or PostgreSQL. Reading goes through views
 * with SQL that T, DateOf and DateParam adapt to the engine, and dates travel as ISO text. Writing
 * has one entry, SaveWeighing, which calls a server function on PostgreSQL and SaveSqlite
 * otherwise; both follow the same rules, so a change to one belongs in the other too. SaveWeighing
 * also ends the transaction, while the read methods neither commit nor roll back. CreateSchema has
 * to have run before any other call.
 */
#include "weighing/WeighingDb.h"

#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"

namespace wgt {

using kv::TDbQuery;

namespace {

// The name is given without the colon that marks it in the SQL text. A variable is declared with
// its type before it gets a value, and one binding serves every place where the text uses the
// name.
void Bind(TDbQuery &q, const char *name, int type, const QVariant &value)
{
    q.DeclareVariable(QString::fromLatin1(name), type);
    q.SetVariable(QString::fromLatin1(name), value);
}

// Year, month and day with leading zeros sort as text in date order, which the SQLite comparisons
// rely on: "2024-03-09" comes before "2024-03-10".
QString DayText(const QDate &d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
QString StampText(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// Runs one statement and leaves the commit to the caller.
void Exec(kv::TDbSession &s, const QString &sql)
{
    TDbQuery q(&s, sql);
    q.Execute();
}

// Each entry is a single statement, and the order matters: a table comes before its index and
// view. Because of "if not exists", a changed text here does not alter a table or view that a file
// already has.
const char *kSqliteSchema[] = {
    "create table if not exists weighbox (id integer primary key autoincrement, site integer not null default 1,"
    " num_doc integer not null, doc_type integer, attr_35 varchar(20), attr_36 varchar(60), attr_48 numeric, attr_50 numeric,"
    " attr_83 timestamp, attr_84 timestamp, attr_86 timestamp, link_doc integer, date_doc date not null,"
    " changed_at timestamp, app_version varchar(40))",
    "create index if not exists weighbox_truck on weighbox (attr_35)",
    "create view if not exists v_weighbox as select id, site, num_doc, cast(id as text) as str_id, attr_35, attr_36,"
    " attr_48, attr_50, attr_83, attr_84, attr_86, link_doc, date_doc from weighbox",
    "create table if not exists enum_items (dic integer not null, small_name varchar(60) not null, begin_date date not null,"
    " end_date date)",
    "create view if not exists v_enum as select dic, small_name, begin_date, end_date from enum_items",
};

// The schema comes first and the function last, since it uses the row type of weighbox. With a
// null id the function inserts; the table lock stops two stations from taking the same max + 1
// number. With an id it locks the row and refuses a missing, deleted or linked document. Kinds 1
// and 2 keep the stored truck and make when given null, kind 3 writes both as given, and kind 4
// only stamps attr_86, so the row and its number remain.
const char *kPgSchema[] = {
    "create schema if not exists wgtdoc",
    "create table if not exists wgtdoc.weighbox (id bigserial primary key, site integer not null default 1,"
    " num_doc integer not null, doc_type integer, attr_35 varchar(20), attr_36 varchar(60), attr_48 numeric(12,3),"
    " attr_50 numeric(12,3), attr_83 timestamp(0), attr_84 timestamp(0), attr_86 timestamp(0), link_doc bigint,"
    " date_doc date not null, changed_at timestamp(0), app_version varchar(40))",
    "create index if not exists weighbox_truck on wgtdoc.weighbox (attr_35)",
    "create or replace view wgtdoc.v_weighbox as select id, site, num_doc, id::text as str_id, attr_35, attr_36,"
    " attr_48, attr_50, attr_83, attr_84, attr_86, link_doc, date_doc from wgtdoc.weighbox",
    "create table if not exists wgtdoc.enum_items (dic integer not null, small_name varchar(60) not null,"
    " begin_date date not null, end_date date)",
    "create or replace view wgtdoc.v_enum as select dic, small_name, begin_date, end_date from wgtdoc.enum_items",
    R"(create or replace function wgtdoc.set_weighbox(p_site integer, p_id bigint, p_kind integer, p_weight numeric,
  p_truck text, p_make text, p_doc_type integer, p_when timestamp, p_version text) returns text
language plpgsql as $$
declare
  r wgtdoc.weighbox%rowtype;
  v_id bigint;
begin
  if p_kind not in (1, 2, 3, 4) then
    raise exception 'Неизвестный вид записи: %', p_kind;
  end if;
  if p_id is null then
    if p_kind not in (1, 2) then
      raise exception 'Провеска не указана';
    end if;
    lock table wgtdoc.weighbox in share row exclusive mode;
    insert into wgtdoc.weighbox (site, num_doc, doc_type, attr_35, attr_36, attr_48, attr_50, attr_83, attr_84, date_doc,
                                 changed_at, app_version)
    values (coalesce(p_site, 1),
            (select coalesce(max(num_doc), 0) + 1 from wgtdoc.weighbox where site = coalesce(p_site, 1)),
            p_doc_type, p_truck, p_make,
            case when p_kind = 1 then p_weight end, case when p_kind = 2 then p_weight end,
            case when p_kind = 1 then p_when end, case when p_kind = 2 then p_when end,
            cast(p_when as date), p_when, p_version)
    returning id into v_id;
    return v_id::text;
  end if;
  select * into r from wgtdoc.weighbox where id = p_id and (p_site is null or site = p_site) for update;
  if not found then
    raise exception 'Провеска не найдена';
  end if;
  if r.attr_86 is not null then
    raise exception 'Провеска удалена';
  end if;
  if r.link_doc is not null then
    raise exception 'Провеска закрыта для изменений';
  end if;
  if p_kind = 1 then
    update wgtdoc.weighbox set attr_48 = p_weight, attr_83 = p_when, attr_35 = coalesce(p_truck, attr_35),
      attr_36 = coalesce(p_make, attr_36), changed_at = p_when, app_version = p_version where id = p_id;
  elsif p_kind = 2 then
    update wgtdoc.weighbox set attr_50 = p_weight, attr_84 = p_when, attr_35 = coalesce(p_truck, attr_35),
      attr_36 = coalesce(p_make, attr_36), changed_at = p_when, app_version = p_version where id = p_id;
  elsif p_kind = 3 then
    update wgtdoc.weighbox set attr_35 = p_truck, attr_36 = p_make, changed_at = p_when, app_version = p_version
      where id = p_id;
  else
    update wgtdoc.weighbox set attr_86 = p_when, changed_at = p_when, app_version = p_version where id = p_id;
  end if;
  return r.id::text;
end $$)",
};

} // namespace

// Only a reference is kept, so the session must outlive this object.
TWeighingDb::TWeighingDb(kv::TDbSession &session) : m_s(session) {}

// Any engine other than PostgreSQL is handled as SQLite throughout the class.
bool TWeighingDb::IsPg() const { return m_s.Engine() == kv::TDbEngine::PostgreSQL; }

// On PostgreSQL v_weighbox becomes wgtdoc.v_weighbox. The name goes into the SQL text as it is, so
// it must be a constant of the program and not typed text.
QString TWeighingDb::T(const char *name) const
{
    return (IsPg() ? QStringLiteral("wgtdoc.") : QString()) + QString::fromLatin1(name);
}

// Cuts the time off a stamp so that the last day of a period counts in full. Compared as text in
// SQLite, "2024-03-10 17:45:00" is greater than "2024-03-10" and would fall outside a period
// ending that day.
QString TWeighingDb::DateOf(const QString &expr) const
{
    return IsPg() ? QStringLiteral("cast(%1 as date)").arg(expr) : QStringLiteral("date(%1)").arg(expr);
}

// Days are bound as text. PostgreSQL needs the cast to compare them with dates, while SQLite
// compares the text itself.
QString TWeighingDb::DateParam(const QString &name) const
{
    return IsPg() ? QStringLiteral("cast(%1 as date)").arg(name) : name;
}

// One commit follows the whole list, so a statement that throws leaves the commit undone and the
// transaction to the caller.
void TWeighingDb::CreateSchema(kv::TDbSession &s)
{
    if (s.Engine() == kv::TDbEngine::PostgreSQL) {
        for (const char *sql : kPgSchema)
            Exec(s, QString::fromUtf8(sql));
    } else {
        for (const char *sql : kSqliteSchema)
            Exec(s, QString::fromUtf8(sql));
    }
    s.Commit();
}

// Writes to dictionary 8, the one TruckMakes reads. An invalid end day is passed as a null string.
// The commit also covers whatever else is pending in the session.
void TWeighingDb::AddTruckMake(kv::TDbSession &s, const QString &name, const QDate &from, const QDate &to)
{
    const bool pg = s.Engine() == kv::TDbEngine::PostgreSQL;
    TDbQuery q(&s, pg ? QStringLiteral("insert into wgtdoc.enum_items (dic, small_name, begin_date, end_date) values (8, :N, cast(:F as date), cast(:T as date))")
                      : QStringLiteral("insert into enum_items (dic, small_name, begin_date, end_date) values (8, :N, :F, :T)"));
    Bind(q, "N", kv::otString, name);
    Bind(q, "F", kv::otString, DayText(from));
    Bind(q, "T", kv::otString, to.isValid() ? DayText(to) : QString());
    q.Execute();
    s.Commit();
}

// A row is listed when either stamp lies in the period or either stamp is missing. For the period
// 1 to 5 March, a gross on the 5th with a tare on the 6th is listed through its gross, and an open
// weighing of January is listed too. Deleted rows never are. The callers of this text must bind
// :D1 and :D2 as yyyy-MM-dd.
QString TWeighingDb::ListSql() const
{
    const QString inPeriod = QStringLiteral("%1 between %2 and %3");
    const QString d1 = DateParam(QStringLiteral(":D1")), d2 = DateParam(QStringLiteral(":D2"));
    return QStringLiteral("select t.*, (attr_48 - attr_50) as netto, coalesce(attr_83, attr_84) as date_to_sort,"
                          " case when link_doc is null then 0 else 1 end as close_edit from %1 t where 1 = 1"
                          " and ((%2 or attr_83 is null) or (%3 or attr_84 is null)) and attr_86 is null order by num_doc")
        .arg(T("v_weighbox"), inPeriod.arg(DateOf(QStringLiteral("attr_83")), d1, d2),
             inPeriod.arg(DateOf(QStringLiteral("attr_84")), d1, d2));
}

// Both ends of the period are included. If from is later than to, no stamp can match and only the
// open weighings are returned.
std::vector<TWeighingRow> TWeighingDb::List(const QDate &from, const QDate &to)
{
    TDbQuery q(&m_s, ListSql());
    Bind(q, "D1", kv::otString, DayText(from));
    Bind(q, "D2", kv::otString, DayText(to));
    q.Execute();
    std::vector<TWeighingRow> rows;
    for (; !q.Eof(); q.Next()) {
        TWeighingRow r;
        r.Id = q.FieldAsInteger(QStringLiteral("ID"));
        r.Site = int(q.FieldAsInteger(QStringLiteral("SITE")));
        r.NumDoc = int(q.FieldAsInteger(QStringLiteral("NUM_DOC")));
        r.StrId = q.FieldAsString(QStringLiteral("STR_ID"));
        r.Truck = q.FieldAsString(QStringLiteral("ATTR_35"));
        r.Make = q.FieldAsString(QStringLiteral("ATTR_36"));
        r.Gross = q.FieldAsFloat(QStringLiteral("ATTR_48"));
        r.Tare = q.FieldAsFloat(QStringLiteral("ATTR_50"));
        // A null stamp is skipped so that GrossAt stays invalid, which is what HasGross tests; the
        // tare below works the same way.
        if (!q.FieldIsNull(QStringLiteral("ATTR_83")))
            r.GrossAt = q.FieldAsDate(QStringLiteral("ATTR_83"));
        if (!q.FieldIsNull(QStringLiteral("ATTR_84")))
            r.TareAt = q.FieldAsDate(QStringLiteral("ATTR_84"));
        r.Closed = q.FieldAsInteger(QStringLiteral("CLOSE_EDIT")) == 1;
        r.DateDoc = q.FieldAsDate(QStringLiteral("DATE_DOC")).date();
        rows.push_back(r);
    }
    return rows;
}

// Open means not deleted and lacking at least one of the two stamps. The brackets around the "or"
// are needed because the text is joined to other conditions with "and", which binds tighter.
static QString OpenCondition() { return QStringLiteral("(attr_84 is null or attr_83 is null) and attr_86 is null"); }

// The first day counts too: with days = 1 on 10 March, documents dated from 9 March on are taken,
// and days = 0 leaves out those before today. A truck with two open weighings appears twice.
QStringList TWeighingDb::OpenTruckNumbers(int days, const QDate &today)
{
    TDbQuery q(&m_s, QStringLiteral("select attr_35 as nomer_avto from %1 where %2 and date_doc >= %3 order by attr_35")
                         .arg(T("v_weighbox"), OpenCondition(), DateParam(QStringLiteral(":D"))));
    Bind(q, "D", kv::otString, DayText(today.addDays(-days)));
    q.Execute();
    QStringList out;
    for (; !q.Eof(); q.Next())
        out << q.FieldAsString(0);
    return out;
}

// The number has to match exactly; it is trimmed here just as SaveWeighing trims it before
// storing. The result is empty when the truck has no open weighing in the period.
QString TWeighingDb::OpenTruckMake(const QString &number, int days, const QDate &today)
{
    TDbQuery q(&m_s, QStringLiteral("select attr_36 from %1 v where date_doc >= %2 and attr_35 = :N and %3")
                         .arg(T("v_weighbox"), DateParam(QStringLiteral(":D")), OpenCondition()));
    Bind(q, "D", kv::otString, DayText(today.addDays(-days)));
    Bind(q, "N", kv::otString, number.trimmed());
    q.Execute();
    return q.Eof() ? QString() : q.FieldAsString(0);
}

// With several open weighings the lowest id wins, that is the one recorded first. The stamp that
// is null stays invalid in the result, which shows the caller which weight is still to come.
// Without a match the result keeps Found false and its defaults.
TOpenWeighing TWeighingDb::FindOpen(const QString &number, int days, const QDate &today)
{
    TDbQuery q(&m_s, QStringLiteral("select id, site, date_doc, attr_84 as date_time_tare, attr_83 as date_time_gross from %1 v"
                                    " where date_doc >= %2 and attr_35 = :N and %3 order by id")
                         .arg(T("v_weighbox"), DateParam(QStringLiteral(":D")), OpenCondition()));
    Bind(q, "D", kv::otString, DayText(today.addDays(-days)));
    Bind(q, "N", kv::otString, number.trimmed());
    q.Execute();
    TOpenWeighing w;
    if (q.Eof())
        return w;
    w.Found = true;
    w.Id = q.FieldAsInteger(QStringLiteral("ID"));
    w.Site = int(q.FieldAsInteger(QStringLiteral("SITE")));
    if (!q.FieldIsNull(QStringLiteral("DATE_TIME_TARE")))
        w.TareAt = q.FieldAsDate(QStringLiteral("DATE_TIME_TARE"));
    if (!q.FieldIsNull(QStringLiteral("DATE_TIME_GROSS")))
        w.GrossAt = q.FieldAsDate(QStringLiteral("DATE_TIME_GROSS"));
    return w;
}

// A make without an end date is treated as valid until 2100-01-01. The first and last day of
// validity both count.
QStringList TWeighingDb::TruckMakes(const QDate &today)
{
    TDbQuery q(&m_s, QStringLiteral("select small_name from %1 t where dic = 8 and %2 between begin_date and"
                                    " coalesce(end_date, %3) order by small_name")
                         .arg(T("v_enum"), DateParam(QStringLiteral(":D")), DateParam(QStringLiteral(":E"))));
    Bind(q, "D", kv::otString, DayText(today));
    Bind(q, "E", kv::otString, QStringLiteral("2100-01-01"));
    q.Execute();
    QStringList out;
    for (; !q.Eof(); q.Next())
        out << q.FieldAsString(0);
    return out;
}

// Either the record is written and committed, or the session is rolled back and the exception goes
// on to the caller. Both act on the session's whole transaction, so unfinished work of others in
// the same session is committed or lost with it.
QString TWeighingDb::SaveWeighing(int kind, const QVariant &site, const QVariant &id, const QVariant &weight,
                                  const QString &truck, const QString &make, int docType, const QDateTime &when,
                                  const QString &version)
{
    if (!IsPg()) {
        QString result;
        try {
            result = SaveSqlite(kind, site, id, weight, truck, make, docType, when, version);
        } catch (...) {
            m_s.Rollback();
            throw;
        }
        m_s.Commit();
        return result;
    }
    // The casts give each value the type in the function's signature, so that the server finds the
    // function whatever type the bound values arrive with.
    TDbQuery q(&m_s, QStringLiteral("select wgtdoc.set_weighbox(cast(:SITE as integer), cast(:ID as bigint), cast(:KIND as integer),"
                                    " cast(:WEIGHT as numeric), cast(:TRUCK as text), cast(:MAKE as text),"
                                    " cast(:DOC_TYPE as integer), cast(:WHEN as timestamp), cast(:VER as text)) as str_id"));
    // An invalid variant is turned into a database null. For the id this is what makes the
    // function insert a new document instead of looking for one.
    Bind(q, "SITE", kv::otInteger, site.isValid() ? site : kv::DbNull());
    Bind(q, "ID", kv::otInteger, id.isValid() ? id : kv::DbNull());
    Bind(q, "KIND", kv::otInteger, kind);
    Bind(q, "WEIGHT", kv::otFloat, weight.isValid() ? weight : kv::DbNull());
    Bind(q, "TRUCK", kv::otString, truck.trimmed());
    Bind(q, "MAKE", kv::otString, make.trimmed());
    Bind(q, "DOC_TYPE", kv::otInteger, docType);
    Bind(q, "WHEN", kv::otString, StampText(when));
    Bind(q, "VER", kv::otString, version);
    try {
        q.Execute();
    } catch (...) {
        m_s.Rollback();
        throw;
    }
    // The function returns the key in its single row; it is read before the commit ends the
    // transaction.
    const QString result = q.FieldAsString(0);
    m_s.Commit();
    return result;
}

// Does not commit: each refusal is thrown as kv::Exception, and SaveWeighing does the rollback or
// the commit.
QString TWeighingDb::SaveSqlite(int kind, const QVariant &site, const QVariant &id, const QVariant &weight,
                                const QString &truck, const QString &make, int docType, const QDateTime &when,
                                const QString &version)
{
    // the same rules as wgtdoc.set_weighbox of the server
    if (kind < 1 || kind > 4)
        throw kv::Exception(QStringLiteral("Неизвестный вид записи: %1").arg(kind));
    // Stored without outer blanks, since OpenTruckMake and FindOpen compare with a trimmed number.
    const QString t = truck.trimmed(), m = make.trimmed();
    if (kv::IsNullOrUnassigned(id)) {
        if (kind != wkGross && kind != wkTare)
            throw kv::Exception(QStringLiteral("Провеска не указана"));
        const int siteNo = kv::IsNullOrUnassigned(site) ? 1 : site.toInt();
        // Numbers run separately for each site. If the highest at the site is 7, the next is 8,
        // and an empty site starts at 1. Deleted rows still count, so their numbers are not given
        // out again while they hold the maximum.
        TDbQuery next(&m_s, QStringLiteral("select coalesce(max(num_doc), 0) + 1 from weighbox where site = :S"));
        Bind(next, "S", kv::otInteger, siteNo);
        next.Execute();
        const qint64 num = next.FieldAsInteger(0);
        // Only the weight and stamp of the given kind are filled. The other pair stays null, and
        // that makes the new row an open weighing for OpenCondition.
        const QString wCol = kind == wkGross ? QStringLiteral("attr_48") : QStringLiteral("attr_50");
        const QString tCol = kind == wkGross ? QStringLiteral("attr_83") : QStringLiteral("attr_84");
        TDbQuery ins(&m_s, QStringLiteral("insert into weighbox (site, num_doc, doc_type, attr_35, attr_36, %1, %2, date_doc,"
                                          " changed_at, app_version) values (:S, :NUM, :DT, :TRUCK, :MAKE, :W, :WHEN, :DAY, :WHEN, :VER)")
                               .arg(wCol, tCol));
        Bind(ins, "S", kv::otInteger, siteNo);
        Bind(ins, "NUM", kv::otInteger, num);
        Bind(ins, "DT", kv::otInteger, docType);
        Bind(ins, "TRUCK", kv::otString, t);
        Bind(ins, "MAKE", kv::otString, m);
        Bind(ins, "W", kv::otFloat, weight);
        Bind(ins, "WHEN", kv::otString, StampText(when));
        Bind(ins, "DAY", kv::otString, DayText(when.date()));
        Bind(ins, "VER", kv::otString, version);
        ins.Execute();
        // Must follow the insert directly on the same connection, because SQLite keeps the last
        // row id per connection. The id column is an integer primary key and therefore the row id
        // itself.
        TDbQuery last(&m_s, QStringLiteral("select last_insert_rowid()"));
        last.Execute();
        return QString::number(last.FieldAsInteger(0));
    }
    // A null site matches a document of any site; a given one must agree, or the document counts
    // as not found.
    TDbQuery cur(&m_s, QStringLiteral("select id, attr_86, link_doc from weighbox where id = :ID and (:S is null or site = :S)"));
    Bind(cur, "ID", kv::otInteger, id);
    Bind(cur, "S", kv::otInteger, kv::IsNullOrUnassigned(site) ? kv::DbNull() : site);
    cur.Execute();
    if (cur.Eof())
        throw kv::Exception(QStringLiteral("Провеска не найдена"));
    // Fields are read by position in the select: 1 is attr_86, the deletion stamp, and 2 is
    // link_doc, set once the weighing went into a further document.
    if (!cur.FieldIsNull(1))
        throw kv::Exception(QStringLiteral("Провеска удалена"));
    if (!cur.FieldIsNull(2))
        throw kv::Exception(QStringLiteral("Провеска закрыта для изменений"));
    QString set;
    // The kind was limited to 1 to 4 above, so the default branch is the deletion. Neither num_doc
    // nor date_doc is touched: a weighing begun on 9 March and completed after midnight stays
    // dated 9 March.
    switch (kind) {
    case wkGross:
        set = QStringLiteral("attr_48 = :W, attr_83 = :WHEN, attr_35 = coalesce(:TRUCK, attr_35), attr_36 = coalesce(:MAKE, attr_36)");
        break;
    case wkTare:
        set = QStringLiteral("attr_50 = :W, attr_84 = :WHEN, attr_35 = coalesce(:TRUCK, attr_35), attr_36 = coalesce(:MAKE, attr_36)");
        break;
    case wkEdit:
        set = QStringLiteral("attr_35 = :TRUCK, attr_36 = :MAKE");
        break;
    default:
        set = QStringLiteral("attr_86 = :WHEN");
        break;
    }
    TDbQuery up(&m_s, QStringLiteral("update weighbox set %1, changed_at = :WHEN, app_version = :VER where id = :ID").arg(set));
    // A value is bound only if the chosen text names it: an edit has no :W, and a deletion has
    // neither :W nor :TRUCK and :MAKE.
    if (kind == wkGross || kind == wkTare)
        Bind(up, "W", kv::otFloat, weight);
    if (kind != wkDelete) {
        Bind(up, "TRUCK", kv::otString, t);
        Bind(up, "MAKE", kv::otString, m);
    }
    Bind(up, "WHEN", kv::otString, StampText(when));
    Bind(up, "VER", kv::otString, version);
    Bind(up, "ID", kv::otInteger, id);
    up.Execute();
    return QString::number(id.toLongLong());
}

} // namespace wgt
