// "Дизайнер задач" over the demo database: the navigator's design commands and the privilege panel
// of the real window, answered as a user answers them, on both engines.
#include "test_workspace_env.h"

#include "app/DesignerForm.h"
#include "app/Navigator.h"
#include "components/SmallPieces.h"
#include "components/ToolBar.h"
#include "designer/ChangeCommentDialog.h"
#include "designer/PrivilegeDialog.h"
#include "designer/SavedMeanwhileDialog.h"
#include "designer/TaskDesigner.h"
#include "platform/db/DbQuery.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ComCtrls.h"
#include "components/Remembering.h"
#include "tests/common/ModalAnswers.h"
#include "tests/designer/DesignerAnswers.h"
#include "foundation/TaskScripts.h"
#include "tests/foundation/NotifyCapture.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QTest>
#include <QTimer>

using namespace kv;
using kvtest::WorkspaceTest;

namespace {

// Answers the next modal dialog of type D with fn once it shows.
template <class D>
void AnswerNext(std::function<void(D *)> fn)
{
    QTimer::singleShot(0, [fn] {
        auto *d = dynamic_cast<D *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        fn(d);
    });
}

void TypeAndOk(TCreateDialog *d, const QString &text)
{
    d->Edit->SetText(text);
    d->OKButton->Click();
}

} // namespace

class DesignerWindow : public WorkspaceTest {
protected:
    void TearDown() override
    {
        if (Form)
            Free(Form);
        Form = nullptr;
        WorkspaceTest::TearDown();
    }
    TTaskTreeFrame *OpenDesigner(TDbSession *s)
    {
        if (Form)
            Free(Form);
        Form = new TDesignerForm(nullptr);
        Form->Prepare(s, 1);
        Form->resize(1000, 650);
        return Form->DesignerFrame->TreeFrame;
    }
    int CountRows(const QString &sql)
    {
        TDbQuery q(Admin.get(), sql);
        q.Execute();
        return q.Eof() ? 0 : int(q.FieldAsInteger(0));
    }
    const TTreeTask *Row(TTaskTreeFrame *nav, const QString &name)
    {
        for (const auto &[k, r] : nav->Rows())
            if (r.Name == name)
                return &r;
        return nullptr;
    }
    // The design bar's button of the action, as the user sees it.
    static TToolButton *ButtonOf(TTaskTreeFrame *nav, TAction *action)
    {
        for (TMToolBar *bar : {nav->DesignToolBar, nav->LeftToolBar})
            for (int i = 0; bar && i < bar->ButtonCount(); ++i)
                if (bar->Buttons(i)->Action() == action)
                    return bar->Buttons(i);
        return nullptr;
    }
    TDesignerForm *Form = nullptr;
};

TEST_P(DesignerWindow, CommandsFollowTheModifyRightAndCheckItThemselves)
{
    struct Case {
        QString user;
        bool modify;
    };
    for (const Case &c : {Case{QString(), true}, Case{QStringLiteral("modify"), true}, Case{QStringLiteral("plain"), false}}) {
        SCOPED_TRACE(c.user.toStdString());
        TTaskTreeFrame *nav = OpenDesigner(c.user.isEmpty() ? Admin.get() : LogOn(c.user));
        ASSERT_NE(nav->DesignToolBar, nullptr);
        EXPECT_EQ(nav->DesignActions.size(), 18);
        nav->SelectNode(Ids[QStringLiteral("Продажи")].ID);
        for (TAction *a : {nav->CreateDomainAction, nav->CreateFolderAction, nav->CreateTaskAction, nav->DeleteAction,
                           nav->RenameAction, nav->HideAction, nav->ListIconAction, nav->LoadFromFileAction})
            EXPECT_EQ(a->Enabled(), c.modify) << a->Name().toStdString();
        // searching and the view switches are for everyone who reaches the window
        EXPECT_TRUE(nav->SearchTAGAction->Enabled());
        EXPECT_TRUE(nav->VisibleIDAction->Enabled());
        if (c.modify)
            continue;
        // run anyway (a disabled button is not a right): refused before anything is written
        NotifyCapture told;
        const int before = CountRows(QStringLiteral("select count(*) from kv.list"));
        nav->HideAction->OnExecute(nav->HideAction);
        nav->DeleteAction->OnExecute(nav->DeleteAction);
        EXPECT_EQ(CountRows(QStringLiteral("select count(*) from kv.list")), before);
        EXPECT_EQ(CountRows(QStringLiteral("select count(*) from kv.list where hide = 1")), 1);
        EXPECT_EQ(told.messages, QStringList({QStringLiteral("Нет права на изменение задач"),
                                              QStringLiteral("Нет права на изменение задач")}));
        if (IsPg()) { // and the database itself refuses the write of a plain user
            TDbSession *plain = LogOn(QStringLiteral("plain"));
            TDbQuery q(plain, QStringLiteral("update kv.list set hide = 1 where id = ") + Ids[QStringLiteral("Продажи")].ID);
            EXPECT_ANY_THROW(q.Execute());
            plain->Rollback();
        }
    }
}

