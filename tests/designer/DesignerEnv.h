#pragma once
// Shared by the designer's tests: every class registered as the program registers the layers below the
// designer, and a private settings folder per test.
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

class DesignerTest : public kv::test::SettingsSandbox {
protected:
    void SetUp() override
    {
        kv::test::SettingsSandbox::SetUp();
        RegisterDesignerClasses();
    }
};

} // namespace kvtest
