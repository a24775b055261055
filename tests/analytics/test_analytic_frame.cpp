// The analytic frame as the view builds it: the tool bar per kind, the result columns with their
// numbering gaps, the rules for the charted fields, the grouping field, the right to save defaults,
// the step count, the chart tool bar and the sub-analytic menu; and the user's display options.
#include "analytics/SelectDialogs.h"
#include "components/TreeViews.h"
#include "controls/DataEdits.h"
#include "foundation/Serializer.h"
#include "tests/analytics/test_analytic_frame_env.h"
#include "tests/common/ModalAnswers.h"

#include <QApplication>
#include <QKeyEvent>

using namespace kv;

namespace {

// The tests of this fixture are parameterised and run once for each database engine listed by the
// macro at the end of the file. The helpers they share, such as Build, AddItem and NewParam, and
// the counter executed come from the fixture's environment header.
class AnalyticFrameBuild : public kvtest::AnalyticFrameTest {};

// The tool bar's row as text: actions by name, "|" a separator, ":" a divider, "S"/"s" a live or
// fixed splitter, labels by caption, editors by name.
QString BarRow(TToolBar *bar)
{
    QStringList out;
    // Separators and dividers are tool buttons too, so the style is looked at before the action. A
    // button without an action is written by its hint, which is how the drop-down buttons of the
    // chart bar appear in the expected rows.
    for (TControl *c : bar->RowOrder()) {
        if (auto *b = dynamic_cast<TToolButton *>(c)) {
            if (b->Style() == tbsSeparator)
                out << QStringLiteral("|");
            else if (b->Style() == tbsDivider)
                out << QStringLiteral(":");
            else if (b->Action())
                out << b->Action()->Name();
            else
                out << b->Hint();
        } else if (auto *s = dynamic_cast<TSplitter *>(c)) {
            out << (s->Enabled() ? QStringLiteral("S") : QStringLiteral("s"));
        } else if (auto *l = dynamic_cast<TLabel *>(c)) {
            out << l->Caption();
        } else {
            // Whatever is no button, splitter or label is taken for an editor, so DateOne or
            // StepTypeEdit appears under its component name.
            out << c->Name();
        }
    }
    return out.join(QLatin1Char(','));
}

TEST_P(AnalyticFrameBuild, ToolBarFollowsKindAndDateRanges)
{
    // The blanks around the label texts belong to the captions and are compared as well. In the
    // step part the last splitter is a small s, because the one behind the step count cannot be
    // dragged.
    const QString dates = QStringLiteral("DateFieldEdit,:,S, с: ,DateOne,:,S, по: ,DateTwo,:,S");
    const QString steps = QStringLiteral(" Шаг: ,StepTypeEdit,:,S, Кол-во: ,StepCountEdit,:,s");
    struct Case {
        TAnalyticType kind;
        bool range;
        QString row;
    };
    // A grouping shows the date controls only when it has a range that is switched on. The dynamic
    // and state kinds show dates and steps either way, so their rows do not depend on the range.
    const Case cases[] = {
        {atGrouping, false, QStringLiteral("ActiveAction,|")},
        {atGrouping, true, QStringLiteral("ActiveAction,|,") + dates},
        {atDynamic, true, QStringLiteral("ActiveAction,|,") + dates + u',' + steps},
        {atDynamic, false, QStringLiteral("ActiveAction,|,") + dates + u',' + steps},
        {atState, false, QStringLiteral("ActiveAction,|,") + dates + u',' + steps},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(int(c.kind)).arg(c.range).toStdString());
        TAnalyticItem *item = AddItem(c.kind, QStringLiteral("A"));
        AddField(item, QStringLiteral("Сумма"), QStringLiteral("sum(amount)"));
        // The other two kinds are built without a grouping field; only this kind gets one, and
        // with a single field no selection dialog comes up during Build.
        if (c.kind == atGrouping)
            AddGrouping(item, 0, QStringLiteral("Город"), QStringLiteral("CITY"));
        // a switched-off range never counts
        AddRange(item, QStringLiteral("Выкл"), QStringLiteral("D1"), QStringLiteral("D2"), false);
        // This range is added second, so it has index 1 in the collection even though the
        // switched-off range before it is not offered.
        if (c.range)
            AddRange(item, QStringLiteral("Документ"), QString(), QString());
        TTaskAnalyticFrame *f = Build(item);
        EXPECT_EQ(BarRow(f->ToolBar).toStdString(), c.row.toStdString());
        EXPECT_TRUE(f->ToolBar->Visible());
        EXPECT_EQ(f->DateFieldEdit != nullptr, c.kind != atGrouping || c.range);
        if (c.kind != atGrouping && !c.range) {
            // no range to restrict: both dates are now (by day, as the editors show them)
            EXPECT_EQ(f->DateOne->Value().toDateTime().date(), QDate::currentDate());
            // The values are compared whole, time included, so both ends must hold the same moment
            // and not just the same day.
            EXPECT_EQ(f->DateTwo->Value(), f->DateOne->Value());
            EXPECT_EQ(f->FDateField, nullptr);
        }
        if (c.range) {
            // the range's sources have no column: today
            EXPECT_EQ(f->DateFieldEdit->Items()->Count(), 1);
            EXPECT_EQ(f->FDateField, item->Analytic()->DateFields()->GetItem(1));
            EXPECT_EQ(f->DateOne->Value().toDateTime().date(), QDate::currentDate());
        }
    }
}

