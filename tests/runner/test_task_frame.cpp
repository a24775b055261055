// The task frame on task texts made in code: build order and groups, wiring by type, the command
// dispatch to roots, forms and modules, the form life cycle with its copied events, the guard
// messages and the message log.
#include "RunnerEnv.h"

#include "components/SmallPieces.h"
#include "controls/TaskBars.h"
#include "controls/TaskForms.h"
#include "controls/TaskPanels.h"
#include "platform/db/DataSource.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskMemory.h"
#include "taskmodel/TaskObjects.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <functional>

using namespace kv;
using kvtest::RunnerTest;

namespace {

// Acts once the modal window of that component name runs its loop.
void OnModalNamed(const QString &name, std::function<void(TTaskForm *)> act)
{
    // The timer has no parent; its handler frees it once the form is found. Polling is needed
    // because the command that opens a modal form does not return until the form has closed, so
    // the test has to act from inside the form's own loop.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, name, act = std::move(act)] {
        auto *form = dynamic_cast<TTaskForm *>(TControl::FromWidget(QApplication::activeModalWidget()));
        // A form that already has a modal result is on its way out and is passed over. A watcher
        // for a form whose close is being refused therefore waits until the result is 0 again.
        if (!form || form->Name() != name || !form->IsModal() || form->ModalResult() != 0)
            return;
        // The timer stops before act runs, because act may enter another modal loop in which the
        // timer would fire again and repeat it. The deferred deletion keeps the lambda and its
        // captures alive until act has returned.
        timer->stop();
        timer->deleteLater();
        act(form);
    });
    timer->start();
}

// Pairs of object ID and group ID in the order the frame's object map gives them; the test below
// expects ascending IDs.
std::vector<std::pair<int, int>> Groups(const TTaskMainFrame *frame)
{
    std::vector<std::pair<int, int>> out;
    for (const auto &[id, entry] : frame->Objects())
        out.emplace_back(id, entry.GroupID);
    return out;
}

} // namespace

