#pragma once
// The option records of the data grid (stored with the grid: column defaults, the title filter
// row, the row panel, the indicator title) and its columns, which live one open long: they are
// made from the data set's fields at every open and are never stored.
#include "platform/db/DataSet.h"
#include "platform/grid/GridTypes.h"
#include "platform/grid/InspectorDraw.h"
#include "platform/grid/VisibleOptions.h"
#include "platform/ui/UiTypes.h"

#include <QPointer>
#include <functional>
#include <optional>

namespace kv {

class TField;
class TPopupMenu;
class TDBGridEh;
class TColumnEh;

class TColumnDefTitleEh : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool TitleButton MEMBER TitleButton)
    Q_PROPERTY(kv::ui::TAlignment Alignment MEMBER Alignment)
    Q_PROPERTY(bool EndEllipsis MEMBER EndEllipsis)
    Q_PROPERTY(bool ToolTips MEMBER ToolTips)
public:
    explicit TColumnDefTitleEh(QObject *parent = nullptr) : TPersistent(parent) {}
    bool TitleButton = false;
    ui::TAlignment Alignment = ui::taLeftJustify;
    bool EndEllipsis = false;
    bool ToolTips = false;
};

class TColumnDefFooterEh : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::ui::TAlignment Alignment MEMBER Alignment)
    Q_PROPERTY(bool ToolTips MEMBER ToolTips)
public:
    explicit TColumnDefFooterEh(QObject *parent = nullptr) : TPersistent(parent) {}
    ui::TAlignment Alignment = ui::taRightJustify;
    bool ToolTips = false;
};

// What every column takes unless it says otherwise.
class TColumnDefValuesEh : public TPersistent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassName", "TDBGridEhColumnDefValuesEh")
    Q_PROPERTY(bool AlwaysShowEditButton MEMBER AlwaysShowEditButton)
    Q_PROPERTY(bool AutoDropDown MEMBER AutoDropDown)
    Q_PROPERTY(bool DblClickNextVal MEMBER DblClickNextVal)
    Q_PROPERTY(bool DropDownShowTitles MEMBER DropDownShowTitles)
    Q_PROPERTY(bool DropDownSizing MEMBER DropDownSizing)
    Q_PROPERTY(kv::TColor DropDownTitleColor MEMBER DropDownTitleColor)
    Q_PROPERTY(kv::TFont *DropDownTitleFont READ DropDownTitleFont)
    Q_PROPERTY(bool EndEllipsis MEMBER EndEllipsis)
    Q_PROPERTY(kv::TColumnDefFooterEh *Footer READ Footer)
    Q_PROPERTY(bool HighlightRequired MEMBER HighlightRequired)
    Q_PROPERTY(kv::ui::TTextLayout Layout MEMBER Layout)
    Q_PROPERTY(kv::TColumnDefTitleEh *Title READ Title)
public:
    explicit TColumnDefValuesEh(QObject *parent = nullptr)
        : TPersistent(parent), m_dropDownTitleFont(new TFont(this)), m_footer(new TColumnDefFooterEh(this)),
          m_title(new TColumnDefTitleEh(this))
    {
    }
    TFont *DropDownTitleFont() const { return m_dropDownTitleFont; }
    TColumnDefFooterEh *Footer() const { return m_footer; }
    TColumnDefTitleEh *Title() const { return m_title; }
    bool AlwaysShowEditButton = false;
    bool AutoDropDown = false;
    bool DblClickNextVal = false;
    bool DropDownShowTitles = false;
    bool DropDownSizing = false;
    TColor DropDownTitleColor = clBtnFace;
    bool EndEllipsis = false;
    bool HighlightRequired = false;
    ui::TTextLayout Layout = ui::tlCenter;

private:
    TFont *m_dropDownTitleFont;
    TColumnDefFooterEh *m_footer;
    TColumnDefTitleEh *m_title;
};

// The title filter row: off, nothing filters.
class TSTDBGridEhFilter : public TPersistent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassName", "TSTDBGridEhFilter")
    Q_PROPERTY(bool AutoFilter MEMBER AutoFilter)
    Q_PROPERTY(bool ClearOnLinkActive MEMBER ClearOnLinkActive)
    Q_PROPERTY(QString ContextSearchFields MEMBER ContextSearchFields)
    Q_PROPERTY(QString FilterListFields MEMBER FilterListFields)
    Q_PROPERTY(kv::TColor InitFilterColor MEMBER InitFilterColor)
    Q_PROPERTY(bool InstantApply MEMBER InstantApply)
    Q_PROPERTY(kv::grid::TSTFilterLocationEh Location MEMBER Location)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
