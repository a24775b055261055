// scripts/demo-db.sh, which scripts/run.sh runs before it starts the program, with the real program: the
// first run makes the demo database; a database made from older demo files gets the demo tasks of the
// current files while its data stays and the database as it was is kept in a copy; with nothing changed it
// does nothing.
#include "foundation/TaskScripts.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ScriptRun {
    int Code;
    QString Out, Err;
};

class DemoDatabaseScript : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    ScriptRun Run()
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Dir.path());
        env.insert(QStringLiteral("KV_DEMO_DIR"), DemoDir());
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QStringLiteral("/bin/bash"), {QStringLiteral(KV_SOURCE_DIR "/scripts/demo-db.sh"), QStringLiteral(KV_KOLVAREN_EXE)});
        p.waitForFinished(180000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    QString DemoDir() const { return Dir.filePath(QStringLiteral("demo")); }
    std::unique_ptr<kv::TDbSession> Logon(const QString &dir = QString())
    {
        QFile pass(DemoDir() + QStringLiteral("/demo.password"));
        if (!pass.open(QIODevice::ReadOnly))
            return nullptr;
        auto s = std::make_unique<kv::TDbSession>();
        s->SetLogonUsername(QStringLiteral("demo"));
        s->SetLogonPassword(QString::fromUtf8(pass.readAll()).trimmed());
        s->SetLogonDatabase((dir.isEmpty() ? DemoDir() : dir) + QStringLiteral("/demo.sqlite"));
        s->LogOn();
        return s;
    }
    static QString Value(kv::TDbSession &s, const QString &sql)
    {
        kv::TDbQuery q(&s, sql);
        q.Execute();
        return q.Eof() ? QString() : q.Field(0).toString();
    }

    QTemporaryDir Dir;
};

TEST_F(DemoDatabaseScript, MakesTheDemoOnceAndBringsAnOlderOneUpToTheDemoFiles)
{
    const ScriptRun first = Run();
    ASSERT_EQ(first.Code, 0) << first.Err.toStdString();
    EXPECT_TRUE(first.Out.contains(QStringLiteral("Пользователь: demo"))) << first.Out.toStdString();
    EXPECT_TRUE(first.Out.contains(QStringLiteral("Демо-база заполнена"))) << first.Out.toStdString();
    EXPECT_EQ(QFile::permissions(DemoDir() + QStringLiteral("/demo.password")) & 0x0077, 0);

    // a database of older demo files: the customers' task without its filter's bind, and the user's own row
    const QString bound = QStringLiteral("<ObjectID>4</ObjectID>\n\t\t\t<Name>NAME</Name>");
    QString taskId;
    {
        auto s = Logon();
        ASSERT_TRUE(s);
        taskId = Value(*s, QStringLiteral("select id from kv.list where name = 'Клиенты' and ftype = 3"));
        ASSERT_FALSE(taskId.isEmpty());
        QString text = kv::LoadTaskScript(taskId, s.get());
        ASSERT_TRUE(text.contains(bound));
        text.replace(bound, QStringLiteral("<Name>NAME</Name>"));
        kv::SaveTaskScript(taskId, text, false, s.get());
        kv::TDbQuery(s.get(), QStringLiteral("insert into demo_customers (id, name) values (901, 'Свой клиент')")).Execute();
        s->Commit();
    }
    QFile filled(DemoDir() + QStringLiteral("/demo.filled"));
    ASSERT_TRUE(filled.open(QIODevice::WriteOnly | QIODevice::Truncate)); // as the runs before the fingerprint left it
    filled.close();

    const ScriptRun again = Run();
    ASSERT_EQ(again.Code, 0) << again.Err.toStdString();
    EXPECT_TRUE(again.Out.contains(QStringLiteral("Демо-база обновлена"))) << again.Out.toStdString();
    EXPECT_FALSE(again.Out.contains(QStringLiteral("Пароль"))) << "the password is printed once";
    {
        auto s = Logon();
        ASSERT_TRUE(s);
        EXPECT_TRUE(kv::LoadTaskScript(taskId, s.get()).contains(bound)) << "the task of the current file";
        EXPECT_EQ(Value(*s, QStringLiteral("select name from demo_customers where id = 901")), QStringLiteral("Свой клиент"));
        EXPECT_EQ(Value(*s, QStringLiteral("select count(*) from demo_customers")), QStringLiteral("501"));
        EXPECT_EQ(Value(*s, QStringLiteral("select count(*) from kv.list where name = 'Клиенты' and ftype = 3")),
                  QStringLiteral("1"));
    }
    // what the user had made of the demo tasks is kept in a copy of the database as it was
    const qsizetype at = again.Out.indexOf(QStringLiteral("Прежняя демо-база сохранена в "));
    ASSERT_GE(at, 0) << again.Out.toStdString();
    const QString kept = again.Out.mid(at + 30).section(QLatin1Char('\n'), 0, 0).trimmed();
    {
        auto s = Logon(kept);
        ASSERT_TRUE(s);
        const QString text = kv::LoadTaskScript(taskId, s.get());
        EXPECT_TRUE(text.contains(QStringLiteral("<Name>NAME</Name>")));
        EXPECT_FALSE(text.contains(bound)) << "the copy holds the task as the user left it";
    }

    // nothing changed since: nothing is loaded and nothing said
    const ScriptRun third = Run();
    ASSERT_EQ(third.Code, 0) << third.Err.toStdString();
    EXPECT_TRUE(third.Out.isEmpty()) << third.Out.toStdString();
}

} // namespace
