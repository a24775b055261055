// The run-condition tree editor and its dialog on the demo tasks' objects: the tree built by clicks, the
// decision of which value editor (and which comparisons) a condition gets, and the dialog's copy.
#include "LogicFramesEnv.h"

#include "components/BaseControls.h"
#include "designer/ConditionFrames.h"
#include "designer/RunConditionDialog.h"
#include "taskmodel/RunConditions.h"

namespace kvtest {

using namespace kv::TaskEnums;

namespace {
// Compared as a list with the enabled radio buttons, so both the captions and their order have to
// match the radio group.
const QStringList kAllTypes = {"Равно", "Не равно", "Пусто", "Не пусто", "Больше", "Больше или равно", "Меньше",
                               "Меньше или равно", "Любое вхождение"};
// Walks kAllTypes rather than the argument, so the result keeps the order of the radio group.
// Without(kComparisons) leaves five of the nine: Равно, Не равно, Пусто, Не пусто, Любое
// вхождение.
QStringList Without(const QStringList &off)
{
    QStringList on;
    for (const QString &t : kAllTypes)
        if (!off.contains(t))
            on << t;
    return on;
}
// The ordering comparisons, which conditions with a text value do not get.
const QStringList kComparisons = {"Больше", "Больше или равно", "Меньше", "Меньше или равно"};
} // namespace

// Holds a condition list that stands apart from the task's own objects. The frame tests edit this
// list in place through Load(); the dialog tests hand it to the dialog, which works on a copy.
class RunConditionFrameTest : public LogicFramesTest {
protected:
    // The base set-up comes first because the list is constructed on the Form it provides.
    void SetUp() override
    {
        LogicFramesTest::SetUp();
        List = new TRunConditionItems(Form);
    }
    // The task and the change handler are set before the conditions are loaded, since the frame
    // names objects and picks value editors from the task. With addFirst an empty list receives
    // its top group and one condition. Pending events are run so that the clicks that follow meet
    // a settled frame.
    TRunConditionFrame *Load(bool addFirst)
    {
        Frame = SetupControl(new TRunConditionFrame(Form), QStringLiteral("ConditionFrame"), Form, alClient);
        Frame->Task = Task;
        Frame->OnChange = [this](QObject *) { ++Changes; };
        Frame->LoadConditions(List, addFirst);
        QApplication::processEvents();
        return Frame;
    }
    // Gives an empty string when the condition has no value editor, which compares equal to the ""
    // used for that in the table of cases.
    QString ValueFrameName() const { return Frame->ValueFrame() ? Frame->ValueFrame()->Name() : QString(); }

