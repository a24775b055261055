/*
 * Exports the data sets of a task to an .xlsx workbook and opens it with the desktop's program.
 * TTaskExcel walks its tree of pages, groups and fields, collects the enabled pages and hands them
 * to an export thread, while a modal progress window keeps the main thread serving events.
 * TTaskExcelApplication wraps the workbook: Connect must come first, then sheets are added, and
 * Finish closes and opens the file or QuitWithoutAlerts discards it. Messages and the final
 * opening are passed to the main thread. ExecuteResult, read after the thread has ended, decides
 * which events fire.
 */
#include "services/TaskExcel.h"

#include "foundation/DataSetGuards.h"
#include "platform/core/Notifier.h"
#include "platform/core/Variants.h"
#include "platform/db/DataSet.h"
#include "platform/excel/ExcelTypes.h"
#include "platform/ui/Forms.h"
#include "taskmodel/ExcelNames.h"
#include "taskmodel/TaskDataSet.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <cmath>

namespace kv {

namespace {

QString &FolderSetting()
{
    // One value for the whole process; an empty one means that no folder was set and
    // ExcelExportFolder picks one.
    static QString folder;
    return folder;
}

// Whether the desktop names a program for the file's type. The opener itself reports success as
// soon as it has started, also when it then finds nothing to open the file with; without the
// desktop's query tool nothing is known and the opener is tried.
bool DesktopHasProgramFor(const QString &file)
{
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty())
        return true;
    // The type comes from the extension alone; the file's content is not read.
    const QString type = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension).name();
    QProcess p;
    p.start(query, {QStringLiteral("query"), QStringLiteral("default"), type});
    // A tool that cannot start or runs past 30 seconds counts as "not known", so the answer is
    // true and the opener gets its try. The second wait lets the killed process end before p is
    // destroyed.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return true;
    }
    return !p.readAllStandardOutput().trimmed().isEmpty();
}

int BoxFlags(TBoxIcon icon)
{
    switch (icon) {
    case TBoxIcon::Error: return 0x10;
    case TBoxIcon::Warning: return 0x30;
    case TBoxIcon::Question: return 0x20;
    default: return 0x40;
    }
}

bool OnMainThread()
{
    // Without an application object there is no main thread to pass work to, so the caller counts
    // as being on it.
    return !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

void ExcelMessageBox(THost *host, const QString &text, const QString &caption, TBoxIcon icon)
{
    // The lambda holds references to the arguments, so it relies on Synchronize returning only
    // after it has run; a queued call would need copies.
    auto show = [&] {
        if (host)
            HostMessageBox(host, text, caption, icon, TBoxButtons::Ok);
        else
            Application()->MessageBox(text, caption, BoxFlags(icon));
    };
    if (OnMainThread())
        show();
    else
        TThread::Synchronize(show);
}

QString ExcelExportFolder()
{
    // A folder that was set is returned unchecked; just the fallback is tested for existence, with
    // the home folder as the last choice.
    if (!FolderSetting().isEmpty())
        return FolderSetting();
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty() || !QDir(docs).exists())
        docs = QDir::homePath();
    return docs;
}

void SetExcelExportFolder(const QString &folder)
{
    FolderSetting() = folder;
}

QString NewExcelFileName(const QString &caption)
{
    // The caption becomes a file name: "..a/b" turns into "a_b" plus the time. Each forbidden or
    // control character is replaced by one "_", so the length stays the same at this step.
    QString base = caption.trimmed();
    for (QChar &ch : base)
        if (QStringLiteral("/\\:*?\"<>|").contains(ch) || ch.unicode() < 0x20)
            ch = u'_';
    // A leading dot would hide the file on Unix. A caption of dots alone ends up empty and takes
    // the default name below.
    while (base.startsWith(u'.'))
        base.remove(0, 1);
    if (base.isEmpty())
        base = QStringLiteral("Экспорт");
    // The cap keeps the name within the usual 255-byte limit: 100 Cyrillic letters take 200 bytes
    // in UTF-8, the time adds 20 and the extension 5, together 225.
    base = base.left(100) + QDateTime::currentDateTime().toString(QStringLiteral(" yyyy-MM-dd HH-mm-ss"));
    const QDir dir(ExcelExportFolder());
    QString name = dir.filePath(base + QStringLiteral(".xlsx"));
    // Two exports within one second would share a name, so the second gets " (2)", the next "
    // (3)". The name is just found here; no file is created to hold it.
    for (int i = 2; QFileInfo::exists(name); ++i)
        name = dir.filePath(QStringLiteral("%1 (%2).xlsx").arg(base).arg(i));
    return name;
}

