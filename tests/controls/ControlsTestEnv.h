#pragma once
// The control tests run with a private settings folder and the program's dialog-button layout.
#include "components/ControlHelpers.h"
#include "foundation/Serializer.h"
#include "taskmodel/ObjectTypes.h"
#include "tests/components/Sandbox.h"

#include <functional>
#include <utility>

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

// Each case: an object of the type made by the factory and set up, written, read into a second new
// object and written again: the two texts are the same byte for byte.
using TTextCase = std::pair<int, std::function<void(QObject *)>>;
inline void ExpectTextRoundTrips(std::initializer_list<TTextCase> cases, TComponent *owner)
{
    for (const auto &[type, setup] : cases) {
        SCOPED_TRACE(ObjectTypeName(type).toStdString());
        QObject *source = CreateTaskObject(type, owner);
        setup(source);
        const QString text = ObjectToText(source);
        ASSERT_FALSE(text.isEmpty());
        QObject *copy = CreateTaskObject(type, owner);
        ObjectFromText(copy, text);
        EXPECT_EQ(ObjectToText(copy).toStdString(), text.toStdString());
    }
}

} // namespace kv::test
