/*
 * Holds the tree of rows that the inspector shows, with the settings and values the painter asks
 * them for. Each item carries a collection of its own, so nesting repeats level by level, and a
 * collection knows the item it hangs under. Some settings come straight from the item's fields;
 * the others go with a set of assigned flags, and TMItemDefValues keeps defaults for them. Value
 * methods take a buffered row, so one item can serve several record columns in turn. Painting also
 * writes back the column state and the button position.
 */
#pragma once
// Rows of the data inspector: an item shows one field (or an unbound value, or only a caption),
// owns its child items, and reads the settings it has not been given from the inspector-wide
// defaults or from the inspector itself (AssignedValues). How an item turns its field into text,
// images, check-box states and new values is here too.
#include "platform/core/Collection.h"
#include "platform/core/Strings.h"
#include "platform/db/DataSource.h"
#include "platform/grid/InspectorTypes.h"
#include "platform/grid/VisibleOptions.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/ImgList.h"

#include <QPointer>
#include <QWidget>

namespace kv {

class TDBDataInspectorEh;
class TInspectorItemEh;
class TInspectorCollectionEh;
class TPopupDataGridEh;

using TMInspectorItemChanged = std::function<void(TDBDataInspectorEh *, TInspectorItemEh *, const QString &newValue)>;
using TNotInListEventEh = std::function<void(TInspectorItemEh *, const QString &newText, bool &recheckInList)>;
using TButtonClickEventEh = std::function<void(TInspectorItemEh *, bool &handled)>;
using TButtonDownEventEh = std::function<void(TInspectorItemEh *, bool topButton, bool &autoRepeat, bool &handled)>;

// The key fields of a lookup field, and whether all of them can change (false without any).
QList<TField *> InspectorKeyFields(const TField *lookupField);
bool InspectorKeysCanModify(const TField *lookupField);

// The link of an item to a field of a data source other than the inspector's.
class TMInspectorFieldDataLink : public TFieldDataLink {
public:
    // Null until it is set. An item keeps its link in m_link, a unique_ptr, so the link is
    // destroyed with that item.
    TInspectorItemEh *InspectorItem = nullptr;
    void DataSetChanged() override;
};

// One level of the tree. It keeps both the inspector and the item it hangs under, so code that
// holds only a collection can still reach either of them.
class TInspectorCollectionEh : public TCollection {
    Q_OBJECT
public:
    TInspectorCollectionEh(TDBDataInspectorEh *control, TInspectorItemEh *parentItem, QObject *owner);
    TDBDataInspectorEh *Control() const;
    TInspectorItemEh *ParentItem() const { return m_parentItem; }
    TInspectorItemEh *Add();
    TInspectorItemEh *Insert(int index);
    TInspectorItemEh *Items(int index) const;

protected:
    void Update(TCollectionItem *item) override;

private:
    // Both are plain pointers that do not turn null by themselves, so the inspector and the parent
    // item have to outlive the collection.
    TDBDataInspectorEh *m_control;
    TInspectorItemEh *m_parentItem;
};

// The data cell shows DisplayText() when Field() gives a field and EditText() when it gives null,
// so code that handles items has to expect a null field.
class TInspectorItemEh : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(bool AutoDropDown READ AutoDropDown WRITE SetAutoDropDown)
    Q_PROPERTY(bool DropDownSizing READ DropDownSizing WRITE SetDropDownSizing)
    Q_PROPERTY(int DropDownWidth READ DropDownWidth WRITE SetDropDownWidth)
    Q_PROPERTY(QString LookupDisplayFields READ LookupDisplayFields WRITE SetLookupDisplayFields)
    Q_PROPERTY(int DropDownRows READ DropDownRows WRITE SetDropDownRows)
    Q_PROPERTY(bool DropDownShowTitles READ DropDownShowTitles WRITE SetDropDownShowTitles)
    Q_PROPERTY(kv::TColor DropDownTitleColor READ DropDownTitleColor WRITE SetDropDownTitleColor)
    Q_PROPERTY(kv::TFont *DropDownTitleFont READ DropDownTitleFont WRITE SetDropDownTitleFont)
    Q_PROPERTY(kv::TInspectorEnumsEh::TBiDiMode BiDiMode READ BiDiMode WRITE SetBiDiMode)
    Q_PROPERTY(kv::TStrings *KeyList READ KeyList WRITE SetKeyList)
    Q_PROPERTY(kv::TStrings *PickList READ PickList WRITE SetPickList)
    Q_PROPERTY(kv::TDataSource *DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString TitleHint READ TitleHint WRITE SetTitleHint)
    Q_PROPERTY(int CellHeight READ CellHeight WRITE SetCellHeight)
    Q_PROPERTY(QString EditText READ EditText WRITE SetEditText)
    Q_PROPERTY(kv::TFont *Font READ Font WRITE SetFont)
    Q_PROPERTY(kv::ui::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool Expanded READ Expanded WRITE SetExpanded)
    Q_PROPERTY(bool Expand READ Expand WRITE SetExpand)
    Q_PROPERTY(bool Resizeable READ Resizeable WRITE SetResizeable)
    Q_PROPERTY(kv::TInspectorCollectionEh *Items READ Items)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(QString TagString READ TagString WRITE SetTagString)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(bool DisableDefaultEditor READ DisableDefaultEditor WRITE SetDisableDefaultEditor)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(kv::TEditButtonsEh *EditButtons READ EditButtons)
    Q_PROPERTY(kv::TInspectorEnumsEh::TColumnButtonStyleEh ButtonStyle READ ButtonStyle WRITE SetButtonStyle)
    Q_PROPERTY(kv::TMRUListEh *MRUList READ MRUList)
    Q_PROPERTY(kv::ui::TTextLayout Layout READ Layout WRITE SetLayout)
    Q_PROPERTY(bool EndEllipsis READ EndEllipsis WRITE SetEndEllipsis)
    Q_PROPERTY(int NotInKeyListIndex READ NotInKeyListIndex WRITE SetNotInKeyListIndex)
    Q_PROPERTY(bool ShowImageAndText READ ShowImageAndText WRITE SetShowImageAndText)
    Q_PROPERTY(bool AutoFitColWidths READ AutoFitColWidths WRITE SetAutoFitColWidths)
    Q_PROPERTY(bool AlwaysShowEditButton READ AlwaysShowEditButton WRITE SetAlwaysShowEditButton)
    Q_PROPERTY(kv::TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(double Increment READ Increment WRITE SetIncrement)
    Q_PROPERTY(kv::TVisibleOptionsEh *VisibleOptions READ VisibleOptions)

public:
    explicit TInspectorItemEh(TCollection *collection = nullptr);
    ~TInspectorItemEh() override;

    // ---- tree ----
    TDBDataInspectorEh *DataInspector() const;
    // Null ends the climb to the top: the tree-line painter follows this from item to item until
    // there is no further parent.
    TInspectorItemEh *ParentItem() const;
    TInspectorCollectionEh *Items() const { return m_items; }
    // The caption is indented by (Level() + 1) * CaptionIndent. With an indent of 16, an item of
    // level 2 starts its text 48 pixels in.
    int Level() const;
    // Counts hidden children too. The expand button and the tree lines go by HaveVisibleItem()
    // instead, so an item whose children are all hidden gets no button.
    bool HaveItems() const { return m_items->Count() > 0; }
    bool HaveVisibleItem() const;
    // With visibleOnly set, null means that no shown sibling follows; the painter then ends the
    // vertical tree line at this item instead of running it on down.
    TInspectorItemEh *GetNextSibling(bool visibleOnly) const;
    TInspectorItemEh *GetPriorSibling(bool visibleOnly) const;
    TInspectorItemEh *GetFirstChild(bool visibleOnly, bool expandedOnly) const;
    TInspectorItemEh *GetLastChild(bool visibleOnly, bool expandedOnly) const;
    TInspectorItemEh *GetNext(bool visibleOnly, bool expandedOnly) const;
    TInspectorItemEh *GetPrior(bool visibleOnly, bool expandedOnly) const;
    QString DisplayName() const override;

    // ---- data ----
    TField *Field() const;
    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *ds);
    // The painter tests the pointer before it asks for Active(), so callers should be ready for
    // null.
    TDataLink *DataLink() const;
    // Lends the link without giving up ownership; null as long as the item has no link of its own.
    TMInspectorFieldDataLink *OwnLink() const { return m_link.get(); }
    QString DataField() const;
    void SetDataField(const QString &name);
    TDataSet *UsedLookupDataSet() const;
    TPopupDataGridEh *DataList();

