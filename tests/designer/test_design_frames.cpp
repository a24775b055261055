#include "designer/BaseDesignFrame.h"
#include "designer/DesignFrameRegistry.h"
#include "taskmodel/TaskEnums.h"

#include <gtest/gtest.h>

namespace kv {

// Types the group shows in the inspector alone have no frame.
TEST(DesignFrames, TypesWithoutAnEditorGetNoFrame)
{
    for (int type : {int(obtButton), int(obtPanel), int(obtModule), int(obtContainer), int(obtGroup)}) {
        EXPECT_FALSE(HasDesignFrame(type)) << type;
        EXPECT_EQ(CreateDesignFrame(type, nullptr), nullptr) << type;
    }
}

} // namespace kv
