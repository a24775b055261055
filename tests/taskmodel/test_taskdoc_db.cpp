// The task document's database work on both engines: attribute write-back (TUpdateTable::UpdateValue),
// the saver's stamp, legends over the rows of a real query and the connect and disconnect scripts.
#include "taskmodel/Fields.h"
#include "taskmodel/Legends.h"
#include "taskmodel/OptionRecords.h"
#include "foundation/PasswordSeal.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/UserStamp.h"
#include "tests/foundation/test_db_env.h"
#include "tests/taskmodel/TestTaskHost.h"

#include "foundation/Serializer.h"
#include "platform/core/SysUtils.h"
#include "platform/db/Fields.h"

#include <QMetaProperty>
#include <QRegularExpression>
#include <QSysInfo>

using namespace kv;

namespace {

class TaskDocDbTest : public kvtest::DbTest {
protected:
    void SetUp() override
    {
        kvtest::DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        hooked = true;
        oldKey = SetPasswordKeySource([] { return QByteArray(32, 'd'); });
        TaskHost.SessionUsed = Admin.get();
        for (const char *t : {"td_attr", "td_rows", "td_grp", "td_log"})
            kvtest::Exec(*Admin, QStringLiteral("drop table if exists %1").arg(QLatin1String(t)));
        const QString date = IsPg() ? QStringLiteral("timestamp") : QStringLiteral("date");
        kvtest::Exec(*Admin, QStringLiteral("create table td_attr (obj_id integer, kind integer, sval varchar(50), "
                                            "fval float, dval %1, ival integer)").arg(date));
        kvtest::Exec(*Admin, "create table td_rows (id integer primary key, name varchar(20), price float, qty integer, grp integer)");
        kvtest::Exec(*Admin, "create table td_grp (grp integer, name varchar(20))");
        kvtest::Exec(*Admin, "create table td_log (n integer)");
        Admin->Commit();
    }
    void TearDown() override
    {
        if (hooked) {
            SetPasswordKeySource(oldKey);
        }
        kvtest::DbTest::TearDown();
    }

    // The posted row as the data set's row query gives it: each key under its bind name.
    std::unique_ptr<TDbQuery> RowQuery(int id, int kind)
    {
        auto q = std::make_unique<TDbQuery>(Admin.get(), QStringLiteral("select %1 as f_aid, %2 as f_akind").arg(id).arg(kind));
        q->Execute();
        return q;
    }
    // The attribute as text: numbers in their shortest form, dates as yyyy-MM-dd.
    QString Attr(int id, int kind, const QString &column)
    {
        TDbQuery q(Admin.get(), QStringLiteral("select %1 from td_attr where obj_id = %2 and kind = %3")
                                    .arg(column).arg(id).arg(kind));
        q.Execute();
        if (q.Eof())
            return QStringLiteral("<no row>");
        if (q.FieldIsNull(0))
            return QStringLiteral("<null>");
        if (column == QLatin1String("dval"))
            return q.FieldAsDate(0).date().toString(Qt::ISODate);
        if (column == QLatin1String("fval"))
            return QString::number(q.FieldAsFloat(0));
        return q.FieldAsString(0);
    }

