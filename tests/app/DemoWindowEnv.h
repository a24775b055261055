#pragma once
// The real program on the demo database as scripts/run.sh makes it: the batch mode loads the tables and the
// two demo domains, then the main window logs on; demo tasks are opened by choosing them in the navigator.
#include "MainWinTestEnv.h"

#include "app/Batch.h"
#include "app/MainForm.h"
#include "app/SessionTabs.h"
#include "app/TaskPage.h"
#include "app/Workspace.h"
#include "app/WorkspaceHost.h"
#include "components/BaseControls.h"
#include "components/SqlMemo.h"
#include "controls/MessageDialog.h"
#include "platform/ui/Controls.h"
#include "tests/common/Screenshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QTimer>

class DemoFeaturesTest : public kvtest::MainWinTest {
protected:
    // The first run of scripts/run.sh (a new file gets the schema, its user, the tables and the domain), then
    // the main window logged on to it.
    void OpenDemo(QString &db, kv::TMainForm *&form)
    {
        db = SqliteFile(QStringLiteral("demo.sqlite"));
        const QString demo = QStringLiteral(KV_SOURCE_DIR "/demo/");
        ASSERT_EQ(kv::RunBatch({QStringLiteral("kolvaren"), QStringLiteral("USER:demo"), QStringLiteral("PASS:pw"),
                                QStringLiteral("HOST:") + db,
                                QStringLiteral("RUN_SCRIPT:") + demo + QStringLiteral("demo_tables.sqlite.sql"),
                                QStringLiteral("LOAD_FILE:") + demo + QStringLiteral("demo.dkvn;") + demo +
                                    QStringLiteral("features.dkvn")}),
                  kv::ExitOk);
        kv::InstallSessionWorkspaces();
        kv::SetProgramArguments({QStringLiteral("kolvaren"), QStringLiteral("USER:demo"), QStringLiteral("PASS:pw"),
                                 QStringLiteral("HOST:") + db});
        CreateModules();
        form = kv::Create<kv::TMainForm>(nullptr);
        form->Show();
    }
    // The demo in a main window of 1100×700 and the workspace of its first session tab (null if it failed).
    kv::TTaskSessionFrame *OpenDemoWorkspace(QString &db, kv::TMainForm *&form)
    {
        OpenDemo(db, form);
        if (!form)
            return nullptr;
        form->resize(1100, 700);
        auto *host = dynamic_cast<kv::TWorkspaceHost *>(form->SessionStrip->Workspace(0));
        return host ? host->Frame() : nullptr;
    }
    void TearDown() override
    {
        kv::SetWorkspaceFactory({});
        MainWinTest::TearDown();
    }

    // The page of the demo task of that name, chosen in the navigator of the first session tab; message
    // dialogs that show meanwhile are answered and kept in Shown.
    kv::TTaskPage *OpenTask(kv::TMainForm *f, const QString &name)
    {
        if (!m_dialogs.isActive()) {
            QObject::connect(&m_dialogs, &QTimer::timeout, [this] {
                auto *d = dynamic_cast<kv::TMessageDialog *>(kv::TControl::FromWidget(QApplication::activeModalWidget()));
                if (d && d->IsModal() && d->ModalResult() == 0) {
                    Shown << d->MessageLabel->Caption() + (d->ScriptMemo && !d->ScriptMemo->Text().isEmpty()
                                                               ? QStringLiteral(": ") + d->ScriptMemo->Text()
                                                               : QString());
                    d->SetModalResult(kv::mrOk);
                }
            });
            m_dialogs.start(5);
        }
        auto *host = dynamic_cast<kv::TWorkspaceHost *>(f->SessionStrip->Workspace(0));
        kv::TTaskSessionFrame *ws = host ? host->Frame() : nullptr;
        if (!ws)
            return nullptr;
        QString id;
        for (const auto &[key, row] : ws->TreeFrame->Rows())
            if (row.Name == name)
                id = row.ID;
        if (id.isEmpty())
            return nullptr;
        ws->TreeFrame->SelectNode(id);
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        return dynamic_cast<kv::TTaskPage *>(ws->PageOf(id));
    }

    // Where the screenshot tests of the real program put their pictures.
    static QString ScreenshotPath(const QString &file)
    {
        const QString dir = kvtest::ScreenshotPath(QString());
        return dir + file;
    }

    QStringList Shown;

private:
    QTimer m_dialogs;
};
