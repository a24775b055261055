#pragma once

namespace kv {

// The wiring of the task's non-visual objects that call back into the runtime: data sets' sessions aside,
// scripts and messages (binds and sessions), memories, data closures of the file, archive, cipher and mail
// objects, SQL values, the Excel export's data sets and conditions, switches and property changes. Once per
// process; each type is registered here or in the control wirings, never in both.
void RegisterServiceWirings();

} // namespace kv
