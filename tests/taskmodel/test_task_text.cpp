// The task text byte for byte: fixtures read and written back unchanged, the header keys, the reader's
// tolerance and its failure, and the change list of a loaded task.
#include "taskmodel/IconData.h"
#include "taskmodel/Task.h"
#include "test_icons.h"
#include "MarkerTexts.h"

#include "foundation/Serializer.h"
#include "platform/core/Exceptions.h"
#include "tests/foundation/TestHost.h"

#include <QBuffer>
#include <QImageWriter>
#include <gtest/gtest.h>

using namespace kv;

namespace {

QString iconBase64(int size, Qt::GlobalColor color) { return EncodeIconBase64(kvtest::IcoBytes(size, color)); }

// The header of an unstamped task: Version, DateTime, RegSaveName and APPVersion are written even
// when zero or empty.
const QString kEmptyTask = QStringLiteral("[HEADER]\nXML[<TTaskOptions>\n\t<Version>0</Version>\n\t<DateTime></DateTime>\n"
                                          "\t<RegSaveName></RegSaveName>\n\t<APPVersion></APPVersion>\n</TTaskOptions>]XML\n");

// A stamped task with every kind of header content and three rows.
QString fullTask(const QString &icon)
{
    // Tests compare this text byte for byte, so tabs, key order and line ends matter. %1 takes the
    // icon; %lt; and %gt; have no digit after the percent sign, so arg leaves them as they are.
    // Keys that are absent here must stay absent on saving: the first update URL has no Enabled
    // key, the second has one set to false.
    return QStringLiteral(
               "[HEADER]\n"
               "XML[<TTaskOptions>\n"
               "\t<Version>12</Version>\n"
               "\t<Host>ws-07</Host>\n"
               "\t<DBUser>KV</DBUser>\n"
               "\t<OSUser>ivanov</OSUser>\n"
               "\t<DateTime>13.12.2026 9:05:03</DateTime>\n"
               "\t<IP>10.0.0.7</IP>\n"
               "\t<RegSaveName>[3] Заказы</RegSaveName>\n"
               "\t<APPVersion>1.2.3.4</APPVersion>\n"
               "\t<Comment>Новая колонка %lt;Сумма%gt; &amp; итог</Comment>\n"
               "\t<LoadingOptions>\n"
               "\t\t<BaseLogon>\n"
               "\t\t\t<User>loader</User>\n"
               "\t\t\t<Pass>$kvsb1$AAAA</Pass>\n"
               "\t\t</BaseLogon>\n"
               "\t\t<SQLScripts>\n"
               "\t\t\t<TSQLScriptItem>\n"
               "\t\t\t\t<Script>update t set a = 1</Script>\n"
               "\t\t\t\t<Enabled>false</Enabled>\n"
               "\t\t\t</TSQLScriptItem>\n"
               "\t\t</SQLScripts>\n"
               "\t</LoadingOptions>\n"
               "\t<UpdateOptions>\n"
               "\t\t<URLItems>\n"
               "\t\t\t<TUpdateURLItem>\n"
               "\t\t\t\t<Host>http://upd.example</Host>\n"
               "\t\t\t\t<FileName>task_5.version</FileName>\n"
               "\t\t\t</TUpdateURLItem>\n"
               "\t\t\t<TUpdateURLItem>\n"
               "\t\t\t\t<Host>http://old.example/</Host>\n"
               "\t\t\t\t<Enabled>false</Enabled>\n"
               "\t\t\t\t<FileName></FileName>\n"
               "\t\t\t</TUpdateURLItem>\n"
               "\t\t</URLItems>\n"
               "\t</UpdateOptions>\n"
               "\t<SendingOptions>\n"
               "\t\t<URLItems>\n"
               "\t\t\t<TSendURLItem>\n"
               "\t\t\t\t<Host>http://errors.example</Host>\n"
               "\t\t\t</TSendURLItem>\n"
               "\t\t</URLItems>\n"
               "\t</SendingOptions>\n"
               "\t<ImageListItems>\n"
               "\t\t<TImageListItem>\n"
               "\t\t\t<ID>1</ID>\n"
               "\t\t\t<ImageItems>\n"
               "\t\t\t\t<TImageItem>\n"
               "\t\t\t\t\t<Data>%1</Data>\n"
               "\t\t\t\t</TImageItem>\n"
               "\t\t\t</ImageItems>\n"
               "\t\t\t<Width>16</Width>\n"
               "\t\t\t<Height>16</Height>\n"
               "\t\t\t<Name>Кнопки</Name>\n"
               "\t\t</TImageListItem>\n"
               "\t</ImageListItems>\n"
               "\t<Deleting>true</Deleting>\n"
               "</TTaskOptions>]XML\n"
               "[ROW]\n"
               "ID[1]ID\n"
               "FK_ID[0]FK_ID\n"
               "XML[<TTaskRoot>\n\t<Tag>0</Tag>\n</TTaskRoot>]XML\n"
               "TYPE[obtRoot]TYPE\n"
               "CAPTION[Задача]CAPTION\n"
               "[ROW]\n"
               "ID[2]ID\n"
               "FK_ID[1]FK_ID\n"
               "XML[<TTaskForm>\n\t<Caption>Форма</Caption>\n</TTaskForm>]XML\n"
               "TYPE[obtForm]TYPE\n"
               "CAPTION[Форма]CAPTION\n"
               "[ROW]\n"
               "ID[12]ID\n"
               "FK_ID[2]FK_ID\n"
               "XML[<TTaskDataSet>\n\t<SessionID>0</SessionID>\n\t<SQLText>select * from orders\r\nwhere a < 1</SQLText>\n</TTaskDataSet>]XML\n"
               "TYPE[obtDataSet]TYPE\n"
               "CAPTION[Заказы]CAPTION\n")
        .arg(icon);
}

// A caption, an object's text or a header option spelling any marker, or the escape itself, is written so
// that its field's end marker is not formed and reads back whole; every other text is written exactly as
// before, so old texts and the fixtures above read unchanged.
TEST(TaskText, TextsSpellingMarkersReadBackWhole)
{
    // The test uses the first, the last and the sixth text by position, so the list needs at least
    // six entries.
    const std::vector<QString> texts = kvtest::MarkerTexts();
    const QString end = QStringLiteral("]XML");
    for (const QString &t : texts) {
        // Three rules for the pair of functions: the written form does not contain the end marker,
        // unescaping restores the source exactly, and a text with neither the escape character nor
        // the end marker is written unchanged.
        const QString written = EscapeMarkedText(t, end);
        EXPECT_FALSE(written.contains(end)) << t.toStdString();
        EXPECT_EQ(UnescapeMarkedText(written), t) << t.toStdString();
        if (!t.contains(QChar(MarkedTextEscape)) && !t.contains(end)) {
            EXPECT_EQ(written, t) << t.toStdString();
        }
    }
    // Single brackets are ordinary text; it takes the whole sequence "]XML" to need escaping.
    EXPECT_EQ(EscapeMarkedText(QStringLiteral("a[1] ] b]"), end), QStringLiteral("a[1] ] b]"));
    // A null string stays null and does not turn into an empty one.
    EXPECT_TRUE(UnescapeMarkedText(QString()).isNull());

    TTask task;
    // Two marker texts in a row inside one header option, so the header's own XML field is tested
    // as well as the rows.
    task.Options()->SetRegSaveName(texts.back() + texts.front());
    TSQLScriptItem *script = task.Options()->LoadingOptions()->SQLScripts()->Add();
    script->SetScript(QStringLiteral("-- ]XML\n") + texts[5]);
    script->SetEnabled(false);
    for (int i = 0; i < int(texts.size()); ++i) {
        TTaskCollectionObject *row = task.Objects()->Add();
        row->SetID(i + 1);
        // Integer division gives the rows differing parents: the first seven get 0, the next seven
        // 1, and so on.
        row->SetFK_ID(i / 7);
        row->SetTypeCode(obtDataSet);
        row->SetXML(QStringLiteral("<TTaskDataSet>\n\t<SQL>%1</SQL>\n</TTaskDataSet>").arg(texts[i]));
        // Captions take the texts in reverse order, so the first row has the first text in its XML
        // and the last one in its caption. A mix-up of the two fields would show.
        row->SetCaption(texts[texts.size() - 1 - i]);
    }
    const QString text = task.SaveToText(false);
    TTask back;
    back.LoadFromText(text);
    // A marker inside a text that was taken for structure could change the number of rows, so the
    // count is settled before the rows are compared by index.
    ASSERT_EQ(back.Objects()->Count(), int(texts.size()));
    for (int i = 0; i < int(texts.size()); ++i) {
        const TTaskCollectionObject *a = task.Objects()->GetItem(i);
        const TTaskCollectionObject *b = back.Objects()->GetItem(i);
        EXPECT_EQ(b->ID(), a->ID());
        EXPECT_EQ(b->FK_ID(), a->FK_ID());
        EXPECT_EQ(b->TypeCode(), a->TypeCode());
        EXPECT_EQ(b->XML(), a->XML()) << i;
        EXPECT_EQ(b->Caption(), a->Caption()) << i;
        EXPECT_EQ(b->GetXMLText() + b->GetCaptionText(), a->GetXMLText() + a->GetCaptionText());
    }
    EXPECT_EQ(back.Options()->RegSaveName(), task.Options()->RegSaveName());
    ASSERT_EQ(back.Options()->LoadingOptions()->SQLScripts()->Count(), 1);
    // The script has "]XML" in its first line, which would end the header field early if it were
    // written as it stands.
    EXPECT_EQ(back.Options()->LoadingOptions()->SQLScripts()->GetItem(0)->Script(), script->Script());
    // and the next save stores what was read, not a cut of it
    EXPECT_EQ(back.SaveToText(false), text);
    // an object file of the rows reads back the same
    QString file;
    // Rows joined without a header form an object file; ReadObjectRows reads them straight into a
    // collection, with no task around it.
    for (int i = 0; i < task.Objects()->Count(); ++i)
        file += task.Objects()->GetItem(i)->GetRowText();
    TTaskCollectionObjects rows;
    TTextScanner scanner(file);
    ReadObjectRows(scanner, &rows);
    ASSERT_EQ(rows.Count(), int(texts.size()));
    for (int i = 0; i < rows.Count(); ++i)
        EXPECT_EQ(rows.GetItem(i)->GetRowText(), task.Objects()->GetItem(i)->GetRowText()) << i;
}

} // namespace

