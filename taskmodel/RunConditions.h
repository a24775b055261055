#pragma once
// Run conditions: a small tree of comparisons between values of other task objects and lists of
// meanings, joined by AND and OR, with groups. The runner evaluates them to enable actions and to choose
// what runs; the designer shows them as Russian text.
#include "taskmodel/TaskBases.h"
#include "taskmodel/TaskEnums.h"

#include <QVariant>
#include <functional>

namespace kv {

class TTask;
class TRunConditionItems;
class TRunConditionItem;

using TaskEnums::TReportTreeType;
using enum TaskEnums::TReportTreeType;

class TMeaningItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Value READ Value WRITE SetValue)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
public:
    Q_INVOKABLE explicit TMeaningItem(TCollection *collection = nullptr);
    QString Value() const { return m_value; }
    void SetValue(const QString &v) { m_value = v; }
    QString Name() const { return m_name; }
    void SetName(const QString &v) { m_name = v; }
    Q_INVOKABLE bool IsValueStored() const { return !m_value.isEmpty(); }
    Q_INVOKABLE bool IsNameStored() const { return !m_name.isEmpty(); }

private:
    QString m_value, m_name;
};

class TMeaningItems : public TCollection {
    Q_OBJECT
public:
    explicit TMeaningItems(QObject *owner = nullptr);
    TMeaningItem *GetItem(int index) const { return static_cast<TMeaningItem *>(Items(index)); }
    TMeaningItem *AddItem(const QString &value, const QString &name);
    // Deletes the first meaning whose Value equals the text (exact comparison).
    void DeleteValue(const QString &value);
};

class TConditionItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int ID READ ID WRITE SetID)
    Q_PROPERTY(int FK_ID READ FK_ID WRITE SetFK_ID)
    Q_PROPERTY(bool Group READ Group WRITE SetGroup)
    Q_PROPERTY(kv::TaskEnums::TOperationType OperationType READ OperationType WRITE SetOperationType)
    Q_PROPERTY(kv::TaskEnums::TValueConditionType ConditionType READ ConditionType WRITE SetConditionType)
    Q_PROPERTY(kv::TMeaningItems *Meanings READ Meanings)
public:
    Q_INVOKABLE explicit TConditionItem(TCollection *collection = nullptr);

    int ID() const { return m_id; }
    void SetID(int v) { m_id = v; }
    int FK_ID() const { return m_fkId; }
    void SetFK_ID(int v) { m_fkId = v; }
    bool Group() const { return m_group; }
    void SetGroup(bool v) { m_group = v; }
    TOperationType OperationType() const { return m_operation; }
    void SetOperationType(TOperationType v) { m_operation = v; }
    TaskEnums::TValueConditionType ConditionType() const { return m_condition; }
    void SetConditionType(TaskEnums::TValueConditionType v) { m_condition = v; }
    void SetConditionCode(int v) { m_condition = TaskEnums::TValueConditionType(v); }
    TMeaningItems *Meanings() const { return m_meanings; }

    Q_INVOKABLE bool IsFK_IDStored() const { return m_fkId != 0; }
    Q_INVOKABLE bool IsGroupStored() const { return m_group; }
    Q_INVOKABLE bool IsOperationTypeStored() const { return m_operation != otNone; }
    Q_INVOKABLE bool IsConditionTypeStored() const { return m_condition != TaskEnums::vctNone; }

    // The display name of what is tested; subclasses fill it before the text is built.
    QString SubjectText() const { return m_subject; }
    void SetSubjectText(const QString &v) { m_subject = v; }
    virtual QString GetConditionText();

private:
    int m_id = 0;
    int m_fkId = 0;
    bool m_group = false;
    TOperationType m_operation = otNone;
    TaskEnums::TValueConditionType m_condition = TaskEnums::vctNone;
    TMeaningItems *m_meanings;
    QString m_subject;
};

