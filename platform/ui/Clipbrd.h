#pragma once
// The clipboard: text in and out.
#include <QString>

namespace kv {

class TClipboard {
public:
    QString AsText() const;
    // Clears the clipboard, then puts the text.
    void SetAsText(const QString &text);
    bool HasText() const;
    void Clear();
};

TClipboard *Clipboard();

} // namespace kv
