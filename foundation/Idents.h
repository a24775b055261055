#pragma once
// Component names made from field and object names: Latin identifiers pass as they are, anything
// else is transliterated so that the name stays a valid, stable identifier.
#include <QString>

namespace kv {

bool IsLatinIdent(const QString &s);
QString TranslitIdent(const QString &text);
QString FieldComponentName(const QString &name);

} // namespace kv
