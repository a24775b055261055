#pragma once
// A throw-away SQLite database of a benchmark, logged on (its creator is the administrator).
#include "platform/db/DbSession.h"

#include <QTemporaryDir>

namespace kvbench {

struct TSqliteBench {
    QTemporaryDir dir;
    kv::TDbSession session;
    TSqliteBench()
    {
        session.SetLogonDatabase(dir.filePath(QStringLiteral("bench.sqlite")));
        session.SetLogonUsername(QStringLiteral("bench"));
        session.SetLogonPassword(QStringLiteral("bench"));
        session.LogOn();
    }
};

} // namespace kvbench