    TRunConditionItems *List = nullptr;
    TRunConditionFrame *Frame = nullptr;
    // Counts the frame's OnChange calls; the tests use it as a lower bound, not as an exact number
    // of edits.
    int Changes = 0;
};

TEST_F(RunConditionFrameTest, AnEmptyListGetsItsTopGroupAndAFirstConditionWithNothingToCompareYet)
{
    OpenTask(QStringLiteral("Кнопки и файлы"), QStringLiteral("features.dkvn"));
    Load(true);
    ASSERT_EQ(List->Count(), 2);
    const TRunConditionItem *top = List->GetItem(0), *first = List->GetItem(1);
    EXPECT_TRUE(top->Group());
    EXPECT_EQ(top->FK_ID(), 0);
    EXPECT_FALSE(first->Group());
    // Nesting is held by ID: FK_ID names the parent group, and 0 marks the top level.
    EXPECT_EQ(first->FK_ID(), top->ID());
    EXPECT_EQ(first->OperationType(), otNone);
    EXPECT_EQ(first->ConditionType(), vctEqually);
    // An object ID of 0 means nothing is chosen yet, and the combo box shows it as "(None)".
    EXPECT_EQ(first->ObjectID(), 0);
    EXPECT_EQ(Frame->SelectedItem(), first);
    EXPECT_EQ(Frame->ObjectComboBox->Text(), QStringLiteral("(None)"));
    EXPECT_TRUE(EnabledRadios(Frame->ConditionType).isEmpty());
    EXPECT_EQ(Frame->ValueFrame(), nullptr);
    EXPECT_FALSE(Frame->OperationGroup->Enabled()) << "the head of a group has no operation";
    // the top group cannot be deleted, the condition can
    EXPECT_TRUE(Enabled(Frame->DeleteAction));
    // "(...)" is how a group appears in the tree, and here the top group is the only one.
    SelectNode(Frame->TreeView, QStringLiteral("(...)"));
    EXPECT_FALSE(Enabled(Frame->DeleteAction));
    EXPECT_TRUE(Frame->DeleteAction->Hint().isEmpty());
    // the objects offered: data sets, filters, memory values and edits only
    const QStringList offered = Entries(Frame->ObjectComboBox);
    EXPECT_EQ(offered.first(), QStringLiteral("(None)"));
    // Matches by the start of the entry, because an entry may carry more text after the object's
    // name.
    const auto offers = [&](const char *name) {
        return std::any_of(offered.begin(), offered.end(),
                           [&](const QString &e) { return e.startsWith(QString::fromUtf8(name)); });
    };
    for (const char *name : {"Заказы клиента", "Сумма заказов", "Клиент", "Адрес"})
        EXPECT_TRUE(offers(name)) << name;
    // These objects exist in the same task but cannot be compared, so a list that simply offered
    // everything would fail here.
    for (const char *name : {"Оценка клиента", "Крупный клиент", "Показать"})
        EXPECT_FALSE(offers(name)) << name;
}

// Which value editor a condition gets and which comparisons stay offered, by object and setting.
TEST_F(RunConditionFrameTest, TheValueEditorAndTheComparisonsFollowTheObjectAndItsSetting)
{
    OpenTask(QStringLiteral("Кнопки и файлы"), QStringLiteral("features.dkvn"));
    // The rows go into the task before Load(), so that the frame finds them when it fills its
    // object list. Each one holds just the setting that decides its value editor.
    AddRow(101, obtFilterCheckBox, QStringLiteral("Флажок"), QStringLiteral("<TTaskFilterCheckBox>\n</TTaskFilterCheckBox>"));
    AddRow(102, obtFilterEdit, QStringLiteral("Число"), QStringLiteral("<TTaskFilterEdit>\n\t<Type>fltNumber</Type>\n</TTaskFilterEdit>"));
    AddRow(103, obtFilterEdit, QStringLiteral("Целое"), QStringLiteral("<TTaskFilterEdit>\n\t<Type>fltInteger</Type>\n</TTaskFilterEdit>"));
    AddRow(104, obtFilterEdit, QStringLiteral("Строка"), QStringLiteral("<TTaskFilterEdit>\n\t<Type>fltString</Type>\n</TTaskFilterEdit>"));
    AddRow(105, obtFilterComboBox, QStringLiteral("Год"), QStringLiteral("<TTaskFilterComboBox>\n\t<Type>fltYear</Type>\n</TTaskFilterComboBox>"));
    AddRow(106, obtFilterComboBox, QStringLiteral("Месяц"), QStringLiteral("<TTaskFilterComboBox>\n\t<Type>fltMonthName</Type>\n</TTaskFilterComboBox>"));
    AddRow(107, obtFilterComboBox, QStringLiteral("Код"), QStringLiteral("<TTaskFilterComboBox>\n\t<Type>fltInteger</Type>\n</TTaskFilterComboBox>"));
    AddRow(108, obtFilterComboBox, QStringLiteral("Справочник"), QStringLiteral("<TTaskFilterComboBox>\n\t<Type>fltDics</Type>\n</TTaskFilterComboBox>"));
    AddRow(109, obtFilterDateTime, QStringLiteral("С даты"), QStringLiteral("<TTaskFilterDateTime>\n</TTaskFilterDateTime>"));
    AddRow(110, obtFilterMonthYear, QStringLiteral("Период"), QStringLiteral("<TTaskFilterMonthYear>\n</TTaskFilterMonthYear>"));
    AddRow(111, obtFilterTreeView, QStringLiteral("Дерево"), QStringLiteral("<TTaskFilterTreeView>\n</TTaskFilterTreeView>"));
    AddRow(112, obtMemory, QStringLiteral("Дата в памяти"), QStringLiteral("<TTaskMemory>\n\t<VarType>mmtDate</VarType>\n</TTaskMemory>"));
    AddRow(113, obtMemory, QStringLiteral("Целое в памяти"), QStringLiteral("<TTaskMemory>\n\t<VarType>mmtInteger</VarType>\n</TTaskMemory>"));
    Load(true);

    // One row of the table: what is chosen in the two combo boxes and what the frame must then
    // show. A numberKind left at cftNone skips the check of the number editor's type.
    struct Case {
        const char *object, *value; // value: a field entry of a data set, "ACTION" for its first action marker
        const char *frame;          // "" for none
        QStringList enabled;
        TCreateFieldType numberKind = cftNone;
    };
    // Numbers and dates lose only the substring match, which leaves eight of the nine comparisons.
    const QStringList likeOff = Without({"Любое вхождение"});
    // Texts keep equality, the empty checks and the substring match, but cannot be ordered.
    const QStringList comparisonsOff = Without(kComparisons);
    // Having no value editor does not settle the comparisons: a data set without a chosen field
    // offers none, while a tree filter offers all nine. The setting counts as well as the object's
    // type: the combo box filter gives a text editor for a month name, a whole number editor for
    // fltInteger and a fractional one for fltYear.
    const Case cases[] = {
        {"Заказы клиента", "ORDER_DATE", "DateFrame", likeOff},
        {"Заказы клиента", "STATE", "StringFrame", comparisonsOff},
        {"Заказы клиента", "TOTAL", "NumberFrame", likeOff, cftFloat},
        {"Заказы клиента", "ID", "NumberFrame", likeOff, cftInteger},
        {"Заказы клиента", "(None)", "", {}},
        {"Заказы клиента", "ACTION", "ActionFrame", {}},
        {"Имя файла", "", "StringFrame", comparisonsOff},
        {"Сумма заказов", "", "NumberFrame", likeOff, cftFloat},
        {"Целое в памяти", "", "NumberFrame", likeOff, cftInteger},
        {"Дата в памяти", "", "DateFrame", likeOff},
        {"Данные файла", "", "", kAllTypes},
        {"Флажок", "", "NumberFrame", {"Равно", "Не равно"}, cftInteger},
        {"Число", "", "NumberFrame", likeOff, cftFloat},
        {"Целое", "", "NumberFrame", likeOff, cftInteger},
        {"Строка", "", "StringFrame", comparisonsOff},
        {"Год", "", "NumberFrame", likeOff, cftFloat},
        {"Месяц", "", "StringFrame", comparisonsOff},
        {"Код", "", "NumberFrame", likeOff, cftInteger},
        {"Справочник", "", "", kAllTypes},
        {"С даты", "", "DateFrame", likeOff},
        {"Период", "", "DateFrame", likeOff},
        {"Дерево", "", "", kAllTypes},
        {"Клиент", "", "", kAllTypes},
    };
    // All cases run on the same condition, so each one also checks that the editor and the
    // disabled comparisons of the case before are replaced. The checkbox case, for example, leaves
    // two comparisons enabled and the next one must bring back eight.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.object) + " / " + c.value);
        Choose(Frame->ObjectComboBox, QString::fromUtf8(c.object));
        // An empty value string marks an object that is not a data set; its value box must then
        // stay disabled.
        if (*c.value) {
            QString value = QString::fromUtf8(c.value);
            // The full caption of an action entry is not spelled out in the table, so the first
            // entry holding the "[ACTION_" marker is taken instead.
            if (value == QLatin1String("ACTION"))
                for (const QString &e : Entries(Frame->ValueComboBox))
                    if (e.contains(QLatin1String("[ACTION_"))) {
                        value = e;
                        break;
                    }
            Choose(Frame->ValueComboBox, value);
        } else {
            EXPECT_FALSE(Frame->ValueComboBox->Enabled()) << "only a data set offers values";
        }
        EXPECT_EQ(ValueFrameName(), QString::fromUtf8(c.frame));
        EXPECT_EQ(EnabledRadios(Frame->ConditionType), c.enabled);
        if (c.numberKind != cftNone) {
            // The cast gives null for any other kind of editor, and the assertion stops the test
            // before the editor's type is read.
            auto *number = dynamic_cast<TNumberFrame *>(Frame->ValueFrame());
            ASSERT_NE(number, nullptr);
            EXPECT_EQ(number->Edit->Type(), c.numberKind == cftFloat ? TBaseEdit::intFloat : TBaseEdit::intInt);
        }
        if (QString::fromUtf8(c.frame) == QLatin1String("ActionFrame")) {
            EXPECT_EQ(static_cast<TActionFrame *>(Frame->ValueFrame())->Memo->Text(), QStringLiteral("Управление объекта"));
            // A condition on an action compares nothing, so its type is vctNone and no radio
            // button stays checked.
            EXPECT_EQ(Frame->SelectedItem()->ConditionType(), vctNone);
            EXPECT_EQ(CheckedRadio(Frame->ConditionType), QString());
        }
    }
}

