#include "analytics/TaskAnalytic.h"

#include "analytics/AnalyticFrame.h"
#include "analytics/AnalyticModel.h"
#include "analytics/AnalyticValues.h"
#include "analytics/SelectDialogs.h"
#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/SplitPanels.h"
#include "components/ToolBar.h"
#include "components/TreeRowActions.h"
#include "components/TreeViews.h"
#include "controls/MessageDialog.h"
#include "foundation/Guards.h"
#include "foundation/Save.h"
#include "foundation/Serializer.h"
#include "foundation/SqlHelpers.h"
#include "platform/db/DbQuery.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WindowLock.h"
#include "platform/core/ClassRegistry.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/TaskDataSet.h"

#include <QSet>
#include <memory>

namespace kv {

namespace {

constexpr int FolderImage = 19;

int NodeKey(const TTreeNode *node) { return node ? int(reinterpret_cast<quintptr>(node->Data())) : 0; }

int EntryImage(int type)
{
    switch (type) {
    case atFolder: return FolderImage;
    case atGrouping: return 132;
    case atDynamic: return 131;
    case atState: return 134;
    default: return -1;
    }
}

const QString RunningText = QStringLiteral("Нельзя удалить задачу т.к. выполняется запрос");

} // namespace

TTaskAnalytic::TTaskAnalytic(TComponent *owner)
    : TMFrame(owner), m_items(new TAnalyticItems(this)), m_events(new TTaskEvents(this)),
      m_defaults(new TTaskAnalyticDefaultOptions(this)), m_saveKind(DefaultSaveType())
{
    m_deleteAction = CreateDeleteAction(
        this, QStringLiteral("DeleteAction"), QStringLiteral("Удалить"), [this](QObject *) { DeleteCurrent(); },
        [this](QObject *) {
            const TAnalyticList *e = CurrentEntry();
            const TTreeNode *node = m_treeView ? m_treeView->Selected() : nullptr;
            m_deleteAction->SetEnabled(e && e->Type != atFolder && (!e->Fixed || (node && node->HasChildren())));
        });
    m_allDeleteAction = CreateAction(
        this, QStringLiteral("AllDeleteAction"), QStringLiteral("Удалить все"),
        [this](QObject *) { m_allDeleteAction->SetEnabled(HasOpenedEntries()); }, [this](QObject *) { DeleteAll(); },
        -1, QStringLiteral("Удалить все"));
    m_allDeleteAction->SetEnabled(false);

    auto *placeholder = SetupControl(new TPanel(this), QStringLiteral("ThisPanel"), this, alClient);
    placeholder->SetBevelInner(bvLowered);
    placeholder->SetCaption(QStringLiteral("Аналитика"));
    m_placeholder = placeholder;

    m_treePanel = SetupControl(new TMNetScapePanel(this), QStringLiteral("TreePanel"), this, alLeft);
    m_treePanel->Constraints()->SetMinWidth(48);
    m_treePanel->SetHotSpotVisible(false);

    m_deleteMenu = new TPopupMenu(this);
    AddMenuItem(m_deleteMenu, m_allDeleteAction);
    m_toolBar = SetupControl(new TMToolBar(this), QStringLiteral("ToolBar"), m_treePanel, alTop);
    m_toolBar->SetImages(GetImageList(16));
    m_toolBar->AddToolButton(m_deleteAction, m_deleteMenu, tbsDropDown);
    m_toolBar->AddToolButton(nullptr, nullptr, tbsSeparator);

    m_treeView = SetupControl(new TBaseTreeView(this), QStringLiteral("TreeView"), m_treePanel, alClient);
    m_treeView->SetReadOnly(true);
    m_treeView->SetImages(GetImageList(16));
    m_treeView->OnChange = [this](QObject *, TTreeNode *node) { TreeChanged(node); };
}

TTaskAnalytic::~TTaskAnalytic() = default;

void TTaskAnalytic::BeforeDestruction()
{
    // the tree empties itself while it goes: nothing may react to that any more
    m_tearingDown = true;
    if (m_treeView)
        m_treeView->OnChange = nullptr;
    for (auto &[key, entry] : m_entries)
        if (entry.Frame) {
            entry.Frame->OnSelectionChanged = nullptr;
            entry.Frame->OnPanelResize = nullptr;
        }
    TMFrame::BeforeDestruction();
}

void TTaskAnalytic::SetOID(int oid)
{
    m_oid = oid;
    m_items->SetOID(oid);
    m_events->SetOID(oid);
}

// ---- preparation ----

QString TTaskAnalytic::ParamSection(const TAnalyticParam *param) const
{
    return QStringLiteral("%1\\%2").arg(m_saveKey, param->Name());
}

TAnalyticParam *TTaskAnalytic::CreateParam(TAnalyticItem *item)
{
    TBaseAnalytic *analytic = item->Analytic();
    auto *param = new TAnalyticParam(this);
    param->SetName(QStringLiteral("Param_%1").arg(item->ID()));
    TSave save(this, m_saveKind, ParamSection(param));
    if (TGroupingAnalytic *g = item->AsGrouping()) {
        param->SetDiagramType(TDiagramType(save.ReadWithin(QStringLiteral("DiagramType"), g->DefaultDiagram(), dtHistogram, dtCumulative)));
        param->SetSeriesType(TSeriesType(save.ReadWithin(QStringLiteral("SeriesType"), g->DefaultSeries(), stLines, stCandle)));
        param->SetGroupingField(save.ReadString(QStringLiteral("GroupingField"), QString()));
    } else if (TDynamicAnalytic *d = item->AsDynamic()) {
        param->SetDiagramType(TDiagramType(save.ReadWithin(QStringLiteral("DiagramType"), d->DefaultDiagram(), dtHistogram, dtCumulative)));
    }
    QStringList defaults;
    for (int i = 0; i < analytic->Fields()->Count(); ++i)
        if (analytic->Fields()->GetItem(i)->Default())
            defaults << QStringLiteral("FIELD_%1").arg(i + 1);
    param->SetCheckFields(save.ReadString(QStringLiteral("CheckFields"), defaults.join(u',')));
    param->SetAllValue(save.ReadBool(QStringLiteral("AllValue"), false));
    param->SetXValue(save.ReadBool(QStringLiteral("XValue"), false));
    param->SetMDI(save.ReadBool(QStringLiteral("MDI"), false));
    // -1 hides the legend; 0..3 put it left, right, at the top or at the bottom
    param->SetChartLegendAlign(save.ReadWithin(QStringLiteral("ChartLegendAlign"), 2, -1, 3));
    param->SetChartMarks(save.ReadBool(QStringLiteral("ChartMarks"), analytic->ChartOptions()->Marks()->Visible()));
    const QString options = save.ReadString(QStringLiteral("OptionsFields"), QString());
    if (!options.isEmpty())
        ObjectFromText(param->Options(), options);
    else
        param->Options()->Fields()->CopyFrom(item->DefaultOptions()->Fields());
    param->OnChange = [this, param](QObject *) { ParamChange(param); };
    return param;
}

void TTaskAnalytic::Prepare(TTaskDataSet *dataSet)
{
    if (m_placeholder)
        Free(m_placeholder.data());
    m_saveKey = GetSaveKey(this);
    m_treePanel->SetSaveIni(true);
    m_treePanel->SetSaveKind(m_saveKind);
    ApplySizes();
    m_sizesPending = !isVisible();
    m_dataSet = dataSet;
    if (!dataSet)
        return;
    m_baseSQL = dataSet->SQLText();

    int key = 1;
    bool params = false;
    for (int i = 0; i < m_items->Count(); ++i) {
        TAnalyticItem *item = m_items->GetItem(i);
        TBaseAnalytic *analytic = item->Analytic();
        if (TGroupingAnalytic *g = item->AsGrouping())
            g->BindFields(dataSet);
        // an item without an analytic of its kind (atNone) takes no part
        const bool folder = item->Type() == atFolder;
        if (!folder && (!analytic || !analytic->Enabled() ||
                        (analytic->Condition()->Count() > 0 && !analytic->Condition()->Evaluate(0))))
            continue;
        TAnalyticList entry = NewEntry(item->ID(), item->FK_ID(), item, item, folder ? nullptr : CreateParam(item), true);
        params = params || !folder;
        m_entries[key++] = entry;
    }
    PruneFolders();
    if (!params)
        return;
    TBusy noRun(m_runNewView, false);
    const int selected = TSave(this, m_saveKind, m_saveKey).ReadInteger(QStringLiteral("AnalyticID"), 0);
    BuildTree();
    SelectEntryID(selected);
}

TTaskAnalytic::TAnalyticList TTaskAnalytic::NewEntry(int id, int parentId, const TAnalyticItem *shown,
                                                     TAnalyticItem *item, TAnalyticParam *param, bool fixed) const
{
    TAnalyticList entry;
    entry.ID = id;
    entry.ParentID = parentId;
    entry.Caption = shown->Caption();
    entry.Type = shown->Type();
    entry.Item = item;
    entry.DataSet = m_dataSet;
    entry.Param = param;
    entry.LocateField = m_fieldLocate;
    entry.Fixed = fixed;
    return entry;
}

void TTaskAnalytic::PruneFolders()
{
    // whether an analytic entry lies below the ID at any depth (a parent chain looping back stops)
    std::function<bool(int, QSet<int> &)> holds = [&](int id, QSet<int> &seen) {
        if (seen.contains(id))
            return false;
        seen.insert(id);
        for (const auto &[key, entry] : m_entries)
            if (entry.ParentID == id && entry.ID != id &&
                (entry.Type != atFolder || holds(entry.ID, seen)))
                return true;
        return false;
    };
    QList<int> empty;
    for (const auto &[key, entry] : m_entries) {
        QSet<int> seen;
        if (entry.Type == atFolder && !holds(entry.ID, seen))
            empty << key;
    }
    for (int key : empty)
        m_entries.erase(key);
}

// ---- the tree ----

void TTaskAnalytic::BuildTree()
{
    m_treeView->ClearNodes();
    QSet<int> added;
    std::function<void(int, TTreeNode *)> add = [&](int parentId, TTreeNode *parent) {
        for (const auto &[key, entry] : m_entries) {
            if (entry.ParentID != parentId || added.contains(key))
                continue;
            added.insert(key);
            void *data = reinterpret_cast<void *>(quintptr(key));
            TTreeNode *node = parent ? m_treeView->AddChild(parent, entry.Caption, data)
                                     : m_treeView->Add(nullptr, entry.Caption, data);
            node->SetImageIndex(EntryImage(entry.Type));
            node->SetSelectedIndex(EntryImage(entry.Type));
            add(entry.ID, node);
        }
    };
    add(0, nullptr);
    m_treeView->FullExpand();
    m_treePanel->WidenToTree(m_treeView);
}

TTreeNode *TTaskAnalytic::NodeOfKey(int key) const
{
    for (TTreeNode *node = m_treeView->GetFirstNode(); node; node = node->GetNext())
        if (NodeKey(node) == key)
            return node;
    return nullptr;
}

int TTaskAnalytic::KeyOfID(int id) const
{
    for (const auto &[key, entry] : m_entries)
        if (entry.ID == id)
            return key;
    return 0;
}

void TTaskAnalytic::SelectEntryID(int id)
{
    TTreeNode *node = NodeOfKey(KeyOfID(id));
    if (!node)
        node = m_treeView->GetFirstNode();
    if (!node)
        return;
    if (m_treeView->Selected() == node)
        TreeChanged(node);
    else
        m_treeView->SetSelected(node);
}

const TTaskAnalytic::TAnalyticList *TTaskAnalytic::CurrentEntry() const
{
    auto it = m_entries.find(m_currentKey);
    return it == m_entries.end() ? nullptr : &it->second;
}

const TTaskAnalytic::TAnalyticList *TTaskAnalytic::EntryByID(int id) const
{
    auto it = m_entries.find(KeyOfID(id));
    return it == m_entries.end() ? nullptr : &it->second;
}

TTaskDataSet *TTaskAnalytic::BoundDataSet() const { return m_dataSet.data(); }

TTaskAnalyticFrame *TTaskAnalytic::CurrentFrame() const
{
    const TAnalyticList *entry = CurrentEntry();
    return entry ? entry->Frame.data() : nullptr;
}

void TTaskAnalytic::TreeChanged(TTreeNode *node)
{
    if (m_tearingDown || !node || m_treeView->NodeCount() == 0)
        return;
    m_currentKey = NodeKey(node);
    if (!m_treeChange || m_currentKey == 0)
        return;
    QPointer<TTaskAnalyticFrame> created;
    {
        TLockWindowUpdate lock(Widget());
        auto it = m_entries.find(m_currentKey);
        if (it == m_entries.end())
            return;
        TAnalyticList &entry = it->second;
        TSave(this, m_saveKind, m_saveKey).WriteInteger(QStringLiteral("AnalyticID"), entry.ID);
        for (auto &[key, other] : m_entries)
            if (key != m_currentKey)
                ShowFrame(other, false);
        if (entry.Type == atFolder) {
            if (m_dataSet)
                m_dataSet->Close();
        } else if (entry.Frame) {
            ShowFrame(entry, true);
        } else {
            entry.Frame = CreateFrame(m_currentKey, entry.Type, nullptr, entry.Param, entry.Item, entry.Item);
            created = entry.Frame;
        }
    }
    if (created && m_runNewView)
        created->ExecuteQuery();
}

void TTaskAnalytic::ShowFrame(TAnalyticList &entry, bool show)
{
    TTaskAnalyticFrame *frame = entry.Frame;
    if (!frame)
        return;
    if (!show && frame->Visible()) {
        entry.LocateValue = QVariant();
        if (m_dataSet && m_dataSet->Active() && !entry.LocateField.isEmpty())
            if (TField *field = m_dataSet->FindField(entry.LocateField))
                entry.LocateValue = field->Value();
    } else if (show && !frame->Visible()) {
        frame->BuildSelectionFilter();
        if (m_dataSet && m_dataSet->Active() && !entry.LocateField.isEmpty() && entry.LocateValue.isValid())
            LocateValue(m_dataSet, entry.LocateField, entry.LocateValue);
    }
    frame->SetVisible(show);
    // results filled while the frame was out of sight get their room once it shows
    if (show)
        frame->FitResultPanels();
}

TTaskAnalyticFrame *TTaskAnalytic::CreateFrame(int key, int kind, TAnalyticValues *values, TAnalyticParam *param,
                                               TAnalyticItem *item, TAnalyticItem *baseItem)
{
    auto *frame = SetupControl(new TTaskAnalyticFrame(this), QStringLiteral("AnalyticFrame_%1").arg(key), this,
                               alClient);
    QPointer<TTaskAnalytic> self(this);
    frame->OnSelectionChanged = [self](TTaskAnalyticFrame *) {
        if (self && self->m_dataSet && self->OnOpenDataSet)
            self->OnOpenDataSet(self->m_dataSet);
    };
    frame->OnQuery = [self](TDbQuery *query) {
        if (!self)
            return;
        if (self->OnBindDataSet)
            self->OnBindDataSet(self);
        if (query && self->m_dataSet) {
            // the analytic reads the rows where the data set reads them, with its variables
            if (TDbSession *session = self->m_dataSet->Session())
                query->SetSession(session);
            self->m_dataSet->CopyVariablesTo(query);
        }
    };
    frame->OnDefaultDate = [self](TTaskAnalyticFrame *, TAnalyticDate *source, QString &date) {
        if (self && source && self->OnGetSQLValue)
            self->OnGetSQLValue(self, source->DefaultSQLText(), date);
    };
    frame->OnFindItem = [self](TTaskAnalyticFrame *, int id, TAnalyticItem *&item) {
        if (!self)
            return;
        if (TAnalyticItem *found = self->m_items->FindByID(id))
            item = found;
    };
    frame->OnSubAnalytic = [self](TTaskAnalyticFrame *f, int id) {
        if (self)
            self->OpenSubAnalytic(f, id);
    };
    frame->OnExecute = [self](TTaskAnalyticFrame *) {
        if (self)
            self->ExecuteCurrent();
    };
    frame->OnSaveDefaultOptions = [self](TTaskAnalyticFrame *f, int oid, bool flag) {
        if (self)
            self->SaveFrameDefaults(f, oid, flag);
    };
    frame->OnRestoreDefaultOptions = [self](TTaskAnalyticFrame *f) {
        if (self)
            self->RestoreFrameDefaults(f);
    };
    frame->OnParamChanged = [self](TAnalyticParam *p) {
        if (self)
            self->ParamChanged(p);
    };
    frame->FEventSink = m_sink;
    frame->FObjectID = m_oid;
    frame->BuildControls(TAnalyticType(kind), baseItem, m_baseSQL, values, param, item);
    {
        TBusy still(m_resize, false);
        if (frame->RightPanel)
            frame->RightPanel->SetWidth(m_rightPanelWidth);
        if (frame->GroupingGridPanel)
            frame->GroupingGridPanel->SetHeight(m_gridPanelHeight);
    }
    frame->OnPanelResize = [self](TTaskAnalyticFrame *f) {
        if (self)
            self->PanelResized(f);
    };
    return frame;
}

// ---- commands ----

void TTaskAnalytic::CallFunction(const QString &function, bool &cancel)
{
    if (function == QLatin1String("Execute") && !ExecuteCurrent())
        cancel = true;
}

bool TTaskAnalytic::ExecuteCurrent()
{
    if (m_baseSQL.trimmed().isEmpty()) {
        ShowTaskMessage(this, m_oid, QStringLiteral("У датасета [ID = %1] отсутствует SQL запрос ").arg(m_dataSetId),
                        msgError, QString());
        return false;
    }
    QPointer<TTaskAnalyticFrame> frame = CurrentFrame();
    if (!frame)
        return true;
    if (FireTaskEvent(this, m_events, etBeforeExecute, m_sink))
        return false;
    frame->ExecuteQuery();
    FireTaskEvent(this, m_events, etAfterExecute, m_sink);
    return true;
}

QString TTaskAnalytic::GetSelectionSQL() const
{
    const TTaskAnalyticFrame *frame = CurrentFrame();
    return frame ? frame->FSelectionSQL : QString();
}

void TTaskAnalytic::OpenSubAnalytic(TTaskAnalyticFrame *frame, int itemId)
{
    TAnalyticItem *item = m_items->FindByID(itemId);
    if (!item || !item->Analytic())
        return;
    TAnalyticParam *param = nullptr;
    for (const auto &[key, entry] : m_entries)
        if (entry.ID == item->ID() && entry.Param)
            param = entry.Param;
    if (!param) {
        // a disabled analytic, or one whose conditions failed, has no place in this view
        ErrorBox(QStringLiteral("Аналитика <%1> недоступна").arg(item->Caption()));
        return;
    }
    const int key = m_entries.empty() ? 1 : m_entries.rbegin()->first + 1;
    int parentId = 0;
    TAnalyticItem *parentItem = item;
    if (const TAnalyticList *current = CurrentEntry()) {
        parentId = current->ID;
        parentItem = current->Item;
    }
    std::unique_ptr<TAnalyticValues> values(new TAnalyticValues());
    if (frame && frame->FValues)
        values->CopyFrom(frame->FValues.get());
    if (TGroupingAnalytic *g = item->AsGrouping()) {
        std::unique_ptr<TSelectGroupingDialog> dialog(new TSelectGroupingDialog(this));
        TGroupingItem *chosen = dialog->Execute(g->GroupingItems(), values.get());
        if (!chosen)
            return;
        param->SetGroupingField(chosen->FieldName());
    } else if (item->AsDynamic()) {
        TStepDefaults defaults;
        bool applied = false;
        if (values->StepParam()->Types() == TStepAnalyticTypes() && GetStepDefaults(item->Analytic(), defaults)) {
            values->StepParam()->SetType(defaults.DefaultStepType);
            values->StepParam()->SetTypes(defaults.StepTypes);
            values->StepParam()->SetCount(defaults.DefaultStepCount);
            applied = true;
        }
        std::unique_ptr<TSelectDynamicDialog> dialog(new TSelectDynamicDialog(this));
        if (!dialog->Execute(item, values.get(), applied))
            return;
    }
    {
        // the frame now shown goes out of sight with its located row remembered
        TLockWindowUpdate lock(Widget());
        for (auto &[k, other] : m_entries)
            ShowFrame(other, false);
    }
    int maxId = 0;
    for (const auto &[k, e] : m_entries)
        maxId = std::max(maxId, e.ID);
    TAnalyticList entry = NewEntry(maxId + 1, parentId, item, parentItem, param, false);
    entry.Frame = CreateFrame(key, item->Type(), values.get(), param, item, parentItem);
    QPointer<TTaskAnalyticFrame> created = entry.Frame;
    m_entries[key] = entry;
    {
        TBusy quiet(m_treeChange, false);
        BuildTree();
        SelectEntryID(entry.ID);
    }
    if (created)
        created->ExecuteQuery();
}

bool TTaskAnalytic::CurrentRunning() const
{
    const TTaskAnalyticFrame *frame = CurrentFrame();
    return frame && frame->FRunning;
}

bool TTaskAnalytic::HasOpenedEntries() const
{
    for (const auto &[key, entry] : m_entries)
        if (!entry.Fixed)
            return true;
    return false;
}

void TTaskAnalytic::RemoveEntry(int key)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    if (it->second.Frame)
        Free(it->second.Frame.data());
    m_entries.erase(it);
}

