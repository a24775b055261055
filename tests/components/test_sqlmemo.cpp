/*
 * Checks the SQL memo from outside: the editor it builds, its colours, search and replace, the
 * editing bar and the link to a data source. Setting the memo type replaces the inner editor, so
 * the tests ask for Memo() again after such a step, and Sci reaches the QScintilla widget beneath
 * to read colours and selection. Search settings live in a TSearchOptions that a test keeps and
 * alters between calls, so a flag set early still holds later on.
 */
#include "components/FindDialogs.h"
#include "components/SqlMemo.h"
#include "components/ToolBar.h"
#include "Sandbox.h"
#include "platform/db/DataSource.h"
#include "platform/ui/Forms.h"

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

using namespace kv;

namespace {

// The QScintilla editor the views module made inside the memo.
QsciScintilla *Sci(const TSynMemo *m) { return qobject_cast<QsciScintilla *>(m->Editor()->Widget()); }
// Gives null both when no lexer is set and when it is of another class, so the tests assert it
// before reading a colour.
QsciLexerSQL *Highlighter(const TSQLMemo *m) { return qobject_cast<QsciLexerSQL *>(Sci(m->Memo())->lexer()); }

class SqlMemoTest : public test::SettingsSandbox {
protected:
    void SetUp() override
    {
        test::SettingsSandbox::SetUp();
        form = new TForm(nullptr);
        form->SetName(QStringLiteral("MemoForm"));
        form->SetBounds(0, 0, 500, 300);
    }
    void TearDown() override
    {
        Free(form);
        test::SettingsSandbox::TearDown();
    }
    TSQLMemo *MakeMemo()
    {
        auto *m = new TSQLMemo(form);
        SetupControl(m, QStringLiteral("SQLMemo"), form, alClient);
        return m;
    }
    TForm *form = nullptr;
};

} // namespace

TEST_F(SqlMemoTest, ParentingBuildsAPlainEditorWithTheStoredLook)
{
    auto *m = new TSQLMemo(form);
    // The type is set while there is no parent yet, and a data-aware editor exists at once;
    // parenting then replaces it with a plain one.
    m->SetMemoType(TSQLMemo::etDBMemo);
    ASSERT_NE(m->Memo(), nullptr);
    EXPECT_EQ(m->Memo()->Name(), QStringLiteral("DBMemo"));
    m->SetReadOnly(true);
    SetupControl(m, QStringLiteral("SQLMemo"), form, alClient);
    ASSERT_NE(m->Memo(), nullptr);
    EXPECT_EQ(m->MemoType(), TSQLMemo::etMemo);
    EXPECT_EQ(m->Memo()->Name(), QStringLiteral("Memo"));
    ASSERT_NE(Sci(m->Memo()), nullptr);
    EXPECT_EQ(Sci(m->Memo())->paper(), QColor(Qt::black));
    EXPECT_EQ(Sci(m->Memo())->color(), QColor(0, 255, 255));
    EXPECT_TRUE(m->ReadOnly());

    // Editing makes the text writable without changing the stored switch; a rebuilt editor is
    // read-only again.
    m->SetEditing(true);
    EXPECT_FALSE(m->ReadOnly());
    // The type is etMemo already; setting it again still has to rebuild the editor, and the next
    // check relies on that.
    m->SetMemoType(TSQLMemo::etMemo);
    EXPECT_TRUE(m->ReadOnly());
}

TEST_F(SqlMemoTest, HighlighterColoursComeBackAfterOffAndOn)
{
    auto *m = MakeMemo();
    m->SetSQLMemoSyn(true);
    ASSERT_NE(Highlighter(m), nullptr);
    EXPECT_EQ(Highlighter(m)->color(QsciLexerSQL::Keyword), QColor(0, 255, 0));
    EXPECT_EQ(Highlighter(m)->color(QsciLexerSQL::Comment), QColor(0xC0, 0xC0, 0xC0));
    m->SetSQLMemoSyn(false);
    EXPECT_FALSE(m->SQLMemoSyn());
    EXPECT_EQ(Sci(m->Memo())->lexer(), nullptr);
    m->SetSQLMemoSyn(true);
    ASSERT_NE(Highlighter(m), nullptr);
    EXPECT_EQ(Highlighter(m)->color(QsciLexerSQL::Keyword), QColor(0, 255, 0));
}

TEST_F(SqlMemoTest, SearchFindsForwardBackwardAndByWholeWord)
{
    auto *m = MakeMemo();
    TSynMemo *e = m->Memo();
    QsciScintilla *sci = Sci(e);
    e->SetText(QStringLiteral("select a from t\nwhere a = :A and ab = 'Поиск'\norder by a"));
    TSearchOptions o;
    o.Text = QStringLiteral("ab");
    o.FromCaret = false;
    ASSERT_TRUE(e->Find(o));
    EXPECT_EQ(sci->selectedText(), QStringLiteral("ab"));

    o.Text = QStringLiteral("поиск"); // case-insensitive Cyrillic
    ASSERT_TRUE(e->Find(o));
    EXPECT_EQ(sci->selectedText(), QStringLiteral("Поиск"));
    o.MatchCase = true;
    EXPECT_FALSE(e->Find(o));

    o = TSearchOptions{};
    o.Text = QStringLiteral("a");
    o.WholeWord = true;
    o.FromCaret = false;
    int found = 0;
    // The first pass starts at the top, later ones at the caret. The loop ends only because a
    // search from the caret moves past the last match and does not wrap round.
    while (e->Find(o)) {
        ++found;
        o.FromCaret = true;
    }
    EXPECT_EQ(found, 4); // "a" twice, ":A", and the last line; not inside "ab" or "and"

    // Backwards without FromCaret starts at the end of the text, so the first hit is the last "a";
    // lines count from 0, so 2 is the third.
    o.Backwards = true;
    o.FromCaret = false;
    ASSERT_TRUE(e->Find(o)) << sci->lines() << " " << sci->text(sci->lines() - 1).toStdString();
    int line, index;
    sci->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);
}

