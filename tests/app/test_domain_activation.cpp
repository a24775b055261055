// Domain activation in the session workspace over the demo domain: connect and disconnect scripts,
// the summary dialog, the mail link, the update group, task update checks and the update strip, and
// the design-mode commands of the navigator.
#include "test_workspace_env.h"

#include "app/DomainPage.h"
#include "app/PageFactory.h"
#include "app/TaskPage.h"
#include "app/UpdateThreads.h"
#include "app/VersionPanel.h"
#include "components/BaseForms.h"
#include "components/SpeedButton.h"
#include "components/UrlLabel.h"
#include "foundation/TaskScripts.h"
#include "platform/mail/Mail.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/Domain.h"
#include "taskmodel/Exchange.h"
#include "taskmodel/Task.h"
#include "taskmodel/VersionCheck.h"
#include "tests/common/ModalAnswers.h"
#include "tests/common/UrlCatcher.h"
#include "tests/platform/net/LocalServers.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

using namespace kv;
using kvtest::WorkspaceTest;

namespace {

// A task page as the runner's will be: counts its update checks and reopenings.
class TCountingTaskPage : public TTaskPage {
public:
    using TTaskPage::TTaskPage;
    // Stops at the count and does not call the base, so no real update check starts from these
    // pages; ReopenTask below counts and then passes the call on, so the task really is opened
    // again.
    void CheckUpdate() override { ++Checks; }
    void ReopenTask() override
    {
        ++Reopened;
        TTaskPage::ReopenTask();
    }
    int Checks = 0;
    int Reopened = 0;
};

// Runs fn on the top-level form of that name once it is shown (polling).
void OnForm(const QString &name, std::function<void(TForm *)> fn, int attempts = 500)
{
    // Arm this before the call that shows the form: a modal form keeps its caller waiting, and
    // only a timer already pending can fire inside it. The name and fn are copied because each
    // poll outlives the call that set it, but whatever fn captures by reference must live until
    // the form appears. From 500 down to 0 that is 501 polls 10 ms apart, a little over five
    // seconds.
    QTimer::singleShot(10, [name, fn, attempts] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = dynamic_cast<TForm *>(w); f && f->isVisible() && f->Name() == name) {
                fn(f);
                return;
            }
        // When the attempts run out polling just stops and fn is never run, so a caller has to
        // check something fn would have set.
        if (attempts > 0)
            OnForm(name, fn, attempts - 1);
    });
}

// A left click as the window system delivers it.
void ClickOn(QWidget *w)
{
    // sendEvent delivers at once, so the widget's handlers have run when ClickOn returns. The
    // release carries no pressed buttons, since that argument is the state after the event, while
    // the press already includes the left one. The point (2, 2) has to lie inside the widget.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

} // namespace

// The tests share one pattern: the stored text of the demo domain is changed and committed first,
// then a workspace is opened that reads it, and the node of the domain is selected to reach its
// page. An edit made after Open is meant for the next workspace, which is why some tests open
// several.
class DomainActivation : public WorkspaceTest {
protected:
    // Changes the demo domain's text in the database.
    void EditDomain(const std::function<void(TDomainOptions *)> &edit)
    {
        // A full round trip through the stored text: load, let the caller change the options,
        // save. Settings the caller does not touch are written back as they were loaded. The
        // stamps of the last saver are not asked for here (false).
        TDomain text;
        text.LoadFromText(LoadTaskScript(DomainID, Admin.get()));
        edit(text.Options());
        SaveTaskScript(DomainID, text.SaveToText(false), false, Admin.get());
        // Without the commit the change would stay in Admin's transaction, and a workspace opened
        // on another session, such as the one logged on as "plain", would not be sure to see it.
        Admin->Commit();
    }
    qint64 LogCount(const QString &kind)
    {
        // Each script inserts one row of its own kind, so the count is the number of times it ran.
        // The table must exist by then; the test creates it before the first count.
        return Count(QStringLiteral("select count(*) from demo_script_log where kind = '%1'").arg(kind));
    }
    TTaskDomainFrame *DomainPage(TTaskSessionFrame *ws)
    {
        // The node is selected first, so that the workspace has the page to give. The cast yields
        // null both for no page and for a page of another type, and callers check for that before
        // using it.
        ws->TreeFrame->SelectNode(DomainID);
        return dynamic_cast<TTaskDomainFrame *>(ws->PageOf(DomainID));
    }
};