// The rows put panels 5 and 6 ahead of containers 2 and 4. A row can end in four ways here: built
// in the root's group, built in the group of its container or module, left unbuilt, or refused
// with a message.
TEST_F(RunnerTest, BuildsContainersFirstThenTheRestInGroupsAndWiresEachType)
{
    kvtest::DialogAnswerer answers;
    QList<int> codes;
    // Set before Open, because the load itself already raises the codes compared below.
    Frame->OnTaskChange = [&](QObject *, int code, const QString &key) {
        codes << code;
        EXPECT_EQ(key, QStringLiteral("7"));
    };
    const QString panel = QStringLiteral("<TTaskPanel>\n\t<Align>alTop</Align>\n\t<Height>40</Height>\n</TTaskPanel>");
    const QString dataSet = QStringLiteral("<TTaskDataSet>\n\t<SQLText>select 1 as a</SQLText>\n</TTaskDataSet>");
    // Row takes the ID, the parent's ID, the type name, the object's text and, where given, a
    // caption. Container 4 is the second one under the root, so neither it nor its panel 11 is
    // among the objects expected below. Form 9 sits under root 1 and is refused; form 10 is at the
    // top level, but no command creates it.
    Open(Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n") + Events({{"etCreate", 20, "Create"}}) + QStringLiteral("</TTaskRoot>"), QStringLiteral("Проба")) +
         Row(5, 1, "obtPanel", panel) + Row(6, 5, "obtPanel", panel) +
         Row(2, 1, "obtContainer", QString()) + Row(3, 2, "obtPanel", panel) +
         Row(4, 1, "obtContainer", QString()) + Row(11, 4, "obtPanel", panel) +
         Row(7, 1, "obtDataSet", dataSet) + Row(8, 7, "obtDataSet", dataSet) +
         Row(9, 1, "obtForm", QStringLiteral("<TTaskForm>\n</TTaskForm>"), QStringLiteral("Вложенная форма")) +
         Row(10, 0, "obtForm", QStringLiteral("<TTaskForm>\n</TTaskForm>")) +
         Row(20, 0, "obtModule", QStringLiteral("<TTaskModule>\n</TTaskModule>")) + Row(21, 20, "obtDataSet", dataSet));
    // the module came with the root's create event; only the first container exists; forms wait for "Create"
    EXPECT_EQ(Groups(Frame), (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 2}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {20, 20}, {21, 20}}));
    EXPECT_EQ(codes, QList<int>({2, 3}));
    ASSERT_NE(Frame->Root(), nullptr);
    // A live object is named after its class and its ID, so the root with ID 1 becomes
    // TTaskRoot_1. OnModalNamed finds forms by names of the same pattern.
    EXPECT_EQ(Frame->Root()->Name(), QStringLiteral("TTaskRoot_1"));
    EXPECT_TRUE(Frame->ClassPanel()->Visible());
    // controls sit on their parents; the container is a parentless unit
    auto *p5 = qobject_cast<TTaskPanel *>(Frame->LiveObject(5));
    auto *p6 = qobject_cast<TTaskPanel *>(Frame->LiveObject(6));
    auto *p3 = qobject_cast<TTaskPanel *>(Frame->LiveObject(3));
    auto *c2 = qobject_cast<TTaskContainer *>(Frame->LiveObject(2));
    ASSERT_TRUE(p5 && p6 && p3 && c2);
    EXPECT_EQ(p5->Parent(), Frame->ClassPanel());
    EXPECT_EQ(p6->Parent(), p5);
    EXPECT_EQ(p6->Owner(), p5);
    EXPECT_EQ(p3->Parent(), c2);
    EXPECT_EQ(c2->Parent(), nullptr);
    EXPECT_TRUE(p5->IsLoaded() && p6->IsLoaded() && p3->IsLoaded());
    // data sets: a data source each, named after the object; a data set under a data set follows it
    auto *d7 = qobject_cast<TTaskDataSet *>(Frame->LiveObject(7));
    auto *d8 = qobject_cast<TTaskDataSet *>(Frame->LiveObject(8));
    ASSERT_TRUE(d7 && d8);
    EXPECT_EQ(d8->Master(), d7);
    // The three sources belong to data sets 7, 8 and 21. The last came with module 20, so the map
    // covers more than the root's group.
    ASSERT_EQ(Frame->DataSources().size(), 3u);
    EXPECT_EQ(Frame->DataSources().at(d7)->Name(), QStringLiteral("DS_TTaskDataSet_7"));
    EXPECT_EQ(Frame->Runtime()->GetDataSource(Frame->Root(), 7), Frame->DataSources().at(d7));
    EXPECT_EQ(Frame->Runtime()->GetDataSource(Frame->Root(), 5), nullptr) << "a row of another type gives none, silently";
    // the form row under the root is refused with a clear message, shown and logged
    const QString nested = QStringLiteral("Объект [Вложенная форма] (ID = 9) должен быть на верхнем уровне задачи");
    // The whole list is compared, so this also shows that the unbuilt container 4 and form 10
    // raise no message.
    EXPECT_EQ(answers.Texts, QStringList({nested}));
    EXPECT_EQ(LogTexts(), QStringList({nested}));
}

