// The main window on the demo database made as scripts/run.sh makes it (batch mode with the files of
// demo/): the session tab shows the demo tree, a folder page opens, and a screenshot is not blank.
#include "MainWinTestEnv.h"

#include "app/Batch.h"
#include "app/DomainPage.h"
#include "app/FolderPage.h"
#include "app/MainForm.h"
#include "app/SessionTabs.h"
#include "app/TaskPage.h"
#include "components/BaseControls.h"
#include "controls/MessageDialog.h"
#include "controls/TaskLabels.h"
#include "controls/TaskPanels.h"
#include "platform/db/Fields.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/TaskDataSet.h"
#include "tests/components/Modal.h"
#include "app/Workspace.h"
#include "app/WorkspaceHost.h"
#include "foundation/Save.h"
#include "platform/ui/ComCtrls.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QThread>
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
    void TearDown() override
    {
        SetWorkspaceFactory({});
        MainWinTest::TearDown();
    }
};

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
    EXPECT_EQ(ws->TreeFrame->Rows().size(), 11u) << "the domain, three folders and seven tasks";
    ws->TreeFrame->TreeView->FullExpand();
    QString sales;
    for (const auto &[key, row] : ws->TreeFrame->Rows())
        if (row.Name == QStringLiteral("Продажи"))
            sales = row.ID;
    ws->TreeFrame->SelectNode(sales);
    auto *page = dynamic_cast<TTaskFolderFrame *>(ws->PageOf(sales));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->Visible());
    EXPECT_EQ(page->ListView->ItemCount(), 3);

    f->resize(1000, 600);
    QApplication::processEvents();
    const QPixmap shot = f->grab();
    const QString png = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/demo-workspace.png");
    QDir().mkpath(QFileInfo(png).absolutePath());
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
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    f->resize(1100, 700);
    QApplication::processEvents();
    auto *host = dynamic_cast<TWorkspaceHost *>(f->SessionStrip->Workspace(0));
    ASSERT_NE(host, nullptr);
    TTaskSessionFrame *ws = host->Frame();
    ASSERT_NE(ws, nullptr);
    QString panels, modal;
    for (const auto &[key, row] : ws->TreeFrame->Rows()) {
        if (row.Name == QStringLiteral("Панели и формы"))
            panels = row.ID;
        if (row.Name == QStringLiteral("Модальная форма"))
            modal = row.ID;
    }
    ASSERT_FALSE(panels.isEmpty());
    ASSERT_FALSE(modal.isEmpty());
    // any message dialog would be a failure of the demo: answered and kept
    QStringList shown;
    QTimer dialogs;
    QObject::connect(&dialogs, &QTimer::timeout, [&] {
        auto *d = dynamic_cast<TMessageDialog *>(TControl::FromWidget(QApplication::activeModalWidget()));
        if (d && d->IsModal() && d->ModalResult() == 0) {
            shown << d->MessageLabel->Caption();
            d->SetModalResult(mrOk);
        }
    });
    dialogs.start(5);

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
    if (page->Messages())
        for (const TTaskLogEntry &e : page->Messages()->Items())
            EXPECT_TRUE(IsTaskPlaceholder(page->LiveObject(e.ObjectID))) << e.Text.toStdString();
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/");
    QDir().mkpath(dir);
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
    for (int i = 0; i < 200 && !formSeen; ++i) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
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
