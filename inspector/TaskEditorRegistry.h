#pragma once
// Which editor the inspector gives each property of a designed task, per window. Only this list names
// every editor family (task, field, bind, event and option editors); the editors include their base,
// never the list.

namespace kv {

// The task designer's registrations (made once per process, as the designer's construction makes them).
void RegisterTaskEditors();
// The domain designer's: the caption statement of a domain.
void RegisterDomainEditors();
// The task options dialog's: the Script of any collection item.
void RegisterTaskOptionsEditors();

} // namespace kv
