#pragma once
// The query text of a task data set as text alone: its order list (read, normalised, replaced,
// merged with the user's), attribute columns spliced at "/*ATTR_FIELD*/", optional conditions
// removed, the variables it declares. Nothing here touches a session or a data set; problems
// are handed back for the data set to show.
#include "platform/core/Strings.h"
#include "platform/db/DbTypes.h"

#include <functional>
#include <vector>

namespace kv {

// A text literal of the sources (UTF-8).
inline QString Nu(const char *s) { return QString::fromUtf8(s); }

inline const QString kAttrFieldMarker = QStringLiteral("/*ATTR_FIELD*/");

struct TQueryTextProblem {
    QString Text;
    bool Box = false; // a message box of its own rather than a task message
};
using TQueryTextProblems = std::vector<TQueryTextProblem>;

// Column name at a 1-based position of the query's result; empty when there is none.
using TColumnAt = std::function<QString(int position)>;

// Order directions kept as the object of each item.
enum TOrderDirection { odUnknown = 0, odAsc = 1, odDesc = 2 };

// The items of an order text of its own ("name desc, t.kind nulls first, 2") into list (name,
// direction); qualify keeps "alias." in front of a name.
void ParseOrderText(const QString &orderText, TDbEngine engine, TStringList *list, bool qualify,
                    const TColumnAt &columnAt, TQueryTextProblems &problems);
// The statement's own order list as written (the last "order by" outside parentheses, up to the
// end, ";", limit, offset, fetch or for); empty when it has none that can be read.
QString OwnOrderText(const QString &sql, TDbEngine engine, TStringList *list, bool qualify, const TColumnAt &columnAt,
                     TQueryTextProblems &problems);
// The query with its own order list replaced by orderText, or "order by orderText" appended.
QString ReplaceOrder(const QString &sql, const QString &orderText, TDbEngine engine, const TColumnAt &columnAt,
                     TQueryTextProblems &problems);
// The query's own order list followed by the user's items it does not already sort by.
QString MergeOrder(const QString &sql, const QString &userOrder, TDbEngine engine, const TColumnAt &columnAt,
                   TQueryTextProblems &problems);
// Upper-case column name of an order item, free of alias, wrapper, direction and nulls clause.
QString NormalizeOrderItem(const QString &item);

// The query with columns put in front of every attribute marker (the marker stays).
QString SpliceAttrColumns(const QString &sql, const QString &columns);
// The query that reads the row an attribute belongs to: the marker gives the key columns, and on
// SQLite "rowid" is read as task_rowid.
QString AttrRowQueryText(const QString &sql, const QString &keyColumns, bool sqliteRowId);

// Drops "or :NAME is null" and "or :NAME = '0'" (keywords in any case, the name as a whole word).
QString RemoveNullCondition(const QString &sql, const QString &name);

} // namespace kv
