// The report object's editor frame on the demo's order report: folders and templates made from the
// built-in ones, copies, the drop rules, deletes that ask, and the live preview of a template over the
// task's data sets, each opened as an empty probe of its columns on SQLite and PostgreSQL.
#include "ItemFramesEnv.h"

#include "designer/ReportFrame.h"
#include "platform/db/DbScript.h"
#include "platform/db/MemoryData.h"
#include "platform/report/ReportPreview.h"
#include "services/ReportTree.h"
#include "services/TaskReport.h"
#include "DemoTaskDbEnv.h"
#include "platform/db/DbQuery.h"

#include <QRegularExpression>

namespace kvtest {

namespace {

class ReportFrameTest : public ItemFrameTest {
protected:
    void SetUp() override
    {
        ItemFrameTest::SetUp();
        Frame = ShowFrame<TDesignReportFrame>(obtReport);
        ASSERT_NE(Frame, nullptr);
        Items = Frame->Report()->TreeItems();
    }
    TReportTreeItem *Item(const QString &caption) const { return ItemNamed<TReportTreeItem>(Items, caption); }
    TDesignReportFrame *Frame = nullptr;
    TReportTreeItems *Items = nullptr;
};

} // namespace

TEST_F(ReportFrameTest, MakesFoldersTemplatesAndCopies)
{
    EXPECT_EQ(Frame->objectName(), QStringLiteral("ReportFrame"));
    EXPECT_EQ(TreeText(Frame->Tree()), QStringList({"Заказы по покупателям", "Заказ"}));
    EXPECT_EQ(NodeOf(Frame->Tree(), "Заказ")->ImageIndex(), 12);
    // the tree's tool bar from the left: folder, template (with the landscape one under it), copy,
    // delete, a separator, the template designer
    auto *bar = Frame->findChild<TToolBar *>(QStringLiteral("TreeToolBar"));
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->ButtonCount(), 6);
    const QList<TAction *> order = {Frame->CrtFolderAction, Frame->CrtTemplateAction, Frame->SaveAsAction,
                                    Frame->DeleteAction(), nullptr, Frame->EditTemplateAction};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bar->Buttons(i)->Action(), order[i]) << i;
    EXPECT_LT(bar->Buttons(0)->Left(), bar->Buttons(5)->Left());
    ASSERT_NE(bar->Buttons(1)->DropdownMenu(), nullptr);
    EXPECT_EQ(bar->Buttons(1)->DropdownMenu()->Items()->Count(), 1);
    // a template is current: a folder goes to the top without the nested box
    TNameAnswer folder{QStringLiteral("Архив")};
    {
        auto w = Answer(folder);
        Run(Frame->CrtFolderAction);
    }
    EXPECT_EQ(folder.Caption, QStringLiteral("Создать папку"));
    EXPECT_FALSE(folder.NestedShown);
    EXPECT_EQ(Item("Архив")->FK_ID(), 0);
    EXPECT_EQ(Item("Архив")->Type(), rttFolder);
    EXPECT_EQ(Item("Архив")->ID(), 3);
    EXPECT_EQ(NodeOf(Frame->Tree(), "Архив")->ImageIndex(), 19);
    // the folder is current: the box is offered; ticked, the template goes inside, else to the top
    const struct {
        TAction *action;
        QString name;
        bool nested;
        int kind;
    } templates[] = {{Frame->CrtTemplateAction, QStringLiteral("Книжный"), true, 0},
                     {Frame->CrtLandscapeTemplateAction, QStringLiteral("Альбомный"), false, 1}};
    for (const auto &t : templates) {
        Select("Архив");
        TNameAnswer answer{t.name, t.nested};
        {
            auto w = Answer(answer);
            Run(t.action);
        }
        EXPECT_EQ(answer.Caption, QStringLiteral("Создать шаблон"));
        EXPECT_TRUE(answer.NestedShown);
        TReportTreeItem *made = Item(t.name);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->FK_ID(), t.nested ? Item("Архив")->ID() : 0);
        EXPECT_EQ(made->Type(), rttTemplate);
        TReportTreeItem builtIn;
        builtIn.LoadDefaultTemplate(t.kind);
        EXPECT_EQ(made->Template(), builtIn.Template());
        EXPECT_EQ(Frame->CurrentItem(), made);
    }
    EXPECT_NE(Item("Книжный")->Template(), Item("Альбомный")->Template());
    // a copy stands beside the template with its text and nothing else
    Select("Книжный");
    Item("Книжный")->SetAllowEdit(true);
    TNameAnswer copy{QStringLiteral("Книжный 2")};
    {
        auto w = Answer(copy);
        Run(Frame->SaveAsAction);
    }
    EXPECT_EQ(copy.Caption, QStringLiteral("Новое наименование шаблона"));
    EXPECT_EQ(copy.Prefilled, QStringLiteral("Книжный (копия)"));
    EXPECT_FALSE(copy.NestedShown);
    EXPECT_EQ(Item("Книжный 2")->FK_ID(), Item("Архив")->ID());
    EXPECT_EQ(Item("Книжный 2")->Template(), Item("Книжный")->Template());
    EXPECT_FALSE(Item("Книжный 2")->AllowEdit());
    // a folder can be neither copied nor edited; a cancelled dialog adds nothing
    Select("Архив");
    Frame->DeleteAction()->Update();
    EXPECT_FALSE(Frame->SaveAsAction->Enabled());
    EXPECT_FALSE(Frame->EditTemplateAction->Enabled());
    const int count = Items->Count();
    TNameAnswer cancelled{QStringLiteral("Лишняя"), false, false};
    {
        auto w = Answer(cancelled);
        Run(Frame->CrtFolderAction);
    }
    EXPECT_EQ(cancelled.Shown, 1);
    EXPECT_EQ(Items->Count(), count);
    EXPECT_EQ(Changes, 4);
}

