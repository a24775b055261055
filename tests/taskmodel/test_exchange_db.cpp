// Passwords sealed under the database's key, and exchange files between two databases: passwords
// under the exporter's passphrase, the silent import into a task's own domain, replace and folder
// choice, loading scripts and re-imports (SQLite and PostgreSQL).
#include "tests/taskmodel/PairPassword.h"
#include "foundation/Archive.h"
#include "foundation/OracleQuery.h"
#include "foundation/TaskScripts.h"
#include "foundation/TaskTree.h"
#include "platform/core/Strings.h"
#include "taskmodel/Domain.h"
#include "taskmodel/Exchange.h"
#include "foundation/PasswordSeal.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskSession.h"
#include "tests/common/StoredBoxes.h"
#include "tests/foundation/test_db_env.h"
#include "tests/taskmodel/MarkerTexts.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <sodium.h>

using namespace kv;

namespace {

class ExchangeDbTest : public kvtest::DbTest {
protected:
    void TearDown() override
    {
        Other.reset();
        if (!m_otherPg.isEmpty()) {
            auto s = kvtest::PgDatabase::Instance().Superuser(qEnvironmentVariable("KV_TEST_PG_DB"));
            kvtest::Exec(*s, QStringLiteral("drop database if exists %1 with (force)").arg(m_otherPg));
        }
        kvtest::DbTest::TearDown();
    }

    // A second database with the kv schema, logged on as its administrator.
    void MakeOther()
    {
        if (IsPg()) {
            m_otherPg = kvtest::PgDatabase::Instance().Name() + QStringLiteral("_o");
            auto s = kvtest::PgDatabase::Instance().Superuser(qEnvironmentVariable("KV_TEST_PG_DB"));
            kvtest::Exec(*s, QStringLiteral("drop database if exists %1 with (force)").arg(m_otherPg));
            kvtest::Exec(*s, QStringLiteral("create database %1").arg(m_otherPg));
            Other = kvtest::PgDatabase::Instance().Superuser(m_otherPg);
            CreateKvSchema(*Other);
        } else {
            Other = std::make_unique<TDbSession>();
            Other->SetLogonUsername(Admin->LogonUsername());
            Other->SetLogonPassword(Admin->LogonPassword());
            Other->SetLogonDatabase(m_dir.filePath(QStringLiteral("other.sqlite")));
            Other->LogOn();
        }
        kvtest::Exec(*Other, QStringLiteral("create table if not exists ex_log (n integer)"));
        Other->Commit();
    }

    static qint64 CountOn(TDbSession &s, const QString &sql)
    {
        TDbQuery q(&s, sql);
        q.Execute();
        return q.FieldAsInteger(0);
    }

    // Domain 20001 with folders F (sort 5) and G below it and the task T (tag 3) in G; the task's
    // loading log-on is the database administrator, its script writes a row to ex_log.
    QString FillSource()
    {
        const QString dom = InsertTreeNode(QStringLiteral("Dom"), 1, QString(), Admin.get(), 20001, 0, false);
        const QString f = InsertTreeNode(QStringLiteral("F"), 2, dom, Admin.get(), 1, 20001, false);
        const QString g = InsertTreeNode(QStringLiteral("G"), 2, f, Admin.get(), 2, 20001, false);
        const QString t = InsertTreeNode(QStringLiteral("T"), 3, g, Admin.get(), 3, 20001, false);
        kvtest::Exec(*Admin, QStringLiteral("update kv.list set sort_num = 5 where id = %1").arg(f));
        TDomain domain;
        SaveTaskScript(dom, domain.SaveToText(false), false, Admin.get());
        TTask task;
        TLogonParam *logon = task.Options()->LoadingOptions()->BaseLogon();
        logon->SetUser(Admin->LogonUsername());
        logon->SetPassword(Admin->LogonPassword());
        TSQLScriptItem *item = task.Options()->LoadingOptions()->SQLScripts()->Add();
        item->SetScript(QStringLiteral("insert into ex_log (n) values (1);\ncommit;"));
        SaveTaskScript(t, task.SaveToText(false), false, Admin.get());
        kvtest::Exec(*Admin, QStringLiteral("insert into kv.privilege (tag_id, name, ptype, domain_tag_id) "
                                            "values (3, 'IVANOV', 1, 20001)"));
        Admin->Commit();
        return t;
    }

    QString Export(const QString &id, const QString &passphrase, TExportSecrets &secrets)
    {
        secrets.AskPassphrase = [passphrase] { return passphrase; };
        const QString file = ExportTreeItem(id.toInt(), m_dir.filePath(QStringLiteral("t.tkvn")), Admin.get(), 0, &secrets);
        EXPECT_FALSE(file.isEmpty());
        auto buffer = LoadArchiveFile(file);
        return buffer ? TStrings::DecodeSystemText(buffer->data()) : QString();
    }

    // The source's task exported under the passphrase "p" (q answers it), and its domain (tag 20001), empty, in Other.
    QString ExportBesideItsDomain(TImportQuestions &q)
    {
        const QString task = FillSource();
        MakeOther();
        const QString dom = InsertTreeNode(QStringLiteral("Dom"), 1, QString(), Other.get(), 20001, 0, false);
        SaveTaskScript(dom, TDomain().SaveToText(false), false, Other.get());
        Other->Commit();
        TExportSecrets secrets;
        q.AskPassphrase = [] { return QStringLiteral("p"); };
        return Export(task, QStringLiteral("p"), secrets);
    }

