/*
 * Runs the program's windows: forms with their placement, menus, modal loops, closing and dialog
 * keys, and beside them the application and screen objects, frames, data modules and hint windows.
 * A form registers with the screen object and filters the Qt application's events, so it sees a
 * key press before the focused widget does. A modal form runs its own event loop; a nonzero modal
 * result leads to CheckModal, which asks CloseQuery and OnClose before ending that loop. Closing
 * or destroying the main form terminates the application, which in turn gives open modal forms a
 * cancel result.
 */
#include "platform/ui/Forms.h"

#include <utility>
#include "platform/core/Notifier.h"
#include "platform/ui/StdCtrls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <utility>

#include <algorithm>

namespace kv {

// ---- TCustomForm ----

TCustomForm::TCustomForm(TComponent *owner) : TControlT<QWidget>(owner), m_client(new QWidget(this))
{
    m_client->show();
    SetCaptionFromName(true);
    Widget()->setWindowFlags(Qt::Window);
    InitColor(clBtnFace, false);
    SetParentFont(false);
    ApplyWindowFlags();
    SetBounds(0, 0, 320, 240);
    SetVisible(false);
    Screen()->AddForm(this);
    // Key events go to the focused child widget, not to the form, so the filter sits on the
    // application and eventFilter picks out this window's keys.
    qApp->installEventFilter(this);
}

TCustomForm::~TCustomForm()
{
    qApp->removeEventFilter(this);
    Screen()->RemoveForm(this);
    if (Application()->MainForm() == this) {
        // Cleared before Terminate, so that the application keeps no pointer to a form being
        // destroyed.
        Application()->SetMainForm(nullptr);
        Application()->Terminate();
    }
    // The loop lives on ShowModal's stack. Once it ends, ShowModal sees through its guard that the
    // form is gone and returns mrCancel without touching a member.
    if (m_modalLoop)
        m_modalLoop->exit();
}

void TCustomForm::AfterConstruction()
{
    TControlT<QWidget>::AfterConstruction();
    m_created = true;
    DoCreate();
}

void TCustomForm::BeforeDestruction()
{
    // Mirrors AfterConstruction: OnDestroy runs before the base class's step, as OnCreate ran
    // after it.
    DoDestroy();
    TControlT<QWidget>::BeforeDestruction();
}

void TCustomForm::DoCreate()
{
    if (OnCreate)
        OnCreate(Widget());
}

void TCustomForm::DoDestroy()
{
    if (OnDestroy)
        OnDestroy(Widget());
}

void TCustomForm::DoShow()
{
    if (OnShow)
        OnShow(Widget());
}

void TCustomForm::DoHide()
{
    if (OnHide)
        OnHide(Widget());
}

void TCustomForm::SetBorderStyle(TBorderStyle v)
{
    if (m_borderStyle == v)
        return;
    m_borderStyle = v;
    ApplyWindowFlags();
}

void TCustomForm::SetBorderIcons(TBorderIcons v)
{
    m_borderIcons = v;
    ApplyWindowFlags();
}

void TCustomForm::SetFormStyle(TFormStyle v)
{
    m_formStyle = v;
    ApplyWindowFlags();
}

void TCustomForm::ApplyWindowFlags()
{
    // An embedded form is a plain child widget; window flags would turn it into a window of its
    // own.
    if (Parent())
        return;
    // setWindowFlags hides a visible widget, so the state is remembered here and the window shown
    // again at the end.
    const bool wasVisible = Widget()->isVisible();
    Qt::WindowFlags f = Qt::Window;
    switch (m_borderStyle) {
    case bsNone: f |= Qt::FramelessWindowHint; break;
    // Assigned, not added, since the window type itself changes. CustomizeWindowHint turns off
    // Qt's default title bar buttons, leaving only those added below.
    case bsDialog: f = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint; break;
    case bsToolWindow: case bsSizeToolWin: f = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint; break;
    default: f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint; break;
    }
    // Without biSystemMenu no button appears, not even minimise or maximise. Dialogs and both
    // kinds of tool window get a close button at most.
    if (m_borderStyle != bsNone && (m_borderIcons & biSystemMenu)) {
        f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (m_borderStyle != bsDialog && m_borderStyle != bsToolWindow && m_borderStyle != bsSizeToolWin) {
            if (m_borderIcons & biMinimize)
                f |= Qt::WindowMinimizeButtonHint;
            if (m_borderIcons & biMaximize)
                f |= Qt::WindowMaximizeButtonHint;
        }
    }
    if (m_formStyle == fsStayOnTop)
        f |= Qt::WindowStaysOnTopHint;
    Widget()->setWindowFlags(f);
    // bsSizeToolWin is missing here on purpose of its style: it looks like a tool window but can
    // be resized, so it takes the constraints instead.
    const bool fixed = m_borderStyle == bsDialog || m_borderStyle == bsSingle || m_borderStyle == bsToolWindow;
    if (fixed)
        Widget()->setFixedSize(Width(), Height());
    else {
        Widget()->setMinimumSize(Constraints()->MinWidth(), Constraints()->MinHeight());
        // A maximum of 0 means no limit, which Qt expresses as QWIDGETSIZE_MAX.
        Widget()->setMaximumSize(Constraints()->MaxWidth() > 0 ? Constraints()->MaxWidth() : QWIDGETSIZE_MAX,
                                 Constraints()->MaxHeight() > 0 ? Constraints()->MaxHeight() : QWIDGETSIZE_MAX);
    }
    if (wasVisible)
        Widget()->show();
}

int TCustomForm::MenuBarHeight() const
{
    // Only direct children count, so the menu bar of a form embedded deeper is not taken for this
    // one's. The size hint is used because the bar may not have been laid out yet.
    auto *bar = Widget()->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly);
    return bar ? bar->sizeHint().height() : 0;
}

