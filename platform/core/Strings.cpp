/*
 * Implements an abstract list of strings and its array-backed subclass. The base class builds its
 * editing, searching, name=value, comma text, line text and file operations on a few virtual
 * storage calls, so a subclass supplies storage and overrides the rest only for speed or stricter
 * rules. Whole-list operations are bracketed by BeginUpdate and EndUpdate, which share a nesting
 * counter and fold many changes into one OnChange call. The subclass keeps texts and object
 * pointers in two parallel arrays that must stay equally long, and can hold them sorted for binary
 * search. File bytes are decoded as UTF-8 first, with Windows-1251 as the fallback.
 */
#include "platform/core/Strings.h"

#include "platform/core/SafeFiles.h"
#include "platform/core/SysUtils.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>

namespace kv {

// ---- TStrings -----------------------------------------------------------------------------

TStrings::TStrings(QObject *parent) : TPersistent(parent) {}
TStrings::~TStrings() = default;

void TStrings::Error(const QString &message, int index) const
{
    throw EListError(message.arg(index));
}

// Replaces a line by deleting and reinserting it, for subclasses without an in-place write. The
// object is fetched first because Delete drops it together with the line.
void TStrings::Put(int index, const QString &s)
{
    void *obj = GetObject(index);
    BeginUpdate();
    Delete(index);
    InsertObject(index, s, obj);
    EndUpdate();
}

// The base class stores no objects: reading gives null and writing is ignored, so a subclass
// without an object slot still works with AddObject and Move.
void *TStrings::GetObject(int) const { return nullptr; }
void TStrings::PutObject(int, void *) {}

void TStrings::InsertObject(int index, const QString &s, void *object)
{
    Insert(index, s);
    PutObject(index, object);
}

int TStrings::Add(const QString &s)
{
    // Taken before the insertion, since the old count is the position of the new last line.
    const int index = Count();
    Insert(index, s);
    return index;
}

int TStrings::AddObject(const QString &s, void *object)
{
    const int index = Add(s);
    PutObject(index, object);
    return index;
}

int TStrings::IndexOf(const QString &s) const
{
    // Equality needs no collation: CompareStrings is 0 exactly for texts equal in this sensitivity.
    for (int i = 0, n = Count(); i < n; ++i)
        if (QString::compare(Get(i), s, Sensitivity()) == 0)
            return i;
    return -1;
}

// Both lines and both objects are read before the first write, otherwise the second Put would copy
// back the text just written. PutObject follows each Put because Put keeps the object already at
// that position.
void TStrings::Exchange(int index1, int index2)
{
    BeginUpdate();
    const QString s1 = Get(index1), s2 = Get(index2);
    void *o1 = GetObject(index1), *o2 = GetObject(index2);
    Put(index1, s2);
    PutObject(index1, o2);
    Put(index2, s1);
    PutObject(index2, o1);
    EndUpdate();
}

// newIndex counts positions after the line was taken out: in A, B, C, Move(0, 2) first leaves B, C
// and then inserts at 2, giving B, C, A.
void TStrings::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    BeginUpdate();
    const QString s = Get(curIndex);
    void *o = GetObject(curIndex);
    Delete(curIndex);
    InsertObject(newIndex, s, o);
    EndUpdate();
}

void TStrings::AddStrings(const TStrings *strings)
{
    if (!strings)
        return;
    BeginUpdate();
    // The count is read once, so the loop ends even when a list is appended to itself.
    for (int i = 0, n = strings->Count(); i < n; ++i)
        AddObject(strings->Get(i), strings->GetObject(i));
    EndUpdate();
}

void TStrings::AddStrings(const QStringList &strings)
{
    BeginUpdate();
    for (const QString &s : strings)
        Add(s);
    EndUpdate();
}

// Finds the first line whose text before the first '=' equals the name. Lines without '=' never
// match, and "a=b=c" has the name "a".
int TStrings::IndexOfName(const QString &name) const
{
    for (int i = 0, n = Count(); i < n; ++i) {
        const QString s = Get(i);
        const int eq = int(s.indexOf(QLatin1Char('=')));
        if (eq >= 0 && QString::compare(s.left(eq), name, Sensitivity()) == 0)
            return i;
    }
    return -1;
}