    bool hooked = false;
    PasswordKeySource oldKey;
    kvtest::TTestTaskHost TaskHost;
    TTask task{nullptr, &TaskHost}; // the attribute tables below are the task's: its host shows their boxes
    QStringList boxes() const
    {
        QStringList out;
        for (const kvtest::TBoxSeen &b : TaskHost.Boxes)
            out << b.Caption + "|" + b.Text;
        return out;
    }
};

// ---- attribute write-back

TEST_P(TaskDocDbTest, UpdateValueInsertsUpdatesAndClears)
{
    TUpdateTable table(&task);
    table.SetTableName("td_attr");
    table.SetMasterField("a.id; a.kind");
    table.SetDetailField("obj_id;kind");
    const QDateTime day(QDate(2026, 3, 8), QTime(0, 0));
    struct Case {
        const char *column;
        TCreateFieldType type;
        QVariant value, second;
        QString firstText, secondText;
    };
    const std::vector<Case> cases = {
        {"sval", cftString, QString::fromUtf8("Первый"), QString("second"), QString::fromUtf8("Первый"), "second"},
        {"fval", cftFloat, 2.5, 7.25, "2.5", "7.25"},
        {"ival", cftInteger, 42, -3, "42", "-3"},
        {"dval", cftDate, day, day.addDays(1), "2026-03-08", "2026-03-09"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        table.SetFieldName(c.column);
        auto row = RowQuery(1, 2);
        // no attribute row yet: the value is inserted with its keys
        table.UpdateValue(row.get(), c.type, Admin.get(), c.value);
        EXPECT_TRUE(Admin->InTransaction()); // the caller commits or rolls back
        EXPECT_EQ(Attr(1, 2, c.column), c.firstText);
        // the row exists: updated in place, no second row
        table.UpdateValue(row.get(), c.type, Admin.get(), c.second);
        EXPECT_EQ(Attr(1, 2, c.column), c.secondText);
        EXPECT_EQ(Count("select count(*) from td_attr"), 1);
        Admin->Commit();
    }
    // the keys of another row touch only that row
    table.SetFieldName("sval");
    table.UpdateValue(RowQuery(5, 2).get(), cftString, Admin.get(), QString("other"));
    EXPECT_EQ(Count("select count(*) from td_attr"), 2);
    EXPECT_EQ(Attr(1, 2, "sval"), "second");

    // an emptied value nulls the column while DeleteRecIsEmpty is off, then deletes the row
    table.SetDeleteRecIsEmpty(false);
    table.UpdateValue(RowQuery(1, 2).get(), cftString, Admin.get(), QString());
    EXPECT_EQ(Attr(1, 2, "sval"), "<null>");
    EXPECT_EQ(Attr(1, 2, "ival"), "-3");
    table.SetDeleteRecIsEmpty(true);
    table.UpdateValue(RowQuery(1, 2).get(), cftString, Admin.get(), QVariant());
    EXPECT_EQ(Attr(1, 2, "ival"), "<no row>");
    EXPECT_EQ(Attr(5, 2, "sval"), "other");
    // everything since the last commit goes back together
    Admin->Rollback();
    EXPECT_EQ(Attr(1, 2, "sval"), "second");
    EXPECT_EQ(Count("select count(*) from td_attr"), 1);
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_P(TaskDocDbTest, UpdateValueRefusalsWriteNothing)
{
    TUpdateTable table(&task);
    table.SetTableName("td_attr");
    table.SetFieldName("sval");
    auto row = RowQuery(1, 2);
    struct Case {
        const char *master, *detail, *table;
        bool box;
    };
    const std::vector<Case> cases = {
        {"a.id; a.kind", "obj_id", "td_attr", true},      // more keys than columns
        {"a.id", "obj_id;kind", "td_attr", true},         // more columns than keys
        {"a.id", "obj_id", "td_attr; delete from td_rows", false}, // not a table name
        {"a.missing", "obj_id", "td_attr", false},       // the row query has no such key
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.master + std::string(" / ") + c.detail);
        TaskHost.Boxes.clear();
        table.SetMasterField(c.master);
        table.SetDetailField(c.detail);
        table.SetTableName(c.table);
        EXPECT_ANY_THROW(table.UpdateValue(row.get(), cftString, Admin.get(), QString("v")));
        EXPECT_EQ(boxes().size(), c.box ? 1 : 0);
        if (c.box) {
            EXPECT_EQ(boxes()[0], QString::fromUtf8("Внимание|Ошибка в функции TUpdateTable::UpdateValue\n"
                                                  "Разное кол-во полей в MasterField и DetailField"));
        }
        EXPECT_EQ(Count("select count(*) from td_attr"), 0);
        Admin->Rollback();
    }
}

// ---- the saver's stamp

TEST_P(TaskDocDbTest, StampComesFromTheServerAndTheClient)
{
    const TUserStamp s = ReadUserStamp(Admin.get());
    EXPECT_EQ(s.DBUser, IsPg() ? qEnvironmentVariable("KV_TEST_PG_USER") : QStringLiteral("admin"));
    // the server's time as the Russian date-time text: date, then the time unless it is midnight
    static const QRegularExpression stampForm(QStringLiteral("^\\d{2}\\.\\d{2}\\.\\d{4}( \\d{1,2}:\\d{2}:\\d{2})?$"));
    EXPECT_TRUE(stampForm.match(s.DateTime).hasMatch()) << s.DateTime.toStdString();
    const QDateTime server = QDateTime::fromString(s.DateTime.section(' ', 0, 0), QStringLiteral("dd.MM.yyyy"));
    EXPECT_LE(std::abs(server.date().daysTo(QDate::currentDate())), 1);
    EXPECT_EQ(s.Host, QSysInfo::machineHostName());
    EXPECT_FALSE(s.OSUser.isEmpty());
    EXPECT_FALSE(s.IP.isEmpty());
    EXPECT_EQ(s.NlsTerritory, "RUSSIA");

    // the published five, read-only, written by the serializer in order
    TUserInfo info(Admin.get());
    EXPECT_EQ(info.DBUser(), s.DBUser);
    QStringList published;
    const QMetaObject *meta = info.metaObject();
    for (int i = TPersistent::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        published << meta->property(i).name();
        EXPECT_FALSE(meta->property(i).isWritable());
    }
    EXPECT_EQ(published, (QStringList{"Host", "DBUser", "OSUser", "DateTime", "IP"}));

    // domain and task stamps: the version rises with every stamp, an empty comment keeps the last one
    TDomainOptions domain;
    domain.UpdateStamp(Admin.get());
    domain.UpdateStamp(Admin.get());
    EXPECT_EQ(domain.Version(), 2);
    EXPECT_EQ(domain.DBUser(), s.DBUser);
    EXPECT_EQ(domain.Host(), s.Host);
    TTaskOptions task;
    task.UpdateStamp(QString::fromUtf8("Новая колонка"), Admin.get());
    task.UpdateStamp(QString(), Admin.get());
    EXPECT_EQ(task.Version(), 2);
    EXPECT_EQ(task.Comment(), QString::fromUtf8("Новая колонка"));
    EXPECT_EQ(task.IP(), s.IP);

    // without a live session the error leaves after the version was raised, the stamp unchanged
    TDbSession closed;
    EXPECT_ANY_THROW(domain.UpdateStamp(&closed));
    EXPECT_EQ(domain.Version(), 3);
    EXPECT_EQ(domain.DBUser(), s.DBUser);
    EXPECT_ANY_THROW(TUserInfo{&closed});
}

// ---- legends over a real query

TEST_P(TaskDocDbTest, LegendsOverTheRowsOfAQuery)
{
    kvtest::Exec(*Admin, "insert into td_rows values (1, 'a', 5, 1, 3)");
    kvtest::Exec(*Admin, "insert into td_rows values (2, 'b', 20, 2, 5)");
    kvtest::Exec(*Admin, "insert into td_rows values (3, 'c', null, 3, 3)");
    kvtest::Exec(*Admin, "insert into td_rows values (4, 'd', 15.5, 4, 3)");
    kvtest::Exec(*Admin, "insert into td_grp values (3, 'three')");
    kvtest::Exec(*Admin, "insert into td_grp values (5, 'five')");
    Admin->Commit();

    TTaskDataSet ds;
    ds.SetSaveType(stNone);
    ds.SetSession(Admin.get());
    ds.SetSQLText("select id, name, price, qty, grp from td_rows order by id");
    ds.BaseFields()->AddField("ID", cftInteger, ltNone);
    ds.BaseFields()->AddField("NAME", cftString, ltNone);
    ds.BaseFields()->AddField("PRICE", cftFloat, ltNone);
    ds.BaseFields()->AddField("QTY", cftInteger, ltNone);
    ds.BaseFields()->AddField("GRP", cftInteger, ltCustom)->LookupGroup()->SetLookupSQLText("select grp as id, name from td_grp");
    ds.Open();
    ASSERT_NE(ds.FindField("L_GRP"), nullptr);

    struct Case {
        const char *field;
        TaskEnums::TValueConditionType condition;
        const char *meaning, *listFields, *expected;
    };
    const char *all = "ID,NAME,PRICE,QTY,GRP,L_GRP";
    const std::vector<Case> cases = {
        {"PRICE", TaskEnums::vctMore, "10", "", "2:ID,NAME,PRICE,QTY,GRP,L_GRP;4:ID,NAME,PRICE,QTY,GRP,L_GRP"},
        // the lookup column compares the key behind it; the listed fields in any case
        {"L_GRP", TaskEnums::vctEqually, "3", "price,QTY", "1:PRICE,QTY;3:PRICE,QTY;4:PRICE,QTY"},
        {"NOPE", TaskEnums::vctIsNull, "", "", ""},
        {"PRICE", TaskEnums::vctIsNull, "", "NAME", "3:NAME"},
        {"NAME", TaskEnums::vctContains, "a,d", "", "1:ID,NAME,PRICE,QTY,GRP,L_GRP;4:ID,NAME,PRICE,QTY,GRP,L_GRP"},
    };
    const QStringList names = QString(all).split(',');
    TTaskLegends legends;
    legends.SetOID(30);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field + std::string(" ") + c.meaning);
        TTaskLegend *legend = legends.Add();
        EXPECT_EQ(legend->CompareOptions()->OID(), 30);
        legend->CompareOptions()->SetFieldName(c.field);
        legend->CompareOptions()->SetConditionType(c.condition);
        legend->CompareOptions()->SetMeaning(c.meaning);
        legend->SetListFields(c.listFields);
        QStringList got;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            QStringList fields;
            for (const QString &n : names)
                if (legend->AppliesTo(&ds, ds.FindField(n)))
                    fields << n;
            if (!fields.isEmpty())
                got << ds.FieldByName("ID")->AsString() + ":" + fields.join(',');
        }
        EXPECT_EQ(got.join(';'), QString(c.expected));
    }
    // the field list is parsed once: a later change is not seen by the same legend
    TTaskLegend *listed = legends.GetItem(1);
    listed->SetListFields("NAME");
    ds.First();
    EXPECT_TRUE(listed->AppliesTo(&ds, ds.FindField("QTY")));
    EXPECT_FALSE(listed->AppliesTo(&ds, ds.FindField("NAME")));
    EXPECT_FALSE(listed->AppliesTo(nullptr, ds.FindField("QTY")));
    ds.Close();
}

