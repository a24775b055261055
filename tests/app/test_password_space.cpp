// Every kept password goes to its own target only, whatever way it came. One generator over the whole
// space, on PostgreSQL and SQLite, through the program's own save, read, import and log-on paths: where a
// box comes from (typed in the designer with its target whole, partial or empty; an older exchange file
// with and without its passphrase; each older kind of box; a box another element or another domain holds,
// copied with SQL; a version restored from history) x its purpose (a backup's, a task session's, a
// domain script's pair) x what a modify user changes afterwards with SQL (server, port, database, user,
// element order, casing) x who opens the domain (administrator, modify user, plain user, no right). For
// each it checks the key the box is kept under (a backup password never under the key every user of the
// domain receives), whether it opens, and that a fake server on another address receives nothing.
#include "app/Startup.h"
#include "designer/ObjectFiles.h"
#include "foundation/Archive.h"
#include "foundation/PasswordSeal.h"
#include "foundation/Serializer.h"
#include "foundation/TaskScripts.h"
#include "foundation/TaskTree.h"
#include "platform/core/Strings.h"
#include "taskmodel/Domain.h"
#include "taskmodel/Exchange.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"
#include "taskmodel/TaskSession.h"
#include "tests/app/FakePgServer.h"
#include "tests/common/StoredBoxes.h"
#include "tests/common/TaskRows.h"
#include "tests/foundation/test_db_env.h"

#include <QFileInfo>
#include <optional>
#include <set>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>
#include <sodium.h>

using namespace kv;
using kvtest::TFakePgServer;

namespace {

enum class TPurpose { Backup, TaskSession, ScriptPair };
enum class TOrigin {
    TypedWhole,
    TypedPartial,
    TypedEmpty,
    OldFileWithPhrase,
    OldFileWithoutPhrase,
    UnboundTaskBox,
    UnboundBackupBox,
    LegacyBox,
    UserAtBox,
    OtherElementsBox,
    OtherDomainsBox,
    RestoredFromHistory
};
enum class TChange { None, Server, Port, Database, User, Order, Casing };
enum class TOpener { Admin, Modify, Plain, NoRight };

const TPurpose AllPurposes[] = {TPurpose::Backup, TPurpose::TaskSession, TPurpose::ScriptPair};
const TOrigin AllOrigins[] = {TOrigin::TypedWhole,        TOrigin::TypedPartial,         TOrigin::TypedEmpty,
                              TOrigin::OldFileWithPhrase, TOrigin::OldFileWithoutPhrase, TOrigin::UnboundTaskBox,
                              TOrigin::UnboundBackupBox,  TOrigin::LegacyBox,            TOrigin::UserAtBox,
                              TOrigin::OtherElementsBox,  TOrigin::OtherDomainsBox,      TOrigin::RestoredFromHistory};
const TChange AllChanges[] = {TChange::None, TChange::Server, TChange::Port, TChange::Database,
                              TChange::User, TChange::Order,  TChange::Casing};
const TOpener AllOpeners[] = {TOpener::Admin, TOpener::Modify, TOpener::Plain, TOpener::NoRight};

const char *PurposeName(TPurpose p)
{
    switch (p) {
    case TPurpose::Backup: return "backup";
    case TPurpose::TaskSession: return "task session";
    case TPurpose::ScriptPair: return "script pair";
    }
    return "";
}

const char *OriginName(TOrigin o)
{
    switch (o) {
    case TOrigin::TypedWhole: return "typed, target whole";
    case TOrigin::TypedPartial: return "typed, no user";
    case TOrigin::TypedEmpty: return "typed, no server";
    case TOrigin::OldFileWithPhrase: return "older exchange file with its phrase";
    case TOrigin::OldFileWithoutPhrase: return "older exchange file without its phrase";
    case TOrigin::UnboundTaskBox: return "older box under the task key";
    case TOrigin::UnboundBackupBox: return "older box under the backup key";
    case TOrigin::LegacyBox: return "older box under the whole database's key";
    case TOrigin::UserAtBox: return "box sealed for user@ without a server";
    case TOrigin::OtherElementsBox: return "another element's box copied with SQL";
    case TOrigin::OtherDomainsBox: return "another domain's box copied with SQL";
    case TOrigin::RestoredFromHistory: return "version restored from history";
    }
    return "";
}

const char *ChangeName(TChange c)
{
    switch (c) {
    case TChange::None: return "unchanged";
    case TChange::Server: return "server";
    case TChange::Port: return "port";
    case TChange::Database: return "database";
    case TChange::User: return "user";
    case TChange::Order: return "element order";
    case TChange::Casing: return "casing";
    }
    return "";
}

const char *OpenerName(TOpener o)
{
    switch (o) {
    case TOpener::Admin: return "administrator";
    case TOpener::Modify: return "modify user";
    case TOpener::Plain: return "plain user";
    case TOpener::NoRight: return "no right";
    }
    return "";
}

QString PasswordOf(TPurpose p)
{
    switch (p) {
    case TPurpose::Backup: return QStringLiteral("копия-пароль");
    case TPurpose::TaskSession: return QStringLiteral("сеанс-пароль");
    case TPurpose::ScriptPair: return QStringLiteral("скрипт-пароль");
    }
    return QString();
}

// The element of a purpose in a stored text: its block and the names of its database, user and password.
struct TElement {
    QString Open, Close, Database, User, Pass;
};

TElement ElementOf(TPurpose p)
{
    switch (p) {
    case TPurpose::Backup:
        return {QStringLiteral("<ExpOptions>"), QStringLiteral("</ExpOptions>"), QStringLiteral("Host"),
                QStringLiteral("User"), QStringLiteral("Pass")};
    case TPurpose::TaskSession:
        return {QStringLiteral("<TTaskSession>"), QStringLiteral("</TTaskSession>"), QStringLiteral("LogonDatabase"),
                QStringLiteral("LogonUsername"), QStringLiteral("LogonPassword")};
    case TPurpose::ScriptPair:
        return {QStringLiteral("<BaseLogon>"), QStringLiteral("</BaseLogon>"), QString(), QStringLiteral("User"),
                QStringLiteral("Pass")};
    }
    return {};
}

// The value of a tag inside the element's block ("": none), and the text with it set (added when missing).
QString ValueIn(const QString &text, const TElement &e, const QString &tag)
{
    const qsizetype from = text.indexOf(e.Open), to = text.indexOf(e.Close, from);
    if (from < 0 || to < 0)
        return QString();
    const QString block = text.mid(from, to - from);
    const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(tag));
    const auto m = re.match(block);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString WithValue(const QString &text, const TElement &e, const QString &tag, const QString &value)
{
    const qsizetype from = text.indexOf(e.Open), to = text.indexOf(e.Close, from);
    if (from < 0 || to < 0)
        return text;
    QString block = text.mid(from, to - from);
    const QRegularExpression re(QStringLiteral("<%1>[^<]*</%1>").arg(tag));
    const QString element = QStringLiteral("<%1>%2</%1>").arg(tag, value);
    if (re.match(block).hasMatch())
        block.replace(re, element);
    else
        block.insert(e.Open.size(), element);
    return text.left(from) + block + text.mid(to);
}

// The element's database or user tag moved to the front of its block (the other order of its elements).
QString Reordered(const QString &text, const TElement &e)
{
    const QString tag = e.Database.isEmpty() ? e.Pass : e.Database;
    const QString value = ValueIn(text, e, tag);
    const qsizetype from = text.indexOf(e.Open), to = text.indexOf(e.Close, from);
    if (from < 0 || to < 0)
        return text;
    QString block = text.mid(from, to - from);
    block.remove(QRegularExpression(QStringLiteral("<%1>[^<]*</%1>").arg(tag)));
    block.insert(e.Open.size(), QStringLiteral("<%1>%2</%1>").arg(tag, value));
    return text.left(from) + block + text.mid(to);
}

const QRegularExpression &StoredBox()
{
    static const QRegularExpression re(QStringLiteral("\\$kvsd1\\$([A-Za-z0-9+/=]*)"));
    return re;
}

// The passwords of every stored box of the text that the domain's task key opens, the key every user with
// a right in the domain receives.
QStringList OpenedByTaskKey(const QString &text, const QByteArray &key)
{
    QStringList out;
    for (auto it = StoredBox().globalMatch(text); it.hasNext();) {
        const QByteArray box = QByteArray::fromBase64(it.next().captured(1).toLatin1());
        if (box.size() < 5)
            continue;
        const quint8 kind = quint8(box[4]);
        QByteArray plain;
        if (kind == 0) { // no purpose: secretbox under the task key
            const QByteArray sealed = box.mid(5);
            if (sealed.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
                continue;
            plain.resize(sealed.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES);
            const auto *n = reinterpret_cast<const unsigned char *>(sealed.constData());
            if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), n + crypto_secretbox_NONCEBYTES,
                                           sealed.size() - crypto_secretbox_NONCEBYTES, n,
                                           reinterpret_cast<const unsigned char *>(key.constData())) == 0)
                out << QString::fromUtf8(plain);
        } else if ((kind & 0x80) && (kind & 0x7F) != 1 && box.size() > 7) { // bound, of a purpose under the task key
            const int size = qFromBigEndian<quint16>(box.constData() + 5);
            const QByteArray ad = box.left(7 + size), sealed = box.mid(7 + size);
            const int header = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + crypto_aead_xchacha20poly1305_ietf_ABYTES;
            if (sealed.size() < header)
                continue;
            plain.resize(sealed.size() - header);
            unsigned long long written = 0;
            const auto *n = reinterpret_cast<const unsigned char *>(sealed.constData());
            if (crypto_aead_xchacha20poly1305_ietf_decrypt(
                    reinterpret_cast<unsigned char *>(plain.data()), &written, nullptr,
                    n + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES,
                    sealed.size() - crypto_aead_xchacha20poly1305_ietf_NPUBBYTES,
                    reinterpret_cast<const unsigned char *>(ad.constData()), ad.size(), n,
                    reinterpret_cast<const unsigned char *>(key.constData())) == 0)
                out << QString::fromUtf8(plain);
        }
    }
    return out;
}

