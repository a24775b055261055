#pragma once
// Work that closing a session would throw away: records being edited and changes not yet committed
// (a task script's update holds its rows, on SQLite the whole file, until its session commits).
#include <QList>
#include <QString>

class QObject;

namespace kv {

class TDataSet;
class TDbSession;

struct TUnsavedWork {
    QList<TDbSession *> Sessions; // with an open transaction or an edited record: committed or rolled back
    QList<TDataSet *> Edited;
    bool Any() const { return !Sessions.isEmpty() || !Edited.isEmpty(); }
};

// The connected sessions given and every session object below the roots (task sessions of pages).
QList<TDbSession *> SessionsBelow(const QList<TDbSession *> &sessions, const QList<QObject *> &roots);
TUnsavedWork UnsavedWork(const QList<TDbSession *> &sessions);
// The work of a window over those data sets (a task form): their records being edited, and the transactions
// of their sessions other than those already open before it (which stay for the page's close to settle).
TUnsavedWork UnsavedWorkOf(const QList<TDataSet *> &dataSets, const QList<TDbSession *> &openBefore);
// The sessions of the data sets that hold a transaction now.
QList<TDbSession *> SessionsInTransaction(const QList<TDataSet *> &dataSets);
// Asks what becomes of the work: Yes posts and commits, No cancels and rolls back, Cancel keeps it.
// True when the caller may close; question is the prompt with those three answers.
bool SettleUnsavedWork(const TUnsavedWork &work, const QString &question);
// Yes and No of that question: the edited records posted and the sessions committed, or the records cancelled
// and the sessions rolled back (their data sets then read again what the database holds).
void SaveUnsavedWork(const TUnsavedWork &work);
void DropUnsavedWork(const TUnsavedWork &work);
// After a task's action has ended: on SQLite an open write transaction holds the whole file, so that no other
// program writes until it ends. Left open by the action, it is asked about at once, one question for the
// action: Yes commits, No rolls back. False when nothing was asked.
bool SettleWritesAfterAction(const QList<TDbSession *> &sessions);
// Before the program ends on its own: the question of every task form still open, the top one first, through the
// form's own close check; false as soon as the user stays in one.
bool SettleOpenTaskForms();
// Before the task designer opens on the session (its save commits the session's transaction): the
// session's pending edits and uncommitted work saved or dropped as the user chooses; false: the user stays.
bool SettleBeforeDesign(TDbSession *session);

} // namespace kv
