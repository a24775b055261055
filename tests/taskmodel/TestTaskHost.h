#pragma once
// The recording host of the tests (tests/foundation/TestHost.h) as the host of tasks and domains:
// version checks start the real check thread.
#include "taskmodel/TaskHost.h"
#include "taskmodel/VersionCheck.h"
#include "tests/foundation/TestHost.h"

namespace kvtest {

struct TTestTaskHost : TRecordingHostT<kv::TTaskHost> {
    using TRecordingHostT<kv::TTaskHost>::TRecordingHostT;
    void StartVersionCheck(kv::TTask *task, const QString &address, const QString &fileName) override
    {
        kv::StartTaskVersionCheck(task, address, fileName);
    }
};

} // namespace kvtest
