#pragma once
// The class library's short-cut word: a Windows virtual-key code in the low byte plus Shift, Ctrl
// and Alt bits; texts like "Ctrl+A", "Shift+Ctrl+F1", "Alt+BkSp", "Page Up".
#include "platform/ui/UiTypes.h"
#include <QKeySequence>
#include <QString>
#include <cstdint>

namespace kv {

using TShortCut = std::uint16_t;

constexpr TShortCut scNone = 0, scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;

// Virtual-key codes the system names.
constexpr int vkBack = 0x08, vkTab = 0x09, vkReturn = 0x0D, vkEscape = 0x1B, vkSpace = 0x20, vkPrior = 0x21,
              vkNext = 0x22, vkEnd = 0x23, vkHome = 0x24, vkLeft = 0x25, vkUp = 0x26, vkRight = 0x27,
              vkDown = 0x28, vkInsert = 0x2D, vkDelete = 0x2E, vkF1 = 0x70;


TShortCut ShortCut(int key, TShiftState shift = {});
// Shift state of Qt modifiers.
TShiftState ShiftStateOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons = {});
QString ShortCutToText(TShortCut sc);
// Case-insensitive; unknown text gives 0.
TShortCut TextToShortCut(const QString &text);

// Conversions to and from Qt keys; 0 / an empty sequence when a key has no counterpart.
QKeySequence ShortCutToKeySequence(TShortCut sc);
TShortCut KeyToShortCut(int qtKey, Qt::KeyboardModifiers mods);
int VirtualKeyFromQt(int qtKey);

} // namespace kv
