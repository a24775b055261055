#pragma once
// Takes the desktop's part for files while a test runs: Qt's own handler for "file" links records
// what the program asks the desktop to open instead of starting a spreadsheet program.
#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace kvtest {

class TOpenedFiles : public QObject {
    Q_OBJECT
public:
    TOpenedFiles() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~TOpenedFiles() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList Files;

public slots:
    void Open(const QUrl &url) { Files << url.toLocalFile(); }
};

} // namespace kvtest
