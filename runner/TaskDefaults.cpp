// Default settings of task objects: a designer takes the current look of the running task as the
// defaults of every user (written into the objects' rows and stored with the task text at once);
// anybody puts a window's objects back to their defaults.
#include "runner/TaskMainFrame.h"

#include "components/SmallPieces.h"
#include "controls/TaskForms.h"
#include "controls/TaskFilters.h"
#include "controls/TaskGrid.h"
#include "controls/TaskInspector.h"
#include "controls/TaskPanels.h"
#include "foundation/PropPaths.h"
#include "foundation/Serializer.h"
#include "foundation/TaskScripts.h"
#include "foundation/XMLItems.h"
#include "platform/db/DbSession.h"
#include "platform/ui/ExtCtrls.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/TaskObjects.h"
#include "taskmodel/TaskInterfaces.h"

#include <QSet>
#include <memory>

namespace kv {

namespace {

// The row's "DefaultOptions" element replaced by the children of the record's text (its root
// element "TDefaultOptions"); an empty record text removes the element.
QString ReplaceDefaultOptions(const QString &rowXml, const QString &recordText)
{
    std::unique_ptr<TXMLItems> items(TextToItems(rowXml));
    TXMLItem *target = items->FindByName(QStringLiteral("DefaultOptions"));
    if (!recordText.isEmpty()) {
        if (target) {
            items->DeleteChildren(target->ID());
        } else if (TXMLItem *root = items->FirstRoot()) {
            target = items->Add(root->ID(), QStringLiteral("DefaultOptions"), QString());
        }
        std::unique_ptr<TXMLItems> record(TextToItems(recordText));
        if (target)
            if (TXMLItem *source = record->FindByName(QStringLiteral("TDefaultOptions")))
                items->CopyChildren(record.get(), target->ID(), source->ID());
    } else if (target) {
        items->DeleteChildren(target->ID());
        items->Delete(target->Index());
    }
    return ItemsToText(items.get());
}

} // namespace

QString DefaultsPropertyList(int type)
{
    const TObjectTypeInfo *info = ObjectTypeInfo(type);
    return info && info->ClassBuilt && info->Class.KeepsDefaults ? info->Class.Properties : QString();
}

void TTaskMainFrame::SaveObjectDefaults(QObject *object, int objectId, int writeBack)
{
    TTaskCollectionObject *row = Task() && object ? Task()->Objects()->FindByID(objectId) : nullptr;
    if (!row)
        return;
    const QString list = DefaultsPropertyList(row->TypeCode());
    if (list.isEmpty())
        return;
    if (auto *ds = qobject_cast<TTaskDataSet *>(object)) {
        // the stored SQL, never the text filters and sorting made of it for this run
        const QString working = ds->SQLText();
        ds->SetQueryText(QString());
        const QString text = ObjectToText(ds, list, 0);
        ds->SetQueryText(working);
        row->SetXML(text);
    } else if (row->TypeCode() == obtAnalytic) {
        // the view's proportions and its items' default layouts are nested in one text: write it whole
        row->SetXML(ObjectToText(object, list, 0));
    } else {
        QVariant held = object->property("DefaultOptions");
        auto *record = held.isValid() ? held.value<QObject *>() : nullptr;
        if (!record)
            return;
        row->SetXML(ReplaceDefaultOptions(row->XML(), ObjectToText(record)));
    }
    if (writeBack)
        SaveTaskText(objectId);
}

bool TTaskMainFrame::SaveTaskText(int objectId)
{
    TDbSession *current = Host()->Session();
    if (!Task() || !current || !m_node.FromDatabase())
        return false;
    try {
        m_readScript = CommitTaskScript(m_node.ID, Task()->SaveToText(true), m_readScript, *current,
                                        QStringLiteral("Задачу <%1>").arg(m_node.Name));
        return true;
    } catch (const std::exception &e) {
        AddMessage(objectId, QString::fromUtf8(e.what()), msgError, QString());
        return false;
    }
}

void TTaskMainFrame::SaveDefaults()
{
    if (!m_classPanel)
        return;
    int width = m_classPanel->Width(), height = m_classPanel->Height();
    bool written = false;
    if (auto *form = qobject_cast<TTaskForm *>(LiveObject(m_popupOwnerId))) {
        width = form->Width();
        height = form->Height();
        form->SaveDefaultOptions();
        written = true;
    }
    // a copy: saving may not change the table, but the walk must not depend on it
    const std::map<int, TCrtObject> entries = Objects();
    for (const auto &[id, entry] : entries) {
        if (entry.GroupID != m_popupOwnerId || !entry.Object || id == m_popupOwnerId)
            continue;
        if (auto *keeping = dynamic_cast<ITaskDefaults *>(entry.Object.data()); keeping && keeping->SaveDefaults(width, height))
            written = true;
    }
    if (written)
        SaveTaskText(m_popupOwnerId);
}

void TTaskMainFrame::RestoreDefaults()
{
    if (!m_classPanel)
        return;
    int width = m_classPanel->Width(), height = m_classPanel->Height();
    if (auto *form = qobject_cast<TTaskForm *>(LiveObject(m_popupOwnerId))) {
        form->RestoreDefaultOptions();
        width = form->Width();
        height = form->Height();
    }
    RestoreGroupDefaults(m_popupOwnerId, width, height);
}

void TTaskMainFrame::RestoreGroupDefaults(int parentId, int width, int height)
{
    const std::map<int, TCrtObject> entries = Objects();
    for (const auto &[id, entry] : entries) {
        if (entry.GroupID != m_popupOwnerId || !entry.Row || entry.Row->FK_ID() != parentId || id == parentId)
            continue;
        if (auto *keeping = dynamic_cast<ITaskDefaults *>(entry.Object.data()))
            keeping->RestoreDefaults(width, height);
        RestoreGroupDefaults(id, width, height);
    }
}

} // namespace kv
