/*
 * Exercises the task objects that carry event bindings or an icon list: actions, tool bars, tab
 * pages, status bars, timers and pop-up menus. The fixture makes them through the task-object
 * factory, mostly with its form as owner, and gives them a sink that records each call in order
 * and can cancel it by function name. Calls start from CallFunction, Execute or Timer and reach
 * the sink through the object's bindings. Other tests write objects to text and read them back, or
 * show the form and measure or grab the tab bar.
 */
#include "controls/ControlClasses.h"
#include "controls/TaskActions.h"
#include "controls/TaskBars.h"
#include "controls/TaskButtons.h"
#include "controls/TaskDBTree.h"
#include "controls/TaskLabels.h"

#include "ControlsTestEnv.h"
#include "foundation/Serializer.h"
#include "platform/core/Published.h"
#include "platform/core/Notifier.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/ComCtrls.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"
#include "tests/common/Screenshots.h"
#include "tests/taskmodel/TestTaskHost.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using namespace kv;

namespace {

// One call seen by the sink: the object that raised it, the target ID of the binding and the
// function's name. Sender is a bare pointer, meant for comparing while the object lives.
struct TFired {
    QObject *Sender;
    int ObjectId;
    QString Function;
};

// Shares one form, one record of calls and two ways to steer the sink: m_cancel names functions to
// refuse, and m_onFire runs test code in the middle of a call. Tests with several phases clear the
// record between them.
class TaskActionsTest : public test::ControlsSandbox {
protected:
    void SetUp() override
    {
        test::ControlsSandbox::SetUp();
        RegisterControlClasses();
        m_form = Create<TForm>(nullptr);
    }
    void TearDown() override
    {
        // The form goes first because it owns objects made from the rows and objects whose sinks
        // point back to this fixture; both must still exist while those objects are destroyed.
        Free(m_form);
        m_rows.clear();
        test::ControlsSandbox::TearDown();
    }
    // A wrong class is reported with the type's name and null is returned. ASSERT needs a void
    // function, so the test itself runs on after such a failure.
    template <class T> T *Make(int type)
    {
        auto *o = dynamic_cast<T *>(CreateTaskObject(type, m_form));
        EXPECT_NE(o, nullptr) << ObjectTypeName(type).toStdString();
        return o;
    }
    // The runner's command function: records every call and cancels those named in m_cancel.
    TTaskEventSink Sink()
    {
        // The sink captures the fixture, so it may be called only while the fixture lives. It sets
        // cancel but does not clear it, so a cancel that is already set survives.
        return [this](QObject *sender, int id, bool &cancel, QString &function) {
            // Recorded before the hook runs, so calls the hook triggers stand later in the list
            // than the call that caused them.
            m_fired.push_back({sender, id, function});
            if (m_onFire)
                m_onFire(id, function);
            if (m_cancel.contains(function))
                cancel = true;
        };
    }
    // An event binding: on kind, run function on object target.
    static void Bind(TTaskEvents *events, TEventType kind, int target, const QString &function)
    {
        // Bindings are appended, so their order in the list is the order of the Bind calls.
        TTaskEvent *e = events->Add();
        e->SetType(kind);
        e->SetObjectID(target);
        e->SetFunction(function);
    }
    // A page control of three tabs on the shown form: the current caption red, the hot-track colour blue.
    TTaskPageControl *ColouredPageControl()
    {
        auto *pc = Make<TTaskPageControl>(obtPageControl);
        pc->SetParent(m_form);
        pc->SetBounds(0, 0, 500, 300);
        for (const char *caption : {"Первая", "Вторая", "Третья"}) {
            auto *s = Make<TTaskTabSheet>(obtTabPage);
            s->SetPageControl(pc);
            s->SetCaption(QString::fromUtf8(caption));
        }
        pc->TextColors()->SetSelected(clRed);
        pc->SetHotTrackColorSource(rz::htcsHotTrackColorProp);
        pc->SetHotTrackColor(clBlue);
        // Tab positions and painted pixels exist only once the form is shown and the pending
        // layout and paint events are handled.
        m_form->Show();
        QCoreApplication::processEvents();
        return pc;
    }
    QStringList FiredFunctions() const
    {
        QStringList out;
        for (const TFired &f : m_fired)
            out << f.Function;
        return out;
    }
    TTaskCollectionObject *Row(int id, TObjectType type, const QString &xml = QString())
    {
        auto row = std::make_unique<TTaskCollectionObject>();
        row->SetID(id);
        row->SetType(type);
        row->SetXML(xml);
        m_rows.push_back(std::move(row));
        return m_rows.back().get();
    }

    TForm *m_form = nullptr;
    std::vector<TFired> m_fired;
    QStringList m_cancel;
    std::function<void(int, const QString &)> m_onFire;
    // Held through pointers so that the addresses Row returns stay valid when the vector grows.
    std::vector<std::unique_ptr<TTaskCollectionObject>> m_rows;
};

} // namespace

TEST_F(TaskActionsTest, ActionFiresBeforeExecuteAndExecuteAndHonoursCancel)
{
    auto *a = Make<TTaskAction>(obtAction);
    a->SetOID(14);
    a->SetCommandSink(Sink());
    Bind(a->Events(), etBeforeExecute, 100, QStringLiteral("Before"));
    Bind(a->Events(), etExecute, 101, QStringLiteral("Run"));
    // A target of 0 names no object, so this binding must stay silent: three bindings lead to two
    // calls.
    Bind(a->Events(), etExecute, 0, QStringLiteral("NoTarget"));
    // The action's ID also reaches its event bindings, including those added after SetOID.
    EXPECT_EQ(a->Events()->GetItem(0)->OID(), 14);

    bool cancel = false;
    a->CallFunction(QStringLiteral("Execute"), cancel);
    EXPECT_FALSE(cancel);
    // The before-event comes first, whatever has been bound to the execute event.
    EXPECT_EQ(FiredFunctions(), QStringList({"Before", "Run"}));
    EXPECT_EQ(m_fired[0].Sender, a);
    EXPECT_EQ(m_fired[1].ObjectId, 101);
    EXPECT_FALSE(a->Busy());

    // A cancel at etBeforeExecute stops the run and reports Cancel through "Execute".
    m_fired.clear();
    m_cancel = {QStringLiteral("Before")};
    a->CallFunction(QStringLiteral("Execute"), cancel);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(FiredFunctions(), QStringList({"Before"}));
    // A cancelled run must clear Busy as well, or the action would refuse each later run.
    EXPECT_FALSE(a->Busy());

    // Names are compared case-sensitively; a disabled action does nothing and leaves Cancel clear.
    m_fired.clear();
    m_cancel.clear();
    // The cancelled run left the flag set. It is cleared here so that the checks can show that the
    // next two calls do not touch it.
    cancel = false;
    a->CallFunction(QStringLiteral("execute"), cancel);
    a->SetEnabled(false);
    a->CallFunction(QStringLiteral("Execute"), cancel);
    EXPECT_FALSE(cancel);
    EXPECT_TRUE(m_fired.empty());
}

