// The data inspector on real data sets: rows from the item tree, defaults of items, the settings
// pass, keys, stepping, check boxes and the in-place editor's drop-downs.
#include "platform/grid/DataInspector.h"
#include "platform/grid/DataInspectorEdit.h"
#include "platform/core/Variants.h"
#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
#include "platform/core/Notifier.h"
#include "platform/ui/ShortCuts.h"

#include "../common/UrlCatcher.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// An in-memory table with persistent fields: ID, NAME, QTY, FLAG.
class InspectorTest : public ::testing::Test {
protected:
    // Attaches the persistent fields before the data set is opened. Their order here is the order
    // of the inspector's rows, and their display labels become the captions. The grid is shown but
    // not yet linked to the source, so that a test can add its own items first.
    void SetUp() override
    {
        // Returns the field as a TField, which lets the string fields be given their size in the
        // same statement.
        auto add = [&](TField *f, const char *name, const char *label) {
            f->SetFieldName(QString::fromLatin1(name));
            f->SetDisplayLabel(QString::fromUtf8(label));
            f->SetDataSet(&ds);
            return f;
        };
        add(new TIntegerField(&ds), "ID", "Код");
        add(new TStringField(&ds), "NAME", "Имя")->SetSize(40);
        add(new TIntegerField(&ds), "QTY", "Количество");
        add(new TStringField(&ds), "FLAG", "Признак")->SetSize(5);
        src.SetDataSet(&ds);
        grid = new TDBDataInspectorEh(nullptr);
        grid->resize(400, 300);
        grid->show();
    }
    // The grid goes first, while the source and data set it is linked to still exist; only then is
    // the source detached.
    void TearDown() override
    {
        Free(grid);
        src.SetDataSet(nullptr);
    }
    // Quantity is passed as a variant, so a value goes to the field just as given, without an
    // integer conversion in between.
    void AddRow(int id, const QString &name, const QVariant &qty, const QString &flag)
    {
        ds.Append();
        ds.FieldByName("ID")->SetAsInteger(id);
        ds.FieldByName("NAME")->SetAsString(name);
        ds.FieldByName("QTY")->SetValue(qty);
        ds.FieldByName("FLAG")->SetAsString(flag);
        ds.Post();
    }
    // Fills records such as 1, name1, 10, Y and 2, name2, 20, N, then returns to the first, so
    // that RecNo starts at 1 in the tests.
    void Open(int rows = 3)
    {
        ds.Open();
        for (int i = 1; i <= rows; ++i)
            AddRow(i, QStringLiteral("name%1").arg(i), i * 10, i % 2 ? QStringLiteral("Y") : QStringLiteral("N"));
        ds.First();
    }
    // Sends a key to the grid and answers what is left of it. KeyDown takes the key by reference
    // and sets it to 0 when it has used it, so 0 means consumed.
    int Key(int vk, TShiftState shift = {})
    {
        int key = vk;
        grid->KeyDown(key, shift);
        return key;
    }
    // Declared before the source, so it is destroyed after it.
    TDataSet ds;
    TDataSource src;
    TDBDataInspectorEh *grid = nullptr;
};

TEST_F(InspectorTest, FieldsGiveRowsInFieldOrderAndTheIndicatorRowIsFixed)
{
    Open();
    grid->SetDataSource(&src);
    // No items were added by hand: linking the source made one for each of the four fields.
    ASSERT_EQ(grid->Items()->Count(), 4);
    EXPECT_EQ(grid->RowCount(), 4);
    const QStringList captions = {QStringLiteral("Код"), QStringLiteral("Имя"), QStringLiteral("Количество"),
                                  QStringLiteral("Признак")};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(grid->GetItemByRow(i)->Caption(), captions[i]);
        EXPECT_EQ(grid->GetRowByItem(grid->Items()->Items(i)), i);
    }
    EXPECT_EQ(grid->FixedRows(), 0);
    // The indicator takes grid row 0, so the item rows move down by one: item 0 is now in row 1,
    // and row 0 answers no item.
    grid->IndicatorRow()->SetEnabled(true);
    EXPECT_EQ(grid->RowCount(), 5);
    EXPECT_EQ(grid->FixedRows(), 1);
    EXPECT_EQ(grid->GetItemByRow(0), nullptr);
    EXPECT_EQ(grid->GetItemByRow(1)->Caption(), captions[0]);
    EXPECT_EQ(grid->DataRow(0), 1);
    // the indicator row is never the current row: asking for it keeps the current one
    grid->SetFocusCell(1, 2);
    grid->SetFocusCell(1, 0);
    EXPECT_EQ(grid->Row(), 2);
    // a field made invisible hides its row
    ds.FieldByName("QTY")->SetVisible(false);
    // Five rows become four: the indicator and three items.
    grid->ApplySettings();
    EXPECT_EQ(grid->RowCount(), 4);
    // The name is matched without regard to case, and the item still exists; -1 says that it has
    // no row at present.
    EXPECT_EQ(grid->GetRowByItem(grid->GetItemByFieldName(QStringLiteral("qty"))), -1);
}

