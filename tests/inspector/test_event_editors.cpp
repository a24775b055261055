// The events of the demo task "Заказы" in the inspector: the Events row and its dialog, the kinds an object
// fires, the objects with functions and their functions.
#include "TaskEditorsEnv.h"

#include "inspector/ClassInspector.h"
#include "inspector/EventEditors.h"
#include "platform/ui/ActnList.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/TaskEvents.h"

#include <QImage>
#include <QListWidget>

namespace kvtest {
namespace {

using namespace kv;

// GetValues refills the editor's own Values list, so it has to run before the copy. The path must
// name a row that exists: the result of IndexOfPath goes straight into GetItem, with no check for
// a miss.
QStringList ValuesIn(TClassInspector *inspector, const QString &path)
{
    TMPropertyEditor *e = inspector->GetItem(inspector->IndexOfPath(path))->Editor.get();
    e->GetValues();
    QStringList all;
    for (int i = 0; i < e->Values->Count(); ++i)
        all << e->Values->Get(i);
    return all;
}

// The cast gives null when the object's Events property holds something other than TTaskEvents.
// Callers use the result unchecked, so pass only objects known to have events.
TTaskEvents *EventsOf(QObject *object) { return qobject_cast<TTaskEvents *>(GetObjectProp(object, "Events")); }

class EventEditorsTest : public TaskEditorsTest {
protected:
    // Looks the row up in whatever the main inspector has loaded, so call it after Load. A row
    // with an editor of another class gives null, which the tests assert against before going on.
    TEventsProperty *EventsEditor() { return dynamic_cast<TEventsProperty *>(EditorAt(QStringLiteral("Events"))); }
    // Sets the index and then runs the click handler directly, so the inner inspector follows the
    // selection without depending on the index change to raise a click.
    void Select(TEventsProperty *e, int index)
    {
        e->List->SetItemIndex(index);
        e->ListClick();
    }
};

// The dialog is gone through twice with the same edits, cancelled first and confirmed second. The
// order matters: because the cancelled pass must leave the action untouched, the second pass
// starts from the same two events.
TEST_F(EventEditorsTest, EventsRowAndDialogOfAnActionApplyOnlyOnOk)
{
    QObject *action = Live(21); // "Печать": opens the orders by customer, shows the report
    Inspector->Load(action);
    TEventsProperty *editor = EventsEditor();
    ASSERT_NE(editor, nullptr);
    const QString dataSet = Task->Objects()->GetObjectCaption(3), own = Task->Objects()->GetObjectCaption(21);
    // The row's text has one line for each event, made of the kind, the object's caption and the
    // function in brackets.
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("Events"))),
              QStringLiteral("etExecute - Заказы по покупателям (ReOpen)\netExecute - Печать заказов (Show)"));
    for (const bool ok : {false, true}) {
        const QStringList shown = WithDialogs([&] { EditRow(Inspector, QStringLiteral("Events")); },
                                              {{QStringLiteral("EventsDialog"), [&](TMDialog *d) {
                                                    // The inner inspector is taken from the editor
                                                    // inside the callback, while the dialog is open.
                                                    TClassInspector *inner = editor->Inspector;
                                                    ASSERT_NE(inner, nullptr);
                                                    Select(editor, 0);
                                                    EXPECT_EQ(ValuesIn(inner, QStringLiteral("Type")),
                                                              (QStringList{QStringLiteral("etNone"), QStringLiteral("etBeforeExecute"),
                                                                           QStringLiteral("etExecute")}));
                                                    const QStringList objects = ValuesIn(inner, QStringLiteral("ObjectID"));
                                                    EXPECT_EQ(objects.first(), QStringLiteral("(None)"));
                                                    EXPECT_TRUE(objects.contains(dataSet));
                                                    EXPECT_FALSE(objects.contains(own)) << "the action itself";
                                                    // The expected size is worked out from the task
                                                    // rather than written as a number: the objects other
                                                    // than 21 whose type has at least one function, plus
                                                    // one entry for "(None)". With 8 such objects the
                                                    // list would have 9 entries.
                                                    int withFunctions = 0;
                                                    for (int i = 0; i < Task->Objects()->Count(); ++i) {
                                                        const TTaskCollectionObject *r = Task->Objects()->GetItem(i);
                                                        withFunctions += r->ID() != 21 && !ObjectFunctions(r->TypeCode()).isEmpty();
                                                    }
                                                    EXPECT_EQ(objects.size(), withFunctions + 1) << objects.join('|').toStdString();
                                                    // Going through "(None)" first empties the function,
                                                    // so the "Open" seen after the data set is picked
                                                    // must come from that pick and not from the event's
                                                    // earlier "ReOpen".
                                                    PickIn(inner, QStringLiteral("ObjectID"), QStringLiteral("(None)"));
                                                    EXPECT_EQ(inner->GetValue(inner->IndexOfPath(QStringLiteral("Function"))),
                                                              QStringLiteral("(None)"));
                                                    EXPECT_TRUE(ValuesIn(inner, QStringLiteral("Function")).isEmpty());
                                                    PickIn(inner, QStringLiteral("ObjectID"), dataSet);
                                                    EXPECT_EQ(inner->GetValue(inner->IndexOfPath(QStringLiteral("Function"))),
                                                              QStringLiteral("Open"));
                                                    EXPECT_EQ(ValuesIn(inner, QStringLiteral("Function")), ObjectFunctions(obtDataSet));
                                                    PickIn(inner, QStringLiteral("Function"), ObjectFunctions(obtDataSet).last());
                                                    // The list's line follows the inner inspector's
                                                    // edits at once, before either button is pressed, so
                                                    // the list alone does not show what the action
                                                    // holds.
                                                    EXPECT_EQ(editor->List->Items()->Get(0),
                                                              QStringLiteral("etExecute - Заказы (%1)").arg(ObjectFunctions(obtDataSet).last()));
                                                    AnswerButton(d, ok)->Click();
                                                }}});
        EXPECT_EQ(shown, QStringList{QStringLiteral("EventsDialog")});
        // The event is fetched anew after each pass, so no pointer is kept across the dialog.
        // Cancelled, it still has object 7 with "ReOpen"; confirmed, it has object 3 with the last
        // function of a data set.
        const TTaskEvent *first = EventsOf(action)->GetItem(0);
        EXPECT_EQ(first->ObjectID(), ok ? 3 : 7);
        EXPECT_EQ(first->Function(), ok ? ObjectFunctions(obtDataSet).last() : QStringLiteral("ReOpen"));
    }
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join('\n').toStdString();
}