TEST_F(TaskActionsTest, ActionRunWhileBusyDoesNothing)
{
    auto *a = Make<TTaskAction>(obtAction);
    a->SetOID(3);
    a->SetCommandSink(Sink());
    Bind(a->Events(), etExecute, 7, QStringLiteral("Run"));
    // Three outcomes can be told apart: -1 means the hook did not run, 0 that the nested run was
    // refused and 1 that it went through.
    int inner = -1;
    bool innerCancel = false;
    // Tries both ways back into the running action. Execute answers false, and CallFunction
    // reports the refusal by setting cancel. The outer run still succeeds and is the one call on
    // record.
    m_onFire = [&](int, const QString &) {
        EXPECT_TRUE(a->Busy());
        inner = a->Execute() ? 1 : 0;
        a->CallFunction(QStringLiteral("Execute"), innerCancel);
    };
    EXPECT_TRUE(a->Execute());
    EXPECT_EQ(inner, 0);
    EXPECT_TRUE(innerCancel);
    EXPECT_EQ(FiredFunctions(), QStringList({"Run"}));
    EXPECT_FALSE(a->Busy());

    // An exception from a handler clears Busy too.
    m_onFire = [](int, const QString &) { throw EAbort(); };
    EXPECT_THROW(a->Execute(), EAbort);
    EXPECT_FALSE(a->Busy());
}

TEST_F(TaskActionsTest, ToolBarStandsObjectsLeftToRightInTheirOrder)
{
    auto *bar = Make<TTaskToolBar>(obtToolBar);
    bar->SetParent(m_form);
    bar->SetVisible(false); // stored hidden: shown once arranged
    auto *a = Make<TTaskAction>(obtAction);
    a->SetCaption(QStringLiteral("Первое"));
    auto *b = Make<TTaskAction>(obtAction);
    b->SetCaption(QStringLiteral("Второе"));

    TToolButton *ba = bar->CreateButton(m_form, Row(1, obtAction), tbsButton);
    ba->SetAction(a);
    TToolButton *sep = bar->CreateButton(m_form, Row(2, obtToolSeparator), tbsSeparator);
    TToolButton *bb = bar->CreateButton(m_form, Row(3, obtAction), tbsDropDown);
    bb->SetAction(b);
    EXPECT_EQ(ba->ClassName(), QStringLiteral("TTaskToolButton"));
    EXPECT_EQ(sep->ClassName(), QStringLiteral("TTaskToolSeparator"));
    // The row holds no text, so this is the width the class starts with.
    EXPECT_EQ(sep->Width(), 6);
    EXPECT_EQ(bb->Style(), tbsDropDown);
    EXPECT_EQ(ba->Owner(), m_form);
    // CreateButton adds the button to Objects() but gives it no parent yet; the row order is read
    // after ArrangeObjects.
    EXPECT_EQ(ba->Parent(), nullptr);
    ASSERT_EQ(bar->Objects().size(), 3);

    bar->ArrangeObjects();
    EXPECT_TRUE(bar->Visible());
    const QList<TControl *> order = bar->RowOrder();
    ASSERT_EQ(order.size(), 3);
    EXPECT_EQ(order[0], ba);
    EXPECT_EQ(order[1], sep);
    EXPECT_EQ(order[2], bb);
    // The order in the list is not enough: the positions must rise too, because they decide what
    // the user sees.
    EXPECT_LT(ba->Left(), sep->Left());
    EXPECT_LT(sep->Left(), bb->Left());
}

TEST_F(TaskActionsTest, ToolBarReportsAnObjectOfTheWrongClassAndLaysOutTheRest)
{
    // Declared before the task, so it is destroyed after it and the task's pointer to it stays
    // valid throughout.
    kvtest::TTestTaskHost host;
    TTask task(nullptr, &host);
    // The bar of a task: the task's host shows the error.
    auto *bar = static_cast<TTaskToolBar *>(CreateTaskObject(obtToolBar, &task));
    bar->SetParent(m_form);
    auto row = [&](int id, TObjectType type, const QString &xml) {
        TTaskCollectionObject *r = task.Objects()->Add();
        r->SetID(id);
        r->SetType(type);
        r->SetXML(xml);
        return r;
    };
    TToolButton *first = bar->CreateButton(m_form, row(1, obtAction, QString()), tbsButton);
    // A label made for a filter row: not a filter.
    auto *label = Make<TTaskLabel>(obtLabel);
    // The row promises a filter edit, but the object is a label. Once the bar is arranged, one
    // error box names the expected class and the row's ID, 9.
    bar->AddObject(row(9, obtFilterEdit, QStringLiteral("<TTaskFilterEdit>\n</TTaskFilterEdit>")), label);
    TToolButton *last = bar->CreateButton(m_form, row(3, obtAction, QString()), tbsButton);
    bar->ArrangeObjects();

    ASSERT_EQ(host.Boxes.size(), 1);
    EXPECT_EQ(host.Boxes[0].Text, QString::fromUtf8("Ошибка преобразования к <TTaskFilterEdit> [ID = 9]"));
    EXPECT_EQ(host.Boxes[0].Icon, TBoxIcon::Error);
    // The mismatched object is left out without disturbing the others: both buttons keep their
    // order, the label gets no parent and the bar is still shown.
    EXPECT_EQ(bar->RowOrder(), QList<TControl *>({first, last}));
    EXPECT_EQ(label->Parent(), nullptr);
    EXPECT_TRUE(bar->Visible());
}

