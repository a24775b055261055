#pragma once
// Editors of properties that name fields of a task data set: a single field name picked from the fields of
// the object's data set whose kind fits the control, lists of field names chosen in the field-list dialog,
// and the small editors of field descriptions and filter kinds.
#include "inspector/GenericEditors.h"

#include <QList>
#include <functional>

class QListWidget;

namespace kv {

class TAction;
class TListBox;
class TMDialog;
class TMToolBar;
class TTaskField;

// The field-list dialog: chosen names on the left, the fields still available on the right.
class TListBoxFieldsDialog {
public:
    TListBoxFieldsDialog();
    ~TListBoxFieldsDialog();
    // available: field names with their icon as the line's object. The value's names are split on the
    // separator only; names the data set has are chosen in its spelling, others are dropped. OK writes the
    // chosen names joined by the separator (true); anything else leaves the value alone (false).
    bool Execute(QString &value, const TStrings *available, const QString &separator);

    TMDialog *Dialog() const { return m_dialog; }
    TListBox *DestListBox = nullptr;
    TListBox *SourceListBox = nullptr;
    TAction *AddDelAction = nullptr;
    TAction *UpAction = nullptr;
    TAction *DownAction = nullptr;

    // Moves the selected name of the list (null: the focused one) to the other list.
    void AddDelete(TListBox *list);
    void UpdateActions();

private:
    void FillAvailable();
    int IconOf(const QString &name) const;
    TMDialog *m_dialog = nullptr;
    std::unique_ptr<TStringList> m_available;
    TListBox *m_lastFocused = nullptr;
};

class TDialogStringProperty : public TMStringProperty {
public:
    TEditorAttributes GetAttributes() override;
};

class TDataSetFieldsProperty : public TDialogStringProperty {
public:
    QString GetValue() override;
    bool EditFieldList(const QString &separator);
};

class TDBGridListFieldsProperty : public TDataSetFieldsProperty {
public:
    bool Edit() override { return EditFieldList(QStringLiteral(",")); }
};

class TDBTreeViewDisplayFieldsProperty : public TDataSetFieldsProperty {
public:
    bool Edit() override { return EditFieldList(QStringLiteral(";")); }
};

class TGridFilterFieldsProperty : public TDialogStringProperty {
public:
    QString GetValue() override;
    bool Edit() override;
};

class TMasterFieldsDataSetProperty : public TDialogStringProperty {
public:
    bool Edit() override;
};

class TDetailFieldsDataSetProperty : public TDialogStringProperty {
public:
    bool Edit() override;
};

class TFieldTypeProperty : public TMEnumProperty {
protected:
    QStringList Names() const override;
};

class TFieldDataSizeProperty : public TMIntegerProperty {
public:
    void SetValue(const QString &text) override;
};

class TFilterComboBoxTypeProperty : public TMEnumProperty {
protected:
    QStringList Names() const override;
};

class TFilterDateTimeTypeProperty : public TMEnumProperty {
protected:
    QStringList Names() const override;
};

class TFilterEditTypeProperty : public TMEnumProperty {
protected:
    QStringList Names() const override;
};

class TSetFieldNameProperty : public TMStringProperty {
public:
    TEditorAttributes GetAttributes() override;
    QString GetValue() override;
    void SetValue(const QString &text) override;
    // "(None)" and the enabled fields of that kind (TCreateFieldType values) of the data set; dataSetId 0:
    // the edited object's own DataSetID.
    void FillFieldNames(const QList<int> &kinds, int dataSetId);

protected:
    // "(None)" and the enabled fields of the data set that pass offered; an empty field list is reported
    // when asked.
    void AddFields(int dataSetId, bool reportEmpty, const std::function<bool(const TTaskField *)> &offered);

private:
    QString m_shown;
};

class TCustomFieldNameProperty : public TSetFieldNameProperty {
public:
    void GetValues() override;

protected:
    virtual QList<int> Kinds() const { return {}; }
};

class TImageFieldNameDataSetProperty : public TCustomFieldNameProperty {
protected:
    QList<int> Kinds() const override;
};
class TEditFieldNameDataSetProperty : public TCustomFieldNameProperty {
protected:
    QList<int> Kinds() const override;
};
class TMemoFieldNameDataSetProperty : public TCustomFieldNameProperty {
protected:
    QList<int> Kinds() const override;
};
class TDateTimeFieldNameDataSetProperty : public TCustomFieldNameProperty {
protected:
    QList<int> Kinds() const override;
};
class TNumberFieldNameDataSetProperty : public TCustomFieldNameProperty {
protected:
    QList<int> Kinds() const override;
};
class TFieldNameDataSetProperty : public TCustomFieldNameProperty {
protected:
    QList<int> Kinds() const override;
};
class TWebBrowserFieldNameDataSetProperty : public TCustomFieldNameProperty {
protected:
    QList<int> Kinds() const override;
};

class TLookupFieldNameDataSetProperty : public TSetFieldNameProperty {
public:
    void GetValues() override;
};

// The field-list dialog over the fields of the data set with that ID: a missing ID is silent, a missing
// or wrong object and an empty field list are reported; OK stores the chosen names joined by the separator.
bool EditDataSetFieldList(TMPropertyEditor *editor, int id, const QString &separator,
                          const QString &noFields = QStringLiteral("У подключенного датасета отсутствует список полей"));

// The designer's registrations of the field editors.
void RegisterFieldEditors();

} // namespace kv
