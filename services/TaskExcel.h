#pragma once
// The Excel export object of a task (object type 57): its tree of sheets, groups and columns is turned
// into an .xlsx workbook by a worker thread while a modal progress window with Cancel keeps the
// window alive; the finished file opens in the desktop's spreadsheet program. The application object
// stands for the spreadsheet program: the sheet limits, cell addresses and formulas of the file.
#include "components/Splash.h"
#include "platform/core/Threads.h"
#include "platform/excel/XlsxWriter.h"
#include "services/ExcelModel.h"
#include "taskmodel/TaskInterfaces.h"

#include <QPointer>
#include <functional>
#include <map>
#include <memory>

namespace kv {

class TDataSet;
class TField;
class TExportSplashWindow;

struct TExcelPageParam {
    TExcelTreeItem *Item = nullptr;
    TPageExcel *Page = nullptr;
};
// Sheets that take part, numbered 1, 2, ... in collection order.
using TExcelPageList = std::map<unsigned, TExcelPageParam>;

struct TExcelFieldParam {
    TExcelTreeItem *Item = nullptr;
    int Kind = 0;         // display kind of the field's description; 5 is a URL
    TField *Field = nullptr;
    int Level = 0;        // level of the parent group; 0 under the sheet
};
using TExcelFields = std::map<unsigned, TExcelFieldParam>;

struct TExcelGroupParam {
    int LastColumn = -1;
    int ColumnCount = 0;
    int Level = 0;
};
using TExcelGroups = std::map<TExcelTreeItem *, TExcelGroupParam>;

// Where exported workbooks go: the user's documents folder unless set (an empty text resets it).
QString ExcelExportFolder();
void SetExcelExportFolder(const QString &folder);
// A new file name in that folder: the caption (characters a file name cannot hold replaced) and the
// time, made unique.
QString NewExcelFileName(const QString &caption);

// The spreadsheet program as the export sees it: the workbook file being written and its limits.
class TTaskExcelApplication {
public:
    explicit TTaskExcelApplication(THost *host);
    ~TTaskExcelApplication();

    unsigned MaxColumns = 16384;
    unsigned MaxRows = 1048576;

    // Starts the workbook for fileName and takes the limits of its format's version. EXlsxError when
    // no file can be made.
    void Connect(const QString &fileName);
    // The limits of a version text (its leading integer): below 12, 256 columns and 65536 rows.
    void ApplyVersion(const QString &versionText);
    TXlsxWorkbook *Workbook() const { return m_book.get(); }
    // The sheet of a sheet number: number 1 is the new workbook's first sheet, later ones follow.
    TXlsxSheet *SheetFor(unsigned number, const QString &caption);

    static QString GetCellAddress(int row, int column);
    // False (after telling the user) when the sheet has more columns than the limit.
    bool CheckColumnCount(const QString &sheetName, int count) const;
    // False (after telling the user) when the 1-based row lies beyond the limit.
    bool CheckRowCount(int dataSetId, int rowNumber) const;
    // Drops the workbook: nothing is left under its name.
    void QuitWithoutAlerts();
    // The file's functions always have their English names.
    static QString GetHyperlinkFormula(const QString &text);
    static QString GetAggregateFormula(int agrType, int firstRow, int firstColumn, int lastRow, int lastColumn);
    // Writes the file under its name and opens it with the desktop's program.
    void Finish();

private:
    THost *m_host;
    std::unique_ptr<TXlsxWorkbook> m_book;
    bool m_firstSheetMade = false;
};

class TTaskExcel : public TTaskComponent, public ITaskObject, public ITaskHandlers {
    Q_OBJECT
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
    Q_PROPERTY(kv::TExcelTreeItems *TreeItems READ TreeItems)
public:
    QStringList UnsetHandlers() const override
    {
        return UnsetOf({{"OnGetDataSet", bool(OnGetDataSet)}, {"OnGetValue", bool(m_hasOnGetValue)}});
    }
    explicit TTaskExcel(TComponent *owner = nullptr, THost *host = nullptr);
    ~TTaskExcel() override;

    TTaskEvents *Events() const { return m_events; }
    TExcelTreeItems *TreeItems() const { return m_treeItems; }

    void SetOID(int oid) override;
    void SetSink(TTaskEventSink sink) { m_sink = std::move(sink); }
    void SetOnGetValue(TConditionValueEvent fn);
    // Resolves a sheet's DataSetID: (sender, data set ID, out data set).
    std::function<void(QObject *sender, int dataSetId, TDataSet *&dataSet)> OnGetDataSet;

    // "Execute" exports; other words do nothing.
    void CallFunction(const QString &function, bool &cancel) override;
    // 0 done, 1 refused, 2 cancelled, 3 failed (of the last run).
    int ExecuteResult = 0;
    // The workbook file of the last run that wrote one.
    QString FileName;

    // The columns and groups of one sheet under parentId; true when the sheet cannot be exported
    // (the user has been told).
    bool CollectFields(int parentId, TDataSet *dataSet, int &depth, TExcelGroups &groups, TExcelFields &fields);

private:
    bool Fire(TEventType kind) { return FireTaskEvent(this, m_events, kind, m_sink); }
    TTaskEvents *m_events;
    TExcelTreeItems *m_treeItems;
    TTaskEventSink m_sink;
    bool m_hasOnGetValue = false;
};

// The progress window of an export: progress lines, and Cancel, which asks the thread to stop.
class TExportSplashWindow : public TMSplashWindow {
    Q_OBJECT
public:
    explicit TExportSplashWindow(TComponent *owner, const QString &text);
    QPointer<TThread> Thread;
    bool CloseAllowed = false;
    TProgressBar *RowsBar = nullptr; // the rows of the sheet being copied
    // One line of the sheet's copied rows, under sheet, kept up to date, and the bar: total <= 0 when not
    // known yet (the bar then only shows that work goes on).
    void ShowCopiedRows(TTreeNode *sheet, int copied, int total);
    bool CloseQuery() override;
    void CancelButtonClick();
    // The thread's last call: the window closes, its modal loop ends.
    void CloseByThread();

private:
    TTreeNode *m_rowsNode = nullptr;
    TTreeNode *m_rowsSheet = nullptr;
};

// The worker of one export run.
class TTaskExportThread : public TThread {
    Q_OBJECT
public:
    TTaskExportThread(const TExcelPageList &pages, TExportSplashWindow *window, TTaskExcel *excel);

protected:
    void Execute() override;

private:
    struct Sheet;
    // Runs on the window's thread and waits for it.
    void Main(const std::function<void()> &f) { Synchronize(f); }
    void Box(const QString &text, const QString &caption, TBoxIcon icon);
    void WriteSheet(TTaskExcelApplication &app, unsigned number, const TExcelPageParam &param, bool &refused,
                    int &result);

    TExcelPageList m_pages;
    TExportSplashWindow *m_window;
    TTaskExcel *m_excel;
    THost *m_host;
};

// Tells the user through the host (the application's box without one); from any thread.
void ExcelMessageBox(THost *host, const QString &text, const QString &caption, TBoxIcon icon);

} // namespace kv
