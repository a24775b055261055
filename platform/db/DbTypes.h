#pragma once
// Variable type codes, engines, null conventions and the database error of the data-access layer.
#include "platform/core/Exceptions.h"

#include <QVariant>

namespace kv {

// Type codes of query variables; the numbers are the ones stored task texts and callers use.
enum TDbVarType : int {
    otSubst = 1,     // substitution variable (&NAME): its value is written into the text
    otInteger = 3,
    otFloat = 4,
    otString = 5,
    otLong = 8,      // long text
    otDate = 12,
    otLongRaw = 24,  // long raw: bytes
    otObject = 108,  // collection bound as one variable
    otCLOB = 112,
    otBLOB = 113,
};

enum class TDbEngine { None, SQLite, PostgreSQL };

// Null and Unassigned are different states: Unassigned is an invalid QVariant, Null a valid QVariant
// whose value is null (a null of a declared type, or nullptr). Null columns read as Unassigned.
inline QVariant DbNull() { return QVariant::fromValue(nullptr); }
inline QVariant DbNull(QMetaType type) { return QVariant(type); }
inline bool IsUnassigned(const QVariant &v) { return !v.isValid(); }
inline bool IsNullOrUnassigned(const QVariant &v) { return !v.isValid() || v.isNull(); }

// Error of the server or of the statement layer: engine message, Oracle-style code where one is
// known (904 unknown column, 918 ambiguous column, 1 unique key, 1008 variable not bound,
// 1017 log-on refused, 3114 not connected), SQLSTATE on PostgreSQL and the statement text.
class EDbError : public Exception {
public:
    EDbError(int code, const QString &message, const QString &sql = QString(), const QString &state = QString())
        : Exception(message), m_code(code), m_sql(sql), m_state(state) {}
    int ErrorCode() const { return m_code; }
    const QString &SQL() const { return m_sql; }
    const QString &SqlState() const { return m_state; }

private:
    int m_code;
    QString m_sql;
    QString m_state;
};

} // namespace kv
