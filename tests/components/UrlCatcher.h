#pragma once
// Takes the addresses the program hands to the desktop (Qt's URL handlers for the web and mail
// schemes), so a test sees what a click would open without starting a browser.
#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace kv::test {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher()
    {
        for (const char *scheme : kSchemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Take");
    }
    ~UrlCatcher() override
    {
        for (const char *scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> Opened;

public slots:
    void Take(const QUrl &url) { Opened << url; }

private:
    static constexpr const char *kSchemes[] = {"http", "https", "mailto", "ftp", "file"};
};

} // namespace kv::test
