// Importing an exchange file of one domain with n folders nested one inside the other, into a new
// SQLite database: the time per row stays the same as n grows (the import is linear in the rows).
#include "platform/db/DbSession.h"
#include "taskmodel/Exchange.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QString NestedFile(int rows)
{
    kv::TFileInfo info;
    info.SetVersion(1);
    info.SetType(kv::TFileInfo::ctDomain);
    info.SetName(QStringLiteral("Глубокая"));
    info.SetTagID(40001);
    QString text = QStringLiteral("[INFO]\nXML[") + info.SaveToText() + QStringLiteral("]XML\n");
    for (int i = 1; i <= rows; ++i)
        text += QStringLiteral("[LIST]\nLIST_ID[%1]ID_LIST\nLIST_FK_ID[%2]FK_ID_LIST\nLIST_FTYPE[%3]FTYPE_LIST\n"
                               "LIST_NAME[Папка %1]NAME_LIST\nLIST_TAG_ID[%4]TAG_ID_LIST\nLIST_SORT[1]SORT_LIST\n"
                               "LIST_ICON[-1]ICON_LIST\nLIST_HIDE[0]HIDE_LIST\nLIST_XML[]XML_LIST\n")
                    .arg(i)
                    .arg(i - 1)
                    .arg(i == 1 ? 1 : 2)
                    .arg(i == 1 ? 40001 : i);
    return text;
}

void BM_ImportNestedRows(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const QString text = NestedFile(rows);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        kv::TDbSession s;
        s.SetLogonUsername(QStringLiteral("admin"));
        s.SetLogonPassword(QStringLiteral("secret"));
        s.SetLogonDatabase(dir.filePath(QStringLiteral("b.sqlite")));
        s.LogOn();
        state.ResumeTiming();
        if (kv::ImportTreeItem(text, false, &s) == 0)
            state.SkipWithError("nothing imported");
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ImportNestedRows)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