TEST_F(InspectorTest, TheItemTreeDecidesTheRows)
{
    // Folder A (collapsed) with B and C; folder D (expanded, invisible) with E; F.
    auto *a = grid->Items()->Add();
    a->SetCaption(QStringLiteral("Папка"));
    auto *b = a->Items()->Add();
    b->SetCaption(QStringLiteral("Вложенная"));
    auto *c = a->Items()->Add();
    c->SetCaption(QStringLiteral("вложенная"));
    auto *d = grid->Items()->Add();
    d->SetCaption(QStringLiteral("Скрытая"));
    d->Items()->Add()->SetCaption(QStringLiteral("E"));
    // Expanded on purpose: E must still get no row, because its folder is invisible.
    d->SetExpanded(true);
    d->SetVisible(false);
    auto *f = grid->Items()->Add();
    f->SetCaption(QStringLiteral("F"));
    grid->ApplySettings();
    // Expanding A adds B and C later on, while D and E stay out throughout.
    EXPECT_EQ(grid->GetActiveRows(), 2); // A and F
    EXPECT_EQ(grid->GetRowByItem(b), -1);
    EXPECT_EQ(grid->GetRowByItem(f), 1);
    // found inside a collapsed folder, without regard to case, the first in tree order
    EXPECT_EQ(grid->GetItemByCaption(QStringLiteral("ВЛОЖЕННАЯ")), b);
    EXPECT_EQ(grid->GetItemByCaption(QStringLiteral("нет такой")), nullptr);
    a->SetExpanded(true);
    // The rows are now A, B, C and F, which puts C in row 2.
    EXPECT_EQ(grid->GetActiveRows(), 4);
    EXPECT_EQ(grid->GetRowByItem(c), 2);
    EXPECT_EQ(b->Level(), 1);
    // Steps through the items as they are shown: from the last child of a folder it goes on to the
    // next visible item outside, and back again.
    EXPECT_EQ(b->GetNext(true, true), c);
    EXPECT_EQ(c->GetNext(true, true), f); // D is invisible
    EXPECT_EQ(f->GetPrior(true, true), c);
    // the walk visits children after their parent and stops when asked
    QStringList seen;
    // The callback's last argument decides whether the walk goes on. It is cleared at D, so D is
    // still listed but E and F are not. D is visited although it is invisible.
    grid->IterateItems(false, nullptr, [&](TDBDataInspectorEh *, TInspectorItemEh *it, void *, bool &go) {
        seen << it->Caption();
        go = it != d;
    });
    EXPECT_EQ(seen.join(QLatin1Char(',')), QStringLiteral("Папка,Вложенная,вложенная,Скрытая"));
    // setting the active item opens its folders
    a->SetExpanded(false);
    // C has no row while A is collapsed, so A must be expanded before C can become current in row
    // 2.
    grid->SetActiveItem(c);
    EXPECT_TRUE(a->Expanded());
    EXPECT_EQ(grid->Row(), 2);
}

TEST_F(InspectorTest, DataColumnsAndTheCaptionColumn)
{
    Open();
    grid->SetDataSource(&src);
    const int clientW = grid->GridClientRect().width();
    // Neither 0 nor a negative count is taken over: one data column remains, which with the
    // caption column makes two.
    grid->SetDataColumns(0);
    grid->SetDataColumns(-2);
    EXPECT_EQ(grid->ColCount(), 2);
    // The caption column takes 100 pixels by default and the data column the rest.
    EXPECT_EQ(grid->ColWidths(1), clientW - 100);
    grid->SetDataColumns(3);
    EXPECT_EQ(grid->ColCount(), 4);
    // Whole-number division: what is left over goes to the caption column. For a client width of
    // 398 each data column gets 298 / 3 = 99 and the caption column 398 - 297 = 101.
    const int each = (clientW - 100) / 3;
    EXPECT_EQ(grid->ColWidths(1), each);
    EXPECT_EQ(grid->ColWidths(3), each);
    EXPECT_EQ(grid->ColWidths(0), clientW - 3 * each);
    // One buffered record for each data column.
    EXPECT_EQ(grid->DataLink()->BufferCount(), 3);
    // the record of each column is read through the row reader, without moving the data set
    auto *name = grid->GetItemByFieldName(QStringLiteral("NAME"));
    // The second data column shows the second record while the data set itself stays on the first.
    EXPECT_EQ(name->DisplayText(grid->RecordRowOfColumn(2)), QStringLiteral("name2"));
    EXPECT_EQ(ds.RecNo(), 1);
    grid->SetDataColumns(1);
    grid->SetOptions(grid->Options() | TInspectorOptionsEh::ovHideCaptionColumn);
    grid->SetCaptionWidth(120);
    // Hiding sets the column's width to 0 but keeps the caption width apart from it, so the 120
    // given while hidden takes effect when the column returns.
    EXPECT_EQ(grid->ColWidths(0), 0);
    EXPECT_EQ(grid->CaptionWidth(), 120);
    grid->SetOptions(grid->Options() & ~TInspectorOptionsEh::TMDBDataInspectorOptions(TInspectorOptionsEh::ovHideCaptionColumn));
    EXPECT_EQ(grid->ColWidths(0), 120);
}

