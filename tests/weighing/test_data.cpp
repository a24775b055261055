// The weighing database on both engines, the settings database and its upgrade.
#include "WeighingEnv.h"

#include "weighing/Settings.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace wgt;
using wgttest::WeighingDbTest;

// Follows one document through its whole life, so the steps build on each other: the id in a and
// the early row r are used again down to the last checks. A second document, c, is only there to
// be numbered and deleted.
TEST_P(WeighingDbTest, SaveWeighingKindsOneToFour)
{
    // kind 1, new document: gross with truck data
    const QString a = Dm->SaveWeighing(wkGross, QVariant(), QVariant(), 24.5, QStringLiteral(" А123ВС "), QStringLiteral("КАМАЗ"));
    // An empty id is how SaveWeighing reports that nothing was saved, so nothing after this would
    // make sense.
    ASSERT_FALSE(a.isEmpty());
    Dm->PeriodChoice = 0;
    // OpenWeighings settles the period from PeriodChoice and ReadList fills Rows. The later
    // ReadList calls refresh Rows without opening again.
    Dm->OpenWeighings();
    Dm->ReadList();
    ASSERT_EQ(Dm->Rows.size(), 1u);
    // A copy, not a reference: Rows is read anew several times below, while the site and id of
    // this row are still needed for the kind 3 calls.
    TWeighingRow r = Dm->Rows[0];
    EXPECT_EQ(r.StrId, a);
    EXPECT_EQ(r.NumDoc, 1);
    // The number was typed with spaces around it and is stored without them, which lets the
    // searches below find it by the bare text.
    EXPECT_EQ(r.Truck, QStringLiteral("А123ВС"));
    EXPECT_EQ(r.Make, QStringLiteral("КАМАЗ"));
    EXPECT_DOUBLE_EQ(r.Gross, 24.5);
    EXPECT_TRUE(r.HasGross());
    EXPECT_FALSE(r.HasTare());

    // the open weighing is found by its truck number; kind 2 completes it
    const TOpenWeighing open = Dm->Db().FindOpen(QStringLiteral("А123ВС"), 1);
    ASSERT_TRUE(open.Found);
    EXPECT_EQ(open.Id, r.Id);
    // Only the gross is there, so the tare time is invalid; that is how a caller can tell which
    // half is missing.
    EXPECT_FALSE(open.TareAt.isValid());
    EXPECT_EQ(Dm->Db().OpenTruckNumbers(1), QStringList{QStringLiteral("А123ВС")});
    EXPECT_EQ(Dm->Db().OpenTruckMake(QStringLiteral("А123ВС"), 1), QStringLiteral("КАМАЗ"));
    // Passing the site and id of the open weighing puts the tare into the same document: the id
    // comes back unchanged and the list still has one row. With null values a new document would
    // be made, as for c below.
    const QString b = Dm->SaveWeighing(wkTare, open.Site, open.Id, 10.25, QStringLiteral("А123ВС"), QStringLiteral("КАМАЗ"));
    EXPECT_EQ(b, a);
    // With both weights recorded the document no longer counts as open.
    EXPECT_FALSE(Dm->Db().FindOpen(QStringLiteral("А123ВС"), 1).Found);
    Dm->ReadList();
    ASSERT_EQ(Dm->Rows.size(), 1u);
    EXPECT_DOUBLE_EQ(Dm->Rows[0].Tare, 10.25);
    EXPECT_TRUE(Dm->Rows[0].HasTare());

    // kind 3: truck data
    EXPECT_EQ(Dm->SaveWeighing(wkEdit, r.Site, r.Id, 0, QStringLiteral("В777ОР"), QStringLiteral("МАЗ")), a);
    Dm->ReadList();
    EXPECT_EQ(Dm->Rows[0].Truck, QStringLiteral("В777ОР"));
    EXPECT_EQ(Dm->Rows[0].Make, QStringLiteral("МАЗ"));
    // Kind 3 was called with weight 0, and the gross must stay 24.5: an edit changes the truck
    // data and leaves the weights alone.
    EXPECT_DOUBLE_EQ(Dm->Rows[0].Gross, 24.5);

    // a second document gets the next number; kind 4 deletes (the list leaves it out)
    const QString c = Dm->SaveWeighing(wkTare, QVariant(), QVariant(), 9, QStringLiteral("Е001КХ"), QString());
    Dm->ReadList();
    ASSERT_EQ(Dm->Rows.size(), 2u);
    EXPECT_EQ(Dm->Rows[1].NumDoc, 2);
    EXPECT_EQ(Dm->Rows[1].StrId, c);
    // Deleting returns the id of the deleted document, not an empty string, so a caller can tell
    // it from a refusal.
    EXPECT_EQ(Dm->SaveWeighing(wkDelete, Dm->Rows[1].Site, Dm->Rows[1].Id, 0, QString(), QString()), c);
    Dm->ReadList();
    ASSERT_EQ(Dm->Rows.size(), 1u);
    // c was deleted just above. A weight for its id has to raise an error instead of being dropped
    // silently or starting a new document.
    EXPECT_THROW(Dm->SaveWeighing(wkGross, Dm->Rows[0].Site, QVariant(c.toLongLong()), 5, QString(), QString()), kv::Exception);

    // a closed weighing refuses changes and the session stays usable
    wgttest::Exec(Dm->Session(), IsPg() ? QStringLiteral("update wgtdoc.weighbox set link_doc = 77") : QStringLiteral("update weighbox set link_doc = 77"));
    // PostgreSQL rejects further statements in a transaction after an error until it is rolled
    // back. The ReadList after this throw therefore shows that the session was left usable.
    EXPECT_THROW(Dm->SaveWeighing(wkEdit, r.Site, r.Id, 0, QStringLiteral("X"), QStringLiteral("Y")), kv::Exception);
    Dm->ReadList();
    ASSERT_EQ(Dm->Rows.size(), 1u);
    EXPECT_TRUE(Dm->Rows[0].Closed);
    EXPECT_EQ(Dm->Rows[0].Truck, QStringLiteral("В777ОР"));
}