TEST_F(SqlMemoTest, ReplaceOneAndAll)
{
    auto *m = MakeMemo();
    TSynMemo *e = m->Memo();
    QsciScintilla *sci = Sci(e);
    e->SetText(QStringLiteral("a1 A2 a3"));
    TSearchOptions o;
    o.Text = QStringLiteral("a");
    o.ReplaceText = QStringLiteral("aa");
    o.FromCaret = false;
    EXPECT_EQ(e->ReplaceAll(o), 3); // the inserted "aa" is not searched again
    EXPECT_EQ(e->Text(), QStringLiteral("aa1 aa2 aa3"));
    // One undo takes back all three replacements, so ReplaceAll has to group them into a single
    // undo step.
    sci->undo();
    EXPECT_EQ(e->Text(), QStringLiteral("a1 A2 a3"));

    o.MatchCase = true;
    o.ReplaceText = QStringLiteral("b");
    // Find selects the match that ReplaceNext then replaces. With MatchCase on, the "A" of "A2" is
    // passed over.
    ASSERT_TRUE(e->Find(o));
    EXPECT_TRUE(e->ReplaceNext(o)); // replaces the first, moves to "a3"
    EXPECT_EQ(e->Text(), QStringLiteral("b1 A2 a3"));
    EXPECT_EQ(sci->selectedText(), QStringLiteral("a"));

    o.RegExp = true;
    o.Text = QStringLiteral("[0-9]");
    o.ReplaceText = QStringLiteral("#");
    EXPECT_EQ(e->ReplaceAll(o), 3);
    EXPECT_EQ(e->Text(), QStringLiteral("b# A# a#"));

    e->SetReadOnly(true);
    o.Text = QStringLiteral("#");
    EXPECT_EQ(e->ReplaceAll(o), 0);
}

TEST_F(SqlMemoTest, FindDialogDrivesTheEditor)
{
    auto *m = MakeMemo();
    m->Memo()->SetText(QStringLiteral("x y x y x"));
    TSearchOptions o;
    o.Text = QStringLiteral("x");
    o.ReplaceText = QStringLiteral("z");
    o.FromCaret = false;
    TFindDialog dlg(nullptr, m->Memo(), o, true);
    EXPECT_TRUE(dlg.FindNext());
    // The match already selected by FindNext is counted too, as the options say to start at the
    // top and not at the caret.
    EXPECT_EQ(dlg.ReplaceEverything(), 3);
    EXPECT_EQ(dlg.StatusText(), QStringLiteral("Заменено: 3"));
    EXPECT_FALSE(dlg.FindNext());
    EXPECT_EQ(dlg.StatusText(), QStringLiteral("Не найдено"));
}

TEST_F(SqlMemoTest, EditingBarAndRememberedToggles)
{
    auto *m = MakeMemo();
    m->SetEditing(true);
    ASSERT_NE(m->ToolBar(), nullptr);
    EXPECT_EQ(m->ToolBar()->Name(), QStringLiteral("ToolBar"));
    EXPECT_EQ(m->ActionList()->ActionCount(), 12);
    EXPECT_TRUE(m->Memo()->WordWrap());
    EXPECT_FALSE(m->Memo()->ShowSpecialChars());
    // The handlers are called directly, and each flips its flag: special characters from off to
    // on, wrapping from on to off. Switching editing off and on builds a new bar, and the flags
    // must outlast it.
    m->SpaceActionExecute(nullptr);
    m->WordWrapActionExecute(nullptr);
    EXPECT_TRUE(m->Memo()->ShowSpecialChars());
    EXPECT_FALSE(m->Memo()->WordWrap());
    m->SetEditing(false);
    EXPECT_EQ(m->ToolBar(), nullptr);
    m->SetEditing(true);
    EXPECT_TRUE(m->Memo()->ShowSpecialChars());
    EXPECT_FALSE(m->Memo()->WordWrap());

    // The bar reads left to right: search, find next, find previous, replace, ...
    const QList<TControl *> &row = m->ToolBar()->RowOrder();
    ASSERT_GE(row.size(), 4);
    EXPECT_EQ(static_cast<TToolButton *>(row[0])->Action()->Name(), QStringLiteral("SearchAction"));
    EXPECT_EQ(static_cast<TToolButton *>(row[3])->Action()->Name(), QStringLiteral("ReplaceAction"));
}

TEST_F(SqlMemoTest, AFreedDataSourceIsNotHandedToALaterEditor)
{
    TSQLMemo *m = MakeMemo();
    auto *module = Create<TDataModule>(nullptr);
    auto *ds = new TDataSource(module);
    m->SetMemoType(TSQLMemo::etDBMemo);
    m->SetDataSource(ds);
    Free(ds);
    EXPECT_EQ(m->DataSource(), nullptr);
    // Going through the plain type forces a new data-aware editor. Had the memo kept the freed
    // pointer, this is where it would be passed on.
    m->SetMemoType(TSQLMemo::etMemo);
    m->SetMemoType(TSQLMemo::etDBMemo); // the new data-aware editor gets no source
    ASSERT_NE(m->Memo(), nullptr);
    EXPECT_EQ(m->Memo()->Name(), QStringLiteral("DBMemo"));
    Free(module);
}
