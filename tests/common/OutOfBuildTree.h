#pragma once
// Programs run as an installed program runs: the build folder out of reach. The command runs in a mount namespace
// of its own where the build folder is an empty one, when the system lets a user make one; where it does not, the
// command runs as it is (and a test still sees from the process's mappings what it opened).
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <utility>

namespace kvtest {

// The build folder of a program that the build made (<build>/<folder>/<program>).
inline QString BuildFolderOf(const QString &builtProgram)
{
    return QDir(QFileInfo(builtProgram).absolutePath() + QStringLiteral("/..")).canonicalPath();
}

inline bool CanHideFolders()
{
    static const bool can = [] {
        QProcess p;
        p.start(QStringLiteral("unshare"), {QStringLiteral("--map-current-user"), QStringLiteral("--mount"), QStringLiteral("sh"),
                                            QStringLiteral("-c"), QStringLiteral("mount -t tmpfs kv-hidden /mnt")});
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }();
    return can;
}

// Program and arguments that start `program` with `args` where `hidden` is an empty folder.
inline std::pair<QString, QStringList> WithFolderHidden(const QString &hidden, const QString &program, const QStringList &args)
{
    if (!CanHideFolders())
        return {program, args};
    return {QStringLiteral("unshare"),
            QStringList{QStringLiteral("--map-current-user"), QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                        QStringLiteral("mount -t tmpfs kv-hidden \"$0\" && exec \"$@\""), hidden, program} +
                args};
}

} // namespace kvtest