void TCustomForm::LayoutClient()
{
    const int top = MenuBarHeight();
    if (auto *bar = Widget()->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly))
        bar->setGeometry(0, 0, Width(), top);
    // The client area starts below the bar: with a height of 240 and a bar of 22 it gets y = 22
    // and a height of 218. A window lower than its bar gives 0, not a negative height.
    m_client->setGeometry(0, top, Width(), std::max(Height() - top, 0));
}

QRect TCustomForm::ClientRect() const { return QRect(0, 0, Width(), std::max(Height() - MenuBarHeight(), 0)); }

QRect TCustomForm::AlignRect() const { return QRect(QPoint(0, 0), m_client->size()); }

void TCustomForm::BoundsChanged(bool sizeChanged)
{
    // AlignRect reads the client widget's size, so the client is laid out before the base class
    // handles the change.
    if (sizeChanged)
        LayoutClient();
    // A fixed-size window has its minimum and maximum pinned to the old size, so both must follow
    // when the program changes its bounds.
    if (sizeChanged && !Parent() &&
        (m_borderStyle == bsDialog || m_borderStyle == bsSingle || m_borderStyle == bsToolWindow))
        Widget()->setFixedSize(Width(), Height());
    if (sizeChanged)
        Resizing(WindowState());
    TControlT<QWidget>::BoundsChanged(sizeChanged);
}

TWindowState TCustomForm::WindowState() const
{
    const Qt::WindowStates s = Widget()->windowState();
    // A visible window reports its real state, including what the user did with the title bar
    // buttons; a hidden one reports the state last set by the program.
    if (Widget()->isVisible()) {
        if (s & Qt::WindowMinimized)
            return wsMinimized;
        if (s & Qt::WindowMaximized)
            return wsMaximized;
        return wsNormal;
    }
    return m_windowState;
}

void TCustomForm::SetWindowState(TWindowState v)
{
    m_windowState = v;
    Qt::WindowStates s = Qt::WindowNoState;
    if (v == wsMinimized)
        s = Qt::WindowMinimized;
    else if (v == wsMaximized)
        s = Qt::WindowMaximized;
    Widget()->setWindowState(s);
}

void TCustomForm::SetAlphaBlend(bool v)
{
    m_alphaBlend = v;
    // The 0 to 255 value becomes Qt's 0.0 to 1.0, so 51 gives 0.2. With blending off the window is
    // opaque and the value is kept for later.
    Widget()->setWindowOpacity(v ? m_alphaBlendValue / 255.0 : 1.0);
}

void TCustomForm::SetAlphaBlendValue(int v)
{
    m_alphaBlendValue = std::clamp(v, 0, 255);
    // Applies the new value under the current switch, so changing the value does not turn blending
    // on.
    SetAlphaBlend(m_alphaBlend);
}

TWinControl *TCustomForm::ActiveControl() const
{
    QWidget *f = Widget()->focusWidget();
    // The focus may be on a widget inside a composite control, so the search climbs to the nearest
    // control. It stops below the form, which is never its own active control.
    for (QWidget *w = f; w && w != Widget(); w = w->parentWidget())
        if (auto *c = dynamic_cast<TWinControl *>(TControl::FromWidget(w)))
            return c;
    return nullptr;
}