TEST(Legends, ColoursWrittenOnlyWhenSet)
{
    TTaskLegends legends;
    TTaskLegend *legend = legends.Add();
    const QString plain = ObjectToText(legend);
    EXPECT_FALSE(plain.contains("<Font>"));
    EXPECT_FALSE(plain.contains("<Brush>"));
    EXPECT_TRUE(plain.contains("<Type>ltColor</Type>"));   // always written
    EXPECT_TRUE(plain.contains("<ConditionType>vctNone</ConditionType>"));
    EXPECT_FALSE(plain.contains("<ImageIndex>"));
    legend->ColorOptions()->SetBrush(clRed);
    const QString coloured = ObjectToText(legend);
    EXPECT_TRUE(coloured.contains("<Brush>"));
    EXPECT_FALSE(coloured.contains("<Font>"));
    TTaskLegend back(nullptr);
    ObjectFromText(&back, coloured);
    EXPECT_EQ(back.ColorOptions()->Brush(), clRed);
    EXPECT_EQ(back.ColorOptions()->Font(), clNone);
}

// ---- connect and disconnect scripts

class ScriptsTest : public TaskDocDbTest {
protected:
    void SetUp() override
    {
        TaskDocDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CreateUser("scr", {});
        if (IsPg()) {
            kvtest::Exec(*Admin, QStringLiteral("grant all on td_log to %1").arg(UserName("scr")));
            Admin->Commit();
        }
    }
    TSQLScriptItem *Add(TSQLScriptItems *list, const QString &script, const QString &user = QString(),
                        const QString &password = QString(), bool enabled = true)
    {
        TSQLScriptItem *item = list->Add();
        item->SetScript(script);
        item->SetEnabled(enabled);
        item->Logon()->SetUser(user);
        item->Logon()->SetPassword(password);
        return item;
    }
    QString Logged()
    {
        TDbQuery q(Admin.get(), "select n from td_log order by n");
        q.Execute();
        QStringList ns;
        for (; !q.Eof(); q.Next())
            ns << q.FieldAsString(0);
        return ns.join(',');
    }
    QStringList &shown = Host.Errors; // the host's error dialogs: "message|details"
};

