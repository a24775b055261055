/*
 * Declares a tool button whose lasting setting, m_down, is kept apart from m_state, the look of
 * the moment, which is derived from m_down again when a press or a disabling ends. Setters change
 * a field and ask for a repaint; no layout is stored, since Paint asks CurrentLayout each time.
 * The image list and the menu are not owned, and Notification clears the pointers when either is
 * removed.
 */
#pragma once
// The flat tool button of the program: an image of an image list and a caption, a raised border
// while the pointer is over it, a drop-down menu (plain or as a split button), a gradient face and
// an action link (caption, hint, image, checked state as Down, visibility).
#include "platform/ui/Gradient.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ControlProps.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"

#include <QPointer>

namespace kv {

using TButtonDropdownEvent = std::function<void(QObject *Sender, bool &ShowMenu, bool &RemoveClicks)>;

// Where image, caption and in-line arrow go inside the button's inner rectangle.
struct TButtonGlyphLayout {
    // All three positions are in the coordinates of the client rectangle passed in, its top-left
    // corner included.
    QPoint ImagePos;
    QRect TextRect;
    QPoint ArrowPos; // left of the 5-pixel arrow box (valid when HasArrow)
    bool HasArrow = false;
};

class TMSpeedButton : public TGraphicControlT<QWidget> {
    Q_OBJECT
public:
    // bsExclusive is the resting state of a button whose Down is set, bsMouseIn that of a hot one
    // that is not pressed.
    enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive, bsMouseIn };
    Q_ENUM(TButtonState)
    enum TButtonDisplayMode { dmBoth, dmGlyphOnly, dmTextOnly };
    Q_ENUM(TButtonDisplayMode)
    enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
    Q_ENUM(TButtonLayout)

private:
    KV_CONTROL_HEAD
    Q_PROPERTY(kv::TBasicAction *Action READ Action WRITE SetAction)
    Q_PROPERTY(kv::ui::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(kv::TMSpeedButton::TButtonDisplayMode DisplayMode READ DisplayMode WRITE SetDisplayMode)
    Q_PROPERTY(bool Down READ Down WRITE SetDown)
    Q_PROPERTY(bool DropdownAlways READ DropdownAlways WRITE SetDropdownAlways)
    Q_PROPERTY(bool DropdownArrow READ DropdownArrow WRITE SetDropdownArrow)
    Q_PROPERTY(bool DropdownCombo READ DropdownCombo WRITE SetDropdownCombo)
    Q_PROPERTY(kv::TPopupMenu *DropdownMenu READ DropdownMenu WRITE SetDropdownMenu)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(bool HighlightWhenDown READ HighlightWhenDown WRITE SetHighlightWhenDown)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(kv::TCustomImageList *Images READ Images WRITE SetImages)
    Q_PROPERTY(kv::TMSpeedButton::TButtonLayout Layout READ Layout WRITE SetLayout)
    Q_PROPERTY(int Margin READ Margin WRITE SetMargin)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(int Spacing READ Spacing WRITE SetSpacing)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(kv::TGradientColor *GradientColor READ GradientColor)
    KV_P_Anchors KV_P_Color KV_P_Constraints KV_P_Caption KV_P_Enabled KV_P_Font KV_P_ParentFont
    KV_P_ParentColor KV_P_ParentShowHint KV_P_ShowHint KV_P_Visible

public:
    explicit TMSpeedButton(TComponent *owner = nullptr);
    ~TMSpeedButton() override;
    KV_CONTROL_STORED_TESTS
    Q_INVOKABLE bool IsDownStored() const { return !ActionLinked() && m_down; }
    // Like Down, the index can come from a linked action through ActionChanged, so the button's
    // own copy does not count then.
    Q_INVOKABLE bool IsImageIndexStored() const { return !ActionLinked(); }

    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment v) { SetRepaint(m_alignment, v); }
    TButtonDisplayMode DisplayMode() const { return m_displayMode; }
    void SetDisplayMode(TButtonDisplayMode v) { SetRepaint(m_displayMode, v); }
    bool Down() const { return m_down; }
    void SetDown(bool v);
    bool DropdownAlways() const { return m_dropdownAlways; }
    void SetDropdownAlways(bool v);
    bool DropdownArrow() const { return m_dropdownArrow; }
    void SetDropdownArrow(bool v) { SetRepaint(m_dropdownArrow, v); }
    bool DropdownCombo() const { return m_dropdownCombo; }
    void SetDropdownCombo(bool v);
    TPopupMenu *DropdownMenu() const { return m_menu; }
    void SetDropdownMenu(TPopupMenu *m);
    bool Flat() const { return m_flat; }
    void SetFlat(bool v) { SetRepaint(m_flat, v); }
    bool HighlightWhenDown() const { return m_highlightWhenDown; }
    void SetHighlightWhenDown(bool v) { SetRepaint(m_highlightWhenDown, v); }
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int v);
    TCustomImageList *Images() const { return m_images; }
    void SetImages(TCustomImageList *list);
    TButtonLayout Layout() const { return m_layout; }
    void SetLayout(TButtonLayout v) { SetRepaint(m_layout, v); }
    int Margin() const { return m_margin; }
    void SetMargin(int v);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool v) { SetRepaint(m_transparent, v); }
    int Spacing() const { return m_spacing; }
    void SetSpacing(int v) { SetRepaint(m_spacing, v); }
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool v) { SetRepaint(m_wordWrap, v); }
    TGradientColor *GradientColor() const { return m_gradient; }

    // Called before the menu opens. ShowMenu comes in true only if a menu is set; setting it to
    // false keeps the menu closed.
    TButtonDropdownEvent OnDropdown;
    // OnMouseExit can also come after a click with the pointer still over the button, because
    // Click ends with MouseLeft.
    TNotifyEvent OnVisible, OnMouseExit;

    TButtonState State() const { return m_state; }
    bool MouseInControl() const { return m_mouseIn; }
    // The flag alone is enough, so a button without a menu can act through OnDropdown. A destroyed
    // menu empties the QPointer and no longer counts.
    bool UsesDropDown() const { return m_dropdownAlways || m_menu; }
    bool PointInButton(int x, int y) const;
    // The button that is hot now, or null.
    static TMSpeedButton *ButtonMouseInControl();
    // A split button's arrow part is ArrowWidth + 2 = 9 pixels wide; SetDropdownCombo,
    // PointInButton, mousePressEvent, CurrentLayout and Paint each work this out for themselves
    // and must agree.
    static constexpr int ArrowWidth = 7;

    void MouseEntered();
    void MouseLeft();
    void Click() override;
    // The mouse handlers here call Click themselves, on the press for a menu and on release
    // otherwise.
    bool HandlesClickItself() const override { return true; }
    // Copies Down into the checked state of an action.
    void AssignTo(TCustomAction *action) const;

    // Where image, caption and arrow are drawn now.
    TButtonGlyphLayout CurrentLayout() const;

    void ActionChanged() override;
    void Notification(TComponent *component, TOperation operation) override;

