// The grid pack's pieces under the data inspector: edit masks, the calculator, recent values and
// the pick-list and lookup drop-downs.
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/grid/InspectorEditMask.h"
#include "platform/grid/InspectorPopups.h"

#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace kv;

TEST(EditMask, StoredMasksBecomeQtInputMasks)
{
    // A stored mask has up to three sections parted by ";": the mask, whether literals are saved,
    // and the blank character. The rows pin the defaults too: without a second section literals
    // are saved, as in "CCcc", and without a third the blank is "_", as in "AB_CD;0".
    struct Case {
        const char *stored;
        const char *inputMask;
        bool saveLiterals;
        QChar blank;
    };
    // The digit signs swap on the way: a stored 0, a required digit, becomes Qt's 9, and a stored
    // 9, an optional one, becomes Qt's 0. So "99/99/0000" gives "00.00.9999", with dots for the
    // slashes. A leading stored "!" is dropped, while the "!" in "!NNnn" is Qt's own switch for no
    // case change and stands for "<>". An empty mask stays empty and gets no ";_".
    const Case cases[] = {
        {"", "", true, '_'},
        {"!99/99/0000;1;_", "00.00.9999;_", true, '_'},        // date: optional and required digits
        {"!90:00;1;_", "09:99;_", true, '_'},                  // time separator
        {"000-000;0;*", "999-999;*", false, '*'},              // literals not saved, own blank
        {">LL<ll;1;_", ">AA<aa;_", true, '_'},                 // case switches, letters
        {"<>AAaa;1;_", "!NNnn;_", true, '_'},                  // no case change
        {"CCcc", "XXxx;_", true, '_'},                         // any character, no sections
        {"\\A\\9#", "\\A\\9#;_", true, '_'},                   // escaped mask characters stay literal
        {"+7 (000) 000-00-00;1;_", "+7 (999) 999-99-99;_", true, '_'},
        {"AB_CD;0", "N\\B X\\D;_", false, '_'},                // "_" a space; B and D literals, escaped for Qt
        {"99\\;99;1;_", "00\\;00;_", true, '_'},               // an escaped ";" is part of the mask
    };
    for (const Case &c : cases) {
        const TQtEditMask m = TranslateEditMask(QString::fromLatin1(c.stored));
        EXPECT_EQ(m.InputMask, QString::fromLatin1(c.inputMask)) << c.stored;
        EXPECT_EQ(m.SaveLiterals, c.saveLiterals) << c.stored;
        EXPECT_EQ(m.Blank, c.blank) << c.stored;
    }
}

TEST(EditMask, TheValueKeepsLiteralsOnlyWhenTheMaskSavesThem)
{
    struct Case {
        const char *stored;
        const char *typed;
        const char *value;
    };
    // The first two rows differ just in the second section, which decides between "123456" and
    // "123-456". In the last row the untouched field still shows its dash, yet the value must be
    // empty and not "-".
    const Case cases[] = {
        {"000-000;0;_", "123456", "123456"},
        {"000-000;1;_", "123456", "123-456"},
        {"!99/99/0000;1;_", "01022024", "01.02.2024"},
        {"000-000;1;_", "", ""},
    };
    for (const Case &c : cases) {
        const TQtEditMask m = TranslateEditMask(QString::fromLatin1(c.stored));
        QLineEdit edit;
        edit.setInputMask(m.InputMask);
        edit.setText(QString::fromLatin1(c.typed));
        // displayText keeps the blanks that text() would strip, so EditMaskValue can see which
        // positions were left unfilled.
        EXPECT_EQ(EditMaskValue(m, edit.displayText()), QString::fromLatin1(c.value)) << c.stored << " " << c.typed;
    }
}

