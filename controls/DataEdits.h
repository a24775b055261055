#pragma once
// Editors of one field of a data set: line edit, memo, date, number, check box and the lookup combo
// box. Each follows its field through a field data link, puts the data set into edit when the user
// changes the value and writes the value back when the record is updated; DataChanged runs after every
// record or field change. Edits keep a history of entered values (MRUList) the owner loads and saves.
#include "platform/db/DataSource.h"
#include "platform/grid/InspectorTypes.h"
#include "platform/ui/StdCtrls.h"

#include <QDateTimeEdit>
#include <memory>

class QLineEdit;

namespace kv {

// The list's items become the completions of the edit's text (after every change of the list).
void ShowHistory(QLineEdit *edit, const TMRUListEh *list);

// What every field editor shares: the link and the hook.
class TFieldEditorLink {
public:
    explicit TFieldEditorLink(QObject *control);
    virtual ~TFieldEditorLink() = default;
    TDataSource *DataSource() const { return m_link.DataSource(); }
    QString DataField() const { return m_link.FieldName(); }
    TField *Field() const { return m_link.Field(); }
    TFieldDataLink *DataLink() { return &m_link; }
    // The field cannot take a value now (no field, read-only field, or a data set that cannot change).
    bool FieldReadOnly() const;
    // A value the user changed is written into the field now.
    void UpdateRecord()
    {
        if (m_link.IsModified())
            m_link.UpdateRecord();
    }

protected:
    void BindLink(TDataSource *source) { m_link.SetDataSource(source); }
    void SetLinkField(const QString &name) { m_link.SetFieldName(name); }
    // Shows the field's value in the control.
    virtual void ShowValue() = 0;
    // Writes the control's value into the field.
    virtual void StoreValue() = 0;
    // After every record or field change; task editors colour themselves here.
    virtual void DataChanged() {}
    // The user changed the value: the data set goes into edit (false when it cannot).
    bool BeginUserChange();
    bool ValueShowing() const { return m_showing; }
    // The field's text as the editor shows it: in its display format, or as edited while the user is in it.
    QString FieldText(const TField *f) const;
    // Entering and leaving the editor switch the shown text between the two forms.
    void SetTyping(bool on);

private:
    TFieldDataLink m_link;
    bool m_typing = false;
    bool m_showing = false;
    bool m_entering = false; // the user's change is putting the data set into edit
};

class TDBEditEh : public TEdit, public TFieldEditorLink {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(kv::TMRUListEh *MRUList READ MRUList)
    Q_PROPERTY(bool Tooltips READ Tooltips WRITE SetTooltips)
    Q_PROPERTY(bool CharUpperFirst READ CharUpperFirst WRITE SetCharUpperFirst)
public:
    explicit TDBEditEh(TComponent *owner = nullptr);
    ~TDBEditEh() override;
    Q_INVOKABLE bool IsTooltipsStored() const { return m_tooltips; }
    Q_INVOKABLE bool IsCharUpperFirstStored() const { return m_upperFirst; }
    Q_INVOKABLE bool IsTextStored() const { return !DataSource(); }

    void SetDataSource(TDataSource *source) { BindLink(source); }
    void SetDataField(const QString &name) { SetLinkField(name); }
    // Made when first asked for: a list never asked for is empty and inactive.
    TMRUListEh *MRUList() const
    {
        if (!m_mru)
            m_mru = new TMRUListEh(const_cast<TDBEditEh *>(this));
        return m_mru;
    }
    // The list if it was made, else null (nothing to save).
    TMRUListEh *MadeMRUList() const { return m_mru; }
    bool Tooltips() const { return m_tooltips; }
    void SetTooltips(bool v) { m_tooltips = v; }
    // The first letter of the text is made upper case; the letter case otherwise stays as it is.
    bool CharUpperFirst() const { return m_upperFirst; }
    void SetCharUpperFirst(bool v) { m_upperFirst = v; }

