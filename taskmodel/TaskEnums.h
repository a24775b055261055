#pragma once
// Enumerations of the task model. Stored texts write them by value name, so the names and the order of the
// values are part of the file formats and must not change.
#include <QObject>

namespace kv::TaskEnums {
Q_NAMESPACE

// Type code of a task object; the code keys the factory, the palette and the stored rows.
enum TObjectType {
    obtNone, obtRoot, obtForm, obtModule, obtContainer, obtGroup, obtFrame, obtNesting, obtPanel, obtSizePanel,
    obtLabel, obtLabel3D, obtGroupBox, obtBevel, obtAction, obtToolBar, obtToolSeparator, obtSession, obtDataSet,
    obtSQLScript, obtPageControl, obtTabPage, obtDBGrid, obtDBInspector, obtDBTreeView, obtStatusBar, obtMessages,
    obtTimer, obtDBImage, obtDBEdit, obtDBMemo, obtDBDateTime, obtDBNumber, obtDBCheckBox, obtDBLookup,
    obtDBWebBrowser, obtFilterComboBox, obtFilterDateTime, obtFilterMonthYear, obtFilterCheckBox, obtFilterEdit,
    obtFilterTreeView, obtAnalytic, obtMemory, obtButton, obtSpeedButton, obtSwitch, obtReport, obtPreviewReport,
    obtEdit, obtChangeProp, obtImageList, obtArchiver, obtEncryptor, obtSaveDialog, obtOpenDialog, obtSendMail,
    obtExcel, obtPopupMenu, obtRunFile, obtFiles
};
Q_ENUM_NS(TObjectType)

// Kind of a task event.
enum TEventType {
    etNone, etCreate, etDestroy, etBeforeLoad, etAfterLoad, etOpen, etRefresh, etShow, etHide, etBeforeShow,
    etAfterShow, etClickPrintBtn, etBeforeClose, etCloseOK, etCloseCancel, etDestroyOK, etDestroyCancel,
    etBeforeDestroy, etAfterDestroy, etActive, etDeactive, etBeforeActive, etDblClick, etEnter, etExit,
    etBeforeLogon, etAfterLogon, etAfterCommit, etAfterRollback, etBeforeInsert, etAfterInsert, etBeforeEdit,
    etBeforePost, etAfterPost, etBeforeDelete, etAfterDelete, etBeforeOpen, etAfterOpen, etAfterClose,
    etBeforeScroll, etAfterScroll, etBeforeCancel, etAfterCancel, etBeforeLoop, etAfterLoop, etLoopRow,
    etBeforeExecute, etExecute, etAfterExecute, etException, etError, etWarning, etInformation, etYes, etNo, etOK,
    etCancel, etTimer, etChange, etBeforeAssign, etAfterAssign, etAfterUpdate
};
Q_ENUM_NS(TEventType)

// How a run condition joins the result of the conditions before it.
enum TOperationType { otNone, otAnd, otOr, otIf, otElsIf, otElse };
Q_ENUM_NS(TOperationType)

// Data type of a field description or a bind.
enum TCreateFieldType { cftNone, cftString, cftFloat, cftDate, cftInteger, cftBlob, cftCurrency, cftObject };
Q_ENUM_NS(TCreateFieldType)

enum TTaskFieldType { tftStatic, tftDynamic, tftFunction };
Q_ENUM_NS(TTaskFieldType)

enum TCharCaseType { cctNormal, cctUpperCase, cctLowerCase, cctUpperFirst };
Q_ENUM_NS(TCharCaseType)

enum TFieldAlignmentHor { fahtAuto, fahtLeft, fahtRight, fahtCenter };
Q_ENUM_NS(TFieldAlignmentHor)

enum TFieldAlignmentVer { favtAuto, favtTop, favtBottom, favtCenter };
Q_ENUM_NS(TFieldAlignmentVer)

enum TBooleanType { btNone, btTrue, btFalse };
Q_ENUM_NS(TBooleanType)

enum TLookupType { ltNone, ltCon, ltDic, ltCustom };
Q_ENUM_NS(TLookupType)

enum TLookupSortType { lstKodAsc, lstKodDesc, lstNameAsc, lstNameDesc };
Q_ENUM_NS(TLookupSortType)

enum TAgrType { agrNone, agrSum, agrCount, agrAvg, agrMax, agrMin, agrVariable, agrCustom };
Q_ENUM_NS(TAgrType)

enum TLegendType { ltColor, ltIcon };
Q_ENUM_NS(TLegendType)

// Published twin of the foundation's value condition codes (same values), so that stored texts carry
// the value names; it stays inside this namespace to leave kv::TValueConditionType to the foundation.
enum TValueConditionType {
    vctNone, vctEqually, vctNotEqually, vctIsNull, vctIsNotNull, vctMore, vctLess, vctMoreOrEqually,
    vctLessOrEqually, vctContains, vctNotContains, vctSelValue, vctLike
};
Q_ENUM_NS(TValueConditionType)

// Font styles of a legend's cells; the same value names as the control model's font styles, kept here so
// that the task model needs no control library.
enum TFontStyle { fsBold = 0x1, fsItalic = 0x2, fsUnderline = 0x4, fsStrikeOut = 0x8 };
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_FLAG_NS(TFontStyles)

// Kinds of report tree items, used by the report tree filter.
enum TReportTreeType { rttNone, rttFolder, rttTemplate };
Q_ENUM_NS(TReportTreeType)

// Declared type of a task memory object.
enum TMemoryType { mmtNone, mmtString, mmtFloat, mmtDate, mmtInteger, mmtBlob, mmtClob };
Q_ENUM_NS(TMemoryType)

// How far a switch goes: to the first object called, or through every branch that applies.
enum TSwitchExecuteType { setOnlyFirst, setPerformAll };
Q_ENUM_NS(TSwitchExecuteType)

// Kinds of the items of a switch.
enum TSwitchItemType { sitGroup, sitCondition, sitObject };
Q_ENUM_NS(TSwitchItemType)

// Where a property change takes its value: data of another object, or values entered in the designer.
enum TPropMeaningType { pmtObject, pmtConstant };
Q_ENUM_NS(TPropMeaningType)

// For set properties: the entered members are added or removed.
enum TPropValueType { pvtAssign, pvtDeduct };
Q_ENUM_NS(TPropValueType)

} // namespace kv::TaskEnums

