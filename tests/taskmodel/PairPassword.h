#pragma once
// What a log-on pair's password opens to for its own log-on (the tests look at what a pair holds).
#include "platform/db/DbLogonTarget.h"
#include "taskmodel/OptionRecords.h"

namespace kvtest {

inline QString PairPassword(const kv::TLogonParam &pair)
{
    const kv::TLogonSecret secret = pair.Secret();
    return kv::OpenLogonGate(secret, secret.Target());
}

// The same for a backup's options: what their box opens to for the backup's own log-on.
template <class T> QString OwnPassword(const T &holder)
{
    const kv::TLogonSecret secret = holder.Secret();
    return kv::OpenLogonGate(secret, secret.Target());
}

} // namespace kvtest