void TCustomForm::SetActiveControl(TWinControl *c)
{
    if (c)
        c->Widget()->setFocus(Qt::OtherFocusReason);
}

void TCustomForm::SetMenu(TMainMenu *m)
{
    m_menu = m;
    // Asks to be told when the menu is freed; Notification then clears the pointer and removes the
    // bar.
    if (m)
        m->FreeNotification(this);
    // Top-level windows only; the bar sits above the client area as a child of the window.
    auto *bar = Widget()->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly);
    if (!m) {
        // Deleting a null bar is harmless. The two calls after it give the bar's height back to
        // the client area.
        delete bar;
        LayoutClient();
        ClientResized();
        return;
    }
    if (!bar)
        bar = new QMenuBar(Widget());
    // An existing bar is filled again rather than replaced, so a form has at most one from here.
    m->BuildMenuBar(bar);
    bar->show();
    LayoutClient();
    ClientResized();
}

void TCustomForm::Notification(TComponent *component, TOperation operation)
{
    if (operation == opRemove && component && component == static_cast<TComponent *>(m_menu)) {
        m_menu = nullptr;
        // the bar shows the freed menu's items: it goes with it, unless the window goes too
        if (!IsDestroying())
            SetMenu(nullptr);
    }
    TControlT<QWidget>::Notification(component, operation);
}

void TCustomForm::CaptionChanged()
{
    Widget()->setWindowTitle(Caption());
}

void TCustomForm::VisibleChanged()
{
    // A form shown by the program also comes to the front; embedded and modal ones are left out.
    if (!Parent() && Visible() && !IsModal() && QGuiApplication::platformName() != QLatin1String("offscreen"))
        Widget()->raise();
}

void TCustomForm::WidgetShowHide(bool shown)
{
    // Show and hide events of a minimised window do not count as showing or hiding the form, so
    // neither placement nor OnShow and OnHide run.
    if (Widget()->isWindow() && (Widget()->windowState() & Qt::WindowMinimized))
        return;
    // Done at the first showing only, so a window the user has moved reappears where it was. It
    // comes before DoShow, so an OnShow handler finds the final position and may change it.
    if (shown && !m_placed && !Parent() && Widget()->isWindow()) {
        m_placed = true;
        PlaceOnScreen();
    }
    if (shown && !m_shownOnce) {
        // The first showing counts as a size change (dialogs lay out their buttons then).
        m_shownOnce = true;
        Resizing(WindowState());
        Resize();
    }
    if (shown)
        DoShow();
    else
        DoHide();
}

void TCustomForm::PlaceOnScreen()
{
    // These positions are left to the window system, and a maximised or full-screen window has no
    // place to choose.
    if (m_position == poDefault || m_position == poDefaultPosOnly || (Widget()->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    QWidget *w = Widget();
    // the window centred on: its owner's form, the main form, or the screen
    QWidget *over = nullptr;
    // Climbs the owners to the nearest visible form. The loop ends as soon as over is set, and
    // owners that are not forms are passed by.
    if (m_position == poOwnerFormCenter)
        for (TComponent *o = Owner(); o && !over; o = o->Owner())
            if (auto *f = dynamic_cast<TCustomForm *>(o); f && f != this && f->Widget()->isVisible())
                over = f->Widget()->window();
    if (!over && (m_position == poOwnerFormCenter || m_position == poMainFormCenter)) {
        TCustomForm *main = Application()->MainForm();
        // Falls back to the main form, then to the active window. The form itself is excluded,
        // since it may already be the active window.
        over = main && main != this && main->Widget()->isVisible() ? main->Widget() : QApplication::activeWindow();
        if (over == w)
            over = nullptr;
    }
    // The reference window decides which monitor is used, so a dialog opens on the screen its user
    // is working on.
    QWidget *near = over ? over : QApplication::activeWindow() ? QApplication::activeWindow() : w;
    QScreen *screen = near->screen() ? near->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // the frame is not known before the first showing: the title bar's height stands in for it
    const int title = w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w);
    const QSize frame(w->width(), w->height() + (m_borderStyle == bsNone ? 0 : title));
    QPoint at = w->pos();
    // Centres by the estimated frame: a 300x200 form with a title bar of 30 counts as 300x230. On
    // a free area of 1920x1040 at the origin the centre is (959, 519), which gives (809, 404).
    if (m_position == poScreenCenter || m_position == poDesktopCenter || ((m_position == poOwnerFormCenter || m_position == poMainFormCenter) && !over))
        at = area.center() - QPoint(frame.width() / 2, frame.height() / 2);
    else if (over)
        at = over->frameGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2);
    if (m_position == poDesigned) {
        // a window the program places itself (a panel glued beside its dialog) keeps its place while its title
        // bar can be reached
        at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - std::min(frame.width(), 100))));
        // QRect's bottom is one less than the real edge, hence the + 1. On an area 1040 high with
        // a title bar of 30, y is at most 1010; in the same way up to 100 pixels of the width stay
        // in reach.
        at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - title)));
    } else {
        // the whole window on the screen, and its title bar whatever its size
        at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - frame.width())));
        // The top limit is applied last and wins for a window too large for the screen: a frame of
        // 1200 on a height of 1040 gives -160, which becomes 0.
        at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - frame.height())));
    }
    w->move(at); // a window's position is its frame's
}

