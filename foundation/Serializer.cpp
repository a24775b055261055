#include "foundation/Serializer.h"

#include "foundation/TextScanner.h"
#include "platform/core/SysUtils.h"

#include <QScopeGuard>
#include <QVarLengthArray>
#include <algorithm>

namespace kv {

namespace {
const char *const kKept = "kv.kept";

// Names an element may have to be kept: what the writer itself writes (letters, digits, "_", ".").
bool IsKeptName(const QString &name)
{
    if (name.isEmpty() || name.size() > 128)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool letter = c == u'_' || (c.unicode() < 128 && c.isLetter());
        if (!letter && (i == 0 || c.unicode() >= 128 || !(c.isDigit() || c == u'.')))
            return false;
    }
    return true;
}

// Undoes a push onto the reading's path, also when the reading raises.
struct TPathStep {
    QStringList &path;
    TPathStep(QStringList &p, const QString &name) : path(p) { path.append(name); }
    ~TPathStep() { path.removeLast(); }
};
// The text between the first "<" and the next ">" of a view. A plain walk: the next tag stands a line
// feed and a few tabs ahead, nearer than a search is set up.
QStringView FirstTagName(QStringView text)
{
    const QChar *const begin = text.data();
    const QChar *const end = begin + text.size();
    const QChar *open = begin;
    while (open != end && *open != u'<')
        ++open;
    if (open == end)
        return QStringView();
    const QChar *close = open + 1;
    while (close != end && *close != u'>')
        ++close;
    if (close == end)
        return QStringView();
    return QStringView(open + 1, close);
}

// Whether text holds "<name>" at at ("</name>" with slash).
bool TagAt(QStringView text, qsizetype at, QStringView name, bool slash)
{
    const qsizetype from = at + (slash ? 2 : 1);
    return text.size() - from > name.size() && text[from + name.size()] == u'>' && text.mid(from, name.size()) == name &&
           (!slash || text[at + 1] == u'/');
}

// The next "<" of the text from from on, or -1. A plain walk, as for the tag names: a view's search for one
// character goes through the general substring search.
qsizetype NextOpen(QStringView text, qsizetype from)
{
    const QChar *const end = text.data() + text.size();
    for (const QChar *c = text.data() + from; c < end; ++c)
        if (*c == u'<')
            return c - text.data();
    return -1;
}

// GetTagText as a view of the text, made of no tag strings: null when either tag is missing.
QStringView TagTextView(QStringView text, QStringView name)
{
    for (qsizetype open = NextOpen(text, 0); open >= 0; open = NextOpen(text, open + 1)) {
        if (!TagAt(text, open, name, false))
            continue;
        const qsizetype from = open + name.size() + 2;
        for (qsizetype close = NextOpen(text, from); close >= 0; close = NextOpen(text, close + 1))
            if (TagAt(text, close, name, true))
                return text.mid(from, close - from);
        return QStringView();
    }
    return QStringView();
}

// Whether the list names it, in the list's sensitivity. Case folding keeps a name's length, so a name of
// another length than every entry (most, beside "TaskID") is compared with none.
bool ListNames(const TStringList &list, const QString &name)
{
    for (int i = 0, n = list.Count(); i < n; ++i) {
        const QString entry = list.Get(i);
        if (entry.size() == name.size() && QString::compare(entry, name, list.Sensitivity()) == 0)
            return true;
    }
    return false;
}

bool IsWrittenKind(TTypeKind k) { return IsPlainValueKind(k) || k == tkChar || k == tkWChar; }

// Whether reading the property only parses its text (the value set is a number, a name's value or a set),
// so that no setter keeps the text itself.
bool ParsedOnly(const TPropInfo &prop)
{
    switch (prop.Kind()) {
    case tkInteger:
    case tkEnumeration:
    case tkSet:
    case tkFloat:
    case tkChar:
    case tkWChar: return true;
    default: return false;
    }
}
} // namespace

TSerializer::TSerializer() : m_include(std::make_unique<TStringList>()), m_exclude(std::make_unique<TStringList>()) {}
TSerializer::~TSerializer() = default;

QString TSerializer::EncodeText(const QString &text)
{
    QString s = text;
    s.replace(QLatin1String("<"), QLatin1String("%lt;"));
    s.replace(QLatin1String(">"), QLatin1String("%gt;"));
    s.replace(QLatin1String("&"), QLatin1String("&amp;"));
    return s;
}

