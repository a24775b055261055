#include "foundation/TaskScripts.h"

#include "foundation/OracleQuery.h"
#include "foundation/PasswordSeal.h"
#include "foundation/RowLocks.h"
#include "foundation/Serializer.h"
#include "foundation/TextScanner.h"
#include "platform/core/ErrorLog.h"
#include "platform/core/Strings.h"
#include "platform/db/DbSession.h"

#include <QRegularExpression>

#include <cmath>

namespace kv {
namespace {

qint64 ScriptIdOf(const QString &text) { return StrToInt64(text.trimmed()); }

QByteArray SystemBytes(const QString &text) { return text.toUtf8(); }

QString TaskText(const QByteArray &stored, const QString &listId)
{
    return TStrings::DecodeFileText(stored, QStringLiteral("текст задачи (ID = %1)").arg(listId));
}

// The row's domain (the ftype 1 row found walking up from :ID) and its own tag number.
const char *const kStorageKey =
    "with recursive up(id, fk_id, ftype, tag_id) as (\n"
    "  select l.id, l.fk_id, l.ftype, l.tag_id from kv.list l where l.id = :ID\n"
    "  union\n"
    "  select p.id, p.fk_id, p.ftype, p.tag_id from up u join kv.list p on p.id = u.fk_id)\n";

const char *const kStorageWhere =
    "where domain_tag_id = (select max(tag_id) from up where ftype = 1)\n"
    "and tag_id = (select tag_id from kv.list where id = :ID)\n"
    "and obj_key = :OBJ_KEY and user_name = :USER_NAME";

void BindStorageKey(TOQuery &q, const QString &listId, const QString &objKey, const QString &userName)
{
    q.DeclareAndSet(QStringLiteral("ID"), otInteger, ScriptIdOf(listId));
    q.DeclareAndSet(QStringLiteral("OBJ_KEY"), otString, objKey);
    q.DeclareAndSet(QStringLiteral("USER_NAME"), otString, userName);
}

// The session the statements run on (the program's current one for none).
TDbSession &SessionOf(TDbSession *session)
{
    TOQuery q(QString(), session);
    TDbSession *s = q.GetSession();
    if (!s)
        throw EDbError(3114, QStringLiteral("Not connected to the database"));
    return *s;
}

// The tag of the row's domain (0: none).
int DomainTagOf(const QString &listId, TDbSession *session)
{
    TOQuery q(QLatin1String(kStorageKey) + QStringLiteral("select max(tag_id) from up where ftype = 1"), session);
    q.DeclareAndSet(QStringLiteral("ID"), otInteger, ScriptIdOf(listId));
    q.GetQuery()->Execute();
    return q.GetQuery()->Eof() ? 0 : int(q.GetQuery()->FieldAsInteger(0));
}

// The stored text as it is, passwords sealed per domain.
QString LoadStoredText(const QString &listId, TDbSession *session, TDateTime historyDate)
{
    const bool current = std::trunc(historyDate) == 0;
    TOQuery q(QStringLiteral("select script\nfrom kv.script\nwhere list_id = :ID\nand date_history %1 order by id")
                  .arg(current ? QStringLiteral("is null") : QStringLiteral("= :DATE_HISTORY")),
              session);
    q.DeclareAndSet(QStringLiteral("ID"), otInteger, ScriptIdOf(listId));
    if (!current)
        q.DeclareAndSet(QStringLiteral("DATE_HISTORY"), otDate, historyDate);
    q.GetQuery()->Execute();
    if (q.GetQuery()->Eof())
        return QString();
    return TaskText(q.GetQuery()->FieldAsBytes(0), listId);
}

void InsertStoredBytes(const QString &listId, const QByteArray &bytes, TDbSession *session, TDateTime historyDate)
{
    TOQuery q(QStringLiteral("insert into kv.script (list_id, script, date_history)\n"
                             "values (:LIST_ID, :SCRIPT, :DATE_HISTORY)"),
              session);
    q.DeclareAndSet(QStringLiteral("LIST_ID"), otInteger, ScriptIdOf(listId));
    q.DeclareAndSet(QStringLiteral("SCRIPT"), otBLOB, bytes);
    q.DeclareAndSet(QStringLiteral("DATE_HISTORY"), otDate, historyDate); // 0 binds null
    q.GetQuery()->Execute();
}

void InsertStoredText(const QString &listId, const QString &text, TDbSession *session, TDateTime historyDate)
{
    InsertStoredBytes(listId, SystemBytes(text), session, historyDate);
}

// The text to store in the row: passwords under its domain's keys; a history row keeps none.
QString StoredForm(const QString &listId, const QString &text, TDbSession *session, TDateTime historyDate)
{
    if (std::trunc(historyDate) != 0)
        return StripSecrets(text);
    if (!TextHoldsPasswords(text))
        return text;
    return SealStoredSecrets(text, DomainTagOf(listId, session), SessionOf(session));
}

// Makes the text current over `current`, the bytes of the current version read in this transaction
// (empty: none), and returns the bytes now stored. A save of a large task spends on whole-text passes:
// the text is put in its stored form, scanned and encoded once, compared by its bytes, and the replaced
// version decoded only for its history row or where its bytes are no plain UTF-8 (an older row, equal
// to the text in another encoding, is left as it is).
QByteArray StoreCurrentText(const QString &listId, const QString &text, bool keepHistory, TDbSession *session,
                            const QByteArray &current)
{
    const QString stored = StoredForm(listId, text, session, 0);
    const QByteArray bytes = SystemBytes(stored);
    if (current.isEmpty()) {
        InsertStoredBytes(listId, bytes, session, 0);
        return bytes;
    }
    if (bytes == current)
        return current;
    QString old;
    const bool plain = !current.startsWith("\xEF\xBB\xBF") && QByteArrayView(current).isValidUtf8();
    if (keepHistory || !plain) {
        old = TaskText(current, listId);
        if (old == stored)
            return current;
    }
    TOQuery q(QStringLiteral("update kv.script\nset script = :SCRIPT\nwhere list_id = :ID and date_history is null"),
              session);
    q.DeclareAndSet(QStringLiteral("SCRIPT"), otBLOB, bytes);
    q.DeclareAndSet(QStringLiteral("ID"), otInteger, ScriptIdOf(listId));
    q.GetQuery()->Execute();
    // the replaced version keeps no password: it is never run again as it stands
    if (keepHistory)
        InsertStoredText(listId, StripSecrets(old), session, GetServerDateTime(q.GetSession()));
    return bytes;
}

} // namespace

TDateTime GetServerDateTime(TDbSession *session) { return QDateTimeToDateTime(SessionOf(session).ServerTime()); }

namespace {

// A stored text as the program works with it: its sealed passwords opened under its domain's keys.
QString WithSecretsOpened(const QString &text, const QString &listId, TDbSession *session)
{
    if (!TextHoldsPasswords(text))
        return text;
    return OpenStoredSecrets(text, DomainTagOf(listId, session), SessionOf(session));
}

} // namespace

QString LoadTaskScript(const QString &listId, TDbSession *session, TDateTime historyDate)
{
    return WithSecretsOpened(LoadStoredText(listId, session, historyDate), listId, session);
}

QByteArray StoredTaskScript(const QString &listId, TDbSession *session)
{
    TOQuery q(QStringLiteral("select script\nfrom kv.script\nwhere list_id = :ID\nand date_history is null order by id"),
              session);
    q.DeclareAndSet(QStringLiteral("ID"), otInteger, ScriptIdOf(listId));
    q.GetQuery()->Execute();
    return q.GetQuery()->Eof() ? QByteArray() : q.GetQuery()->FieldAsBytes(0);
}

QString TaskScriptOf(const QByteArray &stored, const QString &listId, TDbSession *session)
{
    return stored.isEmpty() ? QString() : WithSecretsOpened(TaskText(stored, listId), listId, session);
}

QHash<qint64, QString> LoadTaskScripts(const QList<qint64> &listIds, TDbSession *session)
{
    QHash<qint64, QString> out;
    TOQuery q(QString(), session);
    TDbSession *s = q.GetSession();
    if (!s)
        throw EDbError(3114, QStringLiteral("Not connected to the database"));
    q.GetQuery()->SetSQL(QStringLiteral("select list_id, script\nfrom kv.script\nwhere date_history is null and ") +
                         s->Dialect().InCollection(QStringLiteral("list_id"), QStringLiteral("IDS")) +
                         QStringLiteral("\norder by id"));
    q.GetQuery()->DeclareVariable(QStringLiteral("IDS"), otObject);
    QVariantList ids;
    ids.reserve(listIds.size());
    for (qint64 id : listIds)
        ids.append(id);
    q.GetQuery()->SetComplexVariable(QStringLiteral("IDS"), ids);
    q.GetQuery()->Execute();
    for (; !q.GetQuery()->Eof(); q.GetQuery()->Next()) {
        const qint64 id = q.GetQuery()->FieldAsInteger(0);
        if (!out.contains(id)) // the first by id, as one row's load takes it
            out.insert(id, TaskText(q.GetQuery()->FieldAsBytes(1), QString::number(id)));
    }
    q.GetQuery()->Close();
    for (auto it = out.begin(); it != out.end(); ++it)
        if (TextHoldsPasswords(it.value()))
            it.value() = OpenStoredSecrets(it.value(), DomainTagOf(QString::number(it.key()), s), SessionOf(s));
    return out;
}

void InsertTaskScript(const QString &listId, const QString &text, TDbSession *session, TDateTime historyDate)
{
    InsertStoredText(listId, StoredForm(listId, text, session, historyDate), session, historyDate);
}

void SaveTaskScript(const QString &listId, const QString &text, bool keepHistory, TDbSession *session)
{
    if (listId.trimmed().isEmpty() || text.isEmpty())
        return;
    StoreCurrentText(listId, text, keepHistory, session, StoredTaskScript(listId, session));
}

TTextSaver TextSaverOf(const QByteArray &stored)
{
    const QString text = TStrings::DecodeFileText(stored, QString());
    const QString header = UnescapeMarkedText(text.left(text.indexOf(QLatin1String("]XML"))));
    auto value = [&header](const char *tag) {
        const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(tag)));
        return TSerializer::DecodeText(re.match(header).captured(1)).trimmed();
    };
    TTextSaver saver{value("DBUser"), value("DateTime")};
    const QString os = value("OSUser");
    if (!os.isEmpty())
        saver.Who += QStringLiteral(" (%1)").arg(os);
    return saver;
}

