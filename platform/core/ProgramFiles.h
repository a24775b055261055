#pragma once
// A program the process writes and then starts (the updater, a new build). A file held open for writing cannot be
// started ("text file busy"), and a child that another thread forks while the file is open holds a copy of that
// descriptor until it ends or runs a program of its own, whatever close-on-exec says. So the file is written by a
// short-lived copy of the process: this process never holds it open for writing, nor does any child of it.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace kv {

// Writes a new file (one of that name must not exist, and a symbolic link is never followed) with the mode, made
// durable before the call returns; a failed write removes what it wrote. 0, or the system's error number.
int WriteNewProgramFile(const QString &path, const QByteArray &bytes, mode_t mode);

// Starts the program with the arguments in a session of its own, in the folder, and does not wait for it. Its
// process ID (the caller may collect it, or end and leave it to the system), or 0 with the system's error number in
// error.
pid_t StartDetachedProgram(const QString &program, const QStringList &arguments, const QString &folder, int *error);

} // namespace kv
