// Writing and reading a task-sized tagged text: 500 objects with a dozen properties each, a nested
// font, a string list and a small collection; beside them the raw peer, the same values kept in
// plain structs and written and read by Qt's XML stream writer and reader.
#include "foundation/Serializer.h"
#include "platform/core/Colors.h"

#include <QHash>
#include <QMetaEnum>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <benchmark/benchmark.h>

namespace {

// Times turning 500 generated objects into tagged text and back, once through the kv serializer
// working on Qt properties and once through hand-written XML code working on plain structs. Fill
// derives an object's values from its index, and RawFilled carries the same values over into a
// RawObject, so both sides handle the same data. Objects to be written and texts to be read are
// made before the timed loops, while the reading loops construct a new target for each text. A
// last pair reads a text of unclosed tags. A property added to TBenchObject also has to be added
// to RawObject, RawFilled, RawToText and RawFromText.
class TBenchFont : public kv::TPersistent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassLibrary", "true")
    Q_CLASSINFO("kv.ClassName", "TFont")
    Q_PROPERTY(kv::TColor Color MEMBER m_color)
    Q_PROPERTY(int Height MEMBER m_height)
    Q_PROPERTY(QString Name MEMBER m_name)
public:
    using TPersistent::TPersistent;
    kv::TColor m_color = kv::clWindowText;
    int m_height = -11;
    QString m_name = QStringLiteral("MS Sans Serif");
};

class TBenchField : public kv::TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString FieldName MEMBER m_fieldName)
    Q_PROPERTY(QString Caption MEMBER m_caption)
    Q_PROPERTY(int Width MEMBER m_width)
    Q_PROPERTY(bool Visible MEMBER m_visible)
public:
    using TCollectionItem::TCollectionItem;
    QString m_fieldName, m_caption;
    // Fill leaves the width and visibility alone, so these defaults are what gets written;
    // RawField has to repeat them.
    int m_width = 64;
    bool m_visible = true;
};

// The object under test, with scalar properties and three nested parts. Font, SQL and Fields have
// no WRITE accessor, so the pointers cannot be replaced through the properties; a reader has to
// fill the parts the constructor made.
class TBenchObject : public kv::TPersistent {
    Q_OBJECT
public:
    // Fill casts i % 6 to this type, so the six values must stay numbered 0 to 5 without gaps.
    enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
    // Puts the enumerator names into the meta-object; QMetaEnum::fromType in AlignNames needs
    // this.
    Q_ENUM(TAlign)
private:
    Q_PROPERTY(int ID MEMBER m_id)
    Q_PROPERTY(int ParentID MEMBER m_parentId)
    Q_PROPERTY(QString Caption MEMBER m_caption)
    Q_PROPERTY(TAlign Align MEMBER m_align)
    Q_PROPERTY(int Left MEMBER m_left)
    Q_PROPERTY(int Top MEMBER m_top)
    Q_PROPERTY(int Width MEMBER m_width)
    Q_PROPERTY(int Height MEMBER m_height)
    Q_PROPERTY(bool Enabled MEMBER m_enabled)
    Q_PROPERTY(double Ratio MEMBER m_ratio)
    Q_PROPERTY(kv::TColor Color MEMBER m_color)
    Q_PROPERTY(TBenchFont *Font READ Font)
    Q_PROPERTY(kv::TStrings *SQL READ SQL)
    Q_PROPERTY(kv::TCollection *Fields READ Fields)
public:
    // The parts are created together with the object and take it as their parent. Fill uses all
    // three without a null check, so none may be left for later creation.
    explicit TBenchObject(QObject *parent = nullptr)
        : TPersistent(parent), m_font(new TBenchFont(this)), m_sql(new kv::TStringList(this)),
          m_fields(kv::TCollection::Make<TBenchField>(this))
    {
    }
    TBenchFont *Font() const { return m_font; }
    kv::TStrings *SQL() const { return m_sql; }
    kv::TCollection *Fields() const { return m_fields; }

