// The task designer tried as a user on the demo database: "Дизайнер задач" from the main window, a folder and
// a task made in it (the new task saved from the task designer with a comment), the task granted to a second
// user, opened again in the task designer, its main form recoloured in the inspector and saved with a comment
// keeping the previous version while a second designer's save in between is refused, the task run with the
// change, and its history showing both versions. Screenshots of each step go beside the test program.
#include "DemoWindowEnv.h"
#include "NavigatorGestures.h"

#include "app/DesignerForm.h"
#include "app/DomainPage.h"
#include "app/MainForm.h"
#include "app/SessionTabs.h"
#include "app/Workspace.h"
#include "app/WorkspaceHost.h"
#include "app/ProgramHost.h"
#include "app/Navigator.h"
#include "components/Remembering.h"
#include "components/SmallPieces.h"
#include "components/TreeViews.h"
#include "controls/TaskForms.h"
#include "designer/PrivilegeDialog.h"
#include "designer/SavedMeanwhileDialog.h"
#include "foundation/TaskScripts.h"
#include "inspector/ClassInspector.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ComCtrls.h"
#include "runner/TaskHistory.h"
#include "taskmodel/Task.h"
#include "tests/common/ModalAnswers.h"
#include "tests/designer/DesignerAnswers.h"
#include "tests/designer/Gestures.h"

#include <QMenu>
#include <QPixmap>
#include <sodium.h>

using namespace kv;

namespace {

template <class D>
void AnswerNextForm(std::function<void(D *)> fn)
{
    QTimer::singleShot(0, [fn] {
        auto *d = dynamic_cast<D *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        fn(d);
    });
}

int InspectorRow(TClassInspector *inspector, const QString &name)
{
    for (int i = 0; i < inspector->Count(); ++i)
        if (inspector->GetName(i) == name)
            return i;
    return -1;
}

// A colour as the task text stores it.
QString ColorText(TColor colour) { return QStringLiteral("<Color>%1</Color>").arg(int(colour)); }

void Shoot(QWidget *w, const QString &file)
{
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(kvtest::ScreenshotPath(file)));
}

} // namespace

class DesignerAsUserTest : public DemoFeaturesTest {
protected:
    // A user of the demo database with the modify right (SQLite keeps the program's users in its kv file).
    void AddModifier(TDbSession *admin, const QString &name)
    {
        char hash[crypto_pwhash_STRBYTES];
        ASSERT_GE(sodium_init(), 0);
        ASSERT_EQ(crypto_pwhash_str(hash, "pw", 2, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN), 0);
        TDbQuery user(admin, QStringLiteral("insert into kv.users (name, password_hash) values (:N, :H)"));
        user.DeclareVariable(QStringLiteral("N"), otString);
        user.DeclareVariable(QStringLiteral("H"), otString);
        user.SetVariable(QStringLiteral("N"), name);
        user.SetVariable(QStringLiteral("H"), QString::fromLatin1(hash));
        user.Execute();
        TDbQuery role(admin, QStringLiteral("insert into kv.user_roles (user_name, role_name) values (:U, 'KV_MODIFY_ROLE')"));
        role.DeclareVariable(QStringLiteral("U"), otString);
        role.SetVariable(QStringLiteral("U"), name);
        role.Execute();
        admin->Commit();
    }
    const TTreeTask *Row(TTaskTreeFrame *nav, const QString &name)
    {
        for (const auto &[k, r] : nav->Rows())
            if (r.Name == name)
                return &r;
        return nullptr;
    }
};

