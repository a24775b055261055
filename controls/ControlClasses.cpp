/*
 * Tells the object factory how to build the objects stored in a task: RegisterControlClasses gives
 * the class registry the C++ classes and binds object types to sets of hooks. The hook builders
 * turn a class and its property list into functions that place the object, pass it its ID and
 * command sink, and finish it around the reading of its stored properties. Some sets are then
 * adjusted for tool bars, pictures or on/off boxes, which has to happen before they are
 * registered. Picture lists are built once for a task and shared by the objects that name them.
 */
#include "controls/ControlClasses.h"

#include "controls/BaseChart.h"
#include "controls/TaskActions.h"
#include "controls/TaskBars.h"
#include "controls/TaskDBTree.h"
#include "controls/TaskFilters.h"
#include "controls/TaskFiltersSingle.h"
#include "components/Remembering.h"
#include "controls/TaskEditors.h"
#include "controls/TaskFilterTree.h"
#include "controls/TaskGrid.h"
#include "controls/TaskInspector.h"
#include "controls/TaskButtons.h"
#include "controls/TaskLabels.h"
#include "controls/TaskForms.h"
#include "controls/TaskPanels.h"
#include "controls/TaskPlaceholder.h"
#include "components/ControlBuilders.h"
#include "platform/ui/ImgList.h"
#include "taskmodel/IconLists.h"
#include "taskmodel/Task.h"
#include "platform/core/ClassRegistry.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/TaskObjects.h"

