// The designer's look before a save for grids whose data set nothing opens when the task runs: what opens a
// data set (an event's Open or ReOpen, a filter it binds, an analytic view, a master that opens), and the
// question of the save on both engines, answered either way.
#include "TaskDesignerEnv.h"
#include "DesignerAnswers.h"

#include "tests/common/TaskRows.h"
#include "controls/TaskFilterTree.h"
#include "controls/TaskFilters.h"
#include "designer/OpenedGrids.h"
#include "inspector/ClassInspector.h"
#include "platform/core/Component.h"
#include "services/ExcelModel.h"
#include "services/TaskExcel.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/Task.h"

#include <QMetaEnum>

using namespace kv;
using kvtest::TaskDesignerTest;
using kvtest::TCommentAnswer;

namespace {

// The fk argument is the ID of the row this object stands under, 0 for the root, so the tests
// build a tree simply by joining rows.
QString Row(int id, int fk, const char *type, const QString &xml, const QString &caption)
{
    return kvtest::TaskRow(id, fk, type, xml, caption);
}

// The event calls the named function on object objectId. The text goes inside the XML of the
// object that raises it: the root for etOpen, a button for etExecute.
QString Event(const char *type, int objectId, const char *function) { return kvtest::TaskEvent(type, objectId, function); }

// What is passed as inner lands unchanged after the SQL, so it must be whole XML lines ending in a
// line break, as BindTo returns them. Left out, the data set binds nothing.
QString DataSet(const QString &inner = QString())
{
    return QStringLiteral("<TTaskDataSet>\n\t<SQLText>select 1 as id</SQLText>\n%1</TTaskDataSet>").arg(inner);
}

// One bind, V, fed by object objectId. A test using it must also add a row with that ID, since the
// type of that row is what decides the outcome.
QString BindTo(int objectId)
{
    return QStringLiteral("\t<Binds>\n\t\t<TTaskDataSetBind>\n\t\t\t<ObjectID>%1</ObjectID>\n\t\t\t<Name>V</Name>\n"
                          "\t\t</TTaskDataSetBind>\n\t</Binds>\n")
        .arg(objectId);
}

// An ID of 0 gives a grid that shows no data set.
QString Grid(int dataSetId)
{
    return QStringLiteral("<TTaskDBGrid>\n\t<DataSetID>%1</DataSetID>\n</TTaskDBGrid>").arg(dataSetId);
}

// Rows 1 (the root) and 2 (the container) are always written here, so the rows a test adds take
// IDs from 3 up. They stand under 2 for data sets and the like, and under 1 for grids, buttons and
// filters. The rootInner text goes into the root's own XML, which is where the form's events
// belong.
QString TaskText(const QString &rootInner, const QString &rows)
{
    return QStringLiteral("[HEADER]\nXML[<TTaskOptions>\n\t<Version>1</Version>\n</TTaskOptions>]XML\n") +
           Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n%1</TTaskRoot>").arg(rootInner), QStringLiteral("Проба")) +
           Row(2, 1, "obtContainer", QStringLiteral("<TTaskContainer>\n</TTaskContainer>"), QStringLiteral("Данные")) + rows;
}

// Returns "grid caption:data set caption" for each grid found, in the order found. An empty list
// means that no grid was told of, either because its data set is opened or because it has none.
QStringList Unopened(const QString &text)
{
    // The task has no owner, so it must be freed here. The captions are formatted into strings of
    // their own before that.
    auto *task = Create<TTask>(nullptr);
    task->LoadFromText(text);
    QStringList out;
    for (const TUnopenedGrid &g : GridsOpenedByNothing(task))
        out << QStringLiteral("%1:%2").arg(g.Grid, g.DataSet);
    Free(task);
    return out;
}

} // namespace

