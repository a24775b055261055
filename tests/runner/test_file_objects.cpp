// The save and open dialogs, the file set and the mail object of a task on real SQLite and PostgreSQL:
// task texts built by the frame, the data and names in real memory objects, the folders and mail texts
// from SQL values, the events running real SQL scripts that log into a table, the real file dialog
// answered inside its modal loop, the mail sent to an SMTP peer on 127.0.0.1.
#include "TaskDbEnv.h"

#include "controls/TaskForms.h"
#include "foundation/Save.h"
#include "platform/core/Variants.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/mail/Mail.h"
#include "services/FileObjects.h"
#include "services/SendMail.h"
#include "taskmodel/TaskMemory.h"
#include "tests/foundation/test_db_env.h"
#include "tests/platform/mail/SmtpPeer.h"
#include "tests/taskmodel/TestTaskHost.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>

using namespace kv;
using kvtest::Memory;
using kvtest::RootRow;
using kvtest::Row;

namespace {


// An SQL-valued text: (tag, SQL, the memory object bound as :V or 0).
QString SqlEdit(const char *tag, const QString &sql, int memoryId = 0)
{
    QString binds;
    if (memoryId)
        binds = QStringLiteral("\t\t<Binds>\n\t\t\t<TTaskSQLEditBind>\n\t\t\t\t<ObjectID>%1</ObjectID>\n\t\t\t\t<Name>V</Name>\n"
                               "\t\t\t</TTaskSQLEditBind>\n\t\t</Binds>\n")
                    .arg(memoryId);
    return QStringLiteral("\t<%1>\n\t\t<SQLText>%2</SQLText>\n%3\t</%1>\n").arg(QLatin1String(tag), sql, binds);
}

// Data in memory 2, the file name in memory 3.
const QString References = QStringLiteral("\t<ObjectData>\n\t\t<ObjectID>2</ObjectID>\n\t</ObjectData>\n"
                                          "\t<ObjectName>\n\t\t<ObjectID>3</ObjectID>\n\t</ObjectName>\n");

// Events of an object: each kind runs the script that logs its word (etExecute logs the name in memory 3).
QString LoggedEvents()
{
    QString out = QStringLiteral("\t<Events>\n");
    const QList<std::pair<const char *, int>> kinds = {
        {"etExecute", 10}, {"etAfterExecute", 11}, {"etCancel", 12}, {"etException", 13}};
    for (const auto &[kind, id] : kinds)
        out += QStringLiteral("\t\t<TTaskEvent>\n\t\t\t<Type>%1</Type>\n\t\t\t<ObjectID>%2</ObjectID>\n"
                              "\t\t\t<Function>Execute</Function>\n\t\t</TTaskEvent>\n")
                   .arg(QLatin1String(kind))
                   .arg(id);
    return out + QStringLiteral("\t</Events>\n");
}

QString LogScript(const QString &what)
{
    const QString binds = what == QLatin1String(":N")
                              ? QStringLiteral("\t<Binds>\n\t\t<TTaskSQLScriptBind>\n\t\t\t<ObjectID>3</ObjectID>\n"
                                               "\t\t\t<Name>N</Name>\n\t\t</TTaskSQLScriptBind>\n\t</Binds>\n")
                              : QString();
    return QStringLiteral("<TTaskSQLScript>\n\t<SQLText>insert into file_log (n, name) select count(*), cast(%1 as "
                          "varchar(40)) from file_log</SQLText>\n%2</TTaskSQLScript>")
        .arg(what, binds);
}


QString CommonRows()
{
    return RootRow + Row(2, 1, "obtMemory", Memory("mmtBlob")) + Row(3, 1, "obtMemory", Memory("mmtString")) +
           Row(4, 1, "obtMemory", Memory("mmtString")) + Row(10, 1, "obtSQLScript", LogScript(QStringLiteral(":N"))) +
           Row(11, 1, "obtSQLScript", LogScript(QStringLiteral("'after'"))) +
           Row(12, 1, "obtSQLScript", LogScript(QStringLiteral("'cancel'"))) +
           Row(13, 1, "obtSQLScript", LogScript(QStringLiteral("'exception'")));
}

// Answers the real file dialog inside its modal loop: notes the folder it opened in, then types the
// files (several in quotes) and accepts, or cancels when no file is given.
class FileDialogAnswer {
public:
    explicit FileDialogAnswer(QStringList files) : m_files(std::move(files))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                if (!m_answered.contains(box))
                    Questions << box->text();
                m_answered << box;
                if (QAbstractButton *yes = box->button(QMessageBox::Yes))
                    QMetaObject::invokeMethod(yes, "click", Qt::QueuedConnection);
                return;
            }
            auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || m_answered.contains(d))
                return;
            m_answered << d;
            Folders << QDir(d->directory()).absolutePath();
            Modes << d->fileMode();
            if (m_files.isEmpty()) {
                QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
                return;
            }
            QStringList quoted;
            for (const QString &f : m_files)
                quoted << (m_files.size() > 1 ? QStringLiteral("\"%1\"").arg(f) : f);
            auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            edit->setText(quoted.join(u' '));
            // queued: the dialog's own question runs a loop that this timer must be free to answer
            QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
        });
        m_timer.start();
    }
    QStringList Folders;
    QStringList Questions; // of the file dialog itself (replace a file?), answered Yes
    QList<QFileDialog::FileMode> Modes;