    // ---- plain settings ----
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &v);
    QString TitleHint() const { return m_titleHint; }
    void SetTitleHint(const QString &v);
    int CellHeight() const { return m_cellHeight; }
    void SetCellHeight(int v);
    QString EditText() const { return m_editText; }
    // Setters written inline in this class, like this one, only store the value. They ask for no
    // repaint, so the caller has to do that if the change must show at once.
    void SetEditText(const QString &v) { m_editText = v; }
    ui::TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(ui::TAlignment v);
    bool Expanded() const { return m_expanded; }
    void SetExpanded(bool v);
    // A flag apart from Expanded(): setting it changes nothing but m_expand, and the painter picks
    // the button glyph and the tree lines by Expanded() alone.
    bool Expand() const { return m_expand; }
    void SetExpand(bool v) { m_expand = v; }
    bool Resizeable() const { return m_resizeable; }
    void SetResizeable(bool v) { m_resizeable = v; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool v);
    int Tag() const { return m_tag; }
    void SetTag(int v) { m_tag = v; }
    QString TagString() const { return m_tagString; }
    void SetTagString(const QString &v) { m_tagString = v; }
    bool TabStop() const { return m_tabStop; }
    void SetTabStop(bool v) { m_tabStop = v; }
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool v) { m_wordWrap = v; }
    bool DisableDefaultEditor() const { return m_disableDefaultEditor; }
    void SetDisableDefaultEditor(bool v) { m_disableDefaultEditor = v; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v) { m_enabled = v; }
    // Gives the item's own list and not a copy, so strings added through the pointer go straight
    // into the item.
    TStrings *KeyList() const { return m_keyList; }
    void SetKeyList(TStrings *v);
    TStrings *PickList() const { return m_pickList; }
    void SetPickList(TStrings *v);
    TEditButtonsEh *EditButtons() const { return m_editButtons; }
    TColumnButtonStyleEh ButtonStyle() const { return m_buttonStyle; }
    void SetButtonStyle(TColumnButtonStyleEh v);
    TSpecRowEh *DropDownSpecRow() const { return m_specialRow; }
    int DropDownRows() const { return m_dropDownRows; }
    void SetDropDownRows(int v) { m_dropDownRows = v; }
    int DropDownWidth() const { return m_dropDownWidth; }
    void SetDropDownWidth(int v);
    TMRUListEh *MRUList() const { return m_mruList; }
    int NotInKeyListIndex() const { return m_notInKeyListIndex; }
    void SetNotInKeyListIndex(int v);
    QString DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString &v);
    TCustomImageList *ImageList() const { return m_imageList; }
    void SetImageList(TCustomImageList *v);
    // Counts only together with an image list. The painter tests the pair before it looks at
    // GetBarType(), so it takes precedence over the check box, progress and other cell kinds.
    bool ShowImageAndText() const { return m_showImageAndText; }
    void SetShowImageAndText(bool v);
    double Increment() const { return m_increment; }
    void SetIncrement(double v) { m_increment = v; }
    TVisibleOptionsEh *VisibleOptions() const { return m_visibleOptions; }
    QWidget *CustomControl() const { return m_customControl; }
    void SetCustomControl(QWidget *control);
    // A plain pointer, unlike m_imageList and m_customControl: it does not turn null when the
    // object is deleted, so whoever sets it has to clear it as well.
    QObject *Data = nullptr;
    // Set by the painter before each data cell it draws: true while the cell belongs to the active
    // record's column. It is meant for drawing handlers; after a paint it merely keeps the value
    // of the last cell drawn.
    bool ActiveRecord = false;
    // Position of the expand button as of the last caption painted. It is renewed only when the
    // caption is drawn by default, so it is a null point before that and goes stale while a
    // handler draws the caption itself.
    QPoint ButtonPoint;

    // ---- settings with defaults (AssignedValues) ----
    TColumnEhValues AssignedValues() const { return m_assigned; }
    TColor Color() const;
    void SetColor(TColor v);
    TFont *Font() const;
    void SetFont(TFont *v);
    bool ReadOnly() const;
    void SetReadOnly(bool v);
    QString LookupDisplayFields() const;
    void SetLookupDisplayFields(const QString &v);
    bool AlwaysShowEditButton() const;
    void SetAlwaysShowEditButton(bool v);
    bool EndEllipsis() const;
    void SetEndEllipsis(bool v);
    bool AutoDropDown() const;
    void SetAutoDropDown(bool v);
    bool DropDownSizing() const;
    void SetDropDownSizing(bool v);
    bool DropDownShowTitles() const;
    void SetDropDownShowTitles(bool v);
    ui::TTextLayout Layout() const;
    void SetLayout(ui::TTextLayout v);
    TInspectorEnumsEh::TBiDiMode BiDiMode() const;
    void SetBiDiMode(TInspectorEnumsEh::TBiDiMode v);
    bool AutoFitColWidths() const;
    void SetAutoFitColWidths(bool v);
    TColor DropDownTitleColor() const;
    void SetDropDownTitleColor(TColor v);
    TFont *DropDownTitleFont() const;
    void SetDropDownTitleFont(TFont *v);
    bool UseRightToLeftAlignment() const { return false; }
    bool UseRightToLeftReading() const { return false; }

    // The names follow the pattern Is, property name, Stored, and Q_INVOKABLE lets generic code
    // call them by that name through Qt's meta-object. Renaming a property therefore means
    // renaming its test too.
    Q_INVOKABLE bool IsAutoDropDownStored() const;
    Q_INVOKABLE bool IsDropDownSizingStored() const;
    Q_INVOKABLE bool IsDropDownShowTitlesStored() const;
    Q_INVOKABLE bool IsDropDownTitleColorStored() const;
    Q_INVOKABLE bool IsDropDownTitleFontStored() const;
    Q_INVOKABLE bool IsBiDiModeStored() const { return m_assigned & TInspectorEnumsEh::cvBiDiMode; }
    Q_INVOKABLE bool IsReadOnlyStored() const;
    Q_INVOKABLE bool IsLayoutStored() const;
    Q_INVOKABLE bool IsEndEllipsisStored() const;
    Q_INVOKABLE bool IsAutoFitColWidthsStored() const;
    Q_INVOKABLE bool IsAlwaysShowEditButtonStored() const;
    Q_INVOKABLE bool IsColorStored() const;
    Q_INVOKABLE bool IsLookupDisplayFieldsStored() const;
    Q_INVOKABLE bool IsFontStored() const { return m_assigned & TInspectorEnumsEh::cvFont; }
    Q_INVOKABLE bool IsItemsStored() const { return HaveItems(); }
    // An exact comparison of doubles works here because the untouched default is the very constant
    // 1.0; a computed value that is only close to 1 counts as changed.
    Q_INVOKABLE bool IsIncrementStored() const { return m_increment != 1.0; }

    // ---- values (of the buffered row; -1: the current record) ----
    TColumnEhType GetBarType() const;
    QString DisplayText(int row = -1) const;
    int GetImageIndex(int row = -1) const;
    ui::TCheckBoxState CheckboxState(int row = -1) const;
    void SetCheckboxState(ui::TCheckBoxState state);
    bool CanModify(bool tryEdit);
    void UpdateDataValues(const QString &text, const QVariant &value, bool useText);
    void SetNextFieldValue(double increment);
    // The painter takes this width plus one pixel off the text area and then places the buttons
    // one after another. The sum has to agree with the widths used there, or the buttons leave a
    // gap or run past the cell.
    int EditButtonsWidth() const;
    void FillColCellParams(TColCellParamsEh &params, int row = -1) const;
    bool IsMemoShown() const; // vftMemo on a memo field
    void DropDown();
    void DoItemTextChanged();
    void Invalidate();

    // ---- events ----
    TMInspectorItemChanged OnItemChanged;
    TNotInListEventEh OnNotInList;
    TButtonClickEventEh OnEditButtonClick;
    TButtonDownEventEh OnEditButtonDown;

    // The edit text of the field in a buffered row (-1: current record).
    QString FieldText(int row = -1) const;
    int ReadRow(int row) const;