// Shows the form and blocks in a nested event loop until CheckModal accepts a modal result, then
// hides the form and returns that result. Throws if the form is already modal, visible or
// disabled.
int TCustomForm::ShowModal()
{
    if (IsModal() || Widget()->isVisible())
        throw Exception(QStringLiteral("Cannot make a visible window modal"));
    if (!Enabled())
        throw Exception(QStringLiteral("Cannot make a disabled window modal"));
    // A result left from an earlier run would otherwise end this one at once.
    m_modalResult = 0;
    Widget()->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    // Set before the form is shown, so that a result assigned in OnShow already counts as a modal
    // one.
    m_modalLoop = &loop;
    // Handlers run by the loop may delete the form; after that only locals may be used.
    QPointer<QWidget> guard(Widget());
    SetVisible(true);
    if (Application()->Terminated())
        m_modalResult = mrCancel;
    // Settles a result set while showing before the loop starts, because an exit called before
    // exec has no effect. If the close is accepted, CheckModal clears m_modalLoop and exec is
    // skipped; if it is refused, the loop runs as usual.
    if (m_modalResult != 0)
        CheckModal();
    if (m_modalLoop && m_modalLoop == &loop)
        loop.exec(QEventLoop::DialogExec);
    if (!guard)
        return mrCancel;
    m_modalLoop = nullptr;
    // Hidden while still modal, so that Qt drops it from its modal windows.
    SetVisible(false);
    Widget()->setWindowModality(Qt::NonModal);
    return m_modalResult;
}

void TCustomForm::SetModalResult(int v)
{
    m_modalResult = v;
    // Several assignments in one handler share a single check, which sees the last value; setting
    // 0 again before it runs withdraws the request.
    if (v != 0 && m_modalLoop && !m_checkQueued) {
        // Checked once the current handler has returned.
        m_checkQueued = true;
        QPointer<QWidget> guard(Widget());
        QTimer::singleShot(0, Widget(), [this, guard] {
            if (!guard)
                return;
            // Cleared before the check, so that a result set after a refused close can queue a new
            // one.
            m_checkQueued = false;
            SafeCall([this] { CheckModal(); });
        });
    }
}

namespace {
// The windows whose close is being decided (their CloseQuery may ask).
QSet<const TCustomForm *> &ClosesInQuestion()
{
    // A set, not a single flag, because modal forms can be nested and more than one may be waiting
    // for its answer.
    static QSet<const TCustomForm *> forms;
    return forms;
}
} // namespace

// Decides whether the modal result ends the loop. A refusal by CloseQuery, or caNone from OnClose,
// sets the result back to 0 and the form stays open, ready for the next request.
void TCustomForm::CheckModal()
{
    if (!m_modalLoop || m_modalResult == 0 || ClosesInQuestion().contains(this))
        return;
    // a request that comes while the close is being asked about (a close box, a second click) is part of it:
    // asking again from inside the question would stack questions without end
    const int result = m_modalResult;
    bool allowed = false;
    {
        // A destructor takes the form out of the set, so it happens even when CloseQuery throws; a
        // form left in the set could no longer be closed modally.
        struct TChecking {
            const TCustomForm *form;
            ~TChecking() { ClosesInQuestion().remove(form); }
        } checking{this};
        ClosesInQuestion().insert(this);
        allowed = CloseQuery();
    }
    if (!allowed) {
        m_modalResult = 0;
        return;
    }
    // Requests during the question may have overwritten the result. If an OK button started the
    // close and the close box was clicked meanwhile, the OK result is restored here, not mrCancel;
    // OnClose can still change it.
    m_modalResult = result;
    TCloseAction action = caHide;
    if (OnClose)
        OnClose(Widget(), action);
    if (action == caNone) {
        m_modalResult = 0;
        return;
    }
    // Cleared before the exit, so that a later check finds nothing left to end.
    QEventLoop *loop = m_modalLoop;
    m_modalLoop = nullptr;
    loop->exit();
}

