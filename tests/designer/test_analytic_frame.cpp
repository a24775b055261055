// The analytic view's editor frame on the demo's order analytics: adding folders and analytics under
// the nesting rules, the drop rules, deleting with its two questions and what is selected after, and
// moving among siblings.
#include "ItemFramesEnv.h"

#include "analytics/AnalyticModel.h"
#include "analytics/TaskAnalytic.h"
#include "designer/AnalyticFrame.h"

namespace kvtest {

namespace {

class AnalyticFrameTest : public ItemFrameTest {
protected:
    void SetUp() override
    {
        ItemFrameTest::SetUp();
        OpenTask(QStringLiteral("Аналитика заказов"), QStringLiteral("features.dkvn"));
        Frame = ShowFrame<TDesignAnalyticFrame>(obtAnalytic);
        ASSERT_NE(Frame, nullptr);
        Items = Frame->Analytic()->AnalyticItems();
    }
    TAnalyticItem *Item(const QString &caption) const { return ItemNamed<TAnalyticItem>(Items, caption); }
    // Adds through the action with the dialog answered.
    TNameAnswer Add(TAction *action, const QString &name, bool nested = false)
    {
        TNameAnswer answer{name, nested};
        auto w = Answer(answer);
        Run(action);
        return answer;
    }
    TDesignAnalyticFrame *Frame = nullptr;
    TAnalyticItems *Items = nullptr;
};

} // namespace

TEST_F(AnalyticFrameTest, AddsFoldersAndAnalyticsUnderTheNestingRules)
{
    EXPECT_EQ(Frame->objectName(), QStringLiteral("AnalyticFrame"));
    EXPECT_EQ(TreeText(Frame->Tree()), QStringList({"Заказы по городам и клиентам", "Заказы по месяцам"}));
    EXPECT_EQ(NodeOf(Frame->Tree(), "Заказы по месяцам")->ImageIndex(), 131);
    // an analytic is current: "Добавить" is off, a folder goes to the top without the nested box
    Frame->DeleteAction()->Update();
    EXPECT_FALSE(Frame->AddButton()->Enabled());
    TNameAnswer a = Add(Frame->AddFolderAction, QStringLiteral("Продажи"));
    EXPECT_EQ(a.Caption, QStringLiteral("Добавить папку"));
    EXPECT_FALSE(a.NestedShown);
    EXPECT_EQ(Item("Продажи")->FK_ID(), 0);
    EXPECT_EQ(Item("Продажи")->Type(), atFolder);
    EXPECT_EQ(Item("Продажи")->ID(), 3);
    EXPECT_EQ(Frame->CurrentItem(), Item("Продажи"));

    // a folder current: the box is offered; unticked: the top level, ticked: inside
    const struct {
        QString name;
        bool nested;
        const char *parent;
    } folders[] = {{QStringLiteral("Вторая"), false, nullptr}, {QStringLiteral("Вложенная"), true, "Продажи"}};
    for (const auto &f : folders) {
        Select("Продажи");
        TNameAnswer answer = Add(Frame->AddFolderAction, f.name, f.nested);
        EXPECT_TRUE(answer.NestedShown);
        EXPECT_EQ(Item(f.name)->FK_ID(), f.parent ? Item(QString::fromUtf8(f.parent))->ID() : 0) << f.name.toStdString();
    }
    // analytics of each kind go into the current folder with their default names
    Select("Вложенная");
    Frame->DeleteAction()->Update();
    EXPECT_TRUE(Frame->AddButton()->Enabled());
    const struct {
        TAction *action;
        QString defaultName;
        int type, image;
    } kinds[] = {{Frame->AddGroupingAction, QStringLiteral("Группировка"), atGrouping, 132},
                 {Frame->AddDynamicAction, QStringLiteral("Динамика"), atDynamic, 131},
                 {Frame->AddStateAction, QStringLiteral("Состояние"), atState, 134}};
    for (const auto &k : kinds) {
        Select("Вложенная");
        TNameAnswer answer{QString(), false};
        {
            auto w = Answer(answer);
            answer.Name = k.defaultName + QStringLiteral(" 1");
            Run(k.action);
        }
        EXPECT_EQ(answer.Caption, QStringLiteral("Добавить аналитику"));
        EXPECT_EQ(answer.Prefilled, k.defaultName);
        EXPECT_FALSE(answer.NestedShown);
        TAnalyticItem *made = Item(answer.Name);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->FK_ID(), Item("Вложенная")->ID());
        EXPECT_EQ(int(made->Type()), k.type);
        EXPECT_NE(made->Analytic(), nullptr);
        EXPECT_EQ(NodeOf(Frame->Tree(), answer.Name)->ImageIndex(), k.image);
    }
    // with an analytic current nothing is added, and a cancelled dialog adds nothing
    const int count = Items->Count();
    Select("Заказы по месяцам");
    Frame->AddGroupingAction->Execute();
    TNameAnswer cancelled{QStringLiteral("Лишняя"), false, false};
    {
        auto w = Answer(cancelled);
        Run(Frame->AddFolderAction);
    }
    EXPECT_EQ(cancelled.Shown, 1);
    EXPECT_EQ(Items->Count(), count);
    EXPECT_EQ(Changes, 6);
}