private:
    QStringList m_files;
    QList<QPointer<QDialog>> m_answered;
    QTimer m_timer;
};

} // namespace

class FileObjectsDb : public kvtest::TaskFrameDb {
protected:
    void SetUp() override
    {
        kvtest::TaskFrameDb::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(m_temp.isValid());
        m_oldTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", m_temp.path().toUtf8());
        kvtest::Exec(*Admin, QStringLiteral("drop table if exists file_log"));
        kvtest::Exec(*Admin, QStringLiteral("create table file_log (n integer, name varchar(40) check (name <> 'b.txt'))"));
        Admin->Commit();
    }
    void TearDown() override
    {
        // the frame's data sets go before their table
        if (Frame)
            Free(Frame);
        Frame = nullptr;
        if (Admin) {
            Admin->Rollback();
            kvtest::Exec(*Admin, QStringLiteral("drop table if exists file_log"));
            Admin->Commit();
        }
        qputenv("TMPDIR", m_oldTemp);
        kvtest::TaskFrameDb::TearDown();
    }
    // The object's "Execute" through the frame's command sink, as a button's event sends it.
    bool Execute(int id)
    {
        bool cancel = false;
        QString f = QStringLiteral("Execute");
        Frame->ObjectCommand(Frame->Root(), id, cancel, f);
        return !cancel;
    }
    void PutData(const QByteArray &bytes, const QString &name)
    {
        QBuffer in;
        in.setData(bytes);
        in.open(QIODevice::ReadOnly);
        Live<TTaskMemory>(2)->LoadFromStream(in);
        Live<TTaskMemory>(3)->SetValue(name);
    }
    QByteArray Data() { return Live<TTaskMemory>(2)->Data(); }
    QString Name() { return Live<TTaskMemory>(3)->GetValue().toString(); }
    QStringList Log()
    {
        Admin->Commit();
        QStringList out;
        TDbQuery q(Admin.get(), QStringLiteral("select name from file_log order by n"));
        q.Execute();
        for (; !q.Eof(); q.Next())
            out << VarToStr(q.Field(0));
        kvtest::Exec(*Admin, QStringLiteral("delete from file_log"));
        Admin->Commit();
        return out;
    }
    static void WriteFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray ReadFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir Work;

private:
    QTemporaryDir m_temp;
    QByteArray m_oldTemp;
};

