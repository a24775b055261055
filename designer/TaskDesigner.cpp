#include "designer/TaskDesigner.h"

#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/Label3D.h"
#include "components/SmallPieces.h"
#include "components/SplitPanels.h"
#include "components/ToolBar.h"
#include "components/TreeViews.h"
#include "controls/TaskGrid.h"
#include "designer/CaptionTables.h"
#include "designer/ChangeCommentDialog.h"
#include "designer/DesignedTask.h"
#include "designer/DesignerCentre.h"
#include "designer/DesignFrame.h"
#include "designer/DesignerEditors.h"
#include "designer/DesignerGroup.h"
#include "designer/OpenedGrids.h"
#include "designer/Palette.h"
#include "designer/SavedMeanwhileDialog.h"
#include "designer/StatusButtonsDialog.h"
#include "designer/SurfaceGridColumns.h"
#include "designer/TaskDesignerSurface.h"
#include "designer/TaskDesignerTree.h"
#include "foundation/Guards.h"
#include "foundation/OracleQuery.h"
#include "foundation/PkgUtl.h"
#include "foundation/Save.h"
#include "foundation/Serializer.h"
#include "foundation/TaskScripts.h"
#include "foundation/TaskTree.h"
#include "inspector/ClassInspector.h"
#include "platform/core/ErrorLog.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/db/DbErrors.h"
#include "platform/db/DbSession.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/WindowLock.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"
#include "taskmodel/TaskHost.h"

#include <QDate>
#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

