/*
 * Checks the message dialog mostly without showing it: Prepare fills in the texts, icon, details
 * and button, and the tests then read the resulting sizes and positions, also after a resize. One
 * test runs the dialog modally and closes it in three ways. The last one leaves the dialog aside
 * and follows a task message up the owner chain to an object that accepts it. Dialogs made through
 * Prepared are freed in TearDown; those a test creates itself it must also free.
 */
#include "controls/MessageDialog.h"

#include "ControlsTestEnv.h"
#include "tests/components/Modal.h"
#include "components/BaseControls.h"
#include "components/SpeedButton.h"
#include "components/SqlMemo.h"
#include "platform/ui/ExtCtrls.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QKeyEvent>

using namespace kv;

namespace {

// The QScintilla editor the views module made inside the details.
QsciScintilla *Sci(const TSynMemo *m) { return qobject_cast<QsciScintilla *>(m->Editor()->Widget()); }

// Keeps a list of the dialogs it hands out, so a test that stops at a failed ASSERT still has them
// freed.
class MessageDialogTest : public test::ControlsSandbox {
protected:
    // A dialog as the program makes it, prepared but not shown.
    TMessageDialog *Prepared(const QString &message, const QString &details, int type,
                             const QString &caption = QString(), bool send = false)
    {
        auto *d = Create<TMessageDialog>(nullptr);
        // Listed before Prepare runs, so the dialog is freed even if preparing it throws.
        m_dialogs.append(d);
        d->Prepare(message, details, send, caption, type);
        return d;
    }
    void TearDown() override
    {
        // The dialogs go before the base class restores the dialog-button layout, so none of them
        // outlives the settings it was made under.
        for (TMessageDialog *d : m_dialogs)
            Free(d);
        test::ControlsSandbox::TearDown();
    }

private:
    QList<TMessageDialog *> m_dialogs;
};

// Joins n numbered lines with line breaks and no trailing one, so the label's height grows with n;
// Lines(0) is an empty string.
QString Lines(int n)
{
    QStringList l;
    for (int i = 1; i <= n; ++i)
        l << QStringLiteral("Строка сообщения номер %1").arg(i);
    return l.join(QLatin1Char('\n'));
}

// sendEvent delivers at once and does not take ownership, so the events can live on the stack and
// their handlers have run when this returns.
void KeyClick(QWidget *w, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

} // namespace

TEST_F(MessageDialogTest, IsBuiltAsAToolWindowWithTopPanelAndWrappedLabel)
{
    // Prepare is not called here, so these are the values the constructor leaves: there is no send
    // button and highlighting is off.
    auto *d = Create<TMessageDialog>(nullptr);
    EXPECT_EQ(d->Name(), QStringLiteral("MessageDialog"));
    EXPECT_EQ(d->Tag(), 1111);
    EXPECT_EQ(d->BorderStyle(), bsToolWindow);
    EXPECT_EQ(d->Width(), 600);
    EXPECT_EQ(d->Height(), 130);
    EXPECT_EQ(d->Constraints()->MinWidth(), 400);
    EXPECT_EQ(d->Constraints()->MinHeight(), 130);
    EXPECT_EQ(d->BPanel->BevelOuter(), bvNone);
    EXPECT_EQ(d->TopPanel->Name(), QStringLiteral("TopPanel"));
    EXPECT_EQ(d->TopPanel->Align(), alTop);
    EXPECT_EQ(d->TopPanel->Height(), 70);
    EXPECT_EQ(d->TopPanel->BevelOuter(), bvNone);
    EXPECT_TRUE(d->TopPanel->Caption().isEmpty());
    EXPECT_EQ(d->MessageLabel->Parent(), d->TopPanel);
    EXPECT_EQ(d->MessageLabel->Align(), alNone);
    EXPECT_EQ(d->MessageLabel->Top(), 5);
    EXPECT_EQ(d->MessageLabel->Left(), 60);
    EXPECT_TRUE(d->MessageLabel->WordWrap());
    EXPECT_FALSE(d->SQLHighlight);
    EXPECT_EQ(d->SendButton, nullptr);
    Free(d);
}

TEST_F(MessageDialogTest, OneLineErrorGetsTheSmallestPanelAndTheMinimumHeight)
{
    TMessageDialog *d = Prepared(QStringLiteral("Нет связи с базой"), QString(), msgError);
    EXPECT_EQ(d->Caption(), QStringLiteral("Ошибка"));
    EXPECT_EQ(d->TopPanel->Height(), 55);
    const int h = d->MessageLabel->Height();
    EXPECT_LT(h + 10, 55);
    // The label is centred in the smallest panel. A label 17 pixels high would stand at 27 - 8 =
    // 19, as both halves are integer divisions.
    EXPECT_EQ(d->MessageLabel->Top(), 55 / 2 - h / 2);
    // 55 + 60 = 115 is below the minimum height.
    EXPECT_EQ(d->Height(), 130);
    // 60 pixels on the left belong to the icon and 10 on the right are margin, which leaves 530 of
    // 600.
    EXPECT_EQ(d->MessageLabel->Width(), 600 - 60 - 10);
    ASSERT_NE(d->Image, nullptr);
    EXPECT_EQ(d->Image->Name(), QStringLiteral("Image"));
    EXPECT_EQ(d->Image->Parent(), d->TopPanel);
    EXPECT_EQ(d->Image->BoundsRect(), QRect(10, 10, 40, 40));
    EXPECT_TRUE(d->Image->Transparent());
    EXPECT_FALSE(d->Image->Picture()->Empty());
    EXPECT_EQ(d->ScriptMemo, nullptr);
}

TEST_F(MessageDialogTest, CaptionsAndIconsByKind)
{
    // An empty caption becomes the error title for msgError and the attention title for the other
    // kinds, except msgNone, which stays blank. A caption that is given wins over both. The icon
    // depends on the kind alone.
    struct Case {
        int type;
        QString caption;
        QString shown;
        bool icon;
    } cases[] = {
        {msgError, QString(), QStringLiteral("Ошибка"), true},
        {msgInformation, QString(), QStringLiteral("Внимание"), true},
        {msgQuestion, QString(), QStringLiteral("Внимание"), true},
        {msgWarning, QString(), QStringLiteral("Внимание"), true},
        {msgNone, QString(), QString(), false},
        {msgError, QStringLiteral("Свой"), QStringLiteral("Свой"), true},
        {msgWarning, QStringLiteral("Свой"), QStringLiteral("Свой"), true},
        {msgNone, QStringLiteral("Свой"), QStringLiteral("Свой"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        TMessageDialog *d = Prepared(QStringLiteral("Текст"), QString(), c.type, c.caption);
        EXPECT_EQ(d->Caption(), c.shown);
        EXPECT_EQ(d->Image != nullptr, c.icon);
        // Without an icon the label moves to the left margin and gains the room: 600 - 10 - 10 =
        // 580 pixels instead of 530.
        EXPECT_EQ(d->MessageLabel->Left(), c.icon ? 60 : 10);
        EXPECT_EQ(d->MessageLabel->Width(), 600 - d->MessageLabel->Left() - 10);
    }
}

TEST_F(MessageDialogTest, HeightFollowsTheMessageWithoutDetails)
{
    TMessageDialog *d = Prepared(Lines(8), QString(), msgWarning);
    const int label = d->MessageLabel->Height();
    // Makes sure that eight lines really exceed the 55-pixel minimum; otherwise the checks below
    // would measure the minimum and not the message.
    EXPECT_GE(label + 10, 55);
    EXPECT_EQ(d->TopPanel->Height(), label + 10);
    EXPECT_EQ(d->MessageLabel->Top(), 5);
    // The part below the message panel takes 60 pixels. With a label of 136 the panel is 146 and
    // the dialog 206 high.
    EXPECT_EQ(d->Height(), label + 10 + 60);
}

TEST_F(MessageDialogTest, VeryLongMessagesNeverGrowPastTheScreen)
{
    TMessageDialog *d = Prepared(Lines(200), QString(), msgError);
    // The height is capped at 200 pixels less than the screen, so a screen 1080 high allows 880.
    EXPECT_EQ(d->Height(), Screen()->Height() - 200);
    TMessageDialog *withDetails = Prepared(Lines(200), QStringLiteral("select 1 from dual"), msgError);
    // With details the height is not tied to the message length, so just the upper limit is
    // checked.
    EXPECT_LE(withDetails->Height(), Screen()->Height() - 200);
}

TEST_F(MessageDialogTest, DetailsMakeTheDialogTallAndCapTheMessagePanel)
{
    TMessageDialog *d = Prepared(QStringLiteral("Ошибка выполнения"), QStringLiteral("select *\nfrom t"), msgError);
    EXPECT_EQ(d->Constraints()->MinHeight(), 250);
    // Details ask for 400 pixels, and the screen limit wins on screens lower than 600: at 500 the
    // dialog would be 300 high.
    EXPECT_EQ(d->Height(), std::min(400, Screen()->Height() - 200));
    EXPECT_EQ(d->TopPanel->Height(), 55);
    ASSERT_NE(d->ScriptMemo, nullptr);
    EXPECT_EQ(d->ScriptMemo->Name(), QStringLiteral("ScriptMemo"));
    EXPECT_EQ(d->ScriptMemo->Align(), alClient);
    EXPECT_TRUE(d->ScriptMemo->ReadOnly());
    EXPECT_EQ(d->ScriptMemo->Text(), QStringLiteral("select *\nfrom t"));
    ASSERT_NE(Sci(d->ScriptMemo), nullptr);
    EXPECT_EQ(Sci(d->ScriptMemo)->marginWidth(0), 0);
    EXPECT_EQ(Sci(d->ScriptMemo)->marginWidth(1), 0);

    // A long message with details: the panel leaves 250 pixels to the rest.
    TMessageDialog *tall = Prepared(Lines(30), QStringLiteral("select 1"), msgError);
    // In a dialog 400 high the message panel stops at 150 pixels, however long the message is.
    EXPECT_EQ(tall->TopPanel->Height(), tall->Height() - 250);
}

TEST_F(MessageDialogTest, DetailsAreColouredOnlyWhenAsked)
{
    TMessageDialog *plain = Prepared(QStringLiteral("Ошибка"), QStringLiteral("select :ID from t -- c"), msgError);
    // Without SQLHighlight the editor gets no lexer, even though the text is SQL.
    EXPECT_EQ(Sci(plain->ScriptMemo)->lexer(), nullptr);

    auto *d = Create<TMessageDialog>(nullptr);
    // The flag must be set before Prepare, so the helper cannot be used here and the test frees
    // this dialog itself.
    d->SQLHighlight = true;
    const QString sql = QStringLiteral("select :ID from t -- комментарий");
    d->Prepare(QStringLiteral("Ошибка"), sql, false, QString(), msgError);
    QsciScintilla *sci = Sci(d->ScriptMemo);
    QsciLexer *lexer = sci->lexer();
    ASSERT_NE(lexer, nullptr);
    // Scintilla normally styles text when it is painted. This dialog is not shown, so the styling
    // is forced before the style bytes are read.
    sci->recolor();
    // Scintilla counts positions in UTF-8 bytes and QString in UTF-16 units, so the text before
    // the character is encoded to find its byte offset. A Cyrillic letter takes two bytes. The
    // positions used below have only ASCII before them, so both counts agree there: the comment's
    // first word is at 21 either way.
    const auto styleAt = [&](int charPos) {
        const int bytePos = int(sql.left(charPos).toUtf8().size());
        return int(sci->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, (unsigned long)bytePos));
    };
    // Goes from position to style number to the lexer's colour, so the checks do not depend on how
    // the lexer numbers its styles.
    const auto colourAt = [&](int charPos) { return lexer->color(styleAt(charPos)); };
    EXPECT_EQ(colourAt(0), ColorToQColor(TColor(65280)));               // select
    EXPECT_EQ(colourAt(sql.indexOf(':')), ColorToQColor(TColor(8421631))); // :ID
    EXPECT_EQ(colourAt(sql.indexOf(QStringLiteral("--"))), ColorToQColor(TColor(12632256)));
    EXPECT_EQ(colourAt(sql.indexOf(QStringLiteral("ком"))), ColorToQColor(TColor(12632256)));
    // The search text begins with the blank at index 15, so the next check adds 1 to reach the
    // identifier at 16.
    EXPECT_EQ(colourAt(sql.indexOf(QStringLiteral(" t "))), ColorToQColor(TColor(32768))); // a blank
    EXPECT_EQ(colourAt(sql.indexOf(QStringLiteral(" t ")) + 1), ColorToQColor(clAqua));
    EXPECT_EQ(lexer->paper(0), ColorToQColor(clBlack));
    // QFontInfo describes the font actually matched on this system, not the one requested.
    EXPECT_TRUE(QFontInfo(lexer->font(0)).fixedPitch());
    Free(d);
}

TEST_F(MessageDialogTest, SendButtonSitsAtTheRightAndNarrowsTheMessage)
{
    TMessageDialog *d = Prepared(QStringLiteral("Сбой"), QString(), msgError, QString(), true);
    ASSERT_NE(d->SendButton, nullptr);
    EXPECT_EQ(d->SendButton->Name(), QStringLiteral("SendButton"));
    EXPECT_EQ(d->SendButton->Caption(), QStringLiteral("Отправить"));
    EXPECT_EQ(d->SendButton->Hint(), QStringLiteral("Отправить сообщение разработчику"));
    EXPECT_EQ(d->SendButton->ImageIndex(), 115);
    EXPECT_EQ(d->SendButton->Top(), 5);
    EXPECT_EQ(d->SendButton->Width(), 60);
    EXPECT_EQ(d->SendButton->Height(), 40);
    // At a width of 600 the button starts at 525 and ends 15 pixels before the edge.
    EXPECT_EQ(d->SendButton->Left(), d->Width() - 60 - 15);
    // The button costs the label 70 pixels: 600 - 60 - 10 - 70 = 460, so the label ends at 520,
    // just before the button at 525.
    EXPECT_EQ(d->MessageLabel->Width(), d->Width() - 60 - 10 - 70);
    // A resize must move the button and stretch the label together: at 700 they come to 625 and
    // 560.
    d->SetWidth(700);
    EXPECT_EQ(d->SendButton->Left(), 700 - 60 - 15);
    EXPECT_EQ(d->MessageLabel->Width(), 700 - 60 - 10 - 70);
}

TEST_F(MessageDialogTest, ResizeKeepsTheMessageAcrossTheDialog)
{
    TMessageDialog *d = Prepared(QStringLiteral("Текст"), QString(), msgNone);
    d->SetWidth(800);
    // msgNone has no icon, so both margins are 10 and the label takes 780 of 800 pixels.
    EXPECT_EQ(d->MessageLabel->Width(), 800 - 10 - 10);
}

TEST_F(MessageDialogTest, ShowMessageDialogAnswersOkEscapeAndTheCloseBox)
{
    struct Case {
        const char *how;
        bool result;
    } cases[] = {{"ok", true}, {"escape", true}, {"close box", false}};
    // Escape gives the same answer as OK; closing the window is the one way here that returns
    // false.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        QString caption, message;
        // Starts as true so that the check at the end fails if the modal handler did not run.
        bool cancelShown = true;
        // Has to be set up before ShowMessageDialog, which returns only once the handler has
        // closed the dialog. What the dialog showed is copied out, because it is inspected after
        // the call.
        test::OnModal([&](TControl *form) {
            auto *d = dynamic_cast<TMessageDialog *>(form);
            ASSERT_NE(d, nullptr);
            caption = d->Caption();
            message = d->MessageLabel->Caption();
            cancelShown = d->CancelButton->Visible();
            const QString how = QString::fromLatin1(c.how);
            if (how == QLatin1String("ok"))
                d->OKButton->Click();
            else if (how == QLatin1String("escape"))
                KeyClick(d->OKButton->Widget(), Qt::Key_Escape, QString(QChar(27)));
            else
                d->Widget()->close();
        });
        EXPECT_EQ(ShowMessageDialog(QStringLiteral("Сохранено"), QString(), msgInformation, false, QString()),
                  c.result);
        EXPECT_EQ(caption, QStringLiteral("Внимание"));
        EXPECT_EQ(message, QStringLiteral("Сохранено"));
        EXPECT_FALSE(cancelShown);
    }
}

namespace {

// A window that takes task messages, as a task frame does.
class TMessageTakingPanel : public TPanel, public TTaskMessageIntake {
public:
    explicit TMessageTakingPanel(TComponent *owner) : TPanel(owner) {}
    int AddMessage(int objectId, const QString &message, int type, const QString &details) override
    {
        // The arguments are joined into one string so that a single comparison covers their values
        // and order.
        Calls << QStringLiteral("%1|%2|%3|%4").arg(objectId).arg(message).arg(type).arg(details);
        // Differs from the 0 that ShowTaskMessage gives when nobody takes the message, so the test
        // can tell that this answer was passed back.
        return 7;
    }
    QStringList Calls;
};

} // namespace

TEST_F(MessageDialogTest, TaskMessagesGoUpTheOwnerChainToTheTaskFrame)
{
    // The label and the panel are linked to the frame by ownership; no parent is set, so the
    // search has to follow owners.
    auto *frame = Create<TMessageTakingPanel>(nullptr);
    auto *panel = new TPanel(frame);
    auto *label = new TLabel(panel);
    EXPECT_EQ(ShowTaskMessage(label, 12, QStringLiteral("Ошибка"), msgError, QStringLiteral("select 1")), 7);
    EXPECT_EQ(frame->Calls, QStringList({QStringLiteral("12|Ошибка|1|select 1")}));

    // The reporting object itself is not asked.
    EXPECT_EQ(ShowTaskMessage(frame, 3, QStringLiteral("x"), msgError, QString()), 0);
    // The count is still 1 from the first message, so the second did not reach the frame.
    EXPECT_EQ(frame->Calls.size(), 1);
    Free(frame);

    // Outside an opened task nothing is shown.
    auto *alone = Create<TPanel>(nullptr);
    auto *child = new TLabel(alone);
    EXPECT_EQ(ShowTaskMessage(child, 1, QStringLiteral("x"), msgError, QString()), 0);
    // A null reporting object is accepted and answered with 0, like an object whose owners take no
    // messages.
    EXPECT_EQ(ShowTaskMessage(nullptr, 1, QStringLiteral("x"), msgError, QString()), 0);
    Free(alone);
}