// Two modal forms are nested here: form 10 creates form 30 on each OK and depends on its answer.
// Modules 20 and 21 serve as markers, since 20 appears when etDestroyOK fires and 21 when
// etDestroyCancel does.
TEST_F(RunnerTest, FormLifeCycleWithCopiedEventsAndARefusedClose)
{
    kvtest::DialogAnswerer answers;
    Open(Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n</TTaskRoot>"), QStringLiteral("Проба")) +
         Row(5, 1, "obtPanel", QStringLiteral("<TTaskPanel>\n</TTaskPanel>"), QStringLiteral("Панель")) +
         Row(10, 0, "obtForm",
             QStringLiteral("<TTaskForm>\n") +
                 Events({{"etCloseOK", 30, "Create"}, {"etDestroyOK", 20, "Create"}, {"etDestroyCancel", 21, "Create"}}) +
                 QStringLiteral("</TTaskForm>"),
             QStringLiteral("Форма")) +
         Row(11, 10, "obtPanel", QStringLiteral("<TTaskPanel>\n\t<Align>alClient</Align>\n</TTaskPanel>")) +
         Row(12, 10, "obtDataSet", QStringLiteral("<TTaskDataSet>\n</TTaskDataSet>")) +
         Row(30, 0, "obtForm", QStringLiteral("<TTaskForm>\n</TTaskForm>"), QStringLiteral("Вопрос")) +
         Row(20, 0, "obtModule", QStringLiteral("<TTaskModule>\n</TTaskModule>"), QStringLiteral("Модуль А")) +
         Row(21, 0, "obtModule", QStringLiteral("<TTaskModule>\n</TTaskModule>"), QStringLiteral("Модуль Б")));
    QObject *root = Frame->Root();
    // ObjectCommand takes the flag and the function word by reference, so both need variables. The
    // flag is handed back to tell whether the command was cancelled.
    auto command = [&](int id, const char *function) {
        bool cancel = false;
        QString f = QString::fromLatin1(function);
        Frame->ObjectCommand(root, id, cancel, f);
        return cancel;
    };
    // OK: the close event asks the second form, whose Cancel refuses the close; the next OK closes
    bool sawPanel = false, sawSource = false;
    // Counted while form 10 does not exist yet, so that the same number afterwards proves its data
    // source was removed.
    const size_t sources = Frame->DataSources().size();
    // The nested watchers play this sequence: 10 gets OK, 30 opens and gets Cancel, 10 stays open
    // and gets OK again, 30 opens once more and gets OK, 10 closes. Each watcher is set before the
    // command that leads to its form, since code placed after that command could run too late to
    // answer the form.
    OnModalNamed(QStringLiteral("TTaskForm_10"), [&](TTaskForm *form) {
        // LiveObject is tested first, because at(11) throws when the ID is not in the map.
        sawPanel = qobject_cast<TTaskPanel *>(Frame->LiveObject(11)) && Frame->Objects().at(11).GroupID == 10;
        sawSource = sawSource || Frame->DataSources().count(qobject_cast<TTaskDataSet *>(Frame->LiveObject(12))) == 1;
        // the form's own menu is the frame's, working on the form's group
        auto *menu = qobject_cast<TTaskPopupMenu *>(form->PopupMenu());
        EXPECT_TRUE(menu && menu->Owner() == form);
        if (menu) {
            // Prepare is what sets the popup's owner ID, here to 10, the number that also marks
            // the group of the form's objects.
            menu->Prepare();
            EXPECT_EQ(Frame->PopupOwnerID(), 10);
        }
        OnModalNamed(QStringLiteral("TTaskForm_30"), [&](TTaskForm *) {
            OnModalNamed(QStringLiteral("TTaskForm_10"), [&](TTaskForm *) {
                OnModalNamed(QStringLiteral("TTaskForm_30"), [&](TTaskForm *) { command(30, "CloseOK"); });
                command(10, "CloseOK");
            });
            command(30, "CloseCancel");
        });
        command(10, "CloseOK");
    });
    // Create returns after the form has closed, so the whole exchange above takes place inside
    // this call and the checks below see what it leaves behind.
    EXPECT_FALSE(command(10, "Create"));
    EXPECT_TRUE(sawPanel) << "the form's objects are built and wired in its own group";
    EXPECT_EQ(Frame->LiveObject(10), nullptr);
    EXPECT_EQ(Frame->LiveObject(11), nullptr) << "the form's group is forgotten when it goes";
    EXPECT_TRUE(sawSource) << "the form's data set has its data source while the form shows";
    EXPECT_EQ(Frame->DataSources().size(), sources) << "and it goes with the form";
    EXPECT_EQ(Frame->LiveObject(30), nullptr);
    EXPECT_NE(Frame->LiveObject(20), nullptr) << "etDestroyOK fired from the copied events";
    // Module 21 would exist if etDestroyCancel had fired, so its absence shows that the refused
    // first close was not taken for a Cancel.
    EXPECT_EQ(Frame->LiveObject(21), nullptr);
    // The log comparison at the end of the test shows that this command leaves no message either.
    EXPECT_FALSE(command(10, "CloseOK")) << "a closed form takes no more commands";

    // Cancel: the cancel flag stops the event list, etDestroyCancel fires
    OnModalNamed(QStringLiteral("TTaskForm_10"), [&](TTaskForm *) { command(10, "CloseCancel"); });
    // The form is built a second time from the same row. CloseCancel now comes back to the creator
    // as a set cancel flag, where the OK above left it false.
    EXPECT_TRUE(command(10, "Create"));
    EXPECT_NE(Frame->LiveObject(21), nullptr);
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join(QLatin1Char('|')).toStdString();

    // modules: a second "Create" and a "Destroy" of a module that is gone are reported
    command(20, "Create");
    // Module 21 has existed since the cancelled form, so this Destroy succeeds without a message;
    // the repeated one finds nothing and is reported.
    command(21, "Destroy");
    EXPECT_EQ(Frame->LiveObject(21), nullptr);
    command(21, "Destroy");
    // panels take no commands; an ID without a row names the sender and the function
    command(5, "Refresh");
    command(99, "Open");
    // The list is complete, so Refresh on panel 5 left no entry. In the last text the sender is
    // the root, shown by its caption, and the word in round brackets is the function asked for.
    EXPECT_EQ(LogTexts(), QStringList({QStringLiteral("Объект <[Модуль А] (ID = 20)> уже создан"),
                                       QStringLiteral("Удаляемый объект <[Модуль Б] (ID = 21)> отсутствует"),
                                       QStringLiteral("Вызов отсутствующего объекта [ID = 99] из <Проба> (Open)")}));
    EXPECT_EQ(answers.Texts, LogTexts());
}