public:
    explicit TSTDBGridEhFilter(QObject *parent = nullptr) : TPersistent(parent) {}
    bool Visible() const { return m_visible; }
    void SetVisible(bool v);
    bool AutoFilter = true;
    bool ClearOnLinkActive = false;
    QString ContextSearchFields;
    QString FilterListFields;
    TColor InitFilterColor = clNone;
    bool InstantApply = true;
    grid::TSTFilterLocationEh Location = grid::stflUnderTitleFilterEh;
    std::function<void()> OnChange;

private:
    bool m_visible = false;
};

// A record laid out as a panel of cells on several lines.
class TRowPanelEh : public TPersistent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassName", "TRowPanelEh")
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
public:
    explicit TRowPanelEh(QObject *parent = nullptr) : TPersistent(parent) {}
    bool Active() const { return m_active; }
    void SetActive(bool v);
    std::function<void()> OnChange;

private:
    bool m_active = false;
};

// The top-left cell: a drop-down sign that opens the grid's own menu.
class TIndicatorTitleEh : public TPersistent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassName", "TDBGridEhIndicatorTitle")
    Q_PROPERTY(bool ShowDropDownSign MEMBER ShowDropDownSign)
    Q_PROPERTY(bool TitleButton MEMBER TitleButton)
    Q_PROPERTY(bool UseGlobalMenu MEMBER UseGlobalMenu)
public:
    explicit TIndicatorTitleEh(QObject *parent = nullptr) : TPersistent(parent) {}
    TPopupMenu *DropdownMenu() const;
    void SetDropdownMenu(TPopupMenu *menu);
    bool ShowDropDownSign = false;
    bool TitleButton = false;
    bool UseGlobalMenu = true;

private:
    QPointer<QObject> m_menuObject;
    TPopupMenu *m_menu = nullptr;
};

class TColumnTitleEh : public QObject {
    Q_OBJECT
public:
    explicit TColumnTitleEh(QObject *parent) : QObject(parent) {}
    QString Caption;
    QString Hint;
    int SortIndex = 0; // 1-based place in the sort order, 0 unmarked
    grid::TSortMarkerEh SortMarker = grid::smNoneEh;
};

class TColumnFooterEh : public QObject {
    Q_OBJECT
public:
    explicit TColumnFooterEh(QObject *parent) : QObject(parent) {}
    grid::TFooterValueType ValueType = grid::fvtNon;
    QString Value; // the text of fvtStaticText
    QString FieldName; // the field of fvtFieldValue, else the column's
};

// The title filter of one column: its expression, and the values its list offers.
class TColumnSTFilterEh : public QObject {
    Q_OBJECT
public:
    explicit TColumnSTFilterEh(QObject *parent) : QObject(parent) {}
    bool Visible = true;
    QString Expression;
    QStringList ValueList; // cached until DropValueList
    bool ValuesRead = false;
    void DropValueList()
    {
        ValueList.clear();
        ValuesRead = false;
    }
};

// Place of a column in the row panel: cell bounds inside the record's panel, and the line.
struct TRowPanelPlacement {
    int Top = 0;
    int Left = 0;
    int Width = 0;
    int Height = 0;
    int LinePos = 0;
    int LineHeight = 1;
};

class TColumnEh : public QObject {
    Q_OBJECT
public:
    TColumnEh(TDBGridEh *grid, TField *field);
    TDBGridEh *Grid() const { return m_grid; }
    TField *Field() const { return m_field; }
    QString FieldName() const { return m_fieldName; }
    int Index() const;
    TColumnTitleEh *Title() const { return m_title; }
    TColumnFooterEh *Footer() const { return m_footer; }
    TColumnSTFilterEh *STFilter() const { return m_filter; }
    TVisibleOptionsEh *VisibleOptions() const { return m_visible; }
    // Check-box columns: the checked, then the unchecked value.
    QStringList KeyList;
    bool AutoDropDown = false;
    grid::TColumnCharCaseEh CharCase = grid::ccNormalEh;
    bool UpperFirst = false; // the first letter of every word upper-case while typing
    // Alignment and layout: unset leaves the grid's default for the field's type.
    std::optional<ui::TAlignment> Alignment;
    std::optional<ui::TTextLayout> Layout;
    TRowPanelPlacement Placement;
    // A column without a width of its field's was fitted to rows already: later reads keep its width.
    bool FittedToRows = false;
    // The text typed into a lookup cell is not in the list: accept keeps it.
    std::function<void(TColumnEh *, const QString &newText, bool &accept)> OnNotInList;
    // The text shown for typed text under CharCase/UpperFirst.
    QString CasedText(const QString &text) const;

private:
    TDBGridEh *m_grid;
    QPointer<TField> m_field;
    QString m_fieldName;
    TColumnTitleEh *m_title;
    TColumnFooterEh *m_footer;
    TColumnSTFilterEh *m_filter;
    TVisibleOptionsEh *m_visible;
};

} // namespace kv
