#pragma once
// Takes the desktop's part for files while a test runs: the desktop names a program for workbooks,
// and Qt's own handler for "file" links records what the program asks the desktop to open instead
// of starting it.
#include "tests/common/SpreadsheetProgram.h"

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

private:
    TSpreadsheetProgram m_program;

public slots:
    void Open(const QUrl &url) { Files << url.toLocalFile(); }
};

} // namespace kvtest