// Anything moves into a folder or to the top; never onto a template or into its own subtree.
TEST_F(ReportFrameTest, DropRulesAndDeletes)
{
    Items->Add(0, rttFolder, QStringLiteral("Папка"));
    Items->Add(3, rttFolder, QStringLiteral("Подпапка"));
    Items->Add(4, rttTemplate, QStringLiteral("Внутри"));
    Frame->FillTree(nullptr);
    const struct {
        const char *dragged, *target;
        bool allowed;
    } cases[] = {
        {"Заказ", "Папка", true},   {"Заказ", nullptr, true},       {"Заказ", "Заказы по покупателям", false},
        {"Папка", "Подпапка", false}, {"Папка", "Папка", false},    {"Подпапка", nullptr, true},
        {"Внутри", "Папка", true},  {"Подпапка", "Внутри", false},
    };
    for (const auto &c : cases) {
        TTreeNode *target = c.target ? NodeOf(Frame->Tree(), QString::fromUtf8(c.target)) : nullptr;
        EXPECT_EQ(Frame->CanDrop(target, NodeOf(Frame->Tree(), QString::fromUtf8(c.dragged))), c.allowed)
            << c.dragged << " on " << (c.target ? c.target : "nothing");
    }
    // dropped right of a label: to the top level
    Select("Внутри");
    QApplication::processEvents();
    const QRect r = Frame->Tree()->visualItemRect(NodeOf(Frame->Tree(), "Заказ"));
    EXPECT_TRUE(Frame->DropAt(r.right() - 3, r.center().y()));
    EXPECT_EQ(Item("Внутри")->FK_ID(), 0);
    EXPECT_EQ(Frame->CurrentItem(), Item("Внутри"));

    // a folder with contents: two questions; No to the second keeps it
    TMessageBoxAnswerer boxes;
    boxes.Answer = [](const QString &text) { return text.startsWith(QStringLiteral("Удалить")) ? IDYES : IDNO; };
    Select("Папка");
    Run(Frame->DeleteAction());
    ASSERT_EQ(boxes.Boxes.size(), 2u);
    EXPECT_EQ(boxes.Boxes[1].text, QStringLiteral("Папка имеет вложения, удалить папку с вложениями"));
    EXPECT_EQ(Items->Count(), 5);
    // No to the first keeps a template
    boxes.Boxes.clear();
    boxes.Answer = [](const QString &) { return IDNO; };
    Select("Заказ");
    Run(Frame->DeleteAction());
    EXPECT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(Items->Count(), 5);
    boxes.Answer = [](const QString &) { return IDYES; };
    Select("Папка");
    Run(Frame->DeleteAction());
    EXPECT_EQ(Captions(Items), QStringList({"Заказы по покупателям", "Заказ", "Внутри"}));
    EXPECT_EQ(Frame->CurrentItem(), Item("Заказ"));
    EXPECT_EQ(Changes, 2);
}