protected:
    void Paint() override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void EnabledChanged() override;
    void CaptionChanged() override { Invalidate(); }
    void FontChanged() override
    {
        TControl::FontChanged();
        Invalidate();
    }

private:
    // Fits settings that affect drawing alone, where a repaint is enough. T is deduced from both
    // arguments, so the value must have exactly the field's type.
    template <class T> void SetRepaint(T &field, T v)
    {
        if (field == v)
            return;
        field = v;
        Invalidate();
    }
    bool ActionLinked() const { return Action() != nullptr; }
    QSize CaptionSize(const QRect &inner, QSize imageSize, bool inlineArrow) const;
    QPixmap StateImage() const;
    void SetState(TButtonState s);

    TAlignment m_alignment = taCenter;
    TButtonDisplayMode m_displayMode = dmBoth;
    bool m_down = false;
    bool m_dropdownAlways = false;
    // Has an effect only while UsesDropDown is true and the button is not split.
    bool m_dropdownArrow = true;
    bool m_dropdownCombo = false;
    QPointer<TPopupMenu> m_menu;
    bool m_flat = true;
    bool m_highlightWhenDown = true;
    // -1, like an index outside the list, draws no image and takes no room.
    int m_imageIndex = -1;
    TCustomImageList *m_images = nullptr;
    TButtonLayout m_layout = blGlyphLeft;
    // -1 centres the content, or shares the free room with an automatic spacing.
    int m_margin = -1;
    bool m_transparent = true;
    int m_spacing = 4;
    bool m_wordWrap = false;
    TGradientColor *m_gradient;
    TButtonState m_state = bsUp;
    bool m_mouseIn = false;
    // A left press that waits for its release; not set by a press that opens a menu.
    bool m_mouseDown = false;
    // Set only during a press that opens the menu, so that Click can tell a split button's arrow
    // from its main part.
    bool m_menuDown = false;
    // Keeps MouseLeft from lifting the pressed look while Click runs.
    bool m_inClick = false;
};

// The layout rules of the button for an inner rectangle, an image of imageSize (empty: no image
// drawn) and a measured caption box.
TButtonGlyphLayout CalcButtonLayout(const QRect &client, QSize imageSize, QSize captionSize,
                                    TMSpeedButton::TButtonLayout layout, int margin, int spacing, bool inlineArrow);

} // namespace kv