// Analytics move only into folders; folders into folders or to the top; never into their own subtree.
TEST_F(AnalyticFrameTest, DropRules)
{
    Items->AddItem(0, atFolder, QStringLiteral("Папка"));
    Items->AddItem(3, atFolder, QStringLiteral("Подпапка"));
    Items->AddItem(4, atState, QStringLiteral("Состояния"));
    Frame->FillTree(nullptr);
    const struct {
        const char *dragged, *target;
        bool allowed;
    } cases[] = {
        {"Заказы по месяцам", "Папка", true},       {"Заказы по месяцам", nullptr, false},
        {"Заказы по месяцам", "Заказы по городам и клиентам", false},
        {"Подпапка", nullptr, true},                 {"Подпапка", "Папка", true},
        {"Папка", "Подпапка", false},                {"Папка", "Папка", false},
        {"Папка", "Заказы по месяцам", false},       {"Состояния", "Папка", true},
    };
    for (const auto &c : cases) {
        TTreeNode *target = c.target ? NodeOf(Frame->Tree(), QString::fromUtf8(c.target)) : nullptr;
        EXPECT_EQ(Frame->CanDrop(target, NodeOf(Frame->Tree(), QString::fromUtf8(c.dragged))), c.allowed)
            << c.dragged << " on " << (c.target ? c.target : "nothing");
    }
    // dropping a folder right of a label moves it to the top; an analytic there is refused
    Select("Подпапка");
    QApplication::processEvents();
    const QRect r = Frame->Tree()->visualItemRect(NodeOf(Frame->Tree(), "Заказы по месяцам"));
    EXPECT_TRUE(Frame->DropAt(r.right() - 3, r.center().y()));
    EXPECT_EQ(Item("Подпапка")->FK_ID(), 0);
    Select("Состояния");
    QApplication::processEvents();
    EXPECT_FALSE(Frame->DropAt(r.right() - 3, r.center().y()));
    EXPECT_EQ(Item("Состояния")->FK_ID(), 4);
    EXPECT_EQ(Changes, 1);
}

TEST_F(AnalyticFrameTest, DeletingAsksTwiceAndSelectsTheNodeBefore)
{
    Items->AddItem(0, atFolder, QStringLiteral("Папка"));
    Items->AddItem(3, atGrouping, QStringLiteral("Внутри"));
    Frame->FillTree(nullptr);
    TMessageBoxAnswerer boxes;
    boxes.Answer = [](const QString &text) { return text.startsWith(QStringLiteral("Удалить")) ? IDYES : IDNO; };
    Select("Папка");
    Run(Frame->DeleteAction());
    ASSERT_EQ(boxes.Boxes.size(), 2u);
    EXPECT_EQ(boxes.Boxes[0].text, QStringLiteral("Удалить <Папка> ?"));
    EXPECT_EQ(boxes.Boxes[1].text, QStringLiteral("Папка имеет вложения, удалить папку с вложениями"));
    EXPECT_EQ(Items->Count(), 4);
    // the answers: delete, select the node displayed before
    boxes.Answer = [](const QString &) { return IDYES; };
    Run(Frame->DeleteAction());
    EXPECT_EQ(Captions(Items), QStringList({"Заказы по городам и клиентам", "Заказы по месяцам"}));
    EXPECT_EQ(Frame->CurrentItem(), Item("Заказы по месяцам"));
    // the first node: the new first is selected
    Select("Заказы по городам и клиентам");
    Run(Frame->DeleteAction());
    EXPECT_EQ(Frame->CurrentItem(), Item("Заказы по месяцам"));
    // the last one: nothing is left, nothing is current, nothing can be deleted or added into
    Run(Frame->DeleteAction());
    EXPECT_EQ(Items->Count(), 0);
    EXPECT_EQ(Frame->CurrentItem(), nullptr);
    EXPECT_EQ(Frame->Inspector()->Count(), 0);
    Frame->DeleteAction()->Update();
    EXPECT_FALSE(Frame->DeleteAction()->Enabled());
    EXPECT_FALSE(Frame->AddButton()->Enabled());
    EXPECT_EQ(Changes, 3);
}

TEST_F(AnalyticFrameTest, MovesAmongSiblings)
{
    Select("Заказы по городам и клиентам");
    Frame->UpMoveAction()->Update();
    EXPECT_FALSE(Frame->UpMoveAction()->Enabled());
    EXPECT_TRUE(Frame->DownMoveAction()->Enabled());
    EXPECT_TRUE(Frame->RenameAction->Enabled());
    Run(Frame->DownMoveAction());
    EXPECT_EQ(Captions(Items), QStringList({"Заказы по месяцам", "Заказы по городам и клиентам"}));
    EXPECT_EQ(TreeText(Frame->Tree()), QStringList({"Заказы по месяцам", "Заказы по городам и клиентам"}));
    EXPECT_EQ(Frame->Tree()->Selected()->Text(), QStringLiteral("Заказы по городам и клиентам"));
    Frame->UpMoveAction()->Update();
    EXPECT_FALSE(Frame->DownMoveAction()->Enabled());
    EXPECT_EQ(Changes, 1);
}

} // namespace kvtest
