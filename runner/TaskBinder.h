#pragma once
// The runtime's binder: the values of the task's other objects, found by ID in the runtime's object table,
// for SQL texts (typed bind variables), expressions, run conditions, scripts' results and property changes.
#include <QString>
#include <QVariant>

class QIODevice;

namespace kv {

class TBaseBindItem;
class TDbQuery;
class TFilterCustomSQLEdit;
class TPropMeanings;
class TRunConditionItem;
class TTaskChangeProp;
class TTaskCollection;
class TTaskCollectionObject;
class TTaskDataSet;
class TTaskRuntime;
class TTaskSQLEdit;

// A set's value with the members numbered by bits (texts of integers) added, or removed when deduct;
// members above 31 are ignored; a text that is no integer raises EConvertError.
qint64 ApplySetBits(qint64 current, const QStringList &bits, bool deduct);

class TTaskBinder {
public:
    explicit TTaskBinder(TTaskRuntime &runtime) : m_runtime(runtime) {}
    TTaskBinder(const TTaskBinder &) = delete;
    TTaskBinder &operator=(const TTaskBinder &) = delete;

    // Declares the value of a memory, free edit or single-value filter; false for other objects.
    bool DeclareObjectVariable(QObject *object, const QString &name, TDbQuery *query);
    QVariant GetObjectValue(QObject *sender, int objectId);
    void BindDataSet(TTaskDataSet *dataSet);
    void BindScriptInput(QObject *sender, TDbQuery *query, TBaseBindItem *item);
    void BindScriptOutput(QObject *sender, TDbQuery *query, TBaseBindItem *item);
    // The binds of a filter's list SQL owned by ownerId; the number of binds.
    int BindCustomSQL(const TTaskCollection *binds, int ownerId, TDbQuery *query);
    int BindCustomSQL(TFilterCustomSQLEdit *edit, TDbQuery *query);
    // The value of an SQL expression with its binds as text; an error is shown and leaves result as it was.
    void EvaluateSQLExpression(QObject *sender, const QString &sqlText, const TTaskCollection *binds, int ownerId,
                               QString &result);
    void EvaluateSQLExpression(QObject *sender, TTaskSQLEdit *edit, QString &result);
    bool CheckDataSetField(const QString &caller, TTaskDataSet *dataSet, const QString &fieldName,
                           const TTaskCollectionObject *row);
    void GetConditionValue(QObject *sender, TRunConditionItem *item, bool &done);
    // Enables the action of a task action or button by its run conditions; none leave it as it is.
    void UpdateRunEnabled(QObject *sender);
    void ReadObjectData(QObject *sender, int objectId, QIODevice &stream);
    void WriteObjectData(QObject *sender, int objectId, QIODevice &stream);
    void GetActiveDataSet(QObject *sender, int objectId, TTaskDataSet *&dataSet);
    // Applies the changes of a change-of-properties object in order; an error is shown, sets cancel and stops.
    void ApplyPropChanges(TTaskChangeProp *sender, bool &cancel);

private:
    // The value of a resolved object: a value object's, none for others.
    static QVariant ValueOf(QObject *object);
    // Declares one bind from its object (script, messages, expression, custom SQL); false: nothing declared.
    bool DeclareBind(QObject *sender, TDbQuery *query, const TBaseBindItem *item, int ownerId, bool &wrongClass,
                     bool treeCollections = true);
    QString MeaningText(QObject *sender, const TPropMeanings *meanings);

    TTaskRuntime &m_runtime;
};

} // namespace kv
