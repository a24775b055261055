// The side tool bars of the designer's tree frames, as the group shows each frame for a demo object.
#include "ItemFramesEnv.h"
#include "SideToolBars.h"

#include "designer/BaseDesignFrame.h"
#include "designer/DesignFrameRegistry.h"

namespace kvtest {

namespace {

class FrameToolBars : public ItemFrameTest {};

} // namespace

TEST_F(FrameToolBars, SideBarsShowEveryButtonWholeAndAreNoWiderThanNeeded)
{
    struct TCase {
        const char *Task, *Domain;
        int Type;
        int Bars; // side bars the frame has
    };
    const TCase cases[] = {
        {"Заказы", "demo.dkvn", obtReport, 1},
        {"Аналитика заказов", "features.dkvn", obtAnalytic, 1},
        {"Выгрузка в Excel", "features.dkvn", obtExcel, 2},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Type);
        OpenTask(QString::fromUtf8(c.Task), QString::fromLatin1(c.Domain));
        TBaseDesignFrame *frame = ShowFrame<TBaseDesignFrame>(c.Type);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(ExpectSideBarsShowTheirButtonsWhole(frame), c.Bars);
        Free(frame);
        Live = nullptr;
        Edited = nullptr;
    }
}

} // namespace kvtest