TEST_F(InspectorTest, ItemsReadDefaultsUntilGivenTheirOwnValues)
{
    Open();
    grid->SetDataSource(&src);
    auto *it = grid->Items()->Items(1);
    // An empty set: the colour and font below are read from the grid, not stored in the item.
    EXPECT_EQ(it->AssignedValues(), TColumnEhValues());
    EXPECT_EQ(it->Color(), grid->Color());
    EXPECT_TRUE(it->Font()->Equals(*grid->Font()));
    // Giving the grid's own colour still marks the value as assigned, but it need not be stored as
    // long as it equals the default.
    it->SetColor(grid->Color());
    EXPECT_TRUE(it->AssignedValues() & TInspectorEnumsEh::cvColor);
    EXPECT_FALSE(it->IsColorStored());
    it->SetColor(clYellow);
    EXPECT_TRUE(it->IsColorStored());
    // Separates the two kinds of item: the one with its own colour stays yellow, the one without
    // follows the grid.
    grid->SetColor(clAqua);
    EXPECT_EQ(it->Color(), clYellow);
    EXPECT_EQ(grid->Items()->Items(2)->Color(), clAqua);
    // grid-wide defaults until own values
    EXPECT_FALSE(it->AutoFitColWidths());
    grid->ItemDefValues()->SetAutoFitColWidths(true);
    EXPECT_TRUE(it->AutoFitColWidths());
    // False is an own value too: it overrides the grid-wide true instead of counting as unset.
    it->SetAutoFitColWidths(false);
    EXPECT_TRUE(it->AssignedValues() & TInspectorEnumsEh::cvAutoFitColWidths);
    EXPECT_FALSE(it->AutoFitColWidths());
    EXPECT_EQ(it->Layout(), ui::tlTop);
    grid->ItemDefValues()->SetLayout(ui::tlCenter);
    EXPECT_EQ(it->Layout(), ui::tlCenter);
    // read-only: with an active link the field's flag is set, the item's own flag stays unassigned
    it->SetReadOnly(true);
    // The item reads its state back from the field, which is why it answers read-only without an
    // assigned value.
    EXPECT_TRUE(ds.FieldByName("NAME")->ReadOnly());
    EXPECT_FALSE(it->AssignedValues() & TInspectorEnumsEh::cvReadOnly);
    EXPECT_TRUE(it->ReadOnly());
    // display names
    TInspectorCollectionEh loose(nullptr, nullptr, nullptr);
    for (int i = 0; i < 4; ++i)
        loose.Add();
    EXPECT_EQ(loose.Items(3)->DisplayName(), QStringLiteral("3 - <InspectorItem>"));
    EXPECT_EQ(loose.Items(3)->Color(), clWindow);
    // the defaults object copies all but Layout and AutoFitColWidths
    TMDBItemDefValues target(nullptr), source(nullptr);
    source.SetLayout(ui::tlBottom);
    source.SetAutoFitColWidths(true);
    source.SetEndEllipsis(true);
    source.SetDropDownTitleColor(clRed);
    // The target keeps its own starting values for the two excluded properties, tlTop and false.
    target.Assign(&source);
    EXPECT_EQ(target.Layout(), ui::tlTop);
    EXPECT_FALSE(target.AutoFitColWidths());
    EXPECT_TRUE(target.EndEllipsis());
    EXPECT_EQ(target.DropDownTitleColor(), clRed);
}

