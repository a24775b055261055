#include "platform/ui/AlignLayout.h"
#include <algorithm>

namespace kv {

int TSizeLimits::ClampWidth(int w) const
{
    if (MaxWidth > 0 && w > MaxWidth)
        w = MaxWidth;
    if (MinWidth > 0 && w < MinWidth)
        w = MinWidth;
    return std::max(w, 0);
}

int TSizeLimits::ClampHeight(int h) const
{
    if (MaxHeight > 0 && h > MaxHeight)
        h = MaxHeight;
    if (MinHeight > 0 && h < MinHeight)
        h = MinHeight;
    return std::max(h, 0);
}

int TAlignLayout::SideEdge(const QRect &r, TAlign side)
{
    switch (side) {
    case alTop: return r.top();
    case alBottom: return r.top() + r.height();
    case alLeft: return r.left();
    case alRight: return r.left() + r.width();
    default: return 0;
    }
}

std::vector<int> TAlignLayout::SideOrder(const std::vector<TLayoutItem> &items, TAlign side, int aligning)
{
    // The order of placing one at a time by position, outermost first, in n log n: a stable sort by the
    // side's edge of the list as it would be taken in. Top and left: the aligning control, then the
    // others in list order, so that a tie goes first to the aligning control, then to the earlier one.
    // Bottom and right (larger edge outermost; a later one takes a tie's outer place): the others from
    // the last back, then the aligning control innermost of its tie.
    std::vector<int> order;
    const int n = int(items.size());
    const auto member = [&](int i) { return items[i].Visible && items[i].Align == side; };
    const bool hasAligning = aligning >= 0 && aligning < n && member(aligning);
    const bool outward = side == alBottom || side == alRight;
    if (hasAligning && !outward)
        order.push_back(aligning);
    if (outward) {
        for (int i = n - 1; i >= 0; --i)
            if (i != aligning && member(i))
                order.push_back(i);
    } else {
        for (int i = 0; i < n; ++i)
            if (i != aligning && member(i))
                order.push_back(i);
    }
    if (hasAligning && outward)
        order.push_back(aligning);
    if (side == alClient || order.size() < 2)
        return order;
    std::vector<std::pair<int, int>> keyed; // edge and index, so that the sort reads no item again
    keyed.reserve(order.size());
    for (int i : order)
        keyed.emplace_back(SideEdge(items[i].Bounds, side), i);
    if (outward)
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    else
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (size_t k = 0; k < keyed.size(); ++k)
        order[k] = keyed[k].second;
    return order;
}

TAlignArea::TAlignArea(const QRect &client)
    : left(client.left()), top(client.top()), right(client.left() + client.width()), bottom(client.top() + client.height())
{
}

QRect TAlignArea::Take(TAlign side, const TLayoutItem &it)
{
    const int freeW = std::max(right - left, 0), freeH = std::max(bottom - top, 0);
    switch (side) {
    case alTop: {
        const int h = it.Limits.ClampHeight(it.Bounds.height());
        const QRect r(left, top, it.Limits.ClampWidth(freeW), h);
        top += h;
        return r;
    }
    case alBottom: {
        const int h = it.Limits.ClampHeight(it.Bounds.height());
        bottom -= h;
        return QRect(left, bottom, it.Limits.ClampWidth(freeW), h);
    }
    case alLeft: {
        const int w = it.Limits.ClampWidth(it.Bounds.width());
        const QRect r(left, top, w, it.Limits.ClampHeight(freeH));
        left += w;
        return r;
    }
    case alRight: {
        const int w = it.Limits.ClampWidth(it.Bounds.width());
        right -= w;
        return QRect(right, top, w, it.Limits.ClampHeight(freeH));
    }
    default: return QRect(left, top, it.Limits.ClampWidth(freeW), it.Limits.ClampHeight(freeH));
    }
}

int TAlignArea::Extent(TAlign side, const TLayoutItem &it)
{
    return side == alTop || side == alBottom ? it.Limits.ClampHeight(it.Bounds.height()) : it.Limits.ClampWidth(it.Bounds.width());
}

void TAlignLayout::AlignControls(std::vector<TLayoutItem> &items, const QRect &client, int aligning)
{
    // Remaining free area as edges, so that it can shrink below zero size without Qt normalising it.
    TAlignArea area(client);
    for (TAlign side : {alTop, alBottom, alLeft, alRight, alClient})
        for (int i : SideOrder(items, side, aligning))
            items[i].Bounds = area.Take(side, items[i]);
}

void TAlignLayout::SetAnchorRule(TLayoutItem &item, const QSize &parent)
{
    item.AnchorBounds = item.Bounds;
    item.AnchorParentSize = parent;
    item.HasAnchorRule = true;
}

QRect TAlignLayout::Anchored(const TLayoutItem &item, const QSize &newParent)
{
    if (!item.HasAnchorRule || item.Align != alNone)
        return item.Bounds;
    const QRect a = item.AnchorBounds;
    const QSize p = item.AnchorParentSize;
    int x = a.left(), w = a.width(), y = a.top(), h = a.height();

    const bool l = item.Anchors & akLeft, r = item.Anchors & akRight;
    if (l && r)
        w = a.width() + (newParent.width() - p.width());
    else if (r)
        x = a.left() + (newParent.width() - p.width());
    else if (!l && p.width() > 0)
        // neither side: the centre keeps its proportional place
        x = (2 * a.left() + a.width()) * newParent.width() / (2 * p.width()) - a.width() / 2;

    const bool t = item.Anchors & akTop, b = item.Anchors & akBottom;
    if (t && b)
        h = a.height() + (newParent.height() - p.height());
    else if (b)
        y = a.top() + (newParent.height() - p.height());
    else if (!t && p.height() > 0)
        y = (2 * a.top() + a.height()) * newParent.height() / (2 * p.height()) - a.height() / 2;

    w = item.Limits.ClampWidth(w);
    h = item.Limits.ClampHeight(h);
    return QRect(x, y, w, h);
}

} // namespace kv