// Compares addresses only; a null argument finds the first line that has no object.
int TStrings::IndexOfObject(void *object) const
{
    for (int i = 0, n = Count(); i < n; ++i)
        if (GetObject(i) == object)
            return i;
    return -1;
}

void TStrings::Assign(TPersistent *source)
{
    if (auto *src = qobject_cast<TStrings *>(source)) {
        // Assigning a list to itself must stop here, because Clear would empty the source before
        // it is copied.
        if (src == this)
            return;
        BeginUpdate();
        Clear();
        AddStrings(src);
        EndUpdate();
        return;
    }
    TPersistent::Assign(source);
}

void TStrings::Assign(const QStringList &lines)
{
    BeginUpdate();
    Clear();
    AddStrings(lines);
    EndUpdate();
}

QStringList TStrings::ToStringList() const
{
    QStringList out;
    out.reserve(Count());
    for (int i = 0, n = Count(); i < n; ++i)
        out << Get(i);
    return out;
}

bool TStrings::Equals(const TStrings *other) const
{
    // Lines are compared exactly, whatever the CaseSensitive setting; objects take no part.
    if (!other || other->Count() != Count())
        return false;
    for (int i = 0, n = Count(); i < n; ++i)
        if (Get(i) != other->Get(i))
            return false;
    return true;
}

QString TStrings::ToCommaText(const QStringList &items)
{
    // One empty item needs explicit quotes, because an empty text reads back as a list without
    // items.
    if (items.size() == 1 && items.at(0).isEmpty())
        return QStringLiteral("\"\"");
    QString out;
    for (int i = 0; i < items.size(); ++i) {
        const QString &s = items.at(i);
        bool quote = false;
        for (QChar ch : s)
            if (ch.unicode() <= ' ' || ch == QLatin1Char(',') || ch == QLatin1Char('"')) {
                quote = true;
                break;
            }
        if (i > 0)
            out += QLatin1Char(',');
        // Inner quotes are doubled before the outer ones are added: the items `a b` and `x"y`
        // become `"a b","x""y"`.
        if (quote) {
            QString q = s;
            q.replace(QLatin1Char('"'), QLatin1String("\"\""));
            out += QLatin1Char('"') + q + QLatin1Char('"');
        } else {
            out += s;
        }
    }
    return out;
}

