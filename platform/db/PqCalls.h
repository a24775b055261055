#pragma once
// The calls of libpq, found when the first PostgreSQL session needs them (see LazyLibrary.h).
#include "platform/core/LazyLibrary.h"

#include <libpq-fe.h>

// clang-format off
#define KV_PQ_CALLS(X) \
    X(PQclear) \
    X(PQcmdTuples) \
    X(PQconnectdb) \
    X(PQconninfo) \
    X(PQconninfoFree) \
    X(PQcopyResult) \
    X(PQdescribePrepared) \
    X(PQencryptPasswordConn) \
    X(PQenterPipelineMode) \
    X(PQerrorMessage) \
    X(PQescapeIdentifier) \
    X(PQescapeLiteral) \
    X(PQexec) \
    X(PQexecParams) \
    X(PQexecPrepared) \
    X(PQexitPipelineMode) \
    X(PQfinish) \
    X(PQfname) \
    X(PQfreemem) \
    X(PQftype) \
    X(PQgetResult) \
    X(PQgetisnull) \
    X(PQgetlength) \
    X(PQgetvalue) \
    X(PQisBusy) \
    X(PQmakeEmptyPGresult) \
    X(PQnfields) \
    X(PQntuples) \
    X(PQpipelineStatus) \
    X(PQpipelineSync) \
    X(PQprepare) \
    X(PQresultErrorField) \
    X(PQresultErrorMessage) \
    X(PQresultStatus) \
    X(PQsendDescribePrepared) \
    X(PQsendPrepare) \
    X(PQsendQueryParams) \
    X(PQsendQueryPrepared) \
    X(PQstatus) \
    X(PQtransactionStatus) \
    X(PQunescapeBytea)
// clang-format on

namespace kv {

KV_LAZY_CALLS_TYPE(TPqCalls, KV_PQ_CALLS)

// Raises EFileError when libpq or one of the calls is missing.
const TPqCalls &Pq();

// Adds key='value' to a libpq connection string, quoted so that no value reads as more keys, and wipes its
// copy of the value (it may be the password). A string, not libpq's arrays: there an empty value means
// "take it from the environment", and the log-on gives empty values on purpose.
void AppendConninfo(QByteArray &conninfo, const char *key, QByteArray value);

} // namespace kv
