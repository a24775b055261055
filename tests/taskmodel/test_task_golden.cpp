// Golden task texts of three sizes read and written back byte for byte; the object rows of the largest
// carry every type code, and its data objects' XML is what their live classes write. Also the packed
// object file as a gzip member and the icon of an icon library file decoded by outside tools.
#include "taskmodel/IconLists.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "foundation/PasswordSeal.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskMessages.h"
#include "taskmodel/TaskSession.h"
#include "taskmodel/TaskSqlScript.h"
#include "test_icons.h"
#include "DataFiles.h"

#include "foundation/Archive.h"
#include "foundation/Serializer.h"
#include "foundation/TextScanner.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

using namespace kv;

namespace {

// Runs a tool with the input on standard input; its standard output, or empty with a failure.
QByteArray runTool(const QString &program, const QStringList &args, const QByteArray &input)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(60000)) {
        ADD_FAILURE() << program.toStdString() << " did not start";
        return {};
    }
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

} // namespace

TEST(TaskGolden, ThreeSizesRoundTripByteForByte)
{
    struct Case {
        const char *file;
        bool stamp;
        int rows;
    };
    for (const Case &c : {Case{"task_small.txt", false, 0}, Case{"task_medium.txt", false, 12},
                          Case{"task_all_types.txt", true, ObjectTypeCount}}) {
        SCOPED_TRACE(c.file);
        const QByteArray bytes = kvtest::DataFileBytes(c.file);
        ASSERT_FALSE(bytes.isEmpty());
        TTask task;
        task.LoadFromText(QString::fromUtf8(bytes));
        EXPECT_EQ(task.Objects()->Count(), c.rows);
        EXPECT_EQ(task.GetChangeCount(), 0);
        EXPECT_EQ(task.SaveToText(c.stamp).toUtf8(), bytes);
        // read again from its own output: the same document
        TTask again;
        again.LoadFromText(task.SaveToText(c.stamp));
        EXPECT_EQ(again.SaveToText(c.stamp).toUtf8(), bytes);
    }
}

