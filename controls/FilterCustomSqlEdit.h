#pragma once
// The list SQL of a filter (the combo box's CustomSQLText, each level of the tree filter) with the objects
// its bind variables take their values from. The same shape as the SQL edit of other task objects, a class
// of its own so that the designer offers its own editor; the runner declares its binds on the filter's
// query and follows them to find the filters that depend on a changed object.
#include "taskmodel/BindLists.h"

namespace kv {

class TFilterCustomSQLBind : public TBaseBindItem {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TFilterCustomSQLBind(TCollection *collection = nullptr) : TBaseBindItem(collection) {}
};

class TFilterCustomSQLBinds : public TTaskCollection {
    Q_OBJECT
public:
    explicit TFilterCustomSQLBinds(QObject *owner = nullptr);
    TFilterCustomSQLBind *GetItem(int index) const { return static_cast<TFilterCustomSQLBind *>(Items(index)); }
    TFilterCustomSQLBind *Add() { return static_cast<TFilterCustomSQLBind *>(TCollection::Add()); }
    bool Exists(const QString &upperName) const { return BindNameExists(this, upperName); }
    void CopyFrom(const TFilterCustomSQLBinds *source) { CopyBinds(this, source); }
    bool HasUnbound() const { return HasUnboundBind(this); }
    TFilterCustomSQLBind *FindByObjectID(int objectId) const
    {
        return static_cast<TFilterCustomSQLBind *>(FindBindByObjectID(this, objectId));
    }
};

class TFilterCustomSQLEdit : public TTaskPersistent {
    Q_OBJECT
    Q_PROPERTY(QString SQLText READ SQLText WRITE SetSQLText)
    Q_PROPERTY(kv::TFilterCustomSQLBinds *Binds READ Binds)
public:
    explicit TFilterCustomSQLEdit(QObject *parent = nullptr);
    QString SQLText() const { return m_sql; }
    void SetSQLText(const QString &v) { m_sql = v; }
    TFilterCustomSQLBinds *Binds() const { return m_binds; }
    Q_INVOKABLE bool IsSQLTextStored() const { return !m_sql.isEmpty(); }
    // Stores the owner's ID and hands it to every bind, those held and those added later.
    void SetOID(int oid) override;

private:
    QString m_sql;
    TFilterCustomSQLBinds *m_binds;
};

} // namespace kv
