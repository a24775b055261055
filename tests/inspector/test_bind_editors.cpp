// Binds of the demo task "Заказы": the data set's bind list and its dialog, the object and value of a bind
// with their choosers, and the SQL-with-binds dialog of filter defaults and filter lists.
#include "TaskEditorsEnv.h"

#include "components/CodeDialogs.h"
#include "components/Remembering.h"
#include "components/SqlMemo.h"
#include "controls/FilterCustomSqlEdit.h"
#include "controls/TaskFilterTree.h"
#include "controls/TaskSqlEdit.h"
#include "inspector/BindEditors.h"
#include "inspector/ClassInspector.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ComCtrls.h"
#include "taskmodel/Fields.h"
#include "taskmodel/TaskDataSet.h"

#include <QTest>

namespace kvtest {
namespace {

using namespace kv;

// Flattens the dialog's BindListView into one string per row, the caption and then the sub-items
// joined by "|", so a test compares a whole row at once, e.g. "ID|cftInteger|(None)". A dialog
// without that list gives no rows instead of a null dereference.
QStringList RowsOf(TMDialog *d)
{
    auto *list = dynamic_cast<TMListView *>(d->FindComponent(QStringLiteral("BindListView")));
    QStringList rows;
    for (int i = 0; list && i < list->ItemCount(); ++i) {
        QStringList texts{list->Items(i)->Caption()};
        texts << list->Items(i)->SubItems();
        rows << texts.join(QLatin1Char('|'));
    }
    return rows;
}

// This is the inspector inside the bind dialog, not the fixture's Inspector that opened it. The
// result is null when the dialog has no such component, and the tests use it unchecked, so call it
// for bind dialogs only.
TClassInspector *BindInspector(TMDialog *d)
{
    return dynamic_cast<TClassInspector *>(d->FindComponent(QStringLiteral("BindInspector")));
}

// Looks the action up by its component name. A misspelled name gives null, which the callers
// dereference at once.
TAction *ActionOf(TMDialog *d, const char *name)
{
    return dynamic_cast<TAction *>(d->FindComponent(QString::fromLatin1(name)));
}

// Selects the row whose caption is text in a chooser and presses OK.
void ChooseRow(TMDialog *d, const QString &text)
{
    auto *chooser = dynamic_cast<TListViewDialog *>(d);
    // A failed ASSERT returns from this helper alone: OK is then not pressed, and the handler that
    // called it carries on.
    ASSERT_NE(chooser, nullptr);
    // When no caption equals the text, the chooser keeps the selection it had and OK is pressed
    // all the same, so the tests check the stored bind afterwards.
    for (int i = 0; i < chooser->ListView->ItemCount(); ++i)
        if (chooser->ListView->Items(i)->Caption() == text)
            chooser->ListView->SetSelected(chooser->ListView->Items(i));
    d->OKButton->Click();
}

// The list's "+" clicked, as the user adds a bind.
void ClickAdd(TMDialog *d)
{
    TToolButton *plus = nullptr;
    // The button is recognised by the action it carries. The real click then proves that the
    // button is wired to AddAction, which calling Execute on the action would not show.
    for (TToolButton *b : d->Widget()->findChildren<TToolButton *>())
        if (b->Action() == ActionOf(d, "AddAction"))
            plus = b;
    ASSERT_NE(plus, nullptr);
    QTest::mouseClick(plus->Widget(), Qt::LeftButton, {}, plus->Widget()->rect().center());
}

// Works for TTaskDataSet objects only, as the cast result is used unchecked. It returns the data
// set's own list, so a Clear() on it changes what the dialog opens with.
TTaskDataSetBinds *BindsOf(QObject *dataSet) { return qobject_cast<TTaskDataSet *>(dataSet)->Binds(); }

using BindEditorsTest = TaskEditorsTest;

// Opens the dialog of object 7 twice: first to see a nameless bind refused and the edit cancelled,
// then to add a complete bind and store it. The second pass counts on the first having left the
// four original binds untouched.
TEST_F(BindEditorsTest, DataSetBindsRowAndDialogApplyOnOkAndRefuseANamelessBind)
{
    QObject *byCustomer = Live(7);
    Inspector->Load(byCustomer);
    ASSERT_NE(dynamic_cast<TDataSetBindsProperty *>(EditorAt(QStringLiteral("Binds"))), nullptr);
    const QString row = Inspector->GetValue(Row(QStringLiteral("Binds")));
    // The row shows one line per bind, in list order and with a line break after the last one too.
    EXPECT_EQ(row, QStringLiteral("CITIES - cftFloat  [Города]\nMONTH - cftDate  [Месяц]\nPAYMENT - cftInteger  [Оплата]\n"
                                  "DATE_FROM - cftDate  [Заказы с]\n"));
    // Captions are asked from the task instead of being spelled out, since the dialog's lists show
    // objects by exactly this text.
    const QString orders = Task->Objects()->GetObjectCaption(3);
    // a new bind without a name is refused; Cancel then leaves the list as it was
    QStringList shown = WithDialogs([&] { EditRow(Inspector, QStringLiteral("Binds")); },
                                    {{QStringLiteral("DataSetBindsDialog"), [&](TMDialog *d) {
                                          EXPECT_EQ(d->Caption(), QStringLiteral("Список Bind переменных"));
                                          const QStringList rows = RowsOf(d);
                                          ASSERT_EQ(rows.size(), 4);
                                          EXPECT_EQ(rows[0], QStringLiteral("CITIES|cftFloat|") +
                                                                 Task->Objects()->GetObjectCaption(30));
                                          // Nothing can move up when the dialog opens. After an
                                          // add, the new row is current and last, so
                                          // MoveDownAction is disabled in its turn.
                                          EXPECT_FALSE(ActionOf(d, "MoveUpAction")->Enabled());
                                          ActionOf(d, "AddAction")->Execute();
                                          // The four existing binds leave no variable of the query
                                          // to propose, so the new row shows "(None)" for its name
                                          // and keeps the starting type cftFloat.
                                          EXPECT_EQ(RowsOf(d).last(), QStringLiteral("(None)|cftFloat|(None)"));
                                          EXPECT_FALSE(ActionOf(d, "MoveDownAction")->Enabled());
                                          d->OKButton->Click();
                                          // Lets events queued by the click run first, so that a
                                          // dialog about to close would already be hidden when its
                                          // visibility is checked.
                                          QApplication::processEvents();
                                          EXPECT_TRUE(d->isVisible());
                                          // The refused OK left the dialog open, so the handler
                                          // must close it itself for the "..." click to return.
                                          d->CancelButton->Click();
                                      }}});
    EXPECT_EQ(shown, QStringList{QStringLiteral("DataSetBindsDialog")});
    EXPECT_EQ(Messages, QStringList{QStringLiteral("В списке находится строка без наименования переменной")});
    EXPECT_EQ(BindsOf(byCustomer)->Count(), 4);
    // a data set and its field chosen: the field's name and type, its upper-cased name as the variable
    shown = WithDialogs([&] { EditRow(Inspector, QStringLiteral("Binds")); },
                        {{QStringLiteral("DataSetBindsDialog"),
                          [&](TMDialog *d) {
                              ActionOf(d, "AddAction")->Execute();
                              // Picking a data set opens the field chooser from inside this
                              // handler. The ListViewFieldsDialog handler below answers it before
                              // PickIn returns, so the next line already sees the chosen field.
                              PickIn(BindInspector(d), QStringLiteral("ObjectID"), orders);
                              EXPECT_EQ(RowsOf(d).last(), QStringLiteral("ORDER_DATE|cftDate|") + orders);
                              ActionOf(d, "MoveUpAction")->Execute();
                              // The new row was fifth (index 4). One move up puts it at index 3
                              // and pushes DATE_FROM to the end.
                              EXPECT_EQ(RowsOf(d).value(3), QStringLiteral("ORDER_DATE|cftDate|") + orders);
                              d->OKButton->Click();
                          }},
                         {QStringLiteral("ListViewFieldsDialog"), [&](TMDialog *d) {
                              EXPECT_EQ(d->Caption(), QStringLiteral("Список полей (%1)").arg(orders));
                              ChooseRow(d, QStringLiteral("ORDER_DATE"));
                          }}});
    EXPECT_EQ(shown, (QStringList{QStringLiteral("DataSetBindsDialog"), QStringLiteral("ListViewFieldsDialog")}));
    TTaskDataSetBinds *binds = BindsOf(byCustomer);
    ASSERT_EQ(binds->Count(), 5);
    // Reading index 3 proves that OK stored the moved order too, not just the added bind.
    const TTaskDataSetBind *added = binds->GetItem(3);
    EXPECT_EQ(added->ObjectID(), 3);
    EXPECT_EQ(added->ObjectName(), QStringLiteral("ORDER_DATE"));
    EXPECT_EQ(added->Name(), QStringLiteral("ORDER_DATE"));
    EXPECT_EQ(added->Type(), cftDate);
    // OID is the id of the data set that holds the bind (7), while ObjectID is the id of the
    // object that feeds it (3).
    EXPECT_EQ(added->OID(), 7);
}

// "Добавить переменную" names the new bind after the first variable of the data set's query that has no bind
// yet, typed like the data set's field of that name; once every variable has one, the bind waits for the
// object chosen for it to name it.
TEST_F(BindEditorsTest, ANewBindTakesTheNameOfAVariableOfTheQueryWithoutOne)
{
    QObject *lines = Live(5); // "Строки заказа": select ... where l.order_id = :ID, its field ID an integer
    // The demo task already binds ID. Without clearing the list, the first add would find no free
    // variable.
    BindsOf(lines)->Clear();
    // without its master link (which fills :ID) the variable waits for a bind
    qobject_cast<TTaskDataSet *>(lines)->SetDetailFields(QString());
    Inspector->Load(lines);
    const QStringList shown = WithDialogs([&] { EditRow(Inspector, QStringLiteral("Binds")); },
                                          {{QStringLiteral("DataSetBindsDialog"), [&](TMDialog *d) {
                                                ActionOf(d, "AddAction")->Execute();
                                                // The first add takes ID, the one free variable, and
                                                // the type of the data set's field ID, hence
                                                // cftInteger instead of the default cftFloat.
                                                EXPECT_EQ(RowsOf(d), QStringList{QStringLiteral("ID|cftInteger|(None)")});
                                                ActionOf(d, "AddAction")->Execute();
                                                EXPECT_EQ(RowsOf(d).value(1), QStringLiteral("(None)|cftFloat|(None)"))
                                                    << "no variable is left for it";
                                                // The nameless second row has to go, because OK
                                                // refuses a list that holds one.
                                                ActionOf(d, "DeleteAction")->Execute();
                                                d->OKButton->Click();
                                            }}});
    EXPECT_EQ(shown, QStringList{QStringLiteral("DataSetBindsDialog")});
    // An empty list shows two things: OK raised no objection, and deleting the nameless row asked
    // no question, unlike the deletion of a named bind.
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();
    ASSERT_EQ(BindsOf(lines)->Count(), 1);
    EXPECT_EQ(BindsOf(lines)->GetItem(0)->Name(), QStringLiteral("ID"));
    EXPECT_EQ(BindsOf(lines)->GetItem(0)->Type(), cftInteger);
}

// A detail's variable named in its detail fields takes the master's value: "+" proposes the next variable, never
// that one, however the link spells it.
TEST_F(BindEditorsTest, ANewBindSkipsTheVariableTheMasterLinkFills)
{
    // Here details is the text put into the detail fields, and first is the single row expected
    // after one click on "+".
    struct Case {
        QString details, first;
    };
    // With no link, ID is free and gets proposed. In the other cases the link fills ID, whatever
    // its letter case or its place in a semicolon list with blanks, so the new bind stays
    // nameless.
    const Case cases[] = {
        {QString(), QStringLiteral("ID|cftInteger|(None)")},
        {QStringLiteral("ID"), QStringLiteral("(None)|cftFloat|(None)")},
        {QStringLiteral("id"), QStringLiteral("(None)|cftFloat|(None)")},
        {QStringLiteral("OTHER; ID"), QStringLiteral("(None)|cftFloat|(None)")},
    };
    QObject *lines = Live(5); // "Строки заказа": select ... where l.order_id = :ID
    for (const Case &c : cases) {
        SCOPED_TRACE(c.details.toStdString());
        // One live data set serves all four cases, so its binds and detail fields are set afresh
        // before each.
        BindsOf(lines)->Clear();
        qobject_cast<TTaskDataSet *>(lines)->SetDetailFields(c.details);
        Inspector->Load(lines);
        QStringList rows;
        WithDialogs([&] { EditRow(Inspector, QStringLiteral("Binds")); },
                    {{QStringLiteral("DataSetBindsDialog"), [&](TMDialog *d) {
                          ClickAdd(d);
                          rows = RowsOf(d);
                          // Cancel is enough here: the rows were read while the dialog was open,
                          // and a nameless row would make OK refuse.
                          d->CancelButton->Click();
                      }}});
        EXPECT_EQ(rows, QStringList{c.first});
    }
}

// "+" clicked in the bind list of "Заказы": each new bind is named after a variable without one and typed from
// where the query uses it ("date(:MONTH)", "date(:DATE_FROM)" make dates), not the float every bind starts with.
TEST_F(BindEditorsTest, ANewBindTakesItsTypeFromWhereTheQueryUsesIt)
{
    QObject *orders = Live(3);
    // With the list emptied, all four variables of the query are free for the four clicks below.
    BindsOf(orders)->Clear();
    Inspector->Load(orders);
    QStringList rows;
    WithDialogs([&] { EditRow(Inspector, QStringLiteral("Binds")); },
                {{QStringLiteral("DataSetBindsDialog"), [&](TMDialog *d) {
                      // Each click gives a name to one row, which takes that variable out of the
                      // choice for the next click. The four clicks therefore yield CITIES, MONTH,
                      // PAYMENT and DATE_FROM in turn.
                      for (int i = 0; i < 4; ++i)
                          ClickAdd(d);
                      rows = RowsOf(d);
                      d->OKButton->Click();
                  }}});
    // Must be an ASSERT: the lines below index rows 0 to 3 and would read past the end of a
    // shorter list.
    ASSERT_EQ(rows.size(), 4) << rows.join(u'|').toStdString();
    // For CITIES and PAYMENT the name alone is checked. The two dates are the variables whose type
    // this test pins down.
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("CITIES|"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("MONTH|cftDate|"))) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].startsWith(QStringLiteral("PAYMENT|"))) << rows[2].toStdString();
    EXPECT_TRUE(rows[3].startsWith(QStringLiteral("DATE_FROM|cftDate|"))) << rows[3].toStdString();
}

