// The task's push and speed buttons as the factory makes them: their own action, the click events with a
// silent cancel, the push button's busy guard, the update closure, and the stored rules of their texts.
#include "controls/ControlClasses.h"
#include "controls/TaskButtons.h"

#include "ControlsTestEnv.h"
#include "foundation/Serializer.h"
#include "platform/ui/Forms.h"
#include "taskmodel/ObjectTypes.h"

using namespace kv;

namespace {

// Checks the task's push and speed buttons on a form that lives for one test. Make gives a
// factory-made button its caption, hint and one event per kind, with the kind's number stored as
// the function text. The sink from Clicks turns that text back into a number, so a test can
// compare the exact order in which a click raised its events. Caption, hint, shortcut and sink are
// set before InitAction, and the clicks are then made by executing the action itself. Two more
// tests cover the update closure and the stored texts.
class TaskButtonsTest : public test::ControlsSandbox {
protected:
    void SetUp() override
    {
        test::ControlsSandbox::SetUp();
        RegisterControlClasses();
        m_form = Create<TForm>(nullptr);
    }
    void TearDown() override
    {
        // The form goes while the sandbox is still up. The buttons were made on it and no test
        // frees one itself.
        Free(m_form);
        test::ControlsSandbox::TearDown();
    }
    template <class T>
    T *Make(int type)
    {
        // The type number and T have to name the same class; with a mismatch the cast gives null.
        auto *b = dynamic_cast<T *>(CreateTaskObject(type, m_form));
        EXPECT_NE(b, nullptr);
        b->SetParent(m_form);
        b->SetCaption(QStringLiteral("Пересчитать"));
        b->SetHint(QStringLiteral("Пересчёт итогов"));
        // All three kinds are registered, etAfterExecute too, so its absence from a recorded click
        // is the button's doing and not a missing event.
        for (TEventType k : {etBeforeExecute, etExecute, etAfterExecute}) {
            TTaskEvent *e = b->Events()->Add();
            e->SetType(k);
            e->SetObjectID(3);
            e->SetFunction(QString::number(int(k))); // the sink reads the kind back
        }
        return b;
    }
    TForm *m_form = nullptr;
};

// The runner's sink as a click sees it: records the event kinds; a handler may click again or cancel.
struct Clicks {
    QList<int> seen;
    // -1 matches none of the kinds the events carry, so nothing is cancelled until a test sets a
    // kind here.
    int cancelKind = -1;
    std::function<void()> onExecute;
    TTaskEventSink Sink()
    {
        // The closure holds a pointer to this object, so a Clicks has to live as long as its
        // button may be clicked.
        return [this](QObject *, int, bool &cancel, QString &fn) {
            seen << fn.toInt();
            if (fn.toInt() == cancelKind)
                cancel = true;
            if (fn.toInt() == etExecute && onExecute) {
                // The handler is moved out before it runs, because its own click comes back
                // through this same sink.
                auto again = std::move(onExecute); // once
                again();
            }
        };
    }
};

} // namespace

