#pragma once
// Readable failure output for Qt geometry values.
#include "platform/ui/Controls.h"
#include <QRect>
#include <QString>
#include <ostream>
#include "tests/common/QtPrinters.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect &r, std::ostream *os)
{
    *os << "QRect(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}
inline void PrintTo(const QSize &s, std::ostream *os) { *os << s.width() << "x" << s.height(); }
QT_END_NAMESPACE

// Name, alignment, then parent: the order in which windows built in code place their controls.
template <class T> T *Place(T *control, const QString &name, kv::TWinControl *parent, kv::TAlign align)
{
    control->SetName(name);
    control->SetAlign(align);
    control->SetParent(parent);
    return control;
}