TEST(TaskText, EmptyTaskIsHeaderOnly)
{
    TTask task;
    EXPECT_EQ(task.SaveToText(false), kEmptyTask);
    // The stamped form adds Host, DBUser, OSUser, IP and Comment, each written even when empty and
    // each at its fixed place among the other keys.
    EXPECT_EQ(task.SaveToText(true),
              QStringLiteral("[HEADER]\nXML[<TTaskOptions>\n\t<Version>0</Version>\n\t<Host></Host>\n\t<DBUser></DBUser>\n"
                             "\t<OSUser></OSUser>\n\t<DateTime></DateTime>\n\t<IP></IP>\n\t<RegSaveName></RegSaveName>\n"
                             "\t<APPVersion></APPVersion>\n\t<Comment></Comment>\n</TTaskOptions>]XML\n"));
    TTask back;
    back.LoadFromText(kEmptyTask);
    EXPECT_EQ(back.Objects()->Count(), 0);
    EXPECT_EQ(back.SaveToText(false), kEmptyTask);
}

TEST(TaskText, FullTaskRoundTripsByteForByte)
{
    const QString text = fullTask(iconBase64(16, Qt::red));
    // The SQL of row 12 has a \r\n as well. Both must survive while the lines of the format itself
    // end in \n, so line ends must not be normalised in either direction.
    ASSERT_TRUE(text.contains(QStringLiteral("\r\n"))); // the icon's Base64 lines
    TTask task;
    task.LoadFromText(text);
    // Saved with the stamp, because the fixture has the identity keys that a plain save leaves
    // out.
    EXPECT_EQ(task.SaveToText(true), text);

    ASSERT_EQ(task.Objects()->Count(), 3);
    const TTaskCollectionObject *ds = task.Objects()->FindByID(12);
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(ds->Type(), obtDataSet);
    EXPECT_EQ(ds->Caption(), QStringLiteral("Заказы"));
    // The name ends in the row's ID: data set 12 becomes TTaskDataSet_12.
    EXPECT_EQ(ds->GetClassName(), "TTaskDataSet_12");
    EXPECT_TRUE(ds->XML().contains(QStringLiteral("select * from orders\r\nwhere a < 1")));

    TTaskOptions *o = task.Options();
    EXPECT_EQ(o->Version(), 12);
    // The fixture stores the brackets as %lt; and %gt; and the ampersand as &amp;. They are
    // decoded on reading and, as the comparison above shows, encoded the same way on saving.
    EXPECT_EQ(o->Comment(), QStringLiteral("Новая колонка <Сумма> & итог"));
    EXPECT_TRUE(o->Deleting());
    // Pass is handed over in its stored form, prefix included.
    EXPECT_EQ(o->LoadingOptions()->BaseLogon()->Pass(), "$kvsb1$AAAA");
    EXPECT_FALSE(o->LoadingOptions()->SQLScripts()->GetItem(0)->Enabled());
    EXPECT_EQ(o->UpdateOptions()->URLItems()->Count(), 2);
    EXPECT_FALSE(o->UpdateOptions()->IsEmpty());
    // the icon lists are rebuilt after reading
    const TIconImages *images = task.GetImageList(1);
    ASSERT_NE(images, nullptr);
    ASSERT_EQ(images->Images.size(), 1);
    EXPECT_EQ(images->Images[0].size(), QSize(16, 16));
    // An unknown list ID gives the shared list and not null.
    EXPECT_EQ(task.GetImageList(99), SharedImageList());
    // Filling the rows and options from a text does not count as a change.
    EXPECT_EQ(task.GetChangeCount(), 0);
}

