// The SQL script's and the messages object's frames on objects of the demo task "Заказы", both engines: binds
// shown with the object and the field they are bound to, added, moved and deleted, edited in the inspector,
// and the memo's text reaching the object through Check.
#include "DemoTaskDbEnv.h"
#include "Gestures.h"

#include "components/Remembering.h"
#include "components/SqlMemo.h"
#include "designer/SqlScriptFrames.h"
#include "inspector/ClassInspector.h"
#include "platform/ui/ActnList.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskMessages.h"
#include "taskmodel/TaskSqlScript.h"

using namespace kv;

namespace {

// Checks the designer frames that edit an SQL text with its binds, on two rows added to the demo
// task before each test: a script with four binds and a messages object with one. A test opens a
// frame by its row's ID, acts on the list, the memo or the inspector, and compares what the frame
// shows with the live object behind it. Modified gathers the reports of changes, so a test that
// counts the reports of one step clears it just before.
constexpr int kScript = 900;
constexpr int kMessages = 901;

// One row per bind: caption and sub-items joined by " | ", and the image.
QStringList Rows(TListView *list)
{
    // A bind N with the sub-items Выход, Заказы and (None) and image 248 gives "N | Выход | Заказы
    // | (None) #248", so one comparison covers texts, column order and picture.
    QStringList out;
    for (int i = 0; i < list->ItemCount(); ++i)
        out << (QStringList{list->Items(i)->Caption()} + list->Items(i)->SubItems()).join(QStringLiteral(" | ")) +
                   QStringLiteral(" #%1").arg(list->Items(i)->ImageIndex());
    return out;
}

class SqlScriptFramesTest : public kvtest::DemoTaskDbTest {
protected:
    void SetUp() override
    {
        kvtest::DemoTaskDbTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that call, so it is asked
        // about here, before Task is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // a script and a messages object of the orders, bound to the orders' fields, to the month filter and to nothing
        const std::tuple<int, TObjectType, const char *, const char *> rows[] = {
            {kScript, obtSQLScript, "Новый телефон клиента",
             "<TTaskSQLScript>\n\t<SQLText>update demo_customers set phone = '+7 901' where id = :ID</SQLText>\n\t<Binds>\n"
             "\t\t<TTaskSQLScriptBind>\n\t\t\t<ObjectID>3</ObjectID>\n\t\t\t<ObjectName>ID</ObjectName>\n\t\t\t<Name>ID</Name>\n"
             "\t\t</TTaskSQLScriptBind>\n\t\t<TTaskSQLScriptBind>\n\t\t\t<ObjectID>3</ObjectID>\n\t\t\t<ObjectName>NOPE</ObjectName>\n"
             "\t\t\t<Name>N</Name>\n\t\t\t<Type>sstOutput</Type>\n\t\t</TTaskSQLScriptBind>\n\t\t<TTaskSQLScriptBind>\n"
             "\t\t\t<ObjectID>24</ObjectID>\n\t\t\t<Name>M</Name>\n\t\t</TTaskSQLScriptBind>\n\t\t<TTaskSQLScriptBind>\n"
             "\t\t\t<ObjectID>777</ObjectID>\n\t\t\t<Name>GONE</Name>\n\t\t</TTaskSQLScriptBind>\n\t</Binds>\n</TTaskSQLScript>"},
            {kMessages, obtMessages, "Сообщения заказа",
             "<TTaskMessages>\n\t<SQLText>select 'Заказ ' || :ID as msg</SQLText>\n\t<Binds>\n\t\t<TTaskMessagesBind>\n"
             "\t\t\t<ObjectID>3</ObjectID>\n\t\t\t<ObjectName>ID</ObjectName>\n\t\t\t<Name>ID</Name>\n\t\t</TTaskMessagesBind>\n"
             "\t</Binds>\n</TTaskMessages>"},
        };
        // The script's four binds are four cases: a field that is found, a field name the orders
        // lack (NOPE), an object bound without a field, and an object ID that leads to no object
        // (777).
        for (const auto &[id, type, caption, xml] : rows) {
            TTaskCollectionObject *row = Task->Objects()->Add();
            row->SetID(id);
            row->SetFK_ID(1);
            row->SetType(type);
            row->SetCaption(QString::fromUtf8(caption));
            row->SetXML(QString::fromUtf8(xml));
        }
    }
    // The picture of the orders' field ID, as its live data set gives it.
    int IdFieldImage()
    {
        std::unique_ptr<QObject> live(CreateTaskObject(nullptr, nullptr, Row(3), TTaskEventSink(), Task));
        auto *ds = qobject_cast<TTaskDataSet *>(live.get());
        // A row that is no data set gives -2, which then fails the comparison of the rows instead
        // of crashing here.
        return ds ? ds->BaseFields()->FindByName(QStringLiteral("ID"))->GetImageIndex() : -2;
    }
};

TEST_P(SqlScriptFramesTest, BindsShowTheirObjectAndValue)
{
    QObject *live = nullptr;
    auto *frame = ShowFrame<TDesignSQLScriptFrame>(kScript, &live);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->objectName(), QStringLiteral("SQLScriptFrame"));
    ASSERT_TRUE(frame->Edited);
    EXPECT_EQ(live, frame->Edited);
    const QString month = Row(24)->Caption();
    const int filterImage = ObjectTypeInfo(obtFilterMonthYear)->ImageIndex;
    const int idImage = IdFieldImage();
    // A bind without a Type in its XML shows as Вход. The image is the field's when the field is
    // found, the object's own when no field is named (M), and 248 when the field or the object is
    // not found.
    EXPECT_EQ(Rows(frame->BindListView), (QStringList{
                                               QStringLiteral("ID | Вход | Заказы | ID (Номер) #%1").arg(idImage),
                                               QStringLiteral("N | Выход | Заказы | (None) #248"),
                                               QStringLiteral("M | Вход | %1 | (None) #%2").arg(month).arg(filterImage),
                                               QStringLiteral("GONE | Вход | (None) | (None) #248"),
                                           }));
    EXPECT_EQ(frame->SQLMemo->Text(), frame->Edited->SQLText());
    EXPECT_EQ(frame->CurrentIndex(), 0);

