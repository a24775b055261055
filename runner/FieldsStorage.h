#pragma once
// Named states of the field layout of one task data set (which fields are shown, in which order per
// grid or field group), kept in folders, per data set, dialog mode and user as one row of kv.storage.
// The field service dialog loads them when it opens and stores them after every change of the states.
#include "platform/core/Collection.h"

#include <QObject>
#include <QString>

namespace kv {

class TDbSession;
class THost;

class TFieldsStorageEnums : public QObject {
    Q_OBJECT
public:
    enum TStorageType { stData, stFolder };
    Q_ENUM(TStorageType)
};
using TStorageType = TFieldsStorageEnums::TStorageType;

// The order of one group of the field tree: Key "<object ID>_<group caption>", Fields a comma text.
class TOrderField : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Key MEMBER Key)
    Q_PROPERTY(QString Fields MEMBER Fields)
public:
    Q_INVOKABLE explicit TOrderField(TCollection *collection = nullptr) : TCollectionItem(collection) {}
    QString Key;
    QString Fields;
};

class TOrderFields : public TCollection {
    Q_OBJECT
public:
    explicit TOrderFields(QObject *owner = nullptr) : TCollection(TCollectionItemClass::Of<TOrderField>(), owner) {}
    TOrderField *Add(const QString &key, const QString &fields);
    TOrderField *Item(int i) const { return ItemAs<TOrderField>(i); }
};

// A state (with its orders and shown fields) or a folder of the states tree.
class TStorageValue : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int ID READ ID WRITE SetID)
    Q_PROPERTY(int FK_ID MEMBER FK_ID)
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(kv::TFieldsStorageEnums::TStorageType Type MEMBER Type)
    Q_PROPERTY(kv::TOrderFields *OrderFields READ OrderFields)
    Q_PROPERTY(QString CheckFields MEMBER CheckFields)
public:
    Q_INVOKABLE explicit TStorageValue(TCollection *collection = nullptr);
    int ID() const { return m_id; }
    void SetID(int v) { m_id = v; }
    TOrderFields *OrderFields() const { return m_orderFields; }
    int FK_ID = 0;
    QString Caption;
    TStorageType Type = TFieldsStorageEnums::stData;
    QString CheckFields;

private:
    int m_id = 0;
    TOrderFields *m_orderFields;
};

class TStorageValues : public TCollection {
    Q_OBJECT
public:
    explicit TStorageValues(QObject *owner = nullptr)
        : TCollection(TCollectionItemClass::Of<TStorageValue>(), owner)
    {
    }
    TStorageValue *Item(int i) const { return ItemAs<TStorageValue>(i); }
    TStorageValue *FindByID(int id) const;
    // The largest ID plus 1 (1 when empty).
    int NextID() const;
    // The number of states (folders not counted).
    int StateCount() const;
};

class TFieldsStorage : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::TStorageValues *Values READ Values)
public:
    explicit TFieldsStorage(QObject *owner = nullptr);
    TStorageValues *Values() const { return m_values; }

    // The stored text ("Values" only).
    QString ToText();
    // Appends the values the text holds.
    void FromText(const QString &text);

    // Reads the row of (task row, key, user) on the session; an empty row leaves the values as they are.
    void Load(const QString &listId, const QString &objKey, const QString &userName, TDbSession *session);
    // Writes the values (or deletes the row when there are none) on a session of its own opened with the
    // log-on of the one given, and commits it; on an error that session is rolled back and the error raised.
    void Store(const QString &listId, const QString &objKey, const QString &userName, TDbSession *session);

    // Removes the value and every value below it.
    void DeleteValue(int id);

private:
    TStorageValues *m_values;
};

// The user name states are kept under: "Designer" for those who may modify tasks (they share one set),
// otherwise the database user in capitals.
QString FieldsStorageUser(const THost &host);
// How that owner is named to users: the shared set of the designers in words, a user by his name.
QString FieldsStorageUserCaption(const QString &storageUser);

} // namespace kv