TEST_P(FileObjectsDb, TheSaveDialogWritesTheDataAndRemembersItsFolder)
{
    kvtest::DialogAnswerer messages;
    const QString other = Work.filePath(QStringLiteral("другая"));
    ASSERT_TRUE(QDir().mkpath(other));
    Open(CommonRows() +
         Row(20, 1, "obtSaveDialog",
             QStringLiteral("<TTaskSaveDialog>\n") + LoggedEvents() + QStringLiteral("\t<Filter>Тексты|*.txt</Filter>\n") +
                 References + QStringLiteral("</TTaskSaveDialog>")) +
         Row(21, 1, "obtSaveDialog",
             QStringLiteral("<TTaskSaveDialog>\n") + LoggedEvents() + References +
                 SqlEdit("Directory", QStringLiteral(":V"), 4) + QStringLiteral("</TTaskSaveDialog>")) +
         Row(22, 1, "obtSaveDialog",
             QStringLiteral("<TTaskSaveDialog>\n") + References +
                 QStringLiteral("\t<DirectoryType>dtDocuments</DirectoryType>\n</TTaskSaveDialog>")));
    auto *dialog = Live<TTaskSaveDialog>(20);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->Options() & ofOverwritePrompt);
    EXPECT_EQ(dialog->Filter(), QStringLiteral("Тексты|*.txt"));
    const QByteArray bytes = QByteArray("заказ;сумма\n1;100\n");
    PutData(bytes, QStringLiteral("заказы.txt"));

    // first use: the current folder; the file chosen there is written whole
    const QString first = Work.filePath(QStringLiteral("заказы.txt"));
    {
        FileDialogAnswer answer({first});
        EXPECT_TRUE(Execute(20));
        ASSERT_EQ(answer.Folders.size(), 1);
        EXPECT_EQ(answer.Folders[0], QDir::currentPath());
        EXPECT_EQ(answer.Modes[0], QFileDialog::AnyFile);
    }
    EXPECT_EQ(ReadFile(first), bytes);
    EXPECT_EQ(Log(), QStringList{QStringLiteral("after")});
    // the next run opens where the last file was saved
    {
        FileDialogAnswer answer({Work.filePath(QStringLiteral("второй.txt"))});
        EXPECT_TRUE(Execute(20));
        ASSERT_EQ(answer.Folders.size(), 1);
        EXPECT_EQ(answer.Folders[0], QDir(Work.path()).absolutePath());
    }
    // a cancelled dialog fires etCancel, shows nothing and writes nothing
    {
        FileDialogAnswer answer({});
        EXPECT_FALSE(Execute(20));
    }
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("after"), QStringLiteral("cancel")}));

    // a folder from an SQL value opens there and leaves the remembered folder alone
    Live<TTaskMemory>(4)->SetValue(other);
    {
        FileDialogAnswer answer({other + QStringLiteral("/из-sql.txt")});
        EXPECT_TRUE(Execute(21));
        ASSERT_EQ(answer.Folders.size(), 1);
        EXPECT_EQ(answer.Folders[0], QDir(other).absolutePath());
    }
    EXPECT_EQ(ReadFile(other + QStringLiteral("/из-sql.txt")), bytes);
    // the documents folder of a folder type
    {
        FileDialogAnswer answer({});
        EXPECT_FALSE(Execute(22));
        ASSERT_EQ(answer.Folders.size(), 1);
        EXPECT_EQ(answer.Folders[0], QDir(GetDirectoryByType(dtDocuments)).absolutePath());
    }
    TSave save(dialog, DefaultSaveType(), GetSaveKey(dialog));
    EXPECT_EQ(save.ReadString(QStringLiteral("PathFolder"), QString()), QDir(Work.path()).absolutePath() + u'/');

    // an existing file is replaced only after the dialog's question
    Log();
    PutData("новые данные", QStringLiteral("заказы.txt"));
    {
        FileDialogAnswer answer({first});
        EXPECT_TRUE(Execute(20));
        EXPECT_EQ(answer.Questions.size(), 1);
    }
    EXPECT_EQ(ReadFile(first), QByteArray("новые данные"));
    EXPECT_EQ(Log(), QStringList{QStringLiteral("after")});
    EXPECT_TRUE(messages.Texts.isEmpty());
}

