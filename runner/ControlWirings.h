#pragma once
// The frame's wiring of the task run-time controls: buttons get their own action, tool bars are
// arranged, page controls and free edits loaded, and the data controls and editors bound to the data
// sources of their data sets.
namespace kv {

void RegisterControlWirings();

} // namespace kv
