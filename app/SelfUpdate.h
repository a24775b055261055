#pragma once
// The program's own updates: the decision of the start-up check, the leftovers of an update, and
// the hand-over to kolvaren-updater (the data module's members are in DataModules.h).
#include <QString>
#include <QStringList>
#include <functional>
#include <sys/types.h>

namespace kv {

enum class TUpdateDecision { None, Declined, LowSpace, Update };

// stored/current builds, whether to ask (and the answer), the free megabytes where the build is
// written (0: unknown, which never stops an update).
TUpdateDecision DecideUpdate(const QString &storedBuild, const QString &currentBuild, bool ask, int freeMegabytes,
                             const std::function<bool()> &askUser);
constexpr int MinFreeMegabytes = 20;
// Whole megabytes free on the file system of the path; 0 when that cannot be read.
int FreeMegabytes(const QString &path);

// Prefix of the private folders an update leaves in the temporary folder.
QString UpdateFolderPrefix();
// Deletes what earlier updates left: our private folders in the temporary folder, unfinished copies
// beside the program and the views module older builds installed there (the updater's log of a folder
// is kept as LastUpdaterLogPath()). A folder without the updater's log younger than
// UpdateUnderWaySeconds is an update still under way and stays. Failures are ignored; the count of
// removed entries.
int DeleteUpdateLeftovers(const QString &programPath);
constexpr int UpdateUnderWaySeconds = 600;
// Where the log of the last update is kept: the settings folder, readable by the user only.
QString LastUpdaterLogPath();

// The updater's arguments: the program, the new build, the users' comma text, the build's stamp,
// the databases' comma text. No password ever goes on a command line.
QStringList UpdaterArguments(const QString &programPath, const QString &buildPath, const QStringList &users,
                             const QString &stamp, const QStringList &databases);

// Writes the new build (under the program's file name) and the updater into the private folder and starts the
// updater on them in the program's folder. Empty when it started (its process ID in pid), else why not.
QString StartUpdater(const QString &privateDir, const QString &programPath, const QByteArray &build,
                     const QByteArray &updater, const QStringList &users, const QStringList &databases,
                     pid_t *pid = nullptr);

// The updater program carried inside kolvaren (empty in programs that do not carry it).
QByteArray UpdaterModule();

} // namespace kv
