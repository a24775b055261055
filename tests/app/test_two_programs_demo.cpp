// Two programs on the demo database, the second a process of its own. The first shows the customers of
// "Действия и редакторы" (its grid not read to its end) and has "Строки заказов" open in the task
// designer when the second program's designer saves that task and a customer's phone is posted there.
// The first's save is then refused with the other designer's name, its own phone is posted, and once the
// second program has ended the task is designed and saved again: no reader of its own stops its writes.
#include "DemoWindowEnv.h"
#include "tests/foundation/test_db_env.h"
#include "NavigatorGestures.h"

#include "app/DesignerForm.h"
#include "app/ProgramHost.h"
#include "app/Startup.h"
#include "components/LogonDialog.h"
#include "controls/TaskActions.h"
#include "app/Navigator.h"
#include "foundation/TaskScripts.h"
#include "inspector/ClassInspector.h"
#include "platform/db/DbDriver.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "taskmodel/TaskDataSet.h"
#include "tests/designer/DesignerAnswers.h"
#include "tests/common/SqliteShell.h"

#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <iostream>
#include <string>

using namespace kv;

namespace {

const QString kTask = QStringLiteral("Строки заказов");

// The main form's colour chosen in the designer's inspector.
void Recolour(TTaskDesignerDialog *d, const QString &colour)
{
    d->SelectObject(1);
    TClassInspector *inspector = d->ClassInspector();
    for (int i = 0; i < inspector->Count(); ++i)
        if (inspector->GetName(i) == QStringLiteral("Color")) {
            ASSERT_TRUE(inspector->SetValue(i, colour));
            return;
        }
    ADD_FAILURE() << "no Color in the inspector";
}

QString ColorText(TColor colour) { return QStringLiteral("<Color>%1</Color>").arg(int(colour)); }

void PostPhone(TDbSession &s, int id, const QString &phone)
{
    kvtest::ExecAndCommit(s, QStringLiteral("update demo_customers set phone = :P where id = :ID"),
                          {{"P", otString, phone}, {"ID", otInteger, id}});
}

// Only the question the refused window's close asks: no save failed, nothing was busy.
void ExpectNoFailedSave(const kvtest::TMessageBoxAnswerer &boxes)
{
    for (const kvtest::TBoxCall &b : boxes.Boxes)
        EXPECT_EQ(b.text.toStdString(), "Закрыть окно без сохранения изменений ?");
}

} // namespace

// The second program: its designer saves the task recoloured and a phone is posted; it says "saved" and
// posts once more and ends when told on its input.
TEST(SecondDemoProgram, DesignsTheTaskPostsAPhoneAndEndsWhenTold)
{
    const QString db = qEnvironmentVariable("KV_SECOND_DEMO_DB");
    if (db.isEmpty())
        GTEST_SKIP() << "only run as the second program of TwoProgramsOnTheDemoTest";
    RegisterProgramClasses();
    DefaultSaveType(stRegistry);
    Keyring::SetDisabled(true);
    TDbSession s;
    s.SetLogonDatabase(db);
    s.SetLogonUsername(QStringLiteral("demo"));
    s.SetLogonPassword(QStringLiteral("pw"));
    s.LogOn();
    TProgramHost host(&s);
    host.SetSchemaUserID(1);
    auto *designer = new TTaskDesignerDialog(nullptr, &host);
    ASSERT_TRUE(designer->LoadTask(qEnvironmentVariable("KV_SECOND_DEMO_TASK"), false));
    Recolour(designer, QStringLiteral("clAqua"));
    designer->SaveTask(QStringLiteral("Цвет второй программы"), false);
    Free(designer);
    PostPhone(s, 2, QStringLiteral("+7 900 000 0002"));
    std::cout << "saved" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    PostPhone(s, 3, QStringLiteral("+7 900 000 0003"));
}

class TwoProgramsOnTheDemoTest : public DemoFeaturesTest {
protected:
    // "Дизайнер задач" of the main window with the task chosen in its navigator.
    static void ChooseTheTaskInTheDesigners(TMainForm *f, TDesignerForm *&designers, TTaskTreeFrame *&nav, QString &taskId)
    {
        designers = kvtest::ShowDesigners(f);
        ASSERT_NE(designers, nullptr);
        nav = designers->DesignerFrame->TreeFrame;
        for (const auto &[key, row] : nav->Rows())
            if (row.Name == kTask)
                taskId = row.ID;
        ASSERT_FALSE(taskId.isEmpty());
        nav->SelectNode(taskId);
    }
};

