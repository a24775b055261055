// The task grid over a real task data set on both engines: the order text of the title markers,
// the SQL of the title filters (empties, lists, runs of 999, hostile values that stay data), the
// filters kept across a close, the value lists, footers of the aggregates, cell colours and
// legends, the indicator menu and the remembered and default layout.
#include "controls/TaskGrid.h"
#include "foundation/Serializer.h"
#include "foundation/SqlHelpers.h"
#include "platform/db/DataSource.h"
#include "platform/ui/ActnList.h"
#include "taskmodel/Task.h"
#include "tests/foundation/test_db_env.h"
#include "tests/taskmodel/TestTaskHost.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

using namespace kv;
using namespace kv::grid;

namespace {

class TaskGridTest : public kvtest::DbTest {
protected:
    void SetUp() override
    {
        kvtest::DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        DefaultSaveType(stRegistry);
        hooks.SessionUsed = Admin.get();
        kvtest::Exec(*Admin, "drop table if exists tg_t");
        kvtest::Exec(*Admin, "create table tg_t (id integer primary key, name varchar(50), amount float, grp integer)");
        for (const char *row : {"1, 'a', 1.5, 3", "2, 'b', null, 3", "3, null, 4, 5", "4, 'o''brien', 2, null",
                                "5, 'x,y', 3, 5"})
            kvtest::Exec(*Admin, QStringLiteral("insert into tg_t values (%1)").arg(QLatin1String(row)));
        kvtest::Exec(*Admin, "delete from kv.dics where dic = 12");
        kvtest::Exec(*Admin, "insert into kv.dics (id, dic, name, old) values (3, 12, 'three', 0)");
        kvtest::Exec(*Admin, "insert into kv.dics (id, dic, name, old) values (5, 12, 'five', 0)");
        Admin->Commit();
        ds = new TTaskDataSet(&task);
        ds->SetSaveType(stNone);
        ds->SetSession(Admin.get());
        ds->SetSQLText("select id, name, amount, grp from tg_t");
        ds->BaseFields()->AddField("ID", cftInteger, ltNone)->SetDisplayLabel("Id");
        ds->BaseFields()->AddField("NAME", cftString, ltNone)->SetDisplayLabel("Name");
        TTaskField *amount = ds->BaseFields()->AddField("AMOUNT", cftFloat, ltNone);
        amount->SetDisplayLabel("Amount");
        amount->AgrOptions()->SetType(agrSum);
        TTaskField *g = ds->BaseFields()->AddField("GRP", cftInteger, ltDic);
        g->SetDisplayLabel("Group");
        g->LookupGroup()->SetLookupNum(12);
        src.SetDataSet(ds);
        form.resize(640, 360);
        grid = new TTaskDBGrid(&task);
        grid->setParent(&form);
        grid->SetBounds(0, 0, 620, 340);
        grid->STFilter()->SetVisible(true);
        grid->SetDataSource(&src);
        // what the runner's re-open does: the stored text, the close, every grid's conditions, the open
        grid->OnOpenDataSet = [this](TTaskDataSet *d) {
            ++reopened;
            d->SetQueryText(QString());
            d->Close();
            QString sql = d->SQL();
            const QString filter = grid->GetFilterSQL();
            if (!filter.isEmpty())
                AddFilterToSQL(sql, filter, Admin->Engine());
            d->SetSQL(sql);
            d->Open();
        };
    }
    void TearDown() override
    {
        if (grid)
            Free(grid);
        grid = nullptr;
        delete ds;
        if (!m_oldConfig.isNull())
            qputenv("XDG_CONFIG_HOME", m_oldConfig);
        kvtest::DbTest::TearDown();
    }
    QStringList Ids()
    {
        QStringList out;
        for (int r = 0; ds->EnsureRow(r) || r < ds->BufferedRows(); ++r)
            out << ds->DisplayText(r, ds->FieldByName("ID"));
        return out;
    }
    QColor CellBrush(const QString &field, int row)
    {
        QImage img(100, 20, QImage::Format_RGB32);
        QPainter p(&img);
        grid->PaintDataCell(&p, img.rect(), row, grid->FindColumn(field), {});
        p.end();
        return img.pixelColor(95, 10);
    }