// The preview: each data set of the task is probed for its columns and stands empty under the
// template; one that fails is reported by name and the others still serve.
class ReportPreviewTest : public DemoTaskDbTest {
protected:
    void SetSql(int id, const QString &sql)
    {
        TTaskCollectionObject *row = Row(id);
        QString xml = row->XML();
        static const QRegularExpression text(QStringLiteral("<SQLText>.*</SQLText>"),
                                             QRegularExpression::DotMatchesEverythingOption);
        xml.replace(text, QStringLiteral("<SQLText>%1</SQLText>").arg(sql));
        row->SetXML(xml);
    }
    static TMMemoryData *PreviewTable(TDesignReportFrame *frame, int id)
    {
        TDataSetItem *entry = frame->PreviewDataSets()->Find(id);
        return entry ? qobject_cast<TMMemoryData *>(entry->DataSet()) : nullptr;
    }
    int OrderCount()
    {
        TDbQuery q(Admin.get(), QStringLiteral("select count(*) from demo_orders"));
        q.Execute();
        return q.Field(0).toInt();
    }
};

TEST_P(ReportPreviewTest, ShowsTheTemplateOverEmptyProbesOfTheDataSets)
{
    Answering told;
    auto *frame = ShowFrame<TDesignReportFrame>(8);
    ASSERT_NE(frame, nullptr);
    const QStringList &Messages = told.Messages;
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QStringLiteral("; ")).toStdString();
    ASSERT_NE(frame->Preview(), nullptr);
    EXPECT_EQ(frame->Preview()->objectName(), QStringLiteral("Preview"));
    EXPECT_EQ(frame->Preview()->Report(), frame->Report()->Report());
    EXPECT_GE(frame->Preview()->PageCount(), 1);
    // one empty table per data set of the task, with the columns its query names
    ASSERT_EQ(frame->PreviewDataSets()->Count(), 3);
    for (int id : {3, 5, 7}) {
        TMMemoryData *table = PreviewTable(frame, id);
        ASSERT_NE(table, nullptr) << id;
        EXPECT_TRUE(table->Active()) << id;
        EXPECT_EQ(table->RecordCount(), 0) << id;
    }
    for (const char *name : {"ID", "ORDER_DATE", "CUSTOMER", "STATE", "PAYMENT"})
        EXPECT_NE(PreviewTable(frame, 3)->FindField(QString::fromLatin1(name)), nullptr) << name;
    // a folder shows no preview; a template shows one again
    frame->Report()->TreeItems()->Add(0, rttFolder, QStringLiteral("Папка"));
    frame->FillTree(frame->FindItem(3));
    EXPECT_EQ(frame->Preview(), nullptr);
    frame->Tree()->SetSelected(frame->Tree()->GetFirstNode());
    EXPECT_NE(frame->Preview(), nullptr);
}

TEST_P(ReportPreviewTest, OneFailingDataSetIsReportedAndTheOthersServe)
{
    const int orders = OrderCount();
    SetSql(5, QStringLiteral("select * from no_such_table"));
    SetSql(7, QStringLiteral("delete from demo_orders"));
    Answering told;
    auto *frame = ShowFrame<TDesignReportFrame>(8);
    ASSERT_NE(frame, nullptr);
    const QStringList &Messages = told.Messages;
    ASSERT_EQ(Messages.size(), 2) << Messages.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(Messages[0].endsWith(QStringLiteral("(Данные - TTaskDataSet_5)"))) << Messages[0].toStdString();
    EXPECT_TRUE(Messages[1].endsWith(QStringLiteral("(Данные - TTaskDataSet_7)"))) << Messages[1].toStdString();
    // nothing was changed, the failed ones stay closed, the orders still serve, the preview shows
    EXPECT_EQ(OrderCount(), orders);
    EXPECT_FALSE(PreviewTable(frame, 5)->Active());
    EXPECT_FALSE(PreviewTable(frame, 7)->Active());
    EXPECT_TRUE(PreviewTable(frame, 3)->Active());
    EXPECT_NE(frame->Preview(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Engines, ReportPreviewTest, ::testing::Values(std::string("sqlite"), std::string("pg")));

} // namespace kvtest