void TTaskAnalytic::DeleteCurrent()
{
    const TAnalyticList *current = CurrentEntry();
    const TTreeNode *node = m_treeView->Selected();
    if (!current || current->Type == atFolder || (current->Fixed && !(node && node->HasChildren())))
        return;
    // the entry and every opened entry below it, at any depth
    QList<int> keys;
    QSet<int> ids{current->ID};
    if (!current->Fixed)
        keys << m_currentKey;
    for (bool grown = true; grown;) {
        grown = false;
        for (const auto &[key, entry] : m_entries)
            if (ids.contains(entry.ParentID) && !ids.contains(entry.ID)) {
                ids.insert(entry.ID);
                if (!entry.Fixed)
                    keys << key;
                grown = true;
            }
    }
    // no frame may go while its query runs
    bool running = CurrentRunning();
    for (int key : keys)
        running = running || (m_entries.at(key).Frame && m_entries.at(key).Frame->FRunning);
    if (running) {
        ErrorBox(RunningText);
        return;
    }
    const TAnalyticList *parent = EntryByID(current->ParentID);
    const int selectId = parent && parent->Type != atFolder ? parent->ID : current->ID;
    for (int key : keys)
        RemoveEntry(key);
    {
        TBusy quiet(m_treeChange, false);
        BuildTree();
    }
    SelectEntryID(selectId);
}

