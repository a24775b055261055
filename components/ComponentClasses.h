#pragma once
// Registers the reusable controls of this layer in the class registry.
namespace kv {
void RegisterComponentClasses();
}
