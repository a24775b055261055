#pragma once
// Task texts in kv.script (one current row per task, plus dated earlier versions stamped with the
// server's time) and small per-user states of task objects in kv.storage. Statements run on the
// session given; nothing here commits. Texts are stored as
// bytes of the system code page (UTF-8; Windows-1251 bytes of older rows are read too).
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
// One row; a history date of 0 stores the current version, its passwords sealed under the keys of the
// row's domain; a dated version keeps none.
void InsertTaskScript(const QString &listId, const QString &text, TDbSession *session,
                      TDateTime historyDate = 0);
// Makes the text current; with keepHistory the replaced text stays as a version dated with the
// server's time. Nothing is written for an empty id or text, or when the text is unchanged.
void SaveTaskScript(const QString &listId, const QString &text, bool keepHistory, TDbSession *session);
// Stores the text as the current one on a session of its own, logged on as `like`, and commits it at once,
// whatever the caller's session has pending; on failure it rolls back and raises.
void CommitTaskScript(const QString &listId, const QString &text, const TDbSession &like);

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