void TTaskAnalytic::DeleteAll()
{
    bool running = CurrentRunning();
    for (const auto &[key, entry] : m_entries)
        running = running || (!entry.Fixed && entry.Frame && entry.Frame->FRunning);
    if (running) {
        ErrorBox(RunningText);
        return;
    }
    const TAnalyticList *current = CurrentEntry();
    const int selectId = current ? current->ID : 0;
    QList<int> keys;
    for (const auto &[key, entry] : m_entries)
        if (!entry.Fixed)
            keys << key;
    for (int key : keys)
        RemoveEntry(key);
    {
        TBusy quiet(m_treeChange, false);
        BuildTree();
    }
    SelectEntryID(selectId);
}

// ---- sizes, defaults and the user's parameters ----

void TTaskAnalytic::WriteSizes()
{
    TSave save(this, m_saveKind, m_saveKey);
    save.WriteInteger(QStringLiteral("RightPanelWidth"), m_rightPanelWidth);
    save.WriteInteger(QStringLiteral("FGridPanelHeight"), m_gridPanelHeight);
}

void TTaskAnalytic::ApplySizes()
{
    TSave save(this, m_saveKind, m_saveKey);
    m_treePanel->SetWidth(ScaleByRatio(Width(), m_treePanel->Width(), m_defaults->TreePanelWidth));
    m_treePanel->Load(Width(), Height());
    // the view's side panes never take the whole view, however they were kept
    m_rightPanelWidth = save.ReadWithin(QStringLiteral("RightPanelWidth"),
                                        ScaleByRatio(Width(), 200, m_defaults->RightPanelWidth), kLeastRemembered,
                                        RememberedRoom(this, false) - kLeastRemembered);
    m_gridPanelHeight = save.ReadWithin(QStringLiteral("FGridPanelHeight"),
                                        ScaleByRatio(Height(), 150, m_defaults->GridPanelHeight), kLeastRemembered,
                                        RememberedRoom(this, true) - kLeastRemembered);
}