class TRunConditionItem : public TConditionItem {
    Q_OBJECT
    Q_PROPERTY(QString ValueName READ ValueName WRITE SetValueName)
    Q_PROPERTY(int ObjectID READ ObjectID WRITE SetObjectID)
    Q_PROPERTY(QVariant Value READ Value WRITE SetValue)
public:
    Q_INVOKABLE explicit TRunConditionItem(TCollection *collection = nullptr);

    QString ValueName() const { return m_valueName; }
    void SetValueName(const QString &v) { m_valueName = v; }
    int ObjectID() const { return m_objectId; }
    void SetObjectID(int v) { m_objectId = v; }
    QVariant Value() const { return m_value; }
    void SetValue(const QVariant &v) { m_value = v; }

    Q_INVOKABLE bool IsValueNameStored() const { return !m_valueName.isEmpty(); }
    Q_INVOKABLE bool IsObjectIDStored() const { return m_objectId != 0; }
    Q_INVOKABLE bool IsValueStored() const { return m_value.isValid() && !m_value.isNull(); }

    // Without a task to look the subject up in: the subject is "(None)".
    QString GetConditionText() override { return GetConditionText(nullptr); }
    // The subject looked up in the given task's rows (none: every subject is "(None)"), then the text.
    QString GetConditionText(const TTask *task);
    // Compares Value with the meanings.
    bool Check() const;

private:
    QString m_valueName;
    int m_objectId = 0;
    QVariant m_value;
};

// Fetches an item's value: (list, item, pass). Setting pass makes the item true without comparing.
using TConditionValueEvent = std::function<void(TRunConditionItems *list, TRunConditionItem *item, bool &pass)>;

class TRunConditionItems : public TCollection {
    Q_OBJECT
public:
    explicit TRunConditionItems(QObject *owner = nullptr);

    TRunConditionItem *GetItem(int index) const { return static_cast<TRunConditionItem *>(Items(index)); }
    TRunConditionItem *Add() { return static_cast<TRunConditionItem *>(TCollection::Add()); }
    int GetNextID() const;
    TRunConditionItem *AddItem(int groupId, TOperationType operation);

    void SetOnGetValue(TConditionValueEvent fn) { m_onGetValue = std::move(fn); }
    const TConditionValueEvent &OnGetValue() const { return m_onGetValue; }
    void DoGetValue(TRunConditionItem *item, bool &pass);

    // The conditions of one level (0 = top) combined; a level without items is false.
    bool Evaluate(int groupId);
    // Appends the text of one level: the separator before each item with an operation, groups below the
    // top level in parentheses.
    // Subjects come from the task given (none: every subject is "(None)").
    void BuildText(QString &text, const QString &separator, int groupId, const TTask *task);

private:
    bool EvaluateLevel(int groupId, int depth);
    void BuildLevel(QString &text, const QString &separator, int groupId, int depth, const TTask *task);
    TConditionValueEvent m_onGetValue;
};

// Run options of a button or an action.
class TTaskRunning : public TTaskPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::TRunConditionItems *RunEnabled READ RunEnabled)
public:
    explicit TTaskRunning(QObject *parent = nullptr);
    TRunConditionItems *RunEnabled() const { return m_runEnabled; }

private:
    TRunConditionItems *m_runEnabled;
};

// Makes target a copy of source (IDs, links, kinds, object, value name and meanings; not the fetched
// values nor the value closure).
void CopyRunConditions(const TRunConditionItems *source, TRunConditionItems *target);

// Copies the enabled report tree items whose conditions pass (ID, FK_ID, Type and Caption) into target,
// drops orphaned items and folders without a template below their first children, and answers 0 (no
// template left), 2 (exactly one) or 1 (several). The items are any collection items that publish ID,
// FK_ID, Type (TReportTreeType), Caption, Enabled and Condition (TRunConditionItems).
int FilterReportTree(const TCollection *source, TCollection *target);

} // namespace kv
