/*
 * Prepares six sales rows in a real database and gives tests the steps to chart them. A test
 * defines an item with Grouping or Periods, makes a parameter with NewParam, hands both to Build,
 * and only then sets dates or step and calls ExecuteQuery on the frame. Parameters and frames hang
 * on one task, made on first use and deleted after the frames. The frame's callbacks write into
 * events and selections, while Shown and CountAndSum turn displayed rows and selection SQL into
 * values that are easy to compare.
 */
#pragma once
// The run tests of the analytic frame: a small sales table with dictionary and constant codes and
// periods on real SQLite and PostgreSQL, analytic items made through the model's API, and frames built
// as the analytic view builds them on a task whose host is the test's session.
#include "analytics/AnalyticChart.h"
#include "analytics/AnalyticDataSet.h"
#include "analytics/AnalyticFrame.h"
#include "analytics/AnalyticQuery.h"
#include "controls/DataEdits.h"
#include "foundation/Save.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/DbQuery.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/Task.h"
#include "platform/db/KvSchema.h"
#include "tests/platform/db/DbFixture.h"
#include "tests/taskmodel/TestTaskHost.h"

#include <QTemporaryDir>
#include <QWidget>

namespace kvtest {

// The column a grouping analytic groups by, with its lookup.
struct TGroupBy {
    QString Field;
    kv::TLookupType Lookup = kv::ltNone;
    int Number = 0;
    QString SQL{};
    kv::TCreateFieldType Type = kv::cftString;
};

class AnalyticRunTest : public EngineDbTest {
protected:
    void SetUp() override
    {
        EngineDbTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it has to be
        // asked for here; without the check the code below would use a session that may not exist.
        if (IsSkipped() || HasFatalFailure())
            return;
        Admin = session.get();
        if (IsPg())
            kv::CreateKvSchema(*Admin);
        // Settings looked up under XDG_CONFIG_HOME now go to a temporary directory, so a run
        // neither reads nor overwrites those of the user. The old value is kept for TearDown.
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        kv::DefaultSaveType(kv::stRegistry);
        host.SessionUsed = Admin;
        form.resize(900, 600);
        Exec(QStringLiteral("drop table if exists an_q"));
        Exec(QStringLiteral("drop table if exists an_kinds"));
        Exec(QStringLiteral("create table an_q (id integer primary key, kind integer, cons integer, "
                                    "region varchar(20), amount float, d1 timestamp, d2 timestamp)"));
        Exec(QStringLiteral("create table an_kinds (id integer primary key, name varchar(20))"));
        Exec(QStringLiteral("insert into an_kinds values (9001, 'болт-к'), (9002, 'гайка-к'), (9003, 'шайба-к')"));
        Exec(QStringLiteral("delete from kv.dics where dic = 901"));
        Exec(QStringLiteral("delete from kv.cons where grp_id = 902"));
        // Two codes, 9002 and 9004, share the name 'Гайка', so going back from a name to its codes
        // can give more than one.
        Exec(QStringLiteral("insert into kv.dics (id, dic, name) values (9001, 901, 'Болт'), (9002, 901, 'Гайка'), "
                                    "(9003, 901, 'Шайба'), (9004, 901, 'Гайка')"));
        Exec(QStringLiteral("insert into kv.cons (id, grp_id, name) values (9101, 902, 'Опт'), (9102, 902, 'Розница')"));
        // The amounts add up to 100, so a group's sum is also its percentage: A has 30 + 20 = 50.
        // Some dates sit on period edges: row 4 is the last second of the 14th, row 5 the first
        // moment of the 15th. Tests count on these numbers, so a changed row shifts many expected
        // values.
        AddRow(1, 9001, 9101, QStringLiteral("A"), 30, Dt(1, 10), Dt(5));
        AddRow(2, 9001, 9101, QStringLiteral("A"), 20, Dt(3), {});
        AddRow(3, 9002, 9102, QStringLiteral("B"), 20, Dt(8), Dt(9));
        AddRow(4, 9002, 9102, QStringLiteral("C"), 15, Dt(14, 23, 59, 59), {});
        AddRow(5, 9003, 9102, QStringLiteral("D"), 10, Dt(15), Dt(20));
        AddRow(6, 9003, 9101, QStringLiteral("E"), 5, QDateTime(QDate(2024, 4, 2), QTime(0, 0)), {});
        Admin->Commit();
    }
    // Runs after a skipped SetUp too; frames is then empty and task null, and both deletions cope
    // with that.
    void TearDown() override
    {
        // Frames go before the task they were built on. Deleting a frame also takes it out of
        // form's children, so form does not delete it a second time.
        for (kv::TTaskAnalyticFrame *f : frames)
            delete f;
        frames.clear();
        delete task;
        task = nullptr;
        if (!m_oldConfig.isNull())
            qputenv("XDG_CONFIG_HOME", m_oldConfig);
        EngineDbTest::TearDown();
    }

