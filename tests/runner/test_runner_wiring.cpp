// What the frame wires for the controls of the lower layers: a button's own action that fires the task's
// events into other objects, and a data control that finds a data set standing later in the task.
#include "RunnerEnv.h"

#include "controls/TaskButtons.h"
#include "controls/TaskGrid.h"
#include "platform/db/DataSource.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskMemory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/TaskInterfaces.h"
#include "platform/ui/Forms.h"
#include "services/ExcelClasses.h"
#include "services/ReportClasses.h"

#include <QApplication>
#include <QMap>
#include <QSet>

using namespace kv;
using kvtest::RunnerTest;

TEST_F(RunnerTest, AButtonClickClearsAMemoryThroughTheTasksEvents)
{
    Open(Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n</TTaskRoot>"), QStringLiteral("Проба")) +
         Row(2, 1, "obtMemory", QStringLiteral("<TTaskMemory>\n\t<VarType>mmtString</VarType>\n</TTaskMemory>"),
             QStringLiteral("Итог")) +
         Row(3, 1, "obtButton",
             QStringLiteral("<TTaskButton>\n\t<Caption>Очистить</Caption>\n") + Events({{"etExecute", 2, "Clear"}}) +
                 QStringLiteral("</TTaskButton>"),
             QStringLiteral("Кнопка")));
    auto *memory = qobject_cast<TTaskMemory *>(Frame->LiveObject(2));
    auto *button = qobject_cast<TTaskButton *>(Frame->LiveObject(3));
    ASSERT_NE(memory, nullptr);
    ASSERT_NE(button, nullptr) << "the button is made as its class, not a placeholder";
    ASSERT_NE(button->ButtonAction(), nullptr);
    EXPECT_EQ(button->ButtonAction()->ActionList(), Frame->FrameActions());
    EXPECT_EQ(button->ButtonAction()->Caption(), QStringLiteral("Очистить"));
    ASSERT_EQ(button->Events()->Count(), 1);
    EXPECT_EQ(button->Events()->GetItem(0)->Type(), etExecute);
    memory->SetValue(QStringLiteral("было"));
    button->ButtonAction()->Execute();
    EXPECT_TRUE(memory->GetValue().isNull());
    EXPECT_TRUE(LogTexts().isEmpty()) << LogTexts().join(u'\n').toStdString();
}

TEST_F(RunnerTest, AGridFindsADataSetThatStandsLaterInTheTask)
{
    Open(Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n</TTaskRoot>"), QStringLiteral("Проба")) +
         Row(2, 1, "obtDBGrid", QStringLiteral("<TTaskDBGrid>\n\t<Align>alClient</Align>\n\t<DataSetID>5</DataSetID>\n</TTaskDBGrid>"),
             QStringLiteral("Таблица")) +
         Row(5, 1, "obtDataSet", QStringLiteral("<TTaskDataSet>\n</TTaskDataSet>"), QStringLiteral("Заказы")));
    auto *grid = qobject_cast<TTaskDBGrid *>(Frame->LiveObject(2));
    ASSERT_NE(grid, nullptr) << "the grid is made as its class, not a placeholder";
    EXPECT_FALSE(IsTaskPlaceholder(grid));
    ASSERT_NE(grid->DataSource(), nullptr) << "linked while the task is wired, not later";
    QApplication::processEvents();
    EXPECT_EQ(grid->DataSource()->DataSet(), Frame->LiveObject(5));
}

// Every type's wiring is one registration: a live object of every type, built and wired as a running task
// builds it, has every handler its class reads set (a type whose wiring missed one would silently skip its SQL,
// data or opening), and every class that reads handlers is among them.
TEST_F(RunnerTest, EveryTypeBuiltInATaskHasEachHandlerItsClassReadsSet)
{
    RegisterExcelClasses();
    RegisterReportClasses();
    kvtest::DialogAnswerer answers;
    QString rows = Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n</TTaskRoot>"), QStringLiteral("Проба"));
    QMap<int, int> typeOfRow;
    int id = 1;
    auto add = [&](int type, int parent) {
        ++id;
        const QByteArray name = ObjectTypeName(type).toLatin1();
        rows += Row(id, parent, name.constData(),
                    QStringLiteral("<%1>\n</%1>").arg(ObjectTypeClassName(type)));
        typeOfRow[id] = type;
        return id;
    };
    // each type under the root, else under one object of the first type the root holds (or has added, as the
    // non-visual objects' container) that holds it
    QMap<int, int> holderRows;
    for (int type : ObjectTypeCodes()) {
        if (!ObjectTypeInfo(type)->ClassBuilt || type == obtRoot || type == obtForm || type == obtModule ||
            type == obtContainer)
            continue;
        if (CanPlaceObject(obtRoot, type)) {
            add(type, 1);
            continue;
        }
        for (int holder : ObjectTypeCodes()) {
            const bool underRoot = CanPlaceObject(obtRoot, holder) || ObjectTypeInfo(holder)->AddedUnder.contains(obtRoot);
            if (holder != obtForm && holder != obtModule && underRoot && CanPlaceObject(holder, type)) {
                if (!holderRows.contains(holder))
                    holderRows[holder] = add(holder, 1);
                add(type, holderRows[holder]);
                break;
            }
        }
    }
    Open(rows);
    QSet<int> withHandlers;
    for (auto it = typeOfRow.cbegin(); it != typeOfRow.cend(); ++it) {
        QObject *object = Frame->LiveObject(it.key());
        SCOPED_TRACE(ObjectTypeName(it.value()).toStdString());
        if (auto *handlers = dynamic_cast<ITaskHandlers *>(object)) {
            withHandlers << it.value();
            const QStringList unset = handlers->UnsetHandlers();
            EXPECT_TRUE(unset.isEmpty()) << "not set: " << unset.join(u',').toStdString();
        }
    }
    // every class that reads handlers was built and checked above
    auto *owner = Create<TForm>(nullptr);
    for (int type : ObjectTypeCodes()) {
        if (!ObjectTypeInfo(type)->ClassBuilt || type == obtRoot || type == obtForm || type == obtModule)
            continue;
        if (dynamic_cast<ITaskHandlers *>(CreateTaskObject(type, owner))) {
            EXPECT_TRUE(withHandlers.contains(type)) << ObjectTypeName(type).toStdString() << " was not built in the task";
        }
    }
    Free(owner);
    EXPECT_GE(withHandlers.size(), 18);
}