// In this mode a zero weight is turned down quietly: an empty id comes back, no exception is
// raised and no row is written.
TEST_P(WeighingDbTest, AxleModeRefusesZeroWithoutCalling)
{
    Dm->Settings.TypeVesy = 1;
    EXPECT_EQ(Dm->SaveWeighing(wkGross, QVariant(), QVariant(), 0, QStringLiteral("А1"), QString()), QString());
    Dm->ReadList();
    EXPECT_TRUE(Dm->Rows.empty());
}

TEST_P(WeighingDbTest, PeriodListAndOpenWeighings)
{
    // rows written straight into the table: one old finished, one old open, one inside the period
    const QString t = IsPg() ? QStringLiteral("wgtdoc.weighbox") : QStringLiteral("weighbox");
    // A row counts as open here when attr_50 and attr_84 are null, as in the second insert; the
    // others have both.
    const QString ins = QStringLiteral("insert into %1 (site, num_doc, attr_35, attr_48, attr_50, attr_83, attr_84, date_doc) values ").arg(t);
    wgttest::Exec(Dm->Session(), ins + QStringLiteral("(1, 1, 'OLD', 20, 8, '2013-02-20 10:00:00', '2013-02-20 11:00:00', '2013-02-20')"));
    wgttest::Exec(Dm->Session(), ins + QStringLiteral("(1, 2, 'OPEN', 20, null, '2013-02-21 10:00:00', null, '2013-02-21')"));
    wgttest::Exec(Dm->Session(), ins + QStringLiteral("(1, 3, 'IN', 21, 7, '2013-03-02 09:00:00', '2013-03-02 09:30:00', '2013-03-02')"));
    wgttest::Exec(Dm->Session(), ins + QStringLiteral("(1, 4, 'LATE', 21, 7, '2013-03-06 09:00:00', '2013-03-06 09:30:00', '2013-03-06')"));
    Dm->PeriodChoice = 1;
    // The day is passed in so that the result does not depend on today: 5 March less 3 days gives
    // 2 March as the first day.
    EXPECT_EQ(Dm->OpenWeighings(QDate(2013, 3, 5)), QStringLiteral("Период отображения: Последние 3 дня"));
    EXPECT_EQ(Dm->PeriodFrom, QDate(2013, 3, 2));
    Dm->ReadList();
    QStringList trucks;
    for (const TWeighingRow &r : Dm->Rows)
        trucks << r.Truck;
    // IN lies on the first day of the period and is included. OPEN is older but still unfinished,
    // so it is listed too. OLD is finished before the period and LATE comes a day after it.
    EXPECT_EQ(trucks, (QStringList{QStringLiteral("OPEN"), QStringLiteral("IN")}));
    // open weighings are looked for CountDaySeach days back
    EXPECT_FALSE(Dm->Db().FindOpen(QStringLiteral("OPEN"), 1, QDate(2013, 2, 23)).Found);
    // Counted from 23 February, one day back reaches the 22nd and misses the row of the 21st;
    // three days back reach the 20th and find it.
    EXPECT_TRUE(Dm->Db().FindOpen(QStringLiteral("OPEN"), 3, QDate(2013, 2, 23)).Found);
    // a quote in typed text is just text
    EXPECT_FALSE(Dm->Db().FindOpen(QStringLiteral("x' or '1'='1"), 3000, QDate(2013, 2, 23)).Found);
}