namespace kv {
using TaskEnums::TObjectType;
using TaskEnums::TEventType;
using TaskEnums::TOperationType;
using TaskEnums::TCreateFieldType;
using TaskEnums::TTaskFieldType;
using TaskEnums::TCharCaseType;
using TaskEnums::TFieldAlignmentHor;
using TaskEnums::TFieldAlignmentVer;
using TaskEnums::TBooleanType;
using TaskEnums::TLookupType;
using TaskEnums::TLookupSortType;
using TaskEnums::TAgrType;
using TaskEnums::TLegendType;
using TaskEnums::TMemoryType;
using TaskEnums::TSwitchExecuteType;
using TaskEnums::TSwitchItemType;
using TaskEnums::TPropMeaningType;
using TaskEnums::TPropValueType;
using enum TaskEnums::TObjectType;
using enum TaskEnums::TEventType;
using enum TaskEnums::TOperationType;
using enum TaskEnums::TCreateFieldType;
using enum TaskEnums::TTaskFieldType;
using enum TaskEnums::TCharCaseType;
using enum TaskEnums::TFieldAlignmentHor;
using enum TaskEnums::TFieldAlignmentVer;
using enum TaskEnums::TBooleanType;
using enum TaskEnums::TLookupType;
using enum TaskEnums::TLookupSortType;
using enum TaskEnums::TAgrType;
using enum TaskEnums::TLegendType;
using enum TaskEnums::TMemoryType;
using enum TaskEnums::TSwitchExecuteType;
using enum TaskEnums::TSwitchItemType;
using enum TaskEnums::TPropMeaningType;
using enum TaskEnums::TPropValueType;
} // namespace kv