TEST_F(InspectorTest, KeysMoveTheCurrentCellAndFold)
{
    // Folder with three fields, then the rest of the fields at the top level.
    Open();
    // Items are made by hand before the source is linked, so the rows follow this tree and not the
    // plain field list.
    auto *folder = grid->Items()->Add();
    folder->SetCaption(QStringLiteral("Папка"));
    folder->SetReadOnly(true);
    for (const char *n : {"ID", "NAME", "QTY"})
        folder->Items()->Add()->SetDataField(QString::fromLatin1(n));
    grid->Items()->Add()->SetDataField(QStringLiteral("FLAG"));
    // With the indicator in row 0 the folder is row 1. Collapsed, FLAG is row 2; expanded, the
    // three fields take rows 2 to 4 and FLAG moves to row 5.
    grid->IndicatorRow()->SetEnabled(true);
    grid->SetDataSource(&src);
    grid->setFocus();
    grid->DoEnter();
    // One key press with the row before it, and the row, folder state and consumption expected
    // after it.
    struct Case {
        int key;
        TShiftState shift;
        int rowBefore;
        int rowAfter;
        bool expandedAfter;
        bool consumed;
    };
    // The cases form one path: each starts in the row and folder state the previous one left, so
    // they cannot be reordered or dropped singly.
    const std::vector<Case> cases = {
        {vkDown, {}, 1, 2, false, true},            // folder -> FLAG (folder collapsed)
        {vkUp, {}, 2, 1, false, true},              // FLAG -> folder
        {vkUp, {}, 1, 1, false, true},              // the first item row stays (indicator above)
        {vkRight, {}, 1, 1, true, true},            // read-only folder: Right expands
        {vkDown, {}, 1, 2, true, true},
        {vkNext, {}, 2, 5, true, true},             // Page Down stops at the last row
        {vkPrior, {}, 5, 1, true, true},            // Page Up never reaches the indicator row
        {vkEnd, TShiftState(ssCtrl), 1, 5, true, true},
        {vkHome, TShiftState(ssCtrl), 5, 1, true, true},
        {vkLeft, {}, 1, 1, false, true},            // Left collapses
        {vkLeft, TShiftState(ssCtrl), 1, 1, false, true},
    };
    for (const Case &c : cases) {
        // Stops at the first break in the path, since the later cases would start from a wrong
        // row.
        ASSERT_EQ(grid->Row(), c.rowBefore) << c.key;
        const int left = Key(c.key, c.shift);
        EXPECT_EQ(grid->Row(), c.rowAfter) << c.key;
        EXPECT_EQ(folder->Expanded(), c.expandedAfter) << c.key;
        EXPECT_EQ(left == 0, c.consumed) << c.key;
    }
    // a Tab with the folder expanded walks into it, skipping nothing tab-stopped
    folder->SetExpanded(true);
    // Back to the folder's row, from which Tab enters the first child.
    grid->SetFocusCell(1, 1);
    Key(vkTab);
    EXPECT_EQ(grid->GetActiveItem()->DataField(), QStringLiteral("ID"));
    // Without its tab stop NAME is passed over in both directions: Tab goes from ID to QTY, and
    // Shift+Tab from QTY back to ID.
    grid->GetItemByFieldName(QStringLiteral("NAME"))->SetTabStop(false);
    Key(vkTab);
    EXPECT_EQ(grid->GetActiveItem()->DataField(), QStringLiteral("QTY"));
    Key(vkTab, TShiftState(ssShift));
    EXPECT_EQ(grid->GetActiveItem()->DataField(), QStringLiteral("ID"));
}

TEST_F(InspectorTest, RecordKeysMoveTheDataSetOnlyWithSeveralColumns)
{
    // Two records for three data columns, so the end of the data is reached before the columns run
    // out.
    Open(2);
    grid->SetDataSource(&src);
    EXPECT_NE(Key(vkRight), 0); // one data column: not a record key
    EXPECT_EQ(ds.RecNo(), 1);
    grid->SetDataColumns(3);
    // Consumed now: the data set moves to record 2 and the current column follows it to column 2.
    EXPECT_EQ(Key(vkRight), 0);
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(grid->Col(), 2);
    ds.Last();
    // Last alone only stands on the final record; the extra Next runs past it and sets the
    // end-of-data state that the next key press needs.
    ds.Next(); // at the end
    EXPECT_NE(Key(vkRight), 0); // at the end of the data set: nothing, not consumed
    // Left is still accepted at the end and goes from record 2 to record 1.
    EXPECT_EQ(Key(vkLeft), 0);
    EXPECT_EQ(ds.RecNo(), 1);
}

