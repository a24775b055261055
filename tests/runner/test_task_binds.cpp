// Binds, expressions and data-set opening of the task frame on real SQLite and PostgreSQL: tasks made as
// task texts, built by the frame, their objects driven through the frame's own callbacks and commands.
#include "TaskDbEnv.h"
#include "controls/TaskEditors.h"

#include "controls/FilterCustomSqlEdit.h"
#include "controls/TaskForms.h"
#include "controls/TaskSqlEdit.h"
#include "services/ObjectComponents.h"
#include "services/ServiceClasses.h"
#include "foundation/PkgUtl.h"
#include "foundation/Save.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/TaskChangeProp.h"
#include "controls/TaskPanels.h"
#include "platform/ui/Graphics.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskMemory.h"
#include "taskmodel/TaskObjects.h"
#include "taskmodel/TaskSqlScript.h"
#include "tests/foundation/test_db_env.h"
#include "tests/taskmodel/TestTaskHost.h"
#include "runner/OpenCascade.h"
#include "runner/TaskBinder.h"

#include <QBuffer>
#include <functional>
#include <QTemporaryDir>

using namespace kv;

using namespace kvtest;

// Adds nothing to the base but a suite name of its own. The expected results rely on bind_goods
// holding three rows: 1 болт of kind 1, 2 гайка of kind 2 and 3 шайба of kind 2.
class TaskBindsDb : public TaskFrameDb {};

TEST_P(TaskBindsDb, DataSetBindsTakeObjectValuesAndDropTheNullConditionOfAGivenValue)
{
    kvtest::DialogAnswerer answers;
    // A given value has to make the second half of the condition disappear from the SQL that runs,
    // while a null value has to keep it, so that the query returns every row.
    const QString sql = QStringLiteral("select id from bind_goods where (kind = :KIND or :KIND is null) order by id");
    Open(RootRow + Row(2, 1, "obtMemory", Memory("mmtInteger")) +
         Row(3, 1, "obtDataSet", DataSet(sql, Bind("TTaskDataSetBind", 2, QString(), QStringLiteral("KIND"),
                                                   QStringLiteral("\t\t\t<Type>cftInteger</Type>\n")))) +
         Row(4, 1, "obtDataSet", DataSet(QStringLiteral("select id from bind_goods where id = :ID"),
                                         Bind("TTaskDataSetBind", 99, QString(), QStringLiteral("ID")))));
    auto *memory = Live<TTaskMemory>(2);
    auto *ds = Live<TTaskDataSet>(3);
    ASSERT_TRUE(memory && ds);
    struct Case {
        QVariant value;
        QList<int> ids;
        bool nullCondition;
    };
    // No value keeps the null condition and gives all three rows. 2 leaves kind = 2, rows 2 and 3.
    // The string "1" is converted by the bind's integer type and finds row 1. A null string counts
    // as no value, just like an empty QVariant.
    const QList<Case> cases = {
        {QVariant(), {1, 2, 3}, true},
        {2, {2, 3}, false},
        {QStringLiteral("1"), {1}, false},
        {QString(), {1, 2, 3}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        memory->SetValue(c.value);
        // The data set stays active from one case to the next, and the new value is bound when the
        // query is run again, so every case after the first needs ReOpen.
        Command(3, ds->Active() ? "ReOpen" : "Open");
        EXPECT_EQ(Ids(ds), c.ids);
        // The last case has the condition back after two cases without it, which works because
        // each opening starts from the kept text and not from the shortened one.
        EXPECT_EQ(ds->SQL().contains(QStringLiteral(":KIND is null")), c.nullCondition) << ds->SQL().toStdString();
        EXPECT_EQ(ds->KeptSQLText(), sql) << "the stored text stays as it was";
    }
    // a bind naming no object of the task: reported, the variable is null
    Command(4, "Open");
    // The missing object does not stop the opening: the variable is declared as null, id = null
    // matches no row, and the data set is active but empty.
    EXPECT_TRUE(Live<TTaskDataSet>(4)->Active());
    EXPECT_TRUE(Ids(Live<TTaskDataSet>(4)).isEmpty());
    EXPECT_EQ(LogTexts(), QStringList({QStringLiteral("[] (ID = 4):  Вызов отсутствующего объекта [ID = 99]")}))
        << LogTexts().join(u'\n').toStdString();
}

TEST_P(TaskBindsDb, ScriptBindsWithTheirFallbacksAndResultsBackIntoObjects)
{
    kvtest::DialogAnswerer answers;
    // A two-byte letter, so the value takes 200000 bytes in UTF-8 and would show both a cut at
    // some buffer size and a length counted in characters instead of bytes.
    const QString big(100000, QChar(u'ж'));
    // The engines differ just in how the large text is made: PostgreSQL repeats the letter, while
    // SQLite pads an ASCII letter to 100000 with printf and then replaces each one.
    const QString sql = IsPg() ? QStringLiteral("select :A * 2 as DOUBLED, :NAME as NAME2, coalesce(:NONE, 'пусто') as NONE2, "
                                                ":USR as USR2, repeat('ж', 100000) as BIG, :MISSING as M")
                               : QStringLiteral("select :A * 2 as DOUBLED, :NAME as NAME2, coalesce(:NONE, 'пусто') as NONE2, "
                                                ":USR as USR2, replace(printf('%.*c', 100000, 'x'), 'x', 'ж') as BIG, :MISSING as M");
    // Turns a bind round: the result column with the bind's name is written into the object, where
    // the binds without it supply a variable.
    const QString out = QStringLiteral("\t\t\t<Type>sstOutput</Type>\n");
    // Memory 2 is the input and memories 3 to 6 take the results. Data set 10 supplies one field
    // that exists and one that does not, the root supplies the logon user, and ID 98 names
    // nothing.
    Open(RootRow + Row(2, 1, "obtMemory", Memory("mmtInteger")) + Row(3, 1, "obtMemory", Memory("mmtInteger")) +
         Row(4, 1, "obtMemory", Memory("mmtString")) + Row(5, 1, "obtMemory", Memory("mmtClob")) +
         Row(6, 1, "obtMemory", Memory("mmtString")) +
         Row(10, 1, "obtDataSet", DataSet(QStringLiteral("select id, name from bind_goods where id = 2"))) +
         Row(20, 1, "obtSQLScript",
             Script(sql, Bind("TTaskSQLScriptBind", 2, QString(), QStringLiteral("A")) +
                             Bind("TTaskSQLScriptBind", 10, QStringLiteral("NAME"), QStringLiteral("NAME")) +
                             Bind("TTaskSQLScriptBind", 10, QStringLiteral("NO_SUCH"), QStringLiteral("NONE")) +
                             Bind("TTaskSQLScriptBind", 1, QStringLiteral("LogonUser"), QStringLiteral("USR")) +
                             Bind("TTaskSQLScriptBind", 98, QString(), QStringLiteral("MISSING")) +
                             Bind("TTaskSQLScriptBind", 3, QString(), QStringLiteral("DOUBLED"), out) +
                             Bind("TTaskSQLScriptBind", 4, QString(), QStringLiteral("NAME2"), out) +
                             Bind("TTaskSQLScriptBind", 6, QString(), QStringLiteral("NONE2"), out) +
                             Bind("TTaskSQLScriptBind", 5, QString(), QStringLiteral("BIG"), out)),
             QStringLiteral("Скрипт")));
    Live<TTaskMemory>(2)->SetValue(21);
    // Opened before the script runs, because the NAME bind reads the field of the current row; the
    // end of this test shows what a closed data set gives instead.
    Command(10, "Open");
    Command(20, "Execute");
    // results: typed integer, a data-set field, the string fallback of a missing field (null), a large text
    EXPECT_EQ(Live<TTaskMemory>(3)->GetValue().toInt(), 42);
    EXPECT_EQ(Live<TTaskMemory>(4)->GetValue().toString(), QStringLiteral("гайка"));
    EXPECT_EQ(Live<TTaskMemory>(6)->GetValue().toString(), QStringLiteral("пусто"));
    EXPECT_EQ(QString::fromUtf8(Live<TTaskMemory>(5)->Data()), big);
    const QStringList log = LogTexts();
    // The missing field and the missing object, in the order of their binds. Neither stops the
    // script, as the results above were still written.
    ASSERT_EQ(log.size(), 2) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("Попытка вызвать отсутствующее поле <NO_SUCH> из датасета")));
    EXPECT_EQ(log[1], QStringLiteral("[Скрипт] (ID = 20):  Вызов отсутствующего объекта [ID = 98]"));

    // a closed data set: reported, the variable falls back to a null string
    Live<TTaskDataSet>(10)->Close();
    const int before = int(LogTexts().size());
    Command(20, "Execute");
    const QStringList closed = LogTexts().mid(before);
    // Both binds on data set 10 now fail because it is closed, and object 98 is still missing,
    // which makes three reports.
    ASSERT_EQ(closed.size(), 3) << closed.join(u'\n').toStdString();
    EXPECT_EQ(closed[0], QStringLiteral("<Скрипт> [ID = 20]:  Попытка вызвать закрытый датасет <[] (ID = 10)>"));
    EXPECT_TRUE(Live<TTaskMemory>(4)->GetValue().isNull() || Live<TTaskMemory>(4)->GetValue().toString().isEmpty());
}

