#include "platform/ui/WindowLock.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace kv;

TEST(Guards, WindowUpdateLockHoldsOneWindow)
{
    QWidget first, second, alreadyFrozen;
    alreadyFrozen.setUpdatesEnabled(false);
    {
        TLockWindowUpdate a(&first);
        EXPECT_FALSE(first.updatesEnabled());
        EXPECT_EQ(TLockWindowUpdate::LockedWindow(), &first);
        {
            TLockWindowUpdate b(&second); // fails silently
            EXPECT_TRUE(second.updatesEnabled());
            EXPECT_FALSE(first.updatesEnabled());
        } // ... and releases the first one's lock
        EXPECT_TRUE(first.updatesEnabled());
        EXPECT_EQ(TLockWindowUpdate::LockedWindow(), nullptr);
    }
    EXPECT_TRUE(first.updatesEnabled());
    {
        TLockWindowUpdate c(&alreadyFrozen);
    }
    EXPECT_FALSE(alreadyFrozen.updatesEnabled()); // a window frozen before keeps its state
    {
        auto *gone = new QWidget;
        TLockWindowUpdate d(gone);
        delete gone; // the guard must survive its window
    }
    EXPECT_EQ(TLockWindowUpdate::LockedWindow(), nullptr);
}