// A date or month filter chosen as the object is built only to read what it holds: its on/off box is not
// left behind as a window of its own.
TEST_F(RunConditionFrameTest, ChoosingADateFilterLeavesNoOnOffBoxBehind)
{
    OpenTask(QStringLiteral("Кнопки и файлы"), QStringLiteral("features.dkvn"));
    AddRow(109, obtFilterDateTime, QStringLiteral("С даты"), QStringLiteral("<TTaskFilterDateTime>\n</TTaskFilterDateTime>"));
    AddRow(110, obtFilterMonthYear, QStringLiteral("Период"), QStringLiteral("<TTaskFilterMonthYear>\n</TTaskFilterMonthYear>"));
    Load(true);
    // A widget without a parent is a top-level window to Qt even while hidden, so a left-over box
    // is found here although nothing appears on screen. It is recognised by the end of its object
    // name.
    const auto boxWindows = [] {
        QStringList names;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName().endsWith(QLatin1String("_CheckBox")))
                names << w->objectName();
        return names;
    };
    // The first filter comes round again, so that going back to an object already chosen is
    // checked as well as the first choice of each.
    for (const char *name : {"С даты", "Период", "С даты"}) {
        SCOPED_TRACE(name);
        Choose(Frame->ObjectComboBox, QString::fromUtf8(name));
        EXPECT_EQ(ValueFrameName(), QStringLiteral("DateFrame"));
        EXPECT_EQ(boxWindows(), QStringList());
    }
}

