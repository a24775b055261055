// The main window on the demo database made as scripts/run.sh makes it (batch mode with the files of
// demo/): the session tab shows the demo tree, a folder page opens, and a screenshot is not blank.
#include "components/ControlBuilders.h"
#include "../common/Waits.h"
#include "GridTexts.h"
#include "MainWinTestEnv.h"
#include "tests/runner/RunnerEnv.h"

#include "app/Batch.h"
#include "app/DomainPage.h"
#include "app/FolderPage.h"
#include "app/MainForm.h"
#include "app/SessionTabs.h"
#include "app/TaskPage.h"
#include "components/BaseControls.h"
#include "controls/MessageDialog.h"
#include "controls/TaskFilterTree.h"
#include "controls/TaskForms.h"
#include "platform/report/Report.h"
#include "platform/report/ReportPreview.h"
#include "services/TaskPreviewReport.h"
#include "services/TaskReport.h"
#include "controls/TaskFilters.h"
#include "controls/TaskFiltersSingle.h"
#include "components/Remembering.h"
#include "components/TreeViews.h"
#include "controls/TaskActions.h"
#include "controls/TaskGrid.h"
#include "controls/TaskLabels.h"
#include "controls/TaskPanels.h"
#include "platform/db/Fields.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/TaskDataSet.h"
#include "tests/components/Modal.h"
#include "tests/runner/RunnerEnv.h"
#include "app/Workspace.h"
#include "app/WorkspaceHost.h"
#include "foundation/Save.h"
#include "foundation/TaskScripts.h"
#include "components/SqlMemo.h"
#include "components/TreeViews.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "platform/db/DbSession.h"
#include "runner/ErrorMessageDialog.h"
#include "runner/NestingControl.h"
#include "runner/ShowSqlDialog.h"
#include "tests/platform/net/LocalServers.h"
#include "platform/db/DbQuery.h"
#include "taskmodel/Domain.h"
#include <QTemporaryDir>
#include "runner/TaskHistory.h"
#include "taskmodel/Task.h"

#include <QMessageBox>
#include <QPushButton>
#include "platform/ui/ComCtrls.h"
#include "runner/FieldServiceDialog.h"
#include "runner/FieldsStorage.h"
#include "tests/common/Screenshots.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QSpinBox>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QThread>
#include <QPointer>
#include <QMenu>
#include <QTest>
#include <QTimer>

using namespace kv;
using kvtest::MainWinTest;

using kvtest::NonBlank;

class DemoWindowTest : public MainWinTest {
protected:
    // The first run of scripts/run.sh (a new file gets the schema, its user, the tables and the domain), then
    // the main window logged on to it.
    void OpenDemo(QString &db, TMainForm *&form)
    {
        db = SqliteFile(QStringLiteral("demo.sqlite"));
        const QString demo = QStringLiteral(KV_SOURCE_DIR "/demo/");
        ASSERT_EQ(RunBatch({QStringLiteral("kolvaren"), QStringLiteral("USER:demo"), QStringLiteral("PASS:pw"),
                            QStringLiteral("HOST:") + db,
                            QStringLiteral("RUN_SCRIPT:") + demo + QStringLiteral("demo_tables.sqlite.sql"),
                            QStringLiteral("LOAD_FILE:") + demo + QStringLiteral("demo.dkvn")}),
                  ExitOk);
        InstallSessionWorkspaces();
        SetProgramArguments({QStringLiteral("kolvaren"), QStringLiteral("USER:demo"), QStringLiteral("PASS:pw"),
                             QStringLiteral("HOST:") + db});
        CreateModules();
        form = kv::Create<TMainForm>(nullptr);
        form->Show();
    }
    // The demo in a 1100 × 700 window and the workspace of its tab.
    void OpenDemoWorkspace(TMainForm *&form, TTaskSessionFrame *&ws)
    {
        QString db;
        ASSERT_NO_FATAL_FAILURE(OpenDemo(db, form));
        form->resize(1100, 700);
        QApplication::processEvents();
        auto *host = dynamic_cast<TWorkspaceHost *>(form->SessionStrip->Workspace(0));
        ASSERT_NE(host, nullptr);
        ws = host->Frame();
        ASSERT_NE(ws, nullptr);
    }
    // The ID of the navigator's node of that name; empty when there is none.
    static QString NodeID(TTaskSessionFrame *ws, const QString &name)
    {
        for (const auto &[key, row] : ws->TreeFrame->Rows())
            if (row.Name == name)
                return row.ID;
        return QString();
    }
    // The next start of the program on the same file: modules and main window made again.
    void Restart(const QString &db, TMainForm *&form)
    {
        kv::Free(form);
        FreeModules();
        SetProgramArguments({QStringLiteral("kolvaren"), QStringLiteral("USER:demo"), QStringLiteral("PASS:pw"),
                             QStringLiteral("HOST:") + db});
        CreateModules();
        form = kv::Create<TMainForm>(nullptr);
        form->Show();
    }
    // The page of a demo task, opened by selecting it in the navigator.
    static TTaskPage *OpenTaskPage(TMainForm *f, const QString &name)
    {
        auto *host = dynamic_cast<TWorkspaceHost *>(f->SessionStrip->Workspace(0));
        if (!host || !host->Frame())
            return nullptr;
        TTaskSessionFrame *ws = host->Frame();
        QString id;
        for (const auto &[key, row] : ws->TreeFrame->Rows())
            if (row.Name == name)
                id = row.ID;
        ws->TreeFrame->SelectNode(id);
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        return dynamic_cast<TTaskPage *>(ws->PageOf(id));
    }
    // Runs the task action (its button's click) and acts on the field service dialog it opens.
    void RunDialog(TTaskPage *page, int actionId, std::function<void(TFieldServiceDialog *)> act)
    {
        bool seen = false;
        kv::test::OnModal([&](TControl *w) {
            auto *d = dynamic_cast<TFieldServiceDialog *>(w);
            ASSERT_NE(d, nullptr);
            seen = true;
            act(d);
            if (!d->ModalResult())
                d->SetModalResult(mrOk);
        });
        auto *action = qobject_cast<TTaskAction *>(page->LiveObject(actionId));
        ASSERT_NE(action, nullptr);
        action->Execute();
        EXPECT_TRUE(seen);
    }
    static TTreeNode *Child(TTreeNode *group, const QString &caption)
    {
        for (int i = 0; group && i < group->Count(); ++i)
            if (group->Item(i)->Text() == caption)
                return group->Item(i);
        return nullptr;
    }
    void TearDown() override
    {
        SetWorkspaceFactory({});
        MainWinTest::TearDown();
    }
    // The workspace of the window's first tab and the kv.list id of a demo node by its name.
    static TTaskSessionFrame *FirstWorkspace(TMainForm *f)
    {
        auto *host = dynamic_cast<TWorkspaceHost *>(f->SessionStrip->Workspace(0));
        return host ? host->Frame() : nullptr;
    }
    static QString NodeNamed(TTaskSessionFrame *ws, const QString &name)
    {
        for (const auto &[key, row] : ws->TreeFrame->Rows())
            if (row.Name == name)
                return row.ID;
        return QString();
    }
};

