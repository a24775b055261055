// Kolvaren entry point: the command line decides between the help and the batch mode; neither
// needs a display.
#include "app/Batch.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return kv::RunCommandLine(QCoreApplication::arguments());
}