namespace {

// What an object of another class than its row's gives: one report naming its ID.
void ExpectOneWrongClassReport(const QStringList &log, int id)
{
    // Expects just the lines added by the action under test, so callers cut off the earlier log
    // first. The class names inside the message are not compared; its start and the object's ID
    // are.
    ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("Ошибка приобразования к <"))) << log[0].toStdString();
    EXPECT_TRUE(log[0].endsWith(QStringLiteral("[ID = %1]").arg(id))) << log[0].toStdString();
}

} // namespace

// An object that is not of its row's class is told once, whichever way it is reached, and gives nothing.
TEST_P(TaskBindsDb, AnObjectOfAnotherClassThanItsRowIsToldOnceAndGivesNothing)
{
    kvtest::DialogAnswerer answers;
    Open(RootRow + Row(2, 1, "obtMemory", Memory("mmtInteger")) +
         Row(3, 1, "obtDataSet", DataSet(QStringLiteral("select :K as K from bind_goods where id = 1"),
                                         Bind("TTaskDataSetBind", 2, QString(), QStringLiteral("K"),
                                              QStringLiteral("\t\t\t<Type>cftInteger</Type>\n")))));
    ASSERT_TRUE(Live<TTaskMemory>(2));
    // A value is set so that getting nothing below is a real refusal and not merely an empty
    // memory.
    Live<TTaskMemory>(2)->SetValue(5);
    // the row now names a free edit while its live object is still the memory
    Frame->Runtime()->Task()->Objects()->FindByID(2)->SetTypeCode(obtEdit);
    TTaskBinder &binder = Frame->Runtime()->Binder();
    struct Case {
        const char *way;
        std::function<void()> reach;
    };
    // An SQL edit that stands in no task text. OID 1 makes the root the object that asks, which
    // gives the binder a place in the task to start from.
    TFilterCustomSQLEdit edit;
    edit.SetOID(1);
    TFilterCustomSQLBind *bind = edit.Binds()->Add();
    bind->SetObjectID(2);
    bind->SetName(QStringLiteral("K"));
    TDbQuery q(Admin.get(), QStringLiteral("select :K as K"));
    // The three ways end differently after the same report: a direct read gives an invalid value,
    // a list SQL leaves the variable undeclared, and a data set declares it as null so that it can
    // still open.
    const QList<Case> cases = {
        {"value", [&] { EXPECT_FALSE(binder.GetObjectValue(Frame->Root(), 2).isValid()); }},
        {"list SQL bind", [&] {
             // The result counts the binds gone through, not the variables declared, hence 1
             // although K is absent from the query.
             EXPECT_EQ(binder.BindCustomSQL(&edit, &q), 1);
             EXPECT_LT(q.VariableIndex(QStringLiteral("K")), 0);
         }},
        {"data set bind", [&] {
             Command(3, "Open");
             auto *ds = Live<TTaskDataSet>(3);
             ASSERT_TRUE(ds && ds->Active());
             EXPECT_TRUE(ds->FieldByName(QStringLiteral("K"))->IsNull());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.way);
        // Taken before each way is tried, so that a second report from the same way would show up
        // as a count of two.
        const int before = LogTexts().size();
        c.reach();
        ExpectOneWrongClassReport(LogTexts().mid(before), 2);
    }
}

// The runtime's own look-ups (a session, a control's data source, a pop-up menu, a command) find an object through
// the same resolver as the binds: an object of another class than its row's is told once and gives nothing.
TEST_P(TaskBindsDb, EveryLookUpOfTheRuntimeTellsAWrongClassOnce)
{
    kvtest::DialogAnswerer answers;
    Open(RootRow + Row(2, 1, "obtMemory", Memory("mmtInteger")));
    ASSERT_TRUE(Live<TTaskMemory>(2));
    TTaskRuntime *runtime = Frame->Runtime();
    struct Case {
        const char *way;
        TObjectType rowType;
        std::function<void()> reach;
    };
    // Session is the one look-up with a fallback, the task's own session; the data source and the
    // menu come back null. The command has no result to compare, so its case rests on the log
    // check alone.
    const QList<Case> cases = {
        {"session", obtSession, [&] { EXPECT_EQ(runtime->GetTaskSession(Frame->Root(), 2), Admin.get()); }},
        {"data source", obtDataSet, [&] { EXPECT_EQ(runtime->GetDataSource(Frame->Root(), 2), nullptr); }},
        {"pop-up menu", obtPopupMenu, [&] { EXPECT_EQ(runtime->GetPopupMenu(Frame->Root(), 2), nullptr); }},
        {"command", obtDataSet, [&] { Command(2, "Open"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.way);
        // the row names another type while its live object is still the memory
        runtime->Task()->Objects()->FindByID(2)->SetTypeCode(c.rowType);
        // Changing the type code reports nothing that should count here, so the mark is set after
        // it and directly before the look-up.
        const int before = LogTexts().size();
        c.reach();
        ExpectOneWrongClassReport(LogTexts().mid(before), 2);
    }
}

// An ID that names a live object of its row's own class, but not of the class its use asks for (a data set's or a
// script's session naming a data set), is refused as a wrong class: the object runs on the task's own session.
TEST_P(TaskBindsDb, ASessionIdNamingAnObjectOfAnotherKindIsRefused)
{
    kvtest::DialogAnswerer answers;
    const QString session = QStringLiteral("\t<SessionID>2</SessionID>\n");
    // Data set 3 and script 4 both name object 2 as their session. Object 2 is a proper data set
    // in its own row, so the class asked for is what does not fit, not the row.
    Open(RootRow + Row(2, 1, "obtDataSet", DataSet(QStringLiteral("select id from bind_goods where id = 1"))) +
         Row(3, 1, "obtDataSet",
             QStringLiteral("<TTaskDataSet>\n\t<SQLText>select id from bind_goods where id = 2</SQLText>\n%1"
                            "</TTaskDataSet>").arg(session)) +
         Row(4, 1, "obtSQLScript",
             QStringLiteral("<TTaskSQLScript>\n\t<SQLText>update bind_goods set name = 'винт' where id = 3</SQLText>\n"
                            "%1</TTaskSQLScript>").arg(session)));
    auto *named = Live<TTaskDataSet>(2);
    auto *ds = Live<TTaskDataSet>(3);
    auto *script = Live<TTaskSQLScript>(4);
    ASSERT_TRUE(named && ds && script);
    // one refusal for each object that names it, none for the data set itself
    const QStringList log = LogTexts();
    // Read before any command is run: sessions are resolved while the task is being built, so the
    // refusals are already in the log.
    ASSERT_EQ(log.size(), 2) << log.join(u'\n').toStdString();
    for (const QString &line : log) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("Ошибка приобразования к <"))) << line.toStdString();
        EXPECT_TRUE(line.endsWith(QStringLiteral("[ID = 2]"))) << line.toStdString();
    }
    EXPECT_EQ(ds->Session(), Admin.get());
    // The script is checked for its session and not run, so its update leaves bind_goods as the
    // other tests expect it.
    EXPECT_EQ(script->Session(), Admin.get());
    // Shows that the fallback session really works: the query runs on it and finds row 2.
    Command(3, "Open");
    EXPECT_EQ(Ids(ds), QList<int>{2});
}

