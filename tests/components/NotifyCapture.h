#pragma once
// Collects what the code under test reports through the notifier.
#include "platform/core/Notifier.h"

#include <QStringList>

namespace kv::test {

class NotifyCapture {
public:
    NotifyCapture()
    {
        m_old = SetNotifier([this](NotifyKind, const QString &, const QString &text) {
            Texts << text;
            return true;
        });
    }
    ~NotifyCapture() { SetNotifier(m_old); }
    QStringList Texts;

private:
    NotifierFn m_old;
};

} // namespace kv::test
