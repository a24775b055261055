#pragma once
// What the task designer's inspector edits and how: the properties it hides (edited in the designer's own
// frames, or of no use there) and the editors of task properties. Made once per process, the first time a
// task designer window is built; later windows find them in place.
namespace kv {

// The hidden lists, the task editors of the inspector (RegisterTaskEditors) and the designer's own choices of
// generic editors. An editor the inspector adds for a task property is one line of its registrations.
void RegisterDesignerEditors();

} // namespace kv