// The type from the use, read as the engine reads the text: a column compared either way, a cast in either
// spelling, a function of the type's name; a use inside a comment or a literal tells nothing.
TEST_F(BindEditorsTest, ABindsTypeFromUseReadsTheTextAsTheEngineDoes)
{
    auto *orders = qobject_cast<TTaskDataSet *>(Live(3)); // fields ID (integer), ORDER_DATE (date), CUSTOMER ...
    ASSERT_NE(orders, nullptr);
    // The variable asked about is X in each case. "between :A and :X" has to look past :A to find
    // ORDER_DATE, and ":x::date" shows that the variable's letter case does not matter. A result
    // of cftNone means that the use gave no type, as for "n = :X", where n is not a field of the
    // data set.
    const struct {
        const char *sql;
        TCreateFieldType type;
    } cases[] = {
        {"select 1 from t where o.order_date >= :X", cftDate},
        {"select 1 from t where :X <= order_date", cftDate},
        {"select 1 from t where ORDER_DATE between :A and :X", cftDate},
        {"select 1 from t where id = :X", cftInteger},
        {"select 1 from t where id in (:X)", cftInteger},
        {"select 1 from t where :x::date is null", cftDate},
        {"select 1 from t where cast(:X as integer) > 0", cftInteger},
        {"select 1 from t where date(:X) is not null", cftDate},
        {"select 1 from t where n = :X -- order_date >= :X", cftNone},
        {"select 1 from t where n = :X and 'order_date = :X' <> ''", cftNone},
        {"select 1 from t /* order_date = :X */ where 1 = 1", cftNone},
        {"select 1 from t where unknown_col = :X", cftNone},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BindTypeFromUse(QString::fromUtf8(c.sql), QStringLiteral("X"), orders, Task), c.type) << c.sql;
}

