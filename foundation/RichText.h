#pragma once
// Descriptions of changes are written by hand in whatever editor the author had: RTF (a word processor),
// HTML or plain text. Each is shown with its paragraphs and emphasis.
#include <QByteArray>

class QTextDocument;

namespace kv {

// Replaces the document's content: RTF ("{\rtf" at the start) with its paragraphs, line breaks, tabs,
// bold, italic and underline, its code-page and Unicode characters; HTML as HTML; anything else as
// plain text in UTF-8 or the system's code page.
void LoadRichText(QTextDocument *document, const QByteArray &data);

} // namespace kv
