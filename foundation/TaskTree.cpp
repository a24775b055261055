/*
 * Loads the navigator's tree of kv.list rows for one user and edits single rows of it and of a few
 * related tables: adding nodes, swapping sort numbers, reading, writing and deleting. Table and
 * column names cannot be bound as variables, so the helpers that take them as text look them up in
 * kAllowedTables and put the listed spelling into the statement, while values are bound. New nodes
 * go through TTreeNodeInserter, which reuses its statements and, when no tag number is given,
 * picks one under a program lock held by the session's transaction. TTreeSortNumbers follows in
 * memory which sort numbers are taken below rows just made, by the same rule that the insert
 * statement applies in the database.
 */
#include "foundation/TaskTree.h"

#include "foundation/Host.h"
#include "foundation/OracleQuery.h"
#include "foundation/RowLocks.h"
#include "foundation/TaskScripts.h"
#include "platform/core/SysUtils.h"
#include "platform/db/DbDriver.h"
#include "platform/db/DbSession.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <memory>
#include <vector>

namespace kv {
namespace {

// An empty or blank id becomes 0, which the tree code reads as "no parent": the insert turns 0
// into a null fk_id, and NextTreeSortNum takes it as the top level.
qint64 IdOf(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? 0 : StrToInt64(t);
}

[[noreturn]] void NotAllowed(const QString &what)
{
    throw EDbError(903, QStringLiteral("Name not allowed in a tree statement: %1").arg(what));
}

// Gives back the spelling from kAllowedTables rather than the caller's text, so only listed names
// are ever joined into a statement; any other name raises.
QString RequireTable(const QString &table)
{
    const QString t = AllowedTreeTable(table);
    if (t.isEmpty())
        NotAllowed(table);
    return t;
}

// The same rule for a column, checked against the columns of its own table: "sort_num" passes for
// kv.list and raises for kv.cons.
QString RequireColumn(const QString &table, const QString &column)
{
    const QString c = AllowedTreeColumn(table, column);
    if (c.isEmpty())
        NotAllowed(column);
    return c;
}

// "and fk_id = 12 and nvl(fk_id,0) = 0 and fk_id is null" -> " and fk_id = :C1 and
// coalesce(fk_id, 0) = :C2 and fk_id is null" and the numbers, in order. Only allowed columns, these
// clause forms and "<>" pass; every number is bound.
QString ParseCondition(const QString &table, const QString &condition, std::vector<qint64> &values)
{
    // Groups: 1 the column inside nvl or coalesce, 2 a bare column, 3 the operator, 4 the number,
    // 5 the null test. Eighteen digits at most keep the number within qint64, and the look-ahead
    // refuses a longer number or a decimal such as 1.5 instead of matching its first digits.
    static const QRegularExpression clause(
        QStringLiteral("^\\s*and\\s+(?:(?:nvl|coalesce)\\s*\\(\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*,\\s*0\\s*\\)|"
                       "([A-Za-z_][A-Za-z0-9_]*))\\s*(?:(=|<>|!=)\\s*([-+]?\\d{1,18})(?![\\d.])|"
                       "(is\\s+not\\s+null|is\\s+null)\\b)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    QString rest = condition;
    // The pattern is anchored, so clauses are eaten strictly from the front until nothing but
    // blanks is left. Text between or after clauses makes the next match fail, and the whole
    // condition is refused rather than partly used.
    while (!rest.trimmed().isEmpty()) {
        const auto m = clause.match(rest);
        if (!m.hasMatch())
            NotAllowed(condition);
        const bool nvl = m.capturedLength(1) > 0;
        const QString column = RequireColumn(table, nvl ? m.captured(1) : m.captured(2));
        const QString subject = nvl ? QStringLiteral("coalesce(%1, 0)").arg(column) : column;
        if (m.capturedLength(5) > 0) {
            const bool notNull = m.captured(5).contains(QLatin1String("not"), Qt::CaseInsensitive);
            out += QStringLiteral(" and %1 %2").arg(subject, notNull ? QStringLiteral("is not null") : QStringLiteral("is null"));
        } else {
            values.push_back(m.captured(4).toLongLong());
            const QString op = m.captured(3) == QLatin1String("=") ? QStringLiteral("=") : QStringLiteral("<>");
            // The size is taken after the push, so the first number becomes :C1; BindCondition
            // counts the same way. The leading space lets the result be joined straight onto a
            // preceding variable name, as SwapSortNum does after :V.
            out += QStringLiteral(" and %1 %2 :C%3").arg(subject, op).arg(values.size());
        }
        rest = rest.mid(m.capturedLength());
    }
    return out;
}

// The values must come from the ParseCondition call that made the statement's text: the i-th one,
// counted from 1, is bound to :Ci.
void BindCondition(TOQuery &q, const std::vector<qint64> &values)
{
    for (size_t i = 0; i < values.size(); ++i)
        q.DeclareAndSet(QStringLiteral("C%1").arg(i + 1), otInteger, values[i]);
}

} // namespace

namespace {

// The kv tables whose rows the tree helpers rename, delete and reorder (the navigator's and the
// designer's trees, the dictionaries and constants of the task-list editor), with their columns.
struct AllowedTable {
    const char *Name;
    // The list is just a view of an array. Those arrays live as long as kAllowedTables because it
    // is a static aggregate; an AllowedTable built as a temporary would leave its columns
    // dangling.
    std::initializer_list<const char *> Columns;
};
// Column names here must be in lower case: AllowedTreeColumn lowers the caller's name and then
// compares exactly. A helper given a table or column that is not listed raises before its
// statement runs.
const AllowedTable kAllowedTables[] = {
    {"kv.list", {"id", "fk_id", "tag_id", "ftype", "name", "sort_num", "hide", "icon_index"}},
    {"kv.dics", {"id", "dic", "fk_id", "is_grp", "name", "old"}},
    {"kv.cons", {"id", "grp_id", "name", "old"}},
    {"kv.script", {"id", "list_id", "date_history"}},
    {"kv.file_header", {"id", "file_name", "version"}},
};

const AllowedTable *FindAllowedTable(const QString &table)
{
    const QString t = table.trimmed();
    for (const AllowedTable &a : kAllowedTables)
        if (t.compare(QLatin1String(a.Name), Qt::CaseInsensitive) == 0)
            return &a;
    return nullptr;
}

} // namespace

// An empty result means "not allowed"; otherwise the listed spelling comes back, so " KV.List "
// gives "kv.list".
QString AllowedTreeTable(const QString &table)
{
    const AllowedTable *a = FindAllowedTable(table);
    return a ? QString::fromLatin1(a->Name) : QString();
}

// Trims and lowers the name before comparing; empty when either the table or the column is not
// listed.
QString AllowedTreeColumn(const QString &table, const QString &column)
{
    const AllowedTable *a = FindAllowedTable(table);
    if (!a)
        return QString();
    const QString c = column.trimmed().toLower();
    for (const char *allowed : a->Columns)
        if (c == QLatin1String(allowed))
            return c;
    return QString();
}

namespace {

// The children of :FK_ID (top: the top-level rows) by the index on (fk_id, sort_num): a coalesce
// around fk_id would read the whole tree per row.
QString Siblings(bool top) { return top ? QStringLiteral("s.fk_id is null") : QStringLiteral("s.fk_id = :FK_ID"); }

// One past the largest number among the siblings. Without siblings max is null and coalesce makes
// it 0, so the first child gets 1. The text names :FK_ID only below a parent.
QString NextSortNumSql(bool top)
{
    return QStringLiteral("(select coalesce(max(s.sort_num), 0) + 1 from kv.list s where %1)").arg(Siblings(top));
}

} // namespace

// The number is read, not reserved. :FK_ID is declared only when there is a parent, because the
// top-level statement has no such variable.
QString NextTreeSortNum(const QString &parentId, TDbSession *session)
{
    const bool top = IdOf(parentId) == 0;
    TOQuery q(QStringLiteral("select %1 from kv.dual").arg(NextSortNumSql(top)), session);
    if (!top)
        q.DeclareAndSet(QStringLiteral("FK_ID"), otInteger, IdOf(parentId));
    q.GetQuery()->Execute();
    return QString::number(q.GetQuery()->FieldAsInteger(0));
}

namespace {
// The numbers of a domain's nodes (0: the domains' own) taken by this session's transaction alone.
void LockTreeNumbers(TDbSession *session, int domainTagId)
{
    // This query runs nothing; it is made to ask which session it would use, and that one must
    // exist before the lock can be taken.
    TOQuery q(QString(), session);
    TDbSession *s = q.GetSession();
    if (!s)
        throw EDbError(3114, QStringLiteral("Not connected to the database"));
    // The lock's name carries the domain, "nodes:12" for domain 12 and "nodes:0" for the domains'
    // own numbers, so designers working in different domains do not wait for each other.
    TakeProgramLock(*s, QStringLiteral("nodes:%1").arg(domainTagId),
                    QStringLiteral("Другой дизайнер сейчас создаёт узлы этой области: повторите, когда он "
                                   "сохранит или отменит свою работу"));
}
} // namespace

namespace {

// The number a new node takes when none is given (see InsertTreeNode).
int ChooseTreeTag(int ftype, TDbSession *session, int domainTagId, bool designMode)
{
    // The lock comes before the maximum is read: two sessions reading first would both see, say,
    // 41 and both choose 42.
    LockTreeNumbers(session, ftype == 1 ? 0 : domainTagId);
    // Domains made outside design mode are numbered above 9999: the first gets 10000, and with
    // 10004 present the next gets 10005. In all other cases the numbers start at 1.
    const int base = ftype == 1 && !designMode ? 9999 : 0;
    QString sql;
    if (ftype == 1) {
        sql = QStringLiteral("select coalesce(max(l.tag_id), :TAG_ID) + 1 from kv.list l\n"
                             "where l.tag_id > :TAG_ID and l.ftype = 1");
    } else {
        // the folders and tasks below the domain
        sql = QStringLiteral("with recursive sub(id) as (\n"
                             "  select d.id from kv.list d where d.ftype = 1 and d.tag_id = :DOMAIN_TAG_ID\n"
                             "  union\n"
                             "  select c.id from kv.list c join sub s on c.fk_id = s.id)\n"
                             "select coalesce(max(l.tag_id), :TAG_ID) + 1 from kv.list l\n"
                             "where l.tag_id > :TAG_ID\n"
                             "and l.ftype <> 1 and l.id in (select id from sub)");
    }
    // In the statement for folders and tasks, "union" rather than "union all" drops ids already
    // found, which ends the recursion even if the parent links run in a circle. Nested domains are
    // walked through, but their own numbers do not count towards the maximum.
    TOQuery q(sql, session);
    q.DeclareAndSet(QStringLiteral("TAG_ID"), otInteger, base);
    if (ftype != 1)
        q.DeclareAndSet(QStringLiteral("DOMAIN_TAG_ID"), otInteger, domainTagId);
    q.GetQuery()->Execute();
    return int(q.GetQuery()->FieldAsInteger(0));
}

// The variables of the insert, in the order they are declared and set.
enum TInsertVariable { ivFkId, ivTagId, ivName, ivFType, ivSortNum, ivIcon, ivHide };

} // namespace

// Only the session is kept here. Each insert statement is made at its first use and kept for later
// rows, so one inserter for many rows spares making the statement again.
TTreeNodeInserter::TTreeNodeInserter(TDbSession *session) : m_session(session) {}

QString TTreeNodeInserter::ReturningId() const
{
    // SQLite keeps a returning clause's rows in a temporary result on every insert: the connection's last
    // row ID says the same for nothing
    qint64 id;
    // The call is a probe: its answer tells whether this connection reports row ids, and the id
    // itself is dropped. Run relies on the outcome, reading :ID if the clause was added and asking
    // the connection otherwise.
    const TDbConnection *c = m_session && m_session->Connected() ? m_session->Connection() : nullptr;
    return c && c->LastInsertRowId(&id) ? QString() : QStringLiteral(" returning id into :ID");
}

TTreeNodeInserter::~TTreeNodeInserter() = default;

QString TTreeNodeInserter::Insert(const QString &name, int ftype, const QString &parentId, int tagId, int domainTagId,
                                  bool designMode, int sortNum, int iconIndex, bool hide)
{
    return QString::number(InsertRow(name, ftype, IdOf(parentId), tagId, domainTagId, designMode, sortNum, iconIndex, hide));
}

QString TTreeNodeInserter::InsertNumbered(const QString &name, int ftype, const QString &parentId, int tagId,
                                          int domainTagId, bool designMode, int sortNum, int iconIndex, bool hide)
{
    return QString::number(
        InsertNumberedRow(name, ftype, IdOf(parentId), tagId, domainTagId, designMode, sortNum, iconIndex, hide));
}

// The wanted sort number is used when it is above 0 and no sibling has it; otherwise the row goes
// to the end. With siblings 1, 2 and 5, asking for 3 gives 3, while asking for 2 or 0 gives 6.
qint64 TTreeNodeInserter::InsertRow(const QString &name, int ftype, qint64 parentId, int tagId, int domainTagId,
                                    bool designMode, int sortNum, int iconIndex, bool hide)
{
    // the sort number found in the insert itself: one statement per row
    const bool top = parentId == 0;
    // Top-level rows need a statement of their own, because their siblings are found by "fk_id is
    // null" and not by a value. Slot 0 serves rows with a parent, slot 1 the top level, and slot 2
    // belongs to InsertNumberedRow.
    std::unique_ptr<TOQuery> &insert = m_insert[top ? 1 : 0];
    if (!insert)
        insert = std::make_unique<TOQuery>(
            QStringLiteral("insert into kv.list (fk_id, tag_id, name, ftype, icon_index, hide, sort_num)\n"
                           "values (case when :FK_ID = 0 then null else :FK_ID end, :TAG_ID, :NAME, :FTYPE, :ICON, "
                           ":HIDE,\ncase when :SORT_NUM > 0 and not exists (select 1 from kv.list s where %1 and "
                           "s.sort_num = :SORT_NUM)\nthen :SORT_NUM else %2 end)%3")
                .arg(Siblings(top), NextSortNumSql(top), ReturningId()),
            m_session);
    return Run(*insert, name, ftype, parentId, tagId, domainTagId, designMode, sortNum, iconIndex, hide);
}

// Stores the sort number as given, without looking at the siblings, so the caller answers for its
// being free; TTreeSortNumbers::Take hands out such numbers for parents it knows.
qint64 TTreeNodeInserter::InsertNumberedRow(const QString &name, int ftype, qint64 parentId, int tagId,
                                            int domainTagId, bool designMode, int sortNum, int iconIndex, bool hide)
{
    std::unique_ptr<TOQuery> &insert = m_insert[2];
    if (!insert)
        insert = std::make_unique<TOQuery>(
            QStringLiteral("insert into kv.list (fk_id, tag_id, name, ftype, icon_index, hide, sort_num)\n"
                           "values (case when :FK_ID = 0 then null else :FK_ID end, :TAG_ID, :NAME, :FTYPE, :ICON, "
                           ":HIDE, :SORT_NUM)%1")
                .arg(ReturningId()),
            m_session);
    return Run(*insert, name, ftype, parentId, tagId, domainTagId, designMode, sortNum, iconIndex, hide);
}

qint64 TTreeNodeInserter::Run(TOQuery &insert, const QString &name, int ftype, qint64 parentId, int tagId,
                              int domainTagId, bool designMode, int sortNum, int iconIndex, bool hide)
{
    // A tag number of 0 means "choose one", which also takes the program lock for the rest of the
    // transaction. A given number is used unchecked and takes no lock.
    if (tagId == 0)
        tagId = ChooseTreeTag(ftype, m_session, domainTagId, designMode);
    TDbQuery &q = *insert.GetQuery();
    // No variables yet means the statement's first run. They are declared once, and later rows
    // merely set new values.
    if (q.VariableCount() == 0) {
        // This order must match TInsertVariable, since the values below are set by position. A new
        // variable has to be added to both, and ivHide must stay the last of the enum or the loop
        // and the count check after Execute go wrong.
        static const char *const names[] = {"FK_ID", "TAG_ID", "NAME", "FTYPE", "SORT_NUM", "ICON", "HIDE"};
        for (int v = ivFkId; v <= ivHide; ++v)
            q.DeclareVariable(QLatin1String(names[v]), v == ivName ? otString : otInteger);
        // The text ends with ":ID" exactly when ReturningId added its clause; ID then becomes the
        // eighth variable, after the seven of the enum.
        if (q.SQL().endsWith(QLatin1String(":ID")))
            q.DeclareVariable(QStringLiteral("ID"), otInteger);
    }
    q.SetVariable(ivFkId, parentId);
    q.SetVariable(ivTagId, tagId);
    q.SetVariable(ivName, name);
    q.SetVariable(ivFType, ftype);
    q.SetVariable(ivSortNum, sortNum);
    q.SetVariable(ivIcon, iconIndex);
    q.SetVariable(ivHide, hide ? 1 : 0);
    q.Execute();
    // More variables than the enum holds means that ID was declared and the statement itself
    // returned the new id.
    if (q.VariableCount() > ivHide + 1)
        return q.GetVariableAsInteger(QStringLiteral("ID"));
    // The connection remembers just its last insert, so it has to be asked right after Execute,
    // before another row is inserted on it.
    qint64 id = 0;
    m_session->Connection()->LastInsertRowId(&id);
    return id;
}

// Notes a row just made, whose children are therefore all still to come. Consecutive ids share a
// run: after 10, 11, 12 and 20 the runs are 10-12 with children from slot 0, and 20-20 from slot
// 3. Just the last run ever grows, which keeps the runs in ascending order and each run's slots
// side by side in m_children.
void TTreeSortNumbers::Made(qint64 id)
{
    if (m_madeRuns.empty() || id > m_madeRuns.back().Last + 1) {
        m_madeRuns.push_back({id, id, m_children.size()});
        m_children.emplace_back();
    } else if (id == m_madeRuns.back().Last + 1) {
        m_madeRuns.back().Last = id;
        m_children.emplace_back();
    } else if (id < m_madeRuns.back().First) {
        // An id below the last run's start cannot join the runs without breaking their order, so
        // it is kept apart, and its children are counted in m_childrenApart.
        m_madeApart.insert(id);
    }
    // (an ID inside the last run is known already)
}

// Binary search: the run just before the first one that starts past the id is the only one that
// can hold it. This depends on the ascending order kept by Made. The pointer goes into m_madeRuns,
// so do not keep it across a call of Made.
const TTreeSortNumbers::TRun *TTreeSortNumbers::RunOf(qint64 id) const
{
    auto after = std::upper_bound(m_madeRuns.begin(), m_madeRuns.end(), id,
                                  [](qint64 v, const TRun &run) { return v < run.First; });
    if (after != m_madeRuns.begin() && id <= std::prev(after)->Last)
        return &*std::prev(after);
    return nullptr;
}

// To be asked before Take. For a parent that was not reported to Made, Take starts from an empty
// list and knows nothing of children already stored in the database.
bool TTreeSortNumbers::Knows(qint64 parentId) const
{
    return RunOf(parentId) || m_madeApart.contains(parentId);
}

// Gives the number to store and marks it taken. With 3 and 4 taken, asking for 1 gives 1, asking
// for 3 gives 5, then asking for 0 gives 6 and asking for 9 gives 9.
int TTreeSortNumbers::Take(qint64 parentId, int sortNum)
{
    // made with no children taken when it is the first child
    const TRun *run = RunOf(parentId);
    // A run's children are found by position: for parent 12 in the run 10-12 with At 0 it is slot
    // 2. Other parents get an entry of their own at first use.
    TChildren &c = run ? m_children[run->At + size_t(parentId - run->First)] : m_childrenApart[parentId];
    QVarLengthArray<int, 2> &taken = c.Taken;
    // the common case: a number past every sibling's, or none asked for
    if (sortNum > c.Largest) {
        taken.push_back(sortNum);
        c.Largest = sortNum;
        return sortNum;
    }
    // The search needs the numbers sorted. They stay so because a number is either inserted at the
    // place found here or appended when it is larger than all the others.
    auto at = std::lower_bound(taken.begin(), taken.end(), sortNum);
    if (sortNum > 0 && (at == taken.end() || *at != sortNum)) {
        taken.insert(at, sortNum);
        return sortNum;
    }
    taken.push_back(++c.Largest);
    return c.Largest;
}

// Makes an inserter for a single row and drops it with its statement; for many rows, keep one
// TTreeNodeInserter instead.
QString InsertTreeNode(const QString &name, int ftype, const QString &parentId, TDbSession *session, int tagId,
                       int domainTagId, bool designMode, int sortNum, int iconIndex, bool hide)
{
    return TTreeNodeInserter(session).Insert(name, ftype, parentId, tagId, domainTagId, designMode, sortNum, iconIndex,
                                             hide);
}

// Adds a task under the same parent as the given one, with its text, and returns the new id.
// designMode is merely passed on: it affects the numbering of domains, not of tasks.
QString InsertTaskBeside(const QString &taskId, const QString &name, const QString &text, TDbSession *session,
                         bool designMode)
{
    // the task's parent, and the number of the domain above it
    QString parent;
    int domainTag = 0;
    QString id = taskId;
    // Climbs from the task to the nearest domain row above it; the first step also yields the
    // parent. The limit of 1000 steps ends the climb if the parent links run in a circle. When no
    // domain is found, its number stays 0.
    for (int guard = 0; guard < 1000 && !id.isEmpty(); ++guard) {
        TOQuery q(QStringLiteral("select fk_id, ftype, tag_id from kv.list where id = :ID"), session);
        q.DeclareAndSet(QStringLiteral("ID"), otInteger, IdOf(id));
        q.GetQuery()->Execute();
        if (q.GetQuery()->Eof())
            break;
        const QString up = q.GetQuery()->FieldIsNull(0) ? QString() : q.GetQuery()->FieldAsString(0);
        if (guard == 0)
            parent = up;
        if (q.GetQuery()->FieldAsInteger(1) == 1) {
            domainTag = int(q.GetQuery()->FieldAsInteger(2));
            break;
        }
        id = up;
    }
    // Tag number 0 has the inserter choose the next one within the domain just found. The row goes
    // in before the text, because the text is stored under the new row's id.
    const QString made = InsertTreeNode(name, 3, parent, session, 0, domainTag, designMode);
    InsertTaskScript(made, text, session);
    return made;
}

// Whatever the answer, anything other than Yes counts as a refusal.
bool ConfirmRowDelete(THost &host, const QString &name)
{
    return HostMessageBox(&host, QStringLiteral("Удалить <%1> ?").arg(name), QString(), TBoxIcon::Question,
                          TBoxButtons::YesNo, mrNo) == mrYes;
}

void DeleteTreeRow(THost &host, const QString &table, const QString &id)
{
    const QString t = RequireTable(table);
    TOQuery q(QStringLiteral("delete from %1 where id = :ID").arg(t), host.Session());
    q.DeclareAndSet(QStringLiteral("ID"), otInteger, IdOf(id));
    // a row another user holds (a child row he inserted and has not saved locks its parent) is waited
    // for within the lock time-out, not without end
    RunRowWrite(*q.GetQuery(), t, IdOf(id));
}

// The table is checked first, so that a name that is not allowed raises before the user is asked.
// False means that the user declined and nothing was deleted.
bool DeleteRowConfirmed(THost &host, const QString &name, const QString &table, const QString &id)
{
    RequireTable(table);
    if (!ConfirmRowDelete(host, name))
        return false;
    DeleteTreeRow(host, table, id);
    return true;
}

// A row that does not exist gives an empty string, so an empty result alone does not prove that
// the row is there.
QString ReadTreeRowText(TDbSession *session, const QString &table, const QString &column, const QString &id)
{
    const QString t = RequireTable(table);
    TOQuery q(QStringLiteral("select %1 from %2 where id = :ID").arg(RequireColumn(t, column), t), session);
    q.DeclareAndSet(QStringLiteral("ID"), otInteger, IdOf(id));
    q.GetQuery()->Execute();
    return q.GetQuery()->Eof() ? QString() : q.GetQuery()->FieldAsString(0);
}

// The variable is called NAME whichever column is written. The update goes through RunRowWrite,
// like the delete in DeleteTreeRow, so a row held by another user is waited for within the lock
// time-out.
void WriteTreeRowText(TDbSession *session, const QString &table, const QString &column, const QString &id,
                      const QString &value)
{
    const QString t = RequireTable(table);
    TOQuery q(QStringLiteral("update %1 set %2 = :NAME where id = :ID").arg(t, RequireColumn(t, column)), session);
    q.DeclareAndSet(QStringLiteral("NAME"), otString, value);
    q.DeclareAndSet(QStringLiteral("ID"), otInteger, IdOf(id));
    RunRowWrite(*q.GetQuery(), t, IdOf(id));
}

// Swaps the number `value` with the nearest one in the given direction: 1 looks for the next
// smaller, anything else for the next larger. Rows are addressed by their number and not by id, so
// the condition must narrow the table to a single list of siblings; otherwise rows elsewhere with
// the same numbers move too. False means there is no neighbour.
bool SwapSortNum(TDbSession *session, int value, const QString &table, const QString &column, const QString &condition,
                 int direction)
{
    const QString t = RequireTable(table);
    const QString c = RequireColumn(t, column);
    std::vector<qint64> values;
    const QString where = ParseCondition(t, condition, values);
    const bool up = direction == 1;

    TOQuery find(QStringLiteral("select coalesce(%1(%2), 0) from %3 where %2 %4 :V%5")
                     .arg(up ? QStringLiteral("max") : QStringLiteral("min"), c, t,
                          up ? QStringLiteral("<") : QStringLiteral(">"), where),
                session);
    find.DeclareAndSet(QStringLiteral("V"), otInteger, value);
    BindCondition(find, values);
    find.GetQuery()->Execute();
    // An aggregate without grouping returns one row even when nothing matches, so no Eof check is
    // needed. Its null becomes 0, which is why 0 means "no neighbour" and cannot serve as a sort
    // number here.
    const qint64 neighbour = find.GetQuery()->FieldAsInteger(0);
    if (neighbour == 0)
        return false;

    // through a temporary value, so that a unique key on the column never sees two equal values
    const std::pair<qint64, qint64> steps[] = {{-10, value}, {value, neighbour}, {neighbour, -10}};
    // For value 5 and neighbour 2 the steps are 5 to -10, 2 to 5, -10 to 2. The order matters, as
    // the last step finds its row by the -10 set in the first; all three belong in one
    // transaction.
    TOQuery update(QStringLiteral("update %1 set %2 = :TO where %2 = :FROM%3").arg(t, c, where), session);
    update.GetQuery()->DeclareVariable(QStringLiteral("TO"), otInteger);
    update.GetQuery()->DeclareVariable(QStringLiteral("FROM"), otInteger);
    BindCondition(update, values);
    for (const auto &[to, from] : steps) {
        update.GetQuery()->SetVariable(QStringLiteral("TO"), to);
        update.GetQuery()->SetVariable(QStringLiteral("FROM"), from);
        RunLockStatement(*update.GetQuery(),
                         QStringLiteral("Строки %1 сейчас держит другой пользователь: повторите, когда он сохранит или "
                                        "отменит свою работу").arg(t));
    }
    return true;
}

// Adds the rows this user may see to the map under rising keys. key is both input and output: it
// starts where the caller left it and ends at the next free one, so several loads can share a map.
void LoadTaskTree(const THost &host, TTreeTaskMap &map, int &key, const QString &startId, bool privilege,
                  const QString &excludeId, bool hide, bool icon)
{
    if (host.SchemaUserID() == 0)
        return;
    TDbSession *session = host.Session();
    // Every row in the navigator's order; domains, rights, hidden rows and subtrees are worked out here in
    // one walk over the tree (a query pairing each row with each row above it grows with the square of a
    // deep tree).
    TOQuery q(QStringLiteral(
                  "select l.id, l.fk_id, l.ftype, l.name, l.tag_id, l.sort_num, l.hide,\n"
                  "  case when :ICON = 1 and l.icon_index <> -1 then l.icon_index\n"
                  "       else case l.ftype when 1 then 228 when 2 then 19 when 3 then 211 end end as icon\n"
                  "from kv.list l\n"
                  "order by (select s.sort_num from kv.list s where s.id = l.fk_id) nulls first, l.sort_num, l.id"),
              session);
    q.DeclareAndSet(QStringLiteral("ICON"), otInteger, icon ? 1 : 0);
    struct TRow {
        TTreeTask Task;
        qint64 Id = 0, Parent = 0;
        bool HasParent = false;
    };
    std::vector<TRow> rows;
    QHash<qint64, int> indexOf;
    TDbQuery &r = *q.GetQuery();
    for (r.Execute(); !r.Eof(); r.Next()) {
        TRow row;
        row.Task.Source = 1;
        row.Task.ID = r.FieldAsString(0);
        row.Task.FK_ID = r.FieldAsString(1);
        row.Task.FType = int(r.FieldAsInteger(2));
        row.Task.Name = r.FieldAsString(3);
        row.Task.TagID = int(r.FieldAsInteger(4));
        row.Task.SortNum = r.FieldIsNull(5) ? -1 : int(r.FieldAsInteger(5));
        row.Task.Hide = r.FieldAsInteger(6) != 0;
        row.Task.Icon = int(r.FieldAsInteger(7));
        row.Id = r.FieldAsInteger(0);
        row.HasParent = !r.FieldIsNull(1);
        row.Parent = row.HasParent ? r.FieldAsInteger(1) : 0;
        // The index is taken before the row is appended, so the size is exactly the position the
        // row is about to get.
        indexOf.insert(row.Id, int(rows.size()));
        rows.push_back(std::move(row));
    }
    const int n = int(rows.size());
    // A top-level row and a row whose parent was not read both give -1, so each walk upwards
    // simply ends there.
    const auto parentIndex = [&](int i) {
        return rows[i].HasParent ? indexOf.value(rows[i].Parent, -1) : -1;
    };
    // The rights of the user, unless he sees everything.
    bool rights = false;
    QSet<QPair<int, int>> granted; // (domain TAG_ID, TAG_ID)
    if (privilege) {
        TOQuery a(QStringLiteral("select kv.pkg_utl.admin_users"), session);
        a.GetQuery()->Execute();
        // The rights are skipped only on a clear answer of 1; no row or another value leaves the
        // user restricted.
        rights = a.GetQuery()->Eof() || a.GetQuery()->FieldAsInteger(0) != 1;
    }
    if (rights) {
        TOQuery g(QStringLiteral("select p.domain_tag_id, p.tag_id from kv.privilege p\n"
                                 "where (p.ptype = 1 and upper(p.name) = :USER_NAME)\n"
                                 "   or (p.ptype = 2 and kv.pkg_utl.enabled_role(p.name) = 1)"),
                  session);
        // The logon name is put into upper case like p.name in the statement, so the case in which
        // either was entered does not matter.
        g.DeclareAndSet(QStringLiteral("USER_NAME"), otString,
                        session ? session->LogonUsername().trimmed().toUpper() : QString());
        TDbQuery &gr = *g.GetQuery();
        for (gr.Execute(); !gr.Eof(); gr.Next())
            granted.insert({int(gr.FieldAsInteger(0)), int(gr.FieldAsInteger(1))});
    }
    // Per row, from its chain of rows above it (itself included): its domain (the largest TAG_ID of a
    // domain row on it), whether a hidden row, the excluded row, the start row or a granted row is on it.
    // Worked out top-down with each row's result kept, so every row is met once; a chain that runs in a
    // circle is cut where it closes.
    std::vector<int> domain(n, 0);
    std::vector<char> state(n, 0); // 0 not yet, 1 on the walk, 2 done
    std::vector<char> hidden(n, 0), excluded(n, 0), started(n, 0), grantedAbove(n, 0);
    // -1 stands for "not asked for"; the filter at the end applies each of these two only when its
    // key is 0 or more.
    const qint64 excludeKey = excludeId.trimmed().isEmpty() ? -1 : IdOf(excludeId);
    const qint64 startKey = startId.trimmed().isEmpty() ? -1 : IdOf(startId);
    std::vector<int> walk;
    for (int i = 0; i < n; ++i) {
        walk.clear();
        int at = i;
        // Climbs until the top, a finished row or a row of this same walk. If row 1 hangs below
        // row 3 and row 3 below the finished row 0, the walk is 1, 3 and stops at 0.
        while (at >= 0 && state[at] == 0) {
            state[at] = 1;
            walk.push_back(at);
            at = parentIndex(at);
        }
        // Only a finished row passes its results on. When the climb ended on a row of its own
        // walk, the links form a circle and the results start out empty.
        const bool fromDone = at >= 0 && state[at] == 2;
        int dom = fromDone ? domain[at] : 0;
        bool hid = fromDone && hidden[at], exc = fromDone && excluded[at], sta = fromDone && started[at];
        bool grant = fromDone && grantedAbove[at];
        // Backwards, so that the row nearest the top comes first and each row builds on the
        // results of the one above it.
        for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
            const TRow &row = rows[*it];
            if (row.Task.FType == 1)
                dom = std::max(dom, row.Task.TagID);
            hid = hid || row.Task.Hide;
            exc = exc || row.Id == excludeKey;
            sta = sta || row.Id == startKey;
            // Must follow the update of dom: a domain row is then looked up under its own number,
            // so a grant of (5, 5) opens domain 5 with all below it, and (5, 2) opens the row
            // tagged 2 in that domain and what lies under it.
            grant = grant || granted.contains({dom, row.Task.TagID});
            domain[*it] = dom;
            hidden[*it] = hid;
            excluded[*it] = exc;
            started[*it] = sta;
            grantedAbove[*it] = grant;
            state[*it] = 2;
        }
    }
    // A row also shows when a right is granted on a row below it that is no domain: each such row marks
    // the rows above it, and a walk stops at a row an earlier walk marked.
    std::vector<char> visible(n, 1);
    if (rights) {
        for (int i = 0; i < n; ++i)
            visible[i] = grantedAbove[i];
        std::vector<char> below(n, 0);
        for (int t = 0; t < n; ++t) {
            if (rows[t].Task.FType == 1 || !granted.contains({domain[t], rows[t].Task.TagID}))
                continue;
            // Marks the granted row and the chain above it, so the user can reach it in the tree;
            // the siblings along the way stay unseen. Stopping at a marked row is enough, since
            // the walk that marked it went on upwards from there.
            for (int at = t, steps = 0; at >= 0 && !below[at] && steps <= n; at = parentIndex(at), ++steps) {
                below[at] = 1;
                visible[at] = 1;
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        // The flags were inherited from above, so a hidden or excluded row takes its whole subtree
        // with it, and a start row keeps itself and its subtree but not the rows above it.
        if (!visible[i] || (hide && hidden[i]) || (excludeKey >= 0 && excluded[i]) || (startKey >= 0 && !started[i]))
            continue;
        map[key++] = rows[i].Task;
    }
}

// One object for the whole program, made at the first call; listeners connect to it and Announce
// emits from it, so both sides meet without knowing each other.
TTaskTreeChanges *TTaskTreeChanges::Instance()
{
    static TTaskTreeChanges changes;
    return &changes;
}

// Without a session nothing is emitted, so a listener to Changed does not get a null session from
// here.
void TTaskTreeChanges::Announce(QObject *session, const QObject *origin)
{
    if (session)
        emit Instance()->Changed(session, origin);
}

} // namespace kv