private:
    void Changed();
    void FontChanged();
    bool BaseCanModify(bool ownTest) const;

    // Turns null by itself when the guarded object is destroyed, which lets later code notice that
    // it is gone.
    QPointer<QObject> m_ownerGuard;
    // Has no initial value here, and HaveItems() uses it without a test, so it has to be set
    // before anything asks about children.
    TInspectorCollectionEh *m_items;
    TStringList *m_keyList;
    TStringList *m_pickList;
    std::unique_ptr<TMInspectorFieldDataLink> m_link;
    QString m_dataField;
    QString m_caption, m_titleHint, m_editText, m_tagString, m_displayFormat;
    int m_cellHeight = 0;
    ui::TAlignment m_alignment = ui::taLeftJustify;
    // Only Visible and TabStop start on in this group; a new item is shown but collapsed.
    bool m_expanded = false, m_expand = false, m_resizeable = false, m_visible = true, m_tabStop = true;
    bool m_wordWrap = false, m_disableDefaultEditor = false, m_enabled = true, m_showImageAndText = false;
    int m_tag = 0;
    TEditButtonsEh *m_editButtons;
    TColumnButtonStyleEh m_buttonStyle = TInspectorEnumsEh::cbsAuto;
    TSpecRowEh *m_specialRow;
    int m_dropDownRows = 7;
    int m_dropDownWidth = 0;
    TMRUListEh *m_mruList;
    // -1 is no position in a list, which leaves 0 free as a real index.
    int m_notInKeyListIndex = -1;
    // Turns null when the image list is destroyed, so the painter's null test also covers a list
    // deleted before its items.
    QPointer<TCustomImageList> m_imageList;
    double m_increment = 1.0;
    TVisibleOptionsEh *m_visibleOptions;
    QPointer<QWidget> m_customControl;
    TPopupDataGridEh *m_dataList = nullptr;

    // Says which of the values below belong to the item itself. A value and its bit have to change
    // together, since the bit decides whether the item's value or a default counts.
    TColumnEhValues m_assigned;
    TColor m_color = clWindow;
    TFont *m_font;
    bool m_syncingFont = false;
    bool m_readOnly = false;
    QString m_lookupDisplayFields;
    bool m_alwaysShowEditButton = false, m_endEllipsis = false, m_autoDropDown = false, m_dropDownSizing = false;
    bool m_dropDownShowTitles = false, m_autoFitColWidths = false;
    ui::TTextLayout m_layout = ui::tlTop;
    TInspectorEnumsEh::TBiDiMode m_biDiMode = TInspectorEnumsEh::bdLeftToRight;
    TColor m_dropDownTitleColor = TColor(0xFF00FF);
    // May be null, either because no font was ever set or because the font has been destroyed.
    QPointer<TFont> m_dropDownTitleFont;
};

