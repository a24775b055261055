/*
 * Finds out a statement's result columns from the engine while nothing runs. The text is rebuilt
 * with positional placeholders and a null bind for each distinct variable, prepared on the
 * session's connection, and handed to the session's Run inside a wrapper cursor whose Execute only
 * describes. The column names and types are then read from the prepared cursor itself.
 */
#include "platform/db/DbDescribe.h"

#include "platform/db/DbDialect.h"
#include "platform/db/DbDriver.h"
#include "platform/db/DbSession.h"
#include "platform/db/SqlText.h"

namespace kv {

namespace {

// A cursor whose run is the engine's description of the prepared one: the session's rules of running
// (the savepoint inside a transaction, texts retyped where the server cannot tell) hold for it as they
// hold for a run, and nothing runs.
class TDescribingCursor final : public TDbCursor {
public:
    explicit TDescribingCursor(TDbCursor &prepared) : TDbCursor(nullptr), m_prepared(prepared) {}
    void Execute(const std::vector<TDbBind> &binds, bool textForUnknown) override { m_prepared.Describe(binds, textForUnknown); }
    void Describe(const std::vector<TDbBind> &binds, bool textForUnknown) override { m_prepared.Describe(binds, textForUnknown); }
    bool ReturnsRows() const override { return m_prepared.ReturnsRows(); }
    int ColumnCount() const override { return m_prepared.ColumnCount(); }
    QString ColumnName(int column) const override { return m_prepared.ColumnName(column); }
    int ColumnType(int column) const override { return m_prepared.ColumnType(column); }
    bool ColumnTypeKnown(int column) const override { return m_prepared.ColumnTypeKnown(column); }
    // A description yields no row, so whoever drives this cursor must see an empty result and
    // never ask for values.
    bool Eof() const override { return true; }
    void Next() override {}
    bool IsNull(int) const override { return true; }
    QVariant Value(int) const override { return {}; }
    qint64 RowsAffected() const override { return 0; }
    void FetchAll() override {}
    void Release() override {}

private:
    // Borrowed, not owned: the prepared cursor must outlive the wrapper.
    TDbCursor &m_prepared;
};

} // namespace

TDbBind NullBindOf(int varType)
{
    // The kind stays Null in every case and only nullOf varies, so otDate gives a null that is
    // typed DateTime.
    TDbBind b;
    switch (varType) {
    case otInteger: b.nullOf = TDbBind::Integer; break;
    case otFloat: b.nullOf = TDbBind::Float; break;
    case otDate: b.nullOf = TDbBind::DateTime; break;
    case otBLOB: case otLongRaw: b.nullOf = TDbBind::Bytes; break;
    default: break; // texts and undeclared: the server infers them
    }
    return b;
}

std::vector<TDbDescribedColumn> DescribeStatement(TDbSession *session, const QString &sql, const QHash<QString, int> &types)
{
    if (!session || !session->Connected() || !session->Connection())
        throw EDbError(3114, QStringLiteral("Not connected to the database"), sql);
    const TDbEngine engine = session->Engine();
    // the engine's text: :NAME as positional parameters, &NAME as null, the dialect's rewriting
    const QString text = engine == TDbEngine::SQLite ? MapAnyOfCollection(sql) : sql;
    const TDbDialect &dialect = session->Dialect();
    QString out;
    QStringList params;
    std::vector<TDbBind> binds;
    int last = 0;
    // On PostgreSQL "select :a, :b, :A" becomes "select $1, $2, $1" with two binds. A substitution
    // takes no bind, so it does not shift the numbering.
    for (const TSqlVarToken &t : ScanSqlVariables(text, engine)) {
        out += QStringView(text).mid(last, t.Start - last);
        last = t.Start + t.Length;
        if (t.Subst) {
            out += QStringLiteral("null");
            continue;
        }
        const QString name = t.Name.toUpper();
        qsizetype at = params.indexOf(name);
        // params and binds grow together, which keeps a name's index plus one equal to its
        // placeholder number.
        if (at < 0) {
            params << name;
            binds.push_back(NullBindOf(types.value(name, 0)));
            at = params.size() - 1;
        }
        out += dialect.Placeholder(int(at) + 1);
    }
    out += QStringView(text).mid(last);
    // Rewriting comes last because the token offsets refer to the text before it.
    out = dialect.RewriteStatement(out);

    std::unique_ptr<TDbCursor> prepared;
    try {
        prepared = session->Connection()->Prepare(out);
        TDescribingCursor describing(*prepared);
        session->Run(describing, binds, TDbSession::TStatementKind::Query);
    } catch (const EDbError &e) {
        // The error carries the caller's text instead of the rebuilt one, with code, message and
        // state kept.
        throw EDbError(e.ErrorCode(), e.Message(), sql, e.SqlState());
    }
    std::vector<TDbDescribedColumn> columns;
    for (int i = 0; i < prepared->ColumnCount(); ++i)
        columns.push_back({prepared->ColumnName(i), prepared->ColumnType(i)});
    return columns;
}

} // namespace kv