// A task page lays its controls out when it is first shown, after the view was prepared: the ratios of the
// defaults are fractions of the size the view has then.
void TTaskAnalytic::Resize()
{
    TMFrame::Resize();
    if (!m_sizesPending || !isVisible() || Width() <= 0 || Height() <= 0)
        return;
    m_sizesPending = false;
    ApplySizes();
    m_treePanel->WidenToTree(m_treeView);
    SpreadSizes(nullptr);
    // results filled before the view had its size get their room now
    if (TTaskAnalyticFrame *frame = CurrentFrame())
        frame->FitResultPanels();
}

void TTaskAnalytic::SpreadSizes(TTaskAnalyticFrame *except)
{
    // setting a size reports back through the frame's resize hook: not while the sizes spread
    TBusy still(m_resize, false);
    for (auto &[key, entry] : m_entries) {
        TTaskAnalyticFrame *frame = entry.Frame;
        if (!frame || frame == except || entry.Type == atFolder)
            continue;
        if (frame->RightPanel)
            frame->RightPanel->SetWidth(m_rightPanelWidth);
        if (frame->GroupingGridPanel)
            frame->GroupingGridPanel->SetHeight(m_gridPanelHeight);
    }
}

void TTaskAnalytic::PanelResized(TTaskAnalyticFrame *frame)
{
    if (!m_resize || !frame)
        return;
    if (frame->RightPanel)
        m_rightPanelWidth = frame->RightPanel->Width();
    if (frame->GroupingGridPanel)
        m_gridPanelHeight = frame->GroupingGridPanel->Height();
    WriteSizes();
    SpreadSizes(frame);
}

