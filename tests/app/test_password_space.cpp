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
#include "tests/common/TaskRows.h"
#include "tests/foundation/test_db_env.h"

#include <QFileInfo>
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
        const QByteArray target = (user + u'@').toUtf8();
        QByteArray head(5, '\0');
        qToBigEndian<qint32>(tag, head.data());
        head[4] = char(purpose | 0x80);
        QByteArray size(2, '\0');
        qToBigEndian<quint16>(quint16(target.size()), size.data());
        head += size + target;
        const QByteArray plain = PasswordOf(p).toUtf8();
        QByteArray out(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES,
                       '\0');
        auto *nonce = reinterpret_cast<unsigned char *>(out.data());
        randombytes_buf(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
        unsigned long long written = 0;
        crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &written,
                                                   reinterpret_cast<const unsigned char *>(plain.constData()), plain.size(),
                                                   reinterpret_cast<const unsigned char *>(head.constData()), head.size(),
                                                   nullptr, nonce, reinterpret_cast<const unsigned char *>(key.constData()));
        return QStringLiteral("$kvsd1$") + QString::fromLatin1((head + out).toBase64());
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
        case TOrigin::LegacyBox:
        case TOrigin::UserAtBox: return p == TPurpose::ScriptPair && may && same;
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
                    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\$kvs[ptu]1\\$")))) << where;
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
