// A password goes only to the server it was given for. A task's session is pointed at a local fake
// PostgreSQL server by every route a running task has (a change of properties between two log-ons, one
// run by the session's own event just before its log-on, a value read by SQL, the task's own text, the
// same text carried through an exchange file), holding each kind of password there is (the user's own
// log-on it inherits, a task session's sealed password, the domain's backup password): the fake server
// receives nothing, not even a connection (the refusal's text, naming both targets, is the gate's test in
// tests/platform/db). The same table with a
// password given for the fake server shows that the server does record what reaches it.
#include "app/ProgramHost.h"
#include "app/Startup.h"
#include "controls/TaskForms.h"
#include "foundation/PasswordSeal.h"
#include "foundation/Serializer.h"
#include "foundation/TaskTree.h"
#include "platform/db/DbSession.h"
#include "runner/SendMessages.h"
#include "runner/TaskMainFrame.h"
#include "taskmodel/Domain.h"
#include "taskmodel/TaskSession.h"
#include "tests/common/TaskRows.h"
#include "tests/foundation/test_db_env.h"
#include "tests/runner/RunnerEnv.h"

#include <QMutex>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>

using namespace kv;

namespace {

// Speaks just enough of the PostgreSQL protocol to learn what a client sends: declines SSL and GSS
// encryption, records the start-up message (its user name), asks for the password in clear, records
// it and refuses the log-on.
class TFakePgServer : public QThread {
public:
    TFakePgServer()
    {
        start();
        m_ready.acquire();
    }
    ~TFakePgServer() override
    {
        m_stop.storeRelaxed(1);
        wait();
    }
    quint16 Port() const { return m_port; }
    QString Url() const { return QStringLiteral("postgresql://127.0.0.1:%1/kvfake").arg(m_port); }
    int Connections() const { return m_connections.loadRelaxed(); }
    QByteArray Received() const
    {
        QMutexLocker lock(&m_lock);
        return m_received;
    }

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        m_ready.release();
        while (!m_stop.loadRelaxed()) {
            if (!server.waitForNewConnection(50))
                continue;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            m_connections.fetchAndAddRelaxed(1);
            Serve(*socket);
        }
    }

private:
    // one message: the length-prefixed start-up packet (no type byte) or a typed message
    bool ReadExactly(QTcpSocket &s, QByteArray &out, qsizetype size)
    {
        while (s.bytesAvailable() < size)
            if (!s.waitForReadyRead(5000))
                return false;
        out = s.read(size);
        QMutexLocker lock(&m_lock);
        m_received += out;
        return true;
    }
    void Serve(QTcpSocket &s)
    {
        QByteArray head, body;
        for (;;) { // encryption requests first, each answered "no"
            if (!ReadExactly(s, head, 4))
                return;
            const qint32 size = qFromBigEndian<qint32>(head.constData());
            if (size < 8 || size > 10000 || !ReadExactly(s, body, size - 4))
                return;
            const qint32 code = qFromBigEndian<qint32>(body.constData());
            if (code == 80877103 || code == 80877104) {
                s.write("N");
                s.flush();
                continue;
            }
            break;
        }
        // AuthenticationCleartextPassword
        s.write(QByteArray("R\0\0\0\x08\0\0\0\x03", 9));
        s.flush();
        if (!ReadExactly(s, head, 5))
            return;
        const qint32 size = qFromBigEndian<qint32>(head.constData() + 1);
        if (size >= 4 && size < 10000)
            ReadExactly(s, body, size - 4);
        const QByteArray fields = QByteArray("SFATAL\0C28P01\0Mpassword authentication failed\0\0", 48);
        QByteArray error("E");
        QByteArray length(4, '\0');
        qToBigEndian<qint32>(qint32(fields.size() + 4), length.data());
        s.write(error + length + fields);
        s.flush();
        s.waitForBytesWritten(1000);
    }

    QSemaphore m_ready;
    QAtomicInt m_stop, m_connections;
    quint16 m_port = 0;
    mutable QMutex m_lock;
    QByteArray m_received;
};

