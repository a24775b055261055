// Log-on history, the log-on dialog and the session table of the data module.
#include "MainWinTestEnv.h"

#include "app/SessionLists.h"
#include "foundation/LookupDataSets.h"
#include "foundation/Serializer.h"
#include "platform/db/DbSession.h"
#include "platform/ui/StdCtrls.h"

using namespace kv;
using kvtest::MainWinTest;

// Covers what is remembered about log-ons and sessions, first on plain list objects and then, with
// the MainWinTest fixture, on the data module and the log-on form. The history tests follow an
// entry from Add through Save to the stored file and back through Load. The module tests add a
// session to the table first and then log it on. The form is modal, so its answer is registered
// before the call that opens it, and message boxes are read afterwards from Boxes.
TEST(LogonHistory, DeduplicatesWithoutCaseMovesToFrontAndKeepsSize)
{
    THistoryItems h;
    h.Size = 30;
    h.Add(QStringLiteral("scott"), QStringLiteral("tiger"), true, false, QString(), QStringLiteral("db1"));
    h.Add(QStringLiteral("adams"), QString(), true, false, QString(), QStringLiteral("db1"));
    // The same user and database in another case replace the older entry instead of adding a
    // third. The newest spelling wins and moves to index 0, pushing adams to index 1.
    h.Add(QStringLiteral("SCOTT"), QStringLiteral("x"), true, false, QString(), QStringLiteral("DB1"));
    ASSERT_EQ(h.Count(), 2);
    EXPECT_EQ(h.Item(0)->Username, QStringLiteral("SCOTT"));
    EXPECT_EQ(h.Item(0)->Password, QString()); // never kept
    EXPECT_EQ(h.Item(1)->Username, QStringLiteral("adams"));

    THistoryItems big;
    big.Size = 30;
    // 31 additions against a Size of 30, newest first: index i holds u(30 - i), so index 29 is u1.
    for (int i = 0; i < 31; ++i)
        big.Add(QStringLiteral("u%1").arg(i), QString(), true, false, QString(), QStringLiteral("db"));
    ASSERT_EQ(big.Count(), 30);
    EXPECT_EQ(big.Item(0)->Username, QStringLiteral("u30"));
    EXPECT_EQ(big.Item(29)->Username, QStringLiteral("u1")); // u0, the oldest, is gone

    THistoryItems split;
    // A whole connect string given as the user name is split into its parts. The display text
    // keeps user, database and role but drops the password p.
    split.Add(QStringLiteral("u/p@postgresql://h/db as SYSDBA"), QString(), false, false, QString(), QString());
    ASSERT_EQ(split.Count(), 1);
    EXPECT_EQ(split.Item(0)->DisplayString(), QStringLiteral("u@postgresql://h/db as SYSDBA"));
    // An entry without a user name is not recorded, so the count stays at 1.
    split.Add(QString(), QStringLiteral("p"), false, false, QString(), QStringLiteral("db"));
    EXPECT_EQ(split.Count(), 1);
}

TEST_F(MainWinTest, HistoryStoredScrambledWithoutPasswordsAndReadBack)
{
    THistoryItems h;
    h.Size = 30;
    h.Add(QStringLiteral("demo"), QStringLiteral("secret"), true, false, QString(), QStringLiteral("a.sqlite"));
    h.Add(QStringLiteral("ivan"), QStringLiteral("secret"), true, false, QString(), QStringLiteral("b.sqlite"));
    ASSERT_TRUE(h.Save(QStringLiteral("Quillmar\\OracleLogon")));
    // Reads the raw settings file rather than going through Load, which would unscramble the
    // entries and hide a name stored in plain text.
    QFile reg(TMReg::DefaultFileName());
    ASSERT_TRUE(reg.open(QIODevice::ReadOnly));
    const QByteArray stored = reg.readAll();
    EXPECT_FALSE(stored.contains("secret"));
    EXPECT_FALSE(stored.contains("demo"));

    THistoryItems back;
    back.Size = 30;
    // The leading backslash is deliberate: this key and the one given to Save without it must
    // reach the same place.
    ASSERT_TRUE(back.Load(QStringLiteral("\\Quillmar\\OracleLogon")));
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Item(0)->DisplayString(), QStringLiteral("ivan@b.sqlite"));
    EXPECT_EQ(back.Item(1)->DisplayString(), QStringLiteral("demo@a.sqlite"));
    EXPECT_TRUE(back.Item(0)->Password.isEmpty());

    // a shorter list leaves no stale entries behind
    back.Delete(1);
    ASSERT_TRUE(back.Save(QStringLiteral("Quillmar\\OracleLogon")));
    // A fresh object, so that the count comes from storage and not from the list still in memory.
    THistoryItems again;
    again.Load(QStringLiteral("Quillmar\\OracleLogon"));
    EXPECT_EQ(again.Count(), 1);
}

