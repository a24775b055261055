/*
 * Wraps Qt widgets as controls with component-style properties and events. Each control derives,
 * directly or through a TCustom class, from TControlT or TGraphicControlT over a Qt widget, and
 * overrides hooks such as CaptionChanged, SetTextValue or ColorRole to pass the shared control
 * state on to that widget. The TCustom classes hold behaviour but have no Q_OBJECT; thin
 * descendants publish their accessors to the meta-object system, through one property macro per
 * family. Items of radio groups, combo boxes and list boxes are edited through TWidgetStrings
 * adapters, and memo lines through TMemoStrings. Values that Qt already keeps are read back from
 * the widget, while the others live in fields here.
 */
#pragma once
// Standard controls: panels, bevels, labels, group boxes, splitters, scroll boxes, buttons,
// edits, memos, check boxes, radio buttons and groups, combo boxes, list boxes.
//
// Events follow the class library, not Qt: setting TEdit::Text or TMemo text fires OnChange;
// setting Checked of a check box fires OnClick when the state changes (of a radio button when it
// becomes checked); setting a combo box's Items, ItemIndex or Text fires nothing; user actions
// fire as usual.
#include "platform/core/Strings.h"
#include "platform/ui/ControlProps.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyledItemDelegate>

namespace kv {

// Each state has a bit of its own, so that several can hold for one item: a selected row that also
// has the focus is 0x1 | 0x10 = 0x11. A new state needs the next free bit, 0x20, not the next
// number.
enum TOwnerDrawStateFlag { odSelected = 0x1, odGrayed = 0x2, odDisabled = 0x4, odChecked = 0x8, odFocused = 0x10 };
// Wraps the enum in QFlags, so a handler tests a state with testFlag or & instead of comparing for
// equality, which would fail as soon as a second bit is set.
Q_DECLARE_FLAGS(TOwnerDrawState, TOwnerDrawStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOwnerDrawState)
using TDrawItemEvent = std::function<void(QObject *Control, int Index, const QRect &Rect, TOwnerDrawState State)>;

// ---- item strings living in a widget ----

// A TStrings whose lines are a widget's items; objects are kept beside them.
class TWidgetStrings : public TStrings {
    Q_OBJECT
public:
    explicit TWidgetStrings(QObject *parent = nullptr) : TStrings(parent) {}
    void *GetObject(int index) const override;
    void PutObject(int index, void *object) override;
    // The one insertion call that carries an object. WidgetInsert takes only the index and the
    // text, so the object has to be recorded on this side of the hook.
    void InsertObject(int index, const QString &s, void *object) override;
    // A plain insert is an object insert with a null object. Both calls therefore share one path,
    // and a subclass supplies only WidgetInsert to support the two.
    void Insert(int index, const QString &s) override { InsertObject(index, s, nullptr); }
    void Delete(int index) override;
    void Clear() override;

protected:
    // These three hooks change the widget and know nothing of the objects. They are protected so
    // that users go through Insert, Delete and Clear; calling a hook by itself would change the
    // lines without touching m_objects.
    virtual void WidgetInsert(int index, const QString &s) = 0;
    virtual void WidgetDelete(int index) = 0;
    virtual void WidgetClear() = 0;
    // Const, so that read calls such as GetObject can use the same check as the calls that change
    // the list.
    void CheckIndex(int index) const;
    // Paired with the widget's lines by index alone, so both must grow and shrink at the same
    // position. With lines a, b, c and objects 1, 2, 3, removing only line b would leave c paired
    // with object 2. The vector holds plain pointers: dropping an entry does not delete what it
    // points to.
    QVector<void *> m_objects;
};

// ---- panels ----

class TCustomPanel : public TControlT<QFrame> {
public:
    // There is no Q_OBJECT in this class, so its accessors are ordinary C++ until a descendant
    // lists them as properties, as TPanel does with KV_PANEL_PROPS.
    explicit TCustomPanel(TComponent *owner);

    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment v);
    TBevelCut BevelInner() const { return m_bevelInner; }
    void SetBevelInner(TBevelCut v);
    TBevelCut BevelOuter() const { return m_bevelOuter; }
    void SetBevelOuter(TBevelCut v);
    int BevelWidth() const { return m_bevelWidth; }
    void SetBevelWidth(int v);
    int BorderWidth() const { return m_borderWidth; }
    void SetBorderWidth(int v);
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle v);
    bool Ctl3D() const { return m_ctl3D; }
    // Only records the value; unlike the setters defined out of line, it cannot cause a repaint or
    // a new layout. SetParentCtl3D and SetFullRepaint work the same way.
    void SetCtl3D(bool v) { m_ctl3D = v; }
    bool ParentCtl3D() const { return m_parentCtl3D; }
    void SetParentCtl3D(bool v) { m_parentCtl3D = v; }
    bool ParentBackground() const { return m_parentBackground; }
    void SetParentBackground(bool v);
    bool FullRepaint() const { return m_fullRepaint; }
    void SetFullRepaint(bool v) { m_fullRepaint = v; }
    bool ShowCaption() const { return m_showCaption; }
    void SetShowCaption(bool v);
    // True only when the value differs from the initial true of m_parentBackground. A panel left
    // at its default answers false here.
    bool IsParentBackgroundStored() const { return !m_parentBackground; }

    QRect AlignRect() const override;
    void DoAdjustSize() override;

    void ChildBoundsChanged(TControl *) override
    {
        // Which child moved does not matter, as the size is worked out anew for the whole panel.
        // Without AutoSize a child's move leaves the panel's own bounds alone.
        if (AutoSize())
            AdjustSize();
    }