TEST_F(InspectorTest, CheckBoxStatesAndTheSpaceKey)
{
    Open(1);
    auto *it = grid->Items()->Add();
    it->SetDataField(QStringLiteral("FLAG"));
    it->VisibleOptions()->SetVisibleType(TVisibleEnums::vftCheckBox);
    // The first line lists the spellings of checked and the second those of unchecked, separated
    // by semicolons. They are compared without regard to case, and the first one in a line is the
    // one written back.
    it->KeyList()->Add(QStringLiteral("Y;YES"));
    it->KeyList()->Add(QStringLiteral("N;NO"));
    grid->SetDataSource(&src);
    EXPECT_EQ(it->GetBarType(), TInspectorEnumsEh::ctCheckboxes);
    // A stored field value and the check box state it must give.
    struct Case {
        QVariant stored;
        ui::TCheckBoxState state;
    };
    // A value found in neither line, x for instance, and a null both give the grayed state.
    for (const Case &c : std::vector<Case>{{QStringLiteral("yes"), ui::cbChecked},
                                           {QStringLiteral("Y"), ui::cbChecked},
                                           {QStringLiteral("n"), ui::cbUnchecked},
                                           {QStringLiteral("NO"), ui::cbUnchecked},
                                           {QStringLiteral("x"), ui::cbGrayed},
                                           {kv::Null(), ui::cbGrayed}}) {
        ds.Edit();
        ds.FieldByName("FLAG")->SetValue(c.stored);
        ds.Post();
        EXPECT_EQ(it->CheckboxState(), c.state) << c.stored.toString().toStdString();
    }
    // the space key toggles, writing the first entry of a line
    grid->SetActiveItem(it);
    // KeyPress takes the character by reference and may change it, so it is set anew before each
    // press.
    QChar space = QLatin1Char(' ');
    // The field is null after the last case, so this press starts from grayed: it goes to checked
    // and writes Y, the next one goes to unchecked and writes N.
    grid->KeyPress(space);
    EXPECT_EQ(ds.FieldByName("FLAG")->AsString(), QStringLiteral("Y"));
    space = QLatin1Char(' ');
    grid->KeyPress(space);
    EXPECT_EQ(ds.FieldByName("FLAG")->AsString(), QStringLiteral("N"));
    // A check box cell is worked directly, without a text editor opening over it.
    EXPECT_FALSE(grid->UseDefaultEditor());
    // a read-only grid does not toggle
    grid->SetReadOnly(true);
    space = QLatin1Char(' ');
    grid->KeyPress(space);
    EXPECT_EQ(ds.FieldByName("FLAG")->AsString(), QStringLiteral("N"));
}

// Ctrl+click on a link cell opens only web, mail and ftp addresses from the data, as the URL label does; a
// path, a file URL or any other scheme is shown, never handed to the desktop.
TEST_F(InspectorTest, ALinkFromDataOpensOnlyWebMailAndFtp)
{
    Open(1);
    auto *it = grid->Items()->Add();
    it->SetDataField(QStringLiteral("NAME"));
    it->VisibleOptions()->SetVisibleType(TVisibleEnums::vftURL);
    grid->SetDataSource(&src);
    ASSERT_EQ(it->GetBarType(), TInspectorEnumsEh::ctURLView);
    // Collects the addresses that would be opened, so the test starts no browser or mail program.
    kvtest::UrlCatcher opened;
    QStringList shown;
    // Catches the texts shown to the user and answers true in place of a message box. The former
    // notifier is kept and put back at the end.
    const NotifierFn kept = SetNotifier([&](NotifyKind, const QString &, const QString &text) {
        shown << text;
        return true;
    });
    const struct {
        QString data, opened;
    } cases[] = {
        {QStringLiteral("https://example.org/a"), QStringLiteral("https://example.org/a")},
        {QStringLiteral("www.example.org"), QStringLiteral("http://www.example.org")},
        {QStringLiteral("mailto:someone@example.org"), QStringLiteral("mailto:someone@example.org")},
        {QStringLiteral("file:///etc/passwd"), QString()},
        {QStringLiteral("/bin/sh"), QString()},
        {QStringLiteral("../../bin/sh"), QString()},
        {QStringLiteral("javascript:alert(1)"), QString()},
        {QStringLiteral("smb://host/share"), QString()},
    };
    const int row = grid->GetRowByItem(it);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data.toStdString());
        ds.Edit();
        ds.FieldByName("NAME")->SetAsString(c.data);
        ds.Post();
        // Both records are emptied for each case, so the comparisons see the outcome of one click
        // only.
        opened.Opened.clear();
        shown.clear();
        const QRect cell = grid->CellRect(1, row);
        ASSERT_TRUE(cell.isValid());
        // Aims inside the text rather than at the cell's middle, which may be blank beside a short
        // value: past a 2-pixel margin and the width of the first two characters, measured in the
        // item's font.
        const QPoint on(cell.left() + 2 + QFontMetrics(it->Font()->ToQFont()).horizontalAdvance(c.data.left(2)), cell.center().y());
        QTest::mouseClick(grid, Qt::LeftButton, Qt::ControlModifier, on);
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(opened.Opened.isEmpty()) << opened.Texts().join(u'|').toStdString();
            // The text is shown exactly as it stands in the field.
            EXPECT_EQ(shown, QStringList{c.data});
        } else {
            EXPECT_EQ(opened.Texts(), QStringList{c.opened});
            EXPECT_TRUE(shown.isEmpty());
        }
    }
    // The lambda refers to the local list of shown texts, so it must not stay installed after the
    // test returns.
    SetNotifier(kept);
}

