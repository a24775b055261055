/*
 * Compares dotted version numbers and works out folders and temporary file names. The path helpers
 * report failure as an empty text instead of throwing, and GetDirectoryByType passes on what the
 * folder helpers give it.
 */
#include "foundation/Files.h"

#include "platform/core/Notifier.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>
#include <QVector>

namespace kv {

namespace {
// Accepts four or more parts made of the digits 0 to 9. Empty parts, signs, spaces and numbers too
// large for 64 bits are refused. After false, parts may be partly filled and must not be used.
bool ParseVersion(const QString &text, QVector<qulonglong> &parts)
{
    const QStringList items = text.split(u'.');
    if (items.size() < 4)
        return false;
    parts.clear();
    for (const QString &item : items) {
        if (item.isEmpty())
            return false;
        for (QChar c : item)
            if (c < u'0' || c > u'9')
                return false;
        bool ok = false;
        parts << item.toULongLong(&ok);
        if (!ok)
            return false;
    }
    return true;
}
} // namespace

int CompareVersions(const QString &a, const QString &b)
{
    if (a == b)
        return 0;
    QVector<qulonglong> pa, pb;
    const bool okA = ParseVersion(a, pa);
    const bool okB = ParseVersion(b, pb);
    if (!okA || !okB) {
        NotifyWarning(QStringLiteral("Неверный номер версии: '%1'").arg(okA ? b : a));
        return 1;
    }
    const int n = int(qMax(pa.size(), pb.size()));
    for (int i = 0; i < n; ++i) {
        const qulonglong x = i < pa.size() ? pa[i] : 0;
        const qulonglong y = i < pb.size() ? pb[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

QString GetTempDir()
{
    const QString path = QDir::tempPath();
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return QString();
    return path.endsWith(u'/') ? path : path + u'/';
}

QString GetTempFile(const QString &folder, const QString &prefix)
{
    QString dir = folder.isEmpty() ? GetTempDir() : folder;
    if (dir.isEmpty())
        return QString();
    if (!dir.endsWith(u'/'))
        dir += u'/';
    // The prefix is a name part only: no folders and no dot of its own, so the caller's extension
    // is the file's only one.
    QString safePrefix = prefix;
    safePrefix.remove(u'/').remove(u'.');
    QTemporaryFile file(dir + safePrefix + QStringLiteral("XXXXXX"));
    // The file must outlive this object: its existence on disk is what keeps the name taken.
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    return file.fileName();
}

QString GetSpecialFolder(QStandardPaths::StandardLocation folder)
{
    const QString path = QStandardPaths::writableLocation(folder);
    if (path.isEmpty())
        return QString();
    QDir().mkpath(path);
    return path;
}

bool LeavesFolder(const QString &file, const QString &folder)
{
    const QString path = QDir::fromNativeSeparators(file);
    // Looks for a whole part equal to "..", so a/../b is caught while a..b is not.
    if (path.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return true;
    return QDir::isAbsolutePath(path) && !folder.isEmpty() && !QDir::isAbsolutePath(folder);
}

// dtCustom and unknown values have no folder here and give an empty text.
QString GetDirectoryByType(int type)
{
    switch (type) {
    case dtCurrent: return QDir::currentPath();
    case dtTemp: return GetTempDir();
    case dtDesktop: return GetSpecialFolder(QStandardPaths::DesktopLocation);
    case dtDocuments: return GetSpecialFolder(QStandardPaths::DocumentsLocation);
    case dtMyMusic: return GetSpecialFolder(QStandardPaths::MusicLocation);
    case dtMyPictures: return GetSpecialFolder(QStandardPaths::PicturesLocation);
    case dtMyVideos: return GetSpecialFolder(QStandardPaths::MoviesLocation);
    default: return QString();
    }
}

} // namespace kv
