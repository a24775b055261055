/*
 * Implements the action, tool bar, page control and tab sheet of a task. The action and the tab
 * sheet each hold a list of task events, share their object ID with it and fire events around the
 * library's own handling; a "before" event that returns true stops the step. CallFunction starts
 * those steps by name and reports a refusal through cancel. The tool bar first collects pairs of
 * row and control and places them later in one pass, while the page control turns its colour and
 * shape settings into Qt tab settings and a style sheet.
 */
#include "controls/TaskActions.h"
#include "platform/core/Colors.h"

#include "foundation/Host.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/TaskObjects.h"

#include <QTabBar>

namespace kv {

// ---- action ----

TTaskAction::TTaskAction(TComponent *owner)
    : TAction(owner), m_events(new TTaskEvents(this)), m_running(new TTaskRunning(this))
{
    // With a handler the class library keeps the action enabled; the work is done by the events.
    OnExecute = [](QObject *) {};
}

TTaskAction::~TTaskAction() = default;

void TTaskAction::SetOID(int oid)
{
    TTaskObjectID::SetOID(oid);
    m_events->SetOID(oid);
    m_running->SetOID(oid);
}

// Returns false when the action is already running or etBeforeExecute stops it. The busy flag
// keeps an event handler that calls the same action again from recursing.
bool TTaskAction::Execute()
{
    if (m_busy)
        return false;
    m_busy = true;
    // Clears the flag on every way out, including the early return and an exception; otherwise the
    // action would refuse all later calls.
    struct TClear {
        bool &flag;
        ~TClear() { flag = false; }
    } clear{m_busy};
    if (FireTaskEvent(this, m_events, etBeforeExecute, m_sink))
        return false;
    const bool result = TAction::Execute();
    // Fired whatever the base call returned; that result only goes back to the caller.
    FireTaskEvent(this, m_events, etExecute, m_sink);
    return result;
}

void TTaskAction::CallFunction(const QString &function, bool &cancel)
{
    // A disabled action is passed over without setting cancel; a stopped or re-entered one sets
    // it. An unknown function name changes nothing.
    if (function == QLatin1String("Execute") && Enabled() && !Execute())
        cancel = true;
}

// ---- tool bar ----

TTaskToolSeparator::TTaskToolSeparator(TComponent *owner) : TToolButton(owner)
{
    SetStyle(tbsSeparator);
    SetWidth(6);
}

TTaskToolBar::TTaskToolBar(TComponent *owner) : TMToolBar(owner)
{
    SetAlign(alTop);
    SetHeight(32);
    SetTransparent(false);
    SetShowCaptions(true);
    SetList(true);
}

bool TTaskToolBar::IsEdgeBordersStored() const
{
    // All four edges are the default, so only another set is stored.
    return EdgeBorders() != (TEdgeBorders(ebLeft) | ebTop | ebRight | ebBottom);
}

TToolButton *TTaskToolBar::CreateButton(TComponent *owner, TTaskCollectionObject *row, TToolButtonStyle style)
{
    // A null row gives an ordinary button. The cast gives both branches a common pointer type.
    TToolButton *b = row && row->Type() == obtToolSeparator ? static_cast<TToolButton *>(new TTaskToolSeparator(owner))
                                                             : new TTaskToolButton(owner);
    // Replaces the style the separator's constructor chose, so a separator row needs tbsSeparator
    // passed in.
    b->SetStyle(style);
    AddObject(row, b);
    return b;
}

// Only records the pair; the control gets its place on the bar in ArrangeObjects.
void TTaskToolBar::AddObject(TTaskCollectionObject *row, QObject *control) { m_objects.append({row, control}); }

void TTaskToolBar::ArrangeObjects()
{
    SetVisible(false);
    // Shows the bar again on every way out, whether or not it was visible before.
    struct TShow {
        TTaskToolBar *bar;
        ~TShow() { bar->SetVisible(true); }
    } show{this};

    QList<TWinControl *> tabbed;
    // Walks backwards because each control enters at left 0 and pushes the earlier ones to the
    // right: rows A, B, C are inserted as C, B, A and read A, B, C.
    for (int i = int(m_objects.size()) - 1; i >= 0; --i) {
        TTaskCollectionObject *row = m_objects[i].Row;
        QObject *object = m_objects[i].Control;
        const TObjectTypeInfo *info = ObjectTypeInfo(row ? row->TypeCode() : -1);
        if (info && info->Filter) {
            auto *control = dynamic_cast<TWinControl *>(object);
            auto *filter = dynamic_cast<TToolBarFilter *>(object);
            // A row whose control does not fit its type is reported and skipped before a splitter
            // or label is added for it; the other rows are still placed.
            if (!control || !filter || !info->BarLayout) {
                ShowObjectTypeError(row, HostOf(static_cast<TComponent *>(this)));
                continue;
            }
            const TFilterBarLayout &layout = *info->BarLayout;
            // an unsized filter's splitter stays disabled
            AddToolBarSplitter(this, layout.Sized);
            control->SetLeft(0);
            control->SetParent(this);
            if (layout.Sized)
                control->SetAlign(alLeft);
            else
                control->SetWidth(layout.FixedWidth);
            // The bar's own handler is looked up at the time of the call, so it may be assigned
            // after the bar is arranged.
            if (layout.TellsDefault)
                filter->OnDefaultChanged = [this](QObject *sender, int, int) {
                    if (OnDefaultChanged)
                        OnDefaultChanged(sender);
                };
            if (layout.SwitchBox) {
                TMCheckBox *box = nullptr;
                if (filter->VisibleCheckBox()) {
                    box = new TMCheckBox(this);
                    box->SetName(control->Name() + QStringLiteral("_CheckBox"));
                    box->SetParent(this);
                    box->SetWidth(15);
                    box->SetHint(QString::fromUtf8("Вкл/Выкл фильтр (%1)").arg(filter->FilterCaption()));
                }
                // Also called with null, when the filter shows no check box.
                filter->SetFilterCheckBox(box);
            }
            // designed, nothing loads it: it stands at the width it runs with
            if (IsDesigning())
                filter->ShowBarStartWidth();
            // Prepending undoes the backward walk, so the list is in row order and the first
            // filter gets tab order 0 below. Buttons are not part of it.
            tabbed.prepend(control);
            AddToolBarLabel(this, filter->FilterCaption());
            continue;
        }
        auto *button = dynamic_cast<TToolButton *>(object);
        if (!button) {
            ShowObjectTypeError(row, HostOf(static_cast<TComponent *>(this)));
            continue;
        }
        button->SetLeft(0);
        button->SetParent(this);
    }
    for (int i = 0; i < tabbed.size(); ++i)
        tabbed[i]->SetTabOrder(i);
}

// ---- page control ----

TTaskPageControl::TTaskPageControl(TComponent *owner)
    : TMPageControl(owner), m_tabColors(new TRzTabColors(Widget())), m_textColors(new TRzTextColors(Widget()))
{
    SetParentColor(false);
    SetColor(clBtnFace);
    SetHotTrack(true);
    // The colour objects can be changed in place, without a setter of the page control, so it
    // learns of a change through these callbacks.
    m_tabColors->OnChange = [this] { ApplyTabLook(); };
    m_textColors->OnChange = [this] { ApplyTabLook(); };
    ApplyTabLook();
}

QString TTaskPageControl::TabStyleSheet() const
{
    const bool vertical = m_tabOrientation == rz::toLeft || m_tabOrientation == rz::toRight;
    auto css = [](TColor c) { return ColorToQColor(c).name(); };
    // only what keeps Qt's own tab drawing (sizes, fonts, caption colours) unless coloured tabs are asked
    QString tab, selected, hover, disabled;
    // Tabs at the left or right are turned, so the two measures swap: a tab height of 24 gives
    // "height: 24px" at the top but "width: 24px" at the left.
    if (m_tabHeight > 0)
        tab += QStringLiteral("%1: %2px;").arg(vertical ? QStringLiteral("width") : QStringLiteral("height")).arg(m_tabHeight);
    if (m_tabWidth > 0)
        tab += QStringLiteral("%1: %2px;").arg(vertical ? QStringLiteral("height") : QStringLiteral("width")).arg(m_tabWidth);
    if (m_textColors->Unselected() != clBtnText)
        tab += QStringLiteral("color: %1;").arg(css(m_textColors->Unselected()));
    if (m_textColors->Selected() != clBtnText)
        selected += QStringLiteral("color: %1;").arg(css(m_textColors->Selected()));
    if (m_textColors->Disabled() != clGrayText)
        disabled += QStringLiteral("color: %1;").arg(css(m_textColors->Disabled()));
    if (m_boldCurrentTab) // Qt sizes the current tab at this font, so its bold caption stays whole
        selected += QStringLiteral("font-weight: bold;");
    if (HotTrack()) {
        const TColor hot = m_hotTrackColorSource == rz::htcsTabColor ? m_tabColors->HighlightBar() : m_hotTrackColor;
        hover += QStringLiteral("color: %1;").arg(css(hot));
    }
    if (m_useColoredTabs) {
        // Indexed by the tab orientation, so the order must match its values, as must the
        // positions in ApplyTabLook. The selected tab's 3 pixel bar replaces the thin border on
        // that side only.
        static const char *edge[] = {"top", "bottom", "left", "right"};
        tab += QStringLiteral("background: %1; border: 1px solid %2; padding: 4px 8px;")
                   .arg(css(m_tabColors->Unselected()), css(m_flatColor));
        selected += QStringLiteral("background: %1; border-%2: 3px solid %3;")
                        .arg(css(Color()), QLatin1String(edge[m_tabOrientation]), css(m_tabColors->HighlightBar()));
    }
    QString sheet;
    // Order matters: among rules of equal weight the later one wins, so the hover colour also
    // shows on the selected tab. Empty rules are left out, and with no rule at all the sheet is
    // empty.
    const struct {
        const char *state;
        const QString &rule;
    } rules[] = {{"", tab}, {":selected", selected}, {":hover", hover}, {":disabled", disabled}};
    for (const auto &r : rules)
        if (!r.rule.isEmpty())
            sheet += QStringLiteral("QTabBar::tab%1 { %2 }\n").arg(QLatin1String(r.state), r.rule);
    return sheet;
}

void TTaskPageControl::ApplyTabLook()
{
    static const QTabWidget::TabPosition positions[] = {QTabWidget::North, QTabWidget::South, QTabWidget::West,
                                                        QTabWidget::East};
    setTabPosition(positions[m_tabOrientation]);
    // Qt's triangular tab is the nearest to the cut ones; the default single slant keeps the usual tab
    const bool cut = m_tabStyle == rz::tsDoubleSlant || m_tabStyle == rz::tsBackSlant || m_tabStyle == rz::tsCutCorner;
    setTabShape(cut ? QTabWidget::Triangular : QTabWidget::Rounded);
    tabBar()->setLayoutDirection(m_tabSequence == rz::tsReverse ? Qt::RightToLeft : Qt::LeftToRight);
    const QString sheet = TabStyleSheet();
    // Setting a style sheet makes Qt style the tab bar afresh, so an unchanged one is not set
    // again.
    if (tabBar()->styleSheet() != sheet)
        tabBar()->setStyleSheet(sheet);
}

TTaskTabSheet::TTaskTabSheet(TComponent *owner) : TTabSheet(owner), m_events(new TTaskEvents(this)) {}

TTaskTabSheet::~TTaskTabSheet() = default;

void TTaskTabSheet::SetOID(int oid)
{
    TTaskObjectID::SetOID(oid);
    m_events->SetOID(oid);
}

void TTaskTabSheet::DoShow()
{
    TTabSheet::DoShow();
    // Fired after the base handling; the event's result is ignored, since the page is already
    // shown.
    FireTaskEvent(this, m_events, etActive, m_sink);
}

void TTaskTabSheet::DoHide()
{
    TTabSheet::DoHide();
    FireTaskEvent(this, m_events, etDeactive, m_sink);
}

void TTaskTabSheet::CallFunction(const QString &function, bool &cancel)
{
    if (function != QLatin1String("Active"))
        return;
    // Only this path asks etBeforeActive; DoShow does not, so a page shown in another way fires
    // just etActive.
    if (FireTaskEvent(this, m_events, etBeforeActive, m_sink)) {
        cancel = true;
        return;
    }
    // A sheet without a page control is left as it is, and cancel stays unset.
    if (PageControl())
        PageControl()->SetActivePage(this);
}

} // namespace kv
