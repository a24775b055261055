#pragma once
// Qt's own texts (the buttons of message boxes, the file and print dialogs) in the program's language.

namespace kv {

// Loads Qt's Russian catalogues (Debian's qt6-translations-l10n) into the running application, once;
// false when they are not installed (the texts stay in English).
bool InstallQtTranslations();

} // namespace kv
