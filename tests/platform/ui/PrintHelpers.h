#pragma once
// Controls placed in the order the windows built in code place them (Qt values print readably in every test).
#include "platform/ui/Controls.h"
#include <QRect>
#include <QString>
#include <ostream>
#include "tests/common/QtPrinters.h"

// Name, alignment, then parent: the order in which windows built in code place their controls.
template <class T> T *Place(T *control, const QString &name, kv::TWinControl *parent, kv::TAlign align)
{
    control->SetName(name);
    control->SetAlign(align);
    control->SetParent(parent);
    return control;
}
