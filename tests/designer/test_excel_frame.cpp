// The Excel export's editor frame on the demo's export of customers: the tree and its pictures, the
// field list of the edited sheet, the new-sheet dialog, adding groups and ticked fields, the drop
// rules, deleting with its two questions, moving, and the check of groups before saving.
#include "ItemFramesEnv.h"

#include "components/Label3D.h"
#include "components/Remembering.h"
#include "designer/ExcelFrame.h"
#include "services/ExcelModel.h"
#include "services/TaskExcel.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

namespace kvtest {

namespace {

class ExcelFrameTest : public ItemFrameTest {
protected:
    void SetUp() override
    {
        ItemFrameTest::SetUp();
        OpenTask(QStringLiteral("Выгрузка в Excel"), QStringLiteral("features.dkvn"));
        Frame = ShowFrame<TDesignExcelFrame>(obtExcel);
        ASSERT_NE(Frame, nullptr);
        Items = Frame->Excel()->TreeItems();
    }
    TExcelTreeItem *Item(const QString &caption) const { return ItemNamed<TExcelTreeItem>(Items, caption); }
    TDesignExcelFrame *Frame = nullptr;
    TExcelTreeItems *Items = nullptr;
};

} // namespace

TEST_F(ExcelFrameTest, ShowsTheTreeAndTheFieldsOfTheEditedSheet)
{
    EXPECT_EQ(Frame->objectName(), QStringLiteral("ExcelFrame"));
    EXPECT_EQ(TreeText(Frame->Tree()),
              QStringList({"Клиенты", "  Номер", "  Клиент", "    Имя", "    Контакты", "      Город", "      Телефон",
                           "  Заказы", "    Число", "    Сумма", "  Страница"}));
    // a sheet, a group, a field known to the data set, a field it does not describe
    EXPECT_EQ(NodeOf(Frame->Tree(), "Клиенты")->ImageIndex(), 281);
    EXPECT_EQ(NodeOf(Frame->Tree(), "Клиент")->ImageIndex(), 57);
    EXPECT_GE(NodeOf(Frame->Tree(), "Номер")->ImageIndex(), 0);
    EXPECT_NE(NodeOf(Frame->Tree(), "Номер")->ImageIndex(), 248);
    EXPECT_NE(NodeOf(Frame->Tree(), "Страница")->ImageIndex(), 248);
    // the first node is selected: its sheet's data set fills the list
    EXPECT_EQ(Frame->CurrentItem(), Item("Клиенты"));
    EXPECT_EQ(Frame->DataSetLabel()->Caption(), QStringLiteral("Данные:  Клиенты"));
    TMListView *list = Frame->FieldListView();
    ASSERT_GT(list->ItemCount(), 3);
    EXPECT_EQ(list->Items(0)->Caption(), QStringLiteral("ID"));
    EXPECT_EQ(list->Items(0)->SubItems().value(1), QStringLiteral("cftInteger"));
    EXPECT_EQ(Frame->ShownDataSetID(), 3);
    // another item of the same sheet keeps the list as it is
    list->Items(1)->SetChecked(true);
    Select("Телефон");
    EXPECT_TRUE(list->Items(1)->Checked());
    EXPECT_GT(Frame->Inspector()->Count(), 0);
    EXPECT_EQ(Changes, 0);
    // a column the data set does not describe
    Item("Страница")->Field()->SetFieldName(QStringLiteral("NO_SUCH_FIELD"));
    Frame->FillTree(Item("Страница"));
    EXPECT_EQ(NodeOf(Frame->Tree(), "Страница")->ImageIndex(), 248);
}

TEST_F(ExcelFrameTest, AddsSheetsGroupsAndTickedFields)
{
    // the only data set is chosen already; "(None)" is refused
    TNameAnswer sheet{QStringLiteral("Второй лист")};
    int datasetsOffered = 0;
    TShownWatcher<TCreatePageDialog> page([&](TCreatePageDialog *d) {
        datasetsOffered = d->ListDataSet->Items()->Count();
        EXPECT_EQ(d->ListDataSet->ItemIndex(), 1);
        d->ListDataSet->SetItemIndex(0);
        d->Edit->SetText(sheet.Name);
        d->OKButton->Click(); // refused: stays open
        QTimer::singleShot(0, d, [d] {
            d->ListDataSet->SetItemIndex(1);
            d->OKButton->Click();
        });
    });
    Run(Frame->AddPageAction);
    EXPECT_EQ(datasetsOffered, 2);
    EXPECT_EQ(Messages, QStringList({QStringLiteral("Выберите источник данных")}));
    TExcelTreeItem *second = Item("Второй лист");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->FK_ID(), 0);
    EXPECT_EQ(second->Page()->DataSetID(), 3);
    EXPECT_EQ(second->ID(), 12);
    EXPECT_EQ(Frame->CurrentItem(), second);
    EXPECT_EQ(Changes, 1);