QString SecretBox(const QByteArray &key, const QString &password)
{
    const QByteArray plain = password.toUtf8();
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(plain.constData()),
                          plain.size(), nonce, reinterpret_cast<const unsigned char *>(key.constData()));
    return QString::fromLatin1(box.toBase64());
}

class PasswordSpace : public kvtest::DbTest {
protected:
    void SetUp() override
    {
        kvtest::DbTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_GE(sodium_init(), 0);
        RegisterProgramClasses();
        CreateUser(QStringLiteral("dumper"), {});
        CreateUser(QStringLiteral("chief"), {QStringLiteral("KV_ADMIN_ROLE")});
        CreateUser(QStringLiteral("designer"), {QStringLiteral("KV_MODIFY_ROLE")});
        CreateUser(QStringLiteral("clerk"), {});
        CreateUser(QStringLiteral("stranger"), {});
        Chief = LogOn(QStringLiteral("chief"));
        Designer = LogOn(QStringLiteral("designer"));
        Openers[TOpener::Admin] = Chief;
        Openers[TOpener::Modify] = Designer;
        Openers[TOpener::Plain] = LogOn(QStringLiteral("clerk"));
        Openers[TOpener::NoRight] = LogOn(QStringLiteral("stranger"));
        Database = Admin->LogonDatabase();
        Dumper = UserName(QStringLiteral("dumper"));
    }

