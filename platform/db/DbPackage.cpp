/*
 * Calls a stored function by building a select over bound parameters and running it in a TDbQuery.
 * The typed calls all go through CallFunction and turn its single result into their own type. A
 * session must be set and connected first. On PostgreSQL the call may open a transaction, which
 * stays open when the function wrote something, so ending it is then up to the caller.
 */
#include "platform/db/DbPackage.h"

#include "platform/core/ErrorLog.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"

namespace kv {
namespace {

// Picks the declared bind type from the variant's own type. A type not listed here, an unassigned
// value included, is bound as text.
int TypeOfValue(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
    case QMetaType::Bool: case QMetaType::Short: case QMetaType::UShort:
        return otInteger;
    case QMetaType::Double: case QMetaType::Float: return otFloat;
    case QMetaType::QDate: case QMetaType::QDateTime: return otDate;
    case QMetaType::QByteArray: return otBLOB;
    case QMetaType::QVariantList: case QMetaType::QStringList: return otObject;
    default: return otString;
    }
}

} // namespace

TDbPackage::TDbPackage(QObject *owner) : QObject(owner) {}

TDbPackage::TDbPackage(TDbSession *session, const QString &packageName, QObject *owner)
    : QObject(owner), m_session(session), m_package(packageName)
{
}

TDbSession *TDbPackage::Session() const { return m_session; }

void TDbPackage::SetSession(TDbSession *session) { m_session = session; }

QVariant TDbPackage::CallFunction(const QString &name, const QVariantList &params)
{
    if (!m_session || !m_session->Connected())
        throw EDbError(3114, QStringLiteral("Not connected to the database"));
    QStringList args;
    TDbQuery q(m_session);
    for (int i = 0; i < params.size(); ++i) {
        // Names are made by position: two parameters give P1 and P2 and the argument list ":P1,
        // :P2".
        const QString var = QStringLiteral("P%1").arg(i + 1);
        args << u':' + var;
        q.DeclareVariable(var, TypeOfValue(params[i]));
        q.SetVariable(var, params[i]);
    }
    const QString function = m_session->Dialect().PackageFunction(m_package, name);
    q.SetSQL(QStringLiteral("select %1(%2)").arg(function, args.join(QStringLiteral(", "))));
    q.SetCursor(m_cursorCode);
    // PostgreSQL functions may write: the call runs in the session's transaction, and one it had
    // to open is closed again at once when the function wrote nothing (as on Oracle, where only
    // a change opens a transaction). SQLite's registered functions only read.
    const bool pg = m_session->Engine() == TDbEngine::PostgreSQL;
    // Only a transaction opened here is ended here. One the caller already had keeps its earlier
    // changes, also when the call fails.
    const bool opened = pg && !m_session->InTransaction();
    if (opened)
        m_session->StartTransaction();
    try {
        q.Execute();
        // Read before Close, because a closed query has no fields. A call that returns no row
        // gives an invalid value.
        const QVariant result = q.Eof() ? QVariant() : q.Field(0);
        q.Close();
        if (opened) {
            // PostgreSQL assigns a transaction id at the first write, so a null id means that
            // nothing was written and the commit only ends the transaction.
            TDbQuery wrote(m_session, QStringLiteral("select txid_current_if_assigned() is not null"));
            wrote.Execute();
            if (!wrote.Field(0).toBool())
                m_session->Commit();
        }
        return result;
    } catch (...) {
        if (opened) {
            try {
                m_session->Rollback();
            } catch (const EDbError &) {
                LogCurrentException("TDbPackage: rollback after a failed call"); // the call's error goes on
            }
        }
        throw;
    }
}

qint64 TDbPackage::CallIntegerFunction(const QString &name, const QVariantList &params)
{
    const QVariant v = CallFunction(name, params);
    // No row gives 0. A text result is converted too: "12,6" becomes 13.
    return v.isValid() ? TDbQuery::ConvertToType(v, otInteger).toLongLong() : 0;
}

double TDbPackage::CallFloatFunction(const QString &name, const QVariantList &params)
{
    const QVariant v = CallFunction(name, params);
    return v.isValid() ? TDbQuery::ConvertToType(v, otFloat).toDouble() : 0;
}

QString TDbPackage::CallStringFunction(const QString &name, const QVariantList &params)
{
    const QVariant v = CallFunction(name, params);
    return v.isValid() ? v.toString() : QString();
}

QDateTime TDbPackage::CallDateFunction(const QString &name, const QVariantList &params)
{
    const QVariant v = CallFunction(name, params);
    return v.isValid() ? TDbQuery::ConvertToType(v, otDate).toDateTime() : QDateTime();
}

// The result is read and dropped; errors still reach the caller.
void TDbPackage::CallProcedure(const QString &name, const QVariantList &params) { CallFunction(name, params); }

} // namespace kv