// A chosen object's caption may need a wider value column than the opening size gave: the pane widens into
// the list beside it while the window keeps its size and place, so OK stays under the pointer.
TEST_F(BindEditorsTest, ChoosingAnObjectKeepsTheDialogsSizeAndPlace)
{
    // a data set named at length, as users name them
    Task->Objects()->FindByID(3)->SetCaption(QStringLiteral("Заказы покупателей по городам и месяцам с оплатой"));
    // Read after SetCaption, because the drop-down entry is matched by its exact text.
    const QString chosen = Task->Objects()->GetObjectCaption(3);
    Inspector->Load(Live(7));
    // These live outside the handlers because the values are compared after the dialogs have
    // closed.
    QRect before, after;
    QPoint okBefore, okAfter;
    int paneBefore = 0, paneAfter = 0;
    WithDialogs([&] { EditRow(Inspector, QStringLiteral("Binds")); },
                {{QStringLiteral("DataSetBindsDialog"),
                  [&](TMDialog *d) {
                      // made narrower by hand, leaving the screen room to grow into
                      d->Widget()->resize(640, d->Widget()->height());
                      // The layout must settle after the resize, otherwise the "before" values
                      // would describe the old size.
                      QApplication::processEvents();
                      auto *pane = dynamic_cast<TControl *>(d->FindComponent(QStringLiteral("BindPanel")));
                      ASSERT_NE(pane, nullptr);
                      // The frame geometry holds both position and size, so a window that moves
                      // and one that grows both fail the comparison.
                      before = d->Widget()->frameGeometry();
                      // Screen coordinates are taken for OK itself, since a new layout could shift
                      // the button inside a window that did not change.
                      okBefore = d->OKButton->Widget()->mapToGlobal(QPoint(0, 0));
                      paneBefore = pane->Width();
                      ActionOf(d, "AddAction")->Execute();
                      TClassInspector *inspector = BindInspector(d);
                      PickIn(inspector, QStringLiteral("ObjectID"), chosen);
                      // Gives a resize that is put off to the event loop time to happen before the
                      // "after" values are read.
                      QApplication::processEvents();
                      after = d->Widget()->frameGeometry();
                      okAfter = d->OKButton->Widget()->mapToGlobal(QPoint(0, 0));
                      paneAfter = pane->Width();
                      d->CancelButton->Click();
                  }},
                 {QStringLiteral("ListViewFieldsDialog"), [&](TMDialog *d) {
                      auto *chooser = dynamic_cast<TListViewDialog *>(d);
                      ASSERT_NE(chooser, nullptr);
                      // Any field will do here; what needs the width is the long caption of the
                      // chosen object.
                      chooser->ListView->SetSelected(chooser->ListView->Items(0));
                      d->OKButton->Click();
                  }}});
    EXPECT_EQ(after, before) << chosen.toStdString();
    EXPECT_EQ(okAfter, okBefore);
    // the list beside keeps its third; the pane takes no more than that
    EXPECT_GE(paneAfter, paneBefore);
}

