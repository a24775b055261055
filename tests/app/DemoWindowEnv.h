#pragma once
// The real program on the demo database as scripts/run.sh makes it: the batch mode loads the tables and the
// two demo domains, then the main window logs on; demo tasks are opened by choosing them in the navigator.
#include "MainWinTestEnv.h"

#include "analytics/SelectDialogs.h"
#include "app/Batch.h"
#include "app/MainForm.h"
#include "app/SessionTabs.h"
#include "app/Startup.h"
#include "app/TaskPage.h"
#include "app/Workspace.h"
#include "app/WorkspaceHost.h"
#include "components/BaseControls.h"
#include "components/SqlMemo.h"
#include "components/TreeViews.h"
#include "controls/MessageDialog.h"
#include "controls/TaskForms.h"
#include "platform/db/DataSet.h"
#include "platform/core/Notifier.h"
#include "platform/ui/Controls.h"
#include "tests/common/ModalAnswers.h"
#include "tests/common/Screenshots.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QThread>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <memory>

class DemoFeaturesTest : public kvtest::MainWinTest {
protected:
    // Answers, while it lives, the windows a task shows by itself as it opens: the analytic view's grouping
    // question takes the first field offered, a modal form is closed; one that is not of the task's own design is
    // named in others (message dialogs are OpenTask's).
    static std::unique_ptr<kvtest::TShownWatcher<QWidget>> AnswerTaskWindows(QStringList *others = nullptr)
    {
        return std::make_unique<kvtest::TShownWatcher<QWidget>>([others](QWidget *w) {
            if (auto *d = dynamic_cast<kv::TSelectGroupingDialog *>(kv::TControl::FromWidget(w))) {
                if (kv::TTreeNode *n = d->GroupTreeView->GetFirstNode())
                    d->GroupTreeView->SetSelected(n);
                d->SetModalResult(kv::mrOk);
            } else if (auto *form = dynamic_cast<kv::TCustomForm *>(kv::TControl::FromWidget(w));
                       form && form->IsModal() && !dynamic_cast<kv::TMessageDialog *>(form)) {
                if (others && !dynamic_cast<kv::TTaskForm *>(form))
                    *others << form->Caption();
                form->SetModalResult(kv::mrCancel);
            }
        });
    }
    // The answer of a walk through the designer to a question: "no", but a designer left with changes closes
    // without saving them.
    static int DiscardDesigns(const QString &text)
    {
        return text.contains(QStringLiteral("без сохранения")) ? kv::IDOK : kv::IDNO;
    }
    // The first run of scripts/run.sh (a new file gets the schema, its user, the tables and the domain), then
    // the main window logged on to it.
    void OpenDemo(QString &db, kv::TMainForm *&form)
    {
        ASSERT_NO_FATAL_FAILURE(MakeDemoDatabase(db));
        StartProgram(db, form);
    }
    // The batch part of that first run: the demo database made in the test's folder.
    void MakeDemoDatabase(QString &db)
    {
        db = SqliteFile(QStringLiteral("demo.sqlite"));
        const QString demo = QStringLiteral(KV_SOURCE_DIR "/demo/");
        ASSERT_EQ(kv::RunBatch({QStringLiteral("kolvaren"), QStringLiteral("USER:demo"), QStringLiteral("PASS:pw"),
                                QStringLiteral("HOST:") + db,
                                QStringLiteral("RUN_SCRIPT:") + demo + QStringLiteral("demo_tables.sqlite.sql"),
                                QStringLiteral("LOAD_FILE:") + demo + QStringLiteral("demo.dkvn;") + demo +
                                    QStringLiteral("features.dkvn")}),
                  kv::ExitOk);
    }
    // The program started on the demo database with its settings as they are now: data modules, the main window
    // logged on and shown.
    void StartProgram(const QString &db, kv::TMainForm *&form, const QString &user = QStringLiteral("demo"),
                      const QString &password = QStringLiteral("pw"))
    {
        kv::InstallSessionWorkspaces();
        kv::SetProgramArguments({QStringLiteral("kolvaren"), QStringLiteral("USER:") + user, QStringLiteral("PASS:") + password,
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

    // The names of the tasks the navigator of the first session tab lists (none without a session).
    static QStringList NavigatorTasks(kv::TMainForm *f)
    {
        QStringList tasks;
        auto *host = dynamic_cast<kv::TWorkspaceHost *>(f->SessionStrip->Workspace(0));
        if (!host || !host->Frame())
            return tasks;
        for (const auto &[key, row] : host->Frame()->TreeFrame->Rows())
            if (row.FType == 3)
                tasks << row.Name;
        return tasks;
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

    // Runs the command; the modal window it opens is handed to inside and closed as Esc would. Whether one opened.
    static bool RunWithModal(const std::function<void()> &command, const std::function<void(QWidget *)> &inside)
    {
        QWidget *before = QApplication::activeModalWidget();
        bool seen = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *shown = QApplication::activeModalWidget();
            if (seen || !shown || shown == before || !shown->isVisible())
                return;
            seen = true;
            poll.stop();
            // the window is being worked on, not left unanswered: a long walk under the sanitizers passes 30 s
            QPointer<QWidget> held(shown);
            shown->setProperty(kvtest::kAnsweredProperty, true);
            inside(shown);
            if (!held)
                return;
            shown->setProperty(kvtest::kAnsweredProperty, QVariant());
            if (auto *form = dynamic_cast<kv::TCustomForm *>(kv::TControl::FromWidget(shown)))
                form->SetModalResult(kv::mrCancel);
            else if (auto *dialog = qobject_cast<QDialog *>(shown))
                dialog->reject();
            else
                shown->close();
        });
        poll.start();
        command();
        poll.stop();
        QApplication::processEvents();
        return seen;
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

// The demo as the program shows errors: database errors by their Russian sentences, messages in message boxes.
class DemoProgramMessagesTest : public DemoFeaturesTest {
protected:
    void SetUp() override
    {
        DemoFeaturesTest::SetUp();
        kv::InstallErrorPresenter(); // as the program does at its start
        kv::InstallMessageBoxNotifier();
    }
    void TearDown() override
    {
        kv::SetNotifier({});
        DemoFeaturesTest::TearDown();
    }
};

// A phone typed into the card page of "Действия и редакторы" as a user types it: the page's tab clicked, the
// phone's editor clicked, its text replaced by keys. The customer's ID; -1 when the page has no such card.
inline int TypePhoneIntoActionsCard(kv::TTaskPage *page, const QString &phone)
{
    auto *ds = qobject_cast<kv::TDataSet *>(page->LiveObject(3));
    auto *pages = dynamic_cast<QTabWidget *>(page->LiveObject(10));
    auto *edit = qobject_cast<QLineEdit *>(page->LiveObject(16));
    QTabBar *tabs = pages ? pages->tabBar() : nullptr;
    if (!ds || !tabs || !edit || !ds->FindField(QStringLiteral("ID")))
        return -1;
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
    QTest::qWait(30);
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClicks(edit, phone);
    return ds->FieldByName(QStringLiteral("ID"))->AsInteger();
}
