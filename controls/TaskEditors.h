#pragma once
// The editors of a task: eight that show and edit one field of a task data set, bound by the runner
// after every object of the task exists (letter case, hint and lookup list come from the field's
// description), and the free edit whose text is a value for binds and expressions. Edits keep the
// user's history of entered values in the settings store under their key.
#include "components/BaseControls.h"
#include "components/DBImage.h"
#include "components/WebView.h"
#include "controls/DataEdits.h"
#include "controls/TaskGeometry.h"
#include "foundation/Save.h"
#include "taskmodel/TaskEnums.h"
#include "taskmodel/TaskInterfaces.h"

namespace kv {

class TDbQuery;
class TTaskDataSet;
class TTaskField;

constexpr TColor DefaultColorReadOnly = TColor(15066597); // RGB 229, 229, 229

// The items as one comma text (how the settings keep them).
QString HistoryText(const TMRUListEh *list);
// The history kept per user: only with a key, an object ID and an active list.
void LoadEditHistory(TMRUListEh *list, int saveType, const QString &saveKey, int oid, const QString &ident);
void SaveEditHistory(TMRUListEh *list, int saveType, const QString &saveKey, int oid, const QString &ident);
// The description of the editor's field in its task data set, or null.
TTaskField *EditorFieldDescription(TDataSource *source, const QString &fieldName);

// A data control reads the data set its DataSetID names, given by the runner's wiring; it reads no handler.
#define KV_TASK_DATA_BOUND                                                                                          \
    QStringList UnsetHandlers() const override { return {}; }                                                      \
    QList<TBound> BoundProperties() const override { return {BoundOf("DataSetID", DataSetID(), DataSource())}; }

// Members shared by the field editors that colour themselves by the field's state.
#define KV_TASK_EDITOR_MEMBERS                                                                                      \
public:                                                                                                             \
    KV_TASK_DATA_BOUND                                                                                              \
    KV_TASK_GEOMETRY_STORED_TESTS                                                                                   \
    Q_INVOKABLE bool IsColorReadOnlyStored() const { return m_colorReadOnly != kv::DefaultColorReadOnly; }         \
    Q_INVOKABLE bool IsBorderStyleStored() const { return BorderStyle() != bsSingle; }                         \
    int OID() const { return m_oid; }                                                                               \
    void SetOID(int oid) { m_oid = oid; }                                                                           \
    int DataSetID() const { return m_dataSetId; }                                                                   \
    void SetDataSetID(int v) { m_dataSetId = v; }                                                                   \
    kv::TColor ColorReadOnly() const { return m_colorReadOnly; }                                                    \
    void SetColorReadOnly(kv::TColor v) { m_colorReadOnly = v; }                                                    \
    kv::TColor NormalColor() const { return m_normalColor; }                                                        \
    const QString &SaveKey() const { return m_saveKey; }                                                            \
    int SaveType() const { return m_saveType; }                                                                     \
                                                                                                                    \
protected:                                                                                                          \
    void DataChanged() override                                                                                     \
    {                                                                                                               \
        if (DataLink()->DataSet() && Field())                                                                       \
            SetColor(FieldReadOnly() ? m_colorReadOnly : m_normalColor);                                            \
    }                                                                                                               \
                                                                                                                    \
private:                                                                                                            \
    int m_oid = 0;                                                                                                  \
    int m_dataSetId = 0;                                                                                            \
    kv::TColor m_colorReadOnly = kv::DefaultColorReadOnly;                                                          \
    kv::TColor m_normalColor = Color();                                                                             \
    QString m_saveKey;                                                                                              \
    int m_saveType = kv::DefaultSaveType();

#define KV_TASK_EDITOR_PROPS                                                                                        \
    KV_P_Constraints KV_P_Align KV_P_Top KV_P_Left KV_P_Width KV_P_Height                                          \
    Q_PROPERTY(kv::ui::TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)                             \
    Q_PROPERTY(int DataSetID READ DataSetID WRITE SetDataSetID)                                                    \
    Q_PROPERTY(kv::TColor ColorReadOnly READ ColorReadOnly WRITE SetColorReadOnly)

class TTaskDBEdit : public TDBEditEh, public ITaskHandlers {
    Q_OBJECT
    KV_TASK_EDITOR_PROPS
    KV_TASK_EDITOR_MEMBERS
public:
    explicit TTaskDBEdit(TComponent *owner = nullptr);
    ~TTaskDBEdit() override;
    void AssignDataSource(TDataSource *source);
};

class TTaskDBMemo : public TDBMemoEh, public ITaskHandlers {
    Q_OBJECT
    KV_TASK_EDITOR_PROPS
    KV_TASK_EDITOR_MEMBERS
public:
    explicit TTaskDBMemo(TComponent *owner = nullptr);
    ~TTaskDBMemo() override;
    void AssignDataSource(TDataSource *source);
};

class TTaskDBDateTime : public TDBDateTimeEditEh, public ITaskHandlers {
    Q_OBJECT
    KV_TASK_EDITOR_PROPS
    KV_TASK_EDITOR_MEMBERS
public:
    explicit TTaskDBDateTime(TComponent *owner = nullptr);
    ~TTaskDBDateTime() override;
    void AssignDataSource(TDataSource *source);
};

class TTaskDBNumber : public TDBNumberEditEh, public ITaskHandlers {
    Q_OBJECT
    KV_TASK_EDITOR_PROPS
    KV_TASK_EDITOR_MEMBERS
public:
    explicit TTaskDBNumber(TComponent *owner = nullptr);
    ~TTaskDBNumber() override;
    void AssignDataSource(TDataSource *source);
};

// Stores "1" checked and "0" unchecked; Enter moves on to the next control.
class TTaskDBCheckBox : public TDBCheckBoxEh, public ITaskHandlers {
    Q_OBJECT
    KV_P_Constraints KV_P_Align KV_P_Top KV_P_Left KV_P_Width KV_P_Height
    Q_PROPERTY(int DataSetID READ DataSetID WRITE SetDataSetID)
    Q_PROPERTY(bool EnterAsTab READ EnterAsTab WRITE SetEnterAsTab)
public:
    explicit TTaskDBCheckBox(TComponent *owner = nullptr);
    KV_TASK_GEOMETRY_STORED_TESTS
    KV_TASK_DATA_BOUND
    Q_INVOKABLE bool IsValueCheckedStored() const { return ValueChecked() != QLatin1String("1"); }
    Q_INVOKABLE bool IsValueUncheckedStored() const { return ValueUnchecked() != QLatin1String("0"); }
    Q_INVOKABLE bool IsEnterAsTabStored() const { return !m_enterAsTab; }
    int OID() const { return m_oid; }
    void SetOID(int oid) { m_oid = oid; }
    int DataSetID() const { return m_dataSetId; }
    void SetDataSetID(int v) { m_dataSetId = v; }
    bool EnterAsTab() const { return m_enterAsTab; }
    void SetEnterAsTab(bool v) { m_enterAsTab = v; }
    void AssignDataSource(TDataSource *source);
    void KeyPress(QChar &key) override;

private:
    int m_oid = 0;
    int m_dataSetId = 0;
    bool m_enterAsTab = true;
};

// A key field chosen by its list text; the list narrows while it drops down and widens after.
// A dictionary field that allows inserting takes typed values, added after the user's yes.
class TTaskDBLookup : public TDBLookupComboboxEh, public ITaskHandlers {
    Q_OBJECT
    KV_P_Constraints KV_P_Align KV_P_Top KV_P_Left KV_P_Width KV_P_Height
    Q_PROPERTY(kv::ui::TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(int DataSetID READ DataSetID WRITE SetDataSetID)
    Q_PROPERTY(kv::TColor ColorReadOnly READ ColorReadOnly WRITE SetColorReadOnly)
public:
    explicit TTaskDBLookup(TComponent *owner = nullptr);
    KV_TASK_GEOMETRY_STORED_TESTS
    KV_TASK_DATA_BOUND
    Q_INVOKABLE bool IsColorReadOnlyStored() const { return m_colorReadOnly != DefaultColorReadOnly; }
    Q_INVOKABLE bool IsBorderStyleStored() const { return !m_frame; }
    int OID() const { return m_oid; }
    void SetOID(int oid) { m_oid = oid; }
    int DataSetID() const { return m_dataSetId; }
    void SetDataSetID(int v) { m_dataSetId = v; }
    TColor ColorReadOnly() const { return m_colorReadOnly; }
    void SetColorReadOnly(TColor v) { m_colorReadOnly = v; }
    TBorderStyle BorderStyle() const { return m_frame ? bsSingle : bsNone; }
    void SetBorderStyle(TBorderStyle v)
    {
        m_frame = v != bsNone;
        setFrame(m_frame);
    }
    // Letter case taken from the field's description (shown on typed texts).
    TCharCaseType CharCase() const { return m_charCase; }

    void AssignDataSource(TDataSource *source);
    void DropDown() override;
    void CloseUp(bool accept) override;

protected:
    void DataChanged() override;

private:
    TTaskDataSet *TaskDataSet() const;
    TField *LookupFieldOfKey() const;
    void TakeLookupList();
    void NotInList(const QString &text, bool &recheck);
    int m_oid = 0;
    int m_dataSetId = 0;
    TColor m_colorReadOnly = DefaultColorReadOnly;
    TColor m_normalColor;
    bool m_frame = true;
    TCharCaseType m_charCase = cctNormal;
};

class TTaskDBImage : public TMDBImage, public ITaskHandlers {
    Q_OBJECT
    KV_P_Constraints KV_P_Align KV_P_Top KV_P_Left KV_P_Width KV_P_Height
    Q_PROPERTY(int DataSetID READ DataSetID WRITE SetDataSetID)
public:
    explicit TTaskDBImage(TComponent *owner = nullptr) : TMDBImage(owner) {}
    KV_TASK_GEOMETRY_STORED_TESTS
    KV_TASK_DATA_BOUND
    int OID() const { return m_oid; }
    void SetOID(int oid) { m_oid = oid; }
    int DataSetID() const { return m_dataSetId; }
    void SetDataSetID(int v) { m_dataSetId = v; }

private:
    int m_oid = 0;
    int m_dataSetId = 0;
};

class TTaskDBWebBrowser : public TDBWebBrowser, public ITaskHandlers {
    Q_OBJECT
    KV_P_Constraints KV_P_Align KV_P_Top KV_P_Left KV_P_Width KV_P_Height
    Q_PROPERTY(int DataSetID READ DataSetID WRITE SetDataSetID)
public:
    explicit TTaskDBWebBrowser(TComponent *owner = nullptr);
    KV_TASK_GEOMETRY_STORED_TESTS
    KV_TASK_DATA_BOUND
    int OID() const { return m_oid; }
    void SetOID(int oid) { m_oid = oid; }
    int DataSetID() const { return m_dataSetId; }
    void SetDataSetID(int v) { m_dataSetId = v; }

private:
    int m_oid = 0;
    int m_dataSetId = 0;
};

// The free edit: its text, typed by Type, is a value of binds and expressions.
class TTaskEdit : public TBaseEdit, public ITaskValue {
    Q_OBJECT
    KV_P_Constraints KV_P_Align KV_P_Top KV_P_Left KV_P_Width KV_P_Height
    Q_PROPERTY(kv::TaskEnums::TCharCaseType CharCase READ TaskCharCase WRITE SetTaskCharCase)
public:
    explicit TTaskEdit(TComponent *owner = nullptr);
    ~TTaskEdit() override;
    KV_TASK_GEOMETRY_STORED_TESTS
    Q_INVOKABLE bool IsCharCaseStored() const { return m_taskCharCase != cctNormal; }
    Q_INVOKABLE bool IsTextStored() const { return false; }

