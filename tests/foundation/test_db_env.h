#pragma once
// Database fixture of the foundation and task-model tests: the same test runs against a fresh
// SQLite file and against a database of its own in the throw-away PostgreSQL cluster
// (KV_TEST_PG_* from scripts/services.sh; the PostgreSQL runs are skipped when they are unset).
#include "tests/foundation/TestHost.h"
#include "platform/core/Notifier.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/db/KvSchema.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <sodium.h>

namespace kvtest {

inline bool PgConfigured() { return !qEnvironmentVariableIsEmpty("KV_TEST_PG_PORT"); }

inline QString PgUrl(const QString &db)
{
    return QStringLiteral("postgresql://%1:%2/%3")
        .arg(qEnvironmentVariable("KV_TEST_PG_HOST", QStringLiteral("127.0.0.1")), qEnvironmentVariable("KV_TEST_PG_PORT"), db);
}

inline void Exec(kv::TDbSession &s, const QString &sql)
{
    kv::TDbQuery q(&s, sql);
    q.Execute();
}

// A statement with typed variables, committed: a posting as another program's user makes it.
struct TVariable {
    const char *Name;
    int Type;
    QVariant Value;
};
inline void ExecAndCommit(kv::TDbSession &s, const QString &sql, std::initializer_list<TVariable> variables)
{
    kv::TDbQuery q(&s, sql);
    for (const TVariable &v : variables) {
        q.DeclareVariable(QString::fromLatin1(v.Name), v.Type);
        q.SetVariable(QString::fromLatin1(v.Name), v.Value);
    }
    q.Execute();
    s.Commit();
}

// A session of the program logged on as that user.
inline std::unique_ptr<kv::TDbSession> LogOnAs(const QString &user, const QString &pass, const QString &db)
{
    auto s = std::make_unique<kv::TDbSession>();
    s->SetLogonUsername(user);
    s->SetLogonPassword(pass);
    s->SetLogonDatabase(db);
    s->LogOn();
    return s;
}

// The first column of the first row the query gives, as an integer.
inline qint64 ValueOf(kv::TDbSession &s, const QString &sql)
{
    kv::TDbQuery q(&s, sql);
    q.Execute();
    return q.FieldAsInteger(0);
}

// One PostgreSQL database (and the roles made for it) per test process, dropped at its end.
class PgDatabase : public ::testing::Environment {
public:
    static PgDatabase &Instance()
    {
        static PgDatabase *db = [] {
            auto *d = new PgDatabase;
            ::testing::AddGlobalTestEnvironment(d); // the framework owns and tears it down
            return d;
        }();
        return *db;
    }
    const QString Suffix = QUuid::createUuid().toString(QUuid::Id128).left(10);
    QString Name() const { return QStringLiteral("kvf_") + Suffix; }
    QStringList Roles;

    std::unique_ptr<kv::TDbSession> Superuser(const QString &db)
    {
        auto s = std::make_unique<kv::TDbSession>();
        s->SetLogonUsername(qEnvironmentVariable("KV_TEST_PG_USER"));
        s->SetLogonPassword(qEnvironmentVariable("KV_TEST_PG_PASSWORD"));
        s->SetLogonDatabase(PgUrl(db));
        s->LogOn();
        return s;
    }
    void Ensure()
    {
        if (m_created)
            return;
        {
            auto s = Superuser(qEnvironmentVariable("KV_TEST_PG_DB"));
            Exec(*s, QStringLiteral("create database %1").arg(Name()));
        }
        m_created = true;
        auto s = Superuser(Name());
        kv::CreateKvSchema(*s);
    }
    void TearDown() override
    {
        if (!m_created)
            return;
        try {
            auto s = Superuser(qEnvironmentVariable("KV_TEST_PG_DB"));
            Exec(*s, QStringLiteral("drop database if exists %1 with (force)").arg(Name()));
            for (const QString &r : Roles)
                Exec(*s, QStringLiteral("drop role if exists %1").arg(r));
        } catch (const std::exception &e) {
            ADD_FAILURE() << "dropping the test database: " << e.what();
        }
    }

private:
    bool m_created = false;
};

// Answers questions as told and keeps every message.
class Answering {
public:
    explicit Answering(bool answer = true) : Answer(answer)
    {
        m_old = kv::SetNotifier([this](kv::NotifyKind kind, const QString &, const QString &text) {
            Messages << text;
            return kind == kv::NotifyKind::Question ? Answer : true;
        });
    }
    ~Answering() { kv::SetNotifier(m_old); }
    Answering(const Answering &) = delete;
    Answering &operator=(const Answering &) = delete;
    bool Answer;
    QStringList Messages;

private:
    kv::NotifierFn m_old;
};

class DbTest : public ::testing::TestWithParam<std::string> {
protected:
    bool IsPg() const { return GetParam() == "pg"; }

