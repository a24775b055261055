/*
 * Keeps a tree of saved field layouts in memory and moves it to and from one user storage row as
 * text. Folders and states sit in one flat collection, and FK_ID holds the ID of the parent, so
 * tree work means scanning the list. Load reads the row through FromText, edits change the
 * collection, and Store writes the whole collection back. FieldsStorageUser yields the user name
 * that forms part of the row's key.
 */
#include "runner/FieldsStorage.h"

#include "foundation/Host.h"
#include "foundation/PkgUtl.h"
#include "foundation/Serializer.h"
#include "foundation/TaskScripts.h"
#include "platform/core/ErrorLog.h"
#include "platform/core/Exceptions.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"

#include <QSet>

namespace kv {

TOrderField *TOrderFields::Add(const QString &key, const QString &fields)
{
    auto *item = AddItem<TOrderField>();
    item->Key = key;
    item->Fields = fields;
    return item;
}

TStorageValue::TStorageValue(TCollection *collection)
    : TCollectionItem(collection), m_orderFields(new TOrderFields(this))
{
}

TStorageValue *TStorageValues::FindByID(int id) const
{
    for (int i = 0; i < Count(); ++i)
        if (Item(i)->ID() == id)
            return Item(i);
    return nullptr;
}

int TStorageValues::NextID() const
{
    // IDs 1, 2 and 5 give 6; once 5 is deleted the next is 3, so numbers are reused. Starting from
    // 0 keeps the result at 1 or more, clear of the default FK_ID of 0.
    int top = 0;
    for (int i = 0; i < Count(); ++i)
        top = std::max(top, Item(i)->ID());
    return top + 1;
}

int TStorageValues::StateCount() const
{
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        n += Item(i)->Type == TFieldsStorageEnums::stData;
    return n;
}

TFieldsStorage::TFieldsStorage(QObject *owner) : TPersistent(owner), m_values(new TStorageValues(this)) {}

QString TFieldsStorage::ToText() { return ObjectToText(this, QStringLiteral("Values")); }

void TFieldsStorage::FromText(const QString &text) { ObjectFromText(this, text); }

void TFieldsStorage::Load(const QString &listId, const QString &objKey, const QString &userName, TDbSession *session)
{
    // Meant for an empty storage: a second load would append the same IDs again, and FindByID
    // returns only the first match.
    const QString text = ReadUserStorage(listId, objKey, userName, session);
    if (!text.isEmpty())
        FromText(text);
}

void TFieldsStorage::Store(const QString &listId, const QString &objKey, const QString &userName, TDbSession *session)
{
    if (!session)
        throw EDbError(3114, QStringLiteral("Нет подключения к базе данных"));
    // a session of its own: the states are committed at once, whatever the task's session holds open
    TDbSession own;
    own.CopyLogonFrom(*session);
    // Outside the try, since a failed log-on leaves nothing to roll back.
    own.LogOn();
    try {
        if (m_values->Count() > 0)
            WriteUserStorageText(listId, objKey, userName, &own, ToText());
        else
            DeleteUserStorage(listId, objKey, userName, &own);
        own.Commit();
    } catch (...) {
        try {
            own.Rollback();
        } catch (...) {
            LogCurrentException("TFieldsStorage::Store"); // the first error is the one reported
        }
        throw;
    }
}

void TFieldsStorage::DeleteValue(int id)
{
    QSet<int> gone{id};
    // folders below folders: repeat until nothing more hangs under a removed value
    for (bool more = true; more;) {
        // With 3 under 2 and 2 under 1, listed as 3, 2, 1, deleting 1 finds 2 in the first pass
        // and 3 in the second. A pass repeats only if the set grew, so even circular parents end
        // the loop.
        more = false;
        for (int i = 0; i < m_values->Count(); ++i) {
            TStorageValue *v = m_values->Item(i);
            if (!gone.contains(v->ID()) && gone.contains(v->FK_ID)) {
                gone.insert(v->ID());
                more = true;
            }
        }
    }
    // Backwards, so a deletion does not shift the indexes still to be visited.
    for (int i = m_values->Count() - 1; i >= 0; --i)
        if (gone.contains(m_values->Item(i)->ID()))
            m_values->Delete(i);
}

QString FieldsStorageUserCaption(const QString &storageUser)
{
    return storageUser == QLatin1String("Designer") ? QStringLiteral("Разработчики задач") : storageUser;
}

QString FieldsStorageUser(const THost &host)
{
    if (CanModifyUsers(host))
        return QStringLiteral("Designer");
    TDbSession *session = host.Session();
    if (!session || !session->Connected())
        throw EDbError(3114, QStringLiteral("Нет подключения к базе данных"));
    // The server is asked because current_user can differ from the log-on name, for example after
    // SET ROLE.
    if (session->Engine() == TDbEngine::PostgreSQL) {
        TDbQuery q(session, QStringLiteral("select current_user"));
        q.Execute();
        return q.FieldAsString(0).toUpper();
    }
    return session->LogonUsername().trimmed().toUpper();
}

} // namespace kv