TEST_F(TaskActionsTest, TabSheetFiresShowHideAndActivatesUnlessCancelled)
{
    auto *pc = Make<TTaskPageControl>(obtPageControl);
    pc->SetParent(m_form);
    pc->SetBounds(0, 0, 300, 200);
    auto *one = Make<TTaskTabSheet>(obtTabPage);
    auto *two = Make<TTaskTabSheet>(obtTabPage);
    for (TTaskTabSheet *s : {one, two}) {
        s->SetPageControl(pc);
        s->SetCommandSink(Sink());
    }
    one->SetOID(21);
    two->SetOID(22);
    Bind(one->Events(), etDeactive, 1, QStringLiteral("HideOne"));
    Bind(two->Events(), etBeforeActive, 2, QStringLiteral("BeforeTwo"));
    Bind(two->Events(), etActive, 2, QStringLiteral("ShowTwo"));
    m_form->Show();
    pc->SetActivePage(one);
    // Showing the form and choosing the first page can fire bindings as well, so the record starts
    // here.
    m_fired.clear();

    m_cancel = {QStringLiteral("BeforeTwo")};
    bool cancel = false;
    two->CallFunction(QStringLiteral("Active"), cancel);
    EXPECT_TRUE(cancel);
    // The before-event is asked before the page changes. A cancel there leaves the old page
    // current and fires neither its hide event nor the new page's show event.
    EXPECT_EQ(pc->ActivePage(), one);
    EXPECT_EQ(FiredFunctions(), QStringList({"BeforeTwo"}));

    m_fired.clear();
    m_cancel.clear();
    cancel = false;
    two->CallFunction(QStringLiteral("Active"), cancel);
    EXPECT_FALSE(cancel);
    EXPECT_EQ(pc->ActivePage(), two);
    // The full order of a page change: the new page is asked, then the old page reports that it is
    // hidden, then the new one that it is shown.
    EXPECT_EQ(FiredFunctions(), QStringList({"BeforeTwo", "HideOne", "ShowTwo"}));
}

TEST_F(TaskActionsTest, StatusButtonsStandAtTheLeftInFrontOfThePanels)
{
    auto *bar = Make<TTaskStatusBar>(obtStatusBar);
    bar->SetParent(m_form);
    TImageList images16(nullptr);
    images16.SetWidth(16);
    images16.SetHeight(16);
    bar->SetImages(&images16);
    // The bar is 6 pixels higher than its icons: 16 gives 22, and the 24-pixel list in the next
    // test gives 30.
    EXPECT_EQ(bar->Height(), 22);
    std::vector<TTaskStatusButton *> buttons;
    for (int id : {41, 42, 43})
        buttons.push_back(bar->AddButton(m_form, Row(id, obtAction), tbsButton));
    bar->Panels()->Add()->SetText(QStringLiteral("Строк: 0"));
    // A plain button is 5 pixels wider than its icon, so 21, and 2 pixels separate neighbours: 0,
    // 0 + 21 + 2 = 23, 23 + 21 + 2 = 46.
    const int lefts[] = {0, 23, 46};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(buttons[i]->Left(), lefts[i]);
        EXPECT_EQ(buttons[i]->Width(), 21);
        EXPECT_EQ(buttons[i]->Height(), 18);
        // The button is 18 high in a bar of 22, which leaves 2 pixels above and 2 below.
        EXPECT_EQ(buttons[i]->Top(), 2);
        EXPECT_EQ(buttons[i]->Parent(), bar);
        EXPECT_EQ(buttons[i]->Images(), &images16);
    }
    // The name is built from the row's ID, so it differs between rows with different IDs.
    EXPECT_EQ(buttons[1]->Name(), QStringLiteral("StatusButton_42"));
    // The buttons stand on a panel of their own at index 0. The text panel added above comes after
    // it, so its index is 1 and not 0.
    ASSERT_EQ(bar->Panels()->Count(), 2);
    EXPECT_EQ(bar->Panels()->Items(0), bar->ButtonPanel());
    // The last button ends at 46 + 21 = 67, and the panel reaches 5 pixels beyond it.
    EXPECT_EQ(bar->ButtonPanel()->Width(), 72);
    EXPECT_EQ(bar->ButtonPanel()->Bevel(), pbNone);
    EXPECT_EQ(bar->Buttons().begin()->first, 1);
    // The image list is a local object and the bar lives until TearDown, so the bar must let go of
    // the list before it is destroyed.
    bar->SetImages(nullptr);
}

TEST_F(TaskActionsTest, StatusBarFollowsALargerImageList)
{
    auto *bar = Make<TTaskStatusBar>(obtStatusBar);
    bar->SetParent(m_form);
    TImageList images16(nullptr), images24(nullptr);
    images16.SetWidth(16);
    images16.SetHeight(16);
    images24.SetWidth(24);
    images24.SetHeight(24);
    bar->SetImages(&images16);
    TTaskStatusButton *drop = bar->AddButton(m_form, Row(1, obtAction), tbsDropDown);
    TTaskStatusButton *plain = bar->AddButton(m_form, Row(2, obtAction), tbsButton);
    EXPECT_TRUE(drop->DropdownCombo());
    EXPECT_FALSE(plain->DropdownCombo());

    // Changing the list must resize the buttons that already exist, not just those added later.
    bar->SetImages(&images24);
    EXPECT_EQ(bar->Height(), 30);
    // A drop-down button is 9 pixels wider than a plain one: 24 + 5 + 9 = 38. The next button then
    // starts at 38 + 2 = 40, ends at 69, and the panel is 69 + 5 = 74 wide.
    EXPECT_EQ(drop->Width(), 38);
    EXPECT_EQ(plain->Width(), 29);
    EXPECT_EQ(plain->Left(), 40);
    EXPECT_EQ(drop->Height(), 26);
    EXPECT_EQ(plain->Height(), 26);
    EXPECT_EQ(bar->ButtonPanel()->Width(), 74);
    EXPECT_EQ(plain->Images(), &images24);

    // The same list again changes nothing.
    bar->SetHeight(40);
    // The height of 40 serves as a marker: if the bar sized itself again for the same list, it
    // would fall back to 30.
    bar->SetImages(&images24);
    EXPECT_EQ(bar->Height(), 40);
    // The panel for the buttons is made once; neither the second button nor the change of list
    // adds another.
    EXPECT_EQ(bar->Panels()->Count(), 1);
    bar->SetImages(nullptr);
}

