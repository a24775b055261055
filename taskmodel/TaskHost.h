#pragma once
// The host of tasks and domains: the foundation's host and the start of a task's version check
// (the program starts the background thread; the result comes back through TTask::SetVersionInfo).
#include "foundation/Host.h"

namespace kv {

class TTask;

class TTaskHost : public THost {
public:
    virtual void StartVersionCheck(TTask *task, const QString &address, const QString &fileName) = 0;
};

} // namespace kv
