/*
 * Builds a small sales database and a tree of ready-made tasks over it. FillDemoDomain drives the
 * whole: it looks for the domain by its tag, has the tables created and filled, inserts the tree
 * nodes, stores a text for the domain and for each task, and commits. A task text starts as a list
 * of TObj rows, whose XML comes from the string helpers, and BuildTask passes the rows through
 * TTask to get the stored form. The generated rows get explicit ids, so that foreign keys can be
 * computed from the row number instead of looked up.
 */
#include "app/DemoDomain.h"

#include "foundation/TaskScripts.h"
#include "foundation/TaskTree.h"
#include "platform/core/Exceptions.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "taskmodel/Domain.h"
#include "taskmodel/Task.h"

namespace kv {

namespace {

void Exec(TDbSession &s, const QString &sql)
{
    TDbQuery q(&s, sql);
    q.Execute();
}

// Gives the first column of the first row, or 0 when the statement returns no row.
qint64 Scalar(TDbSession &s, const QString &sql)
{
    TDbQuery q(&s, sql);
    q.Execute();
    return q.Eof() ? 0 : q.FieldAsInteger(0);
}

// Finds out by running a select, with any std::exception taken as "no such table". The rollback on
// that path also drops whatever the caller has written and not committed, so ask before the first
// write.
bool TableExists(TDbSession &s, const QString &table)
{
    try {
        // The condition is false for each row, so the count itself says nothing; what matters is
        // whether the statement runs.
        Scalar(s, QStringLiteral("select count(*) from %1 where 1 = 0").arg(table));
        return true;
    } catch (const std::exception &) {
        s.Rollback(); // a failed statement must not spoil what follows on PostgreSQL
        return false;
    }
}

// The ampersand has to be replaced first. "a < b" becomes "a &lt; b"; with the order turned round,
// the ampersand of "&lt;" would be escaped again and give "a &amp;lt; b".
QString Escape(const QString &text)
{
    QString t = text;
    return t.replace(u'&', QLatin1String("&amp;")).replace(u'<', QLatin1String("&lt;")).replace(u'>', QLatin1String("&gt;"));
}

// One object of a task. FK is the ID of the parent object in the same list, 0 for the root; a form
// with ID 2 and FK 1 lies directly under the root.
struct TObj {
    int ID, FK;
    TObjectType Type;
    QString Caption;
    QString XML;
};

QString BuildTask(const QList<TObj> &objects)
{
    TTask task;
    task.Options()->SetVersion(1);
    for (const TObj &o : objects) {
        TTaskCollectionObject *row = task.Objects()->Add();
        row->SetID(o.ID);
        row->SetFK_ID(o.FK);
        row->SetType(o.Type);
        row->SetCaption(o.Caption);
        row->SetXML(o.XML);
    }
    return task.SaveToText(false);
}

// Only the SQL is escaped. The table name and the bind names go in as they are, so they must hold
// no markup characters.
QString DataSetXml(const QString &sql, const QString &updatingTable, const QStringList &binds = {})
{
    QString b;
    for (const QString &name : binds)
        b += QStringLiteral("\n\t\t<TTaskDataSetBind>\n\t\t\t<Name>%1</Name>\n\t\t</TTaskDataSetBind>").arg(name);
    // One arg call with three strings replaces the places in a single pass, so a percent sign with
    // a digit inside the SQL would not be taken for a place to fill.
    return QStringLiteral("<TTaskDataSet>\n\t<SQLText>%1</SQLText>\n\t<Binds>%2\n\t</Binds>\n\t<UpdatingTable>%3</UpdatingTable>\n</TTaskDataSet>")
        .arg(Escape(sql), b, updatingTable);
}

// dataSetId is the ID of a data set row in the same object list, so renumbering the rows of a task
// means changing this number too.
QString GridXml(int dataSetId)
{
    return QStringLiteral("<TTaskDBGrid>\n\t<Align>alClient</Align>\n\t<DataSetID>%1</DataSetID>\n</TTaskDBGrid>").arg(dataSetId);
}

QString FormXml(const QString &caption)
{
    return QStringLiteral("<TTaskForm>\n\t<Caption>%1</Caption>\n</TTaskForm>").arg(Escape(caption));
}

const QString kRoot = QStringLiteral("<TTaskRoot>\n\t<Tag>0</Tag>\n</TTaskRoot>");

} // namespace

QStringList DemoTaskNames()
{
    return {QStringLiteral("Города"), QStringLiteral("Состояния заказов"), QStringLiteral("Клиенты"),
            QStringLiteral("Заказы"), QStringLiteral("Строки заказов")};
}

// The names are compared exactly with those of DemoTaskNames, and an unknown name gives an empty
// string. Object IDs start at 1 in each task, and a parent stands before its children in each
// list.
QString DemoTaskText(const QString &name)
{
    if (name == QStringLiteral("Города"))
        return BuildTask({{1, 0, obtRoot, name, kRoot},
                          {2, 1, obtForm, name, FormXml(name)},
                          {3, 2, obtDataSet, QStringLiteral("Города"),
                           DataSetXml(QStringLiteral("select id, name from kv.dics where dic = %1 order by name").arg(DemoCityDic),
                                      QStringLiteral("kv.dics"))},
                          {4, 2, obtDBGrid, QStringLiteral("Таблица"), GridXml(3)}});
    if (name == QStringLiteral("Состояния заказов"))
        return BuildTask({{1, 0, obtRoot, name, kRoot},
                          {2, 1, obtForm, name, FormXml(name)},
                          {3, 2, obtDataSet, QStringLiteral("Состояния"),
                           DataSetXml(QStringLiteral("select id, name from kv.cons where grp_id = %1 order by id").arg(DemoStateGroup),
                                      QStringLiteral("kv.cons"))},
                          {4, 2, obtDBGrid, QStringLiteral("Таблица"), GridXml(3)}});
    // A null NAME keeps all customers; otherwise any part of the name matches, so "49" finds both
    // "Клиент 49" and "Клиент 149".
    if (name == QStringLiteral("Клиенты"))
        return BuildTask(
            {{1, 0, obtRoot, name, kRoot},
             {2, 1, obtForm, name, FormXml(name)},
             {3, 2, obtToolBar, QStringLiteral("Панель фильтров"), QStringLiteral("<TTaskToolBar>\n\t<Align>alTop</Align>\n</TTaskToolBar>")},
             {4, 3, obtFilterEdit, QStringLiteral("Имя"),
              QStringLiteral("<TTaskFilterEdit>\n\t<Type>fltString</Type>\n\t<Caption>Имя</Caption>\n</TTaskFilterEdit>")},
             {5, 2, obtDataSet, QStringLiteral("Клиенты"),
              DataSetXml(QStringLiteral("select c.id, c.name, c.phone, kv.ndic(c.city_id) as city\nfrom demo_customers c\n"
                                        "where (:NAME is null or c.name like '%' || :NAME || '%')\norder by c.name"),
                         QStringLiteral("demo_customers"), {QStringLiteral("NAME")})},
             {6, 2, obtDBGrid, QStringLiteral("Таблица"), GridXml(5)}});
    // A master and its details: the data set of the lines has FK 3, which puts it under the
    // orders, and its bind ID is named like the key column of the orders.
    if (name == QStringLiteral("Заказы"))
        return BuildTask(
            {{1, 0, obtRoot, name, kRoot},
             {2, 1, obtForm, name, FormXml(name)},
             {3, 2, obtDataSet, QStringLiteral("Заказы"),
              DataSetXml(QStringLiteral("select o.id, o.order_date, c.name as customer, kv.ncon(o.state_id, %1) as state\n"
                                        "from demo_orders o join demo_customers c on c.id = o.customer_id\norder by o.id")
                             .arg(DemoStateGroup),
                         QStringLiteral("demo_orders"))},
             {4, 2, obtDBGrid, QStringLiteral("Заказы"), GridXml(3)},
             {5, 3, obtDataSet, QStringLiteral("Строки заказа"),
              DataSetXml(QStringLiteral("select l.id, l.product, l.qty, l.price, l.qty * l.price as amount\n"
                                        "from demo_order_lines l where l.order_id = :ID order by l.id"),
                         QStringLiteral("demo_order_lines"), {QStringLiteral("ID")})},
             {6, 2, obtDBGrid, QStringLiteral("Строки"), GridXml(5)}});
    if (name == QStringLiteral("Строки заказов"))
        return BuildTask(
            {{1, 0, obtRoot, name, kRoot},
             {2, 1, obtForm, name, FormXml(name)},
             {3, 2, obtDataSet, QStringLiteral("Строки"),
              DataSetXml(QStringLiteral("select l.order_id, l.product, l.qty, l.price from demo_order_lines l order by l.order_id, l.id"),
                         QStringLiteral("demo_order_lines"))},
             {4, 2, obtDBGrid, QStringLiteral("Таблица"), GridXml(3)}});
    return QString();
}

// Only demo_customers is looked for; when it is there, the other tables and the dictionary rows
// are left alone as well. Nothing is committed here, that is up to the caller.
void CreateDemoTables(TDbSession &s)
{
    if (TableExists(s, QStringLiteral("demo_customers")))
        return;
    const bool pg = s.Engine() == TDbEngine::PostgreSQL;
    // Both kinds of key accept an id given in the insert, which the generated rows below depend
    // on.
    const QString serial = pg ? QStringLiteral("bigint generated by default as identity primary key")
                              : QStringLiteral("integer primary key");
    // Customers, then orders, then lines: each table refers to the one before it.
    Exec(s, QStringLiteral("create table demo_customers (id %1, name varchar(200) not null, city_id bigint, phone varchar(40))").arg(serial));
    Exec(s, QStringLiteral("create table demo_orders (id %1, customer_id bigint not null references demo_customers (id), "
                           "order_date date not null, state_id bigint)").arg(serial));
    Exec(s, QStringLiteral("create table demo_order_lines (id %1, order_id bigint not null references demo_orders (id) on delete cascade, "
                           "product varchar(200) not null, qty integer not null, price numeric(12,2) not null)").arg(serial));
    for (const char *city : {"Москва", "Казань", "Самара", "Тверь", "Омск"})
        Exec(s, QStringLiteral("insert into kv.dics (dic, name) values (%1, '%2')").arg(DemoCityDic).arg(QString::fromUtf8(city)));
    for (const char *state : {"Новый", "Оплачен", "Отгружен", "Отменён"})
        Exec(s, QStringLiteral("insert into kv.cons (grp_id, name) values (%1, '%2')").arg(DemoStateGroup).arg(QString::fromUtf8(state)));
    // The smallest ids serve as bases for the computed references below, which count on the ids of
    // the group following each other without gaps.
    const qint64 city0 = Scalar(s, QStringLiteral("select min(id) from kv.dics where dic = %1").arg(DemoCityDic));
    const qint64 state0 = Scalar(s, QStringLiteral("select min(id) from kv.cons where grp_id = %1").arg(DemoStateGroup));
    // 500 customers, 2000 orders, 6000 lines, made by the engine from a number series
    const QString series = QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) ");
    // i % 5 spreads the customers over five cities: i = 1 gives city0 + 1, i = 5 gives city0
    // again. The phone part runs from 1000037 to 1018500, so it keeps seven digits.
    Exec(s, series.arg(500) +
                QStringLiteral("insert into demo_customers (id, name, city_id, phone) select i, 'Клиент ' || i, %1 + i % 5, "
                               "'+7 900 ' || (1000000 + i * 37) from n")
                    .arg(city0));
    // Each engine has its own way of adding days. The remainder runs from 0 to 364, so all dates
    // fall in 2025: i = 1 gives 2 January, i = 364 gives 31 December, i = 365 gives 1 January.
    const QString date = pg ? QStringLiteral("date '2025-01-01' + (i % 365)") : QStringLiteral("date('2025-01-01', '+' || (i % 365) || ' days')");
    // 7 and 500 have no common factor, so 2000 orders give each of the 500 customers exactly four:
    // i = 1 goes to customer 8, i = 500 to customer 1.
    Exec(s, series.arg(2000) + QStringLiteral("insert into demo_orders (id, customer_id, order_date, state_id) "
                                              "select i, 1 + (i * 7) % 500, %1, %2 + i % 4 from n")
                                   .arg(date)
                                   .arg(state0));
    Exec(s, series.arg(6000) + QStringLiteral("insert into demo_order_lines (id, order_id, product, qty, price) "
                                              "select i, 1 + (i - 1) / 3, 'Товар ' || (1 + i % 40), 1 + i % 9, 10 + (i % 50) * 3.5 from n"));
}

