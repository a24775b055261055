#pragma once
// Published properties: the class library's run-time type information on Qt's meta-object system.
//
// A published property is a Q_PROPERTY declared by one of our classes; the properties Qt declares
// on its own classes (QObject::objectName, everything of QWidget, QLineEdit, ...) are not published.
// Lists are in declaration order with inherited properties first; a property redeclared by a
// subclass keeps the inherited slot (and its Boolean spelling) but reads, writes and tests
// "stored" through the newest declaration.
//
// Markers a class may carry (each applies to the class that carries it, not to its subclasses):
//   Q_CLASSINFO("kv.ClassLibrary", "true")    Booleans declared here are written "True"/"False"
//                                             (class-library stand-ins); otherwise "true"/"false".
//   Q_CLASSINFO("kv.ClassName", "TDefaultOptions")  stored class name differing from the C++ name.
// Stored test: STORED true/false as usual; a property whose storing depends on the object gets a
// method `Q_INVOKABLE bool Is<Name>Stored() const` (may be virtual), e.g. IsWidthStored().
//
// Kinds: int/short/uint and plain enums such as TColor -> tkInteger; qlonglong -> tkInt64;
// char -> tkChar; QChar -> tkWChar; bool and Q_ENUM -> tkEnumeration; double/float (TDateTime)
// -> tkFloat; QString -> tkUString; QByteArray -> tkLString; Q_FLAG -> tkSet; pointers to QObject
// classes (TStrings*, TCollection*, TFont*) -> tkClass; QVariant -> tkVariant.
#include "platform/core/ClassInfo.h"
#include "platform/core/Exceptions.h"

#include <QList>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kv {

enum TTypeKind {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString,
    tkWString,
    tkVariant,
    tkArray,
    tkRecord,
    tkInterface,
    tkInt64,
    tkDynArray,
    tkUString,
    tkClassRef,
    tkPointer,
    tkProcedure,
};

// The string kinds (short, long, wide, Unicode).
inline bool IsStringKind(TTypeKind k) { return k == tkString || k == tkLString || k == tkWString || k == tkUString; }
// The kinds whose value is kept as one text: numbers, enumerations, strings, sets, objects by reference and
// variants. The serializer also writes characters, property paths also reach into arrays, records and
// interfaces; each adds its own to this core.
inline bool IsPlainValueKind(TTypeKind k)
{
    return k == tkInteger || k == tkEnumeration || k == tkFloat || IsStringKind(k) || k == tkSet || k == tkClass ||
           k == tkVariant;
}

// Type information of a property: equal types compare equal.
using TTypeInfo = QMetaType;

class TPropInfo {
public:
    TPropInfo() = default;

    bool IsValid() const { return m_class != nullptr; }
    explicit operator bool() const { return IsValid(); }

    QString Name() const { return m_name; }
    TTypeKind Kind() const { return m_kind; }
    TTypeInfo PropType() const { return m_prop.metaType(); }
    QMetaProperty MetaProperty() const { return m_prop; }
    // The class the description was taken from, and the class that first declared the property.
    const QMetaObject *Class() const { return m_class; }
    const QMetaObject *DeclaringClass() const { return m_declaring; }

    bool IsReadable() const { return m_prop.isReadable(); }
    bool IsWritable() const { return m_prop.isWritable(); }
    // The stored specifier for this object.
    bool IsStored(const QObject *obj) const;

    bool IsBoolean() const { return m_prop.metaType().id() == QMetaType::Bool; }
    // Booleans are written "True"/"False" when declared by a class-library stand-in.
    bool ClassLibraryBoolean() const { return m_classLibraryBool; }
    bool IsColor() const; // the property's type is TColor
    // Enumeration or set type (invalid for other kinds and for Booleans).
    QMetaEnum Enumerator() const { return m_prop.enumerator(); }
    // tkClass: the class of the held object.
    const QMetaObject *ObjectClass() const { return m_prop.metaType().metaObject(); }
    bool IsStrings() const;    // a TStrings property
    bool IsCollection() const; // a TCollection property

    bool operator==(const TPropInfo &o) const { return m_class == o.m_class && m_prop.propertyIndex() == o.m_prop.propertyIndex(); }

private:
    friend class TPropListBuilder;
    QMetaProperty m_prop;
    const QMetaObject *m_class = nullptr;
    const QMetaObject *m_declaring = nullptr;
    QString m_name;
    TTypeKind m_kind = tkUnknown;
    bool m_classLibraryBool = false;
    int m_storedMethod = -1;
};