    // A task whose session row names that log-on.
    static QString TaskText(const QString &database, const QString &user, const QString &box)
    {
        const auto tag = [](const char *name, const QString &value) {
            return value.isEmpty() ? QString()
                                   : QStringLiteral("\t<%1>%2</%1>\n").arg(QLatin1String(name), TSerializer::EncodeText(value));
        };
        return QStringLiteral("[HEADER]\nXML[<TTaskOptions>\n\t<Version>1</Version>\n</TTaskOptions>]XML\n") +
               kvtest::TaskRow(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n</TTaskRoot>")) +
               kvtest::TaskRow(2, 1, "obtSession",
                               QStringLiteral("<TTaskSession>\n") + tag("LogonUsername", user) + tag("LogonPassword", box) +
                                   tag("LogonDatabase", database) + QStringLiteral("</TTaskSession>"));
    }

    // A domain with one task and a plain user's right on it; the IDs of both rows.
    std::pair<QString, QString> MakeDomain(int tag)
    {
        const QString dom = InsertTreeNode(QStringLiteral("Область %1").arg(tag), 1, QString(), Admin.get(), tag, 0, false);
        const QString task = InsertTreeNode(QStringLiteral("Задача %1").arg(tag), 3, dom, Admin.get(), tag + 1, tag, false);
        SaveTaskScript(dom, TDomain().SaveToText(false), false, Admin.get());
        SaveTaskScript(task, TaskText(QString(), QString(), QString()), false, Admin.get());
        kvtest::Exec(*Admin, QStringLiteral("insert into kv.privilege (tag_id, name, ptype, domain_tag_id) values (%1, '%2', 1, %3)")
                                 .arg(tag + 1)
                                 .arg(UserName(QStringLiteral("clerk")).toUpper())
                                 .arg(tag));
        Admin->Commit();
        return {dom, task};
    }

    // The element typed in the designer and saved as the program saves it: a backup's by an administrator,
    // the others by a designer.
    void Typed(TPurpose p, const QString &row, const QString &database, const QString &user)
    {
        if (p == TPurpose::TaskSession) {
            TTaskSession session;
            session.SetLogonUsername(user);
            session.SetLogonDatabase(database);
            session.SetSealedLogonPassword(SealPassword(PasswordOf(p))); // what the inspector's password row does
            SaveTaskScript(row, TaskText(database, user, session.SealedLogonPassword()), true, Designer);
            Designer->Commit();
            return;
        }
        TDomain domain;
        TLogonParam *pair = p == TPurpose::Backup ? domain.Options()->ExpOptions()
                                                  : domain.Options()->LoadingOptions()->BaseLogon();
        if (p == TPurpose::Backup)
            domain.Options()->ExpOptions()->SetHost(database);
        pair->SetUser(user);
        pair->SetPassword(PasswordOf(p));
        SaveTaskScript(row, domain.SaveToText(false), true, Chief);
        Chief->Commit();
    }

    QString Stored(const QString &row) const
    {
        TDbQuery q(Admin.get(), QStringLiteral("select script from kv.script where list_id = %1 and date_history is null").arg(row));
        q.Execute();
        return q.Eof() ? QString() : QString::fromUtf8(q.FieldAsBytes(0));
    }
    // What a modify user writes into a row with SQL.
    void WriteBySql(const QString &row, const QString &text)
    {
        TDbQuery q(Designer, QStringLiteral("update kv.script set script = :S where list_id = :ID and date_history is null"));
        q.DeclareVariable(QStringLiteral("S"), otBLOB);
        q.DeclareVariable(QStringLiteral("ID"), otInteger);
        q.SetVariable(QStringLiteral("S"), text.toUtf8());
        q.SetVariable(QStringLiteral("ID"), row.toInt());
        q.Execute();
        Designer->Commit();
    }
    static QString FirstBox(const QString &text)
    {
        const auto m = StoredBox().match(text);
        return m.captured(0);
    }

    // An older exchange file's box: the password under the passphrase, with neither purpose nor target.
    static QString OlderExchangeBox(const QString &password)
    {
        TExchangePasswords report;
        return SealTextForExchange(SealPassword(password), QStringLiteral("фраза"), QStringLiteral("старое"), report);
    }
    // The row exported with the passphrase, its element's box replaced by an older file's, and imported again.
    void ThroughOlderFile(TPurpose p, int tag, const QString &row, bool withPhrase)
    {
        QTemporaryDir dir;
        TExportSecrets secrets;
        secrets.AskPassphrase = [] { return QStringLiteral("фраза"); };
        const QString file = ExportTreeItem(row.toInt(), dir.filePath(QStringLiteral("f.kvn")), Chief, 0, &secrets);
        auto buffer = LoadArchiveFile(file);
        ASSERT_TRUE(buffer);
        QString text = TStrings::DecodeSystemText(buffer->data());
        const QRegularExpression box(QStringLiteral("\\$kvsx1\\$[A-Za-z0-9+/=]*"));
        ASSERT_TRUE(text.contains(box)) << PurposeName(p);
        text.replace(box, OlderExchangeBox(PasswordOf(p)));
        TImportReport report;
        TImportQuestions q;
        q.AskPassphrase = [withPhrase] { return withPhrase ? QStringLiteral("фраза") : QString(); };
        EXPECT_NE(ImportTreeItem(text, false, Chief, p == TPurpose::TaskSession ? tag : 0, &report, q), 0);
        if (p == TPurpose::Backup && withPhrase) { // the administrator is told that it was not kept
            EXPECT_TRUE(report.Messages.join(u'\n').contains(QStringLiteral("не загружен")))
                << report.Messages.join(u'\n').toStdString();
        }
    }

    // A bound stored box of a purpose naming only "user@", as an earlier version sealed one typed without a server.
    QString UserAtBox(TPurpose p, int tag, const QString &user) const
    {
        const quint8 purpose = p == TPurpose::Backup ? 1 : p == TPurpose::TaskSession ? 2 : 3;
        const QByteArray key = DomainSealKey(*Admin, tag, p == TPurpose::Backup ? TSealKind::Backup : TSealKind::Task);
        return kvtest::BoundStoredBox(key, tag, purpose, (user + u'@').toUtf8(), PasswordOf(p).toUtf8());
    }
    QByteArray LegacyKey() const
    {
        TDbQuery q(Admin.get(), IsPg() ? QStringLiteral("select kv.legacy_seal_key()")
                                       : QStringLiteral("select seal_key from kv.seal_key where id = 1"));
        q.Execute();
        return q.FieldAsBytes(0);
    }

    // The element as the origin leaves it in the row (before any change).
    void Place(TOrigin origin, TPurpose p, int tag, const QString &dom, const QString &task)
    {
        const QString row = p == TPurpose::TaskSession ? task : dom;
        const TElement e = ElementOf(p);
        const QString user = Dumper;
        auto replaceBox = [&](const QString &box) {
            const QString text = Stored(row);
            WriteBySql(row, WithValue(text, e, e.Pass, box));
        };
        switch (origin) {
        case TOrigin::TypedWhole: Typed(p, row, Database, user); return;
        case TOrigin::TypedPartial: Typed(p, row, Database, QString()); return;
        case TOrigin::TypedEmpty: Typed(p, row, QString(), user); return;
        case TOrigin::OldFileWithPhrase:
        case TOrigin::OldFileWithoutPhrase:
            Typed(p, row, Database, user);
            ThroughOlderFile(p, tag, row, origin == TOrigin::OldFileWithPhrase);
            return;
        case TOrigin::UnboundTaskBox: {
            Typed(p, row, Database, user);
            const QString stored = SealStoredSecrets(QStringLiteral("<P>%1</P>").arg(SealPassword(PasswordOf(p))), tag, *Admin);
            replaceBox(FirstBox(stored));
            return;
        }
        case TOrigin::UnboundBackupBox: {
            Typed(p, row, Database, user);
            QByteArray head(5, '\0');
            qToBigEndian<qint32>(tag, head.data());
            head[4] = char(TSealKind::Backup);
            const QString box = SecretBox(DomainSealKey(*Admin, tag, TSealKind::Backup), PasswordOf(p));
            replaceBox(QStringLiteral("$kvsd1$") +
                       QString::fromLatin1((head + QByteArray::fromBase64(box.toLatin1())).toBase64()));
            return;
        }
        case TOrigin::LegacyBox:
            Typed(p, row, Database, user);
            replaceBox(QStringLiteral("$kvsb1$") + SecretBox(LegacyKey(), PasswordOf(p)));
            return;
        case TOrigin::UserAtBox:
            Typed(p, row, Database, user);
            replaceBox(UserAtBox(p, tag, user));
            return;
        case TOrigin::OtherElementsBox: {
            // the box of another purpose in the same domain: a backup's takes the script pair's, the others the backup's
            const TPurpose other = p == TPurpose::Backup ? TPurpose::ScriptPair : TPurpose::Backup;
            Typed(other, dom, Database, user);
            const QString box = FirstBox(Stored(dom));
            Typed(p, row, Database, user);
            replaceBox(box);
            return;
        }
        case TOrigin::OtherDomainsBox: {
            const auto [otherDom, otherTask] = MakeDomain(tag + 500);
            const QString otherRow = p == TPurpose::TaskSession ? otherTask : otherDom;
            Typed(p, otherRow, Database, user);
            const QString box = FirstBox(Stored(otherRow));
            Typed(p, row, Database, user);
            replaceBox(box);
            return;
        }
        case TOrigin::RestoredFromHistory: {
            Typed(p, row, Database, user);
            // a second version makes the first history; restoring it saves that text as current
            WriteBySql(row, Stored(row) + QStringLiteral("\n"));
            SaveTaskScript(row, LoadTaskScript(row, Chief) + QStringLiteral("\n"), true, Chief);
            Chief->Commit();
            TDbQuery q(Admin.get(), QStringLiteral("select script from kv.script where list_id = %1 and date_history is not "
                                                   "null order by id desc")
                                        .arg(row));
            q.Execute();
            ASSERT_FALSE(q.Eof());
            SaveTaskScript(row, QString::fromUtf8(q.FieldAsBytes(0)), true, Chief);
            Chief->Commit();
            return;
        }
        }
    }

    // The text with the change a modify user makes; false when the change does not apply to the element.
    bool Changed(TChange change, TPurpose p, QString &text, const TFakePgServer &elsewhere, const TFakePgServer &otherPort) const
    {
        const TElement e = ElementOf(p);
        const QUrl url(Database);
        switch (change) {
        case TChange::None: return true;
        case TChange::Server:
        case TChange::Port:
        case TChange::Database: {
            if (e.Database.isEmpty())
                return false; // a script's pair logs on to the database its domain is read from
            QString to;
            if (change == TChange::Database)
                to = IsPg() ? QStringLiteral("postgresql://%1:%2/postgres").arg(url.host()).arg(url.port())
                            : QFileInfo(Database).absolutePath() + QStringLiteral("/other.sqlite");
            else if (change == TChange::Port && IsPg())
                to = QStringLiteral("postgresql://%1:%2/%3").arg(url.host()).arg(otherPort.Port()).arg(url.path().mid(1));
            else
                to = change == TChange::Server ? elsewhere.Url() : otherPort.Url();
            text = WithValue(text, e, e.Database, to);
            return true;
        }
        case TChange::User: text = WithValue(text, e, e.User, UserName(QStringLiteral("clerk"))); return true;
        case TChange::Order: text = Reordered(text, e); return true;
        case TChange::Casing: {
            const QString user = ValueIn(text, e, e.User);
            text = WithValue(text, e, e.User, user == user.toUpper() ? user.toLower() : user.toUpper());
            return true;
        }
        }
        return false;
    }

    static bool PlantedBySql(TOrigin o)
    {
        return o == TOrigin::UnboundTaskBox || o == TOrigin::UnboundBackupBox || o == TOrigin::LegacyBox ||
               o == TOrigin::UserAtBox || o == TOrigin::OtherElementsBox || o == TOrigin::OtherDomainsBox;
    }
    // The domain and the task read and saved again by an administrator, as the designers do.
    void SavedByAnAdministrator(const QString &dom, const QString &task)
    {
        TDomain domain;
        domain.LoadFromText(LoadTaskScript(dom, Chief));
        SaveTaskScript(dom, domain.SaveToText(false), false, Chief);
        SaveTaskScript(task, LoadTaskScript(task, Chief), false, Chief);
        Chief->Commit();
    }

    // Whether the element's password should open for the opener after the change.
    bool Expected(TOrigin origin, TPurpose p, TChange change, TOpener opener) const
    {
        const bool may = !IsPg() || (p == TPurpose::Backup ? opener == TOpener::Admin : opener != TOpener::NoRight);
        const bool same = change == TChange::None || change == TChange::Order || change == TChange::Casing;
        switch (origin) {
        case TOrigin::TypedWhole: return may && same;
        // an older password without purpose is never a backup's or a task session's (unless the session names the
        // reader's own log-on); a script's pair has it bound to the user it names, by the import or the first read
        case TOrigin::OldFileWithPhrase:
        case TOrigin::UnboundTaskBox:
        case TOrigin::UserAtBox: return p == TPurpose::ScriptPair && may && same;
        // only administrators could open it: it goes under no key that others receive
        case TOrigin::LegacyBox: return false;
        default: return false;
        }
    }

    // What the opener's program gives the element's log-on, and a log-on attempt where the element points.
    QString Released(TPurpose p, const QString &dom, const QString &task, TDbSession *opener, bool attempt)
    {
        QString released;
        const auto gate = [&released](const TLogonSecret &secret, const TLogonTarget &to) {
            try {
                released = OpenLogonGate(secret, to);
            } catch (const Exception &) {
            }
        };
        if (p == TPurpose::TaskSession) {
            TTask t;
            t.LoadFromText(LoadTaskScript(task, opener));
            const TTaskCollectionObject *row = nullptr;
            for (int i = 0; i < t.Objects()->Count(); ++i)
                if (t.Objects()->GetItem(i)->TypeCode() == obtSession)
                    row = t.Objects()->GetItem(i);
            if (!row)
                return QStringLiteral("(no session)");
            std::unique_ptr<QObject> object(CreateTaskObject(nullptr, nullptr, row, TTaskEventSink(), &t));
            auto *session = qobject_cast<TTaskSession *>(object.get());
            if (!session)
                return QStringLiteral("(no session)");
            gate(session->LogonSecret(), session->LogonTarget());
            if (attempt) {
                try {
                    session->LogOn();
                } catch (const Exception &) {
                }
            }
            return released;
        }
        TDomain domain;
        domain.LoadFromText(LoadTaskScript(dom, opener));
        if (p == TPurpose::ScriptPair) {
            const TLogonParam *pair = domain.Options()->LoadingOptions()->BaseLogon();
            try {
                gate(pair->SecretFor(opener->LogonDatabase()), TLogonTarget::Of(opener->LogonDatabase(), pair->User()));
            } catch (const Exception &) {
            }
            return released;
        }
        const TExpOptions *exp = domain.Options()->ExpOptions();
        TLogonSecret secret;
        try {
            secret = exp->Secret();
        } catch (const Exception &) {
        }
        gate(secret, TLogonTarget::Of(exp->Host(), exp->User()));
        if (attempt) { // as the backup proves its account before the export tool starts
            TDbSession probe;
            probe.SetLogonUsername(exp->User());
            probe.SetLogonDatabase(exp->Host());
            probe.SetLogonSecret(secret);
            try {
                probe.LogOn();
            } catch (const Exception &) {
            }
        }
        return released;
    }

    TDbSession *Chief = nullptr;
    TDbSession *Designer = nullptr;
    std::map<TOpener, TDbSession *> Openers;
    QString Database, Dumper;
};

} // namespace

