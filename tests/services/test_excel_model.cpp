// The export model: stored rules of the formats, the tree's queries, formats written onto ranges, the
// application's addresses, limits and formulas.
#include "foundation/Serializer.h"
#include "platform/excel/ExcelTypes.h"
#include "controls/TaskGrid.h"
#include "services/ExcelClasses.h"
#include "services/TaskExcel.h"
#include "taskmodel/ObjectTypes.h"
#include "tests/foundation/TestHost.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Serializes the object and looks for an opening tag of that name. The search covers the whole
// text, so a tag of a nested object counts too: DiagonalUp is found although it belongs to the
// borders of the cell.
bool Writes(QObject *object, const QString &name)
{
    return ObjectToText(object).contains(QStringLiteral("<%1>").arg(name));
}

// A value is stored when it differs from the start of its own class. The heading starts with grey
// fill and wrapping, so an untouched heading leaves them out, while taking them away has to be
// written down or they would return on loading.
TEST(ExcelModel, HeaderCellStoresOnlyWhatDiffersFromItsOwnStart)
{
    THeaderCellExcel header;
    const QString text = ObjectToText(&header);
    for (const char *name : {"Color", "Alignment", "WrapText", "Borders"})
        EXPECT_FALSE(text.contains(QStringLiteral("<%1>").arg(QLatin1String(name)))) << name << "\n" << text.toStdString();
    // The font is written even for an untouched heading, unlike the four settings checked above.
    EXPECT_TRUE(text.contains(QStringLiteral("<Font>")));
    EXPECT_TRUE(header.Font()->Style().testFlag(ui::fsBold));
    EXPECT_EQ(header.Font()->Size(), 10);
    EXPECT_EQ(header.Color(), TColor(0xF2F2F2));
    EXPECT_TRUE(header.WrapText());
    EXPECT_EQ(header.Alignment()->Vertical(), -4108);
    EXPECT_EQ(header.Borders()->Left()->Style(), 1);

    // No colour is a real choice here, because the heading starts with a grey one.
    header.SetColor(clNone);
    EXPECT_TRUE(Writes(&header, "Color"));
    header.SetWrapText(false);
    EXPECT_TRUE(Writes(&header, "WrapText"));
    // A change deep in the tree, the weight of one edge, is enough for the whole Borders element
    // to be stored.
    header.Borders()->Bottom()->SetWeight(-4138);
    EXPECT_TRUE(Writes(&header, "Borders"));
    header.Alignment()->SetHorizontal(-4131);
    EXPECT_TRUE(Writes(&header, "Alignment"));

    // the other kinds keep the base's start
    TRowCellExcel row;
    EXPECT_FALSE(Writes(&row, "Color"));
    row.Borders()->DiagonalUp()->SetStyle(1);
    EXPECT_TRUE(Writes(&row, "DiagonalUp"));
    EXPECT_FALSE(Writes(&row, "WrapText"));
    TFooterCellExcel footer;
    EXPECT_TRUE(footer.Font()->Style().testFlag(ui::fsBold));
    // An aggregate is left out until one is chosen; the formula is set together with it below and
    // both must then be in the text.
    EXPECT_FALSE(Writes(&footer, "AgrType"));
    footer.SetAgrType(agrSum);
    footer.SetFormula(QStringLiteral("=1"));
    EXPECT_TRUE(Writes(&footer, "AgrType"));
    EXPECT_TRUE(Writes(&footer, "Formula"));

    TPageExcel page;
    const QString pageText = ObjectToText(&page);
    // The data set ID is written even when it was not set, while the settings listed next stay out
    // as long as they have their starting values.
    EXPECT_TRUE(pageText.contains(QStringLiteral("<DataSetID>")));
    for (const char *name : {"Color", "OffsetTop", "OffsetLeft", "VisibleType", "ShowHeader", "Columns"})
        EXPECT_FALSE(pageText.contains(QStringLiteral("<%1>").arg(QLatin1String(name)))) << name;
}