TEST_P(DomainActivation, ConnectScriptsRunOncePerWorkspaceAndDisconnectScriptsAtItsEnd)
{
    // Creating the table only if it is absent and then emptying it lets the counts start from zero
    // even when an earlier run left rows. Both are committed before the scripts, which get logon
    // details of their own, write to it.
    kvtest::Exec(*Admin, QStringLiteral("create table if not exists demo_script_log (kind varchar(20))"));
    kvtest::Exec(*Admin, QStringLiteral("delete from demo_script_log"));
    Admin->Commit();
    EditDomain([&](TDomainOptions *o) {
        TSQLScriptsOptions *scripts = o->ScriptsOptions();
        scripts->BaseLogon()->SetUser(Admin->LogonUsername());
        scripts->BaseLogon()->SetPassword(Admin->LogonPassword());
        scripts->Connect()->Add()->SetScript(QStringLiteral("insert into demo_script_log (kind) values ('connect');\ncommit;"));
        // The disabled script logs a kind of its own, so that a wrong run shows up as a count of
        // "off" instead of being mixed into "connect".
        TSQLScriptItem *off = scripts->Connect()->Add();
        off->SetScript(QStringLiteral("insert into demo_script_log (kind) values ('off');\ncommit;"));
        off->SetEnabled(false);
        scripts->Disconnect()->Add()->SetScript(
            QStringLiteral("insert into demo_script_log (kind) values ('disconnect');\ncommit;"));
    });
    TTaskSessionFrame *ws = Open(Admin.get());
    EXPECT_EQ(LogCount(QStringLiteral("connect")), 1) << "the restored selection activated the domain";
    for (const char *name : {"Продажи", "Клиенты", "Справочники", "Города"})
        ws->TreeFrame->SelectNode(Ids[QString::fromUtf8(name)].ID);
    // Back on the domain after four other nodes: if activation were repeated on return, the count
    // would now be 2.
    ws->TreeFrame->SelectNode(DomainID);
    EXPECT_EQ(LogCount(QStringLiteral("connect")), 1) << "once per workspace";
    EXPECT_EQ(LogCount(QStringLiteral("off")), 0);
    EXPECT_EQ(LogCount(QStringLiteral("disconnect")), 0);
    // logged on again: roles read again, pages closed, the domain kept: its scripts do not run again
    const TDomain *domain = ws->CurrentDomain();
    int versionReports = 0;
    ws->OnProjectVersion = [&](TTaskSessionFrame *, const TCheckVersionInfo &) { ++versionReports; };
    ws->Relogged();
    EXPECT_EQ(versionReports, 1);
    EXPECT_EQ(ws->Domains().size(), 1u);
    // The pointers are compared, not the contents: the same object must survive the new logon. A
    // domain loaded afresh would count as newly activated and could run its connect scripts a
    // second time.
    EXPECT_EQ(ws->Domains().begin()->second, domain);
    EXPECT_EQ(ws->PageOf(Ids[QStringLiteral("Клиенты")].ID), nullptr) << "pages are closed";
    EXPECT_EQ(LogCount(QStringLiteral("connect")), 1);
    Close();
    EXPECT_EQ(LogCount(QStringLiteral("disconnect")), 1) << "run while the session was still connected";
    // a second workspace runs its own
    Open(Admin.get());
    Close();
    // The log is not emptied between the workspaces, so these are totals: one from the first and
    // one from the second.
    EXPECT_EQ(LogCount(QStringLiteral("connect")), 2);
    EXPECT_EQ(LogCount(QStringLiteral("disconnect")), 2);
}

TEST_P(DomainActivation, TheDemoDomainCaptionStatementRunsOnTheEngine)
{
    // the demo's own caption statement, as the batch load stored it, runs without an error and gives the caption
    kvtest::Answering answers;
    // The answerer is created before Open because the caption statement runs while the domain is
    // being activated; an error message shown then has to be caught for the check below.
    TTaskSessionFrame *ws = Open(Admin.get());
    ASSERT_NE(DomainPage(ws), nullptr);
    const TDomain *domain = ws->CurrentDomain();
    ASSERT_NE(domain, nullptr);
    EXPECT_TRUE(answers.Messages.isEmpty()) << answers.Messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(domain->Caption, QStringLiteral("Подключение"));
    EXPECT_TRUE(domain->VersionText.isEmpty());
    EXPECT_EQ(domain->ImageIndex, -1);
    EXPECT_TRUE(domain->GetFullCaption().startsWith(QStringLiteral("Подключение : "))) << domain->GetFullCaption().toStdString();
}

