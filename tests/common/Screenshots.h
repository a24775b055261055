#pragma once
// Where the screenshot tests put their pictures: the build folder beside the test program, never the
// current folder (which may be the source tree); a run on another screen names its own subfolder
// (KV_SCREENSHOT_SUBDIR) so that two runs at once never write one file.
#include <QCoreApplication>
#include <QDir>
#include <QString>

namespace kvtest {

inline QString ScreenshotPath(const QString &file)
{
    QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/");
    if (const QString sub = qEnvironmentVariable("KV_SCREENSHOT_SUBDIR"); !sub.isEmpty())
        dir += sub + QLatin1Char('/');
    QDir().mkpath(dir);
    return dir + file;
}

} // namespace kvtest
