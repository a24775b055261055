#pragma once
// Task texts in kv.script (one current row per task, plus dated earlier versions stamped with the
// server's time) and small per-user states of task objects in kv.storage. Statements run on the
// session given; nothing here commits. Texts are stored as
// bytes of the system code page (UTF-8; Windows-1251 bytes of older rows are read too).
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"

#include <QHash>
#include <QList>
#include <QString>

class QObject;

namespace kv {

class TDbSession;

// The version of the history date (0: the current one); empty when there is none. Its passwords come
// sealed for the program's memory where this user may open them (PasswordSeal.h).
QString LoadTaskScript(const QString &listId, TDbSession *session, TDateTime historyDate = 0);
// The current versions of many rows in one statement (by row id; rows without one are left out), as
// LoadTaskScript gives each.
QHash<qint64, QString> LoadTaskScripts(const QList<qint64> &listIds, TDbSession *session);
// The current version's bytes exactly as stored (empty: none): what tells whether another save
// replaced it since it was read.
QByteArray StoredTaskScript(const QString &listId, TDbSession *session);
// The text of those bytes as LoadTaskScript gives the current version: a reader that keeps the bytes for the
// check reads them once.
QString TaskScriptOf(const QByteArray &stored, const QString &listId, TDbSession *session);
// One row; a history date of 0 stores the current version, its passwords sealed under the keys of the
// row's domain; a dated version keeps none.
void InsertTaskScript(const QString &listId, const QString &text, TDbSession *session,
                      TDateTime historyDate = 0);
// Makes the text current; with keepHistory the replaced text stays as a version dated with the
// server's time. Nothing is written for an empty id or text, or when the text is unchanged.
void SaveTaskScript(const QString &listId, const QString &text, bool keepHistory, TDbSession *session);
// Who saved a stored text and when, from its header (empty where it names none).
struct TTextSaver {
    QString Who;  // database user, with the desktop user in brackets
    QString When;
};
TTextSaver TextSaverOf(const QByteArray &stored);

// Raised by the save rule when another save replaced the version that was read; nothing was written.
class ETextSavedMeanwhile : public Exception {
public:
    ETextSavedMeanwhile(const QString &what, const TTextSaver &saver);
    TTextSaver Saver;
};

// The save rule of every writer of a task or domain text: in the session's transaction (opened when
// none is) the current text's row (the kv.list row while there is none) is locked by a no-op update (a
// second save waits there, at most kLockWaitMs of RowLocks.h, then gives up with a message), the
// current version is compared with `read` (its
// bytes as they were when the text was read, StoredTaskScript); when another save came in between,
// ETextSavedMeanwhile names its saver and time and nothing is written; otherwise the text is made
// current, the replaced one kept as a dated version when keepHistory. `what` names the text in
// messages ("Задачу <Заказы>"). Returns the bytes now stored: what the next save compares with.
// Nothing is committed.
QByteArray SaveTaskScriptChecked(const QString &listId, const QString &text, const QByteArray &read, bool keepHistory,
                                 TDbSession *session, const QString &what);
// The same for a task's default settings, on a session of its own logged on as `like`, committed at
// once whatever the caller's session has pending; no dated version is kept (the defaults make none,
// and what they replace is the text that was read). On failure it rolls back and raises.
QByteArray CommitTaskScript(const QString &listId, const QString &text, const QByteArray &read, const TDbSession &like,
                            const QString &what);

// The server's date and time on the session.
TDateTime GetServerDateTime(TDbSession *session);

// Per-user states, addressed by the task's domain and task tag numbers (found from the kv.list row
// listId), the object key and the user name.
QString ReadUserStorage(const QString &listId, const QString &objKey, const QString &userName,
                        TDbSession *session);
// Stores the listed published properties of the object (every stored one for empty names),
// replacing the state stored under the same key.
void WriteUserStorage(const QString &listId, const QString &objKey, const QString &userName, TDbSession *session,
                      const QString &names, QObject *object);
// The same with the state's text already made.
void WriteUserStorageText(const QString &listId, const QString &objKey, const QString &userName,
                          TDbSession *session, const QString &text);
void DeleteUserStorage(const QString &listId, const QString &objKey, const QString &userName,
                       TDbSession *session);

} // namespace kv