    // The loading password of a task as its database opens it.
    QString LoadingPassword(TDbSession &s, const QString &id)
    {
        TTask task;
        task.LoadFromText(LoadTaskScript(id, &s));
        return kvtest::PairPassword(*task.Options()->LoadingOptions()->BaseLogon());
    }

    std::unique_ptr<TDbSession> Other;

private:
    QTemporaryDir m_dir;
    QString m_otherPg;
};

// Domain tag with a loading log-on and a backup log-on, stored by the administrator.
QString StoreDomain(TDbSession *admin, int tag, const QString &loading, const QString &backup)
{
    const QString id = InsertTreeNode(QStringLiteral("Dom%1").arg(tag), 1, QString(), admin, tag, 0, false);
    TDomain domain;
    domain.Options()->LoadingOptions()->BaseLogon()->SetUser(QStringLiteral("loader"));
    domain.Options()->LoadingOptions()->BaseLogon()->SetPassword(loading);
    domain.Options()->ExpOptions()->SetUser(QStringLiteral("dumper"));
    domain.Options()->ExpOptions()->SetHost(QStringLiteral("postgresql://db.example/kv"));
    domain.Options()->ExpOptions()->SetPassword(backup);
    SaveTaskScript(id, domain.SaveToText(false), true, admin);
    admin->Commit();
    return id;
}

QString StoredText(TDbSession &s, const QString &id, bool history = false)
{
    TDbQuery q(&s, QStringLiteral("select script from kv.script where list_id = %1 and date_history is %2 null")
                       .arg(id, history ? QStringLiteral("not") : QString()));
    q.Execute();
    return q.Eof() ? QString() : QString::fromUtf8(q.FieldAsBytes(0));
}

// The two passwords of a stored domain as the session's user opens them ("-": not opened).
std::pair<QString, QString> DomainPasswords(TDbSession &s, const QString &id)
{
    TDomain domain;
    domain.LoadFromText(LoadTaskScript(id, &s));
    auto open = [](TLogonParam *p) {
        try {
            return kvtest::PairPassword(*p);
        } catch (const EConvertError &) {
            return QStringLiteral("-");
        }
    };
    return {open(domain.Options()->LoadingOptions()->BaseLogon()), open(domain.Options()->ExpOptions())};
}

// The backup password opens only beside the server, database and user it was sealed for: a text that
// names another one (rewritten by anyone who may write texts) drops it and says why; a backup password
// of an older version, sealed without a server, is dropped the same way; the other passwords stay.
TEST_P(ExchangeDbTest, ABackupPasswordOpensOnlyForTheLogOnItWasSealedFor)
{
    const int tag = 20003;
    const QString id = InsertTreeNode(QStringLiteral("Dom"), 1, QString(), Admin.get(), tag, 0, false);
    TDomain domain;
    domain.Options()->LoadingOptions()->BaseLogon()->SetUser(QStringLiteral("loader"));
    domain.Options()->LoadingOptions()->BaseLogon()->SetPassword(QStringLiteral("погрузка"));
    domain.Options()->ExpOptions()->SetUser(QStringLiteral("dumper"));
    domain.Options()->ExpOptions()->SetHost(QStringLiteral("postgresql://DB.example/kv"));
    domain.Options()->ExpOptions()->SetPassword(QStringLiteral("копия"));
    SaveTaskScript(id, domain.SaveToText(false), false, Admin.get());
    Admin->Commit();
    const QString stored = StoredText(*Admin, id);
    const QString host = QStringLiteral("<Host>postgresql://DB.example/kv</Host>");
    ASSERT_TRUE(stored.contains(host));

    // an unbound backup password as an older version stored it: the domain's backup key, no server
    const qsizetype at = stored.indexOf(QStringLiteral("$kvsd1$"), stored.indexOf(QStringLiteral("<ExpOptions>")));
    const QString token = stored.mid(at, stored.indexOf(QLatin1Char('<'), at) - at);
    const QByteArray plain = QStringLiteral("старая").toUtf8();
    // a secretbox of the password under the key, after the head
    const auto secretBoxed = [&plain](const QByteArray &key, const QByteArray &head) {
        QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
        auto *nonce = reinterpret_cast<unsigned char *>(box.data());
        randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
        crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(plain.constData()),
                              plain.size(), nonce, reinterpret_cast<const unsigned char *>(key.constData()));
        return QString::fromLatin1((head + box).toBase64());
    };
    const auto headOf = [tag](quint8 kind) {
        QByteArray head(5, '\0');
        qToBigEndian<qint32>(tag, head.data());
        head[4] = char(kind);
        return head;
    };
    const QString unbound =
        QStringLiteral("$kvsd1$") + secretBoxed(DomainSealKey(*Admin, tag, TSealKind::Backup), headOf(quint8(TSealKind::Backup)));
    // under the task key without purpose, and under the whole database's older key
    const QString unboundTask =
        QStringLiteral("$kvsd1$") + secretBoxed(DomainSealKey(*Admin, tag, TSealKind::Task), headOf(quint8(TSealKind::Task)));
    QByteArray legacy;
    {
        TDbQuery q(Admin.get(), IsPg() ? QStringLiteral("select kv.legacy_seal_key()")
                                       : QStringLiteral("select seal_key from kv.seal_key where id = 1"));
        q.Execute();
        legacy = q.FieldAsBytes(0);
    }
    const QString older = QStringLiteral("$kvsb1$") + secretBoxed(legacy, QByteArray());
    // bound to the backup's purpose for "dumper@" only, as a version sealed one typed before the server
    const QString userAt = kvtest::BoundStoredBox(DomainSealKey(*Admin, tag, TSealKind::Backup), tag,
                                                  quint8(TSealPurpose::Backup), QByteArray("dumper@"), plain);
    struct Case {
        const char *what;
        QString text;
        QString backup;  // opened; empty: dropped
        QString warning; // a part of the warning; empty: none
    };
    const QString other = QStringLiteral("<Host>postgresql://127.0.0.1:6543/kv</Host>");
    QString otherUser = stored;
    otherUser.replace(otherUser.indexOf(QStringLiteral("<User>dumper</User>")), 19, QStringLiteral("<User>postgres</User>"));
    QString old = stored;
    old.replace(token, unbound);
    const std::vector<Case> cases = {
        {"as sealed", stored, QStringLiteral("копия"), {}},
        {"the same server written otherwise", QString(stored).replace(host, QStringLiteral("<Host>postgresql://db.example:5432/kv</Host>")),
         QStringLiteral("копия"), {}},
        {"another server", QString(stored).replace(host, other), {}, QStringLiteral("dumper@postgresql://127.0.0.1:6543/kv")},
        {"another database", QString(stored).replace(host, QStringLiteral("<Host>postgresql://db.example/postgres</Host>")), {},
         QStringLiteral("dumper@postgresql://db.example:5432/kv")},
        {"another user", otherUser, {}, QStringLiteral("postgres@postgresql://db.example:5432/kv")},
        {"no server", QString(stored).remove(host), {}, QStringLiteral("dumper@")},
        {"sealed by an older version", old, {}, QStringLiteral("без привязки к серверу")},
        // an older backup password without a server is dropped as the domain is read, and said then
        {"sealed for a user without a server", QString(stored).replace(token, userAt), {},
         QStringLiteral("без полного адреса входа (dumper@)")},
        {"under the task key without purpose", QString(stored).replace(token, unboundTask), {},
         QStringLiteral("без привязки к серверу")},
        {"under the whole database's older key", QString(stored).replace(token, older), {},
         QStringLiteral("без привязки к серверу")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::Answering seen;
        TDomain read;
        read.LoadFromText(OpenStoredSecrets(c.text, tag, *Admin));
        if (c.backup.isEmpty()) {
            EXPECT_TRUE(read.Options()->ExpOptions()->Pass().isEmpty()) << "kept until a backup is refused";
        }
        EXPECT_EQ(kvtest::PairPassword(*read.Options()->ExpOptions()), c.backup);
        EXPECT_EQ(kvtest::PairPassword(*read.Options()->LoadingOptions()->BaseLogon()), QStringLiteral("погрузка"));
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(seen.Messages.isEmpty()) << seen.Messages.join('\n').toStdString();
        } else {
            ASSERT_EQ(seen.Messages.size(), 1);
            EXPECT_TRUE(seen.Messages[0].contains(c.warning)) << seen.Messages[0].toStdString();
            EXPECT_FALSE(seen.Messages[0].contains(QStringLiteral("копия")));
        }
    }
    if (!IsPg())
        return;
    // a designer without the backup key keeps the stored form as it is and is told nothing
    CreateUser(QStringLiteral("designer"), {QStringLiteral("KV_MODIFY_ROLE")});
    TDbSession *designer = LogOn(QStringLiteral("designer"));
    kvtest::Answering seen;
    for (const QString &text : {QString(stored).replace(host, other), old})
        EXPECT_TRUE(OpenStoredSecrets(text, tag, *designer).contains(QStringLiteral("$kvsd1$")));
    EXPECT_TRUE(seen.Messages.isEmpty());
}

