#pragma once
// The tree of domains, folders and tasks kept in kv.list: the record of one node, numbering of new
// rows, deletion, reordering and the load of a (sub)tree with the user's rights applied. Statements
// run on the session given (or the host's) and never commit. Table and column
// names are taken only from an allow list; every value is bound.
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVarLengthArray>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kv {

class TDbSession;
class THost;
class TOQuery;

struct TTreeTask {
    int Source = 0; // 0 empty, 1 the table kv.list, 2 an exchange or domain file
    QString ID;
    QString FK_ID;  // empty for a top-level node
    int FType = 0;  // 1 domain, 2 folder, 3 task
    QString Name;
    int TagID = 0;
    int SortNum = -1;
    int Icon = -1;
    bool Hide = false;
    QString Script;
    QString Extra;

    // A row of kv.list: its text is read from the database, its rights and backups apply.
    bool FromDatabase() const { return Source == 1; }
    // A row of a fetched domain or exchange file: it carries its text in Script.
    bool FromFile() const { return Source == 2; }
};

using TTreeTaskMap = std::map<int, TTreeTask>;

// Image indexes of nodes without an icon of their own.
constexpr int DomainIcon = 228;
constexpr int FolderIcon = 19;
constexpr int TaskIcon = 211;

// Next sort number among the children of the parent ("" or "0": top-level rows), as text.
QString NextTreeSortNum(const QString &parentId, TDbSession *session);

// Inserts a row and returns its id as text. tagId 0 chooses one: domains from 10000 upward (in
// design mode after the largest domain number of all), folders and tasks after the largest number
// of their own domain domainTagId, from 1. designMode: the program's "IS_DESIGN" switch. The row
// gets sortNum where no sibling holds it (an import keeps the file's order), else the next one, and
// the icon and hidden flag given (an import writes a row in one statement). A chosen number is found and
// taken inside the session's transaction under a lock, so that two sessions never choose the same one: on
// SQLite the transaction's write lock, on PostgreSQL a lock per domain held to the end of the transaction;
// while another session holds that one the insert is refused with EDbError (nothing waits on it).
QString InsertTreeNode(const QString &name, int ftype, const QString &parentId, TDbSession *session, int tagId,
                       int domainTagId, bool designMode, int sortNum = 0, int iconIndex = -1, bool hide = false);

// A new task beside the task (under its parent, numbered in its domain, as kv.list holds them) with the name and
// the text as its first version: the new row's ID. A copy of a task and a task saved as a new one are written so.
QString InsertTaskBeside(const QString &taskId, const QString &name, const QString &text, TDbSession *session,
                         bool designMode);

// The same inserts for many rows (an import): each statement is prepared once and run again with the
// values of the next row. On the session given (null: the program's current one), as long as it lives.
class TTreeNodeInserter {
public:
    explicit TTreeNodeInserter(TDbSession *session);
    ~TTreeNodeInserter();
    TTreeNodeInserter(const TTreeNodeInserter &) = delete;
    TTreeNodeInserter &operator=(const TTreeNodeInserter &) = delete;
    QString Insert(const QString &name, int ftype, const QString &parentId, int tagId, int domainTagId, bool designMode,
                   int sortNum = 0, int iconIndex = -1, bool hide = false);
    // The same insert under a parent whose every child the caller knows, with the sort number it found among
    // them (see TTreeSortNumbers): the statement looks no sibling up.
    QString InsertNumbered(const QString &name, int ftype, const QString &parentId, int tagId, int domainTagId,
                           bool designMode, int sortNum, int iconIndex = -1, bool hide = false);
    // The same two by number (parent 0: at the top), the new row's ID as a number: an import's many rows
    // spell no ID as text.
    qint64 InsertRow(const QString &name, int ftype, qint64 parentId, int tagId, int domainTagId, bool designMode,
                     int sortNum, int iconIndex, bool hide);
    qint64 InsertNumberedRow(const QString &name, int ftype, qint64 parentId, int tagId, int domainTagId,
                             bool designMode, int sortNum, int iconIndex, bool hide);

private:
    qint64 Run(TOQuery &insert, const QString &name, int ftype, qint64 parentId, int tagId, int domainTagId,
               bool designMode, int sortNum, int iconIndex, bool hide);
    // The clause that hands the new row's ID back, empty where the connection keeps it.
    QString ReturningId() const;

    TDbSession *m_session;
    std::unique_ptr<TOQuery> m_insert[3]; // under a parent; at the top; numbered by the caller
};

// The sort numbers of the children of rows made in one transaction, found as the insert finds them (the given
// number while no sibling holds it, else one past the largest): nobody else can add a child under a row not
// yet committed, so the children inserted since it was made are all it has. An import numbers the rows below
// the rows it made so, without a look-up per row.
class TTreeSortNumbers {
public:
    // Room for so many rows made, so that the tables are not grown row by row.
    void Reserve(qsizetype rows) { m_children.reserve(size_t(rows)); }
    // The row was made in the transaction: it has no children yet.
    void Made(qint64 id);
    // Whether the row was made in the transaction (its children's numbers are known here).
    bool Knows(qint64 parentId) const;
    // The number a new child of a known row takes when sortNum is asked for; it is taken.
    int Take(qint64 parentId, int sortNum);

private:
    struct TChildren {
        int Largest = 0;
        QVarLengthArray<int, 2> Taken; // ascending; a row's first children need no memory of their own
    };
    struct TRun {
        qint64 First, Last;
        size_t At; // where the children of First stand in m_children
    };
    // The run holding the ID, null when none does.
    const TRun *RunOf(qint64 id) const;
    // the rows made, as runs of consecutive IDs (new IDs mostly follow each other), their children side by side
    // in the order the rows were made: a parent and its child, made one after the other, stand next to each
    // other in memory, however many rows an import makes; an ID below the last run's start is kept on its own
    std::vector<TRun> m_madeRuns; // ascending
    std::vector<TChildren> m_children;
    QSet<qint64> m_madeApart;
    QHash<qint64, TChildren> m_childrenApart; // of any other row
};

// Asks "Удалить <name> ?" in the host's box (No as default) and on yes deletes the row on the
// host's session (and, by the schema, the rows below it).
// The question "Удалить <name> ?" answered Yes; the row deleted by its ID.
bool ConfirmRowDelete(THost &host, const QString &name);
void DeleteTreeRow(THost &host, const QString &table, const QString &id);
bool DeleteRowConfirmed(THost &host, const QString &name, const QString &table, const QString &id);

// The text of one column of a row, and its replacement (the rename of a node); allowed names only.
QString ReadTreeRowText(TDbSession *session, const QString &table, const QString &column, const QString &id);
void WriteTreeRowText(TDbSession *session, const QString &table, const QString &column, const QString &id,
                      const QString &value);

// Exchanges the sort value with the nearest smaller (direction 1, up) or larger (other, down) one
// among the rows the condition selects. The condition is a run of "and COLUMN = NUMBER" (also "<>"),
// "and nvl(COLUMN,0) = NUMBER" and "and COLUMN is [not] null" clauses over allowed columns; anything
// else is refused. Tables: kv.list, kv.dics, kv.cons, kv.script, kv.file_header.
bool SwapSortNum(TDbSession *session, int value, const QString &table, const QString &column, const QString &condition,
                 int direction);

// Appends the rows of kv.list (the subtree of startId when given, without the subtree of excludeId
// when given) to the map under key, key+1, ...; with privilege only the rows the current user may
// see, with hide without hidden rows and the rows below them, with icon the rows' own icons.
// Rows are read on the host's session; nothing is loaded when the host reports no kv schema.
void LoadTaskTree(const THost &host, TTreeTaskMap &map, int &key, const QString &startId, bool privilege,
                  const QString &excludeId, bool hide, bool icon);

// The one place that tells a change of kv.list: whoever commits one on a session announces it, and
// every navigator on that session reads its rows again (the main window's follows the designers' window).
class TTaskTreeChanges : public QObject {
    Q_OBJECT
public:
    static TTaskTreeChanges *Instance();
    // origin: the object that made the change and has shown it already (null: none).
    static void Announce(QObject *session, const QObject *origin = nullptr);

signals:
    void Changed(QObject *session, const QObject *origin);
};

// Allow list of the tree statements: the canonical table or column name, or empty when not allowed.
QString AllowedTreeTable(const QString &table);
QString AllowedTreeColumn(const QString &table, const QString &column);

} // namespace kv
