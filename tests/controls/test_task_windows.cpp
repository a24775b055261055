// The factory's construction rules, the panels' re-centring, the task form's life cycle with its
// events, and the root's variables.
#include "ControlsEnv.h"

#include "controls/TaskForms.h"
#include "controls/TaskPanels.h"
#include "controls/TaskPlaceholder.h"
#include "platform/core/Strings.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/TaskDataSet.h"
#include "tests/components/Modal.h"

#include <QApplication>
#include <QVariant>

using namespace kv;

namespace {

class Factory : public kvtest::TaskRows {};
class Windows : public kvtest::TaskRows {};

// The functions the object's events send, in order; a function named in cancelAt cancels.
struct Recorder {
    QStringList calls;
    // Each entry refuses one call and is then used up; a name must be listed twice to refuse
    // twice.
    QStringList cancelAt;
    // The returned function keeps a pointer to this recorder, so the recorder must outlive the
    // form or module that holds the sink, including the events sent while that object is freed.
    TTaskEventSink Sink()
    {
        return [this](QObject *, int, bool &cancel, QString &function) {
            calls << function;
            if (cancelAt.contains(function)) {
                // Removing the entry lets the next call of the same function through, which is how
                // a form can refuse its first OK and accept the second.
                cancelAt.removeOne(function);
                cancel = true;
            }
        };
    }
};

void AddEvent(TTaskEvents *events, TEventType type, const QString &function)
{
    TTaskEvent *e = events->Add();
    e->SetType(type);
    // The sink above looks at the function name alone, so no object with this ID has to exist.
    e->SetObjectID(99);
    e->SetFunction(function);
}

} // namespace

TEST_F(Factory, RowsWithoutObjectsAndNamesAndIds)
{
    TPanel owner(nullptr);
    // An image list row has a type and a text, yet the factory gives no object for it.
    EXPECT_EQ(CreateTaskObject(&owner, &owner, Row(1, 0, obtImageList, QStringLiteral("<TImageList>\n</TImageList>")), {}, Task), nullptr);
    TTaskCollectionObject *bad = Row(2, 0, obtNone, QString());
    // The code is set directly because -1 is no value of the type enumeration; the factory must
    // answer null for it too.
    bad->SetTypeCode(-1);
    EXPECT_EQ(CreateTaskObject(&owner, &owner, bad, {}, Task), nullptr);
    EXPECT_EQ(CreateTaskObject(&owner, &owner, Row(3, 0, obtNone, QString()), {}, Task), nullptr);
    // a tool separator is made only by a tool bar
    EXPECT_EQ(CreateTaskObject(&owner, &owner, Row(4, 0, obtToolSeparator, QString()), {}, Task), nullptr);

    QObject *o = CreateTaskObject(&owner, &owner, Row(12, 0, obtDataSet, QStringLiteral("<TTaskDataSet>\n\t<SessionID>3</SessionID>\n</TTaskDataSet>")), {}, Task);
    auto *ds = qobject_cast<TTaskDataSet *>(o);
    ASSERT_NE(ds, nullptr);
    // The name is the class name, an underscore and the row's ID, here 12.
    EXPECT_EQ(ds->Name(), QStringLiteral("TTaskDataSet_12"));
    EXPECT_EQ(ds->OID(), 12);
    EXPECT_EQ(ds->SessionID(), 3);
    EXPECT_EQ(ds->Owner(), &owner);

    // a control is named and placed on its parent
    auto *panel = qobject_cast<TTaskPanel *>(
        CreateTaskObject(&owner, &owner, Row(13, 0, obtPanel, QStringLiteral("<TTaskPanel>\n\t<Align>alClient</Align>\n</TTaskPanel>")), {}, Task));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Name(), QStringLiteral("TTaskPanel_13"));
    EXPECT_EQ(panel->Parent(), &owner);
    EXPECT_EQ(panel->Align(), alClient);

    EXPECT_EQ(ObjectTypeErrorText(Row(4, 0, obtPanel, QString())), QStringLiteral("Ошибка преобразования к <Object> [ID = 4]"));
    // The class named in the message is read from the row's text, not from its type: this row is a
    // panel but its text opens with TTaskDBGrid. Without a text, as in row 4, the word Object is
    // used.
    EXPECT_EQ(ObjectTypeErrorText(Row(5, 0, obtPanel, QStringLiteral("<TTaskDBGrid>\n</TTaskDBGrid>"))),
              QStringLiteral("Ошибка преобразования к <TTaskDBGrid> [ID = 5]"));
}