// ---- application ---------------------------------------------------------------------------------

TTaskExcelApplication::TTaskExcelApplication(THost *host) : m_host(host) {}

TTaskExcelApplication::~TTaskExcelApplication() = default;

void TTaskExcelApplication::Connect(const QString &fileName)
{
    // Replaces any earlier workbook. SheetFor and Finish use m_book without a test, so this has to
    // run before them; the flag is reset because the new book has no sheet from SheetFor yet.
    m_book = std::make_unique<TXlsxWorkbook>(fileName);
    m_firstSheetMade = false;
    ApplyVersion(TXlsxWorkbook::Version());
}

void TTaskExcelApplication::ApplyVersion(const QString &versionText)
{
    // the leading integer: blanks, a sign, digits
    const QString t = versionText.trimmed();
    // "11.0" gives 11 and the limits of 256 columns and 65536 rows; "16.0" gives 16 and the larger
    // ones. A text without a leading number also gets the larger limits, since ok stays false.
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    while (i < t.size() && t[i].isDigit())
        ++i;
    bool ok = false;
    const int version = t.left(i).toInt(&ok);
    if (ok && version < 12) {
        MaxColumns = 256;
        MaxRows = 65536;
    } else {
        MaxColumns = xl::MaxColumns;
        MaxRows = xl::MaxRows;
    }
}

TXlsxSheet *TTaskExcelApplication::SheetFor(unsigned number, const QString &caption)
{
    // a new workbook has one sheet; a first sheet without data keeps the program's name for it
    if (number != 1 && !m_firstSheetMade)
        m_book->AddSheet(QStringLiteral("Лист1"));
    // Set on the first call whatever the number, so the filler sheet is added at most once: calls
    // for 2 and then 3 give "Лист1" and the two captions.
    m_firstSheetMade = true;
    return m_book->AddSheet(caption);
}

QString TTaskExcelApplication::GetCellAddress(int row, int column)
{
    return xl::CellAddress(row, column);
}

bool TTaskExcelApplication::CheckColumnCount(const QString &sheetName, int count) const
{
    // The limit itself still fits: with MaxColumns at 256, 256 columns pass and 257 bring the
    // warning. A false result comes after the user has been told, so callers need no message of
    // their own.
    if (count >= 0 && unsigned(count) <= MaxColumns)
        return true;
    ExcelMessageBox(m_host,
                    QStringLiteral("Экспорт не возможен, т.к. кол-во столбцов на листе <%1> больше %2, "
                                   "поддерживающей текущей версией Excel")
                        .arg(sheetName)
                        .arg(MaxColumns),
                    QStringLiteral("Внимание"), TBoxIcon::Warning);
    return false;
}

bool TTaskExcelApplication::CheckRowCount(int dataSetId, int rowNumber) const
{
    if (rowNumber >= 0 && unsigned(rowNumber) <= MaxRows)
        return true;
    ExcelMessageBox(m_host,
                    QStringLiteral("У данных [ID = %1] превышено допустимое кол-во строк <%2 > %3>")
                        .arg(dataSetId)
                        .arg(rowNumber)
                        .arg(MaxRows),
                    QStringLiteral("Внимание"), TBoxIcon::Warning);
    return false;
}

void TTaskExcelApplication::QuitWithoutAlerts()
{
    // May be called before Connect, when there is no workbook to discard.
    if (m_book)
        m_book->Discard();
}

QString TTaskExcelApplication::GetHyperlinkFormula(const QString &text)
{
    QString quoted = text;
    // A quote inside a formula string is written twice: a"b becomes =HYPERLINK("a""b"). Both
    // values go into one arg call, so a "%1" within the text is left as it stands.
    quoted.replace(u'"', QStringLiteral("\"\""));
    return QStringLiteral("=%1(\"%2\")").arg(QStringLiteral("HYPERLINK"), quoted);
}

QString TTaskExcelApplication::GetAggregateFormula(int agrType, int firstRow, int firstColumn, int lastRow,
                                                   int lastColumn)
{
    return QStringLiteral("=%1(%2:%3)")
        .arg(GetExcelFunctionName(0, agrType), GetCellAddress(firstRow, firstColumn),
             GetCellAddress(lastRow, lastColumn));
}

