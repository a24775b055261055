#pragma once
// Scope guards: each changes one piece of state for the enclosing scope and puts it back when the
// scope ends, also when an exception leaves it.
#include "platform/core/Cursors.h"

#include <QList>
#include <QMutex>
#include <QPointer>

namespace kv {

// Sets the screen cursor for the scope; nested guards restore in reverse order.
class TWait {
public:
    explicit TWait(int cursor = crHourGlass);
    ~TWait();
    TWait(const TWait &) = delete;
    TWait &operator=(const TWait &) = delete;

    int OldCursor = crDefault;

    // The screen cursor code now in force (crDefault when no guard holds one).
    static int ScreenCursor();

private:
    bool m_pushed = false;
};

// Sets the flag to value for the scope and to the negation of value at its end (not to what it was).
class TBusy {
public:
    TBusy(bool &flag, bool value) : Flag(flag), Value(value) { Flag = Value; }
    ~TBusy() { Flag = !Value; }
    TBusy(const TBusy &) = delete;
    TBusy &operator=(const TBusy &) = delete;

    bool &Flag;
    bool Value;
};

// A list shared between threads: LockList hands out the plain list under the lock.
template <class T>
class TThreadList {
public:
    QList<T> &LockList()
    {
        m_mutex.lock();
        return m_list;
    }
    void UnlockList() { m_mutex.unlock(); }

    void Add(const T &item)
    {
        QMutexLocker lock(&m_mutex);
        m_list.append(item);
    }
    void Remove(const T &item)
    {
        QMutexLocker lock(&m_mutex);
        m_list.removeAll(item);
    }

private:
    QRecursiveMutex m_mutex;
    QList<T> m_list;
};

template <class T>
class TLockList {
public:
    explicit TLockList(TThreadList<T> &list) : List(list), Locked(list.LockList()) {}
    ~TLockList() { List.UnlockList(); }
    TLockList(const TLockList &) = delete;
    TLockList &operator=(const TLockList &) = delete;

    TThreadList<T> &List;
    QList<T> &Locked;
};

} // namespace kv