// Opened, a backup password keeps the server, database and user it was sealed for: the log-on opens it
// for those only, whatever the options name by then, and a save seals it for them again, so a server
// changed beside it drops it at the next reading. One entered in this process opens for any.
TEST_P(ExchangeDbTest, ABackupPasswordKeepsItsServerInMemoryAndThroughASave)
{
    const int tag = 20003;
    const QString id = InsertTreeNode(QStringLiteral("Dom"), 1, QString(), Admin.get(), tag, 0, false);
    {
        TDomain domain;
        domain.Options()->ExpOptions()->SetUser(QStringLiteral("dumper"));
        domain.Options()->ExpOptions()->SetHost(QStringLiteral("postgresql://DB.example/kv"));
        domain.Options()->ExpOptions()->SetPassword(QStringLiteral("копия"));
        SaveTaskScript(id, domain.SaveToText(false), false, Admin.get());
        Admin->Commit();
    }
    const QString sealedFor = QStringLiteral("dumper@postgresql://db.example:5432/kv");
    const QString other = QStringLiteral("postgresql://127.0.0.1:6543/kv");
    TDomain read;
    read.LoadFromText(LoadTaskScript(id, Admin.get()));
    TExpOptions *exp = read.Options()->ExpOptions();
    EXPECT_EQ(OpenLogonGate(exp->Secret(), TLogonTarget::Of(exp->Host(), exp->User())), QStringLiteral("копия"));
    exp->SetHost(other);
    try {
        OpenLogonGate(exp->Secret(), TLogonTarget::Of(exp->Host(), exp->User()));
        ADD_FAILURE() << "opened for another server";
    } catch (const EDbError &e) {
        EXPECT_TRUE(e.Message().contains(sealedFor) && e.Message().contains(BackupTarget(other, QStringLiteral("dumper"))))
            << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains(QStringLiteral("копия")));
    }
    SaveTaskScript(id, read.SaveToText(false), false, Admin.get());
    Admin->Commit();
    {
        kvtest::Answering seen;
        TDomain again;
        again.LoadFromText(LoadTaskScript(id, Admin.get()));
        EXPECT_TRUE(again.Options()->ExpOptions()->Pass().isEmpty()) << "not moved to the server named beside it";
        ASSERT_EQ(seen.Messages.size(), 1);
        EXPECT_TRUE(seen.Messages[0].contains(sealedFor)) << seen.Messages[0].toStdString();
    }
    exp->SetPassword(QStringLiteral("новая"));
    EXPECT_EQ(OpenLogonGate(exp->Secret(), TLogonTarget::Of(other, QStringLiteral("dumper"))), QStringLiteral("новая"));
}