// An empty optional means that the border is not told about that property at all. The distinction
// matters because writing a default would not be the same as leaving the range as it is.
TEST(ExcelModel, BordersWriteOnlyWhatIsSet)
{
    // The inputs come first and the expected outputs after them. In the first row the style means
    // no line, so its weight and colour are dropped although both were given; in the last row all
    // three go through unchanged.
    const struct { int style, weight; TColor color; std::optional<int> line, weightOut; std::optional<TColor> colour; } cases[] = {
        {-4142, 4, TColor(0xFF), std::nullopt, std::nullopt, std::nullopt}, // no line: nothing at all
        {1, 1, clNone, 1, std::nullopt, std::nullopt},                    // weight 1 leaves the weight
        {-4115, -4138, TColor(0xFF), -4115, -4138, TColor(0xFF)},
    };
    for (const auto &c : cases) {
        TCellBorder b;
        b.SetStyle(c.style);
        b.SetWeight(c.weight);
        b.SetColor(c.color);
        // A new target for each case, so a value left by the case before cannot hide one that was
        // not written.
        TXlsxBorder out;
        b.ApplyTo(out);
        EXPECT_EQ(out.LineStyle, c.line) << c.style;
        EXPECT_EQ(out.Weight, c.weightOut) << c.style;
        EXPECT_EQ(out.Color, c.colour) << c.style;
    }

    // the row borders go to their eight places; the header's four edges, then the cell
    TRowCellExcel row;
    row.Borders()->Horizontal()->SetStyle(xl::xlDot);
    row.Borders()->DiagonalUp()->SetStyle(xl::xlContinuous);
    row.Font()->SetStyle(ui::fsItalic);
    row.SetColor(TColor(0x00FFFF));
    TXlsxRangeFormat range;
    row.ApplyTo(range);
    EXPECT_EQ(range.Border(xl::xlInsideHorizontal).LineStyle, xl::xlDot);
    EXPECT_EQ(range.Border(xl::xlDiagonalUp).LineStyle, xl::xlContinuous);
    // Borders that were not set leave their place empty, so applying the row format does not wipe
    // out lines at other edges.
    EXPECT_FALSE(range.Border(xl::xlEdgeTop).LineStyle);
    EXPECT_EQ(range.Cells.Italic, true);
    EXPECT_FALSE(range.Cells.Bold) << "a style that is absent writes nothing";
    EXPECT_EQ(range.Cells.InteriorColor, TColor(0x00FFFF));
    EXPECT_EQ(range.Cells.FontSize, 10.0);
    // Alignment, wrapping and font size are written even when nobody set them, in contrast to the
    // colour and the font styles.
    EXPECT_EQ(range.Cells.HorizontalAlignment, 1);
    EXPECT_EQ(range.Cells.WrapText, false);
    TCellExcel plain;
    TXlsxRangeFormat none;
    plain.ApplyTo(none);
    EXPECT_FALSE(none.Cells.InteriorColor) << "no fill without a colour";
    THeaderCellExcel header;
    TXlsxRangeFormat h;
    header.ApplyTo(h);
    // The four outer edges of a heading have their line from the start, with no call to set them.
    for (int edge : {xl::xlEdgeTop, xl::xlEdgeLeft, xl::xlEdgeRight, xl::xlEdgeBottom})
        EXPECT_EQ(h.Border(edge).LineStyle, xl::xlContinuous);
    EXPECT_EQ(h.Cells.Bold, true);
}

