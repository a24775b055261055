/*
 * Wraps Qt property declarations in macros, so that a Q_OBJECT class publishes a property by
 * naming its macro. The accessors are inherited from the control part, which is mixed in beside
 * the widget, so the class moc reads has to declare the properties itself. The stored tests follow
 * the same path, as thin invokable forwards to the control's own state.
 */
#pragma once
// Published-property declarations shared by the concrete control classes. Each class lists the
// ones it publishes, in its own order, after KV_CONTROL_HEAD (Name, Tag, Left, Top, Width, Height,
// Cursor, Hint: what every control publishes first), and puts KV_CONTROL_STORED_TESTS in a public
// section so that the serializer finds the stored tests.
#include "platform/ui/Controls.h"

#define KV_P_Name Q_PROPERTY(QString Name READ Name WRITE SetName STORED false)
#define KV_P_Tag Q_PROPERTY(int Tag READ Tag WRITE SetTag)
#define KV_P_Left Q_PROPERTY(int Left READ Left WRITE SetLeft)
#define KV_P_Top Q_PROPERTY(int Top READ Top WRITE SetTop)
#define KV_P_Width Q_PROPERTY(int Width READ Width WRITE SetWidth)
#define KV_P_Height Q_PROPERTY(int Height READ Height WRITE SetHeight)
// The property is an int but the accessors use TCursor, so the two must convert implicitly both
// ways.
#define KV_P_Cursor Q_PROPERTY(int Cursor READ Cursor WRITE SetCursor)
#define KV_P_Hint Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
#define KV_P_Align Q_PROPERTY(kv::ui::TAlign Align READ Align WRITE SetAlign)
#define KV_P_Anchors Q_PROPERTY(kv::ui::TAnchors Anchors READ Anchors WRITE SetAnchors)
#define KV_P_AutoSize Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
#define KV_P_Caption Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
// By default Text reads and writes the caption, so it differs from Caption only in classes that
// override GetText and SetTextValue.
#define KV_P_Text Q_PROPERTY(QString Text READ Text WRITE SetText)
#define KV_P_Color Q_PROPERTY(kv::TColor Color READ Color WRITE SetColor)
// Reading this makes the limits object if there is none yet; IsConstraintsStored looks without
// making it.
#define KV_P_Constraints Q_PROPERTY(kv::TSizeConstraints *Constraints READ Constraints WRITE SetConstraints)
#define KV_P_Enabled Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
#define KV_P_Font Q_PROPERTY(kv::TFont *Font READ Font WRITE SetFont)
#define KV_P_ParentColor Q_PROPERTY(bool ParentColor READ ParentColor WRITE SetParentColor)
#define KV_P_ParentFont Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
#define KV_P_ParentShowHint Q_PROPERTY(bool ParentShowHint READ ParentShowHint WRITE SetParentShowHint)
#define KV_P_PopupMenu Q_PROPERTY(kv::TPopupMenu *PopupMenu READ PopupMenu WRITE SetPopupMenu)
#define KV_P_ShowHint Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)
// TabOrder and TabStop have their accessors in TWinControl, so a class built on plain TControl
// cannot publish them.
#define KV_P_TabOrder Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)
#define KV_P_TabStop Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
#define KV_P_Visible Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)

// Properties enter the meta-object in the order written here. No separators are needed, as these
// Qt macros leave nothing for the compiler.
#define KV_CONTROL_HEAD                                                                                             \
    Q_CLASSINFO("kv.ClassLibrary", "true")                                                                          \
    KV_P_Name KV_P_Tag KV_P_Left KV_P_Top KV_P_Width KV_P_Height KV_P_Cursor KV_P_Hint

// Each wrapper hides the TControl method of the same name, so the kv::TControl:: prefix is what
// keeps it from calling itself forever. Color and ParentColor share one condition: both are stored
// when ParentColor is false, neither when it is true. Visible and Enabled are stored only when
// false and no action is linked: a hidden control with an action stores no Visible.
#define KV_CONTROL_STORED_TESTS                                                                                     \
    Q_INVOKABLE bool IsColorStored() const { return kv::TControl::IsColorStored(); }                               \
    Q_INVOKABLE bool IsParentColorStored() const { return kv::TControl::IsParentColorStored(); }                   \
    Q_INVOKABLE bool IsFontStored() const { return kv::TControl::IsFontStored(); }                                 \
    Q_INVOKABLE bool IsParentFontStored() const { return kv::TControl::IsParentFontStored(); }                     \
    Q_INVOKABLE bool IsShowHintStored() const { return kv::TControl::IsShowHintStored(); }                         \
    Q_INVOKABLE bool IsParentShowHintStored() const { return kv::TControl::IsParentShowHintStored(); }             \
    Q_INVOKABLE bool IsVisibleStored() const { return kv::TControl::IsVisibleStored(); }                           \
    Q_INVOKABLE bool IsEnabledStored() const { return kv::TControl::IsEnabledStored(); }                           \
    Q_INVOKABLE bool IsCaptionStored() const { return kv::TControl::IsCaptionStored(); }                           \
    Q_INVOKABLE bool IsHintStored() const { return kv::TControl::IsHintStored(); }                                 \
    Q_INVOKABLE bool IsConstraintsStored() const { return kv::TControl::IsConstraintsStored(); }