// Removes the single bind of a detail data set and checks that OK also clears the link to its
// master, although the test itself touches nothing but the bind list.
TEST_F(BindEditorsTest, DeletingEveryBindClearsTheDetailFields)
{
    OpenTask(QStringLiteral("Заказы клиента"), QStringLiteral("demo.dkvn"));
    // The id belongs to the task just opened: object 5 here is not the "Строки заказа" data set
    // that other tests get under the same id. Live must therefore follow OpenTask.
    QObject *orders = Live(5);
    ASSERT_EQ(GetStrProp(orders, "DetailFields"), QStringLiteral("CUSTOMER_ID"));
    Inspector->Load(orders);
    // Says Yes to this exact question and No to any other, so a changed wording leaves the bind in
    // place and fails the test.
    Answer = [](const QString &text) { return text == QStringLiteral("Удалить <CUSTOMER_ID> ?"); };
    WithDialogs([&] { EditRow(Inspector, QStringLiteral("Binds")); },
                {{QStringLiteral("DataSetBindsDialog"), [&](TMDialog *d) {
                      ActionOf(d, "DeleteAction")->Execute();
                      EXPECT_TRUE(RowsOf(d).isEmpty());
                      // With no row left there is nothing to delete, so the action has to switch
                      // itself off.
                      EXPECT_FALSE(ActionOf(d, "DeleteAction")->Enabled());
                      d->OKButton->Click();
                  }}});
    EXPECT_EQ(BindsOf(orders)->Count(), 0);
    EXPECT_TRUE(GetStrProp(orders, "DetailFields").isEmpty());
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("Binds"))), QStringLiteral("(Пусто)"));
}

