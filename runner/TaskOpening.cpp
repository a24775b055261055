// Opening the task's data sets: the stored SQL, the conditions of the controls shown on them, the binds,
// one retry without a remembered order that no longer fits; and the cascades from a changed or applied
// filter to the filters and data sets that depend on it.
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

namespace kv {

namespace {

// The engine's codes of an unknown (904) or an ambiguous (918) column.
bool IsColumnError(const EDbError &e) { return e.ErrorCode() == 904 || e.ErrorCode() == 918; }

} // namespace

void TTaskRuntime::OpenDataSet(TTaskDataSet *dataSet)
{
    if (!dataSet || !m_task)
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
            auto *grid = qobject_cast<TTaskDBGrid *>(LiveObject(gridId));
            if (!grid || grid->TaskDataSet() != dataSet)
                continue;
            const QString condition = grid->GetFilterSQL();
            if (!condition.isEmpty()) {
                QString sql = dataSet->SQL();
                AddFilterToSQL(sql, condition, SqlEngineOf(dataSet->Session()));
                dataSet->SetSQL(sql);
            }
        }
        BindDataSet(dataSet);
    };
    prepare();
    if (dataSet->SQLText().trimmed().isEmpty()) {
        AddMessage(id, QStringLiteral("Попытка вызвать датасет [ID = %1] без SQL запроса").arg(id), msgError,
                   dataSet->GetSQLWithValues(QString()));
        return;
    }
    for (int attempt = 0; attempt < 2;) {
        try {
            dataSet->Open();
            return;
        } catch (const EDbError &e) {
            const bool columnError = IsColumnError(e);
            // an ordinary user's column error is first retried without the remembered order; when the retry
            // fails too he is told, so a grid never stays closed without a word
            if (CanModifyUsers(*Host()) || !columnError || attempt > 0) {
                ++attempt;
                AddMessage(id, QStringLiteral("Попытка открыть датасет [ID = %1] %2").arg(id).arg(e.Message()),
                           msgError, dataSet->GetSQLWithValues(QString()));
            }
            if (!columnError)
                return;
            dataSet->SetOrderText(QString());
            ++attempt;
            if (attempt < 2)
                prepare();
        }
    }
}

void TTaskRuntime::OpenOrExecute(TTaskDataSet *dataSet)
{
    // a data set under an analytic view is refreshed by running the view, which opens it itself
    if (TTaskAnalytic *analytic = FindAnalytic(dataSet))
        analytic->ExecuteCurrent();
    else
        OpenDataSet(dataSet);
}

TTaskAnalytic *TTaskRuntime::FindAnalytic(TTaskDataSet *dataSet) const
{
    // a data set without a row is bound to nothing (a view's DataSetID 0 names no data set)
    TTaskCollectionObject *row = FindObjectRow(dataSet);
    if (!row)
        return nullptr;
    auto it = m_graph.Views.find(row->ID());
    return it == m_graph.Views.end() ? nullptr : qobject_cast<TTaskAnalytic *>(LiveObject(it->second));
}

TTaskDataSet *TTaskRuntime::AnalyticDataSet(TTaskAnalytic *analytic)
{
    TTaskCollectionObject *row =
        analytic && m_task && analytic->DataSetID() != 0 ? m_task->Objects()->FindByID(analytic->DataSetID()) : nullptr;
    if (!row)
        return nullptr;
    QObject *object = LiveObject(row->ID());
    if (!object || IsTaskPlaceholder(object)) {
        ReportNotCreated(analytic, row);
        return nullptr;
    }
    return qobject_cast<TTaskDataSet *>(object);
}

void TTaskRuntime::BindAnalyticDataSet(TTaskAnalytic *analytic)
{
    if (TTaskDataSet *ds = AnalyticDataSet(analytic))
        BindDataSet(ds);
}