// Tried as a user on the demo: the page's menu offers the designer's commands to the demo's creator, the
// SQL view shows the task module's data set with its text, and the history puts the previous version of
// the task back as a new version. Screenshots of both dialogs go to the build's screenshots folder.
TEST_F(DemoWindowTest, FrameMenuSqlViewAndHistoryOnADemoTask)
{
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    f->resize(1100, 700);
    QApplication::processEvents();
    TTaskSessionFrame *ws = FirstWorkspace(f);
    ASSERT_NE(ws, nullptr);
    const QString panels = NodeNamed(ws, QStringLiteral("Панели и формы"));
    ASSERT_FALSE(panels.isEmpty());
    // a later version of the task stored over the imported one, which stays as the earlier version
    TDbSession *session = ws->Session();
    ASSERT_NE(session, nullptr);
    const QString imported = LoadTaskScript(panels, session);
    {
        TTask later;
        later.LoadFromText(imported);
        later.Options()->SetVersion(later.Options()->Version() + 1);
        later.Options()->SetComment(QStringLiteral("Пробная правка"));
        SaveTaskScript(panels, later.SaveToText(true), true, session);
        session->Commit();
    }
    int importedVersion = 0;
    QString importedComment;
    {
        TTask t;
        t.LoadFromText(imported);
        importedVersion = t.Options()->Version();
        importedComment = t.Options()->Comment();
    }
    ws->TreeFrame->SelectNode(panels);
    auto *page = dynamic_cast<TTaskPage *>(ws->PageOf(panels));
    ASSERT_NE(page, nullptr);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const QString dir = kvtest::ScreenshotPath(QString());

    page->FramePopup()->Prepare();
    QStringList items;
    for (int i = 0; i < page->FramePopup()->Items()->Count(); ++i)
        if (auto *a = qobject_cast<TCustomAction *>(page->FramePopup()->Items()->Items(i)->Action()))
            items << a->Caption();
    EXPECT_TRUE(items.contains(QStringLiteral("Сохранить настройки")));
    EXPECT_TRUE(items.contains(QStringLiteral("История изменений (2)"))) << items.join('|').toStdString();

    QStringList tree;
    QString sql;
    kv::test::OnModal([&](TControl *w) {
        auto *d = dynamic_cast<TShowSQLDialog *>(w);
        ASSERT_NE(d, nullptr);
        for (TTreeNode *n = d->TreeView->GetFirstNode(); n; n = n->GetNext())
            tree << n->Text();
        sql = d->SQLMemo->Text();
        const QPixmap shot = d->Widget()->grab();
        EXPECT_TRUE(shot.save(dir + QStringLiteral("demo-sql-view.png")));
        EXPECT_TRUE(NonBlank(shot.toImage()));
        d->SetModalResult(mrOk);
    });
    page->ShowSQLAction->Execute();
    EXPECT_FALSE(tree.isEmpty());
    EXPECT_TRUE(sql.contains(QStringLiteral("select"), Qt::CaseInsensitive)) << sql.toStdString();

    QStringList lines;
    bool restored = false;
    kv::test::OnModal([&](TControl *w) {
        auto *d = dynamic_cast<THistoryDialog *>(w);
        ASSERT_NE(d, nullptr);
        for (int i = 0; i < d->ListBox->Count(); ++i)
            lines << d->ListBox->Items()->Get(i);
        d->ListBox->SetItemIndex(0);
        // the question of the restore is the program's message box: Yes
        kv::test::OnModal([](TControl *) {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->button(QMessageBox::Yes)->click();
        });
        restored = d->RestoreSelected();
        const QPixmap shot = d->Widget()->grab();
        EXPECT_TRUE(shot.save(dir + QStringLiteral("demo-history.png")));
        EXPECT_TRUE(NonBlank(shot.toImage()));
        d->SetModalResult(mrOk);
    });
    page->HistoryAction->Execute();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], QStringLiteral("Текущая версия"));
    EXPECT_TRUE(restored);
    // the page runs the restored text, one version above the replaced one
    ASSERT_NE(page->Task(), nullptr);
    EXPECT_EQ(page->Task()->Options()->Version(), importedVersion + 2);
    EXPECT_EQ(page->Task()->Options()->Comment(), importedComment);
    kv::Free(f);
    FreeModules();
}

