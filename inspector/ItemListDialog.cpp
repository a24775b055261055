/*
 * Edits a collection through a list of its items beside an inspector that shows the selected one.
 * The owner sets Task, then calls Build and then Run; edits go straight into the collection, and
 * Run only tells whether OK closed the dialog. Selecting a row leads to Inspect, which commits the
 * pending value, moves Current and loads the item. Current is the index in both list and
 * collection, so the two must keep the same order. m_reload, when off, stops list events from
 * reaching the inspector during a refill.
 */
#include "inspector/PropertyEditor.h"
#include "inspector/ItemListDialog.h"

#include "components/BaseForms.h"
#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/Remembering.h"
#include "components/SplitPanels.h"
#include "components/ToolBar.h"
#include "foundation/Guards.h"
#include "inspector/ClassInspector.h"
#include "platform/core/Collection.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"

#include <QGuiApplication>
#include <QScreen>

namespace kv {

namespace {
// The dialog's close query commits the inspector and, on OK, asks the list's check.
class TItemListForm : public TMDialog {
public:
    explicit TItemListForm(TItemListDialog *list) : TMDialog(nullptr), m_list(list) {}
    // Commits the value being typed first, so that CanClose judges the final data. Any way of
    // closing commits, but only OK asks CanClose. The inspector is null until Build has made it.
    bool CloseQuery() override
    {
        if (m_list->Inspector)
            m_list->Inspector->SaveValue();
        if (ModalResult() == mrOk && m_list->CanClose && !m_list->CanClose())
            return false;
        return TMDialog::CloseQuery();
    }

private:
    TItemListDialog *m_list;
};
} // namespace

TItemListDialog::TItemListDialog(const QString &name, const QString &caption, int width, int height)
{
    Dialog = Create<TItemListForm>(this);
    Dialog->SetName(name);
    Dialog->SetTag(1111);
    Dialog->SetBorderStyle(bsSizeToolWin);
    Dialog->Constraints()->SetMinHeight(300);
    Dialog->Constraints()->SetMinWidth(450);
    Dialog->SetHeight(height);
    Dialog->SetWidth(width);
    Dialog->SetCaption(caption);
}

TItemListDialog::~TItemListDialog() { Free(Dialog); }

// Task is handed to the inspector here and must be set before; the callbacks ReadOnly, InitNew,
// AskDelete and CanClose are looked up at each use. Items is kept as a pointer, so the collection
// must outlive the run. In hints, 0 is the text for adding and 1 for deleting; a missing one gives
// an empty hint.
void TItemListDialog::Build(TCollection *items, const QString &panelName, const QString &inspectorName,
                            const QString &listName, int panelWidth, const QList<TColumn> &columns,
                            const QStringList &hints, bool moves)
{
    Items = items;
    Dialog->Load();
    const auto act = [this](const QString &name, const QString &hint, int image, std::function<void()> run) {
        return CreateAction(Dialog, name, QString(), {}, [run](QObject *) { SafeCall(run); }, image, hint);
    };
    AddAction = act(QStringLiteral("AddAction"), hints.value(0), 135, [this] { Add(); });
    DeleteAction = act(QStringLiteral("DeleteAction"), hints.value(1), 136, [this] { Delete(); });
    DeleteAction->OnUpdate = [this](QObject *) { UpdateActions(); };
    if (moves) {
        MoveUpAction = act(QStringLiteral("MoveUpAction"), QStringLiteral("Переместить вверх"), 3, [this] { Move(-1); });
        MoveDownAction = act(QStringLiteral("MoveDownAction"), QStringLiteral("Переместить вниз"), 4, [this] { Move(1); });
    }
    Panel = SetupControl(new TMNetScapePanel(Dialog), panelName, Dialog, alRight);
    Panel->SetWidth(panelWidth);
    Panel->SetSaveIni(true);
    Panel->Load(0, 0);
    ToolBar = CreateSideToolBar(Dialog, QStringLiteral("ToolBar"), Panel, alRight);
    // a tool bar puts each new button first
    if (moves)
        for (TAction *a : {MoveDownAction, MoveUpAction})
            ToolBar->AddToolButton(a, nullptr, tbsButton);
    for (TAction *a : {DeleteAction, AddAction})
        ToolBar->AddToolButton(a, nullptr, tbsButton);
    Inspector = SetupControl(new TClassInspector(Dialog), inspectorName, Panel, alClient);
    Inspector->SetTask(Task);
    // Rewrites just the current row, so the selection stays and the inspector is not reloaded in
    // the middle of an edit.
    Inspector->OnModify = [this](QObject *) {
        Modified = true;
        if (Current >= 0 && Current < List->ItemCount() && Current < Items->Count())
            FillRow(Items->Items(Current), List->Items(Current));
        FitColumns();
        // a picked object's caption may be longer than any value shown at the opening
        FitInspectorPane(Inspector, Panel, Dialog);
    };
    // Without a ReadOnly callback or a current item the names are left as they came; otherwise the
    // callback's list replaces them.
    Inspector->OnPropReadOnly = [this](QObject *, TStringList *names) {
        if (!ReadOnly || Current < 0 || Current >= Items->Count())
            return;
        QStringList list;
        ReadOnly(Items->Items(Current), list);
        names->Clear();
        for (const QString &n : list)
            names->Add(n);
    };
    Inspector->Load();
    List = CreateListView(Dialog, listName, true);
    List->SetSmallImages(GetImageList(16));
    for (const TColumn &c : columns)
        List->AddColumn(c.Caption, c.Width);
    List->Load();
    List->OnChange = [this](QObject *) { SafeCall([this] { Inspect(); }); };
    Dialog->SetActiveControl(List);
}

// FillList selects the first row with events muted, so Inspect is called to load it. The pane is
// fitted to those values before GrowToColumns, which reckons with its width.
bool TItemListDialog::Run()
{
    FillList(0);
    Inspect();
    FitInspectorPane(Inspector, Panel, Dialog);
    GrowToColumns();
    UpdateActions();
    const bool ok = Dialog->ShowModal() == mrOk;
    // Makes the inspector let go of the item, as the caller is free to change the collection after
    // the return.
    Inspector->Load(nullptr);
    return ok;
}

// Rebuilds the rows without touching Current or the inspector; callers see to those. The former
// m_reload is put back, so a call made while events are muted does not switch them on.
void TItemListDialog::FillList(int select)
{
    const bool reload = m_reload;
    m_reload = false;
    List->ClearItems();
    for (int i = 0; i < Items->Count(); ++i)
        FillRow(Items->Items(i), List->AddItem());
    // Clamps the wish to the rows there are: with 3 rows, 5 selects row 2 and -1 selects row 0.
    if (List->ItemCount() > 0)
        List->SetSelected(List->Items(qBound(0, select, List->ItemCount() - 1)));
    FitColumns();
    m_reload = reload;
}

void TItemListDialog::FitColumns()
{
    // a name or an object's caption is read whole; a column grows no wider than 40 average letters
    List->WidenColumnsToContent(40 * List->fontMetrics().averageCharWidth());
}

void TItemListDialog::GrowToColumns()
{
    // before it is shown the dialog grows until the list shows its columns whole, as far as the screen allows;
    // what the screen cannot give the inspector's pane yields, down to what its names and values need (a third
    // of the dialog at least, 45 % at most: longer ones show in tips); the list scrolls sideways to the rest
    // a pane the user sized stands as it was left, and the dialog with it: the list scrolls sideways
    if (Dialog->Widget()->isVisible() || Panel->SizeRemembered())
        return;
    int need = 2 * List->frameWidth();
    for (int i = 0; i < List->ColumnCount(); ++i)
        need += List->ColumnWidth(i);
    // the list takes what the pane leaves (its width is laid out only when the dialog shows)
    int lack = need - (Dialog->ClientWidth() - Panel->Width());
    // With columns needing 420, a client width of 600 and a pane of 250, the list has 350 and
    // lacks 70.
    if (lack <= 0)
        return;
    QScreen *screen = QGuiApplication::primaryScreen();
    const int room = screen ? std::max(screen->availableGeometry().width() - Dialog->Width(), 0) : lack;
    const int grow = std::min(lack, room);
    Dialog->SetWidth(Dialog->Width() + grow);
    lack -= grow;
    // The pane's width beyond the inspector is added to what the inspector needs. In a dialog 900
    // wide the limits are 300 and 405: a need of 350 keeps 350, 500 keeps 405 and 200 keeps 300.
    const int keep = std::max(Dialog->Width() / 3,
                              std::min(Dialog->Width() * 45 / 100,
                                       Panel->Width() - Inspector->Width() + Inspector->WidthForNamesAndValues()));
    if (lack > 0 && Panel->Width() > keep)
        Panel->SetWidth(std::max(keep, Panel->Width() - lack));
}

void TItemListDialog::Inspect()
{
    if (!m_reload)
        return;
    TWait wait;
    m_reload = false;
    // Must come before Current changes: a commit can call OnModify, which refreshes the row at
    // Current, and that has to be the row of the item edited.
    Inspector->SaveValue();
    if (TListItem *row = List->Selected())
        Current = List->IndexOf(row);
    if (List->ItemCount() > 0 && Current >= 0 && Current < Items->Count())
        Inspector->Load(Items->Items(Current));
    else
        Inspector->Load(nullptr);
    m_reload = true;
    UpdateActions();
}

void TItemListDialog::Add()
{
    Inspector->SaveValue();
    TCollectionItem *item = Items->Add();
    if (InitNew)
        InitNew(item);
    // InitNew has already run, so the new row shows its values. FillList is muted, hence Current
    // is set by hand before Inspect.
    Modified = true;
    FillList(Items->Count() - 1);
    Current = Items->Count() - 1;
    Inspect();
}

void TItemListDialog::Delete()
{
    TListItem *row = List->Selected();
    if (!row || Current < 0 || Current >= Items->Count()) {
        Inspect();
        return;
    }
    Inspector->SaveValue();
    const int selected = List->IndexOf(row);
    if (!AskDelete || AskDelete(Items->Items(Current))) {
        // The inspector releases the item before it is destroyed.
        Inspector->Load(nullptr);
        Items->Delete(Current);
        Modified = true;
        // Moves to the row above: deleting row 3 gives 2, deleting row 0 gives 0 if items remain,
        // and deleting the last item gives -1.
        Current = selected - 1 < 0 ? (Items->Count() > 0 ? 0 : -1) : selected - 1;
        FillList(Current);
    }
    Inspect();
}

// A target outside the collection does nothing: with 3 items, moving row 2 down aims at 3. The
// inspector is not reloaded, because it still shows the same item at its new index.
void TItemListDialog::Move(int delta)
{
    const int target = Current + delta;
    if (Current < 0 || target < 0 || target >= Items->Count())
        return;
    Inspector->SaveValue();
    Items->Items(Current)->SetIndex(target);
    Modified = true;
    Current = target;
    FillList(target);
    UpdateActions();
}

// The delete action's update handler can call this while Build has not yet made the list. The move
// actions are created as a pair, so testing one covers both.
void TItemListDialog::UpdateActions()
{
    if (!List)
        return;
    DeleteAction->SetEnabled(List->Selected() != nullptr && Items->Count() > 0);
    if (MoveUpAction) {
        MoveUpAction->SetEnabled(Current > 0);
        MoveDownAction->SetEnabled(Current >= 0 && Current < Items->Count() - 1);
    }
}

// Gives the row's texts in column order, the caption first; an index without a row gives an empty
// list.
QStringList TItemListDialog::RowTexts(int index) const
{
    TListItem *row = List->Items(index);
    if (!row)
        return {};
    QStringList texts{row->Caption()};
    texts << row->SubItems();
    return texts;
}

} // namespace kv
