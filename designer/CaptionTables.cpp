/*
 * Loads the designer's captions from a JSON resource and turns them into the map the properties
 * dialog takes. TaskDesignerCaptions builds its map from TaskDesignerCaptionEntries, which has
 * ReadCaptionEntries parse the resource on first use; both results live in function-local statics.
 * One bad row fails the whole load, and as a static whose initialiser throws stays unset, the next
 * call reads the resource again.
 */
#include "designer/CaptionTables.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

// Stands outside the namespace because Q_INIT_RESOURCE declares a function, which inside kv would
// be looked for under the wrong name at link time.
static void InitDesignerResources() { Q_INIT_RESOURCE(designer); }

namespace kv {

namespace {

QList<TCaptionEntry> ReadCaptionEntries(const QString &path)
{
    InitDesignerResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EResNotFound(QStringLiteral("Resource %1 is missing").arg(path));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!doc.isArray())
        throw EResNotFound(QStringLiteral("Resource %1 is not a list of entries: %2").arg(path, error.errorString()));
    QList<TCaptionEntry> out;
    for (const QJsonValue &value : doc.array()) {
        const QJsonArray row = value.toArray();
        // An entry that is no array turns into an empty one and fails the size test; a key or
        // caption that is no string reads as empty and fails too. The reported number counts from
        // 1.
        if (row.size() != 4 || row[0].toString().isEmpty() || row[1].toString().isEmpty())
            throw EResNotFound(QStringLiteral("Resource %1: entry %2 is not [key, caption, marks, hint]")
                                   .arg(path)
                                   .arg(out.size() + 1));
        TCaptionEntry e;
        e.Key = row[0].toString();
        e.Caption = row[1].toString();
        e.Hint = row[3].toString();
        // "bold red" sets both Style and Color; of two colours the later wins, and no marks leave
        // clNone and kKeepStyle.
        for (const QString &mark : row[2].toString().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (mark == QLatin1String("bold"))
                e.Style = kStyleBold;
            else if (mark == QLatin1String("red"))
                e.Color = clRed;
            else if (mark == QLatin1String("green"))
                e.Color = clGreen;
            else if (mark == QLatin1String("blue"))
                e.Color = clBlue;
            else
                throw EResNotFound(QStringLiteral("Resource %1: entry %2 has the unknown mark %3").arg(path, e.Key, mark));
        }
        out << e;
    }
    return out;
}

} // namespace

const QList<TCaptionEntry> &TaskDesignerCaptionEntries()
{
    static const QList<TCaptionEntry> entries = ReadCaptionEntries(QStringLiteral(":/kv/designer/captions.json"));
    return entries;
}

const TPropOptionsMap &TaskDesignerCaptions()
{
    static const TPropOptionsMap table = [] {
        TPropOptionsMap map;
        for (const TCaptionEntry &e : TaskDesignerCaptionEntries()) {
            TPropOptions o;
            o.Caption = e.Caption;
            o.Hint = e.Hint;
            o.Color = e.Color;
            o.Value = e.Style;
            map.insert(e.Key, o);
        }
        return map;
    }();
    return table;
}

} // namespace kv