TEST(InspectorPopups, CalculatorEvaluatesItsText)
{
    struct Case {
        const char *text;
        bool ok;
        double value;
    };
    // A comma counts as the decimal sign, so 1,5*2 is 3. Division by zero, a missing operand and
    // plain words are reported through the return value.
    const Case cases[] = {{"2+3*4", true, 14}, {"(2+3)*4", true, 20}, {"1,5*2", true, 3}, {"-3+1", true, -2},
                          {"7/0", false, 0},   {"2+", false, 0},      {"abc", false, 0}};
    for (const Case &c : cases) {
        double v = 0;
        EXPECT_EQ(EvaluateCalculatorText(QString::fromLatin1(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    TPopupCalculatorEh calc;
    // The operator carries on from the value set, and Value() works out the pending text without
    // an "=": 2.5, then "*2", gives 5.
    calc.SetValue(2.5);
    calc.SendChar(QLatin1Char('*'));
    calc.SendChar(QLatin1Char('2'));
    EXPECT_DOUBLE_EQ(calc.Value().toDouble(), 5.0);
}

TEST(InspectorPopups, RecentValuesComeNewestFirstAndFilterByTheirStart)
{
    TMRUListEh mru;
    mru.SetLimit(3);
    // The second "alpha" moves to the front instead of appearing twice: Alpine, beta, alpha
    // becomes alpha, Alpine, beta. Then gamma goes first and the limit of 3 pushes beta out.
    for (const char *t : {"alpha", "beta", "Alpine", "alpha", "gamma"})
        mru.Add(QString::fromLatin1(t));
    EXPECT_EQ(mru.Items, (QStringList{"gamma", "alpha", "Alpine"}));
    EXPECT_EQ(mru.Filtered(QStringLiteral("al")), (QStringList{"alpha", "Alpine"}));
    mru.SetCaseSensitive(true);
    EXPECT_EQ(mru.Filtered(QStringLiteral("Al")), (QStringList{"Alpine"}));
}

TEST(InspectorPopups, LookupGridReadsKeysAndTextsOfTheRows)
{
    TDataSet ds;
    auto *id = new TIntegerField(&ds);
    id->SetFieldName(QStringLiteral("ID"));
    id->SetDataSet(&ds);
    auto *name = new TStringField(&ds);
    name->SetFieldName(QStringLiteral("NAME"));
    name->SetDataSet(&ds);
    ds.Open();
    // The rows are 10/n1, 20/n2 and 30/n3. Keys unlike the row numbers make a mix-up of key and
    // row position show.
    for (int i = 1; i <= 3; ++i) {
        ds.Append();
        id->SetAsInteger(i * 10);
        name->SetAsString(QStringLiteral("n%1").arg(i));
        ds.Post();
    }
    // The special row has key 0, which no data row uses, and counts as a row of the grid: three
    // records and this one make 4.
    TSpecRowEh spec;
    spec.SetVisible(true);
    spec.SetCellsText(QStringLiteral("(none)"));
    spec.SetValue(0);
    TPopupDataGridEh grid;
    grid.Fill(&ds, QStringLiteral("ID"), QString(), QStringLiteral("NAME"), &spec, true);
    EXPECT_EQ(grid.DataRowCount(), 4);
    grid.SetKeyValue(20);
    EXPECT_EQ(grid.SelectedText(), QStringLiteral("n2"));
    EXPECT_EQ(grid.KeyValue().toInt(), 20);
    grid.SetKeyValue(0);
    EXPECT_EQ(grid.SelectedText(), QStringLiteral("(none)"));
    // A key found in no row leaves the grid without a key instead of keeping the one set before.
    grid.SetKeyValue(99);
    EXPECT_FALSE(grid.KeyValue().isValid());
    // rows a line of the font high; the one column fills a wide drop-down, yet the fitted width stays the texts'
    EXPECT_EQ(grid.rowHeight(1), grid.fontMetrics().height() + 4);
    const int fitted = grid.FittedWidth();
    grid.resize(600, 200);
    grid.show();
    // The pending show and resize events have to run before the stretched column width can be
    // read.
    QApplication::processEvents();
    EXPECT_GT(grid.columnWidth(0), 500);
    EXPECT_EQ(grid.FittedWidth(), fitted);
    EXPECT_LT(fitted, 300);
}