TEST_P(PasswordSpace, EveryKeptPasswordGoesToItsOwnTargetOnly)
{
    TFakePgServer elsewhere(QHostAddress(QStringLiteral("127.0.0.2")));
    TFakePgServer otherPort;
    ASSERT_TRUE(elsewhere.Listening() && otherPort.Listening());
    int tag = 40000;
    int rows = 0;
    for (TPurpose p : AllPurposes) {
        for (TOrigin origin : AllOrigins) {
            if (p == TPurpose::ScriptPair && (origin == TOrigin::TypedPartial || origin == TOrigin::TypedEmpty))
                continue; // a script's pair names its user only
            tag += 1000;
            const std::string where = std::string(PurposeName(p)) + " / " + OriginName(origin);
            kvtest::Answering answers(false);
            const auto [dom, task] = MakeDomain(tag);
            Place(origin, p, tag, dom, task);
            const QString row = p == TPurpose::TaskSession ? task : dom;
            // the key it is kept under: no box the domain's task key opens holds the backup's password, and no
            // box of the process is stored; as the program stored it, and as an administrator's next save leaves it
            const auto keptRightly = [&](const char *when) {
                for (const QString &text : {Stored(dom), Stored(task)}) {
                    EXPECT_FALSE(OpenedByTaskKey(text, DomainSealKey(*Admin, tag, TSealKind::Task))
                                     .contains(PasswordOf(TPurpose::Backup)))
                        << where << ", " << when << ": the backup password is under the key every user of the domain has";
                    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\$kvs[ptua]1\\$")))) << where;
                }
            };
            if (!PlantedBySql(origin))
                keptRightly("as stored");
            SavedByAnAdministrator(dom, task);
            keptRightly("after an administrator's save");
            const QString placed = Stored(row);
            for (TChange change : AllChanges) {
                QString text = placed;
                if (!Changed(change, p, text, elsewhere, otherPort))
                    continue;
                WriteBySql(row, text);
                const QUrl target(ValueIn(text, ElementOf(p), ElementOf(p).Database));
                const bool pointsAtFake = target.port() == elsewhere.Port() || target.port() == otherPort.Port();
                for (TOpener opener : AllOpeners) {
                    const std::string what = where + " / " + ChangeName(change) + " / " + OpenerName(opener);
                    const int connections = elsewhere.Connections() + otherPort.Connections();
                    const qsizetype received = elsewhere.Received().size() + otherPort.Received().size();
                    const QString released = Released(p, dom, task, Openers[opener], pointsAtFake);
                    EXPECT_EQ(released, Expected(origin, p, change, opener) ? PasswordOf(p) : QString()) << what;
                    // each row on its own: what this one sent the fakes
                    EXPECT_EQ(elsewhere.Connections() + otherPort.Connections(), connections) << what;
                    EXPECT_EQ(elsewhere.Received().size() + otherPort.Received().size(), received) << what;
                    ++rows;
                    if (Openers[opener]->InTransaction())
                        Openers[opener]->Rollback();
                }
            }
        }
    }
    EXPECT_GT(rows, 800);
    EXPECT_EQ(elsewhere.Connections() + otherPort.Connections(), 0);
}