namespace kv {

namespace {

void RunDesignerStatement(TDbSession *session, const QString &sql)
{
    TOQuery q(sql, session);
    q.GetQuery()->Execute();
}

// Whether the designer shows and writes objects of the type: the centre's owner says.
bool IsDesignedType(int type) { return TDesignerCentre::IsDesignedType(type); }

// The least the window is opened at, on any screen: the centre's editors (a data set's fields beside their inspector,
// a script's binds) stand whole beside the tree.
const QSize kLeastSize(1000, 700);

} // namespace

TTaskDesignerDialog::TTaskDesignerDialog(TComponent *owner, THost *host)
    : TDesignerDialog(owner), m_host(host ? host : HostOf(owner))
{
    Constraints()->SetMinHeight(400);
    Constraints()->SetMinWidth(600);
    SetName(QStringLiteral("TaskDesignerDialog"));
    SetCaption(QStringLiteral("Дизайнер задачи"));
    // the size a window opened for the first time takes: most of a large screen, so that the centre's editors
    // (a data set's fields beside their inspector, a script's binds) stand whole beside the tree; later its
    // remembered placement
    QSize opening = kLeastSize;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        opening = opening.expandedTo(screen->availableGeometry().size() * 85 / 100);
    SetClientWidth(opening.width());
    SetClientHeight(opening.height());
    m_taskID = QStringLiteral("0");
    m_task = new TTask(this, dynamic_cast<TTaskHost *>(m_host));
    connect(m_task, &TTask::Changed, this, [this](QObject *) { TaskChanged(); });
    // the tree follows the rows; a removed row's node goes at once, while the row is still whole
    TTaskCollectionObjects *rows = m_task->Objects();
    connect(rows, &TTaskCollectionObjects::RowAdded, this, [this] { RowsChanged(); });
    connect(rows, &TTaskCollectionObjects::RowMoved, this, [this] { RowsChanged(); });
    connect(rows, &TTaskCollectionObjects::RowRemoved, this, [this](TTaskCollectionObject *row) {
        if (m_treeView)
            for (TTreeNode *n = m_treeView->GetFirstNode(); n; n = n->GetNext())
                if (NodeRow(n) == row) {
                    WithoutTreeEvents([n] { delete n; });
                    break;
                }
        RowsChanged();
    });
    m_designed = std::make_unique<TDesignedTask>(m_task);
    // before the task changes, the open editor writes back what it holds; a centre about to go checks it first
    m_designed->WriteBack = [this](bool leaving) {
        TakeInspectorEdit();
        return !leaving || ValidateEditor();
    };
    // a status bar's buttons are chosen before it stands; their action rows go under its new ID
    m_designed->Prepare = [this](int type, int id) {
        if (type != obtStatusBar)
            return true;
        auto *buttons = new TStatusBarButtonDialog(this);
        struct TFreeButtonsDialog {
            TStatusBarButtonDialog *d;
            ~TFreeButtonsDialog() { Free(d); }
        } freeButtons{buttons};
        buttons->OnCancelled = [] { DesignerManager()->Reset(); };
        return buttons->Execute(m_task, id);
    };
    connect(m_designed.get(), &TDesignedTask::CentreLeft, this, [this] { m_centre.Leave(); });
    connect(m_designed.get(), &TDesignedTask::SelectionChanged, this, [this](int id) { FollowSelection(id); });
    connect(m_designed.get(), &TDesignedTask::Refused, this, [this](const QString &why) { ShowStatus(why); });
    connect(m_designed.get(), &TDesignedTask::SelectedChanged, this,
            [this](TTaskCollectionObject *row) { ShowObjectCaption(row); });

    auto action = [this](const char *name, const char *caption, const char *hint, int image, TNotifyEvent run) {
        return CreateAction(this, QLatin1String(name), QString::fromUtf8(caption), nullptr, std::move(run), image,
                            QString::fromUtf8(hint));
    };
    m_treeSide = std::make_unique<TTaskDesignerTree>(*this, *m_designed, m_centre);
    m_surfaceSide = std::make_unique<TTaskDesignerSurface>(*this, *m_designed, m_centre);
    m_updateXMLAction = action("UpdateXMLAction", "Обновить XML", "Обновить XML", 70, [this](QObject *) {
        if (TakeTypedText())
            UpdateXML();
    });

    RegisterDesignerEditors();
    AddProperties(TaskDesignerCaptions());
}

TTaskDesignerDialog::~TTaskDesignerDialog()
{
    // the task's rows go with the window's children: the tree, gone first, follows them no longer
    m_task->Objects()->disconnect(this);
    // the objects made off-screen go with the centre's owner, shown by the inspector no longer
    if (m_classInspector)
        m_classInspector->Load(nullptr);
}

TDbSession *TTaskDesignerDialog::Session() const { return m_host ? m_host->Session() : nullptr; }

TTaskDesignerGroup *TTaskDesignerDialog::Group() const { return m_centre.Group(); }

TDesignFrame *TTaskDesignerDialog::Surface() const { return m_centre.Surface(); }

QObject *TTaskDesignerDialog::InspectedObject() const { return m_classInspector ? m_classInspector->Inspected() : nullptr; }

bool TTaskDesignerDialog::AskNewObjectName(int type, QString &name)
{
    const TObjectTypeInfo *info = ObjectTypeInfo(type);
    auto *d = new TCreateDialog(this, QStringLiteral("Наименование объекта"), QStringLiteral("CreateNameObject"));
    struct TFreeNameDialog {
        TCreateDialog *d;
        ~TFreeNameDialog() { Free(d); }
    } freeDialog{d};
    d->Label->SetCaption(QStringLiteral("Наименование:"));
    d->UpperFirst = false;
    d->Edit->SetText(info ? info->PaletteCaption : QString());
    if (!d->Execute(false))
        return false;
    name = d->Edit->Text();
    return true;
}

int TTaskDesignerDialog::PlaceChosenObject(int pointedId) { return m_treeSide->PlaceChosenObject(pointedId); }

void TTaskDesignerDialog::WithoutTreeEvents(const std::function<void()> &fn)
{
    const bool was = m_treeEventsEnabled;
    m_treeEventsEnabled = false;
    struct TRestore {
        bool &flag;
        bool value;
        ~TRestore() { flag = value; }
    } restore{m_treeEventsEnabled, was};
    fn();
}

void TTaskDesignerDialog::Load()
{
    TDesignerDialog::Load();
    if (ClientWidth() < kLeastSize.width())
        SetClientWidth(kLeastSize.width());
    if (ClientHeight() < kLeastSize.height())
        SetClientHeight(kLeastSize.height());
}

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
    m_taskID = id;
    TOQuery q(QStringLiteral("select l.name, l.tag_id\nfrom kv.list l\nwhere l.id = :ID and l.ftype = 3"), session);
    q.DeclareAndSet(QStringLiteral("ID"), otInteger, StrToInt64(id.trimmed()));
    q.GetQuery()->Execute();
    if (q.GetQuery()->Eof()) {
        HostMessageBox(m_host, QStringLiteral("Задача [ID: %1] не найдена").arg(id), QStringLiteral("ВНИМАНИЕ!"),
                       TBoxIcon::Warning, TBoxButtons::Ok);
        return false;
    }
    m_task->SetListID(m_taskID);
    m_task->SetTaskName(q.GetQuery()->FieldAsString(0));
    m_task->SetTagID(int(q.GetQuery()->FieldAsInteger(1)));
    q.GetQuery()->Close();
    // read once: the text shown is the one the save's check compares with
    m_openedScript = StoredTaskScript(m_taskID, session);
    m_task->LoadFromText(TaskScriptOf(m_openedScript, m_taskID, session));
    SetCaption(QStringLiteral(" %1 - %2  [ID: %3] [TAG_ID: %4]")
                   .arg(Caption(), m_task->TaskName(), m_taskID)
                   .arg(m_task->TagID()));

