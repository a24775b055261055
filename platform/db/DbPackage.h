#pragma once
// A call of a function of a stored package by name: "kv.pkg_utl" + "admin_users" runs the kv
// schema's function on PostgreSQL and the function the driver registers on SQLite. Names must be
// plain identifiers; values always travel as bound parameters. A function that writes opens the
// session's transaction, as a data-changing statement does.
#include "platform/db/DbTypes.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantList>

namespace kv {

class TDbSession;

class TDbPackage : public QObject {
    Q_OBJECT
public:
    explicit TDbPackage(QObject *owner = nullptr);
    explicit TDbPackage(TDbSession *session, const QString &packageName = QString(), QObject *owner = nullptr);

    // Out of line: QPointer needs the complete session class, which this header does not include.
    TDbSession *Session() const;
    void SetSession(TDbSession *session);
    const QString &PackageName() const { return m_package; }
    void SetPackageName(const QString &name) { m_package = name; }
    int Cursor() const { return m_cursorCode; }
    void SetCursor(int code) { m_cursorCode = code; }

    // Positional parameters; their variant types choose the bind types (numbers, texts, dates,
    // bytes, lists; Null/Unassigned bind NULL).
    QVariant CallFunction(const QString &name, const QVariantList &params = {});
    qint64 CallIntegerFunction(const QString &name, const QVariantList &params = {}); // null gives 0
    double CallFloatFunction(const QString &name, const QVariantList &params = {});
    QString CallStringFunction(const QString &name, const QVariantList &params = {});
    QDateTime CallDateFunction(const QString &name, const QVariantList &params = {});
    void CallProcedure(const QString &name, const QVariantList &params = {});

private:
    QPointer<TDbSession> m_session;
    QString m_package;
    int m_cursorCode = 0;
};

} // namespace kv