protected:
    void Paint() override;
    // QFrame has no text property to hand the caption to. The panel draws it in Paint, so a
    // repaint is all that a new caption needs.
    void CaptionChanged() override { Invalidate(); }
    // Holds whatever ParentBackground says; the test does not look at that field.
    bool FillsBackground() const override { return true; }
    void ControlsChanged() override
    {
        // Children also leave while the panel is being torn down. The IsDestroying test keeps
        // those removals from starting a resize of a panel that is already going away.
        if (AutoSize() && !IsDestroying())
            AdjustSize();
    }
    int BorderInset() const;

private:
    void Relayout();
    // A new panel has a centred caption and a single raised outer bevel one pixel wide, with no
    // inner bevel and no border. Changing one of these initial values changes every panel that
    // does not set the property itself.
    TAlignment m_alignment = taCenter;
    TBevelCut m_bevelInner = bvNone;
    TBevelCut m_bevelOuter = bvRaised;
    int m_bevelWidth = 1;
    int m_borderWidth = 0;
    TBorderStyle m_borderStyle = bsNone;
    bool m_ctl3D = true;
    bool m_parentCtl3D = true;
    bool m_parentBackground = true;
    bool m_fullRepaint = true;
    bool m_showCaption = true;
};

// A macro because Q_PROPERTY has to stand in the body of a class with Q_OBJECT, while the
// accessors it names may be inherited. The order of the entries is the order of the properties in
// the meta-object. Each line but the last must end in a backslash, and a // comment inside would
// swallow the lines after it.
#define KV_PANEL_PROPS                                                                                              \
    KV_P_Align                                                                                                      \
    Q_PROPERTY(kv::ui::TAlignment Alignment READ Alignment WRITE SetAlignment)                                     \
    KV_P_Anchors KV_P_AutoSize                                                                                      \
    Q_PROPERTY(kv::ui::TBevelCut BevelInner READ BevelInner WRITE SetBevelInner)                                   \
    Q_PROPERTY(kv::ui::TBevelCut BevelOuter READ BevelOuter WRITE SetBevelOuter)                                   \
    Q_PROPERTY(int BevelWidth READ BevelWidth WRITE SetBevelWidth)                                                 \
    Q_PROPERTY(int BorderWidth READ BorderWidth WRITE SetBorderWidth)                                              \
    Q_PROPERTY(kv::ui::TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)                             \
    KV_P_Caption KV_P_Color KV_P_Constraints                                                                        \
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)                                                               \
    KV_P_Enabled KV_P_Font                                                                                          \
    Q_PROPERTY(bool FullRepaint READ FullRepaint WRITE SetFullRepaint)                                             \
    Q_PROPERTY(bool ParentBackground READ ParentBackground WRITE SetParentBackground)                              \
    KV_P_ParentColor                                                                                                \
    Q_PROPERTY(bool ParentCtl3D READ ParentCtl3D WRITE SetParentCtl3D)                                             \
    KV_P_ParentFont KV_P_ParentShowHint KV_P_PopupMenu                                                              \
    Q_PROPERTY(bool ShowCaption READ ShowCaption WRITE SetShowCaption)                                             \
    KV_P_ShowHint KV_P_TabOrder KV_P_TabStop KV_P_Visible

// Adds no behaviour to TCustomPanel, only the meta-object and the published properties. A change
// to how panels look or size themselves belongs in the base class.
class TPanel : public TCustomPanel {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_PANEL_PROPS
public:
    explicit TPanel(TComponent *owner = nullptr) : TCustomPanel(owner) {}
    // IsParentBackgroundStored is declared again after this macro because the inherited one is not
    // in any meta-object, TCustomPanel having no Q_OBJECT. Only the Q_INVOKABLE version can be
    // called by name; it forwards to the base, so the rule stays in one place.
    KV_CONTROL_STORED_TESTS
    Q_INVOKABLE bool IsParentBackgroundStored() const { return TCustomPanel::IsParentBackgroundStored(); }
};

// ---- bevel ----

class TBevel : public TGraphicControlT<QWidget> {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_P_Align KV_P_Anchors KV_P_Constraints KV_P_ParentShowHint
    Q_PROPERTY(kv::ui::TBevelShape Shape READ Shape WRITE SetShape)
    KV_P_ShowHint
    Q_PROPERTY(kv::ui::TBevelStyle Style READ Style WRITE SetStyle)
    KV_P_Visible
public:
    explicit TBevel(TComponent *owner = nullptr);
    KV_CONTROL_STORED_TESTS
    TBevelShape Shape() const { return m_shape; }
    void SetShape(TBevelShape v);
    TBevelStyle Style() const { return m_style; }
    void SetStyle(TBevelStyle v);

protected:
    void Paint() override;

private:
    // A bevel that sets neither property is a lowered box.
    TBevelShape m_shape = bsBox;
    TBevelStyle m_style = bsLowered;
};

// ---- label ----

class TLabel : public TGraphicControlT<QLabel> {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_P_Align
    Q_PROPERTY(kv::ui::TAlignment Alignment READ Alignment WRITE SetAlignment)
    KV_P_Anchors KV_P_AutoSize KV_P_Caption KV_P_Color KV_P_Constraints KV_P_Enabled KV_P_Font
    Q_PROPERTY(kv::ui::TTextLayout Layout READ Layout WRITE SetLayout)
    KV_P_ParentColor KV_P_ParentFont KV_P_ParentShowHint KV_P_PopupMenu KV_P_ShowHint
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    KV_P_Visible
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
public:
    explicit TLabel(TComponent *owner = nullptr);
    KV_CONTROL_STORED_TESTS

    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment v);
    TTextLayout Layout() const { return m_layout; }
    void SetLayout(TTextLayout v);
    bool Transparent() const { return m_transparent; }
    // Also decides FillsBackground, so a change here alters who paints the area behind the text
    // and not just the look of the text itself.
    void SetTransparent(bool v);
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool v);

    // Auto size: the caption's extent (word-wrapped: the height at the current width).
    void DoAdjustSize() override;
    // Height of the caption drawn with word breaks into the given width.
    int MeasureWrappedHeight(int width) const;

