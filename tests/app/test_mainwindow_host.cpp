// The main window as the program runs it: the session tabs host TWorkspaceHost on the demo
// database, and the strip answers the workspaces' events (domain caption and hint, an update
// found, a backup schedule changed in another tab of the same database); the rights of the menu
// follow the active tab; the server time comes through the engine's dialect.
#include "tests/taskmodel/PairPassword.h"
#include "LayoutChecks.h"
#include "MainWinTestEnv.h"

#include "app/Batch.h"
#include "app/DesignerForm.h"
#include "app/DomainPage.h"
#include "app/MainForm.h"
#include "app/Navigator.h"
#include "app/TaskPage.h"
#include "app/Workspace.h"
#include "app/WorkspaceHost.h"
#include "components/SpeedButton.h"
#include "designer/DomainDesigner.h"
#include "foundation/PasswordSeal.h"
#include "inspector/ClassInspector.h"
#include "platform/ui/StdCtrls.h"
#include "foundation/TaskScripts.h"
#include "foundation/TaskTree.h"
#include "platform/db/DbQuery.h"
#include "platform/core/SysUtils.h"
#include "platform/db/DbSession.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Menus.h"
#include "taskmodel/Domain.h"
#include "taskmodel/ObjectTypes.h"
#include "tests/common/ModalAnswers.h"
#include "tests/common/Screenshots.h"

#include <QDateTime>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTabBar>
#include <sodium.h>

using namespace kv;

