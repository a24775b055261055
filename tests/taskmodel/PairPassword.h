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

} // namespace kvtest
