// The switch's editor frame on the demo task "Кнопки и файлы": its IF / ELSE IF / ELSE tree, the editors of
// conditions and called objects, and the rules of adding, deleting and promoting items.
#include "LogicFramesEnv.h"

#include "components/BaseControls.h"
#include "designer/ConditionFrames.h"
#include "designer/RunConditionDialog.h"
#include "designer/SwitchFrame.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/TaskSwitch.h"

namespace kvtest {

using namespace kv::TaskEnums;

// Drives the switch's editor the way a user would, by tree selections, combo boxes, radio buttons
// and actions, and compares the widgets with the model behind them. SetUp opens the demo task, and
// a test then calls Open before it touches Frame or Item, because both go through the pointer that
// Open fills. One edit shows up in several places that the tests hold against one another: the
// fields of the switch item, the text of its tree node and the XML of Row. Modified counts the
// reported changes, so filling the editors on a mere selection must leave it at 0.
class SwitchFrameTest : public LogicFramesTest {
protected:
    void SetUp() override
    {
        LogicFramesTest::SetUp();
        // The task alone is opened here and no editor, since one test first adds a switch row of
        // its own and opens that one.
        OpenTask(QStringLiteral("Кнопки и файлы"), QStringLiteral("features.dkvn"));
    }
    // Opens the editor of the switch row with this id and keeps it in Frame for the rest of the
    // test. The comparison with Live shows that the frame edits the live object itself. It has to
    // be an EXPECT: a fatal ASSERT returns without a value, which a method returning a pointer
    // does not allow.
    TDesignSwitchFrame *Open(int id)
    {
        Frame = OpenFrame<TDesignSwitchFrame>(obtSwitch, id, QStringLiteral("SwitchFrame"));
        EXPECT_EQ(Live, Frame->Switch());
        return Frame;
    }
    // Finds an item of the open switch by its ID with a plain scan and gives null when there is
    // none. The tests rely on that null to show that an item was deleted. The pointer belongs to
    // the switch's list and must not be used after the item is deleted.
    TTaskSwitchItem *Item(int id) const
    {
        TTaskSwitchItems *items = Frame->Switch()->Items();
        for (int i = 0; i < items->Count(); ++i)
            if (items->GetItem(i)->ID() == id)
                return items->GetItem(i);
        return nullptr;
    }

    // Null until Open has run; Item reads it without a check.
    TDesignSwitchFrame *Frame = nullptr;
};

TEST_F(SwitchFrameTest, TheDemoSwitchShowsItsChainAndTheEditorOfEachItem)
{
    Open(10);
    // Two leading spaces mark a child node, so each called object stands under its link of the
    // chain. The condition texts end in a space and do not show the value: the 6000 of the first
    // one is read from its editor further down.
    EXPECT_EQ(NodeTexts(Frame->TreeView),
              (QStringList{"ЕСЛИ [Сумма заказов] <больше или равно> ", "  Крупный клиент -> Execute",
                           "ИНАЧЕ ЕСЛИ [Сумма заказов] <больше> ", "  Обычный клиент -> Execute", "ИНАЧЕ",
                           "  Нет заказов -> Execute"}));
    // the first condition is selected: no operation to choose, its condition tree beside it
    EXPECT_EQ(Frame->SelectedItem()->ID(), 1);
    ASSERT_NE(Frame->ConditionFrame, nullptr);
    EXPECT_FALSE(Frame->OperationGroup->Enabled());
    EXPECT_EQ(CheckedRadio(Frame->OperationGroup), QStringLiteral("ЕСЛИ"));
    // The value editor comes back as a general frame, so the cast also checks its kind. A null
    // would mean that the condition got another editor or none.
    auto *number = dynamic_cast<TNumberFrame *>(Frame->ConditionFrame->ValueFrame());
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->Edit->Text(), QStringLiteral("6000"));
    EXPECT_FALSE(Enabled(Frame->AddGroupAction)) << "the condition has its object";
    EXPECT_FALSE(Enabled(Frame->AddObjectAction));
    EXPECT_FALSE(Enabled(Frame->DeleteAction)) << "a top-level node stays";