ETextSavedMeanwhile::ETextSavedMeanwhile(const QString &what, const TTextSaver &saver)
    : Exception(QStringLiteral("%1 уже сохранил другой пользователь: %2, %3.\nИзменения не записаны: откройте её снова "
                               "и повторите их.")
                    .arg(what, saver.Who.isEmpty() ? QStringLiteral("неизвестный пользователь") : saver.Who,
                         saver.When.isEmpty() ? QStringLiteral("время неизвестно") : saver.When)),
      Saver(saver)
{
}

QByteArray SaveTaskScriptChecked(const QString &listId, const QString &text, const QByteArray &read, bool keepHistory,
                                 TDbSession *session, const QString &what)
{
    TDbSession &s = SessionOf(session);
    const QString busy = QStringLiteral("%1 сейчас сохраняет другой пользователь: повторите, когда он закончит").arg(what);
    {
        // the transaction is begun by the first lock statement: SQLite's begin waits for another
        // writer, and a wait that ends without the lock is told as here
        // holds the current text's row until the commit: a second save waits here, then sees this one
        // (on PostgreSQL the kv.list row stays free for the work a task has pending on it)
        const auto lockRow = [&](const QString &sql) {
            TOQuery lock(sql, &s);
            lock.DeclareAndSet(QStringLiteral("ID"), otInteger, ScriptIdOf(listId));
            RunLockStatement(*lock.GetQuery(), busy);
            return lock.GetQuery()->RowsProcessed() > 0;
        };
        const QString treeRow = QStringLiteral("update kv.list set name = name where id = :ID");
        // SQLite locks the whole file at its first write: there the task's small tree row takes that lock, and
        // the large text's row is not written once more for it
        const bool sqlite = s.Dialect().Engine() == TDbEngine::SQLite;
        if (!(sqlite && lockRow(treeRow)) &&
            !lockRow(QStringLiteral("update kv.script set list_id = list_id where list_id = :ID and date_history is null")))
            lockRow(treeRow); // no text yet: the first two saves meet at the tree row
    }
    const QByteArray stored = StoredTaskScript(listId, &s);
    if (stored != read)
        throw ETextSavedMeanwhile(what, TextSaverOf(stored));
    if (listId.trimmed().isEmpty() || text.isEmpty())
        return stored;
    return StoreCurrentText(listId, text, keepHistory, &s, stored);
}