TEST_P(AnalyticFrameBuild, ResultColumnsKeepTheFieldPositions)
{
    struct Case {
        TAnalyticType kind;
        const char *groupLabel;
    };
    for (const Case &c : {Case{atGrouping, "Группировка"}, Case{atDynamic, "Динамика"}, Case{atState, "Состояние"}}) {
        TAnalyticItem *item = c.kind == atGrouping ? SalesGrouping() : SalesDynamic(c.kind);
        TTaskAnalyticFrame *f = Build(item);
        // The second analytic field gets no column but keeps its number, so the third is FIELD_3
        // and not FIELD_2. The number in the name is the position in the collection plus one,
        // which keeps stored field names stable across such gaps.
        const QStringList names = {"FIELD_INDEX", "FIELD_GROUP", "FIELD_1", "FIELD_3"};
        EXPECT_EQ(FieldNames(f->BaseMemoryDSet), names);
        EXPECT_EQ(FieldNames(f->MemoryDSet), names);
        EXPECT_EQ(f->FIndexField, f->BaseMemoryDSet->FindField(QStringLiteral("FIELD_INDEX")));
        EXPECT_EQ(f->FGroupField->DisplayLabel(), QString::fromUtf8(c.groupLabel));
        EXPECT_EQ(f->BaseMemoryDSet->FieldByName(QStringLiteral("FIELD_3"))->DisplayLabel(),
                  item->Analytic()->Fields()->GetItem(2)->Caption());
        EXPECT_EQ(f->BaseMemoryDSet->FieldByName(QStringLiteral("FIELD_3"))->DataType(), ftFloat);
        // Both tables have the same columns, but the row number is visible only in the base table
        // and hidden in the other one.
        EXPECT_TRUE(f->BaseMemoryDSet->FieldByName(QStringLiteral("FIELD_INDEX"))->Visible());
        EXPECT_FALSE(f->MemoryDSet->FieldByName(QStringLiteral("FIELD_INDEX"))->Visible());
        EXPECT_EQ(f->MemoryDSet->FieldByName(QStringLiteral("FIELD_GROUP"))->DisplayLabel(),
                  QString::fromUtf8(c.groupLabel));
        // The list holds only fields that have a column, so its index is not the field's position:
        // entry 1 belongs to collection item 2 and to FIELD_3.
        ASSERT_EQ(f->FFieldSeries.size(), 2u);
        EXPECT_EQ(f->FFieldSeries[0].AnalyticField, item->Analytic()->Fields()->GetItem(0));
        EXPECT_EQ(f->FFieldSeries[1].Field, f->BaseMemoryDSet->FindField(QStringLiteral("FIELD_3")));
        EXPECT_EQ(f->FFieldSeries[1].Action->Name(), QStringLiteral("Action_Field_FIELD_3"));
        // Building the frame prepares the entries and their menu actions only; the chart series is
        // still null until something fills it.
        EXPECT_EQ(f->FFieldSeries[1].Series, nullptr);
        EXPECT_EQ(MenuCaptions(f->FieldsMenu->Items()),
                  (QStringList{QStringLiteral("Сумма"), item->Analytic()->Fields()->GetItem(2)->Caption()}));
    }
}