TEST_F(InspectorTest, UpDownStepping)
{
    Open(1);
    // Keys and pick texts belong together by position: key 1 goes with the first text, key 3 with
    // the third. The field holds the key.
    auto *keyed = grid->Items()->Add();
    keyed->SetDataField(QStringLiteral("QTY"));
    for (const char *k : {"1", "2", "3"})
        keyed->KeyList()->Add(QString::fromLatin1(k));
    for (const char *p : {"один", "два", "три"})
        keyed->PickList()->Add(QString::fromUtf8(p));
    auto *picked = grid->Items()->Add();
    picked->SetDataField(QStringLiteral("NAME"));
    for (const char *p : {"a", "b", "c"})
        picked->PickList()->Add(QString::fromLatin1(p));
    auto *number = grid->Items()->Add();
    number->SetDataField(QStringLiteral("ID"));
    grid->SetDataSource(&src);
    EXPECT_EQ(keyed->GetBarType(), TInspectorEnumsEh::ctKeyPickList);
    EXPECT_EQ(picked->GetBarType(), TInspectorEnumsEh::ctPickList);
    // A start value, the increment to apply to it and the field's text after the step.
    struct Case {
        TInspectorItemEh *item;
        QVariant start;
        double increment;
        QString expected;
    };
    // Lists step by one entry and wrap round; the increment only selects the direction, so 1 goes
    // forward and 2.0 takes key 1 back to 3. For a plain number the increment is added: 4 with -2
    // gives 2.
    const std::vector<Case> cases = {
        {keyed, 3, 1.0, "1"},     // forward from the last key wraps to the first
        {keyed, 1, -1.0, "3"},    // backward from the first wraps to the last
        {keyed, 1, 2.0, "3"},     // any increment but 1 steps backward
        {keyed, 2, 0.5, "1"},
        {keyed, 7, 1.0, "1"},     // not in the list: forward gives the first
        {keyed, 7, -1.0, "3"},
        {picked, "b", 1.0, "c"},
        {picked, "c", 1.0, "a"},
        {picked, "zz", -1.0, "c"},
        {number, kv::Null(), 5.0, "0"}, // a null number becomes 0 after one step of any increment
        {number, 4, 1.0, "5"},
        {number, 4, -2.0, "2"},
    };
    for (const Case &c : cases) {
        ds.Edit();
        c.item->Field()->SetValue(c.start);
        // Posts the start value, so that the step begins from a stored record and not in the
        // middle of an edit.
        ds.Post();
        c.item->SetNextFieldValue(c.increment);
        EXPECT_EQ(c.item->Field()->AsString(), c.expected)
            << c.item->DataField().toStdString() << " " << c.start.toString().toStdString() << " " << c.increment;
        ds.Post();
    }
    // The last case for this item left key 3 in the field, and the cell shows the text paired with
    // it.
    EXPECT_EQ(keyed->DisplayText(), QStringLiteral("три"));
}

TEST_F(InspectorTest, PickListAndCalculatorCloseUpValues)
{
    Open(1);
    auto *keyed = grid->Items()->Add();
    keyed->SetDataField(QStringLiteral("QTY"));
    // The first key equals the quantity 10 of the only record, so the editor opens with a match.
    for (const char *k : {"10", "20"})
        keyed->KeyList()->Add(QString::fromLatin1(k));
    for (const char *p : {"десять", "двадцать"})
        keyed->PickList()->Add(QString::fromUtf8(p));
    auto *calc = grid->Items()->Add();
    calc->SetDataField(QStringLiteral("ID"));
    // With a drop-down button on an integer field the editor offers the calculator.
    calc->SetButtonStyle(TInspectorEnumsEh::cbsDropDown);
    grid->SetDataSource(&src);
    grid->setFocus();
    grid->DoEnter();
    TDBDataInspectorEditEh *ed = grid->InplaceEditor();
    // key pick list: the pick text is shown, the key is written
    grid->SetActiveItem(keyed);
    ASSERT_TRUE(grid->EditorShowing());
    EXPECT_EQ(ed->EditStyle(), TDBDataInspectorEditEh::esPickList);
    EXPECT_EQ(ed->text(), QStringLiteral("десять"));
    // The list opens on the entry that matches the current key, here index 0.
    ed->DropDown();
    ASSERT_TRUE(ed->ListVisible());
    EXPECT_EQ(ed->PickList()->Items(), (QStringList{QStringLiteral("десять"), QStringLiteral("двадцать")}));
    EXPECT_EQ(ed->PickList()->ItemIndex(), 0);
    ed->PickList()->SetItemIndex(1);
    // Accepting changes the editor's text and the pending key together; UpdateRecord then carries
    // the key 20, not the shown text, into the field.
    ed->CloseUp(true);
    EXPECT_FALSE(ed->ListVisible());
    EXPECT_EQ(ed->text(), QStringLiteral("двадцать"));
    EXPECT_EQ(grid->EditKeyValue().toString(), QStringLiteral("20"));
    grid->DataLink()->UpdateRecord();
    EXPECT_EQ(ds.FieldByName("QTY")->AsInteger(), 20);
    // closing without accepting restores the grid's text
    ed->DropDown();
    ed->PickList()->SetItemIndex(0);
    ed->CloseUp(false);
    EXPECT_EQ(ed->text(), QStringLiteral("двадцать"));
    // calculator on a numeric field
    grid->SetActiveItem(calc);
    EXPECT_EQ(ed->EditStyle(), TDBDataInspectorEditEh::esDropDown);
    ASSERT_TRUE(ed->CanDropCalculator());
    ed->DropDown();
    // The result 14 shows that multiplication binds first; working from left to right would give
    // 20.
    ed->Calculator()->setText(QStringLiteral("2+3*4"));
    ed->CloseUp(true);
    EXPECT_EQ(ed->text(), QStringLiteral("14"));
    grid->DataLink()->UpdateRecord();
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 14);
    // Ends the edit that UpdateRecord left open.
    ds.Post();
}