TEST_F(TaskButtonsTest, OwnActionAndClickEvents)
{
    for (int type : {int(obtButton), int(obtSpeedButton)}) {
        SCOPED_TRACE(ObjectTypeName(type).toStdString());
        TControl *control = nullptr;
        TAction *action = nullptr;
        Clicks clicks;
        std::function<void()> click;
        if (type == obtButton) {
            auto *b = Make<TTaskButton>(type);
            b->SetShortCut(TextToShortCut(QStringLiteral("Ctrl+R")));
            b->SetCommandSink(clicks.Sink());
            // Called once caption, hint and shortcut are set: the checks after the branches expect
            // the action to carry all three.
            b->InitAction();
            action = b->ButtonAction();
            control = b;
            EXPECT_EQ(action->Name(), QStringLiteral("ButtonAction"));
        } else {
            auto *b = Make<TTaskSpeedButton>(type);
            b->SetShortCut(TextToShortCut(QStringLiteral("Ctrl+R")));
            b->SetCommandSink(clicks.Sink());
            b->InitAction();
            action = b->ButtonAction();
            control = b;
            EXPECT_EQ(action->Name(), QStringLiteral("SpeedButtonAction"));
        }
        EXPECT_EQ(control->Action(), action);
        EXPECT_EQ(action->Caption(), QStringLiteral("Пересчитать"));
        EXPECT_EQ(action->Hint(), QStringLiteral("Пересчёт итогов"));
        EXPECT_EQ(action->ShortCut(), TextToShortCut(QStringLiteral("Ctrl+R")));

        // a click fires etBeforeExecute and etExecute, never etAfterExecute
        action->Execute();
        EXPECT_EQ(clicks.seen, (QList<int>{etBeforeExecute, etExecute}));

        // a cancel before ends the click silently
        clicks.seen.clear();
        clicks.cancelKind = etBeforeExecute;
        // The exception leaves Execute after the first event, so etExecute is never reached and
        // the list holds a single kind.
        EXPECT_THROW(action->Execute(), EAbort);
        EXPECT_EQ(clicks.seen, QList<int>{etBeforeExecute});
        clicks.cancelKind = -1;

        // a click that arrives while the previous one is handled: the push button drops it
        clicks.seen.clear();
        // The second click starts inside the first one's etExecute. The speed button lets it
        // through, which gives before, execute, before, execute; the push button stays at before,
        // execute.
        clicks.onExecute = [action] { action->Execute(); };
        action->Execute();
        if (type == obtButton) {
            EXPECT_EQ(clicks.seen, (QList<int>{etBeforeExecute, etExecute}));
            EXPECT_FALSE(static_cast<TTaskButton *>(control)->Busy()) << "the guard is cleared";
        } else {
            EXPECT_EQ(clicks.seen, (QList<int>{etBeforeExecute, etExecute, etBeforeExecute, etExecute}));
        }
    }
}

TEST_F(TaskButtonsTest, UpdateClosureDecidesEnabled)
{
    auto *b = Make<TTaskButton>(obtButton);
    b->InitAction();
    // Starts from a known state, so that an update that wrongly disabled the action would show.
    b->ButtonAction()->SetEnabled(true);
    b->ButtonAction()->Update(); // no closure: the action keeps its state
    EXPECT_TRUE(b->ButtonAction()->Enabled());
    int calls = 0;
    b->OnUpdateAction = [&](QObject *sender) {
        EXPECT_EQ(sender, b->ButtonAction());
        ++calls;
        b->ButtonAction()->SetEnabled(false);
    };
    b->ButtonAction()->Update();
    // One Update calls the closure once; changing Enabled inside it does not start another round.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(b->Enabled()) << "the button follows its action";
}

TEST_F(TaskButtonsTest, StoredRules)
{
    auto *push = Make<TTaskButton>(obtButton);
    auto *speed = Make<TTaskSpeedButton>(obtSpeedButton);
    EXPECT_FALSE(ObjectToText(push).contains(QStringLiteral("<ShortCut>")));
    EXPECT_TRUE(ObjectToText(speed).contains(QStringLiteral("<ShortCut>0</ShortCut>"))) << ObjectToText(speed).toStdString();
    for (TControl *c : {static_cast<TControl *>(push), static_cast<TControl *>(speed)}) {
        // A control aligned to the top gets its place and width from the parent, so of the four
        // bounds just the height is worth storing.
        c->SetAlign(alTop);
        const QString text = ObjectToText(c->Widget());
        EXPECT_TRUE(text.contains(QStringLiteral("<Height>"))) << text.toStdString();
        for (const char *absent : {"<Top>", "<Left>", "<Width>"})
            EXPECT_FALSE(text.contains(QLatin1String(absent))) << absent;
    }
    push->SetImageAlignment(iaRight);
    push->SetImageListID(4);
    push->SetVisible(false);
    const QString text = ObjectToText(push);
    for (const char *present : {"iaRight", "<ImageListID>4</ImageListID>", "<Visible>False</Visible>", "<Hint>"})
        EXPECT_TRUE(text.contains(QLatin1String(present))) << present << "\n" << text.toStdString();
    auto *back = Make<TTaskButton>(obtButton);
    // Make has already added three events. They are cleared so that the events compared below can
    // come from the text alone.
    back->Events()->Clear();
    ObjectFromText(back, text);
    EXPECT_EQ(ObjectToText(back), text);
}