TEST_P(AnalyticFrameBuild, CheckedFieldsFollowTheDiagramMethod)
{
    struct Case {
        TAnalyticType kind;
        TDiagramType diagram;
        const char *stored;
        const char *checked;
        const char *after;
    };
    // Names are matched without regard to case or blanks. For a grouping, a Pareto diagram keeps a
    // single field, the first in column order: FIELD_3,FIELD_1 leaves FIELD_1. A dynamic frame
    // keeps both even with a Pareto type stored. When no stored name fits a column, as with an
    // empty text or FIELD_2,FIELD_9, the first field is checked.
    const Case cases[] = {
        {atGrouping, dtHistogram, "FIELD_1,FIELD_3", "FIELD_1,FIELD_3", "FIELD_1,FIELD_3"},
        {atGrouping, dtCumulative, "field_3, Field_1", "FIELD_1,FIELD_3", "field_3, Field_1"},
        {atGrouping, dtParetoAsc, "FIELD_3,FIELD_1", "FIELD_1", "FIELD_1"},
        {atGrouping, dtParetoDesc, "FIELD_3", "FIELD_3", "FIELD_3"},
        {atDynamic, dtParetoAsc, "FIELD_1,FIELD_3", "FIELD_1,FIELD_3", "FIELD_1,FIELD_3"},
        {atGrouping, dtHistogram, "", "FIELD_1", "FIELD_1"},
        {atState, dtHistogram, "FIELD_2,FIELD_9", "FIELD_1", "FIELD_1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        TAnalyticItem *item = c.kind == atGrouping ? SalesGrouping() : SalesDynamic(c.kind);
        TAnalyticParam *param = NewParam();
        param->SetDiagramType(c.diagram);
        param->SetCheckFields(QString::fromUtf8(c.stored));
        // A stored grouping field keeps Build from opening the selection dialog, which the two
        // free fields of the sales grouping would otherwise bring up.
        param->SetGroupingField(QStringLiteral("CITY"));
        TTaskAnalyticFrame *f = Build(item, param);
        EXPECT_EQ(CheckedFields(f).join(u',').toStdString(), std::string(c.checked));
        // Build writes back to the options only when the checked set differs from the stored one.
        // The text field_3, Field_1 names both fields and therefore stays exactly as it was,
        // letters and order included.
        EXPECT_EQ(param->CheckFields().toStdString(), std::string(c.after));
        // Applying a second time must change nothing and answer the number of checked fields, for
        // example 1 after the Pareto cases and 2 after the first one.
        EXPECT_EQ(f->ApplyCheckFields(), CheckedFields(f).size());
    }
}

TEST_P(AnalyticFrameBuild, StoredGroupingFieldIsSelectedOnlyWhenOffered)
{
    TAnalyticItem *item = SalesGrouping();
    // offered: selected quietly, nothing runs
    TAnalyticParam *param = NewParam();
    param->SetGroupingField(QStringLiteral("KIND"));
    TTaskAnalyticFrame *f = Build(item, param);
    ASSERT_NE(f->FGroupingItem, nullptr);
    EXPECT_EQ(f->FGroupingItem->FieldName(), QStringLiteral("KIND"));
    ASSERT_NE(f->GroupingTreeView->Selected(), nullptr);
    EXPECT_EQ(f->GroupingTreeView->Selected()->Text(), QStringLiteral("Вид"));
    EXPECT_EQ(f->GroupingTreeView->Selected()->SelectedIndex(), 55);
    EXPECT_EQ(f->GroupingTreeView->Selected()->ImageIndex(), 54);
    // The flag must be on again after the quiet selection, because the choice in the tree at the
    // end of this test has to run the frame.
    EXPECT_TRUE(f->FTreeChangeEnabled);
    EXPECT_EQ(executed, 0);

    // a sub-analytic of a row grouped by KIND: the tree no longer offers it, nothing is chosen
    TAnalyticValues inherited;
    // This describes the row of the calling frame: its field, caption, value and the condition
    // that restricts the sub-analytic to it.
    inherited.Grouping()->Add(QStringLiteral("KIND"), QStringLiteral("Вид"), false, QStringLiteral("опт"),
                              QStringLiteral("KIND = 'опт'"));
    // The same options object is shared with the first frame, so both frames see a change of the
    // stored field. The first frame stays alive and is used again below.
    TTaskAnalyticFrame *g = Build(item, param, &inherited);
    EXPECT_EQ(g->FGroupingItem, nullptr);
    EXPECT_EQ(g->GroupingTreeView->NodeCount(), 1);
    // A stored field that is not offered is neither selected nor erased, so it is still there for
    // a frame that does offer it.
    EXPECT_EQ(param->GroupingField(), QStringLiteral("KIND"));
    // the first run asks: one free field is taken without a dialog
    EXPECT_TRUE(g->ChooseGroupingItem());
    // KIND is taken by the caller's row, so CITY is the one field left. Choosing it stores it in
    // the options but does not run the frame; the run stays with the caller.
    ASSERT_NE(g->FGroupingItem, nullptr);
    EXPECT_EQ(g->FGroupingItem->FieldName(), QStringLiteral("CITY"));
    EXPECT_EQ(param->GroupingField(), QStringLiteral("CITY"));
    EXPECT_EQ(executed, 0);

    // choosing in the tree runs the frame
    f->GroupingTreeView->SetSelected(f->GroupingTreeView->GetFirstNode());
    // The first frame still had KIND selected although the shared options already said CITY, so
    // selecting the first node is a real change and counts as one run.
    EXPECT_EQ(f->FGroupingItem->FieldName(), QStringLiteral("CITY"));
    EXPECT_EQ(executed, 1);
}

TEST_P(AnalyticFrameBuild, WithoutStoredFieldTheUserChoosesOrCancels)
{
    TAnalyticItem *item = SalesGrouping();
    // two free fields: the dialog is shown; closing it chooses nothing
    int shown = 0;
    {
        // The watcher must exist before Build, since the dialog opens inside it, and it lives to
        // the end of the block so that the second dialog is closed as well.
        kvtest::TShownWatcher<TSelectGroupingDialog> cancel([&shown](TSelectGroupingDialog *d) {
            ++shown;
            d->close();
        });
        TAnalyticParam *param = NewParam();
        TTaskAnalyticFrame *f = Build(item, param);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(f->FGroupingItem, nullptr);
        EXPECT_TRUE(param->GroupingField().isEmpty());
        // A cancelled dialog answers false and stores nothing, so the next request asks again and
        // the count goes to 2.
        EXPECT_FALSE(f->ChooseGroupingItem());
        EXPECT_EQ(shown, 2);
        EXPECT_TRUE(f->FTreeChangeEnabled);
    }
    // one field only: taken at once
    TAnalyticItem *single = AddItem(atGrouping, QStringLiteral("B"));
    // This entry has no field name and so cannot be grouped by. It does not count as a free field,
    // which leaves CITY as the only choice.
    AddGrouping(single, 0, QStringLiteral("Папка"), QString(), true);
    AddGrouping(single, 1, QStringLiteral("Город"), QStringLiteral("CITY"));
    TAnalyticParam *param = NewParam();
    TTaskAnalyticFrame *f = Build(single, param);
    ASSERT_NE(f->FGroupingItem, nullptr);
    EXPECT_EQ(param->GroupingField(), QStringLiteral("CITY"));
    EXPECT_EQ(f->GroupingTreeView->Selected()->Text(), QStringLiteral("Город"));
    // The entry without a field has a selected image of its own, different from the 55 that a
    // field node shows in the test above.
    EXPECT_EQ(f->GroupingTreeView->GetFirstNode()->SelectedIndex(), 19);
    EXPECT_EQ(executed, 0);
}

TEST_P(AnalyticFrameBuild, SavingDefaultsNeedsTheModifyRight)
{
    TAnalyticItem *item = SalesDynamic();
    TTaskAnalyticFrame *admin = Build(item);
    const QStringList full = {QStringLiteral("Легенда"), QStringLiteral("Маркировки"), QStringLiteral("-"),
                              QStringLiteral("Сохранить настройки"), QStringLiteral("Восстановить настройки")};
    EXPECT_EQ(MenuCaptions(admin->FunctionsMenu->Items()), full);
    ASSERT_NE(admin->SaveDefaultAction, nullptr);
    // The first entry of the functions menu, the legend, is itself a submenu with the switch-off
    // item and the four positions.
    EXPECT_EQ(MenuCaptions(admin->FunctionsMenu->Items()->Items(0)),
              (QStringList{"Выключить", "-", "Слева", "Справа", "Вверху", "Внизу"}));

    // The user is created with an empty list of rights, so the right to modify is missing.
    CreateUser(QStringLiteral("viewer"), {});
    TDbSession *viewer = LogOn(QStringLiteral("viewer"));
    delete task; // the answer is kept per session: a new task on the viewer's session
    task = nullptr;
    frames.clear();
    // Must be set before the next Build, which finds task null and has to work on the viewer's
    // session. The list of frames was emptied together with the old task.
    hooks.SessionUsed = viewer;
    TTaskAnalyticFrame *plain = Build(item);
    // Without the right the action is not created at all, so code that uses SaveDefaultAction has
    // to expect null. Restoring the settings stays available to everyone tested here.
    EXPECT_EQ(plain->SaveDefaultAction, nullptr);
    EXPECT_EQ(MenuCaptions(plain->FunctionsMenu->Items()),
              (QStringList{QStringLiteral("Легенда"), QStringLiteral("Маркировки"), QStringLiteral("-"),
                           QStringLiteral("Восстановить настройки")}));
}

TEST_P(AnalyticFrameBuild, StepCountChangesOnlyByItsButtons)
{
    TAnalyticItem *item = SalesDynamic();
    // The defaults are put on the item before Build, because the editors take their first values
    // while the frame is built.
    item->AsDynamic()->SetDefaultStepCount(3);
    item->AsDynamic()->SetDefaultStepType(satMonth);
    TTaskAnalyticFrame *f = Build(item);
    TButtonsStepCountEdit *edit = f->StepCountEdit;
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->Value(), 3);
    EXPECT_EQ(f->StepTypeEdit->Text(), QStringLiteral("Месяц"));
    EXPECT_EQ(f->StepTypeEdit->Items()->Count(), 4);
    // The window is shown first, since an editor in a hidden window cannot really hold the focus.
    form.show();
    edit->setFocus();
    // Digits, arrows, page keys and backspace would each change an ordinary spin box. Here the
    // value must still be 3 after all five.
    for (auto [key, text] : {std::pair{Qt::Key_7, "7"}, std::pair{Qt::Key_5, "5"}, std::pair{Qt::Key_Up, ""},
                             std::pair{Qt::Key_PageUp, ""}, std::pair{Qt::Key_Backspace, ""}}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
        QApplication::sendEvent(edit, &press);
    }
    EXPECT_EQ(edit->Value(), 3);
    edit->stepBy(1);
    EXPECT_EQ(edit->Value(), 4);
    // The range is 1 to 1000 and does not wrap: a step up from 1000 stays at 1000, and a step down
    // from 1 stays at 1.
    edit->SetValue(1000);
    edit->stepBy(1);
    EXPECT_EQ(edit->Value(), 1000);
    edit->SetValue(1);
    edit->stepBy(-1);
    EXPECT_EQ(edit->Value(), 1);
    EXPECT_EQ(edit->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);

    // the values of the calling frame win over the defaults
    TAnalyticValues values;
    // The count 7 must replace the default 3, and the allowed steps are narrowed to hour and day,
    // so hour is list position 0 and day position 1.
    values.StepParam()->SetCount(7);
    values.StepParam()->SetTypes(StepSet({satHour, satDay}));
    values.StepParam()->SetType(satHour);
    values.DateParam()->SetValueOne(QStringLiteral("01.02.2024 10:00:00"));
    // A date given without a time is read as midnight, which the check for the second editor
    // expects as 00:00.
    values.DateParam()->SetValueTwo(QStringLiteral("03.02.2024"));
    TTaskAnalyticFrame *g = Build(item, nullptr, &values);
    EXPECT_EQ(g->StepCountEdit->Value(), 7);
    EXPECT_EQ(g->StepTypeEdit->Text(), QStringLiteral("Час"));
    EXPECT_EQ(g->DateOne->Value().toDateTime(), QDateTime(QDate(2024, 2, 1), QTime(10, 0)));
    EXPECT_EQ(g->DateTwo->Value().toDateTime(), QDateTime(QDate(2024, 2, 3), QTime(0, 0)));
    // With an hourly step the editors must show the time; either letter is accepted because the
    // format may use 12 or 24 hours.
    EXPECT_TRUE(g->DateOne->displayFormat().contains(u'H') || g->DateOne->displayFormat().contains(u'h'));
    // a step chosen by day shows dates only
    g->StepTypeEdit->SetItemIndex(1);
    // The change handler is called directly after the index is set. It has to write the new step
    // to the frame's values and take the time out of both date formats.
    g->StepTypeEditChange();
    EXPECT_EQ(g->FValues->StepParam()->Type(), satDay);
    EXPECT_FALSE(g->DateOne->displayFormat().contains(u'H') || g->DateOne->displayFormat().contains(u'h'));
}

