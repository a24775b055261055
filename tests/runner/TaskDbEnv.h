/*
 * Builds task texts from small XML strings and runs them in a task frame over a live database. The
 * string helpers nest: binds go into a data set or script, its XML goes into a row, and the joined
 * rows go to Open, which wraps them in a task node for the frame. The fixture makes and commits
 * its table before the host and the frame exist, and takes them apart with the frame first and the
 * table last. Tests then reach the built objects by their row IDs through Live and Command.
 */
#pragma once
// A task frame on real SQLite and PostgreSQL: tasks made as task texts (rows written here), built by the
// frame with the classes and wirings the program registers, over a small table of goods.
#include "tests/common/TaskRows.h"
#include "RunnerEnv.h"

#include "controls/TaskForms.h"
#include "foundation/Save.h"
#include "platform/db/DbSession.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"
#include "tests/foundation/test_db_env.h"
#include "tests/taskmodel/TestTaskHost.h"

#include <QTemporaryDir>

namespace kvtest {

using namespace kv;

inline QString Row(int id, int fk, const char *type, const QString &xml, const QString &caption = QString())
{
    return TaskRow(id, fk, type, xml, caption.isNull() ? QStringLiteral("") : caption);
}

inline QString Memory(const char *type) { return QStringLiteral("<TTaskMemory>\n\t<VarType>%1</VarType>\n</TTaskMemory>").arg(QLatin1String(type)); }

// A bind of a data set, script (with its kind) or the like: (tag, object, object name, name, extra).
inline QString Bind(const char *tag, int objectId, const QString &objectName, const QString &name, const QString &extra = QString())
{
    // Chained arg calls fill the lowest free place first, so the tag takes %1 and the ID %2.
    QString out = QStringLiteral("\t\t<%1>\n\t\t\t<ObjectID>%2</ObjectID>\n").arg(QLatin1String(tag)).arg(objectId);
    if (!objectName.isEmpty())
        out += QStringLiteral("\t\t\t<ObjectName>%1</ObjectName>\n").arg(objectName);
    // The extra text is joined after arg has run, so it is not searched for places; it must bring
    // its own tabs and line end.
    out += QStringLiteral("\t\t\t<Name>%1</Name>\n").arg(name) + extra;
    return out + QStringLiteral("\t\t</%1>\n").arg(QLatin1String(tag));
}

inline QString DataSet(const QString &sql, const QString &binds = QString())
{
    // Both texts go in with one arg call, so a percent sign inside the SQL is never taken for a
    // place. The SQL is not escaped here; the caller writes it as the XML needs it.
    return QStringLiteral("<TTaskDataSet>\n\t<SQLText>%1</SQLText>\n\t<Binds>\n%2\t</Binds>\n</TTaskDataSet>").arg(sql, binds);
}

inline QString Script(const QString &sql, const QString &binds)
{
    return QStringLiteral("<TTaskSQLScript>\n\t<SQLText>%1</SQLText>\n\t<Binds>\n%2\t</Binds>\n</TTaskSQLScript>").arg(sql, binds);
}

// ID 1 with parent 0: rows that pass 1 as their second argument hang under this root.
inline const QString RootRow = Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n</TTaskRoot>"), QStringLiteral("Проба"));

class TaskFrameDb : public kvtest::DbTest {
protected:
    void SetUp() override
    {
        kvtest::DbTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to stop by
        // itself.
        if (IsSkipped())
            return;
        // settings go to a private folder, as in every runner test
        ASSERT_TRUE(m_config.isValid());
        // Must be read before the next line overwrites the variable, as TearDown writes this value
        // back.
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        DefaultSaveType(stRegistry);
        RegisterUiClasses();
        RegisterComponentClasses();
        RegisterTaskModelClasses();
        RegisterControlClasses();
        RegisterServiceClasses();
        RegisterAnalyticClasses();
        RegisterRunnerClasses();
        RegisterControlWirings();
        kvtest::Exec(*Admin, QStringLiteral("create table bind_goods (id integer primary key, kind integer, name varchar(40))"));
        kvtest::Exec(*Admin, QStringLiteral("insert into bind_goods values (1, 1, 'болт'), (2, 2, 'гайка'), (3, 2, 'шайба')"));
        // Committed, so that the Rollback in TearDown or in a test cannot take the table away.
        Admin->Commit();
        // The frame gets a plain pointer to the host. The host is freed with the fixture object,
        // after TearDown has freed the frame.
        TaskHost = std::make_unique<kvtest::TTestTaskHost>(Admin.get(), 0);
        Domain = Create<TDomain>(nullptr);
        Frame = Create<TTaskMainFrame>(nullptr, TaskHost.get());
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when these pointers can still be
        // null. The frame goes before the domain it was opened with.
        if (Frame)
            Free(Frame);
        if (Domain)
            Free(Domain);
        if (Admin) {
            // Ends whatever transaction the test left open. PostgreSQL refuses further statements
            // in a failed transaction, so the drop would fail without this.
            Admin->Rollback();
            kvtest::Exec(*Admin, QStringLiteral("drop table if exists bind_goods"));
            Admin->Commit();
        }
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
        kvtest::DbTest::TearDown();
    }
    void Open(const QString &rows)
    {
        TTreeTask node;
        node.Source = 2;
        node.ID = QStringLiteral("7");
        node.FType = 3;
        node.Name = QStringLiteral("Проба");
        // The options stand between the XML[ and ]XML marks, and the object rows follow directly
        // after them.
        node.Script = QStringLiteral("[HEADER]\nXML[<TTaskOptions>\n\t<Version>1</Version>\n</TTaskOptions>]XML\n") + rows;
        Frame->OpenTask(node, Domain, false);
    }
    void Command(int id, const char *function)
    {
        bool cancel = false;
        QString f = QString::fromLatin1(function);
        Frame->ObjectCommand(Frame->Root(), id, cancel, f);
    }
    // Null when the object is of another class, so tests assert the pointer before using it.
    template <class T> T *Live(int id) { return qobject_cast<T *>(Frame->LiveObject(id)); }
    QStringList LogTexts() const { return LogTextsOf(Frame); }
    // A closed data set gives the same empty list as an open one without rows. The walk leaves the
    // cursor at the end.
    QList<int> Ids(TTaskDataSet *ds)
    {
        QList<int> out;
        if (!ds->Active())
            return out;
        for (ds->First(); !ds->Eof(); ds->Next())
            out << ds->FieldByName(QStringLiteral("ID"))->AsInteger();
        return out;
    }

    std::unique_ptr<kvtest::TTestTaskHost> TaskHost;
    TDomain *Domain = nullptr;
    TTaskMainFrame *Frame = nullptr;

private:
    QTemporaryDir m_config;
    QByteArray m_oldConfig;
};

} // namespace kvtest
