/*
 * Edits the list of property changes a TTaskChangeProp holds: the changes as rows on top, and
 * below them the target object, its property and an editor for the new value. Load builds the
 * controls, then SelectItem brings the current row into the boxes; the box handlers write back
 * into that change, redraw its row and report through DoModified. m_current is the index of the
 * change shown, and it must follow the rows when they are added, deleted or moved. While
 * m_selecting is false, control events come from the code filling the controls and the handlers
 * ignore them.
 */
#include "designer/ChangePropFrame.h"

#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/Remembering.h"
#include "components/SplitPanels.h"
#include "components/ToolBar.h"
#include "components/TreeViews.h"
#include "designer/ConditionFrames.h"
#include "designer/PropMeanings.h"
#include "foundation/PropPaths.h"
#include "inspector/TaskEditors.h"
#include "platform/core/Strings.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskChangeProp.h"
#include "taskmodel/TaskObjects.h"

namespace kv {

namespace {
// Shown for a missing object as well as a missing property; it is turned into an empty name before
// it reaches a change.
const QString kNothing = QStringLiteral("(None)");

bool IsChangeTarget(int type) { return ObjectTypeHas(type, &TObjectTypeInfo::PropertyTarget); }
const TObjectTypeInfo *PaletteEntry(int type)
{
    // Null for an unknown type and also for one without a palette page, so callers must handle
    // types such as the root separately.
    const TObjectTypeInfo *info = ObjectTypeInfo(type);
    return info && !info->PalettePage.isEmpty() ? info : nullptr;
}
} // namespace

TDesignChangePropFrame::TDesignChangePropFrame(TComponent *owner) : TBaseDesignFrame(owner)
{
    AddAction = CreateAction(this, QStringLiteral("AddAction"), QString(), nullptr, [this](QObject *) { AddChange(); },
                             16, QStringLiteral("Добавить объект"));
    DeleteAction = CreateAction(this, QStringLiteral("DeleteAction"), QString(), nullptr,
                                [this](QObject *) { DeleteChange(); }, 1, QStringLiteral("Удалить объект"));
    UpMoveAction = CreateAction(this, QStringLiteral("UpMoveAction"), QStringLiteral("Переместить вверх"), nullptr,
                                [this](QObject *) { MoveItem(-1); }, 3, QStringLiteral("Переместить вверх"));
    DownMoveAction = CreateAction(
        this, QStringLiteral("DownMoveAction"), QStringLiteral("Переместить вниз"),
        [this](QObject *) {
            // One handler sets the state of all three actions. Of three rows, the first selected
            // leaves up off and down on, the last the reverse. The null tests matter because the
            // actions exist from the constructor on, the list and object only from Load.
            TListItem *row = ItemListView ? ItemListView->Selected() : nullptr;
            const int index = row ? ItemListView->IndexOf(row) : -1;
            const int count = m_object ? m_object->Items()->Count() : 0;
            DeleteAction->SetEnabled(row && count > 0);
            UpMoveAction->SetEnabled(row && index > 0);
            DownMoveAction->SetEnabled(row && index >= 0 && index < ItemListView->ItemCount() - 1);
        },
        [this](QObject *) { MoveItem(1); }, 4, QStringLiteral("Переместить вниз"));
    // the three follow the down action's update
    DeleteAction->OnUpdate = DownMoveAction->OnUpdate;
    UpMoveAction->OnUpdate = DownMoveAction->OnUpdate;
}

TChangePropItem *TDesignChangePropFrame::Current() const
{
    // Covers -1 for an empty list and an index left past the end after a deletion, so callers need
    // only test for null.
    if (!m_object || m_current < 0 || m_current >= m_object->Items()->Count())
        return nullptr;
    return m_object->Items()->GetItem(m_current);
}

QObject *TDesignChangePropFrame::Load(TTaskCollectionObject *row)
{
    // Remembered so that SelectItem can keep this object out of its own list of targets.
    m_ownId = row->ID();
    // Null when the factory builds nothing or an object of another class; Load then stops before
    // any control is made.
    m_object = qobject_cast<TTaskChangeProp *>(CreateObject(row));
    if (!m_object)
        return nullptr;
    // the changed item's editor under the list, at the frame's whole width: its object boxes show long object
    // captions whole in a narrow centre too; the list keeps a third of the height
    ItemPanel = SetupControl(new TMNetScapePanel(this), QStringLiteral("ItemPanel"), this, alBottom);
    ItemPanel->SetHotSpotVisible(false);
    ItemPanel->SetRealTimeDrag(true);
    ItemPanel->Constraints()->SetMinHeight(200);
    // A frame 900 high gives the panel 600; one 240 high would give 160, so the minimum of 200
    // applies.
    ItemPanel->SetHeight(std::max(200, Height() * 2 / 3));
    ItemPanel->SetSaveIni(true);
    ObjectGroupBox = SetupControl(new TGroupBox(this), QStringLiteral("ObjectGroupBox"), ItemPanel, alTop);
    ObjectGroupBox->SetHeight(75);
    ObjectGroupBox->SetCaption(QStringLiteral("Изменяемый объект"));
    ObjectComboBox = SetupControl(new TObjectComboBox(this), QStringLiteral("ObjectComboBox"), ObjectGroupBox, alNone);
    ObjectComboBox->SetTop(20);
    ObjectComboBox->SetLeft(5);
    ObjectComboBox->Items()->AddObjectInt(kNothing, 0);
    ObjectComboBox->OnChange = [this](QObject *) {
        TChangePropItem *change = Current();
        if (!m_selecting || !change)
            return;
        // The order counts: FillProperties finds the target by the new ID and may replace the
        // property name, and the row and the meaning frame then show that final name.
        change->SetObjectID(SelectedObjectID(ObjectComboBox));
        FillProperties(change);
        UpdateListItem(m_current, change);
        DoModified(false);
        ShowMeaningFrame(change);
    };
    PropComboBox = SetupControl(new TComboBox(this), QStringLiteral("PropComboBox"), ObjectGroupBox, alNone);
    PropComboBox->SetTop(47);
    PropComboBox->SetLeft(5);
    PropComboBox->SetStyle(csDropDownList);
    PropComboBox->OnChange = [this](QObject *) {
        TChangePropItem *change = Current();
        if (!m_selecting || !change)
            return;
        change->SetPropName(PropComboBox->Text() == kNothing ? QString() : PropComboBox->Text());
        // The values were entered for the previous property, so they go before the editor for the
        // new one is built.
        change->Meanings()->Values()->Clear();
        UpdateListItem(m_current, change);
        DoModified(false);
        ShowMeaningFrame(change);
    };
    LeftToolBar = CreateSideToolBar(this, QStringLiteral("LeftToolBar"), this, alLeft);
    for (TAction *a : {UpMoveAction, DownMoveAction, AddAction, DeleteAction})
        LeftToolBar->AddToolButton(a, nullptr, tbsButton);
    ItemListView = CreateListView(this, QStringLiteral("ItemListView"), true);
    ItemListView->AddColumn(QStringLiteral("Объект"), 150);
    ItemListView->AddColumn(QStringLiteral("Свойство"), 70);
    ItemListView->SetSmallImages(GetImageList(16));
    ItemListView->Load();
    ItemListView->OnChange = [this](QObject *) {
        TListItem *row = ItemListView->Selected();
        // Selecting the row already shown is ignored, which spares rebuilding the boxes and the
        // meaning frame.
        if (m_selecting && row && ItemListView->IndexOf(row) != m_current)
            SelectItem();
    };

    // the kept height and the resize handlers only now that every part they size stands
    ItemPanel->Load(Width(), Height());
    ItemPanel->OnResize = [this](QObject *) { SizeBoxes(); };
    OnResize = [this](QObject *) { KeepListRoom(); };
    // The kept height may come from a taller window, so it is cut to the present frame before the
    // list is filled.
    KeepListRoom();
    // Rows come before GiveListItsColumns, which measures their texts. Filling selects the first
    // row silently, so SelectItem has to be called to load it into the boxes.
    FillList(0);
    GiveListItsColumns(ItemListView);
    SelectItem();
    SizeBoxes();
    return m_object;
}

void TDesignChangePropFrame::KeepListRoom()
{
    // In a frame 600 high a panel of 500 is cut to 400; in one of 240 the result of 160 gives way
    // to the panel's minimum of 200. The panel is only ever lowered here, and a frame without
    // height yet changes nothing.
    const int most = std::max(ItemPanel->Constraints()->MinHeight(), Height() * 2 / 3);
    if (Height() > 0 && ItemPanel->Height() > most)
        ItemPanel->SetHeight(most);
}

void TDesignChangePropFrame::SizeBoxes()
{
    if (!ItemPanel || !ObjectComboBox || !PropComboBox)
        return;
    // A panel of 400 gives boxes of 382; the floor of 20 keeps the width positive while the panel
    // is still narrow.
    const int width = std::max(20, ItemPanel->Width() - 18);
    ObjectComboBox->SetWidth(width);
    PropComboBox->SetWidth(width);
}

void TDesignChangePropFrame::FillList(int select)
{
    // The former value is put back rather than true, so a caller that has already switched the
    // handlers off keeps them off.
    const bool was = m_selecting;
    m_selecting = false;
    ItemListView->ClearItems();
    TChangePropItems *items = m_object->Items();
    for (int i = 0; i < items->Count(); ++i) {
        TListItem *row = ItemListView->AddItem();
        row->SetSubItems({QString()});
        UpdateListItem(i, items->GetItem(i));
    }
    // An index out of range, such as -1 after the last change is deleted, leaves no row selected.
    if (ItemListView->ItemCount() > 0 && select >= 0 && select < ItemListView->ItemCount())
        ItemListView->SetSelected(ItemListView->Items(select));
    m_selecting = was;
}

void TDesignChangePropFrame::UpdateListItem(int index, TChangePropItem *change)
{
    TListItem *row = index >= 0 && index < ItemListView->ItemCount() ? ItemListView->Items(index) : nullptr;
    if (!row || !change)
        return;
    TTask *task = Task;
    const TTaskCollectionObject *target = task ? task->Objects()->FindByID(change->ObjectID()) : nullptr;
    // A change whose object ID is unknown to the task, for instance because that object was
    // removed, shows as nothing chosen.
    if (target) {
        row->SetCaption(target->Caption());
        row->SetSubItems({change->PropName().isEmpty() ? kNothing : change->PropName()});
        if (const TObjectTypeInfo *entry = PaletteEntry(target->TypeCode()))
            row->SetImageIndex(entry->ImageIndex);
        else if (target->TypeCode() == obtRoot)
            row->SetImageIndex(ObjectTypeInfo(obtRoot)->ImageIndex);
    } else {
        row->SetCaption(kNothing);
        row->SetSubItems({kNothing});
        row->SetImageIndex(248);
    }
}

void TDesignChangePropFrame::SelectItem()
{
    if (!m_selecting || !m_object)
        return;
    // Filling the boxes below changes their selection; with the flag off their handlers do not
    // write those passing states into the change.
    m_selecting = false;
    TChangePropItem *change = nullptr;
    if (ItemListView->ItemCount() > 0) {
        // With rows but none selected, m_current stays as it was and Current decides whether it
        // still points at a change.
        if (TListItem *row = ItemListView->Selected())
            m_current = ItemListView->IndexOf(row);
        change = Current();
    } else {
        m_current = -1;
    }
    const int ownId = m_ownId;
    if (change) {
        FillTaskObjectBox(
            ObjectComboBox, Task,
            [ownId](const TTaskCollectionObject *r) { return r->ID() != ownId && IsChangeTarget(r->TypeCode()); },
            change->ObjectID());
    } else {
        ObjectComboBox->Items()->Clear();
        ObjectComboBox->Items()->AddObjectInt(kNothing, 0);
        ObjectComboBox->SetItemIndex(0);
    }
    ObjectComboBox->SetEnabled(change);
    PropComboBox->SetEnabled(change);
    // Runs before ShowMeaningFrame because it may settle on another property name, and the meaning
    // frame is built for that name.
    FillProperties(change);
    ShowMeaningFrame(change);
    // True can be set outright here, since the test at the top lets the method run only when the
    // flag was true.
    m_selecting = true;
}

void TDesignChangePropFrame::FillProperties(TChangePropItem *change)
{
    const bool was = m_selecting;
    m_selecting = false;
    PropComboBox->Items()->Clear();
    TTask *task = Task;
    TTaskCollectionObject *target = change && task ? task->Objects()->FindByID(change->ObjectID()) : nullptr;
    if (const TObjectTypeInfo *entry = target ? PaletteEntry(target->TypeCode()) : nullptr) {
        // Properties are listed from a live object, not from the stored row; it is needed only
        // within this block, and the paths are copied into the box before it goes.
        TLiveTaskObject live(target, task);
        if (live.Object) {
            // references, field lists, SQL and saved states are no values to change at run time
            static const QStringList never = {"ObjectID",   "DataSetID",    "SessionID",    "PopupMenuID",
                                              "ListFields", "DetailFields", "MasterFields", "SaveIni",
                                              "SaveSort",   "SaveBaseOrder", "SQLText",     "UpdatingTable"};
            TStringList names;
            // With "Caption; SQLText" only Caption passes: names are trimmed and compared without
            // regard to case.
            for (const QString &name : entry->Class.Properties.split(u';', Qt::SkipEmptyParts))
                if (!never.contains(name.trimmed(), Qt::CaseInsensitive))
                    names.Add(name.trimmed());
            TStringList paths;
            ListPropertyPaths(live.Object, &paths, &names);
            PropComboBox->Items()->AddStrings(&paths);
        }
    }
    // Guarantees at least one entry, so that index 0 below exists even without a target.
    if (PropComboBox->Items()->Count() == 0)
        PropComboBox->Items()->Add(kNothing);
    int select = -1;
    if (change && !change->PropName().isEmpty())
        for (int i = 0; i < PropComboBox->Items()->Count() && select < 0; ++i)
            if (PropComboBox->Items()->Get(i) == change->PropName())
                select = i;
    // A name the target does not offer falls back to the first entry: if "Font.Color" is missing
    // and the box begins with "Caption", "Caption" is selected.
    PropComboBox->SetItemIndex(select < 0 ? 0 : select);
    // Written back so that change and box agree; callers read PropName from the change afterwards.
    if (change)
        change->SetPropName(PropComboBox->Text() == kNothing ? QString() : PropComboBox->Text());
    m_selecting = was;
}

void TDesignChangePropFrame::ShowMeaningFrame(TChangePropItem *change)
{
    // The old frame goes first, since its handler and values belong to the change or property
    // shown before.
    if (MeaningFrame) {
        Free(MeaningFrame);
        MeaningFrame = nullptr;
    }
    TTask *task = Task;
    TTaskCollectionObject *target = change && task ? task->Objects()->FindByID(change->ObjectID()) : nullptr;
    // Without a target or a property there is no value to edit, and the space under the boxes
    // stays empty.
    if (!target || change->PropName().isEmpty())
        return;
    MeaningFrame = SetupControl(new TPropMeaningFrame(this), QStringLiteral("MeaningFrame"), ItemPanel, alClient);
    MeaningFrame->Task = task;
    const int index = m_current;
    // The handler holds a bare pointer and a row index, so it is right only while the change lives
    // and keeps its place: DeleteChange frees the frame first, and MoveItem sets a new handler.
    MeaningFrame->OnChange = [this, index, change](QObject *) {
        UpdateListItem(index, change);
        DoModified(false);
    };
    MeaningFrame->LoadMeanings(target, change->PropName(), change->Meanings());
    MeaningFrame->Show();
}

void TDesignChangePropFrame::AddChange()
{
    m_object->Items()->Add();
    // The new change is last: with three present it gets index 3. FillList selects without raising
    // the handler, so SelectItem must follow to load it.
    FillList(m_object->Items()->Count() - 1);
    SelectItem();
    DoModified(false);
}

void TDesignChangePropFrame::DeleteChange()
{
    TListItem *row = ItemListView->Selected();
    if (!row)
        return;
    // The row above is selected next: deleting row 2 selects 1. Deleting row 0 gives -1, corrected
    // to 0 below when changes remain.
    int next = ItemListView->IndexOf(row) - 1;
    if (Application()->MessageBox(QStringLiteral("Удалить <%1> ?").arg(row->Caption()), QString(),
                                  MB_YESNO | MB_ICONQUESTION) == IDYES &&
        Current()) {
        // Freed before the change is deleted, because its handler and loaded values point into
        // that change.
        if (MeaningFrame) {
            Free(MeaningFrame);
            MeaningFrame = nullptr;
        }
        m_object->Items()->Delete(m_current);
        if (next == -1 && m_object->Items()->Count() > 0)
            next = 0;
        FillList(next);
        DoModified(false);
    }
    // Runs after a refusal too; after a deletion it sets m_current to the newly selected row, or
    // to -1 when the list is empty.
    SelectItem();
}

void TDesignChangePropFrame::MoveItem(int step)
{
    const int target = m_current + step;
    // A step past either end moves nothing: from row 0, a step of -1 gives -1 and fails the range
    // test.
    if (TChangePropItem *change = Current(); change && target >= 0 && target < m_object->Items()->Count()) {
        change->SetIndex(target);
        FillList(target);
        // FillList selects the moved row silently, so the index is set by hand. The boxes need no
        // refill, as they still show the same change.
        m_current = target;
        // the meaning frame keeps the change it shows, which now sits at the new row
        if (MeaningFrame)
            MeaningFrame->OnChange = [this, target, change](QObject *) {
                UpdateListItem(target, change);
                DoModified(false);
            };
    }
    DoModified(false);
}

} // namespace kv