TEST_P(DesignerWindow, CreateRenameHideMoveAndDeleteWithItsRights)
{
    TTaskTreeFrame *nav = OpenDesigner(Admin.get());
    nav->SelectNode(DomainID);
    AnswerNext<TCreateDialog>([](TCreateDialog *d) {
        EXPECT_EQ(d->Name(), QStringLiteral("CrtFolderDialog"));
        EXPECT_EQ(d->Caption(), QStringLiteral("Создать папку"));
        EXPECT_FALSE(d->CheckBox->Visible()) << "a domain is selected: no nested folder";
        TypeAndOk(d, QStringLiteral("Склад"));
    });
    nav->CreateFolderAction->Execute();
    const TTreeTask *folder = Row(nav, QStringLiteral("Склад"));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->FK_ID, DomainID);
    EXPECT_EQ(nav->SelectedRow().Name, QStringLiteral("Склад")) << "the new node is selected";
    const QString folderId = folder->ID;

    // a task made while the folder is selected goes into the folder, and is saved in the task designer
    kvtest::TCommentAnswer designed;
    kvtest::TDesignerAnswerer designer(designed, true, {});
    AnswerNext<TCreateDialog>([](TCreateDialog *d) {
        EXPECT_EQ(d->Caption(), QStringLiteral("Создать новую задачу"));
        TypeAndOk(d, QStringLiteral("Остатки"));
    });
    nav->CreateTaskAction->Execute();
    const TTreeTask *task = Row(nav, QStringLiteral("Остатки"));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->FK_ID, folderId);
    EXPECT_NE(task->TagID, 0);
    EXPECT_EQ(designed.Shown, 1) << "the new task was designed and saved with a comment";
    EXPECT_TRUE(LoadTaskScript(task->ID, Admin.get()).contains(QStringLiteral("CAPTION[Главная форма]CAPTION")));
    const int taskTag = task->TagID;
    // and a task made while a task is selected goes directly under the domain
    AnswerNext<TCreateDialog>([](TCreateDialog *d) { TypeAndOk(d, QStringLiteral("Приход")); });
    nav->CreateTaskAction->Execute();
    ASSERT_NE(Row(nav, QStringLiteral("Приход")), nullptr);
    EXPECT_EQ(Row(nav, QStringLiteral("Приход"))->FK_ID, DomainID);
    EXPECT_NE(Row(nav, QStringLiteral("Приход"))->TagID, taskTag) << "two nodes, two TAG_IDs";

    // move: the last child cannot go down; up swaps it with its neighbour and keeps the selection
    EXPECT_EQ(nav->SelectedRow().Name, QStringLiteral("Приход"));
    EXPECT_TRUE(nav->UpMoveAction->Enabled());
    EXPECT_FALSE(nav->DownMoveAction->Enabled());
    const QString before = nav->TreeView->Selected()->GetPrevSibling()->Text();
    nav->UpMoveAction->Execute();
    EXPECT_EQ(nav->SelectedRow().Name, QStringLiteral("Приход"));
    EXPECT_TRUE(nav->DownMoveAction->Enabled());
    EXPECT_EQ(nav->TreeView->Selected()->GetNextSibling()->Text(), before);
    nav->SelectNode(Ids[QStringLiteral("Справочники")].ID);
    EXPECT_FALSE(nav->UpMoveAction->Enabled()) << "the first child";
    nav->SelectNode(Row(nav, QStringLiteral("Приход"))->ID);

    // rename, hide and show
    AnswerNext<TCreateDialog>([](TCreateDialog *d) {
        EXPECT_EQ(d->Edit->Text(), QStringLiteral("Приход"));
        TypeAndOk(d, QStringLiteral("Приход товаров"));
    });
    nav->RenameAction->Execute();
    EXPECT_EQ(nav->SelectedRow().Name, QStringLiteral("Приход товаров"));
    EXPECT_EQ(nav->HideAction->Caption(), QStringLiteral("Сделать невидимым"));
    nav->HideAction->Execute();
    EXPECT_TRUE(nav->SelectedRow().Hide);
    EXPECT_EQ(nav->HideAction->Caption(), QStringLiteral("Сделать видимым"));
    nav->HideAction->Execute();
    EXPECT_FALSE(nav->SelectedRow().Hide);
    // a domain can be neither hidden nor, below 10001, renamed
    nav->SelectNode(DomainID);
    EXPECT_FALSE(nav->HideAction->Enabled());
    EXPECT_TRUE(nav->RenameAction->Enabled()) << "the demo domain's TAG_ID is above 10000";

    // a right on the task goes with it
    Grant(1, UserName(QStringLiteral("plain")), taskTag);
    Admin->Commit();
    nav->SelectNode(folderId);
    kvtest::TMessageBoxAnswerer boxes;
    int asked = 0;
    boxes.Answer = [&](const QString &) { return ++asked == 2 ? IDNO : IDYES; };
    nav->DeleteAction->Execute();
    ASSERT_EQ(boxes.Boxes.size(), 2u);
    EXPECT_EQ(boxes.Boxes[0].text, QStringLiteral("Удалить папку <Склад>"));
    EXPECT_EQ(boxes.Boxes[0].caption, QStringLiteral("Внимание"));
    EXPECT_EQ(boxes.Boxes[1].text, QStringLiteral("Папка <Склад> имеет вложения, удалить с вложениями"));
    EXPECT_NE(Row(nav, QStringLiteral("Остатки")), nullptr) << "No to the second question keeps everything";
    boxes.Answer = {};
    nav->DeleteAction->Execute();
    EXPECT_EQ(Row(nav, QStringLiteral("Склад")), nullptr);
    EXPECT_EQ(Row(nav, QStringLiteral("Остатки")), nullptr);
    EXPECT_EQ(CountRows(QStringLiteral("select count(*) from kv.list where id = ") + folderId), 0);
    EXPECT_EQ(CountRows(QStringLiteral("select count(*) from kv.privilege where tag_id = %1 and domain_tag_id = %2")
                            .arg(taskTag)
                            .arg(kvtest::DemoDomainTagID)),
              0);
    EXPECT_FALSE(nav->SelectedRow().ID.isEmpty()) << "the node before the deleted one is selected";
}

