// The switch object: IF / ELSE IF / ELSE chains, groups, the stop rules of both execute types, a
// callee's cancel, the display texts, and a stored tree that names itself.
#include "taskmodel/TaskSwitch.h"

#include "foundation/Serializer.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

constexpr int kTrue = 100, kFalse = 200; // condition subjects: the value source answers by these IDs

// A condition on one level with a called object (target) as its child; truth: kTrue, kFalse or 0 (no
// condition item at all).
TTaskSwitchItem *AddBranch(TTaskSwitch &sw, int parent, TOperationType op, int truth, int target)
{
    TTaskSwitchItem *c = sw.Items()->Add(parent, sitCondition, op);
    if (truth) {
        TRunConditionItem *r = c->Condition()->AddItem(0, otNone);
        r->SetObjectID(truth);
        r->SetConditionType(TaskEnums::vctIsNotNull);
    }
    TTaskSwitchItem *o = sw.Items()->Add(c->ID(), sitObject, otNone);
    o->SetObjectID(target);
    o->SetFunction(QStringLiteral("Run%1").arg(target));
    return c;
}

struct SwitchRun {
    QStringList calls, events;
    int cancelAt = 0; // a callee with this object ID cancels
};

QStringList Execute(TTaskSwitch &sw, SwitchRun &run, bool *cancelled = nullptr)
{
    sw.SetSink([&run](QObject *, int id, bool &cancel, QString &fn) {
        if (fn.startsWith(QLatin1String("et"))) {
            run.events << fn;
            return;
        }
        run.calls << QString::number(id);
        cancel = id == run.cancelAt;
    });
    TTaskEvent *before = sw.Events()->Add();
    before->SetType(etBeforeExecute);
    before->SetObjectID(1);
    before->SetFunction(QStringLiteral("etBeforeExecute"));
    TTaskEvent *after = sw.Events()->Add();
    after->SetType(etAfterExecute);
    after->SetObjectID(1);
    after->SetFunction(QStringLiteral("etAfterExecute"));
    sw.SetOnGetValue([](TRunConditionItems *, TRunConditionItem *item, bool &pass) { pass = item->ObjectID() == kTrue; });
    bool cancel = false;
    sw.CallFunction(QStringLiteral("Execute"), cancel);
    if (cancelled)
        *cancelled = cancel;
    return run.calls;
}

} // namespace