// The first right-click on a freshly opened task page shows "Дизайнер задачи" enabled for a user who may
// change tasks: the states of the menu's commands are worked out as it shows, not at the next idle turn.
TEST_F(DemoWindowTest, TheFirstRightClickOnAFreshPageOffersTheDesigner)
{
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    f->resize(1100, 700);
    QApplication::processEvents();
    TTaskSessionFrame *ws = FirstWorkspace(f);
    ASSERT_NE(ws, nullptr);
    const QString orders = NodeNamed(ws, QStringLiteral("Заказы"));
    ASSERT_FALSE(orders.isEmpty());
    ws->TreeFrame->SelectNode(orders);
    auto *page = dynamic_cast<TTaskPage *>(ws->PageOf(orders));
    ASSERT_NE(page, nullptr);
    QApplication::processEvents();
    ASSERT_TRUE(page->Widget()->isVisible());
    // a right click in the middle of the page, as the window system delivers it
    QWidget *window = f->Widget()->window();
    const QPoint at = page->Widget()->mapTo(window, page->Widget()->rect().center());
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
    QMenu *menu = nullptr;
    for (int i = 0; i < 200 && !menu; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    }
    ASSERT_NE(menu, nullptr) << "no menu at the right click";
    QAction *designer = nullptr;
    for (QAction *a : menu->actions())
        if (a->text().startsWith(QStringLiteral("Дизайнер задачи")))
            designer = a;
    QStringList shown;
    for (QAction *a : menu->actions())
        shown << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)"));
    ASSERT_NE(designer, nullptr) << shown.join(u'|').toStdString();
    EXPECT_TRUE(designer->isEnabled()) << shown.join(u'|').toStdString();
    menu->hide();
    kv::Free(f);
    FreeModules();
}

TEST_F(DemoWindowTest, DemoTreeExpandedWithAFolderPage)
{
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    QApplication::processEvents();
    auto *host = dynamic_cast<TWorkspaceHost *>(f->SessionStrip->Workspace(0));
    ASSERT_NE(host, nullptr);
    TTaskSessionFrame *ws = host->Frame();
    ASSERT_NE(ws, nullptr);
    ASSERT_NE(ws->TreeFrame->TreeView, nullptr);
    EXPECT_EQ(ws->TreeFrame->Rows().size(), 14u) << "the domain, three folders and ten tasks";
    ws->TreeFrame->TreeView->FullExpand();
    QString sales;
    for (const auto &[key, row] : ws->TreeFrame->Rows())
        if (row.Name == QStringLiteral("Продажи"))
            sales = row.ID;
    ws->TreeFrame->SelectNode(sales);
    auto *page = dynamic_cast<TTaskFolderFrame *>(ws->PageOf(sales));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->Visible());
    EXPECT_EQ(page->ListView->ItemCount(), 5);

    f->resize(1000, 600);
    QApplication::processEvents();
    const QPixmap shot = f->grab();
    const QString png = kvtest::ScreenshotPath(QStringLiteral("demo-workspace.png"));
    ASSERT_TRUE(shot.save(png));
    const QImage back(png);
    ASSERT_FALSE(back.isNull());
    EXPECT_TRUE(NonBlank(back));
    // the tree area itself carries the expanded rows
    const QImage tree = ws->TreeFrame->TreeView->grab().toImage();
    EXPECT_TRUE(NonBlank(tree));
    // the domain page keeps its settings per database and domain
    ws->TreeFrame->SelectNode(ws->TreeFrame->GetDomain(sales).ID);
    auto *domainPage = dynamic_cast<TTaskDomainFrame *>(ws->PageOf(ws->TreeFrame->GetDomain(sales).ID));
    ASSERT_NE(domainPage, nullptr);
    EXPECT_TRUE(GetSaveKey(domainPage).contains(QStringLiteral("DomainSession\\%1\\[10001] Демонстрация").arg(db.toUpper())))
        << GetSaveKey(domainPage).toStdString();
    kv::Free(f);
    FreeModules();
}