// Inspector-wide defaults of the items.
class TMItemDefValues : public TPersistent {
    Q_OBJECT
public:
    explicit TMItemDefValues(TDBDataInspectorEh *grid, QObject *parent = nullptr);
    bool AlwaysShowEditButton() const { return m_alwaysShowEditButton; }
    // AlwaysShowEditButton, EndEllipsis and Layout affect cells already on screen, so a change to
    // them shows only after a repaint. The inline setters next to them just store values for the
    // drop-down list.
    void SetAlwaysShowEditButton(bool v);
    bool AutoDropDown() const { return m_autoDropDown; }
    void SetAutoDropDown(bool v) { m_autoDropDown = v; }
    bool DropDownShowTitles() const { return m_dropDownShowTitles; }
    void SetDropDownShowTitles(bool v) { m_dropDownShowTitles = v; }
    TColor DropDownTitleColor() const { return m_dropDownTitleColor; }
    void SetDropDownTitleColor(TColor v) { m_dropDownTitleColor = v; }
    TFont *DropDownTitleFont() const { return m_titleFont; }
    // Copies into the font held here, so a pointer handed out earlier stays good and the caller
    // keeps its own font.
    void SetDropDownTitleFont(TFont *v) { m_titleFont->Assign(v); }
    bool DropDownSizing() const { return m_dropDownSizing; }
    void SetDropDownSizing(bool v) { m_dropDownSizing = v; }
    bool EndEllipsis() const { return m_endEllipsis; }
    void SetEndEllipsis(bool v);
    ui::TTextLayout Layout() const { return m_layout; }
    void SetLayout(ui::TTextLayout v);
    bool AutoFitColWidths() const { return m_autoFitColWidths; }
    void SetAutoFitColWidths(bool v) { m_autoFitColWidths = v; }
    void Assign(TPersistent *source) override;