TEST_F(RunConditionFrameTest, AFieldEntryWithItsLabelStoresTheFieldNameAndIsFoundAgain)
{
    OpenTask(QStringLiteral("Кнопки и файлы"), QStringLiteral("features.dkvn"));
    Load(true);
    Choose(Frame->ObjectComboBox, QStringLiteral("Заказы клиента"));
    EXPECT_TRUE(Entries(Frame->ValueComboBox).contains(QStringLiteral("ORDER_DATE - Дата")));
    Choose(Frame->ValueComboBox, QStringLiteral("ORDER_DATE - Дата"));
    TRunConditionItem *item = Frame->SelectedItem();
    // Only the field name is stored. The label after the dash belongs to the combo box entry, so
    // the frame has to find the entry again from the name alone.
    EXPECT_EQ(item->ValueName(), QStringLiteral("ORDER_DATE"));
    EXPECT_EQ(Frame->TreeView->Selected()->Text(), QStringLiteral("[Заказы клиента -> ORDER_DATE] <равно> "));
    // another node and back: the stored name selects its entry again
    Press(Frame->AddGroupAction);
    // The node is looked up by a part of its text. Coming back makes the frame fill its controls
    // from the stored item, not from what was left in them.
    SelectNode(Frame->TreeView, QStringLiteral("[Заказы клиента"));
    EXPECT_EQ(Frame->ValueComboBox->Text(), QStringLiteral("ORDER_DATE - Дата"));
    EXPECT_EQ(CheckedRadio(Frame->ConditionType), QStringLiteral("Равно"));
}