TEST_F(InspectorTest, TypingCompletesAgainstPickLinesAndPasteLocatesAPrefix)
{
    Open(1);
    auto *keyed = grid->Items()->Add();
    keyed->SetDataField(QStringLiteral("FLAG"));
    for (const char *k : {"A", "B", "C"})
        keyed->KeyList()->Add(QString::fromLatin1(k));
    // Two texts begin with a and one with c, so the single letter c is enough to find its line,
    // while the paste below needs its whole prefix.
    for (const char *p : {"apple", "a12b-line", "cherry"})
        keyed->PickList()->Add(QString::fromLatin1(p));
    grid->SetDataSource(&src);
    grid->setFocus();
    grid->DoEnter();
    grid->SetActiveItem(keyed);
    TDBDataInspectorEditEh *ed = grid->InplaceEditor();
    ASSERT_TRUE(grid->EditorShowing());
    ed->setText(QString());
    // The typed letter is completed to the whole line, and the added part is selected so that
    // further typing replaces it. The pending key changes to C at the same time.
    EXPECT_TRUE(ed->HandleChar(QLatin1Char('c')));
    EXPECT_EQ(ed->text(), QStringLiteral("cherry"));
    EXPECT_EQ(ed->selectedText(), QStringLiteral("herry"));
    EXPECT_EQ(grid->EditKeyValue().toString(), QStringLiteral("C"));
    // an unmatched character on a key pick list is swallowed
    EXPECT_TRUE(ed->HandleChar(QLatin1Char('z')));
    EXPECT_EQ(ed->text(), QStringLiteral("cherry"));
    // paste "12" with the caret between a and b of "ab": "a12b" is looked up as a prefix
    ed->setText(QStringLiteral("ab"));
    // The pasted text is joined with what stands on both sides of the caret, which is why the
    // caret must lie between the two letters.
    ed->setCursorPosition(1);
    QApplication::clipboard()->setText(QStringLiteral("12"));
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(ed, &paste);
    // The found line replaces the whole text, and its key B is what gets written.
    EXPECT_EQ(ed->text(), QStringLiteral("a12b-line"));
    EXPECT_EQ(grid->EditKeyValue().toString(), QStringLiteral("B"));
    grid->DataLink()->UpdateRecord();
    EXPECT_EQ(ds.FieldByName("FLAG")->AsString(), QStringLiteral("B"));
}

TEST_F(InspectorTest, EditButtonsAndCtrlEnter)
{
    Open(1);
    auto *it = grid->Items()->Add();
    it->SetDataField(QStringLiteral("NAME"));
    // The item's own ellipsis button and the one added below make up the two buttons counted in
    // the editor.
    it->SetButtonStyle(TInspectorEnumsEh::cbsEllipsis);
    int clicks = 0;
    grid->OnEditButtonClick = [&](QObject *) { ++clicks; };
    int extra = -1;
    // The number given here arrives in the click handler as the button's Tag, so one handler could
    // tell several buttons apart.
    TEditButtonEh *b = grid->AddButton(it, 7);
    b->SetShortCutText(QStringLiteral("Ctrl+E"));
    b->OnClick = [&](TEditButtonEh *btn, bool &) { extra = btn->Tag; };
    grid->SetDataSource(&src);
    grid->setFocus();
    grid->DoEnter();
    grid->SetActiveItem(it);
    TDBDataInspectorEditEh *ed = grid->InplaceEditor();
    ASSERT_TRUE(grid->EditorShowing());
    EXPECT_EQ(ed->ButtonCount(), 2);
    const QString before = ed->text();
    // Ctrl+Enter presses the ellipsis button and is handled there, so the text does not change.
    EXPECT_TRUE(ed->HandleKeyDown(Qt::Key_Return, Qt::ControlModifier));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(ed->text(), before); // nothing typed
    // The added button answers to its own shortcut, without a mouse click.
    EXPECT_TRUE(ed->HandleKeyDown(Qt::Key_E, Qt::ControlModifier));
    EXPECT_EQ(extra, 7);
    EXPECT_GT(it->EditButtonsWidth(), 0);
}

} // namespace