protected:
    void CaptionChanged() override;
    // The exact opposite of Transparent. With the initial false a new label fills its own
    // background, and a transparent one leaves what lies behind it visible.
    bool FillsBackground() const override { return !m_transparent; }

private:
    // QLabel has a single alignment value for both directions, so the horizontal part from
    // m_alignment and the vertical part from m_layout have to be set together. Setting one alone
    // would drop the other.
    void ApplyAlignment();
    TAlignment m_alignment = taLeftJustify;
    TTextLayout m_layout = tlTop;
    bool m_transparent = false;
    bool m_wordWrap = false;
};

// ---- group box ----

class TGroupBox : public TControlT<QGroupBox> {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_P_Align KV_P_Anchors KV_P_Caption KV_P_Color KV_P_Constraints
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)
    KV_P_Enabled KV_P_Font
    Q_PROPERTY(bool ParentBackground READ ParentBackground WRITE SetParentBackground)
    KV_P_ParentColor
    Q_PROPERTY(bool ParentCtl3D READ ParentCtl3D WRITE SetParentCtl3D)
    KV_P_ParentFont KV_P_ParentShowHint KV_P_PopupMenu KV_P_ShowHint KV_P_TabOrder KV_P_TabStop KV_P_Visible
public:
    explicit TGroupBox(TComponent *owner = nullptr);
    KV_CONTROL_STORED_TESTS
    bool Ctl3D() const { return m_ctl3D; }
    void SetCtl3D(bool v) { m_ctl3D = v; }
    bool ParentCtl3D() const { return m_parentCtl3D; }
    void SetParentCtl3D(bool v) { m_parentCtl3D = v; }
    bool ParentBackground() const { return m_parentBackground; }
    void SetParentBackground(bool v) { m_parentBackground = v; }
    QRect AlignRect() const override;

protected:
    void CaptionChanged() override;
    void FontChanged() override;

private:
    // Values kept for the properties alone: the three inline setters store them without a repaint,
    // a new layout or a call to another control.
    bool m_ctl3D = true, m_parentCtl3D = true, m_parentBackground = true;
};

// ---- splitter ----

// Resizes its neighbour: the aligned control it touches on its own side, or on a row of
// non-aligned controls (tool bars) the control right before it. Live while dragged (rsUpdate).
class TSplitter : public TGraphicControlT<QWidget> {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_P_Align
    Q_PROPERTY(bool AutoSnap READ AutoSnap WRITE SetAutoSnap)
    Q_PROPERTY(bool Beveled READ Beveled WRITE SetBeveled)
    KV_P_Color KV_P_Constraints
    Q_PROPERTY(int MinSize READ MinSize WRITE SetMinSize)
    KV_P_ParentColor
    Q_PROPERTY(kv::ui::TResizeStyle ResizeStyle READ ResizeStyle WRITE SetResizeStyle)
    KV_P_Visible
public:
    explicit TSplitter(TComponent *owner = nullptr);
    KV_CONTROL_STORED_TESTS
    bool AutoSnap() const { return m_autoSnap; }
    void SetAutoSnap(bool v) { m_autoSnap = v; }
    bool Beveled() const { return m_beveled; }
    void SetBeveled(bool v);
    int MinSize() const { return m_minSize; }
    // Clamped from below, so that the least size is at least one pixel: 0 and -5 both become 1,
    // and 30 stays 30. Code that reads m_minSize can count on a positive value.
    void SetMinSize(int v) { m_minSize = std::max(v, 1); }
    TResizeStyle ResizeStyle() const { return m_resizeStyle; }
    // Only stored; setting it during a drag does not disturb the drag state.
    void SetResizeStyle(TResizeStyle v) { m_resizeStyle = v; }

    // The control this splitter resizes now, or null.
    TControl *FindControl() const;
    // Moves the splitter by delta pixels (as a drag would): resizes the neighbour within its
    // constraints and MinSize; returns the delta applied.
    int MoveBy(int delta);

    TNotifyEvent OnMoved;

protected:
    void Paint() override;
    void SetEnabled(bool v) override;
    bool WidgetMouseSplit(QMouseEvent *e);
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    // No neighbour is kept in a field: FindControl looks it up when asked. A control that is
    // moved, realigned or deleted between two calls therefore leaves no stale pointer behind in
    // the splitter.
    bool Horizontal() const; // resizes widths
    void UpdateCursor();
    bool m_autoSnap = false;
    bool m_beveled = false;
    int m_minSize = 30;
    TResizeStyle m_resizeStyle = rsPattern;
    // Press, move and release arrive as separate events, so what a drag needs to remember between
    // them is held in this field and the next two.
    bool m_dragging = false;
    int m_dragStart = 0;
    int m_applied = 0;
};

// ---- scroll box ----

class TScrollBox : public TControlT<QScrollArea> {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_P_Align KV_P_Anchors
    Q_PROPERTY(kv::ui::TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    KV_P_Color KV_P_Constraints KV_P_Enabled KV_P_Font KV_P_ParentColor KV_P_ParentFont KV_P_ParentShowHint
    KV_P_PopupMenu KV_P_ShowHint KV_P_TabOrder KV_P_TabStop KV_P_Visible
public:
    explicit TScrollBox(TComponent *owner = nullptr);
    KV_CONTROL_STORED_TESTS
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle v);
    // Names the scrolled inner widget, not the scroll area itself, as the place for the content. A
    // child put directly on the QScrollArea would stay still while the rest scrolls.
    QWidget *ClientWidget() const override { return m_client; }
    QRect AlignRect() const override;
    QRect ClientRect() const override;
    // Hands out Qt's own scroll bar, so a change made through it moves the content at once. The
    // scroll area owns the bar; callers must not delete it.
    QScrollBar *VertScrollBar() const { return verticalScrollBar(); }
    QScrollBar *HorzScrollBar() const { return horizontalScrollBar(); }
    // Resizes the scrolled area to the viewport and the children's extent.
    void UpdateScrollRange();
    // The least size of the scrolled area, whatever the viewport (not stored): what fills the box scrolls
    // rather than shrinks below it.
    void SetLeastClientSize(QSize size);

protected:
    void BoundsChanged(bool sizeChanged) override;
    // A child that comes or goes can change the extent of the content, so the scrolled area is
    // measured again each time.
    void ControlsChanged() override { UpdateScrollRange(); }
    void ColorChanged() override;

private:
    // Has no default value, unlike the fields after it, so the constructor must set it before
    // anything asks for ClientWidget.
    QWidget *m_client;
    TBorderStyle m_borderStyle = bsSingle;
    // A default QSize is invalid, -1 by -1, which is below any real size. As a lower bound it
    // therefore restricts nothing until SetLeastClientSize gives it a value.
    QSize m_least;
};

