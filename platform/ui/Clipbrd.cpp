/*
 * Passes plain text between callers and Qt's application clipboard through one shared object that
 * holds no data, so a QGuiApplication must exist before use.
 */
#include "platform/ui/Clipbrd.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace kv {

TClipboard *Clipboard()
{
    static TClipboard clipboard;
    return &clipboard;
}

QString TClipboard::AsText() const { return QGuiApplication::clipboard()->text(); }

void TClipboard::SetAsText(const QString &text)
{
    QClipboard *c = QGuiApplication::clipboard();
    c->clear();
    c->setText(text);
}

bool TClipboard::HasText() const
{
    const QMimeData *m = QGuiApplication::clipboard()->mimeData();
    // An empty string on the clipboard counts as no text.
    return m && m->hasText() && !m->text().isEmpty();
}

void TClipboard::Clear() { QGuiApplication::clipboard()->clear(); }

} // namespace kv
