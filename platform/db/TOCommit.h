#pragma once
// Transaction guard: Commit ends the work explicitly; whatever is still open when the scope ends
// (an error, an early return) is rolled back. A guard whose scope changed nothing stays armed and
// its end does nothing; after a Commit that found a transaction, later work is not its business.
#include "platform/core/ErrorLog.h"
#include "platform/db/DbSession.h"

#include <QPointer>

namespace kv {

class TOCommit {
public:
    explicit TOCommit(TDbSession *session) : Session(session) {}
    ~TOCommit()
    {
        try {
            Rollback();
        } catch (...) {
            LogCurrentException("TOCommit: rollback at the end of the scope");
        }
    }
    TOCommit(const TOCommit &) = delete;
    TOCommit &operator=(const TOCommit &) = delete;

    void Commit()
    {
        if (Armed && Session && Session->InTransaction()) {
            Session->Commit();
            Armed = false;
        }
    }
    void Rollback()
    {
        if (Armed && Session && Session->InTransaction()) {
            Session->Rollback();
            Armed = false;
        }
    }

    QPointer<TDbSession> Session;
    bool Armed = true;
};

} // namespace kv
