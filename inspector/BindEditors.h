#pragma once
// Editors of bind variables: the objects that feed a bind and the field, root value or filter level of the
// object, the data set's bind list in its dialog, and the SQL-with-binds texts (directories, file names,
// mail fields, filter defaults and filter lists) in the dialog that checks every variable has its bind.
// The dialogs edit copies; OK applies them, Cancel and the close box change nothing.
#include "inspector/TaskEditors.h"
#include "taskmodel/TaskEnums.h"

#include <QHash>

namespace kv {

class TBaseBindItem;
class TCollection;
class TCollectionItem;
class TListItem;
class TTask;
class TTaskDataSet;

// The objects that bind rows name, each resolved once per dialog or list: the row's caption and type, its
// pick-list caption, and the text and icon of the names it offers (a data set's fields, the root's values).
class TBindObjectCache {
public:
    explicit TBindObjectCache(TTask *task) : m_task(task) {}
    struct TEntry {
        bool Found = false;
        int Type = 0;
        QString Caption;
        QString PickCaption;
        // its binds name a member: upper-cased name -> "FIELD (label)" (the name alone without a label), picture
        bool Members = false;
        QHash<QString, QString> Labels; // upper-cased name -> "FIELD (label)"
        QHash<QString, int> Images;     // upper-cased name -> icon
    };
    const TEntry &Get(int id);
    // The icon of a bind's row: its field's or root value's, the object type's picture, else 248.
    int RowImage(int id, const QString &objectName);
    // How many live objects were built (one per object at most).
    int Built() const { return m_built; }

private:
    TTask *m_task;
    QHash<int, TEntry> m_entries;
    int m_built = 0;
};

// Proposes the variable name of a bind from the chosen object name ("[" and "]" removed, upper-cased): an
// empty name takes it at once, another one is replaced after a question. Applies to every bind given.
void ProposeBindName(const QList<TBaseBindItem *> &binds, const QString &objectName);

// The object of a bind: the task objects that can feed a bind; choosing a root, data set or filter tree
// then asks for its value, field or level (Cancel there keeps the bind as it was).
class TBindObjectProperty : public TSetValueProperty {
public:
    void GetValues() override;
    QString GetValue() override;
    void SetValue(const QString &text) override;

protected:
    virtual bool OffersOwner() const { return false; }
    virtual bool SetsType() const { return false; }
};

class TTaskFilterObjectProperty : public TBindObjectProperty {};

class TDataSetBindObjectProperty : public TBindObjectProperty {
protected:
    bool OffersOwner() const override { return true; }
    bool SetsType() const override { return true; }
};

// The name of the value a bind's object gives: its fields, root values or filter levels.
class TBindObjectNameProperty : public TMStringProperty {
public:
    TEditorAttributes GetAttributes() override;
    void GetValues() override;
    QString GetValue() override;
    void SetValue(const QString &text) override;

protected:
    virtual bool SetsType() const { return false; }

private:
    QString m_shown;
};

class TTaskFilterObjectNameProperty : public TBindObjectNameProperty {};

class TDataSetBindObjectNameProperty : public TBindObjectNameProperty {
protected:
    bool SetsType() const override { return true; }
};

class TDataSetBindsTypeProperty : public TMEnumProperty {
protected:
    QStringList Names() const override;
};

// The data set's bind list: one line per bind, edited in the binds dialog.
class TDataSetBindsProperty : public TMClassProperty {
public:
    TEditorAttributes GetAttributes() override;
    QString GetValue() override;
    bool Edit() override;
    QString GetBindCaption(const TCollectionItem *bind) const;
};

// An SQL text with its own binds (TTaskSQLEdit, TFilterCustomSQLEdit) edited in the SQL-and-binds dialog.
class TSQLEditProperty : public TMObjectProperty {
public:
    TEditorAttributes GetAttributes() override;
    QString GetValue() override;
    bool Edit() override;
};

class TFilterCustomSQLProperty : public TSQLEditProperty {};

// The SQL-and-binds dialog on an object with SQLText and Binds; OK passes the checks and writes back.
// The objects the binds name are the task's.
bool ExecuteSQLEditDialog(TTask *task, QObject *edit, const QList<QObject *> &others = {});

// The checks of the dialog's OK: the message of the first that fails, or empty. The SQL is read in the
// dialect of the task's session (PostgreSQL's without one).
QString CheckSQLBinds(const QString &sql, const TCollection *binds, const TTask *task);

// The variables an SQL text names that no bind of the list names yet: upper-cased, each once, in the order of
// the text (read in the dialect of the task's session).
QStringList VariablesWithoutBind(const QString &sql, const TCollection *binds, const TTask *task);

// The type a variable takes from where the text uses it: a cast of it (":X::date", "cast(:X as date)") or the
// column it is compared with ("o.order_date >= :X", ":X = id", "between :A and :B"), looked up among the
// data set's fields. cftNone where no use tells it. Read in the dialect of the task's session.
TCreateFieldType BindTypeFromUse(const QString &sql, const QString &name, const TTaskDataSet *dataSet, const TTask *task);

void RegisterBindEditors();

} // namespace kv
