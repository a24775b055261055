#pragma once
// Builds for the updater's tests: small shell programs that carry our version block (the block may
// stand anywhere in a file) and write their arguments next to themselves when started.
#include "foundation/BuildCheck.h"
#include "foundation/BuildSignature.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QThread>

namespace kvtest {

inline QByteArray VersionBlock(const QString &version, const QString &product = QStringLiteral("Kolvaren"))
{
    // the markers are put together here so that this program carries no block of its own
    QByteArray b = QByteArray("KOLVAREN-VERSION") + "-BLOCK\n";
    b += "\\VarFileInfo\\Translation=0419FDE9\n";
    b += "\\StringFileInfo\\0419FDE9\\FileVersion=" + version.toUtf8() + "\n";
    b += "\\StringFileInfo\\0419FDE9\\ProductName=" + product.toUtf8() + "\n";
    b += "\\BuildInfo\\Date=Dec 13 2026\n\\BuildInfo\\Time=20:00:00\n";
    b += QByteArray("KOLVAREN-VERSION") + "-END\n";
    return b;
}

// The build signed by the key this test build was made with.
inline QByteArray Signed(const QByteArray &build)
{
    return kv::SignBuild(build, kv::ReadSigningKeyFile(QStringLiteral(KV_SIGNING_SECRET), nullptr));
}

// A program that writes "<tag>" and then each argument on a line to args.txt beside itself, signed. The lines go
// to another name first: a reader waiting for the file sees all of them or none.
inline QByteArray ScriptBuild(const QString &tag, const QString &version, const QString &product = QStringLiteral("Kolvaren"))
{
    QByteArray s = "#!/bin/sh\nd=\"$(dirname \"$0\")\"\n{ echo '" + tag.toUtf8() +
                   "'; for a in \"$@\"; do echo \"$a\"; done; } > \"$d/args.part\" && mv \"$d/args.part\" \"$d/args.txt\"\nexit 0\n";
    return Signed(s + VersionBlock(version, product));
}

inline bool WriteFile(const QString &path, const QByteArray &data, QFile::Permissions mode = QFile::Permissions(0x7700))
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        return false;
    f.close();
    return f.setPermissions(mode);
}

inline QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Waits up to ms for a file to appear (a started program writes it).
inline QByteArray WaitForFile(const QString &path, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        const QByteArray b = ReadFile(path);
        if (!b.isEmpty() && b.endsWith('\n'))
            return b;
        QThread::msleep(50);
    }
    return QByteArray();
}

} // namespace kvtest