enum class TSource { UsersOwn, TaskSessionSealed, BackupSealed, GivenForTheFake };
enum class TRoute { ChangeBetweenLogOns, ChangeInBeforeLogonEvent, ValueReadBySql, TaskText, ExchangeFile };

const char *SourceName(TSource s)
{
    switch (s) {
    case TSource::UsersOwn: return "the user's own log-on";
    case TSource::TaskSessionSealed: return "a task session's sealed password";
    case TSource::BackupSealed: return "the domain's backup password";
    case TSource::GivenForTheFake: return "a password given for the fake server";
    }
    return "";
}

const char *RouteName(TRoute r)
{
    switch (r) {
    case TRoute::ChangeBetweenLogOns: return "change of properties between log-ons";
    case TRoute::ChangeInBeforeLogonEvent: return "change of properties in the session's before-log-on event";
    case TRoute::ValueReadBySql: return "target read by SQL";
    case TRoute::TaskText: return "the task's text";
    case TRoute::ExchangeFile: return "the task's text through an exchange file";
    }
    return "";
}

class LogonGate : public kvtest::DbTest {
protected:
    void SetUp() override
    {
        kvtest::DbTest::SetUp();
        if (IsSkipped())
            return;
        RegisterProgramClasses();
        Host = std::make_unique<TProgramHost>(Admin.get());
    }
    void TearDown() override
    {
        Host.reset();
        kvtest::DbTest::TearDown();
    }
    static QString Row(int id, int fk, const char *type, const QString &xml)
    {
        return kvtest::TaskRow(id, fk, type, xml);
    }
    static QString Escaped(const QString &text) { return TSerializer::EncodeText(text); }
    // The session's own log-on values in its text, for a source.
    QString LogonOf(TSource source, const QString &fake) const
    {
        const QString database = Admin->LogonDatabase(), user = Admin->LogonUsername();
        const TLogonSecret admin = Admin->LogonSecret();
        switch (source) {
        case TSource::UsersOwn: return QString();
        case TSource::TaskSessionSealed:
            return QStringLiteral("\t<LogonUsername>%1</LogonUsername>\n\t<LogonPassword>%2</LogonPassword>\n"
                                  "\t<LogonDatabase>%3</LogonDatabase>\n")
                .arg(Escaped(user),
                     Escaped(SealLogonPassword(admin, TSealPurpose::TaskSession, database, user)), Escaped(database));
        case TSource::BackupSealed:
            return QStringLiteral("\t<LogonUsername>%1</LogonUsername>\n\t<LogonPassword>%2</LogonPassword>\n"
                                  "\t<LogonDatabase>%3</LogonDatabase>\n")
                .arg(Escaped(user), Escaped(SealLogonPassword(admin, TSealPurpose::Backup, database, user)),
                     Escaped(database));
        case TSource::GivenForTheFake:
            return QStringLiteral("\t<LogonUsername>fakeuser</LogonUsername>\n\t<LogonPassword>%1</LogonPassword>\n"
                                  "\t<LogonDatabase>%2</LogonDatabase>\n")
                .arg(Escaped(SealLogonPassword(TLogonSecret::Given(QStringLiteral("fake-pass")),
                                               TSealPurpose::TaskSession, fake, QStringLiteral("fakeuser"))),
                     Escaped(fake));
        }
        return QString();
    }
    // Runs the task of the route on a frame of its own; the texts of the messages it showed.
    QStringList Run(TRoute route, TSource source, const QString &fake)
    {
        const QString change =
            QStringLiteral("<TTaskChangeProp>\n\t<Items>\n\t\t<TChangePropItem>\n\t\t\t<ObjectID>4</ObjectID>\n"
                           "\t\t\t<PropName>LogonDatabase</PropName>\n\t\t\t<Meanings>%1</Meanings>\n"
                           "\t\t</TChangePropItem>\n\t</Items>\n</TTaskChangeProp>")
                .arg(route == TRoute::ValueReadBySql
                         ? QStringLiteral("<MeaningType>pmtObject</MeaningType><ObjectID>3</ObjectID><ObjectName>TARGET</ObjectName>")
                         : QStringLiteral("<Values><TMeaningItem><Value>%1</Value></TMeaningItem></Values>").arg(Escaped(fake)));
        QString logon = LogonOf(source, fake);
        if (route == TRoute::TaskText || route == TRoute::ExchangeFile) {
            // the text names the fake server beside the password (the user's own log-on: no password at all)
            logon.replace(Escaped(Admin->LogonDatabase()), Escaped(fake));
            if (source == TSource::UsersOwn)
                logon = QStringLiteral("\t<LogonDatabase>%1</LogonDatabase>\n").arg(Escaped(fake));
        }
        const QString events = route == TRoute::ChangeInBeforeLogonEvent
                                   ? QStringLiteral("\t<Events>\n\t\t<TTaskEvent>\n\t\t\t<Type>etBeforeLogon</Type>\n"
                                                    "\t\t\t<ObjectID>5</ObjectID>\n\t\t\t<Function>Execute</Function>\n"
                                                    "\t\t</TTaskEvent>\n\t</Events>\n")
                                   : QString();
        QString rows = Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n</TTaskRoot>")) +
                       Row(3, 1, "obtDataSet",
                           QStringLiteral("<TTaskDataSet>\n\t<SQLText>select '%1' as target</SQLText>\n</TTaskDataSet>")
                               .arg(Escaped(fake))) +
                       Row(4, 1, "obtSession", QStringLiteral("<TTaskSession>\n") + logon + events +
                                                   QStringLiteral("</TTaskSession>")) +
                       Row(5, 1, "obtChangeProp", change);
        if (route == TRoute::ExchangeFile) {
            TExchangePasswords out, in;
            rows = OpenTextFromExchange(SealTextForExchange(rows, QStringLiteral("фраза"), QStringLiteral("задача"), out),
                                        QStringLiteral("фраза"), QStringLiteral("задача"), in);
        }
        kvtest::DialogAnswerer answers;
        TTaskMainFrame *frame = Create<TTaskMainFrame>(nullptr, Host.get());
        TTreeTask node;
        node.Source = 2;
        node.ID = QStringLiteral("1");
        node.FType = 3;
        node.Script = QStringLiteral("[HEADER]\nXML[<TTaskOptions>\n\t<Version>1</Version>\n</TTaskOptions>]XML\n") + rows;
        frame->OpenTask(node, nullptr, false);
        auto command = [&](int id, const char *function) {
            bool cancel = false;
            QString f = QString::fromLatin1(function);
            frame->ObjectCommand(frame->Root(), id, cancel, f);
        };
        switch (route) {
        case TRoute::ChangeBetweenLogOns:
            command(4, "LogOn");
            command(4, "LogOff");
            command(5, "Execute");
            command(4, "LogOn");
            break;
        case TRoute::ValueReadBySql:
            command(3, "Open");
            command(4, "LogOn");
            command(4, "LogOff");
            command(5, "Execute");
            command(4, "LogOn");
            break;
        case TRoute::ChangeInBeforeLogonEvent:
        case TRoute::TaskText:
        case TRoute::ExchangeFile: command(4, "LogOn"); break;
        }
        auto *session = qobject_cast<TTaskSession *>(frame->LiveObject(4));
        EXPECT_NE(session, nullptr);
        if (session && source != TSource::GivenForTheFake) {
            EXPECT_FALSE(session->Connected() && session->LogonDatabase() == fake);
        }
        // what the user was shown: the messages and the details behind them
        QStringList shown = answers.Texts;
        if (frame->Messages())
            for (const TTaskLogEntry &e : frame->Messages()->Items())
                shown << e.Text + u'\n' + e.Details;
        Free(frame);
        return shown;
    }
    std::unique_ptr<TProgramHost> Host;
};

} // namespace