TEST(TaskText, WithoutStampNoIdentityIsWritten)
{
    TTask task;
    task.LoadFromText(fullTask(iconBase64(16, Qt::blue)));
    // The task was read with its identity keys filled, so it is the argument of SaveToText that
    // keeps them out, not a lack of values.
    const QString plain = task.SaveToText(false);
    // Host is searched together with its value, because the nested URL records have Host keys of
    // their own that must stay.
    for (const char *tag : {"<Host>ws-07", "<DBUser>", "<OSUser>", "<IP>", "<Comment>"})
        EXPECT_FALSE(plain.contains(QLatin1String(tag))) << tag;
    // The remaining keys close up in their usual order, with no empty lines where the others
    // stood.
    EXPECT_TRUE(plain.contains(QStringLiteral("\t<Version>12</Version>\n\t<DateTime>13.12.2026 9:05:03</DateTime>\n"
                                              "\t<RegSaveName>[3] Заказы</RegSaveName>\n\t<APPVersion>1.2.3.4</APPVersion>\n")));
    EXPECT_TRUE(plain.contains(QStringLiteral("<Host>http://upd.example</Host>"))); // inside nested records
}

TEST(TaskText, ReaderToleratesSurroundingText)
{
    const QString text = fullTask(iconBase64(16, Qt::red));
    TTask plain, prefixed;
    plain.LoadFromText(text);
    prefixed.LoadFromText(QStringLiteral("junk before\n") + text);
    // Comparing the complete saved texts covers the header as well as the rows.
    EXPECT_EQ(prefixed.SaveToText(true), plain.SaveToText(true));

    // rows only, no header: the options stay as they were
    TTask rowsOnly;
    // Set before loading, so a reader that reset the options would turn the 4 back into 0.
    rowsOnly.Options()->SetVersion(4);
    rowsOnly.LoadFromText(QStringLiteral("x\n[ROW]\nID[3]ID\nFK_ID[0]FK_ID\nXML[]XML\nTYPE[obtPanel]TYPE\nCAPTION[P]CAPTION\nz"));
    EXPECT_EQ(rowsOnly.Options()->Version(), 4);
    ASSERT_EQ(rowsOnly.Objects()->Count(), 1);
    // This row, with empty XML and type obtPanel, is named Object_ plus its ID, unlike the data
    // set of the full fixture.
    EXPECT_EQ(rowsOnly.Objects()->GetItem(0)->GetClassName(), "Object_3");
}

