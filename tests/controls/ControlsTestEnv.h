#pragma once
// The control tests run with a private settings folder and the program's dialog-button layout.
#include "components/ControlHelpers.h"
#include "tests/components/Sandbox.h"

namespace kv::test {

class ControlsSandbox : public SettingsSandbox {
protected:
    void SetUp() override
    {
        SettingsSandbox::SetUp();
        m_oldAlign = DialogButtonsAlign();
        SetDialogButtonsAlign(2);
    }
    void TearDown() override
    {
        SetDialogButtonsAlign(m_oldAlign);
        SettingsSandbox::TearDown();
    }

private:
    int m_oldAlign = 0;
};

} // namespace kv::test
