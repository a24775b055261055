#pragma once
// The data set's editor frame in the designer's centre: its SQL in an SQL memo (tested against the
// database by the metadata probe, the query's new columns offered as fields, markers inserted), its
// field descriptions in a list with an inspector, attribute fields and copies, and binds made from a
// field with their filter condition. The dialog asks the name, type and caption of a new attribute
// field or of a copy.
#include "components/BaseForms.h"
#include "designer/BaseDesignFrame.h"
#include "platform/db/DbTypes.h"
#include "taskmodel/SqlProbe.h"

#include <vector>

namespace kv {

class TAction;
class TDbSession;
class TClassInspector;
class TComboBox;
class TEdit;
class TListItem;
class TMListView;
class TMNetScapePanel;
class TSQLMemo;
class TTaskDataSet;
class TTaskDataSetBinds;

class TAddAttrFieldDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TAddAttrFieldDialog(TComponent *owner);
    ~TAddAttrFieldDialog() override;

    // Presets the name (caret after it) and the type (0: as it is), shows the dialog; true on OK.
    bool Execute(const QString &fieldName, int fieldType);
    QString GetFieldName() const;
    int GetFieldType() const; // a TCreateFieldType code; 0 when no type is chosen
    QString GetCaption() const;

    bool CloseQuery() override;

    TEdit *FieldNameEdit = nullptr;
    TComboBox *TypeComboBox = nullptr;
    TEdit *CaptionEdit = nullptr;

private:
    void FieldNameKeyPress(QChar &key);
    void OfferRecent(TEdit *edit, const QStringList &recent);
    QString m_key; // set by Execute: where the recent names and captions are kept
    QStringList m_recentNames, m_recentCaptions;
    std::vector<int> m_typeKeys;
};

class TDesignDataSetFrame : public TBaseDesignFrame {
    Q_OBJECT
public:
    explicit TDesignDataSetFrame(TComponent *owner = nullptr);

    QObject *Load(TTaskCollectionObject *row) override;
    bool Check() override;
    bool HoldsTypedText() const override;
    void DesignerResized() override;

    TAction *AddFieldsAction = nullptr;
    TAction *AddAttrFieldAction = nullptr;
    TAction *CopyFieldAction = nullptr;
    TAction *RenameAction = nullptr;
    TAction *UpMoveAction = nullptr;
    TAction *DownMoveAction = nullptr;
    TAction *DeleteAction = nullptr;
    TAction *AllDeleteAction = nullptr;
    TAction *CreateBindAction = nullptr;
    TAction *AddHintFilterAction = nullptr;
    TAction *AddHintFunctionFieldAction = nullptr;
    TAction *AddHintAttrFieldAction = nullptr;

    TTaskDataSet *DataSet = nullptr;
    TMNetScapePanel *SQLPanel = nullptr;
    TSQLMemo *SQLMemo = nullptr;
    TMListView *FieldListView = nullptr;
    TMListView *AddFieldsListView = nullptr; // while the add-fields dialog is open
    TClassInspector *FieldInspector = nullptr;
    int CurrentIndex() const { return m_current; }

    // Tests the memo's query by the probe; on a failure asks whether to go on, the question saying what
    // failed and what going on does (yesDoes, in the user's words). columns (when given) gets the query's
    // columns. True for an empty memo, a passed test, or "go on".
    bool CheckSQL(std::vector<TSqlProbeColumn> *columns = nullptr,
                  const QString &yesDoes = QStringLiteral("принять текст запроса как есть"));
    void AddFields();
    void AddAttrField();
    void CopyField();
    void RenameField();
    void MoveField(bool up);
    void DeleteField();
    void DeleteAllFields();
    void CreateBind();
    void InsertHint(const QString &marker);
    void FillFieldList(int index);
    void ShowField();
    void UpdateActions();

private:
    void BuildControls();
    void UpdateFieldItem(TListItem *item, const class TTaskField *field);
    void FieldListEdited(TListItem *item, const QString &text);
    void FieldListKeyUp(int key);
    void FieldInspectorModify();
    TDbEngine Engine() const;

    bool m_ready = true;
    int m_current = -1;
    bool m_renaming = false;
};

// A split panel of an editor frame on its edge: no hot spot, dragged live, its size remembered and restored.
TMNetScapePanel *AddFramePanel(TBaseDesignFrame *frame, const QString &name, int align);

// ---- SQL of binds made from a field ---------------------------------------------------------------

// The bind name for a new bind of the field: the field name when no bind has it, else the first of
// NAME_1, NAME_2, ... that no bind has (names compared without case).
QString NewBindName(const TTaskDataSetBinds *binds, const QString &fieldName);
// The expression the outer select list gives the column called name ("o.id" for ID, "c.name" for
// "c.name as customer"); empty when the list names no such column.
QString SelectListExpression(const QString &sql, const QString &name, TDbEngine engine);
// The filter condition of a bind made from a field: "(column = :BIND or :BIND is null)", the column
// written as the select list computes it (PostgreSQL reads no output name in a where clause).
// EConvertError for a field or bind name that is no plain identifier.
QString BindCondition(const QString &sql, const QString &fieldName, const QString &bindName, TDbEngine engine);
// The data set's binds as the probe binds them: each null, of its declared type.
std::vector<TSqlProbeBind> ProbeBindsOf(const TTaskDataSet *dataSet);
// The field type and lookup kind of a column the probe found (a type code of the data-access layer).
int CreateFieldTypeOfColumn(int varType);
int LookupTypeOfColumn(const QString &name, int createFieldType);

} // namespace kv