// Loads one bind straight into the fixture's inspector, without the bind list dialog, and changes
// its object several times. Each choice acts on the bind at once, so the chosen value, the
// proposed name and the type can be read right after it.
TEST_F(BindEditorsTest, ObjectChoosersStoreTheValueProposeTheNameAndCancelKeepsTheBind)
{
    QObject *lines = Live(5); // "Строки заказа": the bind ID has no object
    TTaskDataSetBind *bind = BindsOf(lines)->GetItem(0);
    Inspector->Load(bind);
    const QString cities = Task->Objects()->GetObjectCaption(30), root = Task->Objects()->GetObjectCaption(1);
    const QStringList objects = ValuesAt(QStringLiteral("ObjectID"));
    EXPECT_TRUE(objects.contains(Task->Objects()->GetObjectCaption(5))) << "a data set's bind offers the data set";
    EXPECT_FALSE(objects.contains(Task->Objects()->GetObjectCaption(20))) << "a tool bar feeds no bind";
    EXPECT_EQ(ValuesAt(QStringLiteral("Type")), (QStringList{QStringLiteral("cftDate"), QStringLiteral("cftFloat"),
                                                             QStringLiteral("cftInteger"), QStringLiteral("cftObject"),
                                                             QStringLiteral("cftString")}));
    // An empty choice means that no handler is set, so WithDialogs cancels the chooser. The answer
    // replies to the question about replacing the name, and the last four fields are the state
    // expected of the bind.
    struct Case {
        QString object, dialog, choice;
        bool answer;
        int id;
        QString objectName, name;
        TCreateFieldType type;
    };
    // The cases build on each other, as they share one bind. Its name stays ID through the first
    // two, becomes LOGONUSER on Yes in the third, and the fourth expects that same name and type
    // to survive the removal of the object. Reordering them breaks the expected values.
    const QList<Case> cases = {
        // the chooser cancelled: nothing changes, the type neither
        {cities, QStringLiteral("ListViewFilterDialog"), QString(), false, 0, QString(), QStringLiteral("ID"), cftFloat},
        // a filter level: its name, the object type; the other name kept on No
        {cities, QStringLiteral("ListViewFilterDialog"), QStringLiteral("CITY"), false, 30, QStringLiteral("CITY"),
         QStringLiteral("ID"), cftObject},
        // a root value, the name replaced on Yes
        {root, QStringLiteral("ListViewRootDialog"), QStringLiteral("LogonUser"), true, 1, QStringLiteral("LogonUser"),
         QStringLiteral("LOGONUSER"), cftString},
        // no object: the ID and the value cleared, the name stays
        {QStringLiteral("(None)"), QString(), QString(), true, 0, QString(), QStringLiteral("LOGONUSER"), cftString},
    };
    for (const Case &c : cases) {
        Messages.clear();
        Answer = [&c](const QString &) { return c.answer; };
        QMap<QString, std::function<void(TMDialog *)>> handlers;
        if (!c.choice.isEmpty())
            handlers.insert(c.dialog, [&c](TMDialog *d) { ChooseRow(d, c.choice); });
        const QStringList shown = WithDialogs([&] { Pick(QStringLiteral("ObjectID"), c.object); }, handlers);
        // The "(None)" case expects an empty list: clearing the object must not open a chooser.
        EXPECT_EQ(shown, c.dialog.isEmpty() ? QStringList() : QStringList{c.dialog}) << c.object.toStdString();
        EXPECT_EQ(bind->ObjectID(), c.id) << c.object.toStdString();
        EXPECT_EQ(bind->ObjectName(), c.objectName) << c.object.toStdString();
        EXPECT_EQ(bind->Name(), c.name) << c.object.toStdString();
        EXPECT_EQ(bind->Type(), c.type) << c.object.toStdString();
    }
    // the value list of a root object and a choice from it: the type of the value, no question for the same name
    bind->SetObjectID(1);
    // The object was set directly on the bind, so the inspector is loaded again before its value
    // list is read.
    Inspector->Load(bind);
    EXPECT_EQ(ValuesAt(QStringLiteral("ObjectName")), (QStringList{QStringLiteral("(None)"), QStringLiteral("LogonUser"),
                                                                   QStringLiteral("LogonPass"), QStringLiteral("LogonHost")}));
    Answer = [](const QString &) { return false; };
    Pick(QStringLiteral("ObjectName"), QStringLiteral("LogonPass"));
    EXPECT_EQ(bind->ObjectName(), QStringLiteral("LogonPass"));
    // Answering No protects the name alone; the chosen value LogonPass is stored all the same.
    EXPECT_EQ(bind->Name(), QStringLiteral("LOGONUSER"));
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Заменить Bind-переменную <LOGONUSER> на <LOGONPASS>")});
    Pick(QStringLiteral("ObjectName"), QStringLiteral("(None)"));
    EXPECT_TRUE(bind->ObjectName().isEmpty());
    // The count covers both picks: one question for LogonPass and none added by "(None)".
    EXPECT_EQ(Messages.size(), 1) << "choosing (None) proposes nothing";
}