    auto *messages = ShowFrame<TDesignMessagesFrame>(kMessages);
    ASSERT_TRUE(messages && messages->Edited);
    EXPECT_EQ(messages->objectName(), QStringLiteral("MessagesFrame"));
    // Binds of messages have no direction, so the column with Вход or Выход is absent here.
    EXPECT_EQ(messages->BindListView->ColumnCount(), 3);
    EXPECT_EQ(Rows(messages->BindListView), QStringList{QStringLiteral("ID | Заказы | ID (Номер) #%1").arg(idImage)});
}

TEST_P(SqlScriptFramesTest, BindsAreAddedMovedAndDeleted)
{
    auto *frame = ShowFrame<TDesignSQLScriptFrame>(kScript);
    ASSERT_TRUE(frame);
    frame->AddBind();
    // The fixture's binds take indexes 0 to 3; the new one goes to the end and becomes the current
    // one.
    EXPECT_EQ(frame->CurrentIndex(), 4);
    EXPECT_EQ(Rows(frame->BindListView).value(4), QStringLiteral("(None) | Вход | (None) | (None) #248"));
    frame->MoveBind(false); // the last goes nowhere, still a change
    EXPECT_EQ(Modified.size(), 2u);
    // The new bind changes places with its upper neighbour: it goes from 4 to 3, and GONE from 3
    // to 4.
    frame->MoveBind(true);
    EXPECT_EQ(frame->CurrentIndex(), 3);
    EXPECT_EQ(frame->BindListView->Items(4)->Caption(), QStringLiteral("GONE"));
    // The actions are refreshed by hand before their state is read. Index 3 of five has a
    // neighbour on both sides, so both moves are open.
    frame->UpdateActions();
    EXPECT_TRUE(frame->UpMoveAction->Enabled());
    EXPECT_TRUE(frame->DownMoveAction->Enabled());

    kvtest::TMessageBoxAnswerer boxes;
    frame->BindListView->SetSelected(frame->BindListView->Items(0));
    frame->ShowBind();
    // A refusal has to leave all five binds in place. With Answer emptied below, the answerer's
    // default reply lets the deletion through.
    boxes.Answer = [](const QString &) { return IDNO; };
    frame->DeleteBind();
    EXPECT_EQ(frame->Edited->Binds()->Count(), 5);
    boxes.Answer = {};
    frame->DeleteBind();
    ASSERT_EQ(boxes.Boxes.size(), 2u);
    EXPECT_EQ(boxes.Boxes[1].text, QStringLiteral("Удалить <ID> ?"));
    EXPECT_EQ(frame->Edited->Binds()->Count(), 4);
    // The selection keeps its index, not its bind: with ID gone from index 0, the next bind, N,
    // stands there.
    EXPECT_EQ(frame->CurrentIndex(), 0);
    EXPECT_EQ(frame->BindListView->Selected()->Caption(), QStringLiteral("N"));
}

