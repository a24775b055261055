/*
 * Checks the task object that starts a program or opens a document, mostly by letting it run a
 * small shell script and reading what the script wrote. The fixture puts that script into a
 * temporary folder and evaluates the object's SQL texts on an in-memory SQLite database to get
 * file name, arguments and folder. A test sets those texts, calls Execute, then compares the
 * recorded file, the fired events and the frame's messages. In thread mode the end events need the
 * event loop, so it is run before they are checked.
 */
#include "services/RunFile.h"

#include "ServicesTestEnv.h"
#include "foundation/Serializer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

using namespace kv;
using namespace kv::test;

namespace {

// A program that records its arguments and working folder and ends with the exit code it is given.
const char *const kRecorder = R"(#!/bin/sh
out="$1"; shift
code="$1"; shift
pwd > "$out"
for a in "$@"; do printf '%s\n' "$a" >> "$out"; done
sleep 0.2
exit "$code"
)";

// Sets up a script, a "work" subfolder and a value database for each test. Fired and Frame come
// from the sandbox base: Fired collects the names of the bound events in order, and
// Frame->Messages holds the texts the object reported.
class RunFileTest : public ServicesSandbox {
protected:
    void SetUp() override
    {
        ServicesSandbox::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        Dir = m_dir.path();
        QDir(Dir).mkpath(QStringLiteral("work"));
        QFile f(Dir + QStringLiteral("/record.sh"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kRecorder);
        // Closed before it is run: buffered text has to reach the disk, and Linux refuses to
        // execute a file that is still open for writing.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // A named connection leaves the default one alone. The same name is used in one test to
        // reach this database and in TearDown to remove it.
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("runfile_values"));
        m_db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(m_db.open());
    }
    void TearDown() override
    {
        m_db.close();
        // Qt wants no QSqlDatabase copy left when a connection is removed, so the member is
        // emptied first.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("runfile_values"));
        ServicesSandbox::TearDown();
    }
    // The object as the frame wires it: its SQL texts evaluated as one-column selects.
    TTaskRunFile *Make()
    {
        auto *o = dynamic_cast<TTaskRunFile *>(CreateTaskObject(obtRunFile, Frame));
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does
        // not compile in a function that returns one.
        EXPECT_NE(o, nullptr);
        o->SetOID(59);
        o->SetSink(Sink());
        BindEvents(o->Events(), {etBeforeExecute, etAfterExecute, etException});
        o->OnGetSQLValue = [this](QObject *, TTaskSQLEdit *edit, QString &value) {
            QSqlQuery q(m_db);
            // The text stands on a line of its own inside the brackets, so a trailing "--" comment
            // ends at the line break instead of swallowing the closing bracket. One of the tests
            // below passes such a text.
            ASSERT_TRUE(q.exec(QStringLiteral("select (\n%1\n)").arg(edit->SQLText())));
            ASSERT_TRUE(q.next());
            value = q.value(0).toString();
        };
        return o;
    }
    // Makes an SQL string literal by doubling the quotes inside: it's becomes 'it''s'. The copy is
    // needed because replace changes the string in place.
    static QString Quoted(const QString &s) { return QLatin1Char('\'') + QString(s).replace("'", "''") + QLatin1Char('\''); }
    QStringList Recorded(const QString &file) const
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // The first entry is the script's working folder, then come its arguments after the output
        // file and exit code. Skipping empty parts drops the final line break, and would drop an
        // empty argument as well. A missing file gives an empty list, for which value(0) is an
        // empty string.
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Runs the event loop while programs are still going, because their end is reported through
    // it. After 20 seconds it gives up without failing; the caller's own checks then show what is
    // missing. The last processEvents delivers what was still posted when the count reached zero.
    void WaitForThreads(TTaskRunFile *o)
    {
        QDeadlineTimer deadline(20000);
        while (o->RunningThreads() > 0 && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        QCoreApplication::processEvents();
    }
    QString Dir;

private:
    QTemporaryDir m_dir;
    QSqlDatabase m_db;
};

} // namespace

