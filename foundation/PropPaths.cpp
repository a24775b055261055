/*
 * Reaches published properties by name, with a message to the user when a name is missing. The
 * checked getters and FindPropPath go through CheckPublishedProp before they read.
 * ListPropertyPaths builds paths in the form FindPropPath splits, and what FindPropPath returns
 * (description, instance and name) is what SetPropFromText takes.
 */
#include "foundation/PropPaths.h"

#include "platform/core/Colors.h"
#include "platform/core/Notifier.h"
#include "platform/core/SysUtils.h"

namespace kv {

namespace {
// A kind that fails here is left out of ListPropertyPaths before the filter is looked at.
bool IsPathKind(TTypeKind k)
{
    return IsPlainValueKind(k) || k == tkArray || k == tkRecord || k == tkInterface || k == tkInt64 ||
           k == tkDynArray;
}
} // namespace

bool CheckPublishedProp(const QObject *object, const QString &name)
{
    if (IsPublishedProp(object, name))
        return true;
    Notify(NotifyKind::Information, QStringLiteral("У объекта %1 отсутствуют проперть <%2>").arg(ClassName(object), name),
           QStringLiteral("ВНИМАНИЕ!"));
    return false;
}

QObject *GetObjectPropChecked(const QObject *object, const QString &name)
{
    return CheckPublishedProp(object, name) ? GetObjectProp(object, name) : nullptr;
}

qint64 GetOrdPropChecked(const QObject *object, const QString &name)
{
    // A property may itself hold -1, so the result alone doesn't tell a failed check from a value.
    return CheckPublishedProp(object, name) ? GetOrdProp(object, name) : -1;
}

QString GetStrPropChecked(const QObject *object, const QString &name)
{
    return CheckPublishedProp(object, name) ? GetStrProp(object, name) : QString();
}

// For "Font - Color" the list becomes "Font,Color": Font is an object property, so current moves
// to the object it holds, and Color is then looked up there. A property of another kind leaves
// current where it is.
TPropInfo FindPropPath(QObject *component, const QString &path, QObject **instance, QString *name)
{
    QString list = path;
    list.replace(QLatin1String(" - "), QLatin1String(","));
    const QStringList names = TStrings::FromCommaText(list);
    QObject *current = component;
    TPropInfo found;
    for (const QString &n : names) {
        if (!current)
            return found;
        if (!CheckPublishedProp(current, n))
            return found;
        found = GetPropInfo(current, n);
        if (found.Kind() == tkClass)
            current = GetObjectProp(current, found);
    }
    if (!found.IsValid())
        return found;
    if (instance)
        *instance = current;
    if (name)
        *name = names.isEmpty() ? QString() : names.last();
    return found;
}

bool SetPropFromText(const TPropInfo &prop, QObject *instance, const QString &name, const QString &text)
{
    if (!prop.IsValid() || !instance)
        return true;
    // The name is looked up again on the instance actually written to; prop serves when that finds
    // nothing. The kind still comes from prop.
    const TPropInfo target = GetPropInfo(instance, name).IsValid() ? GetPropInfo(instance, name) : prop;
    switch (prop.Kind()) {
    case tkInteger:
        if (prop.IsColor())
            SetOrdProp(instance, target, StringToColor(text));
        else
            SetOrdProp(instance, target, StrToInt(text));
        break;
    case tkEnumeration:
        // Any non-zero number is stored as 1, so "2" gives true.
        if (prop.IsBoolean())
            SetOrdProp(instance, target, StrToInt(text) != 0 ? 1 : 0);
        else
            SetOrdProp(instance, target, StrToInt(text));
        break;
    case tkFloat: SetPropValue(instance, target, QVariant(StrToFloat(text))); break;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString: SetPropValue(instance, target, QVariant(text)); break;
    default: break;
    }
    return true;
}

void ListPropertyPaths(const QObject *object, TStrings *list, const TStrings *filter, const QString &prefix)
{
    if (!object || !list)
        return;
    for (const TPropInfo &p : SortedPropList(GetPropList(object))) {
        if (!IsPathKind(p.Kind()))
            continue;
        if (filter && filter->IndexOf(p.Name()) < 0)
            continue;
        const QString path = prefix.isEmpty() ? p.Name() : prefix + QStringLiteral(" - ") + p.Name();
        if (p.Kind() == tkClass) {
            // The filter isn't passed down: with "Font" in it, everything below Font is listed. An
            // object property that holds null adds no path.
            if (QObject *child = GetObjectPropChecked(object, p.Name()))
                ListPropertyPaths(child, list, nullptr, path);
            continue;
        }
        list->Add(path);
    }
}

} // namespace kv