    BuildWindow();
    RegisterPaletteClasses();

    if (isNew) {
        TTaskCollectionObject *root = m_task->Objects()->Add();
        root->SetID(1);
        root->SetFK_ID(0);
        root->SetType(obtRoot);
        root->SetCaption(QStringLiteral("Главная форма"));
        if (QObject *live = CreateTaskObject(nullptr, nullptr, root, TTaskEventSink(), m_task)) {
            root->SetXML(TDesignerCentre::ObjectText(live, obtRoot));
            AddDataContainer(1);
            FreeLiveObject(live);
        }
    }
    FillTree();
    // the pane at first as wide as the tree's names and the inspector's longest row name of any kind of object
    // need (the same for every task), up to 45 % of the window while the centre keeps 740 for its editors, 30 %
    // of a small window: the surface beside it scrolls, the inspector's longer names wrap
    // (measured once an inspector font: the kinds and their rows do not change while the program runs)
    static QHash<QFont, int> namesOfFont;
    auto known = namesOfFont.constFind(m_classInspector->font());
    if (known == namesOfFont.cend()) {
        int widest = 0;
        for (int type : ObjectTypeCodes()) {
            if (!IsDesignedType(type))
                continue;
            const QString cls = ObjectTypeInfo(type)->ClassName;
            for (QString name : ShownPropertyNames(type)) {
                ItemTranslate(m_classInspector, cls, name);
                widest = std::max(widest, m_classInspector->NameColumnWidth(name));
            }
        }
        known = namesOfFont.insert(m_classInspector->font(), widest);
    }
    const int names = *known;
    const int wanted =
        std::max(TreeNamesWidth(m_treeView), m_classInspector->WidthForNames(names)) + m_treePanel->SizeBarWidth() + 6;
    if (wanted > m_treePanel->Width())
        m_treePanel->SetWidth(std::min(wanted, TreePaneWidest(Width())));
    int selected = 0;
    if (SaveKind() != stNone) {
        TSave save(this, SaveKind(), SettingsKey());
        selected = save.ReadInteger(QStringLiteral("SelectedObject_%1").arg(m_taskID), 0);
    }
    SelectObject(selected);
    return true;
}