TEST_F(RunConditionFrameTest, AndOrTreesAreBuiltByClicks)
{
    OpenTask(QStringLiteral("Кнопки и файлы"), QStringLiteral("features.dkvn"));
    Load(true);
    Choose(Frame->ObjectComboBox, QStringLiteral("Сумма заказов"));
    ClickRadio(Frame->ConditionType, QStringLiteral("Больше"));
    // The value has to be there before the next click: adding a group leaves this condition, and a
    // condition with a comparison but no value cannot be left.
    TypeInto(static_cast<TNumberFrame *>(Frame->ValueFrame())->Edit, QStringLiteral("100"));
    // a group after the condition, in the same group, joined by И
    ASSERT_TRUE(Press(Frame->AddGroupAction));
    TRunConditionItem *group = Frame->SelectedItem();
    EXPECT_TRUE(group->Group());
    EXPECT_EQ(group->OperationType(), otAnd);
    // The new group becomes a sibling of the condition that was selected, not its child.
    EXPECT_EQ(group->FK_ID(), List->GetItem(0)->ID());
    // a condition inside the new, empty group heads it
    ASSERT_TRUE(Press(Frame->AddConditionsAction));
    TRunConditionItem *inner = Frame->SelectedItem();
    EXPECT_EQ(inner->FK_ID(), group->ID());
    // The first entry of a group has nothing before it to be joined to, so its operation is
    // otNone; the entries after it start as otAnd.
    EXPECT_EQ(inner->OperationType(), otNone);
    Choose(Frame->ObjectComboBox, QStringLiteral("Имя файла"));
    // An emptiness check needs no value, so the next condition can be added straight away.
    ClickRadio(Frame->ConditionType, QStringLiteral("Пусто"));
    // a second one joins it, switched to ИЛИ
    ASSERT_TRUE(Press(Frame->AddConditionsAction));
    TRunConditionItem *second = Frame->SelectedItem();
    EXPECT_EQ(second->FK_ID(), group->ID());
    EXPECT_EQ(second->OperationType(), otAnd);
    EXPECT_TRUE(Frame->OperationGroup->Enabled());
    Choose(Frame->ObjectComboBox, QStringLiteral("Адрес"));
    ClickRadio(Frame->OperationGroup, QStringLiteral("ИЛИ"));
    ClickRadio(Frame->ConditionType, QStringLiteral("Не пусто"));
    EXPECT_EQ(second->OperationType(), otOr);
    // Each level of the tree adds two spaces of indent. The head of a group shows no operation,
    // and the others start with И or ИЛИ.
    EXPECT_EQ(NodeTexts(Frame->TreeView),
              (QStringList{"(...)", "  [Сумма заказов] <больше> 100", "  И (...) ", "    [Имя файла] <пусто> ",
                           "    ИЛИ [Адрес] <не пусто>"}));
    EXPECT_GT(Changes, 6);
    QString text;
    // Building from parent 0 puts no bracket around the top group: the text starts with the
    // condition itself, and the first bracket opened is that of the inner group.
    List->BuildText(text, QStringLiteral(" "), 0, Task);
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Сумма заказов] <больше> 100 ("))) << text.toStdString();

    // deleting the head of the inner group: the ИЛИ condition heads it now and is selected
    SelectNode(Frame->TreeView, QStringLiteral("[Имя файла]"));
    ASSERT_TRUE(Enabled(Frame->DeleteAction));
    // The hint and the question name the condition with the same text, so the user sees what will
    // go before clicking and again when asked.
    EXPECT_EQ(Frame->DeleteAction->Hint(), QStringLiteral("Удалить условие [Имя файла] <пусто> "));
    ASSERT_TRUE(Press(Frame->DeleteAction));
    ASSERT_EQ(Boxes.Boxes.size(), 1u);
    EXPECT_EQ(Boxes.Boxes[0].text, QStringLiteral("Удалить условие [Имя файла] <пусто> "));
    EXPECT_EQ(Frame->SelectedItem(), second);
    // The condition was joined by ИЛИ until now. As the new head of its group it loses that
    // operation, and the radio group for it is disabled.
    EXPECT_EQ(second->OperationType(), otNone);
    EXPECT_FALSE(Frame->OperationGroup->Enabled());

    // a group with children asks twice; No to the second question changes nothing
    SelectNode(Frame->TreeView, QStringLiteral("И (...)"));
    Boxes.Boxes.clear();
    // Only the second question starts with "Группа", so the first is answered Yes and the second
    // No, which is the one path where both are shown and nothing is deleted.
    Boxes.Answer = [](const QString &text) { return text.startsWith(QStringLiteral("Группа")) ? IDNO : IDYES; };
    const int before = List->Count();
    ASSERT_TRUE(Press(Frame->DeleteAction));
    ASSERT_EQ(Boxes.Boxes.size(), 2u);
    EXPECT_EQ(Boxes.Boxes[0].text, QStringLiteral("Удалить группу"));
    EXPECT_EQ(Boxes.Boxes[1].text, QStringLiteral("Группа имеет вложения, удалить группу с вложениями"));
    EXPECT_EQ(List->Count(), before);
    // Yes to both frees the group with its condition
    Boxes.Answer = nullptr;
    ASSERT_TRUE(Press(Frame->DeleteAction));
    // Four entries are left at this point: the top group, the sum condition, the inner group and
    // its one condition. The delete takes the last two.
    EXPECT_EQ(List->Count(), before - 2);
    EXPECT_EQ(NodeTexts(Frame->TreeView), (QStringList{"(...)", "  [Сумма заказов] <больше> 100"}));
}

