// Kolvaren entry point: the command line decides between the help, the batch mode (neither needs
// a display) and the main window.
#include "app/Batch.h"
#include "components/LogonDialog.h"
#include "app/Startup.h"

#include "platform/ui/QtTranslations.h"

#include <QApplication>
#include <QCoreApplication>

int main(int argc, char **argv)
{
    kv::TakeProgramArguments(argc, argv);
    const kv::TCommandLine &line = kv::ProgramCommandLine();
    if (line.Help || line.Batch) {
        QCoreApplication app(argc, argv);
        return kv::RunCommandLine(line);
    }
    QApplication app(argc, argv);
    kv::InstallQtTranslations();
    return kv::RunInteractive();
}
