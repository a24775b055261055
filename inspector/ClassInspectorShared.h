#pragma once
// What the property inspector's files (ClassInspector*.cpp) share beside its class.
#include "inspector/PropertyEditor.h"
#include "platform/core/ClassInfo.h"

#include <QString>
#include <QWidget>

namespace kv::inspector_parts {

inline int DpiShift(const QWidget *w) { return w->logicalDpiX() >= 97 ? 2 : 0; }

inline QString InstanceClass(const TMPropertyEditor *editor)
{
    return editor && editor->GetInstance() ? ClassName(editor->GetInstance()) : QString();
}

} // namespace kv::inspector_parts

namespace kv {
using inspector_parts::DpiShift;
using inspector_parts::InstanceClass;
} // namespace kv