// The real program on the demo database runs the demo's tasks in their pages: the panels task shows its
// panels, size panel, group boxes and labels, its module opened its data set; the modal form of the other
// task opens over the window. Screenshots of both go to the build's screenshots folder.
TEST_F(DemoWindowTest, DemoTasksRunInTheirPages)
{
    TMainForm *f = nullptr;
    TTaskSessionFrame *ws = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemoWorkspace(f, ws));
    const QString panels = NodeID(ws, QStringLiteral("Панели и формы"));
    const QString modal = NodeID(ws, QStringLiteral("Модальная форма"));
    ASSERT_FALSE(panels.isEmpty());
    ASSERT_FALSE(modal.isEmpty());
    // any message dialog would be a failure of the demo: answered and kept
    kvtest::DialogAnswerer answers;
    const QStringList &shown = answers.Texts;

    ws->TreeFrame->SelectNode(panels);
    auto *page = dynamic_cast<TTaskPage *>(ws->PageOf(panels));
    ASSERT_NE(page, nullptr);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(page->Visible());
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(qobject_cast<TTaskSizePanel *>(page->LiveObject(4)));
    EXPECT_TRUE(qobject_cast<TTaskGroupBox *>(page->LiveObject(5)));
    EXPECT_TRUE(qobject_cast<TTaskLabel3D *>(page->LiveObject(11)));
    auto *centre = qobject_cast<TTaskPanel *>(page->LiveObject(10));
    auto *label = qobject_cast<TTaskLabel *>(page->LiveObject(12));
    ASSERT_TRUE(centre && label);
    EXPECT_TRUE(label->Visible());
    // the centred labels sit in the middle of their panel as the page has it
    const int blockLeft = std::min(label->Left(), qobject_cast<TTaskLabel3D *>(page->LiveObject(11))->Left());
    EXPECT_GT(blockLeft, 0);
    // the module made by the root's create event opened its data set on the tab's database
    auto *count = qobject_cast<TTaskDataSet *>(page->LiveObject(41));
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(count->Active());
    EXPECT_GT(count->FieldByName(QStringLiteral("CNT"))->AsInteger(), 0);
    if (page->Messages()) {
        for (const TTaskLogEntry &e : page->Messages()->Items()) {
            EXPECT_TRUE(IsTaskPlaceholder(page->LiveObject(e.ObjectID))) << e.Text.toStdString();
        }
    }
    const QString dir = kvtest::ScreenshotPath(QString());
    const QPixmap shot = f->grab();
    ASSERT_TRUE(shot.save(dir + QStringLiteral("demo-task.png")));
    EXPECT_TRUE(NonBlank(QImage(dir + QStringLiteral("demo-task.png"))));
    EXPECT_TRUE(NonBlank(centre->Widget()->grab().toImage())) << "the labels are painted";

    // the other task opens its form from the root's open event, modally over the window
    bool formSeen = false;
    kv::test::OnModal([&](TControl *w) {
        auto *form = dynamic_cast<TTaskForm *>(w);
        ASSERT_NE(form, nullptr);
        formSeen = true;
        EXPECT_EQ(form->Caption(), QStringLiteral("Модальная форма задачи"));
        const QPixmap formShot = form->Widget()->grab();
        EXPECT_TRUE(formShot.save(dir + QStringLiteral("demo-task-form.png")));
        EXPECT_TRUE(NonBlank(formShot.toImage()));
        form->Close();
    });
    ws->TreeFrame->SelectNode(modal);
    kvtest::WaitUntil([&] { return formSeen; });
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(formSeen);
    auto *modalPage = dynamic_cast<TTaskPage *>(ws->PageOf(modal));
    ASSERT_NE(modalPage, nullptr);
    EXPECT_EQ(modalPage->LiveObject(20), nullptr) << "the form went when it closed";
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
    kv::Free(f);
    FreeModules();
}

