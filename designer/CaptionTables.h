#pragma once
// The task designer's caption table: the Russian caption, hint, colour and style its inspector shows for
// the properties of task objects and their option records. The table is data, the program's resource
// ":/kv/designer/captions.json" (one entry a line: key, caption, marks "bold red|green|blue", hint), read
// once per process.
#include "designer/DesignerDialogs.h"

#include <QList>
#include <QString>

namespace kv {

struct TCaptionEntry {
    QString Key;
    QString Caption;
    QString Hint;
    TColor Color = clNone;
    int Style = kKeepStyle;
};

// The entries in the order the designer adds them; EResNotFound when the resource is missing or unreadable.
const QList<TCaptionEntry> &TaskDesignerCaptionEntries();
// The same as a caption table for TPropertiesDialog::AddProperties, built once and shared by every window.
const TPropOptionsMap &TaskDesignerCaptions();

} // namespace kv