TEST_P(ScriptsTest, EveryEnabledItemGetsItsTurn)
{
    const QString user = UserName("scr");
    TSQLScriptsOptions options;
    options.BaseLogon()->SetUser(user);
    options.BaseLogon()->SetPassword("pw");
    TSQLScriptItems *connect = options.Connect();
    Add(connect, "insert into td_log values (1);\ncommit;");                              // base log-on
    Add(connect, "insert into td_log values (2);\ncommit;", user, "wrong", false);       // off: never logs on
    Add(connect, QString(), user, "wrong");                                               // no script: the same
    Add(connect, "insert into td_log values (3);\ninsert into td_missing values (1);\ncommit;", user, "pw");
    Add(connect, "insert into td_log values (4);\ncommit;", user, "pw");
    Add(connect, "insert into td_log values (5);\nrollback;");                            // its own rollback

    const QStringList errors = options.RunConnectScripts(Host);
    EXPECT_EQ(Logged(), "1,3,4"); // the failing statement is logged, the rest of its script ran
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QString::fromUtf8("При выполнении скрипта возникли ошибки.\n"
                                                      "Для продолжения нажмите на кнопку \"Продолжить\"|")));
    EXPECT_TRUE(shown[0].contains("td_missing")) << shown[0].toStdString(); // the runner's error log as details
    EXPECT_EQ(errors.size(), 1);
    EXPECT_FALSE(Admin->InTransaction()); // nothing shared with the caller's session
}

