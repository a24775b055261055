/*
 * Reads and writes Qt properties by name, leaving out those that Qt's own classes declare. For
 * each class a property list is built once and cached with two name tables, and look-ups hand out
 * TPropInfo copies from it. Values then pass through GetPropValue and SetPropValue, which choose
 * the conversion by the property's kind; integers, characters, enumerations and sets share the
 * ordinal path, and writes end in one function that raises EPropertyError on refusal. Dotted paths
 * are resolved to the last object and property first, then use the same calls.
 */
#include "platform/core/Published.h"

#include "platform/core/Collection.h"
#include "platform/core/Colors.h"
#include "platform/core/Strings.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"

#include <QHash>
#include <QMutex>
#include <QVarLengthArray>
#include <algorithm>
#include <memory>
#include <vector>

namespace kv {

namespace {

// The order of the tests matters: a flag type also answers true to isEnumType, so sets must be
// picked out before enumerations.
TTypeKind KindOf(const QMetaProperty &p)
{
    if (p.isFlagType())
        return tkSet;
    if (p.isEnumType())
        return tkEnumeration;
    const QMetaType mt = p.metaType();
    switch (mt.id()) {
    case QMetaType::Bool: return tkEnumeration;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::SChar: return tkInteger;
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return tkInt64;
    case QMetaType::Char: return tkChar;
    case QMetaType::QChar:
    case QMetaType::Char16: return tkWChar;
    case QMetaType::Double:
    case QMetaType::Float: return tkFloat;
    case QMetaType::QString: return tkUString;
    case QMetaType::QByteArray: return tkLString;
    case QMetaType::QVariant: return tkVariant;
    default: break;
    }
    if (mt.flags().testFlag(QMetaType::PointerToQObject))
        return tkClass;
    // Reached only by enumerations the meta-object has no key names for, so they can be handled
    // only as numbers.
    if (mt.flags().testFlag(QMetaType::IsEnumeration))
        return tkInteger; // plain enums such as TColor
    // Must follow the PointerToQObject test, because a QObject pointer carries the IsPointer flag
    // as well.
    if (mt.flags().testFlag(QMetaType::IsPointer))
        return tkPointer;
    return tkRecord;
}

} // namespace

// Builds and caches the lists; a friend of TPropInfo.
class TPropListBuilder {
public:
    // Walks the properties in index order, base classes first, so an inherited property comes
    // before those its descendants add. The position of an entry in the list is what the name
    // tables of ClassProps store.
    static TPropList Build(const QMetaObject *mo)
    {
        TPropList list;
        QHash<QString, int> slotOf;
        // the "Is<Name>Stored()" methods looked up in one walk, the most derived first (as indexOfMethod finds
        // them): one look-up a property walked every method of the class again. Only our classes declare them,
        // so the walk stops where Qt's own base classes begin (a line edit has some two hundred methods of Qt's).
        QHash<QByteArray, int> storedMethods;
        // Starts past the last method; each class that is not Qt's lowers it to its own first
        // method, so it ends at the topmost such class. When the whole chain is Qt's, it stays at
        // methodCount and the loop below does nothing.
        int ownFrom = mo->methodCount();
        for (const QMetaObject *c = mo; c; c = c->superClass())
            if (!IsQtClass(c))
                ownFrom = c->methodOffset();
        for (int i = mo->methodCount() - 1; i >= ownFrom; --i) {
            const QMetaMethod m = mo->method(i);
            const QByteArray name = m.name();
            // Indexes run downwards, so a method redeclared in a derived class is met first and
            // the contains test keeps it from being replaced by the inherited one.
            if (m.parameterCount() == 0 && name.startsWith("Is") && name.endsWith("Stored") && !storedMethods.contains(name))
                storedMethods.insert(name, i);
        }
        // each class of the chain with the index its own properties begin at, most derived first: a class's
        // offset counts every class above it, asked again for each property
        QVarLengthArray<std::pair<const QMetaObject *, int>, 16> chain;
        for (const QMetaObject *c = mo; c; c = c->superClass())
            chain.append({c, c->propertyOffset()});
        // Offsets fall along the chain, so the first class whose offset is not above the index
        // declares the property. With offsets 12, 5 and 0, index 7 fails 7 >= 12, passes 7 >= 5
        // and belongs to the second class.
        const auto declaring = [&chain](int propIndex) -> const QMetaObject * {
            for (const auto &[c, offset] : chain)
                if (propIndex >= offset)
                    return c;
            return nullptr;
        };
        for (int i = 0; i < mo->propertyCount(); ++i) {
            const QMetaObject *decl = declaring(i);
            if (!decl || IsQtClass(decl))
                continue;
            const QMetaProperty mp = mo->property(i);
            TPropInfo info;
            info.m_prop = mp;
            info.m_class = mo;
            info.m_declaring = decl;
            info.m_name = QString::fromLatin1(mp.name());
            info.m_kind = KindOf(mp);
            info.m_classLibraryBool = OwnClassInfo(decl, "kv.ClassLibrary") == "true";
            // -1 means that the class has no such method; IsStored then takes the property as
            // stored.
            info.m_storedMethod = storedMethods.value(QByteArray("Is") + mp.name() + "Stored", -1);
            auto it = slotOf.constFind(info.m_name);
            if (it == slotOf.constEnd()) {
                slotOf.insert(info.m_name, int(list.size()));
                list.append(info);
            } else {
                // Redeclared: the inherited slot and spelling stay, the newest declaration works.
                TPropInfo &old = list[*it];
                // These two are saved into the new entry before it overwrites the old one. The
                // property so keeps the class that first declared it, and with it the spelling of
                // its Boolean values, while reads, writes and the stored method come from the
                // redeclaration.
                info.m_declaring = old.m_declaring;
                info.m_classLibraryBool = old.m_classLibraryBool;
                old = info;
            }
        }
        return list;
    }
};

// Combines the property's static STORED flag with the object's own "Is<Name>Stored()" method.
// Without an object only the flag can be asked.
bool TPropInfo::IsStored(const QObject *obj) const
{
    if (!m_prop.isStored())
        return false;
    if (!obj)
        return true;
    int method = m_storedMethod;
    // The remembered index was found for m_class. An object of another class, such as a
    // descendant, may declare the method again under a different index, so it is looked up by
    // signature.
    if (obj->metaObject() != m_class) {
        const QByteArray sig = QByteArray("Is") + m_prop.name() + "Stored()";
        method = obj->metaObject()->indexOfMethod(sig.constData());
    }
    if (method < 0)
        return true;
    // Stays true if the invocation fails, so a property whose method cannot be called counts as
    // stored.
    bool result = true;
    // A return value can be fetched only from a direct call, which runs in the calling thread. The
    // cast is needed because invoke takes a non-const object.
    obj->metaObject()->method(method).invoke(const_cast<QObject *>(obj), Qt::DirectConnection, Q_RETURN_ARG(bool, result));
    return result;
}

bool TPropInfo::IsColor() const { return m_prop.metaType() == QMetaType::fromType<TColor>(); }

bool TPropInfo::IsStrings() const
{
    // The kind is tested first, so the class is asked only of properties that hold a QObject
    // pointer.
    return m_kind == tkClass && InheritsFrom(ObjectClass(), &TStrings::staticMetaObject);
}

bool TPropInfo::IsCollection() const
{
    return m_kind == tkClass && InheritsFrom(ObjectClass(), &TCollection::staticMetaObject);
}

// ---- classes ------------------------------------------------------------------------------

namespace {

// A property name folded for a look-up regardless of case: moc's names are plain ASCII, folded here without
// the general case table (a class's table folds each of its some sixty names once).
QString FoldedName(const QString &name)
{
    // Shares the data of name until the first capital is replaced, so a name already in lower case
    // costs no copy.
    QString folded = name;
    for (qsizetype i = 0; i < folded.size(); ++i) {
        const char16_t c = folded.at(i).unicode();
        // One character outside ASCII drops the partly folded copy and folds the whole original
        // name with the general table, so that both sides of a look-up are folded alike.
        if (c >= 128)
            return name.toCaseFolded();
        if (c >= u'A' && c <= u'Z')
            folded[i] = QChar(char16_t(c + (u'a' - u'A')));
    }
    return folded;
}

// A class's published properties and, by case-folded name, the first of them with each name; by the
// name as written too (what a reading meets), so that most look-ups fold no case.
struct TClassProps {
    // The numbers in both tables are positions in this list, so it must not be reordered or
    // changed once they are filled; SortedPropList sorts a copy for that reason.
    TPropList list;
    QHash<QString, qsizetype> byName;
    // sorted by CompareByLength: a look-up mostly compares lengths
    std::vector<std::pair<QString, qsizetype>> byWrittenName;
};

// Answers from the thread's last class without locking, else from the shared cache, else builds
// the table. The build runs under the lock, so a class is built once, but nothing called during it
// may ask for a property list again: the mutex is not recursive.
const TClassProps &ClassProps(const QMetaObject *mo)
{
    // a reading asks property after property of one class: the last class's table is kept by the thread
    // (tables, once made, stay for the process)
    thread_local const QMetaObject *lastClass = nullptr;
    thread_local const TClassProps *last = nullptr;
    if (mo == lastClass)
        return *last;
    static QMutex lock;
    // The shared_ptr keeps each table at a fixed address while the hash grows, so the references
    // handed out and the threads' raw pointers stay valid. Removing an entry would break both.
    static QHash<const QMetaObject *, std::shared_ptr<TClassProps>> cache;
    QMutexLocker locker(&lock);
    auto it = cache.constFind(mo);
    if (it != cache.constEnd()) {
        lastClass = mo;
        last = it->get();
        return **it;
    }
    auto props = std::make_shared<TClassProps>();
    props->list = TPropListBuilder::Build(mo);
    for (qsizetype i = props->list.size() - 1; i >= 0; --i) // backwards: the first of a name stays
        props->byName.insert(FoldedName(props->list.at(i).Name()), i);
    // Only the entry that won its folded name is taken, so both tables lead to the same property.
    for (qsizetype i = 0; i < props->list.size(); ++i)
        if (const qsizetype first = props->byName.value(FoldedName(props->list.at(i).Name())); first == i)
            props->byWrittenName.emplace_back(props->list.at(i).Name(), i);
    // GetPropInfo searches with CompareByLength too; its order and this one must stay the same, or
    // the binary search misses names.
    std::sort(props->byWrittenName.begin(), props->byWrittenName.end(),
              [](const auto &a, const auto &b) { return CompareByLength(a.first, b.first) < 0; });
    cache.insert(mo, props);
    lastClass = mo;
    last = props.get();
    return *props;
}

} // namespace

const TPropList &GetPropList(const QMetaObject *mo) { return ClassProps(mo).list; }

const TPropList &GetPropList(const QObject *obj)
{
    static const TPropList empty;
    return obj ? GetPropList(obj->metaObject()) : empty;
}

TPropList SortedPropList(const TPropList &list)
{
    TPropList out = list;
    // A stable sort keeps names that differ only in case in their list order.
    std::stable_sort(out.begin(), out.end(), [](const TPropInfo &a, const TPropInfo &b) {
        return QString::compare(a.Name(), b.Name(), Qt::CaseInsensitive) < 0;
    });
    return out;
}

TPropInfo GetPropInfo(const QMetaObject *mo, const QString &name)
{
    // ClassProps must not be given a null class: a thread's remembered class starts as null with
    // no table behind it.
    if (!mo)
        return TPropInfo();
    // every object read looks up each of its properties: a table, not a walk of the list
    const TClassProps &props = ClassProps(mo);
    // Tries the name exactly as written first; only a miss, meaning another case or an unknown
    // name, pays for folding below.
    const auto written = std::lower_bound(props.byWrittenName.cbegin(), props.byWrittenName.cend(), name,
                                          [](const auto &entry, const QString &n) { return CompareByLength(entry.first, n) < 0; });
    if (written != props.byWrittenName.cend() && CompareByLength(written->first, name) == 0)
        return props.list.at(written->second);
    const auto it = props.byName.constFind(FoldedName(name));
    return it == props.byName.constEnd() ? TPropInfo() : props.list.at(*it);
}

TPropInfo GetPropInfo(const QObject *obj, const QString &name) { return obj ? GetPropInfo(obj->metaObject(), name) : TPropInfo(); }

bool IsPublishedProp(const QObject *obj, const QString &name) { return GetPropInfo(obj, name).IsValid(); }

TTypeInfo GetPropTypeInfo(const QMetaObject *mo, const QString &name)
{
    const TPropInfo p = GetPropInfo(mo, name);
    // An unknown property gives an invalid type here, not an exception as the value functions do.
    return p.IsValid() ? p.PropType() : QMetaType();
}

TTypeInfo GetPropTypeInfo(const QObject *obj, const QString &name)
{
    return obj ? GetPropTypeInfo(obj->metaObject(), name) : QMetaType();
}

// ---- enumerations and sets ----------------------------------------------------------------

QStringList GetEnumNames(const QMetaEnum &e)
{
    QList<QPair<int, QString>> items;
    for (int i = 0; i < e.keyCount(); ++i)
        items.append({e.value(i), QString::fromLatin1(e.key(i))});
    // Names come out by value instead of declaration order; stable, so several keys of one value
    // keep the order they were declared in.
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList out;
    for (const auto &it : items)
        out << it.second;
    return out;
}

QString GetEnumName(const QMetaEnum &e, int value)
{
    const char *key = e.valueToKey(value);
    // A value without a key is shown as its decimal number: with keys for 0 to 2, the value 7
    // gives "7".
    return key ? QString::fromLatin1(key) : QString::number(value);
}

int GetEnumValue(const QMetaEnum &e, const QString &name)
{
    for (int i = 0; i < e.keyCount(); ++i)
        if (name.compare(QLatin1String(e.key(i)), Qt::CaseInsensitive) == 0)
            return e.value(i);
    // Both callers take -1 as "no such name", so an enumeration or set read through here cannot
    // use -1 as the value of a key.
    return -1;
}

namespace {
// v & (v - 1) clears the lowest set bit, so nothing is left when there was just one: 8 & 7 is 0,
// while 6 & 5 is 4.
bool SingleBit(int v) { return v != 0 && (v & (v - 1)) == 0; }
} // namespace

QString SetToString(const QMetaEnum &e, int value, bool brackets)
{
    QList<QPair<quint32, QString>> items;
    // Keys for zero and for combinations are left out, or their bits would be listed twice. With A
    // = 1, B = 2 and AB = 3, the value 3 gives "[A,B]". Bits without a key of their own do not
    // appear in the text.
    for (int i = 0; i < e.keyCount(); ++i)
        if (SingleBit(e.value(i)) && (value & e.value(i)))
            items.append({quint32(e.value(i)), QString::fromLatin1(e.key(i))});
    // The bits are compared as unsigned, so the highest one sorts last instead of first as a
    // negative number.
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList names;
    for (const auto &it : items)
        if (names.isEmpty() || names.last() != it.second)
            names << it.second;
    const QString joined = names.join(QLatin1Char(','));
    return brackets ? QLatin1Char('[') + joined + QLatin1Char(']') : joined;
}

int StringToSet(const QMetaEnum &e, const QString &text)
{
    // Brackets are optional and empty elements are skipped, so "", "[]" and "[A,]" are all
    // accepted, the first two as 0. Combination keys may be named too, since values are joined
    // with OR: "[A, C]" with A = 1 and C = 4 gives 5.
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('[')))
        t.remove(0, 1);
    if (t.endsWith(QLatin1Char(']')))
        t.chop(1);
    int result = 0;
    for (const QString &part : t.split(QLatin1Char(','))) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        const int v = GetEnumValue(e, name);
        // One unknown name rejects the whole text, before the property is touched.
        if (v == -1)
            throw EPropertyConvertError(QStringLiteral("Invalid property element: %1").arg(name));
        result |= v;
    }
    return result;
}

