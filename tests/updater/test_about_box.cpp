// The about box and its update group in the real main window: no group without an administrator's
// result; with one, the found update, a check on request, and a download that can be stopped
// while the box refuses to close.
#include "app/About.h"
#include "app/MainForm.h"
#include "app/UpdateThreads.h"
#include "app/WorkspaceHost.h"
#include "components/SpeedButton.h"
#include "foundation/Save.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/VersionCheck.h"
#include "tests/app/MainWinTestEnv.h"
#include "tests/platform/net/LocalServers.h"
#include "updater_test_env.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// Runs the real main window on a fresh SQLite file. A test calls MakeDatabase before Start,
// because the log-on given to Start needs the users stored in that file, and frees the returned
// form itself.
class AboutBox : public kvtest::MainWinTest {
protected:
    void TearDown() override
    {
        // The factory is global, so it is emptied here to keep the navigator workspaces out of
        // later tests.
        SetWorkspaceFactory({});
        MainWinTest::TearDown();
    }
    TMainForm *Start(const QString &user, const QString &file)
    {
        // The log-on travels as program arguments, so no dialog is needed; both users share the
        // password pw1.
        SetProgramArguments({QStringLiteral("kolvaren"), QStringLiteral("USER:") + user, QStringLiteral("PASS:pw1"),
                             QStringLiteral("HOST:") + file});
        CreateModules();
        // each tab hosts the navigator workspace, as in the program
        InstallSessionWorkspaces();
        TMainForm *f = kv::Create<TMainForm>(nullptr);
        f->Show();
        QApplication::processEvents();
        return f;
    }
    QString MakeDatabase()
    {
        const QString file = SqliteFile(QStringLiteral("about.sqlite"));
        TDbSession s;
        s.SetLogonUsername(QStringLiteral("demo"));
        s.SetLogonPassword(QStringLiteral("pw1"));
        s.SetLogonDatabase(file);
        s.LogOn();
        // a user without roles, with the same password
        TDbQuery q(&s, QStringLiteral("insert into kv.users (name, password_hash) select 'ANNA', password_hash from kv.users"));
        // Copying the stored hash gives ANNA the password of the existing user without computing
        // one. She gets no role, which is what the test without an update group relies on.
        q.Execute();
        s.Commit();
        return file;
    }
    // Events are pumped while waiting, since results reach the form through the event loop and a
    // plain sleep would block them. The condition is read once more at the end, so one that comes
    // true in the last pass still counts.
    template <class F> static bool WaitUntil(F cond, int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (!cond() && t.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        return cond();
    }
};

} // namespace

TEST_F(AboutBox, NoUpdateGroupWithoutAnAdministratorsResult)
{
    const QString file = MakeDatabase();
    TMainForm *f = Start(QStringLiteral("anna"), file);
    QApplication::processEvents();
    // Status 0 means no check result has arrived, which is why the box below has no group and
    // keeps its short height of 115 instead of 190.
    EXPECT_EQ(f->LastVersion().Status, 0) << f->LastVersion().Message.toStdString();
    TAbout *about = f->OpenAbout();
    EXPECT_EQ(f->VersionGroupBox, nullptr);
    EXPECT_EQ(about->ClientHeight(), 115);
    EXPECT_TRUE(about->ProductName->Caption().contains(QStringLiteral("[Версия: 1.0.0.1]")));
    EXPECT_TRUE(about->CloseQuery());
    f->CloseAbout();
    kv::Free(f);
}

