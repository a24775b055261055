/*
 * Drives modal dialogs from inside their own event loops and checks what they accept, remember and
 * show. Execute blocks until the dialog closes, so each test queues its clicks and keystrokes with
 * a zero timer before calling it, and they run once the dialog's loop is going. Every queued
 * script has to end by closing the dialog, or Execute would not return. Names accepted with OK are
 * kept under the dialog's name, so dialogs run earlier in a test supply the suggestions for later
 * ones.
 */
#include "components/SmallPieces.h"
#include "NotifyCapture.h"
#include "Sandbox.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

using namespace kv;

namespace {
class DialogsTest : public test::SettingsSandbox {};
} // namespace

TEST_F(DialogsTest, CreateDialogRefusesAnEmptyNameAndRemembersNamesPerDialog)
{
    test::NotifyCapture cap;
    {
        auto *d = new TCreateDialog(nullptr, QStringLiteral("Новая папка"), QStringLiteral("NewFolderDialog"));
        QTimer::singleShot(0, [d] {
            d->OKButton->Click(); // empty: refused, stays open
            // The second step waits for another turn of the loop, after the refusal has been dealt
            // with. It can only work if the empty name left the dialog open.
            QTimer::singleShot(0, [d] {
                d->Edit->SetText(QStringLiteral("Отчёты"));
                d->OKButton->Click();
            });
        });
        // With false the check box is hidden and the edit is 357 wide. The later run with true has
        // an edit of only 240.
        EXPECT_TRUE(d->Execute(false));
        EXPECT_EQ(d->Edit->Width(), 357);
        EXPECT_FALSE(d->CheckBox->Visible());
        Free(d);
    }
    EXPECT_EQ(cap.Texts, QStringList({QStringLiteral("Введите данные")}));
    {
        // The same dialog name brings back the one accepted name. The refused empty one is not in
        // the list.
        auto *d = new TCreateDialog(nullptr, QString(), QStringLiteral("NewFolderDialog"));
        QTimer::singleShot(0, [d] { d->CancelButton->Click(); });
        EXPECT_FALSE(d->Execute(true));
        EXPECT_EQ(d->MRUList(), QStringList({QStringLiteral("Отчёты")}));
        EXPECT_EQ(d->Edit->Width(), 240);
        Free(d);
    }
    auto *other = new TCreateDialog(nullptr, QString(), QStringLiteral("OtherDialog"));
    QTimer::singleShot(0, [other] { other->CancelButton->Click(); });
    other->Execute(true);
    EXPECT_TRUE(other->MRUList().isEmpty());
    Free(other);
}