// Scans once from left to right, one item per round of the outer loop. For example `a, "b c" d,`
// gives four items: `a`, `b c`, `d` and an empty one for the final comma.
QStringList TStrings::FromCommaText(const QString &text)
{
    QStringList out;
    const int n = int(text.size());
    auto blank = [&](int p) { return p < n && text.at(p).unicode() >= 1 && text.at(p).unicode() <= ' '; };
    int p = 0;
    while (blank(p))
        ++p;
    while (p < n) {
        QString s;
        if (text.at(p) == QLatin1Char('"')) {
            ++p;
            // Inside quotes, commas and blanks are plain text. A doubled quote yields one quote
            // character, a single one closes the item, and an unclosed item runs to the end of the
            // text.
            while (p < n) {
                if (text.at(p) == QLatin1Char('"')) {
                    if (p + 1 < n && text.at(p + 1) == QLatin1Char('"')) {
                        s += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += text.at(p++);
            }
        } else {
            const int start = p;
            while (p < n && text.at(p).unicode() > ' ' && text.at(p) != QLatin1Char(','))
                ++p;
            s = text.mid(start, p - start);
        }
        out << s;
        // Blanks after an item are enough to separate it from the next; a comma is consumed when
        // there is one.
        while (blank(p))
            ++p;
        if (p < n && text.at(p) == QLatin1Char(',')) {
            // A comma at the very end must add its empty item here, since the outer loop stops
            // before it could read one.
            if (p + 1 >= n)
                out << QString();
            do
                ++p;
            while (blank(p));
        }
    }
    return out;
}

QString TStrings::CommaText() const { return ToCommaText(ToStringList()); }

void TStrings::SetCommaText(const QString &text)
{
    BeginUpdate();
    Clear();
    AddStrings(FromCommaText(text));
    EndUpdate();
}

// The last line gets a break too, so a list with one empty line gives CR LF while an empty list
// gives an empty text, and SplitLines can tell them apart.
QString TStrings::Text() const
{
    QString out;
    for (int i = 0, n = Count(); i < n; ++i) {
        out += Get(i);
        out += QLatin1String("\r\n");
    }
    return out;
}

QStringList TStrings::SplitLines(const QString &text)
{
    QStringList out;
    const int n = int(text.size());
    int start = 0, p = 0;
    while (p < n) {
        const QChar ch = text.at(p);
        if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            out << text.mid(start, p - start);
            // CR LF is one break; without this step the LF would add an extra empty line.
            if (ch == QLatin1Char('\r') && p + 1 < n && text.at(p + 1) == QLatin1Char('\n'))
                ++p;
            ++p;
            start = p;
        } else {
            ++p;
        }
    }
    // Only a last line without a break is left over here; after a final break start equals n.
    if (start < n)
        out << text.mid(start);
    return out;
}

void TStrings::SetText(const QString &text)
{
    BeginUpdate();
    Clear();
    AddStrings(SplitLines(text));
    EndUpdate();
}

QString TStrings::Names(int index) const
{
    const QString s = Get(index);
    const int eq = int(s.indexOf(QLatin1Char('=')));
    return eq >= 0 ? s.left(eq) : QString();
}

QString TStrings::ValueFromIndex(int index) const
{
    const QString s = Get(index);
    const int eq = int(s.indexOf(QLatin1Char('=')));
    return eq >= 0 ? s.mid(eq + 1) : QString();
}

QString TStrings::Values(const QString &name) const
{
    const int i = IndexOfName(name);
    return i >= 0 ? ValueFromIndex(i) : QString();
}

// Changing an existing name goes through Put, which a sorted TStringList refuses with EListError;
// removing or adding a line works there.
void TStrings::SetValues(const QString &name, const QString &value)
{
    const int i = IndexOfName(name);
    if (value.isEmpty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    const QString line = name + QLatin1Char('=') + value;
    if (i >= 0)
        Put(i, line);
    else
        Add(line);
}

int TStrings::CompareStrings(const QString &a, const QString &b) const
{
    return m_caseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

// Calls nest: only the outermost pair reaches SetUpdateState, and each BeginUpdate needs its own
// EndUpdate before OnChange can fire again.
void TStrings::BeginUpdate()
{
    if (m_updateCount == 0)
        SetUpdateState(true);
    ++m_updateCount;
}

void TStrings::EndUpdate()
{
    // A surplus EndUpdate is ignored, so the counter cannot go below zero.
    if (m_updateCount <= 0)
        return;
    --m_updateCount;
    if (m_updateCount == 0) {
        SetUpdateState(false);
        if (m_changedWhileUpdating) {
            // The flag is reset before the handler runs, so a handler that starts its own update
            // is tracked afresh.
            m_changedWhileUpdating = false;
            if (OnChange)
                OnChange(this);
        }
    }
}

void TStrings::SetUpdateState(bool) {}

// OnChanging is not postponed like OnChange: changes made inside an update do not announce
// themselves beforehand at all.
void TStrings::Changing()
{
    if (m_updateCount == 0 && OnChanging)
        OnChanging(this);
}

void TStrings::Changed()
{
    if (m_updateCount > 0) {
        m_changedWhileUpdating = true;
        return;
    }
    if (OnChange)
        OnChange(this);
}

namespace {
// Windows-1251, 0x80..0xFF.
const char16_t kCp1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};
} // namespace

namespace {

// The two results together let DecodeFileText tell damaged UTF-8 from text in a one-byte code
// page.
struct Utf8Scan {
    qsizetype FirstBad = -1; // offset of the first byte that is not UTF-8
    qsizetype MultiByte = 0; // valid sequences of two or more bytes
};

// Checks the bytes by hand and goes on after a bad one, because sequences behind it still have to
// be counted.
Utf8Scan ScanUtf8(const QByteArray &bytes)
{
    Utf8Scan r;
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const uchar b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        uint cp = 0;
        // The lead byte sets the length and gives its low bits to the code point. 0xC0 and 0xC1
        // could only begin overlong forms, and 0xF5 upwards would pass U+10FFFF; these and stray
        // continuation bytes leave len at 0.
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07;
        }
        // The length check comes first so that the loop never reads past the end; a sequence cut
        // off by the end counts as bad.
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            ok = (p[i + k] & 0xC0) == 0x80;
            // Each continuation byte adds six bits: D0 90 gives 0x10, then 0x10 << 6 | 0x10 =
            // 0x410.
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // overlong forms, surrogates and code points past U+10FFFF are not UTF-8
        ok = ok && !(len == 3 && cp < 0x800) && !(len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) &&
             !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!ok) {
            if (r.FirstBad < 0)
                r.FirstBad = i;
            // Steps over one byte only, so a valid sequence starting right after the bad byte is
            // still found.
            ++i;
            continue;
        }
        ++r.MultiByte;
        i += len;
    }
    return r;
}