// Adds an event to a data set that has none, fills it, copies it and confirms, then reads both
// events back from the object.
TEST_F(EventEditorsTest, NewEventOfADataSetOffersItsKindsInOrderAndACopyKeepsTheKindAlone)
{
    QObject *dataSet = Live(3);
    Inspector->Load(dataSet);
    TEventsProperty *editor = EventsEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("Events"))), QStringLiteral("(Пусто)"));
    WithDialogs([&] { EditRow(Inspector, QStringLiteral("Events")); },
                {{QStringLiteral("EventsDialog"), [&](TMDialog *d) {
                      editor->AddAction->Execute();
                      TClassInspector *inner = editor->Inspector;
                      const QStringList kinds = ValuesIn(inner, QStringLiteral("Type"));
                      // The 19 entries include "etNone". The first four and the last are compared
                      // by position, so reordering the kinds fails here as well as adding or
                      // dropping one.
                      ASSERT_EQ(kinds.size(), 19);
                      EXPECT_EQ(kinds.mid(0, 4), (QStringList{QStringLiteral("etNone"), QStringLiteral("etBeforeInsert"),
                                                             QStringLiteral("etAfterInsert"), QStringLiteral("etBeforeEdit")}));
                      EXPECT_EQ(kinds.last(), QStringLiteral("etLoopRow"));
                      PickIn(inner, QStringLiteral("Type"), QStringLiteral("etAfterOpen"));
                      PickIn(inner, QStringLiteral("ObjectID"), Task->Objects()->GetObjectCaption(5));
                      EXPECT_FALSE(ValuesIn(inner, QStringLiteral("ObjectID")).contains(Task->Objects()->GetObjectCaption(3)));
                      editor->CopyAction->Execute();
                      ASSERT_EQ(editor->List->Items()->Count(), 2);
                      // The copy's line has neither caption nor brackets, as it carries over no
                      // object and no function.
                      EXPECT_EQ(editor->List->Items()->Get(1), QStringLiteral("etAfterOpen"));
                      d->OKButton->Click();
                  }}});
    TTaskEvents *events = EventsOf(dataSet);
    ASSERT_EQ(events->Count(), 2);
    EXPECT_EQ(events->GetItem(0)->ObjectID(), 5);
    // No function was picked in the dialog: choosing object 5 filled in the first one of its type.
    EXPECT_EQ(events->GetItem(0)->Function(), ObjectFunctions(obtDataSet).value(0));
    EXPECT_EQ(events->GetItem(1)->Type(), etAfterOpen);
    EXPECT_EQ(events->GetItem(1)->ObjectID(), 0);
    EXPECT_TRUE(events->GetItem(1)->Function().isEmpty());
}