// Closes a form that is not modal; for a modal one it only sets mrCancel and leaves the decision
// to CheckModal. CloseQuery can refuse, then OnClose may turn the default caHide into another
// action.
void TCustomForm::Close()
{
    if (IsModal()) {
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery())
        return;
    TCloseAction action = caHide;
    if (OnClose)
        OnClose(Widget(), action);
    if (action == caNone)
        return;
    if (action == caMinimize) {
        SetWindowState(wsMinimized);
        return;
    }
    // The form disappears at once but with caFree is deleted only from the event loop, since Close
    // is often called by a handler of one of its own controls, which must return first.
    SetVisible(false);
    if (action == caFree)
        QTimer::singleShot(0, Widget(), [this] { Free(this); });
    // Reached when the main form is hidden or about to be freed, but not when it is only
    // minimised.
    if (Application()->MainForm() == this)
        Application()->Terminate();
}

bool TCustomForm::CloseQuery()
{
    // Without a handler the close is allowed; a handler refuses by setting this to false.
    bool can = true;
    if (OnCloseQuery)
        OnCloseQuery(Widget(), can);
    return can;
}

bool TCustomForm::WidgetClose()
{
    // The close box.
    if (IsModal()) {
        SetModalResult(mrCancel);
        return false;
    }
    Close();
    // False on both paths: hiding the window is the work of Close or of the queued modal check.
    return false;
}

// Moves the focus to the next or previous widget that takes Tab, beginning after the given control
// or, without one, after the focused widget. The focus stays where it is if no other widget
// qualifies.
void TCustomForm::SelectNext(TWinControl *current, bool forward)
{
    QWidget *start = current ? current->Widget() : Widget()->focusWidget();
    if (!start)
        start = Widget();
    QWidget *w = start;
    // Qt's focus chain is a ring, so coming back to the start means nothing was found. The count
    // bounds the walk should the start no longer be met.
    for (int guard = 0; guard < 10000; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start)
            return;
        // isVisibleTo asks whether the widget would show once the form does, so this also works
        // before the form is on screen.
        if (w->window() == Widget()->window() && w->isVisibleTo(Widget()) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

namespace {
// Gathers buttons depth first in ControlList order, containers included, so the first match in the
// list is the one the callers use.
void CollectButtons(const TWinControl *parent, QList<TButton *> &out)
{
    for (TControl *c : parent->ControlList()) {
        if (auto *b = dynamic_cast<TButton *>(c))
            out.append(b);
        if (auto *w = dynamic_cast<TWinControl *>(c))
            CollectButtons(w, out);
    }
}
} // namespace

TButton *TCustomForm::DefaultButton() const
{
    QList<TButton *> buttons;
    CollectButtons(this, buttons);
    // A default button that is hidden or disabled is passed over, so another one marked as default
    // can take Enter.
    for (TButton *b : buttons)
        if (b->Default() && b->Showing() && b->Enabled())
            return b;
    return nullptr;
}

TButton *TCustomForm::CancelButton() const
{
    QList<TButton *> buttons;
    CollectButtons(this, buttons);
    for (TButton *b : buttons)
        if (b->Cancel() && b->Showing() && b->Enabled())
            return b;
    return nullptr;
}

// Turns Escape and Enter into button clicks; true means the key is used up and goes no further.
// Keys with Ctrl or Alt are left alone, while Shift makes no difference.
bool TCustomForm::HandleDialogKey(QKeyEvent *ke, QObject *target)
{
    if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    const int key = ke->key();
    if (key == Qt::Key_Escape) {
        if (TButton *b = CancelButton()) {
            b->Click();
            return true;
        }
        // Without a cancel button Escape goes on to the focused control, and if no control uses
        // it, WidgetKey may close the form.
        return false;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Multi-line editors keep their Enter.
        if (qobject_cast<QPlainTextEdit *>(target) || qobject_cast<QTextEdit *>(target))
            return false;
        // A focused button takes Enter ahead of the default button.
        if (auto *focused = dynamic_cast<TButton *>(TControl::FromWidget(target))) {
            focused->Click();
            return true;
        }
        if (TButton *b = DefaultButton()) {
            b->Click();
            return true;
        }
    }
    return false;
}

bool TCustomForm::ClosesOnEscape() const
{
    // Escape closes only what a close box could: a separate window with a border and a system
    // menu. The main form is left out, since closing it would end the program.
    return !Parent() && Application()->MainForm() != this && m_borderStyle != bsNone && (m_borderIcons & biSystemMenu);
}

bool TCustomForm::WidgetKey(QKeyEvent *e, bool press)
{
    // A key handler may delete the form. The key then counts as handled, and no member is touched
    // afterwards.
    QPointer<QWidget> guard(Widget());
    if (TControlT<QWidget>::WidgetKey(e, press) || !guard)
        return true;
    // Only an Escape that every control under the focus let pass reaches the form itself.
    if (press && e->key() == Qt::Key_Escape && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))
        && ClosesOnEscape()) {
        Close();
        return true;
    }
    return false;
}

