/*
 * Joins a data set's record buffer to an SQL query: rows are read in portions from the executed
 * statement, and edits go back as generated statements on one table. Opening runs the query,
 * derives the columns and then finds the key columns that identify a row; without them the data
 * set cannot be modified. That key also serves single-row refreshes and the skipping of rows the
 * data set wrote itself while still fetching. A master data set is followed through a private
 * source and link, which put its values into query variables and run the query again when they
 * change.
 */
#include "platform/db/DbDataSet.h"

#include "platform/core/ErrorLog.h"
#include "platform/core/Variants.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbDriver.h"
#include "platform/db/DbSession.h"

#include "platform/db/SqlTokens.h"

#include <QRegularExpression>
#include <exception>

namespace kv {

namespace {

// A name from the catalog as a quoted identifier: a '"' inside it is doubled, so a hostile column
// name stays one name.
QString QuotedName(const QString &name)
{
    // For example, a"b becomes "a""b" with the outer quotes included.
    QString n = name;
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

} // namespace

namespace {

// Accepts one plain ASCII name. A dot does not match, so a name such as kv.list has to be split
// and tested part by part. Table names go into the generated statements unquoted, which is why
// they must pass this test.
bool IsIdent(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    return re.match(s).hasMatch();
}

// Words (dotted names as one) and single characters of a statement at parenthesis depth 0: a
// literal stands as "'", a quoted name with its quotes, an opening parenthesis as "(".
QStringList TopLevelTokens(const QString &sql, TDbEngine engine)
{
    QStringList out;
    int dottedEnd = -1; // where the last word or "." ended, to join "kv.list"
    for (const TSqlToken &t : TokenizeSql(sql, engine)) {
        // What stands inside parentheses has a depth above 0 and drops out: "from (select a from
        // b) x" leaves "from", "(" and "x". The "from" of a sub-query or of extract(year from d)
        // is therefore not seen by TableOfQuery.
        if (t.Depth != 0 || !t.IsCode() || t.IsPunct(sql, u')'))
            continue;
        const bool dotted = t.Kind == TSqlTokenKind::Word || t.Kind == TSqlTokenKind::Number || t.IsPunct(sql, u'.');
        // Only pieces that touch are joined. "kv . list" written with blanks stays three tokens,
        // and TableOfQuery then gives no table for it.
        if (dotted && t.Start == dottedEnd && !out.isEmpty())
            out.last() += t.Text(sql);
        else
            out << (t.Kind == TSqlTokenKind::Literal ? QStringLiteral("'") : t.Text(sql).toString());
        dottedEnd = dotted ? t.End() : -1;
    }
    return out;
}

// The table of "select ... from TABLE [alias] [where|order|group|...]": empty for joins, lists of
// tables, sub-queries and anything else.
QString TableOfQuery(const QString &sql, TDbEngine engine)
{
    // For "select a from kv.list l where x = 1" the tokens after "from" are "kv.list", "l" and
    // "where", so the result is "kv.list". With "from a, b" the comma is neither an alias nor an
    // end, and the result is empty. A literal 'from' cannot be mistaken for the keyword, because
    // it arrives as a single quote sign.
    const QStringList t = TopLevelTokens(sql, engine);
    int from = -1;
    for (int i = 0; i < t.size(); ++i)
        if (t[i].compare(QStringLiteral("from"), Qt::CaseInsensitive) == 0) {
            if (from >= 0)
                return {}; // union and the like
            from = i;
        } else if (t[i].compare(QStringLiteral("union"), Qt::CaseInsensitive) == 0 ||
                   t[i].compare(QStringLiteral("join"), Qt::CaseInsensitive) == 0) {
            return {};
        }
    if (from < 0 || from + 1 >= t.size())
        return {};
    // The name after "from" must be plain in all its parts; this also turns away the "(" of a
    // sub-query.
    const QString table = t[from + 1];
    for (const QString &part : table.split(u'.'))
        if (!IsIdent(part))
            return {};
    int next = from + 2;
    static const QStringList ends = {QStringLiteral("where"), QStringLiteral("order"), QStringLiteral("group"),
                                     QStringLiteral("for"), QStringLiteral("limit"), QStringLiteral("having")};
    auto isEnd = [&](int i) {
        return i >= t.size() || t[i] == u";" || ends.contains(t[i].toLower());
    };
    // At most one alias is stepped over, with or without "as"; anything but an end word, ";" or
    // the end of the text after it means that this is not a simple one-table query.
    if (!isEnd(next)) {
        if (t[next].compare(QStringLiteral("as"), Qt::CaseInsensitive) == 0)
            ++next;
        if (next < t.size() && IsIdent(t[next]))
            ++next;
    }
    return isEnd(next) ? table : QString();
}

// Maps the query's type codes to field types for new columns; codes not listed become strings.
TFieldType FieldTypeOf(int varType)
{
    switch (varType) {
    case otInteger: return ftInteger;
    case otFloat: return ftFloat;
    case otDate: return ftDateTime;
    case otBLOB:
    case otLongRaw: return ftBlob;
    case otCLOB:
    case otLong: return ftMemo;
    default: return ftString;
    }
}

// The type a field's value is bound with when it is written or passed to a detail. It is no exact
// inverse of FieldTypeOf: memo fields are bound as plain strings, and types not listed, ftInteger
// among them, as integers.
int VarTypeOf(const TField *f)
{
    switch (f->DataType()) {
    case ftString:
    case ftWideString:
    case ftFixedChar:
    case ftMemo:
    case ftWideMemo:
    case ftFmtMemo:
    case ftOraClob:
    case ftGuid: return otString;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: return otFloat;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: return otDate;
    case ftBlob:
    case ftGraphic:
    case ftOraBlob:
    case ftBytes:
    case ftVarBytes:
    case ftTypedBinary: return otBLOB;
    default: return otInteger;
    }
}

// Chooses the bind type from the value itself, for key values that IdentityCondition takes by
// column and not by field. Types not listed, a null included, are bound as strings.
int VarTypeOfValue(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool: return otInteger;
    case QMetaType::Double: return otFloat;
    case QMetaType::QDateTime:
    case QMetaType::QDate: return otDate;
    case QMetaType::QByteArray: return otBLOB;
    default: return otString;
    }
}

// Text form of a value for comparing and for building row keys. A whole number gives the same text
// whether it arrives as an integer or as a double: 42 and 42.0 both give "42". Dates keep their
// milliseconds, so two moments within one second stay different. A missing value gives empty text,
// which callers have to tell apart themselves where it matters.
QString IdentityText(const QVariant &v)
{
    if (VarIsMissing(v))
        return {};
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
    }
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(Qt::ISODateWithMs);
    return v.toString();
}

// Tells whether two values are the same once stored in the field: both pass the field's Normalize
// first, so 5 and "5" can be equal for a number field. A missing value equals only another missing
// one. A value that Normalize refuses counts as different, so it is written or reported and not
// silently passed over.
bool SameStored(const TField *f, const QVariant &a, const QVariant &b)
{
    if (VarIsMissing(a) || VarIsMissing(b))
        return VarIsMissing(a) == VarIsMissing(b);
    try {
        const QVariant x = f->Normalize(a);
        const QVariant y = f->Normalize(b);
        // qFuzzyCompare does not work with a 0 on one side, so 1.0 is added to both: 0 and 1e-13
        // count as equal.
        if (x.typeId() == QMetaType::Double)
            return qFuzzyCompare(1.0 + x.toDouble(), 1.0 + y.toDouble());
        if (x.typeId() == QMetaType::QDateTime)
            return x.toDateTime() == y.toDateTime();
        return x == y;
    } catch (const Exception &) {
        return false;
    }
}

// Matches the whole text, with an optional time, seconds and fraction: "2024-05-01", "2024-05-01
// 10:30" and "2024-05-01T10:30:15.250" fit, while a date followed by words stays a string.
const QRegularExpression &IsoDate()
{
    static const QRegularExpression re(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}([ T]\\d{2}:\\d{2}(:\\d{2}(\\.\\d+)?)?)?$"));
    return re;
}

} // namespace