    // A moment of March 2024.
    static QDateTime Dt(int day, int hour = 0, int minute = 0, int second = 0)
    {
        return QDateTime(QDate(2024, 3, day), QTime(hour, minute, second));
    }
    // An empty region and an invalid date are stored as NULL, which is how a test gets the null
    // group. Nothing is committed here; a test that adds rows calls Commit itself.
    void AddRow(int id, int kind, int cons, const QString &region, double amount, const QDateTime &d1, const QDateTime &d2)
    {
        kv::TDbQuery q(Admin, QStringLiteral("insert into an_q values (:ID, :KIND, :CONS, :REGION, :AMOUNT, :D1, :D2)"));
        q.DeclareVariable(QStringLiteral("ID"), kv::otInteger);
        q.DeclareVariable(QStringLiteral("KIND"), kv::otInteger);
        q.DeclareVariable(QStringLiteral("CONS"), kv::otInteger);
        q.DeclareVariable(QStringLiteral("REGION"), kv::otString);
        q.DeclareVariable(QStringLiteral("AMOUNT"), kv::otFloat);
        q.DeclareVariable(QStringLiteral("D1"), kv::otDate);
        q.DeclareVariable(QStringLiteral("D2"), kv::otDate);
        q.SetVariable(QStringLiteral("ID"), id);
        q.SetVariable(QStringLiteral("KIND"), kind);
        q.SetVariable(QStringLiteral("CONS"), cons);
        q.SetVariable(QStringLiteral("REGION"), region.isEmpty() ? kv::Null() : QVariant(region));
        q.SetVariable(QStringLiteral("AMOUNT"), amount);
        q.SetVariable(QStringLiteral("D1"), d1.isValid() ? QVariant(d1) : kv::Null());
        q.SetVariable(QStringLiteral("D2"), d2.isValid() ? QVariant(d2) : kv::Null());
        q.Execute();
    }
    // Rows and the sum of amount of a statement that selects rows of an_q.
    std::pair<int, double> CountAndSum(const QString &selection)
    {
        kv::TDbQuery q(Admin, QStringLiteral("select count(*), sum(amount) from (%1) kv_s").arg(selection));
        q.Execute();
        // Over no rows count gives 0 but sum gives NULL, so for an empty selection compare only
        // the first member.
        return {int(q.FieldAsInteger(0)), q.FieldAsFloat(1)};
    }

    // ---- definitions ----
    kv::TAnalyticItem *Grouping(const QString &fieldSql = QStringLiteral("sum(amount)"))
    {
        kv::TAnalyticItem *item = items.AddItem(0, kv::atGrouping, QStringLiteral("Продажи"));
        AddField(item, QStringLiteral("Сумма"), fieldSql);
        return item;
    }
    kv::TAnalyticItem *Periods(kv::TAnalyticType type, const QString &fieldSql, const QString &one = QStringLiteral("d1"),
                               const QString &two = QStringLiteral("d1"))
    {
        kv::TAnalyticItem *item = items.AddItem(0, type, type == kv::atState ? QStringLiteral("Состояние") : QStringLiteral("Динамика"));
        AddField(item, QStringLiteral("Значение"), fieldSql);
        AddRange(item, QStringLiteral("Дата продажи"), one, two);
        return item;
    }
    // Fields are numbered in the order they are added: the first becomes column FIELD_1, the next
    // FIELD_2, and tests use these names in SetCheckFields.
    static kv::TAnalyticField *AddField(kv::TAnalyticItem *item, const QString &caption, const QString &sql)
    {
        kv::TAnalyticField *f = item->Analytic()->Fields()->Add();
        f->SetCaption(caption);
        f->SetSQLText(sql);
        return f;
    }
    static kv::TAnalyticDateField *AddRange(kv::TAnalyticItem *item, const QString &caption, const QString &one,
                                            const QString &two)
    {
        kv::TAnalyticDateField *d = item->Analytic()->DateFields()->Add();
        d->SetCaption(caption);
        d->FieldOne()->SetField(one);
        d->FieldTwo()->SetField(two);
        return d;
    }
    static kv::TGroupingItem *AddGrouping(kv::TAnalyticItem *item, const QString &caption, const TGroupBy &by)
    {
        return AddGrouping(item, caption, by.Field, by.Lookup, by.Number, by.SQL, by.Type);
    }
    static kv::TGroupingItem *AddGrouping(kv::TAnalyticItem *item, const QString &caption, const QString &fieldName,
                                          kv::TLookupType lookup = kv::ltNone, int number = 0, const QString &sql = {},
                                          kv::TCreateFieldType type = kv::cftString)
    {
        kv::TGroupingItem *g = item->AsGrouping()->GroupingItems()->AddItem(0, caption, false);
        g->SetFieldName(fieldName);
        g->SetLookupType(lookup);
        g->SetLookupNum(number);
        g->SetLookupSQLText(sql);
        g->SetFieldType(type);
        return g;
    }

