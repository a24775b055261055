#pragma once
// The value editors of one run condition inside the run-condition frame: check marks over a lookup's rows,
// typed numbers, dates and texts, or a read-only note. Each writes straight into the condition's meanings
// and reports every change; the dialog around them works on a copy.
#include "components/BaseForms.h"
#include "taskmodel/TaskEnums.h"

#include <QMap>
#include <functional>

namespace kv {

class TAction;
class TBaseEdit;
class TDBDateTimeEditEh;
class TDbSession;
class TDataSet;
class TEdit;
class TListBox;
class TMCheckListBox;
class TMemo;
class TMToolBar;
class TRunConditionItem;
class TTaskField;

// How the value editors treat a comparison: any number of values, one value, or none.
enum class TConditionValues { List, Single, None, Other };
TConditionValues ConditionValuesOf(TaskEnums::TValueConditionType type);

// What the run-condition frame holds and asks: the change event and the error text shown before the
// user leaves the condition (empty when the values are complete).
class TConditionValueFrame : public TMFrame {
    Q_OBJECT
public:
    explicit TConditionValueFrame(TComponent *owner = nullptr) : TMFrame(owner) {}
    std::function<void(QObject *sender)> OnChange;
    virtual QString GetErrorText() const { return QString(); }

protected:
    void Changed()
    {
        if (OnChange)
            OnChange(this);
    }
};

// The rows of a field's lookup (dictionary, constants or its own SQL), picked by check marks.
class TLookupFrame : public TConditionValueFrame {
    Q_OBJECT
public:
    explicit TLookupFrame(TComponent *owner = nullptr);
    // Opens the lookup on the session (its errors reach the caller) and shows the condition's values.
    void LoadCondition(TTaskField *field, TRunConditionItem *condition, TDbSession *session);
    QString GetErrorText() const override;
    // Shows the entries whose text holds the filter (any case) and checks those of the meanings.
    void FillList();

    TEdit *Edit = nullptr;
    TMCheckListBox *ListBox = nullptr;

private:
    void CheckClicked();
    struct TEntry {
        QString Text;
        qint64 ID = 0;
    };
    QList<TEntry> m_entries;
    QMultiMap<QString, QString> m_idsByText; // text-keyed fields: display text -> ID text
    QList<QPair<QString, QString>> m_textIds; // (ID text, display text) in row order
    TTaskField *m_field = nullptr;
    TRunConditionItem *m_condition = nullptr;
    TDataSet *m_ownLookup = nullptr;
    QString m_nameColumn;
    bool m_textKeyed = false;
    bool m_filling = false;
};

// A list of typed values with add and delete; the typed frames add the edit.
class TValueFrame : public TConditionValueFrame {
    Q_OBJECT
public:
    explicit TValueFrame(TComponent *owner = nullptr);
    QString GetErrorText() const override;

    TAction *AddAction = nullptr;
    TAction *DeleteAction = nullptr;
    TMToolBar *ToolBar = nullptr;
    TListBox *ListValue = nullptr;

protected:
    // The edit's text as a meaning's value; whether the edit is empty.
    virtual QString EditText() const = 0;
    virtual bool EditEmpty() const = 0;
    virtual void ClearEdit() = 0;
    virtual QWidget *EditWidget() const = 0;
    // Types whose single value follows the edit.
    virtual bool FollowsEdit(TaskEnums::TValueConditionType type) const = 0;
    void Load(TRunConditionItem *condition);
    void EditChanged();
    void AddValue();
    void DeleteValue();

    TRunConditionItem *m_condition = nullptr;
    bool m_events = true;
};

// A typed frame whose value is typed in an edit.
class TEditValueFrame : public TValueFrame {
    Q_OBJECT
public:
    explicit TEditValueFrame(TComponent *owner = nullptr);
    TBaseEdit *Edit = nullptr;

protected:
    QString EditText() const override;
    bool EditEmpty() const override;
    void ClearEdit() override;
    QWidget *EditWidget() const override;
};

class TNumberFrame : public TEditValueFrame {
    Q_OBJECT
public:
    explicit TNumberFrame(TComponent *owner = nullptr) : TEditValueFrame(owner) {}
    // Decimal numbers for cftFloat, integers otherwise.
    void LoadCondition(TaskEnums::TCreateFieldType kind, TRunConditionItem *condition);

protected:
    bool FollowsEdit(TaskEnums::TValueConditionType type) const override;
};

class TStringFrame : public TEditValueFrame {
    Q_OBJECT
public:
    explicit TStringFrame(TComponent *owner = nullptr) : TEditValueFrame(owner) {}
    void LoadCondition(TRunConditionItem *condition) { Load(condition); }

protected:
    bool FollowsEdit(TaskEnums::TValueConditionType type) const override;
};

class TDateFrame : public TValueFrame {
    Q_OBJECT
public:
    explicit TDateFrame(TComponent *owner = nullptr);
    void LoadCondition(TRunConditionItem *condition);
    TDBDateTimeEditEh *DateTimeEdit = nullptr;

protected:
    QString EditText() const override;
    bool EditEmpty() const override;
    void ClearEdit() override;
    QWidget *EditWidget() const override;
    bool FollowsEdit(TaskEnums::TValueConditionType type) const override;
};

// No values: what the condition tests, in words.
class TActionFrame : public TConditionValueFrame {
    Q_OBJECT
public:
    explicit TActionFrame(TComponent *owner = nullptr);
    void SetText(const QString &text);
    TMemo *Memo = nullptr;
};

} // namespace kv

namespace kv {

class TObjectComboBox;
class TTask;
class TTaskCollectionObject;

// Fills a designer's object box: "(None)" (ID 0), then the task's objects the filter takes, in collection
// order, by pick-list caption, drawn with their palette pictures; selects the entry of selectId, else
// "(None)".
void FillTaskObjectBox(TObjectComboBox *box, const TTask *task,
                       const std::function<bool(const TTaskCollectionObject *row)> &accept, int selectId);
// The ID the selected entry carries (0 for "(None)" or no selection).
int SelectedObjectID(const TObjectComboBox *box);

} // namespace kv
