// The one normal form of a log-on's target, and the gate a password passes: spellings that reach the
// same server, database and user are one target, every other is another and refuses the password.
#include "platform/db/DbLogonTarget.h"
#include "platform/db/DbSession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// Sets environment variables for one scope and puts back what was there.
class TEnvScope {
public:
    void Set(const char *name, const QString &value)
    {
        if (!m_old.contains(name))
            m_old.insert(name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
        qputenv(name, value.toUtf8());
    }
    void Unset(const char *name)
    {
        if (!m_old.contains(name))
            m_old.insert(name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
        qunsetenv(name);
    }
    ~TEnvScope()
    {
        for (auto it = m_old.cbegin(); it != m_old.cend(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }

private:
    QHash<QByteArray, std::optional<QByteArray>> m_old;
};

// No PG variable of the machine running the tests changes the table's meaning.
void ClearPgEnvironment(TEnvScope &env)
{
    for (const char *name : {"PGHOST", "PGHOSTADDR", "PGPORT", "PGSERVICE", "PGSERVICEFILE", "PGSYSCONFDIR"})
        env.Unset(name);
}

} // namespace

TEST(LogonTarget, SpellingsOfOneTargetAreOneAndOthersAreNot)
{
    TEnvScope env;
    ClearPgEnvironment(env);
    struct Case {
        const char *a, *userA, *b, *userB;
        bool same;
    };
    const Case cases[] = {
        {"postgresql://db.example.org:5432/kv", "ivan", "postgresql://DB.Example.ORG/kv", "IVAN", true},
        {"postgresql://db.example.org/kv", "ivan", "postgresql://db.example.org./kv", "ivan", true},
        {"postgresql://db.example.org/kv", "ivan", "postgres://db.example.org:5432/kv", " Ivan ", true},
        {"postgresql://127.0.0.1/kv", "ivan", "postgresql://[::ffff:127.0.0.1]/kv", "ivan", true},
        {"postgresql://127.0.0.1/kv", "ivan", "postgresql://[::ffff:7f00:1]:5432/kv", "ivan", true},
        {"postgresql://[2001:DB8::1]/kv", "ivan", "postgresql://[2001:db8:0:0:0:0:0:1]/kv", "ivan", true},
        {"postgresql://db.example.org/kv", "ivan", "postgresql://db.example.org:5433/kv", "ivan", false},
        {"postgresql://db.example.org/kv", "ivan", "postgresql://db.example.org/kv2", "ivan", false},
        {"postgresql://db.example.org/kv", "ivan", "postgresql://db.example.org/kv", "petr", false},
        {"postgresql://db.example.org/kv", "ivan", "postgresql://db.example.org.evil.net/kv", "ivan", false},
        {"postgresql://127.0.0.1/kv", "ivan", "postgresql://localhost/kv", "ivan", false},
        {"postgresql://127.0.0.1/kv", "ivan", "postgresql://[::1]/kv", "ivan", false},
        {"postgresql://127.0.0.1/kv", "ivan", "postgresql://127.0.0.2/kv", "ivan", false},
        {"postgresql://db.example.org/kv", "ivan", "sqlite:/tmp/kv.sqlite", "ivan", false},
        {"/tmp/kv-target/a.sqlite", "ivan", "sqlite:/tmp/kv-target/./b/../a.sqlite", "IVAN", true},
        {"sqlite:/tmp/kv-target/a.sqlite", "ivan", "sqlite:/tmp/kv-target/A.sqlite", "ivan", false},
    };
    for (const Case &c : cases) {
        const TLogonTarget a = TLogonTarget::Of(QString::fromUtf8(c.a), QString::fromUtf8(c.userA));
        const TLogonTarget b = TLogonTarget::Of(QString::fromUtf8(c.b), QString::fromUtf8(c.userB));
        EXPECT_EQ(a == b, c.same) << c.a << " / " << c.b << ": " << a.Text().toStdString() << " vs "
                                  << b.Text().toStdString();
        EXPECT_EQ(a.Text() == b.Text(), c.same) << c.a << " / " << c.b;
    }
}

// Every spelling of a host takes one normal form: addresses in the canonical text of their family (what
// the C library's resolver, and so libpq, reads as a number), names in lower case and ASCII, socket
// folders as clean paths. What the resolver does not read as a number stays a name and so matches only
// itself.
TEST(LogonTarget, EverySpellingOfAHostTakesOneNormalForm)
{
    struct Case {
        const char *host, *normal;
    };
    const Case cases[] = {
        // IPv4, in every numeric form the resolver takes
        {"1.2.3.4", "1.2.3.4"},
        {"127.1", "127.0.0.1"},
        {"10.1.2", "10.1.0.2"},
        {"2130706433", "127.0.0.1"},
        {"0x7f.0.0.1", "127.0.0.1"},
        {"0X7F.1", "127.0.0.1"},
        {"0177.0.0.1", "127.0.0.1"},
        {"010.0.0.1", "8.0.0.1"},
        {"255.255.255.255", "255.255.255.255"},
        {"[1.2.3.4]", "1.2.3.4"},
        {" 1.2.3.4 ", "1.2.3.4"},
        // IPv6
        {"::1", "::1"},
        {"[::1]", "::1"},
        {"2001:DB8::A", "2001:db8::a"},
        {"2001:0db8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
        {"1:0:1:0:1:0:1:0", "1:0:1:0:1:0:1:0"},
        {"1:0:0:1:0:0:0:1", "1:0:0:1::1"},
        {"::1.2.3.4", "::1.2.3.4"},
        {"::0.0.1.0", "::100"},
        {"64:ff9b::1.2.3.4", "64:ff9b::102:304"},
        {"::ffff:0:1.2.3.4", "::ffff:0:102:304"},
        // IPv4-mapped and unspecified IPv6 addresses are their IPv4 address
        {"::ffff:1.2.3.4", "1.2.3.4"},
        {"[::FFFF:7F00:1]", "127.0.0.1"},
        {"::", "0.0.0.0"},
        {"[::]", "0.0.0.0"},
        {"0:0:0:0:0:0:0:0", "0.0.0.0"},
        // scopes, in lower case; an empty one is none, a mapped address has none
        {"fe80::1%ETH0", "fe80::1%eth0"},
        {"[FE80::1%Eth0]", "fe80::1%eth0"},
        {"fe80::1%2", "fe80::1%2"},
        {"fe80::1%", "fe80::1"},
        {"::ffff:1.2.3.4%eth0", "1.2.3.4"},
        {"::%lo", "0.0.0.0"},
        // no address: kept as a name
        {"1.2.3.256", "1.2.3.256"},
        {"1.2.3.4.5", "1.2.3.4.5"},
        {"4294967296", "4294967296"},
        {"08.1.2.3", "08.1.2.3"},
        {"0x.1.2.3", "0x.1.2.3"},
        {"1.2.3.4%eth0", "1.2.3.4%eth0"},
        {"::ffff:127.1", "::ffff:127.1"},
        {"::ffff:1.2.3.04", "::ffff:1.2.3.04"},
        {"1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7:8:9"},
        {"1::2::3", "1::2::3"},
        {"12345::", "12345::"},
        {"::g", "::g"},
        {":", ":"},
        {"[::1", "[::1"},
        {"::1]", "::1]"},
        {"1.2.3.4 x", "1.2.3.4 x"},
        // signs, blanks and hex prefixes inside: the resolver reads no number there
        {"+1.2.3.4", "+1.2.3.4"},
        {"1. 2.3.4", "1. 2.3.4"},
        {"::+1", "::+1"},
        {"::0x1", "::0x1"},
        {":: 1", ":: 1"},
        // names
        {" DB.Example.ORG. ", "db.example.org"},
        {"localhost..", "localhost"},
        {"1.2.3.4.", "1.2.3.4"},
        {"ПРИМЕР.рф", "xn--e1afmkfd.xn--p1ai"},
        {"xn--e1afmkfd.xn--p1ai", "xn--e1afmkfd.xn--p1ai"},
        // socket folders
        {"/var/run/postgresql/", "/var/run/postgresql"},
        {"/tmp//a/../b", "/tmp/b"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NormalLogonHost(QString::fromUtf8(c.host)).toStdString(), c.normal) << "[" << c.host << "]";
}

TEST(LogonTarget, SqliteLinksAndRelativePathsAreTheFileTheyOpen)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("main.sqlite"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString link = dir.filePath(QStringLiteral("link.sqlite"));
    ASSERT_TRUE(QFile::link(file, link));
    EXPECT_EQ(TLogonTarget::Of(link, QStringLiteral("u")), TLogonTarget::Of(file, QStringLiteral("u")));
    const QString kept = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const TLogonTarget relative = TLogonTarget::Of(QStringLiteral("sqlite:main.sqlite"), QStringLiteral("u"));
    QDir::setCurrent(kept);
    EXPECT_EQ(relative, TLogonTarget::Of(file, QStringLiteral("u")));
}

// What the database text leaves out is filled in as libpq would: the service file of PGSERVICE, then
// PGHOST, PGHOSTADDR and PGPORT. A host address from either is part of the target: a password given
// for a server reached by name does not go to the address they name.
TEST(LogonTarget, TheEnvironmentAndServiceFilesFillWhatTheTextLeavesOut)
{
    TEnvScope env;
    ClearPgEnvironment(env);
    QTemporaryDir dir;
    const QString services = dir.filePath(QStringLiteral("pg_service.conf"));
    QFile f(services);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# test services\n[main]\nhost=DB.Example.org.\nport=6543\n\n[moved]\nhostaddr=10.0.0.9\n");
    f.close();
    const TLogonTarget plain = TLogonTarget::Of(QStringLiteral("postgresql://db.example.org:6543/kv"), QStringLiteral("u"));

    env.Set("PGSERVICEFILE", services);
    env.Set("PGSYSCONFDIR", dir.filePath(QStringLiteral("none")));
    env.Set("PGSERVICE", QStringLiteral("main"));
    EXPECT_EQ(TLogonTarget::Of(QStringLiteral("postgresql:///kv"), QStringLiteral("u")), plain);
    env.Set("PGSERVICE", QStringLiteral("moved"));
    const TLogonTarget moved = TLogonTarget::Of(QStringLiteral("postgresql://db.example.org:6543/kv"), QStringLiteral("u"));
    EXPECT_NE(moved, plain);
    EXPECT_TRUE(moved.Text().contains(QStringLiteral("hostaddr=10.0.0.9"))) << moved.Text().toStdString();
    env.Unset("PGSERVICE");

    env.Set("PGHOST", QStringLiteral("db.example.org"));
    env.Set("PGPORT", QStringLiteral("6543"));
    EXPECT_EQ(TLogonTarget::Of(QStringLiteral("postgresql:///kv"), QStringLiteral("u")), plain);
    env.Set("PGHOSTADDR", QStringLiteral("::ffff:10.0.0.9"));
    EXPECT_EQ(TLogonTarget::Of(QStringLiteral("postgresql://db.example.org:6543/kv"), QStringLiteral("u")), moved);
    env.Unset("PGHOSTADDR");
    env.Set("PGHOST", QStringLiteral("/var/run//postgresql/"));
    EXPECT_EQ(TLogonTarget::Of(QStringLiteral("postgresql:///kv"), QStringLiteral("u")).Hosts,
              QStringList{QStringLiteral("/var/run/postgresql")});
}

TEST(LogonTarget, TheGateGivesThePasswordForItsOwnTargetOnly)
{
    TEnvScope env;
    ClearPgEnvironment(env);
    const TLogonTarget own = TLogonTarget::Of(QStringLiteral("postgresql://db.example.org/kv"), QStringLiteral("ivan"));
    const TLogonTarget other = TLogonTarget::Of(QStringLiteral("postgresql://evil.example.net/kv"), QStringLiteral("ivan"));
    const TLogonSecret secret = TLogonSecret::For(QStringLiteral("s3cret"), own);
    EXPECT_EQ(OpenLogonGate(secret, TLogonTarget::Of(QStringLiteral("postgresql://DB.example.org.:5432/kv"),
                                                     QStringLiteral("IVAN"))),
              QStringLiteral("s3cret"));
    try {
        OpenLogonGate(secret, other);
        FAIL() << "the password went to another server";
    } catch (const EDbError &e) {
        EXPECT_TRUE(e.Message().contains(own.Text()) && e.Message().contains(other.Text())) << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains(QStringLiteral("s3cret")));
    }
    // a password the program was given is released for the first target it goes to, and stays there
    TDbSession session;
    session.SetLogonUsername(QStringLiteral("ivan"));
    session.SetLogonDatabase(QStringLiteral("postgresql://db.example.org/kv"));
    session.SetLogonSecret(secret);
    EXPECT_EQ(session.LogonPassword(), QStringLiteral("s3cret"));
    session.SetLogonDatabase(QStringLiteral("postgresql://evil.example.net/kv"));
    EXPECT_EQ(session.LogonPassword(), QString()) << "no reader gets it for another target";
    try {
        session.LogOn();
        FAIL() << "logged on to another server";
    } catch (const EDbError &e) {
        EXPECT_TRUE(e.Message().contains(other.Text())) << e.Message().toStdString();
    }
    TDbSession copy;
    session.SetLogonDatabase(QStringLiteral("postgresql://db.example.org/kv"));
    copy.CopyLogonFrom(session);
    EXPECT_EQ(copy.LogonPassword(), QStringLiteral("s3cret"));
    copy.SetLogonUsername(QStringLiteral("petr"));
    EXPECT_EQ(copy.LogonPassword(), QString());
}