// ---- buttons ----

class TButton : public TControlT<QPushButton> {
    Q_OBJECT
    KV_CONTROL_HEAD
    Q_PROPERTY(kv::TBasicAction *Action READ Action WRITE SetAction)
    KV_P_Anchors
    Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)
    KV_P_Caption KV_P_Constraints
    Q_PROPERTY(bool Default READ Default WRITE SetDefault)
    KV_P_Enabled KV_P_Font
    Q_PROPERTY(kv::ui::TImageAlignment ImageAlignment READ ImageAlignment WRITE SetImageAlignment)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(kv::TCustomImageList *Images READ Images WRITE SetImages)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
    KV_P_ParentFont KV_P_ParentShowHint KV_P_PopupMenu KV_P_ShowHint KV_P_TabOrder KV_P_TabStop KV_P_Visible
public:
    explicit TButton(TComponent *owner = nullptr);
    KV_CONTROL_STORED_TESTS
    Q_INVOKABLE bool IsImageAlignmentStored() const { return m_imageAlignment != iaLeft; }
    // Compares with the initial -1, not with 0, since 0 is the first image of a list and a real
    // choice.
    Q_INVOKABLE bool IsImageIndexStored() const { return m_imageIndex != -1; }
    // The image of the list shown beside the caption; -1 or no list: none.
    TImageAlignment ImageAlignment() const { return m_imageAlignment; }
    void SetImageAlignment(TImageAlignment v);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int v);
    TCustomImageList *Images() const { return m_images; }
    void SetImages(TCustomImageList *list);
    // The action can change after it has been attached, so the button's own state has to follow in
    // this hook and not only when Action is set.
    void ActionChanged() override;
    void Notification(TComponent *component, TOperation operation) override;
    bool Cancel() const { return m_cancel; }
    // Only recorded; nothing in the Qt button stands for it, so whoever handles the keys has to
    // ask Cancel.
    void SetCancel(bool v) { m_cancel = v; }
    bool Default() const { return m_default; }
    void SetDefault(bool v);
    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int v) { m_modalResult = v; }
    // Gives the parent form the button's ModalResult, then OnClick (or the action).
    void Click() override;
    // Qt buttons report their own clicks, from the keyboard as well as the mouse, so this class
    // answers true rather than leaving clicks to the base.
    bool HandlesClickItself() const override { return true; }

protected:
    // text and setText are declared by QAbstractButton, hence the template argument. Caption
    // remains the source, and the Qt button's text follows it; code that calls setText directly
    // would leave the two apart.
    void CaptionChanged() override { GiveText<QAbstractButton>(this, &QAbstractButton::text, &QAbstractButton::setText, Caption()); }

private:
    // What is shown depends on the list, the index and the alignment at once, so a change to one
    // of them needs the whole image worked out again.
    void UpdateImage();
    bool m_cancel = false;
    bool m_default = false;
    // Starts at 0. Click gives this number to the parent form before OnClick runs, so a handler
    // that sets ModalResult on the button changes the next click, not the one in progress.
    int m_modalResult = 0;
    TImageAlignment m_imageAlignment = iaLeft;
    int m_imageIndex = -1;
    // A plain pointer to another component, which does not become null by itself when that
    // component goes. Notification is where the button hears about other components, so a change
    // to how the list is held has to keep that override in step.
    TCustomImageList *m_images = nullptr;
};

// ---- edits ----

class TCustomEdit : public TControlT<QLineEdit> {
public:
    // As with TCustomPanel, there is no Q_OBJECT here: TEdit publishes the accessors through
    // KV_EDIT_PROPS.
    explicit TCustomEdit(TComponent *owner);

    // Read from the widget each time, with no copy in a field, so a direct call to setReadOnly on
    // the QLineEdit is seen here too.
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool v) { setReadOnly(v); }
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int v);
    QChar PasswordChar() const { return m_passwordChar; }
    void SetPasswordChar(QChar c);
    TEditCharCase CharCase() const { return m_charCase; }
    void SetCharCase(TEditCharCase v);
    bool AutoSelect() const { return m_autoSelect; }
    void SetAutoSelect(bool v) { m_autoSelect = v; }
    TBorderStyle BorderStyle() const { return hasFrame() ? bsSingle : bsNone; }
    // QLineEdit knows only frame or no frame. Any value but bsNone turns the frame on, and
    // BorderStyle then reads back as bsSingle.
    void SetBorderStyle(TBorderStyle v) { setFrame(v != bsNone); }
    // This is Qt's own flag. Typing sets it and QLineEdit::setText clears it, so a program that
    // wants it to stay true after assigning text must set it again.
    bool Modified() const { return isModified(); }
    void SetModified(bool v) { setModified(v); }

    int SelStart() const;
    void SetSelStart(int v);
    int SelLength() const;
    void SetSelLength(int v);
    QString SelText() const { return selectedText(); }
    // QLineEdit::insert first removes the selection and then inserts at the caret. With "abcd" and
    // "bc" selected, "X" gives "aXd"; an empty string just deletes the selection, and with nothing
    // selected the text goes in at the caret.
    void SetSelText(const QString &t) { insert(t); }
    void SelectAll() { selectAll(); }
    // Goes through SetText and not QLineEdit::clear, so clearing takes the same route as assigning
    // any other text.
    void ClearText() { SetText(QString()); }

    TNotifyEvent OnChange;
    // Virtual, so a descendant can react to changes and leave OnChange free for the user of the
    // control.
    virtual void Change();