TEST_P(TaskBindsDb, CustomListSqlDeclaresWhatItCanWithoutFallback)
{
    kvtest::DialogAnswerer answers;
    Open(RootRow + Row(2, 1, "obtMemory", Memory("mmtInteger")) +
         Row(3, 1, "obtDataSet", DataSet(QStringLiteral("select id, name from bind_goods where id = 3"))));
    Live<TTaskMemory>(2)->SetValue(2);
    // Field binds read the current row, so the data set has to be open; its single row is 3, which
    // is where шайба comes from.
    Command(3, "Open");
    TFilterCustomSQLEdit edit;
    edit.SetSQLText(QStringLiteral("select :K as K, :N as N, :U as U, :GONE as G, :NOFIELD as F"));
    struct Case {
        int objectId;
        const char *objectName, *name;
    };
    // In turn: a memory's value, a field, a property of the root, an object that is not there, a
    // field that is not there, and a bind with object ID 0 that is tied to nothing.
    for (const Case &c : {Case{2, "", "K"}, Case{3, "NAME", "N"}, Case{1, "LogonUser", "U"}, Case{55, "", "GONE"},
                          Case{3, "NOFIELD", "NOFIELD"}, Case{0, "", "UNBOUND"}}) {
        TFilterCustomSQLBind *b = edit.Binds()->Add();
        b->SetObjectID(c.objectId);
        b->SetObjectName(QString::fromLatin1(c.objectName));
        b->SetName(QString::fromLatin1(c.name));
    }
    edit.SetOID(1);
    TDbQuery q(Admin.get(), edit.SQLText());
    // All six binds are counted, whether or not a value was found; the number of declared
    // variables is checked separately.
    EXPECT_EQ(Frame->Runtime()->Binder().BindCustomSQL(&edit, &q), 6);
    // found values are declared with their types; the missing object and field are only reported
    EXPECT_EQ(q.VariableCount(), 3);
    EXPECT_EQ(q.GetVariable(QStringLiteral("K")).toInt(), 2);
    EXPECT_EQ(q.GetVariable(QStringLiteral("N")).toString(), QStringLiteral("шайба"));
    EXPECT_EQ(q.GetVariable(QStringLiteral("U")).toString(), Admin->LogonUsername());
    // Absent, not null: this is the difference from the binds of a data set or a script, which
    // fall back to a null variable.
    EXPECT_LT(q.VariableIndex(QStringLiteral("GONE")), 0);
    EXPECT_LT(q.VariableIndex(QStringLiteral("NOFIELD")), 0);
    const QStringList log = LogTexts();
    // Six binds, three of them without a value, but two reports: object ID 0 means not bound and
    // is passed over silently.
    ASSERT_EQ(log.size(), 2) << log.join(u'\n').toStdString();
    EXPECT_EQ(log[0], QStringLiteral("[Проба] (ID = 1):  Вызов отсутствующего объекта [ID = 55]"));
    EXPECT_TRUE(log[1].contains(QStringLiteral("отсутствующее поле <NOFIELD>")));
}

