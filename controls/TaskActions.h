#pragma once
// The command and navigation objects of a task: actions that fire the task's events, the tool bar that
// lays out buttons, separators and filters in the order of the task's objects, and page controls whose
// sheets fire events when shown, hidden or activated by a function.
#include "components/Remembering.h"
#include "components/ToolBar.h"
#include "controls/TaskGeometry.h"
#include "controls/TaskObjectIds.h"
#include "controls/TaskPageLook.h"
#include "platform/ui/ActnList.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/TaskEvents.h"
#include "taskmodel/TaskInterfaces.h"

#include <QList>
#include <QPointer>

namespace kv {

class TTaskCollectionObject;
class TMCheckBox;

// Runs only through its events; a second run while the first still goes does nothing.
class TTaskAction : public TAction, public TTaskObjectID, public ITaskObject, public ITaskHandlers {
    Q_OBJECT
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
    Q_PROPERTY(kv::TTaskRunning *Running READ Running)
public:
    QStringList UnsetHandlers() const override
    {
        return UnsetOf({{"OnUpdate", bool(OnUpdate)}, {"RunEnabled", bool(Running()->RunEnabled()->OnGetValue())}});
    }
    explicit TTaskAction(TComponent *owner = nullptr);
    ~TTaskAction() override;

    Q_INVOKABLE bool IsShortCutStored() const { return ShortCut() != 0; }
    Q_INVOKABLE bool IsHintStored() const { return !Hint().isEmpty(); }
    Q_INVOKABLE bool IsImageIndexStored() const { return ImageIndex() != -1; }

    void SetOID(int oid);
    TTaskEvents *Events() const { return m_events; }
    TTaskRunning *Running() const { return m_running; }
    // The tool button or status button that shows the action (set by the object factory).
    QObject *Control() const { return m_control; }
    void SetControl(QObject *control) { m_control = control; }
    void SetCommandSink(TTaskEventSink sink) { m_sink = std::move(sink); }
    bool Busy() const { return m_busy; }

    // etBeforeExecute (may cancel), the action's own handling, etExecute.
    bool Execute() override;
    // "Execute" on an enabled action; false from Execute sets cancel.
    void CallFunction(const QString &function, bool &cancel) override;

private:
    QPointer<QObject> m_control;
    TTaskEvents *m_events;
    TTaskRunning *m_running;
    TTaskEventSink m_sink;
    bool m_busy = false;
};

class TTaskToolButton : public TToolButton {
    Q_OBJECT
public:
    explicit TTaskToolButton(TComponent *owner = nullptr) : TToolButton(owner) {}
};

class TTaskToolSeparator : public TToolButton {
    Q_OBJECT
public:
    explicit TTaskToolSeparator(TComponent *owner = nullptr);
    Q_INVOKABLE bool IsWidthStored() const { return Width() != 6; }
    // Always a separator: a stored style would set the width back to 6 when read.
    Q_INVOKABLE bool IsStyleStored() const { return false; }
};

// What a filter placed on a tool bar offers the bar: its caption, whether it wants an on/off box, and
// the hand-over of that box. Filter classes implement it beside their control base.
class TToolBarFilter {
public:
    virtual ~TToolBarFilter() = default;
    virtual QString FilterCaption() const = 0;
    virtual bool VisibleCheckBox() const { return false; }
    // The bar's on/off box for the filter, or null when it has none.
    virtual void SetFilterCheckBox(TMCheckBox * /*box*/) {}
    // Takes the width its first load starts it at on the bar, before a user's remembered one: what a design
    // surface shows.
    virtual void ShowBarStartWidth() {}
    // Where the filter reports a change of its stored defaults: (sender, object ID, argument).
    std::function<void(QObject *sender, int objectId, int arg)> OnDefaultChanged;
};

class TTaskToolBar : public TMToolBar, public TTaskImageListID {
    Q_OBJECT
    KV_P_ImageListID
    KV_P_Align KV_P_Top KV_P_Left KV_P_Width KV_P_Height KV_P_Visible KV_P_AutoSize
    Q_PROPERTY(kv::ui::TEdgeBorders EdgeBorders READ EdgeBorders WRITE SetEdgeBorders)
public:
    explicit TTaskToolBar(TComponent *owner = nullptr);
    // The bar is made top-aligned, so alNone is what must be written and alTop need not be.
    Q_INVOKABLE bool IsAlignStored() const { return Align() != alTop; }
    Q_INVOKABLE bool IsTopStored() const { return IsGeometryPositionStored(this); }
    Q_INVOKABLE bool IsLeftStored() const { return IsGeometryPositionStored(this); }
    Q_INVOKABLE bool IsWidthStored() const { return IsGeometryWidthStored(this); }
    Q_INVOKABLE bool IsHeightStored() const { return IsGeometryHeightStored(this); }
    KV_IMAGE_LIST_ID_STORED_TEST
    Q_INVOKABLE bool IsAutoSizeStored() const { return !AutoSize(); }
    Q_INVOKABLE bool IsEdgeBordersStored() const;

