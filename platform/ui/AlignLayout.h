#pragma once
// The class library's geometry rules on plain records, apart from any widget: alignment of the
// children of one parent, constraints, and anchors when the parent changes size. TControl keeps
// one record per child and lets this engine decide the bounds.
#include "platform/ui/UiTypes.h"
#include <QRect>
#include <QSize>
#include <vector>

namespace kv {

// Size limits; 0 means no limit.
struct TSizeLimits {
    int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
    bool IsEmpty() const { return !MinWidth && !MinHeight && !MaxWidth && !MaxHeight; }
    int ClampWidth(int w) const;
    int ClampHeight(int h) const;
    QSize Clamp(QSize s) const { return {ClampWidth(s.width()), ClampHeight(s.height())}; }
};

struct TLayoutItem {
    TAlign Align = alNone;
    TAnchors Anchors = TAnchors(akLeft) | akTop;
    bool Visible = true;
    QRect Bounds;          // current bounds in the parent's client coordinates
    TSizeLimits Limits;
    // Anchor rule: the bounds and the parent's client size when the control was last placed
    // by code; anchored moves are computed from these, so repeated resizes do not drift.
    QRect AnchorBounds;
    QSize AnchorParentSize;
    bool HasAnchorRule = false;
};

// The free area of a pass as edges (it may shrink below zero size without Qt normalising it); each aligned
// item takes its place from it, side by side in the pass's order.
struct TAlignArea {
    int left = 0, top = 0, right = 0, bottom = 0;
    TAlignArea() = default;
    explicit TAlignArea(const QRect &client);
    // The item's bounds on the side, the area shrunk by them (client: the whole rest, the area kept).
    QRect Take(TAlign side, const TLayoutItem &it);
    // How much of the area the item takes on its side: its clamped height (top, bottom) or width.
    static int Extent(TAlign side, const TLayoutItem &it);
};

class TAlignLayout {
public:
    // Lays out the aligned visible items inside client: top, bottom, left, right, then client.
    // Within one side the order follows the current position; aligning (index or -1) is the
    // control whose change triggered the pass and comes first among its side, so that it wins ties
    // against controls placed before (outermost for top/left). Items with alNone are not moved.
    static void AlignControls(std::vector<TLayoutItem> &items, const QRect &client, int aligning = -1);

    // The edge a side orders by: top or left (growing inward), bottom or right edge (shrinking inward).
    static int SideEdge(const QRect &r, TAlign side);

    // Order of the items of one side as the pass places them, outermost first.
    static std::vector<int> SideOrder(const std::vector<TLayoutItem> &items, TAlign side, int aligning);

    // Bounds of a non-aligned item after its parent's client area became newParent.
    static QRect Anchored(const TLayoutItem &item, const QSize &newParent);

    // Records the current bounds as the anchor rule of the item.
    static void SetAnchorRule(TLayoutItem &item, const QSize &parent);
};

} // namespace kv
