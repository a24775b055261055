/*
 * Reads tagged object text into objects and writes it back without losing values that do not fit
 * their property. ReadStoredText walks the tags level by level: fitting values go through
 * TSerializer::ReadProperty, the others are kept in a map under the dynamic property kUnfit of the
 * object that has the property. Each map entry pairs the text with what the property held at that
 * moment, and UnfitStoredText gives the text only while the two still agree. WriteStoredText takes
 * the output of ObjectToText and puts the texts that still count back into it.
 */
#include "inspector/StoredValues.h"

#include "foundation/Serializer.h"
#include "platform/core/Collection.h"
#include "platform/core/Colors.h"
#include "platform/core/Strings.h"
#include "platform/core/SysUtils.h"

#include <QVariantMap>

namespace kv {

namespace {
const char *const kUnfit = "kv.unfit";

// One element of a level of tagged text: its name and where its value lies.
struct TElement {
    QString name;
    // A half-open range in the text given to LevelElements: valueTo is the place of the closing
    // tag, so equal ends mean an empty value.
    qsizetype valueFrom = 0, valueTo = 0;
};

// The elements of one level, read as the serializer reads them (the first closing tag of the name ends one).
QList<TElement> LevelElements(const QString &text)
{
    // For a text that starts with element A holding the single character 1, open is 0, close is 2,
    // the value runs from 3 to 4 and the search resumes at 8, behind the closing tag. Nested
    // elements stay inside the value and are split only when that value is passed in again.
    QList<TElement> out;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype open = text.indexOf(QLatin1Char('<'), pos);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('>'), open + 1);
        if (close < 0)
            break;
        const QString name = text.mid(open + 1, close - open - 1);
        // A closing tag or an empty name ends the scan; the elements found before it are still
        // returned.
        if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
            break;
        const QString end = QLatin1String("</") + name + QLatin1Char('>');
        const qsizetype endAt = text.indexOf(end, close + 1);
        if (endAt < 0)
            break;
        out.append({name, close + 1, endAt});
        pos = endAt + end.size();
    }
    return out;
}

bool IsNestedRecord(const TPropInfo &prop) { return prop.Kind() == tkClass && !prop.IsStrings() && !prop.IsCollection(); }

void ReadLevel(QObject *object, const QString &text)
{
    TSerializer serializer;
    for (const TElement &e : LevelElements(text)) {
        if (e.name == QLatin1String("TaskID"))
            continue;
        const TPropInfo prop = GetPropInfo(object, e.name);
        // objects are read into the object the property holds, written or not
        if (!prop.IsValid() || (!prop.IsWritable() && prop.Kind() != tkClass))
            continue;
        const QString value = text.mid(e.valueFrom, e.valueTo - e.valueFrom);
        if (IsNestedRecord(prop)) {
            if (QObject *child = GetObjectProp(object, prop))
                ReadLevel(child, value);
            continue;
        }
        // Checked before ReadProperty, so that an unfit text never reaches the object and the
        // property keeps the value it had.
        if (!StoredTextFits(prop, value)) {
            KeepUnfitStoredText(object, prop.Name(), value);
            continue;
        }
        try {
            serializer.ReadProperty(object, value, prop);
            // An object read a second time may still keep an older text. If the new value equals
            // the held one, the comparison in UnfitStoredText cannot tell that the property was
            // set, so the entry has to go explicitly.
            ForgetUnfitStoredText(object, prop.Name());
        } catch (const EConvertError &) {
            // A text can pass StoredTextFits and still be refused by the conversion; it is then
            // kept like an unfit one.
            KeepUnfitStoredText(object, prop.Name(), value);
        }
    }
}

bool HasKeptBelow(QObject *object)
{
    if (!object)
        return false;
    if (HasUnfitStoredTexts(object))
        return true;
    for (const TPropInfo &prop : GetPropList(object))
        if (IsNestedRecord(prop) && HasKeptBelow(GetObjectProp(object, prop)))
            return true;
    return false;
}