TEST(TaskGolden, EveryTypeCodeAndItsContent)
{
    TTask task;
    task.LoadFromText(QString::fromUtf8(kvtest::DataFileBytes("task_all_types.txt")));
    TTaskCollectionObjects *rows = task.Objects();
    std::set<int> codes;
    for (int i = 0; i < rows->Count(); ++i) {
        const TTaskCollectionObject *r = rows->GetItem(i);
        codes.insert(r->TypeCode());
        EXPECT_TRUE(r->GetRowText().contains(QStringLiteral("TYPE[%1]TYPE").arg(ObjectTypeName(r->TypeCode()))));
        // the class name in the XML is the class of the type (none for obtNone and obtImageList)
        const QString cls = ObjectTypeClassName(r->TypeCode());
        EXPECT_EQ(r->GetClassName(), cls.isEmpty() ? QStringLiteral("Object_%1").arg(r->ID())
                                                   : QStringLiteral("%1_%2").arg(cls).arg(r->ID()));
    }
    EXPECT_EQ(codes.size(), size_t(ObjectTypeCount));
    EXPECT_EQ(*codes.begin(), 0);
    EXPECT_EQ(*codes.rbegin(), ObjectTypeCount - 1);

    // nesting and paths with Cyrillic captions
    EXPECT_EQ(rows->GetPathText(10 + obtDBGrid, QString()),
              QString::fromUtf8("Объект 1 -> Объект 2 -> Объект 20 -> Объект 21 -> Объект 22"));
    EXPECT_EQ(rows->FindTopObject(10 + obtToolSeparator)->Type(), obtRoot);

    // header: escapes, line feeds in a value, sealed nothing, icons rebuilt
    const TTaskOptions *o = task.Options();
    EXPECT_EQ(o->Comment(), QString::fromUtf8("Добавлены колонки:\nЦена <руб.> & Кол-во"));
    EXPECT_EQ(o->RegSaveName(), QString::fromUtf8("[7] Склад & <остатки>"));
    EXPECT_EQ(o->LoadingOptions()->SQLScripts()->Count(), 2);
    EXPECT_EQ(o->ImageListItems()->Count(), 2);
    ASSERT_NE(task.GetImageList(2), nullptr);
    EXPECT_EQ(task.GetImageList(2)->Images.size(), 1);
    EXPECT_EQ(task.GetImageList(2)->Images[0].size(), QSize(32, 32));

    // raw captions keep their markup; the XML of an ordinary object holds the escaped form
    EXPECT_EQ(rows->FindByID(10 + obtDataSet)->Caption(), QString::fromUtf8("Остатки <склад> & цены"));
    EXPECT_TRUE(rows->FindByID(10 + obtLabel)->XML().contains(QString::fromUtf8("Объект 10 %lt;a &amp; b%gt;")));

    // the data objects' XML is exactly what their classes write: nested fields, binds, events, legends
    const auto roundTrip = [&](QObject *object, int code) {
        const QString xml = rows->FindByID(10 + code)->XML();
        ObjectFromText(object, xml);
        EXPECT_EQ(ObjectToText(object), xml) << ObjectTypeName(code).toStdString();
    };
    TTaskDataSet ds;
    roundTrip(&ds, obtDataSet);
    ASSERT_EQ(ds.BaseFields()->Count(), 3);
    EXPECT_EQ(ds.BaseFields()->FindByName("PRICE")->Events()->Count(), 1);
    // the display options of a field are read, not skipped, so they are written back
    const TVisibleOptionsEh *shown = ds.BaseFields()->FindByName("PRICE")->VisibleOptions();
    EXPECT_EQ(shown->VisibleType(), TVisibleEnums::vftProgress);
    EXPECT_EQ(shown->ProgressOptions()->MaxField(), "QTY");
    EXPECT_EQ(shown->ProgressOptions()->RectType(), TVisibleEnums::vrtRoundRect);
    EXPECT_EQ(shown->ProgressOptions()->Gradient()->StopColorField(), "TONE");
    EXPECT_EQ(shown->ProgressOptions()->TextType(), TVisibleEnums::vpttPercent);
    EXPECT_EQ(shown->GanttOptions()->PositionType(), TVisibleEnums::vgptAutoDistrib);
    EXPECT_EQ(shown->GanttOptions()->Offset(), 2);
    EXPECT_EQ(ds.BaseFields()->FindByName("GRP")->VisibleOptions()->VisibleType(), TVisibleEnums::vftDefault);
    EXPECT_EQ(ds.BaseFields()->FindByName("NOTE")->AttrOptions()->UpdateTable()->TableName(), "stock_attr");
    EXPECT_EQ(ds.Legends()->GetItem(0)->CompareOptions()->FieldName(), "QTY");
    EXPECT_EQ(ds.Events()->Count(), 2);
    EXPECT_TRUE(ds.SQLText().contains(QString::fromUtf8("\r\n   and s.name <> 'Брак & <лом>'\r\n")));
    TTaskSession session;
    roundTrip(&session, obtSession);
    EXPECT_EQ(session.LogonDatabase(), "postgresql://db.example/stock");
    TTaskSQLScript script;
    roundTrip(&script, obtSQLScript);
    EXPECT_TRUE(script.SQLText().isEmpty());
    TTaskMessages messages;
    roundTrip(&messages, obtMessages);
    EXPECT_EQ(messages.SQLText().count(QStringLiteral("\r\n")), 3);
}

// A session's password is stored under the name task texts have always carried, "LogonPassword", sealed; a text
// written so reads into the session's plain password and writes back byte for byte. The plain session publishes
// no password of its own.
TEST(TaskGolden, ASessionsStoredPasswordKeepsItsNameAndText)
{
    const PasswordKeySource old = SetPasswordKeySource([] { return QByteArray(32, 'k'); });
    const QString database = QStringLiteral("postgresql://db.example/stock");
    const QString user = QStringLiteral("stock");
    const QString box = SealLogonPassword(TLogonSecret::Given(QStringLiteral("Склад-1")), TSealPurpose::TaskSession,
                                          database, user);
    ASSERT_TRUE(IsSealedPassword(box));
    const QString xml = QStringLiteral("<TTaskSession>\n\t<LogonUsername>%1</LogonUsername>\n"
                                       "\t<LogonPassword>%2</LogonPassword>\n\t<LogonDatabase>%3</LogonDatabase>\n"
                                       "\t<Events>\n\t\t<TTaskEvent>\n\t\t\t<Type>etAfterLogon</Type>\n"
                                       "\t\t\t<ObjectID>28</ObjectID>\n\t\t\t<Function>Open</Function>\n"
                                       "\t\t</TTaskEvent>\n\t</Events>\n</TTaskSession>")
                            .arg(user, box, database);
    TTaskSession session;
    ObjectFromText(&session, xml);
    EXPECT_EQ(session.LogonPassword(), QStringLiteral("Склад-1"));
    EXPECT_EQ(session.SealedLogonPassword(), box);
    EXPECT_EQ(session.property("LogonPassword").toString(), box);
    EXPECT_EQ(ObjectToText(&session).toStdString(), xml.toStdString());
    EXPECT_EQ(TaskObjectToText(&session, obtSession).toStdString(), xml.toStdString());
    EXPECT_LT(TDbSession::staticMetaObject.indexOfProperty("LogonPassword"), 0);
    SetPasswordKeySource(old);
}