// The settings object depends on the item's type: changing to another type replaces it, and None
// leaves the item without one. Code that holds a pointer from Excel() must fetch it again after
// such a change.
TEST(ExcelModel, ItemTypeOwnsTheSettingsOfItsKind)
{
    TExcelTreeItems items;
    TExcelTreeItem *item = items.Add(0, ettField, QStringLiteral("F"));
    TBaseExcel *settings = item->Excel();
    ASSERT_TRUE(item->Field());
    // Setting the same type again must not rebuild the settings, otherwise everything entered for
    // the column would be lost.
    item->SetType(ettField);
    EXPECT_EQ(item->Excel(), settings) << "the same type again keeps the settings";
    item->SetType(ettGroup);
    EXPECT_TRUE(item->Group());
    EXPECT_FALSE(item->Field());
    item->SetType(ettNone);
    EXPECT_EQ(item->Excel(), nullptr);
    item->SetType(ettPage);
    EXPECT_TRUE(item->Page());

    TExcelTreeItem *sheet = items.Add(0, ettPage, QStringLiteral("S"));
    TExcelTreeItem *field = items.Add(sheet->ID(), ettField, QStringLiteral("F"));
    EXPECT_FALSE(sheet->GetHiddenProperties().contains(QStringLiteral("Events")));
    // Events are hidden for a field but shown for a sheet. The names form one list separated by
    // semicolons, which is why the test looks at its end and its beginning.
    EXPECT_TRUE(field->GetHiddenProperties().endsWith(QStringLiteral(";Events")));
    EXPECT_TRUE(sheet->GetHiddenProperties().startsWith(QStringLiteral("ID;FK_ID;Type;Caption;TPageExcel::DataSetID")));
}

// The first six items get the IDs 1 to 6 in the order of adding: a sheet, a group in a group with
// a field at the bottom, a field directly under the sheet, and a field whose parent 99 does not
// exist.
TEST(ExcelModel, TreeQueries)
{
    TExcelTreeItems items;
    EXPECT_EQ(items.GetNextID(), 1);
    TExcelTreeItem *sheet = items.Add(0, ettPage, QStringLiteral("Лист"));
    TExcelTreeItem *outer = items.Add(sheet->ID(), ettGroup, QStringLiteral("A"));
    TExcelTreeItem *inner = items.Add(outer->ID(), ettGroup, QStringLiteral("B"));
    TExcelTreeItem *deep = items.Add(inner->ID(), ettField, QStringLiteral("X"));
    TExcelTreeItem *lone = items.Add(sheet->ID(), ettField, QStringLiteral("S"));
    TExcelTreeItem *orphan = items.Add(99, ettField, QStringLiteral("O"));
    EXPECT_EQ(items.GetNextID(), 7);
    EXPECT_EQ(orphan->ID(), 6);

    EXPECT_EQ(items.FindTopItem(deep->ID()), sheet);
    EXPECT_EQ(items.FindTopItem(sheet->ID()), sheet);
    EXPECT_EQ(items.FindTopItem(42), nullptr);
    // The chain of the orphan breaks off at the missing parent, so it has no top item. For the
    // same reason it counts as disabled further down.
    EXPECT_EQ(items.FindTopItem(orphan->ID()), nullptr);

    // The level is the number of parent links above an item: the field X has B, A and the sheet,
    // which makes 3. The orphan gets 1, as its link counts even though nobody is at the other end.
    const struct { TExcelTreeItem *item; int level; } levels[] = {
        {sheet, 0}, {outer, 1}, {inner, 2}, {deep, 3}, {lone, 1}, {orphan, 1}};
    for (const auto &l : levels)
        EXPECT_EQ(items.GetLevel(l.item->ID()), l.level) << l.item->Caption().toStdString();
    EXPECT_EQ(items.GetLevel(42), 0);

    EXPECT_TRUE(items.IsDescendant(deep->ID(), outer));
    EXPECT_TRUE(items.IsDescendant(deep->ID(), sheet));
    EXPECT_FALSE(items.IsDescendant(lone->ID(), outer));
    // An item is not its own descendant.
    EXPECT_FALSE(items.IsDescendant(outer->ID(), outer));

    EXPECT_TRUE(items.IsEnabled(deep->ID()));
    EXPECT_FALSE(items.IsEnabled(orphan->ID()));
    outer->SetEnabled(false);
    EXPECT_FALSE(items.IsEnabled(deep->ID())) << "a disabled group disables what is under it";
    EXPECT_TRUE(items.IsEnabled(lone->ID()));
    outer->SetEnabled(true);

    // a condition that is false disables the chain below it
    TRunConditionItem *condition = inner->Condition()->AddItem(0, otNone);
    condition->SetObjectID(5);
    bool pass = false;
    // The callback reads pass by reference, so the assignment below changes the answer without a
    // new callback. It also shows that the result is asked for again and not remembered.
    items.SetOnGetValue([&pass](TRunConditionItems *, TRunConditionItem *, bool &p) { p = pass; });
    EXPECT_FALSE(items.IsEnabled(deep->ID()));
    pass = true;
    EXPECT_TRUE(items.IsEnabled(deep->ID()));

    // a circle of parents ends without a top
    TExcelTreeItem *a = items.Add(0, ettGroup, QStringLiteral("a"));
    TExcelTreeItem *b = items.Add(a->ID(), ettGroup, QStringLiteral("b"));
    // The circle can be closed only now, once both items have an ID. A walk up the parents would
    // never reach an end here, so the queries must notice this and give up.
    a->SetFK_ID(b->ID());
    EXPECT_EQ(items.FindTopItem(a->ID()), nullptr);
    EXPECT_FALSE(items.IsEnabled(b->ID()));
}

