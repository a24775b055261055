#pragma once
// The band report: a template (pages of bands and views) read from and written to its stored XML
// document, data sets bound through named wrappers, preparation into pages, preview, printing and
// the export filters.
#include "platform/core/Component.h"
#include "platform/report/PreparedPages.h"
#include "platform/report/ReportObjects.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>

class QPrinter;
class QWidget;

namespace kv {

class TDataSet;
class TField;
class TfrxPreview;
class TfrxPreviewForm;
class TfrxEngine;

enum TfrxZoomMode { zmDefault, zmWholePage, zmPageWidth, zmManyPages };
enum TfrxProgressType { ptRunning, ptExporting, ptPrinting };

enum TfrxPreviewButton {
    pbPrint = 0x1,
    pbLoad = 0x2,
    pbSave = 0x4,
    pbExport = 0x8,
    pbZoom = 0x10,
    pbFind = 0x20,
    pbOutline = 0x40,
    pbPageSetup = 0x80,
    pbTools = 0x100,
    pbEdit = 0x200,
    pbNavigator = 0x400,
};
constexpr int pbAll = 0x7FF;

struct TfrxPrintOptions {
    bool ShowDialog = true;
    bool Collate = true;
    int Copies = 1;
};

struct TfrxPreviewOptions {
    int Buttons = pbAll;
    double Zoom = 1;
    TfrxZoomMode ZoomMode = zmDefault;
    bool AllowEdit = true;
    bool OutlineVisible = false;
};

// A named wrapper of a live data set; memos and bands refer to it by name ("DBSet_3").
class TfrxDBDataset : public QObject, public TComponent {
    Q_OBJECT
public:
    explicit TfrxDBDataset(TComponent *owner = nullptr);
    ~TfrxDBDataset() override;
    QString UserName() const { return m_userName.isEmpty() ? Name() : m_userName; }
    void SetUserName(const QString &name) { m_userName = name; }
    TDataSet *DataSet() const;
    void SetDataSet(TDataSet *ds);

private:
    QString m_userName;
    QPointer<QObject> m_dataSet; // the data set may go first
};

class TfrxReport : public QObject, public TComponent {
    Q_OBJECT
public:
    explicit TfrxReport(TComponent *owner = nullptr);
    ~TfrxReport() override;

    // ---- template ----
    void Clear(); // one empty page
    void LoadFromText(const QString &text); // EReportError on a document it cannot read
    QString SaveToText() const;
    void LoadFromStream(QIODevice &stream); // UTF-8 text, or Windows-1251 when not valid UTF-8
    void SaveToStream(QIODevice &stream) const;
    std::vector<TfrxReportPage *> Pages() const;
    TfrxReportPage *AddPage();
    // The object of that name on any page (without regard to case), or null.
    TfrxComponent *FindObject(const QString &name) const;
    // Attributes of the document element that the engine does not use, kept.
    QList<TXmlAttr> &RootExtra() { return m_rootExtra; }

    TfrxPrintOptions PrintOptions;
    TfrxPreviewOptions PreviewOptions;
    bool ShowProgress = false;        // no window of the engine's own
    bool UseGlobalDataSetList = false; // only the data sets added here are visible
    bool StoreInDFM = false;
    bool Modified = false; // set by the designer

    // ---- data ----
    void AddDataSet(TfrxDBDataset *ds); // also enabled
    void ClearDataSets() { m_dataSets.clear(); }
    const QList<TfrxDBDataset *> &DataSets() const { return m_dataSets; }
    TfrxDBDataset *FindDataSet(const QString &userName) const;
    // Values of [name] expressions that are neither fields nor the engine's own.
    QHash<QString, QVariant> Variables;

    // ---- preparation ----
    // Clears the previous pages when asked; false when there is nothing to print.
    bool PrepareReport(bool clearLastReport = true);
    // True from the start of a preparation to its end; a shown report goes on preparing between the
    // window's events once its first pages are shown.
    bool Preparing() const { return m_preparing; }
    // Pages done so far (all of them once the preparation has ended).
    int ReadyPageCount() const;
    // The rest of a running preparation, now (printing and export need every page).
    void FinishPreparation();
    // Ends a running preparation where it stands.
    void StopPreparation();
    // Pages a shown report prepares before the preview opens; the rest follow between events.
    int PagesBeforeShow = 10;
    TfrxPreparedPages &PreparedPages() { return m_prepared; }
    const TfrxPreparedPages &PreparedPages() const { return m_prepared; }
    bool Terminated = false; // set while preparing to stop it
    int PageNo() const { return m_pageNo; } // page being prepared (1-based)

    // ---- showing ----
    // The embedded preview, or null for a window of the report's own.
    void SetPreview(TfrxPreview *preview);
    TfrxPreview *Preview() const;
    TfrxPreviewForm *PreviewForm() const; // the own window of the last show
    void ShowReport(bool clearLastReport = true);
    void ShowPreparedReport();

    // ---- printing and export ----
    // Prints the prepared pages (preparing first when there are none); false when cancelled.
    bool Print();
    // With ShowDialog off: straight to the printer given (tests and batch use a PDF printer).
    bool PrintTo(QPrinter &printer);

    // ---- events ----
    std::function<void(TfrxComponent *)> OnBeforePrint;
    std::function<void(TfrxZoomMode, double)> OnPageZoom;
    std::function<void(bool &allow)> OnClickPrintButton;
    std::function<void(TfrxProgressType)> OnProgressStart;
    std::function<void(TfrxProgressType)> OnProgressStop;

    void DoPageZoom(TfrxZoomMode mode, double zoom);
    void DoBeforePrint(TfrxComponent *c);

signals:
    // More pages are ready, or the preparation has ended.
    void PagesPrepared();

protected:
    // Runs at the start of every preparation (re-preparations from the preview too).
    virtual void DoBeginDoc() {}

private:
    friend class TfrxEngine;
    struct TEngineDeleter {
        void operator()(TfrxEngine *engine) const;
    };
    void BeginPreparation(bool clearLastReport);
    void EndPreparation();
    // Steps of the running preparation: until `pages` more pages are done (negative: no limit) or `ms`
    // have passed (negative: no limit); false once the preparation has ended.
    bool RunSteps(int pages, qint64 ms);
    void PrepareSlice();
    void ReadRoot(const TXmlNode &root);
    TXmlNode WriteRoot() const;

    std::vector<std::unique_ptr<TfrxComponent>> m_children; // pages and kept elements, in order
    QList<TXmlAttr> m_rootExtra;
    QList<TfrxDBDataset *> m_dataSets;
    TfrxPreparedPages m_prepared;
    // the preview stands above the report: its classes are known beside it (ReportPreview.cpp), not here
    QPointer<QWidget> m_preview;     // a TfrxPreview
    QPointer<QWidget> m_previewForm; // a TfrxPreviewForm
    int m_pageNo = 0;
    bool m_preparing = false;
    bool m_stepping = false;
    std::unique_ptr<TfrxEngine, TEngineDeleter> m_engine;
    class QTimer *m_slices = nullptr;
};

} // namespace kv
