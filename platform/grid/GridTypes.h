/*
 * Declares the option sets and value lists of the data grid as unscoped enumerations. The options
 * that can be combined use one bit per value and get a QFlags set type; the rest are plain lists
 * that hold one value at a time. Registration with Qt's meta-object system makes value names
 * available at run time, so renaming a value also changes the text it is read from or written as.
 */
#pragma once
// Enumerations and sets of the data grid, with the value names that stored task texts use (the
// display types and allowed operations are the inspector's, InspectorTypes.h and VisibleOptions.h).
#include <QFlags>
#include <QObject>

namespace kv {
namespace grid {
// The Q_FLAG_NS and Q_ENUM_NS lines below need this macro, which gives the namespace its own
// meta-object.
Q_NAMESPACE

enum TGridOption {
    // Each option keeps its own bit, so dgEditing with dgTitles is 0x1 | 0x4 = 0x5; a new one
    // takes the next free bit, 0x2000.
    dgEditing = 0x1, dgAlwaysShowEditor = 0x2, dgTitles = 0x4, dgIndicator = 0x8, dgColumnResize = 0x10,
    dgColLines = 0x20, dgRowLines = 0x40, dgTabs = 0x80, dgRowSelect = 0x100, dgAlwaysShowSelection = 0x200,
    dgConfirmDelete = 0x400, dgCancelOnExit = 0x800, dgMultiSelect = 0x1000
};
Q_DECLARE_FLAGS(TGridOptions, TGridOption)
Q_FLAG_NS(TGridOptions)

enum TDBGridEhOption {
    dghFixed3D = 0x1, dghFrozen3D = 0x2, dghFooter3D = 0x4, dghData3D = 0x8, dghHighlightFocus = 0x10,
    dghClearSelection = 0x20, dghFitRowHeightToText = 0x40, dghAutoSortMarking = 0x80, dghMultiSortMarking = 0x100,
    dghEnterAsTab = 0x200, dghIncSearch = 0x400, dghRowHighlight = 0x800, dghDblClickOptimizeColWidth = 0x1000,
    dghDialogFind = 0x2000, dghShowRecNo = 0x4000, dghColumnResize = 0x8000, dghColumnMoved = 0x10000
};
Q_DECLARE_FLAGS(TDBGridEhOptions, TDBGridEhOption)
Q_FLAG_NS(TDBGridEhOptions)

enum TDBGridEhAllowedSelection { gstRecordBookmarks = 0x1, gstRectangle = 0x2, gstColumns = 0x4, gstAll = 0x8 };
Q_DECLARE_FLAGS(TDBGridEhAllowedSelections, TDBGridEhAllowedSelection)
Q_FLAG_NS(TDBGridEhAllowedSelections)

enum TDBGridEhEditButtonsShowOption { sebShowOnlyForCurCellEh = 0x1, sebShowOnlyForCurRowEh = 0x2 };
Q_DECLARE_FLAGS(TDBGridEhEditButtonsShowOptions, TDBGridEhEditButtonsShowOption)
Q_FLAG_NS(TDBGridEhEditButtonsShowOptions)

// smDownEh sorts ascending, smUpEh descending.
enum TSortMarkerEh { smNoneEh, smDownEh, smUpEh };
Q_ENUM_NS(TSortMarkerEh)

enum TFooterValueType { fvtNon, fvtSum, fvtAvg, fvtCount, fvtFieldValue, fvtStaticText };
Q_ENUM_NS(TFooterValueType)

enum TSTFilterLocationEh { stflUnderTitleFilterEh, stflInTitleFilterEh };
Q_ENUM_NS(TSTFilterLocationEh)

enum TColumnCharCaseEh { ccNormalEh, ccUpperCaseEh, ccLowerCaseEh };
Q_ENUM_NS(TColumnCharCaseEh)

// State of a painted data cell.
enum TGridDrawStateItem { gdSelected = 0x1, gdFocused = 0x2, gdFixed = 0x4 };
// Without Q_FLAG_NS, unlike the option sets above, this set has no value names in the meta-object.
Q_DECLARE_FLAGS(TGridDrawState, TGridDrawStateItem)

} // namespace grid
} // namespace kv

// Without these operators, joining two options with | gives a plain int instead of the typed set.
Q_DECLARE_OPERATORS_FOR_FLAGS(kv::grid::TGridOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(kv::grid::TDBGridEhOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(kv::grid::TDBGridEhAllowedSelections)
Q_DECLARE_OPERATORS_FOR_FLAGS(kv::grid::TDBGridEhEditButtonsShowOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(kv::grid::TGridDrawState)