TEST_P(ExchangeDbTest, StoredPasswordsOpenInTheirOwnDomainOnly)
{
    const QString a = StoreDomain(Admin.get(), 20001, QStringLiteral("погрузка-А"), QStringLiteral("копия-А"));
    const QString b = StoreDomain(Admin.get(), 20002, QStringLiteral("погрузка-Б"), QStringLiteral("копия-Б"));
    const QString stored = StoredText(*Admin, a);
    EXPECT_FALSE(stored.contains(QStringLiteral("погрузка"))) << "nothing in the clear";
    EXPECT_EQ(stored.count(QStringLiteral("$kvsd1$")), 2);
    EXPECT_EQ(DomainPasswords(*Admin, a), std::make_pair(QStringLiteral("погрузка-А"), QStringLiteral("копия-А")));

    // the same text stores the same bytes: a save without a change writes no version
    TDomain again;
    again.LoadFromText(LoadTaskScript(a, Admin.get()));
    SaveTaskScript(a, again.SaveToText(false), true, Admin.get());
    EXPECT_EQ(StoredText(*Admin, a), stored);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.script where date_history is not null")), 0);

    // a domain's stored passwords planted into another domain open there as nothing
    TOQuery plant(QStringLiteral("update kv.script set script = :S where list_id = :ID"), Admin.get());
    plant.DeclareAndSet(QStringLiteral("S"), otBLOB, stored.toUtf8());
    plant.DeclareAndSet(QStringLiteral("ID"), otInteger, b.toLongLong());
    plant.GetQuery()->Execute();
    Admin->Commit();
    EXPECT_EQ(DomainPasswords(*Admin, b), std::make_pair(QString(), QString()));

    // and the backup password moved into a script log-on of its own domain is not used there either: it is
    // dropped as the domain is read, and the administrator told which element held it
    auto tokenAfter = [&stored](const QString &element) {
        const qsizetype at = stored.indexOf(QStringLiteral("$kvsd1$"), stored.indexOf(element));
        return stored.mid(at, stored.indexOf(QLatin1Char('<'), at) - at);
    };
    QString moved = stored;
    moved.replace(tokenAfter(QStringLiteral("<LoadingOptions>")), tokenAfter(QStringLiteral("<ExpOptions>")));
    TDomain movedDomain;
    {
        kvtest::Answering seen;
        movedDomain.LoadFromText(OpenStoredSecrets(moved, 20001, *Admin));
        ASSERT_EQ(seen.Messages.size(), 1);
        EXPECT_TRUE(seen.Messages[0].contains(QStringLiteral("LoadingOptions.BaseLogon.Pass: Пароль сохранён для входа "
                                                             "резервной копии")))
            << seen.Messages[0].toStdString();
    }
    EXPECT_TRUE(movedDomain.Options()->LoadingOptions()->BaseLogon()->Pass().isEmpty());
    EXPECT_TRUE(movedDomain.Options()->LoadingOptions()->BaseLogon()->Secret().IsEmpty());

    // a changed password leaves the old version without any
    TDomain changed;
    changed.LoadFromText(LoadTaskScript(a, Admin.get()));
    changed.Options()->LoadingOptions()->BaseLogon()->SetPassword(QStringLiteral("новый"));
    SaveTaskScript(a, changed.SaveToText(false), true, Admin.get());
    Admin->Commit();
    const QString history = StoredText(*Admin, a, true);
    EXPECT_TRUE(history.contains(QStringLiteral("<LoadingOptions>")));
    EXPECT_FALSE(history.contains(QStringLiteral("$kvs")));
    EXPECT_EQ(DomainPasswords(*Admin, a).first, QStringLiteral("новый"));
}