TEST_F(EventEditorsTest, EventOfADeletedObjectIsNamedByItsIdAndOffersNoFunction)
{
    QObject *action = Live(22);
    // The ID is set directly on the event, past the inspector's list, which offers only objects of
    // the task.
    EventsOf(action)->GetItem(1)->SetObjectID(99);
    Inspector->Load(action);
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("Events"))),
              QStringLiteral("etExecute - Заказы по покупателям (ReOpen)\netExecute - Нет объекта [99]"));
    // Here the event itself is loaded, so its ObjectID and Function are rows of the main inspector
    // and no dialog is needed.
    Inspector->Load(EventsOf(action)->GetItem(1));
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("ObjectID"))), QStringLiteral("Нет объекта [99]"));
    EXPECT_TRUE(ValuesAt(QStringLiteral("Function")).isEmpty());
    // a form's event offers the form's kinds
    QObject *form = Live(9);
    Inspector->Load(EventsOf(form)->GetItem(0));
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("Type"))), QStringLiteral("etShow"));
    const QStringList kinds = ValuesAt(QStringLiteral("Type"));
    EXPECT_EQ(kinds.size(), 12);
    EXPECT_EQ(kinds.value(4), QStringLiteral("etShow"));
}

TEST_F(EventEditorsTest, ChoosingAnObjectForSeveralEventsSetsEachOnesFunction)
{
    QObject *print = Live(21), *preview = Live(22);
    TTaskEvent *a = EventsOf(print)->GetItem(1), *b = EventsOf(preview)->GetItem(1);
    // Both events are loaded together, so one pick in the shared row must reach each of them.
    Inspector->Load({{a, QString(), QString()}, {b, QString(), QString()}});
    Pick(QStringLiteral("ObjectID"), Task->Objects()->GetObjectCaption(3));
    for (TTaskEvent *e : {a, b}) {
        EXPECT_EQ(e->ObjectID(), 3);
        EXPECT_EQ(e->Function(), QStringLiteral("Open"));
    }
    Pick(QStringLiteral("ObjectID"), QStringLiteral("(None)"));
    // Clearing the object has to clear the function too, or an event would keep a function that
    // belongs to no object.
    for (TTaskEvent *e : {a, b}) {
        EXPECT_EQ(e->ObjectID(), 0);
        EXPECT_TRUE(e->Function().isEmpty());
    }
}

// Every object the list offers can be picked: each is written in the text's colour, none greyed as a choice
// that cannot be made.
TEST_F(EventEditorsTest, TheObjectListDrawsEveryEntryAsOneThatCanBePicked)
{
    QObject *print = Live(21);
    Inspector->Load(EventsOf(print)->GetItem(0));
    Inspector->SetItemIndex(Inspector->IndexOfPath(QStringLiteral("ObjectID")));
    // Alt+Down opens the drop-down list of the current row, so the row is selected first.
    KeyTo(Inspector->Memo(), Qt::Key_Down, Qt::AltModifier);
    TListBoxForm *list = Inspector->ListForm();
    ASSERT_TRUE(list && list->isVisible());
    QListWidget *box = list->ListBox;
    ASSERT_GT(box->count(), 3);
    // Pending events are handled before the grab, so that the list has its final layout and
    // painting.
    QApplication::processEvents();
    const QImage image = box->viewport()->grab().toImage();
    int rows = 0;
    for (int i = 0; i < box->count(); ++i) {
        QListWidgetItem *item = box->item(i);
        const QRect r = box->visualItemRect(item);
        // A selected row is drawn in highlight colours, and a row outside the grabbed image has no
        // pixels to read, so both are left out.
        if (item->isSelected() || r.bottom() >= image.height() || r.isEmpty())
            continue;
        // the darkest pixel right of the picture: the entry's text
        int darkest = 255;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left() + 22; x < std::min(r.right(), image.width()); ++x)
                darkest = std::min(darkest, qGray(image.pixel(x, y)));
        // qGray runs from 0 for black to 255 for white. Black text brings the minimum near 0 and
        // passes, while text in a middle grey of 128 stays above 60 and fails.
        EXPECT_LT(darkest, 60) << item->text().toStdString() << " is drawn grey";
        ++rows;
    }
    // Without this count the test would pass even if every row had been skipped; at least three
    // must have been measured.
    EXPECT_GT(rows, 2);
    KeyTo(box, Qt::Key_Escape);
}

} // namespace
} // namespace kvtest