// Hiding creates module 20 and showing destroys it, so the module's presence tells which of the
// two events fired last.
TEST_F(RunnerTest, VisibilityEventsAndReopening)
{
    kvtest::DialogAnswerer answers;
    Open(Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n") + Events({{"etHide", 20, "Create"}, {"etShow", 20, "Destroy"}}) + QStringLiteral("</TTaskRoot>")) +
         Row(20, 0, "obtModule", QStringLiteral("<TTaskModule>\n</TTaskModule>")) +
         Row(3, 1, "obtDataSet", QStringLiteral("<TTaskDataSet>\n\t<SessionID>44</SessionID>\n</TTaskDataSet>")));
    // the session the data set names is missing: reported for the data set
    EXPECT_EQ(LogTexts(), QStringList({QStringLiteral("[] (ID = 3):  Вызов отсутствующего объекта [ID = 44]")}));
    Frame->SetVisible(true);
    Frame->SetVisible(false);
    EXPECT_NE(Frame->LiveObject(20), nullptr);
    Frame->SetVisible(true);
    EXPECT_EQ(Frame->LiveObject(20), nullptr);
    // reopening discards the log and every live object
    QPointer<QObject> oldModule = Frame->LiveObject(3);
    // The guarded pointer taken above turns null when data set 3 is destroyed, which a plain
    // pointer could not show.
    Frame->ReopenTask();
    // The one message is the missing session 44 again, because data set 3 is built anew.
    EXPECT_EQ(Frame->Messages()->Count(), 1) << "a new log with the new load's message";
    EXPECT_TRUE(oldModule.isNull()) << "the old objects went with the old class panel";
    // These are root 1 and data set 3; module 20 has to wait for the next etHide.
    EXPECT_EQ(Frame->Objects().size(), 2u);
}