TEST_P(WeighingDbTest, TruckMakesOfTheDay)
{
    TWeighingDb::AddTruckMake(Dm->Session(), QStringLiteral("МАЗ"), QDate(2000, 1, 1));
    TWeighingDb::AddTruckMake(Dm->Session(), QStringLiteral("КАМАЗ"), QDate(2000, 1, 1));
    TWeighingDb::AddTruckMake(Dm->Session(), QStringLiteral("ЗИЛ"), QDate(2000, 1, 1), QDate(2001, 1, 1));
    // ЗИЛ ended in 2001 and is left out. The other two have no end date and come back sorted by
    // name, not in the order they were added.
    EXPECT_EQ(Dm->LoadTruckMakes(), (QStringList{QStringLiteral("КАМАЗ"), QStringLiteral("МАЗ")}));
}

// Runs each test of the fixture once per engine. The value is also the end of the test name, and
// IsPg compares it with "pg", so the two spellings must stay the same.
INSTANTIATE_TEST_SUITE_P(Engines, WeighingDbTest, ::testing::Values("sqlite", "pg"),
                         [](const auto &info) { return info.param; });

TEST(WeighingDm, DateToTextAndPeriodTexts)
{
    // Day and month have no leading zero here, unlike in the period text below.
    EXPECT_EQ(Tdm::DateToText(QDate(2014, 1, 1)), QStringLiteral("1.1.2014"));
    EXPECT_EQ(Tdm::DateToText(QDate(2013, 3, 5)), QStringLiteral("5.3.2013"));
    // Neither settings nor database are opened, so the period texts and dates must be worked out
    // without them.
    Tdm dm(QStringLiteral("/nonexistent/none.sqlite"));
    dm.PeriodChoice = 3;
    dm.PeriodFrom = QDate(2013, 3, 1);
    dm.PeriodTo = QDate(2013, 3, 5);
    // Choice 3 takes both dates as the caller set them.
    EXPECT_EQ(dm.OpenWeighings(), QStringLiteral("Период отображения: С 01.03.2013 по 05.03.2013"));
    dm.PeriodChoice = 2;
    dm.OpenWeighings(QDate(2013, 3, 10));
    // Choice 2 replaces the date set above by one seven days back: 10 March gives 3 March.
    EXPECT_EQ(dm.PeriodFrom, QDate(2013, 3, 3));
}