TEST_P(ExchangeDbTest, TheServerReleasesADomainsPasswordsToItsUsersAndBackupsToAdministrators)
{
    if (!IsPg())
        GTEST_SKIP() << "a SQLite file is its own boundary: whoever reads it reads its key";
    const QString a = StoreDomain(Admin.get(), 20001, QStringLiteral("погрузка-А"), QStringLiteral("копия-А"));
    const QString b = StoreDomain(Admin.get(), 20002, QStringLiteral("погрузка-Б"), QStringLiteral("копия-Б"));
    CreateUser(QStringLiteral("clerk"), {});
    CreateUser(QStringLiteral("designer"), {QStringLiteral("KV_MODIFY_ROLE")});
    CreateUser(QStringLiteral("chief"), {QStringLiteral("KV_ADMIN_ROLE")});
    // the clerk has a right in domain A, by name; the loading right of domain B goes to a role he lacks
    kvtest::Exec(*Admin, QStringLiteral("insert into kv.privilege (tag_id, name, ptype, domain_tag_id) values "
                                        "(3, '%1', 1, 20001), (3, 'KVF_RNONE', 2, 20002)")
                             .arg(UserName(QStringLiteral("clerk")).toUpper()));
    Admin->Commit();
    const QString none = QStringLiteral("-");
    struct Case {
        QString User;
        std::pair<QString, QString> A, B;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("clerk"), {QStringLiteral("погрузка-А"), none}, {none, none}},
        {QStringLiteral("designer"), {QStringLiteral("погрузка-А"), none}, {QStringLiteral("погрузка-Б"), none}},
        {QStringLiteral("chief"), {QStringLiteral("погрузка-А"), QStringLiteral("копия-А")},
         {QStringLiteral("погрузка-Б"), QStringLiteral("копия-Б")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.User.toStdString());
        TDbSession *s = LogOn(c.User);
        EXPECT_EQ(DomainPasswords(*s, a), c.A);
        EXPECT_EQ(DomainPasswords(*s, b), c.B);
        // the database's own key and the old whole-database function are out of reach
        EXPECT_THROW(kvtest::Exec(*s, QStringLiteral("select seal_key from kv.seal_key")), Exception);
        s->Rollback();
        TDbQuery legacy(s, QStringLiteral("select kv.legacy_seal_key() is null"));
        legacy.Execute();
        EXPECT_EQ(legacy.FieldAsInteger(0), c.User == QLatin1String("chief") ? 0 : 1);
    }

    // a designer who saves the domain keeps the backup password he cannot open, and may not set one
    TDbSession *designer = LogOn(QStringLiteral("designer"));
    TDomain domain;
    domain.LoadFromText(LoadTaskScript(a, designer));
    domain.Options()->SetCaptionSQLText(QStringLiteral("select 'A' as name from kv.dual"));
    SaveTaskScript(a, domain.SaveToText(false), false, designer);
    designer->Commit();
    EXPECT_EQ(DomainPasswords(*Admin, a), std::make_pair(QStringLiteral("погрузка-А"), QStringLiteral("копия-А")));
    domain.Options()->ExpOptions()->SetPassword(QStringLiteral("моя копия"));
    EXPECT_THROW(SaveTaskScript(a, domain.SaveToText(false), false, designer), EConvertError);
    designer->Rollback();
}

TEST_P(ExchangeDbTest, ATaskSessionSealsItsPasswordOnce)
{
    TTaskSession session;
    session.SetLogonUsername(QStringLiteral("report"));
    session.SetLogonDatabase(QStringLiteral("postgresql://db.example/kv"));
    session.SetLogonPassword(QStringLiteral("pw"));
    const QString sealed = session.SealedLogonPassword();
    EXPECT_TRUE(IsSealedPassword(sealed));
    EXPECT_EQ(session.SealedLogonPassword(), sealed); // the same object writes the same text

    TTaskSession read;
    read.SetLogonUsername(QStringLiteral("report"));
    read.SetLogonDatabase(QStringLiteral("postgresql://db.example/kv"));
    read.SetSealedLogonPassword(sealed);
    EXPECT_EQ(read.LogonPassword(), QStringLiteral("pw"));
    EXPECT_EQ(read.SealedLogonPassword(), sealed);
    read.SetLogonPassword(QStringLiteral("new"));
    EXPECT_NE(read.SealedLogonPassword(), sealed);

    // a stored text this user did not open: the task still builds, keeps the text and asks at log-on
    const QString b = StoreDomain(Admin.get(), 20002, QStringLiteral("x"), QString());
    const QString stored = StoredText(*Admin, b);
    const qsizetype at = stored.indexOf(QStringLiteral("$kvsd1$"));
    const QString foreign = stored.mid(at, stored.indexOf(QLatin1Char('<'), at) - at);
    kvtest::Answering answers;
    TTaskSession stranger;
    EXPECT_NO_THROW(stranger.SetSealedLogonPassword(foreign));
    EXPECT_EQ(stranger.LogonPassword(), QString());
    EXPECT_EQ(stranger.SealedLogonPassword(), foreign);
    EXPECT_EQ(answers.Messages.size(), 1);
}