TEST_P(DomainActivation, SummaryDialogShowsIdentityVersionAndStamps)
{
    {
        // the stamps of the last saver are written only when asked for
        TDomain text;
        // The steps of EditDomain are repeated by hand because it saves with false; saved that
        // way, the user and host set here would not reach the database and the last two rows of
        // the dialog could not be checked.
        text.LoadFromText(LoadTaskScript(DomainID, Admin.get()));
        text.Options()->SetVersion(7);
        text.Options()->SetAPPVersion(QStringLiteral("1.2.3"));
        text.Options()->SetDBUser(QStringLiteral("SCOTT"));
        text.Options()->SetHost(QStringLiteral("ws-12"));
        SaveTaskScript(DomainID, text.SaveToText(true), false, Admin.get());
        Admin->Commit();
    }
    TTaskSessionFrame *ws = Open(Admin.get());
    TTaskDomainFrame *page = DomainPage(ws);
    ASSERT_NE(page, nullptr);
    QStringList rows;
    int height = 0;
    // The lambda runs inside Execute below, while the dialog is open, and only collects; the
    // checks follow once it has closed. Setting the modal result is what lets Execute return. If
    // the dialog is never found, the height stays 0 and the first check after Execute fails.
    OnForm(QStringLiteral("VersionDialog"), [&](TForm *f) {
        auto *dialog = dynamic_cast<TMDialog *>(f);
        height = f->Height();
        auto *list = f->findChild<TListView *>(QStringLiteral("ListView"));
        if (list)
            for (int i = 0; i < list->ItemCount(); ++i)
                rows << QStringLiteral("%1=%2").arg(list->Items(i)->Caption(), list->Items(i)->SubItems().value(0));
        EXPECT_FALSE(dialog && dialog->CancelButton->Visible());
        f->SetModalResult(mrOk);
    });
    page->VersionAction->Execute();
    EXPECT_EQ(height, 350) << "a node from the database";
    const QString id = QStringLiteral("ID/TAG_ID=%1/%2").arg(DomainID).arg(kvtest::DemoDomainTagID);
    // Guards the indexing below. The first three rows are checked by position, while the stamps
    // may stand anywhere after them.
    ASSERT_GE(rows.size(), 4);
    EXPECT_EQ(rows[0], id);
    EXPECT_EQ(rows[1], QStringLiteral("Модуль=1.2.3"));
    EXPECT_EQ(rows[2], QStringLiteral("Область=7"));
    EXPECT_TRUE(rows.contains(QStringLiteral("DB_USER=SCOTT")));
    EXPECT_TRUE(rows.contains(QStringLiteral("HOST=ws-12")));
}

