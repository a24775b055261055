// The result tables of an analytic frame and their grid: result fields, the layout-changed event,
// the grid's settings, footer sums, two-level titles and the column menu of the indicator title.
#include "analytics/AnalyticDataSet.h"
#include "platform/db/DataSource.h"
#include "platform/grid/GridParts.h"
#include "platform/ui/Menus.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// The frame's result table: row number, group caption and one float field per analytic field.
struct Results {
    // The fields are created with ds as owner, so the raw pointers stay good only while this
    // struct lives. source is declared after ds and is therefore destroyed first. The constructor
    // makes all columns before it opens the table; an empty label list leaves just the row number
    // and the group.
    TAnalyticDataSet ds;
    TDataSource source;
    TField *index, *group;
    QList<TField *> values;
    explicit Results(const QStringList &labels)
    {
        index = CreateResultField(&ds, QStringLiteral("FIELD_INDEX"), QStringLiteral("№"), ftInteger);
        group = CreateResultField(&ds, QStringLiteral("FIELD_GROUP"), QStringLiteral("Группа"), ftString);
        // Names count from 1 while the list counts from 0: values[0] is FIELD_1 and values[1] is
        // FIELD_2. The tests below rely on this pairing.
        for (int i = 0; i < labels.size(); ++i)
            values << CreateResultField(&ds, QStringLiteral("FIELD_%1").arg(i + 1), labels[i], ftFloat);
        source.SetDataSet(&ds);
        ds.Open();
    }
    // Posts the row at once, so the table is back in browse state and the new row is current.
    // numbers may be shorter than values, which leaves the remaining fields unset, but must not be
    // longer, since it indexes values directly.
    void Add(int n, const QString &caption, const QList<double> &numbers)
    {
        ds.Append();
        index->SetAsInteger(n);
        group->SetAsString(caption);
        for (int i = 0; i < numbers.size(); ++i)
            values[i]->SetAsFloat(numbers[i]);
        ds.Post();
    }
};

// Takes the first visible tool button among the grid's children. Qt reports children of a hidden
// window as not visible, so the grid must have been shown before; otherwise the answer is nullptr.
QToolButton *Corner(TAnalyticDBGrid &grid)
{
    for (QToolButton *b : grid.findChildren<QToolButton *>())
        if (b->isVisible())
            return b;
    return nullptr;
}

// Opens the indicator title's menu as the user does and answers the captions of its items.
QStringList OpenMenu(TAnalyticDBGrid &grid)
{
    QToolButton *corner = Corner(grid);
    EXPECT_NE(corner, nullptr);
    // EXPECT_NE only records the failure and goes on, so this return keeps the click below from
    // using a null pointer.
    if (!corner)
        return {};
    corner->click();
    QStringList captions;
    // The click returns while the menu is still open, which is why it can be read here as the
    // active popup. With no popup the list stays empty, and that is also what a grid without
    // column items answers.
    if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
        for (QAction *a : menu->actions())
            captions << a->text() + (a->isChecked() ? QStringLiteral(" [x]") : QString());
        // The menu has to be closed before the next opening, or a later look at the active popup
        // could find this one.
        menu->close();
    }
    return captions;
}

} // namespace

TEST(AnalyticResults, ResultFieldsByTypeCode)
{
    struct Case {
        int code;
        TFieldType type;
        const char *className;
        int size;
    };
    // Only the string type carries a size; the other three answer 0.
    const Case cases[] = {
        {1, ftString, "kv::TStringField", 500},
        {3, ftInteger, "kv::TIntegerField", 0},
        {6, ftFloat, "kv::TFloatField", 0},
        {11, ftDateTime, "kv::TDateTimeField", 0},
    };
    TAnalyticDataSet ds;
    for (const Case &c : cases) {
        TField *f = CreateResultField(&ds, QStringLiteral("f_%1").arg(c.code), QStringLiteral("Поле %1").arg(c.code), c.code);
        EXPECT_EQ(f->DataType(), c.type);
        EXPECT_STREQ(f->metaObject()->className(), c.className);
        EXPECT_EQ(f->Size(), c.size);
        EXPECT_EQ(f->Owner(), &ds);
        EXPECT_EQ(f->DataSet(), &ds);
        // The field name comes back in upper case, f_1 as F_1, while the label keeps its letters
        // as given.
        EXPECT_EQ(f->FieldName(), QStringLiteral("F_%1").arg(c.code));
        EXPECT_EQ(f->DisplayLabel(), QStringLiteral("Поле %1").arg(c.code));
    }
    EXPECT_EQ(ds.FieldCount(), 4);
    // Code 2 has no field type. The call must throw and leave nothing behind in the data set, so
    // the count is still 4 afterwards.
    EXPECT_THROW(CreateResultField(&ds, QStringLiteral("BAD"), QString(), 2), EDatabaseError);
    EXPECT_EQ(ds.FieldCount(), 4);
}

