#pragma once
// Result of one version check of a domain, a task or the program.
#include <QString>

namespace kv {

struct TCheckVersionInfo {
    int Status = 0; // 0 nothing found yet, 1 error, 2 an update was found, 3 the installed version is the latest
    QString Message;
    QString Version;
    QString Host;
    QString FileUpdate;
    QString FileComment;
    QString FileFolder;
};

} // namespace kv