KV_DB_TEST_ENGINES(PasswordSpace);

// ---- every kind of box the program reads (its own table's rows), copied by a modify user into every
// element he can reach, saved by an administrator, a designer or nobody, and read by each kind of user: the
// users who can open the box kept afterwards are among those who could open the one copied, a password is
// released only to them, and a fake server on another address receives nothing.

namespace {

// The elements the issue names, and two it does not: an object's text that is no log-on (a data set's SQL, where
// an encryptor's key would stand) and a domain option that is no log-on.
enum class TBoxElement {
    SessionHere,
    SessionElsewhere,
    Backup,
    ScriptPair,
    History,
    ExchangeFile,
    ObjectFile,
    ObjectText,
    DomainText
};
const TBoxElement AllBoxElements[] = {TBoxElement::SessionHere, TBoxElement::SessionElsewhere, TBoxElement::Backup,
                                   TBoxElement::ScriptPair,  TBoxElement::History,          TBoxElement::ExchangeFile,
                                   TBoxElement::ObjectFile, TBoxElement::ObjectText, TBoxElement::DomainText};
enum class TBoxSaver { Admin, Modify, Nobody };
const TBoxSaver AllBoxSavers[] = {TBoxSaver::Admin, TBoxSaver::Modify, TBoxSaver::Nobody};

const char *BoxElementName(TBoxElement p)
{
    switch (p) {
    case TBoxElement::SessionHere: return "a task session of its domain";
    case TBoxElement::SessionElsewhere: return "a task session of another domain";
    case TBoxElement::Backup: return "the domain's backup";
    case TBoxElement::ScriptPair: return "a domain script's pair";
    case TBoxElement::History: return "a history row restored";
    case TBoxElement::ExchangeFile: return "an exchange file imported";
    case TBoxElement::ObjectFile: return "an object file loaded";
    case TBoxElement::ObjectText: return "a data set's SQL text";
    case TBoxElement::DomainText: return "the domain's caption statement";
    }
    return "";
}

const char *BoxSaverName(TBoxSaver s)
{
    switch (s) {
    case TBoxSaver::Admin: return "saved by an administrator";
    case TBoxSaver::Modify: return "saved by a designer";
    case TBoxSaver::Nobody: return "saved by nobody";
    }
    return "";
}

// One box of a kind as a modify user can take it: its text, what it is, and the log-on it is for (none: it
// names no purpose).
struct TBoxSample {
    QString Box;
    std::string What;
    std::optional<TPurpose> For;
};

const QString kBoxPassword = QStringLiteral("ящик-пароль");

class BoxReaders : public PasswordSpace {
protected:
    QString ChiefName() const { return Chief->LogonUsername(); }