TEST_P(ExchangeDbTest, PasswordsTravelUnderThePassphraseOrNotAtAll)
{
    const QString task = FillSource();
    MakeOther();
    const QString dom = InsertTreeNode(QStringLiteral("Dom"), 1, QString(), Other.get(), 20001, 0, false);
    SaveTaskScript(dom, TDomain().SaveToText(false), false, Other.get());
    Other->Commit();
    const QString loaderLine = QStringLiteral("T: вход ") + Admin->LogonUsername();

    // without a passphrase: no password in the file, and the export says which log-on goes without
    TExportSecrets none;
    const QString bare = Export(task, QString(), none);
    EXPECT_FALSE(TextHoldsPasswords(bare));
    EXPECT_FALSE(TextHoldsExchangePasswords(bare));
    EXPECT_EQ(none.Passwords.Without, QStringList{loaderLine});

    TExportSecrets secrets;
    const QString text = Export(task, QStringLiteral("общая фраза"), secrets);
    EXPECT_TRUE(TextHoldsExchangePasswords(text));
    EXPECT_FALSE(TextHoldsPasswords(text));
    EXPECT_EQ(secrets.Passwords.Carried, 1);
    EXPECT_TRUE(secrets.Passwords.Without.isEmpty());

    // a wrong passphrase: the import goes on without the password, tells so and never throws
    {
        kvtest::Answering answers;
        TImportReport rep;
        TImportQuestions q;
        q.AskPassphrase = [] { return QStringLiteral("не та"); };
        int id = 0;
        EXPECT_NO_THROW(id = ImportTreeItem(text, false, Other.get(), 20001, &rep, q));
        EXPECT_NE(id, 0);
        EXPECT_EQ(rep.Passwords.Without, QStringList{loaderLine});
        EXPECT_EQ(rep.FailedScripts, 1); // the loading script had no password to log on with
        EXPECT_EQ(LoadingPassword(*Other, QString::number(id)), QString());
    }
    // the right one: sealed under the other database's key, so its users and its batch mode open it
    TImportReport rep;
    TImportQuestions q;
    q.AskPassphrase = [] { return QStringLiteral("общая фраза"); };
    const int id = ImportTreeItem(text, false, Other.get(), 20001, &rep, q);
    ASSERT_NE(id, 0);
    EXPECT_EQ(rep.Passwords.Carried, 1);
    EXPECT_TRUE(rep.Passwords.Without.isEmpty());
    EXPECT_EQ(rep.FailedScripts, 0);
    EXPECT_EQ(LoadingPassword(*Other, QString::number(id)), Admin->LogonPassword());
    EXPECT_EQ(CountOn(*Other, QStringLiteral("select count(*) from ex_log")), 1);
}

// The text limit holds for each text of an exchange file: one text past it refuses the whole file, nothing
// of it imported; a file larger than the limit whose texts are each within it imports.
TEST_P(ExchangeDbTest, ATextPastTheTextLimitImportsNothingAndALargeFileOfSmallTextsImports)
{
    TImportQuestions q;
    const QString text = ExportBesideItsDomain(q);
    SetMaxTextSize(1 << 20);
    const qsizetype end = text.lastIndexOf(QStringLiteral("]XML_LIST"));
    ASSERT_GT(end, 0);
    QString large = text;
    large.insert(end, QString(1 << 20, QLatin1Char(' ')));
    kvtest::Answering answers;
    try {
        ImportTreeItem(large, false, Other.get(), 20001, nullptr, q);
        ADD_FAILURE() << "imported";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Текст <T> больше 1 МБ (настройка \"MaxTextMB\"): он не загружен"));
    }
    EXPECT_EQ(CountOn(*Other, QStringLiteral("select count(*) from kv.list")), 1);
    // the same bytes after the last row make the file as large, its texts small
    EXPECT_NE(ImportTreeItem(text + QString(1 << 20, QLatin1Char(' ')), false, Other.get(), 20001, nullptr, q), 0);
    SetMaxTextSize(0);
}

// A file without its row count cannot show a cut between two rows: the person at the window, told it has no end
// mark, is asked first, and nothing is imported when he declines; without anyone to ask (the batch) it loads when
// it ends whole and the report says it carried no count. One that ends inside a row is refused either way.
TEST_P(ExchangeDbTest, AFileWithoutItsRowCountIsAskedAboutAtTheWindowAndLoadsUnattended)
{
    TImportQuestions q;
    const QString text = ExportBesideItsDomain(q);
    const qsizetype count = text.indexOf(QStringLiteral("ROWS["));
    ASSERT_GT(count, 0);
    QString uncounted = text;
    uncounted.remove(count, text.indexOf(QLatin1Char('\n'), count) + 1 - count);
    kvtest::Answering answers;
    QStringList asked;
    q.ConfirmUnmarkedFile = [&](const QString &m) {
        asked << m;
        return false;
    };
    EXPECT_EQ(ImportTreeItem(uncounted, false, Other.get(), 20001, nullptr, q), 0);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("нет метки конца"))) << asked[0].toStdString();
    EXPECT_EQ(CountOn(*Other, QStringLiteral("select count(*) from kv.list")), 1);
    // cut inside the last row: refused before anyone is asked
    asked.clear();
    const QString cut = uncounted.left(uncounted.lastIndexOf(QStringLiteral("[LIST]")) + 3);
    EXPECT_THROW(ImportTreeItem(cut, false, Other.get(), 20001, nullptr, q), EConvertError);
    EXPECT_TRUE(asked.isEmpty());
    q.ConfirmUnmarkedFile = [&](const QString &) { return true; };
    const int id = ImportTreeItem(uncounted, false, Other.get(), 20001, nullptr, q);
    EXPECT_NE(id, 0);
    EXPECT_GT(CountOn(*Other, QStringLiteral("select count(*) from kv.list")), 1);
    // unattended: loaded, and the report tells
    TImportReport unattended;
    q.ConfirmUnmarkedFile = nullptr;
    EXPECT_EQ(ImportTreeItem(uncounted, false, Other.get(), 20001, &unattended, q), id);
    EXPECT_TRUE(unattended.Uncounted);
    EXPECT_THROW(ImportTreeItem(cut, false, Other.get(), 20001, nullptr, q), EConvertError);
    // a file that carries its count is not asked about
    asked.clear();
    q.ConfirmUnmarkedFile = [&](const QString &m) {
        asked << m;
        return false;
    };
    TImportReport counted;
    ImportTreeItem(text, false, Other.get(), 20001, &counted, q);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(counted.Uncounted);
}