TEST_P(AnalyticFrameBuild, ChartToolBarAndSubAnalyticMenu)
{
    TAnalyticItem *item = SalesGrouping();
    TAnalyticItem *dynamic = SalesDynamic();
    TAnalyticItem *narrow = AddItem(atGrouping, QStringLiteral("Узкая"));
    AddGrouping(narrow, 0, QStringLiteral("Город"), QStringLiteral("CITY"));
    TAnalyticItem *wide = AddItem(atGrouping, QStringLiteral("Широкая"));
    AddGrouping(wide, 0, QStringLiteral("Город"), QStringLiteral("CITY"));
    AddGrouping(wide, 0, QStringLiteral("Вид"), QStringLiteral("KIND"));
    TSubAnalyticItems *links = item->Analytic()->SubAnalytic()->SubItems();
    // The position in this list becomes the number in the action name: 0 is the dynamic item, 1
    // the narrow grouping, 2 an unknown ID, 3 the wide grouping and 4 the dynamic item again,
    // switched off below. Skipped links leave gaps, so the later numbers do not move.
    for (int id : {dynamic->ID(), narrow->ID(), 999, wide->ID(), dynamic->ID()})
        links->Add()->SetAnalyticID(id);
    links->GetItem(4)->SetEnabled(false);

    TAnalyticParam *param = NewParam();
    // The frame groups by CITY, which is all the narrow grouping has to offer, while the wide one
    // still has KIND left.
    param->SetGroupingField(QStringLiteral("CITY"));
    TTaskAnalyticFrame *f = Build(item, param);
    EXPECT_EQ(BarRow(f->ChartToolBar).toStdString(),
              "Выполнить подзапрос,PrintAction,Выбрать значения по оси Y,Выбрать тип диаграммы,"
              "Выбрать метод построения диаграммы,AllValueAction,MDIAction,XValueAction,Функции");
    ASSERT_NE(f->FSubAnalyticButton, nullptr);
    EXPECT_EQ(f->FSubAnalyticButton->ImageIndex(), 76);
    // unknown and switched-off links make no action; a grouping with one free field makes one that
    // the menu leaves out
    EXPECT_NE(f->FindComponent(QStringLiteral("SubAnalytic_0")), nullptr);
    EXPECT_NE(f->FindComponent(QStringLiteral("SubAnalytic_1")), nullptr);
    EXPECT_EQ(f->FindComponent(QStringLiteral("SubAnalytic_2")), nullptr);
    EXPECT_EQ(f->FindComponent(QStringLiteral("SubAnalytic_4")), nullptr);
    EXPECT_EQ(MenuCaptions(f->SubAnalyticMenu->Items()), (QStringList{dynamic->Caption(), wide->Caption()}));
    // Number 3 is the wide grouping although it stands second in the menu, because actions are
    // numbered by link and not by menu position.
    auto *open = static_cast<TAction *>(f->FindComponent(QStringLiteral("SubAnalytic_3")));
    EXPECT_EQ(open->ImageIndex(), 132);
    open->Execute();
    // Executing the action must ask for exactly one sub-analytic, with the ID of the linked item
    // and not the number of the link.
    EXPECT_EQ(subAnalytics, QList<int>{wide->ID()});
    // The two entries with the same caption are the ascending and the descending Pareto diagram,
    // so a caption does not identify a method.
    EXPECT_EQ(MenuCaptions(f->DiagramMenu->Items()),
              (QStringList{"Гистограмма", "Парето", "Парето", "Накопительная"}));
    EXPECT_EQ(MenuCaptions(f->SeriesMenu->Items()), (QStringList{"Столбики", "Круговая", "Точечная"}));
    EXPECT_TRUE(f->FindComponent(QStringLiteral("Action_Series_1")) != nullptr);
    // The options are fresh apart from the grouping field, so the check marks show the defaults:
    // bars for the series and the histogram for the diagram.
    EXPECT_TRUE(static_cast<TAction *>(f->FindComponent(QStringLiteral("Action_Series_1")))->Checked());
    EXPECT_TRUE(static_cast<TAction *>(f->FindComponent(QStringLiteral("Action_Diagram_0")))->Checked());
    EXPECT_FALSE(f->InfoFilterAction->Checked());

    // a dynamic sub-analytic: no series, no all-values; the filter box button with values, checked
    TAnalyticValues values;
    // The frame is opened from the grouping item with values of a caller, even if these are empty.
    // Having values is what adds the filter button and checks it.
    TTaskAnalyticFrame *d = Build(dynamic, nullptr, &values, item);
    EXPECT_EQ(BarRow(d->ChartToolBar).toStdString(),
              "PrintAction,Выбрать значения по оси Y,Выбрать метод построения диаграммы,MDIAction,InfoFilterAction,"
              "XValueAction,Функции");
    EXPECT_TRUE(d->InfoFilterAction->Checked());
    // The Pareto methods are missing here; the dynamic kind keeps only the histogram and the
    // cumulative diagram.
    EXPECT_EQ(MenuCaptions(d->DiagramMenu->Items()), (QStringList{"Гистограмма", "Накопительная"}));
    EXPECT_EQ(d->SeriesMenu, nullptr);
    EXPECT_EQ(d->FSubAnalyticButton, nullptr);
    // a state frame has no diagram methods at all
    TTaskAnalyticFrame *s = Build(SalesDynamic(atState));
    // The menu pointer is null and not an empty menu, so code that uses it must test for null
    // first.
    EXPECT_EQ(s->DiagramMenu, nullptr);
    EXPECT_TRUE(s->FDiagramActions.empty());
}

