#include "Gallery.h"

#include "components/MonthYearBox.h"

#include <QVBoxLayout>

namespace kv {

QWidget *CreateGallery()
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("Gallery"));
    w->resize(800, 600);
    return w;
}

} // namespace kv