TEST(WeighingSettings, NewFileAndUpgradeOfAnOldOne)
{
    QTemporaryDir dir;
    // an old settings file: no Type_Vesy, no Height_FormVoprWrite, no type 18, a clear password
    const QString path = dir.filePath(QStringLiteral("old.sqlite"));
    {
        // A connection name of its own keeps this handle apart from Qt's default connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old_settings"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const char *sql : {
                 "create table TSetupVesy (Nomer_vesy integer, Name_vesy varchar(50), max_ves double, VisibleDoc integer,"
                 " ColorClose varchar(20), EdIzm integer, CountDaySeach integer, Count_0_Point integer)",
                 "insert into TSetupVesy values (7, '  Весы-7  ', 80, 1, 'clSilver', 1, 3, 1)",
                 "create table TSetupServer (LogonDatabase varchar(255), name_user varchar(60), FPassword varchar(60))",
                 "insert into TSetupServer values ('db.sqlite', 'scale', 'secret')",
                 "create table TSetupConnect (Nomer_ComPort integer, ID_TypePribor integer, Adress_Pribor integer,"
                 " Enabled_Tablo integer, Adress_Tablo integer)",
                 "insert into TSetupConnect values (2, 18, 5, 0, 0)",
                 "create table TTypePribor (ID_TypePribor integer primary key, TypePribor varchar(60))",
                 "insert into TTypePribor values (1, 'Daruvevo')",
             })
            ASSERT_TRUE(q.exec(QString::fromUtf8(sql))) << sql;
        db.close();
    }
    // Removed only after the block has destroyed db and q, because Qt warns about a connection
    // that is still in use and breaks its queries.
    QSqlDatabase::removeDatabase(QStringLiteral("old_settings"));
    TSettingsDb sdb(path);
    TScaleSettings s;
    ASSERT_EQ(sdb.Load(s), QString());
    EXPECT_EQ(s.NomerVesy, 7);
    EXPECT_EQ(s.NameVesy, QStringLiteral("Весы-7"));
    // The old table lacks this column and the next one; both are added and read as 0.
    EXPECT_EQ(s.TypeVesy, 0);
    EXPECT_EQ(s.HeightFormVoprWrite, 0);
    EXPECT_DOUBLE_EQ(s.UnitDivisor(), 1000);
    EXPECT_EQ(s.TypePribor, 18);
    // The old type list has only code 1, so the name can be found only if Load adds row 18 before
    // it looks the type up.
    EXPECT_EQ(s.TypePriborName, QStringLiteral("КСК - 8"));
    EXPECT_EQ(s.AdressPribor, 5);
    // COM ports count from 1 and ttyS devices from 0, so port 2 becomes ttyS1.
    EXPECT_EQ(s.Device(), QStringLiteral("/dev/ttyS1"));
    EXPECT_EQ(s.NameUser, QStringLiteral("scale"));

    // a second start keeps values of existing columns and adds row 18 only once
    sdb.Connect();
    // Uses a column the upgrade itself added: if the second Load added or filled it again, the 1
    // would fall back to 0.
    ASSERT_TRUE(sdb.Run(QStringLiteral("update TSetupVesy set Type_Vesy = 1")));
    sdb.Disconnect();
    ASSERT_EQ(sdb.Load(s), QString());
    EXPECT_EQ(s.TypeVesy, 1);
    sdb.Connect();
    int eighteen = 0;
    // Counts over the whole list, since a search by name would not reveal a duplicate row.
    for (const auto &[code, name] : sdb.Types())
        eighteen += code == 18 ? 1 : 0;
    EXPECT_EQ(eighteen, 1);
    sdb.Disconnect();

    // the clear password is gone from the file
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Searches the raw bytes, because SQLite can leave overwritten or deleted values in unused
    // parts of the file where no query shows them.
    EXPECT_FALSE(f.readAll().contains("secret"));
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    // a new file has every table and the type list
    TSettingsDb fresh(dir.filePath(QStringLiteral("new/Bolvanta.sqlite")));
    TScaleSettings n;
    // The folder "new" does not exist yet, so Load has to create it as well as the file.
    ASSERT_EQ(fresh.Load(n), QString());
    EXPECT_EQ(n.TypePribor, 0);
    fresh.Connect();
    EXPECT_EQ(fresh.TypeCode(QStringLiteral("КСК - 8")), 18);
    // An unknown name gives -1, which cannot be mistaken for code 0, the value of a station
    // without a transducer.
    EXPECT_EQ(fresh.TypeCode(QStringLiteral("нет такого")), -1);
    fresh.Disconnect();

    // a file that is not a database: the error text comes back
    QFile bad(dir.filePath(QStringLiteral("bad.sqlite")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(4096, 'x'));
    // Closing writes out the buffered bytes before Load reads the file.
    bad.close();
    TSettingsDb broken(bad.fileName());
    TScaleSettings b;
    // SQLite may open such a file without complaint and fail only at the first read, so Load must
    // report errors from its queries too.
    EXPECT_FALSE(broken.Load(b).isEmpty());
}

TEST(WeighingSettings, ColourNames)
{
    EXPECT_EQ(ColorToName(ColorFromName(QStringLiteral("clWhite"))), QStringLiteral("clWhite"));
    EXPECT_EQ(ColorFromName(QStringLiteral("clRed")), QColor(255, 0, 0));
    // The digits after $00 are blue, green, red: 80, 40, 20 becomes red 0x20, green 0x40, blue
    // 0x80.
    EXPECT_EQ(ColorFromName(QStringLiteral("$00804020")), QColor(0x20, 0x40, 0x80));
    // A colour without a name is written in the same hexadecimal form, so it survives saving and
    // loading.
    EXPECT_EQ(ColorToName(QColor(0x20, 0x40, 0x80)), QStringLiteral("$00804020"));
}
