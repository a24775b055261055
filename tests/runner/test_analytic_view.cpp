// The analytic view in a running task on SQLite and PostgreSQL: the frame binds it to its data set and
// prepares it, refreshes the data set by running the view ("Open", an applied filter), opens the data set
// with the rows behind the selected result, reports a data set that was not made, and the view opens and
// deletes sub-analytics with the grouping chooser of the program.
#include "TaskDbEnv.h"

#include "analytics/AnalyticDataSet.h"
#include "analytics/AnalyticFrame.h"
#include "analytics/AnalyticModel.h"
#include "analytics/SelectDialogs.h"
#include "analytics/TaskAnalytic.h"
#include "components/SplitPanels.h"
#include "controls/TaskGrid.h"
#include "components/TreeViews.h"
#include "platform/db/MemoryData.h"
#include "platform/ui/ActnList.h"
#include "taskmodel/TaskMemory.h"
#include "foundation/Serializer.h"
#include "tests/common/ModalAnswers.h"
#include "runner/OpenCascade.h"

using namespace kv;
using namespace kvtest;

namespace {

// One analytic of a view: a grouping with count(*) as its default figure. The fields argument is a
// run of GroupingField texts, and a nonzero subAnalytic is the ID of the analytic that may be
// opened below this one.
QString Grouping(int id, const char *caption, const char *fields, int subAnalytic = 0)
{
    // Stays empty for 0, and then the item has no SubAnalytic element at all.
    QString sub;
    if (subAnalytic)
        sub = QStringLiteral("\t\t\t\t<SubAnalytic>\n\t\t\t\t\t<SubItems>\n\t\t\t\t\t\t<TSubAnalyticItem>\n"
                             "\t\t\t\t\t\t\t<AnalyticID>%1</AnalyticID>\n\t\t\t\t\t\t</TSubAnalyticItem>\n"
                             "\t\t\t\t\t</SubItems>\n\t\t\t\t</SubAnalytic>\n")
                  .arg(subAnalytic);
    // The ID is filled in first and the three texts together in a second call, so nothing inside
    // the nested XML is taken for a place.
    return QStringLiteral("\t\t<TAnalyticItem>\n\t\t\t<ID>%1</ID>\n\t\t\t<FK_ID>0</FK_ID>\n\t\t\t<Caption>%2</Caption>\n"
                          "\t\t\t<Type>atGrouping</Type>\n\t\t\t<Analytic>\n\t\t\t\t<Fields>\n"
                          "\t\t\t\t\t<TAnalyticField>\n\t\t\t\t\t\t<SQLText>count(*)</SQLText>\n"
                          "\t\t\t\t\t\t<Caption>Количество</Caption>\n\t\t\t\t\t\t<Default>true</Default>\n"
                          "\t\t\t\t\t</TAnalyticField>\n\t\t\t\t</Fields>\n%3\t\t\t\t<GroupingItems>\n%4"
                          "\t\t\t\t</GroupingItems>\n\t\t\t</Analytic>\n\t\t</TAnalyticItem>\n")
        .arg(id)
        .arg(QString::fromUtf8(caption), sub, QString::fromUtf8(fields));
}

// One field to group by: the caption is the text the chooser lists, the name is the column in the
// data set's query.
QString GroupingField(int id, const char *caption, const char *name, const char *type)
{
    return QStringLiteral("\t\t\t\t\t<TGroupingItem>\n\t\t\t\t\t\t<ID>%1</ID>\n\t\t\t\t\t\t<FK_ID>0</FK_ID>\n"
                          "\t\t\t\t\t\t<Caption>%2</Caption>\n\t\t\t\t\t\t<FieldName>%3</FieldName>\n"
                          "\t\t\t\t\t\t<FieldType>%4</FieldType>\n\t\t\t\t\t</TGroupingItem>\n")
        .arg(id)
        .arg(QString::fromUtf8(caption), QLatin1String(name), QLatin1String(type));
}

// The view's own XML. With empty items it is bound to its data set but has no analytic to run.
QString Analytic(int dataSetId, const QString &items)
{
    return QStringLiteral("<TTaskAnalytic>\n\t<Align>alTop</Align>\n\t<Height>300</Height>\n\t<DataSetID>%1</DataSetID>\n"
                          "\t<AnalyticItems>\n%2\t</AnalyticItems>\n\t<FieldLocate>ID</FieldLocate>\n</TTaskAnalytic>")
        .arg(dataSetId)
        .arg(items);
}

class AnalyticViewDb : public TaskFrameDb {
protected:
    // Opens the task the tests share. Views 5 and 6 both name data set 3, data set 7 is named by
    // no view, and view 11 stands under the root but names data set 9, which belongs to form 10.
    void OpenOrders()
    {
        const QString kind = GroupingField(1, "Вид", "KIND", "cftInteger");
        // The last argument lets analytic 2 be opened below analytic 1.
        const QString byKind = Grouping(1, "По видам", kind.toUtf8().constData(), 2);
        const QString fields = kind + GroupingField(2, "Наименование", "NAME", "cftString") +
                               GroupingField(3, "Номер", "ID", "cftInteger");
        const QString byName = Grouping(2, "По наименованиям", fields.toUtf8().constData());
        // Memory 2 feeds the parameter K. While it is null, coalesce gives 2 and all three goods
        // pass; with K = 1 only row 1 is left, the one good of kind 1.
        Open(RootRow + Row(2, 1, "obtMemory", Memory("mmtInteger")) +
             Row(3, 1, "obtDataSet",
                 DataSet(QStringLiteral("select id, kind, name from bind_goods where kind %lt;= coalesce(:K, 2) order by id"),
                         Bind("TTaskDataSetBind", 2, QString(), QStringLiteral("K"),
                              QStringLiteral("\t\t\t<Type>cftInteger</Type>\n")))) +
             Row(4, 1, "obtDBGrid", QStringLiteral("<TTaskDBGrid>\n\t<Align>alClient</Align>\n\t<DataSetID>3</DataSetID>\n</TTaskDBGrid>")) +
             Row(5, 1, "obtAnalytic", Analytic(3, byKind + byName), QStringLiteral("Аналитика")) +
             Row(6, 1, "obtAnalytic", Analytic(3, QString()), QStringLiteral("Вторая аналитика")) +
             Row(7, 1, "obtDataSet", DataSet(QStringLiteral("select id from bind_goods"))) +
             Row(10, 0, "obtForm", QStringLiteral("<TTaskForm>\n</TTaskForm>"), QStringLiteral("Форма")) +
             Row(9, 10, "obtDataSet", DataSet(QStringLiteral("select id from bind_goods")), QStringLiteral("Данные формы")) +
             Row(11, 1, "obtAnalytic", Analytic(9, byKind), QStringLiteral("Аналитика формы")));
    }
    // The result rows of a frame: group text and count.
    static QStringList Results(TTaskAnalyticFrame *frame)
    {
        // Gives texts such as "2=2", kind 2 with two rows. The walk moves the cursor of the
        // result, and that cursor is the selection the data set is filtered by, so tests call
        // MoveToGroup before they check the rows of a chosen group.
        QStringList out;
        TDataSet *ds = frame->MemoryDSet;
        if (!ds || !ds->Active())
            return out;
        for (ds->First(); !ds->Eof(); ds->Next())
            out << ds->FieldByName(QStringLiteral("FIELD_GROUP"))->AsString() + u'=' +
                       QString::number(ds->FieldByName(QStringLiteral("FIELD_1"))->AsInteger());
        return out;
    }
    // Stops on the first record of the group, which makes it the selected result. On false the
    // cursor has run to the end.
    static bool MoveToGroup(TTaskAnalyticFrame *frame, const QString &group)
    {
        TDataSet *ds = frame->MemoryDSet;
        for (ds->First(); !ds->Eof(); ds->Next())
            if (ds->FieldByName(QStringLiteral("FIELD_GROUP"))->AsString() == group)
                return true;
        return false;
    }
    // One dot for each level before the caption, so a sub-analytic directly under a top entry
    // reads ".По наименованиям".
    QStringList Tree(TTaskAnalytic *view) const
    {
        QStringList out;
        for (TTreeNode *n = view->TreeView()->GetFirstNode(); n; n = n->GetNext())
            out << QString(n->Level(), u'.') + n->Text();
        return out;
    }
};

TEST_P(AnalyticViewDb, TheViewRunsInsteadOfOpeningItsDataSetAndFiltersItByTheSelectedResult)
{
    // Must exist before the task opens: view 11 reports its missing data set in a modal dialog,
    // whose loop would otherwise wait for a user.
    DialogAnswerer answers;
    OpenOrders();
    auto *view = Live<TTaskAnalytic>(5);
    auto *ds = Live<TTaskDataSet>(3);
    ASSERT_TRUE(view && ds);
    // Both views 5 and 6 would fit here. Data set 7 has no view, so the next lookup gives null.
    EXPECT_EQ(Frame->Runtime()->Cascade().FindAnalytic(ds), view) << "the first view in ID order";
    EXPECT_EQ(Frame->Runtime()->Cascade().FindAnalytic(Live<TTaskDataSet>(7)), nullptr);
    EXPECT_EQ(view->BoundDataSet(), ds);
    // Analytic 1 names analytic 2 as its sub-analytic, yet nothing stands below it until one is
    // opened.
    EXPECT_EQ(Tree(view), QStringList({QStringLiteral("По видам"), QStringLiteral("По наименованиям")}));
    TTaskAnalyticFrame *frame = view->CurrentFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(Results(frame).isEmpty()) << "prepared, not run";

    Command(3, "Open"); // the data set's own open runs the view, which opens it with the selected rows
    // K is still null, so all goods are counted: one of kind 1 and two of kind 2.
    EXPECT_EQ(Results(frame), QStringList({QStringLiteral("1=1"), QStringLiteral("2=2")}));
    ASSERT_TRUE(MoveToGroup(frame, QStringLiteral("1")));
    // Moving the cursor of the result is enough; no further command is sent before the data set
    // shows the new rows.
    EXPECT_EQ(Ids(ds), QList<int>({1})) << view->GetSelectionSQL().toStdString();
    ASSERT_TRUE(MoveToGroup(frame, QStringLiteral("2")));
    EXPECT_EQ(Ids(ds), QList<int>({2, 3}));
    EXPECT_TRUE(view->GetSelectionSQL().contains(QStringLiteral("bind_goods")));

    // an applied filter the data set binds runs the view again
    Live<TTaskMemory>(2)->SetValue(1);
    // Applied by hand, with K = 1. One group remains, so it is still the current one after Results
    // has walked the list, and the data set holds row 1.
    Frame->Runtime()->Cascade().OnFilterApply(Live<TTaskMemory>(2));
    EXPECT_EQ(Results(frame), QStringList({QStringLiteral("1=1")}));
    EXPECT_EQ(Ids(ds), QList<int>({1}));

    // the command word is "Execute", as written
    Live<TTaskMemory>(2)->SetValue(QVariant());
    // K is empty again, but the lower-case word runs nothing and the old result stays. It also
    // shows that setting the memory does not run the view by itself.
    Command(5, "execute");
    EXPECT_EQ(Results(frame), QStringList({QStringLiteral("1=1")}));
    // Now the query is run with the null K, which counts as 2, and both groups are back.
    Command(5, "Execute");
    EXPECT_EQ(Results(frame), QStringList({QStringLiteral("1=1"), QStringLiteral("2=2")}));
    // the only message is the one of the view whose data set stands on a form not made
    for (const QString &text : answers.Texts)
        EXPECT_TRUE(text.contains(QStringLiteral("который не создан"))) << text.toStdString();
}

TEST_P(AnalyticViewDb, AViewOfADataSetNotMadeIsReportedAndRunsNothing)
{
    DialogAnswerer answers;
    OpenOrders();
    auto *view = Live<TTaskAnalytic>(11);
    ASSERT_NE(view, nullptr);
    // The view itself is made, as it stands under the root; only its data set is missing, because
    // form 10 has not been opened.
    EXPECT_EQ(view->BoundDataSet(), nullptr);
    EXPECT_NE(view->Placeholder(), nullptr) << "never prepared";
    // Counts the matching log entries afresh on each call, so the same check serves before and
    // after the second binding.
    const auto notMade = [&] { return LogTexts().filter(QStringLiteral("который не создан")).size(); };
    EXPECT_EQ(notMade(), 1) << LogTexts().join(u'|').toStdString();
    // A repeated binding is reported again, not just the first one: the count goes from 1 to 2.
    Frame->Runtime()->Cascade().BindAnalyticDataSet(view);
    EXPECT_EQ(notMade(), 2);
    // Running the unbound view logs a different message. The list's contains compares whole
    // entries, so the space at the end of the expected text matters.
    Command(11, "Execute");
    EXPECT_TRUE(LogTexts().contains(QStringLiteral("У датасета [ID = 9] отсутствует SQL запрос ")))
        << LogTexts().join(u'|').toStdString();
}

TEST_P(AnalyticViewDb, SubAnalyticsOpenBelowTheSelectedNodeAndGoWithTheDeleteCommands)
{
    DialogAnswerer answers;
    OpenOrders();
    auto *view = Live<TTaskAnalytic>(5);
    auto *ds = Live<TTaskDataSet>(3);
    // Kept for the whole test: this frame is hidden while a sub-analytic is shown, and the same
    // object has to come back later.
    TTaskAnalyticFrame *byKind = view->CurrentFrame();
    ASSERT_TRUE(view && ds && byKind);
    Command(5, "Execute");
    // The sub-analytics opened from here work on the rows of kind 2 only, that is rows 2 and 3.
    ASSERT_TRUE(MoveToGroup(byKind, QStringLiteral("2")));

    // the chooser offers the fields the result does not use yet; closed without a choice nothing is added
    QString choice;
    QStringList offered;
    // The lambda holds choice and offered by reference, so the test steers the next chooser by
    // assigning choice before it opens.
    TShownWatcher<QWidget> chooser([&](QWidget *w) {
        auto *dialog = dynamic_cast<TSelectGroupingDialog *>(TControl::FromWidget(w));
        // Other windows are shown too; those that are not the chooser are left alone.
        if (!dialog)
            return;
        // Each opening lists its fields anew, so offered describes the latest chooser only.
        offered.clear();
        TTreeNode *pick = nullptr;
        for (TTreeNode *n = dialog->GroupTreeView->GetFirstNode(); n; n = n->GetNext()) {
            offered << n->Text();
            if (n->Text() == choice)
                pick = n;
        }
        if (pick)
            dialog->GroupTreeView->SetSelected(pick);
        // When no offered text equals choice, pick is still null and the dialog is closed as
        // cancelled.
        dialog->SetModalResult(pick ? mrOk : mrCancel);
    });
    view->OpenSubAnalytic(byKind, 2);
    // Analytic 2 has three fields, and "Вид" is already used by the result above it, which leaves
    // two.
    EXPECT_EQ(offered, QStringList({QStringLiteral("Наименование"), QStringLiteral("Номер")}));
    EXPECT_EQ(Tree(view), QStringList({QStringLiteral("По видам"), QStringLiteral("По наименованиям")}));
    // Enabled is read after Update, which brings the action in line with the tree. Only the two
    // fixed entries are there, so there is nothing to delete.
    view->AllDeleteAction()->Update();
    EXPECT_FALSE(view->AllDeleteAction()->Enabled());

    choice = QStringLiteral("Наименование");
    view->OpenSubAnalytic(byKind, 2);
    // The opened entry is added below "По видам", while the fixed one of the same name stays at
    // the top level.
    EXPECT_EQ(Tree(view), QStringList({QStringLiteral("По видам"), QStringLiteral(".По наименованиям"),
                                       QStringLiteral("По наименованиям")}));
    ASSERT_NE(view->CurrentEntry(), nullptr);
    // The fixed entries hold IDs 1 and 2, so the first opened one gets 3, with entry 1 as its
    // parent.
    EXPECT_EQ(view->CurrentEntry()->ID, 3);
    EXPECT_EQ(view->CurrentEntry()->ParentID, 1);
    EXPECT_FALSE(view->CurrentEntry()->Fixed);
    TTaskAnalyticFrame *byName = view->CurrentFrame();
    ASSERT_NE(byName, byKind);
    // The old frame is hidden, not freed, which keeps the byKind pointer usable.
    EXPECT_FALSE(byKind->Visible());
    EXPECT_EQ(Results(byName), QStringList({QStringLiteral("гайка=1"), QStringLiteral("шайба=1")}))
        << "run at once over the rows of kind 2";
    ASSERT_TRUE(MoveToGroup(byName, QStringLiteral("гайка")));
    // Both levels count in the selection: kind 2 from the frame above and the name "гайка" from
    // this one leave row 2.
    EXPECT_EQ(Ids(ds), QList<int>({2}));
    view->AllDeleteAction()->Update();
    EXPECT_TRUE(view->AllDeleteAction()->Enabled());

    // one more below it (the only free field: no chooser), then the branch goes and its parent is selected
    offered.clear();
    ASSERT_TRUE(MoveToGroup(byName, QStringLiteral("шайба")));
    view->OpenSubAnalytic(byName, 2);
    // The list was emptied just before, and a shown chooser would have filled it again.
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_EQ(view->CurrentEntry()->ID, 4);
    EXPECT_EQ(view->CurrentEntry()->ParentID, 3);
    // Kind and name are used up, so the grouping is by ID: the one row behind "шайба" is row 3,
    // counted once.
    EXPECT_EQ(Results(view->CurrentFrame()), QStringList({QStringLiteral("3=1")}));
    // Entry 3 is the parent of 4, so deleting it has to take both away and select entry 1, the
    // parent of 3.
    view->SelectEntryID(3);
    view->DeleteCurrent();
    EXPECT_EQ(Tree(view), QStringList({QStringLiteral("По видам"), QStringLiteral("По наименованиям")}));
    EXPECT_EQ(view->CurrentEntry()->ID, 1);
    EXPECT_EQ(view->CurrentFrame(), byKind);
    EXPECT_TRUE(byKind->Visible());

    // on a fixed analytic the command takes only what was opened below it
    view->OpenSubAnalytic(byKind, 2);
    // The two fixed entries and the new one. The variable choice still names the same field, so
    // the chooser was answered as before.
    EXPECT_EQ(Tree(view).size(), 3);
    view->SelectEntryID(1);
    // Entry 1 is fixed, and the action is enabled only because something stands below it; once
    // that is deleted, it turns off again.
    view->DeleteAction()->Update();
    EXPECT_TRUE(view->DeleteAction()->Enabled());
    view->DeleteCurrent();
    EXPECT_EQ(Tree(view), QStringList({QStringLiteral("По видам"), QStringLiteral("По наименованиям")}));
    view->DeleteAction()->Update();
    EXPECT_FALSE(view->DeleteAction()->Enabled());

    // "Удалить все" keeps the selected fixed entry
    view->OpenSubAnalytic(byKind, 2);
    // The opened entry hangs under entry 1, not under the selected one, so DeleteAll has to reach
    // beyond the selection.
    view->SelectEntryID(2);
    view->DeleteAll();
    EXPECT_EQ(Tree(view), QStringList({QStringLiteral("По видам"), QStringLiteral("По наименованиям")}));
    EXPECT_EQ(view->CurrentEntry()->ID, 2);
}

TEST_P(AnalyticViewDb, DefaultsOfTheViewGoIntoItsRowAndComeBack)
{
    DialogAnswerer answers;
    // Set before the task is opened. The view is aligned to the top and takes the full width,
    // which gives the 1000 the proportions below are worked out from.
    Frame->SetBounds(0, 0, 1000, 700);
    OpenOrders();
    auto *view = Live<TTaskAnalytic>(5);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->Width(), 1000);
    view->TreePanel()->SetWidth(250);
    view->SaveDefaultOptions(false); // as the frame's save of defaults does: the row only, no write-back
    // Read from the task's object row, not from the view, to see what was really stored.
    const QString xml = Frame->Task()->Objects()->FindByID(5)->XML();
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<TTaskAnalytic>"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<DataSetID>3</DataSetID>")));
    EXPECT_EQ(xml.count(QStringLiteral("<TAnalyticItem>")), 2) << "the items stay in the row";
    // A fresh view loaded from the stored text shows what a later opening would get: the tree
    // panel's width is kept as a share, 250 / 1000 = 0.25, not in pixels.
    auto *copy = Create<TTaskAnalytic>(nullptr);
    ObjectFromText(copy, xml);
    EXPECT_FLOAT_EQ(copy->DefaultOptions()->TreePanelWidth, 0.25f);
    EXPECT_EQ(copy->AnalyticItems()->Count(), 2);
    Free(copy);

    // the frame's "restore the defaults" of the window puts the proportions back
    view->TreePanel()->SetWidth(120);
    Frame->BuildFramePopup(Frame->FramePopup());
    Frame->RestoreDefaults();
    // 0.25 of the unchanged width of 1000 gives 250 again, in place of the 120 set above.
    EXPECT_EQ(view->TreePanel()->Width(), 250);
}

} // namespace