TEST_P(DomainActivation, MailLinkHandsTheMessageToTheMailProgram)
{
    // Two recipients in one comma-separated value, with the dash on the second: the check has to
    // look at each address, not just at how the whole text begins.
    EditDomain([](TDomainOptions *o) { o->InfoOptions()->SetMail(QStringLiteral("support@example.org,-x@example.org")); });
    QTemporaryDir dir;
    const QString argsFile = dir.filePath(QStringLiteral("args"));
    const QString program = dir.filePath(QStringLiteral("mail.sh"));
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n").arg(argsFile).toUtf8());
        // Closed before anything runs it: the text must be on disk, and Linux refuses to execute a
        // file still open for writing. The execute permission is set next because a newly created
        // file has none.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString old = MailClientProgram();
    SetMailClientProgram(program);
    const auto click = ClickOn;
    {
        // an address the mail program would read as an option: refused with the mail error, nothing runs
        kvtest::Answering answers;
        TTaskSessionFrame *ws = Open(Admin.get());
        TTaskDomainFrame *page = DomainPage(ws);
        ASSERT_NE(page, nullptr);
        auto *link = page->findChild<TURLLabel *>(QStringLiteral("Mail"));
        ASSERT_NE(link, nullptr);
        click(link);
        EXPECT_FALSE(QFile::exists(argsFile));
        EXPECT_TRUE(answers.Messages.contains(MapiErrorText(MAPI_E_INVALID_RECIPS)));
    }
    EditDomain([](TDomainOptions *o) { o->InfoOptions()->SetMail(QStringLiteral("support@example.org,x@example.org")); });
    TTaskSessionFrame *ws = Open(Admin.get());
    TTaskDomainFrame *page = DomainPage(ws);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->InfoGroupBox, nullptr);
    auto *link = page->findChild<TURLLabel *>(QStringLiteral("Mail"));
    ASSERT_NE(link, nullptr);
    click(link);
    SetMailClientProgram(old);
    // The file is opened straight after the click with no waiting, so the click may return only
    // when the mail program has ended.
    QFile f(argsFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // one mailto address made by the program: the recipients, and the subject of the domain's name and
    // its version text (none here)
    ASSERT_FALSE(args.isEmpty());
    // Only the last argument is compared, so options before it are allowed. The subject is the
    // name, a space and the version text; with an empty version the space remains and is encoded,
    // giving "%20" at the end.
    EXPECT_EQ(args.last(), QStringLiteral("mailto:support@example.org,x@example.org?subject=") +
                               QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("Демонстрация "))));
}

TEST_P(DomainActivation, WebLinkOpensOnlyWebAddresses)
{
    kvtest::UrlCatcher urls;
    for (const auto &[web, expected] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("www.example.org"), QStringLiteral("http://www.example.org")},
             {QStringLiteral("https://example.org/a"), QStringLiteral("https://example.org/a")},
             {QStringLiteral("file:///etc/passwd"), QString()},
             {QStringLiteral("javascript:alert(1)"), QString()}}) {
        EditDomain([&](TDomainOptions *o) { o->InfoOptions()->SetWeb(web); });
        kvtest::Answering answers;
        TTaskSessionFrame *ws = Open(Admin.get());
        TTaskDomainFrame *page = DomainPage(ws);
        ASSERT_NE(page, nullptr);
        auto *link = page->findChild<TURLLabel *>(QStringLiteral("WebSite"));
        ASSERT_NE(link, nullptr);
        // The catcher lives through all four rounds, so it is emptied right before the click;
        // otherwise the address opened in the previous round would be counted in this one.
        urls.Opened.clear();
        ClickOn(link);
        EXPECT_EQ(urls.Texts(), expected.isEmpty() ? QStringList() : QStringList{expected}) << web.toStdString();
        if (expected.isEmpty()) {
            EXPECT_TRUE(answers.Messages.contains(web)) << "a refused address is only shown";
        }
    }
}