    int m_id = 0, m_parentId = 0, m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    QString m_caption;
    TAlign m_align = alNone;
    bool m_enabled = true;
    double m_ratio = 0;
    kv::TColor m_color = kv::clBtnFace;

private:
    TBenchFont *m_font;
    kv::TStringList *m_sql;
    kv::TCollection *m_fields;
};

// Derives the values from i, so each run sees the same data. For i = 25 the parent is 2, the
// alignment alTop (25 % 6 = 1), the width 125 and the font height -(11 + 1) = -12. It must be
// given a new object: the fields are appended, so a second call would leave six of them.
void Fill(TBenchObject &o, int i)
{
    o.m_id = i;
    o.m_parentId = i / 10;
    // The angle brackets and the ampersand make the caption need escaping when it is written as
    // XML.
    o.m_caption = QStringLiteral("Объект <%1> & co").arg(i);
    o.m_align = TBenchObject::TAlign(i % 6);
    o.m_left = i;
    o.m_top = i * 2;
    o.m_width = 100 + i % 50;
    o.m_height = 21;
    o.m_ratio = i / 7.0;
    o.Font()->m_height = -(11 + i % 3);
    o.SQL()->SetText(QStringLiteral("select id, name\r\nfrom t_%1\r\nwhere a > :A\r\n").arg(i));
    for (int f = 0; f < 3; ++f) {
        auto *field = o.Fields()->AddItem<TBenchField>();
        field->m_fieldName = QStringLiteral("FIELD_%1").arg(f);
        field->m_caption = QStringLiteral("Поле %1").arg(f);
    }
}

// 500 object texts, as a task text holds them.
QStringList MakeTexts()
{
    QStringList texts;
    for (int i = 0; i < 500; ++i) {
        // A new object each time, because Fill appends its fields.
        TBenchObject o;
        Fill(o, i);
        texts << kv::ObjectToText(&o);
    }
    return texts;
}