TEST_F(DesignerAsUserTest, AFolderAndATaskAreMadeGrantedDesignedSavedRunAndTheirHistoryShown)
{
    QString db;
    TMainForm *main = nullptr;
    OpenDemo(db, main);
    ASSERT_NE(main, nullptr);
    TDbSession *session = OracleDModule->GetSession();
    AddModifier(session, QStringLiteral("SECOND"));

    // "Дизайнер задач" from the main window
    TDesignerForm *designers = kvtest::ShowDesigners(main);
    ASSERT_NE(designers, nullptr);
    TTaskDesignerFrame *frame = designers->DesignerFrame;
    TTaskTreeFrame *nav = frame->TreeFrame;
    const TTreeTask *domain = Row(nav, QStringLiteral("Демонстрация"));
    ASSERT_NE(domain, nullptr);
    nav->SelectNode(domain->ID);

    // a folder, and a task in it: the new task opens in the task designer with its main form and is saved
    AnswerNextForm<TCreateDialog>([](TCreateDialog *d) {
        d->Edit->SetText(QStringLiteral("Склад"));
        d->OKButton->Click();
    });
    nav->CreateFolderAction->Execute();
    ASSERT_NE(Row(nav, QStringLiteral("Склад")), nullptr);
    const QString folderId = Row(nav, QStringLiteral("Склад"))->ID;
    {
        kvtest::TCommentAnswer created;
        created.Text = QStringLiteral("Новая задача склада");
        kvtest::TDesignerAnswerer designer(created, true, {});
        int objects = 0;
        designer.Work = [&](TTaskDesignerDialog *d) {
            objects = d->Task()->Objects()->Count();
            Shoot(d->Widget(), QStringLiteral("designer-new-task.png"));
        };
        AnswerNextForm<TCreateDialog>([](TCreateDialog *d) {
            d->Edit->SetText(QStringLiteral("Остатки"));
            d->OKButton->Click();
        });
        nav->CreateTaskAction->Execute();
        EXPECT_EQ(objects, 2) << "the main form and its data";
        EXPECT_EQ(created.Shown, 1);
    }
    const TTreeTask *task = Row(nav, QStringLiteral("Остатки"));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->FK_ID, folderId);
    const TTreeTask made = *task;
    EXPECT_TRUE(LoadTaskScript(made.ID, session).contains(QStringLiteral("CAPTION[Главная форма]CAPTION")));

    // granted to the second user in the rights panel
    AnswerNextForm<TPrivilegeListDialog>([](TPrivilegeListDialog *d) {
        for (int i = 0; i < d->CheckListBox->Count(); ++i)
            if (d->CheckListBox->Items()->Strings(i) == QStringLiteral("SECOND"))
                d->CheckListBox->SetChecked(i, true);
        d->OKButton->Click();
    });
    EXPECT_TRUE(frame->AddPrivileges(ptUser));
    EXPECT_EQ(frame->TreeView->NodeCount(), 2) << "Пользователи: SECOND";
    Shoot(designers->Widget(), QStringLiteral("designer-rights.png"));

    // opened in the task designer, the main form recoloured in the inspector; meanwhile a second designer
    // saves the same task, so this save is refused and the window closed unsaved
    TDbSession second;
    second.SetLogonDatabase(db);
    second.SetLogonUsername(QStringLiteral("SECOND"));
    second.SetLogonPassword(QStringLiteral("pw"));
    second.LogOn();
    TProgramHost secondHost(&second);
    secondHost.SetSchemaUserID(1);
    auto recolour = [](TTaskDesignerDialog *d, const QString &colour) {
        d->SelectObject(1);
        const int row = InspectorRow(d->ClassInspector(), QStringLiteral("Color"));
        ASSERT_GE(row, 0);
        ASSERT_TRUE(d->ClassInspector()->SetValue(row, colour));
    };
    {
        kvtest::TMessageBoxAnswerer boxes;
        boxes.Answer = [](const QString &) { return IDOK; };
        // the refusal offers to keep the work: the user goes back to the window and closes it
        kvtest::TRefusalAnswerer refusal;
        kvtest::TCommentAnswer refused;
        kvtest::TDesignerAnswerer designer(refused, true, {});
        designer.Work = [&](TTaskDesignerDialog *d) {
            recolour(d, QStringLiteral("clYellow"));
            auto *other = new TTaskDesignerDialog(nullptr, &secondHost);
            ASSERT_TRUE(other->LoadTask(made.ID, false));
            recolour(other, QStringLiteral("clAqua"));
            other->SaveTask(QStringLiteral("Цвет второго дизайнера"), false);
            Free(other);
        };
        nav->SelectNode(made.ID);
        nav->EditAction->Execute();
        EXPECT_EQ(refused.LeftOpen, 1) << "the refused save kept the window open";
        EXPECT_TRUE(refusal.Message.contains(QStringLiteral("SECOND"))) << refusal.Message.toStdString();
        EXPECT_TRUE(LoadTaskScript(made.ID, session).contains(ColorText(clAqua))) << "nothing overwritten";
    }

    // opened again: recoloured and saved with a comment, keeping the previous version
    {
        kvtest::TCommentAnswer saved;
        saved.Text = QStringLiteral("Жёлтая главная форма");
        saved.Keep = true;
        kvtest::TDesignerAnswerer designer(saved, true, {});
        designer.Work = [&](TTaskDesignerDialog *d) {
            recolour(d, QStringLiteral("clYellow"));
            Shoot(d->Widget(), QStringLiteral("designer-changed.png"));
        };
        nav->EditAction->Execute();
        EXPECT_EQ(saved.Shown, 1);
        EXPECT_EQ(saved.LeftOpen, 0);
    }
    EXPECT_TRUE(LoadTaskScript(made.ID, session).contains(ColorText(clYellow)));

    // run in the designers' window: the main form shows the new colour
    if (!nav->RunAction->Checked())
        nav->RunAction->Execute();
    nav->SelectNode(made.ID);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    TTaskPage *page = frame->TaskFrame();
    ASSERT_NE(page, nullptr);
    TTaskRoot *root = page->Root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Color(), clYellow);
    Shoot(designers->Widget(), QStringLiteral("designer-run.png"));

    // the history lists both versions
    int versions = 0;
    kvtest::TShownWatcher<THistoryDialog> history([&](THistoryDialog *d) {
        versions = d->ListBox->Count();
        Shoot(d->Widget(), QStringLiteral("designer-history.png"));
        d->CancelButton->Click();
    });
    page->ShowHistory();
    EXPECT_EQ(versions, 2);

    Free(designers);
}