namespace kv {

namespace {

// A control: named, alignment none, placed on the parent (a non-windowed parent places nothing).
template <class T> void PlaceControl(QObject *object, const QString &name, TComponent *parent)
{
    // An object of another class is left as it is. A parent that is not a windowed control casts
    // to null, and SetupControl then receives no parent.
    auto *control = dynamic_cast<T *>(object);
    if (!control)
        return;
    SetupControl(control, name, dynamic_cast<TWinControl *>(parent), alNone);
}

// Builds the hooks for a visual class. The id and sink flags ask for the SetOID and SetSink hooks,
// but a hook is filled in only if the class also has a matching method; with the flag off, or the
// method missing, it stays unset.
template <class T> TObjectClassHooks ControlProtocol(const char *properties, bool id, bool sink)
{
    TObjectClassHooks p;
    p.Place = &PlaceControl<T>;
    p.Properties = QString::fromLatin1(properties);
    // the window's defaults are written into its row with this list
    p.KeepsDefaults = p.Properties.contains(QLatin1String("DefaultOptions"));
    // The requires test is made at compile time, so a class without SetOID still compiles with
    // this template and simply gets no hook.
    if constexpr (requires(T *t) { t->SetOID(0); })
        if (id)
            p.SetOID = [](QObject *o, int oid) {
                if (auto *t = dynamic_cast<T *>(o))
                    t->SetOID(oid);
            };
    // As with the ID, the sink hook needs both the method and the flag; the root, for example, is
    // registered with the ID on and the sink off.
    if constexpr (requires(T *t, TTaskEventSink s) { t->SetCommandSink(s); })
        if (sink)
            p.SetSink = [](QObject *o, const TTaskEventSink &s) {
                if (auto *t = dynamic_cast<T *>(o))
                    t->SetCommandSink(s);
            };
    return p;
}

// A non-visual object: ID and command sink.
template <class T> TObjectClassHooks ObjectProtocol(const char *properties)
{
    // No Place hook is set, since such an object has no position. SetOID is taken without a test,
    // so a class used here must have that method or the build fails; the sink remains optional.
    TObjectClassHooks p;
    p.Properties = QString::fromLatin1(properties);
    p.SetOID = [](QObject *o, int oid) {
        if (auto *t = qobject_cast<T *>(o))
            t->SetOID(oid);
    };
    if constexpr (requires(T *t, TTaskEventSink s) { t->SetCommandSink(s); })
        p.SetSink = [](QObject *o, const TTaskEventSink &sink) {
            if (auto *t = qobject_cast<T *>(o))
                t->SetCommandSink(sink);
        };
    return p;
}

// An action shows as a button of the tool bar or status bar it stands under.
void PlaceAction(QObject *object, const TTaskCollectionObject &row, TComponent *parent, TTask *)
{
    // Runs as the AfterRead hook, so the action already has its caption, picture index and
    // shortcut when a button is attached to it.
    auto *action = qobject_cast<TTaskAction *>(object);
    if (!action)
        return;
    auto *taskRow = const_cast<TTaskCollectionObject *>(&row);
    if (auto *bar = dynamic_cast<TTaskToolBar *>(parent)) {
        // The button gets the action's owner as its own owner. The two links go opposite ways: the
        // button runs the action, and the action knows the control that shows it.
        TToolButton *b = bar->CreateButton(action->Owner(), taskRow, tbsButton);
        b->SetAction(action);
        action->SetControl(b);
    } else if (auto *status = dynamic_cast<TTaskStatusBar *>(parent)) {
        TTaskStatusButton *b = status->AddButton(action->Owner(), taskRow, tbsButton);
        b->SetAction(action);
        action->SetControl(b);
    }
}

// A filter: named; on a tool bar it joins the bar's objects (the bar parents it when it arranges them),
// elsewhere it is placed on the parent.
template <class T> TObjectClassHooks FilterProtocol(const char *properties)
{
    TObjectClassHooks p = ControlProtocol<T>(properties, true, true);
    p.Place = [](QObject *o, const QString &name, TComponent *parent) {
        auto *control = dynamic_cast<T *>(o);
        if (!control)
            return;
        // On a tool bar the filter is only named at this stage; AfterRead adds it to the bar once
        // its properties are known.
        if (dynamic_cast<TTaskToolBar *>(parent))
            control->SetName(name);
        else
            SetupControl(control, name, dynamic_cast<TWinControl *>(parent), alNone);
    };
    p.AfterRead = [](QObject *o, const TTaskCollectionObject &row, TComponent *parent, TTask *) {
        if (auto *bar = dynamic_cast<TTaskToolBar *>(parent))
            bar->AddObject(const_cast<TTaskCollectionObject *>(&row), o);
    };
    return p;
}

// Off a tool bar a date or month-year filter gets its on/off box in front of it, where it stood.
template <class T> void AddOnOffBox(TObjectClassHooks &p)
{
    // Replaces the AfterRead set by FilterProtocol, which is why the tool bar case is repeated
    // here; without it the filter would not join the bar. Call it after FilterProtocol.
    p.AfterRead = [](QObject *o, const TTaskCollectionObject &row, TComponent *parent, TTask *) {
        auto *filter = dynamic_cast<T *>(o);
        if (!filter)
            return;
        if (auto *bar = dynamic_cast<TTaskToolBar *>(parent)) {
            bar->AddObject(const_cast<TTaskCollectionObject *>(&row), o);
            return;
        }
        // built without a parent (only to read what it holds) it shows nowhere, and a box there would belong to
        // nobody
        if (!filter->VisibleCheckBox() || !parent)
            return;
        auto *box = new TMCheckBox(parent);
        // A filter named Date1 gets a box named Date1_CheckBox; this relies on Place having named
        // the filter already.
        SetupControl(box, filter->Name() + QStringLiteral("_CheckBox"), dynamic_cast<TWinControl *>(parent), alNone);
        // The box takes the filter's old place before the filter moves. A filter at left 100 and
        // 120 wide gives a box at 100, 15 wide, and then stands at 115 with a width of 105, so the
        // right edge stays at 220.
        box->SetBounds(filter->Left(), filter->Top(), 15, filter->Height());
        filter->SetFilterCheckBox(box);
        filter->SetBounds(filter->Left() + 15, filter->Top(), filter->Width() - 15, filter->Height());
    };
}

// Controls that show pictures take the list their ImageListID names once their properties are read,
// after whatever the class itself does then.
template <class T> void AssignTaskImages(TObjectClassHooks &p)
{
    // Captures a copy of the hook set so far and runs it first, so this must be called after that
    // hook is assigned. A hook assigned afterwards would replace the wrapper and the pictures
    // would not be set.
    p.AfterRead = [after = p.AfterRead](QObject *o, const TTaskCollectionObject &row, TComponent *parent,
                                        TTask *task) {
        if (after)
            after(o, row, parent, task);
        // The ID is readable only now: ImageListID is one of the stored properties, so asking
        // earlier would give the value the class starts with.
        if (auto *t = dynamic_cast<T *>(o))
            t->SetImages(TaskImageList(task, t->ImageListID()));
    };
}

QObject *MakePlaceholder(int type, TComponent *owner, TComponent *parent, const QString &name)
{
    // The type number serves only to find the class name the placeholder carries; which kind of
    // placeholder is made depends on the parent.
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

TCustomImageList *TaskImageList(TTask *task, int id)
{
    // A missing task, an ID of 0 and an ID the task does not define have the same result: the
    // shared list from GetImageList(16).
    const TImageListItem *item = task && id ? task->Options()->ImageListItems()->FindByID(id) : nullptr;
    if (!item)
        return GetImageList(16);
    // The list is cached under its name among the task's components: ID 7 gives TaskImageList_7.
    // The first call builds it and later calls return the same object, so controls with the same
    // ID share one list.
    const QString name = QStringLiteral("TaskImageList_%1").arg(id);
    if (auto *made = dynamic_cast<TCustomImageList *>(task->FindComponent(name)))
        return made;
    const TIconImages &icons = item->Images();
    // The task owns the list, so controls that show it must not free it.
    auto *list = new TImageList(task, icons.Width);
    list->SetHeight(icons.Height);
    list->SetName(name);
    // an icon that cannot be decoded keeps its position as an empty picture
    for (const QImage &image : icons.Images) {
        // Pictures are chosen by index. If the second of three icons is unreadable, the empty
        // picture keeps the third at index 2; skipping it would shift later icons down by one.
        if (image.isNull()) {
            QPixmap empty(icons.Width, icons.Height);
            empty.fill(Qt::transparent);
            list->Add(empty);
        } else {
            list->Add(QPixmap::fromImage(image));
        }
    }
    return list;
}

void RegisterControlClasses()
{
    // The two kinds of call do different work: RegisterClass makes a class known to the class
    // registry, while RegisterObjectClass ties an object type to the hooks used when a task's
    // object is built.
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

    // In the ControlProtocol calls the first flag asks for the ID hook and the second for the
    // command sink hook; the root takes an ID but no sink.
    RegisterObjectClass(obtRoot, ControlProtocol<TTaskRoot>("Width;Height;Events;Color;Font", true, false));
    // DefaultOptions at the end of the list is what turns KeepsDefaults on for the form; taking
    // the name out would also change that flag.
    RegisterObjectClass(
        obtForm, ControlProtocol<TTaskForm>("Top;Left;Width;Height;Align;Constraints;SaveIni;BorderStyle;Caption;"
                                            "Location;Events;Color;Font;MovingTypes;DefaultOptions",
                                            true, true));
    RegisterObjectClass(obtModule, ControlProtocol<TTaskModule>("Events", true, true));
    RegisterObjectClass(obtContainer, ControlProtocol<TTaskContainer>("????", true, false));
    RegisterObjectClass(obtGroup, ControlProtocol<TTaskGroup>("????", false, false));
    RegisterObjectClass(obtFrame, ControlProtocol<TTaskFrame>("????", false, false));
    // Both flags are off: a panel gets no ID and no sink hook, even if its class has the methods.
    RegisterObjectClass(
        obtPanel, ControlProtocol<TTaskPanel>("Top;Left;Width;Height;Align;Anchors;Constraints;Caption;BevelEdges;"
                                              "BevelInner;BevelKind;BevelOuter;BevelWidth;BorderStyle;BorderWidth;"
                                              "Color;TabOrder;TabStop;Enabled;Visible;Font;ParentBackground;"
                                              "ParentColor;ParentFont;ParentCtl3D;MovingTypes",
                                              false, false));
    RegisterObjectClass(
        obtSizePanel,
        ControlProtocol<TTaskSizePanel>("Top;Left;Width;Height;Align;Anchors;Constraints;Enabled;Visible;LockBar;"
                                        "RealTimeDrag;SizeBarStyle;SizeBarWidth;HotSpotVisible;HotSpotSizePercent;"
                                        "HotSpotHighlight;Color;Font;TabOrder;TabStop;MovingTypes;SaveIni;"
                                        "ParentColor;ParentFont;DefaultOptions",
                                        true, false));
    RegisterObjectClass(
        obtLabel, ControlProtocol<TTaskLabel>("Top;Left;Width;Height;Align;Constraints;Caption;AutoSize;Transparent;"
                                              "Alignment;Layout;Color;Font;Visible;Anchors;ParentColor;ParentFont;"
                                              "WordWrap",
                                              false, false));
    RegisterObjectClass(
        obtLabel3D,
        ControlProtocol<TTaskLabel3D>("Top;Left;Width;Height;Align;Anchors;Constraints;Caption;AutoSize;Transparent;"
                                      "Angle;Style;Color;Font;ParentColor;ParentFont;Effect3D;GradientColor;Visible",
                                      false, false));
    RegisterObjectClass(
        obtGroupBox,
        ControlProtocol<TTaskGroupBox>("Top;Left;Width;Height;Align;Anchors;Constraints;Caption;Color;Font;Enabled;"
                                       "TabOrder;TabStop;Visible;Ctl3D;ParentBackground;ParentColor;ParentFont;"
                                       "ParentCtl3D",
                                       false, false));
    RegisterObjectClass(obtBevel, ControlProtocol<TTaskBevel>("Top;Left;Width;Height;Align;Anchors;Constraints;"
                                                                    "Stype;Shape;Style;Enabled;Visible",
                                                                    false, false));
    RegisterClass<TTaskButton>();
    RegisterClass<TTaskSpeedButton>();
    // The hooks are held in a variable because AssignTaskImages has to change them before they are
    // registered.
    TObjectClassHooks button = ControlProtocol<TTaskButton>("Top;Left;Width;Height;Align;TabOrder;TabStop;Visible;Caption;Hint;"
                                                "ShortCut;Running;ImageIndex;ImageAlignment;Events;Font;Hint;ShowHint;"
                                                "ImageListID;ParentFont",
                                                true, true);
    AssignTaskImages<TTaskButton>(button);
    RegisterObjectClass(obtButton, button);
    TObjectClassHooks speedButton = ControlProtocol<TTaskSpeedButton>("Top;Left;Width;Height;Align;Color;Visible;Caption;Hint;ShortCut;Running;"
                                          "DisplayMode;Flat;ImageIndex;Events;Font;Hint;ShowHint;DropdownArrow;"
                                          "DropdownCombo;GradientColor;Layout;Alignment;ParentColor;ParentFont;"
                                          "Transparent;ImageListID",
                                          true, true);
    AssignTaskImages<TTaskSpeedButton>(speedButton);
    RegisterObjectClass(obtSpeedButton, speedButton);
    RegisterObjectClass(
        obtDBGrid,
        ControlProtocol<TTaskDBGrid>(
            "Top;Left;Width;Height;Align;Anchors;Constraints;AutoFitColWidths;BorderStyle;Color;Flat;Font;FooterColor;"
            "Gradient;FooterFont;FrozenColor;FrozenCols;Hint;IndicatorColor;ReadOnly;TitleFont;UseMultiTitle;Options;"
            "OptionsEh;ColumnDefValues;DataSet;ListFields;ShowHint;STFilter;IndicatorCenterColor;AllowedOperations;"
            "IndicatorMenuTypes;RowPanel;RowSizingAllowed;DefaultOptions;AllowedSelections;EditButtonsShowOptions;"
            "FooterItems;TabStop;TabOrder;Ctl3D;ColorReadOnly;ParentColor;ParentFont;ParentCtl3D;Events;DataSetID;"
            "Enabled;Visible;PopupMenuID",
            true, false));
    RegisterObjectClass(
        obtDBInspector,
        ControlProtocol<TTaskDBInspector>(
            "Top;Left;Width;Height;Align;Anchors;Constraints;Events;DataSetID;BaseItems;BorderStyle;CaptionColor;"
            "CaptionFont;Color;DataColumns;Gradient;Flat;Font;IndicatorRow;ItemDefValues;Options;ReadOnly;"
            "TreeLineColor;ShowHint;DefaultOptions;TabStop;TabOrder;Ctl3D;ColorReadOnly;ParentColor;ParentFont;"
            "ParentCtl3D;Enabled;Visible;PopupMenuID",
            true, false));
    // Unlike the grid and the inspector, the tree does not list DefaultOptions, so KeepsDefaults
    // is off for it.
    TObjectClassHooks tree = ControlProtocol<TTaskDBTreeView>(
        "Top;Left;Width;Height;Align;Anchors;Constraints;Events;DataSetID;KeyField;ParentField;ImageIndexField;"
        "ListField;DisplayField;ImageListID;AutoExpand;AutoFullExpand;Color;ShowButtons;ShowLines;ShowNodeHint;ShowRoot;"
        "SortType;RowSelect;SelectedIndexField;SelectedIndex;TabStop;TabOrder;ToolTips;Options;SeparatedSt;PopupMenuID",
        true, false);
    AssignTaskImages<TTaskDBTreeView>(tree);
    RegisterObjectClass(obtDBTreeView, tree);
    TObjectClassHooks action = ObjectProtocol<TTaskAction>("Caption;Hint;ShortCut;ImageIndex;Events;Running");
    // ObjectProtocol leaves an action without a Place hook; its visible part is the button
    // PlaceAction makes, and under a parent other than a tool bar or status bar no button is made.
    action.AfterRead = &PlaceAction;
    RegisterObjectClass(obtAction, action);
    RegisterObjectClass(obtTimer, ObjectProtocol<TTaskTimer>("Interval;Events"));
    TObjectClassHooks popup = ObjectProtocol<TTaskPopupMenu>("MenuAnimation;TrackButton;ObjectID;ImageListID");
    // The menu is registered as a non-visual object, yet the picture wrapper works for it too, as
    // the template only asks for SetImages and ImageListID.
    AssignTaskImages<TTaskPopupMenu>(popup);
    RegisterObjectClass(obtPopupMenu, popup);
    TObjectClassHooks toolBar = ControlProtocol<TTaskToolBar>(
        "Top;Left;Width;Height;Align;Color;TabOrder;TabStop;Visible;EdgeBorders;AutoSize;ShowCaptions;List;Font;"
        "ImageListID",
        false, false);
    // named and parented, keeping the top alignment it is made with: its text leaves alTop out
    toolBar.Place = [](QObject *o, const QString &name, TComponent *parent) {
        // Replaces the Place hook from ControlProtocol, which passes alNone and would undo the
        // bar's own alignment.
        if (auto *bar = dynamic_cast<TTaskToolBar *>(o)) {
            bar->SetName(name);
            bar->SetParent(dynamic_cast<TWinControl *>(parent));
        }
    };
    AssignTaskImages<TTaskToolBar>(toolBar);
    RegisterObjectClass(obtToolBar, toolBar);
    // Built by hand and not through a protocol function, so a separator has no ID or sink hook.
    TObjectClassHooks separator;
    separator.Properties = QStringLiteral("Width");
    // Named only: the tool bar takes it in its list and places it when it arranges.
    separator.Place = [](QObject *o, const QString &name, TComponent *) {
        if (auto *c = AsComponent(o))
            c->SetName(name);
    };
    // The cast accepts a tool bar and refuses other parents, including a null one.
    separator.AcceptsParent = [](TComponent *parent) { return dynamic_cast<TTaskToolBar *>(parent) != nullptr; };
    separator.AfterRead = [](QObject *o, const TTaskCollectionObject &row, TComponent *parent, TTask *) {
        // Joins the bar after Width is read, so the bar can use it when it arranges its objects.
        if (auto *bar = dynamic_cast<TTaskToolBar *>(parent))
            bar->AddObject(const_cast<TTaskCollectionObject *>(&row), o);
    };
    RegisterObjectClass(obtToolSeparator, separator);
    TObjectClassHooks pages = ControlProtocol<TTaskPageControl>(
        "Top;Left;Width;Height;Align;Anchors;Constraints;AlignTab;Hint;ShowHint;BoldCurrentTab;Color;FlatColor;Font;"
        "TabColors;HotTrack;HotTrackColor;HotTrackColorType;HotTrackColorSource;HotTrackStyle;ShowCardFrame;"
        "ImageAlignment;ImageAlignmentVertical;ImageMargin;ImagePosition;ShowFullFrame;ShowMenuButton;UseGradients;"
        "TabHints;Transparent;TabOrientation;TabSequence;TabStyle;TabHeight;TabWidth;TextAlignment;TextColors;"
        "TextAlignmentVertical;TextOrientation;UseColoredTabs;TabStop;TabOrder;ImageListID;ParentColor;ParentFont;"
        "ParentCtl3D",
        true, false);
    AssignTaskImages<TTaskPageControl>(pages);
    RegisterObjectClass(obtPageControl, pages);
    TObjectClassHooks sheet =
        ControlProtocol<TTaskTabSheet>("Hint;ShowHint;Caption;Color;Font;ImageIndex;TabVisible;Events", true, true);
    // The row's caption is a starting value; a Caption among the stored properties is read later
    // and replaces it.
    sheet.BeforeRead = [](QObject *o, const TTaskCollectionObject &row) {
        if (auto *s = qobject_cast<TTaskTabSheet *>(o))
            s->SetCaption(row.Caption());
    };
    sheet.AfterRead = [](QObject *o, const TTaskCollectionObject &, TComponent *parent, TTask *) {
        auto *s = qobject_cast<TTaskTabSheet *>(o);
        // The sheet joins the page control after its properties are read, so its caption and
        // TabVisible are set by then. A parent of another class leaves it without a page control.
        if (auto *pages = dynamic_cast<TPageControl *>(parent); s && pages)
            s->SetPageControl(pages);
    };
    RegisterObjectClass(obtTabPage, sheet);
    TObjectClassHooks status = ControlProtocol<TTaskStatusBar>("Align;ImageListID", false, false);
    // named and parented, keeping the bottom alignment it is made with
    status.Place = [](QObject *o, const QString &name, TComponent *parent) {
        if (auto *bar = dynamic_cast<TTaskStatusBar *>(o)) {
            bar->SetName(name);
            bar->SetParent(dynamic_cast<TWinControl *>(parent));
        }
    };
    // the shared pictures first, so that buttons read with the bar get their size from them
    status.BeforeRead = [](QObject *o, const TTaskCollectionObject &) {
        if (auto *bar = dynamic_cast<TTaskStatusBar *>(o))
            bar->SetImages(GetImageList(16));
    };
    // After the properties are read this replaces the shared pictures with the task's own list;
    // with an ImageListID of 0, TaskImageList returns the shared list of 16 again.
    AssignTaskImages<TTaskStatusBar>(status);
    RegisterObjectClass(obtStatusBar, status);
    // This and the data-bound controls that follow, down to the web browser, store DataField and
    // DataSetID, ask for the ID hook and take no sink.
    RegisterObjectClass(obtDBImage,
                        ControlProtocol<TTaskDBImage>("Top;Left;Width;Height;Align;Anchors;Constraints;DataField;"
                                                      "DataSetID;EditPanel;Proportional;Stretch;Center",
                                                      true, false));
    RegisterObjectClass(obtDBEdit, ControlProtocol<TTaskDBEdit>(
        "Top;Left;Width;Height;Align;Anchors;Constraints;Color;Flat;Font;DataField;DataSetID;BorderStyle;Ctl3D;"
        "TabStop;TabOrder;EnterAsTab;ParentColor;ParentFont;ParentCtl3D;MRUList",
        true, false));
    // The same list as for obtDBEdit, with WordWrap and ScrollBars added.
    RegisterObjectClass(obtDBMemo, ControlProtocol<TTaskDBMemo>(
        "Top;Left;Width;Height;Align;Anchors;Constraints;Color;Flat;Font;DataField;DataSetID;BorderStyle;Ctl3D;"
        "TabStop;TabOrder;EnterAsTab;ParentColor;ParentFont;ParentCtl3D;MRUList;WordWrap;ScrollBars",
        true, false));
    RegisterObjectClass(obtDBDateTime, ControlProtocol<TTaskDBDateTime>(
        "Top;Left;Width;Height;Align;Anchors;Constraints;Color;Flat;Font;DataField;DataSetID;BorderStyle;Ctl3D;"
        "TabStop;TabOrder;EnterAsTab;ParentColor;ParentFont;ParentCtl3D;MRUList",
        true, false));
    RegisterObjectClass(obtDBNumber, ControlProtocol<TTaskDBNumber>(
        "Top;Left;Width;Height;Align;Anchors;Constraints;Color;Flat;Font;DataField;DataSetID;BorderStyle;Ctl3D;"
        "TabStop;TabOrder;EnterAsTab;ParentColor;ParentFont;ParentCtl3D;MRUList",
        true, false));
    RegisterObjectClass(obtDBLookup, ControlProtocol<TTaskDBLookup>(
        "Top;Left;Width;Height;Align;Anchors;Constraints;Color;Flat;Font;DataField;DataSetID;BorderStyle;Ctl3D;"
        "TabStop;TabOrder;EnterAsTab;ParentColor;ParentFont;ParentCtl3D",
        true, false));
    // Drops BorderStyle and MRUList from the list of obtDBEdit and adds Alignment and Caption.
    RegisterObjectClass(obtDBCheckBox,
                        ControlProtocol<TTaskDBCheckBox>("Top;Left;Width;Height;Align;Anchors;Constraints;Color;Flat;"
                                                         "Font;DataField;DataSetID;Ctl3D;Alignment;Caption;TabStop;"
                                                         "TabOrder;EnterAsTab;ParentColor;ParentFont;ParentCtl3D",
                                                         true, false));
    RegisterObjectClass(obtDBWebBrowser,
                        ControlProtocol<TTaskDBWebBrowser>("Top;Left;Width;Height;Align;Anchors;Constraints;DataField;"
                                                           "DataSetID;BorderStyle;ScrollBars;TabStop;TabOrder;"
                                                           "HtOptions;QuirksMode;EditPanel",
                                                           true, false));
    RegisterObjectClass(obtEdit, ControlProtocol<TTaskEdit>("Top;Left;Width;Height;Constraints;Color;Flat;Font;"
                                                            "BorderStyle;Ctl3D;PasswordChar;CharCase;TabStop;TabOrder;"
                                                            "EnterAsTab;ParentColor;ParentFont;ParentCtl3D;MRUList;Type;"
                                                            "EnterAsTab;ReadOnly;Enabled;Visible",
                                                            true, false));
    RegisterClass<TTaskFilterComboBox>();
    // FilterProtocol asks for both the ID and the sink and adds the tool bar handling; the filters
    // below use it too, apart from the filter tree.
    RegisterObjectClass(
        obtFilterComboBox,
        FilterProtocol<TTaskFilterComboBox>("Top;Left;Width;Height;Constraints;EnterAsTab;Type;CharUpperFirst;"
                                            "DropDownCount;Caption;CustomSQLText;DefaultSQLText;VisibleEmptyValue;"
                                            "DicNum;NameType;SortType;SearchAfterChange;Events;TabOrder;TabStop;"
                                            "DefaultOptions"));
    RegisterClass<TTaskFilterDateTime>();
    RegisterClass<TTaskFilterMonthYear>();
    RegisterClass<TTaskFilterCheckBox>();
    RegisterClass<TTaskFilterEdit>();
    TObjectClassHooks date =
        FilterProtocol<TTaskFilterDateTime>("Top;Left;Width;Height;Constraints;EnterAsTab;Type;Caption;VisibleCheckBox;"
                                            "EditFormat;DefaultSQLText;SearchAfterChange;Events;TabOrder;TabStop;"
                                            "DefaultOptions");
    // Depends on VisibleCheckBox, which is in the list and so is read before the hook runs. Must
    // come before the registration, which takes the finished hooks.
    AddOnOffBox<TTaskFilterDateTime>(date);
    RegisterObjectClass(obtFilterDateTime, date);
    // Width is not among the stored properties here, so an on/off box takes its 15 from the width
    // the control already has.
    TObjectClassHooks monthYear =
        FilterProtocol<TTaskFilterMonthYear>("Top;Left;Height;EnterAsTab;Caption;VisibleCheckBox;DefaultSQLText;"
                                             "SearchAfterChange;WhatDay;VisibleDay;Events;TabOrder;TabStop");
    AddOnOffBox<TTaskFilterMonthYear>(monthYear);
    RegisterObjectClass(obtFilterMonthYear, monthYear);
    RegisterObjectClass(
        obtFilterCheckBox,
        FilterProtocol<TTaskFilterCheckBox>("Top;Left;Width;Height;Constraints;EnterAsTab;Caption;DefaultSQLText;"
                                            "DefaultSQLText;SearchAfterChange;Events;TabOrder;TabStop"));
    // DefaultOptions is listed here and for the combo box and date filters, but not for the
    // month-year and check box filters, so KeepsDefaults differs among them.
    RegisterObjectClass(
        obtFilterEdit,
        FilterProtocol<TTaskFilterEdit>("Top;Left;Width;Height;Constraints;EnterAsTab;Type;CharUpperFirst;Caption;"
                                        "DefaultSQLText;SearchAfterChange;Events;TabOrder;TabStop;DefaultOptions"));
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
    RegisterClass<TTaskFilterTreeView>();
    // Uses ControlProtocol and not FilterProtocol, so on a tool bar the tree is parented directly
    // and does not join the bar's objects. It still asks for the ID and sink hooks, as the filters
    // do.
    RegisterObjectClass(
        obtFilterTreeView, ControlProtocol<TTaskFilterTreeView>("Top;Left;Width;Height;Align;Constraints;Events;Items;"
                                                                "ControlPanel;SearchAfterChange;MultiSelect;Color;Font;"
                                                                "Ctl3D;ParentColor;ParentFont;ParentCtl3D",
                                                                true, true));
}

} // namespace kv