void TTaskRuntime::BindAnalyticView(TTaskAnalytic *analytic)
{
    TTaskDataSet *ds = AnalyticDataSet(analytic);
    if (!ds)
        return;
    QPointer<TTaskRuntime> self(this);
    analytic->OnOpenDataSet = [self](TTaskDataSet *d) {
        if (self)
            self->OpenDataSet(d);
    };
    analytic->OnBindDataSet = [self](TTaskAnalytic *view) {
        if (self)
            self->BindAnalyticDataSet(view);
    };
    analytic->OnGetSQLValue = [self](QObject *sender, TTaskSQLEdit *edit, QString &value) {
        if (self)
            self->EvaluateSQLExpression(sender, edit, value);
    };
    analytic->OnDefaultChanged = DefaultsCallback();
    // the analytics' run conditions read the task's objects as every other condition does
    QPointer<TTaskAnalytic> sender(analytic);
    TAnalyticItems *items = analytic->AnalyticItems();
    for (int i = 0; i < items->Count(); ++i)
        if (TBaseAnalytic *a = items->GetItem(i)->Analytic())
            a->Condition()->SetOnGetValue([self, sender](TRunConditionItems *, TRunConditionItem *item, bool &pass) {
                if (self)
                    self->GetConditionValue(sender, item, pass);
            });
    analytic->Prepare(ds);
}

void TTaskRuntime::OnFilterChanged(QObject *sender)
{
    if (TTaskCollectionObject *row = FindObjectRow(sender))
        RefreshDependentFilters(row->ID(), true);
}

void TTaskRuntime::OnFilterApply(QObject *sender)
{
    TTaskCollectionObject *row = FindObjectRow(sender);
    if (!row)
        return;
    QList<int> ids;
    CollectDependentDataSets(ids, row->ID());
    for (int id : ids) {
        QObject *object = LiveObject(id);
        if (!object || IsTaskPlaceholder(object))
            continue;
        if (auto *ds = qobject_cast<TTaskDataSet *>(object))
            OpenOrExecute(ds); // an analytic view runs instead
        else
            ReportWrongClass(m_objects.at(id).Row);
    }
}

void TTaskRuntime::RefreshDependentFilters(int objectId, bool refresh)
{
    QSet<int> visited{objectId};
    RefreshDependents(objectId, refresh, visited);
}

void TTaskRuntime::RefreshDependents(int objectId, bool refresh, QSet<int> &visited)
{
    for (int id : m_graph.WrongFilters)
        if (auto it = m_objects.find(id); it != m_objects.end())
            ReportWrongClass(it->second.Row);
    auto dependents = m_graph.Filters.find(objectId);
    if (dependents == m_graph.Filters.end())
        return;
    // objects may go while a filter reloads, and a reload may make the graph again: a copy, each looked up
    const QList<int> ids = dependents->second;
    for (int id : ids) {
        // a circle of filters stops at the first filter seen again
        if (visited.contains(id))
            continue;
        auto *filter = dynamic_cast<TDependentFilter *>(LiveObject(id));
        if (!filter)
            continue;
        visited.insert(id);
        filter->Load(refresh);
        RefreshDependents(id, refresh, visited);
    }
}

bool TTaskRuntime::BindsObjectOfGroup(QObject *sender, const TTaskCollection *binds, int groupId)
{
    bool found = false;
    for (int i = 0; binds && i < binds->Count(); ++i) {
        auto *item = qobject_cast<TBaseBindItem *>(binds->Items(i));
        if (!item || item->ObjectID() == 0)
            continue;
        if (!m_task || !m_task->Objects()->FindByID(item->ObjectID())) {
            ReportMissingObject(sender, item->ObjectID());
            continue;
        }
        auto it = m_objects.find(item->ObjectID());
        found = found || (it != m_objects.end() && it->second.GroupID == groupId);
    }
    return found;
}

void TTaskRuntime::CollectDependentDataSets(QList<int> &ids, int objectId)
{
    QSet<int> visited{objectId};
    CollectDependents(ids, objectId, visited);
}

void TTaskRuntime::CollectDependents(QList<int> &ids, int objectId, QSet<int> &visited)
{
    for (int id : m_graph.WrongDataSets)
        if (auto it = m_objects.find(id); it != m_objects.end())
            ReportWrongClass(it->second.Row);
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

} // namespace kv