TEST_P(FileObjectsDb, TheOpenDialogHandsEachFileOnAndStopsAtACancel)
{
    kvtest::DialogAnswerer messages;
    Open(CommonRows() + Row(20, 1, "obtOpenDialog",
                            QStringLiteral("<TTaskOpenDialog>\n") + LoggedEvents() +
                                QStringLiteral("\t<Options>ofHideReadOnly,ofAllowMultiSelect,ofEnableSizing</Options>\n") +
                                References + QStringLiteral("</TTaskOpenDialog>")));
    auto *dialog = Live<TTaskOpenDialog>(20);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->Options() & ofAllowMultiSelect);
    WriteFile(Work.filePath(QStringLiteral("a.txt")), "первый");
    WriteFile(Work.filePath(QStringLiteral("c.txt")), "третий");
    WriteFile(Work.filePath(QStringLiteral("b.txt")), "второй");
    {
        FileDialogAnswer answer({Work.filePath(QStringLiteral("a.txt")), Work.filePath(QStringLiteral("c.txt"))});
        EXPECT_TRUE(Execute(20));
        EXPECT_EQ(answer.Modes.value(0), QFileDialog::ExistingFiles);
    }
    // one etExecute per file, in the dialog's order; the memories hold the last file
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("c.txt"), QStringLiteral("after")}));
    EXPECT_EQ(Data(), QByteArray("третий"));
    EXPECT_EQ(Name(), QStringLiteral("c.txt"));

    // the handler of the second file fails (the log refuses "b.txt"): the loop ends there, with that
    // file in the memories and no etAfterExecute
    {
        FileDialogAnswer answer({Work.filePath(QStringLiteral("a.txt")), Work.filePath(QStringLiteral("b.txt")),
                                 Work.filePath(QStringLiteral("c.txt"))});
        EXPECT_FALSE(Execute(20));
    }
    EXPECT_EQ(Log(), QStringList{QStringLiteral("a.txt")});
    EXPECT_EQ(Data(), QByteArray("второй"));
    EXPECT_EQ(Name(), QStringLiteral("b.txt"));
    EXPECT_EQ(messages.Texts.size(), 1); // the failing script's own message
}

TEST_P(FileObjectsDb, TheFileSetLoadsSavesAndDeletesInsideItsFolder)
{
    kvtest::DialogAnswerer messages;
    const QString folder = Work.filePath(QStringLiteral("набор"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub.dat")));
    auto files = [&](const char *type, const char *mask) {
        return QStringLiteral("<TTaskFiles>\n") + LoggedEvents() + References +
               QStringLiteral("\t<MaskFile>%1</MaskFile>\n\t<Type>%2</Type>\n").arg(QLatin1String(mask), QLatin1String(type)) +
               SqlEdit("Directory", QStringLiteral(":V"), 4) + QStringLiteral("</TTaskFiles>");
    };
    Open(CommonRows() + Row(30, 1, "obtFiles", files("fltLoad", "*.dat")) + Row(31, 1, "obtFiles", files("fltSave", "")) +
         Row(32, 1, "obtFiles", files("fltDelete", "*.dat")));
    ASSERT_TRUE(Live<TTaskFiles>(30));
    EXPECT_EQ(Live<TTaskFiles>(31)->Type(), TTaskFiles::fltSave);
    Live<TTaskMemory>(4)->SetValue(folder);

    // a mask that matches only a sub-folder: nothing but etBeforeExecute, and the cancel flag
    EXPECT_FALSE(Execute(30));
    EXPECT_TRUE(Log().isEmpty());

    // saved under the name held in memory 3, then loaded back one file at a time
    PutData("один", QStringLiteral("1.dat"));
    EXPECT_TRUE(Execute(31));
    PutData("два", QStringLiteral("2.dat"));
    EXPECT_TRUE(Execute(31));
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/1.dat")), QByteArray("один"));
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("after"), QStringLiteral("after")}));
    PutData("", QString());
    EXPECT_TRUE(Execute(30));
    QStringList log = Log();
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ((QStringList{log[0], log[1]}.size()), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("1.dat")) && log.contains(QStringLiteral("2.dat")));
    EXPECT_EQ(log[2], QStringLiteral("after"));
    EXPECT_EQ(Data(), ReadFile(folder + u'/' + Name()));

    // names that would leave the folder are refused and write nothing
    for (const QString &name : {QStringLiteral("../вне.dat"), Work.filePath(QStringLiteral("абс.dat")), QString()}) {
        SCOPED_TRACE(name.toStdString());
        PutData("x", name);
        EXPECT_FALSE(Execute(31));
        EXPECT_EQ(Log(), QStringList{QStringLiteral("exception")});
    }
    EXPECT_FALSE(QFile::exists(Work.filePath(QStringLiteral("вне.dat"))));
    EXPECT_FALSE(QFile::exists(Work.filePath(QStringLiteral("абс.dat"))));
    EXPECT_EQ(messages.Texts.size(), 3);

    // a link in the folder is neither read nor deleted; the sub-folder stays
    WriteFile(Work.filePath(QStringLiteral("outside.txt")), "чужой");
    ASSERT_TRUE(QFile::link(Work.filePath(QStringLiteral("outside.txt")), folder + QStringLiteral("/link.dat")));
    EXPECT_TRUE(Execute(32));
    EXPECT_EQ(Log(), QStringList{QStringLiteral("after")});
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/1.dat")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/2.dat")));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/link.dat")).isSymLink());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/sub.dat")).isDir());
    EXPECT_EQ(ReadFile(Work.filePath(QStringLiteral("outside.txt"))), QByteArray("чужой"));
    // nothing left that matches: cancelled without a message
    EXPECT_FALSE(Execute(32));
    EXPECT_TRUE(Log().isEmpty());
}