// Proposes one name to three binds. "[user_id]" becomes USER_ID: the nameless bind takes it
// without a question, OLD is replaced after a Yes, and the bind already called USER_ID raises no
// question, which leaves a single message.
TEST_F(BindEditorsTest, ProposedNamesDropSquareBracketsAndReachEveryBind)
{
    TTaskSQLEditBinds binds;
    TTaskSQLEditBind *a = binds.Add(), *b = binds.Add(), *c = binds.Add();
    b->SetName(QStringLiteral("OLD"));
    c->SetName(QStringLiteral("USER_ID"));
    Answer = [](const QString &) { return true; };
    ProposeBindName({a, b, c}, QStringLiteral("[user_id]"));
    EXPECT_EQ(a->Name(), QStringLiteral("USER_ID"));
    EXPECT_EQ(b->Name(), QStringLiteral("USER_ID"));
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Заменить Bind-переменную <OLD> на <USER_ID>")});
}

// Runs the check without a dialog: it returns the message to show, or an empty string when the
// text and the binds agree.
TEST_F(BindEditorsTest, SqlAndBindsChecksRefuseUntilEveryVariableHasItsBound)
{
    TTaskSQLEditBinds binds;
    const auto add = [&binds](const char *name, int object) {
        TTaskSQLEditBind *b = binds.Add();
        b->SetName(QString::fromLatin1(name));
        b->SetObjectID(object);
    };
    struct Case {
        const char *sql;
        QList<QPair<const char *, int>> binds;
        QString message;
    };
    // Both ":" and "&" mark a variable, and names match in any letter case, so "s" serves &S. A
    // bind without an object is reported before its absence from the text: X with object 0 gives
    // the first message, X with object 25 the second. Variables inside a literal or a comment need
    // no bind.
    const QList<Case> cases = {
        {"select 1", {}, QString()},
        {"select :d from x where y = &S", {{"D", 3}}, QStringLiteral("В SQL скрипте указана не объявленная Bind-переменная <S>")},
        {"select :d from x where y = &S", {{"D", 3}, {"s", 25}}, QString()},
        {"select :d from x", {{"D", 3}, {"X", 0}}, QStringLiteral("В списке находится строка без объекта")},
        {"select :d from x", {{"D", 3}, {"X", 25}}, QStringLiteral("В SQL скрипте отсутствует объявленная Bind-переменная <X>")},
        {"select :d from x", {{"D", 3}, {"", 25}}, QStringLiteral("В SQL скрипте отсутствует объявленная Bind-переменная <>")},
        {"select ':not_a_bind' from x -- :nor_this", {}, QString()},
    };
    for (const Case &c : cases) {
        binds.Clear();
        for (const auto &b : c.binds)
            add(b.first, b.second);
        EXPECT_EQ(CheckSQLBinds(QString::fromLatin1(c.sql), &binds, Task), c.message) << c.sql;
    }
}

