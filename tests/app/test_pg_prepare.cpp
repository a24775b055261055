// scripts/pg-prepare.sh against the test cluster: a new database with the kv schema, its roles, the
// password key and the first administrator, twice (nothing changes); then a domain moves from a
// SQLite file into it by the batch mode's export and import, its log-on password under a passphrase.
#include "tests/taskmodel/PairPassword.h"
#include "foundation/TaskScripts.h"
#include "foundation/TaskTree.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/db/KvSchema.h"
#include "taskmodel/Domain.h"
#include "foundation/PasswordSeal.h"
#include "tests/foundation/test_db_env.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

struct RunResult {
    int Code;
    QString Err;
};

RunResult Start(const QString &program, const QStringList &args, const QString &dir, const QMap<QString, QString> &extra)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir);
    for (auto it = extra.begin(); it != extra.end(); ++it)
        env.insert(it.key(), it.value());
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    p.waitForFinished(180000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

using kvtest::PgUrl;

std::unique_ptr<kv::TDbSession> Logon(const QString &user, const QString &pass, const QString &db)
{
    return kvtest::LogOnAs(user, pass, db);
}

qint64 Value(kv::TDbSession &s, const QString &sql) { return kvtest::ValueOf(s, sql); }

class PgPrepareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("KV_TEST_PG_PORT"))
            GTEST_SKIP() << "KV_TEST_PG_* not set";
        ASSERT_TRUE(Dir.isValid());
        const QString suffix = QUuid::createUuid().toString(QUuid::Id128).left(10);
        Db = QStringLiteral("kvp_") + suffix;
        Admin = QStringLiteral("kvp_admin_") + suffix;
    }
    void TearDown() override
    {
        if (Db.isEmpty())
            return;
        auto s = Logon(qEnvironmentVariable("KV_TEST_PG_USER"), qEnvironmentVariable("KV_TEST_PG_PASSWORD"),
                       PgUrl(qEnvironmentVariable("KV_TEST_PG_DB")));
        kv::TDbQuery(s.get(), QStringLiteral("drop database if exists %1 with (force)").arg(Db)).Execute();
        for (const QString &role : Roles + QStringList{Admin})
            kv::TDbQuery(s.get(), QStringLiteral("drop role if exists %1").arg(role)).Execute();
    }
    RunResult Prepare(const QStringList &args)
    {
        return Start(QStringLiteral(KV_SOURCE_DIR "/scripts/pg-prepare.sh"), args, Dir.path(),
                     {{QStringLiteral("PGUSER"), qEnvironmentVariable("KV_TEST_PG_USER")},
                      {QStringLiteral("PGPASSWORD"), qEnvironmentVariable("KV_TEST_PG_PASSWORD")},
                      {QStringLiteral("KV_PG_ADMIN_PASSWORD"), QStringLiteral("o'neil; --")}});
    }

    QTemporaryDir Dir;
    QString Db, Admin;
    QStringList Roles; // made by the test, dropped with the database
};