// Puts the kept texts of object (and of its nested records) into one level of its written text.
void PutKept(QObject *object, QString &text, int depth)
{
    // Only texts that still count are taken: UnfitStoredText gives null for one whose property has
    // changed since. An empty text that is not null does count and goes back as an empty value.
    QVariantMap kept;
    for (const QString &name : object->property(kUnfit).toMap().keys()) {
        const QString text = UnfitStoredText(object, name);
        if (!text.isNull())
            kept.insert(name, text);
    }
    QStringList written;
    const QList<TElement> elements = LevelElements(text);
    // back to front, so that earlier places stay valid
    for (qsizetype i = elements.size() - 1; i >= 0; --i) {
        const TElement &e = elements[i];
        written << e.name;
        if (kept.contains(e.name)) {
            text.replace(e.valueFrom, e.valueTo - e.valueFrom, kept.value(e.name).toString());
            continue;
        }
        const TPropInfo prop = GetPropInfo(object, e.name);
        if (prop.IsValid() && IsNestedRecord(prop)) {
            QObject *child = GetObjectProp(object, prop);
            if (HasKeptBelow(child)) {
                QString inner = text.mid(e.valueFrom, e.valueTo - e.valueFrom);
                PutKept(child, inner, depth + 1);
                text.replace(e.valueFrom, e.valueTo - e.valueFrom, inner);
            }
        }
    }
    // a kept text whose property wrote nothing still goes back
    QString extra;
    // Each missing text becomes a line of its own. The check against written prevents a second
    // element for a name already replaced above.
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (!written.contains(it.key()))
            extra += QLatin1Char('\n') + TSerializer::Indent(depth + 1) + QLatin1Char('<') + it.key() + QLatin1Char('>') +
                     it.value().toString() + QLatin1String("</") + it.key() + QLatin1Char('>');
    if (!extra.isEmpty()) {
        // Steps back over the line break and tabs in front of the parent's closing tag, so that
        // the new lines follow the last element and the closing tag keeps its indent.
        qsizetype at = text.size();
        while (at > 0 && (text[at - 1] == QLatin1Char('\n') || text[at - 1] == QLatin1Char('\t')))
            --at;
        text.insert(at, extra);
    }
}
} // namespace

bool ColorFits(qint64 value)
{
    const quint32 v = quint32(value);
    // The value must survive as a signed or an unsigned 32-bit number. 4278190085 and -16777211
    // are both $FF000005 and pass; 4294967551 would be cut to 255 and is refused.
    if (value != qint64(qint32(v)) && value != qint64(v))
        return false;
    if (v <= 0xFFFFFFu || v == quint32(clNone) || v == quint32(clDefault))
        return true;
    // System colours run from $FF000000 to $FF00001E: in $FF000005 the upper 24 bits are FF0000
    // and the low byte is 5, within the limit.
    return (v & 0xFFFFFF00u) == 0xFF000000u && (v & 0xFFu) <= 0x1Eu;
}

bool StoredTextFits(const TPropInfo &prop, const QString &text, QString *why)
{
    const auto no = [why](const QString &expected) {
        if (why)
            *why = expected;
        return false;
    };
    switch (prop.Kind()) {
    case tkInteger:
    case tkChar:
    case tkWChar: {
        if (prop.IsColor()) {
            TColor c;
            if (IdentToColor(text, c))
                return true;
            bool ok = false;
            const qint64 v = text.startsWith(QLatin1Char('$')) ? text.mid(1).toLongLong(&ok, 16) : text.toLongLong(&ok);
            if (!ok || !ColorFits(v))
                return no(QStringLiteral("цвет: имя цвета (clRed) или число RGB от 0 до $00FFFFFF"));
            return true;
        }
        int v = 0;
        if (!TryStrToInt(text, v))
            return no(QStringLiteral("целое число"));
        return true;
    }
    case tkInt64: {
        bool ok = false;
        text.toLongLong(&ok);
        return ok || no(QStringLiteral("целое число"));
    }
    case tkFloat: {
        QString t = text;
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        t.toDouble(&ok);
        return ok || no(QStringLiteral("число"));
    }
    case tkEnumeration: {
        const QStringList names = prop.IsBoolean()
                                      ? QStringList{QStringLiteral("False"), QStringLiteral("True"), QStringLiteral("false"),
                                                    QStringLiteral("true")}
                                      : GetEnumNames(prop.Enumerator());
        // Compared exactly, with case and without trimming; booleans get their lower-case
        // spellings from the list above.
        if (names.contains(text))
            return true;
        return no(QStringLiteral("одно из значений: ") + names.join(QStringLiteral(", ")));
    }
    case tkSet: {
        const QStringList names = GetEnumNames(prop.Enumerator());
        // Empty parts are skipped, so an empty text fits as the empty set; blanks around a name
        // are ignored too.
        const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &part : parts)
            if (!names.contains(part.trimmed()))
                return no(QStringLiteral("значения из списка: ") + names.join(QStringLiteral(", ")));
        return true;
    }
    // Other kinds are not judged here; for them only an EConvertError in ReadLevel leads to a kept
    // text.
    default: return true;
    }
}

