// When the program ends on its own (a new build, fetched and stored, is about to be installed) while a card form of
// a running task holds a name typed into it, the card's own question comes first, in the real main window on both
// engines: "Отмена" keeps the card with what was typed and puts the update off with a message, "Да" writes and
// commits the name, "Нет" drops it. Another session reads what the database holds.
#include "test_workspace_env.h"

#include "app/DataModules.h"
#include "app/MainForm.h"
#include "app/SessionTabs.h"
#include "app/TaskPage.h"
#include "app/WorkspaceHost.h"
#include "components/LogonDialog.h"
#include "controls/TaskButtons.h"
#include "controls/TaskEditors.h"
#include "controls/TaskForms.h"
#include "foundation/TaskScripts.h"
#include "platform/core/Notifier.h"
#include "platform/db/DbQuery.h"
#include "taskmodel/TaskDataSet.h"
#include "tests/common/ModalAnswers.h"
#include "tests/common/TaskCards.h"
#include "tests/common/TaskRows.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

using namespace kv;
using namespace kvtest;

namespace {

// The customers in a grid and "Карточка" opening the card of the current one: its name in an edit and "Закрыть".
QString CardTask()
{
    return QStringLiteral("[HEADER]\nXML[<TTaskOptions>\n\t<Version>1</Version>\n</TTaskOptions>]XML\n") +
           CardTaskRows(QStringLiteral("Клиенты"), QStringLiteral("select id, name from demo_customers order by id"), false);
}

} // namespace

class ProgramEndsItself : public WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Keyring::SetDisabled(true);
        LogonHistory()->Clear();
        InstallMessageBoxNotifier(); // as the program shows its messages
        m_notifierSet = true;
        Task = Ids[QStringLiteral("Клиенты")];
        ASSERT_FALSE(Task.ID.isEmpty());
        SaveTaskScript(Task.ID, CardTask(), false, Admin.get());
        Admin->Commit();
        m_firstName = StoredName();
        SetName(QStringLiteral("болт"));
    }
    void TearDown() override
    {
        // the window first, then the data modules, as the program ends
        for (TComponent *c : std::initializer_list<TComponent *>{Main, Odm, Dm})
            if (c)
                kv::Free(c);
        Main = nullptr;
        Odm = nullptr;
        Dm = nullptr;
        // the demo tables are the process's on PostgreSQL: the next tests find the first customer as it was (the
        // program's sessions went with its modules)
        if (!m_firstName.isEmpty() && Admin)
            SetName(m_firstName);
        SetWorkspaceFactory({});
        SetProgramArguments(QStringList());
        if (m_notifierSet)
            SetNotifier({});
        WorkspaceTest::TearDown();
    }
    // The program started as a user starts it, logged on to the test's database, the task chosen in the navigator.
    TTaskPage *StartAndOpenTask()
    {
        InstallSessionWorkspaces();
        SetProgramArguments({QStringLiteral("kolvaren"), QStringLiteral("USER:") + Admin->LogonUsername(),
                             QStringLiteral("PASS:") + Admin->LogonPassword(),
                             QStringLiteral("HOST:") + Admin->LogonDatabase()});
        Dm = kv::Create<TDM>(nullptr);
        Odm = kv::Create<TOracleDModule>(nullptr);
        Main = kv::Create<TMainForm>(nullptr);
        Main->Show();
        Main->resize(1000, 650);
        auto *host = dynamic_cast<TWorkspaceHost *>(Main->SessionStrip->Workspace(0));
        TTaskSessionFrame *ws = host ? host->Frame() : nullptr;
        if (!ws)
            return nullptr;
        ws->TreeFrame->SelectNode(Task.ID);
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        return dynamic_cast<TTaskPage *>(ws->PageOf(Task.ID));
    }
    void SetName(const QString &name)
    {
        TDbQuery q(Admin.get(), QStringLiteral("update demo_customers set name = :N where id = 1"));
        q.DeclareVariable(QStringLiteral("N"), otString);
        q.SetVariable(QStringLiteral("N"), name);
        q.Execute();
        Admin->Commit();
    }
    // The first customer's name as another session reads it: committed work only.
    QString StoredName()
    {
        Admin->Commit();
        TDbQuery q(Admin.get(), QStringLiteral("select name from demo_customers where id = 1"));
        q.Execute();
        const QString name = q.FieldAsString(0);
        q.Close();
        Admin->Commit();
        return name;
    }
    TTreeTask Task;
    QString m_firstName;
    TDM *Dm = nullptr;
    TOracleDModule *Odm = nullptr;
    TMainForm *Main = nullptr;