void TTaskDesignerDialog::BuildWindow()
{
    const TTaskDesignerTree &tree = *m_treeSide;
    m_paletteTab = SetupControl(new TPaletteTab(this), QStringLiteral("PaletteTab"), this, alTop);
    m_paletteTab->SetHeight(60);

    m_modifiedLabel = new TLabel(this);
    m_modifiedLabel->SetName(QStringLiteral("ModifiedLabel"));
    m_modifiedLabel->SetParent(m_paletteTab);
    m_modifiedLabel->SetAutoSize(false);
    m_modifiedLabel->SetAlignment(taCenter);
    m_modifiedLabel->SetLayout(tlCenter);
    m_modifiedLabel->SetBounds(Width() - 160, 2, 150, 16);
    m_modifiedLabel->SetTransparent(false);
    m_modifiedLabel->SetCaption(QString());
    m_modifiedLabel->SetShowHint(true);

    m_searchMenu = new TPopupMenu(this);
    m_searchMenu->SetName(QStringLiteral("SearchMenu"));
    m_searchMenu->SetImages(GetImageList(16));
    for (TAction *a : {tree.SearchNameAction, tree.SearchIDAction, tree.SearchSQLAction})
        AddMenuItem(m_searchMenu, a);

    m_leftToolBar = CreateSideToolBar(this, QStringLiteral("LeftToolBar"), this, alLeft);
    // a button added later stands above the earlier ones: added from the bottom up
    for (TAction *a : {m_updateXMLAction, tree.LinkAction, tree.ImagesAction, tree.OptionsAction,
                       tree.LoadObjectFromFileAction, tree.SaveObjectToFileAction, tree.CopyObjectAction})
        m_leftToolBar->AddToolButton(a, nullptr, tbsButton);
    TToolButton *search = m_leftToolBar->AddToolButton(QStringLiteral("Поиск объекта по ..."), 120, m_searchMenu, tbsDropDown);
    search->SetHint(QStringLiteral("Поиск объекта по ..."));
    for (TAction *a : {tree.DeleteAction, tree.DownMoveAction, tree.UpMoveAction})
        m_leftToolBar->AddToolButton(a, nullptr, tbsButton);

    m_treePanel = SetupControl(new TMNetScapePanel(this), QStringLiteral("TreePanel"), this, alLeft);
    PlaceAfterSiblings(this, m_treePanel);
    m_treePanel->SetWidth(300);
    m_inspectorPanel = SetupControl(new TMNetScapePanel(this), QStringLiteral("InspectorPanel"), m_treePanel, alBottom);
    m_inspectorPanel->SetHeight(300);
    for (TMNetScapePanel *panel : {m_treePanel, m_inspectorPanel}) {
        panel->SetHotSpotVisible(false);
        panel->SetRealTimeDrag(true);
        panel->SetSaveIni(true);
        panel->SetSaveKind(SaveKind());
        panel->Load(Width(), Height());
    }

    m_classInspector = SetupControl(new TClassInspector(this), QStringLiteral("ClassInspector"), m_inspectorPanel, alClient);
    m_classInspector->SetTask(m_task); // its editors offer this window's objects, whatever other designer is open
    m_classInspector->OnModify = [this](QObject *sender) { InspectorModify(sender); };
    m_classInspector->Load();

    m_treeView = SetupControl(new TBaseTreeView(this), QStringLiteral("TreeView"), m_treePanel, alClient);
    m_treeView->SetImages(GetImageList(16));
    m_treeView->SetDragMode(dmAutomatic);
    m_treeView->SetDragScroll(true);
    m_treeView->OnChanging = [this](QObject *, TTreeNode *node, bool &allow) { TreeViewChanging(node, allow); };
    m_treeView->OnChange = [this](QObject *, TTreeNode *node) { TreeViewChange(node); };
    m_treeSide->WireTreeView(m_treeView);
    // the column's commands under the right button too, the searches in their own submenu
    m_treePopupMenu = new TPopupMenu(this);
    m_treePopupMenu->SetName(QStringLiteral("TreePopupMenu"));
    m_treePopupMenu->SetImages(GetImageList(16));
    for (TAction *a : {tree.UpMoveAction, tree.DownMoveAction, tree.DeleteAction})
        AddMenuItem(m_treePopupMenu, a);
    TMenuItem *searches = AddPopupMenuItem(m_treePopupMenu, QStringLiteral("Поиск объекта по ..."), 0);
    searches->SetImageIndex(120);
    for (TAction *a : {tree.SearchNameAction, tree.SearchIDAction, tree.SearchSQLAction})
        AddSubMenuItem(searches, a);
    AddMenuItem(m_treePopupMenu, nullptr);
    for (TAction *a : {tree.CopyObjectAction, tree.SaveObjectToFileAction, tree.LoadObjectFromFileAction})
        AddMenuItem(m_treePopupMenu, a);
    AddMenuItem(m_treePopupMenu, nullptr);
    for (TAction *a : {tree.OptionsAction, tree.ImagesAction, tree.LinkAction, m_updateXMLAction})
        AddMenuItem(m_treePopupMenu, a);
    m_treeView->SetPopupMenu(m_treePopupMenu);

    m_statusLine = SetupControl(new TStatusBar(this), QStringLiteral("StatusLine"), this, alBottom);
    m_statusLine->SetSimplePanel(true);
    // a class chosen on the palette: what to do with it and where it may stand
    connect(DesignerManager(), &TDesignerManager::DroppingChanged, this, [this](int type) {
        if (type != 0)
            ShowStatus(QStringLiteral("%1. Щёлкните узел дерева объектов или место на форме, куда его поставить")
                           .arg(PlacementAdvice(type)));
        else
            ShowStatus(QString());
    });

    m_centerPanel = SetupControl(new TPanel(this), QStringLiteral("CenterPanel"), this, alClient);
    m_centerPanel->SetCaption(QString());
    m_centerPanel->SetBevelOuter(bvNone);
    m_centre.SetPanel(m_centerPanel);
    m_objectLabel = SetupControl(new TLabel3D(this), QStringLiteral("ObjectLabel"), m_centerPanel, alTop);
    m_objectLabel->SetTransparent(false);
    m_objectLabel->Font()->SetStyle(TFontStyles(fsBold));
    m_objectLabel->Font()->SetColor(clNavy);
    m_objectLabel->SetCaption(QString());
    m_objectLabel->SetHeight(20);
}

void TTaskDesignerDialog::ShowStatus(const QString &text)
{
    if (m_statusLine)
        m_statusLine->SetSimpleText(text);
}

void TTaskDesignerDialog::AddDataContainer(int parentId) { m_designed->AddDataContainer(parentId); }