void BM_ObjectToText500(benchmark::State &state)
{
    // Held by pointer because a QObject can be neither copied nor moved into a vector.
    std::vector<std::unique_ptr<TBenchObject>> objects;
    for (int i = 0; i < 500; ++i) {
        objects.push_back(std::make_unique<TBenchObject>());
        Fill(*objects.back(), i);
    }
    qsizetype bytes = 0;
    for (auto _ : state) {
        // Reset each time, so the counter shows the size of one pass over the 500 objects.
        // QString::size counts UTF-16 units, hence the counter's name.
        bytes = 0;
        for (auto &o : objects)
            bytes += kv::ObjectToText(o.get()).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["chars"] = double(bytes);
}
BENCHMARK(BM_ObjectToText500)->Unit(benchmark::kMillisecond);

void BM_ObjectFromText500(benchmark::State &state)
{
    const QStringList texts = MakeTexts();
    for (auto _ : state) {
        for (const QString &text : texts) {
            // Constructing and destroying the target is part of the measured time, as it is for
            // RawObject in BM_RawXmlRead500.
            TBenchObject o;
            kv::ObjectFromText(&o, text);
            benchmark::DoNotOptimize(o.m_id);
        }
    }
}
BENCHMARK(BM_ObjectFromText500)->Unit(benchmark::kMillisecond);

// The raw peer: what a program without published properties keeps and writes for the same objects,
// the names of colours and alignments as a raw program spells them (a table of names).
struct RawField {
    QString fieldName, caption;
    // These two defaults must equal those of TBenchField, since RawFilled supplies only the name
    // and the caption.
    int width = 64;
    bool visible = true;
};

// TBenchObject flattened, with the font's three values held directly. RawFilled does not copy
// enabled, the colours or the font name, so the two sides agree on them only while these defaults
// match those of TBenchObject and TBenchFont.
struct RawObject {
    int id = 0, parentId = 0, left = 0, top = 0, width = 0, height = 0;
    QString caption;
    int align = 0;
    bool enabled = true;
    double ratio = 0;
    int color = kv::clBtnFace;
    int fontColor = kv::clWindowText, fontHeight = -11;
    QString fontName = QStringLiteral("MS Sans Serif");
    QStringList sql;
    std::vector<RawField> fields;
};

// Shared by the writer, which turns a value into its key, and the reader, which goes the other
// way. An unknown key reads back as -1.
const QMetaEnum &AlignNames()
{
    static const QMetaEnum names = QMetaEnum::fromType<TBenchObject::TAlign>();
    return names;
}

// The colour names the objects use, both ways, as a raw program keeps them.
const QHash<int, QString> &ColorNames()
{
    // The writer looks colours up here without a fallback, so a colour missing from the table
    // would be written as an empty element. Any new colour used by the objects needs an entry.
    static const QHash<int, QString> names = {{kv::clBtnFace, QStringLiteral("clBtnFace")},
                                              {kv::clWindowText, QStringLiteral("clWindowText")}};
    return names;
}

// Looks a colour up by name and otherwise takes the text as a decimal number. Text that is neither
// gives 0, the result of a failed toInt.
int ColorNamed(const QString &name)
{
    // Built by inverting ColorNames on the first call and kept, so the two directions cannot drift
    // apart.
    static const QHash<QString, int> colors = [] {
        QHash<QString, int> made;
        for (auto it = ColorNames().cbegin(); it != ColorNames().cend(); ++it)
            made.insert(it.value(), it.key());
        return made;
    }();
    return colors.value(name, name.toInt());
}

// Fills a real TBenchObject and copies its values, so the formulas for the scalars live in Fill
// alone.
RawObject RawFilled(int i)
{
    TBenchObject o;
    Fill(o, i);
    RawObject r;
    r.id = o.m_id;
    r.parentId = o.m_parentId;
    r.caption = o.m_caption;
    r.align = o.m_align;
    r.left = o.m_left;
    r.top = o.m_top;
    r.width = o.m_width;
    r.height = o.m_height;
    r.ratio = o.m_ratio;
    r.fontHeight = o.Font()->m_height;
    // The query lines and the fields below are spelled out again instead of being copied, so a
    // change to them in Fill must be repeated here.
    r.sql = {QStringLiteral("select id, name"), QStringLiteral("from t_%1").arg(i), QStringLiteral("where a > :A")};
    for (int f = 0; f < 3; ++f)
        r.fields.push_back({QStringLiteral("FIELD_%1").arg(f), QStringLiteral("Поле %1").arg(f)});
    return r;
}

// Writes the elements in the order in which TBenchObject declares its properties. RawFromText
// picks elements by name and does not depend on that order.
QString RawToText(const RawObject &o)
{
    QString text;
    QXmlStreamWriter w(&text);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(-1); // a tab a level, as the tagged text
    const auto number = [&w](const char *name, qint64 v) { w.writeTextElement(QLatin1String(name), QString::number(v)); };
    const auto flag = [&w](const char *name, bool v) {
        w.writeTextElement(QLatin1String(name), v ? QStringLiteral("True") : QStringLiteral("False"));
    };
    w.writeStartElement(QStringLiteral("TBenchObject"));
    number("ID", o.id);
    number("ParentID", o.parentId);
    w.writeTextElement(QStringLiteral("Caption"), o.caption);
    w.writeTextElement(QStringLiteral("Align"), QLatin1String(AlignNames().valueToKey(o.align)));
    number("Left", o.left);
    number("Top", o.top);
    number("Width", o.width);
    number("Height", o.height);
    flag("Enabled", o.enabled);
    // Fifteen significant digits, so 1 / 7 is written as 0.142857142857143 and may not read back
    // as the identical double.
    w.writeTextElement(QStringLiteral("Ratio"), QString::number(o.ratio, 'g', 15));
    w.writeTextElement(QStringLiteral("Color"), ColorNames().value(o.color));
    w.writeStartElement(QStringLiteral("Font"));
    w.writeTextElement(QStringLiteral("Color"), ColorNames().value(o.fontColor));
    number("Height", o.fontHeight);
    w.writeTextElement(QStringLiteral("Name"), o.fontName);
    w.writeEndElement();
    // The reader splits at the same character. With no line break after the last line, three lines
    // come back as three; an empty list would come back as one empty line.
    w.writeTextElement(QStringLiteral("SQL"), o.sql.join(QLatin1Char('\n')));
    w.writeStartElement(QStringLiteral("Fields"));
    for (const RawField &f : o.fields) {
        w.writeStartElement(QStringLiteral("TBenchField"));
        w.writeTextElement(QStringLiteral("FieldName"), f.fieldName);
        w.writeTextElement(QStringLiteral("Caption"), f.caption);
        number("Width", f.width);
        flag("Visible", f.visible);
        w.writeEndElement();
    }
    // Closes Fields, and the next call closes TBenchObject; each end call closes the innermost
    // open element, so starts and ends must balance.
    w.writeEndElement();
    w.writeEndElement();
    return text;
}

// Expects the reader on the field's start tag and returns with its end tag consumed, so the
// caller's loop goes on to the next sibling. An element with another name is read and dropped, and
// a missing one leaves the default in place.
void RawFieldFromXml(QXmlStreamReader &r, RawField &f)
{
    while (r.readNextStartElement()) {
        const auto name = r.name();
        const QString value = r.readElementText();
        if (name == QLatin1String("FieldName"))
            f.fieldName = value;
        else if (name == QLatin1String("Caption"))
            f.caption = value;
        else if (name == QLatin1String("Width"))
            f.width = value.toInt();
        else if (name == QLatin1String("Visible"))
            f.visible = value == QLatin1String("True");
    }
}

// Enters the root element without checking its name, then takes its children one by one. Each
// branch has to consume its whole element before the loop continues, or the next call would step
// into its children. Elements that are absent leave the member as it was. On malformed text the
// loops end and what was read so far stays in o; the error is not reported to the caller.
void RawFromText(RawObject &o, const QString &text)
{
    QXmlStreamReader r(text);
    // Empty text, or text without a root element, leaves o unchanged.
    if (!r.readNextStartElement())
        return;
    while (r.readNextStartElement()) {
        const QString name = r.name().toString();
        if (name == QLatin1String("Font")) {
            // Ends at the closing Font tag, so the Color and Height inside it are not mistaken for
            // the object's own.
            while (r.readNextStartElement()) {
                const auto sub = r.name();
                const QString value = r.readElementText();
                if (sub == QLatin1String("Color"))
                    o.fontColor = ColorNamed(value);
                else if (sub == QLatin1String("Height"))
                    o.fontHeight = value.toInt();
                else if (sub == QLatin1String("Name"))
                    o.fontName = value;
            }
            continue;
        }
        if (name == QLatin1String("Fields")) {
            // The fields in the text replace those already in o instead of adding to them.
            o.fields.clear();
            while (r.readNextStartElement()) {
                RawField f;
                RawFieldFromXml(r, f);
                o.fields.push_back(std::move(f));
            }
            continue;
        }
        // The plain text elements; Font and Fields are missing because they were dealt with above.
        // A new one must be entered both here and in the chain below, since a name not listed is
        // skipped before the chain is reached.
        static const QStringList known = {QStringLiteral("ID"), QStringLiteral("ParentID"), QStringLiteral("Caption"),
                                          QStringLiteral("Align"), QStringLiteral("Left"), QStringLiteral("Top"),
                                          QStringLiteral("Width"), QStringLiteral("Height"), QStringLiteral("Enabled"),
                                          QStringLiteral("Ratio"), QStringLiteral("Color"), QStringLiteral("SQL")};
        // Tested before readElementText, which treats a child element as an error and would end
        // the reading there.
        if (!known.contains(name)) {
            r.skipCurrentElement(); // an element it does not know is read past, whatever it holds
            continue;
        }
        const QString value = r.readElementText();
        if (name == QLatin1String("ID"))
            o.id = value.toInt();
        else if (name == QLatin1String("ParentID"))
            o.parentId = value.toInt();
        else if (name == QLatin1String("Caption"))
            o.caption = value;
        else if (name == QLatin1String("Align"))
            o.align = AlignNames().keyToValue(value.toLatin1().constData());
        else if (name == QLatin1String("Left"))
            o.left = value.toInt();
        else if (name == QLatin1String("Top"))
            o.top = value.toInt();
        else if (name == QLatin1String("Width"))
            o.width = value.toInt();
        else if (name == QLatin1String("Height"))
            o.height = value.toInt();
        else if (name == QLatin1String("Enabled"))
            o.enabled = value == QLatin1String("True");
        else if (name == QLatin1String("Ratio"))
            o.ratio = value.toDouble();
        else if (name == QLatin1String("Color"))
            o.color = ColorNamed(value);
        else if (name == QLatin1String("SQL"))
            o.sql = value.split(QLatin1Char('\n'));
    }
}

void BM_RawXmlWrite500(benchmark::State &state)
{
    // Converted ahead of the loop, so the TBenchObject that RawFilled goes through costs no
    // measured time.
    std::vector<RawObject> objects;
    for (int i = 0; i < 500; ++i)
        objects.push_back(RawFilled(i));
    qsizetype bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const RawObject &o : objects)
            bytes += RawToText(o).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["chars"] = double(bytes);
}
BENCHMARK(BM_RawXmlWrite500)->Unit(benchmark::kMillisecond);