TEST_F(RunFileTest, StartsTheProgramWithItsArgumentsInItsFolderAndWaits)
{
    for (bool thread : {false, true}) {
        SCOPED_TRACE(thread);
        Fired.clear();
        TTaskRunFile *o = Make();
        o->SetRunThread(thread);
        // A file for each round, out_0.txt and out_1.txt, so the threaded round cannot pass on
        // what the first one wrote.
        const QString out = Dir + QStringLiteral("/out_%1.txt").arg(thread);
        o->FileName()->SetSQLText(Quoted(Dir + QStringLiteral("/record.sh")));
        // The script takes the first two words as output file and exit code, so the remaining five
        // are what it records. The code 3 is deliberate: a program that ends with a non-zero code
        // still gives etAfterExecute and no message.
        o->Parameters()->SetSQLText(
            Quoted(QStringLiteral("%1 3 'две части' \"с кавычкой \\\"x\\\"\" ; $HOME `id`").arg(out)));
        o->Directory()->SetSQLText(Quoted(Dir + QStringLiteral("/work")));
        bool cancel = false;
        o->CallFunction(QStringLiteral("Execute"), cancel);
        // The script sleeps 0.2 seconds before it exits, which leaves time to see that only the
        // first event has fired.
        if (thread) {
            // Execute returns at once; the events follow when the program has ended.
            EXPECT_EQ(Fired, QStringList({QStringLiteral("etBeforeExecute")}));
            WaitForThreads(o);
        }
        EXPECT_FALSE(cancel);
        EXPECT_TRUE(Frame->Messages.isEmpty());
        EXPECT_EQ(Fired, QStringList({QStringLiteral("etBeforeExecute"), QStringLiteral("etAfterExecute")}));
        // No shell ran: the words reach the program as they were split.
        EXPECT_EQ(Recorded(out), QStringList({Dir + QStringLiteral("/work"), QStringLiteral("две части"),
                                              QStringLiteral("с кавычкой \"x\""), QStringLiteral(";"),
                                              QStringLiteral("$HOME"), QStringLiteral("`id`")}));
    }
}

TEST_F(RunFileTest, FolderComesFromTheFileWhenNoneIsGiven)
{
    TTaskRunFile *o = Make();
    o->SetRunThread(false);
    const QString out = Dir + QStringLiteral("/out.txt");
    o->FileName()->SetSQLText(Quoted(Dir + QStringLiteral("/record.sh")));
    o->Parameters()->SetSQLText(Quoted(out + QStringLiteral(" 0")));
    bool cancel = false;
    o->CallFunction(QStringLiteral("Execute"), cancel);
    // The script writes its working folder first, so entry 0 shows that the file's own folder was
    // used.
    EXPECT_EQ(Recorded(out).value(0), Dir);
}

