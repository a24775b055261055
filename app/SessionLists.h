#pragma once
// The two remembered lists of connections: the ones open at the end of the last run (reopened at
// the next start, with the active one) and the history of connections used before.
#include "platform/core/Collection.h"
#include "taskmodel/TaskBases.h"

namespace kv {

class TSessionItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QString User READ User WRITE SetUser)
    Q_PROPERTY(QString Base READ Base WRITE SetBase)
    Q_PROPERTY(QString Schema READ Schema WRITE SetSchema)
public:
    explicit TSessionItem(TCollection *collection = nullptr) : TCollectionItem(collection) {}
    QString Name() const { return m_name; }
    void SetName(const QString &v) { m_name = v; }
    QString User() const { return m_user; }
    void SetUser(const QString &v) { m_user = v; }
    QString Base() const { return m_base; }
    void SetBase(const QString &v) { m_base = v; }
    QString Schema() const { return m_schema; }
    void SetSchema(const QString &v) { m_schema = v; }
    Q_INVOKABLE bool IsNameStored() const { return !m_name.isEmpty(); }
    Q_INVOKABLE bool IsUserStored() const { return !m_user.isEmpty(); }
    Q_INVOKABLE bool IsBaseStored() const { return !m_base.isEmpty(); }
    Q_INVOKABLE bool IsSchemaStored() const { return !m_schema.isEmpty(); }

private:
    QString m_name, m_user, m_base, m_schema;
};

class TSessionItems : public TCollection {
    Q_OBJECT
public:
    explicit TSessionItems(QObject *owner = nullptr) : TCollection(TCollectionItemClass::Of<TSessionItem>(), owner) {}
    TSessionItem *Item(int index) const { return ItemAs<TSessionItem>(index); }
};

class THistorySession : public TTaskPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::TSessionItems *Items READ Items)
public:
    explicit THistorySession(QObject *parent = nullptr) : TTaskPersistent(parent), m_items(new TSessionItems(this)) {}
    TSessionItems *Items() const { return m_items; }
    // Adds unless an entry equal in all four values (without regard to case) exists; keeps 20.
    void Add(const QString &name, const QString &user, const QString &schema, const QString &database);

private:
    TSessionItems *m_items;
};

class TActiveSession : public TTaskPersistent {
    Q_OBJECT
    Q_PROPERTY(int Index READ Index WRITE SetIndex)
    Q_PROPERTY(kv::TSessionItems *Items READ Items)
public:
    explicit TActiveSession(QObject *parent = nullptr) : TTaskPersistent(parent), m_items(new TSessionItems(this)) {}
    int Index() const { return m_index; }
    void SetIndex(int v) { m_index = v; }
    Q_INVOKABLE bool IsIndexStored() const { return m_index != -1; }
    TSessionItems *Items() const { return m_items; }
    void Add(const QString &name, const QString &user, const QString &schema, const QString &database);

private:
    int m_index = -1;
    TSessionItems *m_items;
};

// The stored one-line form: serializer text without carriage returns, tabs and line feeds.
QString SessionListText(QObject *list, const QString &names);

} // namespace kv