namespace {

// Uses a data set of its own with a single date field, since the shared fixture has none. A date
// field gets the calendar editor without any button style being set.
TEST(InspectorCalendar, TheCalendarOpensOnTheValueAndWritesTheChosenDate)
{
    TDataSet ds;
    auto *born = new TDateField(&ds);
    born->SetFieldName(QStringLiteral("BORN"));
    born->SetDataSet(&ds);
    TDataSource src;
    src.SetDataSet(&ds);
    ds.Open();
    ds.Append();
    born->SetAsDateTime(EncodeDate(2020, 1, 15));
    ds.Post();
    auto *grid = new TDBDataInspectorEh(nullptr);
    grid->resize(300, 200);
    grid->show();
    grid->SetDataSource(&src);
    grid->setFocus();
    grid->DoEnter();
    grid->SetActiveItem(grid->Items()->Items(0));
    TDBDataInspectorEditEh *ed = grid->InplaceEditor();
    ASSERT_TRUE(grid->EditorShowing());
    EXPECT_EQ(ed->EditStyle(), TDBDataInspectorEditEh::esDateCalendar);
    ed->DropDown();
    ASSERT_TRUE(ed->ListVisible());
    // The calendar opens on the record's date, not on today's.
    EXPECT_EQ(ed->Calendar()->Date(), QDate(2020, 1, 15));
    ed->Calendar()->SetDate(QDate(2024, 3, 5));
    ed->CloseUp(true);
    EXPECT_FALSE(ed->ListVisible());
    // Unlike in the pick list test, UpdateRecord is not called here: accepting the calendar has
    // already written the date to the field.
    EXPECT_EQ(DateTimeToQDateTime(born->AsDateTime()).date(), QDate(2024, 3, 5));
    // an unreadable text falls back to the field's date
    ed->setText(QStringLiteral("??"));
    ed->DropDown();
    EXPECT_EQ(ed->Calendar()->Date(), QDate(2024, 3, 5));
    // Closing without accepting, so the unreadable text is not replaced by a date from the
    // calendar.
    ed->CloseUp(false);
    ds.Post();
    // The source and data set are local variables, so the grid is freed while both still exist.
    Free(grid);
    src.SetDataSet(nullptr);
}

} // namespace

namespace {

// The control of an item receives the key events itself; the grid has to see the navigation keys
// before the control uses them up.
TEST(InspectorCustomControl, NavigationKeysOfTheItemsControlGoToTheGridUnlessF2KeepsThem)
{
    TDataSet ds;
    for (const char *n : {"A", "B", "C"}) {
        auto *f = new TStringField(&ds);
        f->SetFieldName(QString::fromLatin1(n));
        f->SetDataSet(&ds);
    }
    TDataSource src;
    src.SetDataSet(&ds);
    ds.Open();
    ds.Append();
    ds.FieldByName("A")->SetAsString(QStringLiteral("a"));
    ds.Post();
    auto *grid = new TDBDataInspectorEh(nullptr);
    grid->resize(300, 200);
    grid->show();
    // Created without a parent. The grid becomes its parent on showing it, so it is destroyed with
    // the grid and the test does not delete it.
    auto *own = new QLineEdit;
    for (const char *n : {"A", "B", "C"})
        grid->Items()->Add()->SetDataField(QString::fromLatin1(n));
    // Only the middle item gets the control, which leaves a neighbour above and below for the
    // arrow keys to reach.
    grid->Items()->Items(1)->SetCustomControl(own);
    grid->SetDataSource(&src);
    grid->setFocus();
    grid->DoEnter();
    grid->SetActiveItem(grid->Items()->Items(1));
    ASSERT_EQ(grid->CurrentCustomEdit(), own);
    EXPECT_EQ(own->parentWidget(), grid);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // Sent to the line edit, yet the grid moves from row 1 to row 2.
    QApplication::sendEvent(own, &down);
    EXPECT_EQ(grid->Row(), 2);
    // Returns to the item, which makes its control current again before F2 is tried.
    grid->SetActiveItem(grid->Items()->Items(1));
    ASSERT_EQ(grid->Row(), 1);
    ASSERT_EQ(grid->CurrentCustomEdit(), own);
    // Switches the control to keeping its own navigation keys, so the same Down event that moved
    // the grid before now leaves the row at 1.
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(own, &f2);
    QApplication::sendEvent(own, &down);
    EXPECT_EQ(grid->Row(), 1); // F2: the control keeps the arrows
    QKeyEvent ctrlUp(QEvent::KeyPress, Qt::Key_Up, Qt::ControlModifier);
    QApplication::sendEvent(own, &ctrlUp);
    EXPECT_EQ(grid->Row(), 0); // with Ctrl they go to the grid all the same
    Free(grid);
    src.SetDataSet(nullptr);
}

} // namespace