QString FillDemoDomain(TDbSession &s)
{
    {
        // The block ends the life of this query before the writing starts.
        TDbQuery q(&s, QStringLiteral("select id from kv.list where ftype = 1 and tag_id = :TAG_ID"));
        q.DeclareVariable(QStringLiteral("TAG_ID"), otInteger);
        q.SetVariable(QStringLiteral("TAG_ID"), DemoDomainTagID);
        q.Execute();
        if (!q.Eof())
            return q.FieldAsString(0);
    }
    try {
        // The tables come before the tree nodes, because the probe for an existing table may roll
        // back.
        CreateDemoTables(s);
        // The second argument is the node type: 1 for the domain, which the query above looks for,
        // 2 for a folder, 3 for a task.
        const QString domain = InsertTreeNode(QStringLiteral("Демонстрация"), 1, QString(), &s, DemoDomainTagID);
        TDomain text;
        text.Options()->SetVersion(1);
        InsertTaskScript(domain, text.SaveToText(false), &s);
        const QString dics = InsertTreeNode(QStringLiteral("Справочники"), 2, domain, &s, 0, DemoDomainTagID);
        const QString sales = InsertTreeNode(QStringLiteral("Продажи"), 2, domain, &s, 0, DemoDomainTagID);
        const QString reports = InsertTreeNode(QStringLiteral("Отчёты"), 2, sales, &s, 0, DemoDomainTagID);
        const QStringList names = DemoTaskNames();
        // Paired by position with DemoTaskNames. The loop runs over the names, so a name added
        // there needs its parent here, or the index leaves the array.
        const QString parents[] = {dics, dics, sales, sales, reports};
        for (int i = 0; i < names.size(); ++i) {
            const QString id = InsertTreeNode(names[i], 3, parents[i], &s, 0, DemoDomainTagID);
            InsertTaskScript(id, DemoTaskText(names[i]), &s);
        }
        s.Commit();
        return domain;
    } catch (...) {
        // Undo first, then pass the error on, so that the caller gets the session without half a
        // domain pending.
        s.Rollback();
        throw;
    }
}

} // namespace kv
