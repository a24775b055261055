// The main window on the demo database made as scripts/run.sh makes it (batch mode with the files of
// demo/): the session tab shows the demo tree, a folder page opens, and a screenshot is not blank.
#include "MainWinTestEnv.h"

#include "app/Batch.h"
#include "app/DomainPage.h"
#include "app/FolderPage.h"
#include "app/MainForm.h"
#include "app/SessionTabs.h"
#include "app/Workspace.h"
#include "app/WorkspaceHost.h"
#include "foundation/Save.h"
#include "platform/ui/ComCtrls.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QSet>

using namespace kv;
using kvtest::MainWinTest;

using kvtest::NonBlank;

class DemoWindowTest : public MainWinTest {
protected:
    void TearDown() override
    {
        SetWorkspaceFactory({});
        MainWinTest::TearDown();
    }
};

TEST_F(DemoWindowTest, DemoTreeExpandedWithAFolderPage)
{
    const QString db = SqliteFile(QStringLiteral("demo.sqlite"));
    const QString demo = QStringLiteral(KV_SOURCE_DIR "/demo/");
    // the first run of scripts/run.sh: a new file gets the schema, its user, the tables and the domain
    ASSERT_EQ(RunBatch({QStringLiteral("kolvaren"), QStringLiteral("USER:demo"), QStringLiteral("PASS:pw"),
                        QStringLiteral("HOST:") + db, QStringLiteral("RUN_SCRIPT:") + demo + QStringLiteral("demo_tables.sqlite.sql"),
                        QStringLiteral("LOAD_FILE:") + demo + QStringLiteral("demo.dkvn")}),
              ExitOk);
    InstallSessionWorkspaces();
    SetProgramArguments({QStringLiteral("kolvaren"), QStringLiteral("USER:demo"), QStringLiteral("PASS:pw"),
                         QStringLiteral("HOST:") + db});
    CreateModules();
    TMainForm *f = kv::Create<TMainForm>(nullptr);
    f->Show();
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
