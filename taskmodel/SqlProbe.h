#pragma once
// What a query returns, learnt without running it: the text, as "select * from (…) kv_probe where 1 = 2",
// is only prepared and described by the engine (PostgreSQL's describe of a prepared statement, SQLite's
// column API of a prepared one), inside a transaction (or savepoint) that is rolled back, under a time
// limit; nothing of it runs, even where its parentheses close the wrapper. Every bind is a null of its
// declared type where one is given (PostgreSQL then knows the type). A text that changes data, or holds
// several statements, never reaches the database.
#include "platform/core/Exceptions.h"

#include <QString>
#include <vector>

namespace kv {

class TDbSession;

struct TSqlProbeColumn {
    QString Name; // as the query names it (upper case from the data-access layer)
    int Type = 0; // variable type code: otInteger, otFloat, otString, otDate, otBLOB
};

struct TSqlProbeBind {
    QString Name; // with or without ':'
    int Type = 0; // variable type code (otString, otInteger, ..., otObject); 0 leaves the type to the engine
};

// A text the probe refuses to send (data change, several statements, no query, empty).
class ESqlProbeRefused : public Exception {
public:
    using Exception::Exception;
};

// The probe ran out of its time.
class ESqlProbeTimeout : public Exception {
public:
    using Exception::Exception;
};

inline constexpr int kSqlProbeTimeLimitMs = 10000;

// The columns of the query, each name once (compared without case; the first keeps its place).
// Errors of the database escape as EDbError; refused texts as ESqlProbeRefused; a query stopped
// at its time limit as ESqlProbeTimeout. Binds of the text not named in binds, and binds tested as a
// collection ("= any(:X)"), are bound as untyped nulls.
std::vector<TSqlProbeColumn> ProbeSqlColumns(TDbSession *session, const QString &sql,
                                             const std::vector<TSqlProbeBind> &binds = {},
                                             int timeLimitMs = kSqlProbeTimeLimitMs);

// Index of the column named name, compared without case; -1 when none.
int FindProbeColumn(const std::vector<TSqlProbeColumn> &columns, const QString &name);

} // namespace kv
