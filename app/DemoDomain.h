#pragma once
// The demo domain: tables of customers, orders and order lines with a few thousand generated rows,
// a dictionary of cities (kv.dics) and the order states (kv.cons), and a domain "Демонстрация"
// with folders and tasks over them, each with a task text made through TTask.
#include <QString>
#include <QStringList>

namespace kv {

class TDbSession;

// Dictionary number of the cities and constant group of the order states.
constexpr int DemoCityDic = 1;
constexpr int DemoStateGroup = 1;
constexpr int DemoDomainTagID = 10001;

// Creates the demo tables with their rows, unless they exist already.
void CreateDemoTables(TDbSession &session);
// Fills the demo domain (and the tables) and commits; the kv.list id of the domain. A database that
// already holds the demo domain keeps it: its id is returned and nothing is written.
QString FillDemoDomain(TDbSession &session);
// The task texts of the demo, by task name (what FillDemoDomain stores).
QString DemoTaskText(const QString &taskName);
QStringList DemoTaskNames();

} // namespace kv