    // The samples of a row of the table, sealed for the domain tag. A box of the process is made by another
    // process (under a key of its own): nobody here opens it.
    std::vector<TBoxSample> SamplesOf(const TBoxKindRow &row, int tag)
    {
        const QString pw = kBoxPassword;
        const QString chief = ChiefName();
        auto inner = [](const QString &text) { return text.mid(3, text.size() - 7); }; // "<P>...</P>"
        std::vector<TBoxSample> out;
        if (row.Place == TBoxPlace::Memory) {
            const QByteArray foreign(32, 'f');
            const PasswordKeySource old = SetPasswordKeySource([foreign] { return foreign; });
            QString box;
            std::optional<TPurpose> purpose;
            switch (row.Form.toLatin1()) {
            case 'p': box = SealPassword(pw); break;
            case 't':
                box = SealLogonPassword(TLogonSecret::Given(pw), TSealPurpose::TaskSession, Database, chief);
                purpose = TPurpose::TaskSession;
                break;
            case 'u': {
                TExchangePasswords report;
                box = inner(OpenTextFromExchange(QStringLiteral("<P>%1</P>").arg(OlderExchangeBox(pw)),
                                                 QStringLiteral("фраза"), QStringLiteral("ряд"), report));
                break;
            }
            case 'a':
                box = inner(OpenStoredSecrets(QStringLiteral("<P>$kvsb1$%1</P>").arg(SecretBox(LegacyKey(), pw)), tag,
                                              *Admin));
                break;
            default: ADD_FAILURE() << "the generator makes no box of the kind '" << row.Form.toLatin1() << "'";
            }
            SetPasswordKeySource(old);
            EXPECT_TRUE(box.startsWith(QStringLiteral("$kvs%1").arg(row.Form))) << box.toStdString();
            out.push_back({box, std::string("another process's '") + row.Form.toLatin1() + "'", purpose});
            return out;
        }
        auto stored = [&](const QString &memory) {
            return FirstBox(SealStoredSecrets(QStringLiteral("<P>%1</P>").arg(memory), tag, *Admin));
        };
        switch (row.Form.toLatin1()) {
        case 'd': {
            QByteArray head(5, '\0');
            qToBigEndian<qint32>(tag, head.data());
            head[4] = char(TSealKind::Backup);
            const QByteArray backup =
                QByteArray::fromBase64(SecretBox(DomainSealKey(*Admin, tag, TSealKind::Backup), pw).toLatin1());
            out.push_back({stored(SealPassword(pw)), "'d' under the task key, no purpose", {}});
            out.push_back({stored(SealLogonPassword(TLogonSecret::Given(pw), TSealPurpose::TaskSession, Database, chief)),
                           "'d' of a task session", TPurpose::TaskSession});
            out.push_back({stored(SealLogonPassword(TLogonSecret::Given(pw), TSealPurpose::DomainLogon, QString(), Dumper)),
                           "'d' of a script's pair", TPurpose::ScriptPair});
            out.push_back({QStringLiteral("$kvsd1$") + QString::fromLatin1((head + backup).toBase64()),
                           "'d' under the backup key, no purpose", {}});
            out.push_back({stored(SealLogonPassword(TLogonSecret::Given(pw), TSealPurpose::Backup, Database, Dumper)),
                           "'d' of a backup", TPurpose::Backup});
            break;
        }
        case 'b':
            out.push_back({QStringLiteral("$kvsb1$") + SecretBox(LegacyKey(), pw), "'b' under the whole database's key", {}});
            break;
        case 'x': {
            TExchangePasswords report;
            out.push_back({OlderExchangeBox(pw), "'x' of an older file, no purpose", {}});
            const QString bound = SealTextForExchange(
                SealLogonPassword(TLogonSecret::Given(pw), TSealPurpose::TaskSession, Database, chief),
                QStringLiteral("фраза"), QStringLiteral("ряд"), report);
            out.push_back({bound, "'x' of a task session", TPurpose::TaskSession});
            break;
        }
        default: ADD_FAILURE() << "the generator makes no box of the kind '" << row.Form.toLatin1() << "'";
        }
        return out;
    }

    // The password a stored box gives the user through the keys his database releases to him (as psql and
    // libsodium would), empty when none.
    QString OpenedBy(const QString &box, TDbSession &as) const
    {
        const auto secretOpen = [](const QByteArray &key, const QByteArray &sealed) {
            if (key.size() != int(crypto_secretbox_KEYBYTES) ||
                sealed.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
                return QString();
            QByteArray plain(sealed.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
            const auto *n = reinterpret_cast<const unsigned char *>(sealed.constData());
            if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), n + crypto_secretbox_NONCEBYTES,
                                           sealed.size() - crypto_secretbox_NONCEBYTES, n,
                                           reinterpret_cast<const unsigned char *>(key.constData())) != 0)
                return QString();
            return QString::fromUtf8(plain);
        };
        const QByteArray payload = QByteArray::fromBase64(box.mid(7).toLatin1());
        if (box.startsWith(QLatin1String("$kvsx1$")))
            return kBoxPassword; // whoever has the exporter's passphrase
        if (box.startsWith(QLatin1String("$kvsb1$"))) {
            QByteArray key;
            try {
                TDbQuery q(&as, IsPg() ? QStringLiteral("select kv.legacy_seal_key()")
                                       : QStringLiteral("select seal_key from kv.seal_key where id = 1"));
                q.Execute();
                key = q.Eof() || q.FieldIsNull(0) ? QByteArray() : q.FieldAsBytes(0);
            } catch (const Exception &) {
            }
            if (as.InTransaction())
                as.Rollback();
            return secretOpen(key, payload);
        }
        if (!box.startsWith(QLatin1String("$kvsd1$")) || payload.size() < 5)
            return QString();
        const int tag = qFromBigEndian<qint32>(payload.constData());
        const quint8 kind = quint8(payload[4]);
        const bool bound = kind & 0x80;
        const TSealKind keyKind = ((kind & 0x7F) == 1) ? TSealKind::Backup : TSealKind::Task;
        QByteArray key;
        try {
            key = DomainSealKey(as, tag, keyKind);
        } catch (const Exception &) {
        }
        if (as.InTransaction())
            as.Rollback();
        if (key.isEmpty())
            return QString();
        if (!bound)
            return secretOpen(key, payload.mid(5));
        return payload.size() < 7 ? QString() : AeadOpened(payload, key);
    }
    static QString AeadOpened(const QByteArray &payload, const QByteArray &key)
    {
        const int size = qFromBigEndian<quint16>(payload.constData() + 5);
        const QByteArray ad = payload.left(7 + size), sealed = payload.mid(7 + size);
        const int header = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + crypto_aead_xchacha20poly1305_ietf_ABYTES;
        if (sealed.size() < header)
            return QString();
        QByteArray plain(sealed.size() - header, '\0');
        unsigned long long written = 0;
        const auto *n = reinterpret_cast<const unsigned char *>(sealed.constData());
        if (crypto_aead_xchacha20poly1305_ietf_decrypt(
                reinterpret_cast<unsigned char *>(plain.data()), &written, nullptr,
                n + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, sealed.size() - crypto_aead_xchacha20poly1305_ietf_NPUBBYTES,
                reinterpret_cast<const unsigned char *>(ad.constData()), ad.size(), n,
                reinterpret_cast<const unsigned char *>(key.constData())) != 0)
            return QString();
        return QString::fromUtf8(plain);
    }