bool TCustomForm::eventFilter(QObject *obj, QEvent *ev)
{
    if (ev->type() != QEvent::KeyPress || !obj->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(obj);
    // As the filter sees the whole program's key presses, those of other windows are passed by. An
    // embedded form stays out too, leaving the keys to the form that is the window.
    if (w->window() != Widget() || Parent())
        return false;
    auto *ke = static_cast<QKeyEvent *>(ev);
    bool handled = false;
    SafeCall([&] {
        // The form sees the key before the focused control. Keys sent to the form widget itself
        // are skipped, or its handlers would get them twice.
        if (m_keyPreview && obj != Widget()) {
            int key = VirtualKeyFromQt(ke->key());
            if (key) {
                KeyDown(key, ShiftStateOf(ke->modifiers()));
                // KeyDown can change the key it is given: a handler that sets it to 0 swallows the
                // press, and neither KeyPress nor the control gets it.
                if (key == 0) {
                    handled = true;
                    return;
                }
            }
            const QString t = ke->text();
            // Both Enter keys arrive as character 13 and Escape as 27, whatever text Qt reports;
            // for other keys the first character counts, and a key without text raises no
            // KeyPress.
            QChar ch = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter ? QChar(13)
                       : ke->key() == Qt::Key_Escape                               ? QChar(27)
                       : t.isEmpty()                                                ? QChar()
                                                                                    : t[0];
            if (!ch.isNull()) {
                KeyPress(ch);
                if (ch.isNull()) {
                    handled = true;
                    return;
                }
            }
        }
        // Dialog buttons come last, so a preview handler can keep Enter or Escape from them.
        handled = HandleDialogKey(ke, obj);
    });
    return handled;
}

bool TCustomForm::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate && OnActivate)
        SafeCall([this] { OnActivate(Widget()); });
    else if (e->type() == QEvent::WindowDeactivate && OnDeactivate)
        SafeCall([this] { OnDeactivate(Widget()); });
    return TControlT<QWidget>::event(e);
}

// ---- TFrame ----

TFrame::TFrame(TComponent *owner) : TControlT<QWidget>(owner)
{
    InitColor(clBtnFace, true);
    SetTabStop(true);
    SetBounds(0, 0, 320, 240);
}

// ---- TDataModule ----

TDataModule::TDataModule(TComponent *owner) : TNonVisualComponent(owner) {}

TDataModule::~TDataModule() = default;

void TDataModule::AfterConstruction()
{
    TNonVisualComponent::AfterConstruction();
    if (OnCreate)
        OnCreate(this);
}

void TDataModule::BeforeDestruction()
{
    // The handler runs before the base class's step, in the reverse order of AfterConstruction.
    if (OnDestroy)
        OnDestroy(this);
    TNonVisualComponent::BeforeDestruction();
}

// ---- TApplication ----

TApplication::TApplication() : QObject(nullptr), TComponent(this, nullptr) {}

TApplication::~TApplication() = default;

namespace {
// The long hint of the control under the mouse is the application's hint.
const bool kControlHintsToApplication =
    (SetControlHintSink([](const QString &hint) { Application()->SetHint(hint); }), true);
} // namespace

TApplication *Application()
{
    static TApplication *app = nullptr;
    if (!app) {
        app = new TApplication;
        if (qApp)
            // it goes with the Qt application whose life it shares (a later one gets a new one)
            QObject::connect(qApp, &QObject::destroyed, [] { delete std::exchange(app, nullptr); });
    }
    return app;
}

QString TApplication::Title() const
{
    // Until a title is set, Qt's application name stands in; message boxes without a caption use
    // the same text.
    if (!m_title.isEmpty())
        return m_title;
    return QCoreApplication::applicationName();
}

void TApplication::SetTitle(const QString &t) { m_title = t; }

void TApplication::SetIcon(const QIcon &icon)
{
    m_icon = icon;
    QApplication::setWindowIcon(icon);
}

QString TApplication::ExeName() const { return QCoreApplication::applicationFilePath(); }