TEST_F(TwoProgramsOnTheDemoTest, TheSecondProgramsSaveNeverWedgesTheFirst)
{
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    f->resize(1100, 650);
    TDbSession *session = OracleDModule->GetSession();
    TTaskPage *page = OpenTask(f, QStringLiteral("Действия и редакторы"));
    ASSERT_NE(page, nullptr) << Shown.join(u'|').toStdString();
    auto *customers = qobject_cast<TTaskDataSet *>(page->LiveObject(3));
    ASSERT_TRUE(customers && customers->Active());
    ASSERT_FALSE(customers->AllFetched()) << "the grid is read in blocks";

    TDesignerForm *designers = nullptr;
    TTaskTreeFrame *nav = nullptr;
    QString taskId;
    ASSERT_NO_FATAL_FAILURE(ChooseTheTaskInTheDesigners(f, designers, nav, taskId));

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KV_SECOND_DEMO_DB"), db);
    env.insert(QStringLiteral("KV_SECOND_DEMO_TASK"), taskId);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    kvtest::TMessageBoxAnswerer boxes;
    boxes.Answer = [](const QString &) { return IDOK; };
    {
        // the designer open while the second program saves: its own save is refused, naming the other designer
        kvtest::TRefusalAnswerer refusal;
        kvtest::TCommentAnswer refused;
        kvtest::TDesignerAnswerer designer(refused, true, {});
        designer.Work = [&](TTaskDesignerDialog *d) {
            second.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SecondDemoProgram.*")});
            QByteArray said;
            while (!said.contains("saved\n")) {
                ASSERT_TRUE(second.waitForReadyRead(120000))
                    << "the second program said nothing: " << said.toStdString() << second.readAllStandardError().toStdString();
                said += second.readAllStandardOutput();
            }
            Recolour(d, QStringLiteral("clYellow"));
        };
        nav->EditAction->Execute();
        EXPECT_EQ(refused.Shown, 1);
        EXPECT_EQ(refused.LeftOpen, 1) << "the refused save kept the window open";
        EXPECT_TRUE(refusal.Message.contains(QStringLiteral("уже сохранил другой дизайнер: demo"))) << refusal.Message.toStdString();
        EXPECT_TRUE(LoadTaskScript(taskId, session).contains(ColorText(clAqua))) << "nothing overwritten";
    }
    ExpectNoFailedSave(boxes);

    // a phone of its own posted by the task's action, the grid still not read to its end
    auto *newPhone = qobject_cast<TTaskAction *>(page->LiveObject(8));
    ASSERT_NE(newPhone, nullptr);
    newPhone->Update();
    EXPECT_TRUE(newPhone->Execute());
    QApplication::processEvents();
    EXPECT_FALSE(session->InTransaction());
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join(u'|').toStdString();

    // the second program posts once more and ends; the task is designed and saved again
    second.write("end\n");
    second.closeWriteChannel();
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardOutput().toStdString();
    {
        kvtest::TCommentAnswer saved;
        saved.Text = QStringLiteral("Жёлтая главная форма");
        kvtest::TDesignerAnswerer designer(saved, true, {});
        designer.Work = [&](TTaskDesignerDialog *d) { Recolour(d, QStringLiteral("clYellow")); };
        nav->EditAction->Execute();
        EXPECT_EQ(saved.Shown, 1);
        EXPECT_EQ(saved.LeftOpen, 0);
    }
    EXPECT_TRUE(LoadTaskScript(taskId, session).contains(ColorText(clYellow)));
    ExpectNoFailedSave(boxes);

    // every customer is there when the grid reads on, and the phones of both programs are stored
    customers->Last();
    EXPECT_EQ(customers->RecordCount(), 500);
    TDbQuery phones(session, QStringLiteral("select count(*) from demo_customers where id in (2, 3) and phone like '+7 900 000 000%'"));
    phones.Execute();
    EXPECT_EQ(phones.FieldAsInteger(0), 2);
    Free(designers);
    Free(f);
    FreeModules();
}

