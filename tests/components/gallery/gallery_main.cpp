// The gallery of the component library as a program of its own.
#include "Gallery.h"

#include "components/ControlHelpers.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    kv::SetDialogButtonsAlign(2);
    auto *g = new kv::TGallery(nullptr);
    g->Show();
    const int rc = app.exec();
    kv::Free(g);
    return rc;
}
