// Work a session holds outside the database, with the sqlite3 shell as a second program on the demo file. A task's
// button whose script changes a phone and does not commit: once the action has ended the program asks, and either
// answer ends the transaction, so that the other program's write goes through at once ("Да" keeps the phone, "Нет"
// takes it back). While a session holds a change or an edited record, the status bar says so, and its "Сохранить"
// writes it into the file.
#include "DemoWindowEnv.h"

#include "app/PendingWorkBar.h"
#include "controls/DataEdits.h"
#include "controls/TaskActions.h"
#include "controls/TaskEditors.h"
#include "foundation/TaskScripts.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "taskmodel/TaskDataSet.h"
#include "tests/common/SqliteShell.h"

#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

using namespace kv;
using kvtest::Shell;

namespace {

class PendingWrites : public DemoProgramMessagesTest {
protected:
    static QString TaskId(TMainForm *f, const QString &name)
    {
        auto *host = dynamic_cast<TWorkspaceHost *>(f->SessionStrip->Workspace(0));
        if (!host || !host->Frame())
            return {};
        for (const auto &[key, row] : host->Frame()->TreeFrame->Rows())
            if (row.Name == name)
                return row.ID;
        return {};
    }
};

} // namespace

TEST_F(PendingWrites, AScriptsChangeLeftOpenIsAskedAboutAndTheOtherProgramWrites)
{
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    f->resize(1100, 650);
    TDbSession *session = OracleDModule->GetSession();
    // "Новый телефон" runs the script and refreshes, without the commit the demo has
    const QString name = QStringLiteral("Действия и редакторы");
    const QString taskId = TaskId(f, name);
    ASSERT_FALSE(taskId.isEmpty());
    QString text = LoadTaskScript(taskId, session);
    const QString commit = QStringLiteral("\t\t<TTaskEvent>\n\t\t\t<Type>etExecute</Type>\n\t\t\t<ObjectID>1</ObjectID>\n"
                                          "\t\t\t<Function>Commit</Function>\n\t\t</TTaskEvent>\n");
    ASSERT_TRUE(text.contains(commit));
    text.remove(commit);
    SaveTaskScript(taskId, text, false, session);
    session->Commit();

    TTaskPage *page = OpenTask(f, name);
    ASSERT_NE(page, nullptr) << Shown.join(u'|').toStdString();
    auto *ds = qobject_cast<TTaskDataSet *>(page->LiveObject(3));
    auto *newPhone = qobject_cast<TTaskAction *>(page->LiveObject(8));
    ASSERT_TRUE(ds && newPhone);
    auto *button = qobject_cast<QWidget *>(newPhone->Control());
    ASSERT_NE(button, nullptr);
    QString asked;
    int answer = IDYES;
    Answer = [&](const QString &question) {
        asked = question;
        return answer;
    };
    for (const int answered : {IDYES, IDNO}) {
        SCOPED_TRACE(answered == IDYES ? "Да" : "Нет");
        asked.clear();
        answer = answered;
        const int id = ds->FieldByName(QStringLiteral("ID"))->AsInteger();
        const QString before = Shell(db, QStringLiteral("select phone from demo_customers where id = %1").arg(id));
        const QString scripted = QStringLiteral("+7 901 %1").arg(1000000 + id * 41);
        Shell(db, QStringLiteral("update demo_customers set phone = 'старый' where id = %1").arg(id));
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::qWait(100);
        EXPECT_TRUE(asked.contains(QStringLiteral("не сохранило"))) << asked.toStdString() << Shown.join(u'|').toStdString();
        EXPECT_FALSE(session->InTransaction()) << "no transaction left open";
        // the other program writes without waiting for this one
        EXPECT_EQ(Shell(db, QStringLiteral("update demo_customers set name = name where id = 1; select 'written';"), 2000),
                  QStringLiteral("written"));
        const QString now = Shell(db, QStringLiteral("select phone from demo_customers where id = %1").arg(id));
        EXPECT_EQ(now, answered == IDYES ? scripted : QStringLiteral("старый"));
        // the screen shows what the file holds
        EXPECT_EQ(ds->FieldByName(QStringLiteral("PHONE"))->AsString(), now);
        Q_UNUSED(before);
        ds->Next();
    }
    kv::Free(f);
    FreeModules();
}

TEST_F(PendingWrites, TheStatusBarShowsWorkNotInTheFileAndSavesIt)
{
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    f->resize(1100, 650);
    TTaskPage *page = OpenTask(f, QStringLiteral("Действия и редакторы"));
    ASSERT_NE(page, nullptr);
    auto *ds = qobject_cast<TTaskDataSet *>(page->LiveObject(3));
    auto *pages = qobject_cast<TTaskPageControl *>(page->LiveObject(10));
    auto *edit = qobject_cast<TTaskDBEdit *>(page->LiveObject(16));
    ASSERT_TRUE(ds && pages && edit && f->PendingWork);
    f->PendingWork->Refresh();
    EXPECT_FALSE(f->PendingWork->isVisible()) << "nothing pending";

    // a phone typed into the card: the bar says it, its "Сохранить" writes it
    const QString phone = QStringLiteral("+7 955 123 4567");
    const int id = TypePhoneIntoActionsCard(page, phone);
    ASSERT_GT(id, 0);
    f->PendingWork->Refresh();
    ASSERT_TRUE(f->PendingWork->isVisible());
    EXPECT_TRUE(f->PendingWork->Label()->text().contains(QStringLiteral("не сохранены")));
    // whole, inside the status bar at the window's opening size
    const QRect bar = f->StatusBar->Widget()->rect();
    EXPECT_TRUE(bar.contains(f->PendingWork->geometry())) << "the bar's words and buttons are inside the status bar";
    QTest::mouseClick(f->PendingWork->SaveButton(), Qt::LeftButton);
    EXPECT_EQ(Shell(db, QStringLiteral("select phone from demo_customers where id = %1").arg(id)), phone);
    EXPECT_EQ(ds->State(), dsBrowse);
    f->PendingWork->Refresh();
    EXPECT_FALSE(f->PendingWork->isVisible());

    // an update of the session's own, not committed, holds the file: shown, and "Отменить" takes it back
    {
        TDbQuery q(ds->Session(), QStringLiteral("update demo_customers set phone = 'пока нет' where id = %1").arg(id));
        q.Execute();
    }
    f->PendingWork->Refresh();
    ASSERT_TRUE(f->PendingWork->isVisible());
    QTest::mouseClick(f->PendingWork->DropButton(), Qt::LeftButton);
    EXPECT_FALSE(ds->Session()->InTransaction());
    EXPECT_EQ(Shell(db, QStringLiteral("select phone from demo_customers where id = %1").arg(id)), phone);
    kv::Free(f);
    FreeModules();
}