int TApplication::Run()
{
    // When Terminate was called during start-up, the main form is not shown and no loop is
    // entered.
    if (m_terminated)
        return 0;
    m_running = true;
    if (m_mainForm)
        m_mainForm->Show();
    const int rc = QApplication::exec();
    m_running = false;
    return rc;
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TApplication::Terminate()
{
    // Makes a later Run return at once, and a later ShowModal start with mrCancel.
    m_terminated = true;
    // A quit before the loop runs would be lost: queue it, so the loop ends as soon as it starts.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    // Modal forms get a cancel result, which goes through their usual queued check.
    for (int i = 0; i < Screen()->FormCount(); ++i)
        if (TCustomForm *f = Screen()->Forms(i); f && f->IsModal())
            f->SetModalResult(mrCancel);
}

void TApplication::HandleException(std::exception_ptr e)
{
    // Rethrowing is the way to get the type back from an exception_ptr. kv::Exception is caught
    // before its base class, because a silent one must end here without a message.
    try {
        std::rethrow_exception(e);
    } catch (const kv::Exception &ex) {
        if (ex.isSilent())
            return;
        ShowException(ex);
    } catch (const std::exception &ex) {
        ShowException(ex);
    } catch (...) {
        ShowException(std::runtime_error("Unknown exception"));
    }
}

void TApplication::ShowException(const std::exception &e)
{
    // A handler replaces the standard message altogether.
    if (OnException) {
        OnException(e);
        return;
    }
    QString msg;
    if (auto *ke = dynamic_cast<const kv::Exception *>(&e))
        msg = ke->Message();
    else
        msg = QString::fromUtf8(e.what());
    Notify(NotifyKind::Error, msg, Title());
}

// Shows a message box described by Windows-style flags and returns the ID of the button chosen.
// The lowest four bits select the buttons and the next four the icon, so MB_YESNO |
// MB_ICONQUESTION gives Yes and No with a question mark.
int TApplication::MessageBox(const QString &text, const QString &caption, int flags)
{
    QMessageBox box;
    box.setWindowTitle(caption.isEmpty() ? Title() : caption);
    box.setText(text);
    switch (flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    // Pairs each Qt button with its ID in the order added; the default button is picked by its
    // index in this list.
    QList<QPair<QAbstractButton *, int>> buttons;
    auto add = [&](QMessageBox::StandardButton sb, int id) { buttons.append({box.addButton(sb), id}); };
    switch (flags & 0xF) {
    case MB_OKCANCEL: add(QMessageBox::Ok, IDOK); add(QMessageBox::Cancel, IDCANCEL); break;
    case MB_YESNOCANCEL: add(QMessageBox::Yes, IDYES); add(QMessageBox::No, IDNO); add(QMessageBox::Cancel, IDCANCEL); break;
    case MB_YESNO: add(QMessageBox::Yes, IDYES); add(QMessageBox::No, IDNO); break;
    default: add(QMessageBox::Ok, IDOK); break;
    }
    const int def = (flags & MB_DEFBUTTON3) ? 2 : (flags & MB_DEFBUTTON2) ? 1 : 0;
    // An index beyond the list, such as the third button of a Yes/No box, is ignored and Qt
    // chooses the default.
    if (def < buttons.size())
        box.setDefaultButton(qobject_cast<QPushButton *>(buttons[def].first));
    box.exec();
    for (const auto &b : buttons)
        if (box.clickedButton() == b.first)
            return b.second;
    // Reached when no listed button was clicked. A Yes/No box has no Cancel, so it answers No.
    return (flags & 0xF) == MB_YESNO ? IDNO : IDCANCEL;
}

void TApplication::SetHint(const QString &h)
{
    // Moving the mouse within one control can report the same hint repeatedly; OnHint runs only
    // for a change.
    if (m_hint == h)
        return;
    m_hint = h;
    if (OnHint)
        SafeCall([this] { OnHint(this); });
}

namespace {
// Swallows tool tips while the application's ShowHint is off.
class HintSwitch : public QObject {
public:
    bool eventFilter(QObject *, QEvent *e) override { return e->type() == QEvent::ToolTip && !Application()->ShowHint(); }
};
} // namespace

void TApplication::SetShowHint(bool v)
{
    // The filter is installed once, at the first call made with a Qt application; later calls only
    // change the flag it reads.
    static HintSwitch *filter = nullptr;
    if (!filter && qApp) {
        filter = new HintSwitch;
        qApp->installEventFilter(filter);
    }
    m_showHint = v;
}

void TApplication::DoIdle() { TActionList::UpdateAllActions(); }

void HandleException(std::exception_ptr e) { Application()->HandleException(e); }

// ---- TScreen ----

TScreen *Screen()
{
    static TScreen screen;
    return &screen;
}

void TScreen::SetCursor(TCursor c)
{
    if (m_cursor == c)
        return;
    const TCursor old = m_cursor;
    m_cursor = c;
    // Qt keeps override cursors on a stack. The former one is taken off before the new one goes
    // on, so this class holds one entry at most, and none for crDefault.
    if (old != crDefault)
        QGuiApplication::restoreOverrideCursor();
    if (c != crDefault)
        QGuiApplication::setOverrideCursor(QCursor(CursorShape(c)));
}

int TScreen::Width() const
{
    auto *s = QGuiApplication::primaryScreen();
    // Without a screen a size of 1024x768 is assumed, here and in Height.
    return s ? s->geometry().width() : 1024;
}

int TScreen::Height() const
{
    auto *s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 768;
}

int TScreen::PixelsPerInch() const { return ScreenPixelsPerInch(); }

TCustomForm *TScreen::ActiveForm() const
{
    // The active window may be something other than a form, such as a message box; the result is
    // then null.
    QWidget *w = QApplication::activeWindow();
    for (TCustomForm *f : m_forms)
        if (f->Widget() == w)
            return f;
    return nullptr;
}

TWinControl *TScreen::ActiveControl() const
{
    // Climbs from the focused widget to the nearest control, in whichever window of the program
    // has the focus.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (auto *c = dynamic_cast<TWinControl *>(TControl::FromWidget(w)))
            return c;
    return nullptr;
}

QStringList TScreen::Fonts() const { return QFontDatabase::families(); }

// ---- THintWindow ----

THintWindow::THintWindow() : m_label(new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint))
{
    auto *l = static_cast<QLabel *>(m_label.get());
    l->setWordWrap(true);
    l->setMargin(2);
    l->setFrameShape(QFrame::Box);
}

THintWindow::~THintWindow() = default;

QRect THintWindow::CalcHintRect(int maxWidth, const QString &text) const
{
    const QFontMetrics fm(m_label->font());
    // The height is practically unlimited, so only maxWidth makes the text wrap.
    QRect r = fm.boundingRect(QRect(0, 0, maxWidth, 100000), Qt::TextWordWrap | Qt::AlignLeft, text);
    // Leaves room for the label's margin and frame: a text measuring 100x30 gives a rectangle of
    // 108x36.
    return QRect(0, 0, r.width() + 8, r.height() + 6);
}

void THintWindow::ActivateHint(const QRect &rect, const QString &text)
{
    auto *l = static_cast<QLabel *>(m_label.get());
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, ColorToQColor(m_color));
    l->setPalette(pal);
    l->setAutoFillBackground(true);
    l->setText(text);
    // The label has no parent, so the rectangle is in screen coordinates.
    l->setGeometry(rect);
    l->show();
}

