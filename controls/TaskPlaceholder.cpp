#include "controls/TaskPlaceholder.h"

#include "platform/ui/Graphics.h"

namespace kv {

TTaskPlaceholder::TTaskPlaceholder(TComponent *owner, const QString &className)
    : TCustomPanel(owner), m_className(className)
{
    SetBevelOuter(bvLowered);
    SetCaption(QStringLiteral("<%1>").arg(className));
    Font()->SetColor(clGray);
}

TTaskPlaceholderObject::TTaskPlaceholderObject(TComponent *owner, const QString &className)
    : TNonVisualComponent(owner), m_className(className)
{
}

} // namespace kv
