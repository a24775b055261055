#pragma once
// Fonts chosen by what the font database says of them, not by family names: a name such as
// "monospace" or "Courier New" may resolve to any face on a given machine.
#include <QFont>

namespace kv {

// The desktop's fixed-pitch font when it really is fixed-pitch; otherwise the same font on the
// first family the font database reports as fixed-pitch (Cyrillic ones first).
QFont FixedPitchFont();
// Makes a font fixed-pitch in the same way, keeping its size and style.
void MakeFixedPitch(QFont &font);

} // namespace kv