TEST_P(AnalyticFrameBuild, ItemFieldsComeFromTheOpenedItemWhenItHasThem)
{
    TAnalyticItem *base = SalesGrouping();
    TAnalyticItem *bare = AddItem(atDynamic, QStringLiteral("Без полей"));
    TTaskAnalyticFrame *f = Build(bare, nullptr, nullptr, base);
    // An opened item without fields of its own falls back to the item it was opened from, for the
    // fields as well as for the date ranges.
    EXPECT_EQ(f->AnalyticFields(), base->Analytic()->Fields());
    EXPECT_EQ(f->AnalyticDateFields(), base->Analytic()->DateFields());
    TAnalyticItem *own = SalesDynamic();
    AddRange(own, QStringLiteral("Период"), QStringLiteral("D1"), QStringLiteral("D2"));
    TTaskAnalyticFrame *g = Build(own, nullptr, nullptr, base);
    EXPECT_EQ(g->AnalyticFields(), own->Analytic()->Fields());
    EXPECT_EQ(g->AnalyticDateFields(), own->Analytic()->DateFields());
    // The opened item remains the current one; the item it was called from only serves as a source
    // of missing fields.
    EXPECT_EQ(g->CurrentItem(), own);
    // the chosen range's default dates come from the owner
    EXPECT_EQ(g->FDateField, own->Analytic()->DateFields()->GetItem(0));
    // This range names its two sources, so the editors get the dates found there, 1 to 31 March
    // 2024. A range with empty sources, as in the tool bar test, falls back to today.
    EXPECT_EQ(g->DateOne->Value().toDateTime().date(), QDate(2024, 3, 1));
    EXPECT_EQ(g->DateTwo->Value().toDateTime().date(), QDate(2024, 3, 31));
}

