/*
 * Decides whether a file or byte array is acceptable as a new program build, and provides the
 * stamp text and private folder used around that decision. Each check returns the reason for
 * refusal, and an empty string means the build passed. CheckBuildFile compares the size on disk
 * before it reads anything, then hands the bytes to CheckBuildBytes, which tests size, hash,
 * signature and version block in that order and stops at the first failure.
 */
#include "foundation/BuildCheck.h"

#include "foundation/BuildSignature.h"
#include "foundation/Files.h"
#include "foundation/Versions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <sys/stat.h>

namespace kv {

QString Sha256Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QString CheckBuildBytes(const QByteArray &bytes, const QString &sha256, qint64 size, const QString &version)
{
    // A negative size is refused here, so an unknown size can't pass as "don't check".
    if (size < 0 || bytes.size() != size)
        return QStringLiteral("размер файла (%1) не совпадает с сохранённым (%2)").arg(bytes.size()).arg(size);
    // Sha256Hex gives lower-case digits, so a stored hash in upper case or with spaces around it
    // has to be normalised before the comparison.
    const QString hash = sha256.trimmed().toLower();
    if (hash.isEmpty())
        return QStringLiteral("у сохранённого файла нет контрольной суммы SHA-256");
    if (Sha256Hex(bytes) != hash)
        return QStringLiteral("контрольная сумма SHA-256 файла не совпадает с сохранённой");
    if (const QString why = CheckBuildSignature(bytes, BuildPublicKey()); !why.isEmpty())
        return why;
    const QByteArray block = TMVersions::FindVersionData(bytes);
    if (block.isEmpty())
        return QStringLiteral("в файле нет блока версии программы");
    const auto product = TMVersions::QueryString(block, QStringLiteral("\\StringFileInfo\\0419FDE9"),
                                                 QStringLiteral("ProductName"));
    // A missing ProductName is refused just like a different one.
    if (!product || *product != QLatin1String("Kolvaren"))
        return QStringLiteral("файл не является сборкой Kolvaren");
    if (!version.isEmpty()) {
        const auto fileVersion = TMVersions::QueryString(block, QStringLiteral("\\StringFileInfo\\0419FDE9"),
                                                         QStringLiteral("FileVersion"));
        if (!fileVersion || *fileVersion != version)
            return QStringLiteral("версия файла (%1) не совпадает с сохранённой (%2)")
                .arg(fileVersion.value_or(QString()), version);
    }
    return QString();
}

QString CheckBuildFile(const QString &path, const QString &sha256, qint64 size, const QString &version)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("файл \"%1\" не открывается: %2").arg(path, f.errorString());
    // a build is a few megabytes; a file far larger than announced is not read whole
    if (size >= 0 && f.size() != size)
        return QStringLiteral("размер файла (%1) не совпадает с сохранённым (%2)").arg(f.size()).arg(size);
    // The size is compared again on the bytes really read, which catches a file that changed after
    // the test above.
    return CheckBuildBytes(f.readAll(), sha256, size, version);
}

QString BuildStampText(const QString &sha256, qint64 size)
{
    return QStringLiteral("sha256:%1:%2").arg(sha256.trimmed().toLower()).arg(size);
}

bool ParseBuildStamp(const QString &text, QString *sha256, qint64 *size)
{
    // At most 15 digits keep the size within 999999999999999, so toLongLong can't overflow.
    // Upper-case hex doesn't match, which is why BuildStampText lowers the hash. On a mismatch
    // both outputs stay untouched.
    static const QRegularExpression re(QStringLiteral("^sha256:([0-9a-f]{64}):([0-9]{1,15})$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    *sha256 = m.captured(1);
    *size = m.captured(2).toLongLong();
    return true;
}

QString MakePrivateTempDir(const QString &prefix)
{
    const QString temp = GetTempDir();
    if (temp.isEmpty())
        return QString();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString path = temp + prefix + QString::number(QRandomGenerator::system()->generate64(), 36);
        // mkdir with 0700 creates it private from the start, and fails when the name exists
        if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0) {
            ::chmod(QFile::encodeName(path).constData(), 0700);
            return path;
        }
        // Only a taken name is worth another random tail; any other error would just repeat.
        if (errno != EEXIST)
            return QString();
    }
    return QString();
}

} // namespace kv