// Saves an export object as text, loads it into a second one and compares single settings at
// several depths: the page, the field, its footer and its heading.
TEST(ExcelModel, TreeTravelsWithTheObjectText)
{
    TTaskExcel excel;
    TExcelTreeItem *sheet = excel.TreeItems()->Add(0, ettPage, QStringLiteral("Лист"));
    sheet->Page()->SetDataSetID(18);
    sheet->Page()->SetVisibleType(svtVeryHide);
    TExcelTreeItem *field = excel.TreeItems()->Add(sheet->ID(), ettField, QStringLiteral("Сумма"));
    field->Field()->SetFieldName(QStringLiteral("SUMMA"));
    field->Field()->FooterCell()->SetAgrType(agrAvg);
    field->Field()->HeaderCell()->SetColor(TColor(0x00FF00));
    const QString text = ObjectToText(&excel);

    TTaskExcel copy;
    ObjectFromText(&copy, text);
    ASSERT_EQ(copy.TreeItems()->Count(), 2);
    TExcelTreeItem *s = copy.TreeItems()->GetItem(0);
    TExcelTreeItem *f = copy.TreeItems()->GetItem(1);
    ASSERT_TRUE(s->Page());
    EXPECT_EQ(s->Page()->DataSetID(), 18);
    EXPECT_EQ(s->Page()->VisibleType(), svtVeryHide);
    ASSERT_TRUE(f->Field());
    // The link between field and sheet is an ID, so the IDs have to survive loading or the tree
    // would fall apart.
    EXPECT_EQ(f->FK_ID(), s->ID());
    EXPECT_EQ(f->Field()->FieldName(), QStringLiteral("SUMMA"));
    EXPECT_EQ(f->Field()->FooterCell()->AgrType(), agrAvg);
    EXPECT_EQ(f->Field()->HeaderCell()->Color(), TColor(0x00FF00));
    // Writing the copy again must give the identical text. This also catches differences in
    // properties that the checks above do not look at.
    EXPECT_EQ(ObjectToText(&copy), text);
}