TEST_F(TaskActionsTest, TimerSkipsTicksWhileItsHandlersRun)
{
    auto *t = Make<TTaskTimer>(obtTimer);
    EXPECT_FALSE(t->Enabled());
    t->SetOID(27);
    t->SetCommandSink(Sink());
    Bind(t->Events(), etTimer, 5, QStringLiteral("Tick"));
    // Lets the first tick alone do the nested work. Later ticks return at once, so the second
    // direct Timer call below does not run the loop again.
    int nested = 0;
    m_onFire = [&](int, const QString &function) {
        if (function != QLatin1String("Tick") || nested++ > 0)
            return;
        // Idle is false while the handlers run; this is the state in which further ticks are
        // dropped.
        EXPECT_FALSE(t->Idle());
        // Ticks that come while the handler runs (here: a nested loop, as under a modal dialog).
        t->SetInterval(5);
        // With a 5 ms interval the timer comes due repeatedly during the 60 ms loop, and none of
        // those ticks may reach the sink.
        t->SetEnabled(true);
        QEventLoop loop;
        QTimer::singleShot(60, &loop, &QEventLoop::quit);
        loop.exec();
        // A direct call is dropped in the same way as a tick from the event loop.
        t->Timer();
        // Stopped before the handler returns, so that no late tick adds a call to the record the
        // test counts.
        t->SetEnabled(false);
    };
    t->Timer();
    EXPECT_EQ(FiredFunctions(), QStringList({"Tick"}));
    EXPECT_TRUE(t->Idle());
    t->Timer();
    EXPECT_EQ(FiredFunctions(), QStringList({"Tick", "Tick"}));
}

TEST_F(TaskActionsTest, TimerActiveAndDeactive)
{
    auto *t = Make<TTaskTimer>(obtTimer);
    t->SetCommandSink(Sink());
    Bind(t->Events(), etBeforeActive, 1, QStringLiteral("Before"));
    Bind(t->Events(), etActive, 1, QStringLiteral("On"));
    Bind(t->Events(), etDeactive, 1, QStringLiteral("Off"));
    m_cancel = {QStringLiteral("Before")};
    bool cancel = false;
    t->CallFunction(QStringLiteral("Active"), cancel);
    EXPECT_TRUE(cancel);
    // The before-event is asked before the timer starts, so a cancel leaves it off and the active
    // event silent.
    EXPECT_FALSE(t->Enabled());
    EXPECT_EQ(FiredFunctions(), QStringList({"Before"}));

    m_cancel.clear();
    m_fired.clear();
    cancel = false;
    t->CallFunction(QStringLiteral("Active"), cancel);
    EXPECT_FALSE(cancel);
    EXPECT_TRUE(t->Enabled());
    EXPECT_EQ(FiredFunctions(), QStringList({"Before", "On"}));

    m_fired.clear();
    t->CallFunction(QStringLiteral("Deactive"), cancel);
    // Stopping a timer that is already stopped still fires its event, hence two entries.
    t->CallFunction(QStringLiteral("Deactive"), cancel);
    EXPECT_FALSE(t->Enabled());
    EXPECT_EQ(FiredFunctions(), QStringList({"Off", "Off"}));
}

TEST_F(TaskActionsTest, EveryClassReadsAndWritesItsTextByteForByte)
{
    // An empty setup covers a new object with its defaults; the other entries change properties
    // first. Each entry makes two objects owned by the form, which TearDown frees.
    test::ExpectTextRoundTrips({
        {obtAction, [](QObject *) {}},
        {obtAction,
         [](QObject *o) {
             auto *a = static_cast<TTaskAction *>(o);
             // The angle brackets in the caption must be escaped when written and restored when
             // read.
             a->SetCaption(QStringLiteral("Пересчитать <всё>"));
             a->SetHint(QStringLiteral("Пересчёт"));
             a->SetImageIndex(12);
             a->SetShortCut(ShortCut(vkF1 + 8, TShiftState(ssCtrl))); // Ctrl+F9
             Bind(a->Events(), etExecute, 30, QStringLiteral("Refresh"));
         }},
        {obtToolBar, [](QObject *) {}},
        {obtToolBar,
         [](QObject *o) {
             auto *b = static_cast<TTaskToolBar *>(o);
             b->SetAlign(alNone);
             b->SetBounds(4, 5, 300, 40);
             b->SetImageListID(7);
             b->SetAutoSize(false);
             b->SetEdgeBorders(TEdgeBorders(ebTop));
         }},
        {obtToolSeparator, [](QObject *o) { static_cast<TTaskToolSeparator *>(o)->SetWidth(10); }},
        {obtPageControl,
         [](QObject *o) {
             auto *p = static_cast<TTaskPageControl *>(o);
             p->SetAlign(alClient);
             p->SetImageListID(3);
         }},
        {obtTabPage,
         [](QObject *o) {
             auto *s = static_cast<TTaskTabSheet *>(o);
             s->SetHint(QStringLiteral("Лист"));
             s->SetImageIndex(4);
             s->SetTabVisible(false);
             Bind(s->Events(), etActive, 2, QStringLiteral("Open"));
         }},
        {obtStatusBar, [](QObject *o) { static_cast<TTaskStatusBar *>(o)->SetImageListID(2); }},
        {obtPopupMenu,
         [](QObject *o) {
             auto *m = static_cast<TTaskPopupMenu *>(o);
             m->SetImageListID(5);
             m->SetTrackButton(tbLeftButton);
             m->SetMenuAnimation(TMenuAnimation(maTopToBottom));
         }},
        {obtTimer,
         [](QObject *o) {
             auto *t = static_cast<TTaskTimer *>(o);
             t->SetInterval(250);
             Bind(t->Events(), etTimer, 9, QStringLiteral("Refresh"));
         }},
                               },
                               m_form);
}