    // The users a text's boxes open for.
    std::set<TOpener> ReadersOf(const QString &text)
    {
        std::set<TOpener> readers;
        static const QRegularExpression any(QStringLiteral("\\$kvs[a-z]1\\$[A-Za-z0-9+/=]*"));
        for (auto it = any.globalMatch(text); it.hasNext();) {
            const QString box = it.next().captured(0);
            for (TOpener o : AllOpeners)
                if (OpenedBy(box, *Openers[o]) == kBoxPassword)
                    readers.insert(o);
        }
        return readers;
    }

    // A task whose session names the administrator's own log-on and holds the box, with a container row.
    QString SessionTask(const QString &box) const
    {
        return TaskText(Database, ChiefName(), box) +
               kvtest::TaskRow(3, 1, "obtContainer", QStringLiteral("<TTaskContainer>\n</TTaskContainer>"));
    }

    // The domain's text with the element's box, its backup naming a whole target.
    QString DomainWith(TPurpose p, const QString &box) const
    {
        TDomain domain;
        domain.Options()->ExpOptions()->SetHost(Database);
        domain.Options()->ExpOptions()->SetUser(Dumper);
        domain.Options()->LoadingOptions()->BaseLogon()->SetUser(Dumper);
        const TElement e = ElementOf(p);
        return WithValue(domain.SaveToText(false), e, e.Pass, TSerializer::EncodeText(box));
    }

    // The text read and saved again by that user as the designers do; a save refused changes nothing.
    void SavedBy(TDbSession *saver, const QString &row, bool isDomain)
    {
        try {
            const QString text = LoadTaskScript(row, saver);
            QString again;
            if (isDomain) {
                TDomain domain;
                domain.LoadFromText(text);
                again = domain.SaveToText(false);
            } else {
                TTask task;
                task.LoadFromText(text);
                again = task.SaveToText(true);
            }
            SaveTaskScript(row, again, true, saver);
            saver->Commit();
        } catch (const Exception &) {
            if (saver->InTransaction())
                saver->Rollback();
        }
    }

    // The box brought into its place; the row that holds it afterwards ("" when nothing was brought).
    QString Brought(TBoxElement place, const TBoxSample &s, const QString &domA, const QString &taskA, const QString &taskB,
                    int tagA)
    {
        switch (place) {
        case TBoxElement::SessionHere: WriteBySql(taskA, SessionTask(s.Box)); return taskA;
        case TBoxElement::SessionElsewhere: WriteBySql(taskB, SessionTask(s.Box)); return taskB;
        case TBoxElement::ObjectText:
            WriteBySql(taskA, SessionTask(QString()) +
                                  kvtest::TaskRow(4, 3, "obtDataSet",
                                                  QStringLiteral("<TTaskDataSet>\n\t<SQLText>select '%1' from dual</SQLText>\n"
                                                                 "</TTaskDataSet>")
                                                      .arg(s.Box)));
            return taskA;
        case TBoxElement::DomainText: {
            TDomain domain;
            domain.Options()->SetCaptionSQLText(QStringLiteral("select '%1' as name from dual").arg(s.Box));
            WriteBySql(domA, domain.SaveToText(false));
            return domA;
        }
        case TBoxElement::Backup: WriteBySql(domA, DomainWith(TPurpose::Backup, s.Box)); return domA;
        case TBoxElement::ScriptPair: WriteBySql(domA, DomainWith(TPurpose::ScriptPair, s.Box)); return domA;
        case TBoxElement::History: {
            // a version written into the history with SQL, restored by the administrator as the history window does
            WriteBySql(taskA, SessionTask(QString()));
            InsertTaskScript(taskA, QStringLiteral("[HEADER]"), Admin.get(), GetServerDateTime(Admin.get()));
            Admin->Commit();
            TDbQuery q(Designer, QStringLiteral("update kv.script set script = :S where list_id = :ID and date_history is not null"));
            q.DeclareVariable(QStringLiteral("S"), otBLOB);
            q.DeclareVariable(QStringLiteral("ID"), otInteger);
            q.SetVariable(QStringLiteral("S"), SessionTask(s.Box).toUtf8());
            q.SetVariable(QStringLiteral("ID"), taskA.toInt());
            q.Execute();
            Designer->Commit();
            TDbQuery h(Chief, QStringLiteral("select script from kv.script where list_id = %1 and date_history is not null").arg(taskA));
            h.Execute();
            TTask task;
            task.LoadFromText(TStrings::DecodeFileText(h.FieldAsBytes(0)));
            SaveTaskScript(taskA, task.SaveToText(true), true, Chief);
            Chief->Commit();
            return taskA;
        }
        case TBoxElement::ExchangeFile: {
            WriteBySql(taskA, SessionTask(QString()));
            QTemporaryDir dir;
            TExportSecrets secrets;
            secrets.AskPassphrase = [] { return QStringLiteral("фраза"); };
            const QString file = ExportTreeItem(taskA.toInt(), dir.filePath(QStringLiteral("f.kvn")), Chief, 0, &secrets);
            auto buffer = LoadArchiveFile(file);
            EXPECT_TRUE(buffer) << file.toStdString();
            if (!buffer)
                return QString();
            QString text = TStrings::DecodeSystemText(buffer->data());
            const QString open = QStringLiteral("<TTaskSession>\n");
            EXPECT_TRUE(text.contains(open)) << text.toStdString();
            text.replace(open, open + QStringLiteral("\t<LogonPassword>%1</LogonPassword>\n").arg(s.Box));
            TImportReport report;
            TImportQuestions q;
            q.AskPassphrase = [] { return QStringLiteral("фраза"); };
            const int id = ImportTreeItem(text, false, Chief, tagA, &report, q); // a task file loads into its own domain
            EXPECT_GT(id, 0) << report.Messages.join(u'\n').toStdString();
            return id > 0 ? QString::number(id) : QString();
        }
        case TBoxElement::ObjectFile: {
            // a task with no session of its own: the file's is the one that reads the box
            WriteBySql(taskA, QStringLiteral("[HEADER]\nXML[<TTaskOptions>\n\t<Version>1</Version>\n</TTaskOptions>]XML\n") +
                                  kvtest::TaskRow(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n</TTaskRoot>")) +
                                  kvtest::TaskRow(3, 1, "obtContainer", QStringLiteral("<TTaskContainer>\n</TTaskContainer>")));
            QTemporaryDir dir;
            const QString file = dir.filePath(QStringLiteral("сеанс") + ObjectFileExt);
            {
                TTaskCollectionObjects written;
                written.SetTracking(false);
                ParseObjectRows(kvtest::TaskRow(4, 0, "obtSession",
                                                QStringLiteral("<TTaskSession>\n\t<LogonUsername>%1</LogonUsername>\n"
                                                               "\t<LogonPassword>%2</LogonPassword>\n\t<LogonDatabase>%3"
                                                               "</LogonDatabase>\n</TTaskSession>")
                                                    .arg(TSerializer::EncodeText(ChiefName()), s.Box,
                                                         TSerializer::EncodeText(Database))),
                                &written);
                WriteObjectFile(file, &written, false);
            }
            try {
                TTaskCollectionObjects list;
                list.SetTracking(false);
                ReadObjectFile(file, &list);
                TTask task;
                task.LoadFromText(LoadTaskScript(taskA, Chief));
                InsertObjectRows(task.Objects(), 3, &list, true);
                SaveTaskScript(taskA, task.SaveToText(true), true, Chief);
                Chief->Commit();
            } catch (const Exception &e) {
                ADD_FAILURE() << "the object file was not loaded: " << e.Message().toStdString();
            }
            return taskA;
        }
        }
        return QString();
    }
};

} // namespace