TEST(TaskSwitch, ChainsAndStopRules)
{
    struct Branch {
        TOperationType op;
        int truth;
        int target;
    };
    struct Case {
        const char *name;
        TSwitchExecuteType type;
        QList<Branch> branches;
        QStringList called;
    };
    const QList<Case> cases = {
        {"IF false, ELSE IF true, ELSE", setPerformAll, {{otIf, kFalse, 1}, {otElsIf, kTrue, 2}, {otElse, 0, 3}}, {"2"}},
        {"IF true, ELSE IF true", setPerformAll, {{otIf, kTrue, 1}, {otElsIf, kTrue, 2}}, {"1"}},
        {"ELSE keeps the chain open (all)", setPerformAll, {{otIf, kFalse, 1}, {otElse, 0, 2}, {otElsIf, kTrue, 3}}, {"2", "3"}},
        {"ELSE keeps the chain open (first)", setOnlyFirst, {{otIf, kFalse, 1}, {otElse, 0, 2}, {otElsIf, kTrue, 3}}, {"2"}},
        {"two chains, all", setPerformAll, {{otIf, kTrue, 1}, {otIf, kTrue, 2}}, {"1", "2"}},
        {"two chains, first", setOnlyFirst, {{otIf, kTrue, 1}, {otIf, kTrue, 2}}, {"1"}},
        {"an empty condition is false", setPerformAll, {{otIf, 0, 1}, {otElse, 0, 2}}, {"2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TTaskSwitch sw;
        sw.SetExecuteType(c.type);
        for (const Branch &b : c.branches)
            AddBranch(sw, 0, b.op, b.truth, b.target);
        SwitchRun run;
        EXPECT_EQ(Execute(sw, run), c.called);
        EXPECT_EQ(run.events, (QStringList{QStringLiteral("etBeforeExecute"), QStringLiteral("etAfterExecute")}));
    }
}

TEST(TaskSwitch, GroupsCancelAndObjectsOutsideConditions)
{
    TTaskSwitch sw;
    sw.SetExecuteType(setPerformAll);
    // a group under the root walks unconditionally; an object placed right in it is never called
    TTaskSwitchItem *group = sw.Items()->Add(0, sitGroup, otNone);
    AddBranch(sw, group->ID(), otIf, kTrue, 5);
    sw.Items()->Add(group->ID(), sitObject, otNone)->SetObjectID(9);
    // a condition whose child is a group walks that group
    TTaskSwitchItem *cond = sw.Items()->Add(0, sitCondition, otIf);
    cond->Condition()->AddItem(0, otNone)->SetObjectID(kTrue);
    TTaskSwitchItem *inner = sw.Items()->Add(cond->ID(), sitGroup, otNone);
    AddBranch(sw, inner->ID(), otIf, kTrue, 6);
    AddBranch(sw, 0, otIf, kTrue, 7);
    SwitchRun run;
    EXPECT_EQ(Execute(sw, run), (QStringList{"5", "6", "7"}));

    // a callee that cancels ends the whole walk, at every level, even with setPerformAll
    SwitchRun cancelling;
    cancelling.cancelAt = 6;
    TTaskSwitch again;
    again.SetExecuteType(setPerformAll);
    ObjectFromText(&again, ObjectToText(&sw));
    EXPECT_EQ(Execute(again, cancelling), (QStringList{"5", "6"}));
    EXPECT_EQ(cancelling.events.last(), QStringLiteral("etAfterExecute"));

    // a cancelled etBeforeExecute calls nothing and cancels the caller
    TTaskSwitch blocked;
    AddBranch(blocked, 0, otIf, kTrue, 1);
    blocked.SetSink([](QObject *, int, bool &cancel, QString &fn) { cancel = fn == QLatin1String("etBeforeExecute"); });
    TTaskEvent *e = blocked.Events()->Add();
    e->SetType(etBeforeExecute);
    e->SetObjectID(1);
    e->SetFunction(QStringLiteral("etBeforeExecute"));
    bool cancel = false;
    blocked.CallFunction(QStringLiteral("execute"), cancel); // words are case-sensitive
    EXPECT_FALSE(cancel);
    blocked.CallFunction(QStringLiteral("Execute"), cancel);
    EXPECT_TRUE(cancel);
}

TEST(TaskSwitch, AStoredTreeThatNamesItselfEnds)
{
    TTaskSwitch sw;
    sw.SetExecuteType(setPerformAll);
    TTaskSwitchItem *g = sw.Items()->Add(0, sitGroup, otNone);
    g->SetID(0); // a group that is its own parent
    SwitchRun run;
    EXPECT_TRUE(Execute(sw, run).isEmpty());
    EXPECT_EQ(run.events.size(), 2);
}

TEST(TaskSwitch, TextsAndStoredRules)
{
    TTask task;
    TTaskCollectionObject *row = task.Objects()->Add();
    row->SetID(5);
    row->SetType(obtDataSet);
    row->SetCaption(QStringLiteral("Заказы"));
    TTaskSwitch sw;
    EXPECT_EQ(sw.Items()->Add(0, sitGroup, otNone)->ID(), 1);
    TTaskSwitchItem *ifItem = sw.Items()->Add(1, sitCondition, otIf);
    TRunConditionItem *r = ifItem->Condition()->AddItem(0, otNone);
    r->SetObjectID(5);
    r->SetValueName(QStringLiteral("STATE"));
    r->SetConditionType(TaskEnums::vctIsNull);
    TTaskSwitchItem *obj = sw.Items()->Add(ifItem->ID(), sitObject, otNone);
    obj->SetObjectID(5);
    EXPECT_EQ(sw.Items()->GetItem(0)->GetText(&task), QStringLiteral("(...)"));
    EXPECT_TRUE(ifItem->GetText(&task).startsWith(QStringLiteral("ЕСЛИ [Заказы -> STATE] <пусто>"))) << ifItem->GetText(&task).toStdString();
    EXPECT_EQ(sw.Items()->Add(1, sitCondition, otElse)->GetText(&task), QStringLiteral("ИНАЧЕ"));
    EXPECT_EQ(obj->GetText(&task), QStringLiteral("Заказы -> (None)"));
    obj->SetFunction(QStringLiteral("Open"));
    EXPECT_EQ(obj->GetText(&task), QStringLiteral("Заказы -> Open"));
    EXPECT_EQ(obj->GetText(nullptr), QStringLiteral("(None) -> (None)"));
    EXPECT_EQ(sw.Items()->Add(1, sitObject, otNone)->GetText(&task), QStringLiteral("[Объект отсутствует]"));

    // defaults are not written; a round trip keeps the text
    const QString text = ObjectToText(&sw);
    EXPECT_FALSE(text.contains(QStringLiteral("setOnlyFirst")));
    EXPECT_FALSE(text.contains(QStringLiteral("sitGroup")));
    TTaskSwitch back;
    ObjectFromText(&back, text);
    EXPECT_EQ(ObjectToText(&back), text);
    back.SetExecuteType(setPerformAll);
    EXPECT_TRUE(ObjectToText(&back).contains(QStringLiteral("setPerformAll")));
}