// ---- values -------------------------------------------------------------------------------

namespace {

// Turns a failed look-up into an exception for the functions that take a name. A null object ends
// here as well, since its look-up finds nothing.
TPropInfo Require(const QObject *obj, const QString &name)
{
    const TPropInfo p = GetPropInfo(obj, name);
    if (!p.IsValid())
        throw EPropertyError(QStringLiteral("Property %1 does not exist").arg(name));
    return p;
}

// Reads the raw bytes by size, because enumerations and flags have type ids of their own and not
// those of integers. The listed types are widened without sign and the rest with it: the byte 0xFF
// gives 255 as UChar but -1 as SChar.
qint64 OrdinalOf(const QVariant &v)
{
    const QMetaType mt = v.metaType();
    const void *d = v.constData();
    const bool isUnsigned = mt.id() == QMetaType::UInt || mt.id() == QMetaType::UShort || mt.id() == QMetaType::UChar ||
                            mt.id() == QMetaType::ULong || mt.id() == QMetaType::ULongLong || mt.id() == QMetaType::Bool;
    switch (mt.sizeOf()) {
    case 1: return isUnsigned ? qint64(*static_cast<const quint8 *>(d)) : qint64(*static_cast<const qint8 *>(d));
    case 2: return isUnsigned ? qint64(*static_cast<const quint16 *>(d)) : qint64(*static_cast<const qint16 *>(d));
    case 4: return isUnsigned ? qint64(*static_cast<const quint32 *>(d)) : qint64(*static_cast<const qint32 *>(d));
    case 8: return *static_cast<const qint64 *>(d);
    default: return v.toLongLong();
    }
}

// A variant of the property's own type holding the ordinal (ints, enums, flags, Booleans, chars).
QVariant MakeOrdinal(const QMetaType &mt, qint64 value)
{
    // Any non-zero number becomes true; copying the raw byte would put values such as 2 into a
    // bool, which may hold only 0 or 1.
    if (mt.id() == QMetaType::Bool)
        return QVariant(value != 0);
    if (mt.id() == QMetaType::QChar)
        return QVariant::fromValue(QChar(char16_t(value)));
    // All members begin at the same address, so the variant copies the right bytes from &buf
    // whatever the size and byte order. Values too large for the type are cut to their low bits:
    // 300 in one byte becomes 44.
    union {
        qint8 i8;
        qint16 i16;
        qint32 i32;
        qint64 i64;
    } buf;
    buf.i64 = 0;
    switch (mt.sizeOf()) {
    case 1: buf.i8 = qint8(value); break;
    case 2: buf.i16 = qint16(value); break;
    case 4: buf.i32 = qint32(value); break;
    default: buf.i64 = value; break;
    }
    return QVariant(mt, &buf);
}

// SetOrdProp and SetPropValue both finish here, so a read-only property or a value that Qt refuses
// raises an error instead of being ignored.
void Write(QObject *obj, const TPropInfo &prop, const QVariant &v)
{
    if (!prop.IsWritable())
        throw EPropertyError(QStringLiteral("Property %1 is read-only").arg(prop.Name()));
    if (!prop.MetaProperty().write(obj, v))
        throw EPropertyError(QStringLiteral("Cannot set property %1 of %2").arg(prop.Name(), ClassName(obj)));
}

QString BoolName(const TPropInfo &prop, bool value)
{
    // The spelling follows the class that first declared the property. SetPropValue compares
    // without regard to case and so reads both forms back.
    if (prop.ClassLibraryBoolean())
        return value ? QStringLiteral("True") : QStringLiteral("False");
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

qint64 GetOrdProp(const QObject *obj, const TPropInfo &prop)
{
    const QVariant v = prop.MetaProperty().read(obj);
    // QChar is not among the unsigned types of OrdinalOf, so a code from 0x8000 up would come out
    // negative there.
    if (prop.Kind() == tkWChar)
        return v.value<QChar>().unicode();
    return OrdinalOf(v);
}

void SetOrdProp(QObject *obj, const TPropInfo &prop, qint64 value) { Write(obj, prop, MakeOrdinal(prop.PropType(), value)); }

qint64 GetOrdProp(const QObject *obj, const QString &name) { return GetOrdProp(obj, Require(obj, name)); }
void SetOrdProp(QObject *obj, const QString &name, qint64 value) { SetOrdProp(obj, Require(obj, name), value); }

// preferStrings affects only enumerations, Booleans and sets, which then come as names instead of
// numbers; SetPropValue accepts either form.
QVariant GetPropValue(const QObject *obj, const TPropInfo &prop, bool preferStrings)
{
    switch (prop.Kind()) {
    case tkInteger:
    case tkInt64:
        return prop.PropType().id() == QMetaType::LongLong || prop.PropType().id() == QMetaType::ULongLong
                   ? QVariant(GetOrdProp(obj, prop))
                   : QVariant(int(GetOrdProp(obj, prop)));
    case tkChar:
    case tkWChar: return QVariant(int(GetOrdProp(obj, prop)));
    case tkEnumeration: {
        const qint64 v = GetOrdProp(obj, prop);
        // Booleans share the enumeration kind but have no QMetaEnum, so they must be dealt with
        // before Enumerator() is used.
        if (prop.IsBoolean())
            return preferStrings ? QVariant(BoolName(prop, v != 0)) : QVariant(v != 0);
        return preferStrings ? QVariant(GetEnumName(prop.Enumerator(), int(v))) : QVariant(int(v));
    }
    case tkSet: {
        const qint64 v = GetOrdProp(obj, prop);
        return preferStrings ? QVariant(SetToString(prop.Enumerator(), int(v))) : QVariant(int(v));
    }
    case tkFloat: return QVariant(prop.MetaProperty().read(obj).toDouble());
    case tkClass: return QVariant::fromValue<QObject *>(GetObjectProp(obj, prop));
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString: return QVariant(prop.MetaProperty().read(obj).toString());
    case tkVariant: return prop.MetaProperty().read(obj);
    default: return prop.MetaProperty().read(obj);
    }
}

QVariant GetPropValue(const QObject *obj, const QString &name, bool preferStrings)
{
    return GetPropValue(obj, Require(obj, name), preferStrings);
}

void SetPropValue(QObject *obj, const TPropInfo &prop, const QVariant &value)
{
    if (!prop.IsValid())
        throw EPropertyError(QStringLiteral("Property does not exist"));
    // Only a QString counts as text to be parsed; other types go through the numeric variant
    // conversions.
    const bool isText = value.metaType().id() == QMetaType::QString;
    switch (prop.Kind()) {
    case tkInteger:
    case tkInt64:
        if (isText)
            SetOrdProp(obj, prop, StrToInt64(value.toString()));
        else
            SetOrdProp(obj, prop, VarAsInt64(value));
        return;
    case tkChar:
    case tkWChar:
        // Text is read as the character's code and not as the character: "65" sets the letter A.
        // GetPropText writes the same form.
        SetOrdProp(obj, prop, isText ? StrToInt(value.toString()) : VarAsInt64(value));
        return;
    case tkEnumeration: {
        if (isText) {
            const QString name = value.toString();
            int v;
            if (prop.IsBoolean()) {
                if (name.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                    v = 1;
                else if (name.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
                    v = 0;
                else
                    throw EPropertyConvertError(QStringLiteral("Invalid property element: %1").arg(name));
            } else {
                const QMetaEnum e = prop.Enumerator();
                v = GetEnumValue(e, name);
                if (v == -1)
                    throw EPropertyConvertError(QStringLiteral("Invalid property element: %1").arg(name));
            }
            SetOrdProp(obj, prop, v);
        } else if (value.metaType().id() == QMetaType::Bool) {
            SetOrdProp(obj, prop, value.toBool() ? 1 : 0);
        } else {
            // Numbers are not compared with the enumeration's keys, so a value without a name can
            // be written; only text is checked.
            SetOrdProp(obj, prop, VarAsInt64(value));
        }
        return;
    }
    case tkSet:
        SetOrdProp(obj, prop, isText ? StringToSet(prop.Enumerator(), value.toString()) : VarAsInt64(value));
        return;
    case tkFloat: {
        const double d = isText ? StrToFloat(value.toString()) : VarAsFloat(value);
        // The variant is made in the property's own type, so a float property gets the double
        // already narrowed.
        Write(obj, prop, prop.PropType().id() == QMetaType::Float ? QVariant(float(d)) : QVariant(d));
        return;
    }
    case tkString:
    case tkWString:
    case tkUString: Write(obj, prop, QVariant(VarToStr(value))); return;
    // Byte strings are stored as UTF-8, which is also how QVariant decodes them when GetPropValue
    // reads them as text.
    case tkLString: Write(obj, prop, QVariant(VarToStr(value).toUtf8())); return;
    case tkVariant: Write(obj, prop, value); return;
    case tkClass: {
        QObject *o = value.value<QObject *>();
        QVariant v = QVariant::fromValue(o);
        // If the object cannot be converted to the property's pointer type, a null pointer of that
        // type is written, so the property is cleared and the mismatch itself raises no error.
        if (!v.convert(prop.PropType()))
            v = QVariant(prop.PropType());
        Write(obj, prop, v);
        return;
    }
    default: Write(obj, prop, value); return;
    }
}

void SetPropValue(QObject *obj, const QString &name, const QVariant &value) { SetPropValue(obj, Require(obj, name), value); }

QString GetPropText(const QObject *obj, const TPropInfo &prop)
{
    // Gives the text that SetPropValue parses back. Objects, records and pointers have no such
    // text and yield an empty string.
    switch (prop.Kind()) {
    case tkInteger:
    case tkInt64:
    case tkChar:
    case tkWChar: return QString::number(GetOrdProp(obj, prop));
    case tkEnumeration:
    case tkSet: return GetPropValue(obj, prop, true).toString();
    case tkFloat: return FloatToStr(prop.MetaProperty().read(obj).toDouble());
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString: return prop.MetaProperty().read(obj).toString();
    case tkVariant: return VarToStr(prop.MetaProperty().read(obj));
    default: return QString();
    }
}

QString GetStrProp(const QObject *obj, const QString &name) { return Require(obj, name).MetaProperty().read(obj).toString(); }
// The text goes through SetPropValue and is parsed by the property's kind, so "12" sets an integer
// property to 12.
void SetStrProp(QObject *obj, const QString &name, const QString &value) { SetPropValue(obj, Require(obj, name), QVariant(value)); }
double GetFloatProp(const QObject *obj, const QString &name) { return Require(obj, name).MetaProperty().read(obj).toDouble(); }
void SetFloatProp(QObject *obj, const QString &name, double value) { SetPropValue(obj, Require(obj, name), QVariant(value)); }

QString GetEnumProp(const QObject *obj, const QString &name) { return GetPropValue(obj, Require(obj, name), true).toString(); }
void SetEnumProp(QObject *obj, const QString &name, const QString &value) { SetPropValue(obj, Require(obj, name), QVariant(value)); }

QString GetSetProp(const QObject *obj, const QString &name, bool brackets)
{
    const TPropInfo p = Require(obj, name);
    // Calls SetToString directly because GetPropValue has no parameter for the brackets.
    return SetToString(p.Enumerator(), int(GetOrdProp(obj, p)), brackets);
}

void SetSetProp(QObject *obj, const QString &name, const QString &value) { SetPropValue(obj, Require(obj, name), QVariant(value)); }

QObject *GetObjectProp(const QObject *obj, const TPropInfo &prop)
{
    // A property of another kind gives null and no error; only an unknown name, caught by Require
    // in the overload below, raises one.
    if (prop.Kind() != tkClass)
        return nullptr;
    return prop.MetaProperty().read(obj).value<QObject *>();
}

QObject *GetObjectProp(const QObject *obj, const QString &name) { return GetObjectProp(obj, Require(obj, name)); }

void SetObjectProp(QObject *obj, const QString &name, QObject *value)
{
    SetPropValue(obj, Require(obj, name), QVariant::fromValue(value));
}

QVariant GetVariantProp(const QObject *obj, const QString &name) { return Require(obj, name).MetaProperty().read(obj); }
void SetVariantProp(QObject *obj, const QString &name, const QVariant &value) { SetPropValue(obj, Require(obj, name), value); }

// ---- paths --------------------------------------------------------------------------------

TPropInfo FindPropByPath(QObject *root, const QString &path, QObject **instance)
{
    // Each name but the last must be an object property, whose value becomes the next object to
    // search. For "Font.Size" the first round finds Font and moves to the font object, the second
    // finds Size there. An empty path splits into one empty name, which is simply looked up.
    const QStringList names = path.split(QLatin1Char('.'));
    QObject *cur = root;
    TPropInfo info;
    for (int i = 0; i < names.size(); ++i) {
        // An object property on the way that holds null ends the search like an unknown name, with
        // an invalid result.
        if (!cur)
            return TPropInfo();
        info = GetPropInfo(cur, names.at(i).trimmed());
        if (!info.IsValid())
            return TPropInfo();
        // The last property is not followed even if it is an object, so cur stays the object that
        // holds it.
        if (i + 1 < names.size()) {
            if (info.Kind() != tkClass)
                return TPropInfo();
            cur = GetObjectProp(cur, info);
        }
    }
    // Set only on success; after a failure the caller's pointer keeps its former value.
    if (instance)
        *instance = cur;
    return info;
}

QVariant GetPropValueByPath(QObject *root, const QString &path, bool preferStrings)
{
    QObject *inst = nullptr;
    const TPropInfo p = FindPropByPath(root, path, &inst);
    // The message names the whole path and is the same whether a name is unknown or an object on
    // the way is null.
    if (!p.IsValid())
        throw EPropertyError(QStringLiteral("Property %1 does not exist").arg(path));
    return GetPropValue(inst, p, preferStrings);
}

void SetPropValueByPath(QObject *root, const QString &path, const QVariant &value)
{
    QObject *inst = nullptr;
    const TPropInfo p = FindPropByPath(root, path, &inst);
    if (!p.IsValid())
        throw EPropertyError(QStringLiteral("Property %1 does not exist").arg(path));
    // The value goes to the object found at the end of the path, not to root: a path such as
    // "Font.Size" changes the font object in place and does not write the Font property.
    SetPropValue(inst, p, value);
}

} // namespace kv
