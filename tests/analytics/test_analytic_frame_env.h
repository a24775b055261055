/*
 * Gives analytic tests a fixture that holds what a frame works with and turns the frame's
 * callbacks into plain lists and counters to compare. A test defines an item with the Add helpers
 * or takes a ready Sales item, then passes it to Build, which makes a parameter if none is given,
 * gets a wired frame from NewFrame and calls BuildControls on it. Frames and parameters share one
 * lazily made task, whose host lends it the session of DbTest. SetUp therefore has to run before
 * the first call of Task, and TearDown deletes the task before the base is torn down.
 */
#pragma once
// The analytic frame tests: real analytic items made through the model's own API, a task on a real
// session (SQLite or PostgreSQL) as the frame's owner and host, and frames built the way the
// analytic view builds them, with the view's hooks recording what the frame asks of its owner.
#include "analytics/AnalyticChart.h"
#include "analytics/AnalyticDataSet.h"
#include "analytics/AnalyticFrame.h"
#include "components/SplitPanels.h"
#include "components/ToolBar.h"
#include "foundation/Save.h"
#include "platform/db/Fields.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskEvents.h"
#include "tests/foundation/test_db_env.h"
#include "tests/taskmodel/TestTaskHost.h"

#include <QTemporaryDir>
#include <QWidget>

