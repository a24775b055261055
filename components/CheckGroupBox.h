/*
 * Ties a collection of coded items to the check boxes shown for them. An item carries the value,
 * the caption and the starting state, while the group creates the box, places it and hands it back
 * to the item. From then on the box holds the live state, which the counting, saving and reporting
 * methods read.
 */
#pragma once
// A group box with one check box per coded value, laid out in as many columns as fit its width,
// sized to its rows, reporting clicks with the value, optionally offering check-all and
// uncheck-all actions and remembering the checked values.
#include "platform/core/Collection.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/StdCtrls.h"

#include <QPointer>

namespace kv {

// Checked is only the starting state: clicks change the box and are not written back here. A new
// caption shows after the group's next UpdateSize, which copies it to the box.
class TCheckBoxItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE SetValue)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
public:
    Q_INVOKABLE explicit TCheckBoxItem(TCollection *collection = nullptr) : TCollectionItem(collection) {}
    int Value() const { return m_value; }
    void SetValue(int v) { m_value = v; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &c) { m_caption = c; }
    bool Checked() const { return m_checked; }
    void SetChecked(bool v) { m_checked = v; }
    TCheckBox *CheckBox() const { return m_box; }
    void SetCheckBox(TCheckBox *b) { m_box = b; }

private:
    int m_value = 0;
    QString m_caption;
    bool m_checked = false;
    // Becomes null by itself when the box is destroyed, so the item never points at a dead box and
    // the next layout creates a new one.
    QPointer<TCheckBox> m_box;
};

using TCheckEvent = std::function<void(QObject *Sender, int Value)>;

// The layout setters recompute the grid at once and, with AutoSizeHeight on, the height too. Rows,
// Columns and ColumnWidth give the result of the last UpdateSize.
class TMCheckGroupBox : public TGroupBox {
    Q_OBJECT
    Q_PROPERTY(bool SaveIni READ SaveIni WRITE SetSaveIni)
    Q_PROPERTY(bool AutoSizeHeight READ AutoSizeHeight WRITE SetAutoSizeHeight)
    Q_PROPERTY(int OffsetHeight READ OffsetHeight WRITE SetOffsetHeight)
    Q_PROPERTY(int OffsetTop READ OffsetTop WRITE SetOffsetTop)
    Q_PROPERTY(int OffsetLeft READ OffsetLeft WRITE SetOffsetLeft)
    Q_PROPERTY(int OffsetBottom READ OffsetBottom WRITE SetOffsetBottom)
    KV_P_Enabled
    Q_PROPERTY(bool CheckedButton READ CheckedButton WRITE SetCheckedButton)
public:
    explicit TMCheckGroupBox(TComponent *owner = nullptr);
    ~TMCheckGroupBox() override;

    bool SaveIni() const { return m_saveIni; }
    void SetSaveIni(bool v) { m_saveIni = v; }
    bool AutoSizeHeight() const { return m_autoSizeHeight; }
    void SetAutoSizeHeight(bool v);
    int OffsetHeight() const { return m_offsetHeight; }
    void SetOffsetHeight(int v) { SetLayoutValue(m_offsetHeight, v); }
    int OffsetTop() const { return m_offsetTop; }
    void SetOffsetTop(int v) { SetLayoutValue(m_offsetTop, v); }
    int OffsetLeft() const { return m_offsetLeft; }
    void SetOffsetLeft(int v) { SetLayoutValue(m_offsetLeft, v); }
    int OffsetBottom() const { return m_offsetBottom; }
    void SetOffsetBottom(int v) { SetLayoutValue(m_offsetBottom, v); }
    int CheckBoxHeight() const { return m_checkBoxHeight; }
    void SetCheckBoxHeight(int v) { SetLayoutValue(m_checkBoxHeight, v); }
    // The action pointer itself is the state; there is no separate flag to keep in step.
    bool CheckedButton() const { return m_checkAction != nullptr; }
    void SetCheckedButton(bool on);
    int SaveKind() const { return m_saveKind; }
    // Read at the next Load or Save; stNone turns both off.
    void SetSaveKind(int kind) { m_saveKind = kind; }

    // Receives the value of the clicked box, or 0 after the check-all and uncheck-all actions.
    TCheckEvent OnCheckEvent;

    // Items added directly here bypass the duplicate check and the layout of AddCheckBox;
    // UpdateSize has to follow before they have boxes.
    TCollection *Items() const { return m_items; }
    void AddCheckBox(int value, const QString &caption, bool checked);
    // Tells whether an item with this value exists, not whether it is checked; GetChecked answers
    // that.
    bool Check(int value) const;
    TCheckBox *GetCheckBox(int value) const;
    bool GetChecked(int value) const;
    void CheckAll(bool state);
    int CountChecked() const;

    void UpdateSize();
    // Computed from the row count of the last UpdateSize, not from the current items.
    int GetNewHeight() const;
    int GetNewWidth() const;
    int ColumnWidth() const { return m_columnWidth; }
    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }

    TAction *CheckAction() const { return m_checkAction; }
    TAction *UnCheckAction() const { return m_uncheckAction; }
    void CheckActionExecute(QObject *sender);
    void UnCheckActionExecute(QObject *sender);
    void CheckActionUpdate(QObject *sender);

    void Load();
    void Save();
    void Loaded() override;
    void BeforeDestruction() override;
    void SetParent(TWinControl *parent) override;
    bool CanResize(int &newWidth, int &newHeight) override;

protected:
    void EnabledChanged() override;
    // Width of a caption in the group's font (a hook for measuring).
    virtual int CaptionWidth(const QString &caption) const;

private:
    // Takes the field by reference so that all the offset setters share one path; an unchanged
    // value causes no layout.
    void SetLayoutValue(int &field, int v);
    void OnCheck(QObject *sender);
    TCheckBoxItem *FindItem(int value) const;

    bool m_saveIni = true;
    bool m_autoSizeHeight = true;
    int m_offsetHeight = 3;
    int m_offsetTop = 20;
    int m_offsetLeft = 10;
    int m_offsetBottom = 5;
    int m_checkBoxHeight = 15;
    TCollection *m_items;
    // Off while the two actions change the boxes, so OnCheck reports nothing.
    bool m_eventEnabled = true;
    // Off while UpdateSize creates a box; nested calls then return at once.
    bool m_layoutEnabled = true;
    QStringList m_savedValues;
    // Separates an empty stored list, which leaves new boxes unchecked, from no list having been
    // read, where the item's Checked applies.
    bool m_loaded = false;
    int m_saveKind = 0;
    QString m_key;
    int m_columnWidth = 0;
    int m_columns = 0;
    int m_rows = 1;
    TAction *m_checkAction = nullptr;
    TAction *m_uncheckAction = nullptr;
};

} // namespace kv
