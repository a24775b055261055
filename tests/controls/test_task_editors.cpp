// The task editors on a real task data set over SQLite and PostgreSQL, the free edit's values, the
// history of entered values and the stored texts.
#include "controls/ControlClasses.h"
#include "controls/TaskEditors.h"

#include "ControlsTestEnv.h"
#include "foundation/Serializer.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTypes.h"
#include "platform/db/Fields.h"
#include "platform/ui/Forms.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "tests/foundation/test_db_env.h"
#include "tests/taskmodel/TestTaskHost.h"

#include <QTemporaryDir>

using namespace kv;

namespace {

// The settings of one test in a folder of its own.
struct TPrivateSettings {
    // The folder is removed when this member is destroyed, which happens after the destructor's
    // body has put the variable back.
    QTemporaryDir Dir;
    // Member initialisers run before the constructor's body, so this reads the value from before
    // the change.
    QByteArray Old = qgetenv("XDG_CONFIG_HOME");
    TPrivateSettings()
    {
        qputenv("XDG_CONFIG_HOME", Dir.path().toUtf8());
        DefaultSaveType(stRegistry);
    }
    ~TPrivateSettings() { qputenv("XDG_CONFIG_HOME", Old); }
};

// Answers message boxes in place of a user and records what was asked, so that a test can choose
// the answer beforehand through BoxAnswer.
struct TBoxHost : kvtest::TTestTaskHost {
    int BoxAnswer = mrYes;
    QStringList Texts;
    int MessageBox(const QString &t, const QString &c, TBoxIcon icon, TBoxButtons buttons, int def) override
    {
        Texts << t;
        Boxes.append({t, c, icon, buttons, def});
        // The chosen answer counts only if the box offers it. With BoxAnswer at mrCancel, a box
        // that has just Yes and No gets its default button instead.
        return BoxResults(buttons).contains(BoxAnswer) ? BoxAnswer : def;
    }
};

// The fixture for editors bound to data: a table with one record, a dictionary with two entries,
// and a task data set over them with a field description per column. The data set is left closed,
// because some tests change descriptions or wire editors before they open it.
class TaskEditorsDbTest : public kvtest::DbTest {
protected:
    void SetUp() override
    {
        kvtest::DbTest::SetUp();
        // A skip or a fatal failure in the base SetUp ends just that function, so it has to be
        // asked for here before the session is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterControlClasses();
        m_host.SessionUsed = Admin.get();
        kvtest::Exec(*Admin, QStringLiteral("drop table if exists ed_t"));
        kvtest::Exec(*Admin, QStringLiteral("create table ed_t (id integer primary key, name varchar(50), "
                                            "note varchar(200), amount float, flag varchar(1), grp integer)"));
        kvtest::Exec(*Admin, QStringLiteral("insert into ed_t values (1, 'first', 'a note', 1.5, '1', 3)"));
        // Clears the dictionary's rows first, so that the inserts below and the entry counts in
        // the lookup tests start from the same state each time.
        kvtest::Exec(*Admin, QStringLiteral("delete from kv.dics where dic = 12"));
        kvtest::Exec(*Admin, QStringLiteral("insert into kv.dics (id, dic, name, old) values (3, 12, 'three', 0)"));
        // The entry marked old is the one that tells the lookup's two lists apart: the closed list
        // has both entries, the dropped one leaves "five" out.
        kvtest::Exec(*Admin, QStringLiteral("insert into kv.dics (id, dic, name, old) values (5, 12, 'five', 1)"));
        // Committed, so that the Rollback in TearDown cannot take the table and its rows away
        // again.
        Admin->Commit();
        m_form = Create<TForm>(nullptr);
        m_form->SetName(QStringLiteral("CardForm"));
        m_ds = new TTaskDataSet(&m_task);
        m_ds->SetSaveType(stNone);
        m_ds->SetSession(Admin.get());
        m_ds->SetSQLText(QStringLiteral("select id, name, note, amount, flag, grp from ed_t order by id"));
        m_ds->SetUpdatingTable(QStringLiteral("ed_t"));
        // The five plain columns have no list behind them (ltNone). GRP follows separately because
        // it needs a lookup.
        for (auto [name, type] : {std::pair{"ID", cftInteger}, std::pair{"NAME", cftString},
                                  std::pair{"NOTE", cftString}, std::pair{"AMOUNT", cftFloat},
                                  std::pair{"FLAG", cftString}})
            m_ds->BaseFields()->AddField(QLatin1String(name), type, ltNone)->SetDisplayLabel(QLatin1String(name));
        TTaskField *g = m_ds->BaseFields()->AddField(QStringLiteral("GRP"), cftInteger, ltDic);
        g->SetDisplayLabel(QStringLiteral("Group"));
        // The same number as the dic column of the rows inserted above; it ties the field to the
        // entries "three" and "five".
        g->LookupGroup()->SetLookupNum(12);
        // Lets the lookup take typed values that are not in the list yet, which the lookup test
        // sees as the style csDropDown.
        g->LookupGroup()->Editing()->SetInserting(true);
        m_source = new TDataSource(m_form);
        m_source->SetDataSet(m_ds);
    }
    void TearDown() override
    {
        // The form goes first, as it holds the editors and the data source that point to the data
        // set. After an early return from SetUp both pointers are still null: the form is tested
        // for it, and deleting a null data set does nothing.
        if (m_form)
            Free(m_form);
        delete m_ds;
        if (Admin && Admin->Connected())
            Admin->Rollback();
        kvtest::DbTest::TearDown();
    }
    // Makes an editor with its field set but no data source. The tests call AssignDataSource
    // themselves, since several of them first change settings that the assignment is expected to
    // keep or replace.
    template <class T> T *Make(int type, const QString &field, int oid)
    {
        auto *e = dynamic_cast<T *>(CreateTaskObject(type, m_form));
        EXPECT_NE(e, nullptr);
        // The name comes from the ID, so an editor made again with the same ID also has the same
        // name, as the history test does with 29.
        e->SetName(QStringLiteral("Editor_%1").arg(oid));
        e->SetParent(m_form);
        e->SetOID(oid);
        e->SetDataField(field);
        return e;
    }

