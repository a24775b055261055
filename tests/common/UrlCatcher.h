#pragma once
// Takes the addresses the program hands to the desktop (Qt's URL handlers for the web and mail
// schemes), so a test sees what a click would open without starting a browser.
#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace kvtest {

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
    QStringList Texts() const
    {
        QStringList out;
        for (const QUrl &u : Opened)
            out << u.toString();
        return out;
    }

public slots:
    void Take(const QUrl &url) { Opened << url; }

private:
    static constexpr const char *kSchemes[] = {"http", "https", "mailto", "ftp", "file"};
};

} // namespace kvtest