// ---- the object tree --------------------------------------------------------------------------------

void TTaskDesignerDialog::RowsChanged()
{
    m_treeStale = true;
    if (m_refillPosted)
        return;
    m_refillPosted = true;
    QTimer::singleShot(0, this, [this] {
        m_refillPosted = false;
        if (!m_treeStale || !m_treeView)
            return;
        // a change no selection followed: the tree shows the rows and keeps the selected object
        const int selected = m_designed->SelectedID();
        FillTree();
        WithoutTreeEvents([&] {
            for (TTreeNode *n = m_treeView->GetFirstNode(); n; n = n->GetNext())
                if (TTaskCollectionObject *row = NodeRow(n); row && row->ID() == selected) {
                    m_treeView->SetSelected(n);
                    break;
                }
        });
    });
}

void TTaskDesignerDialog::FillTree()
{
    m_treeStale = false;
    // the events stay as the caller had them: a fill inside a quiet selection leaves it quiet
    WithoutTreeEvents([this] {
        m_treeView->ClearNodes();
        TTaskDesignerTree::FillLevel(*m_task->Objects(), m_treeView, nullptr, 0);
        if (m_task->Objects()->Count() == 0 && m_centre.Editor()) {
            m_classInspector->Load(nullptr);
            m_centre.Clear();
            m_centre.Leave();
        }
    });
}

bool TTaskDesignerDialog::SelectObject(int objectId)
{
    if (m_treeStale)
        FillTree();
    const bool found = objectId != 0 && m_task->Objects()->FindByID(objectId);
    int id = objectId;
    if (!found) {
        const TTaskCollectionObject *first = NodeRow(m_treeView->GetFirstNode());
        id = first ? first->ID() : 0;
    }
    // leaving a group editor checks it first, as a click on another node does
    if (m_treeEventsEnabled && id != m_designed->SelectedID()) {
        TakeInspectorEdit();
        if (m_centre.EditorRootID() != 0 && !ValidateEditor())
            return false;
    }
    m_designed->Select(id);
    return found;
}

void TTaskDesignerDialog::FollowSelection(int id)
{
    if (!m_treeView)
        return;
    TWait wait;
    TBusy quiet(m_treeEventsEnabled, false);
    if (m_treeStale)
        FillTree();
    TTaskCollectionObject *row = id ? m_task->Objects()->FindByID(id) : nullptr;
    if (!row)
        return;
    for (TTreeNode *n = m_treeView->GetFirstNode(); n; n = n->GetNext())
        if (NodeRow(n) == row) {
            if (m_treeView->Selected() != n)
                m_treeView->SetSelected(n);
            break;
        }
    if (SaveKind() != stNone) {
        TSave save(this, SaveKind(), SettingsKey());
        save.WriteInteger(QStringLiteral("SelectedObject_%1").arg(m_taskID), id);
    }
    TTaskCollectionObjects *rows = m_task->Objects();
    TTaskCollectionObject *editorRoot = rows->FindAncestorOfType(row->ID(), ObjectTypesWith(&TObjectTypeInfo::GroupRoot));
    if (!editorRoot)
        editorRoot = rows->FindTopObject(row->ID());
    if (!editorRoot)
        editorRoot = row;
    if (editorRoot->ID() != m_centre.EditorRootID()) {
        m_centre.StandFor(editorRoot->ID());
        BuildCentre(editorRoot);
    }
    ShowObjectCaption(row);
    m_treeSide->ShowPlacementOf(row);
    InspectRow(row, editorRoot);
}

void TTaskDesignerDialog::TreeViewChanging(TTreeNode *, bool &allowChange)
{
    if (!m_treeEventsEnabled)
        return;
    TakeInspectorEdit();
    if (m_centre.EditorRootID() != 0)
        allowChange = ValidateEditor();
}

void TTaskDesignerDialog::TreeViewChange(TTreeNode *node)
{
    if (!m_treeView->GetFirstNode() || !m_treeEventsEnabled)
        return;
    // the tree reports the user's choice; the owner selects, and the tree follows it with the rest
    if (TTaskCollectionObject *row = NodeRow(node))
        m_designed->Select(row->ID());
}