// The controls that keep an object ID and an icon-list ID share one way of keeping them: the factory's ID
// reaches the object and its events, and ImageListID keeps its published place and is written only when set.
TEST_F(TaskActionsTest, ObjectAndIconListIdsAreKeptAlikeByEveryClass)
{
    // The accessors are stored as functions because each entry needs a cast to its own class. A
    // null entry skips the matching check, so a class without events or with no fixed neighbour
    // fits the same loop.
    struct Case {
        int type;
        std::function<int(QObject *)> oid;       // null: the class keeps no object ID
        std::function<TTaskEvents *(QObject *)> events;
        const char *before, *after;             // ImageListID's published neighbours; null: not published
    };
    const Case cases[] = {
        {obtAction, [](QObject *o) { return qobject_cast<TTaskAction *>(o)->OID(); },
         [](QObject *o) { return qobject_cast<TTaskAction *>(o)->Events(); }, nullptr, nullptr},
        {obtTabPage, [](QObject *o) { return qobject_cast<TTaskTabSheet *>(o)->OID(); },
         [](QObject *o) { return qobject_cast<TTaskTabSheet *>(o)->Events(); }, nullptr, nullptr},
        {obtTimer, [](QObject *o) { return qobject_cast<TTaskTimer *>(o)->OID(); },
         [](QObject *o) { return qobject_cast<TTaskTimer *>(o)->Events(); }, nullptr, nullptr},
        {obtPageControl, [](QObject *o) { return qobject_cast<TTaskPageControl *>(o)->OID(); }, nullptr, "SaveIni",
         nullptr},
        {obtPopupMenu, [](QObject *o) { return qobject_cast<TTaskPopupMenu *>(o)->OID(); }, nullptr, nullptr, nullptr},
        {obtButton, [](QObject *o) { return qobject_cast<TTaskButton *>(o)->OID(); },
         [](QObject *o) { return qobject_cast<TTaskButton *>(o)->Events(); }, "ShortCut", nullptr},
        {obtSpeedButton, [](QObject *o) { return qobject_cast<TTaskSpeedButton *>(o)->OID(); },
         [](QObject *o) { return qobject_cast<TTaskSpeedButton *>(o)->Events(); }, "ShortCut", nullptr},
        {obtDBTreeView, [](QObject *o) { return qobject_cast<TTaskDBTreeView *>(o)->OID(); },
         [](QObject *o) { return qobject_cast<TTaskDBTreeView *>(o)->Events(); }, "DataSetID", "PopupMenuID"},
        {obtToolBar, nullptr, nullptr, nullptr, nullptr},
        {obtStatusBar, nullptr, nullptr, "Visible", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(ObjectTypeName(c.type).toStdString());
        QObject *o = CreateTaskObject(c.type, m_form);
        ASSERT_NE(o, nullptr);
        if (c.oid) {
            const TObjectTypeInfo *info = ObjectTypeInfo(c.type);
            // The class hooks count only when the type is known and its class has been built; the
            // pointer is null otherwise and the next check stops the test.
            const TObjectClassHooks *protocol = info && info->ClassBuilt ? &info->Class : nullptr;
            ASSERT_TRUE(protocol && protocol->SetOID);
            // The ID goes in through the factory's hook and is read back through the class's own
            // accessor, which shows that both use the same value.
            protocol->SetOID(o, 77);
            EXPECT_EQ(c.oid(o), 77);
            if (c.events) {
                EXPECT_EQ(c.events(o)->OID(), 77);
            }
        }
        // The names are collected in published order, because the checks below compare neighbours.
        QStringList names;
        for (const TPropInfo &p : GetPropList(o))
            names << p.Name();
        const int at = names.indexOf(QStringLiteral("ImageListID"));
        // These three types must not publish an icon-list ID, so their remaining checks do not
        // apply.
        if (c.type == obtAction || c.type == obtTabPage || c.type == obtTimer) {
            EXPECT_EQ(at, -1);
            continue;
        }
        ASSERT_GE(at, 0) << names.join(QLatin1Char(';')).toStdString();
        // The same index from both ends means that the name occurs once.
        EXPECT_EQ(names.lastIndexOf(QStringLiteral("ImageListID")), at) << "published once";
        if (c.before) {
            // value() returns an empty string outside the list, so a property that stands first or
            // last fails the comparison and does not read past the end.
            EXPECT_EQ(names.value(at - 1).toStdString(), c.before) << names.join(QLatin1Char(';')).toStdString();
        }
        if (c.after) {
            EXPECT_EQ(names.value(at + 1).toStdString(), c.after) << names.join(QLatin1Char(';')).toStdString();
        }
        EXPECT_FALSE(ObjectToText(o).contains(QLatin1String("<ImageListID>")));
        // Set by its published name, so one line serves the different classes. An unset ID is left
        // out of the text, and 6 must then appear in it.
        SetPropValue(o, QStringLiteral("ImageListID"), 6);
        EXPECT_TRUE(ObjectToText(o).contains(QLatin1String("<ImageListID>6</ImageListID>")));
    }
}

TEST_F(TaskActionsTest, StoredTextLeavesOutDefaults)
{
    auto *a = Make<TTaskAction>(obtAction);
    QString text = ObjectToText(a);
    for (const char *n : {"<ShortCut>", "<Hint>", "<ImageIndex>"})
        EXPECT_FALSE(text.contains(QLatin1String(n))) << n;

    auto *sep = Make<TTaskToolSeparator>(obtToolSeparator);
    EXPECT_FALSE(ObjectToText(sep).contains(QLatin1String("<Width>")));
    sep->SetWidth(10);
    EXPECT_TRUE(ObjectToText(sep).contains(QLatin1String("<Width>10</Width>")));

    auto *bar = Make<TTaskToolBar>(obtToolBar);
    text = ObjectToText(bar);
    EXPECT_EQ(bar->Align(), alTop);
    // The height is written even for a new bar, unlike the properties in the loop below.
    EXPECT_TRUE(text.contains(QLatin1String("<Height>")));
    for (const char *n : {"<Align>", "<Top>", "<Left>", "<Width>", "<AutoSize>", "<EdgeBorders>", "<ImageListID>",
                          "<Visible>"})
        EXPECT_FALSE(text.contains(QLatin1String(n))) << n;

    auto *menu = Make<TTaskPopupMenu>(obtPopupMenu);
    text = ObjectToText(menu);
    for (const char *n : {"<TrackButton>", "<MenuAnimation>", "<ImageListID>"})
        EXPECT_FALSE(text.contains(QLatin1String(n))) << n;
}

TEST_F(TaskActionsTest, ShortCutsWorkOnlyOnTheShownPage)
{
    // Two session pages in one window, each with its task's action list and the same short-cut.
    auto *pages = new TPageControl(m_form);
    pages->SetParent(m_form);
    pages->SetAlign(alClient);
    std::vector<TTaskAction *> actions;
    std::vector<TTabSheet *> sheets;
    for (int i = 0; i < 2; ++i) {
        auto *sheet = new TTabSheet(m_form);
        sheet->SetPageControl(pages);
        auto *frame = Create<TFrame>(sheet);
        frame->SetParent(sheet);
        frame->SetAlign(alClient);
        // Each page's frame has its own action list, so the form has to choose between two lists
        // that hold the same short-cut.
        auto *list = new TActionList(frame);
        auto *a = Make<TTaskAction>(obtAction);
        a->SetActionList(list);
        a->SetShortCut(ShortCut(vkF1 + 8, TShiftState(ssCtrl))); // Ctrl+F9
        a->SetCommandSink(Sink());
        // The target is 10 on the first page and 11 on the second, so the record tells which
        // action ran.
        Bind(a->Events(), etExecute, 10 + i, QStringLiteral("Run"));
        actions.push_back(a);
        sheets.push_back(sheet);
    }
    m_form->SetBounds(0, 0, 400, 300);
    m_form->Show();
    // The key goes straight to the form's window and not to a page, so it does not matter which
    // control has the focus.
    auto press = [&] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_F9, Qt::ControlModifier);
        QCoreApplication::sendEvent(m_form->Widget(), &key);
    };
    // The return to the first page shows that a page's short-cut works again after the page has
    // been hidden.
    for (int shown : {0, 1, 0}) {
        pages->SetActivePage(sheets[shown]);
        m_fired.clear();
        press();
        // If the hidden page also answered, there would be two calls.
        ASSERT_EQ(m_fired.size(), 1u);
        EXPECT_EQ(m_fired[0].ObjectId, 10 + shown);
    }
}