TEST(OpenedGrids, AGridIsToldOnlyWhenNothingOpensItsDataSet)
{
    // The rootInner and rows fields are handed to TaskText, and unopened is the exact list
    // Unopened must give back.
    struct Case {
        const char *what;
        QString rootInner, rows;
        QStringList unopened;
    };
    // The row most cases share: grid 10 on data set 3. The last three cases write their own grids
    // because they need another data set or none.
    const QString grid = Row(10, 1, "obtDBGrid", Grid(3), QStringLiteral("Таблица"));
    // Neighbouring cases differ in one thing only, so a failure points at the rule. ReOpen and
    // Refresh are the same button with another function, and the filter and the memory are both
    // object 12 under the same bind. In the opened master case the event opens only data set 3
    // while the grid shows 4, whose parent row is 3, so the opening has to pass down from master
    // to detail.
    const QList<Case> cases = {
        {"nothing opens it", QString(), Row(3, 2, "obtDataSet", DataSet(), QStringLiteral("Данные А")) + grid,
         {QStringLiteral("Таблица:Данные А")}},
        {"the form's open event", Event("etOpen", 3, "Open"), Row(3, 2, "obtDataSet", DataSet(), QStringLiteral("Данные А")) + grid, {}},
        {"a button's ReOpen",
         QString(),
         Row(3, 2, "obtDataSet", DataSet(), QStringLiteral("Данные А")) + grid +
             Row(11, 1, "obtButton", QStringLiteral("<TTaskButton>\n%1</TTaskButton>").arg(Event("etExecute", 3, "ReOpen")), QStringLiteral("Кнопка")),
         {}},
        {"an event that only refreshes it",
         QString(),
         Row(3, 2, "obtDataSet", DataSet(), QStringLiteral("Данные А")) + grid +
             Row(11, 1, "obtButton", QStringLiteral("<TTaskButton>\n%1</TTaskButton>").arg(Event("etExecute", 3, "Refresh")), QStringLiteral("Кнопка")),
         {QStringLiteral("Таблица:Данные А")}},
        {"a filter it binds",
         QString(),
         Row(3, 2, "obtDataSet", DataSet(BindTo(12)), QStringLiteral("Данные А")) + grid +
             Row(12, 1, "obtFilterEdit", QStringLiteral("<TTaskFilterEdit>\n</TTaskFilterEdit>"), QStringLiteral("Город")),
         {}},
        {"a memory it binds",
         QString(),
         Row(3, 2, "obtDataSet", DataSet(BindTo(12)), QStringLiteral("Данные А")) + grid +
             Row(12, 1, "obtMemory", QStringLiteral("<TTaskMemory>\n</TTaskMemory>"), QStringLiteral("Память")),
         {QStringLiteral("Таблица:Данные А")}},
        {"an analytic view on it",
         QString(),
         Row(3, 2, "obtDataSet", DataSet(), QStringLiteral("Данные А")) + grid +
             Row(13, 2, "obtAnalytic", QStringLiteral("<TTaskAnalytic>\n\t<DataSetID>3</DataSetID>\n</TTaskAnalytic>"), QStringLiteral("Анализ")),
         {}},
        {"a detail of an opened master",
         Event("etOpen", 3, "Open"),
         Row(3, 2, "obtDataSet", DataSet(), QStringLiteral("Данные А")) +
             Row(4, 3, "obtDataSet", DataSet(), QStringLiteral("Детали")) + Row(10, 1, "obtDBGrid", Grid(4), QStringLiteral("Таблица")),
         {}},
        {"a detail of a master nothing opens, and the master",
         QString(),
         Row(3, 2, "obtDataSet", DataSet(), QStringLiteral("Данные А")) +
             Row(4, 3, "obtDataSet", DataSet(), QStringLiteral("Детали")) + Row(10, 1, "obtDBGrid", Grid(3), QStringLiteral("Таблица")) +
             Row(11, 1, "obtDBGrid", Grid(4), QStringLiteral("Детальная таблица")),
         {QStringLiteral("Таблица:Данные А"), QStringLiteral("Детальная таблица:Детали")}},
        {"a grid without a data set", QString(), Row(10, 1, "obtDBGrid", Grid(0), QStringLiteral("Таблица")), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The lists are compared in order too: where both master and detail are unopened, grid 10
        // must come before grid 11.
        EXPECT_EQ(Unopened(TaskText(c.rootInner, c.rows)), c.unopened);
    }
}

// Which bound objects open a data set is the descriptor's to say, for every type: a data set bound to an object
// of the type is opened exactly when the type's applied value reopens what binds it, and that is exactly the
// types whose class is a filter with a value the runner applies.
TEST(OpenedGrids, ABoundObjectOpensTheDataSetExactlyWhenItsTypeReopensWhatBindsIt)
{
    kvtest::RegisterDesignerClasses();
    // Gives the type's name as the task text spells it, such as obtMemory, from its numeric code.
    const QMetaEnum types = QMetaEnum::fromType<TObjectType>();
    TNonVisualComponent owner;
    // Counts the types that reopen, so the test can't pass with a descriptor table in which no
    // type does.
    int reopening = 0;
    for (int type : ObjectTypeCodes()) {
        const TObjectTypeInfo *info = ObjectTypeInfo(type);
        ASSERT_NE(info, nullptr);
        // Without a class name there is no XML element to write for the object, so such a type
        // can't be tried.
        if (info->ClassName.isEmpty())
            continue;
        SCOPED_TRACE(info->ClassName.toStdString());
        const bool reopens = ObjectTypeHas(type, &TObjectTypeInfo::ReopensBindingDataSets);
        reopening += reopens ? 1 : 0;
        // The ID 12 must match BindTo(12) below; the object is otherwise empty, so only its type
        // can make a difference.
        const QString bound =
            Row(12, 1, types.valueToKey(type), QStringLiteral("<%1>\n</%1>").arg(info->ClassName), QStringLiteral("Связь"));
        // The root has no events here and no other object refers to data set 3 but the grid, which
        // leaves the bind to object 12 as the only thing that could open it.
        const QStringList unopened =
            Unopened(TaskText(QString(), Row(3, 2, "obtDataSet", DataSet(BindTo(12)), QStringLiteral("Данные А")) +
                                             Row(10, 1, "obtDBGrid", Grid(3), QStringLiteral("Таблица")) + bound));
        EXPECT_EQ(unopened.isEmpty(), reopens);
        QObject *object = CreateTaskObject(type, &owner);
        ASSERT_NE(object, nullptr);
        // Two casts because either class counts as a filter here. Together with the check above,
        // this ties the descriptor's flag both to the result of the look and to the real class.
        EXPECT_EQ(reopens, dynamic_cast<TTaskFilter *>(object) != nullptr || qobject_cast<TTaskFilterTreeView *>(object) != nullptr);
    }
    EXPECT_GT(reopening, 1) << "the bar filters and the tree filter";
}

// Which objects open the data set they name is the descriptor's to say, for every type: a grid's data set named
// by an object of the type is opened exactly when the type opens the data set it names, and that is the analytic
// view alone.
TEST(OpenedGrids, AnObjectNamingADataSetOpensItExactlyWhenItsTypeSaysSo)
{
    kvtest::RegisterDesignerClasses();
    const QMetaEnum types = QMetaEnum::fromType<TObjectType>();
    QStringList opening;
    for (int type : ObjectTypeCodes()) {
        const TObjectTypeInfo *info = ObjectTypeInfo(type);
        // The grid type is left out because a grid is what the look reports: a second one on data
        // set 3 would be one more grid to fill, not something that opens it.
        if (info->ClassName.isEmpty() || type == obtDBGrid)
            continue;
        SCOPED_TRACE(info->ClassName.toStdString());
        const bool opens = ObjectTypeHas(type, &TObjectTypeInfo::OpensItsDataSet);
        if (opens)
            opening << info->ClassName;
        // DataSetID is written for each type tried, whether or not the type opens what it names.
        // Data set 3 has no binds this time, so naming it is the only link.
        const QString naming = Row(12, 1, types.valueToKey(type),
                                   QStringLiteral("<%1>\n\t<DataSetID>3</DataSetID>\n</%1>").arg(info->ClassName),
                                   QStringLiteral("Показ"));
        const QStringList unopened =
            Unopened(TaskText(QString(), Row(3, 2, "obtDataSet", DataSet(), QStringLiteral("Данные А")) +
                                             Row(10, 1, "obtDBGrid", Grid(3), QStringLiteral("Таблица")) + naming));
        EXPECT_EQ(unopened.isEmpty(), opens);
    }
    // Pins the full list, so a second type that gets the flag fails here even if the look agrees
    // with it.
    EXPECT_EQ(opening, QStringList{QStringLiteral("TTaskAnalytic")});
}

// Adds nothing to the fixture; a type of its own gives these tests a suite name that the macro at
// the end can run on the engines.
class OpenedGridsSave : public TaskDesignerTest {};

// A changed task whose grid nothing fills: the save names the grid and its data set and asks; No keeps the
// window open with nothing written, Yes saves.
TEST_P(OpenedGridsSave, TheSaveNamesTheGridAndAsks)
{
    const QString id = InsertTreeNode(QStringLiteral("Пустая таблица"), 3, DomainID, Admin.get(), 0, 20001, true);
    InsertTaskScript(id, TaskText(QString(), Row(3, 2, "obtDataSet", DataSet(), QStringLiteral("Покупатели")) +
                                                  Row(10, 1, "obtDBGrid", Grid(3), QStringLiteral("Таблица покупателей"))),
                     Admin.get());
    Admin->Commit();
    const QString before = LoadTaskScript(id, Admin.get());
    struct Case {
        int answer;
        bool saved;
    };
    // No comes first on purpose: it must leave the stored script as it was, so the text in before
    // still holds as the starting point for Yes.
    for (const Case &c : {Case{mrNo, false}, Case{mrYes, true}}) {
        SCOPED_TRACE(c.saved ? "Yes" : "No");
        TTaskDesignerDialog *d = Designer(id);
        d->TreeView()->SetSelected(NodeOf(d, 10));
        // The inspector's rows are found by name, and -1 remains if the selected grid shows no
        // Height.
        int row = -1;
        for (int i = 0; i < d->ClassInspector()->Count(); ++i)
            if (d->ClassInspector()->GetName(i) == QStringLiteral("Height"))
                row = i;
        ASSERT_GE(row, 0);
        ASSERT_TRUE(d->ClassInspector()->SetValue(row, QStringLiteral("150")));
        // Emptied on each pass, so that box 0 below is this pass's question and not one left from
        // the pass before.
        Host.Boxes.clear();
        Host.Answers = {c.answer};
        TCommentAnswer answer;
        answer.Text = QStringLiteral("Высота таблицы");
        // Must exist before ShowModal, which doesn't return until the window closes; the comment
        // is answered from inside that call.
        kvtest::TDesignerAnswerer click(answer, true, [this] { Host.Answers << mrOk; });
        EXPECT_EQ(d->ShowModal(), c.saved ? mrOk : mrCancel);
        ASSERT_GE(Host.Boxes.size(), 1);
        const QString text = Host.Boxes[0].Text;
        EXPECT_TRUE(text.contains(QStringLiteral("Таблица <Таблица покупателей>: датасет <Покупатели>"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("etOpen"))) << "it says how to open it";
        EXPECT_EQ(Host.Boxes[0].Buttons, TBoxButtons::YesNo);
        // The comment is asked for only after a Yes, so the question about the grid has to come
        // before it.
        EXPECT_EQ(answer.Shown, c.saved ? 1 : 0);
        EXPECT_EQ(LoadTaskScript(id, Admin.get()) != before, c.saved);
    }
}

// An Excel sheet is named when no enabled field stands under it along an enabled chain, read from the export's
// row as the export reads it; an off sheet is not named, nor a sheet with a field however deep.
TEST_P(OpenedGridsSave, AnExcelSheetWithoutAnEnabledFieldIsNamed)
{
    // The parent is an item's ID, and the new item is returned so that a case can switch it off.
    const auto field = [](TExcelTreeItems *items, int parent) {
        TExcelTreeItem *f = items->Add(parent, ettField, QStringLiteral("Поле"));
        f->Field()->SetFieldName(QStringLiteral("ID"));
        return f;
    };
    const struct {
        const char *how;
        std::function<void(TExcelTreeItems *, TExcelTreeItem *)> build;
        bool named;
    } cases[] = {
        {"a field", [&](TExcelTreeItems *i, TExcelTreeItem *s) { field(i, s->ID()); }, false},
        {"a field in a group in a group",
         [&](TExcelTreeItems *i, TExcelTreeItem *s) {
             // Reads from the inside out: group А goes under the sheet, group Б under А, and the
             // field under Б.
             field(i, i->Add(i->Add(s->ID(), ettGroup, QStringLiteral("А"))->ID(), ettGroup, QStringLiteral("Б"))->ID());
         },
         false},
        {"nothing", [](TExcelTreeItems *, TExcelTreeItem *) {}, true},
        {"an empty group", [](TExcelTreeItems *i, TExcelTreeItem *s) { i->Add(s->ID(), ettGroup, QStringLiteral("А")); }, true},
        {"its field off", [&](TExcelTreeItems *i, TExcelTreeItem *s) { field(i, s->ID())->SetEnabled(false); }, true},
        {"its field's group off",
         [&](TExcelTreeItems *i, TExcelTreeItem *s) {
             // The field itself stays enabled; only the group above it is off, which is enough to
             // break the chain.
             TExcelTreeItem *g = i->Add(s->ID(), ettGroup, QStringLiteral("А"));
             field(i, g->ID());
             g->SetEnabled(false);
         },
         true},
        {"a field of another sheet only",
         [&](TExcelTreeItems *i, TExcelTreeItem *) { field(i, i->Add(0, ettPage, QStringLiteral("Другой"))->ID()); }, true},
        {"the sheet off", [](TExcelTreeItems *, TExcelTreeItem *s) { s->SetEnabled(false); }, false},
    };
    TForm owner;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        auto *excel = qobject_cast<TTaskExcel *>(CreateTaskObject(obtExcel, &owner));
        ASSERT_NE(excel, nullptr);
        TExcelTreeItem *sheet = excel->TreeItems()->Add(0, ettPage, QStringLiteral("Лист"));
        sheet->Page()->SetDataSetID(3);
        // The tree must be complete before the export is turned into text below, since the look
        // reads that text from row 7 and not this live object.
        c.build(excel->TreeItems(), sheet);
        auto *task = Create<TTask>(nullptr);
        task->LoadFromText(TaskText(QString(), Row(3, 2, "obtDataSet", DataSet(), QStringLiteral("Данные А")) +
                                                   Row(7, 2, "obtExcel", TaskObjectToText(excel, obtExcel), QStringLiteral("Выгрузка"))));
        QStringList named;
        for (const TFieldlessSheet &f : ExcelSheetsWithoutFields(task))
            named << QStringLiteral("%1:%2:%3").arg(f.ExcelID).arg(f.Excel, f.Sheet);
        Free(task);
        Free(excel);
        // The expected entry joins the row's ID 7, the export's caption and the sheet's name.
        // Comparing the whole list also shows that the second sheet, which has a field, isn't
        // named.
        EXPECT_EQ(named, c.named ? QStringList({QStringLiteral("7:Выгрузка:Лист")}) : QStringList());
    }
}

KV_DB_TEST_ENGINES(OpenedGridsSave);