protected:
    // The widget holds the only copy of the text, so what the user types is seen at once without
    // any syncing.
    QString GetText() const override { return text(); }
    void SetTextValue(const QString &v) override;
    // A line edit paints its field with the Base role. A colour applied to the Window role would
    // not show inside it.
    QPalette::ColorRole ColorRole() const override { return QPalette::Base; }
    void WidgetFocus(bool in) override;

private:
    // Kept apart from QLineEdit::maxLength because the two start differently: 0 here, 32767 in Qt,
    // where a limit of 0 would let nothing be typed.
    int m_maxLength = 0;
    QChar m_passwordChar;
    TEditCharCase m_charCase = ecNormal;
    bool m_autoSelect = true;
    bool m_typingCased = false;
};

// The same arrangement as KV_PANEL_PROPS: the accessors come from TCustomEdit, and the class that
// uses the macro needs Q_OBJECT. Another descendant can publish the same set by naming the macro,
// and an entry added here appears in all of them.
#define KV_EDIT_PROPS                                                                                               \
    KV_P_Anchors                                                                                                    \
    Q_PROPERTY(bool AutoSelect READ AutoSelect WRITE SetAutoSelect)                                                \
    KV_P_AutoSize                                                                                                   \
    Q_PROPERTY(kv::ui::TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)                             \
    Q_PROPERTY(kv::ui::TEditCharCase CharCase READ CharCase WRITE SetCharCase)                                     \
    KV_P_Color KV_P_Constraints KV_P_Enabled KV_P_Font                                                              \
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)                                                    \
    KV_P_ParentColor KV_P_ParentFont KV_P_ParentShowHint                                                            \
    Q_PROPERTY(QChar PasswordChar READ PasswordChar WRITE SetPasswordChar)                                         \
    KV_P_PopupMenu                                                                                                  \
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)                                                      \
    KV_P_ShowHint KV_P_TabOrder KV_P_TabStop KV_P_Text KV_P_Visible

class TEdit : public TCustomEdit {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_EDIT_PROPS
public:
    explicit TEdit(TComponent *owner = nullptr) : TCustomEdit(owner) {}
    KV_CONTROL_STORED_TESTS
};

class TMemo;

// Lines of a memo: a TStrings over the editor's text.
class TMemoStrings : public TStrings {
    Q_OBJECT
public:
    // The editor is the QObject parent as well as the target, so the strings are deleted along
    // with it and m_edit does not outlive the widget.
    explicit TMemoStrings(QPlainTextEdit *edit) : TStrings(edit), m_edit(edit) {}
    int Count() const override;
    QString Get(int index) const override;
    void Put(int index, const QString &s) override;
    void Insert(int index, const QString &s) override;
    void Delete(int index) override;
    void Clear() override;
    void SetText(const QString &text) override;

private:
    // Returns a list by value. Changing it has no effect on the memo until it is handed back to
    // SetLines.
    QStringList Lines() const;
    void SetLines(const QStringList &lines);
    // The only data held here. The lines live in the editor's document, and unlike TWidgetStrings
    // this class has no vector of objects beside them.
    QPlainTextEdit *m_edit;
};

class TMemo : public TControlT<QPlainTextEdit> {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_P_Align
    Q_PROPERTY(kv::ui::TAlignment Alignment READ Alignment WRITE SetAlignment)
    KV_P_Anchors
    Q_PROPERTY(kv::ui::TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    KV_P_Color KV_P_Constraints KV_P_Enabled KV_P_Font
    Q_PROPERTY(kv::TStrings *Lines READ Lines WRITE SetLines)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
    KV_P_ParentColor KV_P_ParentFont KV_P_ParentShowHint KV_P_PopupMenu
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(kv::ui::TScrollStyle ScrollBars READ ScrollBars WRITE SetScrollBars)
    KV_P_ShowHint KV_P_TabOrder KV_P_TabStop KV_P_Visible
    Q_PROPERTY(bool WantReturns READ WantReturns WRITE SetWantReturns)
    Q_PROPERTY(bool WantTabs READ WantTabs WRITE SetWantTabs)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
public:
    explicit TMemo(TComponent *owner = nullptr);
    KV_CONTROL_STORED_TESTS

    TStrings *Lines() const { return m_lines; }
    void SetLines(TStrings *lines);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment v) { m_alignment = v; }
    TBorderStyle BorderStyle() const { return frameShape() == QFrame::NoFrame ? bsNone : bsSingle; }
    // Only NoFrame counts as no border. Another frame shape set through Qt would also read back as
    // bsSingle.
    void SetBorderStyle(TBorderStyle v) { setFrameShape(v == bsNone ? QFrame::NoFrame : QFrame::StyledPanel); }
    int MaxLength() const { return m_maxLength; }
    // QPlainTextEdit has no maximum length property, so the value is kept in a field of this
    // class.
    void SetMaxLength(int v) { m_maxLength = v; }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool v) { setReadOnly(v); }
    TScrollStyle ScrollBars() const { return m_scrollBars; }
    void SetScrollBars(TScrollStyle v);
    bool WantReturns() const { return m_wantReturns; }
    void SetWantReturns(bool v) { m_wantReturns = v; }
    bool WantTabs() const { return m_wantTabs; }
    void SetWantTabs(bool v);
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool v);

    int SelStart() const;
    void SetSelStart(int v);
    int SelLength() const;
    void SetSelLength(int v);
    // Qt's text cursor separates selected paragraphs with U+2029 and not with a newline. Keep that
    // in mind when changing how the selection is read, or a selection of several lines comes back
    // as one odd line.
    QString SelText() const;
    void SetSelText(const QString &t);
    void SelectAll() { selectAll(); }
    void CutToClipboard() { cut(); }
    void CopyToClipboard() { copy(); }
    void PasteFromClipboard() { paste(); }

    TNotifyEvent OnChange;
    virtual void Change();

