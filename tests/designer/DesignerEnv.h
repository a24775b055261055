#pragma once
// Shared by the designer's tests: every class registered as the program registers the layers below the
// designer, and a private settings folder per test.
#include "components/ControlBuilders.h"
#include "components/ProgramImages.h"
#include "platform/ui/ImgList.h"
#include "runner/ControlWirings.h"
#include "runner/RunnerClasses.h"
#include "tests/components/Sandbox.h"
#include "tests/inspector/InspectorEnv.h"

namespace kvtest {

inline void RegisterDesignerClasses()
{
    RegisterInspectedClasses();
    kv::RegisterControlWirings();
    kv::RegisterRunnerClasses();
}

// The program's 16-pixel pictures shared while it lives, as the data module shares them (where a data
// module already does, its lists stay): bars show pictures, not their captions, and are as wide as in
// the program.
class TProgramPictures {
public:
    TProgramPictures() : m_kept16(kv::GetImageList(16)), m_kept32(kv::GetImageList(32))
    {
        if (m_kept16)
            return;
        kv::FillProgramImageList(&m_list, 0);
        kv::RegisterSharedImageLists(&m_list, m_kept32);
    }
    ~TProgramPictures() { kv::RegisterSharedImageLists(m_kept16, m_kept32); }
    TProgramPictures(const TProgramPictures &) = delete;
    TProgramPictures &operator=(const TProgramPictures &) = delete;

private:
    kv::TCustomImageList *m_kept16, *m_kept32;
    kv::TImageList m_list{nullptr, 16};
};

class DesignerTest : public kv::test::SettingsSandbox {
protected:
    void SetUp() override
    {
        kv::test::SettingsSandbox::SetUp();
        RegisterDesignerClasses();
    }
};

} // namespace kvtest
