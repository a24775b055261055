// Package calls of the program's schema and the cached answer whether the user may modify tasks.
#include "foundation/PkgUtl.h"
#include "test_db_env.h"

#include <QSqlDatabase>
#include <QSqlQuery>

using namespace kv;

namespace {

class PkgUtlTest : public kvtest::DbTest {};

TEST_P(PkgUtlTest, PackageFunctionsAnswerForTheSessionsUser)
{
    CreateUser(QStringLiteral("plain"), {});
    CreateUser(QStringLiteral("modify"), {QStringLiteral("KV_MODIFY_ROLE"), QStringLiteral("clerks")});
    struct Case {
        QString user;
        qint64 admin, modify, clerks, other;
    };
    const std::vector<Case> cases = {
        {QString(), 1, 1, -1, -1},
        {QStringLiteral("plain"), 0, 0, 0, 0},
        {QStringLiteral("modify"), 0, 1, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user.toStdString());
        TDbSession *s = c.user.isEmpty() ? Admin.get() : LogOn(c.user);
        TPkgUtl pkg(s);
        EXPECT_EQ(pkg.Package->PackageName(), QStringLiteral("kv.pkg_utl"));
        EXPECT_EQ(pkg.Package->CallIntegerFunction(QStringLiteral("admin_users")), c.admin);
        EXPECT_EQ(pkg.Package->CallIntegerFunction(QStringLiteral("modify_users")), c.modify);
        if (c.clerks >= 0) {
            EXPECT_EQ(pkg.Package->CallIntegerFunction(QStringLiteral("enabled_role"), {RoleName(QStringLiteral("clerks"))}),
                      c.clerks);
            EXPECT_EQ(pkg.Package->CallIntegerFunction(QStringLiteral("enabled_role"), {QStringLiteral("nobody_role")}),
                      c.other);
        }
    }
    // the package runs on the session it is given
    TPkgUtl given(Host.Session());
    EXPECT_EQ(given.Package->Session(), Admin.get());
}

TEST_P(PkgUtlTest, TheAnswerIsCachedPerSessionAndLogOn)
{
    CreateUser(QStringLiteral("plain"), {});
    CreateUser(QStringLiteral("modify"), {QStringLiteral("KV_MODIFY_ROLE")});
    TDbSession *plain = LogOn(QStringLiteral("plain"));
    TDbSession *modify = LogOn(QStringLiteral("modify"));
    kvtest::Answering notes;

    // no session, or its session not connected: false, and nothing is asked
    UseAsCurrent(nullptr);
    EXPECT_FALSE(CanModifyUsers(Host));
    TDbSession offline;
    UseAsCurrent(&offline);
    EXPECT_FALSE(CanModifyUsers(Host, true));
    EXPECT_TRUE(notes.Messages.isEmpty());

    // the schema absent: the package is not asked
    UseAsCurrent(modify, 0);
    EXPECT_FALSE(CanModifyUsers(Host));
    UseAsCurrent(modify, 1);
    EXPECT_TRUE(CanModifyUsers(Host));

    UseAsCurrent(plain);
    EXPECT_FALSE(CanModifyUsers(Host));
    GrantRole(QStringLiteral("plain"), QStringLiteral("KV_MODIFY_ROLE"));
    EXPECT_FALSE(CanModifyUsers(Host)); // asked once per session
    EXPECT_TRUE(CanModifyUsers(Host, true));

    // another session has an answer of its own; the first keeps its one
    UseAsCurrent(modify);
    EXPECT_TRUE(CanModifyUsers(Host));
    UseAsCurrent(plain);
    EXPECT_TRUE(CanModifyUsers(Host));

    // disconnected: false; a new log-on is asked anew (it may be another user)
    plain->LogOff();
    EXPECT_FALSE(CanModifyUsers(Host));
    plain->SetLogonUsername(UserName(QStringLiteral("modify")));
    plain->SetLogonPassword(QStringLiteral("pw")); // a password goes to the user it was given for
    plain->LogOn();
    EXPECT_TRUE(CanModifyUsers(Host));
    plain->LogOff();
    plain->SetLogonUsername(Admin->LogonUsername());
    plain->SetLogonPassword(Admin->LogonPassword());
    plain->LogOn();
    EXPECT_TRUE(CanModifyUsers(Host));
    EXPECT_TRUE(notes.Messages.isEmpty());
}

TEST(PkgUtl, AFailingCallIsShownOnceAndCountsAsNo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.db"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("pkg_plain"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(QStringLiteral("create table t (x integer)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("pkg_plain"));
    TDbSession s;
    s.SetLogonUsername(QStringLiteral("u"));
    s.SetLogonDatabase(path);
    s.LogOn(); // a database without the program's schema
    kvtest::TTestHost host(&s);
    kvtest::Answering notes;
    EXPECT_FALSE(CanModifyUsers(host));
    EXPECT_EQ(notes.Messages.size(), 1);
    EXPECT_FALSE(CanModifyUsers(host));
    EXPECT_EQ(notes.Messages.size(), 1);
    EXPECT_FALSE(CanModifyUsers(host, true));
    EXPECT_EQ(notes.Messages.size(), 2);
}

} // namespace

KV_DB_TEST_ENGINES(PkgUtlTest);