TEST_F(RunnerTest, WithoutRootOrDomain)
{
    kvtest::DialogAnswerer answers;
    // Row 5 names parent 1, but the text has no root row, so nothing is built and the load ends in
    // one message.
    Open(Row(5, 1, "obtPanel", QStringLiteral("<TTaskPanel>\n</TTaskPanel>")));
    EXPECT_EQ(LogTexts(), QStringList({QStringLiteral("Отсутствует главная форма")}));
    EXPECT_TRUE(Frame->ClassPanel()->Visible());
    EXPECT_TRUE(Frame->Objects().empty());
    // a frame of a task outside any domain shows its messages and keeps none
    Open(Row(5, 1, "obtPanel", QStringLiteral("<TTaskPanel>\n</TTaskPanel>")), false);
    EXPECT_EQ(Frame->Messages(), nullptr);
    // The answerer spans both loads, so two texts mean one from each: the second message is shown
    // although there is no log to keep it.
    EXPECT_EQ(answers.Texts.size(), 2);
}

TEST_F(RunnerTest, ObjectsOfClassesNotBuiltYetStandInAndAreLogged)
{
    // Looks for the first type that has a class name but no class behind it. Forms and modules are
    // left out because a row alone does not create them, so there would be no object to examine.
    int missing = -1;
    for (int t = 1; t < ObjectTypeCount && missing < 0; ++t)
        if (!ObjectTypeClassName(t).isEmpty() && !ObjectTypeClass(t) && t != obtToolSeparator && t != obtForm &&
            t != obtModule)
            missing = t;
    if (missing < 0)
        GTEST_SKIP() << "every type has its class";
    kvtest::DialogAnswerer answers;
    const QString cls = ObjectTypeClassName(missing);
    // The temporary byte array behind constData lives until the whole Open call has ended, which
    // keeps the pointer valid. One arg call fills both the opening and the closing tag.
    Open(Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n</TTaskRoot>")) +
         Row(4, 1, ObjectTypeName(missing).toLatin1().constData(), QStringLiteral("<%1>\n\t<Align>alClient</Align>\n</%1>").arg(cls)));
    EXPECT_TRUE(IsTaskPlaceholder(Frame->LiveObject(4)));
    EXPECT_EQ(LogTexts(), QStringList({QStringLiteral("Ошибка преобразования к <%1> [ID = 4]").arg(cls)}));
    EXPECT_TRUE(answers.Texts.isEmpty()) << "logged, not shown: the place on the surface names the class";
}

TEST_F(RunnerTest, CommandsReachTheObjectsOfLowerLayers)
{
    kvtest::DialogAnswerer answers;
    Open(Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n</TTaskRoot>"), QStringLiteral("Проба")) +
         Row(8, 1, "obtMemory", QStringLiteral("<TTaskMemory>\n\t<VarType>mmtInteger</VarType>\n</TTaskMemory>")) +
         Row(9, 1, "obtArchiver", QStringLiteral("<TTaskArchiver>\n</TTaskArchiver>")));
    auto *memory = qobject_cast<TTaskMemory *>(Frame->LiveObject(8));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->OID(), 8);
    // A value is set first, so that the null read afterwards can be put down to Clear.
    memory->SetValue(5);
    bool cancel = false;
    QString clear = QStringLiteral("Clear");
    Frame->ObjectCommand(Frame->Root(), 8, cancel, clear);
    EXPECT_TRUE(memory->GetValue().isNull());
    EXPECT_FALSE(IsTaskPlaceholder(Frame->LiveObject(9))) << "the archiver of the services is made by its protocol";
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join(QLatin1Char('|')).toStdString();
}
