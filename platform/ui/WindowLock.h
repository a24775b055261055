#pragma once
#include <QWidget>

namespace kv {

// Freezes the drawing of one window for the scope. Like the system's window-update lock it holds
// one window at a time: a second guard while one is active does nothing, and its end releases the
// first one's lock.
class TLockWindowUpdate {
public:
    explicit TLockWindowUpdate(QWidget *control);
    ~TLockWindowUpdate();
    TLockWindowUpdate(const TLockWindowUpdate &) = delete;
    TLockWindowUpdate &operator=(const TLockWindowUpdate &) = delete;

    // The window whose drawing is frozen now, if any.
    static QWidget *LockedWindow();
};

} // namespace kv
