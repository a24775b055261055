#pragma once
// Objects of a prepared page standing over one another.
#include "platform/report/Report.h"

#include <QStringList>

namespace kvtest {

// Pairs of items of a prepared page that overlap where their template objects do not ("A/B"): two prints of one
// object, objects of different bands, or objects of one band that stand apart in the template. Lines and
// objects the template does not know are left out; touching edges are no overlap.
inline QStringList OverlapsNotInTemplate(const kv::TfrxReport &report, const kv::TPreparedPage &page)
{
    QStringList out;
    const auto &items = page.Items;
    for (size_t i = 0; i < items.size(); ++i)
        for (size_t j = i + 1; j < items.size(); ++j) {
            const kv::TPreparedItem &a = items[i], &b = items[j];
            if (a.Kind == kv::TPreparedItem::ikLine || b.Kind == kv::TPreparedItem::ikLine)
                continue;
            const QRectF common = a.Rect.intersected(b.Rect);
            if (common.width() < 0.5 || common.height() < 0.5)
                continue;
            const kv::TfrxComponent *ta = report.FindObject(a.ObjectName), *tb = report.FindObject(b.ObjectName);
            if (!ta || !tb)
                continue;
            const bool together = ta != tb && ta->Parent() == tb->Parent()
                && QRectF(ta->Left, ta->Top, ta->Width, ta->Height)
                       .intersects(QRectF(tb->Left, tb->Top, tb->Width, tb->Height));
            if (!together)
                out << a.ObjectName + QLatin1Char('/') + b.ObjectName;
        }
    return out;
}

} // namespace kvtest