    void Change() override;
    void KeyPress(QChar &key) override;
    void DoEnter() override;
    void DoExit() override;

protected:
    void ShowValue() override;
    void StoreValue() override;

private:
    mutable TMRUListEh *m_mru = nullptr;
    bool m_tooltips = false;
    bool m_upperFirst = false;
};

class TDBMemoEh : public TMemo, public TFieldEditorLink {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(kv::TMRUListEh *MRUList READ MRUList)
    Q_PROPERTY(bool CharUpperFirst READ CharUpperFirst WRITE SetCharUpperFirst)
    Q_PROPERTY(kv::ui::TEditCharCase CharCase READ CharCase WRITE SetCharCase)
public:
    explicit TDBMemoEh(TComponent *owner = nullptr);
    Q_INVOKABLE bool IsCharUpperFirstStored() const { return m_upperFirst; }
    Q_INVOKABLE bool IsCharCaseStored() const { return m_charCase != ecNormal; }
    Q_INVOKABLE bool IsLinesStored() const { return !DataSource(); }

    void SetDataSource(TDataSource *source) { BindLink(source); }
    void SetDataField(const QString &name) { SetLinkField(name); }
    TMRUListEh *MRUList() const { return m_mru; }
    bool CharUpperFirst() const { return m_upperFirst; }
    void SetCharUpperFirst(bool v) { m_upperFirst = v; }
    TEditCharCase CharCase() const { return m_charCase; }
    void SetCharCase(TEditCharCase v) { m_charCase = v; }

    void Change() override;
    void DoExit() override;

protected:
    void ShowValue() override;
    void StoreValue() override;

private:
    TMRUListEh *m_mru;
    bool m_upperFirst = false;
    TEditCharCase m_charCase = ecNormal;
};

// A date (or date and time) with a calendar drop-down; an empty editor is Null.
class TDBDateTimeEditEh : public TControlT<QDateTimeEdit>, public TFieldEditorLink {
    Q_OBJECT
    KV_CONTROL_HEAD
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(kv::TMRUListEh *MRUList READ MRUList)
    Q_PROPERTY(kv::ui::TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    KV_P_Color KV_P_Enabled KV_P_Font KV_P_ParentColor KV_P_ParentFont KV_P_ShowHint KV_P_TabOrder KV_P_Visible
public:
    explicit TDBDateTimeEditEh(TComponent *owner = nullptr);
    KV_CONTROL_STORED_TESTS

    void SetDataSource(TDataSource *source) { BindLink(source); }
    void SetDataField(const QString &name) { SetLinkField(name); }
    TMRUListEh *MRUList() const { return m_mru; }
    TBorderStyle BorderStyle() const { return hasFrame() ? bsSingle : bsNone; }
    void SetBorderStyle(TBorderStyle v) { setFrame(v != bsNone); }
    // Null for an empty editor, else the date (with its time when the editor shows one).
    QVariant Value() const;
    void SetValue(const QVariant &value);
    void DoExit() override;

protected:
    void ShowValue() override;
    void StoreValue() override;
    // the colour is the ground of the text, as in every edit
    QPalette::ColorRole ColorRole() const override { return QPalette::Base; }

private:
    TMRUListEh *m_mru;
    bool m_null = true;
};

// A number; "." and the decimal separator of the process are both accepted.
class TDBNumberEditEh : public TEdit, public TFieldEditorLink {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(kv::TMRUListEh *MRUList READ MRUList)
public:
    explicit TDBNumberEditEh(TComponent *owner = nullptr);
    Q_INVOKABLE bool IsTextStored() const { return !DataSource(); }

    void SetDataSource(TDataSource *source) { BindLink(source); }
    void SetDataField(const QString &name) { SetLinkField(name); }
    TMRUListEh *MRUList() const { return m_mru; }
    // Null for an empty text; EConvertError for a text that is no number.
    QVariant Value() const;
    void Change() override;
    void KeyPress(QChar &key) override;
    void DoEnter() override;
    void DoExit() override;

protected:
    void ShowValue() override;
    void StoreValue() override;

private:
    TMRUListEh *m_mru;
};

// Checked and unchecked are stored as the texts ValueChecked and ValueUnchecked.
class TDBCheckBoxEh : public TCheckBox, public TFieldEditorLink {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(QString ValueChecked READ ValueChecked WRITE SetValueChecked)
    Q_PROPERTY(QString ValueUnchecked READ ValueUnchecked WRITE SetValueUnchecked)
public:
    explicit TDBCheckBoxEh(TComponent *owner = nullptr);
    Q_INVOKABLE bool IsValueCheckedStored() const { return m_checked != QLatin1String("True"); }
    Q_INVOKABLE bool IsValueUncheckedStored() const { return m_unchecked != QLatin1String("False"); }
    Q_INVOKABLE bool IsCheckedStored() const { return !DataSource(); }
    Q_INVOKABLE bool IsStateStored() const { return !DataSource() && State() != cbUnchecked; }

