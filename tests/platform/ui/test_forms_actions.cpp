// Modal forms, default and cancel buttons, actions, short-cuts, menus, the application object.
#include "PrintHelpers.h"
#include "platform/core/Notifier.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "tests/common/ModalAnswers.h"
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace kv;

namespace {

// A dialog as the component library builds it: OK and Cancel on a bottom panel.
struct Dialog {
    // The form has no owner, so the unique_ptr is what deletes it. The raw pointers below are
    // created with the form as owner and are never deleted by this struct.
    std::unique_ptr<TForm> form{Create<TForm>(nullptr)};
    TButton *ok = nullptr, *cancel = nullptr;
    TEdit *edit = nullptr;
    // Neither button gets a position, so a test that uses the mouse must first move them apart.
    // The modal results let one click end ShowModal with mrOk or mrCancel; the Default and Cancel
    // flags tie Enter and Escape to the same two buttons.
    Dialog()
    {
        form->SetBorderStyle(bsDialog);
        form->SetClientWidth(300);
        form->SetClientHeight(120);
        auto *panel = Place(new TPanel(form.get()), "BPanel", form.get(), alBottom);
        ok = Place(new TButton(form.get()), "OKButton", panel, alNone);
        ok->SetModalResult(mrOk);
        ok->SetDefault(true);
        cancel = Place(new TButton(form.get()), "CancelButton", panel, alNone);
        cancel->SetModalResult(mrCancel);
        cancel->SetCancel(true);
        edit = Place(new TEdit(form.get()), "Edit", form.get(), alNone);
    }
    // Runs f once the modal loop is running.
    void Later(std::function<void()> f) { QTimer::singleShot(0, form->Widget(), std::move(f)); }
};

// A key press and release sent to a widget as the window system would deliver them.
void KeyClick(QWidget *w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // A letter's text is its offset from Key_A added to 'a', so Key_C gives 'a' + 2 = 'c', in
    // lower case whatever the modifiers. With Ctrl held, and for keys such as F10, the text stays
    // empty.
    QString text;
    if (key == Qt::Key_Return)
        text = QStringLiteral("\r");
    else if (key == Qt::Key_Escape)
        text = QString(QChar(27));
    else if (key >= Qt::Key_A && key <= Qt::Key_Z && !(mods & Qt::ControlModifier))
        text = QString(QChar('a' + key - Qt::Key_A));
    // sendEvent delivers synchronously, so the handlers have already run when KeyClick returns and
    // a test can check its counters on the next line.
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    // The release goes to the same widget even if the press has closed its window, so a form under
    // test must only be hidden by the key, not deleted.
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

} // namespace

// ShowModal blocks, so whatever is to happen inside the dialog has to be queued with Later before
// the call.
TEST(Forms, ModalResultEndsTheLoopAfterTheHandler)
{
    Dialog d;
    // Close then ModalResult 1 in the same handler: the later assignment wins.
    d.Later([&] {
        d.form->Close();
        d.form->SetModalResult(mrOk);
    });
    EXPECT_EQ(d.form->ShowModal(), mrOk);
    // The form is hidden but still alive after the loop, which is why the same dialog can be run a
    // second time below.
    EXPECT_FALSE(d.form->Visible());
    EXPECT_FALSE(d.form->IsModal());

    // Close alone means mrCancel.
    d.Later([&] { d.form->Close(); });
    EXPECT_EQ(d.form->ShowModal(), mrCancel);
}

TEST(Forms, CloseQueryRefusalResetsModalResult)
{
    Dialog d;
    int asked = 0;
    // The first question gives 1 > 1, so the close is refused; the second gives 2 > 1 and it is
    // allowed.
    d.form->OnCloseQuery = [&](QObject *, bool &can) { can = ++asked > 1; };
    d.Later([&] {
        d.ok->Click();
        // The checks wait for another turn of the modal loop, so they see the state after the
        // refused click has been fully handled.
        QTimer::singleShot(0, d.form->Widget(), [&] {
            // If the result stayed at mrOk after the refusal, the loop would end on it. It has to
            // be back at 0 with the form still modal, so that the second click can ask again.
            EXPECT_EQ(d.form->ModalResult(), 0);
            EXPECT_TRUE(d.form->IsModal());
            d.ok->Click();
        });
    });
    EXPECT_EQ(d.form->ShowModal(), mrOk);
    EXPECT_EQ(asked, 2);
}

// The close question open, the window's close box pressed again (as a window system without a manager may
// deliver it): the question is not asked again from inside itself, and the refused close leaves the window
// taking input.
TEST(Forms, ACloseRequestedWhileTheCloseQuestionIsOpenAsksOnce)
{
    Dialog d;
    int asked = 0;
    bool allow = false;
    d.form->OnCloseQuery = [&](QObject *, bool &can) {
        ++asked;
        // Once allow is set, the || skips the message box, so the last close is accepted without
        // opening a second one.
        can = allow || Application()->MessageBox(QStringLiteral("Закрыть окно?"), QString(), MB_OKCANCEL) == IDOK;
    };
    // The answerer stands in for the user: its Answer function runs while the box is open and its
    // return value becomes the box's result.
    kvtest::TMessageBoxAnswerer boxes;
    // The second close request arrives while OnCloseQuery is still waiting for its box.
    // processEvents then runs whatever that request queued, still inside the first question,
    // before IDCANCEL refuses the close.
    boxes.Answer = [&](const QString &) {
        QCloseEvent again;
        QApplication::sendEvent(d.form->Widget(), &again);
        QApplication::processEvents();
        return IDCANCEL;
    };
    d.Later([&] {
        d.cancel->Click();
        // long after the refusal: nothing asks again, and the window still takes a click
        QTimer::singleShot(300, d.form->Widget(), [&] {
            // One question and one box, although two closes were requested: the cancel click and
            // the close event sent from inside the box.
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(boxes.Boxes.size(), 1u);
            EXPECT_TRUE(d.form->IsModal());
            EXPECT_EQ(d.form->ModalResult(), 0);
            // This must be set before the click, because the click runs OnCloseQuery again.
            allow = true;
            d.ok->Click();
        });
    });
    // mrOk comes from the last click. An mrCancel here would mean that the refused cancel click
    // had left its result behind.
    EXPECT_EQ(d.form->ShowModal(), mrOk);
}

TEST(Forms, EscapeAndEnterPressTheCancelAndDefaultButtons)
{
    struct Case {
        const char *name;
        Qt::Key key;
        // Hides Cancel, which keeps its own cancel flag, and gives the flag to OK as well. Escape
        // must then pass over the hidden button and press OK, hence mrOk.
        bool hideCancel;
        int expected;
    };
    const std::vector<Case> cases = {
        {"escape cancels", Qt::Key_Escape, false, mrCancel},
        {"enter confirms", Qt::Key_Return, false, mrOk},
        {"escape with cancel hidden and OK as cancel", Qt::Key_Escape, true, mrOk},
    };
    // Each case builds its own dialog, because the buttons' flags and visibility are changed by
    // the case.
    for (const auto &c : cases) {
        Dialog d;
        if (c.hideCancel) {
            d.cancel->Hide();
            d.ok->SetCancel(true);
        }
        d.Later([&] {
            d.form->Widget()->activateWindow();
            d.edit->SetFocus();
            // The key goes to the edit and not to a button, so the test covers the path from the
            // focused control up to the form's default and cancel buttons.
            KeyClick(d.edit->Widget(), c.key);
        });
        EXPECT_EQ(d.form->ShowModal(), c.expected) << c.name;
    }
}

// The hint of a button under the mouse is the application's hint (the main window's status line) while the
// mouse is there; a dialog that closes under the mouse, by its button or by a key, takes its hint with it.
TEST(Forms, AClosedDialogLeavesNoHintBehind)
{
    for (const bool byKey : {false, true}) {
        Dialog d;
        d.ok->SetHint(QStringLiteral("Сохранить задачу с этим описанием изменений (Ctrl+Enter)"));
        d.cancel->SetLeft(d.ok->Width() + 10); // beside OK, not over it
        QString shown;
        // The handler is set on the shared application object but writes to a local of this
        // iteration, so it has to be removed before the iteration ends.
        Application()->OnHint = [&](QObject *) { shown = Application()->Hint(); };
        QString whileOpen;
        // Returning true from the filter stops the Leave event before the button sees it, so the
        // hint can't be cleared by the ordinary way out of the button.
        struct TNoLeave : QObject {
            bool eventFilter(QObject *, QEvent *e) override { return e->type() == QEvent::Leave; }
        } noLeave;
        d.Later([&] {
            QWidget *button = d.ok->Widget();
            // The moves below are sent to the native window, which has to be on screen first.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(d.form->Widget()));
            // the pointer moved over the window as the window system reports it: onto the edit, then the button
            QWindow *window = d.form->Widget()->windowHandle();
            // The pointer starts on the edit, so the second move really enters the button. mapTo
            // turns each widget's own coordinates into those of the window, which mouseMove
            // expects.
            QTest::mouseMove(window, d.edit->Widget()->mapTo(d.form->Widget(), QPoint(2, 2)));
            QTest::mouseMove(window, button->mapTo(d.form->Widget(), button->rect().center()));
            QApplication::processEvents();
            // Kept apart from shown, which changes again on closing. It proves the hint did
            // appear; without it, the final check for an empty hint would also pass if no hint had
            // ever been shown.
            whileOpen = shown;
            // a window system reports no leave for a window it unmaps under the pointer (X11 does not)
            button->installEventFilter(&noLeave);
            if (byKey)
                KeyClick(d.edit->Widget(), Qt::Key_Return);
            else
                QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        });
        EXPECT_EQ(d.form->ShowModal(), mrOk);
        // Lets anything the closing has queued run before the hint is checked.
        QApplication::processEvents();
        EXPECT_EQ(whileOpen, QStringLiteral("Сохранить задачу с этим описанием изменений (Ctrl+Enter)")) << byKey;
        EXPECT_EQ(shown, QString()) << (byKey ? "closed by Enter" : "closed by a click");
        EXPECT_EQ(Application()->Hint(), QString());
        Application()->OnHint = nullptr;
    }
}

// Without a cancel button, an Escape no control takes closes a window that has a close box; the main
// form, a window without a close box and a form placed inside another stay.
TEST(Forms, EscapeClosesAWindowWithACloseBox)
{
    struct Case {
        const char *name;
        TBorderStyle style;
        bool systemMenu;
        bool mainForm;
        bool embedded;
        bool closes;
    };
    const std::vector<Case> cases = {
        {"sizeable window", bsSizeable, true, false, false, true},
        {"dialog window", bsDialog, true, false, false, true},
        {"tool window", bsToolWindow, true, false, false, true},
        {"no close box", bsSizeable, false, false, false, false},
        {"borderless", bsNone, true, false, false, false},
        {"main form", bsSizeable, true, true, false, false},
    };
    for (const auto &c : cases) {
        std::unique_ptr<TForm> host(Create<TForm>(nullptr));
        std::unique_ptr<TForm> f(Create<TForm>(nullptr));
        f->SetBorderStyle(c.style);
        // An empty icon set takes the close box away from a window that still has a normal border;
        // the borderless case loses it through its style instead.
        if (!c.systemMenu)
            f->SetBorderIcons(TBorderIcons());
        auto *edit = Place(new TEdit(f.get()), "Edit", f.get(), alNone);
        // The application object outlives this test, so the previous main form is remembered here
        // and put back before f is destroyed at the end of the iteration.
        TCustomForm *oldMain = Application()->MainForm();
        if (c.mainForm)
            Application()->SetMainForm(f.get());
        if (c.embedded) {
            f->SetParent(host.get());
            host->Show();
        }
        f->Show();
        QApplication::processEvents();
        edit->SetFocus();
        KeyClick(edit->Widget(), Qt::Key_Escape);
        QApplication::processEvents();
        // Closing is judged by visibility, as f is still owned by its unique_ptr and must exist
        // here.
        EXPECT_EQ(!f->Widget()->isVisible(), c.closes) << c.name;
        Application()->SetMainForm(oldMain);
    }
    // a modal window without a cancel button ends as cancelled
    Dialog d;
    // The button keeps its mrCancel result but no longer answers Escape, so the mrCancel below
    // comes from closing the window and not from a button press.
    d.cancel->SetCancel(false);
    d.Later([&] {
        d.edit->SetFocus();
        KeyClick(d.edit->Widget(), Qt::Key_Escape);
    });
    EXPECT_EQ(d.form->ShowModal(), mrCancel);
}

TEST(Forms, CloseBoxMeansCancelAndCreationEventsRun)
{
    QStringList events;
    // Created with plain new so that the handlers can be attached before AfterConstruction raises
    // OnCreate.
    auto *f = new TForm(nullptr);
    f->OnCreate = [&](QObject *) { events << "create"; };
    f->OnShow = [&](QObject *) { events << "show"; };
    f->OnDestroy = [&](QObject *) { events << "destroy"; };
    f->AfterConstruction();
    // QWidget::close takes the same route as the window's close box. No button is involved, so
    // ShowModal has to supply mrCancel itself.
    QTimer::singleShot(0, f->Widget(), [f] { f->Widget()->close(); });
    EXPECT_EQ(f->ShowModal(), mrCancel);
    // The form must be freed before the list is compared, since OnDestroy adds the last entry.
    Free(f);
    EXPECT_EQ(events, QStringList({"create", "show", "destroy"}));
}

TEST(Forms, ClientSizeAndFrameDefaults)
{
    std::unique_ptr<TForm> f(Create<TForm>(nullptr));
    f->SetClientWidth(688);
    f->SetClientHeight(453);
    EXPECT_EQ(f->ClientWidth(), 688);
    EXPECT_EQ(f->ClientHeight(), 453);
    EXPECT_EQ(f->Color(), clBtnFace);
    auto *frame = new TFrame(f.get());
    // Nobody has sized this frame, so these are the dimensions a new frame starts with.
    EXPECT_EQ(frame->Width(), 320);
    EXPECT_EQ(frame->Height(), 240);
    EXPECT_TRUE(frame->TabStop());
    f->SetCaption("Title");
    EXPECT_EQ(f->Widget()->windowTitle(), "Title");
}

TEST(Actions, HandlerlessActionIsDisabledWhileLinked)
{
    std::unique_ptr<TForm> f(Create<TForm>(nullptr));
    auto *list = new TActionList(f.get());
    auto *a = new TAction(f.get());
    a->SetActionList(list);
    a->SetCaption("Run");
    a->SetHint("Runs it");
    auto *b = Place(new TButton(f.get()), "B", f.get(), alNone);
    b->SetAction(a);
    EXPECT_EQ(b->Caption(), "Run");
    // The action itself was never disabled; the button is grey only because there is no OnExecute
    // to run.
    EXPECT_FALSE(b->Enabled());
    int runs = 0;
    a->OnExecute = [&](QObject *) { ++runs; };
    // Called after OnExecute is assigned, so that the linked button is brought up to date and
    // becomes enabled.
    a->HandlerChanged();
    EXPECT_TRUE(b->Enabled());
    b->Click();
    EXPECT_EQ(runs, 1);
    // The button follows the action's Enabled and Visible at once, with no idle pass in between.
    a->SetEnabled(false);
    EXPECT_FALSE(b->Enabled());
    a->SetVisible(false);
    EXPECT_FALSE(b->Visible());
    // Freeing the action clears the link.
    Free(a);
    EXPECT_EQ(b->Action(), nullptr);
}

TEST(Actions, UpdatesAndShortCutsOnlyThroughActionLists)
{
    std::unique_ptr<TForm> f(Create<TForm>(nullptr));
    auto *edit = Place(new TEdit(f.get()), "E", f.get(), alNone);
    auto *list = new TActionList(f.get());
    int updInList = 0, updLoose = 0, runInList = 0, runLoose = 0;
    TAction *inList = NewAction(f.get(), "InList", "In", [&](QObject *) { ++updInList; }, [&](QObject *) { ++runInList; });
    inList->SetActionList(list);
    inList->SetShortCut(TextToShortCut("Ctrl+F"));
    // This action belongs to the same form but joins no list, and neither a control nor a menu
    // uses it. Neither its update nor its short-cut may therefore run.
    TAction *loose = NewAction(f.get(), "Loose", "Loose", [&](QObject *) { ++updLoose; }, [&](QObject *) { ++runLoose; });
    loose->SetShortCut(TextToShortCut("Ctrl+G"));

    TActionList::UpdateAllActions();
    // Only a lower bound is checked, as the number of update passes is not fixed; the loose action
    // must stay at exactly 0.
    EXPECT_GT(updInList, 0);
    EXPECT_EQ(updLoose, 0);

    f->Show();
    f->Widget()->activateWindow();
    edit->SetFocus();
    KeyClick(edit->Widget(), Qt::Key_F, Qt::ControlModifier);
    KeyClick(edit->Widget(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(runInList, 1);
    EXPECT_EQ(runLoose, 0);

    // Detached: no short-cut, no update, still executes on click.
    inList->SetActionList(nullptr);
    // Updates may have run any number of times by now, so the check after detaching compares with
    // this count and not with a constant.
    const int before = updInList;
    TActionList::UpdateAllActions();
    KeyClick(edit->Widget(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(updInList, before);
    EXPECT_EQ(runInList, 1);
    auto *b = Place(new TButton(f.get()), "B", f.get(), alNone);
    b->SetAction(inList);
    b->Click();
    EXPECT_EQ(runInList, 2);

    // An action list of another window does not see this window's keys.
    std::unique_ptr<TForm> other(Create<TForm>(nullptr));
    auto *otherList = new TActionList(other.get());
    int runOther = 0;
    TAction *oa = NewAction(other.get(), "O", "O", nullptr, [&](QObject *) { ++runOther; });
    oa->SetActionList(otherList);
    oa->SetShortCut(TextToShortCut("Ctrl+H"));
    KeyClick(edit->Widget(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(runOther, 0);
}

TEST(Menus, PopupMenusAreBuiltFromActionsWhenShown)
{
    std::unique_ptr<TForm> f(Create<TForm>(nullptr));
    auto *list = new TActionList(f.get());
    int runs = 0;
    TAction *a = NewAction(f.get(), "Copy", "Копировать", nullptr, [&](QObject *) { ++runs; });
    a->SetActionList(list);
    a->SetShortCut(TextToShortCut("Ctrl+C"));
    TAction *noHandler = NewAction(f.get(), "Dead", "Dead", nullptr, nullptr);
    auto *pm = new TPopupMenu(f.get());
    int popups = 0;
    // The handler rebuilds the whole menu each time. Without the Clear, the second Prepare would
    // leave 8 items instead of 4.
    pm->OnPopup = [&](QObject *) {
        ++popups;
        pm->Items()->Clear();
        pm->Items()->AddNew(a);
        // A null action makes a separator. The cast is there to choose the overload that takes an
        // action.
        pm->Items()->AddNew(static_cast<TBasicAction *>(nullptr));
        pm->Items()->AddNew(noHandler);
        pm->Items()->AddNew("Январь", 1);
    };
    // Prepare runs OnPopup and returns the finished QMenu without showing it, so the test doesn't
    // block on an open menu.
    QMenu *m = pm->Prepare();
    ASSERT_EQ(m->actions().size(), 4);
    // Qt shows the part after the tab in the short-cut column of the menu.
    EXPECT_EQ(m->actions()[0]->text(), QString("Копировать\tCtrl+C"));
    EXPECT_TRUE(m->actions()[1]->isSeparator());
    EXPECT_FALSE(m->actions()[2]->isEnabled());
    // The number passed to AddNew together with the caption ends up as the item's Tag.
    EXPECT_EQ(pm->Items()->Items(3)->Tag(), 1);
    m->actions()[0]->trigger();
    EXPECT_EQ(runs, 1);
    pm->Prepare();
    EXPECT_EQ(popups, 2);
    EXPECT_EQ(pm->Items()->Count(), 4);

    // A control without a menu of its own uses its parent's.
    auto *p = Place(new TPanel(f.get()), "P", f.get(), alClient);
    f->SetPopupMenu(pm);
    // PopupMenu reports only the control's own menu, so it is null here although the form has one.
    EXPECT_EQ(p->PopupMenu(), nullptr);
    // Freeing the menu must also clear the form's pointer to it, or the form would keep a dangling
    // one.
    Free(pm);
    EXPECT_EQ(f->PopupMenu(), nullptr);
}

TEST(Application, ExceptionsAndDeferredTerminate)
{
    QStringList shown;
    // SetNotifier returns the previous notifier. It is kept so that it can be put back, because
    // this one writes to a local list.
    NotifierFn old = SetNotifier([&](NotifyKind, const QString &, const QString &text) {
        shown << text;
        return true;
    });
    // Builds a function that throws a copy of ex. The auto parameter keeps the exact type, so
    // SafeCall can tell EAbort from EConvertError.
    auto throwing = [](auto ex) { return [ex] { throw ex; }; };
    SafeCall(throwing(EAbort()));
    SafeCall(throwing(EConvertError("'x' is not a valid integer value")));
    // Two exceptions were thrown but one text was shown: EAbort ends the call silently.
    EXPECT_EQ(shown, QStringList({"'x' is not a valid integer value"}));

    // An exception escaping a click handler is shown and the program goes on.
    std::unique_ptr<TForm> f(Create<TForm>(nullptr));
    auto *b = Place(new TButton(f.get()), "B", f.get(), alNone);
    b->OnClick = [](QObject *) { throw Exception("Ошибка"); };
    // The signal is emitted directly, as Qt would do it. The exception has to be caught before it
    // leaves the slot, since Qt does not support exceptions passing through signal delivery.
    emit b->clicked();
    EXPECT_EQ(shown.last(), "Ошибка");
    SetNotifier(old);

    // Has to exist before AskQuestion, which would otherwise wait for a real user.
    kvtest::TMessageBoxAnswerer boxes;
    InstallMessageBoxNotifier();
    EXPECT_TRUE(AskQuestion("Продолжить?"));
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].text, QStringLiteral("Продолжить?"));
    // The mask keeps the bits that select the buttons, so other flags such as an icon don't affect
    // the comparison.
    EXPECT_EQ(boxes.Boxes[0].flags & 0xF, MB_YESNO);
    SetNotifier(old);
}

TEST(Screen, CursorOverridesNest)
{
    EXPECT_EQ(Screen()->Cursor(), crDefault);
    Screen()->SetCursor(crHourGlass);
    // An assertion and not an expectation, because the next line dereferences the pointer.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    Screen()->SetCursor(crSQLWait);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    // One reset is enough after two settings: the second cursor replaced the first instead of
    // adding another entry to Qt's override stack.
    Screen()->SetCursor(crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_GE(Screen()->PixelsPerInch(), 72);
    EXPECT_GT(Screen()->Width(), 0);
}

TEST(Forms, MainMenuSitsAboveTheClientArea)
{
    std::unique_ptr<TForm> f(Create<TForm>(nullptr));
    f->SetBounds(0, 0, 400, 300);
    auto *top = Place(new TPanel(f.get()), "Top", f.get(), alTop);
    auto *menu = new TMainMenu(f.get());
    auto *file = menu->Items()->AddNew("Меню");
    int runs = 0;
    TAction *a = NewAction(f.get(), "Quit", "Выход", nullptr, [&](QObject *) { ++runs; });
    file->AddNew(a);
    f->SetMenu(menu);
    auto *bar = f->Widget()->findChild<QMenuBar *>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions()[0]->text(), "Меню");
    const int barH = bar->sizeHint().height();
    // The menu bar takes its height from the form's 300 pixels: a bar 22 pixels high would leave a
    // client height of 278.
    EXPECT_EQ(f->ClientHeight(), 300 - barH);
    EXPECT_EQ(top->Top(), 0); // client coordinates
    // The panel reports 0 in client coordinates while its widget sits barH pixels down inside the
    // form's widget. Code that mixes the two must add the height of the bar.
    EXPECT_EQ(top->Widget()->mapTo(f->Widget(), QPoint(0, 0)).y(), barH);
    bar->actions()[0]->menu()->actions()[0]->trigger();
    EXPECT_EQ(runs, 1);
}

TEST(Forms, DataModulesAndDeferredTerminate)
{
    QStringList events;
    {
        // A data module has no window, but its life cycle is the same as a form's: handlers first,
        // then AfterConstruction, and Free at the end.
        auto *dm = new TDataModule(nullptr);
        dm->OnCreate = [&](QObject *) { events << "create"; };
        dm->OnDestroy = [&](QObject *) { events << "destroy"; };
        dm->AfterConstruction();
        Free(dm);
    }
    EXPECT_EQ(events, QStringList({"create", "destroy"}));

    // Terminate before the loop runs is not lost: the loop ends as soon as it starts.
    EXPECT_EXIT(
        {
            Application()->Terminate();
            const int rc = Application()->Run();
            std::exit(rc == 0 && Application()->Terminated() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Forms, HintWindowMeasuresAndShows)
{
    THintWindow hw;
    const QRect r = hw.CalcHintRect(1000, "Подсказка");
    EXPECT_GT(r.width(), 10);
    // The first argument is the greatest width. At 40 pixels the text has to wrap, so the
    // rectangle is taller than that of the single word measured with 1000.
    const QRect narrow = hw.CalcHintRect(40, "one two three four five");
    EXPECT_GT(narrow.height(), r.height());
    hw.ActivateHint(r.translated(10, 10), "Подсказка");
    EXPECT_TRUE(hw.IsShown());
    hw.ReleaseHandle();
    EXPECT_FALSE(hw.IsShown());
}

namespace {
// What the component library's typed edit does: reject or replace keys before the edit sees them.
class DigitsOnlyEdit : public TEdit {
public:
    using TEdit::TEdit;
    // The comma is tested first, because the next branch would reject it. Digits, the point and
    // the character with code 8 pass unchanged; a null character means that the key is dropped.
    // The base class is called last, so it gets the key after the change.
    void KeyPress(QChar &key) override
    {
        if (key == QLatin1Char(','))
            key = QLatin1Char('.');
        else if (!key.isDigit() && key != QLatin1Char('.') && key.unicode() != 8)
            key = QChar();
        TEdit::KeyPress(key);
    }
};
} // namespace

TEST(Forms, KeyPressCanRejectAndReplaceKeys)
{
    std::unique_ptr<TForm> f(Create<TForm>(nullptr));
    auto *e = Place(new DigitsOnlyEdit(f.get()), "E", f.get(), alNone);
    int downs = 0;
    e->OnKeyDown = [&](QObject *, int &key, TShiftState) {
        ++downs;
        // Setting the key to 0 through the reference marks it as used up.
        if (key == vkF1 + 1) // F2 is eaten here
            key = 0;
    };
    const QList<QPair<int, QString>> keys = {{Qt::Key_1, "1"}, {Qt::Key_A, "a"}, {Qt::Key_Comma, ","}, {Qt::Key_5, "5"}};
    for (const auto &k : keys) {
        QKeyEvent press(QEvent::KeyPress, k.first, Qt::NoModifier, k.second);
        QApplication::sendEvent(e->Widget(), &press);
    }
    // Of "1", "a", "," and "5", the letter is dropped and the comma becomes a point, leaving
    // "1.5".
    EXPECT_EQ(e->Text(), "1.5");
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(e->Widget(), &f2);
    // Four typed keys and F2 make five. The rejected "a" counts too, because OnKeyDown comes
    // before KeyPress.
    EXPECT_EQ(downs, 5);
}

TEST(Actions, IdleLoopRunsTheUpdates)
{
    std::unique_ptr<TForm> f(Create<TForm>(nullptr));
    auto *list = new TActionList(f.get());
    int updates = 0;
    TAction *a = NewAction(f.get(), "A", "A", [&](QObject *) { ++updates; }, [](QObject *) {});
    a->SetActionList(list);
    QEventLoop loop;
    // The loop gets 20 ms to go idle. Nothing here calls UpdateAllActions, so any update counted
    // must come from the idle processing.
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_GT(updates, 0);
}

TEST(Forms, FirstShowingCountsAsResize)
{
    struct Dlg : TForm {
        using TForm::TForm;
        int resizing = 0;
        void Resizing(TWindowState) override { ++resizing; }
    };
    std::unique_ptr<Dlg> d(Create<Dlg>(nullptr));
    int resizes = 0;
    d->OnResize = [&](QObject *) { ++resizes; };
    d->SetBounds(0, 0, 300, 200);
    // Taken after SetBounds, so that a Resizing call made by it would not be mistaken for the one
    // from the first Show.
    const int before = d->resizing;
    d->Show();
    EXPECT_EQ(d->resizing, before + 1);
    d->Hide();
    d->Show();
    // The second Show adds nothing: only the first showing counts as a resize.
    EXPECT_EQ(d->resizing, before + 1);
    EXPECT_GE(resizes, 2);
}

TEST(Actions, LinkedActionsUpdateOnIdleAndMainMenuShortCutsNeedNoList)
{
    std::unique_ptr<TForm> f(Create<TForm>(nullptr));
    auto *edit = Place(new TEdit(f.get()), "E", f.get(), alNone);
    bool allowed = true;
    int runs = 0, closes = 0, clicks = 0;
    // a command that greys itself out while it runs and comes back through its update
    TAction *refresh = NewAction(
        f.get(), "Refresh", "Обновить", [&](QObject *s) { static_cast<TAction *>(s)->SetEnabled(allowed); },
        [&](QObject *s) {
            ++runs;
            static_cast<TAction *>(s)->SetEnabled(false);
        });
    auto *b = Place(new TButton(f.get()), "B", f.get(), alNone);
    b->SetAction(refresh);
    TAction *close = NewAction(f.get(), "Close", "Выход", nullptr, [&](QObject *) { ++closes; });
    // This action joins no action list; its key works because the action is in the form's main
    // menu.
    close->SetShortCut(TextToShortCut("F10"));
    auto *menu = new TMainMenu(f.get());
    TMenuItem *top = menu->Items()->AddNew(QStringLiteral("Меню"));
    top->AddNew(close);
    TMenuItem *plain = top->AddNew(QStringLiteral("Пункт"));
    plain->SetShortCut(TextToShortCut("Ctrl+K"));
    plain->OnClick = [&](QObject *) { ++clicks; };
    // Runs an event loop for 20 ms, which gives the idle updates a chance to happen.
    const auto idle = [] {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    };

    f->Show();
    f->Widget()->activateWindow();
    edit->SetFocus();
    b->Click();
    EXPECT_EQ(runs, 1);
    // The handler disabled the action while it ran, and no update has come since, so the button is
    // still grey.
    EXPECT_FALSE(b->Widget()->isEnabled());
    idle();
    // The idle update has set Enabled from allowed, which is true. The action is in no list, so it
    // is reached through the button linked to it.
    EXPECT_TRUE(refresh->Enabled());
    EXPECT_TRUE(b->Widget()->isEnabled());
    allowed = false;
    idle();
    EXPECT_FALSE(b->Widget()->isEnabled());

    KeyClick(edit->Widget(), Qt::Key_F10);
    EXPECT_EQ(closes, 1);
    KeyClick(edit->Widget(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(clicks, 1);
    close->SetEnabled(false); // a disabled command's key does nothing
    KeyClick(edit->Widget(), Qt::Key_F10);
    EXPECT_EQ(closes, 1);
    // Enabled again so that the last check depends only on which window got the key; a disabled
    // action would pass it for the wrong reason.
    close->SetEnabled(true);

    // another window's keys do not reach this window's menu
    std::unique_ptr<TForm> other(Create<TForm>(nullptr));
    auto *otherEdit = Place(new TEdit(other.get()), "OE", other.get(), alNone);
    other->Show();
    KeyClick(otherEdit->Widget(), Qt::Key_F10);
    EXPECT_EQ(closes, 1);
}