// ---- master link ----------------------------------------------------------------------------------

class TDbDataSet::TMasterLink : public TDataLink {
public:
    // Turns the master's notifications into calls of MasterChanged, which decides whether anything
    // has to be read again.
    explicit TMasterLink(TDbDataSet *detail) : m_detail(detail) {}
    void ActiveChanged() override { m_detail->MasterChanged(); }
    void DataSetChanged() override { m_detail->MasterChanged(); }
    void DataSetScrolled(int) override { m_detail->MasterChanged(); }
    void RecordChanged(TField *field) override
    {
        // A null field stands for the whole record. A change of a single field, as while the
        // master is being edited, does not run the detail's query again.
        if (!field)
            m_detail->MasterChanged();
    }

private:
    // Not owned: the detail owns this link through m_masterLink.
    TDbDataSet *m_detail;
};

// ---- TDbDataSet ---------------------------------------------------------------------------------

TDbDataSet::TDbDataSet(TComponent *owner) : TDataSet(owner), m_query(std::make_unique<TDbQuery>()) {}

// The session keeps a list of its data sets, so this one must leave it before it is gone. The link
// is taken off its source first, so that neither refers to the other while the members are
// destroyed.
TDbDataSet::~TDbDataSet()
{
    if (m_session)
        m_session->DetachDataSet(this);
    if (m_masterLink)
        m_masterLink->SetDataSource(nullptr);
}

TDbSession *TDbDataSet::Session() const
{
    return m_session.data();
}

// A null session is ignored and the present one stays. Attaching happens only on a real change, so
// setting the same session twice does not list the data set twice.
void TDbDataSet::SetSession(TDbSession *session)
{
    if (!session)
        return;
    // the session lists the data sets working on it (posting all, the unsaved-data question)
    if (m_session && m_session != session)
        m_session->DetachDataSet(this);
    if (m_session != session)
        session->AttachDataSet(this);
    m_session = session;
    m_query->SetSession(session);
}

// For callers that cannot work without a session: it ends in an error when there is none, so the
// result needs no test. It also hands the session to the query again if the query holds another
// one.
TDbSession *TDbDataSet::RequireSession() const
{
    TDbSession *s = Session();
    if (!s)
        Error(QStringLiteral("No session"));
    if (m_query->Session() != s)
        m_query->SetSession(s);
    return s;
}

