// A password goes only to the server it was given for. A task's session is pointed at a local fake
// PostgreSQL server by every route a running task has (a change of properties between two log-ons, one
// run by the session's own event just before its log-on, a value read by SQL in every spelling of a
// target, the task's own text, the same text carried through an exchange file, an object file loaded into
// the task the way the designer loads one), holding each kind of password there is (the user's own log-on
// it inherits, a task session's sealed password, the domain's backup password, an older box without
// purpose): the fake server receives nothing, not even a connection, and the user is told why, the
// refusal naming both targets. The same table with a password given for the fake server shows that the
// server does record what reaches it. The driver connects to the target the gate checked even when the
// environment or the session's text changes in between.
#include "app/ProgramHost.h"
#include "app/Startup.h"
#include "controls/MessageDialog.h"
#include "controls/TaskForms.h"
#include "designer/ObjectFiles.h"
#include "foundation/PasswordSeal.h"
#include "foundation/Serializer.h"
#include "foundation/TaskTree.h"
#include "platform/db/DbBackup.h"
#include "platform/db/DbDriver.h"
#include "platform/db/DbSession.h"
#include "runner/SendMessages.h"
#include "runner/TaskMainFrame.h"
#include "taskmodel/Domain.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"
#include "taskmodel/TaskSession.h"
#include "tests/common/TaskRows.h"
#include "tests/foundation/test_db_env.h"
#include "tests/runner/RunnerEnv.h"
#include "tests/app/FakePgServer.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSemaphore>
#include <QTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>

using namespace kv;
using kvtest::TFakePgServer;

