#pragma once
// The questions an import of an exchange file asks the person at the window: replace an existing task
// or load it elsewhere, the folder a task goes to, the exporter's passphrase, whether its loading
// scripts may run. One set for every window that imports (the navigator, the domain page, the task
// update), so that no import runs without them.
#include "taskmodel/Exchange.h"

namespace kv {

class THost;

// fileName names the file in the passphrase dialog.
TImportQuestions InteractiveImportQuestions(const THost &host, const QString &fileName);

} // namespace kv
