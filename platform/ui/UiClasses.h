#pragma once
// Registers the standard controls and non-visual components of this layer in the class registry.
namespace kv {
void RegisterUiClasses();
}