TEST(AnalyticResults, LayoutChangedInBrowseStateOnly)
{
    Results r({QStringLiteral("Сумма"), QStringLiteral("Количество")});
    r.Add(1, QStringLiteral("a"), {1, 2});
    int fired = 0;
    TDataSet *sender = nullptr;
    r.ds.OnLayoutChanged = [&](TDataSet *ds) {
        ++fired;
        sender = ds;
    };
    struct Case {
        const char *what;
        std::function<void()> change;
    };
    // The three changes run one after another on the same fields. The second moves FIELD_2 from
    // position 3 to 0 and shifts the three fields before it, yet this must count as one event.
    const Case cases[] = {
        {"Visible", [&] { r.values[0]->SetVisible(false); }},
        {"Index", [&] { r.values[1]->SetIndex(0); }},
        {"DisplayWidth", [&] { r.values[0]->SetDisplayWidth(33); }},
    };
    for (const Case &c : cases) {
        fired = 0;
        c.change();
        EXPECT_EQ(fired, 1) << c.what;
        EXPECT_EQ(sender, &r.ds);
    }
    // The width changes while a row is being edited and the visibility after the table is closed.
    // Neither may fire, nor may Edit, Cancel or Close themselves.
    fired = 0;
    r.ds.Edit();
    r.values[0]->SetDisplayWidth(40);
    r.ds.Cancel();
    r.ds.Close();
    r.values[0]->SetVisible(true);
    EXPECT_EQ(fired, 0) << "not in browse state";
}

TEST(AnalyticResults, GridSettingsFooterSumsAndTitles)
{
    Results r({QStringLiteral("Сумма|План"), QStringLiteral("Сумма|Факт")});
    // The footer values checked below come from these two rows: the sum 10 + 20 = 30 and the
    // average (1.5 + 2.25) / 2 = 1.875.
    r.Add(1, QStringLiteral("a"), {10, 1.5});
    r.Add(2, QStringLiteral("b"), {20, 2.25});
    TAnalyticDBGrid grid;
    // These settings are read before a data source is attached, so they come from the grid's
    // constructor alone.
    EXPECT_EQ(grid.FooterRowCount(), 1);
    EXPECT_TRUE(grid.ReadOnly());
    EXPECT_TRUE(grid.UseMultiTitle());
    EXPECT_FALSE(grid.STFilter()->Visible());
    EXPECT_TRUE(grid.OptionsEh() & grid::dghShowRecNo);
    EXPECT_TRUE(grid.IndicatorTitle()->ShowDropDownSign);
    EXPECT_TRUE(grid.IndicatorTitle()->TitleButton);
    EXPECT_FALSE(grid.IndicatorTitle()->UseGlobalMenu);
    // the frame gives each value column its footer kind as the columns are made
    const std::map<QString, grid::TFooterValueType> kinds = {{"FIELD_1", grid::fvtSum}, {"FIELD_2", grid::fvtAvg}};
    // The handler has to be in place before SetDataSource, which lets the grid make its columns.
    // Columns missing from the map, such as the row number and the group, get no footer value.
    grid.OnCreateColumn = [&](QObject *, TColumnEh *c) {
        auto it = kinds.find(c->FieldName());
        c->Footer()->ValueType = it == kinds.end() ? grid::fvtNon : it->second;
    };
    grid.SetDataSource(&r.source);
    grid.resize(500, 300);
    grid.show();
    QApplication::processEvents();
    EXPECT_EQ(grid.FooterText(0, grid.FindColumn(QStringLiteral("FIELD_1"))), QStringLiteral("30"));
    EXPECT_EQ(grid.FooterText(0, grid.FindColumn(QStringLiteral("FIELD_2"))), QStringLiteral("1,875"));
    EXPECT_EQ(grid.FooterText(0, grid.FindColumn(QStringLiteral("FIELD_GROUP"))), QString());
    // The footer must follow a posted row without any event processing in between: 30 + 5 = 35.
    r.Add(3, QStringLiteral("c"), {5, 0});
    EXPECT_EQ(grid.FooterText(0, grid.FindColumn(QStringLiteral("FIELD_1"))), QStringLiteral("35"));
    // the grid shows the rows and follows the current one, also after an in-place sort
    EXPECT_EQ(grid.model()->rowCount(), 3);
    r.ds.Locate(QStringLiteral("FIELD_INDEX"), 2);
    QApplication::processEvents();
    EXPECT_EQ(grid.currentIndex().row(), 1);
    // FIELD_1 holds 10, 20, 5 and is sorted to 20, 10, 5. The record with index 2 stays current
    // but moves from grid row 1 to row 0.
    r.ds.SortOnFields(QStringLiteral("FIELD_1"), true, true);
    QApplication::processEvents();
    EXPECT_EQ(r.index->AsInteger(), 2);
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_EQ(grid.model()->index(0, grid.FindColumn(QStringLiteral("FIELD_GROUP"))->Index()).data().toString(), QStringLiteral("b"));
    // "Сумма|План" is a title of two levels: twice the height of plain titles
    Results plain({QStringLiteral("План"), QStringLiteral("Факт")});
    TAnalyticDBGrid plainGrid;
    plainGrid.SetDataSource(&plain.source);
    plainGrid.show();
    QApplication::processEvents();
    EXPECT_EQ(grid.TitleHeader()->TitleHeight(), 2 * plainGrid.TitleHeader()->TitleHeight());
}

