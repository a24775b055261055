#pragma once
// A label that behaves like a link, and the folder picker.
#include "platform/ui/Graphics.h"
#include "platform/ui/StdCtrls.h"

#include <memory>

namespace kv {

class TURLLabel : public TLabel {
    Q_OBJECT
public:
    enum TURLType { urlNone, urlHTTP, urlMail };
    Q_ENUM(TURLType)

private:
    Q_PROPERTY(QString URL READ URL WRITE SetURL)
    Q_PROPERTY(TURLType URLType READ URLType WRITE SetURLType)
    Q_PROPERTY(kv::TFont *FocusFont READ FocusFont WRITE SetFocusFont)

public:
    explicit TURLLabel(TComponent *owner = nullptr);
    ~TURLLabel() override;

    QString URL() const { return m_url; }
    void SetURL(const QString &u) { m_url = u; }
    TURLType URLType() const { return m_type; }
    void SetURLType(TURLType t) { m_type = t; }
    TFont *FocusFont() const { return m_focusFont.get(); }
    void SetFocusFont(TFont *f) { m_focusFont->Assign(f); }

    TNotifyEvent OnLinkClick;

    // The address a click opens ("http://" or "mailto:" in front by URLType).
    QString Target() const;
    // Opens Target() when it is a web, mail or ftp address (IsOpenableUrl); anything else is only shown.
    void OpenTarget();

    void MouseEnter();
    void MouseLeave();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    QString m_url = QStringLiteral("www.qt.io");
    TURLType m_type = urlHTTP;
    std::unique_ptr<TFont> m_focusFont;
    std::unique_ptr<TFont> m_savedFont;
    bool m_inside = false;
};

// The folder picker: Directory preselected, and the chosen folder afterwards.
class TMFolderDialog : public TNonVisualComponent {
    Q_OBJECT
public:
    enum TFolderDialogOption {
        fdBrowseForComputer = 0x1, fdBrowseForPrinter = 0x2, fdDontGoBelowDomain = 0x4,
        fdReturnOnlySysAncestors = 0x8, fdReturnOnlySysDirs = 0x10, fdStatusText = 0x20
    };
    Q_DECLARE_FLAGS(TFolderDialogOptions, TFolderDialogOption)
    Q_FLAG(TFolderDialogOptions)

private:
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(QString StatusText READ StatusText WRITE SetStatusText)
    Q_PROPERTY(TFolderDialogOptions Options READ Options WRITE SetOptions)

public:
    explicit TMFolderDialog(TComponent *owner = nullptr) : TNonVisualComponent(owner) {}
    QString Title() const { return m_title; }
    void SetTitle(const QString &t) { m_title = t; }
    QString StatusText() const { return m_status; }
    void SetStatusText(const QString &t) { m_status = t; }
    TFolderDialogOptions Options() const { return m_options; }
    void SetOptions(TFolderDialogOptions o) { m_options = o; }
    QString Directory;

    TNotifyEvent OnShow, OnClose;
    std::function<void(QObject *Sender, const QString &NewFolder)> OnFolderChanged;

    bool Execute();
    // The dialog while Execute runs (tests drive it).
    QWidget *Browser() const { return m_browser; }

private:
    QString m_title;
    QString m_status;
    TFolderDialogOptions m_options;
    QWidget *m_browser = nullptr;
};

} // namespace kv
