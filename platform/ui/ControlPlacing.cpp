#include "platform/ui/Controls.h"

#include <QScopeGuard>
#include <algorithm>
#include <utility>

// Where a control is: its bounds, its alignment in its parent and the passes that place aligned children.

namespace kv {

namespace {
const TSizeLimits kNoLimits;
} // namespace

TSizeConstraints *TControl::Constraints() const
{
    if (!m_constraints) {
        m_constraints = std::make_unique<TSizeConstraints>();
        auto *self = const_cast<TControl *>(this);
        m_constraints->OnChange = [self] { self->ApplyConstraints(); };
    }
    return m_constraints.get();
}

const TSizeLimits &TControl::Limits() const { return m_constraints ? m_constraints->Limits() : kNoLimits; }

void TControl::SetBounds(int left, int top, int width, int height)
{
    int w = width, h = height;
    if ((w != Width() || h != Height()) && !CanResize(w, h)) {
        w = Width();
        h = Height();
    }
    const TSizeLimits &lim = Limits();
    SetBoundsCore(QRect(left, top, lim.ClampWidth(w), lim.ClampHeight(h)), false);
}

void TControl::SetBoundsFromParent(const QRect &r)
{
    const TSizeLimits &lim = Limits();
    SetBoundsCore(QRect(r.x(), r.y(), lim.ClampWidth(r.width()), lim.ClampHeight(r.height())), true);
}

void TControl::SetBoundsCore(const QRect &r, bool fromParent)
{
    if (r == m_bounds) {
        if (!fromParent)
            UpdateAnchorRule();
        return;
    }
    // placed from outside its parent's pass: the pass the parent kept holds it elsewhere
    if (fromParent && m_parent && !m_parent->m_placingChildren && m_alignSerial == m_parent->m_keptSerial)
        m_parent->ForgetKeptPass();
    const QSize oldSize = m_bounds.size();
    MoveBounds(r);
    ApplyGeometry();
    if (!fromParent) {
        UpdateAnchorRule();
        if (m_parent && m_align != alNone && m_visible)
            AskAlign();
        if (m_parent && m_bounds == r)
            m_parent->ChildBoundsChanged(this);
    }
    // A nested placement (alignment, a row) that changed the size has told everybody already.
    if (m_bounds.size() != r.size())
        return;
    const bool sizeChanged = r.size() != oldSize;
    BoundsChanged(sizeChanged);
    if (sizeChanged)
        Resize();
}

void TControl::ApplyGeometry()
{
    const bool was = m_inSetBounds;
    m_inSetBounds = true;
    if (m_parent || IsTopLevel())
        m_widget->setGeometry(m_bounds);
    else
        m_widget->resize(m_bounds.size());
    m_inSetBounds = was;
}

void TControl::WidgetResized(const QSize &size)
{
    if (m_inSetBounds || size == m_bounds.size())
        return;
    // Sized from outside: the window manager, a page host, a scroll area.
    SetBoundsCore(QRect(m_bounds.topLeft(), size), true);
}

void TControl::WidgetMoved(const QPoint &pos)
{
    if (m_inSetBounds || !m_widget->isWindow() || !IsTopLevel())
        return;
    MoveBounds(QRect(pos, m_bounds.size()));
}

void TControl::MoveBounds(const QRect &r)
{
    const QPoint from = FarCorner();
    m_bounds = r;
    if (TComponent *owner = Owner())
        owner->OwnedCornerMoved(from, FarCorner());
}

void TControl::UpdateAnchorRule()
{
    if (!m_parent)
        return;
    m_anchorBounds = m_bounds;
    m_anchorParentSize = m_parent->AlignRect().size();
    m_hasAnchorRule = true;
}

void TControl::AskAlign()
{
    if (!m_parent)
        return;
    if (m_placeHeld)
        m_parent->HeldAlign(this);
    else
        m_parent->Realign(this);
}

// ---- TPlacingHeld ----

namespace {
thread_local TPlacingHeld *g_placing = nullptr;
}

TPlacingHeld::TPlacingHeld() : m_outer(g_placing) { g_placing = this; }

TPlacingHeld::~TPlacingHeld()
{
    g_placing = m_outer;
    for (TControl *c : std::as_const(m_held)) {
        c->m_placeHeld = false;
        if (!std::exchange(c->m_alignOwed, false) || !c->m_parent)
            continue;
        // the pass sees the place it asked for, as it would have at the last change (its size is what it took)
        if (c->m_visible && (c->m_align == alTop || c->m_align == alBottom))
            c->MoveBounds(c->m_bounds.translated(0, c->m_heldAt - c->m_bounds.y()));
        else if (c->m_visible && (c->m_align == alLeft || c->m_align == alRight))
            c->MoveBounds(c->m_bounds.translated(c->m_heldAt - c->m_bounds.x(), 0));
        try {
            c->m_parent->Realign(c);
            c->ApplyGeometry();
        } catch (...) {
            HandleException(std::current_exception());
        }
    }
}

void TPlacingHeld::Hold(TControl *c)
{
    if (!g_placing || c->m_placeHeld)
        return;
    c->m_placeHeld = true;
    g_placing->m_held.append(c);
}

void TPlacingHeld::Forget(TControl *c)
{
    for (TPlacingHeld *h = g_placing; h; h = h->m_outer)
        if (h->m_held.removeOne(c))
            break;
    c->m_placeHeld = false;
}

TLayoutItem TControl::LayoutItem() const
{
    TLayoutItem it;
    it.Align = m_align;
    it.Anchors = m_anchors;
    it.Visible = m_visible;
    it.Bounds = m_bounds;
    it.Limits = Limits();
    it.AnchorBounds = m_anchorBounds;
    it.AnchorParentSize = m_anchorParentSize;
    it.HasAnchorRule = m_hasAnchorRule;
    return it;
}

void TControl::SetAlign(TAlign a)
{
    if (m_align == a)
        return;
    const TAlign old = m_align;
    m_align = a;
    if (m_parent) {
        if (a == alNone && old != alNone)
            UpdateAnchorRule();
        AskAlign();
    }
}

void TControl::SetAnchors(TAnchors a)
{
    if (m_anchors == a)
        return;
    m_anchors = a;
    UpdateAnchorRule();
}

void TControl::SetConstraints(TSizeConstraints *c)
{
    if (c && c != m_constraints.get())
        Constraints()->Assign(c);
}

void TControl::ApplyConstraints()
{
    const TSizeLimits &lim = Limits();
    if (IsTopLevel()) {
        m_widget->setMinimumSize(lim.MinWidth, lim.MinHeight);
        m_widget->setMaximumSize(lim.MaxWidth > 0 ? lim.MaxWidth : QWIDGETSIZE_MAX,
                                 lim.MaxHeight > 0 ? lim.MaxHeight : QWIDGETSIZE_MAX);
    }
    SetBounds(Left(), Top(), Width(), Height());
    if (m_parent && m_align != alNone)
        AskAlign();
}

void TControl::AdjustSize()
{
    if (m_sizingHeld > 0) {
        m_sizeOwed = true;
        return;
    }
    DoAdjustSize();
}

void TControl::ReleaseSizing()
{
    if (m_sizingHeld == 0 || --m_sizingHeld > 0)
        return;
    if (std::exchange(m_captionOwed, false))
        CaptionChanged();
    if (std::exchange(m_sizeOwed, false))
        DoAdjustSize();
}

void TControl::SetAutoSize(bool v)
{
    if (m_autoSize == v)
        return;
    m_autoSize = v;
    if (v)
        AdjustSize();
}

void TWinControl::EnableAlign()
{
    if (m_alignDisabled > 0 && --m_alignDisabled == 0)
        Realign();
}

void TWinControl::Realign(TControl *aligning)
{
    if (m_alignDisabled > 0 || IsDestroying()) {
        ForgetKeptPass();
        return;
    }
    if (m_aligning) {
        ForgetKeptPass();
        // A child changed its own size while it was placed (a tool bar that rewraps to the new width): the
        // others were placed around its old size, so the pass is done again around the new one.
        m_realignAgain = true;
        m_realignBy = aligning;
        return;
    }
    m_aligning = true;
    // a few passes settle it; a child that keeps changing at each is left as the last pass placed it
    for (int pass = 0; pass < 4; ++pass) {
        m_realignAgain = false;
        AlignControls(aligning);
        if (!m_realignAgain)
            break;
        aligning = m_realignBy;
    }
    m_realignAgain = false;
    m_realignBy = nullptr;
    m_aligning = false;
}

void TWinControl::AlignControls(TControl *aligning) { AlignByEngine(aligning); }

namespace {
constexpr TAlign kSides[] = {alTop, alBottom, alLeft, alRight, alClient};
int SideIndex(TAlign a)
{
    switch (a) {
    case alTop: return 0;
    case alBottom: return 1;
    case alLeft: return 2;
    case alRight: return 3;
    default: return 4;
    }
}
} // namespace

void TWinControl::AlignByEngine(TControl *aligning)
{
    if (aligning && AlignOne(aligning, false))
        return;
    m_keptValid = false;
    // Only aligned children are placed: a parent of none (a design surface, a panel of placed
    // controls) is done without a layout of all its children at each one added.
    const QList<TControl *> &live = ControlList();
    if (std::none_of(live.cbegin(), live.cend(), [](const TControl *c) { return c->Align() != alNone; }))
        return;
    std::vector<TLayoutItem> items;
    items.reserve(live.size());
    int idx = -1;
    for (int i = 0; i < live.size(); ++i) {
        items.push_back(live[i]->LayoutItem());
        if (live[i] == aligning)
            idx = i;
    }
    if (!m_kept)
        m_kept = std::make_unique<TAlignKept>();
    TAlignKept &kept = *m_kept;
    kept = TAlignKept();
    kept.client = AlignRect();
    if (++m_keptSerial == 0)
        ++m_keptSerial; // 0 is no pass's
    TAlignArea area(kept.client);
    for (int s = 0; s < 5; ++s) {
        for (int i : TAlignLayout::SideOrder(items, kSides[s], idx)) {
            items[i].Bounds = area.Take(kSides[s], items[i]);
            if (s == 4) {
                kept.clients.append(live[i]);
                continue;
            }
            const int extent = s < 2 ? items[i].Bounds.height() : items[i].Bounds.width();
            kept.sides[s].append(live[i]);
            kept.extent[s] += extent;
            kept.zero = kept.zero || extent == 0;
        }
    }
    // Children may change the list while they are placed (handlers): work on a copy.
    const QList<TControl *> controls = live;
    const bool placing = std::exchange(m_placingChildren, true);
    for (int i = 0; i < controls.size(); ++i) {
        if (items[i].Align == alNone || !items[i].Visible)
            continue;
        // still a child: at its place unless a handler changed the list (then looked for)
        const bool still = i < live.size() && live[i] == controls[i] ? true : live.contains(controls[i]);
        if (still)
            controls[i]->SetBoundsFromParent(items[i].Bounds);
    }
    m_placingChildren = placing;
    if (m_realignAgain || live != controls)
        return;
    for (const QList<TControl *> &side : kept.sides)
        for (TControl *c : side)
            c->m_alignSerial = m_keptSerial;
    for (TControl *c : std::as_const(kept.clients))
        c->m_alignSerial = m_keptSerial;
    m_keptValid = true;
}

TAlignArea TWinControl::KeptArea(int side, bool inner) const
{
    // The free area where the pass starts placing the side (or its inner end): the earlier sides taken.
    TAlignArea a(m_kept->client);
    const int *e = m_kept->extent;
    if (side > 0 || inner)
        a.top += e[0];
    if (side > 1 || (side == 1 && inner))
        a.bottom -= e[1];
    if (side > 2 || (side == 2 && inner))
        a.left += e[2];
    if (side > 3 || (side == 3 && inner))
        a.right -= e[3];
    return a;
}

bool TWinControl::AlignOne(TControl *c, bool held)
{
    if (!m_keptValid || !m_kept || m_kept->zero || c->m_parent != this || c->m_alignSerial == m_keptSerial ||
        m_alignDisabled > 0 || IsDestroying() || m_kept->client != AlignRect())
        return false;
    // Not in the kept pass: unaligned or hidden, it moves nothing (no item ties with another).
    if (c->m_align == alNone || !c->m_visible)
        return true;
    TAlignKept &kept = *m_kept;
    const TAlign side = c->m_align;
    const int s = SideIndex(side);
    const TLayoutItem item = c->LayoutItem();
    bool inner = true, outer = true;
    if (s < 4 && !kept.sides[s].isEmpty()) {
        // The pass orders by the edge, the aligning control first of a tie (top, left) or last (bottom, right).
        const int edge = TAlignLayout::SideEdge(item.Bounds, side);
        const int first = TAlignLayout::SideEdge(kept.sides[s].first()->m_bounds, side);
        const int last = TAlignLayout::SideEdge(kept.sides[s].last()->m_bounds, side);
        const bool inward = s == 0 || s == 2;
        inner = inward ? last < edge : last >= edge;
        outer = inward ? first >= edge : first < edge;
    }
    const bool placing = std::exchange(m_placingChildren, true);
    const auto restore = qScopeGuard([&] { m_placingChildren = placing; });
    if (held) {
        // Where the pass would put it, alone: the siblings it would move to and fro stay.
        if (!inner && !outer)
            return false;
        c->m_heldAt = s < 2 ? item.Bounds.y() : item.Bounds.x();
        c->SetBoundsFromParent(KeptArea(s, inner).Take(side, item));
        return true;
    }
    if (!inner)
        return false;
    const QRect r = KeptArea(s, true).Take(side, item);
    QList<QPair<TControl *, QRect>> moved;
    if (s < 4) {
        const int extent = s < 2 ? r.height() : r.width();
        kept.sides[s].append(c);
        kept.extent[s] += extent;
        kept.zero = extent == 0;
        // the later sides share what is left: top and bottom change the height of the left, right and client ones
        const int from = s < 2 ? 2 : 4;
        TAlignArea area = KeptArea(from, false);
        for (int t = from; t < 5; ++t)
            for (TControl *o : t < 4 ? std::as_const(kept.sides[t]) : std::as_const(kept.clients))
                moved.append({o, area.Take(kSides[t], o->LayoutItem())});
    } else {
        kept.clients.append(c);
    }
    c->m_alignSerial = m_keptSerial;
    for (const auto &[o, bounds] : std::as_const(moved))
        if (o->m_parent == this)
            o->SetBoundsFromParent(bounds);
    if (c->m_parent == this)
        c->SetBoundsFromParent(r);
    if (m_realignAgain)
        m_keptValid = false;
    return true;
}

void TWinControl::HeldAlign(TControl *c)
{
    if (!m_aligning && AlignOne(c, true)) {
        c->m_alignOwed = true;
        return;
    }
    c->m_alignOwed = false;
    Realign(c);
}

void TWinControl::ClientResized()
{
    const QSize cs = AlignRect().size();
    if (cs == m_lastClientSize)
        return;
    m_lastClientSize = cs;
    // Anchored children first, then the aligned ones share the new area.
    const QList<TControl *> controls = ControlList();
    for (TControl *c : controls) {
        if (c->Align() != alNone)
            continue;
        const TLayoutItem it = c->LayoutItem();
        if (!it.HasAnchorRule || it.Anchors == (TAnchors(akLeft) | akTop))
            continue;
        c->SetBoundsFromParent(TAlignLayout::Anchored(it, cs));
    }
    Realign();
}

void TWinControl::BoundsChanged(bool sizeChanged)
{
    if (sizeChanged)
        ClientResized();
}

} // namespace kv