// A view bound to the data set of a grid, with no analytic to show (none placed yet, or none enabled), leaves
// the data set to open as any other: the running grid shows its rows and columns. With an analytic it runs.
TEST_P(AnalyticViewDb, AGridBesideAViewWithoutAnalyticsShowsItsRows)
{
    const QString kind = GroupingField(1, "Вид", "KIND", "cftInteger");
    QString disabled = Grouping(1, "По видам", kind.toUtf8().constData());
    // The searched text must match the tabs and line end written by Grouping exactly. Without a
    // match replace changes nothing, and the second case would run an enabled analytic.
    disabled.replace(QStringLiteral("\t\t\t<Analytic>\n"), QStringLiteral("\t\t\t<Analytic>\n\t\t\t\t<Enabled>false</Enabled>\n"));
    const struct {
        const char *name;
        QString items;
        // The IDs expected in the data set. In the last case the first result is kind 1, and only
        // row 1 stands behind it.
        QList<int> shown;
    } cases[] = {
        {"no analytic", QString(), {1, 2, 3}},
        {"none enabled", disabled, {1, 2, 3}},
        {"one to run: the rows of its first result", Grouping(1, "По видам", kind.toUtf8().constData()), {1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DialogAnswerer answers;
        // Each case starts with a new frame, kept in the fixture's field so that TearDown frees
        // the last one.
        Free(Frame);
        Frame = Create<TTaskMainFrame>(nullptr, TaskHost.get());
        // RootRow is not used here, because this root carries an etOpen event that sends "Open" to
        // data set 3. The data set is thus opened by the task itself and not by a command from the
        // test.
        Open(Row(1, 0, "obtRoot",
                 QStringLiteral("<TTaskRoot>\n\t<Events>\n\t\t<TTaskEvent>\n\t\t\t<Type>etOpen</Type>\n\t\t\t<ObjectID>3</ObjectID>\n"
                                "\t\t\t<Function>Open</Function>\n\t\t</TTaskEvent>\n\t</Events>\n</TTaskRoot>"),
                 QStringLiteral("Проба")) +
             Row(3, 1, "obtDataSet", DataSet(QStringLiteral("select id, kind, name from bind_goods order by id"))) +
             Row(4, 1, "obtDBGrid", QStringLiteral("<TTaskDBGrid>\n\t<Align>alClient</Align>\n\t<DataSetID>3</DataSetID>\n</TTaskDBGrid>")) +
             Row(5, 1, "obtAnalytic", Analytic(3, c.items), QStringLiteral("Аналитика")));
        auto *ds = Live<TTaskDataSet>(3);
        auto *grid = Live<TTaskDBGrid>(4);
        ASSERT_TRUE(ds && grid && Live<TTaskAnalytic>(5));
        Frame->resize(700, 500);
        Frame->show();
        QApplication::processEvents();
        EXPECT_TRUE(ds->Active());
        EXPECT_EQ(Ids(ds), c.shown);
        // The grid is checked against the same list as the data set, so it must follow the rows
        // the view has left in it.
        EXPECT_EQ(grid->model()->rowCount(), c.shown.size());
        EXPECT_GE(grid->model()->columnCount(), 3) << "the data set's columns";
        EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join(u'|').toStdString();
        Frame->hide();
    }
}

// TEST_P bodies run only once they are instantiated with parameters; this line does it for the
// database engines.
KV_DB_TEST_ENGINES(AnalyticViewDb);
