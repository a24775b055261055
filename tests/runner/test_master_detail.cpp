// A data set placed under another one on real SQLite and PostgreSQL: opened with its master by nothing but the
// master's own open, its variables taken from the master's current record, following the master's moves.
#include "TaskDbEnv.h"

#include "controls/TaskFiltersSingle.h"
#include "controls/TaskGrid.h"
#include "platform/db/DataSetModel.h"

#include <QTest>

using namespace kv;
using namespace kvtest;

namespace {

QString RootOpening(int id)
{
    return Row(1, 0, "obtRoot",
               QStringLiteral("<TTaskRoot>\n\t<Events>\n\t\t<TTaskEvent>\n\t\t\t<Type>etOpen</Type>\n\t\t\t<ObjectID>%1</ObjectID>\n"
                              "\t\t\t<Function>Open</Function>\n\t\t</TTaskEvent>\n\t</Events>\n</TTaskRoot>")
                   .arg(id),
               QStringLiteral("Проба"));
}

QString Detail(const QString &binds)
{
    return QStringLiteral("<TTaskDataSet>\n\t<SQLText>select id, name from bind_goods where kind = :K order by id</SQLText>\n"
                          "\t<Binds>\n%1\t</Binds>\n\t<MasterFields>KIND</MasterFields>\n\t<DetailFields>K</DetailFields>\n"
                          "</TTaskDataSet>")
        .arg(binds);
}

} // namespace

class MasterDetailDb : public TaskFrameDb {};

// Whether the detail's variable has a bind of its own (without an object) or is only named in its SQL, the
// master's open opens it too, at the master's first record, and it follows the master's moves.
TEST_P(MasterDetailDb, TheDetailOpensWithItsMasterAndFollowsItsRecord)
{
    const QString noBind;
    const QString bindWithoutObject = Bind("TTaskDataSetBind", 0, QString(), QStringLiteral("K"),
                                           QStringLiteral("\t\t\t<Type>cftInteger</Type>\n"));
    for (const QString &binds : {noBind, bindWithoutObject}) {
        SCOPED_TRACE(binds.isEmpty() ? "variable only in the SQL" : "bind without an object");
        kvtest::DialogAnswerer answers;
        const QString grid = QStringLiteral("<TTaskDBGrid>\n\t<Align>alClient</Align>\n\t<DataSetID>3</DataSetID>\n</TTaskDBGrid>");
        Open(RootOpening(2) +
             Row(2, 1, "obtDataSet", DataSet(QStringLiteral("select distinct kind from bind_goods order by kind"))) +
             Row(3, 2, "obtDataSet", Detail(binds)) + Row(4, 1, "obtDBGrid", grid));
        auto *master = Live<TTaskDataSet>(2);
        auto *detail = Live<TTaskDataSet>(3);
        auto *shown = Live<TTaskDBGrid>(4);
        ASSERT_TRUE(master && detail && shown);
        ASSERT_TRUE(master->Active());
        ASSERT_TRUE(detail->Active()) << "no event of the task opens the detail: its master's open does";
        EXPECT_EQ(Ids(detail), QList<int>({1}));
        // the grid shows the detail's columns with their titles
        EXPECT_EQ(shown->Model()->columnCount(), 2);
        EXPECT_EQ(shown->Model()->rowCount(), 1);
        master->First();
        master->Next();
        EXPECT_EQ(Ids(detail), QList<int>({2, 3}));
        // closed with its master and opened again with it, at the master's record
        master->Close();
        EXPECT_FALSE(detail->Active());
        Command(2, "Open");
        EXPECT_TRUE(detail->Active());
        EXPECT_EQ(Ids(detail), QList<int>({1}));
        EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join(u'|').toStdString();
        EXPECT_TRUE(LogTexts().isEmpty()) << LogTexts().join(u'|').toStdString();
    }
}

// A detail whose query fails is told once with its own ID; its master stays open.
TEST_P(MasterDetailDb, AFailingDetailIsToldAndItsMasterStaysOpen)
{
    kvtest::DialogAnswerer answers;
    const QString broken = QStringLiteral("<TTaskDataSet>\n\t<SQLText>select id from no_such_goods where kind = :K</SQLText>\n"
                                          "\t<MasterFields>KIND</MasterFields>\n\t<DetailFields>K</DetailFields>\n</TTaskDataSet>");
    Open(RootOpening(2) + Row(2, 1, "obtDataSet", DataSet(QStringLiteral("select distinct kind from bind_goods order by kind"))) +
         Row(3, 2, "obtDataSet", broken));
    auto *master = Live<TTaskDataSet>(2);
    auto *detail = Live<TTaskDataSet>(3);
    ASSERT_TRUE(master && detail);
    EXPECT_TRUE(master->Active());
    EXPECT_FALSE(detail->Active());
    ASSERT_EQ(LogTexts().size(), 1) << LogTexts().join(u'|').toStdString();
    EXPECT_TRUE(LogTexts().first().startsWith(QStringLiteral("Попытка открыть датасет [ID = 3]"))) << LogTexts().first().toStdString();
}

