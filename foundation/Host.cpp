/*
 * Finds the host responsible for an object and sends messages to the user through it. The lookup
 * climbs from the object through owners and parents until a holder returns a host. The message
 * functions take that host and throw when it is null, so the text still reaches the caller.
 */
#include "foundation/Host.h"

#include "platform/core/Component.h"
#include "platform/core/CrossCast.h"
#include "platform/core/Exceptions.h"

#include <QObject>

namespace kv {

QList<int> BoxResults(TBoxButtons buttons)
{
    switch (buttons) {
    case TBoxButtons::Ok: return {mrOk};
    case TBoxButtons::YesNo: return {mrYes, mrNo};
    case TBoxButtons::OkCancel: return {mrOk, mrCancel};
    case TBoxButtons::YesNoCancel: return {mrYes, mrNo, mrCancel};
    }
    // Keeps the list non-empty for a value outside the enumeration, since FirstBoxResult takes its
    // first element.
    return {mrOk};
}

int FirstBoxResult(TBoxButtons buttons) { return BoxResults(buttons).first(); }

namespace {

// A component's Qt side, as the cast finds it (each object made on a surface asks for its host).
const QObject *QtSide(const TComponent *c)
{
    if (!c)
        return nullptr;
    if (const QObject *self = c->Self())
        return self;
    return dynamic_cast<const QObject *>(c);
}

} // namespace

THost *HostOf(const QObject *object)
{
    for (const QObject *o = object; o;) {
        // A holder whose host is null does not end the search; the climb goes on above it.
        if (const auto *holder = CachedCrossCast<const THostHolder>(o))
            if (THost *host = holder->Host())
                return host;
        const auto *c = CachedCrossCast<const TComponent>(o);
        const QObject *owner = c ? QtSide(c->Owner()) : nullptr;
        // The component owner goes before the Qt parent, which is used only when there is no owner
        // with a Qt side.
        o = owner ? owner : o->parent();
    }
    return nullptr;
}

THost *HostOf(const TComponent *component)
{
    if (const QObject *self = QtSide(component))
        return HostOf(self); // asks the component itself first
    // Without a Qt side there is no chain to climb, so only the component itself is asked.
    if (const auto *holder = dynamic_cast<const THostHolder *>(component))
        return holder->Host();
    return nullptr;
}

int HostTaskMessage(THost *host, QObject *sender, int objectId, const QString &text, int kind, const QString &details)
{
    if (!host)
        throw Exception(text);
    return host->TaskMessage(sender, objectId, text, kind, details);
}

int HostMessageBox(THost *host, const QString &text, const QString &caption, TBoxIcon icon, TBoxButtons buttons,
                   int defaultButton)
{
    if (!host)
        throw Exception(QStringLiteral("Нет окна программы для сообщения \"%1\"").arg(text));
    // The default argument mrNone is in no button set, so it ends up here as the first button:
    // mrYes for YesNo.
    if (!BoxResults(buttons).contains(defaultButton))
        defaultButton = FirstBoxResult(buttons);
    const int answer = host->MessageBox(text, caption, icon, buttons, defaultButton);
    // An answer outside the set, such as mrCancel from a YesNo box, is raised as an error so that
    // callers need to handle only the buttons they offered.
    if (!BoxResults(buttons).contains(answer))
        throw Exception(QStringLiteral("Ответ %1 не из кнопок сообщения \"%2\"").arg(answer).arg(text));
    return answer;
}

} // namespace kv
