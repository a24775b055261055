// Opening the task's data sets: the stored SQL, the conditions of the controls shown on them, the binds,
// one retry without a remembered order that no longer fits; and the cascades from a changed or applied
// filter to the filters and data sets that depend on it.
#include "runner/OpenCascade.h"

#include "runner/TaskBinder.h"
#include "runner/TaskRuntime.h"

#include "controls/MessageDialog.h"
#include "foundation/Host.h"

#include "analytics/AnalyticModel.h"
#include "analytics/TaskAnalytic.h"
#include "controls/TaskGrid.h"
#include "foundation/PkgUtl.h"
#include "foundation/SqlHelpers.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/db/DbSession.h"
#include "platform/db/DbTypes.h"
#include "platform/db/SqlTokens.h"
#include "taskmodel/BindLists.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"

#include <utility>

namespace kv {

namespace {

// The engine's codes of an unknown (904) or an ambiguous (918) column.
bool IsColumnError(const EDbError &e) { return e.ErrorCode() == 904 || e.ErrorCode() == 918; }

} // namespace

void TOpenCascade::OpenDataSet(TTaskDataSet *dataSet)
{
    if (!dataSet || !m_runtime.Task())
        return;
    const int id = dataSet->OID();
    // the rows behind the selected result of an analytic view bound to it, else its stored SQL
    TTaskAnalytic *analytic = FindAnalytic(dataSet);
    const QString selection = analytic ? analytic->GetSelectionSQL() : QString();
    // the working text is rebuilt before every attempt: a retry must not keep the dropped order
    auto prepare = [&] {
        dataSet->SetQueryText(selection);
        dataSet->Close();
        // the title filters of every grid showing the data set, in ID order
        for (int gridId : m_graph.Grids) {
            auto *grid = qobject_cast<TTaskDBGrid *>(m_runtime.LiveObject(gridId));
            if (!grid || grid->TaskDataSet() != dataSet)
                continue;
            const QString condition = grid->GetFilterSQL();
            if (!condition.isEmpty()) {
                QString sql = dataSet->SQL();
                AddFilterToSQL(sql, condition, SqlEngineOf(dataSet->Session()));
                dataSet->SetSQL(sql);
            }
        }
        m_runtime.Binder().BindDataSet(dataSet);
    };
    prepare();
    if (dataSet->SQLText().trimmed().isEmpty()) {
        m_runtime.AddMessage(id, QStringLiteral("Попытка вызвать датасет [ID = %1] без SQL запроса").arg(id), msgError,
                   dataSet->GetSQLWithValues(QString()));
        return;
    }
    // an ordinary user's column error is first retried without the remembered order; when the retry fails too
    // he is told, so a grid never stays closed without a word; a designer is told at once
    const bool retries = !CanModifyUsers(*m_runtime.Host());
    for (bool retried = false;; retried = true) {
        try {
            dataSet->Open();
            return;
        } catch (const EDbError &e) {
            const bool columnError = IsColumnError(e);
            if (columnError)
                dataSet->SetOrderText(QString());
            if (columnError && retries && !retried) {
                prepare();
                continue;
            }
            m_runtime.AddMessage(id, QStringLiteral("Попытка открыть датасет [ID = %1] %2").arg(id).arg(e.Message()),
                                 msgError, dataSet->GetSQLWithValues(QString()));
            return;
        }
    }
}

void TOpenCascade::OpenOrExecute(TTaskDataSet *dataSet)
{
    // a data set under an analytic view is refreshed by running the view, which opens it itself; a view
    // without an analytic to show (none placed yet, none enabled) would leave it, and its grid, empty
    if (TTaskAnalytic *analytic = FindAnalytic(dataSet); analytic && analytic->CurrentEntry())
        analytic->ExecuteCurrent();
    else
        OpenDataSet(dataSet);
}

TTaskAnalytic *TOpenCascade::FindAnalytic(TTaskDataSet *dataSet) const
{
    // a data set without a row is bound to nothing (a view's DataSetID 0 names no data set)
    TTaskCollectionObject *row = m_runtime.FindObjectRow(dataSet);
    if (!row)
        return nullptr;
    auto it = m_graph.Views.find(row->ID());
    return it == m_graph.Views.end() ? nullptr : qobject_cast<TTaskAnalytic *>(m_runtime.LiveObject(it->second));
}

TTaskDataSet *TOpenCascade::AnalyticDataSet(TTaskAnalytic *analytic)
{
    TTaskCollectionObject *row =
        analytic && m_runtime.Task() && analytic->DataSetID() != 0 ? m_runtime.Task()->Objects()->FindByID(analytic->DataSetID()) : nullptr;
    if (!row)
        return nullptr;
    QObject *object = m_runtime.LiveObject(row->ID());
    if (!object || IsTaskPlaceholder(object)) {
        m_runtime.ReportNotCreated(analytic, row);
        return nullptr;
    }
    return qobject_cast<TTaskDataSet *>(object);
}

void TOpenCascade::BindAnalyticDataSet(TTaskAnalytic *analytic)
{
    if (TTaskDataSet *ds = AnalyticDataSet(analytic))
        m_runtime.Binder().BindDataSet(ds);
}

void TOpenCascade::BindAnalyticView(TTaskAnalytic *analytic)
{
    TTaskDataSet *ds = AnalyticDataSet(analytic);
    if (!ds)
        return;
    QPointer<TTaskRuntime> self(&m_runtime);
    analytic->OnOpenDataSet = [self](TTaskDataSet *d) {
        if (self)
            self->Cascade().OpenDataSet(d);
    };
    analytic->OnBindDataSet = [self](TTaskAnalytic *view) {
        if (self)
            self->Cascade().BindAnalyticDataSet(view);
    };
    analytic->OnGetSQLValue = [self](QObject *sender, TTaskSQLEdit *edit, QString &value) {
        if (self)
            self->Binder().EvaluateSQLExpression(sender, edit, value);
    };
    analytic->OnDefaultChanged = m_runtime.DefaultsCallback();
    // the analytics' run conditions read the task's objects as every other condition does
    QPointer<TTaskAnalytic> sender(analytic);
    TAnalyticItems *items = analytic->AnalyticItems();
    for (int i = 0; i < items->Count(); ++i)
        if (TBaseAnalytic *a = items->GetItem(i)->Analytic())
            a->Condition()->SetOnGetValue([self, sender](TRunConditionItems *, TRunConditionItem *item, bool &pass) {
                if (self)
                    self->Binder().GetConditionValue(sender, item, pass);
            });
    analytic->Prepare(ds);
}

void TOpenCascade::OnFilterChanged(QObject *sender)
{
    if (TTaskCollectionObject *row = m_runtime.FindObjectRow(sender))
        RefreshDependentFilters(row->ID(), true);
}

void TOpenCascade::OnFilterApply(QObject *sender)
{
    TTaskCollectionObject *row = m_runtime.FindObjectRow(sender);
    if (!row)
        return;
    QList<int> ids;
    CollectDependentDataSets(ids, row->ID());
    if (m_holding > 0) {
        for (int id : ids)
            if (!m_held.contains(id))
                m_held << id;
        return;
    }
    OpenDependentDataSets(ids);
}

void TOpenCascade::ReleaseOpens()
{
    if (m_holding == 0 || --m_holding > 0)
        return;
    OpenDependentDataSets(std::exchange(m_held, {}));
}

void TOpenCascade::OpenDependentDataSets(const QList<int> &ids)
{
    // nobody asked: one not made is passed over, one of another class is said
    for (int id : ids)
        if (QObject *ds = m_runtime.Resolve(nullptr, id, TTaskRuntime::TBoundUse::Quiet, obtNone,
                                            &TTaskDataSet::staticMetaObject)
                              .Object)
            OpenOrExecute(static_cast<TTaskDataSet *>(ds)); // an analytic view runs instead
}

void TOpenCascade::RefreshDependentFilters(int objectId, bool refresh)
{
    QSet<int> visited{objectId};
    RefreshDependents(objectId, refresh, visited);
}

void TOpenCascade::RefreshDependents(int objectId, bool refresh, QSet<int> &visited)
{
    for (int id : m_graph.WrongFilters)
        if (auto it = m_runtime.Objects().find(id); it != m_runtime.Objects().end())
            m_runtime.ReportWrongClass(it->second.Row);
    auto dependents = m_graph.Filters.find(objectId);
    if (dependents == m_graph.Filters.end())
        return;
    // objects may go while a filter reloads, and a reload may make the graph again: a copy, each looked up
    const QList<int> ids = dependents->second;
    for (int id : ids) {
        // a circle of filters stops at the first filter seen again
        if (visited.contains(id))
            continue;
        auto *filter = dynamic_cast<TDependentFilter *>(m_runtime.LiveObject(id));
        if (!filter)
            continue;
        visited.insert(id);
        filter->Load(refresh);
        RefreshDependents(id, refresh, visited);
    }
}

bool TOpenCascade::BindsObjectOfGroup(QObject *sender, const TTaskCollection *binds, int groupId)
{
    bool found = false;
    for (int i = 0; binds && i < binds->Count(); ++i) {
        auto *item = qobject_cast<TBaseBindItem *>(binds->Items(i));
        if (!item || item->ObjectID() == 0)
            continue;
        if (!m_runtime.Task() || !m_runtime.Task()->Objects()->FindByID(item->ObjectID())) {
            m_runtime.ReportMissingObject(sender, item->ObjectID());
            continue;
        }
        auto it = m_runtime.Objects().find(item->ObjectID());
        found = found || (it != m_runtime.Objects().end() && it->second.GroupID == groupId);
    }
    return found;
}

void TOpenCascade::CollectDependentDataSets(QList<int> &ids, int objectId)
{
    QSet<int> visited{objectId};
    CollectDependents(ids, objectId, visited);
}

void TOpenCascade::CollectDependents(QList<int> &ids, int objectId, QSet<int> &visited)
{
    for (int id : m_graph.WrongDataSets)
        if (auto it = m_runtime.Objects().find(id); it != m_runtime.Objects().end())
            m_runtime.ReportWrongClass(it->second.Row);
    if (auto it = m_graph.DataSets.find(objectId); it != m_graph.DataSets.end())
        for (int id : it->second)
            if (!ids.contains(id))
                ids << id;
    auto combos = m_graph.Combos.find(objectId);
    if (combos == m_graph.Combos.end())
        return;
    const QList<int> next = combos->second;
    for (int id : next) {
        if (visited.contains(id))
            continue;
        visited.insert(id);
        CollectDependents(ids, id, visited);
    }
}

void TOpenCascade::MakeGraph()
{
    m_graph = TGraph();
    for (const auto &[id, entry] : m_runtime.Objects()) {
        if (!entry.Object || IsTaskPlaceholder(entry.Object))
            continue;
        const int type = entry.Row->TypeCode();
        if (type == obtFilterComboBox || type == obtFilterTreeView) {
            auto *filter = dynamic_cast<TDependentFilter *>(entry.Object.data());
            if (!filter) {
                m_graph.WrongFilters << id;
                continue;
            }
            QSet<int> found;
            CollectReadObjects(entry.Object, found);
            QList<int> sources(found.cbegin(), found.cend());
            std::sort(sources.begin(), sources.end());
            for (int source : sources)
                if (filter->DependsOn(source)) {
                    m_graph.Filters[source] << id;
                    if (type == obtFilterComboBox)
                        m_graph.Combos[source] << id;
                }
        } else if (type == obtDataSet) {
            auto *ds = qobject_cast<TTaskDataSet *>(entry.Object.data());
            if (!ds) {
                m_graph.WrongDataSets << id;
                continue;
            }
            TTaskDataSetBinds *binds = ds->Binds();
            QSet<int> bound;
            for (int i = 0; i < binds->Count(); ++i)
                if (const int source = binds->GetItem(i)->ObjectID(); source != 0 && !bound.contains(source)) {
                    bound.insert(source);
                    m_graph.DataSets[source] << id;
                }
        } else if (type == obtAnalytic) {
            if (auto *analytic = qobject_cast<TTaskAnalytic *>(entry.Object.data()))
                m_graph.Views.try_emplace(analytic->DataSetID(), id);
        } else if (type == obtDBGrid) {
            m_graph.Grids << id;
        }
    }
}

} // namespace kv