TEST_P(DomainActivation, UpdateGroupIsPresentForDesignersAndShowsTheDomainsCheck)
{
    EditDomain([](TDomainOptions *o) {
        auto *item = static_cast<TUpdateURLItem *>(o->UpdateOptions()->URLItems()->Add());
        // No answer from this address is waited for: the results of the check are handed to the
        // domain by hand further down.
        item->SetHost(QStringLiteral("http://127.0.0.1:9/updates"));
        item->SetFileName(QStringLiteral("version.xml"));
    });
    struct Case {
        bool admin;
        bool group;
    };
    for (const Case &c : std::vector<Case>{{true, true}, {false, false}}) {
        SCOPED_TRACE(c.admin);
        TTaskSessionFrame *ws = Open(c.admin ? Admin.get() : LogOn(QStringLiteral("plain")));
        TTaskDomainFrame *page = DomainPage(ws);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->VersionGroupBox != nullptr, c.group) << "only for designers";
        // A plain user has no group, so the controls used from here on are not there to be looked
        // at; this case ends with the check above.
        if (!c.group)
            continue;
        EXPECT_TRUE(page->VersionGroupBox->Enabled());
        EXPECT_EQ(page->LoadButton->Caption(), QStringLiteral("Загрузить"));
        EXPECT_FALSE(page->LoadButton->Enabled());
        page->DomainEditAction->Update();
        EXPECT_TRUE(page->DomainEditAction->Enabled()) << "the domain designer opens for designers";
        // while a check runs the edit says so beside the animated picture
        page->BeginCheck();
        // The text starts with five spaces, which leave room for the picture: it is a child of the
        // edit itself, as the checks below show.
        EXPECT_EQ(page->LoadEdit->Text(), QStringLiteral("     Проверка наличия обновлений..."));
        ASSERT_NE(page->SearchImage, nullptr);
        EXPECT_EQ(page->SearchImage->Parent(), page->LoadEdit);
        EXPECT_FALSE(page->CheckVersionButton->Enabled());
        // a check result reaches the page through the workspace
        TCheckVersionInfo info;
        // The page picks its look by the status: 2 is a found update, with green text and both
        // buttons enabled, and 1 is an error, with red text. Either result also ends the running
        // check, so the animated picture is gone.
        info.Status = 2;
        info.Message = QStringLiteral("Найдено обновление: 2");
        page->Domain()->SetVersionInfo(info);
        EXPECT_EQ(page->LoadEdit->Text(), info.Message);
        EXPECT_EQ(page->LoadEdit->Font()->Color(), clGreen);
        EXPECT_EQ(page->SearchImage, nullptr);
        EXPECT_TRUE(page->LoadButton->Enabled());
        EXPECT_TRUE(page->DescriptionButton->Enabled());
        info.Status = 1;
        info.Message = QStringLiteral("Ошибка");
        page->Domain()->SetVersionInfo(info);
        EXPECT_EQ(page->LoadEdit->Font()->Color(), clRed);
        // checks on request go through the shown domain page, which activates its domain again
        int changes = 0;
        // The handler is set only now, after the page was first shown, so that the one change
        // counted comes from CheckVersions and not from the opening of the page.
        ws->OnDomainChange = [&](TTaskSessionFrame *, TDomain *d) {
            EXPECT_EQ(d, page->Domain());
            ++changes;
        };
        ws->CheckVersions();
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(ws->CurrentDomainKey(), DomainID);
    }
}

