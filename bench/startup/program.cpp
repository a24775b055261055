// The program as main.cpp starts it for the main window (same libraries, same steps), timed by the start-up
// benchmark to the first paint of its main window logged on to its session.
#include "FirstPaint.h"
#include "app/MainForm.h"
#include "app/SessionTabs.h"
#include "app/Startup.h"
#include "components/LogonDialog.h"
#include "platform/db/DbSession.h"
#include "platform/ui/QtTranslations.h"

#include <QApplication>

namespace {

QWidget *Window()
{
    kv::TTaskMainForm *w = kv::MainWindow();
    return w ? w->Widget() : nullptr;
}

// The main window is shown and its first tab's session is connected.
bool LoggedOn()
{
    kv::TTaskMainForm *w = kv::MainWindow();
    if (!w || !w->Widget()->isVisible())
        return false;
    auto *tabs = w->Widget()->findChild<kv::TTaskLoadToolBar *>();
    if (!tabs || tabs->TabCount() == 0)
        return false;
    kv::TSessionWorkspace *ws = tabs->Workspace(tabs->TabSessionIndex(0));
    return ws && ws->Session() && ws->Session()->Connected();
}

} // namespace

int main(int argc, char **argv)
{
    kv::TakeProgramArguments(argc, argv);
    QApplication app(argc, argv);
    kv::InstallQtTranslations();
    kvbench::TFirstPaint probe(Window, LoggedOn);
    return kv::RunInteractive();
}
