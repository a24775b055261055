// The start-up benchmark's peer: what a user starts instead, a bare Qt Widgets program of our own that shows a
// main window (a menu and a status bar) of the program's first size (1200 × 750: as many pixels to clear, paint and
// send), timed to its first paint.
#include "FirstPaint.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    kvbench::TFirstPaint probe([&w]() -> QWidget * { return &w; }, [] { return true; });
    w.menuBar()->addMenu(QStringLiteral("Файл"));
    w.statusBar()->showMessage(QStringLiteral("Готово"));
    w.resize(1200, 750);
    w.show();
    return app.exec();
}