TEST_F(RunConditionFrameTest, LeavingAConditionWithoutItsValuesIsRefused)
{
    OpenTask(QStringLiteral("Кнопки и файлы"), QStringLiteral("features.dkvn"));
    Load(true);
    Choose(Frame->ObjectComboBox, QStringLiteral("Сумма заказов"));
    // "Равно" with no value yet: leaving, adding and closing are refused with the frame's message
    TTreeNode *condition = Frame->TreeView->Selected();
    // The frame turns the selection back, so the node that was left stays the current one.
    SelectNode(Frame->TreeView, QStringLiteral("(...)"));
    EXPECT_EQ(Frame->TreeView->Selected(), condition);
    // Passes whether the action is disabled or runs without adding anything; what counts is that
    // the list does not grow past its two entries.
    EXPECT_FALSE(Press(Frame->AddConditionsAction) && List->Count() > 2);
    EXPECT_FALSE(Frame->CanClose());
    // Three attempts were made, to leave, to add and to close, and each must have told the user
    // why.
    ASSERT_GE(Boxes.Boxes.size(), 3u);
    for (const TBoxCall &box : Boxes.Boxes) {
        EXPECT_EQ(box.text, QStringLiteral("Введите значение"));
        EXPECT_EQ(box.caption, QStringLiteral("Внимание"));
    }
    auto *number = static_cast<TNumberFrame *>(Frame->ValueFrame());
    TypeInto(number->Edit, QStringLiteral("5"));
    // Adding the typed number to the condition's values is what ends the refusal.
    ASSERT_TRUE(Press(number->AddAction));
    EXPECT_TRUE(Frame->CanClose());
}

// Takes over the fixture for its task and list but does not call Load(), as the dialog creates a
// frame of its own.
class RunConditionDialogTest : public RunConditionFrameTest {};