// Another program commits while the customers' grid of "Действия и редакторы" stands in its first block of
// thousands of rows. The phone the user types into the card is posted at once: the rest of the grid's read goes
// into memory first, and meanwhile how far it is stands over the window; then the notice is gone and the grid reads
// on with every row it began with.
TEST_F(TwoProgramsOnTheDemoTest, APostAfterAnotherProgramsCommitReadsTheGridOnAndSaysHowFar)
{
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    f->resize(1100, 650);
    kvtest::Shell(db, QStringLiteral("insert into demo_customers (id, name, city_id, phone) select i, 'Клиент ' || i, 1, "
                                     "'+7 900 ' || i from (with recursive s(i) as (select 501 union all select i + 1 "
                                     "from s where i < 6000) select i from s) n"));
    InstallDbReadProgress();
    SetDbReadProgressDelayMs(0);
    const auto restore = qScopeGuard([] {
        SetDbReadProgressHook({});
        SetDbReadProgressDelayMs(200);
    });
    struct TNoticePaints : QObject {
        QStringList texts;
        QList<QWidget *> windows;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Paint && o->objectName() == QStringLiteral("ReadProgressNotice"))
                if (auto *label = qobject_cast<QLabel *>(o)) {
                    texts << label->text();
                    windows << label->window();
                }
            return false;
        }
    } paints;
    qApp->installEventFilter(&paints);
    const auto unfilter = qScopeGuard([&] { qApp->removeEventFilter(&paints); });

    TTaskPage *page = OpenTask(f, QStringLiteral("Действия и редакторы"));
    ASSERT_NE(page, nullptr) << Shown.join(u'|').toStdString();
    auto *customers = qobject_cast<TTaskDataSet *>(page->LiveObject(3));
    ASSERT_TRUE(customers && customers->Active());
    ASSERT_FALSE(customers->AllFetched()) << "the grid is read in blocks";
    kvtest::Shell(db, QStringLiteral("update demo_customers set phone = 'их' where id = 5000"));

    auto *save = qobject_cast<TTaskAction *>(page->LiveObject(23)); // the status bar's "Сохранить карточку"
    ASSERT_TRUE(save && save->Control());
    const int id = TypePhoneIntoActionsCard(page, QStringLiteral("+7 911 000 0001"));
    ASSERT_GT(id, 0);
    QTest::mouseClick(qobject_cast<QWidget *>(save->Control()), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(kvtest::Shell(db, QStringLiteral("select phone from demo_customers where id = %1").arg(id)).trimmed(),
              QStringLiteral("+7 911 000 0001"));
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join(u'|').toStdString();
    ASSERT_FALSE(paints.texts.isEmpty()) << "the read said how far it was";
    EXPECT_TRUE(paints.texts.last().contains(QStringLiteral("Прочитано строк"))) << paints.texts.last().toStdString();
    for (QWidget *w : paints.windows)
        EXPECT_EQ(w, f->Widget()->window()) << "over the window the user works in";
    EXPECT_TRUE(f->Widget()->findChildren<QLabel *>(QStringLiteral("ReadProgressNotice")).isEmpty()) << "gone once done";

    customers->Last();
    EXPECT_EQ(customers->RecordCount(), 6000);
    Free(f);
    FreeModules();
}

// A database file another program is writing is waited for, then named in Russian; once that program is gone,
// the same save goes through.
TEST_F(TwoProgramsOnTheDemoTest, ABusyFileIsWaitedForThenNamedAndTheSaveGoesThroughAfterwards)
{
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    TDbSession *session = OracleDModule->GetSession();
    TDesignerForm *designers = nullptr;
    TTaskTreeFrame *nav = nullptr;
    QString taskId;
    ASSERT_NO_FATAL_FAILURE(ChooseTheTaskInTheDesigners(f, designers, nav, taskId));

    // the other program holds the file's write lock until told
    QProcess writer;
    writer.start(QStringLiteral("sqlite3"), {db});
    ASSERT_TRUE(writer.waitForStarted(30000));
    writer.write("begin immediate;\nselect 'held';\n");
    QByteArray said;
    while (!said.contains("held")) {
        ASSERT_TRUE(writer.waitForReadyRead(30000)) << writer.readAllStandardError().toStdString();
        said += writer.readAllStandardOutput();
    }
    kvtest::TMessageBoxAnswerer boxes;
    boxes.Answer = [](const QString &) { return IDOK; };
    {
        kvtest::TCommentAnswer refused;
        kvtest::TDesignerAnswerer designer(refused, true, {});
        designer.Work = [&](TTaskDesignerDialog *d) { Recolour(d, QStringLiteral("clYellow")); };
        nav->EditAction->Execute();
        EXPECT_EQ(refused.LeftOpen, 1);
    }
    ASSERT_FALSE(boxes.Boxes.empty());
    EXPECT_TRUE(boxes.Boxes[0].text.startsWith(QStringLiteral("Задача не сохранена: База данных занята: её файл заблокирован "
                                                              "другим пользователем")))
        << boxes.Boxes[0].text.toStdString();
    writer.write("rollback;\n.quit\n");
    writer.closeWriteChannel();
    ASSERT_TRUE(writer.waitForFinished(30000));
    boxes.Boxes.clear();
    {
        kvtest::TCommentAnswer saved;
        kvtest::TDesignerAnswerer designer(saved, true, {});
        designer.Work = [&](TTaskDesignerDialog *d) { Recolour(d, QStringLiteral("clYellow")); };
        nav->EditAction->Execute();
        EXPECT_EQ(saved.LeftOpen, 0);
    }
    EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Boxes[0].text.toStdString();
    EXPECT_TRUE(LoadTaskScript(taskId, session).contains(ColorText(clYellow)));
    Free(designers);
    Free(f);
    FreeModules();
}
