#pragma once
// A piece of SQL that the runner evaluates for a task object ("select (<text>) from dual", first column
// as text), with the objects its bind variables take their values from. Written into the task text as a
// nested object of its owner.
#include "taskmodel/BindLists.h"

namespace kv {

class TTaskSQLEditBind : public TBaseBindItem {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTaskSQLEditBind(TCollection *collection = nullptr) : TBaseBindItem(collection) {}
};

class TTaskSQLEditBinds : public TTaskCollection {
    Q_OBJECT
public:
    explicit TTaskSQLEditBinds(QObject *owner = nullptr);
    TTaskSQLEditBind *GetItem(int index) const { return static_cast<TTaskSQLEditBind *>(Items(index)); }
    TTaskSQLEditBind *Add() { return static_cast<TTaskSQLEditBind *>(TCollection::Add()); }
    // Whether some bind's Name, upper-cased, equals upperName exactly (callers pass it upper-cased).
    bool Exists(const QString &upperName) const;
    // Clears the list, then copies Name, ObjectID and ObjectName of every bind of source, in order.
    void CopyFrom(const TTaskSQLEditBinds *source);
    // Whether some bind has no object.
    bool HasUnbound() const;
};

class TTaskSQLEdit : public TTaskPersistent {
    Q_OBJECT
    Q_PROPERTY(QString SQLText READ SQLText WRITE SetSQLText)
    Q_PROPERTY(kv::TTaskSQLEditBinds *Binds READ Binds)
public:
    explicit TTaskSQLEdit(QObject *parent = nullptr);
    QString SQLText() const { return m_sql; }
    void SetSQLText(const QString &v) { m_sql = v; }
    TTaskSQLEditBinds *Binds() const { return m_binds; }
    Q_INVOKABLE bool IsSQLTextStored() const { return !m_sql.isEmpty(); }
    // Stores the owner's ID and hands it to every bind.
    void SetOID(int oid) override;

private:
    QString m_sql;
    TTaskSQLEditBinds *m_binds;
};

// How the runner gets the value of a task object's SQL text: (sender, text, out value).
using TGetSQLValueEvent = std::function<void(QObject *sender, TTaskSQLEdit *edit, QString &value)>;

} // namespace kv