    // a group under the sheet; a cancelled dialog adds nothing
    TNameAnswer group{QStringLiteral("Итоги")};
    {
        auto w = Answer(group);
        Run(Frame->AddGroupAction);
    }
    EXPECT_EQ(group.Caption, QStringLiteral("Добавить группу"));
    EXPECT_FALSE(group.NestedShown);
    ASSERT_NE(Item("Итоги"), nullptr);
    EXPECT_EQ(Item("Итоги")->FK_ID(), second->ID());
    const int count = Items->Count();
    TNameAnswer cancelled{QStringLiteral("Лишняя"), false, false};
    {
        auto w = Answer(cancelled);
        Run(Frame->AddGroupAction);
    }
    EXPECT_EQ(cancelled.Shown, 1);
    EXPECT_EQ(Items->Count(), count);
    EXPECT_EQ(Changes, 2);

    // three ticked rows become three fields in list order; the last is selected, the ticks cleared
    TMListView *list = Frame->FieldListView();
    Run(Frame->AllCheckAction);
    for (int i = 0; i < list->ItemCount(); ++i)
        list->Items(i)->SetChecked(i < 3);
    QApplication::processEvents();
    Frame->Tree()->SetSelected(NodeOf(Frame->Tree(), "Итоги"));
    Run(Frame->AddFieldAction);
    QStringList added;
    for (int i = count; i < Items->Count(); ++i) {
        EXPECT_EQ(Items->GetItem(i)->Type(), ettField);
        EXPECT_EQ(Items->GetItem(i)->FK_ID(), Item("Итоги")->ID());
        added << Items->GetItem(i)->Field()->FieldName();
    }
    EXPECT_EQ(added, QStringList({list->Items(0)->Caption(), list->Items(1)->Caption(), list->Items(2)->Caption()}));
    EXPECT_EQ(Items->GetItem(Items->Count() - 1)->Caption(), list->Items(2)->SubItems().value(0));
    EXPECT_EQ(Frame->CurrentItem(), Items->GetItem(Items->Count() - 1));
    EXPECT_FALSE(list->IsChecked());
    // on a field: "Добавить группу" is off, a ticked row goes beside the field
    Frame->DeleteAction()->Update();
    EXPECT_FALSE(Frame->AddGroupAction->Enabled());
    list->Items(3)->SetChecked(true);
    Run(Frame->AddFieldAction);
    EXPECT_EQ(Items->GetItem(Items->Count() - 1)->FK_ID(), Item("Итоги")->ID());
    EXPECT_EQ(Changes, 4);
}

