// The domain document: its text, the caption statement of database rows, captions, and the backup
// schedule kept per user and database.
#include "foundation/Save.h"
#include "taskmodel/Domain.h"
#include "taskmodel/OptionRecords.h"
#include "tests/foundation/test_db_env.h"
#include "tests/taskmodel/TestTaskHost.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimerEvent>

using namespace kv;

namespace {

QString DomainText(int updateAddresses, int loadingScripts)
{
    TDomain d;
    for (int i = 0; i < updateAddresses; ++i)
        d.Options()->UpdateOptions()->URLItems()->Add()->SetHost(QStringLiteral("http://u%1").arg(i));
    for (int i = 0; i < loadingScripts; ++i)
        d.Options()->LoadingOptions()->SQLScripts()->Add()->SetScript(QStringLiteral("select %1").arg(i));
    return d.SaveToText(false);
}

// Settings in a private config folder.
class ConfigSandbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config.isValid());
        m_old = qgetenv("XDG_CONFIG_HOME");
        // Settings go below XDG_CONFIG_HOME, so the variable must point at the private folder
        // before the test body builds a domain. The old value is taken first, for TearDown to put
        // back.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    }
    void TearDown() override
    {
        qputenv("XDG_CONFIG_HOME", m_old);
    }
    QString Stored() const
    {
        QFile f(config.filePath(QStringLiteral("Quillmar/registry.ini")));
        // A file that was not created reads as an empty text, so a test for "nothing was written"
        // holds with or without the file.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Each test gets its own fixture object and so its own folder. The folder is removed after
    // TearDown, when the environment no longer points at it.
    QTemporaryDir config;

private:
    QByteArray m_old;
};

using DomainTextTest = ConfigSandbox;
using DomainExportTest = ConfigSandbox;

} // namespace

TEST_F(DomainTextTest, ReadingAndWriting)
{
    TDomain d;
    d.Options()->SetCaptionSQLText(QStringLiteral("select 1"));
    // The XML block is well formed, but the text has no "[HEADER]" mark, so the load leaves the
    // options as they were.
    d.LoadFromText(QStringLiteral("no header XML[<TDomainOptions><CaptionSQLText>x</CaptionSQLText></TDomainOptions>]XML"));
    EXPECT_EQ(d.Options()->CaptionSQLText(), QStringLiteral("select 1"));

    // update addresses are replaced, loading scripts added after those held
    for (int i = 0; i < 3; ++i)
        d.Options()->UpdateOptions()->URLItems()->Add();
    d.Options()->LoadingOptions()->SQLScripts()->Add()->SetScript(QStringLiteral("select 9"));
    // Before the load there are 3 addresses and 1 script, and the text brings 2 of each. Replacing
    // gives 2 addresses, adding gives 1 + 2 = 3 scripts.
    d.LoadFromText(DomainText(2, 2));
    EXPECT_EQ(d.Options()->UpdateOptions()->URLItems()->Count(), 2);
    EXPECT_EQ(d.Options()->LoadingOptions()->SQLScripts()->Count(), 3);

    // Both saves below see these four values, so the difference between the two texts comes from
    // the argument of SaveToText alone.
    d.Options()->SetIP(QStringLiteral("10.0.0.1"));
    d.Options()->SetHost(QStringLiteral("ws1"));
    d.Options()->SetDBUser(QStringLiteral("dbu"));
    d.Options()->SetOSUser(QStringLiteral("osu"));
    const QString plain = d.SaveToText(false);
    EXPECT_TRUE(plain.startsWith(QStringLiteral("[HEADER]\nXML[")));
    EXPECT_TRUE(plain.endsWith(QStringLiteral("]XML\n")));
    // the options' own keys are one tab in; the update addresses' hosts lie deeper
    for (const char *key : {"\n\t<IP>", "\n\t<Host>", "\n\t<DBUser>", "\n\t<OSUser>"})
        EXPECT_FALSE(plain.contains(QLatin1String(key))) << key;
    const QString stamped = d.SaveToText(true);
    for (const char *key : {"\n\t<IP>10.0.0.1<", "\n\t<Host>ws1<", "\n\t<DBUser>dbu<", "\n\t<OSUser>osu<"})
        EXPECT_TRUE(stamped.contains(QLatin1String(key))) << key;
    // read back into a fresh domain: the same text
    TDomain back;
    // The target has to be a fresh domain: scripts are added on loading, so reading the text back
    // into d would give 3 + 3 = 6 of them and a different text.
    back.LoadFromText(stamped);
    EXPECT_EQ(back.SaveToText(true), stamped);
}

