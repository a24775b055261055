#pragma once
// The frame's wiring of the task run-time controls: tool bars arranged, page controls loaded, editors
// bound to the data sources of their data sets, free edits loaded.
namespace kv {

void RegisterControlWirings();

} // namespace kv
