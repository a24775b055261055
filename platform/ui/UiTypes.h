/*
 * Gives the control model its shared vocabulary: enumerations, sets built over the bit-valued
 * ones, event signatures and modal result codes. Q_NAMESPACE gives namespace ui a meta-object, and
 * the Q_ENUM_NS and Q_FLAG_NS lines add their types to it, so that QMetaEnum can turn names into
 * values and back. The enumerations are unscoped and share one namespace, which the using
 * directive opens to kv, so a new value must not reuse a name already taken by another
 * enumeration.
 */
#pragma once
#include "platform/core/Cursors.h"
// Enumerations and sets of the control model, with the class library's value names so that
// stored texts read them by name.
#include <QObject>
#include <functional>

namespace kv {
namespace ui {
// Must stand before the first Q_ENUM_NS, which refers to the meta-object declared here; moc has to
// process this header to define it.
Q_NAMESPACE

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
Q_ENUM_NS(TAlign)

enum TAnchorKind { akLeft = 0x1, akTop = 0x2, akRight = 0x4, akBottom = 0x8 };
// Each kind is a bit of its own, so a set is their sum: akLeft with akTop is 0x1 | 0x2 = 0x3.
Q_DECLARE_FLAGS(TAnchors, TAnchorKind)
Q_FLAG_NS(TAnchors)

enum TFontStyle { fsBold = 0x1, fsItalic = 0x2, fsUnderline = 0x4, fsStrikeOut = 0x8 };
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_FLAG_NS(TFontStyles)

enum TFontPitch { fpDefault, fpVariable, fpFixed };
Q_ENUM_NS(TFontPitch)

enum TFontQuality { fqDefault, fqDraft, fqProof, fqNonAntialiased, fqAntialiased, fqClearType,
                    fqClearTypeNatural };
Q_ENUM_NS(TFontQuality)

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
Q_ENUM_NS(TBevelCut)

// Controls use bsNone/bsSingle; forms the whole range.
enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
Q_ENUM_NS(TBorderStyle)
using TFormBorderStyle = TBorderStyle;

// Centre comes last here (2), while tlCenter in TTextLayout is the middle value (1), so the two
// cannot be converted by number.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
Q_ENUM_NS(TAlignment)

// Where a push button draws its image beside its caption.
enum TImageAlignment { iaLeft, iaRight, iaTop, iaBottom, iaCenter };
Q_ENUM_NS(TImageAlignment)

enum TTextLayout { tlTop, tlCenter, tlBottom };
Q_ENUM_NS(TTextLayout)

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
Q_ENUM_NS(TScrollStyle)

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
Q_ENUM_NS(TEditCharCase)

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
// cbGrayed is 2, so a plain conversion to bool gives true for it as well as for cbChecked; compare
// with the value meant.
Q_ENUM_NS(TCheckBoxState)

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
Q_ENUM_NS(TComboBoxStyle)

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
Q_ENUM_NS(TBevelShape)

enum TBevelStyle { bsLowered, bsRaised };
// Lowered is 0 here but 1 in TBevelCut and TStatusPanelBevel, which start with a "none" value.
Q_ENUM_NS(TBevelStyle)

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };
Q_ENUM_NS(TToolButtonStyle)

enum TEdgeBorder { ebLeft = 0x1, ebTop = 0x2, ebRight = 0x4, ebBottom = 0x8 };
// The bits match those of TAnchorKind side by side, yet the sets are separate types.
Q_DECLARE_FLAGS(TEdgeBorders, TEdgeBorder)
Q_FLAG_NS(TEdgeBorders)

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
Q_ENUM_NS(TViewStyle)

enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };
Q_ENUM_NS(TStatusPanelBevel)

enum TWindowState { wsNormal, wsMinimized, wsMaximized };
Q_ENUM_NS(TWindowState)

enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
                 poDesktopCenter, poMainFormCenter, poOwnerFormCenter };
Q_ENUM_NS(TPosition)

enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
Q_ENUM_NS(TFormStyle)

enum TBorderIcon { biSystemMenu = 0x1, biMinimize = 0x2, biMaximize = 0x4, biHelp = 0x8 };
Q_DECLARE_FLAGS(TBorderIcons, TBorderIcon)
Q_FLAG_NS(TBorderIcons)

enum TPopupAlignment { paLeft, paRight, paCenter };
Q_ENUM_NS(TPopupAlignment)

enum TTrackButton { tbRightButton, tbLeftButton };
// The right button is 0 here, whereas in TMouseButton 0 is the left one.
Q_ENUM_NS(TTrackButton)

enum TMenuAnimations { maLeftToRight = 0x1, maRightToLeft = 0x2, maTopToBottom = 0x4, maBottomToTop = 0x8,
                       maNone = 0x10 };
// The set is the singular name and the single flag the plural. maNone is a bit (0x10), so a set
// holding it is not empty.
Q_DECLARE_FLAGS(TMenuAnimation, TMenuAnimations)
Q_FLAG_NS(TMenuAnimation)

enum TResizeStyle { rsNone, rsLine, rsUpdate, rsPattern };
Q_ENUM_NS(TResizeStyle)

enum TShiftStateFlag { ssShift = 0x1, ssAlt = 0x2, ssCtrl = 0x4, ssLeft = 0x8, ssRight = 0x10, ssMiddle = 0x20,
                       ssDouble = 0x40 };
// Keys and held mouse buttons share one set: Ctrl with the left button is 0x4 | 0x8 = 0xC.
Q_DECLARE_FLAGS(TShiftState, TShiftStateFlag)
Q_FLAG_NS(TShiftState)

enum TMouseButton { mbLeft, mbRight, mbMiddle };
// Numbered 0, 1, 2 and not combinable: it names one button, while TShiftState can hold several.
Q_ENUM_NS(TMouseButton)

enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
Q_ENUM_NS(TBrushStyle)

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
Q_ENUM_NS(TPenStyle)

enum TDragMode { dmManual, dmAutomatic };
Q_ENUM_NS(TDragMode)

enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
Q_ENUM_NS(TDragState)

} // namespace ui
using namespace ui;

// With these operators, joining two flags in kv gives the typed set instead of a plain int, which
// would not convert back to the set implicitly.
Q_DECLARE_OPERATORS_FOR_FLAGS(ui::TAnchors)
Q_DECLARE_OPERATORS_FOR_FLAGS(ui::TFontStyles)
Q_DECLARE_OPERATORS_FOR_FLAGS(ui::TEdgeBorders)
Q_DECLARE_OPERATORS_FOR_FLAGS(ui::TBorderIcons)
Q_DECLARE_OPERATORS_FOR_FLAGS(ui::TShiftState)

// Event handler types; Sender is the object that fires.
using TNotifyEvent = std::function<void(QObject *Sender)>;
using TMouseEvent = std::function<void(QObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(QObject *Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(QObject *Sender, int &Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(QObject *Sender, QChar &Key)>;
using TDragOverEvent =
    std::function<void(QObject *Sender, QObject *Source, int X, int Y, TDragState State, bool &Accept)>;
using TDragDropEvent = std::function<void(QObject *Sender, QObject *Source, int X, int Y)>;
using TEndDragEvent = std::function<void(QObject *Sender, QObject *Target, int X, int Y)>;
using TCloseQueryEvent = std::function<void(QObject *Sender, bool &CanClose)>;


// Modal results.
enum : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

} // namespace kv