using TPropList = QList<TPropInfo>;

// Published properties in declaration order, inherited first (cached per class).
const TPropList &GetPropList(const QMetaObject *mo);
const TPropList &GetPropList(const QObject *obj);
// The list sorted by name without regard to case.
TPropList SortedPropList(const TPropList &list);

// By name without regard to case; invalid when not published.
TPropInfo GetPropInfo(const QMetaObject *mo, const QString &name);
// Names ordered by length, then by their code units: below zero when a comes first, zero when they are the
// same. The short names of a table or a text mostly differ in length, so most comparisons end there.
inline int CompareByLength(QStringView a, QStringView b) noexcept
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return a[i].unicode() < b[i].unicode() ? -1 : 1;
    return 0;
}
TPropInfo GetPropInfo(const QObject *obj, const QString &name);
bool IsPublishedProp(const QObject *obj, const QString &name);
// Type information of a named property; invalid QMetaType when not published.
TTypeInfo GetPropTypeInfo(const QMetaObject *mo, const QString &name);
TTypeInfo GetPropTypeInfo(const QObject *obj, const QString &name);

// Enumeration and set value names (Q_ENUM / Q_FLAG keys).
QStringList GetEnumNames(const QMetaEnum &e);                   // lowest value first
QString GetEnumName(const QMetaEnum &e, int value);               // the number as text when unnamed
int GetEnumValue(const QMetaEnum &e, const QString &name);        // without regard to case; -1 when unknown
QString SetToString(const QMetaEnum &e, int value, bool brackets = false); // "a,b" (single-bit names, lowest first)
int StringToSet(const QMetaEnum &e, const QString &text);          // "a,b" or "[a,b]"; EPropertyConvertError

// Value access. preferStrings: enumerations (Booleans by their declared spelling) and sets as
// names, as the class library's GetPropValue does; otherwise ordinals.
// tkClass values are QVariant::fromValue<QObject *>.
QVariant GetPropValue(const QObject *obj, const TPropInfo &prop, bool preferStrings = true);
QVariant GetPropValue(const QObject *obj, const QString &name, bool preferStrings = true);
// Converts value to the property's type: strings to enumerations/sets by names (EPropertyConvertError),
// strings to integers strictly (EConvertError), strings to floats with "," or "." (EConvertError).
// Unknown property or read-only: EPropertyError.
void SetPropValue(QObject *obj, const TPropInfo &prop, const QVariant &value);
void SetPropValue(QObject *obj, const QString &name, const QVariant &value);
// The value as stored text: integers and character codes in decimal, enumerations by name, floats
// by FloatToStr, sets "a,b", strings as they are, variants by VarToStr; other kinds empty.
QString GetPropText(const QObject *obj, const TPropInfo &prop);

// Typed accessors (by description or by name; a name not published raises EPropertyError).
qint64 GetOrdProp(const QObject *obj, const TPropInfo &prop); // integers, chars, enums, Booleans, sets
void SetOrdProp(QObject *obj, const TPropInfo &prop, qint64 value);
qint64 GetOrdProp(const QObject *obj, const QString &name);
void SetOrdProp(QObject *obj, const QString &name, qint64 value);
QString GetStrProp(const QObject *obj, const QString &name);
void SetStrProp(QObject *obj, const QString &name, const QString &value);
double GetFloatProp(const QObject *obj, const QString &name);
void SetFloatProp(QObject *obj, const QString &name, double value);
QString GetEnumProp(const QObject *obj, const QString &name);
void SetEnumProp(QObject *obj, const QString &name, const QString &value);
QString GetSetProp(const QObject *obj, const QString &name, bool brackets = false);
void SetSetProp(QObject *obj, const QString &name, const QString &value);
QObject *GetObjectProp(const QObject *obj, const TPropInfo &prop);
QObject *GetObjectProp(const QObject *obj, const QString &name);
void SetObjectProp(QObject *obj, const QString &name, QObject *value);
QVariant GetVariantProp(const QObject *obj, const QString &name);
void SetVariantProp(QObject *obj, const QString &name, const QVariant &value);

// Paths of names separated by "." ("Font.Color"): every name but the last must be an object
// property. Returns the last description and its instance; invalid (instance untouched) when a
// name is missing or a middle object is null.
TPropInfo FindPropByPath(QObject *root, const QString &path, QObject **instance);
QVariant GetPropValueByPath(QObject *root, const QString &path, bool preferStrings = true);
void SetPropValueByPath(QObject *root, const QString &path, const QVariant &value);

} // namespace kv