private:
    bool m_notifierSet = false;
};

// The update's end comes while the card holds a typed name: the card's question is asked first; "Отмена" keeps the
// card, the name typed and the program, and says the update is put off; then "Да" or "Нет" decides the name.
TEST_P(ProgramEndsItself, ACardsTypedNameIsAskedAboutBeforeTheUpdateEndsTheProgram)
{
    const struct Case {
        const char *name;
        int answer;
        const char *stored;
    } cases[] = {
        {"saved", IDYES, "винт"},
        {"dropped", IDNO, "болт"},
    };
    TMessageBoxAnswerer boxes;
    int answer = IDCANCEL;
    boxes.Answer = [&answer](const QString &) { return answer; };
    TTaskPage *page = StartAndOpenTask();
    ASSERT_NE(page, nullptr);
    auto *customers = qobject_cast<TTaskDataSet *>(page->LiveObject(2));
    auto *card = qobject_cast<TTaskButton *>(page->LiveObject(3));
    ASSERT_TRUE(customers && customers->Active() && card);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main->Widget()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetName(QStringLiteral("болт"));
        customers->Close();
        customers->Open();
        boxes.Boxes.clear();
        answer = IDCANCEL;
        bool acted = false, stayed = false, askedAgain = false;
        QString keptText;
        std::vector<TBoxCall> firstEnd, secondEnd;
        OnModalTaskForm([&](TTaskForm *form) {
            acted = true;
            auto *name = qobject_cast<TTaskDBEdit *>(page->LiveObject(11));
            ASSERT_NE(name, nullptr);
            QTest::mouseClick(name, Qt::LeftButton);
            name->selectAll();
            TypeChars(name, QStringLiteral("винт"));
            // the new build is stored and its installation begins, as the download's end begins it
            TLoadVersionInfo loaded;
            loaded.Status = 2;
            Main->LoadFinished(loaded, QStringLiteral("9.9.9.9"));
            firstEnd = boxes.Boxes;
            boxes.Boxes.clear();
            stayed = ModalTaskForm() == form && !Application()->Terminated() && !Odm->Updating;
            keptText = name->text();
            if (!stayed)
                return;
            answer = c.answer;
            Main->LoadFinished(loaded, QStringLiteral("9.9.9.9"));
            secondEnd = boxes.Boxes;
            boxes.Boxes.clear();
            // settled: the card closes without a question now (one asked still closes it, so a fault fails at once)
            QTest::mouseClick(qobject_cast<TTaskButton *>(page->LiveObject(12))->Widget(), Qt::LeftButton);
            QTest::qWait(50);
            askedAgain = !boxes.Boxes.empty();
        });
        QTest::mouseClick(card->Widget(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return acted && !QApplication::activeModalWidget(); }, 20000));
        ASSERT_TRUE(acted);
        EXPECT_TRUE(stayed) << "\"Отмена\" keeps the card and the program";
        EXPECT_EQ(keptText, QStringLiteral("винт"));
        ASSERT_EQ(firstEnd.size(), 2u);
        EXPECT_TRUE(firstEnd[0].text.contains(QStringLiteral("были изменены"))) << firstEnd[0].text.toStdString();
        EXPECT_EQ(firstEnd[0].flags & MB_YESNOCANCEL, MB_YESNOCANCEL);
        EXPECT_TRUE(firstEnd[1].text.contains(QStringLiteral("Обновление Kolvaren до версии 9.9.9.9 отложено")))
            << firstEnd[1].text.toStdString();
        // answered: the card's work is settled before anything of the update is done
        ASSERT_GE(secondEnd.size(), 1u);
        EXPECT_TRUE(secondEnd[0].text.contains(QStringLiteral("были изменены"))) << secondEnd[0].text.toStdString();
        for (size_t i = 1; i < secondEnd.size(); ++i)
            EXPECT_FALSE(secondEnd[i].text.contains(QStringLiteral("были изменены"))) << "asked once";
        EXPECT_FALSE(askedAgain);
        EXPECT_EQ(page->LiveObject(10), nullptr) << "the card is closed";
        EXPECT_EQ(customers->State(), dsBrowse);
        EXPECT_EQ(customers->FieldByName(QStringLiteral("NAME"))->AsString(), QString::fromUtf8(c.stored));
        EXPECT_EQ(StoredName(), QString::fromUtf8(c.stored));
        EXPECT_FALSE(OracleDModule->GetSession()->InTransaction());
    }
}

KV_DB_TEST_ENGINES(ProgramEndsItself);
