#pragma once
// Edit masks as the class library stores them ("!99/99/0000;1;_": mask, save-literals flag, blank
// character) turned into what a Qt line edit does with an input mask. The one place of that
// translation.
#include <QString>

namespace kv {

struct TQtEditMask {
    QString InputMask;         // for QLineEdit::setInputMask (empty: no mask)
    bool SaveLiterals = true;  // the literals of the mask belong to the value
    QChar Blank = QLatin1Char('_');
};

// Mask characters of the class library: L/l letter, A/a letter or digit, C/c any character, 0/9
// digit, # digit or sign (upper case or 0 required, lower case or 9 optional), > upper case, <
// lower case, <> no case change, \ the next character literally, : and / the time and date
// separators ("." in the Russian locale), _ a space, ! leading blanks dropped (Qt keeps them).
TQtEditMask TranslateEditMask(const QString &stored);

// The value to write from an editor's text: without the literals when the mask does not save
// them, and with blank characters removed.
QString EditMaskValue(const TQtEditMask &mask, const QString &text);

} // namespace kv
