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
#include "platform/core/Published.h"
#include "platform/ui/Forms.h"
#include "services/ExcelClasses.h"
#include "services/ReportClasses.h"

#include <QApplication>
#include <QMap>
#include <QSet>
#include <algorithm>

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
// data or opening) and holds what each stored ID of its names (a field editor its data set's data, a messages
// object the task session it names), and every class that reads handlers or publishes such an ID declares it.
TEST_F(RunnerTest, EveryTypeBuiltInATaskHasEachHandlerItsClassReadsSetAndWhatItsIDsName)
{
    RegisterExcelClasses();
    RegisterReportClasses();
    kvtest::DialogAnswerer answers;
    // each stored ID the runtime resolves for an object, with the type of object it names
    const QList<std::pair<const char *, int>> boundProperties{
        {"DataSetID", obtDataSet}, {"SessionID", obtSession}, {"PopupMenuID", obtPopupMenu}};
    auto *owner = Create<TForm>(nullptr);
    struct TPlaced {
        int Id, Parent, Type;
    };
    QList<TPlaced> placed;
    QMap<int, int> rowOfType;
    auto add = [&](int type, int parent) {
        const int id = int(placed.size()) + 2;
        placed << TPlaced{id, parent, type};
        rowOfType.insert(type, id);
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
    // every stored ID an object publishes names an object of the task
    QString rows = Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n</TTaskRoot>"), QStringLiteral("Проба"));
    QMap<int, QStringList> boundOfRow;
    for (const TPlaced &p : placed) {
        QObject *probe = CreateTaskObject(p.Type, owner);
        QString ids;
        for (const auto &[name, target] : boundProperties)
            if (IsPublishedProp(probe, QLatin1String(name))) {
                ASSERT_TRUE(rowOfType.contains(target)) << ObjectTypeName(target).toStdString() << " was not built";
                ids += QStringLiteral("\t<%1>%2</%1>\n").arg(QLatin1String(name)).arg(rowOfType[target]);
                boundOfRow[p.Id] << QLatin1String(name);
            }
        const QByteArray type = ObjectTypeName(p.Type).toLatin1();
        rows += Row(p.Id, p.Parent, type.constData(), QStringLiteral("<%1>\n%2</%1>").arg(ObjectTypeClassName(p.Type), ids));
    }
    Open(rows);
    QSet<int> withHandlers;
    int boundChecked = 0;
    for (const TPlaced &p : placed) {
        QObject *object = Frame->LiveObject(p.Id);
        SCOPED_TRACE(ObjectTypeName(p.Type).toStdString());
        auto *handlers = dynamic_cast<ITaskHandlers *>(object);
        if (handlers) {
            withHandlers << p.Type;
            const QStringList unset = handlers->UnsetHandlers();
            EXPECT_TRUE(unset.isEmpty()) << "not set: " << unset.join(u',').toStdString();
        }
        for (const QString &name : boundOfRow.value(p.Id)) {
            ASSERT_NE(handlers, nullptr) << "publishes " << name.toStdString() << " but declares nothing it reads";
            const QList<ITaskHandlers::TBound> bound = handlers->BoundProperties();
            const auto it = std::find_if(bound.cbegin(), bound.cend(),
                                         [&](const ITaskHandlers::TBound &b) { return name == QLatin1String(b.Property); });
            ASSERT_NE(it, bound.cend()) << name.toStdString() << " is not declared";
            EXPECT_TRUE(it->Held) << "has nothing of what its " << name.toStdString() << " names";
            ++boundChecked;
        }
    }
    // every class that reads handlers was built and checked above
    for (int type : ObjectTypeCodes()) {
        if (!ObjectTypeInfo(type)->ClassBuilt || type == obtRoot || type == obtForm || type == obtModule)
            continue;
        if (dynamic_cast<ITaskHandlers *>(CreateTaskObject(type, owner))) {
            EXPECT_TRUE(withHandlers.contains(type)) << ObjectTypeName(type).toStdString() << " was not built in the task";
        }
    }
    Free(owner);
    EXPECT_GE(withHandlers.size(), 30);
    EXPECT_GE(boundChecked, 19);
}
