#include "controls/ControlClasses.h"

#include "controls/BaseChart.h"
#include "controls/TaskActions.h"
#include "controls/TaskBars.h"
#include "controls/TaskDBTree.h"
#include "controls/TaskEditors.h"
#include "controls/TaskGrid.h"
#include "controls/TaskInspector.h"
#include "controls/TaskButtons.h"
#include "controls/TaskLabels.h"
#include "controls/TaskForms.h"
#include "controls/TaskPanels.h"
#include "controls/TaskPlaceholder.h"
#include "platform/core/ClassRegistry.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/TaskObjects.h"

namespace kv {

namespace {

// A control: named, alignment none, placed on the parent (a non-windowed parent places nothing).
template <class T> void PlaceControl(QObject *object, const QString &name, TComponent *parent)
{
    auto *control = dynamic_cast<T *>(object);
    if (!control)
        return;
    SetupControl(control, name, dynamic_cast<TWinControl *>(parent), alNone);
}

template <class T> TTaskClassProtocol ControlProtocol(const char *properties, bool id, bool sink)
{
    TTaskClassProtocol p;
    p.Place = &PlaceControl<T>;
    p.Properties = QString::fromLatin1(properties);
    if constexpr (requires(T *t) { t->SetOID(0); })
        if (id)
            p.SetOID = [](QObject *o, int oid) {
                if (auto *t = dynamic_cast<T *>(o))
                    t->SetOID(oid);
            };
    if constexpr (requires(T *t, TTaskEventSink s) { t->SetCommandSink(s); })
        if (sink)
            p.SetSink = [](QObject *o, const TTaskEventSink &s) {
                if (auto *t = dynamic_cast<T *>(o))
                    t->SetCommandSink(s);
            };
    return p;
}

QObject *MakePlaceholder(int type, TComponent *owner, TComponent *parent, const QString &name)
{
    const QString cls = ObjectTypeClassName(type);
    // types made as controls keep their place on the parent; the others are plain components
    if (parent && dynamic_cast<TWinControl *>(parent)) {
        auto *p = Create<TTaskPlaceholder>(owner, cls);
        SetupControl(p, name, dynamic_cast<TWinControl *>(parent), alNone);
        return p;
    }
    auto *o = Create<TTaskPlaceholderObject>(owner, cls);
    o->SetName(name);
    return o;
}

} // namespace

void RegisterControlClasses()
{
    RegisterClass<TTaskLabel>();
    RegisterClass<TTaskLabel3D>();
    RegisterClass<TBaseGroupBox>();
    RegisterClass<TTaskGroupBox>();
    RegisterClass<TTaskBevel>();
    RegisterClass<TChart>();
    RegisterClass<TBaseChart>();
    RegisterClass<TTaskDBGrid>();
    RegisterClass<TTaskDBInspector>();
    RegisterClass<TTaskDBTreeView>();
    RegisterClass<TTaskRoot>();
    RegisterClass<TTaskForm>();
    RegisterClass<TTaskModule>();
    RegisterClass<TTaskContainer>();
    RegisterClass<TTaskGroup>();
    RegisterClass<TTaskFrame>();
    RegisterClass<TTaskPanel>();
    RegisterClass<TTaskSizePanel>();

    RegisterTaskClassProtocol(obtRoot, ControlProtocol<TTaskRoot>("Width;Height;Events;Color;Font", true, false));
    RegisterTaskClassProtocol(
        obtForm, ControlProtocol<TTaskForm>("Top;Left;Width;Height;Align;Constraints;SaveIni;BorderStyle;Caption;"
                                            "Location;Events;Color;Font;MovingTypes;DefaultOptions",
                                            true, true));
    RegisterTaskClassProtocol(obtModule, ControlProtocol<TTaskModule>("Events", true, true));
    RegisterTaskClassProtocol(obtContainer, ControlProtocol<TTaskContainer>("????", true, false));
    RegisterTaskClassProtocol(obtGroup, ControlProtocol<TTaskGroup>("????", false, false));
    RegisterTaskClassProtocol(obtFrame, ControlProtocol<TTaskFrame>("????", false, false));
    RegisterTaskClassProtocol(
        obtPanel, ControlProtocol<TTaskPanel>("Top;Left;Width;Height;Align;Anchors;Constraints;Caption;BevelEdges;"
                                              "BevelInner;BevelKind;BevelOuter;BevelWidth;BorderStyle;BorderWidth;"
                                              "Color;TabOrder;TabStop;Enabled;Visible;Font;ParentBackground;"
                                              "ParentColor;ParentFont;ParentCtl3D;MovingTypes",
                                              false, false));
    RegisterTaskClassProtocol(
        obtSizePanel,
        ControlProtocol<TTaskSizePanel>("Top;Left;Width;Height;Align;Anchors;Constraints;Enabled;Visible;LockBar;"
                                        "RealTimeDrag;SizeBarStyle;SizeBarWidth;HotSpotVisible;HotSpotSizePercent;"
                                        "HotSpotHighlight;Color;Font;TabOrder;TabStop;MovingTypes;SaveIni;"
                                        "ParentColor;ParentFont;DefaultOptions",
                                        true, false));
    RegisterTaskClassProtocol(
        obtLabel, ControlProtocol<TTaskLabel>("Top;Left;Width;Height;Align;Constraints;Caption;AutoSize;Transparent;"
                                              "Alignment;Layout;Color;Font;Visible;Anchors;ParentColor;ParentFont;"
                                              "WordWrap",
                                              false, false));
    RegisterTaskClassProtocol(
        obtLabel3D,
        ControlProtocol<TTaskLabel3D>("Top;Left;Width;Height;Align;Anchors;Constraints;Caption;AutoSize;Transparent;"
                                      "Angle;Style;Color;Font;ParentColor;ParentFont;Effect3D;GradientColor;Visible",
                                      false, false));
    RegisterTaskClassProtocol(
        obtGroupBox,
        ControlProtocol<TTaskGroupBox>("Top;Left;Width;Height;Align;Anchors;Constraints;Caption;Color;Font;Enabled;"
                                       "TabOrder;TabStop;Visible;Ctl3D;ParentBackground;ParentColor;ParentFont;"
                                       "ParentCtl3D",
                                       false, false));
    RegisterTaskClassProtocol(obtBevel, ControlProtocol<TTaskBevel>("Top;Left;Width;Height;Align;Anchors;Constraints;"
                                                                    "Stype;Shape;Style;Enabled;Visible",
                                                                    false, false));
    RegisterClass<TTaskButton>();
    RegisterClass<TTaskSpeedButton>();
    RegisterTaskClassProtocol(
        obtButton, ControlProtocol<TTaskButton>("Top;Left;Width;Height;Align;TabOrder;TabStop;Visible;Caption;Hint;"
                                                "ShortCut;Running;ImageIndex;ImageAlignment;Events;Font;Hint;ShowHint;"
                                                "ImageListID;ParentFont",
                                                true, true));
    RegisterTaskClassProtocol(
        obtSpeedButton,
        ControlProtocol<TTaskSpeedButton>("Top;Left;Width;Height;Align;Color;Visible;Caption;Hint;ShortCut;Running;"
                                          "DisplayMode;Flat;ImageIndex;Events;Font;Hint;ShowHint;DropdownArrow;"
                                          "DropdownCombo;GradientColor;Layout;Alignment;ParentColor;ParentFont;"
                                          "Transparent;ImageListID",
                                          true, true));
    // the data controls write every stored property of theirs
    RegisterTaskClassProtocol(obtDBGrid, ControlProtocol<TTaskDBGrid>("", true, false));
    RegisterTaskClassProtocol(obtDBInspector, ControlProtocol<TTaskDBInspector>("", true, false));
    RegisterTaskClassProtocol(obtDBTreeView, ControlProtocol<TTaskDBTreeView>("", true, false));
    SetTaskPlaceholderMaker(&MakePlaceholder);
    RegisterClass<TTaskAction>();
    RegisterClass<TTaskToolBar>();
    RegisterClass<TTaskToolButton>();
    RegisterClass<TTaskToolSeparator>();
    RegisterClass<TTaskPageControl>();
    RegisterClass<TTaskTabSheet>();
    RegisterClass<TTaskStatusButton>();
    RegisterClass<TTaskStatusBar>();
    RegisterClass<TTaskPopupMenu>();
    RegisterClass<TTaskTimer>();
    RegisterClass<TTaskDBImage>();
    RegisterClass<TTaskDBEdit>();
    RegisterClass<TTaskDBMemo>();
    RegisterClass<TTaskDBDateTime>();
    RegisterClass<TTaskDBNumber>();
    RegisterClass<TTaskDBCheckBox>();
    RegisterClass<TTaskDBLookup>();
    RegisterClass<TTaskDBWebBrowser>();
    RegisterClass<TTaskEdit>();
}

} // namespace kv