    struct TBarObject {
        TTaskCollectionObject *Row;
        QPointer<QObject> Control;
    };
    const QList<TBarObject> &Objects() const { return m_objects; }

    // A separator for a separator row, else a tool button; owned by owner, no parent yet.
    TToolButton *CreateButton(TComponent *owner, TTaskCollectionObject *row, TToolButtonStyle style);
    void AddObject(TTaskCollectionObject *row, QObject *control);
    // Parents the objects left to right in their order, each filter with its caption, on/off box,
    // splitter and divider; the bar is shown afterwards whatever it was.
    void ArrangeObjects();

    std::function<void(QObject *sender)> OnDefaultChanged;

private:
    QList<TBarObject> m_objects;
};

// The tab look of the pack's page control: every property is stored; Qt's tab widget shows the tab
// position (TabOrientation), shape (TabStyle: double and back slants and cut corners triangular, the
// others rounded),
// order (TabSequence), height and width, the bold current tab, the caption colours, the hot-track
// colour of the caption under the mouse, and with UseColoredTabs the tab colours.
#define KV_PAGE_LOOK(type, name, setter, field, def)                                                             \
    type name() const { return field; }                                                                          \
    void setter(type v) { SetLook(field, v); }                                                                    \
    Q_INVOKABLE bool Is##name##Stored() const { return field != (def); }

class TTaskPageControl : public TMPageControl, public TTaskObjectID, public TTaskImageListID {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassLibrary", "true") // the tab pack's Booleans are written as the pack writes them
    KV_P_Constraints KV_P_Align KV_P_Top KV_P_Left KV_P_Width KV_P_Height
    KV_P_ImageListID
    Q_PROPERTY(bool AlignTab READ AlignTab WRITE SetAlignTab)
    Q_PROPERTY(bool BoldCurrentTab READ BoldCurrentTab WRITE SetBoldCurrentTab)
    KV_P_Color
    Q_PROPERTY(kv::TColor FlatColor READ FlatColor WRITE SetFlatColor)
    Q_PROPERTY(kv::TRzTabColors *TabColors READ TabColors)
    Q_PROPERTY(kv::TColor HotTrackColor READ HotTrackColor WRITE SetHotTrackColor)
    Q_PROPERTY(kv::rz::TRzHotTrackColorType HotTrackColorType READ HotTrackColorType WRITE SetHotTrackColorType)
    Q_PROPERTY(kv::rz::TRzHotTrackColorSource HotTrackColorSource READ HotTrackColorSource WRITE SetHotTrackColorSource)
    Q_PROPERTY(kv::rz::TRzHotTrackStyle HotTrackStyle READ HotTrackStyle WRITE SetHotTrackStyle)
    Q_PROPERTY(bool ShowCardFrame READ ShowCardFrame WRITE SetShowCardFrame)
    Q_PROPERTY(kv::ui::TAlignment ImageAlignment READ ImageAlignment WRITE SetImageAlignment)
    Q_PROPERTY(kv::rz::TVerticalAlignment ImageAlignmentVertical READ ImageAlignmentVertical WRITE SetImageAlignmentVertical)
    Q_PROPERTY(int ImageMargin READ ImageMargin WRITE SetImageMargin)
    Q_PROPERTY(kv::rz::TRzImagePosition ImagePosition READ ImagePosition WRITE SetImagePosition)
    Q_PROPERTY(bool ShowFullFrame READ ShowFullFrame WRITE SetShowFullFrame)
    Q_PROPERTY(bool ShowMenuButton READ ShowMenuButton WRITE SetShowMenuButton)
    Q_PROPERTY(bool ShowCustomButton READ ShowCustomButton WRITE SetShowCustomButton)
    Q_PROPERTY(bool UseGradients READ UseGradients WRITE SetUseGradients)
    Q_PROPERTY(bool TabHints READ TabHints WRITE SetTabHints)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(kv::rz::TRzTabOrientation TabOrientation READ TabOrientation WRITE SetTabOrientation)
    Q_PROPERTY(kv::rz::TRzTabSequence TabSequence READ TabSequence WRITE SetTabSequence)
    Q_PROPERTY(kv::rz::TRzTabStyle TabStyle READ TabStyle WRITE SetTabStyle)
    Q_PROPERTY(int TabHeight READ TabHeight WRITE SetTabHeight)
    Q_PROPERTY(int TabWidth READ TabWidth WRITE SetTabWidth)
    Q_PROPERTY(kv::ui::TAlignment TextAlignment READ TextAlignment WRITE SetTextAlignment)
    Q_PROPERTY(kv::TRzTextColors *TextColors READ TextColors)
    Q_PROPERTY(kv::rz::TVerticalAlignment TextAlignmentVertical READ TextAlignmentVertical WRITE SetTextAlignmentVertical)
    Q_PROPERTY(kv::rz::TOrientation TextOrientation READ TextOrientation WRITE SetTextOrientation)
    Q_PROPERTY(bool UseColoredTabs READ UseColoredTabs WRITE SetUseColoredTabs)
    KV_P_ParentColor
    Q_PROPERTY(bool ParentCtl3D READ ParentCtl3D WRITE SetParentCtl3D)
    Q_PROPERTY(bool HotTrack READ HotTrack WRITE SetTabHotTrack)
public:
    explicit TTaskPageControl(TComponent *owner = nullptr);
    void SetTabHotTrack(bool v)
    {
        SetHotTrack(v);
        ApplyTabLook();
    }
    KV_TASK_GEOMETRY_STORED_TESTS
    KV_IMAGE_LIST_ID_STORED_TEST
    // the pack's page colour; ParentColor is off unless a task turns it on
    Q_INVOKABLE bool IsColorStored() const { return ParentColor() ? false : Color() != clBtnFace; }
    Q_INVOKABLE bool IsParentColorStored() const { return ParentColor(); }

