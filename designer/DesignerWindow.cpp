/*
 * Reads the collection row behind a tree node and the picture index of an object type.
 */
#include "designer/DesignerWindow.h"

#include "platform/ui/ComCtrls.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/TaskObjects.h"

namespace kv {

TTaskCollectionObject *TDesignerWindow::NodeRow(const TTreeNode *node)
{
    // The cast is unchecked: the node's data must be a TTaskCollectionObject pointer or null.
    return node ? static_cast<TTaskCollectionObject *>(node->Data()) : nullptr;
}

int TDesignerWindow::ObjectImageIndex(int type)
{
    const TObjectTypeInfo *info = ObjectTypeInfo(type);
    return info ? info->ImageIndex : -1;
}

} // namespace kv