// Every tab property the designer lists for the page control is read from a task text, kept and written
// back as it stood; what the stored list names but the page control does not hold is only this list's
// business, so a name missing from the class fails here.
TEST_F(TaskActionsTest, PageControlKeepsEveryListedTabPropertyThroughATaskText)
{
    // The values are spelled as the writer spells them, colours as decimal numbers. Each must
    // differ from the class's default, because defaults are left out of the text and the value
    // would then be missing from what is written. HotTrack is the exception. A new property
    // belongs here with a value other than its default.
    const struct {
        const char *name, *value;
    } values[] = {
        {"AlignTab", "True"}, {"BoldCurrentTab", "False"}, {"Color", "65535"}, {"FlatColor", "255"},
        {"HotTrack", "False"}, {"HotTrackColor", "16711680"}, {"HotTrackColorType", "htctComplement"},
        {"HotTrackColorSource", "htcsTabColor"}, {"HotTrackStyle", "htsText"}, {"ShowCardFrame", "False"},
        {"ImageAlignment", "taRightJustify"}, {"ImageAlignmentVertical", "taAlignBottom"}, {"ImageMargin", "9"},
        {"ImagePosition", "ipTop"}, {"ShowFullFrame", "False"}, {"ShowMenuButton", "True"}, {"UseGradients", "False"},
        {"TabHints", "True"}, {"Transparent", "True"}, {"TabOrientation", "toLeft"}, {"TabSequence", "tsReverse"},
        {"TabStyle", "tsRoundCorners"}, {"TabHeight", "28"}, {"TabWidth", "90"}, {"TextAlignment", "taLeftJustify"},
        {"TextAlignmentVertical", "taAlignTop"}, {"TextOrientation", "orVertical"}, {"UseColoredTabs", "True"},
        {"ParentCtl3D", "False"},
    };
    // These colours belong to two nested records, so they are written one level deeper than the
    // properties above.
    const struct {
        const char *record, *name, *value;
    } records[] = {
        {"TabColors", "HighlightBar", "32768"}, {"TabColors", "Shadow", "8421504"}, {"TabColors", "Unselected", "12632256"},
        {"TextColors", "Disabled", "8421376"}, {"TextColors", "Selected", "128"}, {"TextColors", "Unselected", "8388608"},
    };
    // Built with the writer's own layout, one tab for a property and two for a record's field,
    // because the checks below search for the line break and the tabs as well.
    QString text = QStringLiteral("<TTaskPageControl>");
    for (const auto &v : values)
        text += QStringLiteral("\n\t<%1>%2</%1>").arg(QLatin1String(v.name), QLatin1String(v.value));
    for (const char *record : {"TabColors", "TextColors"}) {
        text += QStringLiteral("\n\t<%1>").arg(QLatin1String(record));
        for (const auto &r : records)
            if (qstrcmp(r.record, record) == 0)
                text += QStringLiteral("\n\t\t<%1>%2</%1>").arg(QLatin1String(r.name), QLatin1String(r.value));
        text += QStringLiteral("\n\t</%1>").arg(QLatin1String(record));
    }
    text += QStringLiteral("\n</TTaskPageControl>");

    TTaskCollectionObject *row = Row(40, obtPageControl, text);
    // The object is built from the row's text, as a stored task would supply it. The sink is empty
    // because no events are raised here.
    auto *pc = dynamic_cast<TTaskPageControl *>(CreateTaskObject(m_form, m_form, row, TTaskEventSink(), nullptr));
    ASSERT_NE(pc, nullptr);
    const QString written = TaskObjectToText(pc, obtPageControl);
    for (const auto &v : values)
        EXPECT_TRUE(written.contains(QStringLiteral("\n\t<%1>%2</%1>").arg(QLatin1String(v.name), QLatin1String(v.value))))
            << v.name << "\n" << written.toStdString();
    for (const auto &r : records)
        EXPECT_TRUE(written.contains(QStringLiteral("\n\t\t<%1>%2</%1>").arg(QLatin1String(r.name), QLatin1String(r.value))))
            << r.record << "." << r.name << "\n" << written.toStdString();
    // a second object read from what was written writes the same text
    auto *again = dynamic_cast<TTaskPageControl *>(
        CreateTaskObject(m_form, m_form, Row(41, obtPageControl, written), TTaskEventSink(), nullptr));
    ASSERT_NE(again, nullptr);
    // Reading back what was written must change nothing; otherwise a text would drift each time it
    // is loaded and saved.
    EXPECT_EQ(TaskObjectToText(again, obtPageControl).toStdString(), written.toStdString());

    // every name of the designer's list for the page control is one the class publishes
    QStringList missing;
    // The designer's list is one string with semicolons between the names. Empty parts are
    // skipped, so a trailing semicolon does not count as a missing property.
    for (const QString &name : ObjectTypeInfo(obtPageControl)->Class.Properties.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!IsPublishedProp(pc, name))
            missing << name;
    // The missing names are joined into one string, so a failure prints them all at once.
    EXPECT_EQ(missing.join(QLatin1Char(';')).toStdString(), "");

    // the defaults are not written (HotTrack, the base's, always is)
    auto *plain = Make<TTaskPageControl>(obtPageControl);
    const QString defaults = TaskObjectToText(plain, obtPageControl);
    for (const auto &v : values) {
        if (qstrcmp(v.name, "HotTrack") != 0) {
            EXPECT_FALSE(defaults.contains(QStringLiteral("<%1>").arg(QLatin1String(v.name)))) << v.name;
        }
    }
    EXPECT_FALSE(defaults.contains(QStringLiteral("<TabColors>")));
}