TEST(TaskText, UnknownTypeAndMalformedIds)
{
    TTask task;
    task.LoadFromText(QStringLiteral("[ROW]\nID[1]ID\nFK_ID[0]FK_ID\nXML[]XML\nTYPE[obtSpaceship]TYPE\nCAPTION[]CAPTION\n"));
    ASSERT_EQ(task.Objects()->Count(), 1);
    // An unknown type word does not drop the row or fail the load; the row stays with code -1.
    EXPECT_EQ(task.Objects()->GetItem(0)->TypeCode(), -1);

    TTask broken;
    // The first row is complete and the second has the ID "x2", which is not a number. The first
    // row's XML is an unclosed tag and still loads, so a row's XML is not checked at this point.
    const QString text = QStringLiteral("[ROW]\nID[1]ID\nFK_ID[0]FK_ID\nXML[<A>]XML\nTYPE[obtForm]TYPE\nCAPTION[F]CAPTION\n"
                                        "[ROW]\nID[x2]ID\nFK_ID[0]FK_ID\nXML[]XML\nTYPE[obtForm]TYPE\nCAPTION[G]CAPTION\n");
    EXPECT_THROW(broken.LoadFromText(text), EConvertError);
    EXPECT_EQ(broken.Objects()->GetItem(0)->Caption(), "F"); // rows read before the error remain
    // Tracking has to be on again even when loading ends in an exception, or later edits would go
    // unnoticed. The row that did get in is not counted as a change.
    EXPECT_TRUE(broken.Objects()->Tracking());
    EXPECT_EQ(broken.GetChangeCount(), 0);
}