    KV_PAGE_LOOK(bool, AlignTab, SetAlignTab, m_alignTab, false)
    KV_PAGE_LOOK(bool, BoldCurrentTab, SetBoldCurrentTab, m_boldCurrentTab, true)
    KV_PAGE_LOOK(TColor, FlatColor, SetFlatColor, m_flatColor, clBtnShadow)
    KV_PAGE_LOOK(TColor, HotTrackColor, SetHotTrackColor, m_hotTrackColor, TRzTabColors::DefaultHighlightBar)
    KV_PAGE_LOOK(rz::TRzHotTrackColorType, HotTrackColorType, SetHotTrackColorType, m_hotTrackColorType, rz::htctActual)
    KV_PAGE_LOOK(rz::TRzHotTrackColorSource, HotTrackColorSource, SetHotTrackColorSource, m_hotTrackColorSource,
                 rz::htcsHotTrackColorProp)
    KV_PAGE_LOOK(rz::TRzHotTrackStyle, HotTrackStyle, SetHotTrackStyle, m_hotTrackStyle, rz::htsTabBar)
    KV_PAGE_LOOK(bool, ShowCardFrame, SetShowCardFrame, m_showCardFrame, true)
    KV_PAGE_LOOK(ui::TAlignment, ImageAlignment, SetImageAlignment, m_imageAlignment, ui::taLeftJustify)
    KV_PAGE_LOOK(rz::TVerticalAlignment, ImageAlignmentVertical, SetImageAlignmentVertical, m_imageAlignmentVertical,
                 rz::taVerticalCenter)
    KV_PAGE_LOOK(int, ImageMargin, SetImageMargin, m_imageMargin, 4)
    KV_PAGE_LOOK(rz::TRzImagePosition, ImagePosition, SetImagePosition, m_imagePosition, rz::ipLeft)
    KV_PAGE_LOOK(bool, ShowFullFrame, SetShowFullFrame, m_showFullFrame, true)
    KV_PAGE_LOOK(bool, ShowMenuButton, SetShowMenuButton, m_showMenuButton, false)
    KV_PAGE_LOOK(bool, ShowCustomButton, SetShowCustomButton, m_showCustomButton, false)
    KV_PAGE_LOOK(bool, UseGradients, SetUseGradients, m_useGradients, true)
    KV_PAGE_LOOK(bool, TabHints, SetTabHints, m_tabHints, false)
    KV_PAGE_LOOK(bool, Transparent, SetTransparent, m_transparent, false)
    KV_PAGE_LOOK(rz::TRzTabOrientation, TabOrientation, SetTabOrientation, m_tabOrientation, rz::toTop)
    KV_PAGE_LOOK(rz::TRzTabSequence, TabSequence, SetTabSequence, m_tabSequence, rz::tsStandard)
    KV_PAGE_LOOK(rz::TRzTabStyle, TabStyle, SetTabStyle, m_tabStyle, rz::tsSingleSlant)
    KV_PAGE_LOOK(int, TabHeight, SetTabHeight, m_tabHeight, 0)
    KV_PAGE_LOOK(int, TabWidth, SetTabWidth, m_tabWidth, 0)
    KV_PAGE_LOOK(ui::TAlignment, TextAlignment, SetTextAlignment, m_textAlignment, ui::taCenter)
    KV_PAGE_LOOK(rz::TVerticalAlignment, TextAlignmentVertical, SetTextAlignmentVertical, m_textAlignmentVertical,
                 rz::taVerticalCenter)
    KV_PAGE_LOOK(rz::TOrientation, TextOrientation, SetTextOrientation, m_textOrientation, rz::orHorizontal)
    KV_PAGE_LOOK(bool, UseColoredTabs, SetUseColoredTabs, m_useColoredTabs, false)
    KV_PAGE_LOOK(bool, ParentCtl3D, SetParentCtl3D, m_parentCtl3D, true)
    TRzTabColors *TabColors() const { return m_tabColors; }
    TRzTextColors *TextColors() const { return m_textColors; }

