// Bolvanta: the weighing station.
#include "weighing/MainForm.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return wgt::RunBolvanta(app);
}