// ---- the user's display options ----

TEST(AnalyticParam, SettersTellOnlyChanges)
{
    TAnalyticParam param;
    int changes = 0;
    param.OnChange = [&changes](QObject *) { ++changes; };
    EXPECT_EQ(param.DiagramType(), dtHistogram);
    EXPECT_EQ(param.SeriesType(), stBar);
    EXPECT_EQ(param.AxisStart(), 5);
    EXPECT_EQ(param.AxisEndMargin(), 0);
    EXPECT_EQ(param.ChartLegendAlign(), 2);
    EXPECT_TRUE(param.ChartMarks());
    // Each setter gets the value a new object already has, so none of them may report a change. A
    // setter whose default changes needs its entry here changed too.
    const std::function<void()> sameValues[] = {
        [&] { param.SetDiagramType(dtHistogram); }, [&] { param.SetSeriesType(stBar); },
        [&] { param.SetCheckFields(QString()); },    [&] { param.SetAllValue(false); },
        [&] { param.SetXValue(false); },              [&] { param.SetMDI(false); },
        [&] { param.SetAxisStart(5); },               [&] { param.SetAxisEndMargin(0); },
        [&] { param.SetGroupingField(QString()); },   [&] { param.SetChartLegendAlign(2); },
        [&] { param.SetChartMarks(true); }};
    for (const auto &set : sameValues)
        set();
    EXPECT_EQ(changes, 0);
    // Every value here differs from the default, otherwise the first call of that setter would
    // report nothing and the count would fall behind.
    const std::function<void()> newValues[] = {
        [&] { param.SetDiagramType(dtParetoDesc); }, [&] { param.SetSeriesType(stPie); },
        [&] { param.SetCheckFields(QStringLiteral("FIELD_2")); }, [&] { param.SetAllValue(true); },
        [&] { param.SetXValue(true); },               [&] { param.SetMDI(true); },
        [&] { param.SetAxisStart(7); },               [&] { param.SetAxisEndMargin(3); },
        [&] { param.SetGroupingField(QStringLiteral("CITY")); }, [&] { param.SetChartLegendAlign(-1); },
        [&] { param.SetChartMarks(false); }};
    // Each setter is called twice with the same value: the first call must report exactly one
    // change and the second none. After the eleven setters the count is therefore 11, not 22.
    int expected = 0;
    for (const auto &set : newValues) {
        set();
        EXPECT_EQ(changes, ++expected);
        set();
        EXPECT_EQ(changes, expected);
    }
}