TEST_P(ScriptsTest, MissingAndFailingLogOns)
{
    const QString user = UserName("scr");
    TSQLScriptsOptions options; // no base log-on
    for (TSQLScriptItems *list : {options.Connect(), options.Disconnect()}) {
        Add(list, "insert into td_log values (1);\ncommit;");                 // no log-on at all
        Add(list, "insert into td_log values (2);\ncommit;", user, "wrong");  // log-on fails
        Add(list, "insert into td_log values (3);\ncommit;", user, "pw");
    }
    const QString missing = QString::fromUtf8("Отсутствуют данные для подключения к БД.\n"
                                              "Для продолжения нажмите на кнопку \"Продолжить\"");
    // connect list: the missing log-on is shown; the failed log-on goes to the host's log-on dialog,
    // and given up there the item is skipped without a message
    EXPECT_EQ(options.RunConnectScripts(Host).size(), 1);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(missing + "|insert into td_log values (1)"));
    EXPECT_EQ(Host.LogonErrors.size(), 1);
    EXPECT_EQ(Logged(), "3");

    // disconnect list: silent, and the next item still runs
    shown.clear();
    EXPECT_EQ(options.RunDisconnectScripts(Host).size(), 1);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(Logged(), "3,3");

    // a new log-on in the dialog runs the item
    options.Disconnect()->Clear();
    Add(options.Disconnect(), "insert into td_log values (7);\ncommit;", user, "wrong");
    Host.LogonErrors.clear();
    EXPECT_TRUE(options.RunScripts(Host, options.Disconnect(), true).isEmpty());
    EXPECT_EQ(Host.LogonErrors.size(), 1);
    EXPECT_TRUE(shown.isEmpty());
    Host.OnLogonRetry = [](TDbSession *s) {
        s->SetLogonPassword("pw");
        s->LogOn();
        return true;
    };
    EXPECT_TRUE(options.RunScripts(Host, options.Disconnect(), true).isEmpty());
    EXPECT_EQ(Logged(), "3,3,7");

    // a host without a session runs nothing
    UseAsCurrent(nullptr);
    EXPECT_TRUE(options.RunConnectScripts(Host).isEmpty());
    EXPECT_EQ(Logged(), "3,3,7");
}

TEST_P(ScriptsTest, ALogOnNamingAGrantedRoleRunsWithoutAPassword)
{
    if (!IsPg())
        GTEST_SKIP() << "SQLite has no server roles";
    // the clerk is granted the loader role, which alone may write the log; the task stores no password
    CreateUser("clerk", {"loader"});
    kvtest::Exec(*Admin, QStringLiteral("revoke all on td_log from %1").arg(UserName("clerk")));
    kvtest::Exec(*Admin, QStringLiteral("grant insert on td_log to %1").arg(RoleName("loader")));
    Admin->Commit();
    UseAsCurrent(LogOn("clerk"));
    TSQLScriptsOptions options;
    Add(options.Connect(), "insert into td_log values (1);\ncommit;", RoleName("loader").toUpper());
    // a role he is not granted is no log-on without its password
    Add(options.Connect(), "insert into td_log values (2);\ncommit;", QStringLiteral("kv_admin_role"));
    const QStringList errors = options.RunConnectScripts(Host);
    EXPECT_EQ(Logged(), "1");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QString::fromUtf8("Отсутствуют данные для подключения к БД."))) << errors[0].toStdString();
    EXPECT_TRUE(Host.LogonErrors.isEmpty());
}

KV_DB_TEST_ENGINES(TaskDocDbTest);
KV_DB_TEST_ENGINES(ScriptsTest);

} // namespace