    void SetUp() override
    {
        if (IsPg()) {
            if (!PgConfigured())
                GTEST_SKIP() << "KV_TEST_PG_* not set";
            PgDatabase::Instance().Ensure();
            Admin = PgDatabase::Instance().Superuser(PgDatabase::Instance().Name());
            for (const char *t : {"kv.file_header", "kv.storage", "kv.privilege", "kv.list"})
                Exec(*Admin, QStringLiteral("delete from %1").arg(QLatin1String(t)));
            Admin->Commit();
        } else {
            ASSERT_TRUE(m_dir.isValid());
            Admin = std::make_unique<kv::TDbSession>();
            Admin->SetLogonUsername(QStringLiteral("admin"));
            Admin->SetLogonPassword(QStringLiteral("secret"));
            Admin->SetLogonDatabase(m_dir.filePath(QStringLiteral("test.sqlite")));
            Admin->LogOn(); // a new file: the kv schema, and its creator as administrator
        }
        UseAsCurrent(Admin.get());
    }
    void TearDown() override
    {
        Host.SessionUsed = nullptr;
        Others.clear();
        Admin.reset();
    }

    // The session the test's host serves (schema present).
    void UseAsCurrent(kv::TDbSession *s, int schemaUserId = 1, bool designMode = false)
    {
        Host.SessionUsed = s;
        Host.SchemaUserId = schemaUserId;
        Host.Design = designMode;
    }

    // A user name unique to this run on PostgreSQL (roles are shared by the cluster).
    QString UserName(const QString &base) const
    {
        return IsPg() ? QStringLiteral("kvf_%1_%2").arg(base, PgDatabase::Instance().Suffix) : base.toUpper();
    }

    // A user of the program with the roles (KV_ADMIN_ROLE, KV_MODIFY_ROLE or roles of the test's own, by
    // base name); on PostgreSQL the program's users are members of kv_user_role.
    void CreateUser(const QString &base, const QStringList &roles)
    {
        const QString user = UserName(base);
        if (IsPg()) {
            if (!PgDatabase::Instance().Roles.contains(user)) { // roles outlive a test
                Exec(*Admin, QStringLiteral("create role %1 login password 'pw'").arg(user));
                Exec(*Admin, QStringLiteral("grant kv_user_role to %1").arg(user));
                PgDatabase::Instance().Roles << user;
            }
            for (const QString &r : roles)
                GrantRole(base, r);
            return;
        }
        char hash[crypto_pwhash_STRBYTES];
        ASSERT_EQ(sodium_init() >= 0, true);
        ASSERT_EQ(crypto_pwhash_str(hash, "pw", 2, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN), 0);
        kv::TDbQuery q(Admin.get(), QStringLiteral("insert into kv.users (name, password_hash) values (:N, :H)"));
        q.DeclareVariable(QStringLiteral("N"), kv::otString);
        q.DeclareVariable(QStringLiteral("H"), kv::otString);
        q.SetVariable(QStringLiteral("N"), user);
        q.SetVariable(QStringLiteral("H"), QString::fromLatin1(hash));
        q.Execute();
        Admin->Commit();
        for (const QString &r : roles)
            GrantRole(base, r);
    }

    // A role name as the engine knows it: the program's two roles, or a role of the test's own.
    QString RoleName(const QString &role) const
    {
        if (role.startsWith(QLatin1String("KV_")))
            return IsPg() ? role.toLower() : role;
        return IsPg() ? QStringLiteral("kvf_r%1_%2").arg(role, PgDatabase::Instance().Suffix).toLower() : role.toUpper();
    }

    void GrantRole(const QString &userBase, const QString &role)
    {
        const QString user = UserName(userBase);
        const QString r = RoleName(role);
        if (IsPg()) {
            if (!role.startsWith(QLatin1String("KV_")) && !PgDatabase::Instance().Roles.contains(r)) {
                Exec(*Admin, QStringLiteral("create role %1 nologin").arg(r));
                PgDatabase::Instance().Roles.prepend(r);
            }
            Exec(*Admin, QStringLiteral("grant %1 to %2").arg(r, user));
            return;
        }
        kv::TDbQuery q(Admin.get(), QStringLiteral("insert into kv.user_roles (user_name, role_name) values (:U, :R)"));
        q.DeclareVariable(QStringLiteral("U"), kv::otString);
        q.DeclareVariable(QStringLiteral("R"), kv::otString);
        q.SetVariable(QStringLiteral("U"), user);
        q.SetVariable(QStringLiteral("R"), r);
        q.Execute();
        Admin->Commit();
    }

    kv::TDbSession *LogOn(const QString &base)
    {
        auto s = std::make_unique<kv::TDbSession>();
        s->SetLogonUsername(UserName(base));
        s->SetLogonPassword(QStringLiteral("pw"));
        s->SetLogonDatabase(Admin->LogonDatabase());
        s->LogOn();
        Others.push_back(std::move(s));
        return Others.back().get();
    }

    qint64 Count(const QString &sql)
    {
        kv::TDbQuery q(Admin.get(), sql);
        q.Execute();
        return q.FieldAsInteger(0);
    }

    TTestHost Host; // serves Admin unless UseAsCurrent names another session
    std::unique_ptr<kv::TDbSession> Admin;
    std::vector<std::unique_ptr<kv::TDbSession>> Others;

private:
    QTemporaryDir m_dir;
};

inline std::string EngineParamName(const ::testing::TestParamInfo<std::string> &info) { return info.param; }

} // namespace kvtest

#define KV_DB_TEST_ENGINES(Suite) \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(std::string("sqlite"), std::string("pg")), \
                             kvtest::EngineParamName)
