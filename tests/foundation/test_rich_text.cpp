// Descriptions of changes in RTF, HTML or plain text, shown with their paragraphs and emphasis.
#include "foundation/RichText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// The weight of the character at a position of the document's plain text.
bool BoldAt(QTextDocument &doc, int position)
{
    // A cursor's charFormat() describes the character before the cursor, so the cursor goes one
    // past the position asked for: for the character at 0 it stands at 1.
    QTextCursor c(&doc);
    c.setPosition(position + 1);
    return c.charFormat().fontWeight() == QFont::Bold;
}

TEST(RichText, EveryKindOfDescriptionReadsAsItsText)
{
    struct Case {
        const char *name;
        QByteArray data;
        QString text;
        // Offsets into the expected text, line ends counted; -1 leaves that check out.
        int boldAt = -1, plainAt = -1;
    };
    const Case cases[] = {
        {"RTF in the Cyrillic code page",
         R"({\rtf1\ansi\ansicpg1251\deff0{\fonttbl{\f0\fnil Arial;}}{\colortbl ;\red255\green0\blue0;})"
         R"({\*\generator Msftedit;}\viewkind4\uc1\pard\b\'c2\'e5\'f0\'f1\'e8\'ff 2\b0\par )"
         R"(\'cd\'ee\'e2\'ee\'e5:\tab\i\'f1\'ef\'e8\'f1\'ee\'ea\i0\line \'e3\'ee\'f2\'ee\'e2\par})",
         QStringLiteral("Версия 2\nНовое:\tсписок\nготов\n"), 0, 9}, // a line break reads as a new line
        {"RTF with Unicode characters and their fall-backs",
         R"({\rtf1\ansi\uc1 \u1044?\u1072?\u1090?\u1072? \{1\}\\ \emdash  \u-3913?})",
         QStringLiteral("Дата {1}\\ \u2014 ") + QChar(char16_t(65536 - 3913))},
        {"HTML", "<html><body><p><b>Версия 2</b></p><p>Новое</p></body></html>",
         QStringLiteral("Версия 2\nНовое"), 0, 9},
        {"plain UTF-8", "Версия 2\nНовое", QStringLiteral("Версия 2\nНовое")},
        {"plain Windows-1251", QByteArray("\xc2\xe5\xf0\xf1\xe8\xff 2"), QStringLiteral("Версия 2")},
        {"an RTF cut short", R"({\rtf1\ansi\ansicpg1251 \b \'c2\'e5\'f0)", QStringLiteral("Вер"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        // Old content shows that loading replaces the text rather than adding to it.
        doc.setPlainText(QStringLiteral("old text"));
        LoadRichText(&doc, c.data);
        EXPECT_EQ(doc.toPlainText(), c.text);
        if (c.boldAt >= 0) {
            EXPECT_TRUE(BoldAt(doc, c.boldAt));
        }
        if (c.plainAt >= 0) {
            EXPECT_FALSE(BoldAt(doc, c.plainAt));
        }
    }
}

} // namespace