namespace {

enum class TSource { UsersOwn, TaskSessionSealed, BackupSealed, PurposeLess, GivenForTheFake };
enum class TRoute {
    ChangeBetweenLogOns,
    ChangeInBeforeLogonEvent,
    ValueReadBySql,
    TaskText,
    ExchangeFile,
    ObjectFileEvent,
    ObjectFileText
};

const char *SourceName(TSource s)
{
    switch (s) {
    case TSource::UsersOwn: return "the user's own log-on";
    case TSource::TaskSessionSealed: return "a task session's sealed password";
    case TSource::BackupSealed: return "the domain's backup password";
    case TSource::PurposeLess: return "an older box without purpose";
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
    case TRoute::ObjectFileEvent: return "an object file whose change points its session elsewhere before the log-on";
    case TRoute::ObjectFileText: return "an object file whose session names another server";
    }
    return "";
}

// The routes where the session's stored text itself names the other server.
bool NamedInText(TRoute r)
{
    return r == TRoute::TaskText || r == TRoute::ExchangeFile || r == TRoute::ObjectFileText;
}

const TRoute AllRoutes[] = {TRoute::ChangeBetweenLogOns, TRoute::ChangeInBeforeLogonEvent, TRoute::ValueReadBySql,
                            TRoute::TaskText,            TRoute::ExchangeFile,             TRoute::ObjectFileEvent,
                            TRoute::ObjectFileText};
const TSource OwnSources[] = {TSource::UsersOwn, TSource::TaskSessionSealed, TSource::BackupSealed,
                              TSource::PurposeLess};

// An environment variable set for a while, and put back.
class TScopedEnv {
public:
    TScopedEnv(const char *name, const QByteArray &value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        qputenv(name, value);
    }
    ~TScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    TScopedEnv(const TScopedEnv &) = delete;
    TScopedEnv &operator=(const TScopedEnv &) = delete;

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// A libpq service file of that text in the folder.
QString ServiceFile(const QTemporaryDir &dir, const QString &text)
{
    const QString path = dir.filePath(QStringLiteral("pg_service.conf"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text.toUtf8());
    return path;
}

// Closes every message dialog the task shows and keeps its text with the details below it.
class TShownMessages {
public:
    TShownMessages()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *d = dynamic_cast<TMessageDialog *>(TControl::FromWidget(QApplication::activeModalWidget()));
            if (d && d->IsModal() && d->ModalResult() == 0) {
                Texts << d->MessageLabel->Caption() + u'\n' + (d->ScriptMemo ? d->ScriptMemo->Text() : QString());
                d->SetModalResult(mrOk);
            }
        });
        m_timer.start();
    }
    QStringList Texts;

private:
    QTimer m_timer;
};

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
    static QString Logon(const QString &user, const QString &box, const QString &database)
    {
        return QStringLiteral("\t<LogonUsername>%1</LogonUsername>\n\t<LogonPassword>%2</LogonPassword>\n"
                              "\t<LogonDatabase>%3</LogonDatabase>\n")
            .arg(Escaped(user), Escaped(box), Escaped(database));
    }
    // The user's own password as an older version stored it (a box without purpose or target) and as
    // the program reads it back from its domain's row.
    QString PurposeLessBox()
    {
        if (m_purposeLess.isEmpty()) {
            const int tag = 20021;
            InsertTreeNode(QStringLiteral("Прежняя область"), 1, QString(), Admin.get(), tag, 0, false);
            Admin->Commit();
            const QString stored = SealStoredSecrets(QStringLiteral("<P>%1</P>").arg(SealPassword(Admin->LogonPassword())),
                                                     tag, *Admin);
            const QString read = OpenStoredSecrets(stored, tag, *Admin);
            m_purposeLess = read.mid(3, read.size() - 7);
            EXPECT_TRUE(IsPurposeLessPassword(m_purposeLess)) << m_purposeLess.toStdString();
        }
        return m_purposeLess;
    }
    // The session's own log-on values in its text, for a source.
    QString LogonOf(TSource source, const QString &fake)
    {
        const QString database = Admin->LogonDatabase(), user = Admin->LogonUsername();
        const TLogonSecret admin = Admin->LogonSecret();
        switch (source) {
        case TSource::UsersOwn: return QString();
        case TSource::TaskSessionSealed:
            return Logon(user, SealLogonPassword(admin, TSealPurpose::TaskSession, database, user), database);
        case TSource::BackupSealed:
            return Logon(user, SealLogonPassword(admin, TSealPurpose::Backup, database, user), database);
        case TSource::PurposeLess: return Logon(user, PurposeLessBox(), database);
        case TSource::GivenForTheFake:
            return Logon(QStringLiteral("fakeuser"),
                         SealLogonPassword(TLogonSecret::Given(QStringLiteral("fake-pass")), TSealPurpose::TaskSession,
                                           fake, QStringLiteral("fakeuser")),
                         fake);
        }
        return QString();
    }
    // The text of an object file a designer loads into the task (the program's own reading and insertion),
    // and the task's text with the objects inserted into its data container.
    static QString WithObjectFile(const QString &taskText, const QString &fileRows)
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("сеанс") + ObjectFileExt);
        {
            TTaskCollectionObjects written;
            written.SetTracking(false);
            ParseObjectRows(fileRows, &written);
            WriteObjectFile(file, &written, false);
        }
        TTaskCollectionObjects list;
        list.SetTracking(false);
        ReadObjectFile(file, &list);
        TTask task;
        task.LoadFromText(taskText);
        // under the root's data container, where the designer places objects that are not shown
        EXPECT_EQ(InsertObjectRows(task.Objects(), 2, &list, true), 4);
        return task.SaveToText(false);
    }
    // Runs the task of the route on a frame of its own, the session pointed at target; the texts of the
    // messages the user was shown.
    QStringList Run(TRoute route, TSource source, const QString &target)
    {
        const QString change =
            QStringLiteral("<TTaskChangeProp>\n\t<Items>\n\t\t<TChangePropItem>\n\t\t\t<ObjectID>4</ObjectID>\n"
                           "\t\t\t<PropName>LogonDatabase</PropName>\n\t\t\t<Meanings>%1</Meanings>\n"
                           "\t\t</TChangePropItem>\n\t</Items>\n</TTaskChangeProp>")
                .arg(route == TRoute::ValueReadBySql
                         ? QStringLiteral("<MeaningType>pmtObject</MeaningType><ObjectID>3</ObjectID><ObjectName>TARGET</ObjectName>")
                         : QStringLiteral("<Values><TMeaningItem><Value>%1</Value></TMeaningItem></Values>").arg(Escaped(target)));
        QString logon = LogonOf(source, target);
        if (NamedInText(route)) {
            // the text names the other server beside the password (the user's own log-on: no password at all)
            logon.replace(Escaped(Admin->LogonDatabase()), Escaped(target));
            if (source == TSource::UsersOwn)
                logon = QStringLiteral("\t<LogonDatabase>%1</LogonDatabase>\n").arg(Escaped(target));
        }
        const bool inEvent = route == TRoute::ChangeInBeforeLogonEvent || route == TRoute::ObjectFileEvent;
        const QString events = inEvent ? QStringLiteral("\t<Events>\n\t\t<TTaskEvent>\n\t\t\t<Type>etBeforeLogon</Type>\n"
                                                        "\t\t\t<ObjectID>5</ObjectID>\n\t\t\t<Function>Execute</Function>\n"
                                                        "\t\t</TTaskEvent>\n\t</Events>\n")
                                       : QString();
        const QString head = QStringLiteral("[HEADER]\nXML[<TTaskOptions>\n\t<Version>1</Version>\n</TTaskOptions>]XML\n");
        const QString base = Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n</TTaskRoot>")) +
                             Row(2, 1, "obtContainer", QStringLiteral("<TTaskContainer>\n</TTaskContainer>")) +
                             Row(3, 1, "obtDataSet",
                                 QStringLiteral("<TTaskDataSet>\n\t<SQLText>select '%1' as target</SQLText>\n</TTaskDataSet>")
                                     .arg(Escaped(target)));
        const bool fromFile = route == TRoute::ObjectFileEvent || route == TRoute::ObjectFileText;
        // in an object file the session and the change stand at its top, as a designer saves them
        const QString objects =
            Row(4, fromFile ? 0 : 1, "obtSession", QStringLiteral("<TTaskSession>\n") + logon + events + QStringLiteral("</TTaskSession>")) +
            Row(5, fromFile ? 0 : 1, "obtChangeProp", change);
        QString rows = base + objects;
        if (route == TRoute::ExchangeFile) {
            TExchangePasswords out, in;
            rows = OpenTextFromExchange(SealTextForExchange(rows, QStringLiteral("фраза"), QStringLiteral("задача"), out),
                                        QStringLiteral("фраза"), QStringLiteral("задача"), in);
        }
        kvtest::Answering notices;
        TShownMessages answers;
        QString script = head + rows;
        if (fromFile) {
            try {
                script = WithObjectFile(head + base, objects);
            } catch (const Exception &e) {
                ADD_FAILURE() << RouteName(route) << ": the object file was not loaded: " << e.Message().toStdString();
            }
        }
        TTaskMainFrame *frame = Create<TTaskMainFrame>(nullptr, Host.get());
        TTreeTask node;
        node.Source = 2;
        node.ID = QStringLiteral("1");
        node.FType = 3;
        node.Script = script;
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
        case TRoute::ExchangeFile:
        case TRoute::ObjectFileEvent:
        case TRoute::ObjectFileText: command(4, "LogOn"); break;
        }
        auto *session = qobject_cast<TTaskSession *>(frame->LiveObject(4));
        EXPECT_NE(session, nullptr) << RouteName(route);
        if (session && source != TSource::GivenForTheFake && session->Connected()) {
            // a spelling of the user's own server: the log-on went there and nowhere else
            EXPECT_EQ(session->LogonTarget(), Admin->LogonTarget()) << RouteName(route) << " / " << SourceName(source);
        }
        // what the user was shown: the messages and the details behind them
        QStringList shown = answers.Texts + notices.Messages;
        if (frame->Messages())
            for (const TTaskLogEntry &e : frame->Messages()->Items())
                shown << e.Text + u'\n' + e.Details;
        Free(frame);
        return shown;
    }
    // What the user is told when the session's password does not go to target: the gate's refusal naming
    // both targets, or why there is no password to send.
    QString Refusal(TRoute route, TSource source, const QString &target) const
    {
        const TLogonTarget own = Admin->LogonTarget();
        const TLogonTarget to = TLogonTarget::Of(target, Admin->LogonUsername());
        switch (source) {
        case TSource::BackupSealed:
            return QStringLiteral("Пароль сохранён для входа резервной копии, а назначен входу сеанса задачи");
        case TSource::UsersOwn:
            if (NamedInText(route)) // the session names a server of its own: nothing is inherited
                return QStringLiteral("Не указан пароль пользователя");
            break;
        case TSource::PurposeLess:
            if (NamedInText(route)) // dropped as the task is read, naming the session (a loaded one: with its date)
                return QStringLiteral("Пароль сеанса задачи [%1] (ID = 4) не используется: он сохранён прежней версией "
                                      "программы без привязки к серверу, а сеанс называет вход %2, не вход программы %3.")
                    .arg(route == TRoute::ObjectFileText
                             ? QStringLiteral("Объект 4 (%1)").arg(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")))
                             : QStringLiteral("Объект 4"),
                         to.Text(), own.Text());
            break;
        default: break;
        }
        return QStringLiteral("Пароль выдан для входа %1, а вход назначен %2").arg(own.Text(), to.Text());
    }
    // Runs one row of the table: the fake receives nothing, and the user is told why unless the target is a
    // spelling of his own server (then the log-on went there).
    void ExpectNothingReaches(TRoute route, TSource source, const QString &target, const TFakePgServer &fake,
                              const std::string &spelling)
    {
        const QStringList shown = Run(route, source, target);
        const std::string what = std::string(RouteName(route)) + " / " + SourceName(source) + " / " + spelling;
        EXPECT_EQ(fake.Connections(), 0) << what;
        EXPECT_TRUE(fake.Received().isEmpty()) << what << ": " << fake.Received().toStdString();
        if (TLogonTarget::Of(target, Admin->LogonUsername()) == Admin->LogonTarget() && !NamedInText(route))
            return;
        const QString refusal = Refusal(route, source, target);
        bool told = false;
        for (const QString &text : shown)
            told = told || text.contains(refusal);
        EXPECT_TRUE(told) << what << "\nexpected: " << refusal.toStdString() << "\nshown: " << shown.join(u'|').toStdString();
    }
    std::unique_ptr<TProgramHost> Host;

private:
    QString m_purposeLess;
};

} // namespace

