/*
 * Turns a label into a clickable link with a hover look, and runs a folder picker around a modal
 * Qt dialog. Hovering swaps the label's font for the focus font and back; a press goes to
 * OnLinkClick if set, otherwise through Target to the desktop's URL handler. The picker leaves its
 * result in Directory.
 */
#include "components/UrlLabel.h"

#include "platform/core/Notifier.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Links.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

namespace kv {

TURLLabel::TURLLabel(TComponent *owner)
    : TLabel(owner), m_focusFont(std::make_unique<TFont>()), m_savedFont(std::make_unique<TFont>())
{
    Font()->SetColor(clBlue);
    Font()->SetStyle(fsUnderline);
    m_focusFont->SetColor(clRed);
    m_focusFont->SetStyle(fsUnderline);
}

TURLLabel::~TURLLabel() = default;

QString TURLLabel::Target() const
{
    switch (m_type) {
    case urlHTTP: return QStringLiteral("http://") + m_url;
    case urlMail: return QStringLiteral("mailto:") + m_url;
    default: return m_url;
    }
}

void TURLLabel::MouseEnter()
{
    // A second enter without a leave would save the focus font as the normal one, and the label
    // would keep it after the mouse left.
    if (m_inside)
        return;
    m_inside = true;
    m_savedFont->Assign(Font());
    Font()->Assign(m_focusFont.get());
    SetCursor(crHandPoint);
    Repaint();
}

void TURLLabel::MouseLeave()
{
    if (!m_inside)
        return;
    m_inside = false;
    Font()->Assign(m_savedFont.get());
    SetCursor(crDefault);
    Repaint();
}

void TURLLabel::enterEvent(QEnterEvent *e)
{
    TLabel::enterEvent(e);
    MouseEnter();
}

void TURLLabel::leaveEvent(QEvent *e)
{
    TLabel::leaveEvent(e);
    MouseLeave();
}

void TURLLabel::mousePressEvent(QMouseEvent *e)
{
    TLabel::mousePressEvent(e);
    if (OnLinkClick) {
        OnLinkClick(this);
        return;
    }
    OpenTarget();
}

void TURLLabel::OpenTarget()
{
    const QString target = Target();
    if (!IsOpenableUrl(target)) {
        // A path or a program is not run from a label.
        NotifyInfo(target);
        return;
    }
    QDesktopServices::openUrl(QUrl(target));
}

bool TMFolderDialog::Execute()
{
    QFileDialog dlg(nullptr, m_title, Directory);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    PrepareFileDialog(dlg);
    if (!Directory.isEmpty())
        dlg.selectFile(Directory);
    // A highlighted path that is no folder is reported as an empty string.
    QObject::connect(&dlg, &QFileDialog::currentChanged, &dlg, [this](const QString &path) {
        if (OnFolderChanged)
            OnFolderChanged(this, QFileInfo(path).isDir() ? path : QString());
    });
    // The dialog lives on the stack, so the pointer holds only while Execute runs it: OnShow can
    // already use it, OnClose finds it null.
    m_browser = &dlg;
    if (OnShow)
        OnShow(this);
    const int rc = dlg.exec();
    m_browser = nullptr;
    if (OnClose)
        OnClose(this);
    if (rc != QDialog::Accepted)
        return false;
    const QStringList chosen = dlg.selectedFiles();
    // An accepted dialog with an empty selection still yields true but keeps the old Directory.
    if (!chosen.isEmpty() && !chosen.first().isEmpty())
        Directory = chosen.first();
    return true;
}

} // namespace kv