void TTaskDesignerDialog::BuildCentre(TTaskCollectionObject *editorRoot)
{
    m_classInspector->Load(nullptr);
    m_centre.Clear();
    const int type = editorRoot->TypeCode();
    if (ObjectTypeHas(type, &TObjectTypeInfo::GroupRoot)) {
        auto *group = new TTaskDesignerGroup(this);
        group->Task = m_task;
        SetupControl(group, QStringLiteral("TaskGroup"), m_centerPanel, alClient);
        group->OnModified = [this](TTaskDesignerGroup *sender, bool refresh) { GroupModified(sender, refresh); };
        TTaskDesignerTree::FillLevel(*m_task->Objects(), group->TreeObject, nullptr, editorRoot->ID());
        group->TreeObject->FullExpand();
        // a click in the group's centre with a palette class chosen places it in the group, or under the
        // group's node clicked
        auto place = [this, group](TMouseButton button, int x, int y) {
            if (button != mbLeft || DesignerManager()->DroppingType() == 0)
                return;
            const TTaskCollectionObject *row = NodeRow(x < 0 ? nullptr : group->TreeObject->GetNodeAt(x, y));
            const int id = row ? row->ID() : m_centre.EditorRootID();
            QTimer::singleShot(0, this, [this, id] { m_treeSide->PlaceChosenObject(id); });
        };
        group->TreeObject->OnMouseUp = [place](QObject *, TMouseButton b, TShiftState, int x, int y) { place(b, x, y); };
        group->OnMouseUp = [place](QObject *, TMouseButton b, TShiftState, int, int) { place(b, -1, -1); };
        m_centre.EditorBuilt(group);
        return;
    }
    m_surfaceSide->BuildDesignSurface(editorRoot);
}

void TTaskDesignerDialog::InspectRow(TTaskCollectionObject *row, TTaskCollectionObject *editorRoot)
{
    const bool groupRoot = ObjectTypeHas(editorRoot->TypeCode(), &TObjectTypeInfo::GroupRoot);
    if (TTaskDesignerGroup *group = Group(); group && groupRoot) {
        const QString shown =
            IsDesignedType(row->TypeCode()) ? TDesignerCentre::ObjectPropertyList(row->TypeCode()) : QStringLiteral("Caption");
        m_centre.ForgetObjects();
        QObject *inspected = group->ShowObject(row);
        // mapped with the text it was loaded with: leaving it unedited writes nothing back
        if (inspected)
            m_centre.Map(inspected, row);
        m_classInspector->Load(inspected, shown, QString());
        return;
    }
    if (TDesignFrame *surface = Surface()) {
        // the surface's own selection already standing for the row (a click, a box drawn round several): the
        // inspector shows that selection as it stands
        std::vector<TListObjects> selection;
        if (m_surfaceSide->SelectionStandsFor(row, selection)) {
            m_classInspector->Load(selection);
            return;
        }
        // the surface's own object of the row; a row it built none for leaves the inspector empty
        QObject *shown = m_centre.ObjectOf(row);
        m_centre.KeepTextsOf(shown);
        m_classInspector->Load(shown, shown ? TDesignerCentre::ObjectPropertyList(row->TypeCode()) : QString(), QString());
        surface->Designer->SelectComponent(shown ? m_surfaceSide->GetTaskObject(shown) : nullptr);
        return;
    }
    // the row's object made off-screen, for the inspector alone
    QObject *live = m_centre.ObjectOf(row);
    if (!live) {
        live = CreateTaskObject(this, nullptr, row, TTaskEventSink(), m_task);
        if (live)
            m_centre.MapLoose(live, row);
    }
    m_classInspector->Load(live, TDesignerCentre::ObjectPropertyList(row->TypeCode()), QString());
}

// ---- changes -----------------------------------------------------------------------------------------

void TTaskDesignerDialog::TaskChanged() { ShowModified(); }

