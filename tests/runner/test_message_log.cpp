// The task's message log and its error reports: the report text, the gzip member that arrives at a
// local "upload.php", the answer rules of the post, the wait list and the resend, the passwords the
// report never carries, and the log's window.
#include "TaskDbEnv.h"

#include "components/Remembering.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Forms.h"
#include "runner/ErrorMessageDialog.h"
#include "runner/SendMessages.h"
#include "tests/common/ModalAnswers.h"
#include "tests/common/Screenshots.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/Task.h"
#include "tests/platform/net/LocalServers.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

using namespace kv;

namespace {

// An empty root task row: ID 1 under parent 0. Each field sits between NAME[ and ]NAME, so a value
// such as the XML can run over several lines.
const QString LogRootRow = QStringLiteral("[ROW]\nID[1]ID\nFK_ID[0]FK_ID\nXML[<TTaskRoot>\n</TTaskRoot>]XML\n"
                                       "TYPE[obtRoot]TYPE\nCAPTION[]CAPTION\n");
// Despite its name this row is a panel. Its ID 5 is the object that the logged messages refer to,
// and its caption is what the log's window must show beside that ID.
const QString GridRow = QStringLiteral("[ROW]\nID[5]ID\nFK_ID[1]FK_ID\nXML[<TTaskPanel>\n</TTaskPanel>]XML\n"
                                       "TYPE[obtPanel]TYPE\nCAPTION[Панель заказов]CAPTION\n");

// Waits (pumping events) until the log's send has ended.
bool WaitForSend(TSendMessages *log, int ms = 30000)
{
    // The clock bounds the loop, so a send that never ends makes the caller's assertion fail
    // instead of hanging the run. Each round handles events for about 20 ms at most, so the limit
    // can be overrun slightly.
    QElapsedTimer clock;
    clock.start();
    while (log->Sending() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The answer comes from the log and not from the clock, so a send that ends in the very last
    // round still counts as ended.
    return !log->Sending();
}

// The text of the gzip file as gunzip gives it.
QString Gunzip(const QString &path)
{
    // An external gunzip does the unpacking, which checks the file against a reader other than the
    // program's own code. With -c the text goes to standard output and the .gz stays in place for
    // the caller to read again.
    QProcess p;
    p.start(QStringLiteral("gunzip"), {QStringLiteral("-c"), path});
    p.waitForFinished(10000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Fixture for the tests without a database. A test opens a small task, adds send addresses to the
// domain or the task, and starts a local server over the fixture's temporary directory, where the
// posted files can then be counted and read.
class MessageLogTest : public kvtest::RunnerTest {
protected:
    void SetUp() override
    {
        kvtest::RunnerTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // Automatic sending is off by default, so a logged message stays in the list until a test
        // sends it itself. The domain tag 11 is the value the report must give as DOMAIN_TAG_ID.
        SetAutoSendMessage(false);
        Domain->TreeRow.TagID = 11;
    }
    void TearDown() override
    {
        // One test switches automatic sending on and leaves it on, so it is put back here before
        // the base fixture is taken down.
        SetAutoSendMessage(false);
        kvtest::RunnerTest::TearDown();
    }
    // Opens the task and makes its log with one message.
    TSendMessages *OpenWithLog()
    {
        // The tag 42 and the version 3 come back in the expected report. The message and its
        // details hold angle brackets, an ampersand and quotes so that the report's escaping is
        // exercised.
        Open(LogRootRow + GridRow);
        Frame->Task()->SetTagID(42);
        Frame->Task()->Options()->SetVersion(3);
        Frame->LogMessage(5, QStringLiteral("Ошибка <a> & \"b\""), msgError, QStringLiteral("select 1 > 0"));
        return Frame->Messages();
    }
    // Adds an address to the domain, or to the open task when domain is false; the task's list
    // needs a frame that is already open. Empty hosts and disabled entries are added as they are,
    // since choosing among them is the log's work.
    void AddSendAddress(const QString &host, bool domain = true, bool enabled = true)
    {
        TSendURLItems *items = domain ? Domain->Options()->SendingOptions()->URLItems()
                                      : Frame->Task()->Options()->SendingOptions()->URLItems();
        TSendURLItem *item = items->Add();
        item->SetHost(host);
        item->SetEnabled(enabled);
    }
    QStringList Uploaded() const
    {
        // Gives the names of the received files, sorted. A directory that does not exist yet gives
        // an empty list, so this can be called before the first post has arrived.
        return QDir(dir.filePath(QStringLiteral("uploads/userfile"))).entryList(QDir::Files, QDir::Name);
    }
    // Root directory of the local server, removed together with the fixture. Each test gets its
    // own, so the number of uploaded files starts at zero.
    QTemporaryDir dir;
};

} // namespace

TEST_F(MessageLogTest, ReportTextOfTheLog)
{
    TSendMessages *log = OpenWithLog();
    ASSERT_NE(log, nullptr);
    // the frame stamps its messages with the time of intake
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d \d{3}$)"))
                    .match(log->Items().at(0).Stamp)
                    .hasMatch());
    // Add takes the details before the message text, the other way round from LogMessage. Both are
    // empty here, which shows below that an empty Message is still written while an empty Detailed
    // is left out.
    log->Add(0, QStringLiteral("01.02.2026 10:11:12 013"), msgWarning, QString(), QString());
    // The time of intake differs from run to run, so the first entry gets a fixed stamp before the
    // whole text is compared.
    TMessageItem *first = log->ListMessage()->GetItem(0);
    first->SetStrDate(QStringLiteral("01.02.2026 10:11:12 001"));
    // Angle brackets become %lt; and %gt;, an ampersand becomes &amp; and quotes stay, so <a> &
    // "b" is written as %lt;a%gt; &amp; "b". The DBInfo elements are written even when empty. The
    // call of arg fills in %1 alone: %lt; has no digit after the percent sign and is left as it
    // is.
    const QString expected = QStringLiteral(
        "<TSendMessages>\n\t<Name>Проба</Name>\n\t<DOMAIN_TAG_ID>11</DOMAIN_TAG_ID>\n\t<TAG_ID>42</TAG_ID>\n"
        "\t<Version>3</Version>\n\t<APPVersion>%1</APPVersion>\n\t<DBInfo>\n"
        "\t\t<Host></Host>\n\t\t<DBUser></DBUser>\n\t\t<OSUser></OSUser>\n\t\t<Lang></Lang>\n\t\t<Language></Language>\n"
        "\t\t<NlsCalendar></NlsCalendar>\n\t\t<NlsCurrency></NlsCurrency>\n\t\t<NlsDateFormat></NlsDateFormat>\n"
        "\t\t<NlsDateLanguage></NlsDateLanguage>\n\t\t<NlsTerritory></NlsTerritory>\n\t\t<NlsSort></NlsSort>\n"
        "\t</DBInfo>\n\t<ListMessage>\n"
        "\t\t<TMessageItem>\n\t\t\t<ObjID>5</ObjID>\n\t\t\t<StrDate>01.02.2026 10:11:12 001</StrDate>\n"
        "\t\t\t<Message>Ошибка %lt;a%gt; &amp; \"b\"</Message>\n\t\t\t<Detailed>select 1 %gt; 0</Detailed>\n"
        "\t\t\t<Type>msgError</Type>\n\t\t</TMessageItem>\n"
        "\t\t<TMessageItem>\n\t\t\t<ObjID>0</ObjID>\n\t\t\t<StrDate>01.02.2026 10:11:12 013</StrDate>\n"
        "\t\t\t<Message></Message>\n\t\t\t<Type>msgWarning</Type>\n\t\t</TMessageItem>\n"
        "\t</ListMessage>\n</TSendMessages>")
                                 .arg(log->APPVersion());
    EXPECT_EQ(log->ReportText(), expected);

    // an empty log writes no ListMessage element
    log->ListMessage()->Clear();
    EXPECT_FALSE(log->ReportText().contains(QStringLiteral("ListMessage")));
    EXPECT_TRUE(log->ReportText().endsWith(QStringLiteral("</DBInfo>\n</TSendMessages>")));
}

TEST_F(MessageLogTest, AddressesOfTheTaskThenTheDomain)
{
    TSendMessages *log = OpenWithLog();
    AddSendAddress(QStringLiteral("http://d1"));
    AddSendAddress(QStringLiteral("http://off"), true, false);
    AddSendAddress(QString());
    AddSendAddress(QStringLiteral("http://t1"), false);
    // Of the four addresses added, the disabled one and the empty one drop out. The task's address
    // comes first although it was added last, so the order depends on the owner and not on the
    // time of adding.
    TSendURLItems *urls = log->GetSendURLs();
    ASSERT_EQ(urls->Count(), 2);
    EXPECT_EQ(urls->GetItem(0)->Host(), QStringLiteral("http://t1"));
    EXPECT_EQ(urls->GetItem(1)->Host(), QStringLiteral("http://d1"));
    EXPECT_EQ(log->GetSendURLs()->Count(), 2) << "rebuilt, not appended";
    // The timer runs although automatic sending is off. It is the tick that decides whether
    // anything is sent, as the test of the sent report shows.
    EXPECT_EQ(log->Timer()->interval(), 30000);
    EXPECT_TRUE(log->Timer()->isActive());
}

// Calls the post directly, without a log, so that the outcome for each list of addresses can be
// read from the returned status and answer.
TEST_F(MessageLogTest, PostingRules)
{
    KV_START_SERVER(http, QStringLiteral("http"), dir.path());
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("task_msg{X}.xml.gz"));
    {
        // The inner scope closes the file, so its bytes are on disk before the first post reads
        // them.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("payload");
    }
    const QString base = http.Http(QString());
    struct Case {
        QStringList hosts;
        int status;
        QString answer; // a part of it
    };
    // Status 0 means there was no address to post to, 1 that no address accepted the file, 2 that
    // at least one did. An empty or blank answer is an acceptance and the text "not accepted" a
    // refusal. One good address is enough in either order: fail then ok gives 2, and so does ok
    // then fail.
    const std::vector<Case> cases = {
        {{}, 0, QString()},
        {{base + QStringLiteral("ok")}, 2, QString()},
        {{base + QStringLiteral("ok/")}, 2, QString()},
        {{base + QStringLiteral("blank")}, 2, QStringLiteral(" \r\n")},
        {{base + QStringLiteral("refuse")}, 1, QStringLiteral("not accepted")},
        {{base + QStringLiteral("fail")}, 1, QStringLiteral("500")},
        {{base + QStringLiteral("fail"), base + QStringLiteral("ok")}, 2, QString()},
        {{base + QStringLiteral("ok"), base + QStringLiteral("fail")}, 2, QString()},
        {{base + QStringLiteral("hang")}, 1, QStringLiteral("5 seconds")}, // the read time-out
    };
    for (const Case &c : cases) {
        const TSendFileInfo info = PostReportFile(path, c.hosts);
        EXPECT_EQ(info.Status, c.status) << c.hosts.join(QLatin1Char(' ')).toStdString();
        // An empty expectation means that the answer is not checked for that case, not that the
        // answer must be empty.
        if (!c.answer.isEmpty()) {
            EXPECT_TRUE(info.Answer.contains(c.answer))
                << c.hosts.join(QLatin1Char(' ')).toStdString() << ": " << info.Answer.toStdString();
        }
    }
    // every accepted post left the file under its own name
    EXPECT_EQ(Uploaded(), QStringList({QStringLiteral("task_msg{X}.xml.gz")}));
    // The posts share one file name, so a single entry is expected however many of them were
    // accepted. The content must be the plain bytes written above: the post passes the file on as
    // it is and does not compress it.
    QFile kept(dir.filePath(QStringLiteral("uploads/userfile/task_msg{X}.xml.gz")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("payload"));
}

TEST_F(MessageLogTest, SentReportIsOneGzipMemberAndLeavesTheLog)
{
    KV_START_SERVER(http, QStringLiteral("http"), dir.path());
    TSendMessages *log = OpenWithLog();
    AddSendAddress(http.Http(QStringLiteral("fail")));
    AddSendAddress(http.Http(QStringLiteral("ok")));
    // Records each callback as phase and status. The expected pairs are 0 with 0 when the send
    // starts and 1 with 2 when it ends accepted, although the first of the two addresses fails.
    QList<std::pair<int, int>> phases;
    log->OnSending = [&](TSendMessages *, const TSendFileInfo &info, int phase) { phases.append({phase, info.Status}); };
    // Taken before the send, because the sent entries leave the log and a later text would no
    // longer match the uploaded file.
    const QString report = log->ReportText();

    // without automatic sending nothing leaves by itself, not even by the timer
    log->TimerTick();
    EXPECT_FALSE(log->Sending());
    log->Send();
    EXPECT_TRUE(log->Sending());
    // Added while the send runs, this entry must not join the list being sent, or it would be
    // removed with the sent entries without ever having been reported. It moves into the list once
    // the send is over.
    log->Add(0, QStringLiteral("s"), msgWarning, QString(), QStringLiteral("во время отправки"));
    EXPECT_EQ(log->ListMessage()->Count(), 1) << "a message during a send waits";
    EXPECT_EQ(log->WaitMessages()->Count(), 1);
    ASSERT_TRUE(WaitForSend(log));
    EXPECT_EQ(phases, (QList<std::pair<int, int>>{{0, 0}, {1, 2}}));
    ASSERT_EQ(log->ListMessage()->Count(), 1) << "the sent entry left, the waiting one came in";
    EXPECT_EQ(log->ListMessage()->GetItem(0)->Message(), QStringLiteral("во время отправки"));
    EXPECT_EQ(log->WaitMessages()->Count(), 0);

    const QStringList files = Uploaded();
    ASSERT_EQ(files.size(), 1);
    // The name is task_msg followed by a GUID in braces with upper-case hexadecimal digits, which
    // keeps the reports of different sends apart.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^task_msg\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}\.xml\.gz$)"))
                    .match(files.first())
                    .hasMatch())
        << files.first().toStdString();
    const QString gz = dir.filePath(QStringLiteral("uploads/userfile/") + files.first());
    EXPECT_EQ(Gunzip(gz), report);
    QFile f(gz);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // A gzip header has ten fixed bytes, followed here by the original file name ending in a zero
    // byte. Cutting three characters removes ".gz", and the zero is compared too, so a longer name
    // would not pass.
    const QByteArray name = files.first().chopped(3).toLatin1() + '\0';
    EXPECT_EQ(bytes.mid(10, name.size()), name) << "the member is named after the file without \".gz\"";
    // The shell's exit code is 0 when both tests hold: the file unpacks to more than nothing, and
    // gzip -l prints two lines, its heading and one entry. The single quotes keep the path's
    // braces away from the shell.
    EXPECT_EQ(QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"),
                                                       QStringLiteral("test \"$(gzip -dc '%1' | wc -c)\" -gt 0 && "
                                                                      "test \"$(gzip -l '%1' | wc -l)\" -eq 2")
                                                           .arg(gz)}),
              0);
}

