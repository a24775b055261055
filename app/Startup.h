#pragma once
// The interactive start of the program: process defaults, the data modules and the main window,
// the message loop, and the shut-down in reverse order.
namespace kv {

// Runs the window until it closes; needs a QApplication. Returns 0 unless something escaped.
int RunInteractive();

} // namespace kv