TEST_F(Factory, ATypeWithoutItsClassGetsAPlaceholderThatKeepsItsPlace)
{
    int missing = -1;
    // Looks for the first type that has a class name but no registered class. The tool separator
    // is passed over because the factory gives null for it, not a placeholder.
    for (int t = 1; t < ObjectTypeCount && missing < 0; ++t)
        if (!ObjectTypeClassName(t).isEmpty() && !ObjectTypeClass(t) && t != obtToolSeparator)
            missing = t;
    if (missing < 0)
        GTEST_SKIP() << "every type has its class";
    TPanel owner(nullptr);
    const QString cls = ObjectTypeClassName(missing);
    // The Unknown element matches no property, and reading must get past it while still taking the
    // alignment and the height.
    TTaskCollectionObject *row =
        Row(8, 0, TObjectType(missing), QStringLiteral("<%1>\n\t<Align>alBottom</Align>\n\t<Height>30</Height>\n\t<Unknown>1</Unknown>\n</%1>").arg(cls));
    QObject *o = CreateTaskObject(&owner, &owner, row, {}, Task);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(IsTaskPlaceholder(o));
    // A placeholder is either a control or a plain object, depending on the missing type.
    // Alignment and height can be checked just for the control.
    if (auto *p = qobject_cast<TTaskPlaceholder *>(o)) {
        EXPECT_EQ(p->StandsFor(), cls);
        EXPECT_EQ(p->Align(), alBottom);
        EXPECT_EQ(p->Height(), 30);
        EXPECT_EQ(p->Name(), cls + QStringLiteral("_8"));
    } else {
        EXPECT_EQ(qobject_cast<TTaskPlaceholderObject *>(o)->StandsFor(), cls);
    }
}

TEST_F(Windows, PanelKeepsItsChildrenCentredOnlyOnceWired)
{
    auto *panel = Create<TTaskPanel>(nullptr);
    panel->SetBounds(0, 0, 200, 100);
    panel->SetMovingTypes(TCmpMovingTypes(cmtHorz) | cmtVert);
    auto *a = SetupControl(Create<TPanel>(panel), QStringLiteral("A"), panel, alNone);
    auto *b = SetupControl(Create<TPanel>(panel), QStringLiteral("B"), panel, alNone);
    auto *top = SetupControl(Create<TPanel>(panel), QStringLiteral("Top"), panel, alTop);
    a->SetBounds(10, 10, 20, 20);
    b->SetBounds(50, 30, 20, 20);
    top->SetHeight(5);
    // Taken after the height is set, so that the later comparison shows the effect of the panel's
    // resizing alone.
    const int topTop = top->Top();
    panel->SetWidth(300); // still building: nothing moves
    EXPECT_EQ(a->Left(), 10);
    // From here on a change of the panel's size re-centres its children.
    panel->SetLoaded();
    panel->SetBounds(0, 0, 400, 200);
    // the pair spans 60 x 40 and keeps its distance; the docked panel neither moves nor counts
    const QRect client = panel->ClientRect();
    // The children span 10 to 70 across and 10 to 50 down, hence 60 and 40. In a client area of
    // 400 by 200 the first would land at 170, 80 and the second at 210, 100.
    EXPECT_EQ(a->Left(), (client.width() - 60) / 2);
    EXPECT_EQ(a->Top(), (client.height() - 40) / 2);
    EXPECT_EQ(b->Left() - a->Left(), 40);
    EXPECT_EQ(b->Top() - a->Top(), 20);
    EXPECT_EQ(top->Top(), topTop);
    Free(panel);
}

TEST_F(Windows, FormOpensWithItsEventsAndClosesWithOk)
{
    Recorder rec;
    auto *form = Create<TTaskForm>(nullptr);
    form->SetCommandSink(rec.Sink());
    const std::pair<TEventType, const char *> order[] = {
        {etCreate, "create"},        {etBeforeLoad, "beforeLoad"}, {etAfterLoad, "afterLoad"},
        {etShow, "show"},            {etBeforeClose, "beforeClose"}, {etCloseOK, "closeOK"},
        {etCloseCancel, "closeCancel"}, {etBeforeDestroy, "beforeDestroy"}, {etAfterDestroy, "afterDestroy"}};
    // All nine events get a handler, so one sent at the wrong moment would show up in the recorded
    // list.
    for (const auto &[type, name] : order)
        AddEvent(form->Events(), type, QString::fromLatin1(name));
    // Set after the events were added, so the ID has to be passed on to events already held. The
    // action list's name below is built from it as well.
    form->SetOID(5);
    EXPECT_EQ(form->Events()->GetItem(0)->OID(), 5);
    form->OnCreateObjects = [&](QObject *) { rec.calls << QStringLiteral("[objects]"); };
    form->OnLoadObjects = [&](QObject *) { rec.calls << QStringLiteral("[wired]"); };
    form->OnObjectDestroy = [&](QObject *) { rec.calls << QStringLiteral("[forget]"); };
    // the first OK is refused by its close event, the second one closes
    rec.cancelAt << QStringLiteral("closeOK");
    // Open blocks until the form closes, so the user's part must be queued before the call; it
    // runs inside the modal loop.
    kv::test::OnModal([&](TControl *w) {
        EXPECT_EQ(w, form);
        EXPECT_TRUE(form->IsLoaded());
        form->SetModalResult(mrOk);
        // Lets the form deal with the first OK before the second one is set.
        QApplication::processEvents();
        EXPECT_TRUE(form->Visible()) << "the refused close keeps the form";
        form->SetModalResult(mrOk);
    });
    form->Open();
    EXPECT_EQ(form->ModalResult(), mrOk);
    EXPECT_EQ(form->ActionList()->Name(), QStringLiteral("ActionList_5"));
    // Freeing sends the destroy events, so the list can be compared only afterwards. Open itself
    // leaves the form alive, which is why its result could still be read.
    Free(form);
    // beforeClose comes before each attempt, so the refused OK adds a second beforeClose and
    // closeOK pair. closeCancel is absent because no cancel was made.
    EXPECT_EQ(rec.calls, QStringList({"create", "[objects]", "beforeLoad", "[wired]", "afterLoad", "show", "beforeClose",
                                      "closeOK", "beforeClose", "closeOK", "beforeDestroy", "[forget]", "afterDestroy"}));
}

