#pragma once
// A property list as a bare Qt program shows one: a QTreeWidget of names and values read through Qt's
// meta-object, the rows of an object-valued property nested under it, the names looked up in a caption
// table when one is given ("Class::Name" first, then the name). Of several objects it lists the properties
// all of them have, a value only where all agree.
#include "inspector/ClassInspector.h"
#include "inspector/PropertyEditor.h"

#include <QHash>
#include <QHeaderView>
#include <QMetaProperty>
#include <QPixmap>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

#include <vector>

namespace kvbench {

using TBareCaptions = QHash<QString, QString>;

inline QString BarePropertyText(const QMetaProperty &p, const QVariant &v)
{
    if (p.isEnumType()) {
        const QMetaEnum e = p.enumerator();
        return e.isFlag() ? QString::fromLatin1(e.valueToKeys(v.toInt())) : QString::fromLatin1(e.valueToKey(v.toInt()));
    }
    if (p.metaType().flags() & QMetaType::PointerToQObject) {
        const QObject *o = v.value<QObject *>();
        return o ? QStringLiteral("(%1)").arg(QLatin1String(o->metaObject()->className())) : QString();
    }
    return v.toString();
}

// With names, the top rows are those properties in that order.
inline QList<QTreeWidgetItem *> BarePropertyRows(const std::vector<QObject *> &objects, const TBareCaptions *captions,
                                                 const QStringList *names = nullptr, int depth = 0)
{
    QList<QTreeWidgetItem *> rows;
    const QMetaObject *first = objects.front()->metaObject();
    const QString className = QLatin1String(first->className());
    std::vector<int> indexes;
    if (names) {
        for (const QString &name : *names)
            if (const int i = first->indexOfProperty(name.toLatin1().constData()); i > 0)
                indexes.push_back(i);
    } else {
        for (int i = 1; i < first->propertyCount(); ++i) // 0 is objectName
            indexes.push_back(i);
    }
    std::vector<QVariant> values;
    for (const int i : indexes) {
        const QMetaProperty p = first->property(i);
        if (!p.isReadable() || !p.isStored())
            continue;
        values.clear();
        for (QObject *o : objects) {
            const int k = o->metaObject()->indexOfProperty(p.name());
            if (k < 0 || o->metaObject()->property(k).metaType() != p.metaType())
                break;
            values.push_back(o->metaObject()->property(k).read(o));
        }
        if (values.size() != objects.size())
            continue;
        const QString name = QLatin1String(p.name());
        QString shown = name;
        if (captions) {
            auto it = captions->constFind(className + QLatin1String("::") + name);
            if (it == captions->cend())
                it = captions->constFind(name);
            if (it != captions->cend())
                shown = *it;
        }
        QString value = BarePropertyText(p, values.front());
        for (size_t k = 1; k < values.size(); ++k)
            if (values[k] != values.front()) {
                value.clear();
                break;
            }
        auto *row = new QTreeWidgetItem(QStringList{shown, value});
        if (depth < 2 && objects.size() == 1 && (p.metaType().flags() & QMetaType::PointerToQObject))
            if (QObject *sub = values.front().value<QObject *>())
                row->addChildren(BarePropertyRows({sub}, captions, nullptr, depth + 1));
        rows << row;
    }
    return rows;
}

// The tree emptied and filled with the objects' rows, then painted as the screen shows it; the rows' count.
inline int BareInspectAndPaint(QTreeWidget *tree, const std::vector<QObject *> &objects, const TBareCaptions *captions = nullptr,
                               const QStringList *names = nullptr)
{
    tree->clear();
    const QList<QTreeWidgetItem *> rows = BarePropertyRows(objects, captions, names);
    tree->addTopLevelItems(rows);
    QPixmap pm(tree->size());
    tree->render(&pm);
    benchmark::DoNotOptimize(pm);
    int count = 0;
    for (const QTreeWidgetItem *row : rows)
        count += 1 + row->childCount();
    return count;
}

// The names of the rows an inspector lists at its top level: the peer lists the same properties.
inline QStringList InspectorRowNames(const kv::TClassInspector &inspector)
{
    QStringList names;
    if (const kv::TMPropertyList *list = inspector.PropertyList())
        for (const auto &item : list->Items)
            names << item->Editor->GetName();
    return names;
}

// A bare tree of two columns, names and values, as a property list shows them.
inline QTreeWidget *BareInspectorTree(QWidget *parent)
{
    auto *tree = new QTreeWidget(parent);
    tree->setColumnCount(2);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(true);
    tree->header()->setSectionResizeMode(QHeaderView::Interactive);
    return tree;
}

} // namespace kvbench