    int OID() const { return m_oid; }
    void SetOID(int oid) { m_oid = oid; }
    TCharCaseType TaskCharCase() const { return m_taskCharCase; }
    void SetTaskCharCase(TCharCaseType v);
    bool CharUpperFirst() const { return m_upperFirst; }
    // Made when first asked for: a list never asked for is empty and inactive.
    TMRUListEh *MRUList() const
    {
        if (!m_mru)
            m_mru = new TMRUListEh(const_cast<TTaskEdit *>(this));
        return m_mru;
    }
    const QString &SaveKey() const { return m_saveKey; }

    // Key, history, empty text.
    void Load();
    // Null for an empty text; numbers accept "." and the decimal separator; a float text that is no
    // number is cleared and gives Null.
    QVariant GetValue();
    void SetValue(const QVariant &value);
    // Declares the variable with the type of the edit and sets it to GetValue.
    bool DeclareVariable(TDbQuery *query, const QString &variableName);
    QVariant ObjectValue() override { return GetValue(); }
    bool DeclareObjectValue(TDbQuery *query, const QString &name) override { return DeclareVariable(query, name); }
    void TakeObjectValue(const QVariant &value) override { SetValue(value); }

    void Change() override;
    void KeyPress(QChar &key) override;

private:
    int m_oid = 0;
    TCharCaseType m_taskCharCase = cctNormal;
    bool m_upperFirst = false;
    mutable TMRUListEh *m_mru = nullptr;
    QString m_saveKey;
    int m_saveType = DefaultSaveType();
};

} // namespace kv
