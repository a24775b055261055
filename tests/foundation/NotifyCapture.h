#pragma once
// Collects what the code under test reports through the notifier, for the scope of a test.
#include "platform/core/Notifier.h"

#include <QStringList>

class NotifyCapture {
public:
    NotifyCapture()
    {
        m_old = kv::SetNotifier([this](kv::NotifyKind, const QString &, const QString &text) {
            messages << text;
            return true;
        });
    }
    ~NotifyCapture() { kv::SetNotifier(m_old); }
    NotifyCapture(const NotifyCapture &) = delete;
    NotifyCapture &operator=(const NotifyCapture &) = delete;

    QStringList messages;

private:
    kv::NotifierFn m_old;
};