// The orders of the demo follow the tree of cities: a user checks two cities of one region and one of
// another; the grid shows only their orders, and the region with one city checked shows the partial mark.
TEST_F(DemoWindowTest, TheOrdersFollowTheCitiesCheckedInTheTree)
{
    TMainForm *f = nullptr;
    TTaskSessionFrame *ws = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemoWorkspace(f, ws));
    const QString orders = NodeID(ws, QStringLiteral("Заказы"));
    ASSERT_FALSE(orders.isEmpty());
    kvtest::DialogAnswerer answers;
    const QStringList &shown = answers.Texts;
    ws->TreeFrame->SelectNode(orders);
    auto *page = dynamic_cast<TTaskPage *>(ws->PageOf(orders));
    ASSERT_NE(page, nullptr);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    auto *tree = qobject_cast<TTaskFilterTreeView *>(page->LiveObject(30));
    auto *data = qobject_cast<TTaskDataSet *>(page->LiveObject(3));
    ASSERT_TRUE(tree && data);
    QStringList logged;
    if (page->Messages())
        for (const TTaskLogEntry &e : page->Messages()->Items())
            logged << e.Text + e.Details;
    ASSERT_TRUE(data->Active()) << shown.join(u'|').toStdString() << logged.join(u'|').toStdString();
    auto rows = [&] {
        data->Last(); // the rows are read in blocks
        return data->RecordCount();
    };
    EXPECT_EQ(rows(), 2000) << "nothing checked: every order";
    auto node = [&](const QString &text) -> TTreeNode * {
        for (TTreeNode *n = tree->TreeView()->GetFirstNode(); n; n = n->GetNext())
            if (n->Text() == text)
                return n;
        return nullptr;
    };
    ASSERT_TRUE(node(QStringLiteral("Москва")) && node(QStringLiteral("Казань")));
    // the user clicks the boxes of the cities
    for (const QString &city : {QStringLiteral("Москва"), QStringLiteral("Тверь"), QStringLiteral("Казань")}) {
        TTreeNode *n = node(city);
        tree->TreeView()->scrollToItem(n);
        const QPoint at = tree->TreeView()->IconRect(n).center();
        QTest::mouseClick(tree->TreeView()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QApplication::processEvents();
    }
    EXPECT_TRUE(tree->IsChecked(node(QStringLiteral("Центр"))));
    EXPECT_TRUE(tree->IsPartlyChecked(node(QStringLiteral("Поволжье"))));
    // three of the five cities: each customer lives in one city, every fifth in each
    EXPECT_EQ(rows(), 1200);
    // the tool bar's filters beside the tree: the month switched on at its start value (February 2025) and
    // paid by card
    auto *month = qobject_cast<TTaskFilterMonthYear *>(page->LiveObject(24));
    auto *payment = qobject_cast<TTaskFilterComboBox *>(page->LiveObject(25));
    auto *from = qobject_cast<TTaskFilterDateTime *>(page->LiveObject(26));
    ASSERT_TRUE(month && payment && from && month->OnOffBox() && from->OnOffBox());
    QTest::mouseClick(month->OnOffBox(), Qt::LeftButton);
    const int card = payment->findText(QStringLiteral("Карта"));
    payment->setCurrentIndex(card);
    emit payment->activated(card);
    QApplication::processEvents();
    EXPECT_EQ(rows(), 34);
    for (QWidget *w : {static_cast<QWidget *>(month), static_cast<QWidget *>(payment), static_cast<QWidget *>(from),
                       static_cast<QWidget *>(from->OnOffBox())})
        EXPECT_TRUE(w->isVisible() && w->visibleRegion().boundingRect().width() == w->width());
    auto *bar = qobject_cast<TTaskToolBar *>(page->LiveObject(20));
    ASSERT_NE(bar, nullptr);
    EXPECT_LE(bar->Height(), bar->ButtonHeight() + 8) << "buttons, captions, boxes and filters in one row";
    // the tree starts right under the bar, whatever rows the bar had while the page was being laid out
    EXPECT_EQ(tree->Top(), bar->Top() + bar->Height());
    const QString dir = kvtest::ScreenshotPath(QString());
    ASSERT_TRUE(f->grab().save(dir + QStringLiteral("demo-filter-tree.png")));
    EXPECT_TRUE(NonBlank(QImage(dir + QStringLiteral("demo-filter-tree.png"))));
    // the partial mark is painted in the region's box
    const QImage treeShot = tree->TreeView()->viewport()->grab().toImage();
    const QRect box = tree->TreeView()->IconRect(node(QStringLiteral("Поволжье")));
    bool mark = false;
    for (int x = box.left(); x <= box.right() && !mark; ++x)
        for (int y = box.top(); y <= box.bottom() && !mark; ++y)
            mark = treeShot.pixelColor(x * treeShot.devicePixelRatio(), y * treeShot.devicePixelRatio()) == QColor(0xB8, 0xB8, 0xB8);
    EXPECT_TRUE(mark) << "the partial-check mark over the region's box";
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
    kv::Free(f);
    FreeModules();
}

