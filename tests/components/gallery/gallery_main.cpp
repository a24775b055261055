// The gallery of the component library as a program of its own.
#include "Gallery.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget *w = kv::CreateGallery();
    w->show();
    const int rc = app.exec();
    delete w;
    return rc;
}
