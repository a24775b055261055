/*
 * Passes task messages and modal questions to installable hooks and falls back to Notify while
 * none is set. Each hook is one value for the whole program, so a new one replaces the old for all
 * callers.
 */
#include "taskmodel/TaskDataSetMessages.h"

#include "platform/core/Notifier.h"

namespace kv {

namespace {
TTaskMessageHook &messageHook()
{
    static TTaskMessageHook h;
    return h;
}
TTaskBoxHook &boxHook()
{
    static TTaskBoxHook h;
    return h;
}
} // namespace

// Returns the previous hook, so that a caller can put it back.
TTaskMessageHook SetTaskMessageHook(TTaskMessageHook hook)
{
    TTaskMessageHook old = std::move(messageHook());
    messageHook() = std::move(hook);
    return old;
}

int ShowTaskMessage(QObject *sender, int objectId, const QString &text, int kind, const QString &details)
{
    // The hook's result goes to the caller; the fallback drops sender, object and details and
    // returns 0.
    if (messageHook())
        return messageHook()(sender, objectId, text, kind, details);
    Notify(kind == tmkError ? NotifyKind::Error : NotifyKind::Warning, text);
    return 0;
}

TTaskBoxHook SetTaskBoxHook(TTaskBoxHook hook)
{
    TTaskBoxHook old = std::move(boxHook());
    boxHook() = std::move(hook);
    return old;
}

int TaskMessageBox(const QString &text, const QString &caption, TBoxIcon icon, TBoxButtons buttons)
{
    if (boxHook())
        return boxHook()(text, caption, icon, buttons);
    if (buttons == TBoxButtons::Ok) {
        Notify(icon == TBoxIcon::Error ? NotifyKind::Error
               : icon == TBoxIcon::Warning ? NotifyKind::Warning
                                           : NotifyKind::Information,
               text, caption);
        return mrOk;
    }
    // Other button sets become a yes/no question, its answer given as mrOk/mrCancel or mrYes/mrNo.
    const bool yes = Notify(NotifyKind::Question, text, caption);
    if (buttons == TBoxButtons::OkCancel)
        return yes ? mrOk : mrCancel;
    return yes ? mrYes : mrNo;
}

} // namespace kv