TEST_F(RunFileTest, FailuresGiveTheShellMessagesAndEvents)
{
    // In these texts %1 stands for the test's folder and is filled in by the loop. The rows are a
    // missing file, a missing folder, an operation the file type does not know, a relative name
    // that climbs out of its folder, an absolute name with a relative folder, and a path given
    // together with a desktop folder type. The fourth file does exist one level up, yet it is
    // reported as not found.
    struct Case {
        QString file, directory, verb;
        TDirectoryType type;
        QString message;
        bool started; // the folder-type refusal starts nothing and leaves the cancel flag
    } cases[] = {
        {QStringLiteral("missing.sh"), QStringLiteral("%1"), QStringLiteral("open"), dtCustom,
         QStringLiteral("файл <missing.sh> не найден"), true},
        {QStringLiteral("record.sh"), QStringLiteral("%1/nowhere"), QStringLiteral("open"), dtCustom,
         QStringLiteral("Не найден путь <%1/nowhere>"), true},
        {QStringLiteral("record.sh"), QStringLiteral("%1"), QStringLiteral("properties"), dtCustom,
         QStringLiteral("Невозможно открыть файл. Операционной системе не известен данный тип файла <.sh>"), true},
        {QStringLiteral("../record.sh"), QStringLiteral("%1/work"), QStringLiteral("open"), dtCustom,
         QStringLiteral("файл <record.sh> не найден"), true},
        {QStringLiteral("/bin/sh"), QStringLiteral("work"), QStringLiteral("open"), dtCustom,
         QStringLiteral("файл <sh> не найден"), true},
        {QStringLiteral("%1/record.sh"), QString(), QStringLiteral("open"), dtDesktop,
         QStringLiteral("При указании типа папки не равной dtCustom, в параметре <Имя файла> должен отсутствовать "
                        "путь к файлу <%1/record.sh>"),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        Fired.clear();
        Frame->Messages.clear();
        TTaskRunFile *o = Make();
        o->SetRunThread(false);
        o->SetOperation(c.verb);
        o->SetDirectoryType(c.type);
        // arg is called only where the marker is present, since Qt prints a warning when there is
        // nothing to replace.
        o->FileName()->SetSQLText(Quoted(c.file.contains(QLatin1String("%1")) ? c.file.arg(Dir) : c.file));
        if (!c.directory.isEmpty())
            o->Directory()->SetSQLText(
                Quoted(c.directory.contains(QLatin1String("%1")) ? c.directory.arg(Dir) : c.directory));
        bool cancel = false;
        o->CallFunction(QStringLiteral("Execute"), cancel);
        // The flag starts false, so true means the object set it.
        EXPECT_EQ(cancel, c.started);
        EXPECT_EQ(Fired, QStringList({QStringLiteral("etBeforeExecute"), QStringLiteral("etException")}));
        ASSERT_EQ(Frame->Messages.size(), 1);
        EXPECT_EQ(Frame->Messages[0].Text, c.message.contains(QLatin1String("%1")) ? c.message.arg(Dir) : c.message);
        EXPECT_EQ(Frame->Messages[0].ObjectID, 59);
    }
}

// A file name read from data is a document even when it is executable: it goes to the desktop's
// opener, never runs, and must lead into the folder; the same name written in the task's text runs.
TEST_F(RunFileTest, ANameFromDataIsADocumentNeverAProgram)
{
    // the desktop's opener of this session records what it was given
    QDir(Dir).mkpath(QStringLiteral("bin"));
    const QString opened = Dir + QStringLiteral("/opened.txt");
    QFile opener(Dir + QStringLiteral("/bin/xdg-open"));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(opened).toUtf8());
    opener.close();
    opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // Put in front, so the recording xdg-open is found before an installed one while the other
    // commands stay reachable. The old value is put back near the end of the test.
    qputenv("PATH", (Dir + QStringLiteral("/bin:")).toUtf8() + path);
    // An in-memory SQLite database belongs to its connection, so the table has to be made on the
    // very connection that OnGetSQLValue queries.
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("runfile_values")));
    ASSERT_TRUE(q.exec(QStringLiteral("create table docs (name text)")));
    ASSERT_TRUE(q.exec(QStringLiteral("insert into docs values ('record.sh')")));

    // The script creates this file as soon as it runs, so its absence shows that nothing was
    // executed.
    const QString out = Dir + QStringLiteral("/ran.txt");
    TTaskRunFile *o = Make();
    o->SetRunThread(false);
    o->FileName()->SetSQLText(QStringLiteral("select name from docs"));
    o->Parameters()->SetSQLText(Quoted(out + QStringLiteral(" 0")));
    o->Directory()->SetSQLText(Quoted(Dir));
    bool cancel = false;
    o->CallFunction(QStringLiteral("Execute"), cancel);
    EXPECT_FALSE(QFile::exists(out)) << "the data's file ran as a program";
    QFile got(opened);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(got.readAll()), Dir + QStringLiteral("/record.sh"));
    // from data, an absolute name elsewhere and a link in the folder that leads out are not found
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/sh"), Dir + QStringLiteral("/out.sh")));
    // The first name is absolute, the second is a link inside the folder that points to the same
    // /bin/sh. Both have to end in the message and leave the opener uncalled.
    for (const QString &name : {QStringLiteral("/bin/sh"), QStringLiteral("out.sh")}) {
        Frame->Messages.clear();
        // Removed in each round, so that its presence or absence speaks for this call alone.
        QFile::remove(opened);
        ASSERT_TRUE(q.exec(QStringLiteral("update docs set name = '%1'").arg(name)));
        o->CallFunction(QStringLiteral("Execute"), cancel);
        ASSERT_EQ(Frame->Messages.size(), 1) << name.toStdString();
        // The message gives the bare file name: /bin/sh is reported as sh.
        EXPECT_EQ(Frame->Messages[0].Text, QStringLiteral("файл <%1> не найден").arg(QFileInfo(name).fileName()));
        EXPECT_FALSE(QFile::exists(opened)) << name.toStdString();
    }
    // a text that only holds the data's name somewhere (a comment, a longer literal) does not name it
    ASSERT_TRUE(q.exec(QStringLiteral("update docs set name = 'record.sh'")));
    // Both queries return record.sh from the table. The first holds the name in a longer literal
    // and in a line comment, the second as a quoted literal inside a block comment; neither may
    // turn the document into a program.
    for (const QString &sql : {QStringLiteral("select name from docs where name <> 'old record.sh' -- record.sh"),
                               QStringLiteral("select name from docs /* 'record.sh' */")}) {
        QFile::remove(opened);
        o->FileName()->SetSQLText(sql);
        o->CallFunction(QStringLiteral("Execute"), cancel);
        EXPECT_FALSE(QFile::exists(out)) << sql.toStdString();
        EXPECT_TRUE(QFile::exists(opened)) << sql.toStdString();
    }
    // named by the task's text, the program runs
    o->FileName()->SetSQLText(Quoted(QStringLiteral("record.sh")));
    o->CallFunction(QStringLiteral("Execute"), cancel);
    qputenv("PATH", path);
    EXPECT_EQ(Recorded(out).value(0), Dir);
}