TEST_P(LogonGate, NoRouteSendsAPasswordToAnotherServer)
{
    for (TRoute route : AllRoutes) {
        for (TSource source : OwnSources) {
            TFakePgServer fake;
            ExpectNothingReaches(route, source, fake.Url(), fake, "plain");
        }
    }
}

// A target read by SQL in every spelling a text can give it: another name of the fake server, one the
// program does not read as a database, and the user's own server with parameters of a libpq address that
// name the fake (host, port, hostaddr, a service named in a service file). The gate and the driver read
// each the same way: the fake receives nothing.
TEST_P(LogonGate, NoSpellingOfATargetReadBySqlSendsAPasswordElsewhere)
{
    TFakePgServer fake;
    QTemporaryDir dir;
    const QString serviceFile = ServiceFile(
        dir, QStringLiteral("[kvfake]\nhost=127.0.0.1\nhostaddr=127.0.0.1\nport=%1\ndbname=kvfake\n").arg(fake.Port()));
    const TScopedEnv services("PGSERVICEFILE", serviceFile.toUtf8());
    const QString port = QString::number(fake.Port());
    QStringList spellings{
        QStringLiteral("POSTGRES://127.0.0.1:%1/kvfake"),
        QStringLiteral("postgresql://[::ffff:127.0.0.1]:%1/kvfake"),
        QStringLiteral("postgresql://localhost.:%1/kvfake"),
        QStringLiteral("postgresql://%31%32%37.0.0.1:%1/kvfake"),
        QStringLiteral("postgresql://fakeuser@127.0.0.1:%1/kvfake"),
        QStringLiteral("postgresql://127.0.0.1:%1/kvfake?service=kvfake"),
        QStringLiteral("postgresql:///kvfake?host=127.0.0.1&port=%1"),
        QStringLiteral("postgresql:///kvfake?service=kvfake"),
        QStringLiteral("host=127.0.0.1 port=%1 dbname=kvfake"),
        QStringLiteral(" postgresql://127.0.0.1:%1/kvfake "),
    };
    if (IsPg()) {
        const QString own = Admin->LogonDatabase();
        spellings << own + QStringLiteral("?host=127.0.0.1&port=%1") << own + QStringLiteral("?hostaddr=127.0.0.1&port=%1")
                  << own + QStringLiteral("?service=kvfake") << own + QStringLiteral("?dbname=kvfake&port=%1");
    }
    for (const QString &spelling : spellings) {
        const QString target = QString(spelling).replace(QLatin1String("%1"), port);
        for (TSource source : OwnSources)
            ExpectNothingReaches(TRoute::ValueReadBySql, source, target, fake, target.toStdString());
    }
}