TEST_F(DomainTextTest, CaptionsAndDomainFileRows)
{
    TDomain d;
    TTreeTask row;
    // Source 2 marks a row that came from a domain file. The database rows in the caption
    // statement test below carry 1.
    row.Source = 2;
    row.ID = QStringLiteral("0_5");
    row.Name = QStringLiteral("Склад");
    row.TagID = 10001;
    d.Options()->SetCaptionSQLText(QStringLiteral("select broken"));
    row.Script = DomainText(1, 0);
    d.LoadFromTreeTask(row); // a file row never runs its caption statement
    EXPECT_EQ(d.Caption, QStringLiteral("Подключение"));
    EXPECT_TRUE(d.VersionText.isEmpty());
    EXPECT_EQ(d.Options()->UpdateOptions()->URLItems()->Count(), 1);
    // The display name is made of the row's tag and name, while Caption keeps its default. The two
    // are independent.
    EXPECT_EQ(d.GetDisplayName(), QStringLiteral("[10001] Склад"));
    EXPECT_EQ(d.GetKey(), QStringLiteral("0_5"));
    EXPECT_TRUE(d.GetVersionText().isEmpty());
    // The full caption is Caption, then the version text, then " : ". An empty version drops out
    // together with its brackets and leading space.
    EXPECT_EQ(d.GetFullCaption(), QStringLiteral("Подключение : "));
    d.VersionText = QStringLiteral("1.2");
    EXPECT_EQ(d.GetVersionText(), QStringLiteral(" [Версия: 1.2]"));
    EXPECT_EQ(d.GetFullCaption(), QStringLiteral("Подключение [Версия: 1.2] : "));
}

TEST_F(DomainExportTest, ScheduleFromTheStoreAndItsTimer)
{
    TDbSession one, two;
    one.SetLogonUsername(QStringLiteral("u"));
    // The database name becomes part of the settings key in upper case, so these two names are
    // what separates the stored schedules.
    one.SetLogonDatabase(QStringLiteral("one.sqlite"));
    two.SetLogonDatabase(QStringLiteral("two.sqlite"));
    // one host per session tab: the domain's settings follow its tab's database
    kvtest::TTestTaskHost tabOne(&one), tabTwo(&two);
    kvtest::TTestTaskHost *current = &tabOne;

    auto open = [](TDomain &d) {
        // Tag and name are set before Load because the settings key contains both: 7 and the name
        // give the "[7] Склад" part checked below.
        d.TreeRow.TagID = 7;
        d.TreeRow.Name = QStringLiteral("Склад");
        d.Export()->SaveType = stRegistry;
        d.Export()->Load();
    };
    TDomain d(nullptr, current);
    open(d);
    TDomainExport *e = d.Export();
    EXPECT_EQ(e->SaveKey, QStringLiteral("DomainSession\\ONE.SQLITE\\[7] Склад\\"));
    // With nothing stored yet, the defaults 30 and 4 apply. Interval counts hours and the timer
    // milliseconds: 4 * 3600000 = 14400000.
    EXPECT_EQ(e->Period, 30);
    EXPECT_EQ(e->Interval, 4);
    EXPECT_TRUE(e->Path.isEmpty());
    ASSERT_TRUE(e->Timer());
    EXPECT_EQ(e->Timer()->interval(), 4 * 3600000);

    // values equal to the current ones write nothing
    e->SetPeriod(30);
    e->SetInterval(4);
    e->SetPath(QString());
    EXPECT_FALSE(Stored().contains(QStringLiteral("Edit")));

    // An interval of 0 takes the timer away and a later one brings a timer back, so callers must
    // ask Timer() again after SetInterval and not keep the old pointer.
    e->SetInterval(0);
    EXPECT_FALSE(e->Timer());
    e->SetInterval(2);
    ASSERT_TRUE(e->Timer());
    EXPECT_TRUE(e->Timer()->isActive());
    EXPECT_EQ(e->Timer()->interval(), 2 * 3600000);
    e->SetPeriod(10);
    e->SetPath(QStringLiteral("/srv/backup"));

    int fired = 0;
    e->OnExport = [&](TDomain *sender, bool automatic) {
        EXPECT_EQ(sender, &d);
        EXPECT_TRUE(automatic);
        ++fired;
    };
    // one tick of the schedule, as the timer's own event brings it, without waiting hours: one automatic export,
    // and the timer goes on with the same interval for the next one
    EXPECT_FALSE(e->Timer()->isSingleShot());
    // QTimer reacts only to an event that carries its own timer id. sendEvent delivers at once, so
    // the count can be compared on the next line without running the event loop.
    QTimerEvent tick(e->Timer()->timerId());
    QCoreApplication::sendEvent(e->Timer(), &tick);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(e->Timer()->isActive());
    EXPECT_EQ(e->Timer()->interval(), 2 * 3600000);
    // Stopping the timer object does not alter the saved interval: the domain opened last still
    // reads 2.
    e->Timer()->stop();

    // the same domain on another database keeps its own settings; the first ones come back
    current = &tabTwo;
    TDomain other(nullptr, current);
    open(other);
    EXPECT_EQ(other.Export()->Period, 30);
    EXPECT_EQ(other.Export()->Interval, 4);
    current = &tabOne;
    // A new object holds no values of the first domain, so 10, 2 and the path can reach it only
    // through the store.
    TDomain again(nullptr, current);
    open(again);
    EXPECT_EQ(again.Export()->Period, 10);
    EXPECT_EQ(again.Export()->Interval, 2);
    EXPECT_EQ(again.Export()->Path, QStringLiteral("/srv/backup"));
}