TEST_F(RunFileTest, FolderTypeFindsABareFileThere)
{
    TTaskRunFile *o = Make();
    o->SetRunThread(false);
    o->SetDirectoryType(dtTemp);
    // The name is joined straight to GetTempDir(), which therefore has to end with a separator.
    QFile script(GetTempDir() + QStringLiteral("kv_runfile_test.sh"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(kRecorder);
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString out = Dir + QStringLiteral("/temp_out.txt");
    o->FileName()->SetSQLText(Quoted(QStringLiteral("kv_runfile_test.sh")));
    o->Parameters()->SetSQLText(Quoted(out + QStringLiteral(" 0")));
    bool cancel = false;
    o->CallFunction(QStringLiteral("Execute"), cancel);
    script.remove();
    EXPECT_EQ(Fired, QStringList({QStringLiteral("etBeforeExecute"), QStringLiteral("etAfterExecute")}));
    // Compared as folders, not strings, because pwd prints no trailing slash while GetTempDir()
    // may have one.
    EXPECT_EQ(QDir(Recorded(out).value(0)), QDir(GetTempDir()));
}

TEST_F(RunFileTest, TwoThreadsEachFireTheirOwnEventsAndAFreedObjectGetsNone)
{
    // RunThread is left at its default here, which is threaded: the stored-text test below sees it
    // written only once it has been set to false.
    TTaskRunFile *o = Make();
    o->FileName()->SetSQLText(Quoted(Dir + QStringLiteral("/record.sh")));
    o->Parameters()->SetSQLText(Quoted(Dir + QStringLiteral("/a.txt 0")));
    bool cancel = false;
    o->CallFunction(QStringLiteral("Execute"), cancel);
    o->Parameters()->SetSQLText(Quoted(Dir + QStringLiteral("/b.txt 5")));
    o->CallFunction(QStringLiteral("Execute"), cancel);
    // Execute returned twice while both scripts were still in their 0.2 second sleep.
    EXPECT_EQ(o->RunningThreads(), 2);
    WaitForThreads(o);
    // One program ends with 0 and the other with 5; both count as executed.
    EXPECT_EQ(Fired.count(QStringLiteral("etAfterExecute")), 2);
    EXPECT_FALSE(Recorded(Dir + QStringLiteral("/b.txt")).isEmpty());

    // The object goes while its program still runs: the result is dropped.
    Fired.clear();
    TTaskRunFile *gone = Make();
    gone->FileName()->SetSQLText(Quoted(Dir + QStringLiteral("/record.sh")));
    gone->Parameters()->SetSQLText(Quoted(Dir + QStringLiteral("/c.txt 0")));
    gone->CallFunction(QStringLiteral("Execute"), cancel);
    Free(gone);
    // The loop runs its full three seconds, well beyond the script's sleep, because an event that
    // must not come cannot be waited for. Processing events all the while gives a late one the
    // chance to show up.
    QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(Fired, QStringList({QStringLiteral("etBeforeExecute")}));
}

TEST_F(RunFileTest, StoredTextReadsBackByteForByte)
{
    TTaskRunFile *o = Make();
    // Properties at their default are left out of the text for these three names, while Operation
    // and ShowCmd are written even for a fresh object.
    const QString plain = ObjectToText(o);
    for (const char *n : {"DirectoryType", "RunThread", "SQLText"})
        EXPECT_FALSE(plain.contains(QLatin1String(n))) << n;
    EXPECT_TRUE(plain.contains(QStringLiteral("<Operation>open</Operation>")));
    EXPECT_TRUE(plain.contains(QStringLiteral("<ShowCmd>5</ShowCmd>")));
    o->SetDirectoryType(dtDocuments);
    o->SetRunThread(false);
    o->SetOperation(QStringLiteral("explore"));
    o->FileName()->SetSQLText(QStringLiteral(":NAME || '.pdf'"));
    TTaskSQLEditBind *bind = o->FileName()->Binds()->Add();
    bind->SetName(QStringLiteral("NAME"));
    bind->SetObjectID(12);
    const QString text = ObjectToText(o);
    for (const char *e : {"<DirectoryType>dtDocuments</DirectoryType>", "<RunThread>false</RunThread>",
                          "<SQLText>:NAME || '.pdf'</SQLText>"})
        EXPECT_TRUE(text.contains(QLatin1String(e))) << e;
    auto *copy = dynamic_cast<TTaskRunFile *>(CreateTaskObject(obtRunFile, Frame));
    ObjectFromText(copy, text);
    EXPECT_EQ(ObjectToText(copy), text);
    EXPECT_EQ(copy->FileName()->Binds()->Count(), 1);
    // Setting the ID of the object also reaches the binds of its SQL texts, so a bind read from
    // text gets its owner's new ID.
    copy->SetOID(77);
    EXPECT_EQ(copy->FileName()->Binds()->GetItem(0)->OID(), 77);
    EXPECT_TRUE(copy->FileName()->Binds()->Exists(QStringLiteral("NAME")));
    // Bind names are told apart by case.
    EXPECT_FALSE(copy->FileName()->Binds()->Exists(QStringLiteral("name")));
}

TEST(RunFileArguments, SplitAsAShellWouldWithoutExpanding)
{
    const std::pair<QString, QStringList> cases[] = {
        {QStringLiteral("a  b\tc"), {"a", "b", "c"}},
        {QStringLiteral("'две части' x"), {"две части", "x"}},
        {QStringLiteral("\"a \\\"b\\\" \\\\ \\n\""), {"a \"b\" \\ \\n"}},
        {QStringLiteral("a\\ b 'c'\"d\""), {"a b", "cd"}},
        {QStringLiteral("$HOME `id` ; | *"), {"$HOME", "`id`", ";", "|", "*"}},
        {QStringLiteral("''"), {""}},
        {QStringLiteral("   "), {}},
        {QStringLiteral("'open end"), {"open end"}},
    };
    for (const auto &[text, words] : cases)
        EXPECT_EQ(SplitArguments(text), words) << text.toStdString();
}
