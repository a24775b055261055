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
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // task texts and exchange files create their objects by stored class name
    kv::RegisterProgramClasses();
    // passwords from the environment or standard input, and out of the process list
    args = kv::ResolvePasswords(args);
    kv::HidePasswordsInArgv(argc, argv);
    kv::SetProgramArguments(args);
    const kv::TCommandLine &line = kv::ProgramCommandLine();
    if (line.Help || line.Batch) {
        QCoreApplication app(argc, argv);
        return kv::RunCommandLine(line);
    }
    QApplication app(argc, argv);
    kv::InstallQtTranslations();
    return kv::RunInteractive();
}