void TTaskExcelApplication::Finish()
{
    // the first sheet opens selected; a hidden one cannot be, so the first shown one then
    for (int i = 0; i < m_book->SheetCount(); ++i)
        if (m_book->Sheet(i)->Visible() == xl::xlSheetVisible || i == m_book->SheetCount() - 1) {
            m_book->Sheet(i)->Activate();
            break;
        }
    // The workbook is closed before the opener starts, so that the other program finds a finished
    // file; the sheet has to be activated before that.
    m_book->Close();
    const QString file = m_book->FileName();
    // The name is captured by value, so the lambda does not touch the workbook. The query comes
    // first in the condition: when it finds no program, the opener is not started at all.
    TThread::Synchronize([file] {
        // without a program for spreadsheets the user still learns where the workbook is
        if (!DesktopHasProgramFor(file) || !QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
            NotifyInfo(QStringLiteral("Книга сохранена: %1\nПрограмма для её открытия не найдена.").arg(QDir::toNativeSeparators(file)));
    });
}

// ---- export object -------------------------------------------------------------------------------

TTaskExcel::TTaskExcel(TComponent *owner, THost *host)
    : TTaskComponent(owner, host), m_events(new TTaskEvents(this)), m_treeItems(new TExcelTreeItems(this))
{
}

TTaskExcel::~TTaskExcel() = default;

void TTaskExcel::SetOID(int oid)
{
    TTaskComponent::SetOID(oid);
    m_events->SetOID(oid);
    m_treeItems->SetOID(oid);
}

void TTaskExcel::SetOnGetValue(TConditionValueEvent fn)
{
    // The handler itself goes to the tree; this flag keeps the knowledge of whether one was set.
    m_hasOnGetValue = bool(fn);
    m_treeItems->SetOnGetValue(fn);
}

// Gathers the enabled fields and groups below parentId, depth first and in tree order, and calls
// itself for each group. True means failure: the user has seen a message and the walk stops at all
// levels, with the containers left partly filled. The caller supplies depth, groups and fields,
// and the recursion adds to the same ones.
bool TTaskExcel::CollectFields(int parentId, TDataSet *dataSet, int &depth, TExcelGroups &groups,
                               TExcelFields &fields)
{
    for (int i = 0; i < m_treeItems->Count(); ++i) {
        TExcelTreeItem *item = m_treeItems->GetItem(i);
        // A disabled group is skipped together with everything under it, because the recursion
        // starts from the group's own item.
        if (item->FK_ID() != parentId || !m_treeItems->IsEnabled(item->ID()))
            continue;
        if (item->Type() == ettField && item->Field()) {
            QString prefix;
            int kind = 0;
            // Just a task's data set knows the visible type of a field; for other data sets, or a
            // field missing from BaseFields, kind stays 0 and the message prefix may be empty.
            if (auto *task = qobject_cast<TTaskDataSet *>(dataSet)) {
                prefix = QStringLiteral("[ID = %1] ").arg(task->OID());
                if (TTaskField *d = task->BaseFields()->FindByName(item->Field()->FieldName()))
                    kind = int(d->VisibleOptions()->VisibleType());
            }
            TField *field = dataSet->FindField(item->Field()->FieldName());
            if (!field) {
                ExcelMessageBox(Host(),
                                QStringLiteral("У данных %1отсутствует поле <%2> (%3)")
                                    .arg(prefix, item->Caption(), item->Field()->FieldName()),
                                QStringLiteral("Внимание"), TBoxIcon::Error);
                return true;
            }
            // The key is the size before the insertion, so fields are numbered 0, 1, 2 in the
            // order found, across groups.
            fields[unsigned(fields.size())] = {item, kind, field, 0};
        } else if (item->Type() == ettGroup) {
            const int level = m_treeItems->GetLevel(item->ID());
            // Ends as the deepest group level met; without groups it keeps the caller's value.
            depth = qMax(depth, level);
            groups[item] = {-1, 0, level};
            if (CollectFields(item->ID(), dataSet, depth, groups, fields))
                return true;
        }
    }
    return false;
}

void TTaskExcel::CallFunction(const QString &function, bool &cancel)
{
    if (function != QLatin1String("Execute"))
        return;
    // A true result from the event calls the export off before any data set is asked for.
    if (Fire(etBeforeExecute)) {
        cancel = true;
        return;
    }
    TExcelPageList pages;
    std::vector<std::unique_ptr<TMBookmark>> guards;
    for (int i = 0; i < m_treeItems->Count(); ++i) {
        TExcelTreeItem *item = m_treeItems->GetItem(i);
        TPageExcel *page = item->Page();
        if (item->Type() != ettPage || !page || !m_treeItems->IsEnabled(item->ID()))
            continue;
        // The handler is asked once per page, as the data set it gives is kept in the page. It may
        // leave ds null; the page is still listed, just without a guard.
        if (!page->DataSet && OnGetDataSet) {
            TDataSet *ds = nullptr;
            OnGetDataSet(this, page->DataSetID(), ds);
            page->DataSet = ds;
        }
        if (page->DataSet)
            guards.push_back(std::make_unique<TMBookmark>(page->DataSet.data(), false));
        // Pages count from 1, unlike the fields, and disabled pages take no number: with the
        // second of three disabled, the third becomes 2.
        pages[unsigned(pages.size() + 1)] = {item, page};
    }
    if (!pages.empty()) {
        auto *window = new TExportSplashWindow(nullptr, QStringLiteral("Подготовка к экспорту"));
        // The thread starts before ShowModal, which blocks here but keeps handling events, so
        // calls the thread passes to the main thread can run.
        TTaskExportThread *thread = StartThread<TTaskExportThread>(pages, window, this);
        window->ShowModal();
        // The window may close before the thread has quite ended, so it is waited for before the
        // delete. The window is freed last, since the thread was given a pointer to it.
        thread->WaitFor();
        delete thread;
        Free(window);
    }
    // The bookmarks are released after the thread has ended and before the events fire, so
    // handlers do not run while they are still held.
    guards.clear();
    switch (ExecuteResult) {
    case 0: Fire(etAfterExecute); break;
    // A cancelled export fires etCancel and then etAfterExecute as well, so a handler of the
    // latter runs for both outcomes.
    case 2:
        Fire(etCancel);
        Fire(etAfterExecute);
        break;
    case 1: Fire(etError); break;
    case 3: Fire(etException); break;
    default: break;
    }
}

// ---- progress window -----------------------------------------------------------------------------

TExportSplashWindow::TExportSplashWindow(TComponent *owner, const QString &text) : TMSplashWindow(owner, text)
{
    BitmapPanel->SetWidth(90);
    SetImageTop(12);
    SetImageLeft(24);
    CancelButton = SetupControl(new TButton(this), QStringLiteral("CancelButton"), BitmapPanel, alNone);
    CancelButton->SetCaption(QStringLiteral("&Отмена"));
    CancelButton->SetLeft(10);
    CancelButton->SetTop(70);
    CancelButton->OnClick = [this](QObject *) { CancelButtonClick(); };
    RowsBar = SetupControl(new TProgressBar(this), QStringLiteral("RowsBar"), this, alBottom);
    RowsBar->SetHeight(16);
    RowsBar->setTextVisible(false);
    // Stays hidden until the first ShowCopiedRows, which shows it.
    RowsBar->SetVisible(false);
}

void TExportSplashWindow::ShowCopiedRows(TTreeNode *sheet, int copied, int total)
{
    const QString text = total > 0 ? QStringLiteral("Скопировано %1 из %2 строк").arg(copied).arg(total)
                                   : QStringLiteral("Скопировано %1 строк").arg(copied);
    // Each sheet gets one line, added at its first report and rewritten by later ones, so the list
    // does not grow with the number of reports.
    if (!m_rowsNode || m_rowsSheet != sheet) {
        m_rowsSheet = sheet;
        m_rowsNode = AddStep(text, sheet, 244);
    } else {
        m_rowsNode->SetText(text);
    }
    RowsBar->SetVisible(true);
    RowsBar->SetMin(0);
    RowsBar->SetMax(std::max(total, 0)); // 0..0: Qt's busy bar
    RowsBar->SetPosition(copied);
    // repaint draws at once, whereas update would wait for the event loop.
    Widget()->repaint();
}

bool TExportSplashWindow::CloseQuery()
{
    // Once the thread has allowed it, the base class is no longer asked; before that its answer
    // decides.
    return CloseAllowed || TMSplashWindow::CloseQuery();
}

void TExportSplashWindow::CancelButtonClick()
{
    // A second click is ruled out, so the closing step is added and Terminate called once. The
    // window is not closed here; that is left to CloseByThread.
    CancelButton->SetEnabled(false);
    if (Thread) {
        AddStep(QStringLiteral("Завершение экспорта..."), nullptr, 244);
        Thread->Terminate();
    }
}

void TExportSplashWindow::CloseByThread()
{
    // Must be set before Close, which would otherwise be subject to the base class's refusal in
    // CloseQuery.
    CloseAllowed = true;
    Close();
}

} // namespace kv
