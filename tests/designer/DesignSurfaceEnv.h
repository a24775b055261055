#pragma once
// The design surface's tests: every class registered as the program registers it below the designer, a
// private settings folder, a shown window holding a real design frame, task rows made in the test and
// the live objects built from them on the surface as the designer builds them; the mouse and the keys
// of the user sent to the surface.
#include "../inspector/InspectorEnv.h"

#include "components/ControlHelpers.h"
#include "designer/DesignFrame.h"
#include "platform/ui/Forms.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <map>

namespace kvtest {

using namespace kv;

// The user's mouse and keys on a widget.
inline void SendMouse(QWidget *w, QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers mods = {})
{
    const Qt::MouseButton button =
        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

// Presses at one point, moves there in steps and lets go, as a drag of the mouse does.
inline void DragMouse(QWidget *w, const QPoint &from, const QPoint &to, Qt::KeyboardModifiers mods = {})
{
    SendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, mods);
    for (int i = 1; i <= 4; ++i)
        SendMouse(w, QEvent::MouseMove, from + (to - from) * i / 4, Qt::LeftButton, mods);
    SendMouse(w, QEvent::MouseButtonRelease, to, Qt::NoButton, mods);
}

inline void ClickMouse(QWidget *w, const QPoint &at, Qt::KeyboardModifiers mods = {})
{
    SendMouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, mods);
    SendMouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton, mods);
}

class DesignSurfaceTest : public kv::test::SettingsSandbox {
protected:
    void SetUp() override
    {
        kv::test::SettingsSandbox::SetUp();
        RegisterInspectedClasses();
        Window = Create<TForm>(nullptr);
        Window->SetName(QStringLiteral("SurfaceWindow"));
        Window->SetBounds(20, 20, 900, 700);
        Frame = SetupControl(Create<TDesignFrame>(Window), QStringLiteral("DesignFrame"), Window, alClient);
        Task = Create<TTask>(nullptr);
        Frame->Task = Task;
    }
    void TearDown() override
    {
        Free(Window);
        Free(Task);
        kv::test::SettingsSandbox::TearDown();
    }
    TTaskCollectionObject *AddRow(int id, int parent, TObjectType type, const QString &caption)
    {
        TTaskCollectionObject *row = Task->Objects()->Add();
        row->SetID(id);
        row->SetFK_ID(parent);
        row->SetType(type);
        row->SetCaption(caption);
        return row;
    }
    // The root and the objects under it on the surface, as the designer builds them (containers and
    // what stands under them are not shown).
    void Build(int rootId)
    {
        Root = Frame->CreateObject(Task->Objects()->FindByID(rootId));
        ASSERT_NE(Root, nullptr);
        Live[rootId] = Root->Widget();
        BuildChildren(Root, rootId);
        Frame->Activate(Root);
        Window->Show();
        QApplication::processEvents();
    }
    void BuildChildren(TComponent *parent, int parentId)
    {
        for (TTaskCollectionObject *row : Task->Objects()->Tree().Children.value(parentId)) {
            if (row->TypeCode() == obtContainer)
                continue;
            QObject *o = CreateTaskObject(Root, parent, row, TTaskEventSink(), Task);
            if (!o)
                continue;
            Live[row->ID()] = o;
            TComponent *under = parent;
            if (auto *w = dynamic_cast<TWinControl *>(AsComponent(o))) {
                PlaceAfterSiblings(parent, w);
                under = w;
            }
            BuildChildren(under, row->ID());
        }
    }
    TControl *Ctl(int id) { return dynamic_cast<TControl *>(AsComponent(Live.at(id).data())); }
    QWidget *Overlay() { return Frame->Designer->Overlay(); }
    // Where a component stands on the surface, in the overlay's coordinates.
    QRect At(int id) { return Frame->Designer->ComponentRect(Live.at(id).data()); }

    TForm *Window = nullptr;
    TDesignFrame *Frame = nullptr;
    TTask *Task = nullptr;
    TWinControl *Root = nullptr;
    std::map<int, QPointer<QObject>> Live;
};

} // namespace kvtest
