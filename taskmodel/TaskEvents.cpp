/*
 * Matches a fired event against an object's event list and passes each hit to the sink until one
 * cancels.
 */
#include "taskmodel/TaskEvents.h"

namespace kv {

TTaskEvent::TTaskEvent(TCollection *collection) : TTaskCollectionItem(collection) {}

TTaskEvents::TTaskEvents(QObject *owner) : TTaskCollection(TCollectionItemClass::Of<TTaskEvent>(), owner) {}

bool FireTaskEvent(QObject *sender, const TTaskEvents *events, TEventType kind, const TTaskEventSink &sink)
{
    if (!events || !sink)
        return false;
    for (int i = 0; i < events->Count(); ++i) {
        const TTaskEvent *item = events->GetItem(i);
        // Object ID 0 means no target.
        if (item->Type() != kind || item->ObjectID() == 0)
            continue;
        bool cancel = false;
        // The sink gets a copy, so its changes to the word never reach the stored item.
        QString function = item->Function();
        sink(sender, item->ObjectID(), cancel, function);
        if (cancel)
            return true;
    }
    return false;
}

} // namespace kv