TEST(LogonScrambling, RoundTrips)
{
    // The empty string must survive the round trip too, but has nothing to scramble, so the
    // inequality is asked only of the others. The Cyrillic text covers characters outside Latin-1.
    for (const QString &s : {QString(), QStringLiteral("a"), QStringLiteral("Пользователь/@db as SYSDBA")}) {
        EXPECT_EQ(LogonDecrypt(LogonEncrypt(s)), s);
        if (!s.isEmpty()) {
            EXPECT_NE(LogonEncrypt(s), s);
        }
    }
}

TEST(SessionHistory, SkipsEqualEntriesKeepsTwentyInOrderOfFirstUse)
{
    THistorySession h;
    h.Add(QStringLiteral("Подключение: U@db"), QStringLiteral("U"), QStringLiteral("U"), QStringLiteral("db"));
    h.Add(QStringLiteral("подключение: u@DB"), QStringLiteral("u"), QStringLiteral("u"), QStringLiteral("DB"));
    EXPECT_EQ(h.Items()->Count(), 1);
    // With the entry above this makes 21 additions. The oldest is dropped at the limit of 20, and
    // since new entries go to the end here, n0 is left at index 0.
    for (int i = 0; i < 20; ++i)
        h.Add(QStringLiteral("n%1").arg(i), QStringLiteral("u%1").arg(i), QString(), QStringLiteral("db"));
    ASSERT_EQ(h.Items()->Count(), 20);
    EXPECT_EQ(h.Items()->Item(0)->Name(), QStringLiteral("n0"));
    h.Add(QStringLiteral("n5"), QStringLiteral("u5"), QString(), QStringLiteral("db")); // used again: no move
    EXPECT_EQ(h.Items()->Item(5)->Name(), QStringLiteral("n5"));

    TActiveSession a;
    a.Add(QStringLiteral("x"), QStringLiteral("U"), QStringLiteral("S"), QStringLiteral("d&b<1>"));
    a.SetIndex(0);
    const QString text = SessionListText(&a, QStringLiteral("Index,Items"));
    EXPECT_FALSE(text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\t')));
    TActiveSession back;
    // The base name holds markup characters, so it comes back equal only if they are escaped on
    // writing and restored on reading.
    ObjectFromText(&back, text);
    EXPECT_EQ(back.Index(), 0);
    ASSERT_EQ(back.Items()->Count(), 1);
    EXPECT_EQ(back.Items()->Item(0)->Base(), QStringLiteral("d&b<1>"));
}

TEST_F(MainWinTest, SessionTableIndexesAndCurrentEntry)
{
    CreateModules();
    EXPECT_EQ(Odm->AddSession(QStringLiteral("A")), 0);
    EXPECT_EQ(Odm->AddSession(QStringLiteral("B")), 1);
    EXPECT_EQ(Odm->AddSession(QStringLiteral("C")), 2);
    Odm->RemoveSession(1);
    EXPECT_EQ(Odm->CurrentIndex(), 0); // the smallest, not a neighbour
    // The freed index 1 is not given out again: with 0 and 2 left, the next is 3. An index kept by
    // a caller therefore does not come to mean another session.
    EXPECT_EQ(Odm->AddSession(QStringLiteral("D")), 3);
    EXPECT_EQ(Odm->GetSchemaByIndex(3), QStringLiteral("D"));
    EXPECT_EQ(Odm->GetSchemaByIndex(1), QString());
    for (int i : {0, 2, 3})
        Odm->RemoveSession(i);
    // An index of 0 does not prove that a session exists, as an empty table reports it too. The
    // null session tells the two apart.
    EXPECT_EQ(Odm->CurrentIndex(), 0);
    EXPECT_EQ(Odm->GetSession(), nullptr);
    EXPECT_FALSE(Odm->CheckSession());
    ASSERT_FALSE(Boxes.empty());
    EXPECT_EQ(Boxes.back().text, QStringLiteral("Необходимо создать сессию"));
}

TEST_F(MainWinTest, LogonUpperCasesUserAndLookupsArePerTab)
{
    CreateModules();
    const QString file = SqliteFile(QStringLiteral("one.sqlite"));
    const int first = Odm->AddSession(QString());
    ASSERT_TRUE(Odm->Logon(file, QStringLiteral("demo"), QStringLiteral("pw")));
    EXPECT_EQ(Odm->GetSession()->LogonUsername(), QStringLiteral("DEMO"));
    EXPECT_EQ(Odm->GetSchema(), QStringLiteral("DEMO"));
    EXPECT_EQ(Odm->GetConnectionName(), QStringLiteral("DEMO@") + file);
    // A select without rows converts to 0; the next one shows that a real value does get through.
    EXPECT_EQ(Odm->SelectValue(QStringLiteral("select 1 from kv.list where 1 = 0")).toInt(), 0);
    EXPECT_EQ(Odm->SelectValue(QStringLiteral("select 7")).toInt(), 7);

    TConsDataSet *a = Odm->GetConsDataSet(12, QStringLiteral("NAME"), nullptr, 0);
    EXPECT_EQ(Odm->GetConsDataSet(12, QStringLiteral("NAME"), nullptr, 0), a);
    EXPECT_EQ(TLookupDataSetCache::Of(Odm->GetSession())->GetConsDataSet(12, QStringLiteral("NAME"), 0), a);
    EXPECT_EQ(a->Session(), Odm->GetSession()); // bound to the session it serves
    // QPointer clears itself when its object is destroyed, so the deletion can be checked without
    // touching the dangling pointer a.
    QPointer<QObject> guard(a);
    Odm->AddSession(QString());
    ASSERT_TRUE(Odm->Logon(file, QStringLiteral("demo"), QStringLiteral("pw")));
    // Compared while the first session's data set is still alive, since a freed address could be
    // reused. File and user are the same for both log-ons, so the lookups belong to the session
    // and not to its target.
    EXPECT_NE(Odm->GetConsDataSet(12, QStringLiteral("NAME"), nullptr, 0), a);
    Odm->RemoveSession(first);
    EXPECT_TRUE(guard.isNull()); // the removed session's lookups went with it

    // extra sessions take the current log-on values
    std::unique_ptr<TDbSession> extra(Odm->OpenSession(QString(), QString(), true, QString()));
    EXPECT_TRUE(extra->Connected());
    EXPECT_EQ(extra->LogonDatabase(), file);
}

TEST_F(MainWinTest, DialogGivesThreeRoundsAndShowsEachError)
{
    CreateModules();
    const QString file = SqliteFile(QStringLiteral("two.sqlite"));
    {
        // The first log-on to the new file sets the password that later ones are checked against.
        // The block ends this session before the dialog is tried.
        TDbSession creator;
        creator.SetLogonUsername(QStringLiteral("demo"));
        creator.SetLogonPassword(QStringLiteral("right"));
        creator.SetLogonDatabase(file);
        creator.LogOn();
    }
    TDbSession s;
    s.SetLogonUsername(QStringLiteral("demo"));
    s.SetLogonDatabase(file);
    int shown = 0;
    // A named std::function, because the handler registers itself again for the next form. It
    // captures by reference, so answer and shown must outlive the dialog call.
    std::function<void(QWidget *)> answer = [&](QWidget *w) {
        auto *form = qobject_cast<TLogOnForm *>(w);
        ASSERT_NE(form, nullptr);
        ++shown;
        if (shown == 1) {
            // an empty password is refused and the form stays
            form->PasswordEdit->SetText(QString());
            form->SetModalResult(mrOk);
            // Lets the form judge the empty password before the next one is typed. Without this,
            // the second mrOk would simply overwrite the first and the refusal would go untested.
            QApplication::processEvents();
        }
        form->PasswordEdit->SetText(QStringLiteral("wrong"));
        form->SetModalResult(mrOk);
        if (shown < 3)
            OnModal(answer);
    };
    OnModal(answer);
    TLogonOptions options = ldDatabase;
    // True here does not mean connected: three failed rounds also return true, and only cancelling
    // returns false. Callers have to ask Connected() as well.
    EXPECT_TRUE(LogonDialog(&s, 2, 20, options));
    EXPECT_FALSE(s.Connected());
    // The refused empty password uses up no round: three forms and three failures, but four boxes,
    // one for the missing password and three for errors.
    EXPECT_EQ(FailedLogonCount, 3);
    EXPECT_EQ(shown, 3);
    int passwordBoxes = 0, errorBoxes = 0;
    for (const auto &b : Boxes)
        (b.text == QStringLiteral("Необходимо ввести пароль") ? passwordBoxes : errorBoxes)++;
    EXPECT_EQ(passwordBoxes, 1);
    EXPECT_EQ(errorBoxes, 3);

    // ldAuto with complete values logs on without the form, once
    s.SetLogonPassword(QStringLiteral("right"));
    options = ldAuto | ldLogonHistory;
    EXPECT_TRUE(LogonDialog(&s, 2, 20, options));
    EXPECT_TRUE(s.Connected());
    // The options are passed by reference and come back without ldAuto, so a second call with the
    // same variable would not log on silently again.
    EXPECT_FALSE(options & ldAuto);
    ASSERT_EQ(LogonHistory()->Count(), 1);
    // The user name keeps its case here, unlike a log-on through the data module, which turns demo
    // into DEMO.
    EXPECT_EQ(LogonHistory()->Item(0)->DisplayString(), QStringLiteral("demo@") + file);

    // cancel: false at once
    s.LogOff();
    OnModal([](QWidget *w) { qobject_cast<TLogOnForm *>(w)->SetModalResult(mrCancel); });
    // Without ldAuto the form opens, which gives the handler above something to cancel.
    options = 0;
    EXPECT_FALSE(LogonDialog(&s, 2, 20, options));
}

TEST_F(MainWinTest, RelogonCancelledKeepsPasswordConfirmedReplacesSchema)
{
    CreateModules();
    const QString file = SqliteFile(QStringLiteral("three.sqlite"));
    Odm->AddSession(QString());
    ASSERT_TRUE(Odm->Logon(file, QStringLiteral("demo"), QStringLiteral("pw")));
    // The handler's result decides the form: false cancels it, true confirms what was filled in.
    AnswerLogon([](TLogOnForm *) { return false; });
    EXPECT_FALSE(Odm->Relogon());
    EXPECT_EQ(Odm->GetSession()->LogonPassword(), QStringLiteral("pw"));
    AnswerLogon([](TLogOnForm *form) {
        form->UserNameEdit->SetText(QStringLiteral("demo"));
        form->PasswordEdit->SetText(QStringLiteral("pw"));
        return true;
    });
    EXPECT_TRUE(Odm->Relogon());
    // The name typed in lower case goes through the same upper-casing as the first log-on.
    EXPECT_EQ(Odm->GetSchema(), QStringLiteral("DEMO"));
}

TEST_F(MainWinTest, TheDialogsHelpSaysWhatASqliteFileCannotProtect)
{
    CreateModules();
    TDbSession s;
    s.SetLogonUsername(QStringLiteral("demo"));
    s.SetLogonDatabase(SqliteFile(QStringLiteral("help.sqlite")));
    QString fieldHelp, buttonHelp;
    OnModal([&](QWidget *w) {
        auto *form = qobject_cast<TLogOnForm *>(w);
        // A failed ASSERT leaves only this lambda, not the test. The help strings would then stay
        // empty and the checks below would fail as well.
        ASSERT_NE(form, nullptr);
        // The texts are copied out while the form is open, so the checks after the dialog do not
        // depend on its lifetime.
        fieldHelp = form->AliasList->Hint();
        buttonHelp = form->FileBtn->Hint();
        form->SetModalResult(mrCancel);
    });
    TLogonOptions options = ldDatabase;
    EXPECT_FALSE(LogonDialog(&s, 2, 20, options));
    for (const QString &help : {fieldHelp, buttonHelp}) {
        EXPECT_TRUE(help.contains(ltSqliteBoundary)) << help.toStdString();
        EXPECT_TRUE(help.contains(QStringLiteral("только администратор")));
    }
}