TEST_F(RunConditionDialogTest, OkNeedsAnObjectForEveryConditionAndStoresTheCopy)
{
    OpenTask(QStringLiteral("Кнопки и файлы"), QStringLiteral("features.dkvn"));
    auto *dialog = Create<TRunConditionDialog>(nullptr);
    dialog->Task = Task;
    EXPECT_EQ(dialog->Name(), QStringLiteral("CreateConditionDialog"));
    EXPECT_EQ(dialog->Caption(), QStringLiteral("Условие"));
    int step = 0;
    // Execute() does not return while the dialog is open, so the watcher that works it has to
    // exist beforehand. Its callback makes one attempt that must be refused, then completes the
    // condition and accepts.
    TShownWatcher<TRunConditionDialog> watch([&](TRunConditionDialog *d) {
        // OK at once: the new condition names no object yet
        d->OKButton->click();
        QApplication::processEvents();
        EXPECT_TRUE(d->isVisible());
        // Reached once the first OK has been tried; checked after the dialog closes, it proves
        // that the callback really ran.
        step = 1;
        TRunConditionFrame *frame = d->Frame();
        Choose(frame->ObjectComboBox, QStringLiteral("Имя файла"));
        ClickRadio(frame->ConditionType, QStringLiteral("Не пусто"));
        d->OKButton->click();
    });
    ASSERT_TRUE(dialog->Execute(List));
    // The dialog is freed before the list is read, so the stored conditions must not depend on
    // anything that belonged to it.
    Free(dialog);
    EXPECT_EQ(step, 1);
    ASSERT_FALSE(Boxes.Boxes.empty());
    EXPECT_EQ(Boxes.Boxes[0].text, QStringLiteral("Выберите объект управления условия"));
    ASSERT_EQ(List->Count(), 2);
    EXPECT_EQ(List->GetItem(1)->ObjectID(), 31);
    EXPECT_EQ(List->GetItem(1)->ConditionType(), vctIsNotNull);
}

// The list is filled by hand here, so the dialog opens on existing conditions instead of adding a
// first one.
TEST_F(RunConditionDialogTest, CancelLeavesTheListAsItWasAndATopGroupAloneIsStoredEmpty)
{
    OpenTask(QStringLiteral("Кнопки и файлы"), QStringLiteral("features.dkvn"));
    TRunConditionItem *top = List->AddItem(0, otNone);
    top->SetGroup(true);
    TRunConditionItem *c = List->AddItem(top->ID(), otNone);
    // Object 32 is Сумма заказов, whose number editor the callback below relies on. The condition
    // reads: more than 10.
    c->SetObjectID(32);
    c->SetConditionType(vctMore);
    c->Meanings()->AddItem(QStringLiteral("10"), QStringLiteral("10"));
    {
        // The block ends this watcher before the second one is created, so each dialog is worked
        // by its own callback.
        TShownWatcher<TRunConditionDialog> watch([&](TRunConditionDialog *d) {
            TypeInto(static_cast<TNumberFrame *>(d->Frame()->ValueFrame())->Edit, QStringLiteral("0"));
            d->CancelButton->click();
        });
        EXPECT_FALSE(EditRunConditions(List, Task));
    }
    ASSERT_EQ(List->Count(), 2);
    // The value was edited in the dialog before Cancel, so an unchanged 10 shows that the edit
    // reached only the copy.
    EXPECT_EQ(List->GetItem(1)->Meanings()->GetItem(0)->Value(), QStringLiteral("10"));
    {
        TShownWatcher<TRunConditionDialog> watch([&](TRunConditionDialog *d) {
            SelectNode(d->Frame()->TreeView, QStringLiteral("[Сумма заказов]"));
            // The top group cannot be deleted, so a lone top group is the emptiest tree the user
            // can leave.
            Press(d->Frame()->DeleteAction);
            d->OKButton->click();
        });
        EXPECT_TRUE(EditRunConditions(List, Task));
    }
    // Accepting that tree stores no entries at all, not a list with one empty group in it.
    EXPECT_EQ(List->Count(), 0);
}

} // namespace kvtest