TEST(ExcelApplication, AddressesLimitsAndFormulas)
{
    // Rows and columns count from 0, while the address counts from 1, so row 9 and column 25 give
    // Z10. The columns are picked where the number of letters changes: 25 to 26 and 701 to 702.
    // 16383 is the last of 16384 columns.
    const struct { int row, column; const char *address; } cases[] = {
        {0, 0, "A1"}, {9, 25, "Z10"}, {0, 26, "AA1"}, {4, 701, "ZZ5"}, {0, 702, "AAA1"}, {0, 16383, "XFD1"}};
    for (const auto &c : cases)
        EXPECT_EQ(TTaskExcelApplication::GetCellAddress(c.row, c.column), QString::fromLatin1(c.address));

    TTaskExcelApplication app(nullptr);
    EXPECT_EQ(app.MaxColumns, 16384u);
    EXPECT_EQ(app.MaxRows, 1048576u);
    // Versions from 12 on have the large limits. The table includes a leading blank, text after
    // the number, and a bare 9, which must be compared as a number: as text it would come after
    // 12.
    const struct { const char *version; unsigned columns, rows; } versions[] = {
        {"11.0", 256, 65536}, {"16.0", 16384, 1048576}, {" 12.0", 16384, 1048576}, {"9", 256, 65536},
        {"12.0 (build)", 16384, 1048576}};
    for (const auto &v : versions) {
        app.ApplyVersion(QString::fromLatin1(v.version));
        EXPECT_EQ(app.MaxColumns, v.columns) << v.version;
        EXPECT_EQ(app.MaxRows, v.rows) << v.version;
    }
    app.ApplyVersion(TXlsxWorkbook::Version());
    EXPECT_EQ(app.MaxColumns, 16384u) << "the file's own format";

    EXPECT_EQ(TTaskExcelApplication::GetHyperlinkFormula(QStringLiteral("http://a/?\"q\"")),
              QStringLiteral("=HYPERLINK(\"http://a/?\"\"q\"\"\")"));
    const struct { TAgrType type; const char *formula; } aggregates[] = {
        {agrSum, "=SUM(B3:B9)"}, {agrCount, "=COUNTA(B3:B9)"}, {agrAvg, "=AVERAGE(B3:B9)"},
        {agrMax, "=MAX(B3:B9)"}, {agrMin, "=MIN(B3:B9)"}};
    // The corners are given as first row, first column, last row and last column, counted from 0.
    // Rows 2 to 8 in column 1 therefore become B3:B9.
    for (const auto &a : aggregates)
        EXPECT_EQ(TTaskExcelApplication::GetAggregateFormula(a.type, 2, 1, 8, 1), QString::fromLatin1(a.formula));
}

} // namespace

namespace {

// The limits themselves are allowed: 16384 columns pass and 16385 are refused, and likewise for
// the rows. A check that passes shows nothing to the user.
TEST(ExcelApplication, ChecksTellTheUserAndRefuse)
{
    kvtest::TTestHost host;
    TTaskExcelApplication app(&host);
    EXPECT_TRUE(app.CheckColumnCount(QStringLiteral("Лист"), 16384));
    EXPECT_TRUE(host.Boxes.isEmpty());
    EXPECT_FALSE(app.CheckColumnCount(QStringLiteral("Лист"), 16385));
    EXPECT_TRUE(app.CheckRowCount(18, 1048576));
    EXPECT_FALSE(app.CheckRowCount(18, 1048577));
    // Setting an older version lowers the limits of the same object, so a data set of 65537 rows
    // is now refused although it was far below the earlier limit.
    app.ApplyVersion(QStringLiteral("11.0"));
    EXPECT_FALSE(app.CheckRowCount(7, 65537));
    EXPECT_EQ(host.BoxTexts(),
              QStringList({"Экспорт не возможен, т.к. кол-во столбцов на листе <Лист> больше 16384, поддерживающей "
                           "текущей версией Excel",
                           "У данных [ID = 18] превышено допустимое кол-во строк <1048577 > 1048576>",
                           "У данных [ID = 7] превышено допустимое кол-во строк <65537 > 65536>"}));
    for (const kvtest::TBoxSeen &b : host.Boxes) {
        EXPECT_EQ(b.Caption, QStringLiteral("Внимание"));
        EXPECT_EQ(b.Buttons, TBoxButtons::Ok);
    }
}

TEST(ExcelApplication, TheExportObjectIsAClassOfItsType)
{
    // Registration comes first, because the checks below look up the class, create an object by
    // its type and expect the grid's hook to be filled.
    RegisterExcelClasses();
    const TRegisteredClass *c = ObjectTypeClass(obtExcel);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Name, QStringLiteral("TTaskExcel"));
    TNonVisualComponent owner;
    QObject *object = CreateTaskObject(obtExcel, &owner);
    auto *excel = qobject_cast<TTaskExcel *>(object);
    ASSERT_TRUE(excel);
    excel->SetOID(57);
    TExcelTreeItem *item = excel->TreeItems()->Add(0, ettPage, QStringLiteral("S"));
    EXPECT_EQ(item->OID(), 57) << "items take the object's ID";
    // The list offers the same word that CallFunction accepts, with the same capital letter.
    EXPECT_EQ(ObjectFunctions(obtExcel), QStringList({"Execute"}));
    EXPECT_TRUE(bool(TTaskDBGrid::ExportHook())) << "the grid's export command is given its work";
}

} // namespace