TEST_F(PgPrepareTest, PreparesOnceAndAgainWithoutChange)
{
    const RunResult first = Prepare({PgUrl(Db), Admin});
    ASSERT_EQ(first.Code, 0) << first.Err.toStdString();
    QByteArray key;
    {
        auto s = Logon(Admin, QStringLiteral("o'neil; --"), PgUrl(Db));
        EXPECT_TRUE(kv::KvSchemaExists(*s));
        EXPECT_EQ(Value(*s, QStringLiteral("select kv.pkg_utl_admin_users()")), 1);
        EXPECT_EQ(Value(*s, QStringLiteral("select kv.pkg_utl_modify_users()")), 1);
        key = kv::DomainSealKey(*s, 10005, kv::TSealKind::Backup);
        EXPECT_EQ(key.size(), 32);
    }
    const RunResult second = Prepare({PgUrl(Db), Admin});
    ASSERT_EQ(second.Code, 0) << second.Err.toStdString();
    auto s = Logon(Admin, QStringLiteral("o'neil; --"), PgUrl(Db));
    EXPECT_EQ(kv::DomainSealKey(*s, 10005, kv::TSealKind::Backup), key); // the key is made once
    EXPECT_THROW(Value(*s, QStringLiteral("select count(*) from kv.seal_key")), kv::Exception) << "nobody reads the key itself";

    // a role outside the kv roles cannot even connect; one made a user of the program can
    const QString outsider = QStringLiteral("kvp_out_") + Db.mid(4);
    {
        auto su = Logon(qEnvironmentVariable("KV_TEST_PG_USER"), qEnvironmentVariable("KV_TEST_PG_PASSWORD"), PgUrl(Db));
        kv::TDbQuery(su.get(), QStringLiteral("create role %1 login password 'pw'").arg(outsider)).Execute();
        su->Commit();
    }
    try {
        Logon(outsider, QStringLiteral("pw"), PgUrl(Db));
        ADD_FAILURE() << "a role with no kv role connected";
    } catch (const kv::EDbError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("CONNECT")) || e.Message().contains(QStringLiteral("permission denied")))
            << e.Message().toStdString();
    }
    {
        auto su = Logon(qEnvironmentVariable("KV_TEST_PG_USER"), qEnvironmentVariable("KV_TEST_PG_PASSWORD"), PgUrl(Db));
        kv::TDbQuery(su.get(), QStringLiteral("grant kv_user_role to %1").arg(outsider)).Execute();
        su->Commit();
    }
    EXPECT_NO_THROW(Logon(outsider, QStringLiteral("pw"), PgUrl(Db)));
    Roles << outsider;

    // unusable arguments change nothing
    for (const QStringList &bad : {QStringList{PgUrl(Db)}, QStringList{QStringLiteral("/tmp/x.sqlite"), Admin},
                                   QStringList{PgUrl(Db), QStringLiteral("a; drop role x")}})
        EXPECT_EQ(Prepare(bad).Code, 2) << bad.join(' ').toStdString();
}

TEST_F(PgPrepareTest, ADomainMovesFromSqliteByBatchExportAndImport)
{
    ASSERT_EQ(Prepare({PgUrl(Db), Admin}).Code, 0);
    // the SQLite side: a domain whose loading log-on has a password
    const QString file = Dir.filePath(QStringLiteral("desk.sqlite"));
    QString domainId;
    {
        auto s = Logon(QStringLiteral("ADMIN"), QStringLiteral("secret"), file);
        domainId = kv::InsertTreeNode(QStringLiteral("Склад"), 1, QString(), s.get(), 10005, 0, false);
        kv::InsertTreeNode(QStringLiteral("Отчёты"), 2, domainId, s.get(), 1, 10005, false);
        kv::TDomain domain;
        domain.Options()->LoadingOptions()->BaseLogon()->SetUser(QStringLiteral("loader"));
        domain.Options()->LoadingOptions()->BaseLogon()->SetPassword(QStringLiteral("погрузка"));
        kv::SaveTaskScript(domainId, domain.SaveToText(false), false, s.get());
        s->Commit();
    }
    const QMap<QString, QString> phrase{{QStringLiteral("KV_EXCHANGE_PASSPHRASE"), QStringLiteral("переезд")}};
    const RunResult save = Start(QStringLiteral(KV_KOLVAREN_EXE),
                           {QStringLiteral("user:admin"), QStringLiteral("pass:secret"), QStringLiteral("host:") + file,
                            QStringLiteral("save_id:") + domainId, QStringLiteral("save_name:move.dkvn")},
                           Dir.path(), phrase);
    ASSERT_EQ(save.Code, 0) << save.Err.toStdString();
    const RunResult load = Start(QStringLiteral(KV_KOLVAREN_EXE),
                           {QStringLiteral("user:") + Admin, QStringLiteral("pass:o'neil; --"),
                            QStringLiteral("host:") + PgUrl(Db), QStringLiteral("load_file:move.dkvn")},
                           Dir.path(), phrase);
    // the loading script list is empty; the domain's log-on arrives with its password
    ASSERT_EQ(load.Code, 0) << load.Err.toStdString();
    auto s = Logon(Admin, QStringLiteral("o'neil; --"), PgUrl(Db));
    EXPECT_EQ(Value(*s, QStringLiteral("select count(*) from kv.list where tag_id in (10005, 1)")), 2);
    const QString id = QString::number(Value(*s, QStringLiteral("select id from kv.list where ftype = 1")));
    kv::TDomain moved;
    moved.LoadFromText(kv::LoadTaskScript(id, s.get()));
    EXPECT_EQ(kvtest::PairPassword(*moved.Options()->LoadingOptions()->BaseLogon()), QStringLiteral("погрузка"));
}

} // namespace