namespace {
// Pixels of the tab's caption leaning clearly to red or to blue (a glyph is blended with the tab's face).
int CaptionPixels(QTabBar *bar, int tab, Qt::GlobalColor target)
{
    // Handles pending repaints first, so that the grab shows the state the test has just set.
    QCoreApplication::processEvents();
    const QImage img = bar->grab().toImage();
    // A tab can reach beyond the grabbed image; the intersection keeps the pixel reads inside it.
    const QRect r = bar->tabRect(tab).intersected(img.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            const int red = c.red(), g = c.green(), b = c.blue();
            // A pixel counts when its target channel exceeds the stronger of the other two by more
            // than 60. Red blended half with white, 255/128/128, gives 127 and counts; a grey
            // pixel gives 0 and does not. A target other than red is counted as blue.
            n += target == Qt::red ? red - std::max(g, b) > 60 : b - std::max(red, g) > 60;
        }
    return n;
}
} // namespace

// The current tab's caption shows in its colour as soon as the page control shows, wherever the mouse stands: on
// the current tab itself (the hot-track colour marks the other tabs) or away from the tabs; so does the caption of a
// tab made current by the keyboard, and the other captions keep theirs.
TEST_F(TaskActionsTest, PageControlColoursTheCurrentCaptionAtOnce)
{
    TTaskPageControl *pc = ColouredPageControl();
    QTabBar *bar = pc->tabBar();
    ASSERT_EQ(bar->currentIndex(), 0);
    // The pointer stands on the current tab, where the hot-track colour could wrongly replace the
    // caption's own.
    QTest::mouseMove(bar, bar->tabRect(0).center());
    // A low minimum is used because the number of coloured pixels depends on the font; colours
    // that must be absent are checked for exactly 0.
    EXPECT_GE(CaptionPixels(bar, 0, Qt::red), 5) << "the current caption in its colour under the mouse";
    EXPECT_EQ(CaptionPixels(bar, 0, Qt::blue), 0) << "the current tab is not hot-tracked";
    // Moves the pointer off the bar to the middle of the page control, so the colour cannot come
    // from hovering.
    QTest::mouseMove(pc, QPoint(pc->width() / 2, pc->height() / 2));
    EXPECT_GE(CaptionPixels(bar, 0, Qt::red), 5) << "the current caption in its colour, the mouse on the page";
    EXPECT_EQ(CaptionPixels(bar, 1, Qt::red), 0);
    EXPECT_EQ(CaptionPixels(bar, 2, Qt::red), 0);
    // Changes the page without touching the mouse. The colour must move to the second caption and
    // leave the first.
    pc->SelectNextPage(true);
    ASSERT_EQ(bar->currentIndex(), 1);
    EXPECT_GE(CaptionPixels(bar, 1, Qt::red), 5) << "the new current caption";
    EXPECT_EQ(CaptionPixels(bar, 0, Qt::red), 0) << "the caption that was current";
    // The picture is saved only when a check has failed, to show what was painted.
    if (HasFailure()) {
        EXPECT_TRUE(bar->grab().save(kvtest::ScreenshotPath(QStringLiteral("page_control_current_caption.png"))));
    }
}

// The caption colours the task sets are the colours the user sees once he points at the tabs: the current tab's
// caption in its colour, the other captions not, and the tab under the mouse in the hot-track colour.
TEST_F(TaskActionsTest, PageControlColoursTheCurrentCaptionAndTheTabUnderTheMouse)
{
    TTaskPageControl *pc = ColouredPageControl();
    QTabBar *bar = pc->tabBar();
    const auto near = [bar](int tab, Qt::GlobalColor target) { return CaptionPixels(bar, tab, target); };
    ASSERT_EQ(bar->currentIndex(), 0);
    // the pointer onto the third tab, then onto the second
    QTest::mouseMove(bar, bar->tabRect(2).center());
    // The current caption keeps its colour while another tab is hot, so both colours can show at
    // the same time on different tabs.
    EXPECT_GE(near(0, Qt::red), 5) << "the current caption in its colour";
    EXPECT_EQ(near(1, Qt::red), 0);
    EXPECT_GE(near(2, Qt::blue), 5) << "the tab under the mouse in the hot-track colour";
    EXPECT_EQ(near(1, Qt::blue), 0);
    // The pointer goes from one tab straight to its neighbour, so the bar has to repaint the tab
    // it left as well as the one it reached.
    QTest::mouseMove(bar, bar->tabRect(1).center());
    EXPECT_GE(near(1, Qt::blue), 5);
    EXPECT_EQ(near(2, Qt::blue), 0) << "the tab the mouse left";
    EXPECT_GE(near(0, Qt::red), 5);
    if (HasFailure()) {
        EXPECT_TRUE(bar->grab().save(kvtest::ScreenshotPath(QStringLiteral("page_control_colours.png"))));
    }
}

