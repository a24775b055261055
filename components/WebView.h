#pragma once
// The HTML viewer (a QTextBrowser) with the optional edit bar at its right edge, the data-aware
// viewer of a text field, and the modal HTML editor with preview, source, files and browser.
#include "components/BaseForms.h"
#include "platform/ui/ControlProps.h"
#include "platform/ui/Controls.h"

#include <QPointer>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>
#include <functional>
#include <memory>

namespace kv {

class TAction;
class TActionList;
class TCustomImageList;
class TDataSource;
class TField;
class TFieldDataLink;
class TMemo;
class TMToolBar;
class TRadioGroup;
class TToolBar;

// The text of a field as HTML: memo text, other blobs decoded from the system code page, and the
// string value of anything else; writing goes back the same way.
QString HtmlTextOfField(TField *field);
void SetHtmlTextOfField(TField *field, const QString &text);

class THtmlViewer : public TControlT<QWidget> {
    Q_OBJECT
public:
    // Stored with the viewer's texts; the document area draws the same whatever they hold.
    enum THtmlViewerOption {
        htOverLinksActive = 0x1, htNoLinkUnderline = 0x2, htPrintTableBackground = 0x4, htPrintBackground = 0x8,
        htPrintMonochromeBlack = 0x10, htShowDummyCaret = 0x20, htShowVScroll = 0x40, htNoWheelMouse = 0x80,
        htNoLinkHilite = 0x100, htNoFocusRect = 0x200
    };
    Q_DECLARE_FLAGS(THtmlViewerOptions, THtmlViewerOption)
    Q_FLAG(THtmlViewerOptions)
    enum TQuirksMode { qmDetect, qmStandards, qmQuirks };
    Q_ENUM(TQuirksMode)
    enum THTMLBorderStyle { htFocused, htNone, htSingle };
    Q_ENUM(THTMLBorderStyle)

private:
    KV_CONTROL_HEAD
    KV_P_Align KV_P_Anchors
    Q_PROPERTY(THTMLBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    KV_P_Constraints
    Q_PROPERTY(bool EditPanel READ EditPanel WRITE SetEditPanel)
    Q_PROPERTY(THtmlViewerOptions HtOptions READ HtOptions WRITE SetHtOptions)
    Q_PROPERTY(TQuirksMode QuirksMode READ QuirksMode WRITE SetQuirksMode)
    Q_PROPERTY(kv::ui::TScrollStyle ScrollBars READ ScrollBars WRITE SetScrollBars)
    KV_P_TabOrder KV_P_TabStop KV_P_Visible

public:
    explicit THtmlViewer(TComponent *owner = nullptr);
    ~THtmlViewer() override;

    THTMLBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(THTMLBorderStyle v);
    TScrollStyle ScrollBars() const { return m_scrollBars; }
    void SetScrollBars(TScrollStyle v);
    THtmlViewerOptions HtOptions() const { return m_htOptions; }
    void SetHtOptions(THtmlViewerOptions v) { m_htOptions = v; }
    TQuirksMode QuirksMode() const { return m_quirksMode; }
    void SetQuirksMode(TQuirksMode v) { m_quirksMode = v; }

    // Shows the text as HTML (no base reference).
    void LoadFromString(const QString &html);
    QString Html() const { return m_html; }
    QTextBrowser *Browser() const { return m_browser; }

    bool EditPanel() const { return m_editPanel; }
    void SetEditPanel(bool v);
    void CreateEditPanel();
    TToolBar *EditBar() const { return m_bar; }
    TAction *EditAction() const { return m_editAction; }
    void EditExecute(QObject *sender);

    void SetParent(TWinControl *parent) override;

    // Only web, mail and ftp links are handed to the desktop; others are shown, not opened.
    static bool OpenLink(const QUrl &url);
    // Hands a URL to the desktop (or to the hook).
    static bool OpenWithDesktop(const QUrl &url);

    // F4 in the document (no Shift, Ctrl or Alt) while the edit bar is on.
    void BrowserKey(QKeyEvent *e);

protected:
    virtual void DoEditExecute(QObject *sender);
    void BoundsChanged(bool sizeChanged) override;

private:
    void LayoutArea();
    QTextBrowser *m_browser;
    QString m_html;
    bool m_editPanel = false;
    THTMLBorderStyle m_borderStyle = htFocused;
    TScrollStyle m_scrollBars = ssBoth;
    THtmlViewerOptions m_htOptions;
    TQuirksMode m_quirksMode = qmDetect;
    TCustomImageList *m_images = nullptr;
    TAction *m_editAction = nullptr;
    TToolBar *m_bar = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(THtmlViewer::THtmlViewerOptions)

class TDBWebBrowser : public THtmlViewer {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
public:
    explicit TDBWebBrowser(TComponent *owner = nullptr);
    ~TDBWebBrowser() override;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *ds);
    QString DataField() const;
    void SetDataField(const QString &name);
    TFieldDataLink *DataLink() const { return m_link.get(); }

    void Notification(TComponent *component, TOperation operation) override;

protected:
    void DoEditExecute(QObject *sender) override;

private:
    void ShowField();
    std::unique_ptr<TFieldDataLink> m_link;
};

class TWebDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TWebDialog(TComponent *owner = nullptr);
    ~TWebDialog() override;

    TRadioGroup *Viewer = nullptr;
    TMToolBar *ToolBar = nullptr;
    TAction *LoadAction = nullptr;
    TAction *SaveAction = nullptr;
    TAction *DeleteAction = nullptr;
    TAction *ShowAction = nullptr;

    // Edits the link's field; true when the user saved (the record is posted).
    bool EditField(TFieldDataLink *link);

    QString Text() const { return m_text; }
    // A new text: the view shows it at once.
    void SetText(const QString &text);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool v);
    // The control of the view shown (a THtmlViewer or a TMemo).
    TControl *View() const { return m_view; }
    // The temporary files written by Show (deleted when the dialog closes).
    const QStringList &TempFiles() const { return m_tempFiles; }

    void ShowView();
    void LoadFromFile();
    void SaveToFile();
    void ShowInBrowser();
    void ActionsUpdate();

private:
    void RemoveTempFiles();
    TActionList *m_actions = nullptr;
    QString m_text;
    bool m_readOnly = false;
    int m_lastView = -1;
    TControl *m_view = nullptr;
    QStringList m_tempFiles;
};

} // namespace kv