    // The style sheet of the tab bar the look asks for (empty when Qt's own drawing shows it).
    QString TabStyleSheet() const;

private:
    template <class T> void SetLook(T &field, T v)
    {
        if (field == v)
            return;
        field = v;
        ApplyTabLook();
    }
    void ApplyTabLook();
    bool m_alignTab = false, m_boldCurrentTab = true, m_showCardFrame = true, m_showFullFrame = true;
    bool m_showMenuButton = false, m_showCustomButton = false, m_useGradients = true, m_tabHints = false;
    bool m_transparent = false, m_useColoredTabs = false, m_parentCtl3D = true;
    TColor m_flatColor = clBtnShadow, m_hotTrackColor = TRzTabColors::DefaultHighlightBar;
    rz::TRzHotTrackColorType m_hotTrackColorType = rz::htctActual;
    rz::TRzHotTrackColorSource m_hotTrackColorSource = rz::htcsHotTrackColorProp;
    rz::TRzHotTrackStyle m_hotTrackStyle = rz::htsTabBar;
    ui::TAlignment m_imageAlignment = ui::taLeftJustify, m_textAlignment = ui::taCenter;
    rz::TVerticalAlignment m_imageAlignmentVertical = rz::taVerticalCenter, m_textAlignmentVertical = rz::taVerticalCenter;
    int m_imageMargin = 4, m_tabHeight = 0, m_tabWidth = 0;
    rz::TRzImagePosition m_imagePosition = rz::ipLeft;
    rz::TRzTabOrientation m_tabOrientation = rz::toTop;
    rz::TRzTabSequence m_tabSequence = rz::tsStandard;
    rz::TRzTabStyle m_tabStyle = rz::tsSingleSlant;
    rz::TOrientation m_textOrientation = rz::orHorizontal;
    TRzTabColors *m_tabColors;
    TRzTextColors *m_textColors;
};

#undef KV_PAGE_LOOK

class TTaskTabSheet : public TTabSheet, public TTaskObjectID, public ITaskObject {
    Q_OBJECT
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
public:
    explicit TTaskTabSheet(TComponent *owner = nullptr);
    ~TTaskTabSheet() override;
    Q_INVOKABLE bool IsImageIndexStored() const { return ImageIndex() != -1; }

    void SetOID(int oid);
    TTaskEvents *Events() const { return m_events; }
    void SetCommandSink(TTaskEventSink sink) { m_sink = std::move(sink); }

    void DoShow() override;
    void DoHide() override;
    // "Active": etBeforeActive (a cancel sets cancel), then the sheet becomes the active page.
    void CallFunction(const QString &function, bool &cancel) override;

private:
    TTaskEvents *m_events;
    TTaskEventSink m_sink;
};

} // namespace kv