TEST_P(ExchangeDbTest, SilentImportIntoItsOwnDomainAndAgain)
{
    TImportQuestions q;
    const QString text = ExportBesideItsDomain(q);

    // not its domain: refused, nothing written
    {
        kvtest::Answering answers;
        EXPECT_EQ(ImportTreeItem(text, false, Other.get(), 20002, nullptr, q), 0);
        EXPECT_EQ(CountOn(*Other, QStringLiteral("select count(*) from kv.list")), 1);
    }
    TImportReport rep;
    const int id = ImportTreeItem(text, false, Other.get(), 20001, &rep, q);
    ASSERT_NE(id, 0);
    EXPECT_TRUE(rep.Succeeded());
    // the folders are made again above the task, with their tags and sort numbers
    TDbQuery rows(Other.get(), QStringLiteral("select l.name, l.tag_id, l.sort_num, p.name from kv.list l "
                                              "left join kv.list p on p.id = l.fk_id order by l.ftype, l.tag_id"));
    rows.Execute();
    QStringList got;
    for (; !rows.Eof(); rows.Next())
        got << QStringLiteral("%1|%2|%3|%4").arg(rows.FieldAsString(0), rows.FieldAsString(1), rows.FieldAsString(2),
                                                 rows.FieldAsString(3));
    EXPECT_EQ(got, (QStringList{QStringLiteral("Dom|20001|1|"), QStringLiteral("F|1|5|Dom"), QStringLiteral("G|2|1|F"),
                                QStringLiteral("T|3|1|G")}));
    EXPECT_EQ(CountOn(*Other, QStringLiteral("select id from kv.list where ftype = 3")), id);
    EXPECT_EQ(CountOn(*Other, QStringLiteral("select count(*) from kv.privilege where tag_id = 3 and domain_tag_id = 20001")),
              1);
    EXPECT_EQ(CountOn(*Other, QStringLiteral("select count(*) from ex_log")), 1);

    // again: the same row, no new rows or rights; the loading script runs again
    TImportReport again;
    EXPECT_EQ(ImportTreeItem(text, false, Other.get(), 20001, &again, q), id);
    EXPECT_EQ(CountOn(*Other, QStringLiteral("select count(*) from kv.list")), 4);
    EXPECT_EQ(CountOn(*Other, QStringLiteral("select count(*) from kv.privilege")), 1);
    EXPECT_EQ(CountOn(*Other, QStringLiteral("select count(*) from ex_log")), 2);
}

TEST_P(ExchangeDbTest, ReplaceOrChooseAFolderOfAnotherDomain)
{
    const QString task = FillSource();
    TExportSecrets secrets;
    const QString text = Export(task, QStringLiteral("p"), secrets);
    const QString other = InsertTreeNode(QStringLiteral("Other"), 1, QString(), Admin.get(), 20002, 0, false);
    const QString folder = InsertTreeNode(QStringLiteral("H"), 2, other, Admin.get(), 1, 20002, false);
    kvtest::Exec(*Admin, QStringLiteral("create table if not exists ex_log (n integer)"));
    Admin->Commit();

    TImportQuestions q;
    q.AskPassphrase = [] { return QStringLiteral("p"); };
    int excluded = -1;
    q.AskReplace = [](const QString &) { return 2; };
    q.ChooseFolder = [&](int exclude) {
        excluded = exclude;
        return folder;
    };
    TImportReport rep;
    const int placed = ImportTreeItem(text, true, Admin.get(), 0, &rep, q);
    ASSERT_NE(placed, 0);
    EXPECT_EQ(excluded, 20001); // the task's own domain is left out of the choice
    EXPECT_EQ(CountOn(*Admin, QStringLiteral("select fk_id from kv.list where id = %1").arg(placed)), folder.toLongLong());
    // the rights of the file go to the chosen domain
    EXPECT_EQ(CountOn(*Admin, QStringLiteral("select count(*) from kv.privilege where tag_id = 3 and domain_tag_id = 20002")),
              1);
    EXPECT_EQ(CountOn(*Admin, QStringLiteral("select count(*) from kv.privilege where domain_tag_id = 0")), 0);
    EXPECT_EQ(LoadingPassword(*Admin, QString::number(placed)), Admin->LogonPassword());

    // replace: the existing row takes the file's text
    SaveTaskScript(task, QStringLiteral("изменено"), false, Admin.get());
    Admin->Commit();
    q.AskReplace = [](const QString &) { return 1; };
    EXPECT_EQ(ImportTreeItem(text, true, Admin.get(), 0, nullptr, q), task.toInt());
    EXPECT_NE(LoadTaskScript(task, Admin.get()), QStringLiteral("изменено"));
    // cancel: nothing
    q.AskReplace = [](const QString &) { return 0; };
    EXPECT_EQ(ImportTreeItem(text, true, Admin.get(), 0, nullptr, q), 0);
}

