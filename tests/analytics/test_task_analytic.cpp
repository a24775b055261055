// The analytic view object on its own: the tree of its items (order, stored selection, items that take no
// part, folder pruning), frames made and shown as nodes are selected (a folder closes the data set, a frame
// shown again moves the data set back to its row), the delete commands on the fixed entries and the
// proportions kept as defaults. The data set reads a real table of SQLite and PostgreSQL.
#include "analytics/AnalyticClasses.h"
#include "analytics/AnalyticDataSet.h"
#include "analytics/AnalyticFrame.h"
#include "analytics/AnalyticModel.h"
#include "analytics/TaskAnalytic.h"
#include "components/ComponentClasses.h"
#include "components/SplitPanels.h"
#include "components/TreeViews.h"
#include "controls/ControlClasses.h"
#include "foundation/Save.h"
#include "foundation/Serializer.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/UiClasses.h"
#include "services/ServiceClasses.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskModelClasses.h"
#include "tests/foundation/test_db_env.h"

#include <QTemporaryDir>

using namespace kv;

namespace {

class TaskAnalyticView : public kvtest::DbTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        DefaultSaveType(stRegistry);
        kvtest::DbTest::SetUp();
        if (IsSkipped())
            return;
        RegisterUiClasses();
        RegisterComponentClasses();
        RegisterTaskModelClasses();
        RegisterControlClasses();
        RegisterServiceClasses();
        RegisterAnalyticClasses();
        kvtest::Exec(*Admin, QStringLiteral("create table view_goods (id integer primary key, name varchar(40))"));
        kvtest::Exec(*Admin, QStringLiteral("insert into view_goods values (1, 'болт'), (2, 'гайка'), (3, 'шайба')"));
        Admin->Commit();
        DataSet = Create<TTaskDataSet>(nullptr);
        DataSet->SetName(QStringLiteral("Goods"));
        DataSet->SetSession(Admin.get());
        DataSet->SetSQLText(QStringLiteral("select id, name from view_goods order by id"));
    }
    void TearDown() override
    {
        if (View)
            Free(View);
        if (DataSet)
            Free(DataSet);
        if (Admin) {
            Admin->Rollback();
            kvtest::Exec(*Admin, QStringLiteral("drop table if exists view_goods"));
            Admin->Commit();
        }
        kvtest::DbTest::TearDown();
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    }
    // A fresh view of the same name (so the same settings) over the data set.
    TTaskAnalytic *NewView()
    {
        if (View)
            Free(View);
        View = Create<TTaskAnalytic>(nullptr);
        View->SetName(QStringLiteral("AnalyticView"));
        View->SetOID(5);
        View->SetDataSetID(3);
        View->SetFieldLocate(QStringLiteral("ID"));
        View->SetBounds(0, 0, 1000, 600);
        return View;
    }
    // An item of the given ID; analytics get one value column.
    TAnalyticItem *Add(int id, int fk, TAnalyticType type, const char *caption)
    {
        TAnalyticItem *item = View->AnalyticItems()->AddItem(fk, type, QString::fromUtf8(caption));
        item->SetID(id);
        if (TBaseAnalytic *a = item->Analytic()) {
            TAnalyticField *f = a->Fields()->Add();
            f->SetSQLText(QStringLiteral("count(*)"));
            f->SetCaption(QStringLiteral("Количество"));
        }
        // one column to group by: no chooser
        if (TGroupingAnalytic *g = item->AsGrouping())
            g->GroupingItems()->AddItem(0, QStringLiteral("Наименование"), false)->SetFieldName(QStringLiteral("NAME"));
        return item;
    }
    // The captions of the tree, children indented by a dot per level.
    QStringList Tree() const
    {
        QStringList out;
        for (TTreeNode *n = View->TreeView()->GetFirstNode(); n; n = n->GetNext())
            out << QString(n->Level(), u'.') + n->Text();
        return out;
    }
    void Select(int entryId) { View->SelectEntryID(entryId); }
    int Current() const { return View->CurrentEntry() ? View->CurrentEntry()->ID : 0; }

    TTaskDataSet *DataSet = nullptr;
    TTaskAnalytic *View = nullptr;

private:
    QTemporaryDir m_config;
    QByteArray m_oldConfig;
};

