/*
 * Checks how a run condition is worded and how icon bytes travel as text. The first two tests run
 * a table of operators and condition codes through ConditionItemText and cut an over-long value
 * list with MeaningListText. The last one has Qt write a real icon, takes it through Base64 and
 * back, and reads its size both from the bytes and from the decoded picture.
 */
#include "taskmodel/ConditionText.h"
#include "taskmodel/IconData.h"

#include <QBuffer>
#include <QImageWriter>
#include <gtest/gtest.h>

using namespace kv;

TEST(ConditionText, Forms)
{
    struct Case { bool group; int op; int cond; QStringList names; const char *expected; };
    // Codes 9 and 11 have no word, so the text stops after the subject and the names are dropped.
    // Codes 3 and 4 have a word but take no names either.
    const std::vector<Case> cases = {
        {false, otAnd, 3 /*vctIsNull*/, {"x"}, "И [DS -> FIELD] <пусто>"},
        {false, otOr, 1, {"a", "b"}, "ИЛИ [DS -> FIELD] <равно> (a, b)"},
        {false, otOr, 2, {"a"}, "ИЛИ [DS -> FIELD] <не равно> a"},
        {true, otAnd, 1, {}, "И (...) "},
        {true, otNone, 1, {}, "(...)"},
        {false, otAnd, 9 /*vctContains: no word*/, {"a"}, "И [DS -> FIELD]"},
        {false, otNone, 11, {"a"}, "[DS -> FIELD]"},
        {false, otIf, 5, {}, "[DS -> FIELD] <больше> "},
        {false, otNone, 12, {"x", "y"}, "[DS -> FIELD] <содержится> x, y"},
        {false, otNone, 4, {"x", "y"}, "[DS -> FIELD] <не пусто> "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConditionItemText(c.group, c.op, c.cond, "DS -> FIELD", c.names), QString::fromUtf8(c.expected));
}

TEST(ConditionText, LongListIsCut)
{
    QStringList names;
    for (int i = 0; i < 30; ++i)
        names << QStringLiteral("Длинное имя значения %1").arg(i, 2, 10, QChar('0'));
    const QString text = MeaningListText(names);
    // each name is 23 characters, joined by ", " (25 each): the fifth name passes 100
    EXPECT_TRUE(text.endsWith(QStringLiteral("Длинное имя значения 04, ...")));
    // Five names, four separators and the closing ", ...": 115 + 8 + 5 = 128. Four names make 98
    // characters, still under 100, so a fifth goes in before the cut.
    EXPECT_EQ(text.size(), 5 * 23 + 4 * 2 + 5);
    EXPECT_EQ(MeaningListText({"a", "b"}), "a, b");
}

TEST(IconData, Base64LinesAndIconSize)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray ico;
    QBuffer buffer(&ico);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&buffer, "ico").write(image));

    const QString b64 = EncodeIconBase64(ico);
    const QStringList lines = b64.split(QStringLiteral("\r\n"));
    ASSERT_GT(lines.size(), 1);
    // The last line is left out because it may be shorter than 76.
    for (int i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 76);
    EXPECT_FALSE(b64.endsWith('\n'));
    EXPECT_EQ(DecodeIconBase64(b64), ico);

    const TIconSize size = ReadIconSize(ico);
    EXPECT_EQ(size.Width, 32);
    EXPECT_EQ(size.Height, 32);
    EXPECT_EQ(DecodeIcon(ico).size(), QSize(32, 32));
    EXPECT_THROW(ReadIconSize("not an icon at all, no no no"), EInvalidGraphic);
}
