/*
 * Drives a task's query data set: it rewrites the query text before opening, fires task events
 * around the data set's own steps and stores edited attribute values in their separate tables. An
 * open splices in attribute columns, creates fields and only then builds the order, since the
 * order refers to those columns. An edit takes a snapshot of the attribute values, the post
 * compares against it and holds back the commit, and the after-post step writes the differences
 * and commits or rolls back. Text commands enter through CallFunction, and a cancelled before
 * event leaves as EAbort.
 */
#include "taskmodel/TaskDataSet.h"

#include "taskmodel/TaskQueryText.h"
#include "foundation/DataSetGuards.h"
#include "foundation/Host.h"
#include "foundation/OracleQuery.h"
#include "foundation/SqlHelpers.h"
#include "foundation/Values.h"
#include "platform/db/DbSession.h"
#include "taskmodel/TaskSession.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"

#include <algorithm>

namespace kv {

namespace {

// Gives the bind variable type for a field. Types not listed end up as otInteger, memo and blob
// fields among them, so a caller that binds large objects has to choose their type itself, as
// DeclareFieldVariable does.
int OracleTypeOfField(const TField *f)
{
    switch (f->DataType()) {
    case ftString:
    case ftWideString: return otString;
    case ftFloat:
    case ftCurrency: return otFloat;
    case ftDate:
    case ftDateTime: return otDate;
    default: return otInteger;
    }
}


} // namespace

TTaskDataSet::TTaskDataSet(TComponent *owner, THost *host)
    : TBaseOracleDataSet(owner, host)
{
    SetQueryAllRecords(false);
}

const QStringList &TTaskDataSet::ActionMarkers()
{
    // Built once, on the first call, by a lambda run on the spot; later calls return a reference
    // to the same list. IsFunctionEnabled answers for these same names, so a name added here needs
    // a branch there.
    static const QStringList markers = [] {
        QStringList list;
        for (const char *name : {"Insert", "Append", "Post", "Cancel", "Delete", "Refresh", "Legend", "Export",
                                 "FieldsService"})
            list << ActionMarker(QString::fromLatin1(name));
        return list;
    }();
    return markers;
}

TTaskDataSet::~TTaskDataSet() = default;

TTaskDataSetBinds *TTaskDataSet::Binds() const { return MadeWhenAsked(m_binds, this); }
TTaskFields *TTaskDataSet::BaseFields() const { return MadeWhenAsked(m_baseFields, this); }
TTaskEvents *TTaskDataSet::Events() const { return MadeWhenAsked(m_events, this); }
TTaskLegends *TTaskDataSet::Legends() const { return MadeWhenAsked(m_legends, this); }

// True when the options differ from the set of three that counts as the default.
bool TTaskDataSet::IsRefreshOptionsStored() const
{
    return RefreshOptions() != TRefreshOptions(roAfterInsert | roAfterUpdate | roAllFields);
}

void TTaskDataSet::SetOID(int oid)
{
    m_oid = oid;
    // Reads the pointers instead of calling Binds() and the other accessors, which would create
    // collections nobody has asked for yet.
    for (TTaskCollection *made : std::initializer_list<TTaskCollection *>{m_binds, m_baseFields, m_events, m_legends})
        if (made)
            made->SetOID(oid);
}

void TTaskDataSet::Message(const QString &text, int kind, const QString &details)
{
    ShowTaskMessage(this, m_oid, text, kind, details);
}

// Turns a cancelled event into EAbort, which unwinds through the calling hook and so stops the
// operation itself. Code that catches exceptions around data set calls must let it through or end
// quietly, without an error message.
void TTaskDataSet::FireCancellable(TEventType kind)
{
    if (Fire(kind))
        throw EAbort();
}

TDbSession *TTaskDataSet::WorkSession() const { return Session(); }

// ---- SQL ------------------------------------------------------------------------------------------

void TTaskDataSet::SetSQLText(const QString &text)
{
    // Keeps the text as it was set, before any splice or change of order. SetQueryText falls back
    // on it, and SaveAttrValues builds its row query from it.
    m_keptSql = text;
    SetSQL(text);
}

// Replaces the working query only: the kept text stays, so a later call with an empty text brings
// it back.
void TTaskDataSet::SetQueryText(const QString &text) { SetSQL(text.isEmpty() ? m_keptSql : text); }

void TTaskDataSet::Prepare()
{
    // With a base key K and the logon name scott the key becomes K\SCOTT; without a session or a
    // logon name it stays K.
    m_saveKey = GetSaveKey(this);
    // The layout belongs to the user logged on, not to whoever shares the desktop account.
    if (TDbSession *s = Session(); s && !s->LogonUsername().isEmpty())
        m_saveKey += QLatin1Char('\\') + s->LogonUsername().toUpper();
    // Binds are declared only while there are no variables at all. Variables that already exist,
    // from an earlier Prepare or from a caller, are left as they are.
    if (VariableCount() == 0) {
        const TTaskDataSetBinds *binds = Binds();
        for (int i = 0; i < binds->Count(); ++i)
            DeclareBind(binds->GetItem(i));
    }
}

void TTaskDataSet::DeclareBind(const TTaskDataSetBind *bind) { DeclareVariable(bind->Name(), bind->GetOracleType()); }

// Gives the parsing helpers a way to turn a position, as in "order by 2", into a column name.
// Positions count from 1: with three columns, 1 reads item 0, 3 reads item 2, and 0 or 4 gives an
// empty string. The closure holds a bare pointer to this data set and must not outlive it.
TColumnAt TTaskDataSet::ColumnAt()
{
    return [this](int position) {
        FieldDefs().Update();
        return position >= 1 && position <= FieldDefs().Count() ? FieldDefs().Items(position - 1).Name : QString();
    };
}

// Shows each problem either in a message box or as a task message carrying the current SQL, so it
// matters whether it is called before or after the text is replaced.
void TTaskDataSet::Report(const TQueryTextProblems &problems)
{
    for (const TQueryTextProblem &p : problems) {
        if (p.Box)
            TaskMessageBox(p.Text, Nu("Ошибка"), TBoxIcon::Error, TBoxButtons::Ok);
        else
            Message(p.Text, tmkError, SQL());
    }
}

QString TTaskDataSet::GetOrderBy(TStringList *list, bool qualify)
{
    TQueryTextProblems problems;
    const QString order = OwnOrderText(SQL(), SqlEngineOf(Session()), list, qualify, ColumnAt(), problems);
    Report(problems);
    return order;
}

// Checks whether a stored order can still be applied to the present fields. Each item must have a
// plain form and name a known field or lookup: nvl(t."NAME", -1) desc nulls last is accepted if
// NAME exists, while upper(NAME) or a bare position such as 2 is refused. One bad item rejects the
// whole order; an empty order fits.
bool TTaskDataSet::SavedOrderFits(const QString &order)
{
    if (order.trimmed().isEmpty())
        return true;
    static const QRegularExpression item(
        QStringLiteral("^\\s*(?:(?:ncon|ndic|nvl)\\s*\\(\\s*)?(?:[A-Za-z_][A-Za-z0-9_$#]*\\.)?\"?([A-Za-z_][A-Za-z0-9_$#]*)\"?"
                       "(?:\\s*,\\s*-?\\d+\\s*)?(?:\\s*\\))?(?:\\s+(?:asc|desc))?(?:\\s+nulls\\s+(?:first|last))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    // items at the top level (a lookup call keeps its comma)
    QStringList items;
    // Splits at commas outside brackets, so "nvl(A, 0) desc, B" gives two items, not three. The
    // loop runs one step past the end to store the last item; a trailing comma therefore leaves an
    // empty item, which fails the match.
    int depth = 0, from = 0;
    for (int i = 0; i <= order.size(); ++i) {
        if (i == order.size() || (order[i] == u',' && depth == 0)) {
            items << order.mid(from, i - from);
            from = i + 1;
        } else if (order[i] == u'(') {
            ++depth;
        } else if (order[i] == u')') {
            --depth;
        }
    }
    for (const QString &text : items) {
        const auto m = item.match(text);
        if (!m.hasMatch())
            return false;
        const QString name = m.captured(1);
        if (!FindField(name) && !GetLookupField(name))
            return false;
    }
    return true;
}

// Remembers the order, parses it into m_orderFields and writes it into the query. An empty text
// clears the remembered order and its list but leaves the SQL untouched.
void TTaskDataSet::SetOrder(const QString &orderText)
{
    TQueryTextProblems problems;
    if (!orderText.isEmpty()) {
        ParseOrderText(orderText, SqlEngineOf(Session()), &m_orderFields.Made(), true, ColumnAt(), problems);
    } else if (m_orderFields) {
        m_orderFields->Clear();
    }
    m_orderText = orderText;
    if (!orderText.isEmpty()) {
        const QString sql = ReplaceOrder(SQL(), orderText, SqlEngineOf(Session()), ColumnAt(), problems);
        // Reported before SetSQL, so that the message shows the text in which the problems were
        // found.
        Report(problems);
        SetSQL(sql);
    } else {
        Report(problems);
    }
    // Turns the parsed items into field names. A lookup field is preferred to a plain field found
    // under the same name, and an item that matches neither stays in its normalized form.
    for (int i = 0; m_orderFields && i < m_orderFields->Count(); ++i) {
        const QString norm = NormalizeOrderItem(m_orderFields->Get(i));
        TField *f = GetLookupField(norm);
        if (!f)
            f = FindField(norm);
        m_orderFields->Put(i, f ? f->FieldName() : norm);
    }
}

// Picks the order for an open: the query's own if none is remembered, otherwise the remembered
// one, alone or merged with the query's order when m_saveBaseOrder is set. The result passes
// through SetOrder and so becomes the remembered order for the next open.
void TTaskDataSet::BuildOrder()
{
    TQueryTextProblems problems;
    QString order;
    if (m_orderText.isEmpty())
        order = OwnOrderText(SQL(), SqlEngineOf(Session()), nullptr, true, ColumnAt(), problems);
    else if (!m_saveBaseOrder)
        order = m_orderText;
    else
        order = MergeOrder(SQL(), m_orderText, SqlEngineOf(Session()), ColumnAt(), problems);
    Report(problems);
    SetOrder(order);
}

// Declares in the target just the variables that its text names, with the type and value they have
// here. The target's text must therefore be set beforehand. At the first name unknown to this data
// set it reports and returns false, leaving the earlier ones declared.
bool TTaskDataSet::CopyVariablesTo(TDbQuery *query)
{
    const std::unique_ptr<TStringList> names = GetSQLVariables(query->SQL(), SqlEngineOf(query->Session()), false);
    for (int i = 0; i < names->Count(); ++i) {
        const QString name = names->Get(i).toUpper();
        const int index = VariableIndex(name);
        if (index < 0) {
            Message(Nu("У датасета <%1> отсутствует Bind-переменная: %2").arg(Name(), QLatin1Char(':') + name),
                    tmkError, SQL());
            return false;
        }
        query->DeclareVariable(name, VariableType(index));
        query->SetVariable(name, GetVariableValue(name));
    }
    return true;
}

// A variable without a value in a detail data set is read from the master row, by position in the
// two field lists. With detail fields DEPT, YEAR and master fields ID, Y, the variable YEAR takes
// the master's Y. Names are normalized on both sides before they are compared.
QVariant TTaskDataSet::GetVariableValue(const QString &name) const
{
    QVariant v = VariableIndex(name) < 0 ? QVariant() : GetVariable(name);
    if (IsUnassigned(v) && Master()) {
        const QStringList details = SplitFieldList(DetailFields());
        const QStringList masters = SplitFieldList(MasterFields());
        const QString key = TDbQuery::NormalizeName(name);
        for (int i = 0; i < details.size() && i < masters.size(); ++i)
            if (TDbQuery::NormalizeName(details[i]) == key) {
                // A null in the master becomes an explicit null, whereas a master field that does
                // not exist leaves the value unassigned.
                if (TField *f = Master()->FindField(masters[i]))
                    v = f->IsNull() ? DbNull() : f->AsVariant();
                break;
            }
    }
    return v;
}

// Binds the current value of a field under a variable name that may differ from the field's.
// Returns false, with the query untouched, when there is no such field.
bool TTaskDataSet::DeclareFieldVariable(TDbQuery *query, const QString &fieldName, const QString &variableName)
{
    TField *f = FindField(fieldName);
    if (!f)
        return false;
    int type = OracleTypeOfField(f);
    if (f->DataType() == ftBlob || f->DataType() == ftGraphic)
        type = otBLOB;
    else if (f->DataType() == ftMemo || f->DataType() == ftWideMemo)
        type = otCLOB;
    query->DeclareVariable(variableName, type);
    query->SetVariable(variableName, f->IsNull() ? DbNull() : f->AsVariant());
    return true;
}

// The kv:: prefix is required: without it the name would find this member, which hides the free
// function. The same holds for the call in GetSQLWithValues.
void TTaskDataSet::RemoveNullCondition(const QString &name) { SetSQL(kv::RemoveNullCondition(SQL(), name)); }

QString TTaskDataSet::GetSQLWithValues(const QString &text)
{
    // A scratch query takes the variables and the text, so the data set's own SQL and variables
    // stay as they are. An empty argument stands for the current SQL.
    TDbQuery q;
    CopyVariablesInto(q);
    q.SetSQL(text.isEmpty() ? SQL() : text);
    return kv::GetSQLWithValues(q);
}

// ---- events -----------------------------------------------------------------------------------------

void TTaskDataSet::SpliceAttrFields()
{
    // Opened again without a new query text: splice into the text as it was, not a second time.
    if (!m_splicedText.isEmpty() && SQL() == m_splicedText)
        SetSQL(m_unsplicedText);
    // From here on the text counts as unspliced, whether restored above or newly set; the
    // remembered text is filled again only if a splice takes place below.
    m_splicedText.clear();
    QString sql = SQL();
    if (!sql.contains(kAttrFieldMarker))
        return;
    QString columns;
    QMap<QString, TTaskField *> found;
    const TTaskFields *fields = BaseFields();
    for (int i = 0; i < fields->Count(); ++i) {
        TTaskField *d = fields->GetItem(i);
        // Only enabled dynamic fields with active attribute options bring a column into the query.
        if (d->Disable() || d->Type() != tftDynamic || !d->AttrOptions()->IsActive())
            continue;
        columns += d->AttrOptions()->GetSelectItem(d, false);
        found.insert(d->FieldName(), d);
    }
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        m_attrFields.insert(it.key(), it.value());
    // m_attrFields may hold entries from an earlier open, so it is found that tells whether this
    // text has any column to splice.
    if (m_attrFields.isEmpty() || found.isEmpty())
        return;
    m_unsplicedText = sql;
    sql = SpliceAttrColumns(sql, columns);
    SetSQL(sql);
    m_splicedText = sql;
}

void TTaskDataSet::DoBeforeOpen()
{
    // Fired before anything is rewritten, so a cancelled open leaves the query text as it was.
    FireCancellable(etBeforeOpen);
    TBaseOracleDataSet::DoBeforeOpen();
    // The order of these steps matters: the splice adds columns, the definitions have to be
    // updated to include them, fields are created from there, and BuildOrder then resolves names
    // and positions against both. Fields that already exist are kept, not created again.
    SpliceAttrFields();
    FieldDefs().Update();
    if (FieldCount() == 0)
        m_fieldBuilder.CreateAll();
    BuildOrder();
}

void TTaskDataSet::DoAfterOpen()
{
    TBaseOracleDataSet::DoAfterOpen();
    Fire(etAfterOpen);
    // Local totals are computed from here and again after a refresh or a requery. Totals taken
    // from the server are started in DoAfterQuery instead, so just one of the two ways is used for
    // a given setting.
    if (m_localAggregation)
        m_totals.CalcLocal();
}

void TTaskDataSet::DoBeforeClose()
{
    FireCancellable(etBeforeClose);
    TBaseOracleDataSet::DoBeforeClose();
}

void TTaskDataSet::DoAfterClose()
{
    TBaseOracleDataSet::DoAfterClose();
    Fire(etAfterClose);
}

// The before hooks fire their event ahead of the base class, so a cancel also prevents the base
// work; DoBeforePost and DoBeforeCancel do it the other way round. The after hooks call the base
// first, so handlers see its work finished.
void TTaskDataSet::DoBeforeScroll()
{
    FireCancellable(etBeforeScroll);
    TBaseOracleDataSet::DoBeforeScroll();
}

void TTaskDataSet::DoAfterScroll()
{
    TBaseOracleDataSet::DoAfterScroll();
    Fire(etAfterScroll);
}

void TTaskDataSet::DoBeforeInsert()
{
    FireCancellable(etBeforeInsert);
    TBaseOracleDataSet::DoBeforeInsert();
    // Taken now, while the cursor is still on the row being copied; once the insert has begun,
    // these fields belong to the new row. An empty data set or a null field gives an invalid
    // value, which DoOnNewRecord passes over.
    for (auto it = m_copyValues.begin(); it != m_copyValues.end(); ++it)
        it.value() = IsEmpty() || it.key()->IsNull() ? QVariant() : it.key()->AsVariant();
}

void TTaskDataSet::DoAfterInsert()
{
    TBaseOracleDataSet::DoAfterInsert();
    Fire(etAfterInsert);
}

void TTaskDataSet::DoOnNewRecord()
{
    // A new row has no earlier attribute values. Without this, a snapshot left from the last edit
    // would be compared with the new row, and an equal value would not be saved.
    m_attrOldValues.clear();
    TBaseOracleDataSet::DoOnNewRecord();
    // Defaults come first, so that a value copied from the previous row overrides the default of
    // the same field.
    ApplyDefaults();
    for (auto it = m_copyValues.cbegin(); it != m_copyValues.cend(); ++it)
        if (!VarIsMissing(it.value())) {
            it.key()->SetAsVariant(it.value());
            UpdateLookupText(it.key());
        }
}

// Fills the new row by running each field's default text as a scalar subquery, one query per field
// that has such a text. A result that is null or has no row leaves the field alone, and a failure
// in one field does not stop the others.
void TTaskDataSet::ApplyDefaults()
{
    const TTaskFields *fields = BaseFields();
    for (int i = 0; i < fields->Count(); ++i) {
        TTaskField *d = fields->GetItem(i);
        TField *f = FindField(d->FieldName());
        if (!f || d->DefaultSQLText().isEmpty())
            continue;
        // The line breaks around the text keep a trailing -- comment in it from swallowing the
        // closing bracket.
        TDbQuery q(WorkSession(), QStringLiteral("select (\n%1\n) as VALUE").arg(d->DefaultSQLText()));
        QStringList missing;
        const std::unique_ptr<TStringList> names = GetSQLVariables(d->DefaultSQLText(), SqlEngineOf(WorkSession()), false);
        for (int k = 0; k < names->Count(); ++k) {
            const QString name = names->Get(k);
            const int index = VariableIndex(name);
            if (index < 0) {
                // An unknown variable does not stop the attempt. Its name is only collected, to be
                // added to the message if the query fails, for example "error text (:A,:B)".
                missing << QLatin1Char(':') + name;
                continue;
            }
            q.DeclareVariable(name, VariableType(index));
            q.SetVariable(name, GetVariable(name));
        }
        try {
            q.Execute();
            if (!q.Eof() && !VarIsMissing(q.Field(0))) {
                f->SetAsVariant(q.Field(0));
                UpdateLookupText(f);
            }
        } catch (const EAbort &) {
            // An abort has to reach the caller and end the insert; other exceptions are only
            // reported, and the loop goes on.
            throw;
        } catch (const std::exception &e) {
            QString text = QString::fromUtf8(e.what());
            if (!missing.isEmpty())
                text = QStringLiteral("%1 (%2)").arg(text.remove(u'\r').remove(u'\n'), missing.join(u','));
            Message(text, tmkError, q.SQL());
        }
    }
}

// If a key field belongs to the name, its value is the one compared and saved, ahead of a field
// with the name itself.
TField *TTaskDataSet::AttrField(const QString &name) const
{
    if (TField *key = GetKeyField(name))
        return key;
    return FindField(name);
}

void TTaskDataSet::DoBeforeEdit()
{
    RestoreCommitOnPost();
    FireCancellable(etBeforeEdit);
    m_attrOldValues.clear();
    // A null also gets an entry, as an invalid value. DoBeforePost can then tell "was null before
    // the edit" from "no snapshot", which is the case of a new row.
    for (auto it = m_attrFields.cbegin(); it != m_attrFields.cend(); ++it)
        if (TField *f = AttrField(it.key()))
            m_attrOldValues.insert(it.key(), f->IsNull() ? QVariant() : f->AsVariant());
    TBaseOracleDataSet::DoBeforeEdit();
}

void TTaskDataSet::DoBeforePost()
{
    // Must come before CommitOnPost() is read below: after a failed post the switch is still off,
    // and that false would otherwise be saved as the setting to return to.
    RestoreCommitOnPost();
    TBaseOracleDataSet::DoBeforePost();
    // Fired before the comparison, so attribute values that a handler writes are noticed as
    // changes too.
    FireCancellable(etBeforePost);
    m_attrChanged.clear();
    for (auto it = m_attrFields.cbegin(); it != m_attrFields.cend(); ++it) {
        TField *f = AttrField(it.key());
        if (!f || !it.value()->AttrOptions()->IsTableComplete())
            continue;
        const QVariant now = f->IsNull() ? QVariant() : f->AsVariant();
        bool changed;
        if (m_attrOldValues.contains(it.key())) {
            const QVariant old = m_attrOldValues.value(it.key());
            // Null and a value always differ, two nulls are equal, and two values are compared as
            // variants: null to 5 is a change, 5 to 5 is not.
            changed = VarIsMissing(old) != VarIsMissing(now) ||
                      (!VarIsMissing(old) && VarCompareValue(old, now) != vrEqual);
        } else {
            changed = !VarIsMissing(now);
        }
        if (changed)
            m_attrChanged.insert(it.key(), now);
    }
    if (!m_attrChanged.isEmpty()) {
        // The commit waits until the attribute values are written in DoAfterPost, so that the row
        // and its attributes are committed or rolled back together.
        m_savedCommitOnPost = CommitOnPost();
        m_commitSuspended = true;
        SetCommitOnPost(false);
    }
}

// A post that failed never reached DoAfterPost: the switch comes back before the next edit.
void TTaskDataSet::RestoreCommitOnPost()
{
    // The flag lets several hooks call this freely: without a suspended commit it changes nothing,
    // so a setting made in the meantime is not overwritten.
    if (!m_commitSuspended)
        return;
    m_commitSuspended = false;
    SetCommitOnPost(m_savedCommitOnPost);
}

// Writes a condition that finds the posted row in the wrapped query kv_q and declares its
// variables in q. A SQLite row ID is used if there is one, otherwise the primary key: for a key of
// ID and LINE the result is kv_q."ID" = :KV_K0 and kv_q."LINE" = :KV_K1. Returns false when the
// updating table is unknown, has no primary key, or has a key column that is not among the fields.
bool TTaskDataSet::IdentityCondition(QString &condition, TDbQuery &q)
{
    TDbSession *s = WorkSession();
    if (s->Engine() == TDbEngine::SQLite && FindField(QStringLiteral("ROWID"))) {
        q.DeclareVariable(QStringLiteral("KV_ROWID"), otInteger);
        q.SetVariable(QStringLiteral("KV_ROWID"), FindField(QStringLiteral("ROWID"))->AsVariant());
        // Relies on a column task_rowid in the inner query. SaveAttrValues passes the same engine
        // and ROWID test to AttrRowQueryText, and the two tests must stay alike.
        condition = QStringLiteral("kv_q.task_rowid = :KV_ROWID");
        return true;
    }
    const QString table = EffectiveUpdatingTable();
    if (table.isEmpty())
        return false;
    // PostgreSQL is asked through its catalog, other engines through SQLite's table info, where pk
    // is 0 for a column outside the key and otherwise its place in the key, counted from 1.
    TDbQuery pk(s, s->Engine() == TDbEngine::PostgreSQL
                       ? QStringLiteral("select a.attname from pg_index i join pg_attribute a on a.attrelid = "
                                        "i.indrelid and a.attnum = any(i.indkey) where i.indrelid = cast(:T as "
                                        "regclass) and i.indisprimary")
                       : QStringLiteral("select name from pragma_table_info(:T) where pk > 0 order by pk"));
    pk.DeclareVariable(QStringLiteral("T"), otString);
    pk.SetVariable(QStringLiteral("T"), table);
    pk.Execute();
    QStringList conds;
    for (int n = 0; !pk.Eof(); pk.Next(), ++n) {
        const QString col = pk.FieldAsString(0);
        TField *f = FindField(col);
        if (!f)
            return false;
        const QString var = QStringLiteral("KV_K%1").arg(n);
        q.DeclareVariable(var, OracleTypeOfField(f));
        q.SetVariable(var, f->AsVariant());
        conds << QStringLiteral("kv_q.\"%1\" = :%2").arg(QString(col).remove(u'"'), var);
    }
    condition = conds.join(QStringLiteral(" and "));
    return !conds.isEmpty();
}

// Reads the posted row again with the master key columns added, then lets each changed attribute
// write its value with the help of that row. Missing variables, unequal key lists or a row without
// identity throw before the first write. Committing and rolling back are left to DoAfterPost.
void TTaskDataSet::SaveAttrValues()
{
    TDbSession *s = WorkSession();
    QStringList keys;
    for (auto it = m_attrChanged.cbegin(); it != m_attrChanged.cend(); ++it) {
        if (!AttrField(it.key()) || !m_attrFields.contains(it.key()))
            continue;
        const std::unique_ptr<TStringList> masters =
            SplitText(m_attrFields.value(it.key())->AttrOptions()->UpdateTable()->MasterField(), u';');
        for (int i = 0; i < masters->Count(); ++i) {
            const QString m = masters->Get(i).trimmed();
            // A master field ID becomes "ID as f_ID". Attributes that share a master field add it
            // once, ignoring case, since the same alias must not appear twice in the select list.
            const QString col = m + QStringLiteral(" as ") + QStringLiteral("f_") + StripPunctuation(m);
            if (!std::any_of(keys.cbegin(), keys.cend(), [&](const QString &k) { return k.compare(col, Qt::CaseInsensitive) == 0; }))
                keys << col;
        }
    }
    // A key and detail column count mismatch would write a wrong row: stop before anything is written.
    for (auto it = m_attrChanged.cbegin(); it != m_attrChanged.cend(); ++it) {
        if (!m_attrFields.contains(it.key()))
            continue;
        const TUpdateTable *ut = m_attrFields.value(it.key())->AttrOptions()->UpdateTable();
        if (SplitText(ut->MasterField(), u';')->Count() != SplitText(ut->DetailField(), u';')->Count()) {
            TaskMessageBox(Nu("Ошибка в функции TUpdateTable::UpdateValue\nРазное кол-во полей в MasterField и DetailField"),
                           Nu("Внимание"), TBoxIcon::Error, TBoxButtons::Ok);
            throw EAbort();
        }
    }
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QString keyList;
    // Each column brings its own leading comma, so the list can follow existing columns and is
    // simply empty when there are no keys.
    for (const QString &k : keys)
        keyList += QStringLiteral(", ") + k;
    // Starts from the kept text, because the current SQL may contain spliced attribute columns and
    // a replaced order.
    const QString inner =
        AttrRowQueryText(m_keptSql, keyList, s->Engine() == TDbEngine::SQLite && FindField(QStringLiteral("ROWID")));
    // the data set's own variables first, then the identity of the posted row, all bound
    TDbQuery rowQuery(s, inner);
    // Has to run while the query still holds the inner text: it looks up every variable it finds
    // there, and the KV_ names of the identity condition would be reported as missing from this
    // data set.
    if (!CopyVariablesTo(&rowQuery))
        throw EAbort();
    QString condition;
    const QString rowId = RowId();
    if (!IdentityCondition(condition, rowQuery))
        throw Exception(Nu("Нельзя произвести сохранение атрибутных данных: у записи нет идентификатора строки"));
    rowQuery.SetSQL(QStringLiteral("select * from (%1) kv_q where %2").arg(inner, condition));
    rowQuery.Execute();
    // A row that cannot be found again, for instance because the edit moved it out of the query's
    // own conditions, is reported without an exception. DoAfterPost then carries on and commits
    // the row without its attribute values.
    if (rowQuery.Eof()) {
        Message(Nu("Нельзя произвести сохранение атрибутных данных, т.к. по rowid = '%1' не найдено не одной записи")
                    .arg(rowId),
                tmkError, QString());
        return;
    }
    for (auto it = m_attrChanged.cbegin(); it != m_attrChanged.cend(); ++it) {
        if (!AttrField(it.key()) || !m_attrFields.contains(it.key()))
            continue;
        TTaskField *d = m_attrFields.value(it.key());
        // Every attribute reads its keys from the same current row of rowQuery, so the cursor must
        // not be moved inside this loop.
        d->AttrOptions()->UpdateTable()->UpdateValue(&rowQuery, d->FieldType(), s, it.value());
    }
}

void TTaskDataSet::DoAfterPost()
{
    TBaseOracleDataSet::DoAfterPost();
    if (!m_attrChanged.isEmpty()) {
        // Done before the test of CommitOnPost() below, which must see the configured setting and
        // not the temporary false.
        RestoreCommitOnPost();
        TDbSession *s = WorkSession();
        try {
            SaveAttrValues();
            if (CommitOnPost())
                s->Commit();
            // Reads the row back, so that it shows the attribute values as they were stored.
            RefreshRecord();
        } catch (const std::exception &e) {
            // This path returns early and skips the clearing further down, so the list is emptied
            // here. The rollback also undoes the post of the row, as its commit was held back;
            // totals are not recalculated and etAfterPost does not fire.
            m_attrChanged.clear();
            if (!dynamic_cast<const EAbort *>(&e))
                Message(QString::fromUtf8(e.what()), tmkError, QString());
            // only this data set's session: other sessions keep their pending work
            s->Rollback();
            try {
                // Brings the shown row back to what the database holds. If that fails as well, the
                // failure is dropped, as the first error has been dealt with already.
                RefreshRecord();
            } catch (const std::exception &) {
            }
            return;
        }
        m_attrChanged.clear();
    }
    m_totals.Recalc();
    Fire(etAfterPost);
}

void TTaskDataSet::DoBeforeDelete()
{
    FireCancellable(etBeforeDelete);
    TBaseOracleDataSet::DoBeforeDelete();
}

void TTaskDataSet::DoAfterDelete()
{
    TBaseOracleDataSet::DoAfterDelete();
    m_totals.Recalc();
    Fire(etAfterDelete);
}

void TTaskDataSet::DoBeforeCancel()
{
    TBaseOracleDataSet::DoBeforeCancel();
    FireCancellable(etBeforeCancel);
}

void TTaskDataSet::DoAfterCancel()
{
    // Cancelling is the other way out of an edit whose post failed, so the commit setting comes
    // back here as well.
    RestoreCommitOnPost();
    TBaseOracleDataSet::DoAfterCancel();
    Fire(etAfterCancel);
}

void TTaskDataSet::DoAfterRefresh()
{
    TBaseOracleDataSet::DoAfterRefresh();
    if (m_localAggregation)
        m_totals.CalcLocal();
}

void TTaskDataSet::DoBeforeReQuery()
{
    TBaseOracleDataSet::DoBeforeReQuery();
    // a detail following its master, or a refresh, reads with what the filters show now, not what they
    // showed at the open
    if (m_onBindValues)
        m_onBindValues(this);
}

void TTaskDataSet::DoAfterReQuery()
{
    TBaseOracleDataSet::DoAfterReQuery();
    if (m_localAggregation)
        m_totals.CalcLocal();
}

void TTaskDataSet::DoAfterQuery()
{
    TBaseOracleDataSet::DoAfterQuery();
    if (!m_localAggregation)
        m_totals.CalcOnServer();
}

void TTaskDataSet::DoFreeRecords()
{
    TBaseOracleDataSet::DoFreeRecords();
    // The totals describe the fetched records and are dropped together with them.
    m_totals.Reset();
}

// ---- commands ---------------------------------------------------------------------------------------

void TTaskDataSet::CallFunction(const QString &fn, bool &cancel)
{
    // Open is the one command accepted on a closed data set, and it does nothing on an open one.
    // The opening itself is done by the m_onOpen closure; without it the command has no effect.
    if (fn == QLatin1String("Open")) {
        if (!Active() && m_onOpen)
            m_onOpen(this);
        return;
    }
    // Everything below needs an open data set and is otherwise ignored, ReOpen included. Of these
    // commands only Loop sets cancel; a cancelled event in the others leaves as EAbort.
    if (!Active())
        return;
    if (fn == QLatin1String("Close"))
        Close();
    else if (fn == QLatin1String("ReOpen")) {
        // Nothing is closed here, so the closure must be able to deal with a data set that is
        // still open.
        if (m_onOpen)
            m_onOpen(this);
    } else if (fn == QLatin1String("Insert"))
        Insert();
    else if (fn == QLatin1String("Append"))
        Append();
    else if (fn == QLatin1String("Edit"))
        Edit();
    else if (fn == QLatin1String("Post")) {
        if (State() == dsEdit || State() == dsInsert)
            Post();
    } else if (fn == QLatin1String("Delete")) {
        // Enter keeps the record
        if (TaskMessageBox(Nu("Удалить"), Nu("Внимание"), TBoxIcon::Question, TBoxButtons::YesNo, mrNo) == mrYes)
            Delete();
    } else if (fn == QLatin1String("Cancel"))
        Cancel();
    else if (fn == QLatin1String("Refresh"))
        Refresh();
    else if (fn == QLatin1String("First"))
        First();
    else if (fn == QLatin1String("Prior"))
        Prior();
    else if (fn == QLatin1String("Next"))
        Next();
    else if (fn == QLatin1String("Last"))
        Last();
    else if (fn == QLatin1String("Loop"))
        RunLoop(cancel);
    else if (fn == QLatin1String("RefreshRecord"))
        RefreshRecord();
}

// Runs etLoopRow for the rows. Only a cancel of etBeforeLoop reaches the caller; a cancel on a row
// just ends the loop and suppresses etAfterLoop. With no rows, etBeforeLoop and etAfterLoop still
// fire.
void TTaskDataSet::RunLoop(bool &cancel)
{
    if (Fire(etBeforeLoop)) {
        cancel = true;
        return;
    }
    bool stopped = false;
    {
        // The braces destroy the guard before etAfterLoop fires. There is no First() here, so the
        // loop starts wherever the guard leaves the cursor.
        TDBForEach loop(this);
        for (; !Eof(); Next())
            if (Fire(etLoopRow)) {
                stopped = true;
                break;
            }
    }
    if (!stopped)
        Fire(etAfterLoop);
}

// Answers for the names in ActionMarkers. Any other name gives false, even if CallFunction can run
// it, as with First or Loop, so this is no general test of whether a command exists.
bool TTaskDataSet::IsFunctionEnabled(const QString &fn) const
{
    const bool browseModifiable = State() == dsBrowse && CanModify();
    if (fn == QLatin1String("Insert") || fn == QLatin1String("Append"))
        return browseModifiable;
    if (fn == QLatin1String("Post") || fn == QLatin1String("Cancel"))
        return State() == dsEdit || State() == dsInsert;
    if (fn == QLatin1String("Delete"))
        return browseModifiable && !IsEmpty();
    if (fn == QLatin1String("Refresh") || fn == QLatin1String("Legend"))
        return Active();
    if (fn == QLatin1String("Export"))
        return Active() && FieldCount() > 0 && !IsEmpty();
    if (fn == QLatin1String("FieldsService"))
        return Active() && FieldCount() > 0;
    return false;
}

// Lists the field definitions of the task, not the live fields, so it also works while the data
// set is closed. Disabled ones are included and carry their flag.
QList<TTaskMember> TTaskDataSet::BindMembers() const
{
    QList<TTaskMember> out;
    const TTaskFields *fields = BaseFields();
    for (int i = 0; i < fields->Count(); ++i) {
        const TTaskField *f = fields->GetItem(i);
        out.append({f->FieldName(), f->DisplayLabel(), int(f->FieldType()), f->GetImageIndex(), f->Disable()});
    }
    return out;
}

// The meaning depends on the state: while browsing, the value selects a row; otherwise it is
// written into the field. A missing value is ignored in the first case and clears the field in the
// second.
void TTaskDataSet::SetFieldValue(const QString &fieldName, const QVariant &value)
{
    if (State() == dsBrowse) {
        if (VarIsMissing(value))
            return;
        TMDisableControls guard(this);
        // Refreshed first, so that a row added since the last read can be found. If it is still
        // not there, the cursor goes to the first row.
        Refresh();
        if (!LocateValue(this, fieldName, value) && !IsEmpty())
            First();
        return;
    }
    TField *f = FindField(fieldName);
    if (!f)
        return;
    if (VarIsMissing(value)) {
        f->Clear();
        // The display field holds its own copy of the text and would go on showing the old one
        // after the key is cleared.
        TField *display = GetLookupField(f);
        if (display && display != f)
            display->Clear();
        return;
    }
    f->SetAsVariant(value);
    UpdateLookupText(f);
}

// Copies the text for a key from the lookup list: for the key 7 and a display field NAME, it takes
// NAME from the list row whose ID is 7. Only internally calculated fields with a lookup list are
// handled; others are left alone.
void TTaskDataSet::UpdateLookupText(TField *field)
{
    if (!field || field->FieldKind() != fkInternalCalc)
        return;
    TField *display = GetLookupField(field);
    if (!display || !display->LookupDataSet())
        return;
    display->SetAsVariant(display->LookupDataSet()->Lookup(QStringLiteral("ID"), field->AsVariant(), display->FieldName()));
}

// Only lifts the read-only flag and never sets it. The key must be a separate field, and both the
// lookup and the data set must allow changes.
void TTaskDataSet::AllowLookupKeyEditing(TField *key, TField *lookup)
{
    if (key && lookup && key != lookup && !lookup->ReadOnly() && CanModify())
        key->SetReadOnly(false);
}

void TTaskDataSet::FieldChanged(TField *field)
{
    TTaskField *d = BaseFields()->FindByName(field->FieldName());
    if (!d)
        return;
    // The sink is tested on every round, so without one nothing runs, and a handler that removes
    // it ends the loop.
    for (int i = 0; i < d->Events()->Count() && m_sink; ++i) {
        TTaskEvent *e = d->Events()->GetItem(i);
        if (e->Type() != etChange)
            continue;
        bool cancel = false;
        QString function = e->Function();
        m_sink(d, e->ObjectID(), cancel, function);
        // A cancel skips the remaining change events of the field; the new value itself is not
        // taken back here.
        if (cancel)
            break;
    }
}

// With a field, refreshes that list alone. Without one, refills all lists in full, whatever the
// second argument says, and remembers it in m_lookupsFull so that repeated calls cost nothing
// until a single list is refreshed again.
void TTaskDataSet::RefreshLookupLists(TField *field, bool full)
{
    if (!Active())
        return;
    if (field) {
        m_lookupsFull = false;
        RefreshLookupList(field, full);
        return;
    }
    if (m_lookupsFull)
        return;
    for (TField *f : FieldList())
        RefreshLookupList(f, true);
    m_lookupsFull = true;
}

void TTaskDataSet::RefreshLookupList(TField *field, bool full)
{
    if (!field || field->Tag() == 100)
        return;
    auto *lookup = qobject_cast<TBaseLookupDataSet *>(field->LookupDataSet());
    if (!lookup)
        return;
    const std::unique_ptr<TStringList> vars = GetSQLVariables(lookup->SQL(), SqlEngineOf(lookup->Session()), false);
    if (vars->Count() > 0) {
        TDataSet *source = this;
        // An empty data set has no row to take values from, so the master's current row is used,
        // with variable names translated through the field lists: with detail field DEPT and
        // master field ID, the variable DEPT reads the master's ID.
        const bool fromMaster = IsEmpty() && Master();
        if (fromMaster)
            source = Master();
        lookup->Close();
        const QStringList details = SplitFieldList(DetailFields());
        const QStringList masters = SplitFieldList(MasterFields());
        for (int i = 0; i < vars->Count(); ++i) {
            QString name = vars->Get(i);
            if (fromMaster) {
                const int pos = details.indexOf(name.toUpper());
                if (pos >= 0 && pos < masters.size())
                    name = masters[pos];
            }
            TField *src = source->FindField(name);
            // A variable without a matching field is passed over and keeps whatever the lookup
            // already has for it.
            if (!src)
                continue;
            // A full list binds null in place of the row's value, so the lookup's own query has to
            // treat null as "no restriction" for all entries to appear.
            if (full || src->IsNull()) {
                lookup->DeclareVariable(vars->Get(i), otString);
                lookup->SetVariable(vars->Get(i), DbNull());
            } else {
                lookup->DeclareVariable(vars->Get(i), OracleTypeOfField(src));
                lookup->SetVariable(vars->Get(i), src->AsVariant());
            }
        }
        lookup->Open();
        return;
    }
    const TLookupFieldInfo info = GetLookupInfo(field, true);
    // The text is built from SQLText() every time and not from SQL(), which may still be the
    // restricted form set by an earlier call.
    if (info.LookupKind == 1 || info.LookupKind == 2) {
        lookup->Close();
        // the restricted list hides obsolete entries; the base query itself is the lookup's own
        lookup->SetSQL(full ? lookup->SQLText() : QStringLiteral("select * from (%1) kv_l where old = 0").arg(lookup->SQLText()));
        lookup->Open();
    } else {
        lookup->Refresh();
    }
}

void TTaskDataSet::BeforeDestruction()
{
    TBaseOracleDataSet::BeforeDestruction();
    // Saved here and not in the destructor, while the data set is still a complete object.
    m_fieldBuilder.SaveLayout();
}

QList<ITaskHandlers::TBound> TTaskDataSet::BoundProperties() const
{
    // a data set keeps the program's session until the wiring gives it the task session its ID names
    return {BoundOf("SessionID", m_sessionId, qobject_cast<TTaskSession *>(Session()))};
}

} // namespace kv
