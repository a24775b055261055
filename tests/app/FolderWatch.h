#pragma once
// What happened to the files of a folder while it was watched (inotify): the names, each with its event.
#include <QFile>
#include <QString>
#include <QStringList>

#include <sys/inotify.h>
#include <unistd.h>

namespace kvtest {

class TFolderWatch {
public:
    // events: IN_OPEN, IN_MOVED_TO, ... (the kernel merges an event into the same one right before it)
    TFolderWatch(const QString &folder, uint32_t events)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), events);
    }
    ~TFolderWatch()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    TFolderWatch(const TFolderWatch &) = delete;
    TFolderWatch &operator=(const TFolderWatch &) = delete;
    bool Valid() const { return m_fd >= 0; }
    // The names of the files the events of the mask came to since the last call, in their order.
    QStringList Names(uint32_t mask = IN_ALL_EVENTS)
    {
        QStringList names;
        alignas(inotify_event) char buf[8192];
        for (;;) {
            const ssize_t n = read(m_fd, buf, sizeof buf);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buf + at);
                if ((e->mask & mask) && e->len > 0)
                    names << QFile::decodeName(e->name);
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        return names;
    }

private:
    int m_fd = -1;
};

} // namespace kvtest