TEST_P(DomainActivation, UpdateGroupChecksAgainstTheSourceAndDownloadsTheDomainFile)
{
    QTemporaryDir served, desktop;
    // the desktop folder of the user-dirs file in the test's own configuration folder
    {
        // The download goes to the desktop folder, so this file points it at a temporary one; the
        // saved file can then be found by its full path, and both folders vanish when the test
        // ends.
        QFile dirs(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("user-dirs.dirs")));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write(QStringLiteral("XDG_DESKTOP_DIR=\"%1\"\n").arg(desktop.path()).toUtf8());
    }
    TVersionInfo version;
    // Any version above the "1" given to the domain below will do; 999 compared with 1 makes the
    // check end with status 2.
    version.SetVersion(QStringLiteral("999"));
    version.SetFileUpdate(QStringLiteral("setup.bin"));
    version.SetFileComment(QStringLiteral("changes.txt"));
    auto write = [&](const QString &name, const QByteArray &data) {
        QFile f(QDir(served.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    write(QStringLiteral("version.xml"), version.SaveToText().toUtf8());
    write(QStringLiteral("setup.bin"), QByteArray(3000, 's'));
    // written in a word processor: RTF in the Cyrillic code page, its first word bold
    write(QStringLiteral("changes.txt"),
          QByteArray(R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0 Arial;}}\b \'d7\'f2\'ee\b0  \'ed\'ee\'e2\'ee\'e3\'ee})"));
    KV_START_SERVER(server, QStringLiteral("http"), served.path());
    EditDomain([&](TDomainOptions *o) {
        auto *item = static_cast<TUpdateURLItem *>(o->UpdateOptions()->URLItems()->Add());
        // The source is the redirect path of the local server and not its root, so the check and
        // the downloads have to follow a redirect to reach the files.
        item->SetHost(server.Http(QStringLiteral("redirect")));
        item->SetFileName(QStringLiteral("version.xml"));
    });
    TTaskSessionFrame *ws = Open(Admin.get());
    TTaskDomainFrame *page = DomainPage(ws);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->CheckVersionButton, nullptr);
    // Results of the check and the download come in through the event loop, so it is kept running
    // while waiting, for 30 seconds at most. The condition is asked once more at the end, so a
    // result that arrives in the last round still counts.
    auto waitFor = [](const std::function<bool()> &done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        return done();
    };
    // the demo domain's caption query gives no version; this one is at version 1
    page->Domain()->VersionText = QStringLiteral("1");
    page->CheckVersionButton->Click();
    // A status of 1 also ends the wait, so a failed check is reported at once by the next line
    // with its message and does not use up the 30 seconds. The button is waited for as well, since
    // it is enabled again only when the check is over.
    ASSERT_TRUE(waitFor([&] { return page->Domain()->VersionInfo.Status >= 1 && page->CheckVersionButton->Enabled(); }))
        << page->Domain()->VersionInfo.Status << " " << page->LoadEdit->Text().toStdString() << " "
        << page->Domain()->Checking;
    EXPECT_EQ(page->Domain()->VersionInfo.Status, 2) << page->Domain()->VersionInfo.Message.toStdString();
    EXPECT_EQ(page->LoadEdit->Font()->Color(), clGreen);
    page->DescriptionButton->Click();
    EXPECT_EQ(page->RichEdit->toPlainText(), QStringLiteral("Что нового"));
    QTextCursor bold(page->RichEdit->document());
    // charFormat describes the character before the cursor: position 1 tests the first letter of
    // the bold word, and position 6 the second letter of the next word, after the bold has been
    // switched off.
    bold.setPosition(1);
    EXPECT_EQ(bold.charFormat().fontWeight(), QFont::Bold);
    bold.setPosition(6);
    EXPECT_EQ(bold.charFormat().fontWeight(), QFont::Normal);
    page->LoadButton->Click();
    EXPECT_FALSE(page->LoadButton->Enabled()) << "no second download while one runs";
    // Red text means a failed download, so the wait ends on either outcome and the comparison of
    // the file name then shows which it was.
    ASSERT_TRUE(waitFor([&] { return !page->DownloadedFile().isEmpty() || page->LoadEdit->Font()->Color() == clRed; }));
    EXPECT_EQ(page->DownloadedFile(), QDir(desktop.path()).filePath(QStringLiteral("setup.bin")));
    QFile got(page->DownloadedFile());
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), QByteArray(3000, 's'));
    EXPECT_EQ(page->LoadEdit->Text(), page->DownloadedFile());
    // a downloaded program is saved, never started from here
    EXPECT_FALSE(page->LoadButton->Enabled());
    EXPECT_TRUE(page->RichEdit->toPlainText().contains(QStringLiteral("запустите его сами")));
    EXPECT_TRUE(page->CheckVersionButton->Enabled());
}