void TDbDataSet::SetSQL(const QString &sql)
{
    m_query->SetSQL(sql);
}

// The helper queries wrap SQL() as a sub-query and so contain the same variables; without this
// copy they would run without values. Variables of type otObject carry a list and need their own
// call.
void TDbDataSet::CopyVariablesInto(TDbQuery &query) const
{
    for (int i = 0; i < m_query->VariableCount(); ++i) {
        const QString name = m_query->VariableName(i);
        const int type = m_query->VariableType(i);
        query.DeclareVariable(name, type);
        const QVariant v = m_query->GetVariable(i);
        if (type == otObject)
            query.SetComplexVariable(name, v.toList());
        else
            query.SetVariable(name, v);
    }
}

// Both ";" and "," separate names, blanks are dropped everywhere and empty parts are skipped: "A;
// B,,C" gives A, B and C.
QStringList TDbDataSet::SplitFieldList(const QString &list)
{
    QString s = list;
    s.replace(u';', u',');
    s.remove(u' ');
    s.remove(u'\t');
    return s.split(u',', Qt::SkipEmptyParts);
}

// ---- master/detail --------------------------------------------------------------------------------

TDataSet *TDbDataSet::Master() const
{
    return m_masterSource ? m_masterSource->DataSet() : nullptr;
}

// The private source and link are made once, at the first call, and then only pointed at another
// master. A data set cannot be its own master.
void TDbDataSet::SetMaster(TDataSet *master)
{
    if (master == this)
        Error(QStringLiteral("Circular datalinks are not allowed"));
    if (!m_masterSource) {
        m_masterSource = std::make_unique<TDataSource>();
        m_masterLink = std::make_unique<TMasterLink>(this);
        m_masterLink->SetDataSource(m_masterSource.get());
    }
    // Reset before the master is set, because setting it may notify the link: MasterChanged must
    // not compare with the values of the previous master.
    m_masterApplied = false;
    m_masterSource->SetDataSet(master);
}

// Pairs the two lists by position: the first detail name, which is a variable of the query, takes
// the value of the first master field, and so on. A closed or empty master or an unknown field
// gives null, and a condition such as OWNER = :ID then finds no row.
void TDbDataSet::ApplyMasterValues()
{
    TDataSet *master = Master();
    if (!master)
        return;
    const QStringList details = SplitFieldList(m_detailFields);
    const QStringList masters = SplitFieldList(m_masterFields);
    QVariantList values;
    for (int i = 0; i < details.size(); ++i) {
        QVariant v = QVariant::fromValue(nullptr);
        if (i < masters.size() && master->Active() && !master->IsEmpty())
            if (TField *f = master->FindField(masters[i]))
                v = f->Value();
        values << v;
        // A variable not declared yet gets the type of its master field, or string when there is
        // no such field.
        if (m_query->VariableIndex(details[i]) < 0) {
            TField *f = master->FindField(masters.value(i));
            m_query->DeclareVariable(details[i], f ? VarTypeOf(f) : otString);
        }
        m_query->SetVariable(details[i], v);
    }
    // Kept for MasterChanged, which compares the master's new values with these.
    m_lastMasterValues = values;
    m_masterApplied = true;
}

// Keeps the detail in step with its master: it closes with it, opens again with it and runs its
// query again when the linked values differ from those last applied.
void TDbDataSet::MasterChanged()
{
    TDataSet *master = Master();
    if (!master)
        return;
    if (!Active()) {
        // closed with its master: opened again with it, at the master's new record
        if (m_closedWithMaster && master->Active())
            Open();
        return;
    }
    // The flag is set only for a close caused by the master and cleared in InternalOpen, so the
    // reopening above concerns only details closed here.
    if (!master->Active()) {
        Close();
        m_closedWithMaster = true;
        return;
    }
    // the master's new record: follow it only when the linked values changed
    const QStringList masters = SplitFieldList(m_masterFields);
    QVariantList now;
    for (int i = 0; i < SplitFieldList(m_detailFields).size(); ++i) {
        QVariant v = QVariant::fromValue(nullptr);
        if (!master->IsEmpty())
            if (TField *f = master->FindField(masters.value(i)))
                v = f->Value();
        now << v;
    }
    // If the master moves between two records that both hold 5 in the linked field, the detail
    // keeps its rows and its position. Missing values are tested apart, since IdentityText gives
    // empty text for them. If the number of linked fields changed, the query runs again in any
    // case.
    if (m_masterApplied && now.size() == m_lastMasterValues.size()) {
        bool same = true;
        for (int i = 0; i < now.size() && same; ++i)
            same = (VarIsMissing(now[i]) && VarIsMissing(m_lastMasterValues[i])) ||
                   (!VarIsMissing(now[i]) && !VarIsMissing(m_lastMasterValues[i]) && IdentityText(now[i]) == IdentityText(m_lastMasterValues[i]));
        if (same)
            return;
    }
    ReQuery();
}

// ---- reading --------------------------------------------------------------------------------------

