#pragma once
// Registers the task run-time control classes in the class registry, so that the object factory and
// the readers of task texts create them by their stored names.
namespace kv {

class TCustomImageList;
class TTask;

void RegisterControlClasses();

// The pictures a task control named by its ImageListID shows: the task's own icon list with that ID
// (made once per task and list, owned by the task), else the program's shared 16-pixel list.
TCustomImageList *TaskImageList(TTask *task, int id);

} // namespace kv
