#pragma once
// Registers the task service classes in the class registry, so that the object factory and the readers
// of task texts create them by their stored names.
namespace kv {
void RegisterServiceClasses();
}
