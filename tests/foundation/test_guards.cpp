/*
 * Checks three scope guards: TWait for the wait cursor, TBusy for a flag and TLockList for a
 * shared list. Each guard acts when it is made and again when its scope ends, so the tests look at
 * the state inside the braces and after them. The cursor is state of the whole application, which
 * is why the cursor tests finish by checking that no override is left.
 */
#include "foundation/Guards.h"

#include <QApplication>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

using namespace kv;

namespace {
Qt::CursorShape OverrideShape()
{
    const QCursor *c = QGuiApplication::overrideCursor();
    return c ? c->shape() : Qt::CustomCursor; // CustomCursor stands for "none"
}
} // namespace

TEST(Guards, NestedWaitRestoresInOrder)
{
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        TWait outer(crHourGlass);
        EXPECT_EQ(outer.OldCursor, crDefault);
        EXPECT_EQ(OverrideShape(), Qt::WaitCursor);
        {
            TWait inner(crSQLWait);
            EXPECT_EQ(inner.OldCursor, crHourGlass);
            EXPECT_EQ(TWait::ScreenCursor(), crSQLWait);
            EXPECT_EQ(OverrideShape(), Qt::BusyCursor);
            {
                // crDefault inside a wait still puts an override of its own, the arrow, over the
                // busy cursor. It does not merely take the outer one away.
                TWait plain(crDefault);
                EXPECT_EQ(OverrideShape(), Qt::ArrowCursor);
            }
            EXPECT_EQ(OverrideShape(), Qt::BusyCursor);
        }
        EXPECT_EQ(TWait::ScreenCursor(), crHourGlass);
        EXPECT_EQ(OverrideShape(), Qt::WaitCursor);
    }
    EXPECT_EQ(TWait::ScreenCursor(), crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(Guards, WaitRestoresWhenAnExceptionLeaves)
{
    try {
        TWait wait;
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(Guards, BusySetsTheNegationAtTheEnd)
{
    // The value after the scope depends on value alone, not on before: a flag that was already
    // true still ends false when the guard was given true.
    struct Case {
        const char *name;
        bool before;
        bool value;
        bool inside;
        bool after;
    };
    const std::vector<Case> cases = {
        {"true on false", false, true, true, false},
        {"true on true", true, true, true, false},
        {"false on false", false, false, false, true},
        {"false on true", true, false, false, true},
    };
    for (const Case &c : cases) {
        bool flag = c.before;
        {
            TBusy busy(flag, c.value);
            EXPECT_EQ(flag, c.inside) << c.name;
        }
        EXPECT_EQ(flag, c.after) << c.name;
    }
    bool flag = false;
    {
        TBusy outer(flag, true);
        {
            TBusy inner(flag, true);
        }
        EXPECT_FALSE(flag); // the inner end already cleared it while the outer scope runs
    }
    EXPECT_FALSE(flag);
}

TEST(Guards, LockListExcludesOtherThreads)
{
    TThreadList<int> list;
    int seenByWorker = -1;
    QThread *worker = nullptr;
    {
        TLockList<int> lock(list);
        lock.Locked << 1 << 2;
        // The lambda holds list and seenByWorker by reference, so both are declared outside the
        // block and the thread must be finished before the test returns.
        worker = QThread::create([&] {
            TLockList<int> other(list);
            seenByWorker = int(other.Locked.size());
        });
        worker->start();
        // The worker cannot get the list before this scope ends.
        EXPECT_FALSE(worker->wait(100));
        lock.Locked << 3;
    }
    // The wait stands after the block because the worker needs the lock released there. Once it
    // has finished, seenByWorker can be read without a race; it is 3 because the last item was
    // added while the worker was still held.
    ASSERT_TRUE(worker->wait(10000));
    delete worker;
    EXPECT_EQ(seenByWorker, 3);
}
