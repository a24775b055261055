#pragma once
// What a task shows for an object whose class this build does not have yet: the control keeps the
// row's place and size and names the class it stands for; the non-visual one only holds the name.
#include "components/ControlHelpers.h"
#include "platform/ui/ControlProps.h"
#include "platform/ui/StdCtrls.h"

namespace kv {

class TTaskPlaceholder : public TCustomPanel {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassLibrary", "true")
    KV_P_Name KV_P_Align KV_P_Top KV_P_Left KV_P_Width KV_P_Height KV_P_Visible
public:
    // className: the class the row asks for.
    TTaskPlaceholder(TComponent *owner, const QString &className);
    QString StandsFor() const { return m_className; }

private:
    QString m_className;
};

class TTaskPlaceholderObject : public TNonVisualComponent {
    Q_OBJECT
public:
    TTaskPlaceholderObject(TComponent *owner, const QString &className);
    QString StandsFor() const { return m_className; }

private:
    QString m_className;
};

} // namespace kv
