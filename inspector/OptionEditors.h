#pragma once
// Editors of the option collections and records of task objects and task options: legends of a data set,
// update and sending addresses, loading scripts, the value fields, date ranges and sub-analytics of an
// analytic, the levels of a tree filter, run conditions, grouping fields and inspector rows; the small
// pickers (aliases, sub-analytics, progress and gradient fields, date fields of an analytic's data set) and
// the nested-task chooser.
#include "inspector/CollectionEditor.h"
#include "inspector/FieldEditors.h"
#include "inspector/TaskEditors.h"

#include <QHash>
#include <functional>

namespace kv {

class TRunConditionItems;
class TTreeTask;

// ---- legends

class TDataSetLegendsProperty : public TMClassProperty {
public:
    TEditorAttributes GetAttributes() override;
    QString GetValue() override;
    bool Edit() override;
};

class TLegendFieldNameProperty : public TSetFieldNameProperty {
public:
    void GetValues() override;
};

class TLegendFieldsProperty : public TDataSetFieldsProperty {
public:
    bool Edit() override;
};

// An enumeration the user reads in words: each value shown and offered by its caption, stored as before.
class TCaptionedEnumProperty : public TMEnumProperty {
public:
    QString GetValue() override;
    void SetValue(const QString &text) override;
    void GetValues() override;

protected:
    // The words for the value of that code name (the code name itself when it has none).
    virtual QString Caption(const QString &name) const = 0;
};

// The kind of a legend in words ("Цветовое выделение", "Отображение иконок").
QString LegendTypeCaption(int type);
// A condition's comparison in words ("Больше", "Пусто" ...; "Нет условия" for none).
QString ConditionTypeCaption(int conditionType);

// An aggregation in words ("сумма", "количество" ...; "нет агрегации" for none).
QString AgrTypeCaption(int type);

// The aggregation of a field or of an Excel column's footer.
class TAgrTypeProperty : public TCaptionedEnumProperty {
protected:
    QString Caption(const QString &name) const override;
};

class TLegendTypeProperty : public TCaptionedEnumProperty {
public:
    void SetValue(const QString &text) override;

protected:
    QString Caption(const QString &name) const override;
};

// The comparison of a legend's condition.
class TConditionTypeProperty : public TCaptionedEnumProperty {
protected:
    QString Caption(const QString &name) const override;
};

// ---- option collections

// A caption marked "[Выключено]" when the item is switched off; the base caption when nothing is left.
class TOptionCollectionProperty : public TMCollectionProperty {
public:
    QString GetItemCaption(TCollectionItem *item) override;

protected:
    virtual QString Caption(TCollectionItem *item) = 0;
    // The labels of the item's missing attributes (items skipped return none).
    virtual QStringList Missing(TCollectionItem *) { return {}; }
    // Each incomplete item reported in its own message; closing refused when any was.
    void CanClose(bool &canClose) override;
};

class TUpdateURLProperty : public TOptionCollectionProperty {
public:
    bool Edit() override;

protected:
    QString Caption(TCollectionItem *item) override;
    QStringList Missing(TCollectionItem *item) override;
};

class TSendURLProperty : public TOptionCollectionProperty {
public:
    bool Edit() override;

protected:
    QString Caption(TCollectionItem *item) override;
    QStringList Missing(TCollectionItem *item) override;
};

class TLoadingScriptsProperty : public TOptionCollectionProperty {
public:
    bool Edit() override;

protected:
    QString Caption(TCollectionItem *item) override;
    QStringList Missing(TCollectionItem *item) override;
};

class TAnalyticFieldsProperty : public TOptionCollectionProperty {
public:
    bool Edit() override;
    void CanClose(bool &canClose) override;

protected:
    QString Caption(TCollectionItem *item) override;
};

class TAnalyticDateFieldsProperty : public TOptionCollectionProperty {
public:
    bool Edit() override;

protected:
    QString Caption(TCollectionItem *item) override;
    QStringList Missing(TCollectionItem *item) override;
};

class TSubAnalyticItemsProperty : public TOptionCollectionProperty {
public:
    bool Edit() override;

protected:
    QString Caption(TCollectionItem *item) override;
    QStringList Missing(TCollectionItem *item) override;

private:
    // The analytic items of each analytic object, read once per editor.
    QHash<int, QHash<int, QString>> m_captions;
};

class TFilterTreeViewItemsProperty : public TOptionCollectionProperty {
public:
    bool Edit() override;
    void CanClose(bool &canClose) override;
    void GetReadOnlyProperties(TClassInspector *inspector, TStringList *propList) override;
    void InitNewItem(TCollectionItem *item) override;
    void CopyItem(TPersistent *source, TPersistent *target) override;
    // "FILTER_%d" with the smallest number no level of the collection carries.
    static QString FreeLevelName(const TCollection *levels, const TCollectionItem *except = nullptr);

protected:
    QString Caption(TCollectionItem *item) override;
};

// The run-condition dialog lives above the inspector: the designer sets this hook (true when the list was
// replaced on OK); the task is the row's, whose objects the conditions test. Unset: the row opens nothing.
using TRunConditionDialogHook = std::function<bool(TRunConditionItems *items, TTask *task)>;
TRunConditionDialogHook &RunConditionDialogHook();

class TRunConditionProperty : public TMClassProperty {
public:
    TEditorAttributes GetAttributes() override;
    QString GetValue() override;
    bool Edit() override;
};

class TGroupingItemsProperty : public TMClassProperty {
public:
    TEditorAttributes GetAttributes() override;
    QString GetValue() override;
    bool Edit() override;
};

class TDBInspectorItemsProperty : public TMClassProperty {
public:
    TEditorAttributes GetAttributes() override;
    QString GetValue() override;
    bool Edit() override;
};

// ---- small pickers

// The host of an export: "(None)" (stored empty) and the database names this program knows.
// A backup's server, picked from the log-ons of this desk: a change asks before it drops the password.
class TAliasListProperty : public TLogonTargetProperty {
public:
    TEditorAttributes GetAttributes() override;
    void GetValues() override;
    QString GetValue() override;
    void SetValue(const QString &text) override;
};

class TSubAnalyticProperty : public TSetValueProperty {
public:
    void GetValues() override;
    QString GetValue() override;
};

// Fields of the data set of the record's owner object, of the given kinds.
class TRecordFieldNameProperty : public TSetFieldNameProperty {
public:
    void GetValues() override;

protected:
    virtual const QMetaObject *RecordClass() const = 0;
    virtual QList<int> Kinds() const = 0;
};

class TNumberFieldProgressProperty : public TRecordFieldNameProperty {
protected:
    const QMetaObject *RecordClass() const override;
    QList<int> Kinds() const override;
};
class TStringFieldProgressProperty : public TRecordFieldNameProperty {
protected:
    const QMetaObject *RecordClass() const override;
    QList<int> Kinds() const override;
};
class TNumberFieldGradientProperty : public TRecordFieldNameProperty {
protected:
    const QMetaObject *RecordClass() const override;
    QList<int> Kinds() const override;
};

class TAnalyticDateFieldProperty : public TSetFieldNameProperty {
public:
    void GetValues() override;
};

// Columns of a tree filter level's own SQL, learnt from its metadata (never run for rows).
class TFieldNameFromSQLProperty : public TSetFieldNameProperty {
public:
    void GetValues() override;
    // The stored name; the query is asked only when the list is opened.
    QString GetValue() override;
    // "(None)" and the columns of the query whose type is among types (otInteger, otFloat, otString, ...);
    // a text the probe refuses or the database rejects is reported and leaves what was added.
    void AddFieldsFromSQL(const QString &sql, const QList<int> &types);

protected:
    virtual QList<int> Types() const = 0;
};

class TAllFieldFromSQLProperty : public TFieldNameFromSQLProperty {
protected:
    QList<int> Types() const override;
};
class TStrFieldFromSQLProperty : public TFieldNameFromSQLProperty {
protected:
    QList<int> Types() const override;
};
class TNumFieldFromSQLProperty : public TFieldNameFromSQLProperty {
protected:
    QList<int> Types() const override;
};

// ---- nested tasks

// The tree of the domain of a task without the task itself, to choose the node to nest.
class TTaskListDialog {
public:
    explicit TTaskListDialog(TTask *task);
    ~TTaskListDialog();
    // The chosen TAG_ID; 0 when not closed with OK.
    int Execute(const QString &startId, int currentTagId);
    // The tree of the task's domain; a task of no domain the user may see is refused with a message (0).
    int ExecuteInTaskDomain(int currentTagId);
    TMDialog *Dialog() const { return m_dialog; }
    class TBaseTreeView *Tree() const { return m_tree; }

private:
    TTask *m_task;
    TMDialog *m_dialog = nullptr;
    class TBaseTreeView *m_tree = nullptr;
};

class TTaskListProperty : public TMIntegerProperty {
public:
    TEditorAttributes GetAttributes() override;
    QString GetValue() override;
    bool Edit() override;

private:
    int m_shownTag = -1;
    QString m_shown;
};

class TMasterFieldsNestingProperty : public TDialogStringProperty {
public:
    bool Edit() override;
};

class TFiltersDialogProperty : public TDialogStringProperty {
public:
    bool Edit() override;
};

void RegisterOptionEditors();
// The task options dialog's and the domain designer's collections.
void RegisterTaskOptionCollectionEditors();

} // namespace kv