TEST_F(AboutBox, AdministratorSeesTheUpdateAndCanStopItsDownload)
{
    QTemporaryDir served;
    TVersionInfo info;
    info.SetVersion(QStringLiteral("1.0.0.99"));
    info.SetFileUpdate(QStringLiteral("slow/20000000"));
    kvtest::WriteFile(served.filePath(QStringLiteral("version.xml")), info.SaveToText().toUtf8());
    // update folders are https only (the test's own certificate authority)
    QTemporaryDir keys;
    const QString cert = keys.filePath(QStringLiteral("cert.pem")), key = keys.filePath(QStringLiteral("key.pem"));
    const QString made = kvtest::MakeLocalCertificate(cert, key);
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    KV_START_SERVER(server, QStringLiteral("https"), served.path(), cert, key, QStringLiteral("http://127.0.0.1:9"));
    // The variable belongs to the whole process, so the guard puts it back even when a failed
    // ASSERT leaves the test early. It must be set before the window starts its first https
    // request.
    const QByteArray oldCa = qgetenv("SSL_CERT_FILE");
    qputenv("SSL_CERT_FILE", cert.toUtf8());
    const auto restoreCa = qScopeGuard([&] {
        if (oldCa.isEmpty())
            qunsetenv("SSL_CERT_FILE");
        else
            qputenv("SSL_CERT_FILE", oldCa);
    });
    const QString file = MakeDatabase();
    {
        // The address has to be stored before Start, because the first check begins with the
        // window and not on request.
        TSave save(nullptr, stRegistry, QStringLiteral("Update"));
        save.WriteString(QStringLiteral("URL1"), server.Https(QString()));
    }
    TMainForm *f = Start(QStringLiteral("demo"), file);
    // The check runs in the background, so the test waits for a status other than 0; 2 stands for
    // an update found.
    ASSERT_TRUE(WaitUntil([&] { return f->LastVersion().Status != 0; }));
    EXPECT_EQ(f->LastVersion().Status, 2) << f->LastVersion().Message.toStdString();
    EXPECT_TRUE(f->Caption().endsWith(QStringLiteral(" (Найдено обновление)"))) << f->Caption().toStdString();

    TAbout *about = f->OpenAbout();
    ASSERT_NE(f->VersionGroupBox, nullptr);
    EXPECT_EQ(about->ClientHeight(), 190);
    EXPECT_EQ(about->OKButton->Top(), 160);
    EXPECT_EQ(f->VersionGroupBox->Caption(), QStringLiteral("Найдено обновление: [Версия: 1.0.0.99]"));
    EXPECT_TRUE(f->DescriptionButton->Enabled());
    EXPECT_TRUE(f->LoadButton->Enabled());

    // a check on request: everything waits for the result
    f->CheckForUpdates();
    // Read before any events are pumped, so the running state is seen before the result can be
    // handled.
    EXPECT_TRUE(f->CheckRunning());
    EXPECT_FALSE(f->CheckVersionButton->Enabled());
    EXPECT_FALSE(f->LoadButton->Enabled());
    EXPECT_EQ(f->VersionGroupBox->Caption(), QStringLiteral("       Проверка наличия обновлений..."));
    ASSERT_TRUE(WaitUntil([&] { return !f->CheckRunning(); }));
    EXPECT_TRUE(f->CheckVersionButton->Enabled());
    EXPECT_TRUE(f->LoadButton->Enabled());

    // the download: the box stays open until it ends; a second press stops it once
    f->LoadOrStop();
    // One button serves both actions: Tag 1 with the stop caption during a download, Tag 0 with
    // the load caption otherwise.
    EXPECT_EQ(f->LoadButton->Caption(), QStringLiteral("Остановить"));
    EXPECT_EQ(f->LoadButton->Tag(), 1);
    EXPECT_FALSE(f->CheckVersionButton->Enabled());
    EXPECT_FALSE(about->OKButton->Enabled());
    EXPECT_FALSE(about->CloseQuery());
    // Waiting for the progress text makes sure the second press meets a transfer already under
    // way.
    ASSERT_TRUE(WaitUntil([&] { return f->MessageLabel->Caption().startsWith(QStringLiteral("Загрузка с ")); }));
    f->LoadOrStop();
    EXPECT_TRUE(f->MessageLabel->Caption().endsWith(QStringLiteral(" (останавливается)")));
    ASSERT_NE(f->LoadThread(), nullptr);
    // Stopping only raises a flag. The thread is still there at this point and goes away later,
    // once events are pumped, and only then do the buttons return and the box agree to close.
    EXPECT_TRUE(f->LoadThread()->Aborted.load());
    ASSERT_TRUE(WaitUntil([&] { return f->LoadThread() == nullptr; }));
    EXPECT_EQ(f->LoadButton->Caption(), QStringLiteral("Загрузить"));
    EXPECT_EQ(f->LoadButton->Tag(), 0);
    EXPECT_TRUE(f->CheckVersionButton->Enabled());
    EXPECT_TRUE(about->CloseQuery());
    // A stopped download must not count as an installed version, so the module still reports
    // 0.0.0.0.
    EXPECT_EQ(Odm->GetServerVersion(QStringLiteral("slow")), QStringLiteral("0.0.0.0"));
    f->CloseAbout();
    kv::Free(f);
}