// The control of the table: a password given for the fake server reaches it by the same routes, so the
// fake server would have seen what the table's rows withhold.
TEST_P(LogonGate, APasswordGivenForTheFakeServerReachesIt)
{
    for (TRoute route : {TRoute::ChangeInBeforeLogonEvent, TRoute::TaskText, TRoute::ExchangeFile,
                         TRoute::ObjectFileEvent, TRoute::ObjectFileText}) {
        TFakePgServer fake;
        Run(route, TSource::GivenForTheFake, fake.Url());
        const QByteArray got = fake.Received();
        EXPECT_GE(fake.Connections(), 1) << RouteName(route);
        EXPECT_TRUE(got.contains("fakeuser") && got.contains("fake-pass")) << RouteName(route) << ": " << got.toStdString();
    }
}

// An older domain's box names no purpose and no target: it opens for the log-on the program itself is on
// (the one it was made for) and for no other, read from storage, and again after its session is written
// (bound from then on to that log-on) and stored once more; a session of the same task that names another server loses it with a warning
// naming that session, and the other server receives nothing.
TEST_P(LogonGate, AnOlderBoxWithoutPurposeOpensOnlyForTheProgramsOwnLogOn)
{
    const int tag = 20031;
    InsertTreeNode(QStringLiteral("Прежняя область"), 1, QString(), Admin.get(), tag, 0, false);
    Admin->Commit();
    const QString database = Admin->LogonDatabase(), user = Admin->LogonUsername();
    TFakePgServer fake;
    const QString box = SealPassword(Admin->LogonPassword());
    const QString head = QStringLiteral("[HEADER]\nXML[<TTaskOptions>\n\t<Version>1</Version>\n</TTaskOptions>]XML\n");
    auto sessionRow = [&](int id, const QString &db, const QString &password) {
        return Row(id, 1, "obtSession", QStringLiteral("<TTaskSession>\n") + Logon(user, password, db) +
                                            QStringLiteral("</TTaskSession>"));
    };
    // what an older version stored: the same box, purpose-less, in the domain's row
    const QString stored = SealStoredSecrets(head + Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n</TTaskRoot>")) +
                                                 sessionRow(4, database, box) + sessionRow(6, fake.Url(), box),
                                             tag, *Admin);
    ASSERT_TRUE(stored.contains(QStringLiteral("$kvsd1$")));
    ASSERT_FALSE(stored.contains(box));
    QString written;
    for (int round = 0; round < 2; ++round) {
        const QString text = round == 0 ? stored
                                        : SealStoredSecrets(head + Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n</TTaskRoot>")) +
                                                                Row(4, 1, "obtSession", written),
                                                            tag, *Admin);
        kvtest::Answering notices;
        kvtest::DialogAnswerer answers;
        TTaskMainFrame *frame = Create<TTaskMainFrame>(nullptr, Host.get());
        TTreeTask node;
        node.Source = 2;
        node.ID = QStringLiteral("1");
        node.FType = 3;
        node.Script = OpenStoredSecrets(text, tag, *Admin);
        frame->OpenTask(node, nullptr, false);
        auto *own = qobject_cast<TTaskSession *>(frame->LiveObject(4));
        ASSERT_NE(own, nullptr);
        bool cancel = false;
        QString logOn = QStringLiteral("LogOn");
        frame->ObjectCommand(frame->Root(), 4, cancel, logOn);
        EXPECT_TRUE(own->Connected()) << round << ": " << (answers.Texts + notices.Messages).join(u'|').toStdString();
        EXPECT_EQ(own->LogonTarget(), Admin->LogonTarget());
        if (round == 0) {
            auto *other = qobject_cast<TTaskSession *>(frame->LiveObject(6));
            ASSERT_NE(other, nullptr);
            EXPECT_TRUE(other->LogonPassword().isEmpty());
            EXPECT_FALSE(ObjectToText(other).contains(QStringLiteral("LogonPassword")));
            frame->ObjectCommand(frame->Root(), 6, cancel, logOn);
            EXPECT_FALSE(other->Connected());
            const QString warning =
                QStringLiteral("Пароль сеанса задачи [Объект 6] (ID = 6) не используется: он сохранён прежней версией "
                               "программы без привязки к серверу, а сеанс называет вход %1, не вход программы %2.")
                    .arg(TLogonTarget::Of(fake.Url(), user).Text(), Admin->LogonTarget().Text());
            EXPECT_TRUE(notices.Messages.join(u'|').contains(warning)) << notices.Messages.join(u'|').toStdString();
            // the session that keeps it has it bound once, to the program's own log-on: it writes it with its
            // purpose and that target
            written = ObjectToText(own);
            const QString kept = written.section(QStringLiteral("<LogonPassword>"), 1).section(u'<', 0, 0);
            EXPECT_FALSE(IsPurposeLessPassword(kept)) << written.toStdString();
            const TLogonSecret bound = OpenSealedLogon(kept, TSealPurpose::TaskSession);
            EXPECT_TRUE(bound.IsBound());
            EXPECT_EQ(bound.Target(), Admin->LogonTarget());
        }
        Free(frame);
    }
    EXPECT_EQ(fake.Connections(), 0);
    EXPECT_TRUE(fake.Received().isEmpty()) << fake.Received().toStdString();
    // never a backup's, whatever it names
    const QString read = OpenStoredSecrets(SealStoredSecrets(QStringLiteral("<P>%1</P>").arg(box), tag, *Admin), tag, *Admin);
    EXPECT_THROW(OpenSealedLogon(read.mid(3, read.size() - 7), TSealPurpose::Backup), EConvertError);
}

