#pragma once
// Programs run as an installed program runs: the build folder out of reach. The command runs in a mount namespace
// of its own where the build folder is an empty one, when the system lets a user make one; where it does not, the
// command runs as it is (and a test still sees from the process's mappings what it opened).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <elf.h>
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

// The GNU build ID of an ELF file's bytes turned into another one; false when the bytes carry none.
inline bool ChangeBuildId(QByteArray &elf)
{
    Elf64_Ehdr eh{};
    if (elf.size() < qsizetype(sizeof eh) || !elf.startsWith("\x7f" "ELF"))
        return false;
    std::memcpy(&eh, elf.constData(), sizeof eh);
    for (int i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph{};
        const qsizetype at = qsizetype(eh.e_phoff) + i * qsizetype(eh.e_phentsize);
        if (at < 0 || at + qsizetype(sizeof ph) > elf.size())
            return false;
        std::memcpy(&ph, elf.constData() + at, sizeof ph);
        if (ph.p_type != PT_NOTE)
            continue;
        qsizetype note = qsizetype(ph.p_offset);
        const qsizetype end = std::min(note + qsizetype(ph.p_filesz), elf.size());
        while (note + qsizetype(sizeof(Elf64_Nhdr)) <= end) {
            Elf64_Nhdr nh{};
            std::memcpy(&nh, elf.constData() + note, sizeof nh);
            const qsizetype name = note + qsizetype(sizeof nh);
            const qsizetype desc = name + ((qsizetype(nh.n_namesz) + 3) & ~qsizetype(3));
            if (desc + qsizetype(nh.n_descsz) > end)
                break;
            if (nh.n_type == NT_GNU_BUILD_ID && nh.n_namesz == 4 && std::memcmp(elf.constData() + name, "GNU", 4) == 0 &&
                nh.n_descsz > 0) {
                for (qsizetype j = desc; j < desc + qsizetype(nh.n_descsz); ++j)
                    elf[j] = char(~elf[j]);
                return true;
            }
            note = desc + ((qsizetype(nh.n_descsz) + 3) & ~qsizetype(3));
        }
    }
    return false;
}

// Plants the views module as an older build installed it beside the program: a real module of another build (this
// build's module with another build ID), which a loader would open and run, unlike a text file. builtProgram is a
// program of this build (the module stands in <build>/views). The planted path, or empty when it was not made.
inline QString PlantViewsModuleOfAnotherBuild(const QString &folder, const QString &builtProgram)
{
    QFile module(BuildFolderOf(builtProgram) + QStringLiteral("/views/libkolvaren-views.so"));
    if (!module.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = module.readAll();
    if (!ChangeBuildId(bytes))
        return QString();
    const QString planted = QDir(folder).filePath(QStringLiteral("libkolvaren-views.so"));
    QFile out(planted);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        return QString();
    return planted;
}

// Whether a line of /proc/<pid>/maps maps a views module from a file (the program's own comes from memory).
inline bool MapsViewsModuleFromFile(const QByteArray &mapsLine)
{
    return mapsLine.contains("libkolvaren-views.so") && !mapsLine.contains("/memfd:");
}

} // namespace kvtest
