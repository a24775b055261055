#pragma once
// What the two programs of the start-up benchmark share: once their main window has been painted in the
// state asked for, each writes the moment (CLOCK_MONOTONIC, shared by every process of the machine) and
// its own processor time so far, with that of the processes it waited for, and that of those processes alone
// to the descriptor KV_BENCH_REPORT_FD and ends at once; bench_startup.cpp reads them. How long the program then takes to end
// is no part of a start.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace kvbench {

class TFirstPaint : public QObject {
public:
    // window: the main window once it exists (null before); ready: the state the window is timed to
    TFirstPaint(std::function<QWidget *()> window, std::function<bool()> ready)
        : m_window(std::move(window)), m_ready(std::move(ready))
    {
        qApp->installEventFilter(this);
        // looked at after each paint: the window painted and in its state, whichever came last
        m_check.setSingleShot(true);
        connect(&m_check, &QTimer::timeout, this, [this] {
            if (m_ready())
                Report();
            m_check.start(5); // painted before it was in its state: looked at again soon
        });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // the check runs once the whole window is painted and flushed
        if (event->type() == QEvent::Paint && watched->isWidgetType() && watched == m_window())
            m_check.start(0);
        return false;
    }

private:
    [[noreturn]] static void Report()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // the processes it started and waited for are its own work too (the program's early password check)
        const auto usedUs = [](int who) {
            rusage used{};
            getrusage(who, &used);
            return (used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1000000LL + used.ru_utime.tv_usec +
                   used.ru_stime.tv_usec;
        };
        const long long childrenUs = usedUs(RUSAGE_CHILDREN);
        char line[96];
        const int n = std::snprintf(line, sizeof line, "%lld %lld %lld\n", now.tv_sec * 1000000000LL + now.tv_nsec,
                                    usedUs(RUSAGE_SELF) + childrenUs, childrenUs);
        const int fd = qEnvironmentVariableIntValue("KV_BENCH_REPORT_FD");
        if (fd > 0 && n > 0 && ::write(fd, line, size_t(n)) != n)
            _exit(3);
        _exit(0);
    }

    std::function<QWidget *()> m_window;
    std::function<bool()> m_ready;
    QTimer m_check;
};

} // namespace kvbench