namespace kvtest {

class AnalyticFrameTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A skipped or failed base set-up may leave no session to lend, so the rest is left out.
        // TearDown still runs in that case, and the null m_oldConfig then keeps it from touching
        // the environment.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        // Settings go to a temporary directory of this fixture, so the user's own configuration
        // neither affects a test nor is changed by it. The old value is read first, for TearDown
        // to put back.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        kv::DefaultSaveType(kv::stRegistry);
        // The host gets a bare pointer and no share in the session, so the task using this host
        // has to be gone before DbTest gives up Admin.
        hooks.SessionUsed = Admin.get();
        form.resize(900, 600);
    }
    void TearDown() override
    {
        // Empties the list of pointers and deletes no frame by itself. It comes before the task is
        // deleted, since the frames were constructed with that task.
        frames.clear();
        delete task;
        task = nullptr;
        if (!m_oldConfig.isNull())
            qputenv("XDG_CONFIG_HOME", m_oldConfig);
        DbTest::TearDown();
    }

    // ---- the definition, through the model's API ----
    kv::TAnalyticItem *AddItem(kv::TAnalyticType type, const QString &caption)
    {
        kv::TAnalyticItem *item = items.AddItem(0, type, caption);
        return item;
    }
    // Needs an item that has an analytic: for atFolder and atNone Analytic() is null. The order of
    // calls matters, because a field's key follows its position: the first is FIELD_1, the second
    // FIELD_2.
    static kv::TAnalyticField *AddField(kv::TAnalyticItem *item, const QString &caption, const QString &sql,
                                        bool enabled = true,
                                        kv::grid::TFooterValueType footer = kv::grid::fvtNon)
    {
        kv::TAnalyticField *f = item->Analytic()->Fields()->Add();
        f->SetCaption(caption);
        f->SetSQLText(sql);
        f->SetEnabled(enabled);
        f->SetFooterValueType(footer);
        return f;
    }
    static kv::TAnalyticDateField *AddRange(kv::TAnalyticItem *item, const QString &caption, const QString &one,
                                            const QString &two, bool enabled = true)
    {
        kv::TAnalyticDateField *d = item->Analytic()->DateFields()->Add();
        d->SetCaption(caption);
        d->FieldOne()->SetField(one);
        d->FieldTwo()->SetField(two);
        d->SetEnabled(enabled);
        return d;
    }
    // Works for atGrouping items alone, as AsGrouping() is null for the other kinds. The parent is
    // the ID of a folder in the same list, or 0 for the top level.
    static kv::TGroupingItem *AddGrouping(kv::TAnalyticItem *item, int parent, const QString &caption,
                                          const QString &fieldName, bool folder = false)
    {
        kv::TGroupingItem *g = item->AsGrouping()->GroupingItems()->AddItem(parent, caption, folder);
        g->SetFieldName(fieldName);
        return g;
    }
    // A grouping item with the columns CITY and KIND, and three value columns of which the second
    // is switched off.
    kv::TAnalyticItem *SalesGrouping()
    {
        kv::TAnalyticItem *item = AddItem(kv::atGrouping, QStringLiteral("Продажи"));
        AddGrouping(item, 0, QStringLiteral("Город"), QStringLiteral("CITY"));
        AddGrouping(item, 0, QStringLiteral("Вид"), QStringLiteral("KIND"));
        AddField(item, QStringLiteral("Сумма"), QStringLiteral("sum(amount)"), true, kv::grid::fvtSum);
        AddField(item, QStringLiteral("Скрыто"), QStringLiteral("count(*)"), false);
        AddField(item, QStringLiteral("Среднее"), QStringLiteral("avg(amount)"), true, kv::grid::fvtAvg);
        return item;
    }
    kv::TAnalyticItem *SalesDynamic(kv::TAnalyticType type = kv::atDynamic)
    {
        kv::TAnalyticItem *item = AddItem(type, QStringLiteral("Динамика продаж"));
        AddField(item, QStringLiteral("Сумма"), QStringLiteral("sum(amount)"), true, kv::grid::fvtSum);
        AddField(item, QStringLiteral("Скрыто"), QStringLiteral("count(*)"), false);
        AddField(item, QStringLiteral("Число"), QStringLiteral("count(*)"), true, kv::grid::fvtCount);
        return item;
    }

    // ---- the frame, made as the view makes it ----
    kv::TAnalyticParam *NewParam()
    {
        auto *p = new kv::TAnalyticParam(Task());
        p->SetName(QStringLiteral("Param_%1").arg(++m_params));
        p->OnChange = [this](QObject *) { ++paramChanges; };
        return p;
    }
    kv::TTaskAnalyticFrame *NewFrame()
    {
        auto *f = new kv::TTaskAnalyticFrame(Task());
        // The number relies on the frame being appended to the list at the end: with an empty list
        // the name is AnalyticFrame_1, and with one frame in it AnalyticFrame_2.
        f->SetName(QStringLiteral("AnalyticFrame_%1").arg(frames.size() + 1));
        f->SetAlign(kv::alClient);
        f->setParent(&form);
        f->FObjectID = 77;
        // Keeps the object ID and the function name as one string, so a function F asked for by
        // this frame reads 77:F. The bool reference stays as the frame passed it.
        f->FEventSink = [this](QObject *, int objectId, bool &, QString &function) {
            events << QStringLiteral("%1:%2").arg(objectId).arg(function);
        };
        f->OnExecute = [this](kv::TTaskAnalyticFrame *) { ++executed; };
        f->OnFindItem = [this](kv::TTaskAnalyticFrame *, int id, kv::TAnalyticItem *&item) {
            // An unknown ID leaves the caller's item as it was instead of overwriting it with
            // null.
            if (kv::TAnalyticItem *found = items.FindByID(id))
                item = found;
        };
        f->OnSubAnalytic = [this](kv::TTaskAnalyticFrame *, int id) { subAnalytics << id; };
        // the owner evaluates a range's default-date source: the first and last day of March 2024
        f->OnDefaultDate = [](kv::TTaskAnalyticFrame *, kv::TAnalyticDate *source, QString &date) {
            date = source->Field() == QLatin1String("D1") ? QStringLiteral("01.03.2024") : QStringLiteral("31.03.2024");
        };
        f->OnParamChanged = [this](kv::TAnalyticParam *p) { paramsStored << p; };
        f->OnSaveDefaultOptions = [this](kv::TTaskAnalyticFrame *, int oid, bool flag) {
            saved << QStringLiteral("%1:%2").arg(oid).arg(flag);
        };
        f->OnRestoreDefaultOptions = [this](kv::TTaskAnalyticFrame *) { ++restored; };
        frames << f;
        return f;
    }
    // Without a base, BuildControls gets the same item as its second and its last argument. A
    // parameter passed in is used as it is, without the CITY grouping set below, and null values
    // are handed on unchanged.
    kv::TTaskAnalyticFrame *Build(kv::TAnalyticItem *item, kv::TAnalyticParam *param = nullptr,
                                  kv::TAnalyticValues *values = nullptr, kv::TAnalyticItem *base = nullptr)
    {
        kv::TTaskAnalyticFrame *f = NewFrame();
        if (!param) {
            // a stored grouping field: no dialog asks for one
            param = NewParam();
            param->SetGroupingField(QStringLiteral("CITY"));
        }
        f->BuildControls(item->Type(), base ? base : item, QStringLiteral("select * from an_sales"), values, param,
                         item);
        return f;
    }
    kv::TTask *Task()
    {
        // Made on first use, when SetUp has already given the host its session. Later calls return
        // the same task.
        if (!task)
            task = new kv::TTask(nullptr, &hooks);
        return task;
    }

    // Names of the actions of the checked field actions, in field order.
    static QStringList CheckedFields(kv::TTaskAnalyticFrame *f)
    {
        QStringList out;
        for (const kv::TAnalyticSeries &s : f->FFieldSeries)
            if (s.Action->Checked())
                out << s.Field->FieldName();
        return out;
    }
    static QStringList FieldNames(kv::TDataSet *ds)
    {
        QStringList out;
        for (kv::TField *f : ds->FieldList())
            out << f->FieldName();
        return out;
    }
    static QStringList MenuCaptions(kv::TMenuItem *root)
    {
        QStringList out;
        // Goes through the direct children only; captions inside nested submenus are not
        // collected.
        for (int i = 0; i < root->Count(); ++i)
            out << root->Items(i)->Caption();
        return out;
    }

    kv::TAnalyticItems items;
    TTestTaskHost hooks;
    kv::TTask *task = nullptr;
    QWidget form;
    QList<kv::TTaskAnalyticFrame *> frames;
    QStringList events, saved;
    QList<int> subAnalytics;
    QList<kv::TAnalyticParam *> paramsStored;
    int executed = 0, restored = 0, paramChanges = 0;

private:
    QTemporaryDir m_config;
    QByteArray m_oldConfig;
    int m_params = 0;
};

} // namespace kvtest