    // ELSE IF: the chain's operations, "ИНАЧЕ" only before an IF
    SelectNode(Frame->TreeView, QStringLiteral("ИНАЧЕ ЕСЛИ"));
    EXPECT_TRUE(Frame->OperationGroup->Enabled());
    EXPECT_EQ(CheckedRadio(Frame->OperationGroup), QStringLiteral("ИНАЧЕ ЕСЛИ"));
    // The middle link still has an ELSE after it and may not become one itself; the last link,
    // checked next, has nothing after it and is offered all three.
    EXPECT_EQ(EnabledRadios(Frame->OperationGroup), (QStringList{"ЕСЛИ", "ИНАЧЕ ЕСЛИ"}));
    SelectNode(Frame->TreeView, QStringLiteral("ИНАЧЕ"));
    EXPECT_EQ(CheckedRadio(Frame->OperationGroup), QStringLiteral("ИНАЧЕ"));
    EXPECT_EQ(EnabledRadios(Frame->OperationGroup), (QStringList{"ЕСЛИ", "ИНАЧЕ ЕСЛИ", "ИНАЧЕ"}));
    EXPECT_TRUE(Frame->ConditionFrame->TreeView->GetFirstNode()) << "an ELSE gets its top group";
    EXPECT_EQ(Frame->ConditionFrame->ValueFrame(), nullptr) << "and no condition of its own";

    // a called object: the objects with functions but the switch itself, its function
    SelectNode(Frame->TreeView, QStringLiteral("Обычный клиент"));
    ASSERT_NE(Frame->ObjectComboBox, nullptr);
    EXPECT_TRUE(Frame->ObjectComboBox->Text().startsWith(QStringLiteral("Обычный клиент")));
    EXPECT_EQ(Frame->FunctionComboBox->Text(), QStringLiteral("Execute"));
    const QStringList offered = Entries(Frame->ObjectComboBox);
    EXPECT_EQ(offered.first(), QStringLiteral("(None)"));
    EXPECT_FALSE(Offers(Frame->ObjectComboBox, QStringLiteral("Оценка клиента")));
    EXPECT_TRUE(Offers(Frame->ObjectComboBox, QStringLiteral("Способ отправки"))) << "another switch may be called";
    int withFunctions = 0;
    for (int i = 0; i < Task->Objects()->Count(); ++i) {
        const TTaskCollectionObject *row = Task->Objects()->GetItem(i);
        // Mirrors the rule of the drop-down: a row counts when it is not the switch itself (ID 10)
        // and its type has at least one function. The bool adds 1 or 0 to the sum.
        const bool callable = row->ID() != 10 && !ObjectFunctions(row->TypeCode()).isEmpty();
        withFunctions += callable;
        if (!callable) {
            // An offered entry carries more text after the caption, so both forms are tried: the
            // caption followed by two spaces and a bracket, and the bare caption. The bracket
            // keeps a longer caption with the same beginning from being taken for this row.
            EXPECT_FALSE(Offers(Frame->ObjectComboBox, row->Caption() + QStringLiteral("  [")) ||
                         offered.contains(row->Caption()))
                << row->Caption().toStdString();
        }
    }
    // The one extra entry is "(None)": with 7 callable rows the list would hold 8.
    EXPECT_EQ(offered.size(), withFunctions + 1) << "labels and panels have nothing to call";
    EXPECT_FALSE(Enabled(Frame->AddGroupAction));
    EXPECT_FALSE(Enabled(Frame->AddObjectAction));
    EXPECT_TRUE(Enabled(Frame->DeleteAction));
    EXPECT_EQ(Frame->DeleteAction->Hint(), QStringLiteral("Удалить объект Обычный клиент -> Execute"));
    EXPECT_EQ(Modified, 0) << "looking changes nothing";
}

TEST_F(SwitchFrameTest, ACalledObjectTakesAFunctionOfItsOwnAndNoneKeepsTheLastOne)
{
    Open(10);
    SelectNode(Frame->TreeView, QStringLiteral("Крупный клиент"));
    Choose(Frame->ObjectComboBox, QStringLiteral("Заказы клиента"));
    // Taken once and read after every choice below: the choices change this item's fields in
    // place.
    TTaskSwitchItem *item = Item(2);
    EXPECT_EQ(item->ObjectID(), 3);
    EXPECT_EQ(Entries(Frame->FunctionComboBox), ObjectFunctions(obtDataSet));
    // The old function is not in the new object's list, so the first entry of that list takes its
    // place without a choice by the user.
    EXPECT_EQ(item->Function(), ObjectFunctions(obtDataSet).first()) << "Execute is no data-set word";
    Choose(Frame->FunctionComboBox, QStringLiteral("Refresh"));
    EXPECT_EQ(item->Function(), QStringLiteral("Refresh"));
    EXPECT_EQ(Frame->TreeView->Selected()->Text(), QStringLiteral("Заказы клиента -> Refresh"));
    Choose(Frame->ObjectComboBox, QStringLiteral("(None)"));
    EXPECT_EQ(item->ObjectID(), 0);
    EXPECT_EQ(Entries(Frame->FunctionComboBox), QStringList{QStringLiteral("(None)")});
    // With no object the box lists "(None)" alone, yet the item keeps its function, and the XML
    // checked below still carries it.
    EXPECT_EQ(item->Function(), QStringLiteral("Refresh"));
    EXPECT_EQ(Frame->TreeView->Selected()->Text(), QStringLiteral("[Объект отсутствует]"));
    // One change per choice: the data set, Refresh, then "(None)". The function replaced along
    // with the first choice is not counted apart, which would have made 4.
    EXPECT_EQ(Modified, 3);
    EXPECT_TRUE(Row->XML().contains(QStringLiteral("<Function>Refresh</Function>")));
}

