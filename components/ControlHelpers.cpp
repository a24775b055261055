/*
 * Holds small helpers for the controls: text lookup and copy names, colour and size arithmetic,
 * placement, key handling, visibility, screen extents and embedded resources. They are mostly
 * independent functions that work on what they are given; the dialog button layout is the one
 * setting kept between calls. Placement runs in two steps: a far corner is found, either from the
 * owner or by walking a list, and PlaceAfterCorner applies it according to the control's
 * alignment. CreateSearchAnimation gets its picture through ComponentResource, which sets up the
 * resources on first use.
 */
#include "components/ControlHelpers.h"

#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

#include "platform/core/Component.h"
#include "platform/core/Strings.h"
#include "platform/ui/Graphics.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QScreen>
#include <QFile>
#include <QStyle>
#include <QWidget>

#include <climits>

// Stands outside the namespace because Q_INIT_RESOURCE declares a global function and does not
// work inside one.
static void InitComponentResources() { Q_INIT_RESOURCE(components); }

namespace kv {

namespace {
int g_dialogButtonsAlign = 0;

} // namespace

int DialogButtonsAlign() { return g_dialogButtonsAlign; }
void SetDialogButtonsAlign(int layout) { g_dialogButtonsAlign = layout; }

int IndexOfText(const TStrings *list, const QString &text)
{
    if (!list)
        return -1;
    // The comparison is exact, including case, and the first of several equal entries is returned.
    for (int i = 0; i < list->Count(); ++i)
        if (list->Strings(i) == text)
            return i;
    return -1;
}

QString ComponentPath(const TComponent *component)
{
    if (!component)
        return QString();
    // Starts with the component and puts each owner in front, so the outermost name comes first,
    // as in Form->Panel->Edit. A null component gives an empty path.
    QStringList names{component->Name()};
    for (TComponent *o = component->Owner(); o; o = o->Owner()) {
        // The application object ends the walk; it is the only owner without an owner that is
        // not a window.
        if (!o->Owner() && qobject_cast<QCoreApplication *>(o->Self()))
            break;
        names.prepend(o->Name());
    }
    return names.join(QStringLiteral("->"));
}



int ShiftDestination(int count, int selected, int direction)
{
    // Also covers an empty list, since no selection is below a count of 0; last is therefore at
    // least 0 from here on.
    if (selected < 0 || selected >= count)
        return -1;
    const int last = count - 1;
    switch (direction) {
    case 0: return selected == 0 ? last : selected - 1;
    case 1: return selected == last ? 0 : selected + 1;
    case 2: return selected == 0 ? last : 0;
    case 3: return last;
    default: return -1;
    }
}

// The name changes only when the list already has it: "A" with number 2 becomes "A - дубль[2]". A
// null list counts as holding nothing. The number comes from the caller and is not derived from
// the list.
QString UniqueCopyName(const TStrings *list, const QString &name, int number)
{
    if (list && IndexOfText(list, name) >= 0)
        return QStringLiteral("%1 - дубль[%2]").arg(name).arg(number);
    return name;
}

TColor DarkenColor(TColor rgb)
{
    // Each channel stops at 0 instead of going negative: (200, 60, 30) becomes (140, 0, 0).
    const auto down = [](int v) { return v < 60 ? 0 : v - 60; };
    return RGBColor(down(GetRValue(rgb)), down(GetGValue(rgb)), down(GetBValue(rgb)));
}

float CalcRatio(int a, int b) { return float(a) / float(b); }

int ScaleByRatio(int value, int def, float ratio)
{
    // A ratio of zero or less means there is no usable scale, and def is returned as it is. With
    // ratio 0.5, a value of 7 gives 3 and -7 gives -3.
    if (ratio > 0)
        return int(ratio * float(value)); // truncation toward zero
    return def;
}

bool HasSizeConstraints(const TSizeConstraints *c)
{
    return c && (c->MaxHeight() != 0 || c->MaxWidth() != 0 || c->MinHeight() != 0 || c->MinWidth() != 0);
}

// A dimension counts as stored only where the alignment leaves it to the control. A top-aligned
// control is stretched across its parent, so its height is its own but its width is not; for left
// and right it is the reverse.
bool WidthStoredForAlign(TAlign a) { return a == alNone || a == alLeft || a == alRight; }
bool HeightStoredForAlign(TAlign a) { return a == alNone || a == alTop || a == alBottom; }

namespace {
// Left- or top-aligned: after the far corner given; bottom-aligned: below the owner's height.
void PlaceAfterCorner(const QPoint &corner, TControl *control, const TComponent *owner)
{
    switch (control->Align()) {
    case alLeft: control->SetLeft(corner.x()); break;
    case alTop: control->SetTop(corner.y()); break;
    case alBottom:
        // The owner's height is known only if the owner is itself a control; under another kind of
        // owner, a bottom-aligned control stays where it is.
        if (auto *o = dynamic_cast<const TControl *>(owner))
            control->SetTop(o->Height());
        break;
    default: break;
    }
}
} // namespace

void PlaceAfterSiblings(TComponent *owner, TControl *control)
{
    // only these move; an unaligned control (most of a task's) is not set beside every other one
    if (!owner || !control || (control->Align() != alLeft && control->Align() != alTop && control->Align() != alBottom))
        return;
    // the owner keeps the far corner of its controls: no walk of all of them at each one placed
    PlaceAfterCorner(owner->OwnedCorner(), control, owner);
}

void PlaceAfterControls(const QList<TControl *> &controls, TControl *control, const TComponent *owner)
{
    if (!control || (control->Align() != alLeft && control->Align() != alTop && control->Align() != alBottom))
        return;
    // The corner is taken separately for each axis and may belong to no single control: ends at
    // (50, 20) and (30, 40) give (50, 40). An empty list gives (0, 0).
    QPoint corner;
    for (const TControl *c : controls)
        corner = QPoint(std::max(corner.x(), c->Left() + c->Width()), std::max(corner.y(), c->Top() + c->Height()));
    PlaceAfterCorner(corner, control, owner);
}

void EnterAsTab(TControl *control, int &key)
{
    if (key != 13 || !control || !GetParentForm(control))
        return;
    // The Tab press is posted, not sent, so it is handled after the current key event has
    // finished. The event must be on the heap, because Qt's queue takes ownership and deletes it.
    if (QWidget *w = control->Widget())
        QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
    // Zero tells the caller that Enter has been used up. Without a parent form the function
    // returns earlier and the key stays 13.
    key = 0;
}

void EnterAsTab(TControl *control, QChar &key)
{
    int k = key.unicode();
    EnterAsTab(control, k);
    if (k == 0)
        key = QChar(0);
}

bool IsVisibleOnMainForm(const TControl *control)
{
    if (!control)
        return false;
    // a sheet that is not its page control's active page is hidden, whatever its own flag says
    const auto shown = [](const TControl *c) {
        const auto *sheet = dynamic_cast<const TTabSheet *>(c);
        return c->Visible() && !(sheet && sheet->PageControl() && sheet->PageControl()->ActivePage() != sheet);
    };
    // The walk stops before the outermost parent, whose own flag is not tested. The answer is thus
    // whether the control shows within its window, even while that window itself is hidden.
    for (const TControl *p = control->Parent(); p && p->Parent(); p = p->Parent())
        if (!shown(p))
            return false;
    return shown(control);
}

// Bit 1 of flags centres horizontally and bit 2 vertically. The controls move as one block by a
// common offset, which keeps the gaps between them.
void CenterChildren(TWinControl *control, int flags)
{
    if (!control)
        return;
    QList<TControl *> group;
    int minLeft = INT_MAX, maxRight = INT_MIN, minTop = INT_MAX, maxBottom = INT_MIN;
    // the controls it owns that stand on it; designed, the root owns them all and it centres what stands on it
    for (TControl *ctl : control->ControlList()) {
        if (ctl->Align() != alNone || (ctl->Owner() != control && !control->IsDesigning()))
            continue;
        group << ctl;
        minLeft = std::min(minLeft, ctl->Left());
        maxRight = std::max(maxRight, ctl->Left() + ctl->Width());
        minTop = std::min(minTop, ctl->Top());
        maxBottom = std::max(maxBottom, ctl->Top() + ctl->Height());
    }
    // The extremes still hold their INT_MAX and INT_MIN start values when nothing qualified, and
    // subtracting those would overflow.
    if (group.isEmpty())
        return;
    const QRect client = control->ClientRect();
    // For example, a block from 10 to 110 in a client width of 200 gives (200 - 100) / 2 - 10 =
    // 40, so it starts at 50. A block wider than the client gets a negative left edge and sticks
    // out equally on both sides.
    const int dx = (client.width() - (maxRight - minLeft)) / 2 - minLeft;
    const int dy = (client.height() - (maxBottom - minTop)) / 2 - minTop;
    for (TControl *ctl : group) {
        if (flags & 1)
            ctl->SetLeft(ctl->Left() + dx);
        if (flags & 2)
            ctl->SetTop(ctl->Top() + dy);
    }
}

void DrawDot(TCanvas *canvas, int x)
{
    if (canvas)
        canvas->Polygon({QPoint(x, 3), QPoint(x, 4), QPoint(x + 1, 4), QPoint(x + 1, 3)});
}

int CopyToClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    return 1;
}

