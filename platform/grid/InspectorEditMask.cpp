/*
 * Translates a stored edit mask into a Qt input mask, and turns the text of an editor using that
 * mask back into the value to write. The translation yields the mask, the save-literals flag and
 * the blank character together, and the way back needs all three, so both steps must use the same
 * result.
 */
#include "platform/grid/InspectorEditMask.h"

#include <QStringList>

namespace kv {

namespace {

// Characters that Qt reads as mask characters: a literal one needs a backslash.
bool IsQtMaskChar(QChar c)
{
    return QStringLiteral("AaNnXx90Dd#HhBb><!\\;").contains(c);
}

QString Literal(QChar c)
{
    return IsQtMaskChar(c) ? QString(QLatin1Char('\\')) + c : QString(c);
}

} // namespace

// For "!99/99/0000;1;_" the "!" is dropped, 9 becomes 0, 0 becomes 9 and "/" becomes ".", giving
// "00.00.9999;_" with literals saved. An empty mask part leaves InputMask empty.
TQtEditMask TranslateEditMask(const QString &stored)
{
    TQtEditMask out;
    if (stored.isEmpty())
        return out;
    // The mask part ends at the first ";" that is not escaped.
    QString mask;
    int i = 0;
    for (; i < stored.size(); ++i) {
        const QChar c = stored[i];
        // The backslash is kept with its character, so the second pass still knows it is literal.
        if (c == QLatin1Char('\\') && i + 1 < stored.size()) {
            mask += c;
            mask += stored[++i];
            continue;
        }
        if (c == QLatin1Char(';'))
            break;
        mask += c;
    }
    // Missing or empty fields leave the defaults of TQtEditMask in place.
    const QStringList rest = i < stored.size() ? stored.mid(i + 1).split(QLatin1Char(';')) : QStringList();
    if (!rest.isEmpty() && !rest[0].isEmpty())
        out.SaveLiterals = rest[0] != QLatin1String("0");
    if (rest.size() > 1 && !rest[1].isEmpty())
        out.Blank = rest[1][0];

    QString qt;
    for (int k = 0; k < mask.size(); ++k) {
        const QChar c = mask[k];
        switch (c.unicode()) {
        case 'L': qt += QLatin1Char('A'); break;
        case 'l': qt += QLatin1Char('a'); break;
        case 'A': qt += QLatin1Char('N'); break;
        case 'a': qt += QLatin1Char('n'); break;
        case 'C': qt += QLatin1Char('X'); break;
        case 'c': qt += QLatin1Char('x'); break;
        // The digits swap because in Qt 9 is the required digit and 0 the optional one.
        case '0': qt += QLatin1Char('9'); break;
        case '9': qt += QLatin1Char('0'); break;
        case '#': qt += QLatin1Char('#'); break;
        case ':': qt += QLatin1Char(':'); break;
        case '/': qt += QLatin1Char('.'); break;
        case '_': qt += QLatin1Char(' '); break;
        case '!': break;
        case '>': qt += QLatin1Char('>'); break;
        case '<':
            // "<>" must be taken as a pair before a lone "<"; Qt's sign for ending case conversion
            // is "!".
            if (k + 1 < mask.size() && mask[k + 1] == QLatin1Char('>')) {
                qt += QLatin1Char('!');
                ++k;
            } else {
                qt += QLatin1Char('<');
            }
            break;
        case '\\':
            if (k + 1 < mask.size())
                qt += Literal(mask[++k]);
            break;
        default:
            qt += Literal(c);
            break;
        }
    }
    if (qt.isEmpty())
        return out;
    out.InputMask = qt + QLatin1Char(';') + (out.Blank == QLatin1Char(' ') ? QLatin1Char(' ') : out.Blank);
    return out;
}

// With the mask above, "01.02.2024" stays as it is when literals are saved and becomes "01022024"
// when not.
QString EditMaskValue(const TQtEditMask &mask, const QString &text)
{
    if (mask.InputMask.isEmpty())
        return text;
    // Walk the Qt mask beside the text: input positions keep their character, literals only when
    // saved.
    const QString m = mask.InputMask.left(mask.InputMask.lastIndexOf(QLatin1Char(';')));
    QString out;
    bool filled = false;
    int t = 0;
    for (int k = 0; k < m.size() && t < text.size(); ++k) {
        const QChar c = m[k];
        // Case signs take up no place in the text, so the text position stays.
        if (c == QLatin1Char('>') || c == QLatin1Char('<') || c == QLatin1Char('!'))
            continue;
        const bool escaped = c == QLatin1Char('\\');
        if (escaped)
            ++k;
        const bool input = !escaped && QStringLiteral("AaNnXx90Dd#HhBb").contains(c);
        const QChar v = text[t++];
        if (input) {
            if (v != mask.Blank && v != QLatin1Char(' ')) {
                out += v;
                filled = true;
            }
        } else if (mask.SaveLiterals) {
            out += v;
        }
    }
    // Literals alone do not count as input: an untouched "__.__.____" gives an empty value, not
    // "..".
    return filled ? out : QString();
}

} // namespace kv
