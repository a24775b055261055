#include "designer/DesignerWindow.h"

#include "designer/Palette.h"
#include "platform/ui/ComCtrls.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/TaskObjects.h"

namespace kv {

TTaskCollectionObject *TDesignerWindow::NodeRow(const TTreeNode *node)
{
    return node ? static_cast<TTaskCollectionObject *>(node->Data()) : nullptr;
}

int TDesignerWindow::ObjectImageIndex(int type)
{
    const TObjectTypeInfo *info = ObjectTypeInfo(type);
    return info ? info->ImageIndex : -1;
}

bool TDesignerWindow::IsDesignedType(int type)
{
    // asked for every object of a task: the palette lists each type that names a page, so the type says it
    const TObjectTypeInfo *info = ObjectTypeInfo(type);
    return info && info->ClassBuilt && (type == obtRoot || !info->PalettePage.isEmpty());
}

QString TDesignerWindow::ObjectPropertyList(int type) { return IsDesignedType(type) ? ClassPropertyList(type) : QString(); }

} // namespace kv
