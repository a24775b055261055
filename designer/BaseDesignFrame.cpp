/*
 * Shares out a frame's width between the list or tree in its middle and the panes at its sides,
 * and gives derived frames their session, live objects, change notice and status text.
 * GiveListItsColumns and GiveTreeItsNames store the list in m_list, and ListHolder, ListNeed and
 * PaneLimit all measure against it. FitPaneToInspector therefore leaves room for a list only when
 * one of those two has run before it; without a remembered list a pane may grow to two thirds of
 * the frame.
 */
#include "designer/BaseDesignFrame.h"
#include "components/SplitPanels.h"
#include "components/TreeViews.h"
#include "foundation/Host.h"
#include "inspector/ClassInspector.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

#include <QHeaderView>
#include <QScrollBar>

namespace kv {

TBaseDesignFrame::TBaseDesignFrame(TComponent *owner) : TMFrame(owner) {}

TBaseDesignFrame::~TBaseDesignFrame()
{
    // what the frame said is about it: not left behind for the next object's editor
    if (m_statusLine && !m_status.isEmpty() && m_statusLine->SimpleText() == m_status)
        m_statusLine->SetSimpleText(QString());
}

void TBaseDesignFrame::DoModified(bool refreshInspector)
{
    if (OnModified)
        OnModified(this, refreshInspector);
}

void TBaseDesignFrame::ShowStatus(const QString &text)
{
    // Looked up again on each call until a status line is found; the QPointer turns null if that
    // line is destroyed, which starts the search afresh.
    if (!m_statusLine) {
        TCustomForm *form = GetParentForm(this);
        m_statusLine = form ? dynamic_cast<TStatusBar *>(form->FindComponent(QStringLiteral("StatusLine"))) : nullptr;
    }
    // Kept even when no status line was found; the destructor compares it with the shown text, so
    // a message set later by someone else is not wiped.
    m_status = text;
    if (m_statusLine)
        m_statusLine->SetSimpleText(text);
}

TDbSession *TBaseDesignFrame::Session() const
{
    THost *host = Task ? Task->Host() : HostOf(this);
    return host ? host->Session() : nullptr;
}

QObject *TBaseDesignFrame::CreateObject(const TTaskCollectionObject *row)
{
    // No sink: nothing of a designed object may run.
    return CreateTaskObject(this, nullptr, row, TTaskEventSink(), Task);
}

void TBaseDesignFrame::FitPaneToInspector(TClassInspector *inspector)
{
    if (!inspector || inspector->Count() == 0 || Width() <= 0)
        return;
    // the frame's side pane the inspector stands in
    TControl *pane = inspector;
    // Climbs to the frame's direct child, the control whose width can be set here; ends at null
    // when the inspector stands outside this frame.
    while (pane && pane->Parent() != this)
        pane = pane->Parent();
    if (!pane || (pane->Align() != alLeft && pane->Align() != alRight))
        return;
    const int limit = PaneLimit(pane);
    const int aside = pane->Width() - inspector->Width(); // the pane's own bar
    // Frame 900 wide with no list: limit 600. A pane of 300 with an inspector of 290 gives aside
    // 10, so the inspector is offered 590; if it asks for 400, the pane becomes 410.
    const int wanted = aside + inspector->WidthForNamesAndValues(limit - aside);
    if (wanted > pane->Width())
        pane->SetWidth(std::max(pane->Width(), std::min(wanted, limit)));
}

int TBaseDesignFrame::PaneLimit(const TControl *pane) const
{
    // two thirds of the frame at most, and no more than a list beside it leaves (a third stays in any case)
    int limit = Width() * 2 / 3;
    // When list and inspector share one pane, widening it takes nothing from the list, so the
    // plain two thirds stand.
    if (m_list && ListHolder() && ListHolder() != pane) {
        int others = 0;
        for (TControl *c : ControlList())
            if (c != pane && c->Visible() && (c->Align() == alLeft || c->Align() == alRight))
                others += c->Width();
        // what stands beside the list inside its holder (a tool bar) stays too
        const int chrome = ListHolder()->Widget() == m_list ? 0 : ListHolder()->Width() - m_list->width();
        // In a frame of 900 with no other panes, a list needing 500 lowers the limit from 600 to
        // 400; one needing 700 would leave 200, which is raised to 300.
        limit = std::max(Width() / 3, std::min(limit, Width() - others - chrome - ListNeed()));
    }
    return limit;
}

TControl *TBaseDesignFrame::ListHolder() const
{
    TControl *holder = m_list ? TControl::FromWidget(m_list) : nullptr;
    while (holder && holder->Parent() != this)
        holder = holder->Parent();
    return holder;
}

int TBaseDesignFrame::ListNeed() const
{
    if (!m_list)
        return 0;
    int columns = 0;
    if (dynamic_cast<const TListView *>(m_list)) {
        for (int i = 0; i < m_list->columnCount(); ++i)
            if (!m_list->isColumnHidden(i))
                columns += m_list->columnWidth(i);
    } else {
        // QTreeView overrides sizeHintForColumn as protected; through the QAbstractItemView
        // pointer the same virtual is public.
        const QAbstractItemView *items = m_list;
        columns = items->sizeHintForColumn(0);
    }
    const QScrollBar *bar = m_list->verticalScrollBar();
    return columns + 2 * m_list->frameWidth() + (bar->isVisible() ? bar->width() : 0);
}

void TBaseDesignFrame::GiveListItsColumns(TListView *list)
{
    if (!list)
        return;
    m_list = list;
    QTreeWidget *view = list;
    const QAbstractItemView *items = view;
    QList<int> need;
    for (int i = 0; i < list->ColumnCount(); ++i) {
        need << std::max(items->sizeHintForColumn(i), view->header()->sectionSizeHint(i));
        if (view->columnWidth(i) < need.last())
            list->SetColumnWidth(i, need.last());
    }
    // ListNeed is taken anew for each column, so narrowing stops once the columns fit. With a list
    // of 300 and a need of 350, a first column of 200 whose texts take 120 shrinks to 150 and the
    // rest stay.
    for (int i = 0; i < list->ColumnCount() && ListNeed() > list->Width(); ++i)
        if (view->columnWidth(i) > need[i])
            list->SetColumnWidth(i, std::max(need[i], view->columnWidth(i) - (ListNeed() - list->Width())));
    YieldPanesToList();
}

void TBaseDesignFrame::GiveTreeItsNames(TTreeView *tree)
{
    m_list = tree;
    YieldPanesToList();
}

void TBaseDesignFrame::YieldPanesToList()
{
    TControl *holder = ListHolder();
    if (Width() <= 0 || !holder)
        return;
    for (TControl *c : ControlList()) {
        // Measured anew for each pane, so the loop ends as soon as the list has its room.
        const int lack = ListNeed() - m_list->width();
        if (lack <= 0)
            break;
        // only the split panes yield: a tool bar keeps its buttons
        if (c == holder || !c->Visible() || (c->Align() != alLeft && c->Align() != alRight) ||
            !dynamic_cast<TNetScapeSplit *>(c) || c->Width() <= Width() / 3)
            continue;
        // In a frame of 900 a pane of 450 facing a lack of 200 would drop to 250, so it stops at
        // 300 and the next pane is tried.
        c->SetWidth(std::max(Width() / 3, c->Width() - lack));
    }
}

} // namespace kv
