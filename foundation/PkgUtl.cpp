/*
 * Keeps the reply of the package in one list shared by the whole process, an entry per session.
 * CanModifyUsers takes the session's entry, has TPkgUtl ask when it is unasked or force is set,
 * and writes the reply back into it.
 */
#include "foundation/PkgUtl.h"

#include "foundation/Host.h"
#include "platform/core/Notifier.h"
#include "platform/db/DbSession.h"

#include <QPointer>
#include <vector>

namespace kv {
namespace {

// One answer per session and log-on: another session, or the same one logged on again (perhaps as
// another user), is asked anew.
struct Answer {
    QPointer<TDbSession> Session;
    quint64 Generation = 0;
    bool Asked = false;
    bool Value = false;
};

std::vector<Answer> &Answers()
{
    static std::vector<Answer> answers;
    return answers;
}

Answer &AnswerOf(TDbSession *session)
{
    auto &all = Answers();
    std::erase_if(all, [](const Answer &a) { return a.Session.isNull(); });
    for (Answer &a : all) {
        if (a.Session == session) {
            // An entry stored at generation 3 is replaced at generation 4, so a "yes" can't
            // outlive its log-on.
            if (a.Generation != session->Generation())
                a = Answer{session, session->Generation()};
            return a;
        }
    }
    all.push_back(Answer{session, session->Generation()});
    return all.back();
}

} // namespace

TPkgUtl::TPkgUtl(TDbSession *session) : TMOraclePackage(QStringLiteral("kv.pkg_utl"), session) {}

bool CanModifyUsers(const THost &host, bool force)
{
    TDbSession *session = host.Session();
    if (!session || !session->Connected())
        return false;
    Answer &answer = AnswerOf(session);
    // With a schema user ID of 0 the entry stays unasked, so a later call with another ID still
    // asks.
    if (host.SchemaUserID() != 0 && (!answer.Asked || force)) {
        try {
            TPkgUtl pkg(session);
            answer.Value = pkg.Package->CallIntegerFunction(QStringLiteral("modify_users")) != 0;
        } catch (const Exception &e) {
            Notify(NotifyKind::Error, e.Message());
            answer.Value = false;
        }
        // Set after a failure too, so its message isn't shown again at each call.
        answer.Asked = true;
    }
    return answer.Value;
}

} // namespace kv