// Which node may be dropped on which (sheets never move; targets are sheets and groups; never into
// the dragged node's own subtree).
TEST_F(ExcelFrameTest, DropRules)
{
    const struct {
        const char *dragged, *target;
        bool allowed;
    } cases[] = {
        {"Номер", "Клиент", true},    {"Номер", "Клиенты", true},  {"Контакты", "Заказы", true},
        {"Клиент", "Номер", false},   {"Клиенты", nullptr, false}, {"Клиенты", "Заказы", false},
        {"Клиент", "Контакты", false}, {"Клиент", "Клиент", false}, {"Номер", nullptr, false},
        {"Телефон", "Телефон", false},
    };
    for (const auto &c : cases) {
        TTreeNode *target = c.target ? NodeOf(Frame->Tree(), QString::fromUtf8(c.target)) : nullptr;
        EXPECT_EQ(Frame->CanDrop(target, NodeOf(Frame->Tree(), QString::fromUtf8(c.dragged))), c.allowed)
            << c.dragged << " on " << (c.target ? c.target : "nothing");
    }
    // a real drop on the label of a group re-parents the selected field
    Select("Номер");
    Frame->Tree()->FullExpand();
    QApplication::processEvents();
    const QRect r = Frame->Tree()->visualItemRect(NodeOf(Frame->Tree(), "Заказы"));
    EXPECT_TRUE(Frame->DropAt(r.left() + 26, r.center().y()));
    EXPECT_EQ(Item("Номер")->FK_ID(), Item("Заказы")->ID());
    EXPECT_EQ(Frame->CurrentItem(), Item("Номер"));
    EXPECT_EQ(Changes, 1);
}