TEST_P(TaskAnalyticView, TreeFollowsTheDesignerOrderAndTheStoredSelection)
{
    NewView();
    Add(5, 0, atGrouping, "Б");
    Add(2, 0, atGrouping, "А");
    // before preparation only the placeholder stands beside the empty tree
    ASSERT_NE(View->Placeholder(), nullptr);
    EXPECT_EQ(View->Placeholder()->Caption(), QStringLiteral("Аналитика"));
    View->Prepare(DataSet);
    EXPECT_EQ(View->Placeholder(), nullptr);
    EXPECT_EQ(Tree(), QStringList({QStringLiteral("Б"), QStringLiteral("А")}));
    // nothing stored yet: the first node, its frame made but not run
    EXPECT_EQ(Current(), 5);
    ASSERT_NE(View->CurrentFrame(), nullptr);
    EXPECT_EQ(View->CurrentFrame()->Name(), QStringLiteral("AnalyticFrame_1"));
    EXPECT_FALSE(View->CurrentFrame()->FRunning);
    EXPECT_TRUE(View->GetSelectionSQL().isEmpty());
    Select(2);
    EXPECT_EQ(View->CurrentFrame()->Name(), QStringLiteral("AnalyticFrame_2"));
    EXPECT_EQ(TSave(View, stRegistry, View->SaveKey()).ReadInteger(QStringLiteral("AnalyticID"), 0), 2);

    // the user's choices of an analytic go to its section at once, the field layout when the frame says so
    auto *param = dynamic_cast<TAnalyticParam *>(View->FindComponent(QStringLiteral("Param_2")));
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(View->CurrentFrame()->FParam, param);
    param->SetDiagramType(dtCumulative);
    param->SetChartLegendAlign(-1);
    const QString section = View->SaveKey() + QStringLiteral("\\Param_2");
    EXPECT_EQ(TSave(View, stRegistry, section).ReadInteger(QStringLiteral("DiagramType"), 0), int(dtCumulative));
    EXPECT_EQ(TSave(View, stRegistry, section).ReadInteger(QStringLiteral("ChartLegendAlign"), 0), -1);
    TTaskAnalyticFrame *frame = View->CurrentFrame();
    ASSERT_GT(param->CaptureFields(frame->MemoryDSet), 0);
    frame->OnParamChanged(param);
    const QString layout = TSave(View, stRegistry, section).ReadString(QStringLiteral("OptionsFields"), QString());
    EXPECT_EQ(layout, param->OptionsText());
    EXPECT_FALSE(layout.isEmpty());

    // the next opening selects A again, with its choices
    NewView();
    Add(5, 0, atGrouping, "Б");
    Add(2, 0, atGrouping, "А");
    View->Prepare(DataSet);
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(View->TreeView()->Selected()->Text(), QStringLiteral("А"));
    param = dynamic_cast<TAnalyticParam *>(View->FindComponent(QStringLiteral("Param_2")));
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->DiagramType(), dtCumulative);
    EXPECT_EQ(param->ChartLegendAlign(), -1);
    EXPECT_EQ(param->OptionsText(), layout);
}

TEST_P(TaskAnalyticView, ItemsThatTakeNoPartGetNoNodeAndEmptyFoldersGo)
{
    NewView();
    Add(1, 0, atFolder, "Пустая папка");
    Add(2, 1, atFolder, "Пустая вложенная");
    Add(3, 0, atFolder, "Папка");
    Add(4, 3, atFolder, "Пустая первая");
    Add(5, 3, atDynamic, "Динамика");
    Add(6, 0, atState, "Выключенная")->Analytic()->SetEnabled(false);
    Add(7, 0, atNone, "Без вида");
    // a condition that does not hold: its value 0 is not the 1 it asks for
    TAnalyticItem *conditioned = Add(8, 0, atDynamic, "С условием");
    TRunConditionItem *condition = conditioned->Analytic()->Condition()->AddItem(0, otNone);
    condition->SetConditionType(TaskEnums::vctEqually);
    condition->Meanings()->AddItem(QStringLiteral("1"), QString());
    condition->SetValue(0);
    Add(9, 0, atFolder, "Папка без аналитик");
    Add(10, 9, atFolder, "Тоже пустая");
    // a user's section of a disabled item is not read
    TSave(View, stRegistry, GetSaveKey(View) + QStringLiteral("\\Param_6")).WriteInteger(QStringLiteral("DiagramType"), 3);
    View->Prepare(DataSet);
    EXPECT_EQ(Tree(), QStringList({QStringLiteral("Папка"), QStringLiteral(".Динамика")}));
    EXPECT_EQ(View->FindComponent(QStringLiteral("Param_6")), nullptr);
    EXPECT_EQ(View->FindComponent(QStringLiteral("Param_8")), nullptr);
    EXPECT_NE(View->FindComponent(QStringLiteral("Param_5")), nullptr);
    // the folder is the first node: selecting it makes no frame
    EXPECT_EQ(Current(), 3);
    EXPECT_EQ(View->CurrentFrame(), nullptr);
}

TEST_P(TaskAnalyticView, ViewsWithoutAnalyticsShowAnEmptyTreeAndRunNothing)
{
    for (bool folders : {false, true}) {
        SCOPED_TRACE(folders ? "folders only" : "all disabled");
        NewView();
        if (folders) {
            Add(1, 0, atFolder, "Папка");
            Add(2, 1, atFolder, "Вложенная");
        } else {
            Add(1, 0, atGrouping, "Группировка")->Analytic()->SetEnabled(false);
            Add(2, 0, atDynamic, "Динамика")->Analytic()->SetEnabled(false);
        }
        View->Prepare(DataSet);
        EXPECT_EQ(View->TreeView()->NodeCount(), 0);
        EXPECT_EQ(View->CurrentFrame(), nullptr);
        EXPECT_TRUE(View->ExecuteCurrent());
        bool cancel = false;
        View->CallFunction(QStringLiteral("Execute"), cancel);
        EXPECT_FALSE(cancel);
    }
}