namespace {

// The picture of each task object type in the shared 16-pixel image list, as the object palette registers it;
// -1 for the types the palette does not offer (root, container, frame, image list).
const int kImageIndexes[ObjectTypeCount] = {
    -1,                                    // obtNone
    -1,  162, 232, -1,  19,  -1,  228, 185, // root .. panel
    48,  164, 164, 221, 180, 90,  85,  109, // size panel .. separator
    108, 89,  103, 105, 106, 87,  88,  84,  // session .. data tree
    83,  251, 234, 116, 215, 224, 219, 220, // status bar .. number
    218, 217, 288, 235, 236, 238, 237, 239, // check box .. edit filter
    287, 104, 191, 163, 222, 250, 107, 13,  // tree filter .. preview
    175, 194, -1,  276, 277, 279, 278, 270, // edit .. send mail
    280, 159, 128, 130,                     // Excel .. files
};

int ObjectTypeImageIndex(int type) { return type < 0 || type >= ObjectTypeCount ? -1 : kImageIndexes[type]; }

class MainWindowHostTest : public kvtest::MainWinTest {
protected:
    void TearDown() override
    {
        SetWorkspaceFactory({});
        MainWinTest::TearDown();
    }
    // The demo file as scripts/run.sh fills it, a second user without rights, and the demo domain's
    // backup account (its password sealed under the database's key).
    QString MakeDemo(const QString &name = QStringLiteral("demo.sqlite"))
    {
        const QString file = SqliteFile(name);
        const QString demo = QStringLiteral(KV_SOURCE_DIR "/demo/");
        EXPECT_EQ(RunBatch({QStringLiteral("kolvaren"), QStringLiteral("USER:demo"), QStringLiteral("PASS:pw"),
                            QStringLiteral("HOST:") + file, QStringLiteral("RUN_SCRIPT:") + demo + "demo_tables.sqlite.sql",
                            QStringLiteral("LOAD_FILE:") + demo + "demo.dkvn"}),
                  ExitOk);
        TDbSession s;
        s.SetLogonUsername(QStringLiteral("DEMO"));
        s.SetLogonPassword(QStringLiteral("pw"));
        s.SetLogonDatabase(file);
        s.LogOn();
        char hash[crypto_pwhash_STRBYTES];
        EXPECT_GE(sodium_init(), 0);
        EXPECT_EQ(crypto_pwhash_str(hash, "pw2", 3, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN), 0);
        TDbQuery add(&s, QStringLiteral("insert into kv.users (name, password_hash) values ('IVAN', :H)"));
        add.DeclareVariable(QStringLiteral("H"), otString);
        add.SetVariable(QStringLiteral("H"), QString::fromLatin1(hash));
        add.Execute();
        TDbQuery id(&s, QStringLiteral("select id from kv.list where ftype = 1 and tag_id = 10001"));
        id.Execute();
        DomainID = id.FieldAsString(0);
        TDomain text;
        text.LoadFromText(LoadTaskScript(DomainID, &s));
        text.Options()->ExpOptions()->SetHost(file);
        text.Options()->ExpOptions()->SetUser(QStringLiteral("DEMO"));
        text.Options()->ExpOptions()->SetPassword(QStringLiteral("pw"));
        SaveTaskScript(DomainID, text.SaveToText(false), false, &s);
        s.Commit();
        return file;
    }
    TMainForm *Start(const QStringList &args)
    {
        InstallSessionWorkspaces(); // as the program's start does
        SetProgramArguments(QStringList{QStringLiteral("kolvaren")} + args);
        CreateModules();
        TMainForm *f = kv::Create<TMainForm>(nullptr);
        f->resize(1000, 600);
        f->Show();
        QApplication::processEvents();
        return f;
    }
    static void Idle()
    {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    TTaskSessionFrame *FrameOf(TTaskLoadToolBar *strip, int tab)
    {
        auto *host = qobject_cast<TWorkspaceHost *>(strip->Workspace(strip->TabSessionIndex(tab)));
        return host ? host->Frame() : nullptr;
    }
    TTaskDomainFrame *ShowDomain(TTaskLoadToolBar *strip, int tab)
    {
        strip->TabSessionControl->setCurrentIndex(tab);
        TTaskSessionFrame *ws = FrameOf(strip, tab);
        if (!ws || !ws->TreeFrame)
            return nullptr;
        ws->TreeFrame->SelectNode(DomainID);
        return dynamic_cast<TTaskDomainFrame *>(ws->PageOf(DomainID));
    }

    QString DomainID;
};

} // namespace

TEST_F(MainWindowHostTest, TabsAnswerTheWorkspacesAndRightsFollowTheActiveTab)
{
    const QString file = MakeDemo();
    TMainForm *f = Start({QStringLiteral("USER:demo,demo,ivan"), QStringLiteral("PASS:pw,pw,pw2"),
                          QStringLiteral("HOST:%1,%1,%1").arg(file)});
    TTaskLoadToolBar *strip = f->SessionStrip;
    ASSERT_EQ(strip->TabCount(), 3);
    for (int tab = 0; tab < 3; ++tab)
        ASSERT_NE(FrameOf(strip, tab), nullptr) << tab;

    // the domain shown in a tab gives the tab its caption and hint
    TTaskDomainFrame *first = ShowDomain(strip, 0);
    ASSERT_NE(first, nullptr);
    TDomain *domain = FrameOf(strip, 0)->CurrentDomain();
    ASSERT_NE(domain, nullptr);
    TDbSession *s0 = Odm->GetSessionByIndex(strip->TabSessionIndex(0));
    EXPECT_EQ(domain->HostSession(), s0); // the tab's domain works on the tab's session
    EXPECT_EQ(strip->TabCaption(0), domain->GetFullCaption());
    EXPECT_EQ(strip->TabHint(0), QStringLiteral("DEMO@%1: Демонстрация").arg(file));

    // a schedule changed on one tab reaches the domain page of the other tab of the database
    TTaskDomainFrame *second = ShowDomain(strip, 1);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first->PeriodEdit, nullptr);
    ASSERT_NE(second->PeriodEdit, nullptr);
    first->PeriodEdit->setValue(17);
    first->SetBackupPath(Dir());
    EXPECT_EQ(second->PeriodEdit->value(), 17);
    EXPECT_EQ(second->PathEdit->Text(), Dir());

    // an update found by the domain's check marks the tabs that hold it
    TCheckVersionInfo found = domain->VersionInfo;
    found.Status = 2;
    domain->SetVersionInfo(found);
    FrameOf(strip, 0)->VersionResult(domain);
    EXPECT_EQ(strip->TabCaption(0), QStringLiteral("%1 (Найдено обновление)").arg(domain->GetFullCaption()));
    EXPECT_FALSE(strip->TabCaption(1).contains(QStringLiteral("Найдено обновление")));