    void SetDataSource(TDataSource *source) { BindLink(source); }
    void SetDataField(const QString &name) { SetLinkField(name); }
    QString ValueChecked() const { return m_checked; }
    void SetValueChecked(const QString &v) { m_checked = v; }
    QString ValueUnchecked() const { return m_unchecked; }
    void SetValueUnchecked(const QString &v) { m_unchecked = v; }
    void Click() override;

protected:
    void ShowValue() override;
    void StoreValue() override;

private:
    QString m_checked = QStringLiteral("True");
    QString m_unchecked = QStringLiteral("False");
};

// A key field shown by the text of its list row: the list comes from ListSource (KeyFieldName,
// ListFieldName). An editable style takes typed texts; one not in the list goes to OnNotInList.
class TDBLookupComboboxEh : public TControlT<QComboBox>, public TFieldEditorLink {
    Q_OBJECT
    KV_CONTROL_HEAD
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(kv::ui::TComboBoxStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(bool AutoDrop READ AutoDrop WRITE SetAutoDrop)
    KV_P_Color KV_P_Enabled KV_P_Font KV_P_ParentColor KV_P_ParentFont KV_P_ShowHint KV_P_TabOrder KV_P_Visible
public:
    explicit TDBLookupComboboxEh(TComponent *owner = nullptr);
    KV_CONTROL_STORED_TESTS
    Q_INVOKABLE bool IsStyleStored() const { return m_style != csDropDownList; }
    Q_INVOKABLE bool IsAutoDropStored() const { return m_autoDrop; }

    void SetDataSource(TDataSource *source) { BindLink(source); }
    void SetDataField(const QString &name) { SetLinkField(name); }
    QString KeyFieldName() const { return m_keyField; }
    void SetKeyFieldName(const QString &v);
    QString ListFieldName() const { return m_listField; }
    void SetListFieldName(const QString &v);
    TDataSource *ListSource() const { return m_listLink->DataSource(); }
    void SetListSource(TDataSource *source);
    // csDropDown: editable drop-down (typed values); csDropDownList: choose only.
    TComboBoxStyle Style() const { return m_style; }
    void SetStyle(TComboBoxStyle v);
    bool AutoDrop() const { return m_autoDrop; }
    void SetAutoDrop(bool v) { m_autoDrop = v; }
    bool ListVisible() const { return m_listVisible; }
    // The shown text (the list text of the key, or what was typed).
    QString Text() const { return currentText(); }
    // Reads the list rows again and shows the field's key.
    void RefillList();

    // A typed text that is no list row; RecheckInList: look again (the handler added it).
    std::function<void(QObject *sender, const QString &text, bool &recheckInList)> OnNotInList;

    // Opens and closes the list (the hooks run around the list's own handling).
    virtual void DropDown();
    virtual void CloseUp(bool accept);
    // Takes a typed text: the list row with that text, else OnNotInList.
    void AcceptText(const QString &text);
    // Chooses the list row of index i (as the user does).
    void ChooseRow(int index);

    void showPopup() override;
    void hidePopup() override;

protected:
    void ShowValue() override;
    void StoreValue() override;
    void WidgetFocus(bool in) override;

private:
    int RowOfText(const QString &text) const;
    std::unique_ptr<TDataLink> m_listLink;
    bool m_lineConnected = false;
    QString m_keyField, m_listField;
    TComboBoxStyle m_style = csDropDownList;
    bool m_autoDrop = false;
    bool m_listVisible = false;
    bool m_filling = false;
    QVariant m_chosenKey;
};

} // namespace kv
