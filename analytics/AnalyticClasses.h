#pragma once
// Registers the classes of the analytics folder under their stored names.

namespace kv {

void RegisterAnalyticClasses();

} // namespace kv
