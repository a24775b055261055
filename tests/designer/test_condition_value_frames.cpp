// The value editors of a run condition: typed numbers, texts and dates, and check marks over a lookup's rows
// read from the database (SQLite and PostgreSQL).
#include "LogicFramesEnv.h"

#include "components/BaseControls.h"
#include "components/Remembering.h"
#include "controls/DataEdits.h"
#include "designer/ConditionFrames.h"
#include "designer/RunConditionDialog.h"
#include "inspector/TaskEditors.h"
#include "taskmodel/Fields.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/TaskDataSet.h"
#include "tests/foundation/test_db_env.h"
#include "tests/taskmodel/TestTaskHost.h"

namespace kvtest {

using namespace kv::TaskEnums;

namespace {
// Writes each stored meaning as "value=name" in order. Typed values have the same text on both
// sides, while lookups keep the code before the sign and the name after it.
QStringList Values(const TRunConditionItem *c)
{
    QStringList all;
    for (int i = 0; i < c->Meanings()->Count(); ++i)
        all << c->Meanings()->GetItem(i)->Value() + u'=' + c->Meanings()->GetItem(i)->Name();
    return all;
}
// Reads the lines the list holds at this moment, so lines taken out by a filter are missing here
// while their stored values may remain.
QStringList Lines(const TCustomListBox *list)
{
    QStringList all;
    for (int i = 0; i < list->Count(); ++i)
        all << list->Items()->Get(i);
    return all;
}
} // namespace

// Tests the editors for typed values without a database. Each test builds a condition with
// Condition, a frame with Make, and then loads the one into the other.
class ValueFramesTest : public LogicFramesTest {
protected:
    // Makes a list of its own with a single condition, so conditions of one test do not meet. Each
    // given value also serves as its name, as it does for typed values.
    TRunConditionItem *Condition(TValueConditionType type, const QStringList &values = {})
    {
        auto *list = new TRunConditionItems(Form);
        TRunConditionItem *c = list->AddItem(0, otNone);
        c->SetConditionType(type);
        for (const QString &v : values)
            c->Meanings()->AddItem(v, v);
        return c;
    }
    // Returns the frame shown but not loaded, because the LoadCondition calls differ in their
    // arguments. The handler is already set, so a report made during loading would be counted.
    template <class F> F *Make()
    {
        auto *f = SetupControl(new F(Form), QStringLiteral("ValueFrame"), Form, alClient);
        f->OnChange = [this](QObject *) { ++Changes; };
        f->Show();
        return f;
    }
    int Changes = 0;
};

TEST_F(ValueFramesTest, ANumberComparedByMoreFollowsTheEdit)
{
    TRunConditionItem *c = Condition(vctMore, {QStringLiteral("10")});
    auto *f = Make<TNumberFrame>();
    f->LoadCondition(cftInteger, c);
    EXPECT_EQ(f->Edit->Text(), QStringLiteral("10"));
    // A comparison with a single value keeps it in the edit. The list stays empty and disabled,
    // and there is nothing to add.
    EXPECT_EQ(f->ListValue->Count(), 0);
    EXPECT_FALSE(f->ListValue->Enabled());
    EXPECT_EQ(Changes, 0) << "loading reports nothing";
    f->Edit->selectAll();
    TypeInto(f->Edit, QStringLiteral("12"));
    // The typed text replaces the stored value instead of joining it, so 10 is gone and only 12 is
    // left.
    EXPECT_EQ(Values(c), QStringList{QStringLiteral("12=12")});
    EXPECT_GT(Changes, 0);
    EXPECT_FALSE(Enabled(f->AddAction)) << "one value only";
    // letters are not typed into a number
    TypeInto(f->Edit, QStringLiteral("x"));
    EXPECT_EQ(f->Edit->Text(), QStringLiteral("12"));
    f->Edit->SetText(QString());
    EXPECT_EQ(f->GetErrorText(), QStringLiteral("Введите значение"));
}

TEST_F(ValueFramesTest, EqualValuesAreAListWithoutDuplicates)
{
    TRunConditionItem *c = Condition(vctEqually, {QStringLiteral("1"), QStringLiteral("2")});
    auto *f = Make<TNumberFrame>();
    f->LoadCondition(cftFloat, c);
    EXPECT_EQ(Lines(f->ListValue), (QStringList{"1", "2"}));
    // With a list of values the edit is only the place to type the next one, so it starts empty
    // and the stored values appear as lines.
    EXPECT_TRUE(f->Edit->Text().isEmpty());
    EXPECT_EQ(f->GetErrorText(), QString());
    EXPECT_FALSE(Enabled(f->AddAction)) << "nothing typed";
    TypeInto(f->Edit, QStringLiteral("2,5"));
    ASSERT_TRUE(Press(f->AddAction));
    // The text is kept as typed, with its comma, and the edit is emptied for the next value.
    EXPECT_EQ(Values(c), (QStringList{"1=1", "2=2", "2,5=2,5"}));
    EXPECT_TRUE(f->Edit->Text().isEmpty());
    // a value already listed is refused with its text in the message
    TypeInto(f->Edit, QStringLiteral("1"));
    // The press itself succeeds, since the edit is not empty. The duplicate is found only then and
    // refused with a message, so the count stays at 3.
    ASSERT_TRUE(Press(f->AddAction));
    ASSERT_EQ(Boxes.Boxes.size(), 1u);
    EXPECT_EQ(Boxes.Boxes[0].text, QStringLiteral("Значение <1> уже добавлено в список"));
    EXPECT_EQ(c->Meanings()->Count(), 3);
    // deleting every line leaves the condition incomplete
    for (int i = 0; i < 3; ++i) {
        f->ListValue->SetItemIndex(0);
        ASSERT_TRUE(Press(f->DeleteAction));
    }
    EXPECT_EQ(c->Meanings()->Count(), 0);
    EXPECT_EQ(f->GetErrorText(), QStringLiteral("Введите значение"));
}

TEST_F(ValueFramesTest, TextsDatesAndEmptinessTests)
{
    // "Любое вхождение" of a text follows the edit
    TRunConditionItem *like = Condition(vctLike);
    auto *s = Make<TStringFrame>();
    s->LoadCondition(like);
    EXPECT_EQ(s->GetErrorText(), QStringLiteral("Введите значение"));
    TypeInto(s->Edit, QStringLiteral("Иван"));
    // No add action is needed here: a comparison with one value stores the text while it is typed.
    EXPECT_EQ(Values(like), QStringList{QStringLiteral("Иван=Иван")});
    EXPECT_EQ(s->GetErrorText(), QString());
    Free(s);

    // a date compared by "Больше или равно": its day as text
    TRunConditionItem *after = Condition(vctMoreOrEqually, {QStringLiteral("01.03.2024")});
    auto *d = Make<TDateFrame>();
    d->LoadCondition(after);
    // The stored text is read as day, month and year, so "01.03.2024" is the first of March and
    // not the third of January.
    EXPECT_EQ(d->DateTimeEdit->Value().toDate(), QDate(2024, 3, 1));
    d->DateTimeEdit->SetValue(QDateTime(QDate(2024, 4, 15), QTime(0, 0)));
    QApplication::processEvents();
    EXPECT_EQ(Values(after), QStringList{QStringLiteral("15.04.2024=15.04.2024")});
    Free(d);

    // dates in a list
    TRunConditionItem *days = Condition(vctNotEqually);
    d = Make<TDateFrame>();
    d->LoadCondition(days);
    EXPECT_FALSE(Enabled(d->AddAction)) << "no date yet";
    d->DateTimeEdit->SetValue(QDateTime(QDate(2024, 1, 9), QTime(0, 0)));
    ASSERT_TRUE(Press(d->AddAction));
    EXPECT_EQ(Values(days), QStringList{QStringLiteral("09.01.2024=09.01.2024")});
    EXPECT_EQ(Lines(d->ListValue), QStringList{QStringLiteral("09.01.2024")});
    Free(d);

    // "Пусто" needs no value: both controls disabled, never an error
    TRunConditionItem *empty = Condition(vctIsNull);
    auto *n = Make<TNumberFrame>();
    n->LoadCondition(cftInteger, empty);
    EXPECT_FALSE(n->Edit->Enabled());
    EXPECT_FALSE(n->ListValue->Enabled());
    // The same empty edit is an error for the other comparisons, so the check has to look at the
    // kind of comparison before the value.
    EXPECT_EQ(n->GetErrorText(), QString());
}

// ---- lookups read from the database ----

class LookupFrameTest : public DbTest, public Gestures {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A skip in the base SetUp only returns from that function. Without this check the code
        // below would go on to use the database.
        if (IsSkipped())
            return;
        RegisterInspectedClasses();
        // The rows are committed below, so rows of this group left by an earlier run are removed
        // first. They could clash with the new ones or add lines to the expected lists.
        Exec(*Admin, QStringLiteral("delete from kv.cons where grp_id = 907"));
        // The names are chosen for the tests: "Cab" and "ABC" differ in case for the filter and
        // are out of order by number, and 9074 and 9075 share one name.
        for (const auto &[id, name] : std::initializer_list<std::pair<int, const char *>>{
                 {9071, "Cab"}, {9072, "ABC"}, {9073, "Xyz"}, {9074, "Двойной"}, {9075, "Двойной"}})
            Exec(*Admin, QStringLiteral("insert into kv.cons (id, grp_id, name, old) values (%1, 907, '%2', 0)")
                             .arg(id)
                             .arg(QString::fromUtf8(name)));
        Admin->Commit();
        Form = Create<TForm>(nullptr);
        Form->SetBounds(40, 40, 700, 420);
        Form->Show();
        List = new TRunConditionItems(Form);
    }
    // SetUp may have returned early and only one test makes a task, so both pointers are checked.
    // The task and the form go before the base closes down the database part.
    void TearDown() override
    {
        if (Task)
            Free(Task);
        if (Form)
            Free(Form);
        DbTest::TearDown();
    }
    // Makes a field STATE whose key type and lookup are given by the test. A group lookup uses the
    // number, and a custom one uses the text.
    TTaskField *Field(TCreateFieldType type, TLookupType lookup, int number, const QString &sql = QString())
    {
        auto *fields = new TTaskFields(Form);
        TTaskField *f = fields->AddField(QStringLiteral("STATE"), type, lookup);
        f->LookupGroup()->SetLookupNum(number);
        f->LookupGroup()->SetLookupSQLText(sql);
        return f;
    }
    // Shows the frame before loading and passes it the connection to read the rows from. The
    // handler is set before that, so Changes would also count reports made while loading.
    TLookupFrame *Frame(TTaskField *field, TRunConditionItem *c)
    {
        auto *f = SetupControl(new TLookupFrame(Form), QStringLiteral("LookupFrame"), Form, alClient);
        f->OnChange = [this](QObject *) { ++Changes; };
        f->Show();
        f->LoadCondition(field, c, Admin.get());
        return f;
    }
    // The user clicks the check box of a line.
    static void ClickCheck(TLookupFrame *f, const QString &text, int nth = 0)
    {
        // The counter goes down only on lines whose text matches, because the text is compared
        // first. With nth 1 the first "Двойной" is passed over and the second is clicked.
        for (int i = 0; i < f->ListBox->Count(); ++i)
            if (f->ListBox->Items()->Get(i) == text && nth-- == 0) {
                f->ListBox->setCurrentRow(i);
                QListWidgetItem *item = f->ListBox->item(i);
                item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
                QApplication::processEvents();
                return;
            }
        // Reports a missing line as a failure, since a silent return would let later checks fail
        // with no hint of the cause.
        ADD_FAILURE() << "no line " << text.toStdString();
    }
    // Looks at the lines in the list only, so a checked line hidden by the filter is not returned.
    static QStringList Checked(const TLookupFrame *f)
    {
        QStringList all;
        for (int i = 0; i < f->ListBox->Count(); ++i)
            if (f->ListBox->Checked(i))
                all << f->ListBox->Items()->Get(i);
        return all;
    }
    // Adds the condition to the shared List, which the last test hands to the condition frame as a
    // whole.
    TRunConditionItem *Condition(TValueConditionType type)
    {
        TRunConditionItem *c = List->AddItem(0, otNone);
        c->SetConditionType(type);
        return c;
    }

