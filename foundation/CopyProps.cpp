/*
 * Copies published properties between two objects of the same class, descending into nested
 * objects. CopyProperties picks the names, either the caller's or those from
 * GetPublishedPropNames, and Copy does the work, calling itself for nested objects and collection
 * items. Class mismatches are notified and skipped, while bad explicit names raise.
 */
#include "foundation/CopyProps.h"

#include "platform/core/Collection.h"
#include "platform/core/Component.h"
#include "platform/core/Notifier.h"
#include "platform/core/Published.h"
#include "platform/core/Strings.h"

namespace kv {

namespace {
bool IsCopiedKind(TTypeKind k)
{
    // Kinds not listed are copied, tkClass among them; Copy relies on that to reach nested
    // objects.
    switch (k) {
    case tkChar:
    case tkWChar:
    case tkMethod:
    case tkClassRef:
    case tkPointer:
    case tkProcedure:
    case tkUnknown: return false;
    default: return true;
    }
}

// With explicitNames an unknown name raises and read-only values aren't filtered out. The
// recursive calls pass false, so this strictness covers only the names the caller gave.
void Copy(QObject *source, QObject *target, const QStringList &names, bool explicitNames)
{
    if (!source || !target)
        return;
    // The class names must be equal; a derived class is refused too.
    if (ClassName(source) != ClassName(target)) {
        Notify(NotifyKind::Error, QStringLiteral("Нельзя копировать объект разных типов"));
        return;
    }
    for (const QString &name : names) {
        const TPropInfo from = GetPropInfo(source, name);
        if (!from.IsValid()) {
            if (explicitNames)
                throw EPropertyError(QStringLiteral("Property %1 does not exist").arg(name));
            continue;
        }
        // An object property is copied by content and its reference is never assigned, so the
        // target keeps its own nested object.
        if (from.Kind() == tkClass) {
            QObject *src = GetObjectProp(source, from);
            QObject *dst = GetObjectProp(target, name);
            // A nested object missing on either side has nothing to copy from or into.
            if (!src || !dst)
                continue;
            if (auto *srcCollection = qobject_cast<TCollection *>(src)) {
                auto *dstCollection = qobject_cast<TCollection *>(dst);
                if (!dstCollection) {
                    Notify(NotifyKind::Error, QStringLiteral("Нельзя копировать объект разных типов"));
                    continue;
                }
                for (TCollectionItem *item : srcCollection->ItemList()) {
                    // Checked before Add, because a mismatch found later would leave an empty item
                    // in the target.
                    if (ClassName(item) != ClassName(dstCollection->ItemClass().meta)) {
                        Notify(NotifyKind::Error, QStringLiteral("Нельзя копировать объект разных типов"));
                        continue;
                    }
                    // Items already in the target stay: two there and three in the source give
                    // five.
                    TCollectionItem *copy = dstCollection->Add();
                    Copy(item, copy, GetPublishedPropNames(item).split(QLatin1Char(','), Qt::SkipEmptyParts), false);
                }
            } else if (auto *srcStrings = qobject_cast<TStrings *>(src)) {
                // String lists publish nothing of their own: their lines are their settings.
                if (auto *dstStrings = qobject_cast<TStrings *>(dst))
                    dstStrings->Assign(srcStrings);
                else
                    Notify(NotifyKind::Error, QStringLiteral("Нельзя копировать объект разных типов"));
            } else {
                Copy(src, dst, GetPublishedPropNames(src).split(QLatin1Char(','), Qt::SkipEmptyParts), false);
            }
            continue;
        }
        const TPropInfo to = GetPropInfo(target, name);
        if (!explicitNames) {
            if (!to.IsValid() || !to.IsWritable())
                continue;
            // Only components are excepted; on other objects, such as collection items that aren't
            // components, a property called "Name" is copied like the rest.
            if (AsComponent(target) && name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
                continue;
        }
        SetPropValue(target, to, GetPropValue(source, from, true));
    }
}
} // namespace

QString GetPublishedPropNames(const QObject *object)
{
    QStringList names;
    // Sorting fixes the order in which Copy sets the values, so it follows the names and not the
    // declarations.
    for (const TPropInfo &p : SortedPropList(GetPropList(object)))
        if (IsCopiedKind(p.Kind()))
            names << p.Name();
    return names.join(QLatin1Char(','));
}

void CopyProperties(QObject *source, QObject *target, const QString &names)
{
    // Names made only of spaces count as empty and select the lenient copy of everything
    // published.
    if (names.trimmed().isEmpty()) {
        Copy(source, target, GetPublishedPropNames(source).split(QLatin1Char(','), Qt::SkipEmptyParts), false);
        return;
    }
    Copy(source, target, TStrings::FromCommaText(names), true);
}

} // namespace kv
