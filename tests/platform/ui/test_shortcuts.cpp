// Short-cut texts and their Qt keys.
#include "PrintHelpers.h"
#include "platform/ui/ShortCuts.h"
#include <gtest/gtest.h>

using namespace kv;

// Checks the conversions between a packed shortcut value, its text and Qt's key types. A table is
// run in both directions, so the text written for a value must also read back as that value, and
// the Qt checks build their values through the text parser.
TEST(ShortCuts, TextRoundTrip)
{
    struct Case {
        TShortCut sc;
        const char *text;
    };
    // Modifiers are written in the order Shift, Ctrl, Alt; F12 is reached as vkF1 + 11.
    const std::vector<Case> cases = {
        {TShortCut(scCtrl | 'A'), "Ctrl+A"},
        {TShortCut(scShift | scCtrl | vkF1), "Shift+Ctrl+F1"},
        {TShortCut(scAlt | vkBack), "Alt+BkSp"},
        {TShortCut(scShift | scAlt | vkBack), "Shift+Alt+BkSp"},
        {TShortCut(scCtrl | scAlt | 'Z'), "Ctrl+Alt+Z"},
        {TShortCut(vkInsert), "Ins"},
        {TShortCut(scCtrl | vkDelete), "Ctrl+Del"},
        {TShortCut(vkPrior), "Page Up"},
        {TShortCut(vkNext), "Page Down"},
        {TShortCut(vkEscape), "Esc"},
        {TShortCut(vkF1 + 11), "F12"},
        {TShortCut(vkSpace), "Space"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ShortCutToText(c.sc), QString::fromLatin1(c.text));
        EXPECT_EQ(TextToShortCut(QString::fromLatin1(c.text)), c.sc) << c.text;
    }
    EXPECT_EQ(TextToShortCut("ctrl+a"), TShortCut(scCtrl | 'A'));
    // An unknown key name voids the whole text, the valid Ctrl included; 0 stands for no shortcut.
    EXPECT_EQ(TextToShortCut("Ctrl+Nothing"), 0);
    EXPECT_EQ(TextToShortCut(""), 0);
    EXPECT_EQ(ShortCutToText(0), "");
}

TEST(ShortCuts, QtKeys)
{
    EXPECT_EQ(ShortCutToKeySequence(TextToShortCut("Ctrl+F")), QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(ShortCutToKeySequence(TextToShortCut("Shift+F3")), QKeySequence(Qt::SHIFT | Qt::Key_F3));
    EXPECT_EQ(KeyToShortCut(Qt::Key_F, Qt::ControlModifier), TextToShortCut("Ctrl+F"));
    EXPECT_EQ(KeyToShortCut(Qt::Key_PageUp, Qt::NoModifier), TextToShortCut("Page Up"));
}