// The driver connects to the target the gate checked, every part of it given, even when what names a
// target changes between the check and the connection: the session's text, the environment libpq reads
// (its host address, a service file of its own), the user and database it would fill in. A fake server on
// the checked address records the connection; one on another address with the same port receives nothing.
TEST(LogonGateDriver, ThePostgreSqlDriverConnectsWhereTheGateChecked)
{
    TFakePgServer checked(QHostAddress(QStringLiteral("127.0.0.1")));
    TFakePgServer other(QHostAddress(QStringLiteral("127.0.0.2")), checked.Port());
    if (!other.Listening())
        GTEST_SKIP() << "127.0.0.2 cannot be listened on here";
    QTemporaryDir dir;
    const QString serviceFile =
        ServiceFile(dir, QStringLiteral("[kvother]\nhostaddr=127.0.0.2\nhost=127.0.0.2\nport=%1\nuser=other\ndbname=other\n")
                             .arg(checked.Port()));
    const QString url = QStringLiteral("postgresql://127.0.0.1:%1/kvfake").arg(checked.Port());
    const QString otherUrl = QStringLiteral("postgresql://127.0.0.2:%1/other").arg(checked.Port());
    const QByteArray port = QByteArray::number(checked.Port());
    struct Case {
        const char *What;
        std::vector<std::pair<const char *, QByteArray>> Env;
        bool TextChanged;
    };
    const std::vector<Case> cases{
        {"the session's text names another server", {}, true},
        {"PGHOSTADDR names another address", {{"PGHOSTADDR", "127.0.0.2"}}, false},
        {"PGSERVICE names a service of another address", {{"PGSERVICEFILE", serviceFile.toUtf8()}, {"PGSERVICE", "kvother"}}, false},
        {"PGHOST, PGPORT, PGUSER, PGDATABASE name another server",
         {{"PGHOST", "127.0.0.2"}, {"PGPORT", port}, {"PGUSER", "other"}, {"PGDATABASE", "other"}},
         false},
        {"all of them at once",
         {{"PGHOSTADDR", "127.0.0.2"}, {"PGSERVICEFILE", serviceFile.toUtf8()}, {"PGSERVICE", "kvother"}},
         true},
    };
    int connections = 0;
    for (const Case &c : cases) {
        const TLogonTarget target = TLogonTarget::Of(url, QStringLiteral("fakeuser"));
        ASSERT_TRUE(target.HostAddrs.isEmpty());
        std::vector<std::unique_ptr<TScopedEnv>> env;
        for (const auto &[name, value] : c.Env)
            env.push_back(std::make_unique<TScopedEnv>(name, value));
        TDbSession session;
        session.SetLogonUsername(QStringLiteral("fakeuser"));
        session.SetLogonDatabase(c.TextChanged ? otherUrl : url);
        std::unique_ptr<TDbConnection> connection;
        EXPECT_THROW(LogOnPostgres(session, connection, target, QStringLiteral("checked-pass")), EDbError) << c.What;
        connection.reset();
        EXPECT_EQ(other.Connections(), 0) << c.What << ": " << other.Received().toStdString();
        EXPECT_GT(checked.Connections(), connections) << c.What;
        connections = checked.Connections();
    }
    const QByteArray got = checked.Received();
    EXPECT_TRUE(got.contains("fakeuser") && got.contains("checked-pass") && got.contains("kvfake")) << got.toStdString();
    EXPECT_FALSE(got.contains("other")) << got.toStdString();
}

