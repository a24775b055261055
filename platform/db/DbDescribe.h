#pragma once
// The columns of a statement as the engine describes it without running it: PostgreSQL describes the
// statement it has prepared, SQLite reads the column API of its prepared statement. Nothing of the text
// runs, whatever it holds; its :NAME variables stand as nulls of their declared types, its &NAME
// substitutions as null.
#include <QHash>
#include <QString>
#include <vector>

namespace kv {

class TDbSession;

struct TDbDescribedColumn {
    QString Name; // upper case
    int Type = 0; // otInteger, otFloat, otString, otDate, otBLOB
};

// types: the declared variable type (otInteger, otString, ...) by upper-case name; a variable not named, or
// of another type, goes with its type left to the engine (a text the server cannot type is retried as text,
// as statements are run). Errors of the database escape as EDbError.
std::vector<TDbDescribedColumn> DescribeStatement(TDbSession *session, const QString &sql,
                                                  const QHash<QString, int> &types = {});

} // namespace kv