// The domain's page in the main window shows a folder made in the designers' navigator at once: the domain
// clicked in the main window, then in "Дизайнер задач" the domain clicked, "Создать папку" pressed on the
// navigator's bar and the name typed; the large icons of the domain's page show the folder without a restart.
TEST_F(DesignerAsUserTest, ANewFolderShowsAmongTheDomainsLargeIconsAtOnce)
{
    QString db;
    TMainForm *main = nullptr;
    TTaskSessionFrame *ws = OpenDemoWorkspace(db, main);
    ASSERT_NE(ws, nullptr);
    // the node's text holds its ID where a navigator shows them
    auto domainNode = [](TTaskTreeFrame *nav) -> TTreeNode * {
        for (TTreeNode *n = nav->TreeView->GetFirstNode(); n; n = n->GetNext())
            if (n->Text().startsWith(QStringLiteral("Демонстрация")))
                return n;
        return nullptr;
    };
    auto captions = [](TTaskDomainFrame *page) {
        QStringList out;
        for (int i = 0; i < page->ListView->ItemCount(); ++i)
            out << page->ListView->Items(i)->Caption();
        return out;
    };
    TTreeNode *domain = domainNode(ws->TreeFrame);
    ASSERT_NE(domain, nullptr);
    kvtest::ClickNode(ws->TreeFrame->TreeView, domain);
    TTaskDomainFrame *page = nullptr;
    ASSERT_TRUE(kvtest::WaitFor([&] {
        for (TTaskDomainFrame *p : ws->findChildren<TTaskDomainFrame *>())
            if (p->isVisible())
                page = p;
        return page != nullptr;
    }));
    ASSERT_FALSE(captions(page).contains(QStringLiteral("Склад")));

    TDesignerForm *designers = kvtest::ShowDesigners(main);
    ASSERT_NE(designers, nullptr);
    TTaskTreeFrame *nav = designers->DesignerFrame->TreeFrame;
    ASSERT_NE(domainNode(nav), nullptr);
    kvtest::ClickNode(nav->TreeView, domainNode(nav));
    // "Создать" ▾ "Папку", the name typed into the dialog that opens
    TToolButton *create = nullptr;
    for (int i = 0; i < nav->DesignToolBar->ButtonCount(); ++i)
        if (nav->DesignToolBar->Buttons(i)->Caption() == QStringLiteral("Создать"))
            create = nav->DesignToolBar->Buttons(i);
    ASSERT_NE(create, nullptr);
    bool answered = false;
    kvtest::TShownWatcher<TCreateDialog> named([&](TCreateDialog *d) {
        kvtest::TypeOver(d->Edit->Widget(), QStringLiteral("Склад"));
        kvtest::ClickButton(d->OKButton->Widget());
        answered = true;
    });
    QTimer menuWatch;
    menuWatch.setInterval(10);
    QObject::connect(&menuWatch, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        menuWatch.stop();
        for (QAction *a : menu->actions())
            if (a->text() == nav->CreateFolderAction->Caption()) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return;
            }
        menu->close();
    });
    menuWatch.start();
    QTest::mouseClick(create, Qt::LeftButton, {}, QPoint(create->width() - 4, create->height() / 2)); // its arrow
    menuWatch.stop();
    ASSERT_TRUE(answered);
    ASSERT_NE(Row(nav, QStringLiteral("Склад")), nullptr);
    designers->Close();

    EXPECT_TRUE(kvtest::WaitFor([&] { return captions(page).contains(QStringLiteral("Склад")); }, 3000))
        << captions(page).join(u',').toStdString();
    EXPECT_TRUE(page->isVisible());
    Shoot(main, QStringLiteral("domain-page-new-folder.png"));
}
