#pragma once
// The resizable panel: aligned to one edge of its parent, with a size bar on its inner edge that the
// user drags, and a hot spot in the middle of the bar that collapses the panel to its bar and
// restores it. TMNetScapePanel remembers size and collapsed state in the settings store.
#include "platform/ui/StdCtrls.h"

#include <QPointer>

class QTreeView;

namespace kv {

class TDragLineOverlay;

enum TFrameStyle { fsNone, fsStatus, fsPopup };
enum TSide { sdLeft = 0x1, sdTop = 0x2, sdRight = 0x4, sdBottom = 0x8 };

// Free drawing routines of the panels.
QRect DrawSides(QPainter *p, const QRect &r, TColor ul, TColor lr, int sides);
void DrawBorder(QPainter *p, const QRect &r, TFrameStyle style);
void DrawBorderSides(QPainter *p, const QRect &r, TFrameStyle style, int sides);

class TNetScapeSplit : public TCustomPanel {
    Q_OBJECT
public:
    enum TSplitterStyle { ssStandard, ssGroove, ssBump };
    Q_ENUM(TSplitterStyle)

private:
    KV_CONTROL_HEAD
    KV_P_Align
    Q_PROPERTY(int SizeBarWidth READ SizeBarWidth WRITE SetSizeBarWidth)
    Q_PROPERTY(TSplitterStyle SizeBarStyle READ SizeBarStyle WRITE SetSizeBarStyle)
    Q_PROPERTY(bool LockBar READ LockBar WRITE SetLockBar)
    Q_PROPERTY(bool HotSpotVisible READ HotSpotVisible WRITE SetHotSpotVisible)
    Q_PROPERTY(kv::TColor HotSpotHighlight READ HotSpotHighlight WRITE SetHotSpotHighlight)
    Q_PROPERTY(int HotSpotSizePercent READ HotSpotSizePercent WRITE SetHotSpotSizePercent)
    Q_PROPERTY(bool RealTimeDrag READ RealTimeDrag WRITE SetRealTimeDrag)
    KV_P_Caption KV_P_Color KV_P_Constraints KV_P_Enabled KV_P_Font KV_P_ParentColor KV_P_ParentFont
    KV_P_ParentShowHint KV_P_PopupMenu KV_P_ShowHint KV_P_TabOrder KV_P_Visible KV_P_Anchors KV_P_AutoSize

public:
    explicit TNetScapeSplit(TComponent *owner = nullptr);
    ~TNetScapeSplit() override;
    KV_CONTROL_STORED_TESTS

    int SizeBarWidth() const { return m_sizeBarWidth; }
    void SetSizeBarWidth(int v);
    Q_INVOKABLE bool IsSizeBarWidthStored() const { return m_sizeBarWidth != 7; }
    TSplitterStyle SizeBarStyle() const { return m_sizeBarStyle; }
    void SetSizeBarStyle(TSplitterStyle v);
    Q_INVOKABLE bool IsSizeBarStyleStored() const { return m_sizeBarStyle != ssBump; }
    bool LockBar() const { return m_lockBar; }
    void SetLockBar(bool v) { m_lockBar = v; }
    Q_INVOKABLE bool IsLockBarStored() const { return m_lockBar; }
    bool RealTimeDrag() const { return m_realTimeDrag; }
    void SetRealTimeDrag(bool v) { m_realTimeDrag = v; }
    Q_INVOKABLE bool IsRealTimeDragStored() const { return m_realTimeDrag; }
    bool HotSpotVisible() const { return m_hotSpotVisible; }
    void SetHotSpotVisible(bool v);
    Q_INVOKABLE bool IsHotSpotVisibleStored() const { return !m_hotSpotVisible; }
    TColor HotSpotHighlight() const { return m_hotSpotHighlight; }
    void SetHotSpotHighlight(TColor c);
    Q_INVOKABLE bool IsHotSpotHighlightStored() const { return m_hotSpotHighlight != clWindow; }
    int HotSpotSizePercent() const { return m_hotSpotSizePercent; }
    void SetHotSpotSizePercent(int v);
    Q_INVOKABLE bool IsHotSpotSizePercentStored() const { return m_hotSpotSizePercent != 40; }

    TNotifyEvent OnHotSpotClick;

    bool HotSpotClosed() const { return m_closed; }
    int HotSpotPosition() const { return m_hotSpotPosition; }
    int MarginOffset() const { return m_marginOffset; }

    // Geometry in the panel's own coordinates.
    QRect GetSizeBarRect() const;
    QRect GetControlRect() const;
    QRect HotSpotRect() const;
    QRect AlignRect() const override;
    // The parent's client area less every top/bottom/left/right aligned child (raises without parent).
    QRect GetParentWorkingRect() const;
    void CheckPosition(int &pos) const;
    int GetMarginExtent() const;

    void CloseHotSpot();
    void RestoreHotSpot();
    void ResetHotSpot() { m_closed = false; Invalidate(); }

