/*
 * Takes the command line and then runs the window program from start to shut-down.
 * TakeProgramArguments prepares the arguments and the class registry, which RunInteractive does
 * not do itself. RunInteractive sets the process defaults, installs the hooks, makes the two data
 * modules and the main window, and stays in the message loop. The two database hooks keep static
 * state and act only on the window's thread, so statements of other threads pass through them
 * without touching a window.
 */
#include "app/Startup.h"

#include "app/Batch.h"
#include "app/DataModules.h"
#include "app/MainForm.h"
#include "app/SessionBus.h"
#include "app/WorkspaceHost.h"
#include "analytics/AnalyticClasses.h"
#include "components/ComponentClasses.h"
#include "components/ControlHelpers.h"
#include "controls/ControlClasses.h"
#include "runner/RunnerClasses.h"
#include "foundation/CommandLine.h"
#include "foundation/Save.h"
#include "runner/ControlWirings.h"
#include "foundation/Versions.h"
#include "services/ServiceClasses.h"
#include "platform/core/Notifier.h"
#include "platform/db/DbErrors.h"
#include "platform/db/DbPasswordCheck.h"
#include "platform/db/DbDriver.h"
#include "platform/db/DbQuery.h"
#include "platform/ui/UiClasses.h"
#include "services/ExcelClasses.h"
#include "services/ReportClasses.h"
#include "taskmodel/TaskModelClasses.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QMessageBox>
#include <QThread>
#include <vector>

namespace kv {

namespace {

// Statements of the window's thread show their wait cursor; nested ones give back what they found.
void InstallDbBusyCursor()
{
    // The saved cursors form a stack. With an arrow showing, a statement that sets A and a nested
    // one that sets B end by restoring A and then the arrow. An end without a matching start finds
    // the stack empty and changes nothing.
    SetDbBusyHook([](int cursorCode, bool busy) {
        static std::vector<TCursor> saved;
        // Tested before the vector is touched, so only the window's thread uses the stack and it
        // needs no lock.
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            return;
        if (busy) {
            saved.push_back(Screen()->Cursor());
            Screen()->SetCursor(cursorCode);
        } else if (!saved.empty()) {
            Screen()->SetCursor(saved.back());
            saved.pop_back();
        }
    });
}

} // namespace

void InstallDbReadProgress()
{
    // The label is a child of the window it lies over and may be destroyed with it. The QPointer
    // then turns null, and the next report makes a new label instead of using a dangling one.
    SetDbReadProgressHook([](qint64 rows, bool over) {
        static QPointer<QLabel> notice;
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            return;
        if (over) {
            // Harmless when no notice was shown, since deleting null does nothing.
            delete notice.data();
            return;
        }
        if (!notice) {
            QWidget *window = QApplication::activeWindow();
            // No window is active while the user works in another program, so the main form stands
            // in. With neither, the report is dropped.
            if (!window && Application()->MainForm())
                window = Application()->MainForm()->Widget();
            if (!window)
                return;
            notice = new QLabel(window);
            notice->setObjectName(QStringLiteral("ReadProgressNotice"));
            notice->setFrameShape(QFrame::Box);
            notice->setAutoFillBackground(true);
            notice->setMargin(10);
        }
        // painted at once: the write holds the window's thread, as any statement does, until it is done
        notice->setText(QStringLiteral("Дочитываются открытые таблицы.\nПрочитано строк: %1")
                            .arg(QLocale(QLocale::Russian).toString(rows)));
        // The text grows with the count, so the size is settled before centring: a 300 wide label
        // in a 1000 wide window goes to x = 350.
        notice->adjustSize();
        const QWidget *parent = notice->parentWidget();
        notice->move((parent->width() - notice->width()) / 2, (parent->height() - notice->height()) / 2);
        notice->raise();
        notice->show();
        notice->repaint();
    });
}

void InstallErrorPresenter()
{
    // The details decide the form of the message: without them a plain notification is enough,
    // with them a box is needed that can unfold the longer text.
    Application()->OnException = [](const std::exception &e) {
        QString details;
        const QString text = ErrorText(e, details);
        if (details.isEmpty()) {
            Notify(NotifyKind::Error, text, Application()->Title());
            return;
        }
        QMessageBox box(QMessageBox::Critical, Application()->Title(), text, QMessageBox::Ok);
        box.setDetailedText(details);
        box.exec();
    };
}

void TakeProgramArguments(int &argc, char **&argv)
{
    // The strings are copies, so hiding the passwords in argv afterwards does not take them from
    // this list.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    args = ResolvePasswords(args);
    HidePasswordsInArgv(argc, argv);
    SetProgramArguments(args);
    // the first log-on's password check runs beside the rest of the start, which waits for it only at the log-on
    const TCommandLine &line = ProgramCommandLine();
    const TCommandLineLogons logons = CommandLineLogons(line);
    // Only the first log-on is checked ahead. Databases needs the empty test because it is indexed
    // directly, while value(0) gives an empty string when fewer users or passwords than databases
    // were named.
    if (!line.Help && !line.Batch && !logons.Databases.isEmpty()) {
        const TLogonTarget target = TLogonTarget::Of(logons.Databases[0], logons.Users.value(0));
        StartSqlitePasswordCheck(TLogonSecret::For(logons.Passwords.value(0), target), target);
    }
    RegisterProgramClasses();
}

void RegisterProgramClasses()
{
    RegisterUiClasses();
    RegisterComponentClasses();
    RegisterTaskModelClasses();
    RegisterControlClasses();
    RegisterControlWirings();
    RegisterServiceClasses();
    RegisterExcelClasses();
    RegisterAnalyticClasses();
    RegisterRunnerClasses();
    RegisterReportClasses();
}

int RunInteractive()
{
    // Declared outside the try so that the shut-down sees whatever was made before an exception;
    // what was not made stays null and is skipped.
    TDM *dm = nullptr;
    TOracleDModule *odm = nullptr;
    TMainForm *mainForm = nullptr;
    int rc = 0;
    try {
        // before the first window: its menu bar and its first widget shown are D-Bus's first users
        PrepareSessionBus();
        DefaultSaveType(stRegistry);
        SetDialogButtonsAlign(2);
        InstallMessageBoxNotifier();
        InstallErrorPresenter();
        TMVersions versions;
        if (versions.Load() && !versions.ProductName.isEmpty())
            Application()->SetTitle(versions.ProductName);
        dm = kv::Create<TDM>(Application());
        odm = kv::Create<TOracleDModule>(Application());
        // each session tab hosts the navigator workspace
        InstallSessionWorkspaces();
        // Both hooks and the workspaces are installed before the main form, so sessions opened
        // while it is made or run already have them.
        InstallDbBusyCursor();
        InstallDbReadProgress();
        mainForm = Application()->CreateForm<TMainForm>();
        Application()->SetMainForm(mainForm);
        Application()->Run();
    } catch (const std::exception &e) {
        // An error of the start or of the loop is shown here, and control then goes on to the same
        // shut-down as a normal end.
        Application()->ShowException(e);
        rc = 1;
    }
    // Cleared before anything is freed: a statement run during the shut-down must not put a notice
    // over a window that is going.
    SetDbBusyHook({});
    SetDbReadProgressHook({});
    // the main window first, so it may use both data modules while it goes
    if (mainForm)
        Free(mainForm);
    if (odm)
        Free(odm);
    if (dm)
        Free(dm);
    // Runs after the frees, so anything their destructors leave for this step is still in time.
    WriteSettingsKeptForProgramEnd();
    return rc;
}

} // namespace kv