void TTaskAnalytic::SaveDefaultOptions(bool writeBack)
{
    if (TTaskAnalyticFrame *frame = CurrentFrame())
        frame->SaveDefaultOptions(writeBack);
}

void TTaskAnalytic::RestoreDefaultOptions()
{
    if (TTaskAnalyticFrame *frame = CurrentFrame())
        frame->RestoreDefaultOptions();
}

void TTaskAnalytic::SaveFrameDefaults(TTaskAnalyticFrame *, int objectId, bool writeBack)
{
    // a view not laid out yet has no proportions to keep
    if (Width() > 0) {
        m_defaults->TreePanelWidth = CalcRatio(m_treePanel->Width(), Width());
        m_defaults->RightPanelWidth = CalcRatio(m_rightPanelWidth, Width());
    }
    if (Height() > 0)
        m_defaults->GridPanelHeight = CalcRatio(m_gridPanelHeight, Height());
    if (OnDefaultChanged)
        OnDefaultChanged(this, objectId, writeBack ? 1 : 0);
}

void TTaskAnalytic::RestoreFrameDefaults(TTaskAnalyticFrame *)
{
    m_treePanel->SetWidth(ScaleByRatio(Width(), m_treePanel->Width(), m_defaults->TreePanelWidth));
    m_rightPanelWidth = ScaleByRatio(Width(), m_rightPanelWidth, m_defaults->RightPanelWidth);
    m_gridPanelHeight = ScaleByRatio(Height(), m_gridPanelHeight, m_defaults->GridPanelHeight);
    WriteSizes();
    SpreadSizes(nullptr);
}

