#pragma once
// A statement with :NAME variables on a session. Variables are found by our own scanner and bound
// by position; one statement reaches the engine at a time. After Execute the first row (if any) is
// current; columns are addressed by position or by upper-case name.
//
// Output variables: a declared variable that the statement does not use as a bind takes the value
// of the same-named column of the first row of a statement that returns rows (Null when the
// statement returns no row or a null). "returning id into :ID" is run as "returning id as ID".
#include "platform/db/DbTypes.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace kv {

class TDbSession;
class TDbCursor;
struct TDbBind;
struct TDbCell;

class TDbQuery : public QObject {
    Q_OBJECT
public:
    explicit TDbQuery(QObject *owner = nullptr);
    explicit TDbQuery(TDbSession *session, const QString &sql = QString(), QObject *owner = nullptr);
    ~TDbQuery() override;

    TDbSession *Session() const; // out of line: QPointer needs the complete session class
    void SetSession(TDbSession *session);
    const QString &SQL() const { return m_sql; }
    void SetSQL(const QString &sql); // closes the rows of the previous text
    // Wait cursor code shown while a statement runs (0 = none); see SetDbBusyHook.
    int Cursor() const { return m_cursorCode; }
    void SetCursor(int code) { m_cursorCode = code; }
    // Rows per fetch: a hint without effect on results.
    int ReadBuffer() const { return m_readBuffer; }
    void SetReadBuffer(int rows) { m_readBuffer = rows; }

    // ---- variables: names compare without case, with or without the leading ':' ---------------
    void DeclareVariable(const QString &name, int type); // a second declaration changes the type only
    void DeleteVariable(const QString &name);
    void DeleteVariables();
    // Null and Unassigned both bind NULL; a date 0 and an empty text bind NULL; other values are
    // converted to the declared type (texts with a decimal comma or point for numbers).
    void SetVariable(const QString &name, const QVariant &value);
    void SetVariable(int index, const QVariant &value);
    void SetComplexVariable(const QString &name, const QVariantList &elements); // collection (108)
    QVariant GetVariable(const QString &name) const;
    QVariant GetVariable(int index) const;
    qint64 GetVariableAsInteger(const QString &name) const; // Null raises EConvertError
    int VariableCount() const { return int(m_vars.size()); }
    int VariableIndex(const QString &name) const; // -1 when absent
    int VariableType(int index) const;
    QString VariableName(int index) const;

    // ---- running --------------------------------------------------------------------------------
    void Execute();
    void Close();
    bool Eof() const;
    void Next();
    qint64 RowsProcessed() const; // rows changed by DML, rows fetched so far by a query

    // ---- current row ----------------------------------------------------------------------------
    int FieldCount() const;
    QString FieldName(int index) const; // upper-case
    int FieldType(int index) const;     // otInteger, otFloat, otString, otDate, otBLOB
    bool FieldTypeKnown(int index) const; // false: no row yet to judge an untyped expression from
    int FieldIndex(const QString &name) const; // case-insensitive, -1 when absent
    QVariant Field(int index) const;           // null reads as Unassigned
    QVariant Field(const QString &name) const; // unknown name raises EDbError
    bool FieldIsNull(int index) const;
    bool FieldIsNull(const QString &name) const;
    QString FieldAsString(int index) const; // null gives ""
    QString FieldAsString(const QString &name) const;
    qint64 FieldAsInteger(int index) const; // null gives 0
    qint64 FieldAsInteger(const QString &name) const;
    double FieldAsFloat(int index) const;
    double FieldAsFloat(const QString &name) const;
    QDateTime FieldAsDate(int index) const;
    QDateTime FieldAsDate(const QString &name) const;
    QByteArray FieldAsBytes(int index) const;
    QByteArray FieldAsBytes(const QString &name) const;
    // Field(0) .. Field(count - 1) in the engine's own form, for row buffers that copy values
    // without a variant.
    void RowCells(TDbCell *out, int count) const;

    // The text the engine last received (placeholders, dialect names): for messages and tests.
    const QString &EngineSQL() const { return m_engineSql; }
    // Variable names bound to that text, by position.
    const QStringList &BoundNames() const { return m_params; }

    static QString NormalizeName(const QString &name); // upper-case, no leading ':'
    // Value as the declared type would bind it (Null for NULL): raises EConvertError when it cannot.
    static QVariant ConvertToType(const QVariant &value, int type);

private:
    struct Variable {
        QString name;
        int type;
        QVariant value;
    };
    int RequireVariable(const QString &name) const;
    int RequireField(const QString &name) const;
    void Prepare();
    void UseEngineText(const QString &engineSql, const QStringList &params, bool substitutes);
    void CheckOpen() const;

    QPointer<TDbSession> m_session;
    QString m_sql;
    int m_cursorCode = 0;
    int m_readBuffer = 25;
    std::vector<Variable> m_vars;

    // prepared state
    std::unique_ptr<TDbCursor> m_cursor;
    TDbSession *m_cursorSession = nullptr;
    quint64 m_cursorGeneration = 0;
    QString m_engineSql;
    QString m_preparedSql; // the text m_engineSql was made from, without substitutions
    QStringList m_params; // bind names by position
    std::vector<int> m_paramVars; // the variable bound at each position; empty: to be found again
    std::vector<TDbBind> m_binds; // of the last run, filled again in place
    QString m_kindSql;     // the text whose statement kind m_kind is
    TDbEngine m_kindEngine = TDbEngine::SQLite;
    int m_kind = 0;
    mutable QHash<QString, int> m_fieldIndex;
    bool m_open = false;
};

// Shows and hides the wait cursor around statements (installed by the user interface).
void SetDbBusyHook(std::function<void(int cursorCode, bool busy)> hook);

} // namespace kv
