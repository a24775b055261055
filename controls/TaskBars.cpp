/*
 * Lays out the status bar's action buttons and runs a timer that fires task events. Buttons sit
 * side by side in a map keyed from 1 in order of adding; adding one or changing the image list
 * ends in recomputing the panel that reserves their room. The timer is switched by function name,
 * and its ticks use the same event sink as those calls.
 */
#include "controls/TaskBars.h"

#include "taskmodel/TaskObjects.h"

namespace kv {

TTaskStatusButton::TTaskStatusButton(TComponent *owner) : TMSpeedButton(owner)
{
    SetShowHint(true);
    SetBounds(Left(), 2, 21, 18);
    SetDisplayMode(dmGlyphOnly);
    SetDropdownArrow(false);
    SetTransparent(false);
    GradientColor()->SetStopColor(clSkyBlue);
}

TTaskStatusBar::TTaskStatusBar(TComponent *owner) : TStatusBar(owner) { SetShowHint(true); }

TTaskStatusButton *TTaskStatusBar::AddButton(TComponent *owner, TTaskCollectionObject *row, TToolButtonStyle style)
{
    auto *b = new TTaskStatusButton(owner);
    b->SetName(QStringLiteral("StatusButton_%1").arg(row ? row->ID() : 0));
    b->SetAlign(alNone);
    b->SetParent(this);
    b->SetImages(Images());
    // The next left edge is the sum of the widths so far plus a gap of 2 each: after two buttons
    // 21 wide it is 46.
    int left = 0;
    for (const auto &[key, entry] : m_buttons)
        left += entry.Button->Width() + 2;
    if (TCustomImageList *images = Images())
        b->SetBounds(left, b->Top(), images->Width() + 5, images->Height() + 2);
    else
        b->SetLeft(left);
    b->SetDropdownCombo(style == tbsDropDown);
    m_buttons[int(m_buttons.size()) + 1] = {b, style};
    LayoutButtons();
    return b;
}

void TTaskStatusBar::SetImages(TCustomImageList *images)
{
    if (images == Images())
        return;
    TStatusBar::SetImages(images);
    if (!images)
        return;
    SetHeight(images->Height() + 6);
    int left = 0;
    for (const auto &[key, entry] : m_buttons) {
        entry.Button->SetImages(images);
        // With 16 by 16 images a plain button is 21 wide and a drop-down one 30, so the button
        // after that drop-down starts 32 further right.
        const int width = images->Width() + (entry.Style == tbsDropDown ? 14 : 5);
        entry.Button->SetBounds(left, entry.Button->Top(), width, images->Height() + 2);
        left += width + 2;
    }
    LayoutButtons();
}

void TTaskStatusBar::LayoutButtons()
{
    if (!m_buttonPanel) {
        m_buttonPanel = Panels()->Add();
        m_buttonPanel->SetBevel(pbNone);
    }
    // A margin of 5, then the widths with 2 between neighbours: two buttons 21 wide give 5 + 21 +
    // 2 + 21 = 49.
    int width = 5;
    bool first = true;
    for (const auto &[key, entry] : m_buttons) {
        width += entry.Button->Width() + (first ? 0 : 2);
        first = false;
    }
    m_buttonPanel->SetWidth(width);
}

TTaskTimer::TTaskTimer(TComponent *owner) : TTimer(owner), m_events(new TTaskEvents(this))
{
    SetEnabled(false);
    SetOnTimer([this](QObject *) { Tick(); });
}

TTaskTimer::~TTaskTimer() = default;

void TTaskTimer::SetOID(int oid)
{
    TTaskObjectID::SetOID(oid);
    m_events->SetOID(oid);
}

void TTaskTimer::Tick()
{
    if (!m_idle)
        return;
    m_idle = false;
    // Sets the flag back on an exception from a handler too; otherwise every later tick would be
    // skipped.
    struct TIdleAgain {
        bool &idle;
        ~TIdleAgain() { idle = true; }
    } again{m_idle};
    FireTaskEvent(this, m_events, etTimer, m_sink);
}

void TTaskTimer::CallFunction(const QString &function, bool &cancel)
{
    if (function == QLatin1String("Active")) {
        // A cancelled start leaves the timer as it was and fires no etActive; stopping cannot be
        // cancelled.
        if (FireTaskEvent(this, m_events, etBeforeActive, m_sink)) {
            cancel = true;
            return;
        }
        SetEnabled(true);
        FireTaskEvent(this, m_events, etActive, m_sink);
    } else if (function == QLatin1String("Deactive")) {
        SetEnabled(false);
        FireTaskEvent(this, m_events, etDeactive, m_sink);
    }
}

} // namespace kv