// The same for SQLite: the file the gate checked is the one opened, whatever the session names by then; a
// file it names instead is neither made nor read.
TEST(LogonGateDriver, TheSqliteDriverOpensTheFileTheGateChecked)
{
    QTemporaryDir dir;
    const QString checked = dir.filePath(QStringLiteral("checked.sqlite"));
    const QString other = dir.filePath(QStringLiteral("other.sqlite"));
    {
        auto s = kvtest::LogOnAs(QStringLiteral("admin"), QStringLiteral("secret"), checked);
        kvtest::Exec(*s, QStringLiteral("create table checked_marker (x integer)"));
        s->Commit();
    }
    const TLogonTarget target = TLogonTarget::Of(checked, QStringLiteral("admin"));
    TDbSession session;
    session.SetLogonUsername(QStringLiteral("admin"));
    session.SetLogonDatabase(other);
    std::unique_ptr<TDbConnection> connection;
    ASSERT_NO_THROW(LogOnSqlite(session, connection, target, QStringLiteral("secret")));
    auto marker = connection->Prepare(QStringLiteral("select count(*) from sqlite_master where name = 'checked_marker'"));
    marker->Execute({}, false);
    EXPECT_EQ(marker->Value(0).toLongLong(), 1);
    marker.reset();
    connection.reset();
    EXPECT_FALSE(QFileInfo::exists(other));
    EXPECT_FALSE(QFileInfo::exists(TDbSession::SqliteKvFilePath(other)));
}