// A folder made with the designers' window's button shows at once in the main window's navigator on
// the same session, which keeps its own selection and page; a deleted one goes from it the same way.
TEST_P(DesignerWindow, TheMainWindowsNavigatorFollowsTheDesignersWindow)
{
    kvtest::TMessageBoxAnswerer boxes; // Yes to the question of the delete; no other box may show
    TTaskSessionFrame *ws = Open(Admin.get());
    ws->show();
    const TTreeTask orders = Ids[QStringLiteral("Заказы")];
    ws->TreeFrame->SelectNode(orders.ID);
    TControl *page = ws->PageOf(orders.ID);
    ASSERT_NE(page, nullptr);
    auto shows = [](TTaskTreeFrame *tree, const QString &name) {
        for (TTreeNode *n = tree->TreeView->GetFirstNode(); n; n = n->GetNext())
            if (n->Text() == name)
                return true;
        return false;
    };
    ASSERT_FALSE(shows(ws->TreeFrame, QStringLiteral("Склад")));

    TTaskTreeFrame *nav = OpenDesigner(Admin.get());
    Form->show();
    nav->SelectNode(DomainID);
    // "Создать" ▾ "Папку", the name typed into the dialog that opens
    TToolButton *create = nullptr;
    for (int i = 0; i < nav->DesignToolBar->ButtonCount(); ++i)
        if (nav->DesignToolBar->Buttons(i)->Caption() == QStringLiteral("Создать"))
            create = nav->DesignToolBar->Buttons(i);
    ASSERT_NE(create, nullptr);
    ASSERT_TRUE(create->isVisible() && create->isEnabled());
    kvtest::TShownWatcher<TCreateDialog> named([](TCreateDialog *d) { TypeAndOk(d, QStringLiteral("Склад")); });
    QStringList offered;
    QTimer menuWatch;
    menuWatch.setInterval(10);
    QObject::connect(&menuWatch, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        menuWatch.stop();
        for (QAction *a : menu->actions())
            offered << a->text();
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
    EXPECT_TRUE(offered.contains(QStringLiteral("Папку"))) << offered.join(u'|').toStdString();
    ASSERT_NE(Row(nav, QStringLiteral("Склад")), nullptr);

    EXPECT_TRUE(shows(ws->TreeFrame, QStringLiteral("Склад"))) << "the main window's navigator follows";
    const TTreeTask *made = Row(ws->TreeFrame, QStringLiteral("Склад"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->FK_ID, DomainID);
    EXPECT_EQ(ws->TreeFrame->SelectedRow().ID, orders.ID) << "its selection stays";
    EXPECT_EQ(ws->PageOf(orders.ID), page) << "and its page";

    // deleted in the designers' window, the folder goes from the main window's navigator too
    nav->SelectNode(Row(nav, QStringLiteral("Склад"))->ID);
    TToolButton *remove = ButtonOf(nav, nav->DeleteAction);
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(remove->isVisible() && remove->isEnabled());
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_TRUE(boxes.Boxes[0].text.startsWith(QStringLiteral("Удалить папку"))) << boxes.Boxes[0].text.toStdString();
    EXPECT_EQ(Row(nav, QStringLiteral("Склад")), nullptr);
    EXPECT_FALSE(shows(ws->TreeFrame, QStringLiteral("Склад")));
    EXPECT_EQ(ws->TreeFrame->SelectedRow().ID, orders.ID);
    Free(Form);
    Form = nullptr;
    Close();
}

// "Изменить задачу" in the designers' window, another designer saving the task meanwhile: the refused save kept as
// a new task beside it shows in the designers' list at once.
TEST_P(DesignerWindow, ATaskSavedAsNewAfterARefusedSaveShowsInTheList)
{
    kvtest::TMessageBoxAnswerer boxes;
    TTaskTreeFrame *nav = OpenDesigner(Admin.get());
    Form->show();
    const TTreeTask orders = Ids[QStringLiteral("Заказы")];
    nav->SelectNode(orders.ID);
    TDbSession *other = LogOn(QStringLiteral("modify"));
    int designers = 0;
    kvtest::TShownWatcher<TTaskDesignerDialog> user([&](TTaskDesignerDialog *d) {
        ++designers;
        // the other designer's save, made while this window is open
        const QByteArray read = StoredTaskScript(orders.ID, other);
        SaveTaskScriptChecked(orders.ID, LoadTaskScript(orders.ID, other) + QStringLiteral("\n"), read, false, other,
                              QStringLiteral("Задачу <Заказы>"));
        other->Commit();
        d->Modified = true;
        QTest::mouseClick(d->OKButton->Widget(), Qt::LeftButton);
    });
    kvtest::TShownWatcher<TCommentDialog> comment([](TCommentDialog *c) { QTest::mouseClick(c->OKButton->Widget(), Qt::LeftButton); });
    kvtest::TShownWatcher<TSavedMeanwhileDialog> keep([](TSavedMeanwhileDialog *o) { QTest::mouseClick(o->OKButton->Widget(), Qt::LeftButton); });
    kvtest::TShownWatcher<TCreateDialog> named([](TCreateDialog *d) { TypeAndOk(d, QStringLiteral("Заказы (моя версия)")); });
    TToolButton *edit = ButtonOf(nav, nav->EditAction);
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_EQ(designers, 1);
    for (const auto &b : boxes.Boxes)
        ADD_FAILURE() << "a message: " << b.text.toStdString();
    EXPECT_EQ(CountRows(QStringLiteral("select count(*) from kv.list where name = 'Заказы (моя версия)'")), 1);
    const TTreeTask *made = Row(nav, QStringLiteral("Заказы (моя версия)"));
    ASSERT_NE(made, nullptr) << "the new task is in the designers' list";
    bool shown = false;
    for (TTreeNode *n = nav->TreeView->GetFirstNode(); n; n = n->GetNext())
        shown = shown || n->Text().startsWith(QStringLiteral("Заказы (моя версия)"));
    EXPECT_TRUE(shown) << "and in its tree";
}

TEST_P(DesignerWindow, CopySearchAndExchangeFiles)
{
    TTaskTreeFrame *nav = OpenDesigner(Admin.get());
    const TTreeTask orders = Ids[QStringLiteral("Заказы")];
    nav->SelectNode(orders.ID);
    ASSERT_TRUE(nav->CopyAction->Enabled());
    // the copy opens in the task designer, saved unchanged
    kvtest::TCommentAnswer designed;
    kvtest::TDesignerAnswerer designer(designed, true, {});
    AnswerNext<TCreateDialog>([](TCreateDialog *d) {
        EXPECT_EQ(d->Caption(), QStringLiteral("Создать копию задачи"));
        EXPECT_EQ(d->Edit->Text(), QStringLiteral("Заказы"));
        TypeAndOk(d, QStringLiteral("Заказы (копия)"));
    });
    nav->CopyAction->Execute();
    const TTreeTask *copy = Row(nav, QStringLiteral("Заказы (копия)"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->FK_ID, orders.FK_ID);
    EXPECT_EQ(CountRows(QStringLiteral("select count(*) from kv.script where date_history is null and list_id = ") + copy->ID), 1)
        << "the copy has the task's text";
    EXPECT_EQ(designed.Shown, 0) << "nothing changed: no comment asked";

    // search by TAG_ID selects the first row of that number
    nav->SelectNode(DomainID);
    AnswerNext<TCreateDialog>([&](TCreateDialog *d) {
        EXPECT_EQ(d->Name(), QStringLiteral("SearchTAGDialog"));
        EXPECT_EQ(d->Label->Caption(), QStringLiteral("Введите TAG_ID задачи"));
        EXPECT_TRUE(d->CheckBox->Visible());
        // every letter of the label is shown: its width holds the text at its font, the edit starts
        // after it, and the check box after the edit, inside the window
        const QFontMetrics fm(d->Label->font());
        EXPECT_GE(d->Label->Width(), fm.horizontalAdvance(d->Label->Caption()));
        EXPECT_GE(d->Edit->Left(), d->Label->Left() + fm.horizontalAdvance(d->Label->Caption()));
        EXPECT_GE(d->CheckBox->Left(), d->Edit->Left() + d->Edit->Width());
        EXPECT_LE(d->CheckBox->Left() + d->CheckBox->Width(), d->ClientWidth());
        TypeAndOk(d, QString::number(orders.TagID));
    });
    nav->SearchTAGAction->Execute();
    EXPECT_EQ(nav->SelectedRow().ID, orders.ID);

    // a task saved to an exchange file
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Заказы.tkvn"));
    {
        kvtest::TFileDialogAnswerer answer(file);
        EXPECT_EQ(nav->SaveToFileAction->Hint(), QStringLiteral("Сохранить задачу"));
        nav->SaveToFileAction->Execute();
        EXPECT_TRUE(answer.Seen.Saving);
    }
    EXPECT_TRUE(QFileInfo(file).size() > 0);

    // saved as an archive under a bare name, the file carries both extensions, and the load dialog
    // lists it under a filter of its own
    const QString bare = dir.filePath(QStringLiteral("Заказы архив"));
    {
        kvtest::TFileDialogAnswerer answer(bare, 2);
        nav->SaveToFileAction->Execute();
        ASSERT_EQ(answer.Seen.Shown, 1);
    }
    const QString packed = bare + QStringLiteral(".tkvn.gz");
    EXPECT_TRUE(QFileInfo(packed).size() > 0) << QDir(dir.path()).entryList(QDir::Files).join(u'|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(bare + QStringLiteral(".gz")));
    {
        kvtest::TFileDialogAnswerer answer{QString()}; // seen, then cancelled
        nav->LoadFromFileAction->Execute();
        ASSERT_EQ(answer.Seen.Shown, 1);
        QStringList listing;
        for (const QString &filter : answer.Seen.NameFilters) {
            const QString masks = filter.mid(filter.lastIndexOf(u'(') + 1).chopped(1);
            if (QDir::match(masks.split(u' '), QFileInfo(packed).fileName()) && !masks.contains(QStringLiteral("*.*")))
                listing << filter;
        }
        EXPECT_FALSE(listing.isEmpty()) << answer.Seen.NameFilters.join(u'|').toStdString();
    }
}

TEST_P(DesignerWindow, PrivilegePanelGrantsUsersOfThisDatabaseAndRevokes)
{
    TTaskTreeFrame *nav = OpenDesigner(Admin.get());
    TTaskDesignerFrame *frame = Form->DesignerFrame;
    const TTreeTask orders = Ids[QStringLiteral("Заказы")];
    nav->SelectNode(orders.ID);
    EXPECT_EQ(frame->TreeView->NodeCount(), 0) << "nothing granted on the task yet";
    const QString plain = UserName(QStringLiteral("plain"));
    AnswerNext<TPrivilegeListDialog>([&](TPrivilegeListDialog *d) {
        EXPECT_EQ(d->Caption(), QStringLiteral("Список пользователей"));
        // a filter in lower case finds the name whatever its case
        d->Edit->SetText(plain.toLower().left(4));
        int row = -1;
        for (int i = 0; i < d->CheckListBox->Count(); ++i)
            if (d->CheckListBox->Items()->Strings(i) == plain)
                row = i;
        ASSERT_GE(row, 0) << "the user of this database is offered";
        d->CheckListBox->SetChecked(row, true);
        d->OKButton->Click();
    });
    EXPECT_TRUE(frame->AddPrivileges(ptUser));
    ASSERT_NE(frame->TreeView->GetFirstNode(), nullptr);
    EXPECT_EQ(frame->TreeView->GetFirstNode()->Text(), QStringLiteral("Пользователи"));
    EXPECT_EQ(frame->TreeView->NodeCount(), 2);
    EXPECT_EQ(CountRows(QStringLiteral("select count(*) from kv.privilege where ptype = 1 and tag_id = %1 and domain_tag_id = %2")
                            .arg(orders.TagID)
                            .arg(kvtest::DemoDomainTagID)),
              1);
    // a granted name is no longer a candidate; a name from elsewhere cannot be granted at all
    EXPECT_FALSE(PrivilegeCandidates(Admin.get(), ptUser, kvtest::DemoDomainTagID, orders.TagID).contains(plain));
    EXPECT_ANY_THROW(GrantPrivileges(Admin.get(), {QStringLiteral("NOBODY_HERE")}, ptUser, kvtest::DemoDomainTagID, orders.TagID));

    // revoke: the question names the user
    frame->SelectPrivilege(plain, ptUser, orders.TagID);
    frame->DelAction->Update();
    EXPECT_EQ(frame->DelAction->Hint(), QStringLiteral("Удалить пользователя"));
    kvtest::TMessageBoxAnswerer boxes;
    frame->DelAction->Execute();
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].text, QStringLiteral("Удалить пользователя '%1' ?").arg(plain));
    EXPECT_EQ(frame->TreeView->NodeCount(), 0);
}

// Granting takes the modify right: a user without it finds both grant commands disabled, and run anyway (a disabled
// button is not a right) they show no list and grant nothing.
TEST_P(DesignerWindow, GrantingARightTakesTheModifyRightEvenRunDisabled)
{
    OpenDesigner(LogOn(QStringLiteral("plain")))->SelectNode(Ids[QStringLiteral("Заказы")].ID);
    TTaskDesignerFrame *frame = Form->DesignerFrame;
    const int before = CountRows(QStringLiteral("select count(*) from kv.privilege"));
    int lists = 0;
    kvtest::TMessageBoxAnswerer boxes; // what a grant refused by the database would say
    kvtest::TShownWatcher<TPrivilegeListDialog> shown([&](TPrivilegeListDialog *d) {
        ++lists;
        for (int i = 0; i < d->CheckListBox->Count(); ++i)
            d->CheckListBox->SetChecked(i, true);
        d->OKButton->Click();
    });
    for (TAction *a : {frame->AddUserAction, frame->AddRoleAction}) {
        SCOPED_TRACE(a->Name().toStdString());
        EXPECT_FALSE(a->Enabled());
        a->OnExecute(a);
        QApplication::processEvents();
    }
    EXPECT_FALSE(frame->AddPrivileges(ptUser));
    EXPECT_EQ(lists, 0) << "a list of names was offered";
    EXPECT_EQ(CountRows(QStringLiteral("select count(*) from kv.privilege")), before);
}

KV_DB_TEST_ENGINES(DesignerWindow);
