#pragma once
// The desktop's program for workbooks, as the desktop's own query tool (xdg-mime) finds it: a desktop
// entry of the test's own that opens .xlsx files, or, with none, no program for them at all. The
// program hands the workbook on only when the desktop names one; tests that catch it with Qt's URL
// handlers make one here. The environment is put back however the test ends.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <utility>
#include <vector>
#include <QTemporaryDir>

namespace kvtest {

class TSpreadsheetProgram {
public:
    // installed: a desktop entry for workbooks; otherwise the desktop knows no program for them
    explicit TSpreadsheetProgram(bool installed = true)
    {
        const QString apps = m_dir.filePath(QStringLiteral("applications"));
        QDir().mkpath(apps);
        if (installed) {
            QFile entry(apps + QStringLiteral("/kv-test-sheet.desktop"));
            if (entry.open(QIODevice::WriteOnly))
                entry.write("[Desktop Entry]\nType=Application\nName=Sheet\nExec=/bin/true %f\n"
                            "MimeType=application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;\n");
        }
        // the types of files stay the system's
        for (const QString &data : QString::fromLocal8Bit(qgetenv("XDG_DATA_DIRS")).split(u':', Qt::SkipEmptyParts) +
                                       QStringList{QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")})
            if (QFileInfo(data + QStringLiteral("/mime")).isDir()) {
                QFile::link(data + QStringLiteral("/mime"), m_dir.filePath(QStringLiteral("mime")));
                break;
            }
        Put("XDG_DATA_HOME", m_dir.path().toUtf8());
        // no program of the machine's own answers instead
        Put("XDG_DATA_DIRS", m_dir.path().toUtf8());
        Put("XDG_CONFIG_DIRS", m_dir.path().toUtf8());
    }
    ~TSpreadsheetProgram()
    {
        for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
            if (it->second.isNull())
                qunsetenv(it->first);
            else
                qputenv(it->first, it->second);
        }
    }
    TSpreadsheetProgram(const TSpreadsheetProgram &) = delete;
    TSpreadsheetProgram &operator=(const TSpreadsheetProgram &) = delete;

private:
    void Put(const char *name, const QByteArray &value)
    {
        m_kept.emplace_back(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
        qputenv(name, value);
    }
    QTemporaryDir m_dir;
    std::vector<std::pair<const char *, QByteArray>> m_kept;
};

} // namespace kvtest