// A free edit is a value object: its typed value binds, declares and takes script results.
TEST_P(TaskBindsDb, FreeEditsAreValueObjects)
{
    kvtest::DialogAnswerer answers;
    // The two edits differ in their Type, so one gives a string and the other an integer to the
    // same binder calls.
    Open(RootRow + Row(2, 1, "obtEdit", QStringLiteral("<TTaskEdit>\n\t<Type>intString</Type>\n</TTaskEdit>")) +
         Row(3, 1, "obtEdit", QStringLiteral("<TTaskEdit>\n\t<Type>intInt</Type>\n</TTaskEdit>")));
    auto *name = Live<TTaskEdit>(2);
    auto *number = Live<TTaskEdit>(3);
    ASSERT_TRUE(name && number);
    name->SetValue(QStringLiteral("гайка"));
    number->SetValue(3);
    EXPECT_EQ(Frame->Runtime()->Binder().GetObjectValue(Frame->Root(), 2).toString(), QStringLiteral("гайка"));
    EXPECT_EQ(Frame->Runtime()->Binder().GetObjectValue(Frame->Root(), 3).toInt(), 3);
    // Each variable contributes one row: the name гайка finds row 2 and the number finds row 3. If
    // either were lost or had the wrong type, its ID would be missing from the result.
    TDbQuery q(Admin.get(), QStringLiteral("select id from bind_goods where name = :N or id = :K"));
    EXPECT_TRUE(Frame->Runtime()->Binder().DeclareObjectVariable(name, QStringLiteral("N"), &q));
    EXPECT_TRUE(Frame->Runtime()->Binder().DeclareObjectVariable(number, QStringLiteral("K"), &q));
    q.Execute();
    QList<int> ids;
    for (; !q.Eof(); q.Next())
        ids << q.Field(0).toInt();
    // The query has no order by, so the IDs are sorted before they are compared.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<int>{2, 3}));
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join("|").toStdString();
}

