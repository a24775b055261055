#pragma once
// Small classes with published properties of every kind, for the core tests.
#include "platform/core/Collection.h"
#include "platform/core/Colors.h"
#include "platform/core/Component.h"
#include "platform/core/Strings.h"

#include <QVariant>
#include <QWidget>

namespace kvtest {

// A class-library stand-in: Booleans "True"/"False".
class TLibRecord : public kv::TPersistent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassLibrary", "true")
    Q_PROPERTY(bool Visible MEMBER m_visible)
    Q_PROPERTY(int Width MEMBER m_width)
public:
    using TPersistent::TPersistent;
    bool m_visible = true;
    int m_width = 10;
};

// A system class derived from it: its own Booleans "true"/"false"; stored name TDefaultOptions.
class TSysOptions : public TLibRecord {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassName", "TDefaultOptions")
    Q_PROPERTY(bool Active MEMBER m_active)
    Q_PROPERTY(int Width READ Width WRITE SetWidth) // redeclared: keeps the inherited slot
    Q_PROPERTY(int Height MEMBER m_height)
    Q_PROPERTY(int Hidden MEMBER m_hidden STORED false)
public:
    enum TAlignKind { akNone, akTop, akBottom };
    Q_ENUM(TAlignKind)
    Q_PROPERTY(TAlignKind Align MEMBER m_align)
    using TLibRecord::TLibRecord;
    int Width() const { return m_width; }
    void SetWidth(int w) { m_width = w; }
    Q_INVOKABLE bool IsHeightStored() const { return m_align == akNone; }
    bool m_active = false;
    int m_height = 5;
    int m_hidden = 0;
    TAlignKind m_align = akNone;
};

class TProbe : public kv::TNonVisualComponent {
    Q_OBJECT
public:
    using TNonVisualComponent::TNonVisualComponent;
    ~TProbe() override
    {
        if (log)
            log->append(QStringLiteral("~") + Name());
    }
    void Notification(kv::TComponent *c, kv::TOperation op) override
    {
        if (op == kv::opRemove && c == ref)
            ref = nullptr;
        if (log && op == kv::opRemove)
            log->append(Name() + QStringLiteral(" sees ") + QString::number(quintptr(c) == quintptr(watched) ? 1 : 0));
        TNonVisualComponent::Notification(c, op);
    }
    void AfterConstruction() override { afterConstruction = true; }
    void BeforeDestruction() override
    {
        if (log)
            log->append(QStringLiteral("before ") + Name());
    }
    kv::TComponent *ref = nullptr;
    kv::TComponent *watched = nullptr;
    QStringList *log = nullptr;
    bool afterConstruction = false;
};

// A widget that is also a component (owner and visual parent apart).
class TWidgetProbe : public QWidget, public kv::TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName STORED false)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(int Level MEMBER m_level)
public:
    explicit TWidgetProbe(kv::TComponent *owner) : QWidget(nullptr), TComponent(this, owner) {}
    ~TWidgetProbe() override
    {
        if (deaths)
            ++*deaths;
    }
    int m_level = 0;
    int *deaths = nullptr;
};

// Another class stored under the name of TProbe: the registry refuses it beside TProbe.
class TProbeImpostor : public kv::TNonVisualComponent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassName", "TProbe")
public:
    using TNonVisualComponent::TNonVisualComponent;
};

} // namespace kvtest