// Edits the default of two filters at once and goes through the dialog twice, first cancelled and
// then accepted, to show that both filters change together or not at all.
TEST_F(BindEditorsTest, SqlEditDialogOfAFilterDefaultWritesTextAndBindsOnOkOnly)
{
    QObject *month = Live(24), *from = Live(26);
    Inspector->Load({{month, QString(), QString()}, {from, QString(), QString()}});
    const int row = Row(QStringLiteral("DefaultSQLText"));
    ASSERT_NE(dynamic_cast<TSQLEditProperty *>(Inspector->GetItem(row)->Editor.get()), nullptr);
    // The two filters hold different texts; the row and the dialog show that of the first one
    // loaded.
    EXPECT_EQ(EditorAt(QStringLiteral("DefaultSQLText"))->GetValue(), QStringLiteral("'01.02.2025'"));
    const QString byCustomer = Task->Objects()->GetObjectCaption(7);
    // Mixed case, a line break and trailing blanks are there to prove that the text is stored
    // exactly as typed, while the variable is reported and bound as AMOUNT.
    const QString typed = QStringLiteral("select max(:Amount)\n from dual  ");
    // Cancel has to come first: its pass expects the original texts, which the accepted pass
    // overwrites.
    for (const bool ok : {false, true}) {
        Messages.clear();
        WithDialogs([&] { EditRow(Inspector, QStringLiteral("DefaultSQLText")); },
                    {{QStringLiteral("SQLEditDialog"),
                      [&](TMDialog *d) {
                          EXPECT_EQ(d->Caption(), QStringLiteral("Редактор SQL-скрипта с использованием Bind переменных"));
                          auto *memo = dynamic_cast<TSQLMemo *>(d->FindComponent(QStringLiteral("SQLMemo")));
                          ASSERT_NE(memo, nullptr);
                          EXPECT_EQ(memo->Text(), QStringLiteral("'01.02.2025'"));
                          memo->SetText(typed);
                          // This OK must be refused, as :Amount has no bind yet. The bind added
                          // next is what lets the final OK through.
                          d->OKButton->Click();
                          QApplication::processEvents();
                          EXPECT_TRUE(d->isVisible());
                          ActionOf(d, "AddAction")->Execute();
                          PickIn(BindInspector(d), QStringLiteral("ObjectID"), byCustomer);
                          // This dialog's rows hold the name, the object and the labelled field,
                          // where the data set's dialog shows the type in second place.
                          EXPECT_EQ(RowsOf(d), QStringList{QStringLiteral("AMOUNT|Заказы по покупателям|AMOUNT (Сумма)")});
                          AnswerButton(d, ok)->Click();
                      }},
                     {QStringLiteral("ListViewFieldsDialog"), [](TMDialog *d) { ChooseRow(d, QStringLiteral("AMOUNT")); }}});
        EXPECT_EQ(Messages.value(0), QStringLiteral("В SQL скрипте указана не объявленная Bind-переменная <AMOUNT>"));
        for (QObject *filter : {month, from}) {
            auto *edit = qobject_cast<TTaskSQLEdit *>(GetObjectProp(filter, "DefaultSQLText"));
            // After Cancel each filter must still have its own text. After OK both hold the typed
            // one, although the dialog was opened with the first filter's text.
            EXPECT_EQ(edit->SQLText(), ok ? typed : filter == month ? QStringLiteral("'01.02.2025'") : QStringLiteral("'10.03.2025'"));
            ASSERT_EQ(edit->Binds()->Count(), ok ? 1 : 0);
            if (ok) {
                EXPECT_EQ(edit->Binds()->GetItem(0)->ObjectID(), 7);
                EXPECT_EQ(edit->Binds()->GetItem(0)->ObjectName(), QStringLiteral("AMOUNT"));
                EXPECT_EQ(edit->Binds()->GetItem(0)->Name(), QStringLiteral("AMOUNT"));
            }
        }
    }
}