void TTaskAnalytic::ParamChange(TAnalyticParam *param)
{
    TSave save(this, m_saveKind, ParamSection(param));
    save.WriteInteger(QStringLiteral("DiagramType"), int(param->DiagramType()));
    save.WriteInteger(QStringLiteral("SeriesType"), int(param->SeriesType()));
    save.WriteString(QStringLiteral("CheckFields"), param->CheckFields());
    save.WriteBool(QStringLiteral("AllValue"), param->AllValue());
    save.WriteBool(QStringLiteral("XValue"), param->XValue());
    save.WriteBool(QStringLiteral("MDI"), param->MDI());
    save.WriteString(QStringLiteral("GroupingField"), param->GroupingField());
    save.WriteInteger(QStringLiteral("ChartLegendAlign"), param->ChartLegendAlign());
    save.WriteBool(QStringLiteral("ChartMarks"), param->ChartMarks());
}

void TTaskAnalytic::ParamChanged(TAnalyticParam *param)
{
    if (!param)
        return;
    TSave(this, m_saveKind, ParamSection(param)).WriteString(QStringLiteral("OptionsFields"), param->OptionsText());
    const TTaskAnalyticFrame *current = CurrentFrame();
    for (auto &[key, entry] : m_entries)
        if (entry.Param == param && entry.Type != atFolder && entry.Frame && entry.Frame != current)
            entry.Frame->ApplyFieldOptions(param->Options()->Fields());
}

void RegisterTaskAnalyticClass()
{
    RegisterClass<TTaskAnalytic>();
    RegisterClass<TTaskAnalyticDefaultOptions>();
    TObjectClassHooks p;
    p.Place = [](QObject *object, const QString &name, TComponent *parent) {
        if (auto *view = qobject_cast<TTaskAnalytic *>(object))
            SetupControl(view, name, dynamic_cast<TWinControl *>(parent), alNone);
    };
    p.SetOID = [](QObject *object, int oid) {
        if (auto *view = qobject_cast<TTaskAnalytic *>(object))
            view->SetOID(oid);
    };
    p.SetSink = [](QObject *object, const TTaskEventSink &sink) {
        if (auto *view = qobject_cast<TTaskAnalytic *>(object))
            view->SetCommandSink(sink);
    };
    p.Properties =
        QStringLiteral("Top;Left;Width;Height;Align;Anchors;AnalyticItems;FieldLocate;Constraints;Events;DataSetID;"
                       "DefaultOptions");
    p.KeepsDefaults = true;
    RegisterObjectClass(obtAnalytic, p);
}

} // namespace kv