TEST_F(Windows, FormCancelledAtItsCreationIsNeverShown)
{
    Recorder rec;
    auto *form = Create<TTaskForm>(nullptr);
    form->SetCommandSink(rec.Sink());
    AddEvent(form->Events(), etCreate, QStringLiteral("create"));
    AddEvent(form->Events(), etShow, QStringLiteral("show"));
    AddEvent(form->Events(), etAfterDestroy, QStringLiteral("afterDestroy"));
    bool built = false;
    form->OnCreateObjects = [&](QObject *) { built = true; };
    rec.cancelAt << QStringLiteral("create");
    form->Open(); // returns at once: no modal loop runs
    EXPECT_FALSE(built);
    EXPECT_EQ(form->ModalResult(), 0);
    Free(form);
    // The refusal at creation skips building and showing, but the form was still made and must
    // still report its end when freed.
    EXPECT_EQ(rec.calls, QStringList({"create", "afterDestroy"}));
}

TEST_F(Windows, DefaultSizeOnlyForSizeableForms)
{
    struct Case {
        TBorderStyle border;
        TAlign align;
        bool kept;
    };
    // The size is kept when both conditions hold: a sizeable border, normal or tool window, and no
    // alignment. The last two cases break one condition each.
    for (const Case &c : {Case{bsSizeable, alNone, true}, Case{bsSizeToolWin, alNone, true}, Case{bsDialog, alNone, false},
                          Case{bsSizeable, alClient, false}}) {
        auto *form = Create<TTaskForm>(nullptr);
        form->SetOID(3);
        form->SetBorderStyle(c.border);
        form->SetAlign(c.align);
        form->SetBounds(0, 0, 321, 234);
        int notified = 0;
        // Counts a notice just when it carries the form's own ID, 3, so a wrong ID fails the test
        // like a missing notice.
        form->OnDefaultChanged = [&](QObject *, int id, int) { notified += id == 3; };
        form->SaveDefaultOptions();
        EXPECT_EQ(notified, c.kept ? 1 : 0);
        EXPECT_EQ(form->DefaultOptions()->Width(), c.kept ? 321 : 0);
        Free(form);
    }
}

TEST_F(Windows, RootVariablesAndModule)
{
    auto *root = Create<TTaskRoot>(nullptr);
    // The caller owns the returned list and has to delete it.
    std::unique_ptr<TStringList> items(root->GetItemList());
    ASSERT_EQ(items->Count(), 3);
    EXPECT_EQ(items->Strings(0), QStringLiteral("LogonUser"));
    EXPECT_EQ(items->Strings(2), QStringLiteral("LogonHost"));
    // The list's object slot holds a number cast to a pointer, not an object, so it must not be
    // dereferenced or freed.
    EXPECT_EQ(reinterpret_cast<qintptr>(items->Objects(1)), 108);
    EXPECT_EQ(root->RootItems()->Find(QStringLiteral("LogonHost"))->ImageIndex(), 108);
    EXPECT_EQ(root->RootItems()->Find(QStringLiteral("logonuser")), nullptr) << "names keep their case";
    // without a session of the program there is nothing to give or commit
    QVariant v = 1;
    root->GetValue(QStringLiteral("LogonUser"), v);
    EXPECT_TRUE(v.isNull());
    bool cancel = false;
    root->CallFunction(QStringLiteral("Commit"), cancel);
    EXPECT_FALSE(cancel);
    Free(root);

    Recorder rec;
    auto *module = Create<TTaskModule>(nullptr);
    module->SetCommandSink(rec.Sink());
    AddEvent(module->Events(), etCreate, QStringLiteral("create"));
    AddEvent(module->Events(), etAfterLoad, QStringLiteral("afterLoad"));
    module->OnLoadObjects = [&](QObject *) { rec.calls << QStringLiteral("[wired]"); };
    // Open returns true when the creation was cancelled and false when the module went through its
    // whole opening, the reverse of a success flag.
    EXPECT_FALSE(module->Open());
    rec.cancelAt << QStringLiteral("create");
    EXPECT_TRUE(module->Open());
    Free(module);
    // The list spans both openings: the first runs to afterLoad, the second stops at create and
    // wires nothing.
    EXPECT_EQ(rec.calls, QStringList({"create", "[wired]", "afterLoad", "create"}));
}