void ReadStoredText(QObject *object, const QString &text)
{
    if (!object)
        return;
    if (qobject_cast<TCollection *>(object)) {
        ObjectFromText(object, text);
        return;
    }
    ReadLevel(object, TSerializer::GetTagText(text, ClassName(object)));
}

QString WriteStoredText(QObject *object, const QString &names, int level)
{
    QString text = ObjectToText(object, names, level);
    if (!object || !HasKeptBelow(object))
        return text;
    const QString name = ClassName(object);
    const QString open = QLatin1Char('<') + name + QLatin1Char('>');
    const QString close = QLatin1String("</") + name + QLatin1Char('>');
    // The object may write nothing and yet keep texts, so an empty pair of class tags is made for
    // PutKept to fill.
    if (text.isEmpty())
        text = TSerializer::Indent(level + 1) + open + QLatin1Char('\n') + TSerializer::Indent(level + 1) + close;
    const qsizetype from = text.indexOf(open) + open.size();
    const qsizetype to = text.lastIndexOf(close);
    QString inner = text.mid(from, to - from);
    PutKept(object, inner, level + 1);
    text.replace(from, to - from, inner);
    return text;
}

namespace {
// What the object holds for the property now, as the serializer would write it.
QString HeldText(const QObject *object, const QString &name)
{
    const TPropInfo prop = GetPropInfo(object, name);
    return prop.IsValid() ? GetPropText(object, prop) : QString();
}

// The texts an object keeps (invalid: none). Most objects keep none, and the inspector asks for every row of
// every selected object: the object's own dynamic names are looked at before a look-up by name walks the class.
QVariant KeptTexts(const QObject *object)
{
    return object->dynamicPropertyNames().contains(kUnfit) ? object->property(kUnfit) : QVariant();
}
} // namespace

QString UnfitStoredText(const QObject *object, const QString &name)
{
    if (!object)
        return QString();
    const QVariant v = KeptTexts(object);
    if (!v.isValid())
        return QString();
    const QVariantMap map = v.toMap();
    auto it = map.find(name);
    if (it == map.end())
        return QString();
    // a value set since (by whatever code) wins over the kept text
    const QStringList kept = it.value().toStringList();
    // If the property held 10 when the text abc was kept, abc is returned while the property still
    // reads 10, and null once it reads 12. Setting the same 10 again goes unnoticed here; only
    // ForgetUnfitStoredText removes the entry then.
    if (kept.value(1) != HeldText(object, name))
        return QString();
    return kept.value(0);
}

void KeepUnfitStoredText(QObject *object, const QString &name, const QString &text)
{
    // The object must not be null. The held text is taken at this moment, so the call belongs
    // after a failed assignment, not before it.
    QVariantMap map = KeptTexts(object).toMap();
    // a kept text is never null, so that an empty stored text still reads as kept
    map.insert(name, QStringList{text.isNull() ? QString(QLatin1String("")) : text, HeldText(object, name)});
    object->setProperty(kUnfit, map);
}

void ForgetUnfitStoredText(QObject *object, const QString &name)
{
    if (!object)
        return;
    const QVariant v = KeptTexts(object);
    if (!v.isValid())
        return;
    QVariantMap map = v.toMap();
    if (map.remove(name) == 0)
        return;
    // Setting an invalid QVariant removes a dynamic property, so an object without kept texts
    // takes the short path in KeptTexts again.
    object->setProperty(kUnfit, map.isEmpty() ? QVariant() : QVariant(map));
}

bool HasUnfitStoredTexts(const QObject *object)
{
    if (!object)
        return false;
    // Entries may be outdated, so each is checked through UnfitStoredText instead of testing
    // whether the map is empty.
    const QVariantMap map = KeptTexts(object).toMap();
    for (auto it = map.begin(); it != map.end(); ++it)
        if (!UnfitStoredText(object, it.key()).isNull())
            return true;
    return false;
}

} // namespace kv