void TDbDataSet::ColumnsOfQuery(TDbQuery &q, std::vector<TColumn> &columns) const
{
    // Looks at the row the query stands on without moving it, so that InternalFetch still reads
    // that row afterwards. Only this row decides whether a SQLite text column is taken for a date
    // column.
    columns.clear();
    const bool sqlite = m_engine == TDbEngine::SQLite;
    for (int i = 0; i < q.FieldCount(); ++i) {
        TColumn c;
        c.Name = q.FieldName(i);
        c.DataType = q.FieldTypeKnown(i) ? FieldTypeOf(q.FieldType(i)) : ftUnknown;
        // SQLite keeps dates as text: a column without a declared date type still holds them
        if (sqlite && c.DataType == ftString && !q.Eof() && !q.FieldIsNull(i)) {
            const QVariant v = q.Field(i);
            if (v.typeId() == QMetaType::QString && IsoDate().match(v.toString()).hasMatch())
                c.DataType = ftDateTime;
        }
        // No length is measured here: string columns and those of unknown type get a fixed size.
        if (c.DataType == ftString || c.DataType == ftUnknown)
            c.Size = 255;
        columns.push_back(c);
    }
}

// Describes the columns through a separate query, so the data set's own statement is not executed;
// only its master variables are set.
void TDbDataSet::InternalDescribe(std::vector<TColumn> &columns)
{
    TDbSession *s = RequireSession();
    m_engine = s->Engine();
    if (Master())
        ApplyMasterValues();
    // the columns without rows: on SQLite the first row tells the type of an expression
    const QString wrapper = m_engine == TDbEngine::SQLite ? QStringLiteral("select * from (\n%1\n) kv_d limit 1")
                                                          : QStringLiteral("select * from (\n%1\n) kv_d where 1 = 0");
    // The line breaks around the inner statement keep a "--" comment at its end from swallowing
    // the closing parenthesis.
    TDbQuery q(s, wrapper.arg(SQL()));
    CopyVariablesInto(q);
    q.Execute();
    ColumnsOfQuery(q, columns);
}

// The master's values must be in the variables before the query runs. Types from earlier field
// definitions replace only string and unknown ones, and only if the number of columns is the same:
// a date column whose first row is null this time comes up as a string and gets its date type
// back.
void TDbDataSet::InternalOpen(std::vector<TColumn> &columns)
{
    m_closedWithMaster = false;
    TDbSession *s = RequireSession();
    m_engine = s->Engine();
    if (Master())
        ApplyMasterValues();
    // Keys noted during an earlier run would hide rows of the new one, which reads them from the
    // database again.
    if (m_writing)
        m_writing->writtenAhead.clear();
    m_query->Execute();
    DoAfterQuery();
    ColumnsOfQuery(*m_query, columns);
    // keep the types of the field definitions asked for before the open
    if (FieldDefs().Updated() && FieldDefs().Count() == int(columns.size()))
        for (size_t i = 0; i < columns.size(); ++i)
            if ((columns[i].DataType == ftString || columns[i].DataType == ftUnknown) &&
                FieldDefs().Items(int(i)).DataType != ftString && FieldDefs().Items(int(i)).DataType != ftUnknown)
                columns[i].DataType = FieldDefs().Items(int(i)).DataType;
    // Worked out anew at each open, since the SQL or the table to update may have changed in
    // between.
    ResolveIdentity();
}

// Appends rows from the running statement and returns true while more are left. A count of -2
// means the default, which is everything with m_queryAll and m_readBuffer rows otherwise; any
// other negative count reads to the end.
bool TDbDataSet::InternalFetch(int count)
{
    if (count == -2)
        count = m_queryAll ? -1 : m_readBuffer;
    const int cols = int(Columns().size()); // calculated columns stay empty
    int n = 0;
    std::vector<TDbCell> cells(size_t(std::max(cols, 0)));
    TRowBuffer &buffer = Buffer();
    while (!m_query->Eof() && (count < 0 || n < count)) {
        // A skipped row does not count: with a count of 50 and two such rows passed over, 50 rows
        // are still appended if the query has them.
        if (!Written().writtenAhead.isEmpty() && Written().writtenAhead.contains(QueryIdentity())) {
            m_query->Next(); // the data set holds this row already: it wrote it
            continue;
        }
        m_query->RowCells(cells.data(), cols);
        // First the whole row is offered at once; only when AppendFetchedRow declines it is the
        // row built cell by cell below.
        if (AppendFetchedRow(cells.data(), cols)) {
            m_query->Next();
            ++n;
            continue;
        }
        // Null cells are left as NewRow made them, and kinds without a direct form go through a
        // variant. The query moves on only after CommitRow, because the cells belong to its
        // present row.
        NewRow();
        for (int c = 0; c < cols; ++c) {
            const TDbCell &cell = cells[size_t(c)];
            switch (cell.kind) {
            case TDbCell::Null: break;
            case TDbCell::Integer: buffer.PutInteger(c, cell.i); break;
            case TDbCell::Float: buffer.PutFloat(c, cell.f); break;
            case TDbCell::Utf8: buffer.PutUtf8(c, cell.text, cell.length); break;
            case TDbCell::Other: buffer.Put(c, m_query->Field(c)); break;
            }
        }
        CommitRow();
        m_query->Next();
        ++n;
    }
    return !m_query->Eof();
}