// A date filter bound into a detail: the date typed, stepped by the arrow keys or entered is what the detail reads
// when the user clicks another master row, and what the statement it ran names.
TEST_P(MasterDetailDb, TheDetailReadsTheDateTheFilterShows)
{
    kvtest::DialogAnswerer answers;
    kvtest::Exec(*Admin, QStringLiteral("create table md_deliveries (id integer primary key, kind integer, day date)"));
    const char *day = IsPg() ? "date '%1'" : "'%1'";
    const struct {
        int id, kind;
        const char *day;
    } rows[] = {{1, 1, "2025-03-10"}, {2, 1, "2025-03-11"}, {3, 2, "2025-03-10"}, {4, 2, "2025-03-11"},
                {5, 2, "2025-03-12"}, {6, 1, "2025-03-12"}, {7, 2, "2025-03-13"}};
    for (const auto &r : rows)
        kvtest::Exec(*Admin, QStringLiteral("insert into md_deliveries values (%1, %2, %3)")
                                 .arg(r.id)
                                 .arg(r.kind)
                                 .arg(QString::fromLatin1(day).arg(QLatin1String(r.day))));
    Admin->Commit();
    const QString detail =
        QStringLiteral("<TTaskDataSet>\n\t<SQLText>select id from md_deliveries where kind = :K and day = :D order by id</SQLText>\n"
                       "\t<Binds>\n%1\t</Binds>\n\t<MasterFields>KIND</MasterFields>\n\t<DetailFields>K</DetailFields>\n"
                       "</TTaskDataSet>")
            .arg(Bind("TTaskDataSetBind", 5, QString(), QStringLiteral("D"), QStringLiteral("\t\t\t<Type>cftDate</Type>\n")));
    const QString filter = QStringLiteral("<TTaskFilterDateTime>\n\t<Left>10</Left>\n\t<Top>5</Top>\n\t<Width>120</Width>\n"
                                          "\t<VisibleCheckBox>false</VisibleCheckBox>\n\t<DefaultSQLText>\n"
                                          "\t\t<SQLText>select '10.03.2025'</SQLText>\n\t</DefaultSQLText>\n</TTaskFilterDateTime>");
    const auto grid = [](const char *align, int dataSet) {
        return QStringLiteral("<TTaskDBGrid>\n\t<Align>%1</Align>\n\t<Height>150</Height>\n\t<DataSetID>%2</DataSetID>\n</TTaskDBGrid>")
            .arg(QLatin1String(align))
            .arg(dataSet);
    };
    Open(RootOpening(2) + Row(2, 1, "obtDataSet", DataSet(QStringLiteral("select distinct kind from bind_goods order by kind"))) +
         Row(3, 2, "obtDataSet", detail) + Row(4, 1, "obtDBGrid", grid("alBottom", 2)) + Row(5, 1, "obtFilterDateTime", filter) +
         Row(6, 1, "obtDBGrid", grid("alBottom", 3)));
    auto *master = Live<TTaskDataSet>(2);
    auto *shown = Live<TTaskDataSet>(3);
    auto *masterGrid = Live<TTaskDBGrid>(4);
    auto *date = Live<TTaskFilterDateTime>(5);
    ASSERT_TRUE(master && shown && masterGrid && date) << LogTexts().join(u'|').toStdString();
    Frame->resize(600, 420);
    Frame->show();
    Frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frame->window()));
    ASSERT_TRUE(shown->Active());
    EXPECT_EQ(Ids(shown), QList<int>({1})) << "kind 1 on the 10th";
    // a click on the master's row of that kind (0 or 1), in the grid's rows
    const auto clickKind = [&](int row) {
        QAbstractItemModel *model = masterGrid->model();
        const QModelIndex cell = model->index(row, model->columnCount() - 1);
        const QRect r = masterGrid->visualRect(cell);
        ASSERT_TRUE(r.isValid());
        QTest::mouseClick(masterGrid->viewport(), Qt::LeftButton, {}, r.center());
        QApplication::processEvents();
    };
    const auto ranWith = [&](const char *text) {
        return shown->GetSQLWithValues(QString()).contains(QLatin1String(text));
    };

    // typed into the day: no notification, but the next read takes it
    date->setFocus(Qt::TabFocusReason);
    date->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClicks(date, QStringLiteral("11"));
    EXPECT_EQ(Ids(shown), QList<int>({1})) << "typing alone reads nothing";
    ASSERT_NO_FATAL_FAILURE(clickKind(1));
    EXPECT_EQ(master->FieldByName(QStringLiteral("KIND"))->AsInteger(), 2);
    EXPECT_EQ(Ids(shown), QList<int>({4})) << "kind 2 on the 11th";
    EXPECT_TRUE(ranWith("11.03.2025")) << shown->GetSQLWithValues(QString()).toStdString();

    // stepped by the arrow key
    date->setFocus(Qt::TabFocusReason);
    date->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClick(date, Qt::Key_Up);
    ASSERT_NO_FATAL_FAILURE(clickKind(0));
    EXPECT_EQ(Ids(shown), QList<int>({6})) << "kind 1 on the 12th";
    EXPECT_TRUE(ranWith("12.03.2025")) << shown->GetSQLWithValues(QString()).toStdString();
    ASSERT_NO_FATAL_FAILURE(clickKind(1));
    EXPECT_EQ(Ids(shown), QList<int>({5})) << "kind 2 on the 12th";

    // Enter takes the date at once
    date->setFocus(Qt::TabFocusReason);
    date->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClicks(date, QStringLiteral("13"));
    QTest::keyClick(date, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(Ids(shown), QList<int>({7})) << "kind 2 on the 13th";
    EXPECT_TRUE(ranWith("13.03.2025")) << shown->GetSQLWithValues(QString()).toStdString();
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join(u'|').toStdString();
    EXPECT_TRUE(LogTexts().isEmpty()) << LogTexts().join(u'|').toStdString();
    Frame->hide();
    Free(Frame);
    Frame = nullptr;
    kvtest::Exec(*Admin, QStringLiteral("drop table md_deliveries"));
    Admin->Commit();
}

KV_DB_TEST_ENGINES(MasterDetailDb);