    TForm *Form = nullptr;
    TTask *Task = nullptr;
    TRunConditionItems *List = nullptr;
    int Changes = 0;
};

TEST_P(LookupFrameTest, CodesArePickedByCheckMarksAndTheFilterOnlyHidesLines)
{
    TRunConditionItem *c = Condition(vctEqually);
    TLookupFrame *f = Frame(Field(cftInteger, ltCon, 907), c);
    EXPECT_TRUE(f->ListBox->Enabled());
    // The lines are ordered by name and not by code: "ABC" has code 9072 and still comes before
    // "Cab" with 9071.
    EXPECT_EQ(Lines(f->ListBox), (QStringList{"ABC", "Cab", "Xyz", "Двойной", "Двойной"}));
    EXPECT_EQ(f->GetErrorText(), QStringLiteral("Выберите значение"));
    ClickCheck(f, QStringLiteral("Cab"));
    ClickCheck(f, QStringLiteral("Xyz"));
    EXPECT_EQ(Values(c), (QStringList{"9071=Cab", "9073=Xyz"}));
    EXPECT_EQ(Changes, 2);
    EXPECT_EQ(f->GetErrorText(), QString());
    // "ab" in any case keeps Cab and ABC, with Cab still checked
    TypeInto(f->Edit, QStringLiteral("ab"));
    EXPECT_EQ(Lines(f->ListBox), (QStringList{"ABC", "Cab"}));
    EXPECT_EQ(Checked(f), QStringList{QStringLiteral("Cab")});
    ClickCheck(f, QStringLiteral("Cab"));
    // The filter hides "Xyz" but must not touch its stored value, so the values cannot be rebuilt
    // from the visible lines alone.
    EXPECT_EQ(Values(c), QStringList{QStringLiteral("9073=Xyz")}) << "the hidden line keeps its value";
    EXPECT_EQ(f->GetErrorText(), QStringLiteral("Выберите значение")) << "only visible check marks count";
    f->Edit->SetText(QString());
    // The mark of "Xyz" comes back with its line, as its value was kept while it was hidden.
    EXPECT_EQ(Checked(f), QStringList{QStringLiteral("Xyz")});
}