// Key of the row the query stands on. A separator follows each part, so that the keys (1, 23) and
// (12, 3) do not both become "123". NoteWrittenRow must build its keys in exactly the same way, or
// InternalFetch will not recognise them.
QByteArray TDbDataSet::QueryIdentity() const
{
    QString key;
    for (int c : Written().identityCols)
        key += IdentityText(m_query->Field(c)) + QChar(0x1F);
    return key.toUtf8();
}

void TDbDataSet::NoteWrittenRow(const std::vector<QVariant> &values)
{
    // A SQLite statement still stepping sees the connection's own writes: a row inserted, or moved by
    // its key, past the rows read so far would be met again. PostgreSQL reads a snapshot.
    if (m_engine != TDbEngine::SQLite || AllFetched() || Written().identityCols.empty())
        return;
    QString key;
    for (int c : Written().identityCols)
        key += IdentityText(values[size_t(c)]) + QChar(0x1F);
    // If 50 rows are read and a row with key 900 is inserted, its key goes into this set, and
    // InternalFetch passes over the row when the statement reaches it.
    Writing().writtenAhead.insert(key.toUtf8());
}

// The records are freed and the statement closed before the identity is dropped; from then on
// CanModify is false until the next open finds a table and key again.
void TDbDataSet::InternalClose()
{
    if (m_writing)
        m_writing->writtenAhead.clear();
    DoFreeRecords();
    m_query->Close();
    if (m_writing) {
        m_writing->identityCols.clear();
        m_writing->identityNames.clear();
        m_writing->tableKnown = false;
    }
}

int TDbDataSet::TotalRecordCount()
{
    CheckActive();
    // The rows read so far are the answer when counting is not asked for or nothing is left to
    // read; neither case costs a query.
    if (!m_countAll || AllFetched())
        return RecordCount();
    TDbQuery q(RequireSession(), QStringLiteral("select count(*) from (\n%1\n) kv_c").arg(SQL()));
    CopyVariablesInto(q);
    q.Execute();
    return int(q.FieldAsInteger(0));
}

// ---- identity -------------------------------------------------------------------------------------

QString TDbDataSet::EffectiveUpdatingTable() const
{
    // A table named explicitly wins, which is the way to write to a query with joins, where
    // TableOfQuery finds none.
    if (!m_updatingTable.trimmed().isEmpty())
        return m_updatingTable.trimmed();
    return TableOfQuery(SQL(), SqlEngineOf(Session()));
}

// Reads column names, key columns and, on SQLite, pure date columns from the catalog. A result
// with an empty table name means that the table is unknown or its name not plain, and
// ResolveIdentity then leaves the data set read-only. The columns are keyed by upper-case name,
// with the catalog's own spelling as the value for use in statements.
TDbDataSet::TableInfo TDbDataSet::ReadTableInfo(const QString &table) const
{
    TableInfo info;
    const QStringList parts = table.split(u'.');
    for (const QString &p : parts)
        if (!IsIdent(p))
            return info; // not a plain name: never written to
    if (parts.size() > 2)
        return info;
    TDbSession *s = Session();
    if (m_engine == TDbEngine::SQLite) {
        TDbQuery q(s, parts.size() == 2 ? QStringLiteral("select name, pk, type from pragma_table_info(:T, :S) order by cid")
                                        : QStringLiteral("select name, pk, type from pragma_table_info(:T) order by cid"));
        q.DeclareVariable(QStringLiteral("T"), otString);
        q.SetVariable(QStringLiteral("T"), parts.last());
        if (parts.size() == 2) {
            q.DeclareVariable(QStringLiteral("S"), otString);
            q.SetVariable(QStringLiteral("S"), parts.first());
        }
        q.Execute();
        QList<QPair<int, QString>> pk;
        for (; !q.Eof(); q.Next()) {
            info.cols.insert(q.FieldAsString(0).toUpper(), q.FieldAsString(0));
            // DATE is noted, DATETIME is not: InternalPost writes only the day into the columns
            // noted here.
            const QString type = q.FieldAsString(2).toUpper();
            if (type.contains(QLatin1String("DATE")) && !type.contains(QLatin1String("TIME")))
                info.dates.insert(q.FieldAsString(0).toUpper());
            // SQLite gives the column's place within the primary key, counted from 1, and 0 for a
            // column outside it. Sorting by that place brings a compound key into key order: A at
            // 2 and B at 1 give B, A.
            if (q.FieldAsInteger(1) > 0)
                pk << qMakePair(int(q.FieldAsInteger(1)), q.FieldAsString(0));
        }
        std::sort(pk.begin(), pk.end());
        for (const auto &p : pk)
            info.pk << p.second;
    } else {
        // to_regclass gives null for an unknown table, so the query returns no rows and does not
        // fail. System columns have numbers below 1, and dropped columns stay in pg_attribute with
        // a mark, hence the two conditions.
        TDbQuery q(s, QStringLiteral(
                          "select a.attname, exists (select 1 from pg_index i where i.indrelid = a.attrelid "
                          "and i.indisprimary and a.attnum = any(i.indkey)) as pk "
                          "from pg_attribute a where a.attrelid = to_regclass(cast(:T as text)) "
                          "and a.attnum > 0 and not a.attisdropped order by a.attnum"));
        q.DeclareVariable(QStringLiteral("T"), otString);
        // PostgreSQL folds unquoted names to lower case, and the generated statements use the
        // table name unquoted.
        q.SetVariable(QStringLiteral("T"), table.toLower());
        q.Execute();
        for (; !q.Eof(); q.Next()) {
            info.cols.insert(q.FieldAsString(0).toUpper(), q.FieldAsString(0));
            const QVariant pk = q.Field(1);
            // The boolean may arrive as a bool or as the text "t".
            if (pk.toBool() || pk.toString() == u"t")
                info.pk << q.FieldAsString(0);
        }
    }
    if (!info.cols.isEmpty())
        info.table = table;
    return info;
}