namespace {
using CaptionStatementTest = kvtest::DbTest;
} // namespace

TEST_P(CaptionStatementTest, DatabaseRowsTakeTheirCaptionFromTheStatement)
{
    // Collects the messages raised while a row is loaded. The list is emptied before each case, so
    // it speaks for one statement.
    kvtest::Answering answers;
    struct Case {
        QString sql;
        QString caption, version;
        int image;
        bool error;
    };
    // Columns are taken by name. Without image_index the image stays -1, and a failing statement
    // leaves the default caption, an empty version and a message.
    const std::vector<Case> cases = {
        {QStringLiteral("select 'Склад' as name, '1.2' as version"), QStringLiteral("Склад"), QStringLiteral("1.2"), -1,
         false},
        {QStringLiteral("select 'Касса' as name, '3' as version, 5 as image_index"),
         QStringLiteral("Касса"), QStringLiteral("3"), 5, false},
        {QStringLiteral("select name from no_such_table"), QStringLiteral("Подключение"), QString(), -1, true},
    };
    for (const Case &c : cases) {
        answers.Messages.clear();
        // Host and domain are new for each case, so the caption of one statement cannot pass for
        // the result of the next.
        kvtest::TTestTaskHost tab(Admin.get());
        TDomain d(nullptr, &tab);
        d.Options()->SetCaptionSQLText(c.sql);
        TTreeTask row;
        // Source 1 makes this a database row, for which the caption statement is run.
        row.Source = 1;
        row.ID = QStringLiteral("999999"); // no stored text: the options stay as set
        d.LoadFromTreeTask(row);
        EXPECT_EQ(d.Caption, c.caption) << c.sql.toStdString();
        EXPECT_EQ(d.VersionText, c.version) << c.sql.toStdString();
        EXPECT_EQ(d.ImageIndex, c.image) << c.sql.toStdString();
        EXPECT_EQ(!answers.Messages.isEmpty(), c.error) << c.sql.toStdString();
        // On some engines a failed statement blocks the transaction until it is rolled back, which
        // would spoil the cases after it.
        Admin->Rollback();
    }
}

// Runs the parameterised test above for the test engines; without an instantiation a TEST_P has no
// runs.
KV_DB_TEST_ENGINES(CaptionStatementTest);