TEST_P(DomainActivation, TaskUpdateChecksAndTheUpdateStrip)
{
    std::vector<TCountingTaskPage *> made;
    // Registering returns the maker used before, which is kept to be put back. The new one has to
    // do the whole job of a maker, naming the page and opening the node in it, and also keeps each
    // page in order of creation: made[0] is "Клиенты", made[1] is "Заказы".
    TPageMaker old = RegisterPageMaker(3, [&](const TPageRequest &r) -> TControl * {
        auto *p = new TCountingTaskPage(r.Owner, r.Site->Host());
        p->SetName(r.Name);
        p->Open(r.Node, r.Domain, r.IsModify);
        made.push_back(p);
        return p;
    });
    // Puts the old maker back even when an ASSERT leaves the test early. The lambda refers to the
    // local vector, so it must not stay registered after the test; being declared later, this
    // object is destroyed before the vector.
    struct TRestore {
        TPageMaker maker;
        ~TRestore() { RegisterPageMaker(3, maker); }
    } restore{old};
    UseAsCurrent(Admin.get());
    // Built step by step here, so that the automatic check is switched on before Init loads the
    // tree and pages begin to open.
    Workspace = new TTaskSessionFrame(nullptr, Admin.get());
    Workspace->SetName(QStringLiteral("SessionFrame_0"));
    Workspace->AutoCheckVersion = true;
    Workspace->resize(900, 600);
    Workspace->Init(0);
    TTaskSessionFrame *ws = Workspace;
    ws->TreeFrame->SelectNode(Ids[QStringLiteral("Клиенты")].ID);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->Checks, 0) << "the domain's version is not known yet";
    // the domain's check ends with "up to date": the task pages check their own updates
    TCheckVersionInfo info;
    info.Status = 3;
    TDomain *domain = ws->CurrentDomain();
    ASSERT_NE(domain, nullptr);
    domain->SetVersionInfo(info);
    EXPECT_EQ(made[0]->Checks, 0) << "only a found update of the domain starts them at once";
    ws->TreeFrame->SelectNode(Ids[QStringLiteral("Заказы")].ID);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1]->Checks, 1) << "a new task page of a checked domain checks at once";
    info.Status = 2;
    domain->SetVersionInfo(info);
    // The counts so far: the first page stood at 0, as it was opened before the domain was checked
    // and "up to date" did not start it; the second stood at 1 from its opening. The found update
    // adds one to each open page.
    EXPECT_EQ(made[0]->Checks, 1);
    EXPECT_EQ(made[1]->Checks, 2);

    // the open task's check finds a newer version: the strip names it
    TTask *task = made[1]->PageTask();
    ASSERT_NE(task, nullptr);
    TCheckVersionInfo found;
    found.Status = 2;
    found.Version = QStringLiteral("8");
    // Set on the task and not on the workspace: the news has to travel up from the task to the
    // list of updated tasks and to the strip, which takes the task's name and the version from it.
    task->SetVersionInfo(found);
    EXPECT_EQ(ws->UpdatedTasks().count(Ids[QStringLiteral("Заказы")].ID), 1u);
    ASSERT_NE(ws->VersionMessage, nullptr);
    EXPECT_EQ(ws->VersionMessage->Name(), QStringLiteral("VersionMessage"));
    EXPECT_TRUE(ws->VersionMessage->Visible());
    EXPECT_EQ(ws->VersionMessage->HeaderText->Caption(), QStringLiteral("Найдено обновление"));
    EXPECT_EQ(ws->VersionMessage->MessageText->Caption(), QStringLiteral("Заказы [Версия: 8]"));
    // the information sign left of the texts
    TImage *sign = ws->VersionMessage->Image;
    ASSERT_NE(sign, nullptr);
    EXPECT_FALSE(sign->Picture()->Empty());
    EXPECT_TRUE(sign->isVisibleTo(ws->VersionMessage));
    // The right edge of the sign may touch the header text but not cover it, and its bottom edge
    // has to stay within the strip.
    EXPECT_LE(sign->Left() + sign->Width(), ws->VersionMessage->HeaderText->Left());
    EXPECT_LE(sign->Top() + sign->Height(), ws->VersionMessage->Height());
    EXPECT_TRUE(ws->VersionMessage->UpdateButton->Enabled());
    EXPECT_TRUE(ws->VersionMessage->InfoButton->Enabled());
    // another node hides it; the updated task shows it again
    ws->TreeFrame->SelectNode(Ids[QStringLiteral("Продажи")].ID);
    // Only the strip is hidden; the task stays in the list of updated tasks, which is how it can
    // be shown again on return.
    EXPECT_FALSE(ws->VersionMessage->Visible());
    ws->TreeFrame->SelectNode(Ids[QStringLiteral("Заказы")].ID);
    EXPECT_TRUE(ws->VersionMessage->Visible());
    // installed: the page opens its task again and the strip goes
    ws->VersionMessage->OnFinished(task);
    EXPECT_EQ(made[1]->Reopened, 1);
    EXPECT_EQ(ws->UpdatedTasks().count(Ids[QStringLiteral("Заказы")].ID), 0u);
    EXPECT_FALSE(ws->VersionMessage->Visible());
}

