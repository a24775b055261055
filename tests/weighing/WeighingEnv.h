#pragma once
// Fixtures of the weighing tests: a fresh settings file and weighing database per test, on SQLite
// or on a database of its own in the throw-away PostgreSQL cluster (skipped when it is not set).
#include "app/LogonDialog.h"
#include "platform/core/Notifier.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "weighing/DataModule.h"

#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

namespace wgttest {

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
    s.Commit();
}

// One PostgreSQL database per test process, dropped at its end.
class PgWeighingDb : public ::testing::Environment {
public:
    static PgWeighingDb &Instance()
    {
        static PgWeighingDb *db = [] {
            auto *d = new PgWeighingDb;
            ::testing::AddGlobalTestEnvironment(d);
            return d;
        }();
        return *db;
    }
    QString Name() const { return m_name; }
    std::unique_ptr<kv::TDbSession> Superuser(const QString &db)
    {
        auto s = std::make_unique<kv::TDbSession>();
        s->SetLogonUsername(qEnvironmentVariable("KV_TEST_PG_USER"));
        s->SetLogonPassword(qEnvironmentVariable("KV_TEST_PG_PASSWORD"));
        s->SetLogonDatabase(PgUrl(db));
        s->LogOn();
        return s;
    }
    // A new empty database for one test.
    QString Fresh()
    {
        const QString name = QStringLiteral("wgt_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        auto s = Superuser(qEnvironmentVariable("KV_TEST_PG_DB"));
        Exec(*s, QStringLiteral("create database %1").arg(name));
        m_made << name;
        return name;
    }
    void TearDown() override
    {
        try {
            auto s = Superuser(qEnvironmentVariable("KV_TEST_PG_DB"));
            for (const QString &n : m_made)
                Exec(*s, QStringLiteral("drop database if exists %1 with (force)").arg(n));
        } catch (const std::exception &e) {
            ADD_FAILURE() << "dropping the test databases: " << e.what();
        }
    }

private:
    QString m_name;
    QStringList m_made;
};

// Keeps every message; questions are answered as told.
class Messages {
public:
    explicit Messages(bool answer = true) : Answer(answer)
    {
        m_old = kv::SetNotifier([this](kv::NotifyKind kind, const QString &caption, const QString &text) {
            Texts << text;
            Captions << caption;
            return kind == kv::NotifyKind::Question ? Answer : true;
        });
    }
    ~Messages() { kv::SetNotifier(m_old); }
    bool Answer;
    QStringList Texts, Captions;

private:
    kv::NotifierFn m_old;
};

// A data module on a fresh settings file, logged on to a fresh weighing database.
class WeighingDbTest : public ::testing::TestWithParam<std::string> {
protected:
    bool IsPg() const { return GetParam() == "pg"; }
    void SetUp() override
    {
        kv::Keyring::SetDisabled(true);
        if (IsPg() && !PgConfigured())
            GTEST_SKIP() << "KV_TEST_PG_* not set";
        ASSERT_TRUE(Dir.isValid());
        Dm = std::make_unique<wgt::Tdm>(Dir.filePath(QStringLiteral("Bolvanta.sqlite")), Dir.filePath(QStringLiteral("x.log")));
        ASSERT_EQ(Dm->LoadSettings(), QString());
        if (IsPg()) {
            Database = PgUrl(PgWeighingDb::Instance().Fresh());
            Dm->LogOn(qEnvironmentVariable("KV_TEST_PG_USER"), qEnvironmentVariable("KV_TEST_PG_PASSWORD"), Database);
        } else {
            Database = Dir.filePath(QStringLiteral("weigh.sqlite"));
            Dm->LogOn(QStringLiteral("scale"), QStringLiteral("test-only-pass"), Database);
        }
        Dm->Version = QStringLiteral("1.0.0.0");
    }
    QTemporaryDir Dir;
    QString Database;
    std::unique_ptr<wgt::Tdm> Dm;
};

} // namespace wgttest