    // ---- frames, as the view makes them ----
    kv::TTask *Task()
    {
        if (!task)
            task = new kv::TTask(nullptr, &host);
        return task;
    }
    kv::TAnalyticParam *NewParam(const QString &groupingField = {})
    {
        auto *p = new kv::TAnalyticParam(Task());
        // Numbered by the frames built so far: made just before its frame, Param_1 goes with
        // AnalyticFrame_1. Two parameters made without a Build between them get the same name.
        p->SetName(QStringLiteral("Param_%1").arg(frames.size() + 1));
        p->SetGroupingField(groupingField);
        return p;
    }
    // The query is not run here, so a test can still set dates and step before ExecuteQuery. The
    // values argument carries inherited conditions and may be null.
    kv::TTaskAnalyticFrame *Build(kv::TAnalyticItem *item, kv::TAnalyticParam *param,
                                  kv::TAnalyticValues *values = nullptr,
                                  const QString &source = QStringLiteral("select * from an_q"))
    {
        auto *f = new kv::TTaskAnalyticFrame(Task());
        f->SetName(QStringLiteral("AnalyticFrame_%1").arg(frames.size() + 1));
        f->setParent(&form);
        f->SetAlign(kv::alClient);
        f->FObjectID = 77;
        // Callbacks are set before BuildControls so that nothing it triggers goes unrecorded.
        // Event calls are kept as object:function, for example 46:Execute. The lambdas capture the
        // fixture, so a frame must not outlive it.
        f->FEventSink = [this](QObject *, int objectId, bool &, QString &function) {
            events << QStringLiteral("%1:%2").arg(objectId).arg(function);
        };
        f->OnDefaultDate = [](kv::TTaskAnalyticFrame *, kv::TAnalyticDate *, QString &date) { date = QStringLiteral("01.03.2024"); };
        f->OnSelectionChanged = [this](kv::TTaskAnalyticFrame *frame) { selections << frame->FSelectionSQL; };
        f->BuildControls(item->Type(), item, source, values, param, item);
        frames << f;
        return f;
    }
    // The analytic's events: before and after execute call objects 46 and 48.
    static void AddRunEvents(kv::TAnalyticItem *item)
    {
        for (auto [kind, object] : {std::pair{kv::etBeforeExecute, 46}, std::pair{kv::etAfterExecute, 48}}) {
            kv::TTaskEvent *e = item->Analytic()->Events()->Add();
            e->SetType(kind);
            e->SetObjectID(object);
            e->SetFunction(QStringLiteral("Execute"));
        }
    }
    // Both days belong to the period: with Dt(14) as the second date, 23:59:59 on the 14th still
    // counts. A first date after the second gives an empty result.
    static void SetDates(kv::TTaskAnalyticFrame *f, const QDateTime &one, const QDateTime &two)
    {
        f->DateOne->SetValue(one);
        f->DateTwo->SetValue(two);
    }
    static void SetStep(kv::TTaskAnalyticFrame *f, kv::TStepAnalyticType step, int count = 1)
    {
        for (int i = 0; i < f->StepTypeEdit->Items()->Count(); ++i)
            if (kv::ComboStepType(f->StepTypeEdit, i) == step)
                f->StepTypeEdit->SetItemIndex(i);
        // The change handler is called by hand once the index is set. The count follows it, so
        // nothing the handler does to the count can override the wanted value.
        f->StepTypeEditChange();
        f->StepCountEdit->SetValue(count);
    }
    // The displayed rows as "index|group|value of FIELD_1".
    static QStringList Shown(kv::TTaskAnalyticFrame *f)
    {
        QStringList out;
        kv::TDataSet *ds = f->MemoryDSet;
        if (!ds->Active())
            return out;
        // Cells are read by row number without moving the current record, since a move would make
        // the frame rebuild its selection.
        for (int row = 0; row < ds->RecordCount(); ++row)
            out << QStringLiteral("%1|%2|%3")
                       .arg(ds->Text(row, ds->FieldByName(QStringLiteral("FIELD_INDEX"))),
                            ds->Text(row, ds->FieldByName(QStringLiteral("FIELD_GROUP"))),
                            kv::FloatToStr(ds->Cell(row, ds->FieldByName(QStringLiteral("FIELD_1"))).toDouble()));
        return out;
    }
    // Moves the displayed set to the row of that group and lets the frame rebuild its selection.
    static void SelectGroup(kv::TTaskAnalyticFrame *f, const QString &group)
    {
        // ASSERT_TRUE leaves only this helper: a missing group marks the test failed, but the
        // caller still runs on.
        ASSERT_TRUE(f->MemoryDSet->Locate(QStringLiteral("FIELD_GROUP"), group)) << group.toStdString();
    }

    kv::TDbSession *Admin = nullptr; // the test's session
    kv::TAnalyticItems items;
    TTestTaskHost host;
    kv::TTask *task = nullptr;
    QWidget form;
    QList<kv::TTaskAnalyticFrame *> frames;
    // selections gets FSelectionSQL at every OnSelectionChanged, so its last entry is the latest
    // one reported.
    QStringList events, selections;

private:
    QTemporaryDir m_config;
    QByteArray m_oldConfig;
};

} // namespace kvtest
