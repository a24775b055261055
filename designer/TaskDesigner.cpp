#include "designer/TaskDesigner.h"

#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/Label3D.h"
#include "components/SplitPanels.h"
#include "components/ToolBar.h"
#include "components/TreeViews.h"
#include "controls/TaskGrid.h"
#include "designer/CaptionTables.h"
#include "designer/ChangeCommentDialog.h"
#include "designer/DesignedTask.h"
#include "designer/DesignFrame.h"
#include "designer/DesignerEditors.h"
#include "designer/DesignerGroup.h"
#include "designer/OpenedGrids.h"
#include "designer/Palette.h"
#include "designer/SurfaceGridColumns.h"
#include "designer/TaskDesignerSurface.h"
#include "designer/TaskDesignerTree.h"
#include "foundation/Guards.h"
#include "foundation/OracleQuery.h"
#include "foundation/PkgUtl.h"
#include "foundation/Save.h"
#include "foundation/Serializer.h"
#include "foundation/TaskScripts.h"
#include "inspector/ClassInspector.h"
#include "platform/core/ErrorLog.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/db/DbSession.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/WindowLock.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskHost.h"

#include <QRegularExpression>
#include <QTimer>

namespace kv {

namespace {

void RunDesignerStatement(TDbSession *session, const QString &sql)
{
    TOQuery q(sql, session);
    q.GetQuery()->Execute();
}

// The object's text with the width and height its row stores (none where the row stores none).
QString WithStoredSize(QString text, const QString &stored)
{
    for (const QString &tag : {QStringLiteral("Width"), QStringLiteral("Height")}) {
        const QRegularExpression element(QStringLiteral("[ \\t]*<%1>[^<]*</%1>\\n?").arg(tag));
        const QRegularExpressionMatch kept = element.match(stored);
        const QRegularExpressionMatch shown = element.match(text);
        if (shown.hasMatch())
            text.replace(shown.capturedStart(), shown.capturedLength(), kept.hasMatch() ? kept.captured() : QString());
    }
    return text;
}

} // namespace

TTaskDesignerDialog::TTaskDesignerDialog(TComponent *owner, THost *host)
    : TDesignerDialog(owner), m_host(host ? host : HostOf(owner))
{
    Constraints()->SetMinHeight(400);
    Constraints()->SetMinWidth(600);
    SetName(QStringLiteral("TaskDesignerDialog"));
    SetCaption(QStringLiteral("Дизайнер задачи"));
    // the size a window opened for the first time takes; later its remembered placement
    SetClientWidth(1000);
    SetClientHeight(700);
    TaskID = QStringLiteral("0");
    Task = new TTask(this, dynamic_cast<TTaskHost *>(m_host));
    connect(Task, &TTask::Changed, this, [this](QObject *) { TaskChanged(); });
    Designed = std::make_unique<TDesignedTask>(Task);
    // before the task changes, the open editor writes back what it holds; a centre about to go checks it first
    Designed->WriteBack = [this](bool leaving) {
        TakeInspectorEdit();
        return !leaving || ValidateEditor();
    };
    connect(Designed.get(), &TDesignedTask::CentreLeft, this, [this] { EditorRootID = 0; });
    connect(Designed.get(), &TDesignedTask::SelectedChanged, this,
            [this](TTaskCollectionObject *row) { ShowObjectCaption(row); });

    auto action = [this](const char *name, const char *caption, const char *hint, int image, TNotifyEvent run) {
        return CreateAction(this, QLatin1String(name), QString::fromUtf8(caption), nullptr, std::move(run), image,
                            QString::fromUtf8(hint));
    };
    TreeSide = std::make_unique<TTaskDesignerTree>(*this);
    SurfaceSide = std::make_unique<TTaskDesignerSurface>(*this);
    UpdateXMLAction = action("UpdateXMLAction", "Обновить XML", "Обновить XML", 70, [this](QObject *) {
        TakeInspectorEdit();
        UpdateXML();
    });

    RegisterDesignerEditors();
    AddProperties(TaskDesignerCaptions());
}

TTaskDesignerDialog::~TTaskDesignerDialog()
{
    ObjectMap.clear();
    InspectedObject = nullptr;
    if (ClassInspector)
        ClassInspector->Load(nullptr);
    FreeLooseObjects();
}

TDbSession *TTaskDesignerDialog::Session() const { return m_host ? m_host->Session() : nullptr; }

TTaskDesignerGroup *TTaskDesignerDialog::Group() const { return qobject_cast<TTaskDesignerGroup *>(EditorFrame); }

TDesignFrame *TTaskDesignerDialog::Surface() const { return qobject_cast<TDesignFrame *>(EditorFrame); }

QString TTaskDesignerDialog::SettingsKey() const { return GetSaveKey(const_cast<TTaskDesignerDialog *>(this)); }

// ---- opening ---------------------------------------------------------------------------------------

bool TTaskDesignerDialog::OpenTask(const QString &id, bool isNew)
{
    bool saved = false;
    if (LoadTask(id, isNew))
        saved = ShowModal() == mrOk;
    return saved;
}

bool TTaskDesignerDialog::LoadTask(const QString &id, bool isNew)
{
    TDbSession *session = Session();
    if (!m_host || !session || !CanModifyUsers(*m_host)) {
        HostMessageBox(m_host, QStringLiteral("Нет права на изменение задач"), QStringLiteral("ВНИМАНИЕ!"),
                       TBoxIcon::Warning, TBoxButtons::Ok);
        return false;
    }
    TaskID = id;
    TOQuery q(QStringLiteral("select l.name, l.tag_id\nfrom kv.list l\nwhere l.id = :ID and l.ftype = 3"), session);
    q.DeclareAndSet(QStringLiteral("ID"), otInteger, StrToInt64(id.trimmed()));
    q.GetQuery()->Execute();
    if (q.GetQuery()->Eof()) {
        HostMessageBox(m_host, QStringLiteral("Задача [ID: %1] не найдена").arg(id), QStringLiteral("ВНИМАНИЕ!"),
                       TBoxIcon::Warning, TBoxButtons::Ok);
        return false;
    }
    Task->SetListID(TaskID);
    Task->SetTaskName(q.GetQuery()->FieldAsString(0));
    Task->SetTagID(int(q.GetQuery()->FieldAsInteger(1)));
    q.GetQuery()->Close();
    m_openedScript = StoredTaskScript(TaskID, session);
    Task->LoadFromText(LoadTaskScript(TaskID, session));
    SetCaption(QStringLiteral(" %1 - %2  [ID: %3] [TAG_ID: %4]")
                   .arg(Caption(), Task->TaskName(), TaskID)
                   .arg(Task->TagID()));

    BuildWindow();
    RegisterPaletteClasses();

    if (isNew) {
        TTaskCollectionObject *root = Task->Objects()->Add();
        root->SetID(1);
        root->SetFK_ID(0);
        root->SetType(obtRoot);
        root->SetCaption(QStringLiteral("Главная форма"));
        if (QObject *live = CreateTaskObject(nullptr, nullptr, root, TTaskEventSink(), Task)) {
            root->SetXML(ObjectToText(live, ClassPropertyList(obtRoot)));
            AddDataContainer(1);
            FreeLiveObject(live);
        }
    }
    FillTree();
    // the pane at first as wide as the tree's names and the inspector's longest row name of any kind of object
    // need (the same for every task), up to 45 % of the window: the surface beside it scrolls
    int names = 0;
    for (int type : ObjectTypeCodes()) {
        if (!IsDesignedType(type))
            continue;
        const QString cls = ObjectTypeInfo(type)->ClassName;
        for (QString name : ShownPropertyNames(type)) {
            ItemTranslate(ClassInspector, cls, name);
            names = std::max(names, ClassInspector->NameColumnWidth(name));
        }
    }
    const int wanted =
        std::max(TreeNamesWidth(TreeView), ClassInspector->WidthForNames(names)) + TreePanel->SizeBarWidth() + 6;
    if (wanted > TreePanel->Width())
        TreePanel->SetWidth(std::min(wanted, std::max(Width(), 600) * 45 / 100));
    int selected = 0;
    if (SaveKind() != stNone) {
        TSave save(this, SaveKind(), SettingsKey());
        selected = save.ReadInteger(QStringLiteral("SelectedObject_%1").arg(TaskID), 0);
    }
    SelectObject(selected);
    return true;
}

void TTaskDesignerDialog::BuildWindow()
{
    const TTaskDesignerTree &tree = *TreeSide;
    PaletteTab = SetupControl(new TPaletteTab(this), QStringLiteral("PaletteTab"), this, alTop);
    PaletteTab->SetHeight(60);

    ModifiedLabel = new TLabel(this);
    ModifiedLabel->SetName(QStringLiteral("ModifiedLabel"));
    ModifiedLabel->SetParent(PaletteTab);
    ModifiedLabel->SetAutoSize(false);
    ModifiedLabel->SetAlignment(taCenter);
    ModifiedLabel->SetLayout(tlCenter);
    ModifiedLabel->SetBounds(Width() - 160, 2, 150, 16);
    ModifiedLabel->SetTransparent(false);
    ModifiedLabel->SetCaption(QString());
    ModifiedLabel->SetShowHint(true);

    SearchMenu = new TPopupMenu(this);
    SearchMenu->SetName(QStringLiteral("SearchMenu"));
    SearchMenu->SetImages(GetImageList(16));
    for (TAction *a : {tree.SearchNameAction, tree.SearchIDAction, tree.SearchSQLAction})
        AddMenuItem(SearchMenu, a);

    LeftToolBar = CreateSideToolBar(this, QStringLiteral("LeftToolBar"), this, alLeft);
    // a button added later stands above the earlier ones: added from the bottom up
    for (TAction *a : {UpdateXMLAction, tree.LinkAction, tree.ImagesAction, tree.OptionsAction,
                       tree.LoadObjectFromFileAction, tree.SaveObjectToFileAction, tree.CopyObjectAction})
        LeftToolBar->AddToolButton(a, nullptr, tbsButton);
    TToolButton *search = LeftToolBar->AddToolButton(QStringLiteral("Поиск объекта по ..."), 120, SearchMenu, tbsDropDown);
    search->SetHint(QStringLiteral("Поиск объекта по ..."));
    for (TAction *a : {tree.DeleteAction, tree.DownMoveAction, tree.UpMoveAction})
        LeftToolBar->AddToolButton(a, nullptr, tbsButton);

    TreePanel = SetupControl(new TMNetScapePanel(this), QStringLiteral("TreePanel"), this, alLeft);
    PlaceAfterSiblings(this, TreePanel);
    TreePanel->SetWidth(300);
    InspectorPanel = SetupControl(new TMNetScapePanel(this), QStringLiteral("InspectorPanel"), TreePanel, alBottom);
    InspectorPanel->SetHeight(300);
    for (TMNetScapePanel *panel : {TreePanel, InspectorPanel}) {
        panel->SetHotSpotVisible(false);
        panel->SetRealTimeDrag(true);
        panel->SetSaveIni(true);
        panel->SetSaveKind(SaveKind());
        panel->Load(Width(), Height());
    }

    ClassInspector = SetupControl(new TClassInspector(this), QStringLiteral("ClassInspector"), InspectorPanel, alClient);
    ClassInspector->SetTask(Task); // its editors offer this window's objects, whatever other designer is open
    ClassInspector->OnModify = [this](QObject *sender) { InspectorModify(sender); };
    ClassInspector->Load();

    TreeView = SetupControl(new TBaseTreeView(this), QStringLiteral("TreeView"), TreePanel, alClient);
    TreeView->SetImages(GetImageList(16));
    TreeView->SetDragMode(dmAutomatic);
    TreeView->SetDragScroll(true);
    TreeView->OnChanging = [this](QObject *, TTreeNode *node, bool &allow) { TreeViewChanging(node, allow); };
    TreeView->OnChange = [this](QObject *, TTreeNode *node) { TreeViewChange(node); };
    TreeSide->WireTreeView();
    // the column's commands under the right button too, the searches in their own submenu
    TreePopupMenu = new TPopupMenu(this);
    TreePopupMenu->SetName(QStringLiteral("TreePopupMenu"));
    TreePopupMenu->SetImages(GetImageList(16));
    for (TAction *a : {tree.UpMoveAction, tree.DownMoveAction, tree.DeleteAction})
        AddMenuItem(TreePopupMenu, a);
    TMenuItem *searches = AddPopupMenuItem(TreePopupMenu, QStringLiteral("Поиск объекта по ..."), 0);
    searches->SetImageIndex(120);
    for (TAction *a : {tree.SearchNameAction, tree.SearchIDAction, tree.SearchSQLAction})
        AddSubMenuItem(searches, a);
    AddMenuItem(TreePopupMenu, nullptr);
    for (TAction *a : {tree.CopyObjectAction, tree.SaveObjectToFileAction, tree.LoadObjectFromFileAction})
        AddMenuItem(TreePopupMenu, a);
    AddMenuItem(TreePopupMenu, nullptr);
    for (TAction *a : {tree.OptionsAction, tree.ImagesAction, tree.LinkAction, UpdateXMLAction})
        AddMenuItem(TreePopupMenu, a);
    TreeView->SetPopupMenu(TreePopupMenu);

    StatusLine = SetupControl(new TStatusBar(this), QStringLiteral("StatusLine"), this, alBottom);
    StatusLine->SetSimplePanel(true);
    // a class chosen on the palette: what to do with it and where it may stand
    connect(DesignerManager(), &TDesignerManager::DroppingChanged, this, [this](int type) {
        if (type != 0)
            ShowStatus(QStringLiteral("%1. Щёлкните узел дерева объектов или место на форме, куда его поставить")
                           .arg(PlacementAdvice(type)));
        else
            ShowStatus(QString());
    });

    CenterPanel = SetupControl(new TPanel(this), QStringLiteral("CenterPanel"), this, alClient);
    CenterPanel->SetCaption(QString());
    CenterPanel->SetBevelOuter(bvNone);
    ObjectLabel = SetupControl(new TLabel3D(this), QStringLiteral("ObjectLabel"), CenterPanel, alTop);
    ObjectLabel->SetTransparent(false);
    ObjectLabel->Font()->SetStyle(TFontStyles(fsBold));
    ObjectLabel->Font()->SetColor(clNavy);
    ObjectLabel->SetCaption(QString());
    ObjectLabel->SetHeight(20);
}

void TTaskDesignerDialog::ShowStatus(const QString &text)
{
    if (StatusLine)
        StatusLine->SetSimpleText(text);
}

void TTaskDesignerDialog::AddDataContainer(int parentId) { Designed->AddDataContainer(parentId); }

// ---- the object tree --------------------------------------------------------------------------------

TTaskCollectionObject *TTaskDesignerDialog::NodeRow(const TTreeNode *node)
{
    return node ? static_cast<TTaskCollectionObject *>(node->Data()) : nullptr;
}

int TTaskDesignerDialog::ObjectImageIndex(int type)
{
    const TObjectTypeInfo *info = ObjectTypeInfo(type);
    return info ? info->ImageIndex : -1;
}

bool TTaskDesignerDialog::IsDesignedType(int type)
{
    // asked for every object of a task: the palette lists each type that names a page, so the type says it
    const TObjectTypeInfo *info = ObjectTypeInfo(type);
    return info && info->ClassBuilt && (type == obtRoot || !info->PalettePage.isEmpty());
}

QString TTaskDesignerDialog::ObjectPropertyList(int type) { return IsDesignedType(type) ? ClassPropertyList(type) : QString(); }

void TTaskDesignerDialog::FillTreeLevel(TTreeView *tree, TTreeNode *parentNode, int parentId)
{
    const TObjectTreeIndex &index = Task->Objects()->Tree();
    const QList<TTaskCollectionObject *> rows = parentId == 0 ? index.Top : index.Children.value(parentId);
    for (TTaskCollectionObject *row : rows) {
        TTreeNode *node = tree->AddChild(parentNode, row->Caption(), row);
        const int image = ObjectImageIndex(row->TypeCode());
        node->SetImageIndex(image);
        node->SetSelectedIndex(image);
        FillTreeLevel(tree, node, row->ID());
    }
}

void TTaskDesignerDialog::FillTree()
{
    TBusy quiet(TreeEventsEnabled, false);
    TreeView->ClearNodes();
    FillTreeLevel(TreeView, nullptr, 0);
    if (Task->Objects()->Count() == 0 && EditorFrame) {
        TMFrame *old = EditorFrame;
        EditorFrame = nullptr;
        ObjectMap.clear();
        InspectedObject = nullptr;
        ClassInspector->Load(nullptr);
        Free(old);
        EditorRootID = 0;
    }
}

bool TTaskDesignerDialog::SelectObject(int objectId)
{
    if (objectId != 0)
        for (TTreeNode *n = TreeView->GetFirstNode(); n; n = n->GetNext())
            if (TTaskCollectionObject *row = NodeRow(n); row && row->ID() == objectId) {
                TreeView->SetSelected(n);
                return true;
            }
    TreeView->SetSelected(TreeView->GetFirstNode());
    return false;
}

void TTaskDesignerDialog::SaveSelectedObject(int objectId)
{
    Designed->Select(objectId);
    if (SaveKind() == stNone)
        return;
    TSave save(this, SaveKind(), SettingsKey());
    save.WriteInteger(QStringLiteral("SelectedObject_%1").arg(TaskID), objectId);
}

void TTaskDesignerDialog::TreeViewChanging(TTreeNode *, bool &allowChange)
{
    if (!TreeEventsEnabled)
        return;
    TakeInspectorEdit();
    if (EditorRootID != 0)
        allowChange = ValidateEditor();
}

void TTaskDesignerDialog::TreeViewChange(TTreeNode *node)
{
    if (!TreeView->GetFirstNode() || !TreeEventsEnabled)
        return;
    TakeInspectorEdit();
    TWait wait;
    TBusy quiet(TreeEventsEnabled, false);
    InspectedObject = nullptr;
    TTaskCollectionObject *row = NodeRow(node);
    if (!row)
        return;
    SaveSelectedObject(row->ID());
    TTaskCollectionObjects *rows = Task->Objects();
    TTaskCollectionObject *editorRoot = rows->FindAncestorOfType(row->ID(), ObjectTypesWith(&TObjectTypeInfo::GroupRoot));
    if (!editorRoot)
        editorRoot = rows->FindTopObject(row->ID());
    if (!editorRoot)
        editorRoot = row;
    if (editorRoot->ID() != EditorRootID) {
        EditorRootID = editorRoot->ID();
        BuildCentre(editorRoot);
    }
    ShowObjectCaption(row);
    TreeSide->ShowPlacementOf(row);
    InspectRow(row, editorRoot);
}

void TTaskDesignerDialog::FreeLooseObjects()
{
    std::vector<QObject *> loose;
    loose.swap(m_looseObjects);
    for (QObject *o : loose)
        FreeLiveObject(o);
}

void TTaskDesignerDialog::BuildCentre(TTaskCollectionObject *editorRoot)
{
    ObjectMap.clear();
    InspectedObject = nullptr;
    ClassInspector->Load(nullptr);
    DesignRoot = nullptr;
    FreeLooseObjects();
    if (EditorFrame) {
        TMFrame *old = EditorFrame;
        EditorFrame = nullptr;
        Free(old);
    }
    const int type = editorRoot->TypeCode();
    if (ObjectTypeHas(type, &TObjectTypeInfo::GroupRoot)) {
        auto *group = new TTaskDesignerGroup(this);
        group->Task = Task;
        SetupControl(group, QStringLiteral("TaskGroup"), CenterPanel, alClient);
        group->OnModified = [this](TTaskDesignerGroup *sender, bool refresh) { GroupModified(sender, refresh); };
        FillTreeLevel(group->TreeObject, nullptr, editorRoot->ID());
        group->TreeObject->FullExpand();
        // a click in the group's centre with a palette class chosen places it in the group, or under the
        // group's node clicked
        auto place = [this, group](TMouseButton button, int x, int y) {
            if (button != mbLeft || DesignerManager()->DroppingType() == 0)
                return;
            const TTaskCollectionObject *row = NodeRow(x < 0 ? nullptr : group->TreeObject->GetNodeAt(x, y));
            const int id = row ? row->ID() : EditorRootID;
            QTimer::singleShot(0, this, [this, id] { TreeSide->PlaceChosenObject(TreeSide->NodeOfID(id)); });
        };
        group->TreeObject->OnMouseUp = [place](QObject *, TMouseButton b, TShiftState, int x, int y) { place(b, x, y); };
        group->OnMouseUp = [place](QObject *, TMouseButton b, TShiftState, int, int) { place(b, -1, -1); };
        EditorFrame = group;
        return;
    }
    SurfaceSide->BuildDesignSurface(editorRoot);
}

void TTaskDesignerDialog::InspectRow(TTaskCollectionObject *row, TTaskCollectionObject *editorRoot)
{
    const bool groupRoot = ObjectTypeHas(editorRoot->TypeCode(), &TObjectTypeInfo::GroupRoot);
    if (TTaskDesignerGroup *group = Group(); group && groupRoot) {
        const QString shown = IsDesignedType(row->TypeCode()) ? ObjectPropertyList(row->TypeCode()) : QStringLiteral("Caption");
        ObjectMap.clear();
        InspectedObject = group->ShowObject(row);
        // mapped with the text it was loaded with: leaving it unedited writes nothing back
        if (InspectedObject)
            SurfaceSide->MapObject(InspectedObject, row);
        ClassInspector->Load(InspectedObject, shown, QString());
        return;
    }
    if (TDesignFrame *surface = Surface()) {
        // the surface's own object of the row; a row it built none for leaves the inspector empty
        QObject *shown = nullptr;
        for (const auto &[object, mapped] : ObjectMap)
            if (mapped == row) {
                shown = object;
                break;
            }
        InspectedObject = shown;
        ClassInspector->Load(shown, shown ? ObjectPropertyList(row->TypeCode()) : QString(), QString());
        surface->Designer->SelectComponent(shown ? SurfaceSide->GetTaskObject(shown) : nullptr);
        return;
    }
    // the row's object made off-screen, for the inspector alone
    QObject *live = nullptr;
    for (const auto &[object, mapped] : ObjectMap)
        if (mapped == row) {
            live = object;
            break;
        }
    if (!live) {
        live = CreateTaskObject(this, nullptr, row, TTaskEventSink(), Task);
        if (live) {
            m_looseObjects.push_back(live);
            SurfaceSide->MapObject(live, row);
        }
    }
    InspectedObject = live;
    ClassInspector->Load(live, ObjectPropertyList(row->TypeCode()), QString());
}

// ---- changes -----------------------------------------------------------------------------------------

void TTaskDesignerDialog::TaskChanged() { ShowModified(); }

void TTaskDesignerDialog::ShowModified()
{
    if (!ModifiedLabel)
        return;
    if (!Modified) {
        Modified = true;
        ModifiedLabel->SetColor(clRed);
        ModifiedLabel->Font()->SetColor(clYellow);
    }
    ModifiedLabel->SetCaption(QStringLiteral("Внесены изменения (%1)").arg(Task->GetChangeCount()));
    ModifiedLabel->SetHint(Task->GetChangesText());
}

bool TTaskDesignerDialog::ValidateEditor()
{
    if (TTaskDesignerGroup *group = Group()) {
        if (!group->Check())
            return false;
        StoreEditedXML();
    }
    return true;
}

void TTaskDesignerDialog::StoreObjectXML(QObject *object, TTaskCollectionObject *row)
{
    if (!object || !row || IsTaskPlaceholder(object))
        return;
    if (!IsDesignedType(row->TypeCode()))
        return;
    QString text = TaskObjectToText(object, row->TypeCode());
    if (row->TypeCode() == obtRoot) {
        // the root fills the surface as it fills the task's page when it runs: its size here is the window's,
        // and a drag of a pane's bar is no change of the task
        text = WithStoredSize(text, row->XML());
        if (text == row->XML())
            return;
        if (const QString *built = SurfaceSide->BuiltText(object); built && WithStoredSize(*built, row->XML()) == text)
            return;
    }
    if (SurfaceSide->UnchangedOnSurface(object, text))
        return;
    row->SetXML(text);
}

void TTaskDesignerDialog::StoreEditedXML()
{
    if (TTaskDesignerGroup *group = Group()) {
        if (!group->Object)
            return;
        if (auto it = ObjectMap.find(group->Object); it != ObjectMap.end())
            StoreObjectXML(it->first, it->second);
        return;
    }
    if (InspectedObject)
        if (auto it = ObjectMap.find(InspectedObject); it != ObjectMap.end())
            StoreObjectXML(it->first, it->second);
    UpdateXML();
}

void TTaskDesignerDialog::UpdateXML()
{
    for (const auto &[object, row] : ObjectMap)
        if (row->TypeCode() != obtRoot)
            StoreObjectXML(object, row);
}

void TTaskDesignerDialog::ShowObjectCaption(const TTaskCollectionObject *row)
{
    if (!row || !ObjectLabel)
        return;
    QString text = row->Caption();
    const QString cls = row->GetClassName();
    if (text != cls)
        text = QStringLiteral("%1  (%2)").arg(text, cls);
    ObjectLabel->SetCaption(QStringLiteral("%1   [ID: %2]").arg(text).arg(row->ID()));
}

void TTaskDesignerDialog::GroupModified(TTaskDesignerGroup *, bool refreshInspector)
{
    StoreEditedXML();
    if (refreshInspector)
        ClassInspector->Refresh();
}

void TTaskDesignerDialog::InspectorModify(QObject *)
{
    StoreEditedXML();
    // a grid bound to another data set, or listing other fields, shows its columns anew
    if (Surface())
        if (auto *grid = qobject_cast<TTaskDBGrid *>(InspectedObject))
            ShowBoundColumns(grid, Task);
}

bool TTaskDesignerDialog::TakeInspectorEdit() { return !ClassInspector || ClassInspector->CommitEdit(); }

// ---- closing and saving --------------------------------------------------------------------------------

void TTaskDesignerDialog::Resizing(TWindowState state)
{
    if (ModifiedLabel)
        ModifiedLabel->SetLeft(Width() - ModifiedLabel->Width() - 10);
    if (TreePanel && TreePanel->Width() >= Width() - 50)
        TreePanel->SetWidth(Width() - 50);
    if (TreePanel && InspectorPanel && InspectorPanel->Height() >= TreePanel->Height() - 20)
        InspectorPanel->SetHeight(TreePanel->Height() - 20);
    if (TTaskDesignerGroup *group = Group())
        group->DesignerResized();
    TDesignerDialog::Resizing(state);
}

QString TTaskDesignerDialog::TaskText() const { return Task->SaveToText(true); }

bool TTaskDesignerDialog::CloseQuery()
{
    // a value left typed in the inspector counts as a change, for the save and for the question alike; a
    // refused one keeps the window open for the save, the user having been told why
    if (!TakeInspectorEdit() && ModalResult() == mrOk)
        return false;
    if (ModalResult() != mrOk) {
        if (!Modified)
            return TDesignerDialog::CloseQuery();
        // the designer has written nothing yet: the caller's own work is the caller's to settle
        if (HostMessageBox(m_host, QStringLiteral("Закрыть окно без сохранения изменений ?"), QStringLiteral("ВНИМАНИЕ!"),
                           TBoxIcon::Question, TBoxButtons::OkCancel, mrCancel) != mrOk)
            return false;
        return TDesignerDialog::CloseQuery();
    }
    if (!ValidateEditor())
        return false;
    // a save without a change writes no version
    if (!Modified)
        return TDesignerDialog::CloseQuery();
    if (!AskSaveWithUnopenedGrids(m_host, Task))
        return false;
    QString comment = Task->GetChangesText();
    bool keepPrevious = false;
    {
        auto *dialog = new TCommentDialog(this);
        const bool ok = dialog->Execute(QStringLiteral("%1  [ID: %2] [TAG_ID: %3]").arg(Task->TaskName(), TaskID).arg(Task->TagID()),
                                        comment);
        keepPrevious = dialog->KeepPreviousVersion();
        Free(dialog);
        if (!ok)
            return false;
    }
    try {
        SaveTask(comment, keepPrevious);
    } catch (const EAbort &) {
        return false;
    } catch (const std::exception &e) {
        HostMessageBox(m_host, QStringLiteral("Задача не сохранена: %1").arg(QString::fromUtf8(e.what())),
                       QStringLiteral("ВНИМАНИЕ!"), TBoxIcon::Error, TBoxButtons::Ok);
        return false;
    }
    return TDesignerDialog::CloseQuery();
}

void TTaskDesignerDialog::RefuseLostUpdate(const TTextSaver &saver)
{
    HostMessageBox(m_host,
                   QStringLiteral("Задачу <%1> уже сохранил другой дизайнер: %2, %3.\nИзменения не сохранены: закройте окно "
                                  "без сохранения и откройте задачу снова.")
                       .arg(Task->TaskName(), saver.Who.isEmpty() ? QStringLiteral("неизвестный пользователь") : saver.Who,
                            saver.When.isEmpty() ? QStringLiteral("время неизвестно") : saver.When),
                   QStringLiteral("ВНИМАНИЕ!"), TBoxIcon::Warning, TBoxButtons::Ok);
    throw EAbort();
}

void TTaskDesignerDialog::SaveTask(const QString &comment, bool keepPrevious)
{
    TDbSession *session = Session();
    if (!m_host || !session || !CanModifyUsers(*m_host))
        throw EDbError(1031, QStringLiteral("Нет права на изменение задач"));
    // the stamp is the task's only until the save succeeds
    TTaskOptions *options = Task->Options();
    const int version = options->Version();
    const QString host = options->Host(), dbUser = options->DBUser(), osUser = options->OSUser(),
                  dateTime = options->DateTime(), ip = options->IP(), appVersion = options->APPVersion(),
                  oldComment = options->Comment();
    const bool wasOpen = session->InTransaction();
    if (!wasOpen)
        session->StartTransaction();
    bool marked = false;
    try {
        RunDesignerStatement(session, QStringLiteral("savepoint kv_designer"));
        marked = true;
        options->UpdateStamp(comment, session);
        QByteArray saved;
        try {
            saved = SaveTaskScriptChecked(TaskID, TaskText(), m_openedScript, keepPrevious, session,
                                          QStringLiteral("Задачу <%1>").arg(Task->TaskName()));
        } catch (const ETextSavedMeanwhile &e) {
            RefuseLostUpdate(e.Saver);
        }
        RunDesignerStatement(session, QStringLiteral("release savepoint kv_designer"));
        session->Commit();
        m_openedScript = saved;
    } catch (...) {
        options->SetVersion(version);
        options->SetHost(host);
        options->SetDBUser(dbUser);
        options->SetOSUser(osUser);
        options->SetDateTime(dateTime);
        options->SetIP(ip);
        options->SetAPPVersion(appVersion);
        options->SetComment(oldComment);
        try {
            if (session->InTransaction()) {
                if (!wasOpen)
                    session->Rollback();
                else if (marked) {
                    RunDesignerStatement(session, QStringLiteral("rollback to savepoint kv_designer"));
                    RunDesignerStatement(session, QStringLiteral("release savepoint kv_designer"));
                }
            }
        } catch (...) {
            LogCurrentException("designer: undoing a failed save");
        }
        throw;
    }
}

} // namespace kv
