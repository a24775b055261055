// Reading and writing the text of a large task: 2,000 objects (forms, panels, grids, data sets with
// fields and events, buttons) under a header with script, address and icon lists. The aim is under
// 50 ms each way.
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/Task.h"

#include <QGuiApplication>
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