    // Declared before the task, which gets its address; members are destroyed in reverse order, so
    // the host outlives the task.
    TBoxHost m_host;
    TTask m_task{nullptr, &m_host};
    TForm *m_form = nullptr;
    TTaskDataSet *m_ds = nullptr;
    TDataSource *m_source = nullptr;
};

} // namespace

TEST_P(TaskEditorsDbTest, EditorsShowTheRecordAndPostWhatTheUserChanged)
{
    // Fixes the decimal separator for this test, whatever the machine's locale says: "2,25" below
    // has to arrive in the database as 2.25.
    TDecimalSeparatorScope comma(QLatin1Char(','));
    m_ds->Open();
    auto *edit = Make<TTaskDBEdit>(obtDBEdit, QStringLiteral("NAME"), 29);
    auto *memo = Make<TTaskDBMemo>(obtDBMemo, QStringLiteral("NOTE"), 30);
    auto *number = Make<TTaskDBNumber>(obtDBNumber, QStringLiteral("AMOUNT"), 32);
    auto *check = Make<TTaskDBCheckBox>(obtDBCheckBox, QStringLiteral("FLAG"), 33);
    edit->AssignDataSource(m_source);
    memo->AssignDataSource(m_source);
    number->AssignDataSource(m_source);
    check->AssignDataSource(m_source);

    EXPECT_EQ(edit->Text(), QStringLiteral("first"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("a note"));
    EXPECT_EQ(number->Value().toDouble(), 1.5);
    EXPECT_TRUE(check->Checked());
    EXPECT_EQ(m_ds->State(), dsBrowse);

    // What the user types puts the record into edit; the post writes every editor's value.
    edit->SetText(QStringLiteral("Второй"));
    EXPECT_EQ(m_ds->State(), dsEdit);
    memo->setPlainText(QStringLiteral("line 1\nline 2"));
    number->SetText(QStringLiteral("2,25"));
    check->SetChecked(false);
    // One post gathers the pending values of all four editors, so the two counts below look for a
    // single record that holds every change.
    m_ds->Post();
    EXPECT_EQ(Count("select count(*) from ed_t where id = 1 and name = 'Второй' and amount = 2.25 and flag = '0'"), 1);
    // The percent sign between the two lines matches whichever line break was stored.
    EXPECT_EQ(Count("select count(*) from ed_t where note like 'line 1%line 2'"), 1);

    // The point works as well as the comma; the check box writes "1" when checked.
    number->SetText(QStringLiteral("3.5"));
    check->SetChecked(true);
    m_ds->Post();
    EXPECT_EQ(Count("select count(*) from ed_t where amount = 3.5 and flag = '1'"), 1);

    // A text that is no number is refused and the record keeps its value.
    number->SetText(QStringLiteral("abc"));
    // The text is converted at the post, not while it is typed, so SetText accepts "abc" and the
    // error comes from here.
    EXPECT_THROW(m_ds->Post(), EConvertError);
    // The failed post leaves the change pending. Cancel drops it, and the editor goes back to the
    // record's 3.5.
    m_ds->Cancel();
    EXPECT_EQ(number->Value().toDouble(), 3.5);

    // Emptied: Null.
    number->SetText(QString());
    m_ds->Post();
    EXPECT_EQ(Count("select count(*) from ed_t where amount is null"), 1);
}

// A number field's display format holds in the editors as in the grids; the user types in the plain number.
TEST_P(TaskEditorsDbTest, EditorsShowTheDisplayFormatUntilTheUserEntersThem)
{
    TDecimalSeparatorScope comma(QLatin1Char(','));
    // The format belongs to the field's description and is set before the data set opens.
    m_ds->BaseFields()->FindByName(QStringLiteral("AMOUNT"))->SetDisplayFormat(QStringLiteral("0.00"));
    m_ds->Open();
    auto *edit = Make<TTaskDBEdit>(obtDBEdit, QStringLiteral("AMOUNT"), 29);
    auto *number = Make<TTaskDBNumber>(obtDBNumber, QStringLiteral("AMOUNT"), 32);
    number->SetTop(40);
    edit->AssignDataSource(m_source);
    number->AssignDataSource(m_source);
    // Keyboard focus needs a shown and active window; without it the editors would never count as
    // entered.
    m_form->Show();
    m_form->activateWindow();
    EXPECT_EQ(edit->Text(), QStringLiteral("1,50"));
    EXPECT_EQ(number->Text(), QStringLiteral("1,50"));
    // entered: the value as it is typed; left: in its format again, with what the user typed
    number->setFocus();
    // Lets the pending focus events reach the editors before their texts are read.
    QCoreApplication::processEvents();
    // The checks below mean nothing without the focus, so the test stops here if the editor did
    // not get it.
    ASSERT_TRUE(number->hasFocus());
    EXPECT_EQ(number->Text(), QStringLiteral("1,5"));
    number->SetText(QStringLiteral("2,256"));
    // Moving the focus swaps the two views of one value: the number editor is left and shows 2,256
    // in the format as 2,26, while the other one is entered and shows the plain 2,256.
    edit->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(number->Text(), QStringLiteral("2,26"));
    EXPECT_EQ(edit->Text(), QStringLiteral("2,256"));
    m_ds->Post();
    // The rounding is for display: the record gets 2.256 and not 2.26.
    EXPECT_EQ(Count("select count(*) from ed_t where amount = 2.256"), 1);
    // another record shows in the format where the user is not
    m_ds->Refresh();
    EXPECT_EQ(number->Text(), QStringLiteral("2,26"));
}

TEST_P(TaskEditorsDbTest, ReadOnlyFieldsShowTheReadOnlyColour)
{
    m_ds->Open();
    auto *edit = Make<TTaskDBEdit>(obtDBEdit, QStringLiteral("NAME"), 29);
    // Read before the colour is changed, because the assignment below is expected to bring back
    // this colour and not the stored yellow.
    const TColor normal = edit->NormalColor();
    edit->SetColor(clYellow); // a stored colour differs from the one it was made with
    edit->AssignDataSource(m_source);
    EXPECT_EQ(edit->Color(), normal);
    m_ds->FieldByName(QStringLiteral("NAME"))->SetReadOnly(true);
    // The field turned read-only while the data set was open; the editor's colour is checked once
    // the refresh has shown the record again.
    m_ds->Refresh();
    EXPECT_EQ(edit->Color(), DefaultColorReadOnly);
    // Typing into a read-only field changes nothing.
    edit->SetText(QStringLiteral("x"));
    EXPECT_EQ(m_ds->State(), dsBrowse);
    // The refused text does not stay in the editor either: it shows the record's value again.
    EXPECT_EQ(edit->Text(), QStringLiteral("first"));
}

TEST_P(TaskEditorsDbTest, FieldDescriptionGivesLetterCaseAndHint)
{
    TTaskField *d = m_ds->BaseFields()->FindByName(QStringLiteral("NAME"));
    d->SetCharCase(cctUpperFirst);
    d->SetCaptionHint(QStringLiteral("Имя клиента"));
    m_ds->BaseFields()->FindByName(QStringLiteral("NOTE"))->SetCharCase(cctUpperCase);
    m_ds->Open();
    auto *edit = Make<TTaskDBEdit>(obtDBEdit, QStringLiteral("NAME"), 29);
    // Set before the assignment and unlike what a new case would be, so the check below can tell
    // "left alone" from "set to normal".
    edit->SetCharCase(ecLowerCase);
    edit->AssignDataSource(m_source);
    EXPECT_TRUE(edit->CharUpperFirst());
    EXPECT_EQ(edit->CharCase(), ecLowerCase); // first-letter-upper leaves the case as it was
    EXPECT_EQ(edit->Hint(), QStringLiteral("Имя клиента"));
    auto *memo = Make<TTaskDBMemo>(obtDBMemo, QStringLiteral("NOTE"), 30);
    memo->AssignDataSource(m_source);
    // Upper case for the whole text changes the case setting itself, whereas the first-letter rule
    // above sets a flag of its own beside it.
    EXPECT_EQ(memo->CharCase(), ecUpperCase);
    EXPECT_FALSE(memo->CharUpperFirst());
    // Without a description the stored settings stay.
    auto *number = Make<TTaskDBNumber>(obtDBNumber, QStringLiteral("NO_SUCH"), 32);
    number->SetHint(QStringLiteral("stored"));
    number->AssignDataSource(m_source);
    EXPECT_EQ(number->Hint(), QStringLiteral("stored"));
}

TEST_P(TaskEditorsDbTest, HistoryIsKeptPerFieldOnlyWithAnObjectID)
{
    // Points the settings to an empty folder, so that a history found later can come only from
    // this test.
    TPrivateSettings settings;
    m_ds->Open();
    {
        auto *kept = Make<TTaskDBEdit>(obtDBEdit, QStringLiteral("NAME"), 29);
        kept->MRUList()->SetActive(true);
        kept->AssignDataSource(m_source);
        // The counterpart with ID 0. It has its own field and gets a text in the same post, so the
        // difference in ID is what the last check is about.
        auto *nameless = Make<TTaskDBEdit>(obtDBEdit, QStringLiteral("NOTE"), 0);
        nameless->MRUList()->SetActive(true);
        nameless->AssignDataSource(m_source);
        EXPECT_FALSE(kept->SaveKey().isEmpty());
        kept->SetText(QStringLiteral("alpha"));
        nameless->SetText(QStringLiteral("beta"));
        m_ds->Post();
        // The entered text joins the history by the time the post is done.
        EXPECT_EQ(HistoryText(kept->MRUList()), QStringLiteral("alpha"));
        // Freed before the second pair is made, so the new editors can know the old texts only
        // from what was saved.
        Free(kept);
        Free(nameless);
    }
    auto *again = Make<TTaskDBEdit>(obtDBEdit, QStringLiteral("NAME"), 29);
    again->MRUList()->SetActive(true);
    again->AssignDataSource(m_source);
    EXPECT_EQ(HistoryText(again->MRUList()), QStringLiteral("alpha"));
    auto *other = Make<TTaskDBEdit>(obtDBEdit, QStringLiteral("NOTE"), 0);
    other->MRUList()->SetActive(true);
    other->AssignDataSource(m_source);
    // Nothing was kept for the editor without an ID, so its successor starts with an empty list.
    EXPECT_EQ(other->MRUList()->Items.size(), 0);
}

TEST_P(TaskEditorsDbTest, LookupNarrowsWhileDroppedAndTakesNewValuesAfterYes)
{
    m_ds->Open();
    auto *lookup = Make<TTaskDBLookup>(obtDBLookup, QStringLiteral("GRP"), 34);
    lookup->AssignDataSource(m_source);
    m_form->Show();
    EXPECT_EQ(lookup->Style(), csDropDown); // a dictionary that allows inserting
    EXPECT_EQ(lookup->count(), 2);
    EXPECT_EQ(lookup->Text(), QStringLiteral("three"));

    // Dropped down: only the current entries; closed: the full list and the same text.
    lookup->showPopup();
    // Entry "five" is marked old, which leaves just "three" in the open list.
    EXPECT_EQ(lookup->count(), 1);
    lookup->hidePopup();
    EXPECT_EQ(lookup->count(), 2);
    EXPECT_EQ(lookup->Text(), QStringLiteral("three"));

    // Choosing a row posts its key.
    lookup->ChooseRow(lookup->findText(QStringLiteral("five")));
    m_ds->Post();
    EXPECT_EQ(Count("select count(*) from ed_t where grp = 5"), 1);

    // A typed value not in the list: No keeps the record, Yes adds it to the dictionary and selects it.
    m_host.BoxAnswer = mrNo;
    lookup->AcceptText(QStringLiteral("seven"));
    EXPECT_EQ(m_ds->State(), dsBrowse);
    EXPECT_EQ(Count("select count(*) from kv.dics where dic = 12 and name = 'seven'"), 0);
    m_host.BoxAnswer = mrCancel;
    // Cancel differs from No in that it breaks off the caller's work too, through EAbort.
    EXPECT_THROW(lookup->AcceptText(QStringLiteral("seven")), EAbort);
    m_host.BoxAnswer = mrYes;
    lookup->AcceptText(QStringLiteral("seven"));
    EXPECT_EQ(lookup->Text(), QStringLiteral("seven"));
    m_ds->Post();
    // The new entry's key is not known here, so the join proves that the record holds the key of
    // the row named "seven".
    EXPECT_EQ(Count("select count(*) from ed_t e join kv.dics d on d.id = e.grp where d.dic = 12 and d.name = 'seven'"),
              1);
}

TEST_P(TaskEditorsDbTest, LookupOnAFieldWithoutListStaysEmptyAndOnNoFieldIsNotBound)
{
    m_ds->Open();
    // NAME is described without a list: the editor is bound all the same, but it has no rows and
    // takes no typed text.
    auto *plain = Make<TTaskDBLookup>(obtDBLookup, QStringLiteral("NAME"), 34);
    plain->AssignDataSource(m_source);
    EXPECT_EQ(plain->DataSource(), m_source);
    EXPECT_EQ(plain->count(), 0);
    EXPECT_EQ(plain->Style(), csDropDownList);
    auto *none = Make<TTaskDBLookup>(obtDBLookup, QStringLiteral("NO_SUCH"), 35);
    none->AssignDataSource(m_source);
    // For a field the data set does not know, the assignment leaves the editor without a data
    // source instead of failing.
    EXPECT_EQ(none->DataSource(), nullptr);
}

// The runner wires editors before the task opens its data sets: the lookup takes its list when the data
// set opens and makes its lookup fields.
TEST_P(TaskEditorsDbTest, LookupWiredBeforeTheOpenTakesItsListAtTheOpen)
{
    auto *lookup = Make<TTaskDBLookup>(obtDBLookup, QStringLiteral("GRP"), 34);
    lookup->AssignDataSource(m_source);
    // The editor is already bound while the data set is closed; just the list has to wait.
    EXPECT_EQ(lookup->DataSource(), m_source);
    EXPECT_EQ(lookup->count(), 0);
    m_ds->Open();
    m_form->Show();
    EXPECT_EQ(lookup->count(), 2);
    EXPECT_EQ(lookup->Text(), QStringLiteral("three"));
    lookup->ChooseRow(lookup->findText(QStringLiteral("five")));
    m_ds->Post();
    EXPECT_EQ(Count("select count(*) from ed_t where grp = 5"), 1);
}

// This editor is not bound to a field. It hands its value to a query as a variable, and the
// variable's type has to follow from the editor's input type.
TEST_P(TaskEditorsDbTest, FreeEditDeclaresItsTypedValue)
{
    auto *e = dynamic_cast<TTaskEdit *>(CreateTaskObject(obtEdit, m_form));
    ASSERT_NE(e, nullptr);
    e->SetParent(m_form);
    struct Case {
        TBaseEdit::TInputType type;
        QString text;
        int oracleType;
        QString sql;
    };
    // Each statement finds the fixture's one record if the value arrives properly: 1.5 is below
    // 2.5, the id is 1 and the name is "first". So the expected count is 1 in all three cases.
    for (const Case &c : {Case{TBaseEdit::intFloat, "2.5", otFloat, "select count(*) from ed_t where amount < :V"},
                          Case{TBaseEdit::intInt, "1", otInteger, "select count(*) from ed_t where id = :V"},
                          Case{TBaseEdit::intString, "first", otString, "select count(*) from ed_t where name = :V"}}) {
        e->SetType(c.type);
        e->SetText(c.text);
        TDbQuery q(Admin.get(), c.sql);
        ASSERT_TRUE(e->DeclareVariable(&q, QStringLiteral("V")));
        // Checks the declared type separately, since an engine might convert a wrongly typed value
        // and still find the record.
        EXPECT_EQ(q.VariableType(q.VariableIndex(QStringLiteral("V"))), c.oracleType);
        q.Execute();
        EXPECT_EQ(q.FieldAsInteger(0), 1) << c.sql.toStdString();
    }
}

// The date editor over date and timestamp columns: what it shows and gives for each stored value, the
// user's date and the emptied editor posted back, read by SQL of the engine.
TEST_P(TaskEditorsDbTest, DateEditorShowsConvertsAndPostsDates)
{
    kvtest::Exec(*Admin, QStringLiteral("drop table if exists ed_d"));
    kvtest::Exec(*Admin, QStringLiteral("create table ed_d (id integer primary key, born date, seen timestamp)"));
    kvtest::Exec(*Admin, QStringLiteral("insert into ed_d values (1, '2024-01-31', '2024-01-31 10:20:30')"));
    kvtest::Exec(*Admin, QStringLiteral("insert into ed_d values (2, null, null)"));
    Admin->Commit();
    // A data set of this test's own, because the fixture's one reads another table. The data
    // source is declared after it and so is destroyed before it.
    TTaskDataSet ds(&m_task);
    ds.SetSaveType(stNone);
    ds.SetSession(Admin.get());
    ds.SetSQLText(QStringLiteral("select id, born, seen from ed_d order by id"));
    ds.SetUpdatingTable(QStringLiteral("ed_d"));
    ds.BaseFields()->AddField(QStringLiteral("ID"), cftInteger, ltNone);
    ds.BaseFields()->AddField(QStringLiteral("BORN"), cftDate, ltNone)->SetDisplayLabel(QStringLiteral("Родился"));
    ds.BaseFields()->AddField(QStringLiteral("SEEN"), cftDate, ltNone);
    ds.Open();
    TDataSource source(m_form);
    source.SetDataSet(&ds);
    auto *born = Make<TTaskDBDateTime>(obtDBDateTime, QStringLiteral("BORN"), 31);
    auto *seen = Make<TTaskDBDateTime>(obtDBDateTime, QStringLiteral("SEEN"), 35);
    // Both columns are described as cftDate, so it is this format that makes the editor keep the
    // time of day.
    seen->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss")); // a date-and-time editor
    born->AssignDataSource(&source);
    seen->AssignDataSource(&source);
    EXPECT_TRUE(born->ShowHint());

    // what each record shows and gives
    struct Shown {
        int id;
        const char *bornText, *seenText;
        QVariant bornValue, seenValue;
    };
    // Record 1 gives midnight in the date editor and 10:20:30 in the other one. Record 2 holds
    // nulls: both editors show a single blank, and the invalid variant stands for Null.
    for (const Shown &c : {Shown{1, "31.01.2024", "31.01.2024 10:20:30", QDateTime(QDate(2024, 1, 31), QTime(0, 0)),
                                 QDateTime(QDate(2024, 1, 31), QTime(10, 20, 30))},
                           Shown{2, " ", " ", QVariant(), QVariant()}}) {
        ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), c.id));
        EXPECT_EQ(born->text(), QString::fromUtf8(c.bornText)) << c.id;
        EXPECT_EQ(seen->text(), QString::fromUtf8(c.seenText)) << c.id;
        EXPECT_EQ(IsNullOrUnassigned(born->Value()), !c.bornValue.isValid()) << c.id;
        if (c.bornValue.isValid()) {
            EXPECT_EQ(born->Value().toDateTime(), c.bornValue.toDateTime()) << c.id;
            EXPECT_EQ(seen->Value().toDateTime(), c.seenValue.toDateTime()) << c.id;
        }
        EXPECT_EQ(ds.State(), dsBrowse) << "showing a record changes nothing";
    }

    // the user's dates are posted; an emptied editor posts Null; the other record keeps its values
    struct Posted {
        int id;
        QDateTime bornSet, seenSet; // invalid: the editor emptied
        const char *check;
    };
    // SQLite has no date type, so there the stored text itself is compared; PostgreSQL gets typed
    // literals.
    const QString day = IsPg() ? QStringLiteral("born = date '2024-02-29'") : QStringLiteral("born = '2024-02-29'");
    const QString moment = IsPg() ? QStringLiteral("seen = timestamp '2024-02-29 23:59:58'")
                                  : QStringLiteral("seen = '2024-02-29 23:59:58'");
    // Record 2 goes from empty to dates and record 1 from dates to empty, so each step is a real
    // change for the editors. An empty check text means that the condition is built from day and
    // moment. A leap day two seconds before midnight would expose a shifted or cut time.
    for (const Posted &c : {Posted{2, QDateTime(QDate(2024, 2, 29), QTime(0, 0)),
                                   QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)), ""},
                            Posted{1, QDateTime(), QDateTime(), "born is null and seen is null"}}) {
        ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), c.id));
        // as the user does: the calendar's date, or the text cleared down to the empty value
        born->setDateTime(c.bornSet.isValid() ? c.bornSet : born->minimumDateTime());
        seen->setDateTime(c.seenSet.isValid() ? c.seenSet : seen->minimumDateTime());
        EXPECT_EQ(ds.State(), dsEdit) << c.id;
        ds.Post();
        const QString where = *c.check ? QString::fromLatin1(c.check) : day + QStringLiteral(" and ") + moment;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from ed_d where id = %1 and ").arg(c.id) + where), 1)
            << c.id << " " << where.toStdString();
    }
    // re-read from the database, the editors show what was posted
    ds.Close();
    ds.Open();
    ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), 2));
    EXPECT_EQ(born->text(), QStringLiteral("29.02.2024"));
    EXPECT_EQ(seen->text(), QStringLiteral("29.02.2024 23:59:58"));
    ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), 1));
    EXPECT_TRUE(IsNullOrUnassigned(born->Value()));
    EXPECT_TRUE(IsNullOrUnassigned(seen->Value()));
}