QString FromCp1251(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const uchar b = uchar(c);
        out += b < 0x80 ? QChar(b) : QChar(kCp1251[b - 0x80]);
    }
    return out;
}

} // namespace

// Has three outcomes. Bytes without an error, plain ASCII included, are decoded as UTF-8; errors
// without a single valid multi-byte sequence mean Windows-1251; both together raise. For D0 90 FF
// the message names byte 0xff at offset 2.
QString TStrings::DecodeFileText(const QByteArray &bytes, const QString &what)
{
    const Utf8Scan scan = ScanUtf8(bytes);
    if (scan.FirstBad < 0)
        return DecodeSystemText(bytes);
    if (scan.MultiByte == 0)
        return FromCp1251(bytes);
    throw EConvertError(QStringLiteral("%1не в кодировке UTF-8: недопустимый байт 0x%2 по смещению %3")
                            .arg(what.isEmpty() ? QString() : what + QStringLiteral(": "))
                            .arg(uint(uchar(bytes[scan.FirstBad])), 2, 16, QLatin1Char('0'))
                            .arg(scan.FirstBad));
}

// Never raises for bad bytes: one UTF-8 error makes the whole text be read as Windows-1251, unlike
// DecodeFileText, which refuses mixed bytes.
QString TStrings::DecodeSystemText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(bytes);
    if (!utf8.hasError()) {
        // A byte order mark still present after decoding would otherwise become part of the first
        // line.
        if (s.startsWith(QChar(0xFEFF)))
            s.remove(0, 1);
        return s;
    }
    return FromCp1251(bytes);
}

// The file is opened and read before SetText clears the list, so a file that cannot be opened
// leaves the lines as they were.
void TStrings::LoadFromFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
    SetText(DecodeSystemText(f.readAll()));
}

void TStrings::SaveToFile(const QString &fileName) const
{
    QString error;
    if (!WriteFileNoLinks(fileName, Text().toUtf8(), &error))
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, error));
}

// ---- TStringList --------------------------------------------------------------------------

TStringList::TStringList(QObject *parent) : TStrings(parent) {}

TStringList::TStringList(const QStringList &lines, QObject *parent) : TStrings(parent)
{
    m_items = lines;
    // Fills the object array with null pointers to match the number of lines.
    m_objects.resize(lines.size());
}

TStringList::~TStringList() = default;

void TStringList::CheckIndex(int index) const
{
    if (index < 0 || index >= m_items.size())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
}

QString TStringList::Get(int index) const
{
    CheckIndex(index);
    return m_items.at(index);
}

void TStringList::Put(int index, const QString &s)
{
    // The checks stand before Changing, so a refused call fires no event. Writing in place could
    // break the sort order, hence the refusal.
    if (m_sorted)
        Error(QStringLiteral("Operation not allowed on sorted list"), index);
    CheckIndex(index);
    Changing();
    m_items[index] = s;
    Changed();
}

void *TStringList::GetObject(int index) const
{
    CheckIndex(index);
    return m_objects.at(index);
}

// Allowed on sorted lists as well, because objects have no influence on the order.
void TStringList::PutObject(int index, void *object)
{
    CheckIndex(index);
    Changing();
    m_objects[index] = object;
    Changed();
}