// Tried as a user: in "Заказы" the tool bar's "Печать" offers the task's two templates ("Выберите шаблон") and
// the list by customer opens in the preview window at its first page; "Просмотр печати" opens the task's second
// form, whose preview-report object shows the templates with their tree. Screenshots of both windows.
TEST_F(DemoWindowTest, PrintButtonsShowThePreviewOfTheOrders)
{
    TMainForm *f = nullptr;
    TTaskSessionFrame *ws = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemoWorkspace(f, ws));
    kvtest::DialogAnswerer answers;
    TTaskPage *page = OpenTaskPage(f, QStringLiteral("Заказы"));
    ASSERT_NE(page, nullptr);
    auto *bar = qobject_cast<TTaskToolBar *>(page->LiveObject(20));
    auto *report = qobject_cast<TTaskReport *>(page->LiveObject(8));
    ASSERT_TRUE(bar && report);
    auto button = [&](int actionId) -> TTaskToolButton * {
        for (TTaskToolButton *b : bar->findChildren<TTaskToolButton *>())
            if (b->Action() == page->LiveObject(actionId))
                return b;
        return nullptr;
    };
    ASSERT_TRUE(button(21) && button(22));
    EXPECT_TRUE(button(21)->isVisible() && button(22)->isVisible());
    // the bar names no list of the task: its buttons show the program's pictures
    EXPECT_EQ(bar->Images(), GetImageList(16));
    EXPECT_FALSE(button(21)->icon().isNull());
    EXPECT_FALSE(button(22)->icon().isNull());
    const QString dir = kvtest::ScreenshotPath(QString());

    QStringList offered;
    kv::test::OnModal([&](TControl *w) {
        auto *dialog = dynamic_cast<TReportTreeDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Caption(), QStringLiteral("Выберите шаблон"));
        for (TTreeNode *n = dialog->Frame()->TreeView()->GetFirstNode(); n; n = n->GetNext())
            offered << n->Text();
        dialog->Frame()->TreeView()->SetSelected(dialog->Frame()->TreeView()->TopItem(0));
        dialog->SetModalResult(mrOk);
    });
    QTest::mouseClick(button(21), Qt::LeftButton);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Заказы по покупателям"), QStringLiteral("Заказ")}));
    ASSERT_NE(report->Report(), nullptr);
    TfrxPreviewForm *window = report->Report()->PreviewForm();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Widget()->isVisible());
    EXPECT_GT(window->Preview()->PageCount(), 10);
    EXPECT_EQ(window->Preview()->PageNo(), 1);
    EXPECT_TRUE(report->Report()->PreparedPages().PageText(0).contains(QStringLiteral("Покупатель: ")));
    auto *list = qobject_cast<TTaskDataSet *>(page->LiveObject(7));
    ASSERT_NE(list, nullptr);
    list->Last();
    EXPECT_EQ(list->RecordCount(), 2000) << "no filter restricts the list";
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    // at page width the page fills the view of the pages (the zoom follows the view's own size)
    EXPECT_GT(window->Preview()->Zoom(), 0.9);
    const QPixmap shot = window->Widget()->grab();
    ASSERT_TRUE(shot.save(dir + QStringLiteral("demo-order-print.png")));
    EXPECT_TRUE(NonBlank(shot.toImage()));
    // no filter in force: the title keeps the template's own words
    const QString unfiltered = report->Report()->PreparedPages().PageText(0);
    EXPECT_TRUE(unfiltered.contains(QStringLiteral("Ограничение:"))) << unfiltered.toStdString();
    EXPECT_TRUE(unfiltered.contains(QStringLiteral("все заказы"))) << unfiltered.toStdString();
    window->Close();

    // a payment kind chosen: the title names that filter and its value instead
    auto *payment = dynamic_cast<TTaskFilterComboBox *>(page->LiveObject(25));
    ASSERT_NE(payment, nullptr);
    ASSERT_GT(payment->count(), 1);
    payment->setCurrentIndex(payment->count() - 1);
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    const QString kind = payment->currentText();
    ASSERT_FALSE(payment->GetValue().isNull()) << kind.toStdString();
    kv::test::OnModal([&](TControl *w) {
        auto *dialog = dynamic_cast<TReportTreeDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->Frame()->TreeView()->SetSelected(dialog->Frame()->TreeView()->TopItem(0));
        dialog->SetModalResult(mrOk);
    });
    QTest::mouseClick(button(21), Qt::LeftButton);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    ASSERT_NE(report->Report(), nullptr);
    const QString filtered = report->Report()->PreparedPages().PageText(0);
    EXPECT_TRUE(filtered.contains(QStringLiteral("Ограничение:"))) << filtered.toStdString();
    EXPECT_TRUE(filtered.contains(QStringLiteral("Оплата: %1").arg(kind))) << filtered.toStdString();
    EXPECT_FALSE(filtered.contains(QStringLiteral("все заказы"))) << filtered.toStdString();
    // Escape closes the preview window as its close box would
    QPointer<TfrxPreviewForm> again = report->Report()->PreviewForm();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->Widget()->grab().save(dir + QStringLiteral("demo-order-print-filtered.png")));
    QTest::keyClick(again->Preview()->PageArea(), Qt::Key_Escape);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(!again || !again->Widget()->isVisible()) << "Escape closes the preview";
    payment->setCurrentIndex(0);
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();

    int pages = 0;
    bool tree = false;
    kv::test::OnModal([&](TControl *w) {
        auto *form = dynamic_cast<TTaskForm *>(w);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->Caption(), QStringLiteral("Просмотр печати"));
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        auto *preview = qobject_cast<TTaskPreviewReport *>(page->LiveObject(10));
        ASSERT_NE(preview, nullptr);
        tree = preview->TreeFrame() != nullptr;
        // the templates' tree shows its names whole, whatever width its panel had
        if (tree) {
            EXPECT_EQ(kvtest::CutTreeItems(preview->TreeFrame()->TreeView()).join(u'|').toStdString(), "");
        }
        pages = preview->PreviewControl() ? preview->PreviewControl()->PageCount() : 0;
        const QPixmap formShot = form->Widget()->grab();
        EXPECT_TRUE(formShot.save(dir + QStringLiteral("demo-order-print-form.png")));
        EXPECT_TRUE(NonBlank(formShot.toImage()));
        form->Close();
    });
    QTest::mouseClick(button(22), Qt::LeftButton);
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(tree) << "two templates: the tree beside the preview";
    EXPECT_GT(pages, 10);
    EXPECT_EQ(page->LiveObject(10), nullptr) << "the form went when it closed";
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join(QLatin1Char('|')).toStdString();
    kv::Free(f);
    FreeModules();
}