void TTaskDesignerDialog::ShowModified()
{
    if (!m_modifiedLabel)
        return;
    if (!Modified) {
        Modified = true;
        m_modifiedLabel->SetColor(clRed);
        m_modifiedLabel->Font()->SetColor(clYellow);
    }
    m_modifiedLabel->SetCaption(QStringLiteral("Внесены изменения (%1)").arg(m_task->GetChangeCount()));
    m_modifiedLabel->SetHint(m_task->GetChangesText());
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

void TTaskDesignerDialog::StoreEditedXML()
{
    if (TTaskDesignerGroup *group = Group()) {
        if (!group->Object)
            return;
        if (TTaskCollectionObject *row = m_centre.RowOf(group->Object))
            m_centre.Store(group->Object, row);
        return;
    }
    if (QObject *inspected = InspectedObject())
        if (TTaskCollectionObject *row = m_centre.RowOf(inspected))
            m_centre.Store(inspected, row);
    // the inspector edits the surface's selection: those objects, and what stands inside them
    if (Surface())
        m_surfaceSide->StoreSelected();
}

void TTaskDesignerDialog::UpdateXML()
{
    // an object of the surface no gesture reached keeps its row's text (its place may differ from it only as
    // the surface laid it out)
    const bool surface = Surface() != nullptr;
    for (const auto &[object, row] : m_centre.Objects())
        if (row->TypeCode() != obtRoot && (!surface || m_centre.BuiltText(object)))
            m_centre.Store(object, row);
}

void TTaskDesignerDialog::ShowObjectCaption(const TTaskCollectionObject *row)
{
    if (!row || !m_objectLabel)
        return;
    QString text = row->Caption();
    QString cls = row->GetClassName();
    // a row whose editor has not written its text yet is still of its type's class
    if (row->XML().isEmpty())
        if (const TObjectTypeInfo *info = ObjectTypeInfo(row->TypeCode()); info && !info->ClassName.isEmpty())
            cls = QStringLiteral("%1_%2").arg(info->ClassName).arg(row->ID());
    if (text != cls)
        text = QStringLiteral("%1  (%2)").arg(text, cls);
    m_objectLabel->SetCaption(QStringLiteral("%1   [ID: %2]").arg(text).arg(row->ID()));
}

void TTaskDesignerDialog::GroupModified(TTaskDesignerGroup *, bool refreshInspector)
{
    StoreEditedXML();
    if (refreshInspector)
        m_classInspector->Refresh();
}

void TTaskDesignerDialog::InspectorModify(QObject *)
{
    StoreEditedXML();
    // a grid bound to another data set, or listing other fields, shows its columns anew
    if (Surface())
        if (auto *grid = qobject_cast<TTaskDBGrid *>(InspectedObject()))
            ShowBoundColumns(grid, m_task);
}

bool TTaskDesignerDialog::TakeInspectorEdit() { return !m_classInspector || m_classInspector->CommitEdit(); }

bool TTaskDesignerDialog::TakeTypedText() { return TakeInspectorEdit() && ValidateEditor(); }

// ---- closing and saving --------------------------------------------------------------------------------

int TTaskDesignerDialog::TreePaneWidest(int windowWidth)
{
    const int width = std::max(windowWidth, 600);
    return std::max(width * 3 / 10, std::min(width * 45 / 100, width - 740));
}

void TTaskDesignerDialog::Resizing(TWindowState state)
{
    if (m_modifiedLabel)
        m_modifiedLabel->SetLeft(Width() - m_modifiedLabel->Width() - 10);
    // a narrower window takes its room from the tree's pane first, down to what that pane opens with there, so
    // the centre's editors stay whole
    if (m_treePanel && Width() < m_laidWidth && m_treePanel->Width() > TreePaneWidest(Width()))
        m_treePanel->SetWidth(TreePaneWidest(Width()));
    m_laidWidth = Width();
    if (m_treePanel && m_treePanel->Width() >= Width() - 50)
        m_treePanel->SetWidth(Width() - 50);
    if (m_treePanel && m_inspectorPanel && m_inspectorPanel->Height() >= m_treePanel->Height() - 20)
        m_inspectorPanel->SetHeight(m_treePanel->Height() - 20);
    if (TTaskDesignerGroup *group = Group())
        group->DesignerResized();
    TDesignerDialog::Resizing(state);
}

QString TTaskDesignerDialog::TaskText() const { return m_task->SaveToText(true); }

bool TTaskDesignerDialog::CloseQuery()
{
    // a value left typed in the inspector counts as a change, for the save and for the question alike; a
    // refused one keeps the window open for the save, the user having been told why
    if (!TakeInspectorEdit() && ModalResult() == mrOk)
        return false;
    if (ModalResult() != mrOk) {
        // text typed into the centre's editor (a query) and not yet written back is a change as well
        if (!Modified && !(Group() && Group()->HoldsTypedText()))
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
    if (!AskSaveWithUnopenedGrids(m_host, m_task))
        return false;
    QString comment = m_task->GetChangesText();
    bool keepPrevious = false;
    {
        auto *dialog = new TCommentDialog(this);
        const bool ok = dialog->Execute(QStringLiteral("%1  [ID: %2] [TAG_ID: %3]").arg(m_task->TaskName(), m_taskID).arg(m_task->TagID()),
                                        comment, m_typedComment);
        keepPrevious = dialog->KeepPreviousVersion();
        // kept until a save goes through: a refused one offers it again
        if (ok)
            m_typedComment = dialog->Memo->Text();
        Free(dialog);
        if (!ok)
            return false;
    }
    m_refusal.clear();
    try {
        SaveTask(comment, keepPrevious);
        m_typedComment.clear();
    } catch (const EAbort &) {
        // another designer saved first: what this window holds is offered a place of its own
        if (m_refusal.isEmpty() || !KeepRefusedWork(comment))
            return false;
        m_typedComment.clear();
        return TDesignerDialog::CloseQuery();
    } catch (const std::exception &e) {
        TellSaveFailed(e);
        return false;
    }
    return TDesignerDialog::CloseQuery();
}

void TTaskDesignerDialog::TellSaveFailed(const std::exception &e)
{
    // a busy database or a refused row in the user's words, not the engine's
    QString details;
    HostMessageBox(m_host, QStringLiteral("Задача не сохранена: %1").arg(ErrorText(e, details)), QStringLiteral("ВНИМАНИЕ!"),
                   TBoxIcon::Error, TBoxButtons::Ok);
}

void TTaskDesignerDialog::RefuseLostUpdate(const TTextSaver &saver)
{
    // said once the save is undone (KeepRefusedWork), with what can still be done with the work
    m_refusal = QStringLiteral("Задачу <%1> уже сохранил другой дизайнер: %2, %3.\nПоверх его версии изменения этого окна "
                               "не записываются.")
                    .arg(m_task->TaskName(), saver.Who.isEmpty() ? QStringLiteral("неизвестный пользователь") : saver.Who,
                         saver.When.isEmpty() ? QStringLiteral("время неизвестно") : saver.When);
    throw EAbort();
}

bool TTaskDesignerDialog::KeepRefusedWork(const QString &comment)
{
    for (;;) {
        TSavedMeanwhileDialog offer(this);
        if (!offer.Execute(m_refusal))
            return false;
        if (offer.Choice() == TSavedMeanwhileDialog::ObjectFile) {
            // the window stays: the file is loaded into the saved task afterwards, or the user closes
            m_treeSide->SaveObjectToFile();
            return false;
        }
        try {
            if (SaveAsNewTask(comment))
                return true;
        } catch (const EAbort &) {
            return false;
        } catch (const std::exception &e) {
            TellSaveFailed(e);
            return false;
        }
    }
}

bool TTaskDesignerDialog::SaveAsNewTask(const QString &comment)
{
    TDbSession *session = Session();
    if (!m_host || !session || !CanModifyUsers(*m_host))
        throw EDbError(1031, QStringLiteral("Нет права на изменение задач"));
    // a task's name, as the navigator's "Создать" names one: the first letter upper-cased as it is typed
    TCreateDialog name(this, QStringLiteral("Сохранить как новую задачу"), QStringLiteral("CrtTaskDialog"));
    name.Edit->SetText(QStringLiteral("%1 (%2)").arg(m_task->TaskName(), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))));
    if (!name.Execute(false))
        return false;
    const QString oldName = m_task->TaskName(), oldID = m_taskID;
    try {
        SaveUnderSavepoint([&](TDbSession *in) {
            // beside the task: under its parent, numbered in its domain
            m_task->Options()->UpdateStamp(comment, in);
            const QString id = InsertTaskBeside(oldID, name.Edit->Text(), TaskText(), in, m_host->DesignMode());
            m_taskID = id;
            m_task->SetListID(id);
            m_task->SetTaskName(name.Edit->Text());
        });
    } catch (...) {
        m_taskID = oldID;
        m_task->SetListID(oldID);
        m_task->SetTaskName(oldName);
        throw;
    }
    m_openedScript = StoredTaskScript(m_taskID, session);
    TTaskTreeChanges::Announce(session);
    return true;
}

void TTaskDesignerDialog::SaveUnderSavepoint(const std::function<void(TDbSession *)> &write)
{
    TDbSession *session = Session();
    if (!m_host || !session || !CanModifyUsers(*m_host))
        throw EDbError(1031, QStringLiteral("Нет права на изменение задач"));
    // the stamp is the task's only until the save succeeds
    TTaskOptions *options = m_task->Options();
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
        write(session);
        RunDesignerStatement(session, QStringLiteral("release savepoint kv_designer"));
        session->Commit();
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

void TTaskDesignerDialog::SaveTask(const QString &comment, bool keepPrevious)
{
    QByteArray saved;
    SaveUnderSavepoint([&](TDbSession *session) {
        m_task->Options()->UpdateStamp(comment, session);
        try {
            saved = SaveTaskScriptChecked(m_taskID, TaskText(), m_openedScript, keepPrevious, session,
                                          QStringLiteral("Задачу <%1>").arg(m_task->TaskName()));
        } catch (const ETextSavedMeanwhile &e) {
            RefuseLostUpdate(e.Saver);
        }
    });
    m_openedScript = saved;
}

} // namespace kv
