#pragma once
// Registers the task object classes of this layer in the class registry; ObjectTypeClass then finds the
// class of each type code whose class is built.
namespace kv {
void RegisterTaskModelClasses();
}
