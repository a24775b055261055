// Reading and writing the text of a large task: 2,000 objects (forms, panels, grids, data sets with
// fields and events, buttons) under a header with script, address and icon lists. The aim is under
// 50 ms each way. Beside them the raw peer: the same text split into rows by plain search, the
// header read by Qt's XML stream reader, and joined and written back the same way.
#include "bench/BenchRawTask.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/Task.h"

#include <QGuiApplication>
#include <QHash>
#include <QMetaEnum>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <benchmark/benchmark.h>

namespace {

QString rowXml(int id, int type)
{
    const QString cls = kv::ObjectTypeClassName(type);
    QString xml = QStringLiteral("<%1>\n\t<Left>%2</Left>\n\t<Top>%3</Top>\n\t<Width>185</Width>\n\t<Height>41</Height>\n"
                                 "\t<Caption>Объект %lt;%4%gt; &amp; итог</Caption>\n")
                      .arg(cls)
                      .arg(id % 640)
                      .arg(id % 480)
                      .arg(id);
    if (type == kv::obtDataSet) {
        xml += QStringLiteral("\t<SQLText>select t.id, t.name, t.amount\r\nfrom orders t\r\nwhere t.kind = :KIND"
                              "\r\n/*ADD_FILTER*/</SQLText>\n\t<BaseFields>\n");
        for (int f = 0; f < 6; ++f)
            xml += QStringLiteral("\t\t<TTaskField>\n\t\t\t<FieldType>cftString</FieldType>\n\t\t\t<FieldName>F%1</FieldName>\n"
                                  "\t\t\t<DisplayLabel>Поле %1</DisplayLabel>\n\t\t</TTaskField>\n")
                       .arg(f);
        xml += QStringLiteral("\t</BaseFields>\n");
    }
    xml += QStringLiteral("\t<Events>\n\t\t<TTaskEvent>\n\t\t\t<Type>etAfterPost</Type>\n\t\t\t<ObjectID>%1</ObjectID>\n"
                          "\t\t\t<Function>Refresh</Function>\n\t\t</TTaskEvent>\n\t</Events>\n</%2>")
               .arg(id + 1)
               .arg(cls);
    return xml;
}

QString bigTaskText()
{
    kv::TTask task;
    kv::TTaskCollectionObjects *rows = task.Objects();
    rows->SetTracking(false);
    const int types[] = {kv::obtPanel, kv::obtDBGrid, kv::obtDataSet, kv::obtButton, kv::obtLabel,
                         kv::obtFilterComboBox, kv::obtAction, kv::obtSQLScript};
    int form = 0;
    for (int id = 1; id <= 2000; ++id) {
        kv::TTaskCollectionObject *r = rows->Add();
        r->SetID(id);
        const bool isForm = id % 50 == 1;
        const int type = id == 1 ? kv::obtRoot : isForm ? kv::obtForm : types[id % 8];
        if (isForm && id > 1)
            form = id;
        r->SetFK_ID(id == 1 ? 0 : isForm ? 1 : form ? form : 1);
        r->SetType(static_cast<kv::TObjectType>(type));
        r->SetCaption(QStringLiteral("Объект %1").arg(id));
        r->SetXML(rowXml(id, type));
    }
    kv::TTaskOptions *o = task.Options();
    o->SetVersion(57);
    o->SetRegSaveName(QStringLiteral("[3] Большая задача"));
    for (int i = 0; i < 5; ++i) {
        o->LoadingOptions()->SQLScripts()->Add()->SetScript(QStringLiteral("update t set a = %1").arg(i));
        o->UpdateOptions()->URLItems()->Add()->SetHost(QStringLiteral("http://upd%1.example").arg(i));
    }
    o->ImageListItems()->AddList(QStringLiteral("Кнопки"), 16, 16);
    return task.SaveToText(true);
}

void BM_LoadTaskText(benchmark::State &state)
{
    const QString text = bigTaskText();
    for (auto _ : state) {
        kv::TTask task;
        task.LoadFromText(text);
        benchmark::DoNotOptimize(task.Objects()->Count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(BM_LoadTaskText)->Unit(benchmark::kMillisecond);

void BM_SaveTaskText(benchmark::State &state)
{
    kv::TTask task;
    task.LoadFromText(bigTaskText());
    for (auto _ : state) {
        const QString text = task.SaveToText(true);
        benchmark::DoNotOptimize(text.size());
    }
}
BENCHMARK(BM_SaveTaskText)->Unit(benchmark::kMillisecond);

// The raw peer's task: the header as an element tree, the rows with their type codes.
struct RawElement {
    QString name, text;
    std::vector<RawElement> children;
};

struct RawTask {
    QString text;          // as read: the rows kept unchanged are written from it again
    bool keepRows = true;  // false: every row written again from its fields
    RawElement header;
    std::vector<kvbench::TRawObject> rows;
    std::vector<int> types;
};

// The type codes by their stored names, as a raw program keeps them in a table of its own.
const QHash<QString, int> &TypeCodes()
{
    static const QHash<QString, int> codes = [] {
        QHash<QString, int> made;
        const QMetaEnum names = QMetaEnum::fromType<kv::TObjectType>();
        for (int i = 0; i < names.keyCount(); ++i)
            made.insert(QLatin1String(names.key(i)), names.value(i));
        return made;
    }();
    return codes;
}

// The stored names by type code.
const QStringList &TypeNames()
{
    static const QStringList names = [] {
        QStringList made;
        for (auto it = TypeCodes().cbegin(); it != TypeCodes().cend(); ++it) {
            while (made.size() <= it.value())
                made << QString();
            made[it.value()] = it.key();
        }
        return made;
    }();
    return names;
}

void ReadElement(QXmlStreamReader &r, RawElement &e)
{
    e.name = r.name().toString();
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::StartElement) {
            e.children.emplace_back();
            ReadElement(r, e.children.back());
        } else if (token == QXmlStreamReader::Characters && !r.isWhitespace()) {
            e.text += r.text();
        } else if (token == QXmlStreamReader::EndElement) {
            return;
        }
    }
}

void WriteElement(QXmlStreamWriter &w, const RawElement &e)
{
    if (e.children.empty()) {
        w.writeTextElement(e.name, e.text);
        return;
    }
    w.writeStartElement(e.name);
    for (const RawElement &child : e.children)
        WriteElement(w, child);
    w.writeEndElement();
}

RawTask RawLoad(const QString &text, bool keepRowTexts = true)
{
    RawTask task;
    const qsizetype open = text.indexOf(QStringLiteral("XML[")) + 4, close = text.indexOf(QStringLiteral("]XML"), open);
    QXmlStreamReader r(text.mid(open, close - open));
    if (r.readNextStartElement())
        ReadElement(r, task.header);
    task.text = text;
    task.keepRows = keepRowTexts;
    task.rows = kvbench::RawTaskObjects(text, false);
    task.types.reserve(task.rows.size());
    const QHash<QString, int> &codes = TypeCodes();
    for (const kvbench::TRawObject &row : task.rows)
        task.types.push_back(codes.value(row.type));
    return task;
}

QString RawSave(const RawTask &task)
{
    QString header;
    QXmlStreamWriter w(&header);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(-1);
    WriteElement(w, task.header);
    QString text;
    qsizetype size = header.size() + 32;
    for (const kvbench::TRawObject &row : task.rows)
        size += 128 + row.xml.size() + row.caption.size();
    text.reserve(size);
    text += QStringLiteral("[HEADER]\nXML[") + header + QStringLiteral("]XML\n");
    const QStringList &names = TypeNames();
    for (size_t i = 0; i < task.rows.size(); ++i) {
        const kvbench::TRawObject &row = task.rows[i];
        if (task.keepRows) { // a row unchanged since it was read is written as it was read
            text += QStringView(task.text).sliced(row.from, row.size);
            continue;
        }
        text += QStringLiteral("[ROW]\nID[");
        text += QString::number(row.id);
        text += QStringLiteral("]ID\nFK_ID[");
        text += QString::number(row.fk);
        text += QStringLiteral("]FK_ID\nXML[");
        text += row.xml;
        text += QStringLiteral("]XML\nTYPE[");
        text += names.value(task.types[i]);
        text += QStringLiteral("]TYPE\nCAPTION[");
        text += row.caption;
        text += QStringLiteral("]CAPTION\n");
    }
    return text;
}

void BM_RawLoadTaskText(benchmark::State &state)
{
    const QString text = bigTaskText();
    for (auto _ : state) {
        const RawTask task = RawLoad(text);
        benchmark::DoNotOptimize(task.rows.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(BM_RawLoadTaskText)->Unit(benchmark::kMillisecond);

// The rows kept as they were read (as the task keeps each row's text until it changes), or with none kept,
// each row written again from its fields.
void BM_RawSaveTaskText(benchmark::State &state)
{
    const RawTask task = RawLoad(bigTaskText(), state.range(0) != 0);
    for (auto _ : state) {
        const QString text = RawSave(task);
        benchmark::DoNotOptimize(text.size());
    }
}
BENCHMARK(BM_RawSaveTaskText)->ArgName("rows_kept")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // icon lists decode their images
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