TEST(TaskGolden, StampedTextLosesItsIdentityWithoutTheFlag)
{
    TTask task;
    task.LoadFromText(QString::fromUtf8(kvtest::DataFileBytes("task_all_types.txt")));
    const QString plain = task.SaveToText(false);
    const QString header = plain.left(plain.indexOf("[ROW]"));
    for (const char *tag : {"<Host>ws-12", "<DBUser>", "<OSUser>", "<IP>", "<Comment>"})
        EXPECT_FALSE(header.contains(QLatin1String(tag))) << tag;
    EXPECT_TRUE(header.contains("<Version>41</Version>"));
    // the rows are the same
    EXPECT_EQ(plain.mid(plain.indexOf("[ROW]")), task.SaveToText(true).mid(task.SaveToText(true).indexOf("[ROW]")));
}

TEST(ObjectFiles, PackedFileIsOneGzipMemberOfThePlainText)
{
    TTask task;
    task.LoadFromText(QString::fromUtf8(kvtest::DataFileBytes("task_medium.txt")));
    QTemporaryDir dir;
    const QString plain = dir.filePath("objects.okvn");
    const QString packed = dir.filePath("packed.okvn.gz"); // a packed file carries the archive extension
    SaveObjectsFile(plain, task.Objects(), false);
    SaveObjectsFile(packed, task.Objects(), true);
    const QByteArray plainBytes = kvtest::FileBytes(plain);
    ASSERT_TRUE(plainBytes.startsWith("[ROW]\nID[1]ID\n"));
    EXPECT_TRUE(plainBytes.contains(QString::fromUtf8("CAPTION[Таблица заказов]CAPTION\n").toUtf8()));
    const QByteArray packedBytes = kvtest::FileBytes(packed);
    ASSERT_GE(packedBytes.size(), 18);
    EXPECT_EQ(packedBytes.left(2), QByteArray("\x1f\x8b"));
    EXPECT_EQ(runTool("gunzip", {"-c"}, packedBytes), plainBytes);
    // the packed file read back gives the same rows
    auto stream = LoadArchiveFile(packed);
    ASSERT_TRUE(stream);
    const QString unpacked = QString::fromUtf8(stream->data());
    TTextScanner scanner(unpacked);
    TTaskCollectionObjects back;
    ReadObjectRows(scanner, &back);
    ASSERT_EQ(back.Count(), task.Objects()->Count());
    for (int i = 0; i < back.Count(); ++i)
        EXPECT_EQ(back.GetItem(i)->GetRowText(), task.Objects()->GetItem(i)->GetRowText());
}

TEST(IconLibrary, FileIconDecodesToTheOriginalBytes)
{
    QTemporaryDir dir;
    const QByteArray original = kvtest::IcoBytes(16, Qt::magenta);
    const QString icoPath = dir.filePath("m.ico");
    {
        QFile f(icoPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    TImageListItems lists;
    TImageListItem *list = lists.AddList(QString::fromUtf8("Значки"), 16, 16);
    ASSERT_TRUE(list->AddIconFile(icoPath, -1));
    const QString lib = dir.filePath("lib.ikvn");
    list->SaveToFile(lib);

    const QByteArray text = kvtest::FileBytes(lib);
    EXPECT_FALSE(text.contains("<ID>")); // the list's ID is not part of the library
    const QRegularExpression data(QStringLiteral("<Data>([^<]*)</Data>"));
    const auto match = data.match(QString::fromLatin1(text));
    ASSERT_TRUE(match.hasMatch());
    const QByteArray base64 = match.captured(1).toLatin1();
    EXPECT_TRUE(base64.contains("\r\n")); // lines of 76 characters
    const QByteArray decoded = runTool("base64", {"-d", "-i"}, base64);
    EXPECT_EQ(decoded, original);
    QBuffer buffer;
    buffer.setData(decoded);
    QImageReader reader(&buffer, "ico");
    const QImage image = reader.read();
    EXPECT_EQ(image.size(), QSize(16, 16)) << reader.errorString().toStdString();
    EXPECT_EQ(image.pixelColor(8, 8), QColor(Qt::magenta));
}
