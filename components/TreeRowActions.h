#pragma once
// The rename dialog of a tree row and the four standard actions (rename, delete, move up, move
// down) that the navigator and the designer put on their tool bars.
#include "platform/ui/ActnList.h"

#include <QString>

namespace kv {

class TComponent;
class TDbSession;

// Image indexes of the shared list used by the tree actions.
constexpr int RenameImage = 175;
constexpr int DeleteImage = 10;
constexpr int MoveUpImage = 3;
constexpr int MoveDownImage = 4;

// Shows "Переименовать" with the column's current value; on OK writes the edited text back to
// the row (on the session) and yields true. Cancel changes nothing.
bool RenameRowDialog(TComponent *owner, TDbSession *session, const QString &table, const QString &column,
                     const QString &id);

TAction *CreateRenameAction(TComponent *owner, const QString &name, TNotifyEvent onExecute, TNotifyEvent onUpdate);
TAction *CreateDeleteAction(TComponent *owner, const QString &name, const QString &caption, TNotifyEvent onExecute,
                            TNotifyEvent onUpdate);
TAction *CreateMoveUpAction(TComponent *owner, const QString &name, TNotifyEvent onExecute, TNotifyEvent onUpdate);
TAction *CreateMoveDownAction(TComponent *owner, const QString &name, TNotifyEvent onExecute, TNotifyEvent onUpdate);

} // namespace kv
