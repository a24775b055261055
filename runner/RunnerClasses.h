#pragma once
// What the runner knows of the task object classes of the layers below it that take commands: their
// factory protocol (ID and sink) and their commands, by type.
namespace kv {

void RegisterRunnerClasses();

} // namespace kv
