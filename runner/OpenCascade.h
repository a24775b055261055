#pragma once
// The runtime's open cascade: opens the task's data sets (stored SQL, the grids' title filters, the binds, one
// retry without a remembered order that no longer fits) and carries a changed or applied filter on to the
// filters and data sets that depend on it, over a graph of the runtime's object table.
#include <QList>
#include <QSet>
#include <map>

class QObject;

namespace kv {

class TTaskAnalytic;
class TTaskCollection;
class TTaskDataSet;
class TTaskRuntime;

class TOpenCascade {
public:
    explicit TOpenCascade(TTaskRuntime &runtime) : m_runtime(runtime) {}
    TOpenCascade(const TOpenCascade &) = delete;
    TOpenCascade &operator=(const TOpenCascade &) = delete;

    void OpenDataSet(TTaskDataSet *dataSet);
    void OpenOrExecute(TTaskDataSet *dataSet);
    void OnFilterChanged(QObject *sender);
    void OnFilterApply(QObject *sender);
    // While a group's filters load, the data sets an applied filter opens wait until the last of them has
    // loaded: a data set may bind a filter that loads after the one that opens it. Calls nest.
    void HoldOpens() { ++m_holding; }
    void ReleaseOpens();
    void RefreshDependentFilters(int objectId, bool refresh);
    // Whether a bind of the list names another object of the group (the filter then loads when that object
    // reloads its dependants); a bind naming no row is reported and counts as none.
    bool BindsObjectOfGroup(QObject *sender, const TTaskCollection *binds, int groupId);
    void CollectDependentDataSets(QList<int> &ids, int objectId);
    // The first analytic view (in ID order) bound to the data set, or null.
    TTaskAnalytic *FindAnalytic(TTaskDataSet *dataSet) const;
    // The bind values of the view's data set, set before each of its queries.
    void BindAnalyticDataSet(TTaskAnalytic *analytic);
    // A view whose DataSetID names a live data set gets the runtime's hooks and is prepared.
    void BindAnalyticView(TTaskAnalytic *analytic);
    // The live data set the view's DataSetID names; a row whose object was not made is reported; null also
    // for no row or another class.
    TTaskDataSet *AnalyticDataSet(TTaskAnalytic *analytic);
    // The graph of filters, data sets and views over the whole table, made again when a group is wired or
    // forgotten: who reloads or re-opens after whom, and which view runs a data set.
    void MakeGraph();

private:
    void RefreshDependents(int objectId, bool refresh, QSet<int> &visited);
    void CollectDependents(QList<int> &ids, int objectId, QSet<int> &visited);
    void OpenDependentDataSets(const QList<int> &ids);

    struct TGraph {
        std::map<int, QList<int>> Filters;  // object → combo boxes and tree filters whose list binds it
        std::map<int, QList<int>> Combos;   // object → combo boxes among them
        std::map<int, QList<int>> DataSets; // object → data sets bound to it
        std::map<int, int> Views;           // data set → its first analytic view
        QList<int> Grids;                   // the task grids (their title filters go into the data set)
        QList<int> WrongFilters;            // filter rows whose object is of another class
        QList<int> WrongDataSets;           // data-set rows whose object is of another class
    };

    TTaskRuntime &m_runtime;
    TGraph m_graph;
    int m_holding = 0;
    QList<int> m_held; // data sets to open once the opens are released, in the order asked
};

} // namespace kv