// A downloaded update of a task that exists is imported with the questions the import asks: the person
// is asked whether to replace the task, and "Да" replaces its text.
TEST_P(DomainActivation, ADownloadedTaskUpdateAsksAndReplacesTheTask)
{
    UseAsCurrent(Admin.get());
    const TTreeTask orders = Ids[QStringLiteral("Заказы")];
    QTemporaryDir served;
    // the update: the task as the database has it now
    ASSERT_FALSE(ExportTreeItem(orders.ID.toInt(), QDir(served.path()).filePath(QStringLiteral("orders.tkvn")), Admin.get())
                     .isEmpty());
    // The order matters: the task is exported and its text remembered before the stored text is
    // overwritten. The two then differ, and the final comparison can succeed only if the import
    // really replaced the text.
    const QString updated = LoadTaskScript(orders.ID, Admin.get());
    // meanwhile the database holds an older text
    SaveTaskScript(orders.ID, QStringLiteral("[TASK]\nold"), false, Admin.get());
    Admin->Commit();
    KV_START_SERVER(server, QStringLiteral("http"), served.path());
    TTask task;
    TCheckVersionInfo found;
    found.Status = 2;
    found.Host = server.Http(QString());
    found.FileUpdate = QStringLiteral("orders.tkvn");
    task.SetVersionInfo(found);
    kvtest::TMessageBoxAnswerer answers;
    answers.Answer = [](const QString &) { return IDYES; };
    bool done = false;
    TLoadVersionInfo result;
    // The callback, the task and the answerer are all locals of this test, so the wait below must
    // see the thread finish before they go. The session is handed over before Start, as the import
    // needs it to write the task.
    auto *thread = new TTaskLoadThread(&task, [&](TTask *, const TLoadVersionInfo &info) {
        result = info;
        done = true;
    }, kvtest::DemoDomainTagID, nullptr);
    thread->Session = Admin.get();
    thread->Start();
    QElapsedTimer clock;
    clock.start();
    // Events are processed while waiting, since a blocked main thread could neither show the
    // question nor receive the result.
    while (!done && clock.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(done);
    EXPECT_EQ(result.Status, 2) << result.Message.toStdString();
    // Exactly one question: the import asks about the existing task and about nothing else, so the
    // answer "yes" given to every box cannot hide a second one.
    ASSERT_EQ(answers.Boxes.size(), 1u);
    EXPECT_TRUE(answers.Boxes[0].text.startsWith(QStringLiteral("Задача <Заказы> (TAG_ID = %1), уже существует").arg(orders.TagID)))
        << answers.Boxes[0].text.toStdString();
    EXPECT_EQ(answers.Boxes[0].caption, QStringLiteral("Внимание"));
    EXPECT_EQ(LoadTaskScript(orders.ID, Admin.get()), updated);
}

TEST_P(DomainActivation, DesignModeCommandsFollowTheModifyRight)
{
    TProgramHost designer(Admin.get()); // the designer's tree reads on the tab's session
    designer.SetSchemaUserID(1);
    auto *nav = new TTaskTreeFrame(nullptr);
    // The host is set before Load, because the tree is read through it. The second argument of
    // Load asks for the design mode, which brings the tool bar checked next.
    nav->Host = &designer;
    nav->SetName(QStringLiteral("DesignTree"));
    nav->Load(QString(), true);
    ASSERT_NE(nav->DesignToolBar, nullptr);
    EXPECT_EQ(nav->DesignActions.size(), 18);
    // the administrator may modify: creating a domain is always open to him
    EXPECT_TRUE(nav->CreateDomainAction->Enabled());
    EXPECT_TRUE(nav->LoadFromFileAction->Enabled());
    // "VisibleID" is on by default: captions carry the ID and TAG_ID
    ASSERT_NE(nav->VisibleIDAction, nullptr);
    EXPECT_TRUE(nav->VisibleIDAction->Checked());
    const TTreeTask &domain = Ids[QStringLiteral("Демонстрация")];
    EXPECT_EQ(nav->TreeView->GetFirstNode()->Text(),
              QStringLiteral("Демонстрация - [%1/%2]").arg(domain.ID).arg(domain.TagID));
    EXPECT_EQ(nav->ChangeType(), tctNone);
    // Created without an owner, so it is freed by hand, and while the host it points to still
    // exists.
    Free(nav);
    // the workspace's navigator has none of them
    TTaskSessionFrame *ws = Open(Admin.get());
    EXPECT_EQ(ws->TreeFrame->DesignToolBar, nullptr);
    // The same first node as above, but without the ID and TAG_ID: those belong to the design mode
    // only.
    EXPECT_EQ(ws->TreeFrame->TreeView->GetFirstNode()->Text(), QStringLiteral("Демонстрация"));
}

// A TEST_P suite runs only when it is instantiated with parameters; without this line none of the
// tests above would be executed.
KV_DB_TEST_ENGINES(DomainActivation);
