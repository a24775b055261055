#pragma once
// Version texts of builds, the temporary folder and unique temporary names, and the folders that
// the file objects of a task name by type.
#include <QObject>
#include <QStandardPaths>
#include <QString>

namespace kv {

// Folder kinds of the file objects, by their value names in task texts.
namespace FileEnums {
Q_NAMESPACE
enum TDirectoryType { dtCustom, dtCurrent, dtTemp, dtDesktop, dtDocuments, dtMyMusic, dtMyPictures, dtMyVideos };
Q_ENUM_NS(TDirectoryType)
} // namespace FileEnums
using namespace FileEnums;

// 0 when the texts are equal or name the same numbers; otherwise -1 or 1 by the first part that
// differs. A text that is not at least four dot-separated decimal numbers counts as different
// (1 is returned) and is reported through the notifier; the call never throws.
int CompareVersions(const QString &a, const QString &b);

// The temporary folder with a trailing "/", or empty when there is none.
QString GetTempDir();

// Creates a new empty file named prefix + a unique tail (no dot) in the folder (the temporary
// folder when empty) and returns its path, to which callers append their own extension. Empty
// when the file cannot be made.
QString GetTempFile(const QString &folder, const QString &prefix);

// The path of a standard folder of the desktop, created when missing; empty when there is none.
QString GetSpecialFolder(QStandardPaths::StandardLocation folder);

QString GetDirectoryByType(int type);

// Whether a file name taken from the database or a task text would leave the folder it is meant for:
// a ".." part, or an absolute path while the folder given is relative.
bool LeavesFolder(const QString &file, const QString &folder);

} // namespace kv
