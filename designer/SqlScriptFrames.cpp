/*
 * Edits the SQL text and the bind variables of one live task object, which Load makes from its row
 * before it builds the controls. The selected list row drives the inspector: ShowBind saves the
 * value being edited, moves m_current to the selection and loads that bind. Adding, moving and
 * deleting change the object's bind collection at once and rebuild the list from it, so a list row
 * and its bind share one index. The memo's text is different: it stays in the memo until Check
 * writes it to the object.
 */
#include "designer/SqlScriptFrames.h"

#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/Remembering.h"
#include "components/SplitPanels.h"
#include "components/SqlMemo.h"
#include "components/ToolBar.h"
#include "designer/DataSetFrame.h"
#include "foundation/Guards.h"
#include "inspector/BindEditors.h"
#include "inspector/ClassInspector.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Forms.h"
#include "taskmodel/Fields.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskMessages.h"
#include "taskmodel/TaskObjects.h"
#include "taskmodel/TaskSqlScript.h"

namespace kv {

namespace {
constexpr int kNoObjectImage = 248;
const QString kNoneText = QStringLiteral("(None)");
} // namespace

// The actions are made before the list, the memo and the object exist, so what they call has to
// cope with null pointers. Only DownMoveAction carries an update handler, and that one handler
// sets the enabled state of the delete and both move actions.
TDesignBindsFrame::TDesignBindsFrame(TComponent *owner, bool withDirection) : TBaseDesignFrame(owner), m_withDirection(withDirection)
{
    auto act = [this](const QString &name, const QString &caption, int image, const QString &hint, std::function<void()> run,
                      TNotifyEvent update = {}) {
        return CreateAction(this, name, caption, std::move(update),
                            [run = std::move(run)](QObject *) { SafeCall(run); }, image, hint);
    };
    AddAction = act(QStringLiteral("AddAction"), QString(), 16, QStringLiteral("Добавить переменную"), [this] { AddBind(); });
    DeleteAction = act(QStringLiteral("DeleteAction"), QString(), 1, QStringLiteral("Удалить переменную"), [this] { DeleteBind(); });
    UpMoveAction = act(QStringLiteral("UpMoveAction"), QStringLiteral("Переместить вверх"), 3, QStringLiteral("Переместить вверх"),
                       [this] { MoveBind(true); });
    DownMoveAction = act(QStringLiteral("DownMoveAction"), QStringLiteral("Переместить вниз"), 4, QStringLiteral("Переместить вниз"),
                         [this] { MoveBind(false); }, [this](QObject *) { UpdateActions(); });
}

QObject *TDesignBindsFrame::Load(TTaskCollectionObject *row)
{
    // This comes first because Object, Binds and SQLText all read the pointer it sets. For a row
    // of another class that pointer stays null, the frame is built empty and Load returns null.
    TakeObject(CreateObject(row));
    TMNetScapePanel *bindPanel = AddFramePanel(this, QStringLiteral("BindPanel"), alRight);
    auto *leftBar = CreateSideToolBar(this, QStringLiteral("LeftToolBar"), this, alLeft);
    leftBar->SetShowCaptions(false); // pictures only, the texts are hints
    // a button added later stands above the earlier ones
    for (TAction *a : {DeleteAction, AddAction, DownMoveAction, UpMoveAction})
        leftBar->AddToolButton(a, nullptr, tbsButton);
    BindInspector = SetupControl(new TClassInspector(this), QStringLiteral("BindInspector"), bindPanel, alClient);
    BindInspector->SetTask(Task);
    BindInspector->OnModify = [this](QObject *) { SafeCall([this] { BindInspectorModify(); }); };
    BindInspector->Load();
    SQLPanel = AddFramePanel(this, QStringLiteral("SQLPanel"), alBottom);
    SQLMemo = SetupControl(new TSQLMemo(this), QStringLiteral("SQLMemo"), SQLPanel, alClient);
    SQLMemo->SetSQLMemoSyn(true);
    SQLMemo->SetEditing(true);
    // SQLText goes straight through the object pointer, so it may be called only when there is an
    // object.
    SQLMemo->SetText(Object() ? SQLText() : QString());
    BindListView = CreateListView(this, QStringLiteral("BindListView"), true);
    BindListView->AddColumn(QStringLiteral("Наименование"), 70);
    if (m_withDirection)
        BindListView->AddColumn(QStringLiteral("Тип"), 40);
    BindListView->AddColumn(QStringLiteral("Объект данных"), 150);
    BindListView->AddColumn(QStringLiteral("Значение объекта"), 150);
    BindListView->SetSmallImages(GetImageList(16));
    BindListView->OnClick = [this](QObject *) { SafeCall([this] { ShowBind(); }); };
    BindListView->OnKeyUp = [this](QObject *, int &key, TShiftState) {
        switch (key) {
        case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Home: case Qt::Key_End: case Qt::Key_PageUp: case Qt::Key_PageDown:
            // The key has already moved the selection when it is released. Comparing with
            // m_current avoids reloading the inspector when the selection did not move, such as Up
            // on the first row.
            if (TListItem *selected = BindListView->Selected(); selected && selected->Index() != m_current)
                SafeCall([this] { ShowBind(); });
            break;
        default: break;
        }
    };
    BindListView->Load();
    // Filling selects the first row but leaves m_current alone; ShowBind then sets it to 0 and
    // loads the inspector. Without binds m_current stays -1 and the inspector gets a null bind.
    FillBindList(0);
    ShowBind();
    return Object();
}

TBaseBindItem *TDesignBindsFrame::BindAt(int index) const
{
    // An index outside the collection, including the -1 that stands for no current bind, gives
    // null, so callers test the result instead of the range.
    TTaskCollection *binds = Binds();
    return binds && index >= 0 && index < binds->Count() ? static_cast<TBaseBindItem *>(binds->Items(index)) : nullptr;
}

void TDesignBindsFrame::UpdateBindItem(TListItem *item, TBaseBindItem *bind)
{
    item->SetCaption(bind->Name().isEmpty() ? kNoneText : bind->Name());
    QStringList sub;
    if (m_withDirection)
        sub << static_cast<TTaskSQLScriptBind *>(bind)->GetTypeText();
    const TTaskCollectionObject *obj = Task ? Task->Objects()->FindByID(bind->ObjectID()) : nullptr;
    if (!obj) {
        item->SetSubItems(sub << kNoneText << kNoneText);
        item->SetImageIndex(kNoObjectImage);
        return;
    }
    // The value column follows the object column. With a direction, sub already holds one text, so
    // the value is sub-item 2; without it, sub-item 1. The old value and picture are read first
    // because the branches below may leave them unchanged.
    QString value = item->SubItems().value(sub.size() + 1);
    int image = item->ImageIndex();
    if (obj->Type() == obtDataSet) {
        // a data set's fields are known only to its live object
        std::unique_ptr<QObject> live(CreateTaskObject(this, nullptr, obj, TTaskEventSink(), Task));
        if (auto *ds = qobject_cast<TTaskDataSet *>(live.get())) {
            const TTaskField *field = ds->BaseFields()->FindByName(bind->ObjectName());
            if (field) {
                // A field NAME labelled Title is shown as "NAME (Title)", one without a label as
                // the bare NAME.
                value = field->DisplayLabel().isEmpty() ? field->FieldName()
                                                        : QStringLiteral("%1 (%2)").arg(field->FieldName(), field->DisplayLabel());
                image = field->GetImageIndex();
            } else {
                value = kNoneText;
                image = kNoObjectImage;
            }
        } else {
            ShowObjectTypeError(obj, Task ? Task->Host() : nullptr);
        }
    } else if (const int picture = ObjectTypeImage(obj->Type()); picture >= 0) {
        value = kNoneText;
        image = picture;
    }
    item->SetSubItems(sub << obj->Caption() << value);
    item->SetImageIndex(image);
}

// Rebuilds all rows in collection order and selects the one asked for. It does not touch
// m_current; callers set that themselves or through ShowBind.
void TDesignBindsFrame::FillBindList(int index)
{
    BindListView->ClearItems();
    TTaskCollection *binds = Binds();
    if (!binds) {
        BindListView->WidenColumnsToContent(40 * BindListView->fontMetrics().averageCharWidth());
        return;
    }
    for (int i = 0; i < binds->Count(); ++i)
        UpdateBindItem(BindListView->AddItem(), BindAt(i));
    // a bind's name and its object are read whole
    BindListView->WidenColumnsToContent(40 * BindListView->fontMetrics().averageCharWidth());
    GiveListItsColumns(BindListView);
    // The index is clamped: with three rows, 5 selects row 2 and -1 selects row 0. An empty list
    // has nothing to select, and the clamp would have no valid range.
    if (BindListView->ItemCount() > 0)
        BindListView->SetSelected(BindListView->Items(qBound(0, index, BindListView->ItemCount() - 1)));
}

void TDesignBindsFrame::ShowBind()
{
    // m_ready is false while a load is running, so a nested call returns at once instead of
    // loading the inspector a second time.
    if (!m_ready || !BindInspector)
        return;
    m_ready = false;
    TWait wait;
    try {
        // The old bind's value is saved before m_current moves, because BindInspectorModify
        // refreshes the row at m_current and would otherwise redraw the wrong one.
        BindInspector->SaveValue();
        TBaseBindItem *bind = nullptr;
        if (BindListView->ItemCount() > 0) {
            if (TListItem *selected = BindListView->Selected())
                m_current = selected->Index();
            bind = BindAt(m_current);
        }
        BindInspector->Load(bind, QString(), QString());
    } catch (...) {
        // If the flag stayed false after an exception, each later selection would be ignored.
        m_ready = true;
        throw;
    }
    m_ready = true;
}

void TDesignBindsFrame::AddBind()
{
    TTaskCollection *binds = Binds();
    if (!binds)
        return;
    TCollectionItem *made = binds->Add(); // a script's new bind is an input, as the item starts
    // named after the first variable the script uses that no bind names yet (as typed in the memo)
    const QStringList free = VariablesWithoutBind(SQLMemo ? SQLMemo->Text() : SQLText(), binds, Task);
    if (auto *bind = dynamic_cast<TBaseBindItem *>(made); bind && !free.isEmpty())
        bind->SetName(free.first());
    FillBindList(binds->Count() - 1);
    ShowBind();
    DoModified(false);
}

void TDesignBindsFrame::MoveBind(bool up)
{
    // With m_current 2, moving up gives target 1 and moving down gives 3, which is refused when
    // there are only three binds.
    const int target = m_current + (up ? -1 : 1);
    if (TTaskCollection *binds = Binds(); binds && m_current >= 0 && target >= 0 && target < binds->Count()) {
        binds->Items(m_current)->SetIndex(target);
        FillBindList(target);
        // The index follows the moved bind, so the inspector, which is not reloaded, and m_current
        // still mean the same one.
        m_current = target;
    }
    DoModified(false);
}

void TDesignBindsFrame::UpdateActions()
{
    const TListItem *selected = BindListView ? BindListView->Selected() : nullptr;
    const int index = selected ? selected->Index() : -1;
    const int count = Binds() ? Binds()->Count() : 0;
    UpMoveAction->SetEnabled(selected && index > 0);
    // The last row cannot go down: with three binds, index 2 is not below 2.
    DownMoveAction->SetEnabled(selected && Object() && index < count - 1);
    DeleteAction->SetEnabled(selected && Object() && count > 0);
}

void TDesignBindsFrame::DeleteBind()
{
    TListItem *selected = BindListView ? BindListView->Selected() : nullptr;
    if (!selected || !Binds())
        return;
    // Taken before the list is rebuilt, as that clears the item. The row above becomes current:
    // after row 2 it is row 1, after row 0 the -1 is turned into 0 if binds remain. When the last
    // bind goes, -1 stays.
    int next = selected->Index() - 1;
    if (Application()->MessageBox(QStringLiteral("Удалить <%1> ?").arg(selected->Caption()), QString(), MB_YESNO | MB_ICONQUESTION) ==
        IDYES) {
        if (BindAt(m_current))
            Binds()->Delete(m_current);
        if (next == -1 && Binds()->Count() > 0)
            next = 0;
        m_current = next;
        FillBindList(next);
        DoModified(false);
    }
    ShowBind();
}

void TDesignBindsFrame::BindInspectorModify()
{
    // The row is refreshed only if both the bind and its list row exist, as the list may hold
    // fewer rows than the collection.
    if (TBaseBindItem *bind = BindAt(m_current); bind && m_current < BindListView->ItemCount())
        UpdateBindItem(BindListView->Items(m_current), bind);
    BindListView->SetFocus();
    DoModified(false);
}

bool TDesignBindsFrame::Check()
{
    // A hidden frame writes nothing back and still reports success.
    if (!isVisible())
        return true;
    if (BindInspector)
        BindInspector->SaveValue();
    // Text is written and the task marked modified only when it differs from the object's SQL
    // apart from spaces and line breaks at the ends, so merely visiting the frame changes nothing.
    if (HoldsTypedText()) {
        SetSQLText(SQLMemo->Text().trimmed());
        DoModified(false);
    }
    return true;
}

bool TDesignBindsFrame::HoldsTypedText() const
{
    // Object is tested before SQLText, which needs it.
    return isVisible() && SQLMemo && Object() && SQLMemo->Text().trimmed() != SQLText().trimmed();
}

void TDesignBindsFrame::DesignerResized()
{
    GiveListItsColumns(BindListView);
    // Leaves at least 20 pixels above the SQL panel: in a frame 300 high, a panel of 290 is cut to
    // 280.
    if (SQLPanel && SQLPanel->Height() >= Height() - 20)
        SQLPanel->SetHeight(Height() - 20);
}

} // namespace kv