TEST_F(MessageLogTest, AutomaticSendingAndTheResendTimer)
{
    KV_START_SERVER(http, QStringLiteral("http"), dir.path());
    SetAutoSendMessage(true);
    Open(LogRootRow + GridRow);
    // The address has to be there before the message is logged, since with automatic sending the
    // first message goes out at once.
    AddSendAddress(http.Http(QStringLiteral("fail")));
    Frame->LogMessage(5, QStringLiteral("первое"), msgError, QString());
    TSendMessages *log = Frame->Messages();
    EXPECT_TRUE(log->Sending()) << "sent at once";
    ASSERT_TRUE(WaitForSend(log));
    EXPECT_EQ(log->ListMessage()->Count(), 1) << "a refused send keeps the entries";

    // the timer sends again what is left, to the addresses as they are now
    Domain->Options()->SendingOptions()->URLItems()->GetItem(0)->SetHost(http.Http(QStringLiteral("ok")));
    log->TimerTick();
    EXPECT_TRUE(log->Sending());
    ASSERT_TRUE(WaitForSend(log));
    EXPECT_EQ(log->ListMessage()->Count(), 0);
    log->TimerTick();
    EXPECT_FALSE(log->Sending()) << "nothing to send";
    // The local server keeps the file even when it answers with a failure, so the refused send and
    // the accepted one leave two files. The tick on the empty log adds none.
    EXPECT_EQ(Uploaded().size(), 2) << "each send is a report file of its own";

    // a frame freed while its send runs: the worker ends quietly
    Frame->LogMessage(5, QStringLiteral("второе"), msgError, QString());
    EXPECT_TRUE(Frame->Messages()->Sending());
    Free(Frame);
    Frame = nullptr;
    // With the frame gone there is no log left to ask whether the send has ended. The third file
    // on the server is the sign that the worker finished its post.
    QElapsedTimer clock;
    clock.start();
    while (Uploaded().size() < 3 && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(Uploaded().size(), 3);
    // A result that the worker posts after the upload is delivered in these rounds, so trouble
    // with the freed log would show in this test and not in a later one.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST_F(MessageLogTest, MaskingOfSecrets)
{
    struct Case {
        QString text, expected;
    };
    // Secrets are found in two ways: by the known value passed in, also in the escaped form the
    // report uses, and by the words and marks around them. A quoted value is masked as a whole,
    // with its spaces and doubled quotes, so 'ti''ger' becomes ***. An unquoted one ends at a
    // space or a semicolon. The keyword keeps its spelling.
    const std::vector<Case> cases = {
        {QStringLiteral("вход с паролем Pw<1>&"), QStringLiteral("вход с паролем ***")},
        {QStringLiteral("Pw%lt;1%gt;&amp;"), QStringLiteral("***")},
        {QStringLiteral("postgresql://scott:tiger@db:5432/kv"), QStringLiteral("postgresql://scott:***@db:5432/kv")},
        {QStringLiteral("host=db password=tiger user=scott"), QStringLiteral("host=db password=*** user=scott")},
        {QStringLiteral("PASS: 'ti ger'; ok"), QStringLiteral("PASS: ***; ok")},
        {QStringLiteral("Пароль=тигр"), QStringLiteral("Пароль=***")},
        {QStringLiteral("http://db/upload.php"), QStringLiteral("http://db/upload.php")},
        {QStringLiteral("alter role ann password 'ti''ger' valid until 'infinity'"),
         QStringLiteral("alter role ann password *** valid until 'infinity'")},
        {QStringLiteral("CREATE USER ann WITH PASSWORD \"tiger\";"), QStringLiteral("CREATE USER ann WITH PASSWORD ***;")},
        {QStringLiteral("create user scott identified by tiger;"), QStringLiteral("create user scott identified by ***;")},
        {QStringLiteral("alter user scott Identified By \"ti ger\""), QStringLiteral("alter user scott Identified By ***")},
        {QStringLiteral("PGPASSWORD=tiger psql -h db"), QStringLiteral("PGPASSWORD=*** psql -h db")},
        // words about passwords are not secrets
        {QStringLiteral("password authentication failed for user \"ann\""),
         QStringLiteral("password authentication failed for user \"ann\"")},
    };
    // The second known secret is empty, as for a session without a password. It must be passed
    // over, because an empty string matches at every position of a text.
    for (const Case &c : cases)
        EXPECT_EQ(MaskSecrets(c.text, {QStringLiteral("Pw<1>&"), QString()}), c.expected) << c.text.toStdString();
}

TEST_F(MessageLogTest, DialogRowsAndSending)
{
    TSendMessages *log = OpenWithLog();
    // Together with the first message these entries cover the cases of the object column: no
    // object, an ID the task does not have, and the panel once more with another message type.
    log->Add(0, QStringLiteral("d2"), msgWarning, QString(), QStringLiteral("без объекта"));
    log->Add(77, QStringLiteral("d3"), msgInformation, QString(), QStringLiteral("объекта нет"));
    log->Add(5, QStringLiteral("d4"), msgQuestion, QString(), QStringLiteral("вопрос"));
    kvtest::TMessageBoxAnswerer boxes;
    // Turns the message boxes caught so far into "text|flags", so one comparison checks both the
    // wording and the icon.
    const auto told = [&boxes] {
        QStringList out;
        for (const kvtest::TBoxCall &b : boxes.Boxes)
            out << QStringLiteral("%1|%2").arg(b.text).arg(b.flags);
        return out;
    };
    {
        // no address: no send action
        auto *d = Create<TErrorMessageDialog>(nullptr);
        d->Prepare(log, Frame->Task());
        EXPECT_EQ(d->Name(), QStringLiteral("ErrorMessageDialog"));
        EXPECT_EQ(d->Tag(), 1111);
        EXPECT_EQ(d->Caption(), QStringLiteral("Сообщения об ошибках"));
        EXPECT_EQ(d->SendMessageAction, nullptr);
        EXPECT_FALSE(d->CancelButton->Visible());
        ASSERT_EQ(d->ListView->ColumnCount(), 3);
        EXPECT_EQ(d->ListView->Column(1).Caption, QStringLiteral("Объект [ID - Наименование]"));
        ASSERT_EQ(d->ListView->ItemCount(), 4);
        // Object column, message and image index of each row. ID 0 leaves the column empty, the
        // unknown ID 77 is told as absent, and 5 is shown with the panel's caption. The image
        // follows the message type: rows one and four share the object but have 245 and 275.
        const QList<std::tuple<QString, QString, int>> rows = {
            {QStringLiteral("5 - Панель заказов"), QStringLiteral("Ошибка <a> & \"b\""), 245},
            {QString(), QStringLiteral("без объекта"), 273},
            {QStringLiteral("Объект отсутствует"), QStringLiteral("объекта нет"), 274},
            {QStringLiteral("5 - Панель заказов"), QStringLiteral("вопрос"), 275}};
        for (int i = 0; i < 4; ++i) {
            TListItem *item = d->ListView->Items(i);
            EXPECT_EQ(item->SubItems(), QStringList({std::get<0>(rows[i]), std::get<1>(rows[i])})) << i;
            EXPECT_EQ(item->ImageIndex(), std::get<2>(rows[i])) << i;
        }
        Free(d);
    }

    KV_START_SERVER(http, QStringLiteral("http"), dir.path());
    AddSendAddress(http.Http(QStringLiteral("refuse")));
    // A new dialog is made after the address was added, as Prepare creates the send action when
    // there is somewhere to send to.
    auto *d = Create<TErrorMessageDialog>(nullptr);
    d->Prepare(log, Frame->Task());
    ASSERT_NE(d->SendMessageAction, nullptr);
    EXPECT_EQ(d->SendMessageAction->Caption(), QStringLiteral("Отправить"));
    EXPECT_EQ(d->SendMessageAction->ImageIndex(), 270);
    ASSERT_NE(d->ToolBar, nullptr);
    EXPECT_TRUE(d->SendMessageAction->Enabled());

    // Execute starts the send and returns while it is still running, which lets the next lines
    // look at the dialog's state in between.
    d->SendMessageAction->Execute();
    EXPECT_TRUE(log->Sending());
    EXPECT_FALSE(d->OKButton->Enabled()) << "OK waits for the send";
    d->SetModalResult(mrOk);
    EXPECT_FALSE(d->CloseQuery()) << "closing with OK is refused while the send runs";
    ASSERT_TRUE(WaitForSend(log));
    EXPECT_TRUE(d->OKButton->Enabled());
    // The server's own answer is shown, with no icon flag, and the four entries stay so that they
    // can be sent again.
    EXPECT_EQ(told(), QStringList({QStringLiteral("not accepted|0")})) << "the refusal is told";
    EXPECT_EQ(d->ListView->ItemCount(), 4);

    Domain->Options()->SendingOptions()->URLItems()->GetItem(0)->SetHost(http.Http(QStringLiteral("ok")));
    d->Prepare(log, Frame->Task());
    // Logged after Prepare has filled the list but before the send starts, so it belongs to this
    // send: afterwards both the window and the log are empty.
    log->Add(0, QStringLiteral("d5"), msgError, QString(), QStringLiteral("пришло при открытом окне"));
    d->SendMessageAction->Execute();
    ASSERT_TRUE(WaitForSend(log));
    EXPECT_EQ(told().last(), QStringLiteral("Сообщения отправлены|%1").arg(int(MB_ICONINFORMATION)));
    EXPECT_EQ(boxes.Boxes.back().caption, QStringLiteral("Информация"));
    EXPECT_EQ(d->ListView->ItemCount(), 0);
    EXPECT_EQ(log->ListMessage()->Count(), 0);
    d->SetModalResult(mrOk);
    EXPECT_TRUE(d->CloseQuery());
    Free(d);
    // The callback must be gone with the dialog, or the next send of the log would call into a
    // freed object.
    EXPECT_FALSE(bool(log->OnSending)) << "the dialog lets the log go";
}

// The log's window shows the chosen message in full with its details below the list: the first one when it
// opens, another one when it is chosen. Screenshot of the window.
TEST_F(MessageLogTest, DialogShowsTheChosenMessageWithItsDetails)
{
    TSendMessages *log = OpenWithLog();
    log->Add(0, QStringLiteral("d2"), msgWarning, QStringLiteral("ОШИБКА: нарушение ограничения внешнего ключа"),
             QStringLiteral("Запись используется в других таблицах"));
    log->Add(0, QStringLiteral("d3"), msgInformation, QString(), QStringLiteral("без подробностей"));
    auto *d = Create<TErrorMessageDialog>(nullptr);
    d->Prepare(log, Frame->Task());
    // Shown without a modal loop, so the test can go on working with the open window.
    d->Show();
    QApplication::processEvents();
    ASSERT_NE(d->DetailsMemo, nullptr);
    ASSERT_EQ(d->ListView->ItemCount(), 3);
    EXPECT_EQ(d->ListView->Selected(), d->ListView->Items(0));
    const QString first = d->DetailsMemo->Text();
    EXPECT_TRUE(first.contains(QStringLiteral("Ошибка <a> & \"b\""))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("select 1 > 0"))) << first.toStdString();
    struct Case {
        int row;
        QStringList shown;
    };
    // Row 1 has a message and details and both must appear. Row 2 has no details, so its message
    // text alone is expected.
    for (const Case &c : {Case{1, {QStringLiteral("Запись используется в других таблицах"),
                                   QStringLiteral("ОШИБКА: нарушение ограничения внешнего ключа")}},
                          Case{2, {QStringLiteral("без подробностей")}}}) {
        // No events are handled between the choice and the check, so the memo has to be refilled
        // within the call that selects the row.
        d->ListView->SetSelected(d->ListView->Items(c.row));
        for (const QString &part : c.shown)
            EXPECT_TRUE(d->DetailsMemo->Text().contains(part)) << c.row << ' ' << d->DetailsMemo->Text().toStdString();
    }
    // the details lie between the list and the buttons, all of them inside the window
    const QRect list = d->ListView->Widget()->geometry(), details = d->DetailsMemo->Widget()->geometry();
    const QRect buttons = d->OKButton->Widget()->parentWidget()->geometry();
    EXPECT_LE(list.bottom(), details.top());
    EXPECT_LE(details.bottom(), buttons.top());
    EXPECT_GT(details.height(), 0);
    EXPECT_TRUE(d->ClientWidget()->rect().contains(details));
    // Row 1 is chosen for the picture because it fills the memo with both parts. The events are
    // handled first so that the window is up to date when it is grabbed.
    d->ListView->SetSelected(d->ListView->Items(1));
    QApplication::processEvents();
    EXPECT_TRUE(d->Widget()->grab().save(kvtest::ScreenshotPath(QStringLiteral("message-log-details.png"))));
    Free(d);
}

// The report of a frame that runs on a real database names the session's user and carries no password.
using MessageLogDb = kvtest::TaskFrameDb;

TEST_P(MessageLogDb, ReportHoldsNoPassword)
{
    Open(kvtest::RootRow);
    const QString password = Admin->LogonPassword();
    // A text always contains the empty string, so with an empty password the check below would
    // fail without any secret in the report.
    ASSERT_FALSE(password.isEmpty());
    // The password is put in three places: bare in the message, and in the details inside a
    // connection address and after "password=". Both arguments go into one call of arg, so a
    // percent sign and digit in the user name is not taken for a place marker.
    Frame->LogMessage(0, QStringLiteral("вход %1/%2 отклонён").arg(Admin->LogonUsername(), password), msgError,
                      QStringLiteral("postgresql://%1:%2@db/kv password=%2").arg(Admin->LogonUsername(), password));
    const QString report = Frame->Messages()->ReportText();
    EXPECT_FALSE(report.contains(password)) << report.toStdString();
    // The words around the secret must survive, which rules out a report that passes by dropping
    // the whole message.
    EXPECT_TRUE(report.contains(QStringLiteral("отклонён")));
    EXPECT_FALSE(Frame->Messages()->DBInfo()->DBUser().isEmpty()) << "the session's user is named";
    EXPECT_FALSE(report.contains(Admin->LogonDatabase())) << "nor where the database is";
}

KV_DB_TEST_ENGINES(MessageLogDb);