QRect DeskRect(const QWidget *near)
{
    // The virtual geometry spans all screens of the desktop, so a position on a second monitor
    // lies inside it. The screen sizes serve only when Qt reports no screen at all.
    const QScreen *screen = near && near->screen() ? near->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry() : QRect(0, 0, Screen()->Width(), Screen()->Height());
}

int RememberedRoom(const TControl *control, bool height)
{
    const int own = !control ? 0 : height ? control->Height() : control->Width();
    // The control's own extent counts only above kLeastRemembered; otherwise the screen's stands
    // in for it. A null control enters with 0.
    return own > kLeastRemembered ? own : height ? Screen()->Height() : Screen()->Width();
}

QByteArray ComponentResource(const QString &name)
{
    // The static initialiser runs the registration once, before the first file is opened.
    // Resources linked in from a static library need this explicit call to be found.
    static const bool once = (InitComponentResources(), true);
    Q_UNUSED(once);
    QFile f(QStringLiteral(":/kv/components/") + name);
    if (name.isEmpty() || !f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

TImage *CreateSearchAnimation(TComponent *owner, const QString &name, TWinControl *parent)
{
    const QByteArray gif = ComponentResource(QStringLiteral("TASK_SEARCH_GIF"));
    // Checked before the image is created, so a failure leaves no half-made control with the
    // owner.
    if (gif.isEmpty())
        throw EResNotFound(QStringLiteral("Resource TASK_SEARCH_GIF not found"));
    auto *image = SetupControl(new TImage(owner), name, parent, alNone);
    image->SetBounds(image->Left(), image->Top(), 20, 20);
    image->SetTransparent(true);
    image->Picture()->LoadFromData(gif);
    image->Picture()->SetAnimate(true);
    return image;
}

int GetScrollBarHeight()
{
    // The style belongs to a widget application; under a plain QCoreApplication the cast gives
    // null and the height is 0.
    QStyle *style = qobject_cast<QApplication *>(QCoreApplication::instance()) ? QApplication::style() : nullptr;
    return style ? style->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
}

} // namespace kv
