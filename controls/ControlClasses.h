#pragma once
// Registers the task run-time control classes in the class registry, so that the object factory and
// the readers of task texts create them by their stored names.
namespace kv {
void RegisterControlClasses();
}
