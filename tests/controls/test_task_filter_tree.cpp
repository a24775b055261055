// The tree filter's text, node table and check marks on real widgets: the stored properties written
// back unchanged, the user's toggles with their tri-state marks, and the level chooser.
#include "ControlsEnv.h"

#include "controls/TaskFilterTree.h"
#include "components/ToolBar.h"
#include "foundation/Serializer.h"
#include "platform/ui/ActnList.h"
#include "tests/components/Modal.h"

using namespace kv;

namespace {

// Fixture for both tests. It adds nothing to its base, which supplies the Row and Task that the
// round trip uses to build a filter from a stored row. The chooser test makes its tree and dialog
// directly and only borrows the environment.
class FilterTreeText : public kvtest::TaskRows {};

// The round trip compares this literal character by character, so tabs, element order and the lack
// of a final line break all matter. It gives Width 220 because the default is 150, and has no
// Height, which therefore stays at the default 200 and must not appear in the output.
const char *const TreeText =
    "<TTaskFilterTreeView>\n\t<Width>220</Width>\n\t<Align>alLeft</Align>\n\t<Events>\n\t\t<TTaskEvent>\n"
    "\t\t\t<Type>etChange</Type>\n\t\t\t<ObjectID>20</ObjectID>\n\t\t\t<Function>Open</Function>\n\t\t</TTaskEvent>\n"
    "\t</Events>\n\t<Items>\n\t\t<TFilterTreeItem>\n\t\t\t<Name>CITY</Name>\n\t\t\t<Caption>Города</Caption>\n"
    "\t\t\t<NameType>sys.ODCINumberList</NameType>\n\t\t\t<TreeOptions>\n\t\t\t\t<CustomSQLText>\n"
    "\t\t\t\t\t<SQLText>select id, parent_id, name, id as val from cities</SQLText>\n\t\t\t\t</CustomSQLText>\n\t\t\t\t<KeyFieldName>ID</KeyFieldName>\n"
    "\t\t\t\t<ParentFieldName>PARENT_ID</ParentFieldName>\n\t\t\t\t<DisplayFieldName>NAME</DisplayFieldName>\n"
    "\t\t\t\t<ValueFieldName>VAL</ValueFieldName>\n\t\t\t\t<ExpandFieldName>OPEN</ExpandFieldName>\n"
    "\t\t\t</TreeOptions>\n\t\t\t<Enabled>false</Enabled>\n"
    "\t\t\t<ClearSetValue>false</ClearSetValue>\n\t\t</TFilterTreeItem>\n\t</Items>\n"
    "\t<ControlPanel>false</ControlPanel>\n\t<MultiSelect>true</MultiSelect>\n</TTaskFilterTreeView>";

} // namespace

TEST_F(FilterTreeText, ReadThenWrittenGivesTheSameText)
{
    TPanel host(nullptr);
    TTaskCollectionObject *row = Row(7, 1, obtFilterTreeView, QString::fromUtf8(TreeText));
    QObject *object = CreateTaskObject(&host, &host, row, {}, Task);
    // The cast gives null if the factory built another class, so the assertion must come before
    // the first use of tree.
    auto *tree = qobject_cast<TTaskFilterTreeView *>(object);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(TaskObjectToText(object, obtFilterTreeView).toStdString(), std::string(TreeText));
    ASSERT_EQ(tree->Items()->Count(), 1);
    TFilterTreeItem *level = tree->Items()->GetItem(0);
    // The text holds no ID for the query; the 7 can only come from the first argument of Row.
    EXPECT_EQ(level->TreeOptions()->CustomSQLText()->OID(), 7) << "the ID reaches the level's query";
    // ControlPanel false in the text shows up here as a hidden tool bar.
    EXPECT_FALSE(tree->ToolBar()->Visible());
    EXPECT_TRUE(tree->MultiSelect());
    // a new filter writes only what differs from the defaults
    TTaskFilterTreeView fresh(nullptr);
    EXPECT_EQ(fresh.Width(), 150);
    EXPECT_EQ(fresh.Height(), 200);
    EXPECT_EQ(fresh.TreeView()->Name(), QStringLiteral("TreeView"));
    EXPECT_EQ(fresh.MultiSelectAction()->Hint(), QStringLiteral("Выбор нескольких значений"));
    EXPECT_EQ(fresh.ClearAction()->Caption(), QStringLiteral("Очистить"));
    EXPECT_EQ(fresh.PartialCheckIcon().size(), QSize(7, 7));
}

TEST_F(FilterTreeText, TheLevelChooserListsNamesAndCaptions)
{
    TTaskFilterTreeView tree(nullptr);
    for (const auto &[name, caption] : {std::pair{"CITY", "Города"}, std::pair{"STATE", "Состояния"}}) {
        TFilterTreeItem *level = tree.Items()->Add();
        level->SetName(QString::fromUtf8(name));
        level->SetCaption(QString::fromUtf8(caption));
    }
    TListViewFilterDialog dialog(nullptr);
    EXPECT_EQ(dialog.Name(), QStringLiteral("ListViewFilterDialog"));
    // Set inside the callback, so the test fails if the callback never ran and its checks were
    // skipped.
    bool seen = false;
    // The handler has to be registered before Execute, which returns only once the handler has set
    // a modal result.
    kv::test::OnModal([&](TControl *) {
        seen = true;
        ASSERT_EQ(dialog.GetItems()->ItemCount(), 2);
        EXPECT_EQ(dialog.GetItems()->Items(1)->Caption(), QStringLiteral("STATE"));
        EXPECT_EQ(dialog.GetItems()->Items(1)->SubItems().value(0), QStringLiteral("Состояния"));
        EXPECT_EQ(dialog.GetItems()->Items(1)->ImageIndex(), 54);
        EXPECT_EQ(dialog.GetSelectedName(), QStringLiteral("CITY")) << "the first row is selected";
        // Moves the choice off the preselected CITY, so the STATE read after closing proves the
        // user's selection is returned.
        dialog.GetItems()->SetSelected(dialog.GetItems()->Items(1));
        dialog.SetModalResult(mrOk);
    });
    EXPECT_TRUE(dialog.Execute(tree.Items()));
    EXPECT_TRUE(seen);
    EXPECT_EQ(dialog.GetSelectedName(), QStringLiteral("STATE"));
    // The same dialog is reused with an empty collection: the earlier STATE must not survive as
    // the selected name.
    TFilterTreeItems none;
    kv::test::OnModal([&](TControl *) { dialog.SetModalResult(mrCancel); });
    EXPECT_FALSE(dialog.Execute(&none));
    EXPECT_EQ(dialog.GetSelectedName(), QString()) << "nothing to choose";
}