QString TSerializer::DecodeText(const QString &text)
{
    // most stored texts hold neither mark: three searches of the whole text each for nothing
    if (!text.contains(QLatin1Char('%')) && !text.contains(QLatin1Char('&')))
        return text;
    QString s = text;
    s.replace(QLatin1String("%lt;"), QLatin1String("<"));
    s.replace(QLatin1String("%gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

QString TSerializer::Indent(int level) { return level > 1 ? QString(level - 1, QLatin1Char('\t')) : QString(); }

QString TSerializer::WriteObject(QObject *object, int level)
{
    if (!object)
        return QString();
    const QString name = ClassName(object);
    QString text = Indent(level + 1) + OpenTag(name);
    const qsizetype mark = text.size();
    WriteProperties(text, object, level + 1);
    if (text.size() == mark)
        return QString();
    text += QLatin1Char('\n') + Indent(level + 1) + CloseTag(name);
    return text;
}

bool TSerializer::IsWritable(const QString &name, int depth) const
{
    if (m_include->IsEmpty() || depth > 1)
        return true;
    return m_include->IndexOf(name) >= 0 && !ListNames(*m_exclude, name);
}

QList<TKeptElement> KeptElements(const QObject *object)
{
    QList<TKeptElement> out;
    if (!object)
        return out;
    const QStringList flat = object->property(kKept).toStringList();
    for (qsizetype i = 0; i + 2 < flat.size(); i += 3)
        out.append({flat[i], flat[i + 1], flat[i + 2]});
    return out;
}

void ForgetKeptElements(QObject *object)
{
    if (object)
        object->setProperty(kKept, QVariant());
}

void TSerializer::Keep(QObject *object, const QString &after, const QString &name, const QString &text) const
{
    QStringList flat = object->property(kKept).toStringList();
    for (qsizetype i = 0; i + 2 < flat.size(); i += 3)
        if (flat[i + 1] == name) {
            flat[i + 2] = text;
            object->setProperty(kKept, flat);
            return;
        }
    flat << after << name << text;
    object->setProperty(kKept, flat);
}

void TSerializer::WriteKept(QString &text, QObject *object, int depth, const QString &after, QStringList &done) const
{
    for (const TKeptElement &e : KeptElements(object)) {
        if (e.After != after || done.contains(e.Name))
            continue;
        done << e.Name;
        if (IsWritable(e.Name, depth))
            text += QLatin1Char('\n') + Indent(depth + 1) + OpenTag(e.Name) + e.Text + CloseTag(e.Name);
        WriteKept(text, object, depth, e.Name, done);
    }
}

void TSerializer::WriteProperties(QString &text, QObject *object, int depth)
{
    if (!object)
        return;
    // the elements kept from the reading go back after the property they followed
    const bool kept = object->property(kKept).isValid();
    QStringList done;
    if (kept)
        WriteKept(text, object, depth, QString(), done);
    QString previous;
    for (const TPropInfo &prop : GetPropList(object)) {
        if (kept && !previous.isEmpty())
            WriteKept(text, object, depth, previous, done);
        previous = prop.Name();
        if (!IsWrittenKind(prop.Kind()) || !prop.IsReadable())
            continue;
        if (!prop.IsStored(object) || !IsWritable(prop.Name(), depth))
            continue;
        const QString name = prop.Name();
        if (prop.Kind() != tkClass) {
            QString value = GetPropText(object, prop);
            if (IsStringKind(prop.Kind()))
                value = EncodeText(value);
            text += QLatin1Char('\n') + Indent(depth + 1) + OpenTag(name) + value + CloseTag(name);
            continue;
        }
        const qsizetype before = text.size();
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += Indent(depth + 1) + OpenTag(name);
        const qsizetype mark = text.size();
        if (QObject *child = GetObjectProp(object, prop)) {
            if (auto *strings = qobject_cast<TStrings *>(child)) {
                text += EncodeText(strings->CommaText());
            } else if (auto *collection = qobject_cast<TCollection *>(child)) {
                for (TCollectionItem *item : collection->ItemList()) {
                    const QString itemName = ClassName(item);
                    text += QLatin1Char('\n') + Indent(depth + 2) + OpenTag(itemName);
                    WriteProperties(text, item, depth + 2);
                    text += QLatin1Char('\n') + Indent(depth + 2) + CloseTag(itemName);
                }
            } else {
                WriteProperties(text, child, depth + 1);
            }
        }
        if (text.size() == mark)
            text.truncate(before);
        else
            text += QLatin1Char('\n') + Indent(depth + 1) + CloseTag(name);
    }
    if (!kept)
        return;
    if (!previous.isEmpty())
        WriteKept(text, object, depth, previous, done);
    // those whose neighbour is gone keep their order at the end
    for (const TKeptElement &e : KeptElements(object))
        if (!done.contains(e.Name)) {
            done << e.Name;
            if (IsWritable(e.Name, depth))
                text += QLatin1Char('\n') + Indent(depth + 1) + OpenTag(e.Name) + e.Text + CloseTag(e.Name);
            WriteKept(text, object, depth, e.Name, done);
        }
}

QString TSerializer::GetTagText(const QString &text, const QString &name)
{
    const QStringView found = TagTextView(text, name);
    return found.isNull() ? QString() : found.toString();
}

QString TSerializer::GetFirstTagName(const QString &text) { return FirstTagName(text).toString(); }

void TSerializer::ReadObject(QObject *object, const QString &text)
{
    if (!object)
        return;
    if (auto *collection = qobject_cast<TCollection *>(object)) {
        ReadCollection(collection, text);
        return;
    }
    // the object's own text read where it stands: the reading copies only the values it sets (the text held
    // here, a setter that gives the row a new text leaves it whole)
    const QString held = text;
    const QStringView inner = TagTextView(held, ClassName(object));
    if (!inner.isEmpty())
        ReadProperties(object, QString::fromRawData(inner.data(), inner.size()));
}

void TSerializer::ReadProperties(QObject *object, const QString &text)
{
    if (!object || text.isEmpty())
        return;
    // Every closing tag of the text by name, found in one pass: searching the rest of the text for the
    // closing tag of each opening tag costs the square of the text when the tags are left open.
    // Kept in one array sorted by name, then place: an object of a few properties makes no table of
    // its own (a design surface reads thousands of them).
    struct TClosing {
        QStringView name;
        qsizetype at;
    };
    // any order of names that keeps a name's tags together, in place, does
    const auto before = [](const TClosing &a, const TClosing &b) {
        const int c = CompareByLength(a.name, b.name);
        return c < 0 || (c == 0 && a.at < b.at);
    };
    QVarLengthArray<TClosing, 64> closing;
    // one walk finds the closing tags and the first NUL, where the reading of opening tags stops
    const QChar *const begin = text.constData();
    const QChar *const end = begin + text.size();
    const QChar *stop = end;
    for (const QChar *c = begin; c != end; ++c) {
        if (*c == u'<') {
            if (end - c < 2 || c[1] != u'/')
                continue;
            const QChar *const from = c + 2;
            const QChar *const limit = from + std::min<qsizetype>(end - from, 256); // tag names are short
            const QChar *gt = from;
            while (gt != limit && *gt != u'>')
                ++gt;
            if (gt != limit)
                closing.append({QStringView(from, gt), c - begin});
        } else if (c->isNull() && stop == end) {
            stop = c;
        }
    }
    std::sort(closing.begin(), closing.end(), before);
    const QChar *pos = begin;
    QString after; // the element read last, for those kept
    QVarLengthArray<QStringView, 16> seen; // an object names a few properties: no table of its own
    for (;;) {
        // the opening tag is the first one ahead: the reading goes on after its '>' (the text ends at a NUL)
        const QStringView tag = FirstTagName(QStringView(pos, end));
        if (tag.isEmpty() || tag.data() + tag.size() >= stop)
            break;
        // looked up and compared where it stands; what keeps the name copies it
        const QString name = QString::fromRawData(tag.data(), tag.size());
        pos = tag.data() + tag.size() + 1;
        // the first closing tag after the opening one, as a search would find it; without one the
        // element reads as empty and the reading goes on after its opening tag
        const qsizetype from = pos - begin;
        QStringView value;
        bool closed = false;
        if (const auto at = std::lower_bound(closing.cbegin(), closing.cend(), TClosing{tag, from}, before);
            at != closing.cend() && CompareByLength(at->name, tag) == 0) {
            value = QStringView(text).mid(from, at->at - from);
            pos = begin + at->at + name.size() + 3;
            closed = true;
        }
        if (ListNames(*m_exclude, name))
            continue;
        const TPropInfo prop = GetPropInfo(object, name);
        if (!prop.IsValid() ||
            std::any_of(seen.cbegin(), seen.cend(), [tag](QStringView s) { return CompareByLength(s, tag) == 0; })) {
            QStringList path = m_path;
            Irregular << (path << name).join(u'.');
        } else {
            seen.append(tag);
        }
        if (prop.IsValid()) {
            after = prop.Name();
            TPathStep step(m_path, after);
            // a number, name or set is only parsed: it is read where it stands; what a setter may keep is copied
            ReadProperty(object, ParsedOnly(prop) && !OnValue ? QString::fromRawData(value.data(), value.size())
                                                               : value.toString(), prop);
        } else if (closed && SetsValues && IsKeptName(name)) {
            Keep(object, after, tag.toString(), value.toString());
            after = tag.toString();
        }
    }
}

void TSerializer::ReadCollection(TCollection *collection, const QString &text)
{
    if (!collection)
        return;
    QString first = GetTagText(text, GetFirstTagName(text));
    first.remove(QLatin1Char('\n'));
    first.remove(QLatin1Char('\r'));
    first.remove(QLatin1Char('\t'));
    if (first.isEmpty())
        return;
    TTextScanner scanner(text);
    scanner.Raw = true;
    for (;;) {
        TCollectionItem *item = collection->Add();
        const QString itemName = ClassName(item);
        const QString block = scanner.TextBetween(OpenTag(itemName), CloseTag(itemName));
        if (block.isEmpty()) {
            delete item;
            break;
        }
        TPathStep step(m_path, itemName);
        ReadProperties(item, block);
    }
}

void TSerializer::ReadProperty(QObject *object, const QString &value, const TPropInfo &prop)
{
    QObject *child = prop.Kind() == tkClass ? GetObjectProp(object, prop) : nullptr;
    const bool leaf = prop.Kind() != tkClass || qobject_cast<TStrings *>(child);
    if (leaf && OnValue)
        OnValue({object, prop, m_path, value});
    if (leaf && !SetsValues)
        return;
    switch (prop.Kind()) {
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString: SetPropValue(object, prop, DecodeText(value)); return;
    case tkInteger:
    case tkVariant: SetPropValue(object, prop, value); return;
    case tkFloat: {
        QString text = value;
        const QChar sep = DecimalSeparator();
        if (sep == QLatin1Char(','))
            text.replace(QLatin1Char('.'), QLatin1Char(','));
        else
            text.replace(QLatin1Char(','), sep);
        SetPropValue(object, prop, text);
        return;
    }
    case tkSet: SetPropValue(object, prop, QLatin1Char('[') + value + QLatin1Char(']')); return;
    case tkEnumeration: {
        if (!value.isEmpty() && value != QLatin1String("true") && value != QLatin1String("false")) {
            // Names must match exactly (with regard to case); an unknown name leaves the value.
            const auto named = [&] {
                if (prop.IsBoolean())
                    return value == QLatin1String("False") || value == QLatin1String("True");
                const QMetaEnum e = prop.Enumerator();
                for (int i = 0; i < e.keyCount(); ++i)
                    if (value == QLatin1String(e.key(i)))
                        return true;
                return false;
            };
            if (!named())
                return;
        }
        SetPropValue(object, prop, value);
        return;
    }
    case tkChar:
    case tkWChar: SetOrdProp(object, prop, StrToInt(value)); return;
    case tkClass: {
        if (!child)
            return;
        if (auto *strings = qobject_cast<TStrings *>(child))
            strings->SetCommaText(DecodeText(value));
        else if (auto *collection = qobject_cast<TCollection *>(child))
            ReadCollection(collection, value);
        else
            ReadProperties(child, value);
        return;
    }
    default: return;
    }
}

QString ObjectToText(QObject *object, const QString &names, int level)
{
    TSerializer s;
    QString list = names;
    list.replace(QLatin1Char(';'), QLatin1Char(','));
    list.remove(QLatin1Char(' '));
    s.Include()->SetCommaText(list);
    s.Exclude()->SetCommaText(QStringLiteral("TaskID"));
    return s.WriteObject(object, level);
}

void ObjectFromText(QObject *object, const QString &text)
{
    // One reader a thread, made once: a design surface reads thousands of objects. A reading begun
    // while another one sets its values (a property that reads text of its own) takes a reader of its own.
    const auto made = [] {
        auto s = std::make_unique<TSerializer>();
        s->Exclude()->Add(QStringLiteral("TaskID"));
        return s;
    };
    thread_local std::unique_ptr<TSerializer> kept = made();
    thread_local bool reading = false;
    if (reading) {
        made()->ReadObject(object, text);
        return;
    }
    reading = true;
    const auto done = qScopeGuard([] {
        reading = false;
        kept->Irregular.clear();
    });
    kept->ReadObject(object, text);
}

} // namespace kv