// Tried as a user: in the demo's "Настройка полей" the field service dialog hides a column and freezes two,
// keeps that layout as a state, copies the rows to the clipboard; after a restart the state lays the layout
// on the new frame again. A screenshot of the program with the dialog open goes to the screenshots folder.
TEST_F(DemoWindowTest, FieldServiceDialogOnADemoTask)
{
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    f->resize(1100, 700);
    Answer = [](const QString &) { return kv::IDOK; };
    kvtest::DialogAnswerer answers;
    const QStringList &shown = answers.Texts;

    TTaskPage *page = OpenTaskPage(f, QStringLiteral("Настройка полей"));
    ASSERT_NE(page, nullptr);
    auto *ds = qobject_cast<TTaskDataSet *>(page->LiveObject(5));
    auto *grid = qobject_cast<TTaskDBGrid *>(page->LiveObject(6));
    ASSERT_TRUE(ds && grid);
    ASSERT_TRUE(ds->Active()) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("STATE"))->Visible());

    const QString dir = kvtest::ScreenshotPath(QString());
    RunDialog(page, 3, [&](TFieldServiceDialog *d) {
        TTreeNode *group = d->TreeView->TopItem(0);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->Text(), QStringLiteral("Заказы"));
        EXPECT_EQ(Child(group, QStringLiteral("Номер"))->ImageIndex(), TFieldServiceDialog::imLocked);
        TTreeNode *state = Child(group, QStringLiteral("Состояние"));
        ASSERT_NE(state, nullptr);
        d->TreeView->SetSelected(state);
        d->ToggleNode(state);
        d->TreeView->SetSelected(group);
        d->UpdateFrozen();
        ASSERT_NE(d->FrozenEdit, nullptr);
        d->FrozenEdit->stepUp();
        d->FrozenEdit->stepUp();
        EXPECT_EQ(d->FrozenEdit->value(), 2);
        d->TreeViewStorage->SetSelected(d->TreeViewStorage->GetFirstNode());
        TStorageValue *saved = d->SaveState();
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->Caption, QStringLiteral("Состояние_1"));
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        const QPixmap shot = f->grab();
        QPixmap withDialog = shot;
        {
            QPainter p(&withDialog);
            // the offscreen platform has no window manager: the dialog is drawn where one would centre it
            const QPixmap dialog = d->Widget()->grab();
            p.drawPixmap((shot.width() - dialog.width()) / 2, (shot.height() - dialog.height()) / 2, dialog);
        }
        EXPECT_TRUE(withDialog.save(dir + QStringLiteral("demo-field-service.png")));
        EXPECT_TRUE(NonBlank(d->Widget()->grab().toImage()));
        EXPECT_TRUE(d->Widget()->grab().save(dir + QStringLiteral("field-service-dialog.png")));
    });
    EXPECT_FALSE(ds->FieldByName(QStringLiteral("STATE"))->Visible());
    EXPECT_EQ(grid->FrozenCols(), 2);
    QStringList columns;
    for (TColumnEh *c : grid->Columns())
        columns << c->FieldName();
    EXPECT_EQ(columns, QStringList({"ID", "ORDER_DATE", "CUSTOMER", "AMOUNT"}));

    // the rows to the clipboard
    RunDialog(page, 4, [&](TFieldServiceDialog *d) {
        EXPECT_EQ(d->Caption(), QStringLiteral("Экспорт данных"));
        d->ExportBox->SetItemIndex(0);
    });
    const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2001);
    EXPECT_EQ(lines[0], QStringLiteral("Номер\tДата\tПокупатель\tСумма\t"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("1\t"))) << lines[1].toStdString();
    ASSERT_FALSE(Boxes.empty());
    EXPECT_EQ(Boxes.back().text, QStringLiteral("Скопировано строк: 2000"));

    // the next start: a new frame; everything shown again, then the state lays the layout on it
    Restart(db, f);
    page = OpenTaskPage(f, QStringLiteral("Настройка полей"));
    ASSERT_NE(page, nullptr);
    ds = qobject_cast<TTaskDataSet *>(page->LiveObject(5));
    ASSERT_TRUE(ds && ds->Active());
    RunDialog(page, 3, [&](TFieldServiceDialog *d) {
        d->TreeView->SetSelected(d->TreeView->TopItem(0));
        d->CheckBranch(true);
        ASSERT_NE(d->Storage(), nullptr);
        ASSERT_EQ(d->Storage()->Values()->Count(), 1);
        d->SelectValue(d->Storage()->Values()->Item(0)->ID());
        d->TreeViewStorage->OnDblClick(d->TreeViewStorage->Widget());
        EXPECT_EQ(Child(d->TreeView->TopItem(0), QStringLiteral("Состояние"))->ImageIndex(), TFieldServiceDialog::imHidden);
    });
    EXPECT_FALSE(ds->FieldByName(QStringLiteral("STATE"))->Visible());
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("AMOUNT"))->Visible());
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
}