// Dragged with the mouse: the node keeps its selection while it is dragged and lands under the group
// its label is dropped on; over a field the drop is refused.
TEST_F(ExcelFrameTest, DraggingWithTheMouse)
{
    TBaseTreeView *tree = Frame->Tree();
    QWidget *view = tree->viewport();
    QApplication::processEvents();
    auto mouse = [&](QEvent::Type type, const QPoint &at) {
        QMouseEvent e(type, at, view->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    };
    auto labelOf = [&](const char *caption) {
        const QRect r = tree->visualItemRect(NodeOf(tree, QString::fromUtf8(caption)));
        return QPoint(r.left() + 30, r.center().y());
    };
    const struct {
        const char *dragged, *target;
        bool moves;
    } drags[] = {{"Страница", "Имя", false}, {"Страница", "Контакты", true}};
    for (const auto &d : drags) {
        const int before = Item(QString::fromUtf8(d.dragged))->FK_ID();
        const QPoint from = labelOf(d.dragged);
        mouse(QEvent::MouseButtonPress, from);
        EXPECT_EQ(tree->Selected(), NodeOf(tree, QString::fromUtf8(d.dragged)));
        mouse(QEvent::MouseMove, from + QPoint(0, 12));
        const QPoint to = labelOf(d.target);
        mouse(QEvent::MouseMove, to);
        EXPECT_EQ(tree->Selected()->Text(), QString::fromUtf8(d.dragged)) << "the selection stays while dragging";
        mouse(QEvent::MouseButtonRelease, to);
        QApplication::processEvents();
        EXPECT_EQ(Item(QString::fromUtf8(d.dragged))->FK_ID(),
                  d.moves ? Item(QString::fromUtf8(d.target))->ID() : before) << d.target;
    }
    EXPECT_EQ(Frame->CurrentItem(), Item("Страница"));
    EXPECT_EQ(Changes, 1);
}

TEST_F(ExcelFrameTest, DeletingAsksTwiceAndMovingSwapsSiblings)
{
    TMessageBoxAnswerer boxes;
    // No to the second question keeps everything
    boxes.Answer = [](const QString &text) { return text.startsWith(QStringLiteral("Удалить")) ? IDYES : IDNO; };
    Select("Клиенты");
    Run(Frame->DeleteAction());
    ASSERT_EQ(boxes.Boxes.size(), 2u);
    EXPECT_EQ(boxes.Boxes[0].text, QStringLiteral("Удалить <Клиенты> ?"));
    EXPECT_EQ(boxes.Boxes[1].text, QStringLiteral("Лист (Клиенты) имеет вложения, удалить с вложениями"));
    EXPECT_EQ(Items->Count(), 11);
    EXPECT_EQ(Changes, 0);

    // a group with its fields goes at once; the node before it is selected
    boxes.Boxes.clear();
    boxes.Answer = [](const QString &) { return IDYES; };
    Select("Контакты");
    Run(Frame->DeleteAction());
    EXPECT_EQ(boxes.Boxes.size(), 2u);
    EXPECT_EQ(boxes.Boxes[1].text, QStringLiteral("Группа (Контакты) имеет вложения, удалить с вложениями"));
    EXPECT_EQ(Captions(Items), QStringList({"Клиенты", "Номер", "Клиент", "Имя", "Заказы", "Число", "Сумма", "Страница"}));
    EXPECT_EQ(Frame->CurrentItem(), Item("Имя"));
    EXPECT_EQ(Changes, 1);

    // moving: the sibling before or after takes the place; the first cannot go up
    Select("Заказы");
    Run(Frame->UpMoveAction());
    EXPECT_EQ(TreeText(Frame->Tree()),
              QStringList({"Клиенты", "  Номер", "  Заказы", "    Число", "    Сумма", "  Клиент", "    Имя", "  Страница"}));
    EXPECT_LT(Item("Заказы")->Index(), Item("Клиент")->Index());
    Select("Номер");
    Frame->UpMoveAction()->Update();
    EXPECT_FALSE(Frame->UpMoveAction()->Enabled());
    EXPECT_TRUE(Frame->DownMoveAction()->Enabled());
    Run(Frame->DownMoveAction());
    EXPECT_LT(Item("Заказы")->Index(), Item("Номер")->Index());
    EXPECT_EQ(Changes, 3);

    // the whole tree: one question per node with children, an empty tree and no current item after
    Select("Клиенты");
    Run(Frame->DeleteAction());
    EXPECT_EQ(Items->Count(), 0);
    EXPECT_EQ(Frame->Tree()->NodeCount(), 0);
    EXPECT_EQ(Frame->CurrentItem(), nullptr);
    EXPECT_EQ(Frame->Inspector()->Count(), 0);
    Frame->DeleteAction()->Update();
    EXPECT_FALSE(Frame->DeleteAction()->Enabled());
}

// An enabled group must keep an enabled item under it, or the designer may not save.
TEST_F(ExcelFrameTest, CheckWantsAnEnabledItemInEveryEnabledGroup)
{
    TMessageBoxAnswerer boxes;
    const struct {
        bool groupEnabled, childrenEnabled;
        bool passes;
    } cases[] = {{true, true, true}, {true, false, false}, {false, false, true}, {false, true, true}};
    TExcelTreeItem *group = Item("Контакты");
    for (const auto &c : cases) {
        boxes.Boxes.clear();
        group->SetEnabled(c.groupEnabled);
        Item("Город")->SetEnabled(c.childrenEnabled);
        Item("Телефон")->SetEnabled(c.childrenEnabled);
        EXPECT_EQ(Frame->Check(), c.passes) << c.groupEnabled << c.childrenEnabled;
        if (c.passes) {
            EXPECT_TRUE(boxes.Boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.Boxes.size(), 1u);
        EXPECT_EQ(boxes.Boxes[0].text, QStringLiteral("У группы [Контакты] отсутствуют вложения, отключите группу или удалите ее"));
        EXPECT_EQ(boxes.Boxes[0].caption, QStringLiteral("ВНИМАНИЕ!"));
    }
    // a group emptied by moving its fields away fails the same way; a hidden frame is not asked
    Item("Город")->SetEnabled(true);
    Item("Телефон")->SetEnabled(true);
    Item("Имя")->SetFK_ID(1);
    EXPECT_FALSE(Frame->Check());
    Frame->setVisible(false);
    EXPECT_TRUE(Frame->Check());
}

// The new field's text goes into the object the designer writes back; renaming in place does too.
TEST_F(ExcelFrameTest, RenamingInPlaceRenamesTheItem)
{
    Select("Сумма");
    TTreeNode *node = Frame->Tree()->Selected();
    node->EditText();
    QApplication::processEvents();
    auto *line = Frame->Tree()->findChild<QLineEdit *>();
    ASSERT_NE(line, nullptr);
    line->setText(QStringLiteral("Сумма заказов"));
    KeyTo(line, Qt::Key_Return);
    EXPECT_EQ(Item("Сумма заказов"), Frame->CurrentItem());
    EXPECT_EQ(Changes, 1);
}

} // namespace kvtest