protected:
    // Builds the whole string from the document on each call, so a loop over a long text should
    // fetch it once and keep it.
    QString GetText() const override { return toPlainText(); }
    // Replaces the whole document, which also discards the undo history. Use SetSelText for a
    // change the user should be able to undo.
    void SetTextValue(const QString &v) override { setPlainText(v); }
    QPalette::ColorRole ColorRole() const override { return QPalette::Base; }

private:
    // Held by its own type, while Lines hands it out as a plain TStrings; users of the memo need
    // not know that the lines are backed by an editor.
    TMemoStrings *m_lines;
    TAlignment m_alignment = taLeftJustify;
    int m_maxLength = 0;
    TScrollStyle m_scrollBars = ssNone;
    bool m_wantReturns = true;
    // The reverse of how Qt starts: a plain QPlainTextEdit takes the Tab key as text, while here
    // Tab is meant to leave the memo until WantTabs is set.
    bool m_wantTabs = false;
    bool m_wordWrap = true;
};

// ---- check boxes and radio buttons ----

class TCheckBox : public TControlT<QCheckBox> {
    Q_OBJECT
    KV_CONTROL_HEAD
    Q_PROPERTY(kv::TBasicAction *Action READ Action WRITE SetAction)
    Q_PROPERTY(kv::ui::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AllowGrayed READ AllowGrayed WRITE SetAllowGrayed)
    KV_P_Anchors KV_P_Caption
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    KV_P_Color KV_P_Constraints KV_P_Enabled KV_P_Font KV_P_ParentColor KV_P_ParentFont KV_P_ParentShowHint
    KV_P_PopupMenu KV_P_ShowHint
    Q_PROPERTY(kv::ui::TCheckBoxState State READ State WRITE SetState)
    KV_P_TabOrder KV_P_TabStop KV_P_Visible
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
public:
    explicit TCheckBox(TComponent *owner = nullptr);
    // IsCheckedStored, declared next, answers false as soon as an action is attached, whatever the
    // state of the box; without an action it answers true even for an unchecked box.
    KV_CONTROL_STORED_TESTS
    Q_INVOKABLE bool IsCheckedStored() const { return !Action(); }

    // A grayed box counts as not checked. Use State where cbGrayed and cbUnchecked must be told
    // apart.
    bool Checked() const { return m_state == cbChecked; }
    // Works in terms of the state, not of Checked. On a grayed box SetChecked(false) goes from
    // cbGrayed to cbUnchecked, so OnClick fires although Checked was false before and is false
    // after.
    void SetChecked(bool v) { SetState(v ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const { return m_state; }
    // Fires OnClick when the state changes.
    void SetState(TCheckBoxState s);
    bool AllowGrayed() const { return m_allowGrayed; }
    void SetAllowGrayed(bool v);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment v);
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool v) { m_wordWrap = v; }
    bool HandlesClickItself() const override { return true; }
    void ActionChanged() override;

protected:
    void CaptionChanged() override { GiveText<QAbstractButton>(this, &QAbstractButton::text, &QAbstractButton::setText, Caption()); }
    // The box paints its background only when it has a colour of its own; with ParentColor the
    // parent's surface stays visible behind it.
    bool FillsBackground() const override { return !ParentColor(); }

private:
    // State and Checked read this field and not the Qt box, so a change that starts in Qt, such as
    // a user's click, has to be copied into it. The old value kept here is what a new state is
    // compared with to decide whether OnClick is due.
    TCheckBoxState m_state = cbUnchecked;
    bool m_allowGrayed = false;
    TAlignment m_alignment = taRightJustify;
    bool m_wordWrap = false;
};

class TRadioButton : public TControlT<QRadioButton> {
    Q_OBJECT
    KV_CONTROL_HEAD
    Q_PROPERTY(kv::ui::TAlignment Alignment READ Alignment WRITE SetAlignment)
    KV_P_Anchors KV_P_Caption
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    KV_P_Color KV_P_Constraints KV_P_Enabled KV_P_Font KV_P_ParentColor KV_P_ParentFont KV_P_ParentShowHint
    KV_P_PopupMenu KV_P_ShowHint KV_P_TabOrder KV_P_TabStop KV_P_Visible
public:
    explicit TRadioButton(TComponent *owner = nullptr);
    KV_CONTROL_STORED_TESTS
    bool Checked() const { return isChecked(); }
    // Checking runs the click (and unchecks the siblings); unchecking runs nothing.
    void SetChecked(bool v);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment v) { m_alignment = v; }
    bool HandlesClickItself() const override { return true; }

protected:
    void CaptionChanged() override { GiveText<QAbstractButton>(this, &QAbstractButton::text, &QAbstractButton::setText, Caption()); }

private:
    TAlignment m_alignment = taRightJustify;
};

// Needed because the two classes refer to each other: the strings hold a pointer to their group,
// and the group holds its strings.
class TRadioGroup;

// Turns edits of Items into work on the group's buttons. It has no widget list to lean on, so
// Count, Get and Put are answered through the group it points to.
class TRadioGroupStrings : public TWidgetStrings {
    Q_OBJECT
public:
    explicit TRadioGroupStrings(TRadioGroup *group);
    int Count() const override;
    QString Get(int index) const override;
    void Put(int index, const QString &s) override;

protected:
    void WidgetInsert(int index, const QString &s) override;
    void WidgetDelete(int index) override;
    void WidgetClear() override;

private:
    TRadioGroup *m_group;
};