// Key by key as a keyboard delivers them: to the completer's open list when it is shown, else to the focus.
static void TypeKeys(const QString &text)
{
    for (const QChar c : text) {
        // The receiver is looked up again for every character, because one key can open or close
        // the list and so change where the next one belongs.
        QWidget *to = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
        // In a helper this assertion leaves only the helper, and the calling test goes on.
        ASSERT_NE(to, nullptr);
        const QChar upper = c.toUpper();
        const Qt::Key key = c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key(upper.unicode());
        QTest::sendKeyEvent(QTest::Press, to, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, to, key, QString(c), Qt::NoModifier);
        // A few rounds of event handling let work queued by the key, such as opening the list,
        // finish before the next key or check.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
}

TEST_F(DialogsTest, CreateDialogKeepsWhatIsTypedWhateverTheRememberedNamesOffer)
{
    // names remembered from earlier work, each the start of what is typed next
    const QStringList remembered = {QStringLiteral("Клиенты"), QStringLiteral("Акты"), QStringLiteral("Zeta")};
    for (const QString &name : remembered) {
        auto *d = new TCreateDialog(nullptr, QStringLiteral("Наименование объекта"), QStringLiteral("NameDialog"));
        QTimer::singleShot(0, [d, name] {
            d->Edit->SetText(name);
            d->OKButton->Click();
        });
        ASSERT_TRUE(d->Execute(false));
        Free(d);
    }
    // an object's name stays as typed (the designer's name dialog); a folder's starts with a capital
    const struct {
        // Each typed text begins like a remembered name, at least in its first letter and ignoring
        // case. For example, zqw matches Zeta on z and parts from it on q, so the list is offered
        // and must then leave the text alone.
        const char *typed, *kept;
        bool upperFirst;
    } cases[] = {
        {"клиенты города", "клиенты города", false},
        {"АН1", "АН1", false},
        {"zqw", "zqw", false},
        {"кл", "кл", false},
        {"клиенты города", "Клиенты города", true},
        {"АН1", "АН1", true},
        {"zqw", "Zqw", true},
        {"кл", "Кл", true},
    };
    for (const auto &c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        auto *d = new TCreateDialog(nullptr, QStringLiteral("Наименование объекта"), QStringLiteral("NameDialog"));
        d->UpperFirst = c.upperFirst;
        QString shown;
        bool offered = false;
        QTimer::singleShot(0, [d, typed, &shown, &offered] {
            QApplication::processEvents();
            d->Edit->setFocus(Qt::OtherFocusReason);
            QApplication::processEvents();
            for (const QChar ch : typed) {
                TypeKeys(QString(ch));
                // The flag adds up over the characters, since the list may open on the first
                // letter and be gone by the last, as when only the А of АН1 fits Акты.
                offered = offered || QApplication::activePopupWidget();
            }
            // The text is read before the list is closed and OK is clicked, so a change made while
            // typing can be told from one made on closing.
            shown = d->Edit->Text();
            if (QWidget *list = QApplication::activePopupWidget())
                QTest::keyClick(list, Qt::Key_Escape);
            d->OKButton->Click();
        });
        EXPECT_TRUE(d->Execute(false)) << c.typed;
        EXPECT_TRUE(offered) << c.typed << ": the remembered names were not offered";
        EXPECT_EQ(shown, QString::fromUtf8(c.kept)) << c.typed;
        EXPECT_EQ(d->Edit->Text(), QString::fromUtf8(c.kept)) << c.typed;
        Free(d);
    }
}

// The list of earlier names open under the edit: the first Enter is the dialog's (it closes with the name as
// typed), and the list does not cover the dialog's buttons.
TEST_F(DialogsTest, CreateDialogsListOfNamesTakesNoEnterAndCoversNoButton)
{
    // All three names start with Кл, so typing those two letters leaves several of them to offer.
    for (const QString &name : {QStringLiteral("Клиенты"), QStringLiteral("Клиенты города"), QStringLiteral("Кладовая")}) {
        auto *d = new TCreateDialog(nullptr, QStringLiteral("Наименование объекта"), QStringLiteral("EnterDialog"));
        QTimer::singleShot(0, [d, name] {
            d->Edit->SetText(name);
            d->OKButton->Click();
        });
        ASSERT_TRUE(d->Execute(false));
        Free(d);
    }
    const struct {
        const char *name;
        int downs; // arrow presses into the list before Enter
        // A null here means that the text found in the edit after the arrow presses is what has to
        // be kept.
        const char *kept;
    } cases[] = {{"typed", 0, "Кл"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto *d = new TCreateDialog(nullptr, QStringLiteral("Наименование объекта"), QStringLiteral("EnterDialog"));
        d->SetBounds(300, 300, d->Width(), d->Height());
        // The starting values are the failing ones, so a script that stops early cannot pass the
        // checks after Execute.
        bool offered = false, covers = true, closed = false;
        QString chosen;
        QTimer::singleShot(0, [&, d] {
            QApplication::processEvents();
            d->Edit->setFocus(Qt::OtherFocusReason);
            QApplication::processEvents();
            for (const QChar ch : QStringLiteral("Кл"))
                TypeKeys(QString(ch));
            QWidget *list = QApplication::activePopupWidget();
            offered = list != nullptr;
            // Without a list there is nothing to test, but the dialog still has to be closed so
            // that Execute returns.
            if (!list) {
                d->CancelButton->Click();
                return;
            }
            // A popup's geometry is in screen coordinates, so the button panel is mapped to the
            // screen before the two rectangles are compared.
            const QRect buttons(d->BPanel->Widget()->mapToGlobal(QPoint(0, 0)), d->BPanel->Widget()->size());
            covers = list->geometry().intersects(buttons);
            for (int i = 0; i < c.downs; ++i)
                QTest::keyClick(list, Qt::Key_Down);
            chosen = d->Edit->Text();
            // Goes to the list that is open at this moment, falling back to the one found earlier.
            QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : list, Qt::Key_Return);
            QApplication::processEvents();
            closed = d->ModalResult() == mrOk || !d->isVisible();
            // If Enter did not close the dialog, Cancel does, so the test reports a failed
            // expectation and does not hang.
            if (!closed)
                d->CancelButton->Click();
        });
        const bool ok = d->Execute(false);
        EXPECT_TRUE(offered) << "the earlier names were offered";
        EXPECT_FALSE(covers) << "the list covers the buttons";
        EXPECT_TRUE(closed) << "the first Enter closes the dialog";
        EXPECT_TRUE(ok);
        EXPECT_EQ(d->Edit->Text(), c.kept ? QString::fromUtf8(c.kept) : chosen);
        Free(d);
    }
}

TEST_F(DialogsTest, CheckBoxDialogAndSmallPieces)
{
    auto *d = Create<TCheckBoxDialog>(nullptr);
    EXPECT_EQ(d->CheckBox->Width(), 200);
    QTimer::singleShot(0, [d] {
        d->CheckBox->SetChecked(false);
        d->OKButton->Click();
    });
    EXPECT_TRUE(d->Execute(true));
    EXPECT_FALSE(d->CheckBox->Checked());
    Free(d);

    TSListUnique u;
    // Adding b, a, b has to leave a, b: the list sorts its entries and drops the repeated one.
    for (const char *s : {"b", "a", "b"})
        u.List->Add(QString::fromLatin1(s));
    EXPECT_EQ(u.List->ToStringList(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));

    TFlatPanel p;
    EXPECT_FALSE(p.ShowCaption());
    EXPECT_EQ(p.BevelOuter(), bvNone);
}
