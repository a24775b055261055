/*
 * Edits one text value of a table row in a dialog and builds the actions for changing a tree's
 * rows. The dialog function does its reading and writing itself; the action builders only join the
 * caller's handlers to a fixed image and touch no rows.
 */
#include "components/TreeRowActions.h"

#include "components/ControlBuilders.h"
#include "components/SmallPieces.h"
#include "foundation/TaskTree.h"
#include "platform/core/Component.h"

namespace kv {

bool RenameRowDialog(TComponent *owner, TDbSession *session, const QString &table, const QString &column,
                     const QString &id)
{
    // The component name gives the dialog a remembered-name list of its own.
    auto *dialog = new TCreateDialog(owner, QStringLiteral("Переименовать"), QStringLiteral("RenameDialog"));
    bool renamed = false;
    try {
        // Read before the dialog is executed: if this throws, nothing has been written.
        dialog->Edit->SetText(ReadTreeRowText(session, table, column, id));
        if (dialog->Execute(false)) {
            WriteTreeRowText(session, table, column, id, dialog->Edit->Text());
            // Reached only once the write has returned, so a write that threw never yields true.
            renamed = true;
        }
    } catch (...) {
        // The dialog is freed on failure too, then the same exception goes on to the caller.
        Free(dialog);
        throw;
    }
    Free(dialog);
    return renamed;
}

TAction *CreateRenameAction(TComponent *owner, const QString &name, TNotifyEvent onExecute, TNotifyEvent onUpdate)
{
    const QString caption = QStringLiteral("Переименовать");
    // The handlers change places: CreateAction wants onUpdate first, callers here pass onExecute
    // first.
    return CreateAction(owner, name, caption, std::move(onUpdate), std::move(onExecute), RenameImage, caption);
}

TAction *CreateDeleteAction(TComponent *owner, const QString &name, const QString &caption, TNotifyEvent onExecute,
                            TNotifyEvent onUpdate)
{
    return CreateAction(owner, name, caption, std::move(onUpdate), std::move(onExecute), DeleteImage, caption);
}

TAction *CreateMoveUpAction(TComponent *owner, const QString &name, TNotifyEvent onExecute, TNotifyEvent onUpdate)
{
    const QString caption = QStringLiteral("Переместить вверх");
    return CreateAction(owner, name, caption, std::move(onUpdate), std::move(onExecute), MoveUpImage, caption);
}

TAction *CreateMoveDownAction(TComponent *owner, const QString &name, TNotifyEvent onExecute, TNotifyEvent onUpdate)
{
    const QString caption = QStringLiteral("Переместить вниз");
    return CreateAction(owner, name, caption, std::move(onUpdate), std::move(onExecute), MoveDownImage, caption);
}

} // namespace kv