TEST(TaskText, StampAndVersionText)
{
    TTask task;
    // The text starts with a space, and version 0 is shown like any other number.
    EXPECT_EQ(task.GetVersionText(), QString::fromUtf8(" [Версия: 0]"));
    task.Options()->SetVersion(3);
    EXPECT_EQ(task.GetVersionText(), QString::fromUtf8(" [Версия: 3]"));
}

TEST(TaskText, ChangeListOfTheDocument)
{
    int calls = 0;
    QList<QObject *> senders;
    // The callback is in place before the text is loaded, so the zero checked after loading shows
    // that reading is silent.
    TTask task(nullptr, nullptr, [&](QObject *sender) {
        ++calls;
        senders << sender;
    });
    task.LoadFromText(fullTask(iconBase64(16, Qt::red)));
    EXPECT_EQ(calls, 0);

    TTaskCollectionObject *ds = task.Objects()->FindByID(12);
    ds->SetXML(QStringLiteral("<TTaskDataSet>\n</TTaskDataSet>"));
    ds->SetXML(QStringLiteral("<TTaskDataSet>\n</TTaskDataSet>")); // same text: nothing
    EXPECT_EQ(calls, 1);
    task.Options()->AddChange(QStringLiteral("Настройки"));
    task.Options()->AddChange(QStringLiteral("Настройки"));
    // One call for the row and two for the notes; the repeated note calls back but is listed once.
    EXPECT_EQ(calls, 3); // called for the repeated note too
    EXPECT_EQ(task.Options()->GetChangeCount(), 1);
    // The sender is the object that changed: the row itself for its XML, the options for a note.
    EXPECT_EQ(senders.first(), ds);
    EXPECT_EQ(senders.last(), task.Options());

    EXPECT_EQ(task.GetChangeCount(), 2);
    // Changed rows come first and option notes after them, one per line. The two spaces after the
    // dash belong to the expected text.
    EXPECT_EQ(task.GetChangesText(), QString::fromUtf8("obtDataSet -  [Заказы] (ID: 12)\nНастройки"));

    // icon list changes become option notes with the list's caption
    task.Options()->ImageListItems()->AddList(QStringLiteral("Новый"), 32, 32);
    // The fixture already has list 1, so the new one gets ID 2, followed by its size and name.
    EXPECT_TRUE(task.GetChangesText().endsWith(QString::fromUtf8("Иконки - [2 - (32x32) Новый]")));
}

TEST(TaskText, VersionChecksGoThroughTheHost)
{
    // the host records the starts; the program's host starts the check thread there
    struct StartHost : kvtest::TRecordingHostT<TTaskHost> {
        QStringList started;
        // Records the request and reports nothing back, so the check counts as running until the
        // test itself delivers a result.
        void StartVersionCheck(TTask *t, const QString &address, const QString &file) override
        {
            started << QString::number(t->TagID()) + " " + address + " " + file;
        }
    } host;
    // The host is declared before the task and therefore outlives it, as the task is given only a
    // pointer.
    TTask task(nullptr, &host);
    task.SetTagID(5);
    // A lambda, so that each use reads the current number of starts.
    const auto started = [&] { return int(host.started.size()); };
    TTask textOnly; // made to read a text: no host, no check
    textOnly.CheckVersion("http://h", "task_5.version");
    // Without a host the request has no effect and does not leave the task marked as running.
    EXPECT_FALSE(textOnly.CheckRunning());
    int shown = 0;
    task.SetOnVersion([&](TTask *) { ++shown; });
    task.CheckVersion("http://h", "task_5.version");
    task.CheckVersion("http://h", "task_5.version"); // one at a time
    EXPECT_EQ(started(), 1);
    EXPECT_EQ(host.started.first(), "5 http://h task_5.version");
    TCheckVersionInfo info;
    info.Status = 2;
    info.Message = QStringLiteral("Найдено обновление");
    // Delivering the result ends the check: the info is stored, the callback runs once and the
    // running mark is cleared.
    task.SetVersionInfo(info);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(task.VersionInfo().Status, 2);
    EXPECT_FALSE(task.CheckRunning());
    task.CheckVersion("http://h", "task_5.version");
    // With the first check finished, the same request goes through again, so the count rises from
    // 1 to 2.
    EXPECT_EQ(started(), 2);
}
