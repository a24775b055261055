#pragma once
// TSerializer: published properties of an object as tagged text, and back.
//
// One element per property: "<Name>value</Name>"; an object is wrapped in tags of its stored class
// name; nested objects and collection items are nested elements; string lists are written as comma
// text; "<", ">" and "&" in string values become "%lt;", "%gt;" and "&amp;". Tabs indent, a single
// line feed ends lines. Reading finds elements by plain text search (the first closing tag of the
// same name ends an element). An element the object does not publish is kept with the object, text as
// it stood, and written back after the element it followed, so that no stored value is lost by a
// rewrite (KeptElements).
// Conversions the property rejects raise EConvertError to the caller; properties read before keep
// their new values.
#include "platform/core/Collection.h"
#include "platform/core/Published.h"
#include "platform/core/Strings.h"

#include <QObject>
#include <QString>
#include <QStringBuilder>
#include <QStringList>
#include <functional>
#include <memory>

namespace kv {

// "<name>" and "</name>" of the task text.
// (made in one piece: every property of every object read asks for them)
inline QString OpenTag(const QString &name) { return u'<' % name % u'>'; }
inline QString CloseTag(const QString &name) { return u"</" % name % u'>'; }

// One value a reading gives a property: the object that holds the property, the element names from
// below the object's own tags down to the value (collection items by their class name), and the
// stored text as it stands (not decoded). Strings lists report their comma text; nested objects and
// collections report their own properties.
struct TReadValue {
    QObject *Holder = nullptr;
    TPropInfo Prop;
    QStringList Path;
    QString Text;
};

class TSerializer {
public:
    TSerializer();
    ~TSerializer();
    TSerializer(const TSerializer &) = delete;
    TSerializer &operator=(const TSerializer &) = delete;

    // Names of top-level properties to write (empty: all). Compared without regard to case.
    TStringList *Include() const { return m_include.get(); }
    // Names never read; not written either when Include is not empty.
    TStringList *Exclude() const { return m_exclude.get(); }

    static QString EncodeText(const QString &text);
    static QString DecodeText(const QString &text);
    // level-1 tab characters (none for level 1 or less).
    static QString Indent(int level);

    // The object's tags around its properties; empty when no property was written.
    QString WriteObject(QObject *object, int level);
    void WriteProperties(QString &text, QObject *object, int depth);

    // Text between the first opening tag of the name and the first closing tag after it (exact);
    // empty when either is missing.
    static QString GetTagText(const QString &text, const QString &name);
    // Text between the first "<" and the next ">"; empty when there is none.
    static QString GetFirstTagName(const QString &text);

    void ReadObject(QObject *object, const QString &text);
    void ReadProperties(QObject *object, const QString &text);
    void ReadCollection(TCollection *collection, const QString &text);
    void ReadProperty(QObject *object, const QString &value, const TPropInfo &prop);

    // Called with each value as it is read, before it is set.
    std::function<void(const TReadValue &)> OnValue;
    // The elements a reading met that its object does not publish, or that name a property read before
    // in the same object (where the last one wins): their paths below the object read ("ExpOptions.Host"),
    // in reading order. A text the writer wrote has none.
    QStringList Irregular;
    // Off: a reading that only reports (OnValue) and keeps nothing; it still fills the collections it
    // meets, to learn their items' properties, so it is meant for an object of its own.
    bool SetsValues = true;

private:
    bool IsWritable(const QString &name, int depth) const;
    void Keep(QObject *object, const QString &after, const QString &name, const QString &text) const;
    void WriteKept(QString &text, QObject *object, int depth, const QString &after, QStringList &done) const;

    QStringList m_path;

    std::unique_ptr<TStringList> m_include;
    std::unique_ptr<TStringList> m_exclude;
};

// Writes the object's stored published properties. names: ";" or "," separated top-level property
// names to write (blanks ignored); empty writes all. "TaskID" is never read.
QString ObjectToText(QObject *object, const QString &names = QString(), int level = 0);
// Reads tagged text into an existing object; properties the text does not name keep their values.
void ObjectFromText(QObject *object, const QString &text);

// The elements a reading kept on the object because it publishes no property of their names: for
// each, the name of the element it followed (empty: it came first), its name and its text, in order.
struct TKeptElement {
    QString After, Name, Text;
};
QList<TKeptElement> KeptElements(const QObject *object);
// Drops the elements kept on the object: the next writing leaves them out.
void ForgetKeptElements(QObject *object);

} // namespace kv