class TRadioGroup : public TControlT<QGroupBox> {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_P_Align KV_P_Anchors KV_P_Caption KV_P_Color
    Q_PROPERTY(int Columns READ Columns WRITE SetColumns)
    KV_P_Constraints KV_P_Enabled KV_P_Font
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(kv::TStrings *Items READ Items WRITE SetItems)
    KV_P_ParentColor KV_P_ParentFont KV_P_ParentShowHint KV_P_PopupMenu KV_P_ShowHint KV_P_TabOrder KV_P_TabStop
    KV_P_Visible
public:
    explicit TRadioGroup(TComponent *owner = nullptr);
    KV_CONTROL_STORED_TESTS
    TStrings *Items() const { return m_items; }
    void SetItems(TStrings *s);
    int ItemIndex() const { return m_itemIndex; }
    // As the class library: checking the button runs the group's click.
    void SetItemIndex(int v);
    int Columns() const { return m_columns; }
    void SetColumns(int v);
    // QList::value gives null for an index out of range instead of failing. Buttons(ItemIndex())
    // is thus allowed with nothing chosen, where it asks for -1, but the caller must test the
    // result.
    QRadioButton *Buttons(int index) const { return m_buttons.value(index); }
    QRect AlignRect() const override;

private:
    // The adapter has to reach the private button list and layout calls when items come and go,
    // and those are not offered to other users of the group.
    friend class TRadioGroupStrings;
    void ArrangeButtons();
    // Gets the button and not its number, so its place in m_buttons is what links a click to an
    // item.
    void ButtonClicked(QAbstractButton *b);
    // A group box keeps its text as a title, so title and setTitle take the place of the text pair
    // used by the buttons.
    void CaptionChanged() override { GiveText<QGroupBox>(this, &QGroupBox::title, &QGroupBox::setTitle, Caption()); }
    void BoundsChanged(bool sizeChanged) override;

    TRadioGroupStrings *m_items;
    QButtonGroup *m_group;
    // The position in this list is the item index that Buttons takes, so inserting or deleting an
    // item must keep the order of the list and of the items the same.
    QList<QRadioButton *> m_buttons;
    // -1 means that no button is chosen, which is also the initial state; the first button is 0.
    int m_itemIndex = -1;
    int m_columns = 1;
};

// ---- combo box and list boxes ----

class TComboBox;

class TComboBoxStrings : public TWidgetStrings {
    Q_OBJECT
public:
    // The combo box is both the parent and the target, so it deletes the strings and m_combo stays
    // valid for as long as they exist.
    explicit TComboBoxStrings(QComboBox *combo) : TWidgetStrings(combo), m_combo(combo) {}
    // Asks the widget, so an item added straight through Qt is counted at once, but it has no
    // entry in m_objects. Items should be added through this class.
    int Count() const override { return m_combo->count(); }
    QString Get(int index) const override;
    void Put(int index, const QString &s) override;

protected:
    void WidgetInsert(int index, const QString &s) override;
    void WidgetDelete(int index) override;
    void WidgetClear() override;

private:
    QComboBox *m_combo;
};

class TComboBox : public TControlT<QComboBox> {
    Q_OBJECT
    KV_CONTROL_HEAD
    Q_PROPERTY(kv::ui::TComboBoxStyle Style READ Style WRITE SetStyle)
    KV_P_Anchors
    Q_PROPERTY(kv::ui::TEditCharCase CharCase READ CharCase WRITE SetCharCase)
    KV_P_Color KV_P_Constraints
    Q_PROPERTY(int DropDownCount READ DropDownCount WRITE SetDropDownCount)
    KV_P_Enabled KV_P_Font
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
    KV_P_ParentColor KV_P_ParentFont KV_P_ParentShowHint KV_P_PopupMenu KV_P_ShowHint
    Q_PROPERTY(bool Sorted READ Sorted WRITE SetSorted)
    KV_P_TabOrder KV_P_TabStop KV_P_Text KV_P_Visible
    Q_PROPERTY(kv::TStrings *Items READ Items WRITE SetItems)
public:
    explicit TComboBox(TComponent *owner = nullptr);
    KV_CONTROL_STORED_TESTS

    TComboBoxStyle Style() const { return m_style; }
    void SetStyle(TComboBoxStyle v);
    TEditCharCase CharCase() const { return m_charCase; }
    // Only records the value; text already in the box is not converted by this call.
    void SetCharCase(TEditCharCase v) { m_charCase = v; }
    int DropDownCount() const { return maxVisibleItems(); }
    // Passed straight to Qt, which also keeps the value, so there is no field for it here.
    void SetDropDownCount(int v) { setMaxVisibleItems(v); }
    int ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(int v);
    // -1 when no item is current.
    int ItemIndex() const { return currentIndex(); }
    // Silent: no OnChange, no OnClick.
    void SetItemIndex(int v);
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int v);
    bool Sorted() const { return m_sorted; }
    void SetSorted(bool v);
    TStrings *Items() const { return m_items; }
    void SetItems(TStrings *s);
    bool DroppedDown() const { return m_droppedDown; }
    void SetDroppedDown(bool v);

    TNotifyEvent OnChange, OnDropDown, OnCloseUp, OnSelect;
    TDrawItemEvent OnDrawItem;
    virtual void Change();
    // Owner-drawn styles: the inherited look, then OnDrawItem.
    virtual void DrawItem(int index, const QRect &rect, TOwnerDrawState state);
    // Qt calls this when the user opens the list as well as when code does, so an override catches
    // both. The same goes for hidePopup, which Qt also uses to close the list.
    void showPopup() override;
    void hidePopup() override;
    void setModel(QAbstractItemModel *model) override;

