/*
 * Makes sure a font is really fixed-pitch by checking what Qt resolves it to, and replaces its
 * family when it is not.
 */
#include "platform/ui/Fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QList>
#include <QStringList>

namespace kv {

namespace {

QString FixedPitchFamily()
{
    // families do not change while the program runs
    static const QString family = [] {
        QString any;
        for (const QString &f : QFontDatabase::families()) {
            if (QFontDatabase::isPrivateFamily(f) || !QFontDatabase::isFixedPitch(f))
                continue;
            // The first Cyrillic family ends the search; the first one without Cyrillic is only
            // remembered as a fallback.
            if (QFontDatabase::writingSystems(f).contains(QFontDatabase::Cyrillic))
                return f;
            if (any.isEmpty())
                any = f;
        }
        return any;
    }();
    return family;
}

} // namespace

void MakeFixedPitch(QFont &font)
{
    // This flag is only a wish in font matching, so QFontInfo is asked about the font actually
    // found.
    font.setFixedPitch(true);
    if (QFontInfo(font).fixedPitch())
        return;
    const QString family = FixedPitchFamily();
    if (!family.isEmpty())
        font.setFamilies({family});
}

QFont FixedPitchFont()
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    MakeFixedPitch(f);
    return f;
}

} // namespace kv