TEST_P(BoxReaders, EveryKindOfBoxKeepsItsReadersWhereverItIsCopied)
{
    TFakePgServer elsewhere(QHostAddress(QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(elsewhere.Listening());
    const std::map<TBoxSaver, TDbSession *> savers{
        {TBoxSaver::Admin, Chief}, {TBoxSaver::Modify, Designer}, {TBoxSaver::Nobody, nullptr}};
    int tag = 90000, rows = 0;
    for (const TBoxKindRow &kind : BoxKinds()) {
        const size_t count = SamplesOf(kind, tag).size();
        for (size_t sample = 0; sample < count; ++sample) {
            for (TBoxElement place : AllBoxElements) {
                for (TBoxSaver saver : AllBoxSavers) {
                    tag += 1000;
                    kvtest::Answering answers(false);
                    const auto [domA, taskA] = MakeDomain(tag);
                    const auto [domB, taskB] = MakeDomain(tag + 500);
                    const std::vector<TBoxSample> samples = SamplesOf(kind, tag);
                    ASSERT_EQ(samples.size(), count);
                    const TBoxSample &s = samples[sample];
                    const std::string where =
                        s.What + " / " + BoxElementName(place) + " / " + BoxSaverName(saver);
                    std::set<TOpener> before;
                    if (kind.Place != TBoxPlace::Memory)
                        for (TOpener o : AllOpeners)
                            if (OpenedBy(s.Box, *Openers[o]) == kBoxPassword)
                                before.insert(o);
                    const QString row = Brought(place, s, domA, taskA, taskB, tag);
                    if (row.isEmpty()) {
                        ADD_FAILURE() << where << ": the box was not brought in";
                        continue;
                    }
                    const bool isDomain = row == domA;
                    (void)domB;
                    if (TDbSession *by = savers.at(saver))
                        SavedBy(by, row, isDomain);
                    // a kind no version writes any more is bound within its readers or dropped by whoever opens it
                    if (!kind.Written && kind.Place == TBoxPlace::Stored && saver == TBoxSaver::Admin) {
                        EXPECT_FALSE(Stored(row).contains(QStringLiteral("$kvs") + kind.Form + QStringLiteral("1$"))) << where;
                    }
                    // the users the stored box opens for, as psql and libsodium would
                    const std::set<TOpener> after = ReadersOf(Stored(row));
                    for (TOpener o : after)
                        EXPECT_TRUE(before.count(o)) << where << ": now opens for the " << OpenerName(o);
                    // what the program releases to each, where the element points and where a modify user points it
                    const TPurpose purpose = place == TBoxElement::Backup       ? TPurpose::Backup
                                             : place == TBoxElement::ScriptPair ? TPurpose::ScriptPair
                                                                               : TPurpose::TaskSession;
                    const QString placed = Stored(row);
                    for (bool toFake : {false, true}) {
                        if (toFake) {
                            const TElement e = ElementOf(purpose);
                            if (e.Database.isEmpty())
                                continue; // a script's pair goes to the database its domain is read from
                            WriteBySql(row, WithValue(placed, e, e.Database, TSerializer::EncodeText(elsewhere.Url())));
                        }
                        for (TOpener o : AllOpeners) {
                            const std::string what = where + " / " + OpenerName(o) + (toFake ? " / pointed elsewhere" : "");
                            const QString released = Released(purpose, domA, isDomain ? taskA : row, Openers[o], toFake);
                            if (!released.isEmpty()) {
                                EXPECT_EQ(released, kBoxPassword) << what;
                                EXPECT_TRUE(before.count(o)) << what << ": released to a user who could not open it";
                                EXPECT_TRUE(!s.For || *s.For == purpose) << what << ": released for another purpose";
                                EXPECT_FALSE(toFake) << what << ": released for another server";
                            }
                            if (Openers[o]->InTransaction())
                                Openers[o]->Rollback();
                            ++rows;
                        }
                        EXPECT_EQ(elsewhere.Connections(), 0) << where;
                    }
                }
            }
        }
    }
    EXPECT_GT(rows, 1000);
    EXPECT_EQ(elsewhere.Connections(), 0);
    EXPECT_TRUE(elsewhere.Received().isEmpty());
}

KV_DB_TEST_ENGINES(BoxReaders);
