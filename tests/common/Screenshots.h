#pragma once
// Where the screenshot tests put their pictures: the build folder beside the test program, never the
// current folder (which may be the source tree).
#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace kvtest {

inline QString ScreenshotPath(const QString &file)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/");
    QDir().mkpath(dir);
    return dir + file;
}

} // namespace kvtest