// A filter's own list must not depend on the filter itself, so the object chooser leaves out
// object 30, whose level is being edited, and still offers another filter such as 25.
TEST_F(BindEditorsTest, FilterListSqlOffersEveryFeedingObjectButItsOwnFilter)
{
    QObject *tree = Live(30);
    auto *level = qobject_cast<TTaskFilterTreeView *>(tree)->Items()->GetItem(0);
    // What gets loaded is the options object of the tree's first level, since CustomSQLText is a
    // property of that object and not of the tree.
    Inspector->Load(level->TreeOptions());
    ASSERT_NE(dynamic_cast<TFilterCustomSQLProperty *>(EditorAt(QStringLiteral("CustomSQLText"))), nullptr);
    EXPECT_TRUE(Inspector->GetValue(Row(QStringLiteral("CustomSQLText"))).startsWith(QStringLiteral("select 'R1' as id")));
    WithDialogs([&] { EditRow(Inspector, QStringLiteral("CustomSQLText")); },
                {{QStringLiteral("FilterCustomSQLDialog"), [&](TMDialog *d) {
                      ActionOf(d, "AddAction")->Execute();
                      TClassInspector *inner = BindInspector(d);
                      inner->SetItemIndex(inner->IndexOfPath(QStringLiteral("ObjectID")));
                      TMPropertyEditor *e = inner->GetItem(inner->IndexOfPath(QStringLiteral("ObjectID")))->Editor.get();
                      ASSERT_NE(dynamic_cast<TTaskFilterObjectProperty *>(e), nullptr);
                      e->GetValues();
                      // IndexOf gives a negative number for a text that is not in the list, so
                      // below 0 means "not offered" and 0 or more means "offered".
                      EXPECT_LT(e->Values->IndexOf(Task->Objects()->GetObjectCaption(30)), 0);
                      EXPECT_GE(e->Values->IndexOf(Task->Objects()->GetObjectCaption(25)), 0);
                      // Delete asks; No keeps the row
                      ActionOf(d, "DeleteAction")->Execute();
                      EXPECT_EQ(RowsOf(d).size(), 1);
                      d->CancelButton->Click();
                  }}});
    EXPECT_EQ(level->TreeOptions()->CustomSQLText()->Binds()->Count(), 0);
    // The added bind has no name yet, so the question shows empty brackets.
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Удалить <> ?")});
}

// Checks that the cache builds an object on its first use and then answers from what it kept,
// whatever field is asked for and in whatever letter case.
TEST_F(BindEditorsTest, BindRowsBuildEachObjectOncePerList)
{
    TBindObjectCache cache(Task);
    EXPECT_EQ(cache.RowImage(7, QStringLiteral("amount")), cache.RowImage(7, QStringLiteral("AMOUNT")));
    EXPECT_EQ(cache.Get(7).Labels.value(QStringLiteral("AMOUNT")), QStringLiteral("AMOUNT (Сумма)"));
    // An unknown field of a known object and an unknown object id both fall back to the same image
    // instead of failing.
    EXPECT_EQ(cache.RowImage(7, QStringLiteral("NO_SUCH")), 248);
    EXPECT_EQ(cache.RowImage(99, QString()), 248);
    EXPECT_EQ(cache.RowImage(1, QStringLiteral("LogonUser")), 108);
    cache.Get(7);
    cache.Get(1);
    // Object 7 was asked for several times and object 1 twice, yet each counts once. The unknown
    // id 99 adds nothing to the count.
    EXPECT_EQ(cache.Built(), 2);
}

} // namespace
} // namespace kvtest
