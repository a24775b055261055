// Nothing is lost without a question: work a task's script leaves uncommitted in the tab's session is
// settled by the user before the tab or the program closes (kept, dropped, or the close refused), and the
// demo's "Новый телефон" commits its change at once. Another process (the sqlite3 program) reads what
// the database holds.
#include "DemoWindowEnv.h"

#include "controls/TaskActions.h"
#include "platform/db/DbSession.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskSqlScript.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTabBar>
#include <QTest>

using namespace kv;

namespace {

// The value as a second process reads it from the file: committed work only.
QString ReadElsewhere(const QString &db, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {db, sql});
    if (!p.waitForFinished(30000))
        return QStringLiteral("(sqlite3 did not finish)");
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString Phone(int id) { return QStringLiteral("+7 901 %1").arg(1000000 + id * 41); }

} // namespace

class UnsavedWorkTest : public DemoFeaturesTest {
protected:
    // The actions task open with its first customer current; the phone another process sees before.
    void OpenActions(QString &db, TMainForm *&f, TTaskPage *&page, int &id)
    {
        ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
        f->resize(1100, 650);
        page = OpenTask(f, QStringLiteral("Действия и редакторы"));
        ASSERT_NE(page, nullptr) << Shown.join(u'|').toStdString();
        auto *ds = qobject_cast<TTaskDataSet *>(page->LiveObject(3));
        ASSERT_TRUE(ds && ds->Active());
        id = ds->FieldByName(QStringLiteral("ID"))->AsInteger();
        ASSERT_NE(ReadElsewhere(db, PhoneSql(id)), Phone(id));
    }
    static QString PhoneSql(int id) { return QStringLiteral("select phone from demo_customers where id = %1").arg(id); }
    // The task's script run alone, as a task without a commit after it leaves its work.
    static void RunScriptOnly(TTaskPage *page)
    {
        auto *script = qobject_cast<TTaskSQLScript *>(page->LiveObject(9));
        ASSERT_NE(script, nullptr);
        bool cancel = false;
        script->CallFunction(QStringLiteral("Execute"), cancel);
        ASSERT_FALSE(cancel);
        QApplication::processEvents();
    }
    static void CloseTabByItsButton(TMainForm *f)
    {
        QWidget *button = f->SessionStrip->TabSessionControl->tabButton(0, QTabBar::RightSide);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
};

// The demo's script action commits: another process sees the new phone and the session holds nothing.
TEST_F(UnsavedWorkTest, DemoScriptActionCommitsItsWork)
{
    QString db;
    TMainForm *f = nullptr;
    TTaskPage *page = nullptr;
    int id = 0;
    ASSERT_NO_FATAL_FAILURE(OpenActions(db, f, page, id));
    auto *newPhone = qobject_cast<TTaskAction *>(page->LiveObject(8));
    ASSERT_NE(newPhone, nullptr);
    newPhone->Update();
    ASSERT_TRUE(newPhone->Execute());
    QApplication::processEvents();
    EXPECT_EQ(ReadElsewhere(db, PhoneSql(id)), Phone(id));
    EXPECT_FALSE(OracleDModule->GetSession()->InTransaction());
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join(u'|').toStdString();
    kv::Free(f);
    FreeModules();
}

// A script's uncommitted update is asked about when the tab or the program closes: Cancel keeps the
// window and the work, Yes commits it, No rolls it back; either of those closes.
TEST_F(UnsavedWorkTest, UncommittedWorkIsAskedAboutBeforeClosing)
{
    struct Case {
        const char *name;
        bool program; // the program's window closes, else the tab by its close button
        int answer;
        bool kept;
    };
    const Case cases[] = {
        {"tab, saved", false, IDYES, true},
        {"tab, dropped", false, IDNO, false},
        {"program, saved", true, IDYES, true},
        {"program, dropped", true, IDNO, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString db;
        TMainForm *f = nullptr;
        TTaskPage *page = nullptr;
        int id = 0;
        ASSERT_NO_FATAL_FAILURE(OpenActions(db, f, page, id));
        ASSERT_NO_FATAL_FAILURE(RunScriptOnly(page));
        ASSERT_TRUE(OracleDModule->GetSession()->InTransaction());
        const QString before = ReadElsewhere(db, PhoneSql(id));
        // first refused: nothing closes and the work is still there
        Boxes.clear();
        Answer = [](const QString &) { return IDCANCEL; };
        if (c.program)
            EXPECT_FALSE(f->CloseQuery());
        else
            ASSERT_NO_FATAL_FAILURE(CloseTabByItsButton(f));
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_TRUE(Boxes[0].text.contains(QStringLiteral("были изменены"))) << Boxes[0].text.toStdString();
        EXPECT_EQ(f->SessionStrip->TabCount(), 1);
        EXPECT_TRUE(OracleDModule->GetSession()->InTransaction());
        // then answered
        Boxes.clear();
        const int answer = c.answer;
        Answer = [answer](const QString &) { return answer; };
        if (c.program) {
            EXPECT_TRUE(f->CloseQuery());
            EXPECT_FALSE(OracleDModule->GetSession()->InTransaction());
        } else {
            ASSERT_NO_FATAL_FAILURE(CloseTabByItsButton(f));
            EXPECT_EQ(f->SessionStrip->TabCount(), 0);
        }
        EXPECT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(ReadElsewhere(db, PhoneSql(id)), c.kept ? Phone(id) : before);
        Answer = nullptr;
        kv::Free(f);
        FreeModules();
        // the next case starts from a new demo file
        for (const QString &file : QDir(Dir()).entryList({QStringLiteral("demo.*")}, QDir::Files))
            QFile::remove(QDir(Dir()).filePath(file));
    }
}
