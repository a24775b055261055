#pragma once
// Small helpers that windows and task objects built in code share: names, colours, ratios,
// placement of controls in docked rows, the dialog-button layout and drawing bits.
// (Identifiers made from names, TranslitIdent and FieldComponentName, are in foundation/Idents.h.)
#include "foundation/Idents.h"
#include "platform/core/Colors.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiTypes.h"

#include <QRect>
#include <QString>

class QWidget;

namespace kv {

class TStrings;
class TComponent;
class TCanvas;
class TSizeConstraints;
class TImage;

// A resource compiled into the program is missing.
class EResNotFound : public Exception {
public:
    using Exception::Exception;
};

// Caption entry of a property in the designer's property list, kept per "Class::Property".
struct TPropOptions {
    QString Caption;
    QString Hint;
    TColor Color = clNone;
    qint32 Value = 0;
};

// The desktop a remembered window placement is read back into: every screen's area together, the screen's
// size where no screen is known.
QRect DeskRect(const QWidget *near = nullptr);
// The most a remembered size inside a control may take: the control's own height (or width) once it is placed,
// the screen's before.
int RememberedRoom(const TControl *control, bool height);
// The least width or height a remembered column, row or cell keeps: a letter's room.
constexpr int kLeastRemembered = 16;

// The 20 × 20 transparent image of the animated search picture (resource "TASK_SEARCH_GIF"),
// running. EResNotFound when the resource is missing.
TImage *CreateSearchAnimation(TComponent *owner, const QString &name, TWinControl *parent);
// The raw resource of that name compiled into the program; empty when there is none.
QByteArray ComponentResource(const QString &name);

// Height of a horizontal scroll bar of the current style; 0 without a style.
int GetScrollBarHeight();

// Images of the shared 16-pixel list that stand for check boxes in trees.
constexpr int ImageChecked = 27;
constexpr int ImageUnchecked = 26;
inline int CheckImageIndex(bool checked) { return checked ? ImageChecked : ImageUnchecked; }

// Process-wide layout of dialog buttons: 0 not set, 1 centred, 2 right-aligned.
int DialogButtonsAlign();
void SetDialogButtonsAlign(int layout);

// Index of the first item equal to text (case kept), -1 also for no list.
int IndexOfText(const TStrings *list, const QString &text);

// Owner names from the outermost owner below the application down to the component, by "->".
QString ComponentPath(const TComponent *component);

// Destination of the selected item of a list of n items when shifted (0 up, 1 down, 2 to the top,
// 3 to the bottom); -1 when nothing moves.
int ShiftDestination(int count, int selected, int direction);

// "%s - дубль[%d]" when the list holds the name (exact, in list order), else the name.
QString UniqueCopyName(const TStrings *list, const QString &name, int number);

// Each of red, green and blue lowered by 60 (not below 0); the fourth byte cleared.
TColor DarkenColor(TColor rgb);
float CalcRatio(int a, int b);
// ratio × value truncated toward zero when ratio > 0, else def.
int ScaleByRatio(int value, int def, float ratio);
bool HasSizeConstraints(const TSizeConstraints *constraints);
bool WidthStoredForAlign(TAlign align);
bool HeightStoredForAlign(TAlign align);

// Sets the component name only (forms and dialogs, which get no parent this way).
template <class T> T *SetupComponent(T *component, const QString &name)
{
    component->SetName(name);
    return component;
}

// Places a control added to a docked row after the controls its owner already has.
void PlaceAfterSiblings(TComponent *owner, TControl *control);
// The same after the controls given (those standing beside it); a bottom-aligned one goes below the owner's height.
void PlaceAfterControls(const QList<TControl *> &controls, TControl *control, const TComponent *owner);

// Enter in a control of a form moves the focus on like Tab; the key is cleared.
void EnterAsTab(TControl *control, QChar &key);
void EnterAsTab(TControl *control, int &key);

// False when a parent up to (not including) the top window is hidden; else the control's own flag.
bool IsVisibleOnMainForm(const TControl *control);

// Centres the owned, non-aligned controls standing on a control as a group (designed: all that stand on
// it): bit 1 horizontally, bit 2 vertically.
void CenterChildren(TWinControl *control, int flags);

// The 2 × 2 dot of the ellipsis glyph at (x, 3).
void DrawDot(TCanvas *canvas, int x);

// Unicode text to the clipboard; returns 1.
int CopyToClipboard(const QString &text);

} // namespace kv