// The demo's "Клиенты и их заказы" nests "Заказы клиента" in a task frame of its own that follows the chosen
// customer; a task error of the page goes into its message log, whose window sends it to a local
// "upload.php". Screenshots of the page and of the log's window go to the build's screenshots folder.
TEST_F(DemoWindowTest, ACustomerNestsHisOrdersAndATaskErrorIsSentFromTheLog)
{
    TMainForm *f = nullptr;
    TTaskSessionFrame *ws = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemoWorkspace(f, ws));
    const QString customers = NodeID(ws, QStringLiteral("Клиенты и их заказы"));
    ASSERT_FALSE(customers.isEmpty());
    kvtest::DialogAnswerer answers;
    ws->TreeFrame->SelectNode(customers);
    auto *page = dynamic_cast<TTaskPage *>(ws->PageOf(customers));
    ASSERT_NE(page, nullptr);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join(QLatin1Char('|')).toStdString();
    auto *nesting = qobject_cast<TNestingControl *>(page->LiveObject(7));
    ASSERT_NE(nesting, nullptr);
    EXPECT_EQ(nesting->Entry().TagID, 600);
    ASSERT_NE(nesting->Frame(), nullptr) << "the orders run in a task frame of their own";
    auto *master = qobject_cast<TTaskDataSet *>(page->LiveObject(5));
    auto *orders = qobject_cast<TTaskDataSet *>(nesting->Frame()->LiveObject(5));
    ASSERT_TRUE(master && orders);
    EXPECT_EQ(orders->Master(), master);
    ASSERT_TRUE(master->Active()) << "opened by the task's load event";
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    // every shown order is one of the current customer's
    const auto ordersOfCurrent = [&] {
        TDbQuery q(master->Session(), QStringLiteral("select count(*) from demo_orders where customer_id = :C"));
        q.DeclareVariable(QStringLiteral("C"), otInteger);
        q.SetVariable(QStringLiteral("C"), master->FieldByName(QStringLiteral("ID"))->AsInteger());
        q.Execute();
        return int(q.Field(0).toInt());
    };
    ASSERT_TRUE(orders->Active());
    orders->Last();
    EXPECT_EQ(orders->RecordCount(), ordersOfCurrent());
    master->Next();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    orders->Last();
    EXPECT_EQ(orders->RecordCount(), ordersOfCurrent()) << "the orders follow the customer";
    const QString dir = kvtest::ScreenshotPath(QString());
    const QPixmap shot = f->grab();
    ASSERT_TRUE(shot.save(dir + QStringLiteral("demo-nesting.png")));
    EXPECT_TRUE(NonBlank(shot.toImage()));

    // a call of an object the task does not have: shown, and logged for the domain's developers
    bool cancel = false;
    QString function = QStringLiteral("Open");
    page->ObjectCommand(page->Root(), 99, cancel, function);
    ASSERT_NE(page->Messages(), nullptr);
    ASSERT_EQ(page->Messages()->ListMessage()->Count(), 1);
    QTemporaryDir peer;
    KV_START_SERVER(http, QStringLiteral("http"), peer.path());
    TSendURLItem *address = page->Domain()->Options()->SendingOptions()->URLItems()->Add();
    address->SetHost(http.Http(QStringLiteral("ok")));
    auto *log = Create<TErrorMessageDialog>(nullptr);
    log->ListView->SetColumnWidth(0, 50); // as a narrow width kept from an earlier session
    log->Prepare(page->Messages(), page->Task());
    log->Show();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    ASSERT_EQ(log->ListView->ItemCount(), 1);
    // the date with its time and the object show whole after the message's picture
    for (int column : {0, 1}) {
        const QString text = log->ListView->Items(0)->text(column);
        const int picture = column == 0 ? log->ListView->iconSize().width() + 4 : 0;
        EXPECT_GE(log->ListView->columnWidth(column),
                  picture + log->ListView->fontMetrics().horizontalAdvance(text) + 8) << text.toStdString();
    }
    const QPixmap logShot = log->Widget()->grab();
    ASSERT_TRUE(logShot.save(dir + QStringLiteral("demo-message-log.png")));
    EXPECT_TRUE(NonBlank(logShot.toImage()));
    log->SendMessageAction->Execute();
    kvtest::WaitUntil([&] { return !page->Messages()->Sending(); });
    EXPECT_EQ(page->Messages()->ListMessage()->Count(), 0) << "sent";
    EXPECT_EQ(QDir(peer.filePath(QStringLiteral("uploads/userfile"))).entryList(QDir::Files).size(), 1);
    ASSERT_FALSE(Boxes.empty());
    EXPECT_EQ(Boxes.back().text, QStringLiteral("Сообщения отправлены"));
    Free(log);
    kv::Free(f);
    FreeModules();
}