// Runs the parameterised tests above once per engine; without such an instantiation they would not
// run at all.
KV_DB_TEST_ENGINES(TaskEditorsDbTest);

namespace {

// The fixture for what needs no database: an empty form in the sandbox, on which each test makes
// its editors through the factory.
class TaskEditorsTest : public test::ControlsSandbox {
protected:
    void SetUp() override
    {
        test::ControlsSandbox::SetUp();
        RegisterControlClasses();
        m_form = Create<TForm>(nullptr);
        m_form->SetName(QStringLiteral("EditForm"));
    }
    void TearDown() override
    {
        // The editors made on the form go with it, while the sandbox is still there.
        Free(m_form);
        test::ControlsSandbox::TearDown();
    }
    TForm *m_form = nullptr;
};

} // namespace

TEST_F(TaskEditorsTest, FreeEditValuesByType)
{
    // With the comma as separator the table can show that both "1,5" and "1.5" are read as 1.5.
    TDecimalSeparatorScope comma(QLatin1Char(','));
    auto *e = static_cast<TTaskEdit *>(CreateTaskObject(obtEdit, m_form));
    struct Case {
        TBaseEdit::TInputType type;
        QString text;
        QVariant value; // invalid: Null
        QString textAfter;
    };
    // A number keeps its text as typed, with point or comma. A text that is no number gives Null
    // and is wiped, so "abc" leaves an empty editor. Whole numbers come back as qlonglong, signed
    // or not, and plain text keeps its outer blanks.
    const Case cases[] = {
        {TBaseEdit::intFloat, "1.5", 1.5, "1.5"},
        {TBaseEdit::intFloat, "1,5", 1.5, "1,5"},
        {TBaseEdit::intDouble, "-0,25", -0.25, "-0,25"},
        {TBaseEdit::intFloat, "abc", QVariant(), ""},
        {TBaseEdit::intInt, "42", qlonglong(42), "42"},
        {TBaseEdit::intUnsigned, "7", qlonglong(7), "7"},
        {TBaseEdit::intString, "Текст", QStringLiteral("Текст"), "Текст"},
        {TBaseEdit::intText, " a ", QStringLiteral(" a "), " a "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        e->SetType(c.type);
        e->SetText(c.text);
        // The value is taken before the text is compared, because textAfter is what the editor
        // holds once it has been asked for its value.
        const QVariant v = e->GetValue();
        if (c.value.isValid())
            EXPECT_EQ(v, c.value);
        else
            EXPECT_TRUE(VarIsNull(v));
        EXPECT_EQ(e->Text(), c.textAfter);
    }
    // An empty text is Null for every type.
    for (auto t : {TBaseEdit::intUnsigned, TBaseEdit::intInt, TBaseEdit::intFloat, TBaseEdit::intDouble,
                   TBaseEdit::intString, TBaseEdit::intText}) {
        e->SetType(t);
        e->SetText(QString());
        EXPECT_TRUE(VarIsNull(e->GetValue()));
    }
    // The loop above ended with intText, so that is the type in force for these last checks: Null
    // empties the text, and the number 12 is shown as "12".
    e->SetValue(Null());
    EXPECT_EQ(e->Text(), QString());
    e->SetValue(12);
    EXPECT_EQ(e->Text(), QStringLiteral("12"));
}

// The values the date editor takes: Null, nothing, 0 and the lowest date are empty; a date-only editor
// gives midnight of the day, a date-and-time editor the moment.
TEST_F(TaskEditorsTest, DateEditorValues)
{
    auto *e = dynamic_cast<TTaskDBDateTime *>(CreateTaskObject(obtDBDateTime, m_form));
    ASSERT_NE(e, nullptr);
    e->SetParent(m_form);
    // A moment with a time of day, so that a date-only editor has something to cut off: it must
    // give midnight of 29 February.
    const QDateTime noon(QDate(2024, 2, 29), QTime(12, 30, 15));
    struct Case {
        QVariant value;
        bool withTime;
        QVariant want; // invalid: empty (Null)
        const char *text;
    };
    // Emptiness has several spellings here, among them 0, an invalid date and a text that is no
    // date, and each gives a Null value and a single blank as text. An early but real date such as
    // 01.01.1900 is not taken for empty.
    const Case cases[] = {
        {Null(), false, {}, " "},
        {QVariant(), false, {}, " "},
        {0, false, {}, " "},
        {QDate(1752, 9, 14), false, {}, " "},
        {QDate(), false, {}, " "},
        {QStringLiteral("не дата"), false, {}, " "},
        {QDate(2024, 2, 29), false, QDateTime(QDate(2024, 2, 29), QTime(0, 0)), "29.02.2024"},
        {noon, false, QDateTime(QDate(2024, 2, 29), QTime(0, 0)), "29.02.2024"},
        {noon, true, noon, "29.02.2024 12:30:15"},
        {QStringLiteral("2024-02-29T12:30:15"), true, noon, "29.02.2024 12:30:15"},
        {QDate(1900, 1, 1), false, QDateTime(QDate(1900, 1, 1), QTime(0, 0)), "01.01.1900"},
    };
    for (const Case &c : cases) {
        // Set before the value, since the format decides whether the time is kept: the same moment
        // gives midnight with the first format and 12:30:15 with the second.
        e->setDisplayFormat(c.withTime ? QStringLiteral("dd.MM.yyyy HH:mm:ss") : QStringLiteral("dd.MM.yyyy"));
        e->SetValue(noon); // from a value, so that each case is a change
        e->SetValue(c.value);
        const QVariant v = e->Value();
        EXPECT_EQ(IsNullOrUnassigned(v), !c.want.isValid()) << c.value.toString().toStdString();
        if (c.want.isValid()) {
            EXPECT_EQ(v.toDateTime(), c.want.toDateTime()) << c.value.toString().toStdString();
        }
        EXPECT_EQ(e->text(), QString::fromUtf8(c.text)) << c.value.toString().toStdString();
    }
}

TEST_F(TaskEditorsTest, FreeEditLetterCase)
{
    auto *e = static_cast<TTaskEdit *>(CreateTaskObject(obtEdit, m_form));
    // One editor goes through all the settings in turn, so each check also depends on what the
    // step before has left.
    e->SetTaskCharCase(cctUpperCase);
    EXPECT_EQ(e->CharCase(), ecUpperCase);
    e->SetTaskCharCase(cctUpperFirst);
    EXPECT_EQ(e->CharCase(), ecUpperCase); // left as it was
    EXPECT_TRUE(e->CharUpperFirst());
    // Normal clears both the case and the first-letter flag. The text check below therefore sees
    // the first-letter rule alone: "иванов" becomes "Иванов" and the other letters stay small.
    e->SetTaskCharCase(cctNormal);
    EXPECT_EQ(e->CharCase(), ecNormal);
    EXPECT_FALSE(e->CharUpperFirst());
    e->SetTaskCharCase(cctUpperFirst);
    e->SetText(QStringLiteral("иванов"));
    EXPECT_EQ(e->Text(), QStringLiteral("Иванов"));
}

TEST_F(TaskEditorsTest, FreeEditHistoryNeedsAnObjectID)
{
    // The same steps with an ID and without one; the expected history in the second half is the
    // only difference.
    for (int oid : {49, 0}) {
        SCOPED_TRACE(oid);
        {
            auto *e = static_cast<TTaskEdit *>(CreateTaskObject(obtEdit, m_form));
            e->SetName(QStringLiteral("Edit_A"));
            e->SetOID(oid);
            e->MRUList()->SetActive(true);
            // Name, ID and the active list are set before the load, which then has all it needs to
            // find the history.
            e->Load();
            e->SetText(QStringLiteral("query one"));
            // Enter is what puts a free edit's text into its history. The key is a variable
            // because KeyPress takes it by reference and may change it.
            QChar enter(13);
            e->KeyPress(enter);
            // Frees the first editor before its namesake is made, so the second one can have the
            // text only from storage.
            Free(e);
        }
        auto *e = static_cast<TTaskEdit *>(CreateTaskObject(obtEdit, m_form));
        e->SetName(QStringLiteral("Edit_A"));
        e->SetOID(oid);
        e->MRUList()->SetActive(true);
        e->Load();
        // Just the history comes back; the text that was in the editor does not.
        EXPECT_EQ(e->Text(), QString());
        // Two words come back in quotes, unlike the single word "alpha" in the test on data
        // fields.
        EXPECT_EQ(HistoryText(e->MRUList()), oid ? QStringLiteral("\"query one\"") : QString());
        // Emptied and set to ID 0 before it is freed, so that this editor leaves no history behind
        // for the next pass.
        e->MRUList()->Items.clear();
        e->SetOID(0);
        Free(e);
    }
}

TEST_F(TaskEditorsTest, CheckBoxEnterMovesOn)
{
    auto *c = static_cast<TTaskDBCheckBox *>(CreateTaskObject(obtDBCheckBox, m_form));
    c->SetParent(m_form);
    // The defaults match what the database test finds in the FLAG column after checking and
    // unchecking.
    EXPECT_EQ(c->ValueChecked(), QStringLiteral("1"));
    EXPECT_EQ(c->ValueUnchecked(), QStringLiteral("0"));
    QChar key(13);
    c->KeyPress(key);
    // A key set to zero has been used up: with the default setting the check box takes Enter for
    // itself.
    EXPECT_EQ(key, QChar(0));
    c->SetEnterAsTab(false);
    // The first call has zeroed the variable, so it needs a fresh Enter. With the setting off the
    // key passes through unchanged.
    key = QChar(13);
    c->KeyPress(key);
    EXPECT_EQ(key, QChar(13));
}

TEST_F(TaskEditorsTest, EveryEditorReadsAndWritesItsTextByteForByte)
{
    // Each entry pairs a type number with a function that changes the fresh object before it is
    // written. The casts in the functions hold only for the type beside them, so the two have to
    // be changed together. The first entry changes nothing and covers the defaults.
    test::ExpectTextRoundTrips({
        {obtDBEdit, [](QObject *) {}},
        {obtDBEdit,
         [](QObject *o) {
             // Sets properties that a new edit leaves out of its text, such as the border and the
             // alignment, so that they are written and read back too.
             auto *e = static_cast<TTaskDBEdit *>(o);
             e->SetDataSetID(18);
             e->SetDataField(QStringLiteral("NAME"));
             e->SetColorReadOnly(clSilver);
             e->SetBorderStyle(bsNone);
             e->SetAlign(alTop);
             e->MRUList()->SetActive(true);
         }},
        {obtDBMemo, [](QObject *o) { static_cast<TTaskDBMemo *>(o)->SetBounds(3, 4, 200, 80); }},
        {obtDBDateTime, [](QObject *o) { static_cast<TTaskDBDateTime *>(o)->SetDataSetID(5); }},
        {obtDBNumber, [](QObject *o) { static_cast<TTaskDBNumber *>(o)->SetDataField(QStringLiteral("AMOUNT")); }},
        {obtDBCheckBox,
         [](QObject *o) {
             auto *c = static_cast<TTaskDBCheckBox *>(o);
             c->SetEnterAsTab(false);
             c->SetCaption(QStringLiteral("Активен"));
             c->SetDataSetID(7);
         }},
        {obtDBLookup, [](QObject *o) { static_cast<TTaskDBLookup *>(o)->SetDataField(QStringLiteral("GRP")); }},
        {obtDBImage, [](QObject *o) { static_cast<TTaskDBImage *>(o)->SetDataSetID(2); }},
        {obtDBWebBrowser, [](QObject *o) { static_cast<TTaskDBWebBrowser *>(o)->SetAlign(alClient); }},
        {obtEdit,
         [](QObject *o) {
             auto *e = static_cast<TTaskEdit *>(o);
             // Sets a first-letter rule and a number type together, the two properties in which
             // this editor's text differs from the default one.
             e->SetTaskCharCase(cctUpperFirst);
             e->SetType(TBaseEdit::intFloat);
         }},
                               },
                               m_form);
}

TEST_F(TaskEditorsTest, StoredTextsKeepTheirDefaultsOut)
{
    auto *edit = static_cast<TTaskDBEdit *>(CreateTaskObject(obtDBEdit, m_form));
    QString text = ObjectToText(edit);
    // The data set's ID is written even when it is 0, while the colour, border and alignment are
    // left out as long as they have their defaults.
    EXPECT_TRUE(text.contains(QLatin1String("<DataSetID>0</DataSetID>")));
    for (const char *n : {"<ColorReadOnly>", "<BorderStyle>", "<Align>"})
        EXPECT_FALSE(text.contains(QLatin1String(n))) << n;
    EXPECT_TRUE(edit->Tooltips());
    EXPECT_TRUE(edit->ShowHint());

    auto *check = static_cast<TTaskDBCheckBox *>(CreateTaskObject(obtDBCheckBox, m_form));
    text = ObjectToText(check);
    for (const char *n : {"<EnterAsTab>", "<ValueChecked>", "<ValueUnchecked>"})
        EXPECT_FALSE(text.contains(QLatin1String(n))) << n;

    auto *web = static_cast<TTaskDBWebBrowser *>(CreateTaskObject(obtDBWebBrowser, m_form));
    // The browser's size is fixed here as it comes from the factory, before any text or parent has
    // changed it.
    EXPECT_EQ(web->Width(), 150);
    EXPECT_EQ(web->Height(), 150);

    auto *free = static_cast<TTaskEdit *>(CreateTaskObject(obtEdit, m_form));
    text = ObjectToText(free);
    // The input type is written for an untouched editor as well, so its text always names the
    // type; the letter case appears only once it is changed.
    EXPECT_TRUE(text.contains(QLatin1String("<Type>intText</Type>")));
    EXPECT_FALSE(text.contains(QLatin1String("<CharCase>")));
}