protected:
    // In an editable combo box this is what stands in the edit field, which need not match any
    // item; otherwise it is the text of the current item.
    QString GetText() const override { return currentText(); }
    // Silent as well.
    void SetTextValue(const QString &v) override;
    QPalette::ColorRole ColorRole() const override { return QPalette::Base; }
    void ColorChanged() override;
    void paintEvent(QPaintEvent *e) override;

private:
    void UserActivated(int index);
    TComboBoxStrings *m_items;
    TComboBoxStyle m_style = csDropDown;
    TEditCharCase m_charCase = ecNormal;
    int m_itemHeight = 16;
    int m_maxLength = 0;
    bool m_sorted = false;
    bool m_droppedDown = false;
    // A count rather than a flag, so that silent sections can nest: going from 0 to 1 to 2 and
    // back to 1 is still silent, where a flag cleared by the inner section would let events
    // through too early.
    int m_silent = 0;
};

class TListBoxStrings : public TWidgetStrings {
    Q_OBJECT
public:
    explicit TListBoxStrings(QListWidget *list) : TWidgetStrings(list), m_list(list) {}
    int Count() const override { return m_list->count(); }
    QString Get(int index) const override;
    void Put(int index, const QString &s) override;

protected:
    void WidgetInsert(int index, const QString &s) override;
    void WidgetDelete(int index) override;
    void WidgetClear() override;
    // Empty here, since a plain list needs nothing more for a new item. A descendant overrides it
    // to prepare the item, which it gets as the argument because m_list is private.
    virtual void ItemCreated(QListWidgetItem *) {}

private:
    QListWidget *m_list;
};

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable, lbVirtual, lbVirtualOwnerDraw };

class TCustomListBox : public TControlT<QListWidget> {
public:
    explicit TCustomListBox(TComponent *owner);
    TStrings *Items() const { return m_items; }
    void SetItems(TStrings *s);
    // This is the current row, which is -1 when there is none. With MultiSelect on it is not the
    // same as the selection: several rows can be selected while one is current, so use Selected
    // for each row.
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int v);
    int Count() const { return count(); }
    // Derived from Qt's selection mode, with no field behind it. Only ExtendedSelection counts, so
    // a list put into another multiple mode directly through Qt reads as false.
    bool MultiSelect() const { return selectionMode() == QAbstractItemView::ExtendedSelection; }
    void SetMultiSelect(bool v);
    bool Selected(int index) const;
    void SetSelected(int index, bool v);
    int SelCount() const;
    bool Sorted() const { return m_sorted; }
    void SetSorted(bool v);
    int ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(int v);
    TListBoxStyle Style() const { return m_style; }
    void SetStyle(TListBoxStyle v);
    int TopIndex() const;
    void SetTopIndex(int v);
    bool Ctl3D() const { return m_ctl3D; }
    void SetCtl3D(bool v) { m_ctl3D = v; }
    TBorderStyle BorderStyle() const { return frameShape() == QFrame::NoFrame ? bsNone : bsSingle; }
    // The same mapping as in TMemo: any value but bsNone gives a styled panel frame.
    void SetBorderStyle(TBorderStyle v) { setFrameShape(v == bsNone ? QFrame::NoFrame : QFrame::StyledPanel); }
    // The item at a client point, or -1.
    int ItemAtPos(const QPoint &p) const;
    QRect ItemRect(int index) const;

    TDrawItemEvent OnDrawItem;
    // Virtual as well as having an event, so a descendant can draw items itself and a form can
    // still do so through OnDrawItem.
    virtual void DrawItem(int index, const QRect &rect, TOwnerDrawState state);

protected:
    QPalette::ColorRole ColorRole() const override { return QPalette::Base; }
    // Protected and typed as the base class, so that a descendant can work with the strings or
    // supply an adapter of its own while Items keeps its type.
    TStrings *m_items;

private:
    bool m_sorted = false;
    int m_itemHeight = 13;
    TListBoxStyle m_style = lbStandard;
    bool m_ctl3D = true;
};

// Shared by TListBox and TCheckListBox, so an entry added here is published by both. ItemIndex,
// TopIndex and Style are left out and can be reached only from C++.
#define KV_LISTBOX_PROPS                                                                                            \
    KV_P_Align KV_P_Anchors                                                                                         \
    Q_PROPERTY(kv::ui::TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)                             \
    KV_P_Color KV_P_Constraints                                                                                     \
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)                                                               \
    KV_P_Enabled KV_P_Font                                                                                          \
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)                                                 \
    Q_PROPERTY(kv::TStrings *Items READ Items WRITE SetItems)                                                      \
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)                                             \
    KV_P_ParentColor KV_P_ParentFont KV_P_ParentShowHint KV_P_PopupMenu KV_P_ShowHint                              \
    Q_PROPERTY(bool Sorted READ Sorted WRITE SetSorted)                                                            \
    KV_P_TabOrder KV_P_TabStop KV_P_Visible

class TListBox : public TCustomListBox {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_LISTBOX_PROPS
public:
    explicit TListBox(TComponent *owner = nullptr) : TCustomListBox(owner) {}
    KV_CONTROL_STORED_TESTS
};

// Adds a check mark per row to the common list box. There is no field for the marks, so the state
// is not kept in this class but has to be found through the row.
class TCheckListBox : public TCustomListBox {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_LISTBOX_PROPS
public:
    explicit TCheckListBox(TComponent *owner = nullptr);
    KV_CONTROL_STORED_TESTS
    bool Checked(int index) const;
    // Silent: OnClickCheck is for the user's clicks.
    void SetChecked(int index, bool v);
    TNotifyEvent OnClickCheck;

private:
    // Counts like the field of the same name in TComboBox: above 0, a change of a check mark comes
    // from code and OnClickCheck must stay quiet.
    int m_silent = 0;
};

} // namespace kv
