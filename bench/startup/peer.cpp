// The start-up benchmark's peer: what a user starts instead, a bare Qt Widgets program of our own that shows a
// main window (a menu and a status bar), timed to its first paint.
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
    w.resize(1000, 700);
    w.show();
    return app.exec();
}