// "+" clicked after a variable was typed into the script: the new bind is named after it, the variable the
// script uses and no bind names yet.
TEST_P(SqlScriptFramesTest, APlusNamesTheNewBindAfterTheVariableTheScriptUses)
{
    auto *frame = ShowFrame<TDesignSQLScriptFrame>(kScript);
    ASSERT_TRUE(frame);
    QWidget *memo = frame->SQLMemo->Memo();
    memo->setFocus();
    // The caret goes to the end of the text first, so the typed condition extends the where
    // clause.
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    kvtest::TypeText(memo, QStringLiteral(" and name <> :new_name"));
    TToolButton *plus = kvtest::ButtonOf(frame->Widget(), frame->AddAction);
    ASSERT_NE(plus, nullptr);
    kvtest::ClickButton(plus->Widget());
    EXPECT_EQ(frame->CurrentIndex(), 4);
    // The text now uses :ID and :new_name. ID already has a bind, so the new variable is taken,
    // and its name is put in upper case.
    EXPECT_EQ(frame->Edited->Binds()->GetItem(4)->Name(), QStringLiteral("NEW_NAME"));
    EXPECT_TRUE(Rows(frame->BindListView).value(4).startsWith(QStringLiteral("NEW_NAME | Вход"))) << Rows(frame->BindListView).value(4).toStdString();
    // every variable has its bind now: the next one waits for its name
    kvtest::ClickButton(plus->Widget());
    EXPECT_EQ(frame->Edited->Binds()->GetItem(5)->Name(), QString());
}

TEST_P(SqlScriptFramesTest, TheInspectorEditsTheSelectedBind)
{
    auto *frame = ShowFrame<TDesignSQLScriptFrame>(kScript);
    ASSERT_TRUE(frame);
    frame->BindListView->SetSelected(frame->BindListView->Items(1));
    // Selecting the item in code is followed by ShowBind, so that the inspector holds bind 1 (N)
    // before its row is looked up.
    frame->ShowBind();
    const int row = frame->BindInspector->IndexOfPath(QStringLiteral("ObjectName"));
    ASSERT_GE(row, 0);
    Modified.clear();
    ASSERT_TRUE(frame->BindInspector->SetValue(row, QStringLiteral("CUSTOMER")));
    EXPECT_EQ(frame->Edited->Binds()->GetItem(1)->ObjectName(), QStringLiteral("CUSTOMER"));
    // The edit shows in the list at once. Only the start of the row is compared, which leaves out
    // the field's title and the image.
    EXPECT_TRUE(Rows(frame->BindListView).value(1).startsWith(QStringLiteral("N | Выход | Заказы | CUSTOMER")));
    EXPECT_FALSE(Modified.empty());
}

TEST_P(SqlScriptFramesTest, CheckGivesTheMemoToTheObjectWithoutATest)
{
    // Both frames are reached through their common base, and the text through the property
    // SQLText, so one body serves two classes of live object.
    for (int id : {kScript, kMessages}) {
        QObject *live = nullptr;
        auto *frame = ShowFrame<TDesignBindsFrame>(id, &live);
        ASSERT_TRUE(frame);
        const QString stored = live->property("SQLText").toString();
        Modified.clear();
        // Spaces before the text and a line break after it do not count as a change, so Check must
        // report nothing.
        frame->SQLMemo->SetText(QStringLiteral("  ") + stored + QStringLiteral("\n"));
        EXPECT_TRUE(frame->Check());
        EXPECT_TRUE(Modified.empty()) << id;
        kvtest::TMessageBoxAnswerer boxes;
        // This statement could not run, yet Check accepts it and shows no message box: the text is
        // stored without being tried.
        frame->SQLMemo->SetText(QStringLiteral("select nothing from nowhere"));
        EXPECT_TRUE(frame->Check());
        EXPECT_TRUE(boxes.Boxes.empty());
        EXPECT_EQ(live->property("SQLText").toString(), QStringLiteral("select nothing from nowhere"));
        EXPECT_EQ(Modified, std::vector<bool>{false});
    }
    // The fixture's script would have set this phone, so a count of 0 shows that neither opening
    // the frame nor Check ran it.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from demo_customers where phone = '+7 901'")), 0);
}

KV_DB_TEST_ENGINES(SqlScriptFramesTest);

} // namespace