QByteArray CommitTaskScript(const QString &listId, const QString &text, const QByteArray &read, const TDbSession &like,
                            const QString &what)
{
    TDbSession session;
    session.CopyLogonFrom(like);
    try {
        session.SetConnected(true);
        // the defaults are no new version: what they replace is the text that was read
        const QByteArray saved = SaveTaskScriptChecked(listId, text, read, false, &session, what);
        session.Commit();
        return saved;
    } catch (...) {
        try {
            if (session.Connected())
                session.Rollback();
        } catch (...) {
            LogCurrentException("CommitTaskScript: rollback of the task text");
        }
        throw;
    }
}

QString ReadUserStorage(const QString &listId, const QString &objKey, const QString &userName, TDbSession *session)
{
    TOQuery q(QLatin1String(kStorageKey) + QStringLiteral("select data from kv.storage\n") +
                  QLatin1String(kStorageWhere),
              session);
    BindStorageKey(q, listId, objKey, userName);
    q.GetQuery()->Execute();
    if (q.GetQuery()->Eof())
        return QString();
    return TStrings::DecodeSystemText(q.GetQuery()->FieldAsBytes(0));
}

void WriteUserStorageText(const QString &listId, const QString &objKey, const QString &userName,
                          TDbSession *session, const QString &text)
{
    TOQuery key(QLatin1String(kStorageKey) +
                    QStringLiteral("select (select max(tag_id) from up where ftype = 1),\n"
                                   "       (select tag_id from kv.list where id = :ID)"),
                session);
    key.DeclareAndSet(QStringLiteral("ID"), otInteger, ScriptIdOf(listId));
    key.GetQuery()->Execute();
    const QVariant domainTag = key.GetQuery()->Eof() ? QVariant() : key.GetQuery()->Field(0);
    const QVariant tag = key.GetQuery()->Eof() ? QVariant() : key.GetQuery()->Field(1);
    key.GetQuery()->Close();

    // one row per key: a state stored again replaces the earlier one
    TOQuery q(QStringLiteral("insert into kv.storage (domain_tag_id, tag_id, obj_key, user_name, data)\n"
                             "values (:DOMAIN_TAG_ID, :TAG_ID, :OBJ_KEY, :USER_NAME, :DATA)\n"
                             "on conflict (domain_tag_id, tag_id, obj_key, user_name) do update set data = excluded.data"),
              session);
    q.DeclareAndSet(QStringLiteral("DOMAIN_TAG_ID"), otInteger, domainTag);
    q.DeclareAndSet(QStringLiteral("TAG_ID"), otInteger, tag);
    q.DeclareAndSet(QStringLiteral("OBJ_KEY"), otString, objKey);
    q.DeclareAndSet(QStringLiteral("USER_NAME"), otString, userName);
    q.DeclareAndSet(QStringLiteral("DATA"), otBLOB, SystemBytes(text));
    q.GetQuery()->Execute();
}

void WriteUserStorage(const QString &listId, const QString &objKey, const QString &userName, TDbSession *session,
                      const QString &names, QObject *object)
{
    WriteUserStorageText(listId, objKey, userName, session, ObjectToText(object, names, 0));
}

void DeleteUserStorage(const QString &listId, const QString &objKey, const QString &userName, TDbSession *session)
{
    TOQuery q(QLatin1String(kStorageKey) + QStringLiteral("delete from kv.storage\n") + QLatin1String(kStorageWhere),
              session);
    BindStorageKey(q, listId, objKey, userName);
    q.GetQuery()->Execute();
}

} // namespace kv
