// The task designer on a task of 2,000 objects stored in an SQLite database: opening it (the text read
// and parsed, the object tree, the palette, the first object in the inspector, the first paint) and
// saving it after one caption changed (stamp, text, lost-update check, write and commit).
#include "BenchMain.h"
#include "bench/BenchSqlite.h"
#include "app/ProgramHost.h"
#include "app/Startup.h"
#include "designer/TaskDesigner.h"
#include "foundation/Save.h"
#include "foundation/TaskScripts.h"
#include "foundation/TaskTree.h"
#include "platform/db/DbSession.h"
#include "taskmodel/Task.h"

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QString Row(int id, int fk, const char *type, const QString &xml, const QString &caption)
{
    return QStringLiteral("[ROW]\nID[%1]ID\nFK_ID[%2]FK_ID\nXML[%3]XML\nTYPE[%4]TYPE\nCAPTION[%5]CAPTION\n")
        .arg(id)
        .arg(fk)
        .arg(xml, QString::fromLatin1(type), caption);
}

// A root with its data container of 400 data sets and 200 actions, and 40 panels of 34 labels each:
// 2,000 objects.
QString TaskText()
{
    QString rows = Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n\t<Width>900</Width>\n</TTaskRoot>"), QStringLiteral("Главная форма"));
    rows += Row(2, 1, "obtContainer", QStringLiteral("<TTaskContainer>\n</TTaskContainer>"), QStringLiteral("Данные"));
    int id = 3;
    for (int d = 0; d < 400; ++d, ++id)
        rows += Row(id, 2, "obtDataSet",
                    QStringLiteral("<TTaskDataSet>\n\t<SQLText>select id, name from t%1 order by id</SQLText>\n</TTaskDataSet>").arg(d),
                    QStringLiteral("Датасет %1").arg(d));
    for (int a = 0; a < 200; ++a, ++id)
        rows += Row(id, 2, "obtAction", QStringLiteral("<TTaskAction>\n\t<Caption>Команда %1</Caption>\n</TTaskAction>").arg(a),
                    QStringLiteral("Команда %1").arg(a));
    for (int p = 0; p < 40; ++p) {
        const int panel = id++;
        rows += Row(panel, 1, "obtPanel", QStringLiteral("<TTaskPanel>\n\t<Align>alTop</Align>\n\t<Height>60</Height>\n</TTaskPanel>"),
                    QStringLiteral("Панель %1").arg(p));
        for (int l = 0; l < 34; ++l, ++id)
            rows += Row(id, panel, "obtLabel",
                        QStringLiteral("<TTaskLabel>\n\t<Left>%1</Left>\n\t<Caption>Надпись %2</Caption>\n</TTaskLabel>").arg(l * 10).arg(id),
                        QStringLiteral("Надпись %1").arg(id));
    }
    return QStringLiteral("[HEADER]\nXML[<TTaskOptions>\n\t<Version>1</Version>\n</TTaskOptions>]XML\n") + rows;
}

struct Db : kvbench::TSqliteBench {
    QString taskId;
    Db()
    {
        const QString domain = kv::InsertTreeNode(QStringLiteral("Область"), 1, QString(), &session, 20001, 0, true);
        taskId = kv::InsertTreeNode(QStringLiteral("Две тысячи объектов"), 3, domain, &session, 0, 20001, true);
        kv::InsertTaskScript(taskId, TaskText(), &session);
        session.Commit();
    }
};

Db &Database()
{
    static Db db;
    return db;
}

void BM_OpenTaskOf2000Objects(benchmark::State &state)
{
    Db &db = Database();
    kv::TProgramHost host(&db.session);
    host.SetSchemaUserID(1);
    int objects = 0;
    for (auto _ : state) {
        auto *d = new kv::TTaskDesignerDialog(nullptr, &host);
        d->resize(1200, 800);
        d->LoadTask(db.taskId, false);
        QPixmap shot = d->Widget()->grab();
        benchmark::DoNotOptimize(shot);
        objects = d->Task->Objects()->Count();
        state.PauseTiming();
        kv::Free(d);
        state.ResumeTiming();
    }
    state.counters["objects"] = objects;
}
BENCHMARK(BM_OpenTaskOf2000Objects)->Unit(benchmark::kMillisecond);

void BM_SaveTaskOf2000ObjectsAfterACaptionChanged(benchmark::State &state)
{
    Db &db = Database();
    kv::TProgramHost host(&db.session);
    host.SetSchemaUserID(1);
    auto *d = new kv::TTaskDesignerDialog(nullptr, &host);
    d->LoadTask(db.taskId, false);
    kv::TTaskCollectionObject *row = d->Task->Objects()->FindByID(403);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        row->SetXML(QStringLiteral("<TTaskAction>\n\t<Caption>Команда %1</Caption>\n</TTaskAction>").arg(++n));
        state.ResumeTiming();
        d->SaveTask(QStringLiteral("Подпись команды"), false);
    }
    kv::Free(d);
}
BENCHMARK(BM_SaveTaskOf2000ObjectsAfterACaptionChanged)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return kvbench::RunGuiBenchmarks(argc, argv, true, [] {
        kv::RegisterProgramClasses();
        // the designer's remembered selection goes to the settings folder of the run
        kv::DefaultSaveType(kv::stRegistry);
    });
}
