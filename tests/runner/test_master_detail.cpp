// A data set placed under another one on real SQLite and PostgreSQL: opened with its master by nothing but the
// master's own open, its variables taken from the master's current record, following the master's moves.
#include "TaskDbEnv.h"

#include "controls/TaskGrid.h"
#include "platform/db/DataSetModel.h"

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

KV_DB_TEST_ENGINES(MasterDetailDb);