TEST_P(TaskAnalyticView, AFolderClosesTheDataSetAndAFrameShownAgainFindsItsRow)
{
    NewView();
    Add(1, 0, atGrouping, "Первая");
    Add(2, 0, atFolder, "Папка");
    Add(3, 2, atGrouping, "Вторая");
    View->Prepare(DataSet);
    ASSERT_EQ(Current(), 1);
    TTaskAnalyticFrame *first = View->CurrentFrame();
    ASSERT_NE(first, nullptr);
    DataSet->Open();
    ASSERT_TRUE(DataSet->Locate(QStringLiteral("ID"), 3));

    Select(3); // the first frame goes with the row it stood on
    TTaskAnalyticFrame *second = View->CurrentFrame();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->Visible());
    EXPECT_TRUE(second->Visible());
    EXPECT_EQ(View->EntryByID(1)->LocateValue.toInt(), 3);
    DataSet->First();

    Select(1); // shown again: its selection rebuilt, the data set back on its row
    EXPECT_EQ(View->CurrentFrame(), first);
    EXPECT_TRUE(first->Visible());
    EXPECT_FALSE(second->Visible());
    EXPECT_EQ(DataSet->FieldByName(QStringLiteral("ID"))->AsInteger(), 3);
    EXPECT_FALSE(first->FSelectionSQL.isEmpty());

    Select(2); // a folder: no frame, the data set closed
    EXPECT_FALSE(DataSet->Active());
    EXPECT_FALSE(first->Visible());
    EXPECT_EQ(TSave(View, stRegistry, View->SaveKey()).ReadInteger(QStringLiteral("AnalyticID"), 0), 2);
}

TEST_P(TaskAnalyticView, DeleteCommandsLeaveFixedEntriesAlone)
{
    NewView();
    Add(1, 0, atGrouping, "Первая");
    Add(2, 0, atGrouping, "Вторая");
    View->Prepare(DataSet);
    View->DeleteAction()->Update();
    View->AllDeleteAction()->Update();
    EXPECT_FALSE(View->DeleteAction()->Enabled()) << "a fixed analytic without children";
    EXPECT_FALSE(View->AllDeleteAction()->Enabled()) << "no sub-analytic opened";
    View->DeleteCurrent();
    View->DeleteAll();
    EXPECT_EQ(Tree(), QStringList({QStringLiteral("Первая"), QStringLiteral("Вторая")}));
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(View->FindComponent(QStringLiteral("AnalyticFrame_1")), View->CurrentFrame());
}

TEST_P(TaskAnalyticView, DefaultsKeepTheProportionsOfTheView)
{
    NewView();
    Add(1, 0, atDynamic, "Динамика");
    View->Prepare(DataSet);
    ASSERT_NE(View->CurrentFrame(), nullptr);
    View->TreePanel()->SetWidth(250);
    View->SaveDefaultOptions(false);
    EXPECT_FLOAT_EQ(View->DefaultOptions()->TreePanelWidth, 0.25f);
    EXPECT_FLOAT_EQ(View->DefaultOptions()->RightPanelWidth, float(View->RightPanelWidth()) / 1000.f);
    EXPECT_FLOAT_EQ(View->DefaultOptions()->GridPanelHeight, float(View->GridPanelHeight()) / 600.f);
    const float right = View->DefaultOptions()->RightPanelWidth;

    View->SetBounds(0, 0, 800, 600);
    View->RestoreDefaultOptions();
    EXPECT_EQ(View->TreePanel()->Width(), 200);
    EXPECT_EQ(View->RightPanelWidth(), int(right * 800.f));
    TSave save(View, stRegistry, View->SaveKey());
    EXPECT_EQ(save.ReadInteger(QStringLiteral("RightPanelWidth"), 0), View->RightPanelWidth());
    EXPECT_EQ(save.ReadInteger(QStringLiteral("FGridPanelHeight"), 0), View->GridPanelHeight());

    // the stored text names the nested record as the task texts do
    const QString text = ObjectToText(View, QStringLiteral("DataSetID;DefaultOptions"));
    EXPECT_TRUE(text.contains(QStringLiteral("<DefaultOptions>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<TreePanelWidth>0,25</TreePanelWidth>")) ||
                text.contains(QStringLiteral("<TreePanelWidth>0.25</TreePanelWidth>")))
        << text.toStdString();
}

} // namespace

KV_DB_TEST_ENGINES(TaskAnalyticView);