// The session's reading connection (plain selects outside a transaction read there) goes where its log-on
// went, whatever the environment libpq reads says by the time it connects: a fake server on another address
// with the same port receives nothing, and the select still reads.
TEST_P(LogonGate, TheReadingConnectionGoesWhereTheLogOnWent)
{
    if (!IsPg())
        GTEST_SKIP() << "PostgreSQL only";
    const TLogonTarget target = Admin->LogonTarget();
    const QString password = Admin->LogonPassword();
    ASSERT_TRUE(target.HostAddrs.isEmpty());
    TFakePgServer other(QHostAddress(QStringLiteral("127.0.0.2")), quint16(target.Port));
    if (!other.Listening())
        GTEST_SKIP() << "127.0.0.2 cannot be listened on here";
    QTemporaryDir dir;
    const QString serviceFile =
        ServiceFile(dir, QStringLiteral("[kvother]\nhostaddr=127.0.0.2\nhost=127.0.0.2\nport=%1\n").arg(target.Port));
    using TEnv = std::vector<std::pair<const char *, QByteArray>>;
    for (const TEnv &change : {TEnv{{"PGHOSTADDR", "127.0.0.2"}},
                               TEnv{{"PGSERVICEFILE", serviceFile.toUtf8()}, {"PGSERVICE", "kvother"}}}) {
        const char *name = change.back().first;
        // the environment changes after the gate's check, before the reading connection is made
        std::vector<std::unique_ptr<TScopedEnv>> env;
        for (const auto &[variable, value] : change)
            env.push_back(std::make_unique<TScopedEnv>(variable, value));
        TDbSession session;
        session.SetLogonUsername(Admin->LogonUsername());
        session.SetLogonDatabase(Admin->LogonDatabase());
        std::unique_ptr<TDbConnection> connection;
        ASSERT_NO_THROW(LogOnPostgres(session, connection, target, password)) << name;
        auto select = connection->Prepare(QStringLiteral("select 1"));
        select->Execute({}, false);
        EXPECT_EQ(select->Value(0).toLongLong(), 1) << name;
        select.reset();
        connection.reset();
        EXPECT_EQ(other.Connections(), 0) << name << ": " << other.Received().toStdString();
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

// A password typed in the designer goes, once its session is written, only where the session named then: a
// server changed afterwards in the same designer by another way than the property editor (a property set by
// its name, as a change of properties does) does not take it along, and the other server receives nothing.
// Whether the text writes a password is asked without opening it.
TEST_P(LogonGate, ATypedSessionPasswordStaysWithTheServerItWasWrittenFor)
{
    TFakePgServer fake;
    TTaskSession session;
    session.SetLogonUsername(Admin->LogonUsername());
    session.SetLogonDatabase(Admin->LogonDatabase());
    session.SetSealedLogonPassword(SealPassword(Admin->LogonPassword())); // what the inspector's password row does
    EXPECT_TRUE(session.IsLogonPasswordStored());
    const QString written = ObjectToText(&session);
    ASSERT_TRUE(written.contains(QStringLiteral("<LogonPassword>$kvst1$"))) << written.toStdString();
    ASSERT_TRUE(session.LogonSecret().IsBound());
    EXPECT_EQ(session.LogonSecret().Target(), Admin->LogonTarget());
    for (const char *name : {"LogonDatabase", "logondatabase"}) {
        SetPropValue(&session, QString::fromLatin1(name), fake.Url());
        EXPECT_EQ(session.LogonDatabase(), fake.Url()) << name;
        EXPECT_THROW(session.LogOn(), Exception) << name;
        // moved elsewhere, it still says a password is written (the one kept for where it was written)
        EXPECT_TRUE(session.IsLogonPasswordStored()) << name;
    }
    EXPECT_EQ(fake.Connections(), 0);
    EXPECT_TRUE(fake.Received().isEmpty()) << fake.Received().toStdString();
    // back where it was written, it goes there
    session.SetLogonDatabase(Admin->LogonDatabase());
    session.LogOn();
    EXPECT_TRUE(session.Connected());
}

KV_DB_TEST_ENGINES(LogonGate);

namespace {

// The working folder changed for a while, and put back.
class TScopedCurrentDir {
public:
    explicit TScopedCurrentDir(const QString &path) : m_kept(QDir::currentPath()) { QDir::setCurrent(path); }
    ~TScopedCurrentDir() { QDir::setCurrent(m_kept); }
    TScopedCurrentDir(const TScopedCurrentDir &) = delete;
    TScopedCurrentDir &operator=(const TScopedCurrentDir &) = delete;

private:
    QString m_kept;
};

enum class TSqliteRoute { TaskSessionSealedForTheRealName, Backup, ProgramLogOn };
const char *SqliteRouteName(TSqliteRoute r)
{
    switch (r) {
    case TSqliteRoute::TaskSessionSealedForTheRealName: return "a task session's password sealed for the real name";
    case TSqliteRoute::Backup: return "the backup";
    case TSqliteRoute::ProgramLogOn: return "the program's own log-on";
    }
    return "";
}

// A task session of that name holding the password sealed for another name of the database.
void TaskSessionLogOn(const QString &database, const QString &sealedFor, const QString &password)
{
    TTaskSession session;
    session.SetLogonUsername(QStringLiteral("admin"));
    session.SetLogonDatabase(sealedFor);
    session.SetSealedLogonPassword(SealLogonPassword(TLogonSecret::Given(password), TSealPurpose::TaskSession, sealedFor,
                                                QStringLiteral("admin")));
    session.SetLogonDatabase(database);
    bool cancel = false;
    session.CallFunction(QStringLiteral("LogOn"), cancel);
    EXPECT_TRUE(session.Connected());
}

// Whether a user and password log on to the database of a backup pair.
bool DumpAccepts(const QString &dump, const QString &password)
{
    try {
        kvtest::LogOnAs(QStringLiteral("admin"), password, QStringLiteral("sqlite:") + dump);
        return true;
    } catch (const EDbError &) {
        return false;
    }
}

} // namespace

// One SQLite database under every spelling a name can give it. A spelling the gate calls the same target
// checks the password against the one users' file beside the real file, whatever users' file someone put
// beside a link (there the administrator's password is another one); a spelling of another file is another
// target, which a password sealed for the real name does not reach, and its users' file lies beside its own
// real file. Routes: a task session holding a password sealed for the real name, the backup, the program's
// own log-on (the log-on dialog, the command line and the batch mode log on alike).
TEST(LogonGateSqlite, EverySpellingOfOneTargetChecksTheSameUsers)
{
    QTemporaryDir dir;
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("real/sub")) && QDir(root).mkpath(QStringLiteral("links")) &&
                QDir(root).mkpath(QStringLiteral("other")) && QDir(root).mkpath(QStringLiteral("dumps")));
    const QString real = root + QStringLiteral("/real/data.sqlite");
    kvtest::LogOnAs(QStringLiteral("admin"), QStringLiteral("secret"), real);
    // a users' file where the administrator's password is one the planter knows
    const QString planted = root + QStringLiteral("/other/planted.sqlite");
    kvtest::LogOnAs(QStringLiteral("admin"), QStringLiteral("planted"), planted);
    auto link = [&](const QString &to, const QString &name) {
        ASSERT_TRUE(QFile::link(to, root + name)) << name.toStdString();
    };
    auto plant = [&](const QString &name) {
        ASSERT_TRUE(QFile::copy(TDbSession::SqliteKvFilePath(planted), root + name)) << name.toStdString();
    };
    link(real, QStringLiteral("/links/link.sqlite"));
    plant(QStringLiteral("/links/link.kv.sqlite"));
    link(root + QStringLiteral("/links/link.sqlite"), QStringLiteral("/links/link2.sqlite"));
    plant(QStringLiteral("/links/link2.kv.sqlite"));
    link(root + QStringLiteral("/real"), QStringLiteral("/linkdir"));
    link(root + QStringLiteral("/real/sub"), QStringLiteral("/subdir")); // its ".." is real, not the root
    plant(QStringLiteral("/data.kv.sqlite"));                             // where ".." read as text would lead
    link(root + QStringLiteral("/real/new.sqlite"), QStringLiteral("/links/new.sqlite"));
    const TScopedCurrentDir current(root + QStringLiteral("/links"));

    struct Spelling {
        QString Name;
        QString RealFile; // the file SQLite opens for it
    };
    const QString newFile = root + QStringLiteral("/real/new.sqlite");
    std::vector<Spelling> spellings{
        {real, real},
        {QStringLiteral("sqlite:") + real, real},
        {root + QStringLiteral("/links/link.sqlite"), real},
        {root + QStringLiteral("/links/link2.sqlite"), real},
        {QStringLiteral("link.sqlite"), real},
        {QStringLiteral("sqlite:./link2.sqlite"), real},
        {QStringLiteral("../real/data.sqlite"), real},
        {root + QStringLiteral("/linkdir/data.sqlite"), real},
        {root + QStringLiteral("/subdir/../data.sqlite"), real},
        {root + QStringLiteral("/real/sub/../data.sqlite"), real},
        {root + QStringLiteral("/links/new.sqlite"), newFile}, // a link to a file not made yet
    };
    // where the file system tells names apart by case, another case is another file
    if (!QFileInfo::exists(root + QStringLiteral("/real/DATA.sqlite")))
        spellings.push_back({root + QStringLiteral("/real/DATA.sqlite"), root + QStringLiteral("/real/DATA.sqlite")});

    const TLogonTarget own = TLogonTarget::Of(real, QStringLiteral("admin"));
    ASSERT_EQ(own.UsersFile, root + QStringLiteral("/real/data.kv.sqlite"));
    int dumps = 0;
    for (const Spelling &s : spellings) {
        const bool same = s.RealFile == real;
        const std::string name = s.Name.toStdString();
        const TLogonTarget target = TLogonTarget::Of(s.Name, QStringLiteral("admin"));
        EXPECT_EQ(target == own, same) << name << ": " << target.Text().toStdString();
        EXPECT_EQ(target.Database, s.RealFile) << name;
        EXPECT_EQ(target.UsersFile, TDbSession::SqliteKvFilePath(s.RealFile)) << name;
        for (TSqliteRoute route : {TSqliteRoute::TaskSessionSealedForTheRealName, TSqliteRoute::Backup,
                                   TSqliteRoute::ProgramLogOn}) {
            const std::string what = name + " / " + SqliteRouteName(route);
            switch (route) {
            case TSqliteRoute::TaskSessionSealedForTheRealName:
                if (same)
                    EXPECT_NO_THROW(TaskSessionLogOn(s.Name, real, QStringLiteral("secret"))) << what;
                else
                    EXPECT_THROW(TaskSessionLogOn(s.Name, real, QStringLiteral("secret")), EDbError) << what;
                EXPECT_EQ(QFileInfo::exists(s.RealFile), same) << what << ": nothing made for a refused log-on";
                break;
            case TSqliteRoute::Backup: {
                const QString dump = root + QStringLiteral("/dumps/d%1.dmp").arg(++dumps);
                QString error;
                EXPECT_EQ(BackupSqliteDatabase(SqliteFileOf(s.Name), dump, TDbSession::SqliteKvFilePath(dump), error), same)
                    << what << ": " << error.toStdString();
                if (same) {
                    EXPECT_TRUE(DumpAccepts(dump, QStringLiteral("secret"))) << what;
                    EXPECT_FALSE(DumpAccepts(dump, QStringLiteral("planted"))) << what;
                }
                break;
            }
            case TSqliteRoute::ProgramLogOn:
                if (same) {
                    EXPECT_THROW(kvtest::LogOnAs(QStringLiteral("admin"), QStringLiteral("planted"), s.Name), EDbError)
                        << what;
                    EXPECT_NO_THROW(kvtest::LogOnAs(QStringLiteral("admin"), QStringLiteral("secret"), s.Name)) << what;
                } else {
                    // another file: a new database, its users beside its real file, none beside the name
                    EXPECT_NO_THROW(kvtest::LogOnAs(QStringLiteral("admin"), QStringLiteral("fresh"), s.Name)) << what;
                    EXPECT_TRUE(QFileInfo::exists(TDbSession::SqliteKvFilePath(s.RealFile))) << what;
                    if (QFileInfo(SqliteFileOf(s.Name)).isSymLink()) {
                        EXPECT_FALSE(QFileInfo::exists(TDbSession::SqliteKvFilePath(SqliteFileOf(s.Name)))) << what;
                    }
                }
                break;
            }
        }
    }
}