TEST_P(LookupFrameTest, ATextKeyedFieldTakesEveryCodeOfTheNameChecked)
{
    TRunConditionItem *c = Condition(vctNotEqually);
    TLookupFrame *f = Frame(Field(cftString, ltCon, 907), c);
    ClickCheck(f, QStringLiteral("Двойной"), 1);
    // The name stands for the line here, and it cannot tell 9074 from 9075. One click on the
    // second line therefore stores both codes, and the next click removes both.
    EXPECT_EQ(Values(c), (QStringList{"9074=Двойной", "9075=Двойной"}));
    ClickCheck(f, QStringLiteral("Двойной"), 1);
    EXPECT_TRUE(Values(c).isEmpty());
    // a stored name checks its line again
    c->Meanings()->AddItem(QStringLiteral("9071"), QStringLiteral("Cab"));
    Free(f);
    f = Frame(Field(cftString, ltCon, 907), c);
    EXPECT_EQ(Checked(f), QStringList{QStringLiteral("Cab")});
}

TEST_P(LookupFrameTest, OwnSqlLookupsAndComparisonsWithoutAList)
{
    // the lookup's own lines "code - name"
    TRunConditionItem *c = Condition(vctEqually);
    c->Meanings()->AddItem(QStringLiteral("два"), QStringLiteral("?")); // no number: kept, checks nothing
    c->Meanings()->AddItem(QStringLiteral("2"), QStringLiteral("Два"));
    TLookupFrame *f = Frame(Field(cftInteger, ltCustom, 0, QStringLiteral("1-Один\n2-Два")), c);
    EXPECT_EQ(Lines(f->ListBox).size(), 2);
    // The stored value 2 finds the line "2-Два" by its code, and the line shows only the name
    // after the dash.
    EXPECT_EQ(Checked(f), QStringList{QStringLiteral("Два")});
    // Loading does not tidy up: the value that matches no line is still stored beside the one that
    // does.
    EXPECT_EQ(c->Meanings()->Count(), 2);
    Free(f);
    // a stored "Больше" on a lookup shows a disabled, empty list
    f = Frame(Field(cftInteger, ltCon, 907), Condition(vctMore));
    EXPECT_FALSE(f->ListBox->Enabled());
    EXPECT_EQ(f->ListBox->Count(), 0);
    Free(f);
    EXPECT_EQ(Frame(Field(cftInteger, ltCon, 907), Condition(vctIsNotNull))->GetErrorText(), QString());
}