    // the menu's rights follow the active tab, also through the idle updates
    strip->TabSessionControl->setCurrentIndex(2);
    Idle();
    EXPECT_FALSE(f->DesignerAction->Visible());
    EXPECT_FALSE(f->ClientSendToServerAction->Visible());
    strip->TabSessionControl->setCurrentIndex(0);
    Idle();
    EXPECT_TRUE(f->DesignerAction->Visible());
    // the designers' window opens on the active tab's session with its tree, and closes
    EXPECT_TRUE(f->DesignerAction->EffectiveEnabled());
    int designerShown = 0;
    {
        kvtest::TShownWatcher<TDesignerForm> watch([&](TDesignerForm *d) {
            ++designerShown;
            EXPECT_EQ(d->Caption(), QStringLiteral("Дизайнер задач"));
            EXPECT_NE(d->DesignerFrame->TreeFrame->TreeView->GetFirstNode(), nullptr);
            d->SetModalResult(mrCancel);
        });
        f->DesignerAction->Execute();
    }
    EXPECT_EQ(designerShown, 1);
    EXPECT_TRUE(f->ClientSendToServerAction->EffectiveEnabled());
    EXPECT_TRUE(f->AboutAction->Enabled());

    // the server's time through the engine's own expression
    const QDateTime server = DateTimeToQDateTime(Odm->GetSysDate());
    EXPECT_LT(std::abs(server.secsTo(QDateTime::currentDateTime())), 120) << server.toString().toStdString();

    // the main window on the demo database, as scripts/run.sh shows it
    f->resize(1000, 600);
    QApplication::processEvents();
    const QString png = kvtest::ScreenshotPath(QStringLiteral("main-window-demo.png"));
    ASSERT_TRUE(f->grab().save(png));
    EXPECT_TRUE(kvtest::NonBlank(QImage(png)));
    // the domain's page with its backup row: every caption whole, no button over another control
    EXPECT_EQ(kvtest::LayoutFaults(f).join(u'\n').toStdString(), "");

    // commands outside an action list: updated while idle, their keys taken by the main menu
    strip->ReLoadAction->Execute();
    EXPECT_FALSE(strip->ReLoadAction->Enabled());
    Idle();
    EXPECT_TRUE(strip->ReLoadAction->Enabled());
    TDbSession *current = Odm->GetSession();
    current->LogOff();
    Idle();
    EXPECT_FALSE(f->ChangePassAction->Enabled());
    current->LogOn();
    Idle();
    EXPECT_TRUE(f->ChangePassAction->Enabled());
    f->Widget()->activateWindow();
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : f->Widget();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F10, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    EXPECT_FALSE(f->Widget()->isVisible()) << "F10 closes the window";
    kv::Free(f);
    FreeModules();
}

