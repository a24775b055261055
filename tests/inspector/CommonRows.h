#pragma once
// The common rows of several selected objects set beside the rows got the long way: every object's own full list,
// intersected with the first and merged into it by name. Both are told row by row (editor, objects, path, value,
// nested rows) so that a difference shows where it is.
#include "inspector/ClassInspector.h"
#include "inspector/GenericEditors.h"
#include "platform/core/ClassInfo.h"

#include <QStringList>
#include <memory>
#include <typeinfo>
#include <vector>

namespace kvtest {

// Each object's full list, the first intersected with every other, then every other with the first and merged into it.
inline std::unique_ptr<kv::TMPropertyList> MergedFullLists(const std::vector<kv::TListObjects> &objects, kv::TTask *task)
{
    std::vector<std::unique_ptr<kv::TMPropertyList>> lists;
    for (const kv::TListObjects &o : objects) {
        lists.push_back(std::make_unique<kv::TMPropertyList>());
        lists.back()->Task = task;
        lists.back()->Load(o.Object, o.Shown, o.Hidden);
    }
    kv::TMPropertyList *first = lists[0].get();
    for (size_t i = 1; i < lists.size(); ++i)
        kv::IntersectPropertyList(first, lists[i].get());
    for (size_t i = 1; i < lists.size(); ++i) {
        kv::IntersectPropertyList(lists[i].get(), first);
        kv::MergePropertyList(first, lists[i].get());
    }
    return std::move(lists[0]);
}

inline QString Address(const void *p) { return p ? QString::number(quintptr(p), 16) : QStringLiteral("null"); }

// One line per row, nested rows indented under theirs: all the inspector reads of a list.
inline QStringList DescribeRows(const kv::TMPropertyList &list, const QString &indent = QString())
{
    QStringList out;
    out << indent + QStringLiteral("list of %1 task %2 shown [%3] hidden [%4]")
                        .arg(Address(list.Instance), Address(list.Task), list.ShownNames->CommaText(),
                             list.HiddenNames->CommaText());
    for (const auto &row : list.Items) {
        kv::TMPropertyEditor *e = row->Editor.get();
        QStringList objects;
        for (qsizetype k = 0; k < e->Instances.size(); ++k)
            objects << Address(e->Instances[k]) + QLatin1Char(':') + kv::ClassName(e->PropInfos[k].Class()) +
                           QLatin1Char('.') + e->PropInfos[k].Name();
        const auto *element = dynamic_cast<const kv::TMSetElementProperty *>(e);
        out << indent + QStringLiteral("%1 [%2] attributes %3 path %4 element %5 height %6 expanded %7 task %8 in %9 "
                                       "objects %10 value [%11]")
                            .arg(e->GetName(), QLatin1String(typeid(*e).name()))
                            .arg(e->GetAttributes())
                            .arg(e->Path)
                            .arg(element ? element->Element : -1)
                            .arg(row->Height)
                            .arg(int(row->Expanded))
                            .arg(Address(e->Task), row->Owner == &list ? QStringLiteral("its list") : QStringLiteral("another"),
                                 objects.join(QLatin1Char(' ')), e->DisplayText());
        if (row->SubList) {
            const bool linked = row->SubList->Parent == &list && row->SubList->OwnerItem == row.get();
            out << indent + QStringLiteral("  nested ") + (linked ? QStringLiteral("linked") : QStringLiteral("unlinked"));
            out << DescribeRows(*row->SubList, indent + QStringLiteral("    "));
        }
    }
    return out;
}

} // namespace kvtest