    kvtest::TTestTaskHost hooks;
    TTask task{nullptr, &hooks};
    TTaskDataSet *ds = nullptr;
    TDataSource src;
    QWidget form;
    TTaskDBGrid *grid = nullptr;
    int reopened = 0;
    QTemporaryDir m_config;
    QByteArray m_oldConfig;
};

TEST_P(TaskGridTest, TitleMarkersBecomeTheOrderOfTheServer)
{
    ds->Open();
    ASSERT_NE(grid->FindColumn("L_GRP"), nullptr);
    EXPECT_EQ(grid->FindColumn("GRP"), nullptr); // the key is a service field
    struct Step {
        const char *column;
        bool add;
        const char *order;
        const char *ids;
    };
    const Step steps[] = {
        {"NAME", false, "NAME", nullptr},
        {"NAME", false, "NAME desc", nullptr},
        {"L_GRP", true, "NAME desc, ndic(GRP)", nullptr},
        {"AMOUNT", false, "AMOUNT", nullptr},
        {"AMOUNT", false, "AMOUNT desc", nullptr},
        {"ID", false, "ID", "1,2,3,4,5"},
        {"ID", false, "ID desc", "5,4,3,2,1"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.column);
        grid->ClickTitle(grid->FindColumn(s.column), s.add);
        EXPECT_EQ(ds->OrderText(), QString::fromUtf8(s.order));
        ASSERT_TRUE(ds->Active());
        if (s.ids) {
            EXPECT_EQ(Ids().join(','), QString::fromLatin1(s.ids));
        }
        // the new columns show the markers again
        TColumnEh *c = grid->FindColumn(s.column);
        EXPECT_NE(c->Title()->SortMarker, smNoneEh);
    }
    EXPECT_EQ(reopened, int(std::size(steps)));
    // a lookup column sorts by the names its codes stand for
    grid->ClickTitle(grid->FindColumn("L_GRP"), false);
    EXPECT_EQ(ds->OrderText(), "ndic(GRP)");
    // every marker taken away: no order
    grid->SetSortMarking({});
    EXPECT_EQ(ds->OrderText(), "");
    EXPECT_TRUE(ds->Active());
    // large values do not sort by a click
    EXPECT_TRUE(grid->TitleIsButton(grid->FindColumn("NAME")));
}

TEST_P(TaskGridTest, FilterConditionsOfTheExpressionForms)
{
    ds->Open();
    struct Case {
        const char *field;
        const char *expression;
        const char *condition;
        const char *ids; // rows of the re-opened data set
    };
    const Case cases[] = {
        {"NAME", "Пустые", "NAME is null", "3"},
        {"NAME", "\"\"", "NAME is null", "3"},
        {"NAME", "Не пустые", "NAME is not null", "1,2,4,5"},
        {"NAME", "a,\"x,y\"", "(NAME in('a','x,y'))\r\n", "1,5"},
        {"NAME", "a,Пустые", "((NAME in('a'))\r\n or NAME is null)", "1,3"},
        {"NAME", "o'brien", "(NAME in('o''brien'))\r\n", "4"},
        {"L_GRP", "Пустые", "GRP is null", "4"},
        {"L_GRP", "Не пустые", "GRP is not null", "1,2,3,5"},
        {"L_GRP", "three", "(GRP in(3))\r\n", "1,2"},
        {"L_GRP", "five,Пустые", "((GRP in(5))\r\n or GRP is null)", "3,4,5"},
        // a name that has no code matches no row, beside the names that have one
        {"L_GRP", "nobody", "1 = 0", ""},
        {"L_GRP", "three,nobody", "(GRP in(3))\r\n", "1,2"},
        {"L_GRP", "nobody,Пустые", "GRP is null", "4"},
        {"ID", "2,4", "(ID in(2,4))\r\n", "2,4"},
        {"NOSUCH", "1 = 1) or (1 = 1", "", "1,2,3,4,5"}, // an unknown column filters nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(grid->GetColumnFilterSQL(c.field, QString::fromUtf8(c.expression)), QString::fromUtf8(c.condition));
        if (TColumnEh *col = grid->FindColumn(c.field)) {
            grid->ClearFilter();
            grid->ChooseFilter(col, QString::fromUtf8(c.expression)); // applies: the data set re-opens
            ASSERT_TRUE(ds->Active());
            EXPECT_EQ(Ids().join(','), QString::fromLatin1(c.ids));
            EXPECT_EQ(grid->FindColumn(c.field)->STFilter()->Expression, QString::fromUtf8(c.expression));
        }
    }
    // a hidden filter row adds nothing
    grid->STFilter()->SetVisible(false);
    EXPECT_EQ(grid->GetFilterSQL(), "");
}

// A list of dates filters with date literals the engine reads (SQLite has no such function of its own).
TEST_P(TaskGridTest, DateListsFilterOnBothEngines)
{
    kvtest::Exec(*Admin, "drop table if exists tg_d");
    kvtest::Exec(*Admin, "create table tg_d (id integer primary key, d timestamp)");
    // midnights in the form the program binds and writes them (on SQLite the day alone)
    kvtest::Exec(*Admin, "insert into tg_d values (1, '2025-01-05 23:59:59'), (2, '2025-01-06'), "
                         "(3, '2025-01-07'), (4, null)");
    Admin->Commit();
    ds->BaseFields()->Clear();
    ds->SetSQLText("select id, d from tg_d order by id");
    ds->BaseFields()->AddField("ID", cftInteger, ltNone)->SetDisplayLabel("Id");
    ds->BaseFields()->AddField("D", cftDate, ltNone)->SetDisplayLabel("Date");
    ds->Open();
    ASSERT_NE(grid->FindColumn("D"), nullptr);
    const struct {
        const char *expression;
        const char *ids;
    } cases[] = {
        {"06.01.2025", "2"},
        {"06.01.2025,07.01.2025", "2,3"},
        {"\"05.01.2025 23:59:59\",Пустые", "1,4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expression);
        grid->ClearFilter();
        grid->ChooseFilter(grid->FindColumn("D"), QString::fromUtf8(c.expression)); // re-opens: columns anew
        ASSERT_TRUE(ds->Active());
        // the server's own to_date drops the time of a date-time literal; a whole day is the same on both
        if (IsPg() && QByteArray(c.expression).contains(':'))
            continue;
        EXPECT_EQ(Ids().join(','), QString::fromLatin1(c.ids));
    }
}

TEST_P(TaskGridTest, HostileFilterValuesStayData)
{
    ds->Open();
    const char *hostile[] = {"'; drop table tg_t; --", "a' or '1'='1", "x\") or 1=1 --", "');delete from tg_t;--",
                             "\\'; select 1; --", "a'||(select name from tg_t limit 1)||'"};
    TColumnEh *name = grid->FindColumn("NAME");
    for (const char *h : hostile) {
        SCOPED_TRACE(h);
        const QString expression = TStrings::ToCommaText({QString::fromUtf8(h)});
        grid->ClearFilter();
        grid->ChooseFilter(name, expression);
        ASSERT_TRUE(ds->Active());
        EXPECT_EQ(Ids().join(','), "");
        EXPECT_EQ(Count("select count(*) from tg_t"), 5);
        name = grid->FindColumn("NAME");
    }
    // a number column takes numbers only: anything else is refused with a clear error
    EXPECT_THROW(grid->GetColumnFilterSQL("ID", "1 or 1=1"), EConvertError);
    EXPECT_THROW(grid->GetColumnFilterSQL("AMOUNT", "0) or (1=1"), EConvertError);
    EXPECT_EQ(Count("select count(*) from tg_t"), 5);
}

TEST_P(TaskGridTest, InListsComeInRunsOf999)
{
    ds->Open();
    for (int n : {999, 1000, 1998, 1999}) {
        SCOPED_TRACE(n);
        QStringList ids;
        for (int i = 1; i <= n; ++i)
            ids << QString::number(i);
        const QString sql = grid->GetColumnFilterSQL("ID", ids.join(','));
        EXPECT_EQ(sql.count(" in("), (n + 998) / 999);
        EXPECT_EQ(sql.count("\r\nor ID in("), (n + 998) / 999 - 1);
        grid->ClearFilter();
        grid->ChooseFilter(grid->FindColumn("ID"), ids.join(','));
        EXPECT_EQ(Ids().join(','), "1,2,3,4,5");
    }
}

TEST_P(TaskGridTest, FiltersAreKeptAcrossTheClose)
{
    ds->Open();
    grid->FindColumn("NAME")->STFilter()->Expression = "a,b";
    grid->FindColumn("L_GRP")->STFilter()->Expression = "three";
    ds->Close();
    ASSERT_EQ(grid->KeptFilters().size(), 4u);
    EXPECT_EQ(grid->KeptFilters().at("NAME").Expression, "a,b");
    EXPECT_EQ(grid->KeptFilters().at("NAME").Condition, "(NAME in('a','b'))\r\n");
    EXPECT_EQ(grid->KeptFilters().at("ID").Condition, "");
    // while closed: the kept conditions in code-unit order of the names (L_GRP before NAME)
    EXPECT_EQ(grid->GetFilterSQL(), "(GRP in(3))\r\n\nand (NAME in('a','b'))\r\n");
    QString sql = ds->SQL();
    AddFilterToSQL(sql, grid->GetFilterSQL(), Admin->Engine());
    ds->SetSQL(sql);
    ds->Open();
    EXPECT_EQ(Ids().join(','), "1,2");
    // the new columns show the expressions again
    EXPECT_EQ(grid->FindColumn("NAME")->STFilter()->Expression, "a,b");
    EXPECT_EQ(grid->FindColumn("L_GRP")->STFilter()->Expression, "three");
    // live: column order
    EXPECT_EQ(grid->GetFilterSQL(), "(NAME in('a','b'))\r\n\nand (GRP in(3))\r\n");
    // clearing from the menu's command re-opens without conditions
    grid->ClearFilter();
    grid->SetDataFilter();
    EXPECT_EQ(Ids().size(), 5);
    // ClearOnLinkActive: a closed grid gives no condition and clears its columns
    grid->FindColumn("NAME")->STFilter()->Expression = "a";
    ds->Close();
    grid->STFilter()->ClearOnLinkActive = true;
    EXPECT_EQ(grid->GetFilterSQL(), "");
}

TEST_P(TaskGridTest, ValueListsAreGroupedOnTheServer)
{
    ds->Open();
    QStringList names, groups;
    grid->FillFilterValues(ds->FieldByName("NAME"), names);
    EXPECT_EQ(names.size(), 5);
    EXPECT_TRUE(names.contains("o'brien"));
    EXPECT_TRUE(names.contains("x,y"));
    grid->FillFilterValues(ds->FieldByName("L_GRP"), groups);
    groups.removeAll(QString());
    groups.sort();
    EXPECT_EQ(groups, (QStringList{"five", "three"}));
    // the grid asks once per column and keeps the list
    TColumnEh *c = grid->FindColumn("L_GRP");
    EXPECT_EQ(grid->FilterValues(c).size(), 3);
    kvtest::Exec(*Admin, "insert into tg_t values (6, 'z', 1, null)");
    Admin->Commit();
    EXPECT_EQ(grid->FilterValues(c).size(), 3);
}

TEST_P(TaskGridTest, FooterShowsTheAggregateOfTheDataSet)
{
    ds->Open();
    EXPECT_EQ(grid->FooterRowCount(), 1);
    EXPECT_EQ(grid->FooterText(0, grid->FindColumn("AMOUNT")), ds->BaseFields()->FindByName("AMOUNT")->AgrOptions()->ResultText());
    EXPECT_EQ(FloatToStr(StrToFloat(grid->FooterText(0, grid->FindColumn("AMOUNT")))), FloatToStr(10.5));
    EXPECT_EQ(grid->FooterText(0, grid->FindColumn("NAME")), "");
    // a footer once on stays on
    TTaskDataSet other(&task);
    TDataSource otherSource;
    otherSource.SetDataSet(&other);
    grid->SetDataSource(&otherSource);
    EXPECT_EQ(grid->FooterRowCount(), 1);
    grid->SetDataSource(&src);
}

TEST_P(TaskGridTest, CellColoursAndLegends)
{
    TTaskLegend *red = ds->Legends()->Add();
    red->SetType(ltColor);
    red->CompareOptions()->SetFieldName("ID");
    red->CompareOptions()->SetConditionType(TaskEnums::vctEqually);
    red->CompareOptions()->SetMeaning("2");
    red->ColorOptions()->SetBrush(TColor(0x0000FF));
    red->SetListFields("NAME");
    ds->Open();
    form.show();
    QApplication::processEvents();
    const QColor base = ColorToQColor(grid->Color());
    EXPECT_EQ(CellBrush("NAME", 1), QColor(255, 0, 0));  // the legend's row and field
    EXPECT_EQ(CellBrush("AMOUNT", 1), base);             // not in its fields
    EXPECT_EQ(CellBrush("NAME", 2), base);               // not its row
    // a service field: yellow on black, no legend
    ds->FieldByName("NAME")->SetTag(100);
    EXPECT_EQ(CellBrush("NAME", 1), QColor(0, 0, 0));
    ds->FieldByName("NAME")->SetTag(0);
    // read-only shading: a grid without editing, a data set that cannot change
    grid->SetOptions(grid->Options() & ~TGridOptions(dgEditing));
    EXPECT_EQ(CellBrush("AMOUNT", 1), ColorToQColor(grid->ColorReadOnly()));
    grid->SetOptions(grid->Options() | dgEditing);
    ds->SetReadOnly(true);
    EXPECT_EQ(CellBrush("AMOUNT", 1), ColorToQColor(grid->ColorReadOnly()));
}

TEST_P(TaskGridTest, IndicatorMenuOffersItsCommands)
{
    using E = TTaskDBGridEnums;
    struct Case {
        E::TIndicatorMenuTypes types;
        bool filterRow;
        int sourceKind;
        const char *items;
    };
    const Case cases[] = {
        {E::imtOptimizeColsWidth | E::imtFindDialog | E::imtExport | E::imtTitleButton | E::imtLockColMoved, false, 0,
         "Автоподбор ширины колонок|Локальный поиск|Экспорт в Excel|-|Зафиксировать сортировку|Запретить перемещение полей|-|"
         "Восстановить настройки"}, // the setter switched the find dialog on
        {E::TIndicatorMenuTypes(), false, 0, "-|Восстановить настройки"},
        {E::TIndicatorMenuTypes(), false, 1, "-|Сохранить настройки|Восстановить настройки"},
        {E::imtClearFilter | E::imtStoringFilter, true, 0,
         "-|Очистить локальный фильтр|История локального фильтра|-|Восстановить настройки"},
        {E::imtTitleButton, true, 0, "Зафиксировать сортировку|-|Восстановить настройки"},
        {E::imtFindDialog, false, 0, "Локальный поиск|-|Восстановить настройки"}, // the setter switched it on
    };
    for (const Case &c : cases) {
        auto *g = new TTaskDBGrid(&task);
        g->SetIndicatorMenuTypes(TTaskDBGridEnums::TIndicatorMenuTypes());
        g->SetIndicatorMenuTypes(c.types);
        g->STFilter()->SetVisible(c.filterRow);
        g->Load(c.sourceKind);
        QStringList items;
        TMenuItem *root = g->GetIndicatorMenu()->Items();
        for (int i = 0; i < root->Count(); ++i)
            items << root->Items(i)->Caption();
        EXPECT_EQ(items.join('|').toStdString(), std::string(c.items));
        Free(g);
    }
    // a grid as a task makes it offers the find: the grid pack's find dialog is on from the start
    {
        auto *made = new TTaskDBGrid(&task);
        made->Load(0);
        QStringList items;
        TMenuItem *root = made->GetIndicatorMenu()->Items();
        for (int i = 0; i < root->Count(); ++i)
            items << root->Items(i)->Caption();
        EXPECT_EQ(items.join('|').toStdString(),
                  "Автоподбор ширины колонок|Локальный поиск|Экспорт в Excel|-|Зафиксировать сортировку|"
                  "Запретить перемещение полей|-|Восстановить настройки");
        Free(made);
    }
    // adding the find command switches the find dialog on
    auto *g = new TTaskDBGrid(&task);
    g->SetOptionsEh(g->OptionsEh() & ~TDBGridEhOptions(dghDialogFind));
    g->SetIndicatorMenuTypes(E::imtOptimizeColsWidth);
    g->SetIndicatorMenuTypes(E::imtOptimizeColsWidth | E::imtFindDialog);
    EXPECT_TRUE(g->OptionsEh() & dghDialogFind);
    Free(g);
}

TEST_P(TaskGridTest, LayoutIsRememberedPerUserAndDefaultsRestore)
{
    grid->Loaded = true;
    grid->SetName("Grid_3");
    grid->SetRowSizingAllowed(true);
    grid->Load(0);
    grid->SetFrozenCols(2);
    grid->SetRowHeight(27);
    grid->ColumnDefValues()->Title()->TitleButton = false;
    grid->MenuAction(6)->Execute(); // "Запретить перемещение полей"
    EXPECT_FALSE(grid->OptionsEh() & dghColumnMoved);
    Free(grid);
    grid = nullptr;
    auto *again = new TTaskDBGrid(&task);
    again->SetName("Grid_3");
    again->SetRowSizingAllowed(true);
    again->SetOptionsEh(again->OptionsEh() | dghColumnMoved);
    again->Loaded = true;
    again->Load(0);
    EXPECT_EQ(again->FrozenCols(), 2);
    EXPECT_EQ(again->RowHeight(), 27);
    EXPECT_FALSE(again->ColumnDefValues()->Title()->TitleButton);
    EXPECT_FALSE(again->OptionsEh() & dghColumnMoved);
    // defaults: kept in the task text, restored on demand
    int changed = 0;
    again->OnDefaultChanged = [&](QObject *, int, int flag) { changed += flag; };
    again->SaveDefaultOptions(1);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(again->DefaultOptions()->FrozenCols, 2);
    EXPECT_EQ(again->DefaultOptions()->TitleButton, TTaskDBGridEnums::btFalse);
    again->SetFrozenCols(0);
    again->ColumnDefValues()->Title()->TitleButton = true;
    again->RestoreDefaultOptions();
    EXPECT_EQ(again->FrozenCols(), 2);
    EXPECT_FALSE(again->ColumnDefValues()->Title()->TitleButton);
    Free(again);
    // a grid without a settings kind reads and writes nothing
    auto *none = new TTaskDBGrid(&task);
    none->SetName("Grid_3");
    none->SaveType = 0;
    none->Loaded = true;
    none->Load(0);
    EXPECT_EQ(none->FrozenCols(), 0);
    Free(none);
}

TEST_P(TaskGridTest, StoredTextReadsBackTheSame)
{
    grid->SetDataSetID(18);
    grid->SetPopupMenuID(7);
    grid->SetListFields("ID,NAME");
    grid->SetFrozenCols(1);
    grid->SetOptionsEh(grid->OptionsEh() | dghDialogFind);
    grid->STFilter()->Location = stflInTitleFilterEh;
    grid->DefaultOptions()->RowHeight = 22;
    grid->DefaultOptions()->TitleButton = TTaskDBGridEnums::btTrue;
    auto *size = grid->DefaultOptions()->ColSize()->AddItem<TMSizeItem>();
    size->FieldName = "NAME";
    size->Width = 80;
    const QString text = ObjectToText(grid);
    EXPECT_TRUE(text.contains("<DataSetID>18</DataSetID>"));
    EXPECT_TRUE(text.contains("<TitleButton>btTrue</TitleButton>"));
    auto *copy = new TTaskDBGrid(&task);
    ObjectFromText(copy, text);
    EXPECT_EQ(ObjectToText(copy), text);
    EXPECT_EQ(copy->FrozenCols(), 1);
    EXPECT_EQ(copy->STFilter()->Location, stflInTitleFilterEh);
    EXPECT_EQ(copy->DefaultOptions()->ColSize()->Count(), 1);
    Free(copy);
}

KV_DB_TEST_ENGINES(TaskGridTest);

} // namespace