// Two tabs on two database files, each with its own key: a password entered in the domain designer of the first
// tab is stored sealed under the first database's key while the second tab is the active one, and the second
// database's key does not open it.
TEST_F(MainWindowHostTest, APasswordSavedInOneTabIsSealedWithItsDatabasesKeyWhileAnotherTabIsActive)
{
    const QString first = MakeDemo(QStringLiteral("first.sqlite"));
    const QString second = MakeDemo(QStringLiteral("second.sqlite"));
    TMainForm *f = Start({QStringLiteral("USER:demo,demo"), QStringLiteral("PASS:pw,pw"),
                          QStringLiteral("HOST:%1,%2").arg(first, second)});
    TTaskLoadToolBar *strip = f->SessionStrip;
    ASSERT_EQ(strip->TabCount(), 2);
    TTaskDomainFrame *page = ShowDomain(strip, 0);
    ASSERT_NE(page, nullptr);
    TDbSession *s0 = Odm->GetSessionByIndex(strip->TabSessionIndex(0));
    TDbSession *s1 = Odm->GetSessionByIndex(strip->TabSessionIndex(1));
    ASSERT_TRUE(s0 && s1 && s0 != s1);
    const int tag = page->Domain()->GetTagID();

    // the second tab is the active one while the first tab's domain designer saves
    strip->TabSessionControl->setCurrentIndex(1);
    Idle();
    ASSERT_EQ(Odm->GetSession(), s1);
    page->DomainEditAction->Update();
    ASSERT_TRUE(page->DomainEditAction->Enabled());
    int shown = 0;
    {
        kvtest::TShownWatcher<TDomainDesignerDialog> watch([&](TDomainDesignerDialog *d) {
            ++shown;
            TClassInspector *inspector = d->ClassInspector;
            inspector->SetExpanded(inspector->IndexOfPath(QStringLiteral("ExpOptions")), true);
            const int row = inspector->IndexOfPath(QStringLiteral("ExpOptions.Pass"));
            ASSERT_GE(row, 0);
            kvtest::TShownWatcher<TMDialog> enter([](TMDialog *p) {
                if (auto *edit = dynamic_cast<TEdit *>(p->FindComponent(QStringLiteral("PasswordEdit")))) {
                    edit->SetText(QStringLiteral("копия-первой"));
                    p->OKButton->Click();
                }
            });
            inspector->SetItemIndex(row);
            inspector->EditBtnClick();
            EXPECT_EQ(Odm->GetSession(), s1) << "the other tab stays the active one";
            d->OKButton->Click();
        });
        page->DomainEditAction->Execute();
    }
    EXPECT_EQ(shown, 1);

    // stored in the first file under its domain key: the first database opens it, the second's key does not
    const QString stored = QString::fromUtf8(StoredTaskScript(DomainID, s0));
    EXPECT_TRUE(stored.contains(QStringLiteral("$kvsd1$"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("копия-первой")));
    TDomain opened;
    opened.LoadFromText(OpenStoredSecrets(stored, tag, *s0));
    EXPECT_EQ(kvtest::OwnPassword(*opened.Options()->ExpOptions()), QStringLiteral("копия-первой"));
    TDomain foreign;
    foreign.LoadFromText(OpenStoredSecrets(stored, tag, *s1));
    EXPECT_TRUE(foreign.Options()->ExpOptions()->Pass().isEmpty()) << "the second database's key opens nothing";
    // the second file keeps its own password under its own key
    TDomain other;
    other.LoadFromText(LoadTaskScript(DomainID, s1));
    EXPECT_EQ(kvtest::OwnPassword(*other.Options()->ExpOptions()), QStringLiteral("pw"));
    kv::Free(f);
    FreeModules();
}

// Every command of the real window, its domain page and a task page has work behind it, or is one whose work
// is not part of the program (the designers): those are shown disabled in their menus, stay so through idle
// updates, and running them does nothing.
TEST_F(MainWindowHostTest, CommandsWithoutWorkAreShownDisabled)
{
    const QString file = MakeDemo();
    TMainForm *f = Start({QStringLiteral("USER:demo"), QStringLiteral("PASS:pw"), QStringLiteral("HOST:") + file});
    TTaskLoadToolBar *strip = f->SessionStrip;
    TTaskDomainFrame *domainPage = ShowDomain(strip, 0);
    ASSERT_NE(domainPage, nullptr);
    TTaskSessionFrame *ws = FrameOf(strip, 0);
    QString taskId;
    for (const auto &[key, row] : ws->TreeFrame->Rows())
        if (row.Name == QStringLiteral("Панели и формы"))
            taskId = row.ID;
    ws->TreeFrame->SelectNode(taskId);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    auto *taskPage = dynamic_cast<TTaskPage *>(ws->PageOf(taskId));
    ASSERT_NE(taskPage, nullptr);
    Idle();

    // every command of the window and its pages is built now; one not built yet would be listed here
    const QList<TAction *> notBuilt = {};
    // the commands owned by the window and, below it, by its strip, workspaces and pages
    QList<TAction *> actions;
    QList<TMenuItem *> items;
    std::function<void(QObject *)> walk = [&](QObject *o) {
        if (auto *a = qobject_cast<TAction *>(o); a && !actions.contains(a))
            actions << a;
        if (auto *m = qobject_cast<TMenuItem *>(o); m && !items.contains(m))
            items << m;
        if (auto *c = dynamic_cast<TComponent *>(o))
            for (TComponent *owned : c->ComponentList())
                walk(owned->Self());
        for (QObject *child : o->children())
            walk(child);
    };
    walk(f);
    walk(taskPage);
    QStringList names;
    for (TAction *a : actions) {
        if (notBuilt.contains(a))
            continue;
        names << a->Name();
        EXPECT_TRUE(a->HasExecuteHandler()) << a->Name().toStdString() << " is enabled with nothing behind it";
    }
    for (const char *name : {"ChangePassAction", "OptionsAction", "DomainsAction", "ClientSendToServerAction",
                             "ReLoadAction", "VersionAction", "LoadTaskAction", "SaveTaskAction", "ShowSQLAction",
                             "HistoryAction"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name << " is among the window's commands";
    // the designer's root menu item of the task page, as a designer sees it
    taskPage->BuildFramePopup(taskPage->FramePopup());
    walk(taskPage->FramePopup());
    for (TAction *a : notBuilt) {
        SCOPED_TRACE(a->Name().toStdString());
        EXPECT_FALSE(a->HasExecuteHandler());
        EXPECT_FALSE(a->EffectiveEnabled());
        a->SetEnabled(true); // even a stray enable is taken back by the next idle update
        Idle();
        EXPECT_FALSE(a->EffectiveEnabled());
        EXPECT_FALSE(a->Execute());
        for (TMenuItem *item : items)
            if (item->Action() == a) {
                EXPECT_FALSE(item->Enabled()) << item->Caption().toStdString();
            }
    }
    kv::Free(f);
    FreeModules();
}

TEST_F(MainWindowHostTest, NamedPicturesComeFromTheIconTheme)
{
    CreateModules();
    for (TCustomImageList *list : {static_cast<TCustomImageList *>(Dm->IList), static_cast<TCustomImageList *>(Dm->IList32)})
        for (int i : NamedImagePositions()) {
            if (list == Dm->IList32 && i < 4)
                continue; // the session strip's own four
            ASSERT_TRUE(list->HasImage(i)) << i;
            EXPECT_FALSE(list->IsDrawn(i)) << "position " << i << " of the " << list->Width() << "-pixel list";
        }
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(Dm->IList32->IsDrawn(i)) << i;
    // every object type the palette offers has a picture of its own meaning, and so have the positions
    // the object lists draw for an unknown type (231) and for "(None)" (248)
    const QList<int> &named = NamedImagePositions();
    int offered = 0;
    for (int type = 0; type < ObjectTypeCount; ++type) {
        const int image = ObjectTypeImageIndex(type);
        if (image < 0)
            continue;
        ++offered;
        EXPECT_TRUE(named.contains(image)) << ObjectTypeName(type).toStdString() << " " << image;
        EXPECT_FALSE(Dm->IList->IsDrawn(image)) << ObjectTypeName(type).toStdString();
        EXPECT_FALSE(Dm->IList32->IsDrawn(image)) << ObjectTypeName(type).toStdString();
    }
    EXPECT_EQ(offered, 56);
    for (int type : {obtRoot, obtContainer, obtFrame, obtImageList})
        EXPECT_EQ(ObjectTypeImageIndex(type), -1) << type;
    for (int i : {231, 248, 425})
        EXPECT_TRUE(named.contains(i)) << i;
    // a grid, a data set and a button do not look alike
    EXPECT_NE(Dm->IList->GetPixmap(ObjectTypeImageIndex(obtDBGrid)).toImage(),
              Dm->IList->GetPixmap(ObjectTypeImageIndex(obtButton)).toImage());
    EXPECT_NE(Dm->IList->GetPixmap(ObjectTypeImageIndex(obtDBGrid)).toImage(),
              Dm->IList->GetPixmap(ObjectTypeImageIndex(obtDataSet)).toImage());
    // domain, folder and task are distinct pictures
    const QImage domain = Dm->IList->GetPixmap(DomainIcon).toImage();
    EXPECT_NE(domain, Dm->IList->GetPixmap(FolderIcon).toImage());
    EXPECT_NE(domain, Dm->IList->GetPixmap(TaskIcon).toImage());
}
