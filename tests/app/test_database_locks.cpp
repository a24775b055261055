// The program never lets go of its SQLite database's locks. POSIX locks go with any closed descriptor of
// the file, so a dialog that opens the database's files to learn their type releases them; a second
// process then takes itself for the only user, removes the WAL and shared-memory files, and the
// program's later writes go into deleted files. Each file dialog of the program is opened on the
// database's folder while the main window is logged on to the demo there: none of the database's files
// is opened while it shows, a second process writes meanwhile, and afterwards the program's own write and
// the other process's both reach the file.
#include "DemoWindowEnv.h"
#include "FolderWatch.h"

#include "components/UrlLabel.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdCtrls.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QProcess>
#include <QTest>


using namespace kv;

namespace {

bool RunSqlite(const QString &db, const QString &sql, QString *out = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 20000"), db, sql});
    if (!p.waitForFinished(60000))
        return false;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class DatabaseLocksTest : public DemoFeaturesTest {};

TEST_F(DatabaseLocksTest, FileDialogsOnTheDatabaseFolderKeepItsLocks)
{
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    TDbSession *session = Odm->GetSession();
    ASSERT_TRUE(session && session->Connected());
    const QString folder = QFileInfo(db).absolutePath();
    const QString base = QFileInfo(db).fileName();
    const QString kvBase = QFileInfo(TDbSession::SqliteKvFilePath(db)).fileName();
    ASSERT_TRUE(RunSqlite(db, QStringLiteral("create table lock_probe (who text, n integer)")));

    struct Case {
        const char *name;
        std::function<void()> open; // shows the dialog modally; the watcher closes it
    };
    TOpenDialog openDialog(nullptr);
    openDialog.SetInitialDir(folder);
    TSaveDialog saveDialog(nullptr);
    saveDialog.SetInitialDir(folder);
    TMFolderDialog folderDialog(nullptr);
    folderDialog.Directory = folder;
    TLogOnForm *logon = kv::Create<TLogOnForm>(nullptr);
    logon->AliasList->SetText(db);
    const Case cases[] = {
        {"open dialog", [&] { openDialog.Execute(); }},
        {"save dialog", [&] { saveDialog.Execute(); }},
        {"file name", [&] { ChooseOpenFileName(f->Widget(), QString(), folder); }},
        {"save name", [&] { ChooseSaveFileName(f->Widget(), QString(), folder); }},
        {"folder", [&] { ChooseExistingDirectory(f->Widget(), QString(), folder); }},
        {"folder of a label", [&] { folderDialog.Execute(); }},
        {"log-on form's file button", [&] { logon->FileBtn->Click(); }},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        kvtest::TFolderWatch watch(folder, IN_OPEN);
        ASSERT_TRUE(watch.Valid());
        bool shown = false;
        QStringList openedWhileShown;
        bool wrote = false;
        kvtest::TShownWatcher<QFileDialog> answer([&](QFileDialog *d) {
            shown = true;
            // the dialog lists the folder with its icons and types, as a user sees it
            auto *model = d->findChild<QFileSystemModel *>();
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 1500) {
                QTest::qWait(50);
                if (model && t.elapsed() > 500 && model->rowCount(model->index(folder)) > 0)
                    break;
            }
            for (int row = 0; model && row < model->rowCount(model->index(folder)); ++row)
                model->data(model->index(row, 2, model->index(folder))); // the type column asks for the type
            QTest::qWait(300);
            openedWhileShown = watch.Names();
            // another workstation writes while the dialog shows, and leaves
            wrote = RunSqlite(db, QStringLiteral("insert into lock_probe values ('other', %1)").arg(round));
            d->reject();
        });
        c.open();
        QApplication::processEvents();
        ASSERT_TRUE(shown);
        EXPECT_TRUE(wrote);
        for (const QString &name : openedWhileShown)
            EXPECT_FALSE(name.startsWith(base) || name.startsWith(kvBase)) << name.toStdString() << " was opened";
        // the other process saw this one: the WAL and shared-memory files are still there
        EXPECT_TRUE(QFileInfo::exists(db + QStringLiteral("-wal")));
        EXPECT_TRUE(QFileInfo::exists(db + QStringLiteral("-shm")));
        // the program's own write after it reaches the file
        {
            TDbQuery q(session, QStringLiteral("insert into lock_probe values ('program', %1)").arg(round));
            q.Execute();
            session->Commit();
        }
        QString seen;
        ASSERT_TRUE(RunSqlite(db, QStringLiteral("select count(*) from lock_probe where n = %1").arg(round), &seen));
        EXPECT_EQ(seen, QStringLiteral("2"));
    }
    kv::Free(logon);
    kv::Free(f);
    FreeModules();
}
