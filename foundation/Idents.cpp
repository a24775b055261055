/*
 * Turns field and object names into component names: a name that is already a Latin identifier is
 * returned as it is, anything else is upper-cased and spelled out character by character through a
 * table of Russian letters. The table holds capitals only, so the upper-casing has to come before
 * the lookup.
 */
#include "foundation/Idents.h"

#include <QLocale>

namespace kv {

namespace {
struct Translit {
    char16_t letter;
    const char *latin;
};
constexpr Translit kTranslit[] = {
    {u'А', "a"}, {u'Б', "b"}, {u'В', "v"},  {u'Г', "g"},  {u'Д', "d"},    {u'Е', "e"},  {u'Ё', "e"},
    {u'Ж', "zh"}, {u'З', "z"}, {u'И', "i"}, {u'Й', "y"},  {u'К', "k"},    {u'Л', "l"},  {u'М', "m"},
    {u'Н', "n"}, {u'О', "o"}, {u'П', "p"},  {u'Р', "r"},  {u'С', "s"},    {u'Т', "t"},  {u'У', "u"},
    {u'Ф', "f"}, {u'Х', "h"}, {u'Ц', "c"},  {u'Ч', "ch"}, {u'Ш', "sh"},   {u'Щ', "shch"}, {u'Ъ', "j1"},
    {u'Ы', "j2"}, {u'Ь', "j3"}, {u'Э', "e"}, {u'Ю', "iu"}, {u'Я', "ja"},
};

} // namespace

bool IsLatinIdent(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (int i = 0; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

QString TranslitIdent(const QString &text)
{
    const QString upper = QLocale(QLocale::Russian).toUpper(text);
    QString out;
    for (QChar ch : upper) {
        const char16_t c = ch.unicode();
        // Codes below 97 become their decimal number between underscores, so "Код 1" gives
        // "kod_32__49_". After the upper-casing Latin letters land here too: "a" in a mixed name
        // gives "_65_".
        if (c < 97) {
            out += QStringLiteral("_%1_").arg(int(c));
            continue;
        }
        bool done = false;
        for (const Translit &t : kTranslit)
            if (t.letter == c) {
                out += QLatin1String(t.latin);
                done = true;
                break;
            }
        if (!done)
            out += ch;
    }
    return out;
}

QString FieldComponentName(const QString &name)
{
    return IsLatinIdent(name) ? name : TranslitIdent(name);
}

} // namespace kv
