#pragma once
// The preview of a prepared report: a control for embedding (pages, zoom modes, page navigation,
// find, print, export) and a window of its own that holds one.
#include "platform/report/Report.h"
#include "platform/ui/Forms.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QAction;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QRadioButton;
class QScrollArea;
class QSplitter;
class QToolBar;
class QTreeWidget;

namespace kv {

class TfrxCustomExportFilter;
class TfrxPageArea;

// Paper (the class library's paper numbers: 9 A4, 8 A3, 11 A5, 1 Letter, 5 Legal, 256 own size),
// orientation and margins of a report's pages, in millimetres.
struct TfrxPageSettings {
    int PaperSize = 9;
    double Width = 210, Height = 297;
    bool Landscape = false;
    double Left = 10, Top = 10, Right = 10, Bottom = 10;
    static TfrxPageSettings Of(const TfrxReportPage &page);
    void ApplyTo(TfrxReportPage &page) const;
};

// The page set-up dialog of the preview.
class TfrxPageSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfrxPageSetupDialog(QWidget *parent = nullptr);
    void SetSettings(const TfrxPageSettings &s);
    TfrxPageSettings Settings() const;
    // Sizes of the named papers, portrait; false for an own size.
    static bool PaperDimensions(int paperSize, double &width, double &height);

private:
    void PaperChosen();
    QComboBox *m_paper;
    QDoubleSpinBox *m_width, *m_height, *m_left, *m_top, *m_right, *m_bottom;
    QRadioButton *m_portrait, *m_landscape;
};

class TfrxPreview : public TControlT<QWidget> {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_P_Align KV_P_Visible
public:
    explicit TfrxPreview(TComponent *owner = nullptr);
    ~TfrxPreview() override;
    KV_CONTROL_STORED_TESTS

    void SetReport(TfrxReport *report);
    TfrxReport *Report() const { return m_report.data(); }
    // Takes the report's prepared pages, zoom and button set again.
    void Refresh();

    double Zoom() const { return m_zoom; } // 1 = 100 %
    TfrxZoomMode ZoomMode() const { return m_mode; }
    void SetZoom(double zoom);          // switches to zmDefault
    void SetZoomMode(TfrxZoomMode mode); // page width, whole page, many pages fit the window

    // Pages ready to show (more come while the report is prepared).
    int PageCount() const;
    int PageNo() const { return m_pageNo; } // 1-based, 0 without pages
    void SetPageNo(int pageNo);
    void First() { SetPageNo(1); }
    void Prior() { SetPageNo(m_pageNo - 1); }
    void Next() { SetPageNo(m_pageNo + 1); }
    void Last() { SetPageNo(PageCount()); }
    // The next page from the current one (itself included the first time) holding the text.
    bool Find(const QString &text);
    bool Print();
    void Export(TfrxCustomExportFilter *filter, const QString &fileName);
    // Editing the prepared pages (the report allows it and the edit button is on): a double click on a
    // text opens an editor over it; Enter keeps the new text for viewing, printing and export.
    bool EditMode() const { return m_editMode; }
    void SetEditMode(bool on);
    // The text item under a point of the page area, as (page, item); (-1, -1) when none.
    std::pair<int, int> ItemAt(const QPoint &areaPos) const;
    void BeginEdit(int page, int item);
    bool SetItemText(int page, int item, const QString &text);
    QLineEdit *Editor() const { return m_editor; }

    // Buttons shown (the report's preview button set); the cancel button while a preparation runs.
    int Buttons() const { return m_buttons; }
    void SetButtons(int buttons);
    void SetCancelEnabled(bool enabled);
    // The bars of printing and zoom, of pages, of search and outline, of page set-up and editing, in that order:
    // in one row while they fit, the next row taking those that do not, so that no button hides behind a "»".
    QToolBar *ToolBar() const { return m_toolBars.first(); }
    const QList<QToolBar *> &ToolBars() const { return m_toolBars; }
    QList<QAction *> ToolActions() const;
    QWidget *PageArea() const;

    // The outline of the prepared report beside the pages (hidden unless the report's preview options
    // or the outline button show it); an entry goes to its page.
    bool OutlineVisible() const;
    void SetOutlineVisible(bool on);
    QTreeWidget *OutlineTree() const { return m_outline; }
    void GoToOutline(int index);
    // The page set-up dialog; on OK every page of the report takes the settings and the report is
    // prepared again. False when cancelled.
    bool PageSetup();
    void ApplyPageSettings(const TfrxPageSettings &settings);

protected:
    void Resize() override;
    // The fitted zoom modes follow the page view's size, which its layout sets after the control's own resize.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TfrxPageArea;
    void ApplyZoom(bool notify);
    void ExportClicked(TfrxCustomExportFilter *filter);
    void ScrolledTo(int value);
    void FillOutline();
    // More pages came, or the preparation ended.
    void PagesPrepared();
    void UpdateNavigation();
    void ArrangeBars();

    QPointer<TfrxReport> m_report;
    QList<QToolBar *> m_toolBars;
    QWidget *m_bars = nullptr;
    QScrollArea *m_scroll = nullptr;
    QSplitter *m_split = nullptr;
    QTreeWidget *m_outline = nullptr;
    TfrxPageArea *m_area = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QLineEdit *m_pageEdit = nullptr;
    class QLabel *m_pageCount = nullptr;
    QLineEdit *m_findEdit = nullptr;
    QAction *m_print = nullptr, *m_export = nullptr, *m_cancel = nullptr, *m_edit = nullptr;
    QAction *m_outlineAction = nullptr, *m_pageSetup = nullptr;
    QLineEdit *m_editor = nullptr;
    std::pair<int, int> m_editing{-1, -1};
    bool m_editMode = false;
    QList<QAction *> m_zoomActions, m_navActions, m_findActions;
    double m_zoom = 1;
    TfrxZoomMode m_mode = zmDefault;
    int m_pageNo = 0;
    int m_buttons = pbAll;
    int m_findFrom = 0;
    bool m_updating = false;
};

// The report's own preview window.
class TfrxPreviewForm : public TForm {
    Q_OBJECT
public:
    explicit TfrxPreviewForm(TComponent *owner = nullptr);
    TfrxPreview *Preview() const { return m_preview; }

private:
    TfrxPreview *m_preview;
};

} // namespace kv