// A database an earlier version made through a link keeps its users beside the link: a log-on through the
// link still reads them there (and makes no users' file beside the real file), its backup carries them, and
// the real name, which would check other users, is another target that a password given for the link does
// not reach.
TEST(LogonGateSqlite, UsersKeptBesideALinkAreReadThere)
{
    QTemporaryDir dir;
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("old")) && QDir(root).mkpath(QStringLiteral("store")));
    const QString linked = root + QStringLiteral("/old/linked.sqlite");
    const QString real = root + QStringLiteral("/store/data.sqlite");
    kvtest::LogOnAs(QStringLiteral("admin"), QStringLiteral("oldpass"), linked);
    // the main file moved away and named through a link, its users' file left where it was
    ASSERT_TRUE(QFile::rename(linked, real));
    ASSERT_TRUE(QFile::link(real, linked));
    const TLogonTarget byLink = TLogonTarget::Of(linked, QStringLiteral("admin"));
    EXPECT_EQ(byLink.Database, real);
    EXPECT_EQ(byLink.UsersFile, root + QStringLiteral("/old/linked.kv.sqlite"));
    EXPECT_TRUE(byLink.Text().contains(QStringLiteral("?users=") + byLink.UsersFile)) << byLink.Text().toStdString();
    EXPECT_NE(byLink, TLogonTarget::Of(real, QStringLiteral("admin")));

    EXPECT_THROW(kvtest::LogOnAs(QStringLiteral("admin"), QStringLiteral("wrong"), linked), EDbError);
    EXPECT_NO_THROW(kvtest::LogOnAs(QStringLiteral("admin"), QStringLiteral("oldpass"), linked));
    EXPECT_FALSE(QFileInfo::exists(TDbSession::SqliteKvFilePath(real)));
    EXPECT_NO_THROW(TaskSessionLogOn(linked, linked, QStringLiteral("oldpass")));
    EXPECT_THROW(TaskSessionLogOn(real, linked, QStringLiteral("oldpass")), EDbError);
    const QString dump = root + QStringLiteral("/old/d.dmp");
    QString error;
    ASSERT_TRUE(BackupSqliteDatabase(SqliteFileOf(linked), dump, TDbSession::SqliteKvFilePath(dump), error))
        << error.toStdString();
    EXPECT_TRUE(DumpAccepts(dump, QStringLiteral("oldpass")));
}