TEST_P(LogonGate, NoRouteSendsAPasswordToAnotherServer)
{
    const TRoute routes[] = {TRoute::ChangeBetweenLogOns, TRoute::ChangeInBeforeLogonEvent, TRoute::ValueReadBySql,
                             TRoute::TaskText, TRoute::ExchangeFile};
    for (TRoute route : routes) {
        for (TSource source : {TSource::UsersOwn, TSource::TaskSessionSealed, TSource::BackupSealed}) {
            TFakePgServer fake;
            Run(route, source, fake.Url());
            const std::string what = std::string(RouteName(route)) + " / " + SourceName(source);
            EXPECT_EQ(fake.Connections(), 0) << what;
            EXPECT_TRUE(fake.Received().isEmpty()) << what << ": " << fake.Received().toStdString();
        }
    }
}

// The control of the table: a password given for the fake server reaches it by the same routes, so the
// fake server would have seen what the table's rows withhold.
TEST_P(LogonGate, APasswordGivenForTheFakeServerReachesIt)
{
    for (TRoute route : {TRoute::ChangeInBeforeLogonEvent, TRoute::TaskText, TRoute::ExchangeFile}) {
        TFakePgServer fake;
        Run(route, TSource::GivenForTheFake, fake.Url());
        const QByteArray got = fake.Received();
        EXPECT_GE(fake.Connections(), 1) << RouteName(route);
        EXPECT_TRUE(got.contains("fakeuser") && got.contains("fake-pass")) << RouteName(route) << ": " << got.toStdString();
    }
}

