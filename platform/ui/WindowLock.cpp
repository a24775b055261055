/*
 * Freezes a widget's painting through one record shared by the guards, which a constructor fills
 * only when it is empty and a destructor empties again.
 */
#include "platform/ui/WindowLock.h"

#include <QPointer>

namespace kv {

namespace {

struct WindowLock {
    // Becomes null when the widget is destroyed, so the destructor then has nothing to restore.
    QPointer<QWidget> widget;
    bool wasEnabled = true;
};

WindowLock &TheWindowLock()
{
    static WindowLock lock;
    return lock;
}

} // namespace

TLockWindowUpdate::TLockWindowUpdate(QWidget *control)
{
    WindowLock &lock = TheWindowLock();
    if (!control || lock.widget)
        return;
    lock.widget = control;
    // Read before the freeze, so a widget whose updates were already off stays off afterwards.
    lock.wasEnabled = control->updatesEnabled();
    control->setUpdatesEnabled(false);
}

TLockWindowUpdate::~TLockWindowUpdate()
{
    WindowLock &lock = TheWindowLock();
    if (lock.widget)
        lock.widget->setUpdatesEnabled(lock.wasEnabled);
    lock.widget = nullptr;
}

QWidget *TLockWindowUpdate::LockedWindow()
{
    return TheWindowLock().widget;
}

} // namespace kv