// Finds the columns that pick out exactly one row of the table to update. If that fails at any
// step, identityCols stays empty, and CanModify refuses edits.
void TDbDataSet::ResolveIdentity()
{
    TWriting &w = Writing();
    w.identityCols.clear();
    w.identityNames.clear();
    w.rowIdIdentity = false;
    w.tableKnown = false;
    const QString table = EffectiveUpdatingTable();
    const std::vector<TColumn> &cols = Columns();
    auto colIndex = [&](const QString &name) {
        for (size_t i = 0; i < cols.size(); ++i)
            if (cols[i].Name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    };
    if (table.isEmpty())
        return;
    w.table = ReadTableInfo(table);
    if (w.table.table.isEmpty())
        return;
    w.tableKnown = true;
    if (m_engine == TDbEngine::SQLite) {
        // A ROWID column in the query is preferred over the primary key, unless the table has a
        // column of its own with that name, which need not be unique.
        const int r = colIndex(QStringLiteral("ROWID"));
        if (r >= 0 && !w.table.cols.contains(QStringLiteral("ROWID"))) {
            w.identityCols.push_back(r);
            w.identityNames << QStringLiteral("rowid");
            w.rowIdIdentity = true;
            return;
        }
    }
    for (const QString &pk : std::as_const(w.table.pk)) {
        const int c = colIndex(pk);
        // Part of a compound key is not enough: with the key (A, B) and only A in the query, an
        // update by A could change several rows. So one missing column gives up the whole
        // identity.
        if (c < 0) {
            w.identityCols.clear();
            w.identityNames.clear();
            return;
        }
        w.identityCols.push_back(c);
        w.identityNames << pk;
    }
}

// Key of a buffered row, in the same form as QueryIdentity. It is empty when a key value is
// missing, as in a new row whose key the database has yet to assign, because such a row cannot be
// told from others.
QByteArray TDbDataSet::RowIdentity(int row) const
{
    if (Written().identityCols.empty())
        return {};
    QString key;
    for (int c : Written().identityCols) {
        const QVariant v = CellValue(row, c);
        if (VarIsMissing(v))
            return {};
        key += IdentityText(v) + QChar(0x1F);
    }
    return key.toUtf8();
}

// The table must be known and the row identifiable, since the where clause of updates and deletes
// is built from the key alone.
bool TDbDataSet::CanModify() const
{
    return TDataSet::CanModify() && Active() && Written().tableKnown && !Written().identityCols.empty();
}

// A readable form of the current row's key: the values 5 and 7 give "5,7". It is empty when the
// data set is closed, has no current row or no identity.
QString TDbDataSet::RowId() const
{
    if (!Active() || CurrentRow() < 0 || Written().identityCols.empty())
        return {};
    QStringList parts;
    for (int c : Written().identityCols)
        parts << IdentityText(CellValue(CurrentRow(), c));
    return parts.join(u',');
}

// Builds the where condition and declares its variables in q, for example "ID" = :KV_K0 and "LANG"
// = :KV_K1. The values are indexed by column, not by place in the key. Without an identity the
// text would be empty, so InternalPost and InternalDelete ask CanModify first. The names KV_K
// differ from the KV_P of InternalPost because an update holds both.
QString TDbDataSet::IdentityCondition(TDbQuery &q, const QVariant *values, const QString &prefix) const
{
    QStringList conds;
    for (size_t i = 0; i < Written().identityCols.size(); ++i) {
        const QString var = QStringLiteral("KV_K%1").arg(i);
        const QVariant v = values[Written().identityCols[i]];
        q.DeclareVariable(var, VarTypeOfValue(v));
        q.SetVariable(var, v);
        const QString name = Written().rowIdIdentity ? Written().identityNames[int(i)] : QuotedName(Written().identityNames[int(i)]);
        conds << QStringLiteral("%1%2 = :%3").arg(prefix, name, var);
    }
    return conds.join(QStringLiteral(" and "));
}

// ---- writing --------------------------------------------------------------------------------------

void TDbDataSet::CheckRow(const std::vector<QVariant> &values, bool lock)
{
    // Reads the row again by its key and compares it with the values the data set holds; a missing
    // row or a different value ends in an error. Only fields stored in the updated table are
    // compared, so a change in a joined table does not count.
    TDbSession *s = RequireSession();
    QStringList cols;
    QList<TField *> fields;
    for (TField *f : FieldList())
        if (f->FieldKind() == fkData && f->Column() >= 0 && Written().table.cols.contains(f->FieldName())) {
            cols << QuotedName(Written().table.cols.value(f->FieldName()));
            fields << f;
        }
    // Keeps the select valid when no field belongs to the table; the check then only tells whether
    // the row exists.
    if (cols.isEmpty())
        cols << QStringLiteral("1");
    TDbQuery q(s);
    QString sql = QStringLiteral("select %1 from %2 where ").arg(cols.join(QStringLiteral(", ")), Written().table.table);
    sql += IdentityCondition(q, values.data(), QString());
    if (m_engine == TDbEngine::PostgreSQL) {
        // A row lock lasts as long as its transaction, so a lock meant to hold during the edit
        // needs one open. With "nowait" a row locked by someone else gives an error at once and no
        // waiting.
        if (lock && !s->InTransaction())
            s->StartTransaction();
        sql += QStringLiteral(" for update nowait");
    }
    q.SetSQL(sql);
    q.Execute();
    if (q.Eof())
        Error(QStringLiteral("Запись удалена другим пользователем"));
    for (int i = 0; i < fields.size(); ++i)
        if (!SameStored(fields[i], q.Field(i), values[size_t(fields[i]->Column())]))
            Error(QStringLiteral("Запись изменена другим пользователем"));
}

void TDbDataSet::InternalEdit(int row)
{
    // Refreshed first, so that the check below compares, and the user edits, the present values.
    if (m_refreshOptions.testFlag(roBeforeEdit))
        RefreshCurrentRow();
    m_checkAtPost = false;
    // With lmLockDelayed the check is left to InternalPost.
    if (m_lockingMode == lmNone || m_lockingMode == lmLockDelayed)
        return;
    // Noted before the check, because with lmLockImmediate CheckRow may itself start a
    // transaction.
    const bool inTransaction = RequireSession()->InTransaction();
    try {
        CheckRow(RowValues(row), m_lockingMode == lmLockImmediate);
    } catch (const EDbError &e) {
        // another user holds the row right now (PostgreSQL's check may not wait for its lock): the edit goes on with
        // what the user types, and the post checks the row as a delayed lock does, refused while it is held and
        // when it was changed meanwhile; nothing of a transaction was spoilt by the check outside one
        if (m_lockingMode != lmCheckImmediate || inTransaction || e.SqlState() != QLatin1String("55P03"))
            throw;
        m_checkAtPost = true;
    }
}

namespace {

// A write that commits on its own (CommitOnPost) leaves nothing behind when any of it fails, its commit
// included (a deferred key, a trigger): the transaction it opened is rolled back, so that no half-done change
// holds the database (on SQLite, the whole file) while the record waits in edit state for another try.
class TOwnWrite {
public:
    // Only a transaction opened after this point counts as its own; one already open when the
    // write begins is left to whoever started it. The number of exceptions in flight is kept so
    // that the destructor notices a new one even if the write itself runs during the handling of
    // another.
    TOwnWrite(TDbSession *session, bool commits)
        : m_session(session), m_own(commits && !session->InTransaction()), m_exceptions(std::uncaught_exceptions())
    {
    }
    // Acts only when the scope is left by an exception and a transaction is still open; after a
    // normal end AfterWrite has already committed.
    ~TOwnWrite()
    {
        if (!m_own || std::uncaught_exceptions() <= m_exceptions || !m_session->InTransaction())
            return;
        // An exception leaving a destructor during unwinding would end the program, so a failed
        // rollback is only logged.
        try {
            m_session->Rollback();
        } catch (...) {
            LogCurrentException("TDbDataSet: rollback of a refused write"); // the write's own error goes on
        }
    }
    TOwnWrite(const TOwnWrite &) = delete;
    TOwnWrite &operator=(const TOwnWrite &) = delete;

private:
    TDbSession *m_session;
    bool m_own;
    int m_exceptions;
};

} // namespace

// Runs as the last step while the caller's TOwnWrite still exists, so that a commit that fails is
// rolled back as well.
void TDbDataSet::AfterWrite()
{
    if (m_commitOnPost)
        RequireSession()->Commit();
}

// Writes one record as an insert or update and puts what the database returned back into values.
// The old values serve the check, the comparison and the where clause.
void TDbDataSet::InternalPost(bool inserting, std::vector<QVariant> &values, const std::vector<QVariant> &old)
{
    TDbSession *s = RequireSession();
    if (!CanModify())
        Error(QStringLiteral("Cannot modify a read-only dataset"));
    // Placed before the check, so that a failure there is covered too.
    const TOwnWrite own(s, m_commitOnPost);
    if (!inserting && (m_lockingMode == lmLockDelayed || m_checkAtPost))
        CheckRow(old, false);
    TDbQuery q(s);
    QStringList cols, vars;
    int k = 0;
    for (TField *f : FieldList()) {
        // calculated and lookup fields and columns of other tables never reach the table
        if (f->FieldKind() != fkData || f->Column() < 0 || !Written().table.cols.contains(f->FieldName()))
            continue;
        // The rowid identifies the row and is not itself written.
        if (Written().rowIdIdentity && f->FieldName() == u"ROWID")
            continue;
        const QVariant &v = values[size_t(f->Column())];
        // An insert leaves out missing values, so that the table's defaults apply; an update takes
        // only changed ones. If just NAME changed, the result is: set "NAME" = :KV_P0. A field
        // cleared by the user differs from its old value and is written as null.
        if (inserting ? VarIsMissing(v) : SameStored(f, v, old[size_t(f->Column())]))
            continue;
        const QString var = QStringLiteral("KV_P%1").arg(k++);
        if (!VarIsMissing(v) && Written().table.dates.contains(f->FieldName())
            && (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)) {
            // the day alone, as the column's other values are written and as a PostgreSQL date keeps it
            q.DeclareVariable(var, otString);
            q.SetVariable(var, (v.typeId() == QMetaType::QDate ? v.toDate() : v.toDateTime().date())
                                   .toString(QStringLiteral("yyyy-MM-dd")));
        } else {
            q.DeclareVariable(var, VarTypeOf(f));
            q.SetVariable(var, VarIsMissing(v) ? QVariant::fromValue(nullptr) : v);
        }
        cols << QuotedName(Written().table.cols.value(f->FieldName()));
        vars << QLatin1Char(':') + var;
    }
    if (inserting) {
        QStringList returning;
        for (const QString &n : std::as_const(Written().identityNames))
            returning << (Written().rowIdIdentity ? n : QuotedName(n));
        // A record without any value still needs a valid statement, hence "default values".
        QString sql = cols.isEmpty() ? QStringLiteral("insert into %1 default values").arg(Written().table.table)
                                     : QStringLiteral("insert into %1 (%2) values (%3)")
                                           .arg(Written().table.table, cols.join(QStringLiteral(", ")), vars.join(QStringLiteral(", ")));
        // Brings back the key as stored, including one the database generated; without it the new
        // row could not be found for a refresh or a later update.
        sql += QStringLiteral(" returning ") + returning.join(QStringLiteral(", "));
        q.SetSQL(sql);
        q.Execute();
        if (!q.Eof())
            for (size_t i = 0; i < Written().identityCols.size(); ++i)
                values[size_t(Written().identityCols[i])] = q.Field(int(i));
        // The statement is finished before the refresh and the commit, which an open one could
        // hold up.
        q.Close();
    } else if (!cols.isEmpty()) {
        QStringList sets;
        for (int i = 0; i < cols.size(); ++i)
            sets << cols[i] + QStringLiteral(" = ") + vars[i];
        QString sql = QStringLiteral("update %1 set %2 where ").arg(Written().table.table, sets.join(QStringLiteral(", ")));
        // Uses the old key, because the key itself may have been edited: changing ID from 5 to 6
        // sets "ID" to 6 where "ID" is 5.
        sql += IdentityCondition(q, old.data(), QString());
        q.SetSQL(sql);
        q.Execute();
        if (q.RowsProcessed() == 0)
            Error(QStringLiteral("Запись удалена другим пользователем"));
    }
    // Comes after the insert, because only now do the values hold the key that was returned.
    NoteWrittenRow(values);
    if (inserting ? m_refreshOptions.testFlag(roAfterInsert) : m_refreshOptions.testFlag(roAfterUpdate)) {
        // Refreshed in a copy: if the row no longer fits the query's conditions, the refresh
        // returns false and the written values stay as they are.
        std::vector<QVariant> fresh = values;
        if (InternalRefreshRow(fresh)) {
            // fields of the record that the query does not show keep what was written
            values = std::move(fresh);
        }
    }
    AfterWrite();
}

// Deletes by key alone, without comparing the other values. When no row was hit, the error is
// raised while TOwnWrite is in scope, so a transaction opened for this delete is rolled back.
void TDbDataSet::InternalDelete(const std::vector<QVariant> &values)
{
    TDbSession *s = RequireSession();
    if (!CanModify())
        Error(QStringLiteral("Cannot modify a read-only dataset"));
    const TOwnWrite own(s, m_commitOnPost);
    TDbQuery q(s);
    const QString sql = QStringLiteral("delete from %1 where ").arg(Written().table.table) + IdentityCondition(q, values.data(), QString());
    q.SetSQL(sql);
    q.Execute();
    if (q.RowsProcessed() == 0)
        Error(QStringLiteral("Запись удалена другим пользователем"));
    AfterWrite();
}

// Reads one row again through the data set's own SQL, so joined columns and expressions come back
// fresh too. The values supply the key and receive the result. False means that the query no
// longer returns the row; without an identity nothing is read, and true leaves the record as it
// is.
bool TDbDataSet::InternalRefreshRow(std::vector<QVariant> &values)
{
    if (Written().identityCols.empty())
        return true;
    TDbSession *s = RequireSession();
    TDbQuery q(s);
    CopyVariablesInto(q);
    const QString sql =
        QStringLiteral("select * from (\n%1\n) kv_q where ").arg(SQL()) + IdentityCondition(q, values.data(), QStringLiteral("kv_q."));
    q.SetSQL(sql);
    q.Execute();
    if (q.Eof())
        return false;
    const int cols = ColumnCount();
    // Stops at the shorter of the two column counts, so places beyond the query's columns keep
    // their values.
    for (int c = 0; c < cols && c < q.FieldCount(); ++c)
        values[size_t(c)] = q.Field(c);
    return true;
}

void TDbDataSet::RefreshRecord()
{
    CheckActive();
    // An edit in progress is settled first, so that the refresh does not replace values still
    // being typed.
    if (State() != dsBrowse)
        CheckBrowseMode();
    RefreshCurrentRow();
}

} // namespace kv