TEST_P(TaskBindsDb, ExpressionsAreTheEnginesFormAndSeveralRowsAreAnError)
{
    kvtest::DialogAnswerer answers;
    Open(RootRow + Row(2, 1, "obtMemory", Memory("mmtInteger")) + Row(3, 1, "obtMemory", Memory("mmtString")));
    Live<TTaskMemory>(2)->SetValue(2);
    // A value with a quote and SQL of its own. It has to come back unchanged from the :S case, and
    // the row count at the end shows that no part of it was run as a statement.
    Live<TTaskMemory>(3)->SetValue(QStringLiteral("O'Hara; drop table bind_goods"));
    TTaskDataSetBinds binds;
    TTaskDataSetBind *k = binds.Add();
    k->SetObjectID(2);
    k->SetName(QStringLiteral("K"));
    TTaskDataSetBind *s = binds.Add();
    s->SetObjectID(3);
    s->SetName(QStringLiteral("S"));
    struct Case {
        QString sql;
        QString expected; // "!" + a part of the error shown; the result then stays "было"
    };
    // K is 2, so id = :K finds one row, гайка, while kind = :K finds two and is an error, alone or
    // inside a larger expression. No row at all gives an empty result. 1 plus the count of 3 rows
    // gives 4. Leading comments and extra brackets do not change how a query is recognised, and
    // brackets inside a string literal are not taken for a sub-query.
    const QList<Case> cases = {
        {QStringLiteral("1 + 1"), QStringLiteral("2")},
        {QStringLiteral(":S"), QStringLiteral("O'Hara; drop table bind_goods")},
        {QStringLiteral("select name from bind_goods where id = :K"), QStringLiteral("гайка")},
        {QStringLiteral("(select name from bind_goods where id = :K)"), QStringLiteral("гайка")},
        {QStringLiteral("select name from bind_goods where id = 99"), QString()},
        {QStringLiteral("(select name from bind_goods where id = :K) || '!'"), QStringLiteral("гайка!")},
        {QStringLiteral("-- the name\n( (select name from bind_goods where id = 1) )"), QStringLiteral("болт")},
        {QStringLiteral("select name from bind_goods where kind = :K"), QStringLiteral("!больше одной строки")},
        {QStringLiteral("select id, name from bind_goods where id = 1"), QStringLiteral("!один столбец")},
        {QStringLiteral("select nosuch from bind_goods"), QStringLiteral("!")},
        // a sub-query inside a larger expression: several rows are an error on both engines
        {QStringLiteral("(select name from bind_goods where kind = :K) || '!'"), QStringLiteral("!")},
        {QStringLiteral("1 + (select id from bind_goods order by id)"), QStringLiteral("!")},
        {QStringLiteral("coalesce((select name from bind_goods where id = 99), 'нет')"), QStringLiteral("нет")},
        {QStringLiteral("1 + (select count(*) from bind_goods)"), QStringLiteral("4")},
        {QStringLiteral("case when :K in (select kind from bind_goods) then 'да' else 'нет' end"), QStringLiteral("да")},
        {QStringLiteral("case when exists (select 1 from bind_goods where kind = :K) then 1 else 0 end"), QStringLiteral("1")},
        {QStringLiteral("(select id, name from bind_goods where id = 1) || ''"), QStringLiteral("!")},
        {QStringLiteral("'(select 1)' || (select name from bind_goods where id = 1)"), QStringLiteral("(select 1)болт")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        // A value no expression gives, so that a failed evaluation can be seen to leave the
        // caller's variable untouched.
        QString result = QStringLiteral("было");
        // The message list can still be null before the first message, which counts as none.
        const int before = Frame->Messages() ? Frame->Messages()->Count() : 0;
        Frame->Runtime()->Binder().EvaluateSQLExpression(Frame->Root(), c.sql, &binds, 1, result);
        if (c.expected.startsWith(u'!')) {
            EXPECT_EQ(result, QStringLiteral("было"));
            ASSERT_EQ(Frame->Messages() ? Frame->Messages()->Count() : 0, before + 1);
            // The mark is cut off before comparing. A bare "!" leaves an empty text, which every
            // message contains, so in those cases the wording, which depends on the engine, is not
            // checked.
            EXPECT_TRUE(Frame->Messages()->Items().last().Text.contains(c.expected.mid(1)))
                << Frame->Messages()->Items().last().Text.toStdString();
            // The details keep the expression as it was written, not the statement built from it
            // for the engine.
            EXPECT_EQ(Frame->Messages()->Items().last().Details, c.sql);
        } else {
            EXPECT_EQ(result, c.expected);
            // An expression that succeeds adds no message, so messages from earlier cases must
            // leave the count as it was.
            EXPECT_EQ(Frame->Messages() ? Frame->Messages()->Count() : 0, before);
        }
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from bind_goods")), 3);
}

TEST_P(TaskBindsDb, AnUnfitOrderIsDroppedSilentlyForUsersAndShownOnceToDesigners)
{
    // The same steps for both roles: the order is forgotten either way, but a user's command goes
    // on and opens the data set, while a designer is shown the error and opens it with the next
    // command.
    for (const bool designer : {false, true}) {
        SCOPED_TRACE(designer ? "designer" : "user");
        kvtest::DialogAnswerer answers;
        TaskHost->SchemaUserId = designer ? 1 : 0;
        // Guards the set-up: if the host's user ID no longer decided the role, both passes would
        // test the same branch.
        ASSERT_EQ(CanModifyUsers(*Frame->Host(), true), designer);
        Open(RootRow + Row(3, 1, "obtDataSet", DataSet(QStringLiteral("select id, name from bind_goods"))));
        auto *ds = Live<TTaskDataSet>(3);
        ASSERT_TRUE(ds);
        // Stands for a remembered order whose column has since gone; the query itself is sound, so
        // dropping the order is enough to open it.
        ds->SetOrderText(QStringLiteral("gone_column desc"));
        Command(3, "Open");
        EXPECT_TRUE(ds->OrderText().isEmpty());
        if (designer) {
            EXPECT_FALSE(ds->Active());
            ASSERT_EQ(answers.Texts.size(), 1) << answers.Texts.join(u'\n').toStdString();
            EXPECT_TRUE(answers.Texts[0].startsWith(QStringLiteral("Попытка открыть датасет [ID = 3] ")));
            Command(3, "Open"); // the order is gone for the next open
            EXPECT_TRUE(ds->Active());
        } else {
            EXPECT_TRUE(ds->Active());
            EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join(u'\n').toStdString();
            EXPECT_EQ(Ids(ds).size(), 3);
        }
        // a column the query itself lacks is no remembered order's fault: the retry fails and the user is told once
        ds->Close();
        // The order text is empty by now, so the unknown column can come from nothing but the
        // query, and both roles have to be told.
        ds->SetSQLText(QStringLiteral("select id, gone_column from bind_goods"));
        // One for a designer and none for a user at this point, so the check below is on the
        // increase and not on a fixed number.
        const int before = int(answers.Texts.size());
        Command(3, "Open");
        EXPECT_FALSE(ds->Active());
        ASSERT_EQ(answers.Texts.size(), before + 1) << answers.Texts.join(u'\n').toStdString();
        EXPECT_TRUE(answers.Texts.last().startsWith(QStringLiteral("Попытка открыть датасет [ID = 3] ")));
        // any other database error is shown once, whoever the user is
        ds->Close();
        ds->SetSQLText(QStringLiteral("select id from no_such_table_here"));
        const int shown = int(answers.Texts.size());
        Command(3, "Open");
        EXPECT_FALSE(ds->Active());
        EXPECT_EQ(answers.Texts.size(), shown + 1);
    }
}

TEST_P(TaskBindsDb, ConditionValuesActionMarkersAndAppliedFiltersOpenEachDependentOnce)
{
    kvtest::DialogAnswerer answers;
    // Memory 2 feeds data sets 3 and 4. Data set 3 takes it twice, as K and K2, which is what
    // could make it appear or open twice; data set 5 has no bind and must be left alone.
    Open(RootRow + Row(2, 1, "obtMemory", Memory("mmtInteger")) +
         Row(3, 1, "obtDataSet",
             DataSet(QStringLiteral("select id, name from bind_goods where kind = :K and (:K2 is null or kind = :K2) order by id"),
                     Bind("TTaskDataSetBind", 2, QString(), QStringLiteral("K"), QStringLiteral("\t\t\t<Type>cftInteger</Type>\n")) +
                         Bind("TTaskDataSetBind", 2, QString(), QStringLiteral("K2"), QStringLiteral("\t\t\t<Type>cftInteger</Type>\n")))) +
         Row(4, 1, "obtDataSet",
             DataSet(QStringLiteral("select id from bind_goods where id = :K order by id"),
                     Bind("TTaskDataSetBind", 2, QString(), QStringLiteral("K"), QStringLiteral("\t\t\t<Type>cftInteger</Type>\n")))) +
         Row(5, 1, "obtDataSet", DataSet(QStringLiteral("select id from bind_goods"))));
    auto *memory = Live<TTaskMemory>(2);
    auto *d3 = Live<TTaskDataSet>(3);
    auto *d4 = Live<TTaskDataSet>(4);
    memory->SetValue(2);
    QList<int> ids;
    // Two binds on the same memory still give one entry for data set 3.
    Frame->Runtime()->Cascade().CollectDependentDataSets(ids, 2);
    EXPECT_EQ(ids, QList<int>({3, 4}));
    // Applying the filter opens the dependents with the memory's value 2: kind = 2 gives rows 2
    // and 3, and id = 2 gives row 2. They were closed until now, as no Open command was sent.
    Frame->Runtime()->Cascade().OnFilterApply(memory);
    EXPECT_EQ(Ids(d3), QList<int>({2, 3}));
    EXPECT_EQ(Ids(d4), QList<int>({2}));
    EXPECT_FALSE(Live<TTaskDataSet>(5)->Active());

    // run conditions: a memory's value, a field of the current row, an action marker, a closed data set
    TRunConditionItems conditions;
    TRunConditionItem *item = conditions.Add();
    // Filled by the action markers, which answer yes or no; memories and fields put their result
    // into the item's Value.
    bool done = false;
    item->SetObjectID(2);
    Frame->Runtime()->Binder().GetConditionValue(Frame->Root(), item, done);
    EXPECT_EQ(item->Value().toInt(), 2);
    item->SetObjectID(3);
    item->SetValueName(QStringLiteral("NAME"));
    // A field condition reads the current row, so the cursor is put on the first one, row 2,
    // гайка.
    d3->First();
    Frame->Runtime()->Binder().GetConditionValue(Frame->Root(), item, done);
    EXPECT_EQ(item->Value().toString(), QStringLiteral("гайка"));
    item->SetValueName(QStringLiteral("[ACTION_Insert]"));
    Frame->Runtime()->Binder().GetConditionValue(Frame->Root(), item, done);
    // The marker must agree with the data set's own answer, whichever that is, so the test does
    // not fix whether inserting is possible.
    EXPECT_EQ(done, d3->IsFunctionEnabled(QStringLiteral("Insert")));
    item->SetValueName(QStringLiteral("[ACTION_Post]"));
    Frame->Runtime()->Binder().GetConditionValue(Frame->Root(), item, done);
    EXPECT_FALSE(done);
    // The item still carries гайка from the earlier read, so the invalid value below shows that a
    // closed data set clears it instead of leaving the old one.
    d3->Close();
    item->SetValueName(QStringLiteral("NAME"));
    Frame->Runtime()->Binder().GetConditionValue(Frame->Root(), item, done);
    EXPECT_FALSE(item->Value().isValid());
    TTaskDataSet *active = nullptr;
    // The closed data set is asked for first, while the pointer is still null; after the next call
    // it holds d4 and could no longer show that nothing was given.
    Frame->Runtime()->Binder().GetActiveDataSet(Frame->Root(), 3, active);
    EXPECT_EQ(active, nullptr);
    Frame->Runtime()->Binder().GetActiveDataSet(Frame->Root(), 4, active);
    EXPECT_EQ(active, d4);
    item->SetObjectID(77);
    Frame->Runtime()->Binder().GetConditionValue(Frame->Root(), item, done);
    EXPECT_EQ(LogTexts().last(), QStringLiteral("[Проба] (ID = 1):  Вызов отсутствующего объекта [ID = 77]"));
}

TEST_P(TaskBindsDb, ObjectDataGoesThroughMemoryStreams)
{
    kvtest::DialogAnswerer answers;
    Open(RootRow + Row(2, 1, "obtMemory", Memory("mmtBlob")) + Row(3, 1, "obtDataSet", DataSet(QStringLiteral("select 1 as id"))));
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
    const QByteArray bytes("\x00\x01\xfe\xff", 4);
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    // Moved away from the start on purpose: all four bytes must arrive, so the write has to begin
    // at the start of the stream and not at its current position.
    in.seek(2);
    Frame->Runtime()->Binder().WriteObjectData(Frame->Root(), 2, in);
    EXPECT_EQ(Live<TTaskMemory>(2)->Data(), bytes);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    Frame->Runtime()->Binder().ReadObjectData(Frame->Root(), 2, out);
    // The stream is handed back rewound, so the caller can read it straight away without seeking.
    EXPECT_EQ(out.pos(), 0);
    EXPECT_EQ(out.data(), bytes);
    // another type leaves the stream as it is, positioned at its start
    QBuffer other;
    other.open(QIODevice::ReadWrite);
    other.write("abc");
    // Object 3 is a data set and has no data of this kind to give.
    Frame->Runtime()->Binder().ReadObjectData(Frame->Root(), 3, other);
    EXPECT_EQ(other.pos(), 0);
    EXPECT_EQ(other.data(), QByteArray("abc"));
}

// Reading or writing the data of a memory object that is not built (its form was never created) is reported for
// the object that asked, both ways.
TEST_P(TaskBindsDb, TheDataOfAMemoryObjectNotBuiltIsReported)
{
    kvtest::DialogAnswerer answers;
    // The form is a second top-level row beside the root. It is not created when the task opens,
    // so memory 11 has a row but no live object.
    Open(RootRow + Row(10, 0, "obtForm", QStringLiteral("<TTaskForm>\n</TTaskForm>"), QStringLiteral("Форма")) +
         Row(11, 10, "obtMemory", Memory("mmtBlob"), QStringLiteral("Вложение")));
    // A precondition: if the form were built with the task, the calls below would find the memory
    // and report nothing.
    ASSERT_EQ(Frame->LiveObject(11), nullptr);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    Frame->Runtime()->Binder().ReadObjectData(Frame->Root(), 11, buffer);
    Frame->Runtime()->Binder().WriteObjectData(Frame->Root(), 11, buffer);
    // The message names the root, which asked, and then the memory it could not reach; reading and
    // writing give the same text.
    const QString said = QStringLiteral("[Проба] (ID = 1):  Попытка вызвать объект <[Вложение] (ID = 11)>, который не создан");
    EXPECT_EQ(LogTexts(), QStringList({said, said}));
}

TEST_P(TaskBindsDb, AnArchiverPacksAndUnpacksMemoryDataThroughTheFrame)
{
    kvtest::DialogAnswerer answers;
    // Both archivers work on the same two objects, memory 2 for the data and memory 3 for the
    // name, so packing replaces the data in place and unpacking has to restore it.
    auto archiver = [](const char *operation) {
        return QStringLiteral("<TTaskArchiver>\n\t<OperationType>%1</OperationType>\n\t<ObjectData>\n\t\t<ObjectID>2</ObjectID>\n"
                              "\t</ObjectData>\n\t<ObjectName>\n\t\t<ObjectID>3</ObjectID>\n\t</ObjectName>\n</TTaskArchiver>")
            .arg(QLatin1String(operation));
    };
    Open(RootRow + Row(2, 1, "obtMemory", Memory("mmtBlob")) + Row(3, 1, "obtMemory", Memory("mmtString")) +
         Row(4, 1, "obtArchiver", archiver("otPack")) + Row(5, 1, "obtArchiver", archiver("otUnPack")));
    ASSERT_TRUE(qobject_cast<TTaskArchiver *>(Frame->LiveObject(4)));
    // 26 bytes repeated 200 times, 5200 in all; the repetition makes sure that the packed data is
    // smaller, which is checked below.
    const QByteArray bytes = QByteArray("строка данных ").repeated(200);
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    Live<TTaskMemory>(2)->LoadFromStream(in);
    // The name is set before packing, and after unpacking the same memory has to hold it again.
    Live<TTaskMemory>(3)->SetValue(QStringLiteral("данные.txt"));
    // the archivers' data closures are the frame's
    bool cancel = false;
    Live<TTaskArchiver>(4)->CallFunction(QStringLiteral("Execute"), cancel);
    // Begins with the two bytes that mark gzip data, so the memory now holds the archive and no
    // longer the plain text.
    EXPECT_TRUE(Live<TTaskMemory>(2)->Data().startsWith(QByteArray("\x1f\x8b", 2)));
    EXPECT_LT(Live<TTaskMemory>(2)->Data().size(), bytes.size());
    // Has to follow the packing, as its input is what archiver 4 left in memory 2.
    Live<TTaskArchiver>(5)->CallFunction(QStringLiteral("Execute"), cancel);
    EXPECT_FALSE(cancel);
    EXPECT_EQ(Live<TTaskMemory>(2)->Data(), bytes);
    EXPECT_EQ(Live<TTaskMemory>(3)->GetValue().toString(), QStringLiteral("данные.txt"));
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join(u'\n').toStdString();

    // an SQL edit of a task object is evaluated with its binds
    TTaskSQLEdit edit;
    edit.SetSQLText(QStringLiteral("'архив: ' || :N"));
    TTaskSQLEditBind *n = edit.Binds()->Add();
    n->SetObjectID(3);
    n->SetName(QStringLiteral("N"));
    // The edit is tied to archiver 4, the same object that is passed to the evaluation, while its
    // bind reads the name from memory 3.
    edit.SetOID(4);
    QString value;
    Frame->Runtime()->Binder().EvaluateSQLExpression(Frame->LiveObject(4), &edit, value);
    EXPECT_EQ(value, QStringLiteral("архив: данные.txt"));
}

TEST(TaskPropChanges, SetBitsAddAndDeductMembers)
{
    struct Case {
        qint64 current;
        QStringList bits;
        bool deduct;
        qint64 expected;
    };
    // Bits 0 and 2 make 0b101; adding a member already there or deducting one that is not changes
    // nothing. 0b111 without bits 1 and 0 leaves 0b100, and blanks round a number are accepted. 31
    // is the highest member: 32, 40 and -1 are ignored. The values are 64 bits wide, so bit 31
    // gives 0x80000001 and not a negative number.
    const QList<Case> cases = {
        {0, {QStringLiteral("0"), QStringLiteral("2")}, false, 0b101},
        {0b101, {QStringLiteral("2")}, false, 0b101},
        {0b111, {QStringLiteral("1"), QStringLiteral(" 0 ")}, true, 0b100},
        {0b100, {QStringLiteral("3")}, true, 0b100},
        {1, {QStringLiteral("31")}, false, 0x80000001LL},
        {1, {QStringLiteral("32"), QStringLiteral("-1"), QStringLiteral("40")}, false, 1},
        {0x80000001LL, {QStringLiteral("31")}, true, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ApplySetBits(c.current, c.bits, c.deduct), c.expected) << c.bits.join(u',').toStdString();
    // A text that is no number is an error, unlike a number out of range, which is passed over.
    EXPECT_THROW(ApplySetBits(0, {QStringLiteral("x")}, false), EConvertError);
}

TEST_P(TaskBindsDb, PropertyChangesFollowPathsSetBitsAndStopAtTheFirstError)
{
    kvtest::DialogAnswerer answers;
    Open(RootRow + Row(2, 1, "obtMemory", Memory("mmtInteger")) +
         Row(3, 1, "obtPanel", QStringLiteral("<TTaskPanel>\n\t<Align>alTop</Align>\n\t<Height>40</Height>\n</TTaskPanel>")) +
         Row(4, 1, "obtDataSet", DataSet(QStringLiteral("select id, name from bind_goods where id = 1"))) +
         Row(5, 1, "obtChangeProp", QStringLiteral("<TTaskChangeProp>\n</TTaskChangeProp>"), QStringLiteral("Изменения")));
    auto *panel = Live<TTaskPanel>(3);
    auto *change = Live<TTaskChangeProp>(5);
    ASSERT_TRUE(panel && change);
    Live<TTaskMemory>(2)->SetValue(77);
    // Opened before the changes run, because one of them takes its value from field ID of the
    // current row.
    Command(4, "Open");
    // Appends to the list of the change object, so the order of the calls is the order in which
    // the changes are applied. fromId and fromName matter for pmtObject, the values for
    // pmtConstant.
    auto add = [&](int objectId, const char *path, TPropMeaningType kind, TPropValueType valueType, QStringList values,
                   int fromId = 0, const char *fromName = "") {
        TChangePropItem *item = change->Items()->Add();
        item->SetObjectID(objectId);
        item->SetPropName(QString::fromUtf8(path));
        item->Meanings()->SetMeaningType(kind);
        item->Meanings()->SetValueType(valueType);
        item->Meanings()->SetObjectID(fromId);
        item->Meanings()->SetObjectName(QString::fromLatin1(fromName));
        for (const QString &v : values)
            item->Meanings()->Values()->Add()->setProperty("Value", v);
    };
    // Starts with all four edges. The values are bit numbers, so deducting 1 and 3 takes away top
    // and bottom and leaves left and right.
    panel->SetBevelEdges(TBevelEdges(beLeft | beTop | beRight | beBottom));
    add(3, "BevelEdges", pmtConstant, pvtDeduct, {QStringLiteral("1"), QStringLiteral("3")});
    // The path steps from the panel into its Font object. Style is a set, so both values count:
    // bits 0 and 2 give 0b101.
    add(3, "Font - Style", pmtConstant, pvtAssign, {QStringLiteral("0"), QStringLiteral("2")});
    // Color is not a set, so of two constants the first is used, clRed.
    add(3, "Font - Color", pmtConstant, pvtAssign, {QStringLiteral("clRed"), QStringLiteral("clBlue")});
    // Values taken from objects: the memory gives 77 for the height, which starts at 40, field ID
    // of the open data set gives 1, and the root gives the logon user.
    add(3, "Height", pmtObject, pvtAssign, {}, 2);
    add(3, "BevelWidth", pmtObject, pvtAssign, {}, 4, "ID");
    add(3, "Caption", pmtObject, pvtAssign, {}, 1, "LogonUser");
    // This item has no object, and the two after it have no property and no value. Such items are
    // passed over without a message, and the run still ends without cancelling.
    add(0, "Caption", pmtConstant, pvtAssign, {QStringLiteral("не для кого")});
    add(3, "", pmtConstant, pvtAssign, {QStringLiteral("без свойства")});
    add(3, "Width", pmtConstant, pvtAssign, {});
    bool cancel = false;
    change->CallFunction(QStringLiteral("Execute"), cancel);
    EXPECT_FALSE(cancel);
    EXPECT_EQ(int(panel->BevelEdges()), beLeft | beRight);
    EXPECT_EQ(int(panel->Font()->Style()), 0b101);
    EXPECT_EQ(panel->Font()->Color(), clRed);
    EXPECT_EQ(panel->Height(), 77);
    EXPECT_EQ(panel->BevelWidth(), 1);
    EXPECT_EQ(panel->Caption(), Admin->LogonUsername());
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join(u'\n').toStdString();

    // a bad value stops the list: shown with the change object's ID, the rest is not applied
    change->Items()->Clear();
    // The text cannot be converted for a height. The caption item after it is valid, so an
    // unchanged caption proves that the list stopped at the error.
    add(3, "Height", pmtConstant, pvtAssign, {QStringLiteral("высокая")});
    add(3, "Caption", pmtConstant, pvtAssign, {QStringLiteral("после ошибки")});
    bool failed = false;
    // Calls the binder directly and not through Execute, to see the failure flag itself.
    Frame->Runtime()->Binder().ApplyPropChanges(change, failed);
    EXPECT_TRUE(failed);
    // Height and caption are still those of the first run; the failing item has not half applied
    // anything.
    EXPECT_EQ(panel->Height(), 77);
    EXPECT_EQ(panel->Caption(), Admin->LogonUsername());
    // One message in total also shows that the successful run before it left none.
    ASSERT_EQ(Frame->Messages()->Count(), 1);
    EXPECT_EQ(Frame->Messages()->Items()[0].ObjectID, 5);

    // an object that is not in the task, or a property path the object does not have, fails the same way:
    // reported, nothing after it applied, and the change ends without its after-execute event
    int afterExecute = 0;
    // The change needs an after-execute event of its own; without one the sink would have nothing
    // to pass on, and the counter would stay at 0 even if the failure were ignored.
    TTaskEvent *after = change->Events()->Add();
    after->SetType(etAfterExecute);
    after->SetObjectID(2);
    after->SetFunction(QStringLiteral("Clear"));
    change->SetSink([&](QObject *, int, bool &, QString &) { ++afterExecute; });
    const struct {
        int objectId;
        const char *path, *said;
    } failing[] = {{99, "Caption", "[ID = 99]"}, {3, "Font - Nope", "Font - Nope"}};
    for (const auto &f : failing) {
        SCOPED_TRACE(f.path);
        change->Items()->Clear();
        add(f.objectId, f.path, pmtConstant, pvtAssign, {QStringLiteral("1")});
        // A valid change behind the failing one, which must not be reached.
        add(3, "Caption", pmtConstant, pvtAssign, {QStringLiteral("после ошибки")});
        const int before = Frame->Messages()->Count();
        answers.Texts.clear();
        bool cancelled = false;
        change->CallFunction(QStringLiteral("Execute"), cancelled);
        EXPECT_EQ(panel->Caption(), Admin->LogonUsername());
        EXPECT_EQ(afterExecute, 0);
        // The list keeps the messages of earlier cases, so one more is expected, and the new one
        // stands at the old count.
        ASSERT_EQ(Frame->Messages()->Count(), before + 1);
        EXPECT_TRUE(Frame->Messages()->Items()[before].Text.contains(QLatin1String(f.said)))
            << Frame->Messages()->Items()[before].Text.toStdString();
    }
}

// Runs the TaskBindsDb tests on each engine the macro covers, with IsPg choosing where the SQL has
// to differ. The set-bit test stands outside as a plain TEST, since it needs no database.
KV_DB_TEST_ENGINES(TaskBindsDb);