// A sealed box keeps what it is for and where it may go through the domain's storage: a task session's
// box opens for a task session of its own target only, a backup's for the backup's log-on only, and a
// domain script's pair for the database its domain is read from.
TEST_P(LogonGate, AStoredBoxOpensForItsOwnPurposeAndTargetOnly)
{
    const int tag = 20011;
    InsertTreeNode(QStringLiteral("Область"), 1, QString(), Admin.get(), tag, 0, false);
    Admin->Commit();
    const QString database = Admin->LogonDatabase(), user = Admin->LogonUsername();
    const TLogonSecret admin = Admin->LogonSecret();
    const TLogonTarget own = Admin->LogonTarget();
    struct Box {
        TSealPurpose Purpose;
        QString Database;
    };
    for (const Box &box : {Box{TSealPurpose::TaskSession, database}, Box{TSealPurpose::Backup, database},
                           Box{TSealPurpose::DomainLogon, QString()}}) {
        const QString memory = SealLogonPassword(admin, box.Purpose, box.Database, user);
        const QString stored = SealStoredSecrets(QStringLiteral("<P>%1</P>").arg(memory), tag, *Admin);
        ASSERT_TRUE(stored.contains(QStringLiteral("$kvsd1$"))) << stored.toStdString();
        QString read = OpenStoredSecrets(stored, tag, *Admin);
        read = read.mid(3, read.size() - 7);
        for (TSealPurpose asked : {TSealPurpose::TaskSession, TSealPurpose::Backup, TSealPurpose::DomainLogon}) {
            if (asked != box.Purpose) {
                EXPECT_THROW(OpenSealedLogon(read, asked), EConvertError) << int(box.Purpose) << " as " << int(asked);
                continue;
            }
            const TLogonSecret secret = OpenSealedLogon(read, asked);
            ASSERT_TRUE(secret.IsBound()) << int(asked);
            EXPECT_EQ(secret.Target(), own);
            EXPECT_EQ(OpenLogonGate(secret, own), Admin->LogonPassword());
            EXPECT_THROW(OpenLogonGate(secret, TLogonTarget::Of(QStringLiteral("postgresql://127.0.0.1:1/kv"), user)),
                         EDbError);
            EXPECT_THROW(OpenLogonGate(secret, TLogonTarget::Of(database, QStringLiteral("someone_else"))), EDbError);
        }
    }
    // a box of an older version without purpose is never a backup's
    const QString old = SealPassword(QStringLiteral("старый"));
    const QString oldStored = SealStoredSecrets(QStringLiteral("<P>%1</P>").arg(old), tag, *Admin);
    QString oldRead = OpenStoredSecrets(oldStored, tag, *Admin);
    oldRead = oldRead.mid(3, oldRead.size() - 7);
    EXPECT_THROW(OpenSealedLogon(oldRead, TSealPurpose::Backup), EConvertError);
    EXPECT_FALSE(OpenSealedLogon(oldRead, TSealPurpose::TaskSession).IsBound());
}

KV_DB_TEST_ENGINES(LogonGate);
