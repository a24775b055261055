// Writing and reading a task-sized tagged text: 500 objects with a dozen properties each, a nested
// font, a string list and a small collection.
#include "foundation/Serializer.h"
#include "platform/core/Colors.h"

#include <benchmark/benchmark.h>

namespace {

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
    int m_width = 64;
    bool m_visible = true;
};

class TBenchObject : public kv::TPersistent {
    Q_OBJECT
public:
    enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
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

void Fill(TBenchObject &o, int i)
{
    o.m_id = i;
    o.m_parentId = i / 10;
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
        TBenchObject o;
        Fill(o, i);
        texts << kv::ObjectToText(&o);
    }
    return texts;
}

void BM_ObjectToText500(benchmark::State &state)
{
    std::vector<std::unique_ptr<TBenchObject>> objects;
    for (int i = 0; i < 500; ++i) {
        objects.push_back(std::make_unique<TBenchObject>());
        Fill(*objects.back(), i);
    }
    qsizetype bytes = 0;
    for (auto _ : state) {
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
            TBenchObject o;
            kv::ObjectFromText(&o, text);
            benchmark::DoNotOptimize(o.m_id);
        }
    }
}
BENCHMARK(BM_ObjectFromText500)->Unit(benchmark::kMillisecond);

// A hostile text: 600 KB of tags left open. Each tag is read once; the time grows with the text, not
// with its square (one search to the end per tag took a minute).
void BM_ObjectFromUnclosedTags(benchmark::State &state)
{
    QString text = QStringLiteral("<TBenchObject>");
    while (text.size() < 600 * 1024)
        text += QStringLiteral("<Note><Remark>"); // no closing tags, names the object does not have
    text += QStringLiteral("</TBenchObject>");
    for (auto _ : state) {
        TBenchObject o;
        kv::ObjectFromText(&o, text);
        benchmark::DoNotOptimize(o.m_caption);
    }
}
BENCHMARK(BM_ObjectFromUnclosedTags)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

#include "bench_serializer.moc"
