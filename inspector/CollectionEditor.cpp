/*
 * Shows a collection property as caption lines and edits it in a modal dialog. Edit copies the
 * property's collection, lets the dialog change that copy, and after OK with a recorded change
 * writes it into the collection of each inspected object. List, Inspector, Collection and the
 * actions point into the running dialog and its copy, and ItemIndex names the item the inspector
 * shows. The list actions share one path: save the pending inspector value, change the copy, then
 * refill the list through FillList, which ends in ListClick and so loads the new current item.
 */
#include "inspector/PropertyEditor.h"
#include "inspector/CollectionEditor.h"

#include "components/BaseForms.h"
#include "components/ControlBuilders.h"
#include "components/SplitPanels.h"
#include "components/ToolBar.h"
#include "foundation/CopyProps.h"
#include "inspector/ClassInspector.h"
#include "platform/core/Collection.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/TaskEvents.h"

namespace kv {

namespace {

// The collection dialog: its close query commits the item inspector and, on OK, asks the editor.
class TCollectionDialog : public TMDialog {
public:
    explicit TCollectionDialog(TMCollectionProperty *editor) : TMDialog(Application()), m_editor(editor) {}
    // Runs for any closing, Cancel included. A value saved on Cancel lands in the copy, which Edit
    // then drops.
    bool CloseQuery() override
    {
        // The value still being typed is stored first, so that CanClose checks the item as the
        // user left it.
        if (m_editor->Inspector)
            m_editor->Inspector->SaveValue();
        bool can = true;
        // The editor's check applies to OK alone; a collection that fails it can still be
        // abandoned with Cancel.
        if (ModalResult() == mrOk)
            m_editor->CanClose(can);
        return can && TMDialog::CloseQuery();
    }

private:
    TMCollectionProperty *m_editor;
};
} // namespace

void CopyCollection(const TCollection *source, TCollection *target)
{
    // Passing the same collection twice must stop here: Clear would empty the source before the
    // loop reads it.
    if (!source || !target || source == target)
        return;
    target->BeginUpdate();
    target->Clear();
    for (TCollectionItem *item : source->ItemList())
        CopyProperties(item, target->Add());
    target->EndUpdate();
}

TMCollectionProperty::TMCollectionProperty() = default;

// Gives an empty collection that the caller owns; Edit fills it through CopyCollection.
// TTaskEvents is tested inside the TTaskCollection branch because it is the more special kind and
// also needs the owner object, not just the OID. Any other collection needs no more than the item
// class.
std::unique_ptr<TCollection> TMCollectionProperty::CreateCopy(TCollection *original)
{
    // a task collection hands its owner's ID to the items, which their editors read
    if (auto *task = qobject_cast<TTaskCollection *>(original)) {
        if (auto *events = qobject_cast<TTaskEvents *>(original)) {
            auto copy = std::make_unique<TTaskEvents>(events->Owner());
            copy->SetOID(task->OID());
            return copy;
        }
        auto copy = std::make_unique<TTaskCollection>(original->ItemClass());
        copy->SetOID(task->OID());
        return copy;
    }
    return std::make_unique<TCollection>(original->ItemClass());
}
TMCollectionProperty::~TMCollectionProperty() = default;

// Joins one GetItemCaption line per item. A missing collection and one without items both show
// kEmpty.
QString TMCollectionProperty::GetValue()
{
    auto *collection = qobject_cast<TCollection *>(GetObjectValue());
    if (!collection || collection->Count() == 0)
        return kEmpty;
    QStringList lines;
    for (TCollectionItem *item : collection->ItemList())
        lines << GetItemCaption(item);
    return lines.join(QLatin1Char('\n'));
}

TEditorAttributes TMCollectionProperty::GetAttributes()
{
    return TMClassProperty::GetAttributes() | eaDialog | eaReadOnlyText | eaResizableRow;
}

void TMCollectionProperty::GetReadOnlyProperties(TClassInspector *, TStringList *) {}
void TMCollectionProperty::InitNewItem(TCollectionItem *) {}
void TMCollectionProperty::CanDeleteItem(TCollectionItem *, bool &) {}
// The caption arrives filled with "index - class" from FillList. This default replaces it; an
// override that leaves it alone keeps that text.
void TMCollectionProperty::GetListCaption(TCollectionItem *item, QString &caption) { caption = GetItemCaption(item); }

// Called on each change in the inspector, with ItemIndex possibly -1, so the index is checked
// against both the collection and the list before the line is rewritten.
void TMCollectionProperty::ItemModified(TStrings *listItems, int index)
{
    if (Collection && index >= 0 && index < Collection->Count() && index < listItems->Count())
        listItems->Put(index, GetItemCaption(Collection->Items(index)));
}

void TMCollectionProperty::SetupInspector(TClassInspector *) {}
void TMCollectionProperty::CanClose(bool &) {}

void TMCollectionProperty::CopyItem(TPersistent *source, TPersistent *target)
{
    // With no names to copy, the new item keeps the values it was created with.
    if (CopyList.isEmpty())
        return;
    // CopyList separates names by semicolons while CopyProperties is given commas: "Type;Name" is
    // passed as "Type,Name".
    QString names = CopyList;
    names.replace(QLatin1Char(';'), QLatin1Char(','));
    CopyProperties(source, target, names);
}

QString TMCollectionProperty::GetItemCaption(TCollectionItem *item)
{
    // An item with ID 4 of class TItem reads "4 - TItem"; the number is the item's ID, not its
    // position.
    return QStringLiteral("%1 - %2").arg(item->ID()).arg(ClassName(item));
}

// Returns true only if the objects' collections were rewritten. The editor's members are filled
// for the time of ShowModal and reset afterwards, so the virtual operations may use them while the
// dialog is up.
bool TMCollectionProperty::Edit()
{
    Modified = false;
    auto *original = qobject_cast<TCollection *>(GetObjectValue());
    // the dialog edits a copy; only OK gives it to the objects
    std::unique_ptr<TCollection> copy = original ? CreateCopy(original) : nullptr;
    // Without an original the dialog still opens, with an empty list and Add disabled, and the
    // result is false whatever button closes it.
    if (copy)
        CopyCollection(original, copy.get());
    Collection = copy.get();

    std::unique_ptr<TCollectionDialog> dialog(new TCollectionDialog(this));
    m_dialog = dialog.get();
    dialog->SetName(DialogName.isEmpty() ? QStringLiteral("CollectionDialog") : DialogName);
    dialog->SetTag(1111);
    dialog->SetBorderStyle(bsSizeToolWin);
    dialog->SetPosition(poScreenCenter);
    dialog->SetHeight(500);
    // wide enough for an object's pick caption ("Клиенты  [Главная форма -> Данные]") beside the row names
    dialog->SetWidth(820);
    dialog->SetCaption(QStringLiteral("Редактор коллекций"));
    dialog->Load();

    auto *left = SetupControl(new TMNetScapePanel(dialog.get()), QStringLiteral("LeftPanel"), dialog.get(), alLeft);
    left->SetWidth(450);
    left->SetSaveIni(true);
    left->Load(0, 0);

    AddAction = CreateAction(dialog.get(), QStringLiteral("AddAction"), QStringLiteral("Добавить"), {},
                             [this](QObject *) { SafeCall([this] { Add(); }); }, -1, QStringLiteral("Добавить"));
    // This is the one action with an update handler, and it refreshes the enabled state of all
    // five.
    DeleteAction = CreateAction(dialog.get(), QStringLiteral("DeleteAction"), QStringLiteral("Удалить"),
                                [this](QObject *) { UpdateActions(); }, [this](QObject *) { SafeCall([this] { Delete(); }); },
                                -1, QStringLiteral("Удалить"));
    MoveUpAction = CreateAction(dialog.get(), QStringLiteral("MoveUpAction"), QStringLiteral("Вверх"), {},
                                [this](QObject *) { SafeCall([this] { MoveUp(); }); }, -1, QStringLiteral("Переместить вверх"));
    MoveDownAction = CreateAction(dialog.get(), QStringLiteral("MoveDownAction"), QStringLiteral("Вниз"), {},
                                  [this](QObject *) { SafeCall([this] { MoveDown(); }); }, -1, QStringLiteral("Переместить вниз"));
    CopyAction = CreateAction(dialog.get(), QStringLiteral("CopyAction"), QStringLiteral("Копировать"), {},
                              [this](QObject *) { SafeCall([this] { Copy(); }); }, -1, QStringLiteral("Копировать"));

    auto *bar = CreateSideToolBar(dialog.get(), QStringLiteral("ToolBar"), dialog.get(), alRight);
    bar->SetShowCaptions(true);
    bar->SetList(true);
    // a button added later stands above the earlier ones
    for (TAction *a : {CopyAction, MoveDownAction, MoveUpAction, DeleteAction, AddAction})
        bar->AddToolButton(a, nullptr, tbsButton);

    List = SetupControl(new TListBox(dialog.get()), QStringLiteral("List"), dialog.get(), alClient);
    List->OnClick = [this](QObject *) { SafeCall([this] { ListClick(); }); };
    dialog->SetActiveControl(List);

    Inspector = SetupControl(new TClassInspector(dialog.get()), QStringLiteral("ClassInspector"), left, alClient);
    Inspector->SetTask(Task); // the items name objects of the same task as the row
    // The lambda holds plain pointers to the pane and the dialog. The inspector belongs to that
    // dialog, so they stay valid for as long as it can call back.
    Inspector->OnModify = [this, left, shown = dialog.get()](QObject *) {
        ItemModified(List->Items(), ItemIndex);
        Modified = true;
        // a picked object's caption may be longer than any value shown at the opening
        FitInspectorPane(Inspector, left, shown);
    };
    Inspector->OnPropReadOnly = [this](QObject *, TStringList *names) { GetReadOnlyProperties(Inspector, names); };
    Inspector->Load();
    SetupInspector(Inspector);

    // Starts on the first item, or on -1 for an empty list. Either way ListClick runs and loads
    // the inspector.
    FillList(Collection && Collection->Count() > 0 ? 0 : -1);
    FitInspectorPane(Inspector, left, dialog.get());
    UpdateActions();
    const int result = dialog->ShowModal();
    // The pointers are cleared before the dialog is destroyed: UpdateActions returns at once on a
    // null List, so a late update call touches no dead control. The copy itself lives on until
    // Edit returns, as it is still needed below.
    Inspector = nullptr;
    List = nullptr;
    AddAction = DeleteAction = MoveUpAction = MoveDownAction = CopyAction = nullptr;
    m_dialog = nullptr;
    dialog.reset();
    Collection = nullptr;
    // OK without any change leaves the objects' collections untouched.
    if (result != mrOk || !Modified || !copy)
        return false;
    // items carry their owner's state (owner IDs): the objects' own collections take the copy over
    for (qsizetype i = 0; i < Instances.size(); ++i)
        if (auto *target = qobject_cast<TCollection *>(GetObjectProp(Instances[i], PropInfos[i])))
            CopyCollection(copy.get(), target);
    // With several objects inspected, each has received the full copy, so their lists are now
    // alike even if they differed before.
    return true;
}

void TMCollectionProperty::UpdateActions()
{
    if (!List)
        return;
    // With three items and the last one current (index 2), Up is enabled and Down is not, since 2
    // < 2 fails.
    const bool selected = List->Count() > 0 && List->ItemIndex() >= 0;
    DeleteAction->SetEnabled(selected);
    CopyAction->SetEnabled(selected);
    MoveUpAction->SetEnabled(selected && ItemIndex > 0);
    MoveDownAction->SetEnabled(selected && ItemIndex < List->Count() - 1);
    AddAction->SetEnabled(Collection != nullptr);
}

// Rebuilds all lines from the copy and makes select current; -1 selects nothing and empties the
// inspector.
void TMCollectionProperty::FillList(int select)
{
    List->Items()->Clear();
    if (Collection)
        for (int i = 0; i < Collection->Count(); ++i) {
            TCollectionItem *item = Collection->Items(i);
            QString caption = QStringLiteral("%1 - %2").arg(i).arg(ClassName(item));
            GetListCaption(item, caption);
            List->Items()->Add(caption);
        }
    List->SetItemIndex(select);
    // Called directly, so the inspector follows the new selection without waiting for a click
    // event.
    ListClick();
}

void TMCollectionProperty::ListClick()
{
    // The save comes before ItemIndex changes: a change reported by the inspector rewrites the
    // line at ItemIndex, which must still be that of the item being left.
    if (List->ItemIndex() >= 0)
        Inspector->SaveValue();
    ItemIndex = List->ItemIndex();
    if (List->Count() > 0 && ItemIndex >= 0 && Collection && ItemIndex < Collection->Count())
        Inspector->Load(Collection->Items(ItemIndex));
    else
        Inspector->Load(nullptr);
    UpdateActions();
}

void TMCollectionProperty::Add()
{
    if (!Collection)
        return;
    Inspector->SaveValue();
    TCollectionItem *item = Collection->Add();
    // Defaults are set before FillList, so the new line and the inspector already show them.
    InitNewItem(item);
    FillList(Collection->Count() - 1);
    Modified = true;
}

void TMCollectionProperty::Delete()
{
    if (!Collection || ItemIndex < 0 || ItemIndex >= Collection->Count())
        return;
    Inspector->SaveValue();
    // Picks the neighbour before the count changes. Of three items, deleting index 1 keeps 1 (the
    // former third), deleting index 2 gives 1, and deleting a sole item gives -1.
    const int next = ItemIndex + 1 < Collection->Count() ? ItemIndex : ItemIndex - 1;
    bool allow = true;
    // A veto leaves the item, the selection and Modified as they were.
    CanDeleteItem(Collection->Items(ItemIndex), allow);
    if (!allow)
        return;
    Collection->Delete(ItemIndex);
    FillList(next);
    Modified = true;
}

void TMCollectionProperty::MoveUp()
{
    if (!Collection || ItemIndex <= 0)
        return;
    Inspector->SaveValue();
    // ItemIndex moves first and the item is then found one place below it: from 2 it becomes 1,
    // and the item at 2 is sent to index 1.
    --ItemIndex;
    Collection->Items(ItemIndex + 1)->SetIndex(ItemIndex);
    FillList(ItemIndex);
    Modified = true;
}

void TMCollectionProperty::MoveDown()
{
    if (!Collection || ItemIndex < 0 || ItemIndex + 1 >= Collection->Count())
        return;
    Inspector->SaveValue();
    // The mirror of MoveUp: from 0 ItemIndex becomes 1, and the item at 0 is sent to index 1.
    ++ItemIndex;
    Collection->Items(ItemIndex - 1)->SetIndex(ItemIndex);
    FillList(ItemIndex);
    Modified = true;
}

// Appends the copy at the end of the list, not beside its source. CopyItem alone decides what is
// carried over; InitNewItem is not called here.
void TMCollectionProperty::Copy()
{
    if (!Collection || Collection->Count() == 0 || ItemIndex < 0)
        return;
    Inspector->SaveValue();
    TCollectionItem *source = Collection->Items(ItemIndex);
    TCollectionItem *target = Collection->Add();
    CopyItem(source, target);
    FillList(Collection->Count() - 1);
    Modified = true;
}

} // namespace kv
