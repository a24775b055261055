#include "designer/ReportFrame.h"

#include "components/ControlBuilders.h"
#include "components/SmallPieces.h"
#include "components/SplitPanels.h"
#include "components/ToolBar.h"
#include "components/TreeViews.h"
#include "designer/DataSetFrame.h"
#include "foundation/SqlHelpers.h"
#include "inspector/ClassInspector.h"
#include "platform/db/DbSession.h"
#include "platform/db/Fields.h"
#include "platform/db/MemoryData.h"
#include "platform/report/ReportPreview.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "services/ReportTree.h"
#include "services/TaskReport.h"
#include "taskmodel/Fields.h"
#include "taskmodel/SqlProbe.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"

namespace kv {

TDesignReportFrame::TDesignReportFrame(TComponent *owner) : TItemTreeFrame(owner)
{
    // Shared by the two actions whose state depends on the selected item. The create actions get
    // an empty update handler instead, since UpdateActions sets nothing for them.
    auto update = [this](QObject *) { UpdateActions(); };
    CrtFolderAction = CreateAction(this, QStringLiteral("CrtFolderAction"), QString(), TNotifyEvent(),
                                   [this](QObject *) { CreateFolder(); }, 20, QStringLiteral("Создать папку"));
    CrtTemplateAction = CreateAction(this, QStringLiteral("CrtTemplateAction"), QString(), TNotifyEvent(),
                                     [this](QObject *) { CreateTemplate(0); }, 12, QStringLiteral("Создать шаблон"));
    CrtLandscapeTemplateAction =
        CreateAction(this, QStringLiteral("CrtLandscapeTemplateAction"), QStringLiteral("Альбомный формат"),
                     TNotifyEvent(), [this](QObject *) { CreateTemplate(1); }, 31, QString());
    EditTemplateAction = CreateAction(this, QStringLiteral("EditTemplateAction"), QString(), update,
                                      [this](QObject *) { EditTemplate(); }, 11, QStringLiteral("Редактор шаблона"));
    SaveAsAction = CreateAction(this, QStringLiteral("SaveAsAction"), QString(), update,
                                [this](QObject *) { SaveAs(); }, 15, QStringLiteral("Сохранить шаблон как"));
    m_dataSets = new TDataSetItems(this);
}

QObject *TDesignReportFrame::Load(TTaskCollectionObject *row)
{
    // The cast gives null when the row's object is not a report. Items, the base class's link to
    // the collection, is then null too, and it is set here before the tree is created and filled.
    m_report = qobject_cast<TTaskReport *>(CreateObject(row));
    Items = m_report ? m_report->TreeItems() : nullptr;

    m_treePanel = CreateSplitPanel(this, QStringLiteral("TreePanel"), alLeft, 300);
    auto *menu = new TPopupMenu(this);
    menu->SetImages(GetImageList(16));
    AddMenuItem(menu, CrtLandscapeTemplateAction);
    CreateToolBar(m_treePanel, QStringLiteral("LeftToolBar"), alLeft, {UpMoveAction(), DownMoveAction()});
    TMToolBar *bar = CreateToolBar(m_treePanel, QStringLiteral("TreeToolBar"), alTop,
                                   {CrtFolderAction, CrtTemplateAction, SaveAsAction, DeleteAction(), nullptr,
                                    EditTemplateAction});
    // Index 1 is CrtTemplateAction, the second entry in the list above. The landscape variant
    // hangs on its drop-down menu, so reordering that list means changing this index in both
    // lines.
    bar->Buttons(1)->SetStyle(tbsDropDown);
    bar->Buttons(1)->SetDropdownMenu(menu);
    m_inspectorPanel = CreateSplitPanel(m_treePanel, QStringLiteral("InspectorPanel"), alBottom, 250);
    CreateInspector(m_inspectorPanel, QStringLiteral("TemplateInspector"));
    CreateTree(m_treePanel, QStringLiteral("TemplateTreeFrame"));
    FillTree(nullptr);
    return m_report;
}

bool TDesignReportFrame::CurrentIsFolder() const
{
    auto *item = qobject_cast<TReportTreeItem *>(CurrentItem());
    return item && item->Type() == rttFolder;
}

bool TDesignReportFrame::CurrentIsTemplate() const
{
    auto *item = qobject_cast<TReportTreeItem *>(CurrentItem());
    return item && item->Type() == rttTemplate;
}

// The cast is unchecked: the item has to be a non-null TReportTreeItem, which holds while Items is
// the report's own tree. HiddenProperties relies on the same.
int TDesignReportFrame::ItemImage(const TCollectionItem *item) const
{
    return static_cast<const TReportTreeItem *>(item)->Type() == rttFolder ? 19 : 12;
}

QString TDesignReportFrame::HiddenProperties(const TCollectionItem *item) const
{
    return static_cast<const TReportTreeItem *>(item)->GetHiddenProperties();
}

void TDesignReportFrame::UpdateActions()
{
    TItemTreeFrame::UpdateActions();
    SaveAsAction->SetEnabled(CurrentIsTemplate());
    // Tests the same conditions as the guard in EditTemplate, so the two should be changed
    // together.
    EditTemplateAction->SetEnabled(m_report && CurrentIsTemplate());
}

void TDesignReportFrame::CreateFolder()
{
    TCreateDialog dialog(this, QStringLiteral("Создать папку"));
    if (!dialog.Execute(CurrentIsFolder()))
        return;
    // The new item goes under the selected one only if the box is ticked; otherwise the parent is
    // 0. With item 7 selected, a ticked box gives parent 7 and a cleared one gives 0.
    const int parent = CurrentItem() && dialog.CheckBox->Checked() ? ItemID(CurrentItem()) : 0;
    TReportTreeItem *item = m_report->TreeItems()->Add(parent, rttFolder, dialog.Edit->Text());
    FillTree(item);
    DoModified(false);
}

void TDesignReportFrame::CreateTemplate(int kind)
{
    TCreateDialog dialog(this, QStringLiteral("Создать шаблон"));
    dialog.CheckBox->SetCaption(QStringLiteral("Вложенный"));
    if (!dialog.Execute(CurrentIsFolder()))
        return;
    const int parent = CurrentItem() && dialog.CheckBox->Checked() ? ItemID(CurrentItem()) : 0;
    TReportTreeItem *item = m_report->TreeItems()->Add(parent, rttTemplate, dialog.Edit->Text());
    // The item gets its built-in content before the tree is refilled, so it is already complete
    // when its node appears.
    item->LoadDefaultTemplate(kind);
    FillTree(item);
    DoModified(false);
}

void TDesignReportFrame::SaveAs()
{
    auto *current = qobject_cast<TReportTreeItem *>(CurrentItem());
    if (!current || current->Type() != rttTemplate)
        return;
    TCreateDialog dialog(this, QStringLiteral("Новое наименование шаблона"));
    dialog.Edit->SetText(QStringLiteral("%1 (копия)").arg(current->Caption()));
    if (!dialog.Execute(false))
        return;
    // The copy takes the source's parent key, so it lands beside the original: a template under
    // folder 7 gets its copy under folder 7 as well.
    TReportTreeItem *item = m_report->TreeItems()->Add(current->FK_ID(), rttTemplate, dialog.Edit->Text());
    item->SetTemplate(current->Template());
    FillTree(item);
    DoModified(false);
}

void TDesignReportFrame::EditTemplate()
{
    auto *current = qobject_cast<TReportTreeItem *>(CurrentItem());
    if (!m_report || !current || current->Type() != rttTemplate)
        return;
    // A false result leaves early, so the preview is not rebuilt and the report is not marked as
    // modified.
    if (!m_report->DesignTemplate(current))
        return;
    ShowPreview(current);
    DoModified(false);
}

void TDesignReportFrame::ItemShown(TCollectionItem *item) { ShowPreview(item); }

// Each data set of the task is opened as a probe of its columns: an empty table with those columns
// stands for it, so a template can be shown with no row read and nothing run against the data.
void TDesignReportFrame::BuildPreviewDataSets()
{
    // The tables are built once and reused for each template shown: while the list holds entries,
    // the call returns here.
    if (m_dataSets->Count() || !Task)
        return;
    TTaskCollectionObjects *rows = Task->Objects();
    for (int i = 0; i < rows->Count(); ++i) {
        TTaskCollectionObject *row = rows->GetItem(i);
        if (row->Type() != obtDataSet)
            continue;
        // The object made from the row belongs to this loop, so both paths delete it: at once when
        // it is not a data set, otherwise after its name, text and binds have been copied out.
        QObject *made = CreateObject(row);
        auto *dataSet = qobject_cast<TTaskDataSet *>(made);
        if (!dataSet) {
            delete made;
            continue;
        }
        // only the row's text and binds are read: the live data set itself is never opened
        const QString name = dataSet->Name();
        const QString sql = dataSet->SQLText();
        const std::vector<TSqlProbeBind> binds = ProbeBindsOf(dataSet);
        delete dataSet;
        auto *table = new TMMemoryData(this);
        table->SetName(name);
        // Added before the probe, so a data set with empty SQL, no session or a failing query
        // still has its entry, with a table that stays closed.
        m_dataSets->Add(row, table);
        TDbSession *session = Session();
        if (sql.trimmed().isEmpty() || !session)
            continue;
        try {
            const std::vector<TSqlProbeColumn> columns =
                ProbeSqlColumns(session, AddRowIdToSQL(sql, session->Engine()), binds);
            for (const TSqlProbeColumn &column : columns) {
                TFieldDef def;
                def.Name = column.Name;
                // Types not listed fall through to a string of 4000, and the rest get size 0. A
                // date column, for example, becomes ftDateTime with size 0.
                def.DataType = column.Type == otInteger ? ftInteger
                               : column.Type == otFloat ? ftFloat
                               : column.Type == otDate  ? ftDateTime
                               : column.Type == otBLOB  ? ftBlob
                                                        : ftString;
                def.Size = def.DataType == ftString ? 4000 : 0;
                def.CreateField(table, table);
            }
            // The fields have to exist before opening, because they give the table its columns.
            table->Open();
        } catch (const std::exception &e) {
            // one data set's error is shown, and the others are still opened
            const auto *own = dynamic_cast<const Exception *>(&e);
            // The pointer form of dynamic_cast yields null for a foreign exception instead of
            // throwing, and its text is then taken from what().
            const QString text = own ? own->Message() : QString::fromLocal8Bit(e.what());
            // Both arguments go into one arg call, which replaces them in a single pass, so a "%2"
            // inside the error text stays as it is.
            Application()->ShowException(Exception(QStringLiteral("%1(Данные - %2)").arg(text, name)));
        }
    }
}

void TDesignReportFrame::ShowPreview(TCollectionItem *collectionItem)
{
    // The old control goes first, whatever is selected next. QPointer turns null on the delete, so
    // a folder or a null item leaves no preview and Preview() returns null.
    if (m_preview)
        delete m_preview.data();
    auto *item = qobject_cast<TReportTreeItem *>(collectionItem);
    if (!m_report || !item || item->Type() != rttTemplate)
        return;
    BuildPreviewDataSets();
    m_preview = SetupControl(new TfrxPreview(this), QStringLiteral("Preview"), this, alClient);
    // The report is given its control before it is told to show the template, and the data sets
    // are ready by then.
    m_report->SetPreviewControl(m_preview.data());
    m_report->ShowTemplate(m_dataSets, item->ID());
}

bool TDesignReportFrame::CanDrop(const TTreeNode *target, const TTreeNode *dragged) const
{
    auto *draggedItem = qobject_cast<TReportTreeItem *>(NodeItem(dragged));
    if (!draggedItem || (draggedItem->Type() != rttFolder && draggedItem->Type() != rttTemplate))
        return false;
    auto *targetItem = qobject_cast<TReportTreeItem *>(NodeItem(target));
    // A null target passes this test, so an item can be dropped outside any folder; a target that
    // exists must be a folder.
    if (target && (!targetItem || targetItem->Type() != rttFolder))
        return false;
    // Keeps the tree free of cycles: if folder A contains folder B, A can be dropped neither on
    // itself nor on B.
    return !IsSelfOrBelow(target, dragged);
}

void TDesignReportFrame::DesignerResized()
{
    // Both panels are null until Load has created them, so an earlier resize does nothing.
    if (m_treePanel && m_inspectorPanel)
        LimitHeight(m_inspectorPanel, m_treePanel);
}

} // namespace kv