TEST_F(SwitchFrameTest, ANewSwitchIsBuiltByClicksAndDeletingTheIfPromotesTheNextLink)
{
    AddRow(120, obtSwitch, QStringLiteral("Новый выбор"), QStringLiteral("<TTaskSwitch>\n</TTaskSwitch>"));
    // Taken before the frame opens, because an empty switch gets its root group at that moment and
    // the row's text must not show it.
    const QString stored = Task->Objects()->FindByID(120)->XML();
    Open(120);
    EXPECT_EQ(NodeTexts(Frame->TreeView), QStringList{QStringLiteral("(...)")});
    EXPECT_EQ(Frame->SelectedItem()->Type(), sitGroup);
    EXPECT_EQ(Modified, 0);
    EXPECT_EQ(Row->XML(), stored) << "the root group alone is no change";
    EXPECT_FALSE(Enabled(Frame->AddGroupAction));
    EXPECT_FALSE(Enabled(Frame->DeleteAction));

    // the first IF under the group gets its first condition at once
    ASSERT_TRUE(Press(Frame->AddConditionsAction));
    TTaskSwitchItem *first = Frame->SelectedItem();
    // The ID is copied because this item is deleted at the end of the test; from then on the
    // pointer is dangling and only a search by ID can ask for it.
    const int firstId = first->ID();
    EXPECT_EQ(first->Type(), sitCondition);
    EXPECT_EQ(first->Operation(), otIf);
    // The top group and the first condition in it. A later link has the group alone, as the
    // missing value editor shows below.
    EXPECT_EQ(first->Condition()->Count(), 2);
    Choose(Frame->ConditionFrame->ObjectComboBox, QStringLiteral("Имя файла"));
    ClickRadio(Frame->ConditionFrame->ConditionType, QStringLiteral("Пусто"));
    ASSERT_TRUE(Press(Frame->AddObjectAction));
    const int objectId = Frame->SelectedItem()->ID();
    EXPECT_EQ(Frame->SelectedItem()->FK_ID(), firstId);
    Choose(Frame->ObjectComboBox, QStringLiteral("Нет заказов"));
    // two more links of the chain: ELSE IF (with a group of its own) and ELSE
    SelectNode(Frame->TreeView, QStringLiteral("ЕСЛИ"));
    ASSERT_TRUE(Press(Frame->AddConditionsAction));
    TTaskSwitchItem *second = Frame->SelectedItem();
    EXPECT_EQ(second->FK_ID(), first->FK_ID()) << "a sibling of the selected condition";
    EXPECT_TRUE(Frame->OperationGroup->Enabled());
    EXPECT_EQ(Frame->ConditionFrame->ValueFrame(), nullptr) << "a later link starts with its top group alone";
    ClickRadio(Frame->OperationGroup, QStringLiteral("ИНАЧЕ ЕСЛИ"));
    EXPECT_EQ(second->Operation(), otElsIf);
    // This is the action of the inner condition frame, which adds a condition to the link's own
    // expression. The action of the same name on Frame adds another link to the chain.
    ASSERT_TRUE(Press(Frame->ConditionFrame->AddConditionsAction));
    Choose(Frame->ConditionFrame->ObjectComboBox, QStringLiteral("Адрес"));
    ClickRadio(Frame->ConditionFrame->ConditionType, QStringLiteral("Не пусто"));
    ASSERT_TRUE(Press(Frame->AddGroupAction));
    TTaskSwitchItem *group = Frame->SelectedItem();
    EXPECT_EQ(group->Type(), sitGroup);
    EXPECT_EQ(group->FK_ID(), second->ID());
    EXPECT_FALSE(Enabled(Frame->AddObjectAction)) << "a condition holds one child";
    ASSERT_TRUE(Press(Frame->AddConditionsAction));
    EXPECT_EQ(Frame->SelectedItem()->FK_ID(), group->ID()) << "a condition inside that group";
    Choose(Frame->ConditionFrame->ObjectComboBox, QStringLiteral("Сумма заказов"));
    ClickRadio(Frame->ConditionFrame->ConditionType, QStringLiteral("Не пусто"));
    // The selection stands on the condition inside the group, where adding would make a sibling
    // within that group. Going back to the ELSE IF puts the third link into the outer chain.
    SelectNode(Frame->TreeView, QStringLiteral("ИНАЧЕ ЕСЛИ"));
    ASSERT_TRUE(Press(Frame->AddConditionsAction));
    TTaskSwitchItem *third = Frame->SelectedItem();
    ClickRadio(Frame->OperationGroup, QStringLiteral("ИНАЧЕ"));
    EXPECT_EQ(third->Operation(), otElse);
    // A lower bound, so the test does not depend on how many reports a single click gives.
    EXPECT_GT(Modified, 8);

    // a group with children asks twice; No keeps everything
    TTreeNode *groupNode = nullptr;
    // The root is a group too, so the node is found by the item it carries and not by its text.
    for (TTreeNode *n = Frame->TreeView->GetFirstNode(); n; n = n->GetNext())
        if (n->Data() == group)
            groupNode = n;
    ASSERT_NE(groupNode, nullptr);
    Frame->TreeView->setCurrentItem(groupNode);
    QApplication::processEvents();
    // Answers by wording: "Удалить группу" does not start with "Группа" and gets Yes, the second
    // question does and gets No.
    Boxes.Answer = [](const QString &text) { return text.startsWith(QStringLiteral("Группа")) ? IDNO : IDYES; };
    const QStringList before = NodeTexts(Frame->TreeView);
    ASSERT_TRUE(Press(Frame->DeleteAction));
    ASSERT_EQ(Boxes.Boxes.size(), 2u);
    EXPECT_EQ(Boxes.Boxes[0].text, QStringLiteral("Удалить группу"));
    EXPECT_EQ(Boxes.Boxes[1].text, QStringLiteral("Группа имеет вложения, удалить группу с вложениями"));
    EXPECT_EQ(NodeTexts(Frame->TreeView), before);

    // deleting the IF: the ELSE IF heads the chain now and is selected; its object goes with it
    Boxes.Answer = nullptr;
    // Emptied so that the indexes below start again at 0 with the boxes of this deletion.
    Boxes.Boxes.clear();
    SelectNode(Frame->TreeView, QStringLiteral("ЕСЛИ [Имя файла]"));
    ASSERT_TRUE(Press(Frame->DeleteAction));
    ASSERT_EQ(Boxes.Boxes.size(), 2u);
    EXPECT_EQ(Boxes.Boxes[0].text, QStringLiteral("Удалить условие ЕСЛИ [Имя файла] <пусто> "));
    EXPECT_EQ(Boxes.Boxes[1].text, QStringLiteral("Условие имеет вложения, удалить условие с вложениями"));
    // The same item object lives on; only its operation goes from otElsIf to otIf.
    EXPECT_EQ(Frame->SelectedItem(), second);
    EXPECT_EQ(second->Operation(), otIf);
    EXPECT_EQ(Item(firstId), nullptr);
    EXPECT_EQ(Item(objectId), nullptr) << "its called object is freed with it";
    EXPECT_TRUE(Row->XML().contains(QStringLiteral("<Operation>otIf</Operation>")));
    // The chain had one ELSE IF, now promoted, and the remaining link is an ELSE, so the word must
    // be gone from the text.
    EXPECT_FALSE(Row->XML().contains(QStringLiteral("<Operation>otElsIf</Operation>")));
    // the root group stays
    SelectNode(Frame->TreeView, QStringLiteral("(...)"));
    EXPECT_EQ(Frame->TreeView->Selected()->Parent(), nullptr);
    EXPECT_FALSE(Enabled(Frame->DeleteAction));
}

TEST_F(SwitchFrameTest, LeavingAConditionWhoseValueIsMissingKeepsTheSelection)
{
    Open(10);
    auto *number = dynamic_cast<TNumberFrame *>(Frame->ConditionFrame->ValueFrame());
    ASSERT_NE(number, nullptr);
    // The condition compares with a number, so an empty value leaves it incomplete and the frame
    // must not let it go.
    number->Edit->SetText(QString());
    TTreeNode *here = Frame->TreeView->Selected();
    SelectNode(Frame->TreeView, QStringLiteral("ИНАЧЕ ЕСЛИ"));
    EXPECT_EQ(Frame->TreeView->Selected(), here);
    ASSERT_EQ(Boxes.Boxes.size(), 1u);
    EXPECT_EQ(Boxes.Boxes[0].text, QStringLiteral("Введите значение"));
    // Press returns true although nothing is added. The selection is what tells: a new item would
    // have been selected, as in the test above.
    EXPECT_TRUE(Press(Frame->AddConditionsAction));
    EXPECT_EQ(Frame->TreeView->Selected(), here) << "adding is refused as well";
}

} // namespace kvtest