// Inserts into both arrays at the same position without checking; the callers guarantee a valid
// index and, for sorted lists, the right place.
void TStringList::InsertItem(int index, const QString &s, void *object)
{
    Changing();
    m_items.insert(index, s);
    m_objects.insert(index, object);
    Changed();
}

void TStringList::Insert(int index, const QString &s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, const QString &s, void *object)
{
    if (m_sorted)
        Error(QStringLiteral("Operation not allowed on sorted list"), index);
    // An index equal to the count is valid and appends.
    if (index < 0 || index > m_items.size())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
    InsertItem(index, s, object);
}

void TStringList::Delete(int index)
{
    CheckIndex(index);
    Changing();
    m_items.removeAt(index);
    m_objects.removeAt(index);
    Changed();
}

void TStringList::Clear()
{
    // Clearing an empty list is no change and fires no event.
    if (m_items.isEmpty())
        return;
    Changing();
    m_items.clear();
    m_objects.clear();
    Changed();
}

int TStringList::Add(const QString &s) { return AddObject(s, nullptr); }

// On a sorted list Find supplies the position whether or not the text is present. With dupIgnore a
// repeated text returns the existing index and the passed object is dropped. An unsorted list
// appends without looking for duplicates.
int TStringList::AddObject(const QString &s, void *object)
{
    int index;
    if (!m_sorted) {
        index = int(m_items.size());
    } else if (Find(s, index)) {
        switch (m_duplicates) {
        case dupIgnore: return index;
        case dupError: throw EListError(QStringLiteral("String list does not allow duplicates"));
        case dupAccept: break;
        }
    }
    InsertItem(index, s, object);
    return index;
}

// On an unsorted list this is a linear search with index -1 when nothing matches. On a sorted one,
// looking for d in a, c, e moves lo to 2, then hi to 1, and returns false with index 2, the
// insertion point.
bool TStringList::Find(const QString &s, int &index) const
{
    if (!m_sorted) {
        index = IndexOf(s);
        return index >= 0;
    }
    int lo = 0, hi = int(m_items.size()) - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = CompareStrings(m_items.at(mid), s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // Without accepted duplicates one match suffices, and lo = mid ends the loop as hi
                // is already mid - 1. With them the halving goes on to the first of the equal
                // lines.
                if (m_duplicates != dupAccept)
                    lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

int TStringList::IndexOf(const QString &s) const
{
    if (!m_sorted)
        return TStrings::IndexOf(s);
    int index;
    return Find(s, index) ? index : -1;
}

// Swaps in place with one pair of events, after both indexes have been checked.
void TStringList::Exchange(int index1, int index2)
{
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    m_items.swapItemsAt(index1, index2);
    std::swap(m_objects[index1], m_objects[index2]);
    Changed();
}

void TStringList::SetCaseSensitive(bool value)
{
    if (value == CaseSensitive())
        return;
    // The new setting must be in force before Sort, which compares by it; without sorting again,
    // Find would halve a list that is in another order.
    TStrings::SetCaseSensitive(value);
    if (m_sorted)
        Sort();
}

// Existing duplicates stay when sorting is switched on, and switching it off keeps the current
// order.
void TStringList::SetSorted(bool value)
{
    if (m_sorted == value)
        return;
    if (value)
        Sort();
    m_sorted = value;
}

void TStringList::Sort()
{
    CustomSort([](TStringList *list, int a, int b) { return list->CompareStrings(list->m_items.at(a), list->m_items.at(b)); });
}

// Sorts a list of positions instead of the lines, so compare sees unchanged indexes throughout and
// must not alter the list. For c, a, b the order becomes 1, 2, 0, and texts and objects are then
// copied in that order. Equal lines keep their sequence.
void TStringList::CustomSort(const std::function<int(TStringList *, int, int)> &compare)
{
    if (m_items.size() < 2)
        return;
    Changing();
    QVector<int> order(m_items.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(this, a, b) < 0; });
    QStringList items;
    QVector<void *> objects;
    items.reserve(order.size());
    objects.reserve(order.size());
    for (int i : order) {
        items << m_items.at(i);
        objects << m_objects.at(i);
    }
    m_items = items;
    m_objects = objects;
    Changed();
}

} // namespace kv