void BM_RawXmlRead500(benchmark::State &state)
{
    QStringList texts;
    for (int i = 0; i < 500; ++i)
        texts << RawToText(RawFilled(i));
    for (auto _ : state) {
        for (const QString &text : texts) {
            RawObject o;
            RawFromText(o, text);
            benchmark::DoNotOptimize(o.id);
        }
    }
}
BENCHMARK(BM_RawXmlRead500)->Unit(benchmark::kMillisecond);

// A hostile text: 600 KB of tags left open. Each tag is read once; the time grows with the text, not
// with its square (one search to the end per tag took a minute).
QString UnclosedTagsText()
{
    QString text = QStringLiteral("<TBenchObject>");
    // Each pass adds 14 characters and two tags. The text before the final closing tag grows to
    // 614,404 characters, with 87,770 tags open inside TBenchObject.
    while (text.size() < 600 * 1024)
        text += QStringLiteral("<Note><Remark>"); // no closing tags, names the object does not have
    // Matches only the outermost tag, while the innermost open one is a Remark; an XML reader
    // reports the mismatch here.
    return text + QStringLiteral("</TBenchObject>");
}

void BM_ObjectFromUnclosedTags(benchmark::State &state)
{
    const QString text = UnclosedTagsText();
    for (auto _ : state) {
        TBenchObject o;
        kv::ObjectFromText(&o, text);
        benchmark::DoNotOptimize(o.m_caption);
    }
}
BENCHMARK(BM_ObjectFromUnclosedTags)->Unit(benchmark::kMillisecond);

// The same hostile text read by the raw peer, to the stream reader's error at its end.
void BM_RawXmlReadUnclosedTags(benchmark::State &state)
{
    // The first Note is not among the known names, so a single skipCurrentElement call in
    // RawFromText runs through all the nested tags.
    const QString text = UnclosedTagsText();
    for (auto _ : state) {
        RawObject o;
        RawFromText(o, text);
        benchmark::DoNotOptimize(o.caption);
    }
}
BENCHMARK(BM_RawXmlReadUnclosedTags)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

#include "bench_serializer.moc"