    Q_INVOKABLE bool IsAlwaysShowEditButtonStored() const { return true; }
    Q_INVOKABLE bool IsDropDownShowTitlesStored() const { return false; }
    // Compares with the starting value given to m_dropDownTitleColor below. If that starting value
    // changes, this test has to change with it; the same goes for the Layout test and tlTop.
    Q_INVOKABLE bool IsDropDownTitleColorStored() const { return m_dropDownTitleColor != TColor(0xFF00FF); }
    Q_INVOKABLE bool IsDropDownSizingStored() const { return false; }
    Q_INVOKABLE bool IsEndEllipsisStored() const { return true; }
    Q_INVOKABLE bool IsLayoutStored() const { return m_layout != ui::tlTop; }
    Q_INVOKABLE bool IsAutoFitColWidthsStored() const { return true; }

private:
    void Repaint();
    TDBDataInspectorEh *m_grid;
    // DropDownShowTitles starts true here and so does DropDownSizing, while the item's own fields
    // for them start false. Read an item through its getters, because its raw field is not the
    // value in force until the matching bit is assigned.
    bool m_alwaysShowEditButton = false, m_autoDropDown = false, m_dropDownShowTitles = true;
    TColor m_dropDownTitleColor = TColor(0xFF00FF);
    TFont *m_titleFont;
    bool m_dropDownSizing = true, m_endEllipsis = false;
    ui::TTextLayout m_layout = ui::tlTop;
    bool m_autoFitColWidths = false;
};