TEST(AnalyticResults, ColumnMenuShowsAndHidesColumns)
{
    // without a data source, and with only the row number and the group: no column items
    TAnalyticDBGrid lonely;
    // The pointer starts as null and must still be null afterwards: with nothing to offer, no menu
    // is created.
    TPopupMenu *menu = nullptr;
    lonely.BuildColumnMenu(&lonely, menu);
    EXPECT_EQ(menu, nullptr);
    EXPECT_EQ(lonely.GetIndicatorMenu()->Items()->Count(), 0);
    {
        // The table is declared before the grid, so the grid is destroyed first and does not
        // outlive its data source.
        Results bare({});
        TAnalyticDBGrid grid;
        grid.SetDataSource(&bare.source);
        grid.show();
        EXPECT_EQ(OpenMenu(grid), QStringList());
        EXPECT_TRUE(grid.FColumnItems.empty());
    }

    Results r({QStringLiteral("Сумма"), QStringLiteral("Количество"), QStringLiteral("Среднее")});
    for (int i = 1; i <= 4; ++i)
        r.Add(i, QStringLiteral("g%1").arg(i), {i * 1.0, i * 2.0, i * 3.0});
    // Hidden before the grid sees it, the third field must still be offered in the menu, only
    // without the check mark.
    r.values[2]->SetVisible(false);
    TAnalyticDBGrid grid;
    grid.SetDataSource(&r.source);
    grid.resize(500, 300);
    grid.show();
    QApplication::processEvents();
    const QStringList expected = {QStringLiteral("Сумма [x]"), QStringLiteral("Количество [x]"), QStringLiteral("Среднее")};
    EXPECT_EQ(OpenMenu(grid), expected);
    EXPECT_EQ(OpenMenu(grid), expected) << "a second opening makes no duplicates";
    EXPECT_EQ(grid.FColumnItems.size(), 3u);
    EXPECT_EQ(grid.GetIndicatorMenu()->Items()->Count(), 3);

    // hiding a column: the data set's and the grid's events, the current row stays
    r.ds.Locate(QStringLiteral("FIELD_INDEX"), 3);
    int layouts = 0, toggled = 0, scrolls = 0;
    TDataSet *toggledSet = nullptr;
    r.ds.OnLayoutChanged = [&](TDataSet *) { ++layouts; };
    grid.OnColumnToggled = [&](TDataSet *ds) {
        ++toggled;
        toggledSet = ds;
    };
    // Hooked up after the Locate above, so that positioning on row 3 is not counted as a scroll.
    r.ds.AfterScroll = [&](TDataSet *) { ++scrolls; };
    // The menu is opened by hand here, because OpenMenu closes it before an item could be
    // triggered.
    Corner(grid)->click();
    auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    QAction *count = nullptr;
    for (QAction *a : popup->actions())
        if (a->text() == QStringLiteral("Количество"))
            count = a;
    ASSERT_NE(count, nullptr);
    count->trigger();
    popup->close();
    QApplication::processEvents();
    EXPECT_FALSE(r.values[1]->Visible());
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(toggled, 1);
    EXPECT_EQ(toggledSet, &r.ds);
    // No scroll may reach the handler during the toggle, although it must be attached again once
    // the toggle is done.
    EXPECT_EQ(scrolls, 0);
    EXPECT_TRUE(r.ds.AfterScroll) << "the after-scroll event is given back";
    EXPECT_EQ(r.index->AsInteger(), 3);
    EXPECT_EQ(grid.FindColumn(QStringLiteral("FIELD_2")), nullptr);
    EXPECT_EQ(OpenMenu(grid), (QStringList{QStringLiteral("Сумма [x]"), QStringLiteral("Количество"), QStringLiteral("Среднее")}));

    // a failing layout handler: the after-scroll event comes back, the grid reports no toggle
    r.ds.OnLayoutChanged = [](TDataSet *) { throw Exception(QStringLiteral("раскладка не сохранена")); };
    TMenuItem *sum = nullptr;
    // FColumnItems pairs each menu item with its field, so the item is found by field and not by
    // caption.
    for (auto &[item, field] : grid.FColumnItems)
        if (field == r.values[0])
            sum = item;
    ASSERT_NE(sum, nullptr);
    toggled = 0;
    // The exception passes through to the caller. OnColumnToggled is reported only after the
    // layout handler has succeeded, hence the count of 0 below.
    EXPECT_THROW(grid.ToggleColumn(sum), Exception);
    EXPECT_TRUE(r.ds.AfterScroll);
    EXPECT_EQ(toggled, 0);
    // a sender that is no column item changes nothing
    r.ds.OnLayoutChanged = nullptr;
    // The throwing handler was removed first, so this call checks only that the grid, passed as
    // the sender, is ignored.
    grid.ToggleColumn(&grid);
    EXPECT_EQ(toggled, 0);
}