// The run-condition frame gives a field with a lookup the check list, and one whose lookup has no number
// the text editor.
TEST_P(LookupFrameTest, TheConditionFrameChoosesTheLookupByTheField)
{
    TTestTaskHost host(Admin.get());
    Task = new TTask(nullptr, &host);
    Task->LoadFromText(DemoTaskText(QStringLiteral("Кнопки и файлы"), QStringLiteral("features.dkvn")));
    TTaskCollectionObject *row = Task->Objects()->FindByID(3);
    {
        // The live object is made from the row for this block only. Its changes reach the task
        // through SetXML, so without that line the frame below would read the data set without the
        // lookups.
        TLiveTaskObject live(row, Task);
        auto *ds = qobject_cast<TTaskDataSet *>(live.Object);
        ASSERT_NE(ds, nullptr);
        ds->BaseFields()->FindByName(QStringLiteral("STATE"))->LookupGroup()->SetLookupType(ltCon);
        ds->BaseFields()->FindByName(QStringLiteral("STATE"))->LookupGroup()->SetLookupNum(907);
        // The ID field gets the kind of lookup but no number, for the last case of the test.
        ds->BaseFields()->FindByName(QStringLiteral("ID"))->LookupGroup()->SetLookupType(ltDic);
        row->SetXML(TaskObjectToText(ds, obtDataSet));
    }
    auto *frame = SetupControl(new TRunConditionFrame(Form), QStringLiteral("ConditionFrame"), Form, alClient);
    frame->Task = Task;
    frame->LoadConditions(List, true);
    Gestures::Choose(frame->ObjectComboBox, QStringLiteral("Заказы клиента"));
    Gestures::Choose(frame->ValueComboBox, QStringLiteral("STATE - Состояние"));
    ASSERT_NE(frame->ValueFrame(), nullptr);
    EXPECT_EQ(frame->ValueFrame()->Name(), QStringLiteral("LookupFrame"));
    // A value picked from a list can be compared for equality or emptiness only, so the
    // comparisons by size and by part of a text are disabled.
    EXPECT_EQ(Gestures::EnabledRadios(frame->ConditionType),
              (QStringList{"Равно", "Не равно", "Пусто", "Не пусто"}));
    // The cast relies on the name checked above, as ValueFrame returns the editors under a common
    // type.
    auto *lookup = static_cast<TLookupFrame *>(frame->ValueFrame());
    ClickCheck(lookup, QStringLiteral("ABC"));
    // The tree shows the name "ABC" and not its code 9072, which is what the condition stores as
    // the value.
    EXPECT_EQ(frame->TreeView->Selected()->Text(), QStringLiteral("[Заказы клиента -> STATE] <равно> ABC"));
    // a dictionary lookup without its number is no lookup
    Gestures::Choose(frame->ValueComboBox, QStringLiteral("ID - Номер"));
    EXPECT_EQ(frame->ValueFrame()->Name(), QStringLiteral("NumberFrame"));
    // The code picked for STATE is still stored although the condition now compares ID, so the
    // editor of the new field has to cope with a value it did not make.
    EXPECT_EQ(frame->SelectedItem()->Meanings()->Count(), 1) << "meanings stay when the field changes";
}

// Tests written with TEST_P need an instantiation to run, and this line gives them their database
// engines. It must name the fixture they use.
KV_DB_TEST_ENGINES(LookupFrameTest);

} // namespace kvtest
