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

namespace {

// Whether c1 is placed before (further out than) c2 on the given side.
bool InsertBefore(const QRect &c1, const QRect &c2, TAlign side)
{
    switch (side) {
    case alTop: return c1.top() < c2.top();
    case alBottom: return c1.top() + c1.height() >= c2.top() + c2.height();
    case alLeft: return c1.left() < c2.left();
    case alRight: return c1.left() + c1.width() >= c2.left() + c2.width();
    default: return false;
    }
}

} // namespace

std::vector<int> TAlignLayout::SideOrder(const std::vector<TLayoutItem> &items, TAlign side, int aligning)
{
    std::vector<int> order;
    const int n = int(items.size());
    if (aligning >= 0 && aligning < n && items[aligning].Visible && items[aligning].Align == side)
        order.push_back(aligning);
    for (int i = 0; i < n; ++i) {
        if (i == aligning || !items[i].Visible || items[i].Align != side)
            continue;
        size_t j = 0;
        while (j < order.size() && !InsertBefore(items[i].Bounds, items[order[j]].Bounds, side))
            ++j;
        order.insert(order.begin() + j, i);
    }
    return order;
}

void TAlignLayout::AlignControls(std::vector<TLayoutItem> &items, const QRect &client, int aligning)
{
    // Remaining free area as edges, so that it can shrink below zero size without Qt normalising it.
    int left = client.left(), top = client.top();
    int right = client.left() + client.width(), bottom = client.top() + client.height();

    for (TAlign side : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (int i : SideOrder(items, side, aligning)) {
            TLayoutItem &it = items[i];
            const int freeW = std::max(right - left, 0), freeH = std::max(bottom - top, 0);
            QRect r;
            switch (side) {
            case alTop: {
                const int h = it.Limits.ClampHeight(it.Bounds.height());
                r = QRect(left, top, it.Limits.ClampWidth(freeW), h);
                top += h;
                break;
            }
            case alBottom: {
                const int h = it.Limits.ClampHeight(it.Bounds.height());
                r = QRect(left, bottom - h, it.Limits.ClampWidth(freeW), h);
                bottom -= h;
                break;
            }
            case alLeft: {
                const int w = it.Limits.ClampWidth(it.Bounds.width());
                r = QRect(left, top, w, it.Limits.ClampHeight(freeH));
                left += w;
                break;
            }
            case alRight: {
                const int w = it.Limits.ClampWidth(it.Bounds.width());
                r = QRect(right - w, top, w, it.Limits.ClampHeight(freeH));
                right -= w;
                break;
            }
            default:
                r = QRect(left, top, it.Limits.ClampWidth(freeW), it.Limits.ClampHeight(freeH));
                break;
            }
            it.Bounds = r;
        }
    }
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