void THintWindow::ReleaseHandle() { m_label->hide(); }

bool THintWindow::IsShown() const { return m_label->isVisible(); }

QWidget *THintWindow::Widget() const { return m_label.get(); }

void InstallMessageBoxNotifier()
{
    SetNotifier([](NotifyKind kind, const QString &caption, const QString &text) -> bool {
        int flags = MB_OK;
        switch (kind) {
        case NotifyKind::Information: flags = MB_ICONINFORMATION; break;
        case NotifyKind::Warning: flags = MB_ICONWARNING; break;
        case NotifyKind::Error: flags = MB_ICONERROR; break;
        case NotifyKind::Question: flags = MB_YESNO | MB_ICONQUESTION; break;
        }
        const int r = Application()->MessageBox(text, caption, flags);
        // Only a question can give false, for an answer other than Yes; the other kinds count as
        // confirmed however the box was closed.
        return kind != NotifyKind::Question || r == IDYES;
    });
}

TCustomForm *GetParentForm(const TControl *control)
{
    // Looks first for a form without a parent, so a control on a form embedded in another gets the
    // outer one.
    for (const TControl *c = control; c; c = c->Parent())
        if (auto *f = dynamic_cast<const TCustomForm *>(c))
            if (!f->Parent())
                return const_cast<TCustomForm *>(f);
    // an embedded form counts when nothing above it is a form
    for (const TControl *c = control; c; c = c->Parent())
        if (auto *f = dynamic_cast<const TCustomForm *>(c))
            return const_cast<TCustomForm *>(f);
    return nullptr;
}

} // namespace kv