    // The drag line shown while dragging without RealTimeDrag (null otherwise).
    QWidget *DragLine() const;

protected:
    virtual void HotSpotClick();
    void Paint() override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void EnabledChanged() override;
    // Size taken before the last press on the bar (what a collapsed panel restores).
    QSize SizeAtPress() const { return m_sizeAtPress; }
    void SetSizeAtPress(QSize s) { m_sizeAtPress = s; }
    bool Vertical() const { return Align() == alLeft || Align() == alRight; }

private:
    void DrawSizeBar(QPainter *p);
    void DrawHotSpot(QPainter *p, bool highlighted);
    void DrawMask(int pos);
    void HideMask();
    void SetSizeFromBar(int size);
    int CurrentSize() const { return (Align() == alTop || Align() == alBottom) ? Height() : Width(); }

    int m_sizeBarWidth = 7;
    TSplitterStyle m_sizeBarStyle = ssBump;
    bool m_lockBar = false;
    bool m_realTimeDrag = false;
    bool m_hotSpotVisible = true;
    TColor m_hotSpotHighlight = clWindow;
    int m_hotSpotSizePercent = 40;
    bool m_closed = false;
    int m_hotSpotPosition = 100;
    int m_marginOffset = 1;
    bool m_resizing = false;
    bool m_hotSpotPress = false;
    bool m_hotSpotHot = false;
    int m_posAtPress = 0;
    QPoint m_pressedAt; // on the screen
    int m_lastPos = 0;
    QSize m_sizeAtPress;
    int m_centerOffset = 0;
    QPointer<TDragLineOverlay> m_overlay;
};

class TSave;

// Proportions and collapsed state that a remembering panel applies.
class TSplitDefaultOptions : public TPersistent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassName", "TDefaultOptions")
    Q_PROPERTY(double Width READ Width WRITE SetWidth)
    Q_PROPERTY(double Height READ Height WRITE SetHeight)
    Q_PROPERTY(bool HotSpotClosed READ HotSpotClosed WRITE SetHotSpotClosed)
public:
    explicit TSplitDefaultOptions(QObject *parent = nullptr) : TPersistent(parent) {}
    double Width() const { return m_width; }
    void SetWidth(double v) { m_width = v; }
    double Height() const { return m_height; }
    void SetHeight(double v) { m_height = v; }
    bool HotSpotClosed() const { return m_closed; }
    void SetHotSpotClosed(bool v) { m_closed = v; }
    Q_INVOKABLE bool IsHotSpotClosedStored() const { return m_closed; }
    Q_INVOKABLE bool IsWidthStored() const { return m_width != 0; }
    Q_INVOKABLE bool IsHeightStored() const { return m_height != 0; }
    void Assign(TPersistent *source) override;

private:
    double m_width = 0;
    double m_height = 0;
    bool m_closed = false;
};

class TMNetScapePanel : public TNetScapeSplit {
    Q_OBJECT
    Q_PROPERTY(bool SaveIni READ SaveIni WRITE SetSaveIni)
    Q_PROPERTY(kv::TSplitDefaultOptions *DefaultOptions READ DefaultOptions)
public:
    explicit TMNetScapePanel(TComponent *owner = nullptr);
    ~TMNetScapePanel() override;

    bool SaveIni() const { return m_saveIni; }
    void SetSaveIni(bool v) { m_saveIni = v; }
    TSplitDefaultOptions *DefaultOptions() const { return m_defaultOptions; }
    int SaveKind() const { return m_saveKind; }
    void SetSaveKind(int kind) { m_saveKind = kind; }
    QString SaveKey() const { return m_key; }

    void Load(int parentWidth, int parentHeight);
    void Save();
    // Whether the last Load found a size the user left (then it stands as left, not as the program would fit it).
    bool SizeRemembered() const { return m_remembered; }
    // Keeps the panel within three quarters of its parent (or the size the program gave it) from now on: a parent
    // shrunk below what the panel was given (a remembered size, a window made smaller) narrows the panel, leaving
    // what stands beside it its room.
    // Load starts it for a remembered size.
    void KeepWithinParent();
    // Widens a side panel so the tree on it shows its widest open item whole, up to that share of the
    // parent's width: a stored or default width narrower than the texts would cut them. Never narrows.
    void WidenToTree(QTreeView *tree, double share = 0.4);
    virtual void SaveDefaultOptions(int parentWidth, int parentHeight);
    virtual void RestoreDefaultOptions(int parentWidth, int parentHeight);

    void Loaded() override;
    void BeforeDestruction() override;

protected:
    void HotSpotClick() override;

private:
    bool HandlesWidth() const { return Align() != alTop && Align() != alBottom; }
    bool HandlesHeight() const { return Align() != alLeft && Align() != alRight; }
    QSize SizeToKeep() const;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void FitParent();
    int MostOf(int parentExtent) const;
    QPointer<QWidget> m_keptIn;
    int m_designed = 0; // the size the program gave the panel before a remembered one
    bool m_remembered = false; // the last Load found a size the user left
    bool m_saved = false;      // its size written as it goes
    TSplitDefaultOptions *m_defaultOptions;
    bool m_saveIni = false;
    int m_saveKind = 0;
    QString m_key;
};

} // namespace kv