TEST(AnalyticParam, OptionsTextIsOneLineThatReadsBack)
{
    TAnalyticParam param;
    param.Options()->Fields()->Add(QStringLiteral("FIELD_GROUP"), 120, true);
    param.Options()->Fields()->Add(QStringLiteral("FIELD_INDEX"), 10, false);
    const QString text = param.OptionsText();
    EXPECT_FALSE(text.contains(u'\n') || text.contains(u'\r') || text.contains(u'\t'));
    EXPECT_TRUE(text.contains(QStringLiteral("FIELD_GROUP")));
    TAnalyticParam copy;
    // The text is read into a fresh object, so both entries, the width 120 and the hidden flag can
    // only come from the text itself.
    ObjectFromText(copy.Options(), text);
    ASSERT_EQ(copy.Options()->Fields()->Count(), 2);
    EXPECT_EQ(copy.Options()->Fields()->GetItem(0)->Width(), 120);
    EXPECT_FALSE(copy.Options()->Fields()->GetItem(1)->Visible());

    // The data set is never opened; capturing needs only its fields, in the order in which they
    // were attached.
    TDataSet ds;
    for (const char *name : {"A", "B", "C"}) {
        auto *f = new TStringField(&ds);
        f->SetFieldName(QString::fromLatin1(name));
        f->SetDataSet(&ds);
    }
    ds.FieldByName(QStringLiteral("B"))->SetVisible(false);
    // Capturing replaces the two entries added earlier instead of appending to them. The answer is
    // 3, and entry 1 is now B where FIELD_INDEX stood before.
    EXPECT_EQ(param.CaptureFields(&ds), 3);
    EXPECT_EQ(param.Options()->Fields()->GetItem(1)->Name(), QStringLiteral("B"));
    EXPECT_FALSE(param.Options()->Fields()->GetItem(1)->Visible());
}

// Without this line GoogleTest would not run the parameterised tests of the fixture. The two
// AnalyticParam tests are plain ones that use no database and do not depend on it.
KV_DB_TEST_ENGINES(AnalyticFrameBuild);

} // namespace
