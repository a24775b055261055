// Bolvanta: the weighing station.
#include "weighing/MainForm.h"

#include "platform/ui/QtTranslations.h"

#include <QApplication>
#include <cstring>

int main(int argc, char **argv)
{
    // the help needs no display
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            QCoreApplication core(argc, argv);
            QCommandLineParser parser;
            wgt::AddBolvantaOptions(parser);
            parser.process(core); // prints the help and ends
        }
    QApplication app(argc, argv);
    kv::InstallQtTranslations();
    return wgt::RunBolvanta(app);
}