// The published form the inspector makes.
class TMDBItemDefValues : public TMItemDefValues {
    Q_OBJECT
    Q_PROPERTY(bool AlwaysShowEditButton READ AlwaysShowEditButton WRITE SetAlwaysShowEditButton)
    Q_PROPERTY(bool AutoDropDown READ AutoDropDown WRITE SetAutoDropDown)
    Q_PROPERTY(bool DropDownShowTitles READ DropDownShowTitles WRITE SetDropDownShowTitles)
    Q_PROPERTY(kv::TColor DropDownTitleColor READ DropDownTitleColor WRITE SetDropDownTitleColor)
    Q_PROPERTY(kv::TFont *DropDownTitleFont READ DropDownTitleFont WRITE SetDropDownTitleFont)
    Q_PROPERTY(bool DropDownSizing READ DropDownSizing WRITE SetDropDownSizing)
    Q_PROPERTY(bool EndEllipsis READ EndEllipsis WRITE SetEndEllipsis)
    Q_PROPERTY(kv::ui::TTextLayout Layout READ Layout WRITE SetLayout)
    Q_PROPERTY(bool AutoFitColWidths READ AutoFitColWidths WRITE SetAutoFitColWidths)
public:
    using TMItemDefValues::TMItemDefValues;
};

} // namespace kv
