#pragma once
// What the task frame does for the controls of the layers below it when it wires a task: buttons get
// their own action, data controls their data source and the frame's re-opening of their data set.

namespace kv {

void RegisterRunnerWiring();

} // namespace kv