TEST_P(FileObjectsDb, TheMailObjectSendsItsAttachmentToTheRecipientsOfItsTexts)
{
    kvtest::DialogAnswerer messages;
    auto mail = [](const QString &to, bool dialog) {
        return QStringLiteral("<TTaskSendMail>\n") + LoggedEvents() + References +
               SqlEdit("SubjectSQL", QStringLiteral("'Заказы: ' || :V"), 4) +
               SqlEdit("NoteTextSQL", QStringLiteral("'Добрый день'")) +
               SqlEdit("OriginatorSQL", QStringLiteral("'sales@example.org'")) + SqlEdit("RecipsSQL", to) +
               SqlEdit("RecipsCopySQL", QStringLiteral("'copy@example.org,a@example.org'")) +
               SqlEdit("RecipsHideSQL", QStringLiteral("'hidden@example.org'")) +
               (dialog ? QString() : QStringLiteral("\t<ShowDialog>False</ShowDialog>\n")) + QStringLiteral("</TTaskSendMail>");
    };
    Open(CommonRows() + Row(40, 1, "obtSendMail", mail(QStringLiteral("'a@example.org; b@example.org'"), false)) +
         Row(41, 1, "obtSendMail", mail(QStringLiteral("'nobody@example.org'"), false)) +
         Row(42, 1, "obtSendMail", mail(QStringLiteral("'a@example.org'"), true)));
    ASSERT_TRUE(Live<TTaskSendMail>(40));
    EXPECT_FALSE(Live<TTaskSendMail>(40)->ShowDialog());
    Live<TTaskMemory>(4)->SetValue(QStringLiteral("май"));
    const QByteArray bytes = QByteArray("номер;сумма\n").repeated(30);
    PutData(bytes, QStringLiteral("заказы.csv"));
    const QString temp = QDir::tempPath();

    {
        SmtpServer server;
        TMailServer s;
        s.Host = QStringLiteral("127.0.0.1");
        s.Port = server.Port();
        SetMailServer(s);
        EXPECT_TRUE(Execute(40));
        const std::string t = server.Transcript();
        // main recipients, then copies (a twice: no duplicates are removed), then the hidden copy
        const std::vector<std::string> order = {"RCPT TO:<a@example.org>", "RCPT TO:<b@example.org>",
                                                "RCPT TO:<copy@example.org>", "RCPT TO:<a@example.org>",
                                                "RCPT TO:<hidden@example.org>"};
        size_t at = 0;
        for (const std::string &r : order) {
            at = t.find(r, at);
            ASSERT_NE(at, std::string::npos) << r << "\n" << t;
            ++at;
        }
        EXPECT_NE(t.find("MAIL FROM:<sales@example.org>"), std::string::npos);
        const std::string m = server.Message();
        EXPECT_NE(m.find("To: a@example.org, b@example.org"), std::string::npos) << m;
        EXPECT_NE(m.find("Cc: copy@example.org, a@example.org"), std::string::npos) << m;
        EXPECT_EQ(m.find("hidden@example.org"), std::string::npos) << "the hidden copy stays out of the headers";
        EXPECT_NE(m.find(MailHeaderWord(QStringLiteral("Заказы: май")).toStdString()), std::string::npos) << m;
        EXPECT_NE(m.find("filename=\"" + QStringLiteral("заказы.csv").toStdString() + "\""), std::string::npos) << m;
        std::string body;
        for (size_t p = m.find("\n\n", m.rfind("Content-Transfer-Encoding: base64")) + 2;
             p < m.size() && m[p] != '-'; p = m.find('\n', p) + 1)
            body += m.substr(p, m.find('\n', p) - p);
        EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(body)), bytes);
    }
    EXPECT_EQ(Log(), QStringList{QStringLiteral("after")});
    // the attachment's private folder is gone after the send
    EXPECT_TRUE(QDir(temp).entryList({QStringLiteral("kolvaren-mail-*")}, QDir::AllEntries).isEmpty());

    // a refused recipient: "[14] ..." to the task, etException, the cancel flag
    {
        SmtpServer server;
        TMailServer s;
        s.Host = QStringLiteral("127.0.0.1");
        s.Port = server.Port();
        SetMailServer(s);
        EXPECT_FALSE(Execute(41));
    }
    EXPECT_EQ(Log(), QStringList{QStringLiteral("exception")});
    ASSERT_EQ(messages.Texts.size(), 1);
    EXPECT_EQ(messages.Texts[0], QStringLiteral("[14] %1").arg(MapiErrorText(14)));

    // the desktop's mail program gets the attachment under its name and reads it after it was started;
    // a program that ends with the user's cancel (1) fires etCancel without a message
    QTemporaryDir programDir;
    const QString copy = programDir.filePath(QStringLiteral("seen.csv"));
    const QString script = programDir.filePath(QStringLiteral("mail-program"));
    WriteFile(script, QStringLiteral("#!/bin/sh\nwhile [ $# -gt 0 ]; do if [ \"$1\" = --attach ]; then cp \"$2\" '%1'; "
                                     "echo \"$2\" > '%1.name'; fi; shift; done\nexit ${MAIL_EXIT:-0}\n")
                          .arg(copy)
                          .toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SetMailClientProgram(script);
    EXPECT_TRUE(Execute(42));
    EXPECT_EQ(ReadFile(copy), bytes);
    const QString handed = QString::fromUtf8(ReadFile(copy + QStringLiteral(".name"))).trimmed();
    EXPECT_TRUE(handed.endsWith(QStringLiteral("/заказы.csv"))) << handed.toStdString();
    EXPECT_TRUE(QFile::exists(handed)) << "kept while the desktop's program may read it";
    EXPECT_EQ(QFileInfo(QFileInfo(handed).absolutePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    EXPECT_EQ(Log(), QStringList{QStringLiteral("after")});
    SetMailClientProgram(QString());
    Free(Frame);
    Frame = nullptr;
    EXPECT_FALSE(QFile::exists(handed)) << "removed with the task";
    EXPECT_EQ(messages.Texts.size(), 1);
}

TEST(MailRecipients, SemicolonsAndCommasGiveTheSameList)
{
    struct Case {
        QString text;
        QStringList entries;
    } cases[] = {
        {QStringLiteral("a@x.org;b@x.org"), {QStringLiteral("a@x.org"), QStringLiteral("b@x.org")}},
        {QStringLiteral("a@x.org,b@x.org"), {QStringLiteral("a@x.org"), QStringLiteral("b@x.org")}},
        {QStringLiteral("a@x.org; b@x.org"), {QStringLiteral("a@x.org"), QStringLiteral("b@x.org")}},
        {QStringLiteral("\"Иван Петров <a@x.org>\" b@x.org"), {QStringLiteral("Иван Петров <a@x.org>"), QStringLiteral("b@x.org")}},
        {QStringLiteral("a@x.org;;b@x.org"), {QStringLiteral("a@x.org"), QString(), QStringLiteral("b@x.org")}},
        {QString(), {}},
    };
    for (const Case &c : cases) {
        TStringList list;
        TTaskSendMail::AddRecipients(list, c.text, 2);
        EXPECT_EQ(list.ToStringList(), c.entries) << c.text.toStdString();
        for (int i = 0; i < list.Count(); ++i)
            EXPECT_EQ(list.ObjectInt(i), 2);
    }
}

KV_DB_TEST_ENGINES(FileObjectsDb);