// Every text a user may write spelling any marker of the task text or the exchange file, or the escape that
// keeps them apart, comes back whole: saved and loaded (a task's captions, objects and options, a domain's
// caption statement, a folder's note) and exported and imported with its domain (folder names and notes,
// the task's rows inside its text, the domain's text); no row is lost, made up or moved.
TEST_P(ExchangeDbTest, TextsSpellingMarkersComeBackWholeThroughSaveAndExchange)
{
    const std::vector<QString> texts = kvtest::MarkerTexts();
    const QString all = texts.front() + texts.back() + texts[7];
    const int n = int(texts.size());

    const QString dom = InsertTreeNode(QStringLiteral("Область ]NAME_LIST"), 1, QString(), Admin.get(), 20001, 0, false);
    TDomain domain;
    domain.Options()->SetCaptionSQLText(all);
    SaveTaskScript(dom, domain.SaveToText(false), false, Admin.get());
    TTask task;
    task.Options()->SetRegSaveName(all);
    TSQLScriptItem *script = task.Options()->LoadingOptions()->SQLScripts()->Add();
    script->SetScript(QStringLiteral("select 1 -- ]XML\n") + all);
    script->SetEnabled(false); // kept, not run by the import
    for (int i = 0; i < n; ++i) {
        TTaskCollectionObject *row = task.Objects()->Add();
        row->SetID(i + 1);
        row->SetTypeCode(obtDataSet);
        row->SetXML(QStringLiteral("<TTaskDataSet>\n\t<SQL>%1</SQL>\n</TTaskDataSet>").arg(texts[i]));
        row->SetCaption(texts[n - 1 - i]);
    }
    const QString taskId = InsertTreeNode(texts.back(), 3, dom, Admin.get(), 5000, 20001, false);
    SaveTaskScript(taskId, task.SaveToText(false), false, Admin.get());
    std::vector<QString> folders;
    for (int i = 0; i < n; ++i) {
        folders.push_back(InsertTreeNode(texts[i], 2, dom, Admin.get(), i + 1, 20001, false));
        SaveTaskScript(folders.back(), texts[n - 1 - i], false, Admin.get());
    }
    Admin->Commit();

    const auto sameTask = [&](TDbSession &s, const QString &id) {
        TTask back;
        back.LoadFromText(LoadTaskScript(id, &s));
        ASSERT_EQ(back.Objects()->Count(), n);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(back.Objects()->GetItem(i)->XML(), task.Objects()->GetItem(i)->XML()) << i;
            EXPECT_EQ(back.Objects()->GetItem(i)->Caption(), task.Objects()->GetItem(i)->Caption()) << i;
        }
        EXPECT_EQ(back.Options()->RegSaveName(), all);
        ASSERT_EQ(back.Options()->LoadingOptions()->SQLScripts()->Count(), 1);
        EXPECT_EQ(back.Options()->LoadingOptions()->SQLScripts()->GetItem(0)->Script(), script->Script());
        // the next save stores what was read
        EXPECT_EQ(back.SaveToText(false), task.SaveToText(false));
    };
    const auto sameDomain = [&](TDbSession &s, const QString &id) {
        TDomain back;
        back.LoadFromText(LoadTaskScript(id, &s));
        EXPECT_EQ(back.Options()->CaptionSQLText(), all);
    };
    // each folder: its name, its note, its place, as "name|note|parent's tag"
    const auto tree = [&](TDbSession &s) {
        TDbQuery q(&s, QStringLiteral("select l.tag_id, l.name, p.tag_id from kv.list l left join kv.list p on p.id = "
                                      "l.fk_id where l.ftype = 2 order by l.tag_id"));
        q.Execute();
        std::vector<std::pair<QString, QString>> rows;
        for (; !q.Eof(); q.Next())
            rows.emplace_back(q.FieldAsString(0), q.FieldAsString(1) + u'|' + q.FieldAsString(2));
        QStringList out;
        for (const auto &[tag, rest] : rows) {
            TDbQuery id(&s, QStringLiteral("select id from kv.list where ftype = 2 and tag_id = %1").arg(tag));
            id.Execute();
            out << rest + u'|' + LoadTaskScript(id.FieldAsString(0), &s);
        }
        return out;
    };
    QStringList expected;
    for (int i = 0; i < n; ++i)
        expected << texts[i] + QStringLiteral("|20001|") + texts[n - 1 - i];

    // save -> load
    sameTask(*Admin, taskId);
    sameDomain(*Admin, dom);
    EXPECT_EQ(tree(*Admin), expected);

    // export -> import into another database
    TExportSecrets secrets;
    const QString text = Export(dom, QString(), secrets);
    MakeOther();
    TImportReport rep;
    const int imported = ImportTreeItem(text, false, Other.get(), 0, &rep);
    ASSERT_NE(imported, 0);
    EXPECT_TRUE(rep.Succeeded());
    EXPECT_EQ(CountOn(*Other, QStringLiteral("select count(*) from kv.list")), n + 2);
    EXPECT_EQ(CountOn(*Other, QStringLiteral("select count(*) from kv.list where ftype = 3 and fk_id = %1").arg(imported)), 1);
    {
        TDbQuery q(Other.get(), QStringLiteral("select id, name from kv.list where ftype = 3"));
        q.Execute();
        EXPECT_EQ(q.FieldAsString(1), texts.back());
        sameTask(*Other, q.FieldAsString(0));
        TDbQuery d(Other.get(), QStringLiteral("select name from kv.list where ftype = 1"));
        d.Execute();
        EXPECT_EQ(d.FieldAsString(0), QStringLiteral("Область ]NAME_LIST"));
    }
    sameDomain(*Other, QString::number(imported));
    EXPECT_EQ(tree(*Other), expected);
}

} // namespace

KV_DB_TEST_ENGINES(ExchangeDbTest);