// What Qt's tab widget can show of the tab look shows at run time: the bar on the side the orientation
// names, the cut shapes, the asked height and the reversed order.
TEST_F(TaskActionsTest, PageControlShowsTabPositionStyleHeightAndOrder)
{
    auto *pc = Make<TTaskPageControl>(obtPageControl);
    pc->SetParent(m_form);
    pc->SetBounds(0, 0, 400, 300);
    for (const char *caption : {"Первая", "Вторая"}) {
        auto *s = Make<TTaskTabSheet>(obtTabPage);
        s->SetPageControl(pc);
        s->SetCaption(QString::fromUtf8(caption));
    }
    m_form->Show();
    QCoreApplication::processEvents();
    QTabBar *bar = pc->tabBar();
    // Both rectangles are mapped into the page control's coordinates, so they can be compared.
    // They are functions and not values because the layout changes with each orientation.
    auto page = [&] { return QRect(pc->currentWidget()->mapTo(pc, QPoint()), pc->currentWidget()->size()); };
    auto barRect = [&] { return QRect(bar->mapTo(pc, QPoint()), bar->size()); };

    // QRect::bottom() is the last row inside, so for a bar standing directly above the page it is
    // one less than the page's top. The comparisons therefore also accept an overlap of one pixel.
    const struct {
        rz::TRzTabOrientation orientation;
        std::function<bool(const QRect &bar, const QRect &page)> placed;
        QTabBar::Shape rounded, triangular;
    } sides[] = {
        {rz::toTop, [](const QRect &b, const QRect &p) { return b.bottom() <= p.top(); }, QTabBar::RoundedNorth, QTabBar::TriangularNorth},
        {rz::toBottom, [](const QRect &b, const QRect &p) { return b.top() >= p.bottom(); }, QTabBar::RoundedSouth, QTabBar::TriangularSouth},
        {rz::toLeft, [](const QRect &b, const QRect &p) { return b.right() <= p.left(); }, QTabBar::RoundedWest, QTabBar::TriangularWest},
        {rz::toRight, [](const QRect &b, const QRect &p) { return b.left() >= p.right(); }, QTabBar::RoundedEast, QTabBar::TriangularEast},
    };
    for (const auto &side : sides) {
        SCOPED_TRACE(int(side.orientation));
        pc->SetTabOrientation(side.orientation);
        // The single slant is shown with the rounded shape, as are the round and square corners
        // checked below; the other three styles get the triangular one.
        pc->SetTabStyle(rz::tsSingleSlant);
        // Placement is read from the laid-out widgets, so the events must be handled first. The
        // shape is a plain property of the bar and is read right after each style change.
        QCoreApplication::processEvents();
        EXPECT_TRUE(side.placed(barRect(), page())) << "bar " << barRect().x() << "," << barRect().y() << " "
                                                    << barRect().width() << "x" << barRect().height();
        EXPECT_EQ(bar->shape(), side.rounded);
        for (rz::TRzTabStyle style : {rz::tsDoubleSlant, rz::tsBackSlant, rz::tsCutCorner}) {
            pc->SetTabStyle(style);
            EXPECT_EQ(bar->shape(), side.triangular) << int(style);
        }
        for (rz::TRzTabStyle style : {rz::tsRoundCorners, rz::tsSquareCorners}) {
            pc->SetTabStyle(style);
            EXPECT_EQ(bar->shape(), side.rounded) << int(style);
        }
    }

    // The loop ended with the tabs on the right. They return to the top so that a tab's height is
    // measured on a horizontal bar.
    pc->SetTabOrientation(rz::toTop);
    pc->SetTabStyle(rz::tsSingleSlant);
    QCoreApplication::processEvents();
    const int natural = bar->tabRect(0).height();
    // Derived from the current font so that the requested height exceeds the natural one on any
    // system. With a natural 24 and a font height of 16 it is 56, and the result may lie between
    // 56 and 64.
    const int tall = natural + QFontMetrics(bar->font()).height() * 2;
    pc->SetTabHeight(tall);
    QCoreApplication::processEvents();
    EXPECT_GE(bar->tabRect(0).height(), tall);
    EXPECT_LE(bar->tabRect(0).height(), tall + 8);
    // A taller bar must push the page down and not cover it.
    EXPECT_LE(barRect().bottom(), page().top());

    EXPECT_LT(bar->tabRect(0).left(), bar->tabRect(1).left());
    pc->SetTabSequence(rz::tsReverse);
    QCoreApplication::processEvents();
    // Reversing changes where the tabs stand but not their indexes: tab 0 is still the first page.
    EXPECT_GT(bar->tabRect(0).left(), bar->tabRect(1).left()) << "the first tab stands rightmost";
}

// The current tab's caption is bold and every caption stands whole: each tab is wide enough for its
// caption at the font it is drawn with (bold for the current one), whichever tab is current and on
// whichever side the tabs stand. Turned off, every caption is sized at the control's own font.
TEST_F(TaskActionsTest, PageControlTabsHoldTheirWholeCaptionsWithTheCurrentOneBold)
{
    auto *pc = Make<TTaskPageControl>(obtPageControl);
    pc->SetParent(m_form);
    m_form->SetBounds(0, 0, 760, 560);
    pc->SetBounds(0, 0, 740, 520);
    const QStringList captions = {QStringLiteral("Заказы"), QStringLiteral("Покупатели и их адреса"),
                                  QStringLiteral("Итоги по месяцам"), QStringLiteral("Ш")};
    for (const QString &caption : captions) {
        auto *s = Make<TTaskTabSheet>(obtTabPage);
        s->SetPageControl(pc);
        s->SetCaption(caption);
    }
    m_form->Show();
    QCoreApplication::processEvents();
    QTabBar *bar = pc->tabBar();
    // The loops below index the tabs by caption, so the two counts must agree.
    ASSERT_EQ(bar->count(), captions.size());
    // The room the style adds to a tab beside its text; the caption's width alone would not be
    // enough.
    const int hspace = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
    // Starts from the control's own font, so the bold and plain measures differ in weight alone.
    QFont boldFont = pc->font();
    boldFont.setBold(true);
    const QFontMetrics boldFm(boldFont), plainFm(pc->font());
    // If the system had no wider bold face, both measures would agree and the bold cases would
    // show nothing.
    ASSERT_GT(boldFm.horizontalAdvance(captions[1]), plainFm.horizontalAdvance(captions[1])) << "the font has a bold face";

    // The bold setting is switched off last, after tabs have been sized for bold, so the last
    // entry also covers the way back to the plain font.
    const struct {
        rz::TRzTabOrientation side;
        bool bold;
        const char *shot;
    } looks[] = {{rz::toTop, true, "page-control-bold-tab.png"},
                 {rz::toLeft, true, "page-control-bold-tab-left.png"},
                 {rz::toTop, false, nullptr}};
    for (const auto &look : looks) {
        SCOPED_TRACE(testing::Message() << "side " << int(look.side) << " bold " << look.bold);
        pc->SetTabOrientation(look.side);
        pc->SetBoldCurrentTab(look.bold);
        // Each caption becomes the current one in turn, so the bold width has to follow the
        // selection.
        for (int current = 0; current < captions.size(); ++current) {
            SCOPED_TRACE(current);
            pc->SetActivePageIndex(current);
            QCoreApplication::processEvents();
            for (int i = 0; i < captions.size(); ++i) {
                // The bold measure applies to the current tab alone, and only while the setting is
                // on.
                const QFontMetrics &fm = look.bold && i == current ? boldFm : plainFm;
                const QRect r = bar->tabRect(i);
                // On the left side the captions run along the height of the tab, so that is the
                // dimension that must hold the text.
                EXPECT_GE(look.side == rz::toTop ? r.width() : r.height(), fm.horizontalAdvance(captions[i]) + hspace)
                    << captions[i].toStdString() << (i == current ? " (current)" : "");
                // Wide enough is not sufficient: a tab that reaches beyond the bar would still be
                // cut off.
                EXPECT_TRUE(bar->rect().contains(r)) << captions[i].toStdString();
            }
        }
        // These pictures are saved on each run, not just after a failure, with the long second
        // caption as the current one.
        if (look.shot) {
            pc->SetActivePageIndex(1);
            QCoreApplication::processEvents();
            EXPECT_TRUE(m_form->grab().save(kvtest::ScreenshotPath(QString::fromLatin1(look.shot))));
        }
    }
}
