#pragma once
// Acts on the next modal window as soon as its loop runs (the window, as the control it is).
#include "platform/ui/Controls.h"

#include <QApplication>
#include <QTimer>
#include <functional>

namespace kv::test {

inline void OnModal(std::function<void(TControl *window)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act)] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            return;
        timer->stop();
        timer->deleteLater();
        act(TControl::FromWidget(w));
    });
    timer->start();
}

} // namespace kv::test
