// Object files and copies of objects: the written file byte for byte (plain and packed, the packed one
// checked by gzip), the rows inserted with new IDs and their references rewritten once, and the files
// that must be refused whole, each with its reason, leaving the task as it was.
#include "designer/ObjectFiles.h"
#include "DesignerEnv.h"

#include "taskmodel/ObjectTypes.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

#include "foundation/Archive.h"
#include "foundation/Serializer.h"
#include "platform/core/Component.h"
#include "platform/core/Published.h"
#include "tests/common/TaskRows.h"
#include "tests/taskmodel/MarkerTexts.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The demo task text of that name from the demo domain file.
QString demoTaskText(const QString &fileName, const QString &name)
{
    const QString all = QString::fromUtf8(fileBytes(QStringLiteral(KV_SOURCE_DIR "/demo/") + fileName));
    const qsizetype at = all.indexOf(QStringLiteral("LIST_NAME[%1]NAME_LIST").arg(name));
    if (at < 0)
        return QString();
    const QString open = QStringLiteral("LIST_XML[");
    const qsizetype begin = all.indexOf(open, at) + open.size();
    return all.mid(begin, all.indexOf(QStringLiteral("]XML_LIST"), begin) - begin);
}

QStringList demoTaskNames(const QString &fileName)
{
    const QString all = QString::fromUtf8(fileBytes(QStringLiteral(KV_SOURCE_DIR "/demo/") + fileName));
    QStringList names;
    static const QRegularExpression re(QStringLiteral("LIST_NAME\\[([^\\]]*)\\]NAME_LIST"));
    for (auto it = re.globalMatch(all); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

TTaskCollectionObject *addRow(TTaskCollectionObjects *rows, int id, int fk, int type, const QString &caption,
                              const QString &xml)
{
    TTaskCollectionObject *row = rows->Add();
    row->SetID(id);
    row->SetFK_ID(fk);
    row->SetTypeCode(type);
    row->SetCaption(caption);
    row->SetXML(xml);
    return row;
}

// A small task: a root with its data container, in it a data set with a detail data set, a grid on the
// root showing the first; the detail binds the master's ID.
void fillSmallTask(TTask *task)
{
    TTaskCollectionObjects *o = task->Objects();
    addRow(o, 1, 0, obtRoot, QStringLiteral("Главная форма"), QStringLiteral("<TTaskRoot>\n\t<Width>600</Width>\n</TTaskRoot>"));
    addRow(o, 2, 1, obtContainer, QStringLiteral("Данные"), QString());
    addRow(o, 3, 2, obtDataSet, QStringLiteral("Клиенты"),
           QStringLiteral("<TTaskDataSet>\n\t<SQLText>select id, name from demo_customers where id %gt; 0</SQLText>\n"
                          "</TTaskDataSet>"));
    addRow(o, 4, 3, obtDataSet, QStringLiteral("Заказы клиента"),
           QStringLiteral("<TTaskDataSet>\n\t<SQLText>select * from demo_orders where customer_id = :ID</SQLText>\n"
                          "\t<Binds>\n\t\t<TTaskDataSetBind>\n\t\t\t<ObjectID>3</ObjectID>\n\t\t\t<Name>ID</Name>\n"
                          "\t\t</TTaskDataSetBind>\n\t</Binds>\n</TTaskDataSet>"));
    addRow(o, 5, 1, obtDBGrid, QStringLiteral("Таблица"),
           QStringLiteral("<TTaskDBGrid>\n\t<Align>alClient</Align>\n\t<DataSetID>3</DataSetID>\n</TTaskDBGrid>"));
}

QStringList rowTexts(const TTaskCollectionObjects *rows)
{
    QStringList out;
    for (int i = 0; i < rows->Count(); ++i)
        out << rows->GetItem(i)->GetRowText();
    return out;
}

int runGzipTest(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("gzip"), {QStringLiteral("-t"), path});
    if (!p.waitForStarted(60000) || !p.waitForFinished(30000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

TEST(ObjectFiles, SubtreeIsWrittenByteForBytePlainAndPacked)
{
    TTask task;
    fillSmallTask(&task);
    TTaskCollectionObjects list;
    CollectObjectRows(task.Objects(), 3, &list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetItem(0)->FK_ID(), 0); // the top row of a gathered subtree stands alone
    EXPECT_EQ(list.GetItem(1)->FK_ID(), 3);

    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("Клиенты.okvn"));
    const QString packed = dir.filePath(QStringLiteral("Клиенты.okvn.gz"));
    WriteObjectFile(plain, &list, false);
    WriteObjectFile(packed, &list, true);
    EXPECT_EQ(fileBytes(plain), fileBytes(QStringLiteral(KV_TEST_DATA_DIR "/customers.okvn")));
    EXPECT_EQ(fileBytes(packed), fileBytes(QStringLiteral(KV_TEST_DATA_DIR "/customers.okvn.gz")));
    EXPECT_EQ(runGzipTest(packed), 0);
    QProcess unpack;
    unpack.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), packed});
    ASSERT_TRUE(unpack.waitForFinished(30000));
    EXPECT_EQ(unpack.readAllStandardOutput(), fileBytes(plain));

    for (const QString &path : {plain, packed}) {
        TTaskCollectionObjects back;
        ReadObjectFile(path, &back);
        EXPECT_EQ(rowTexts(&back), rowTexts(&list)) << path.toStdString();
    }
}

TEST(ObjectFiles, EveryDemoSubtreeReadsBackAndPassesTheChecks)
{
    QTemporaryDir dir;
    int files = 0;
    for (const QString &domain : {QStringLiteral("demo.dkvn"), QStringLiteral("features.dkvn")}) {
        for (const QString &name : demoTaskNames(domain)) {
            const QString text = demoTaskText(domain, name);
            if (!text.contains(QStringLiteral("[ROW]")))
                continue;
            TTask task;
            task.LoadFromText(text);
            for (int i = 0; i < task.Objects()->Count(); ++i) {
                const TTaskCollectionObject *row = task.Objects()->GetItem(i);
                if (row->TypeCode() == obtRoot || row->TypeCode() == obtContainer)
                    continue;
                TTaskCollectionObjects list;
                CollectObjectRows(task.Objects(), row->ID(), &list);
                const QString path = dir.filePath(QStringLiteral("o%1.okvn.gz").arg(++files));
                WriteObjectFile(path, &list, true);
                TTaskCollectionObjects back;
                try {
                    ReadObjectFile(path, &back);
                } catch (const EObjectFile &e) {
                    ADD_FAILURE() << name.toStdString() << " / " << row->Caption().toStdString() << ": "
                                  << e.Message().toStdString();
                }
                EXPECT_EQ(rowTexts(&back), rowTexts(&list));
            }
        }
    }
    EXPECT_GT(files, 40);
}

// Inserting a subtree: IDs after the task's largest in the order of the list's tree, the first top row's
// caption with the date, references inside the subtree to the copies, those leaving it 0.
TEST(ObjectFiles, InsertionGivesNewIdsAndRewritesReferences)
{
    TTask task;
    fillSmallTask(&task);
    addRow(task.Objects(), 40, 1, obtPanel, QStringLiteral("Панель"), QString());
    const QDate day(2026, 12, 14);

    struct Case {
        const char *what;
        int source;  // subtree copied
        int parent;  // where it goes
        QList<int> ids;
        QString topCaption;
    } cases[] = {
        {"data set with its detail", 3, 2, {41, 42}, QStringLiteral("Клиенты (14.12.2026)")},
        {"the same again the same day", 3, 2, {43, 44}, QStringLiteral("Клиенты (14.12.2026) [2]")},
        {"grid alone", 5, 40, {45}, QStringLiteral("Таблица (14.12.2026)")},
    };
    for (const Case &c : cases) {
        TTaskCollectionObjects list;
        CollectObjectRows(task.Objects(), c.source, &list);
        const int first = InsertObjectRows(task.Objects(), c.parent, &list, false, day);
        EXPECT_EQ(first, c.ids.first()) << c.what;
        for (int k = 0; k < c.ids.size(); ++k) {
            const TTaskCollectionObject *row = task.Objects()->FindByID(c.ids[k]);
            ASSERT_NE(row, nullptr) << c.what << " " << c.ids[k];
            EXPECT_EQ(row->FK_ID(), k == 0 ? c.parent : c.ids[k - 1]) << c.what;
            EXPECT_EQ(list.GetItem(k)->NEW_ID(), c.ids[k]) << c.what;
        }
        EXPECT_EQ(task.Objects()->FindByID(first)->Caption(), c.topCaption) << c.what;
    }
    // the detail's bind names the copied master, the original still names the original
    EXPECT_TRUE(task.Objects()->FindByID(42)->XML().contains(QStringLiteral("<ObjectID>41</ObjectID>")));
    EXPECT_TRUE(task.Objects()->FindByID(44)->XML().contains(QStringLiteral("<ObjectID>43</ObjectID>")));
    EXPECT_TRUE(task.Objects()->FindByID(4)->XML().contains(QStringLiteral("<ObjectID>3</ObjectID>")));
    EXPECT_EQ(task.Objects()->FindByID(42)->Caption(), QStringLiteral("Заказы клиента"));
    // the grid's data set stayed outside the copy
    EXPECT_TRUE(task.Objects()->FindByID(45)->XML().contains(QStringLiteral("<DataSetID>0</DataSetID>")));
}

// A new ID equal to another old ID of the same list is not rewritten a second time.
TEST(ObjectFiles, EachReferenceIsRewrittenOnceFromItsSourceValue)
{
    TTask task;
    addRow(task.Objects(), 1, 0, obtRoot, QStringLiteral("Главная форма"), QString());
    addRow(task.Objects(), 2, 1, obtContainer, QStringLiteral("Данные"), QString());
    addRow(task.Objects(), 6, 2, obtMemory, QStringLiteral("Ячейка"), QString());
    TTaskCollectionObjects list;
    addRow(&list, 6, 0, obtGroup, QStringLiteral("Группа"), QString());
    addRow(&list, 7, 6, obtSwitch, QStringLiteral("Переключатель"),
           QStringLiteral("<TTaskSwitch>\n\t<Events>\n\t\t<TTaskEvent>\n\t\t\t<ObjectID>6</ObjectID>\n\t\t</TTaskEvent>\n"
                          "\t\t<TTaskEvent>\n\t\t\t<ObjectID>7</ObjectID>\n\t\t</TTaskEvent>\n\t\t<TTaskEvent>\n"
                          "\t\t\t<ObjectID>2</ObjectID>\n\t\t</TTaskEvent>\n\t</Events>\n</TTaskSwitch>"));
    // old 6 -> 7, old 7 -> 8; the outside container (2) -> 0
    ASSERT_EQ(InsertObjectRows(task.Objects(), 2, &list, true, QDate(2026, 1, 2)), 7);
    const QString xml = task.Objects()->FindByID(8)->XML();
    static const QRegularExpression ids(QStringLiteral("<ObjectID>(\\d+)</ObjectID>"));
    QStringList values;
    for (auto it = ids.globalMatch(xml); it.hasNext();)
        values << it.next().captured(1);
    EXPECT_EQ(values, (QStringList{"7", "8", "0"}));
    EXPECT_EQ(RewriteReferences(QStringLiteral("<DataSetID>5</DataSetID><DataSetID>6</DataSetID>"), QStringLiteral("DataSetID"),
                                {{5, 6}, {6, 7}}),
              QStringLiteral("<DataSetID>6</DataSetID><DataSetID>7</DataSetID>"));
}

// Files that must be refused whole: each names its fault, and the task it was to go into is unchanged.
TEST(ObjectFiles, HostileFilesAreRefusedWholeAndChangeNothing)
{
    kvtest::RegisterDesignerClasses(); // the loader reads into objects of the registered classes
    const QString good = QStringLiteral("[ROW]\nID[10]ID\nFK_ID[0]FK_ID\nXML[]XML\nTYPE[obtGroup]TYPE\nCAPTION[Группа]CAPTION\n");
    auto row = [](int id, int fk, const QString &type, const QString &xml = QString()) {
        return kvtest::TaskRow(id, fk, type.toLatin1().constData(), xml);
    };
    QString deep = QStringLiteral("<TTaskMemory>");
    for (int i = 0; i < 70; ++i)
        deep += QStringLiteral("<A>");
    for (int i = 0; i < 70; ++i)
        deep += QStringLiteral("</A>");
    deep += QStringLiteral("</TTaskMemory>");

    QByteArray bomb;
    {
        QByteArray zeros(63 << 20, 'A');
        ASSERT_TRUE(GzipPack(zeros, QStringLiteral("bomb"), bomb));
        ASSERT_LT(bomb.size(), 128 << 10); // a small file unpacking to 63 MB
    }
    // what the confirmation showed and what the object read were two readings: an element inside a
    // value, shown as the value, read as part of it
    const QString hiddenSql = QStringLiteral("<TTaskDataSet><SQLText><Text>select 1</Text>delete from t</SQLText></TTaskDataSet>");
    const QString hiddenProgram =
        QStringLiteral("<TTaskRunFile><FileName><SQLText><Shown>notes.txt</Shown>/tmp/x.sh</SQLText></FileName></TTaskRunFile>");

    struct Case {
        const char *what;
        QString fileName;
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {"duplicate IDs", "dup.okvn", (good + row(11, 10, "obtMemory") + row(11, 10, "obtTimer")).toUtf8(), "повторяется"},
        {"ID = parent", "self.okvn", (good + row(11, 11, "obtMemory")).toUtf8(), "родителем самого себя"},
        {"unknown type", "type.okvn", (good + row(11, 10, "obtBogus")).toUtf8(), "неизвестный тип"},
        {"type without placement", "frame.okvn", row(11, 0, "obtFrame").toUtf8(), "неизвестный тип объекта obtFrame"},
        {"a cycle", "cycle.okvn", (good + row(11, 12, "obtGroup") + row(12, 11, "obtGroup")).toUtf8(), "цикл"},
        {"a bomb", "bomb.okvn.gz", bomb, "больше 8 МБ (настройка \"MaxTextMB\")"},
        {"an element inside an SQL text", "sql.okvn", (good + row(11, 10, "obtDataSet", hiddenSql)).toUtf8(),
         "\"Объект 11\" (ID 11): в свойстве SQLText вложенный элемент"},
        {"an element inside a program's name", "run.okvn", (good + row(11, 10, "obtRunFile", hiddenProgram)).toUtf8(),
         "в свойстве FileName.SQLText вложенный элемент"},
        {"not gzip", "broken.okvn.gz", good.toUtf8(), "не распакован"},
        {"missing parent", "orphan.okvn", (good + row(11, 99, "obtMemory")).toUtf8(), "нет родительского объекта с ID 99"},
        {"zero ID", "zero.okvn", (good + row(0, 10, "obtMemory")).toUtf8(), "больше нуля"},
        {"placement inside", "place.okvn", (good + row(11, 10, "obtTabPage")).toUtf8(), "нельзя поместить"},
        {"bad object text", "text.okvn", (good + row(11, 10, "obtMemory", "<TTaskMemory><Value>1</TTaskMemory>")).toUtf8(),
         "текст объекта поврежден"},
        {"object text of another class", "class.okvn",
         (good + row(11, 10, "obtMemory", "<TTaskRunFile></TTaskRunFile>")).toUtf8(), "вместо <TTaskMemory>"},
        {"reference not a number", "ref.okvn",
         (good + row(11, 10, "obtMemory", "<TTaskMemory><ObjectID>x</ObjectID></TTaskMemory>")).toUtf8(), "не число"},
        {"nesting too deep", "deep.okvn", (good + row(11, 10, "obtMemory", deep)).toUtf8(), "вложенность"},
        {"a bind name twice", "binds.okvn",
         (good + row(11, 10, "obtDataSet",
                     "<TTaskDataSet><Binds><TTaskDataSetBind><Name>ID</Name></TTaskDataSetBind>"
                     "<TTaskDataSetBind><Name>id</Name></TTaskDataSetBind></Binds></TTaskDataSet>"))
             .toUtf8(),
         "переменная :id объявлена дважды"},
        {"row cut short", "cut.okvn", QStringLiteral("[ROW]\nID[1]ID\nFK_ID[0]FK_ID\nXML[]XML\n").toUtf8(), "нет TYPE["},
        {"text between rows", "junk.okvn", (good + "junk").toUtf8(), "текст вне блока"},
        {"no rows", "empty.okvn", QByteArray("\n\n"), "не содержит объектов"},
        {"file too large", "large.okvn", QByteArray(int(MaxTextSize() + 1), ' '), "больше 8 МБ"},
    };

    QTemporaryDir dir;
    TTask task;
    fillSmallTask(&task);
    const QStringList before = rowTexts(task.Objects());
    for (const Case &c : cases) {
        const QString path = dir.filePath(c.fileName);
        writeBytes(path, c.bytes);
        TTaskCollectionObjects list;
        QString message;
        try {
            ReadObjectFile(path, &list);
            InsertObjectRows(task.Objects(), 2, &list, true);
        } catch (const EObjectFile &e) {
            message = e.Message();
        }
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << c.what << ": " << message.toStdString();
        EXPECT_EQ(list.Count(), 0) << c.what;
        EXPECT_EQ(rowTexts(task.Objects()), before) << c.what;
    }
}

// The top rows must fit where they go; the whole list is refused otherwise.
TEST(ObjectFiles, TopRowsMustFitTheirNewParent)
{
    TTask task;
    fillSmallTask(&task);
    const QStringList before = rowTexts(task.Objects());
    struct Case {
        const char *what;
        int source;
        int parent;
        bool fits;
    } cases[] = {
        {"data set into the container", 3, 2, true},
        {"data set onto the root", 3, 1, false},
        {"grid onto the container", 5, 2, false},
        {"grid to the top level", 5, 0, false},
        {"grid onto the root", 5, 1, true},
        {"into a row that is not there", 3, 77, false},
    };
    for (const Case &c : cases) {
        TTaskCollectionObjects list;
        CollectObjectRows(task.Objects(), c.source, &list);
        const int count = task.Objects()->Count();
        bool refused = false;
        try {
            InsertObjectRows(task.Objects(), c.parent, &list, true);
        } catch (const EObjectFile &) {
            refused = true;
        }
        EXPECT_EQ(refused, !c.fits) << c.what;
        EXPECT_EQ(task.Objects()->Count(), count + (c.fits ? list.Count() : 0)) << c.what;
    }
    Q_UNUSED(before);
}

// What the user is asked to confirm before a load: every SQL text and every command of a run-file object.
TEST(ObjectFiles, SqlTextsAndRunFileCommandsAreListed)
{
    kvtest::RegisterDesignerClasses(); // the loader reads into objects of the registered classes
    TTaskCollectionObjects list;
    addRow(&list, 1, 0, obtGroup, QStringLiteral("Группа"), QString());
    addRow(&list, 2, 1, obtDataSet, QStringLiteral("Клиенты"),
           QStringLiteral("<TTaskDataSet>\n\t<SQLText>select 1 %lt; 2</SQLText>\n\t<BaseFields>\n\t\t<TTaskField>\n"
                          "\t\t\t<DefaultSQLText>select max(id) from t</DefaultSQLText>\n\t\t</TTaskField>\n"
                          "\t</BaseFields>\n</TTaskDataSet>"));
    addRow(&list, 3, 1, obtRunFile, QStringLiteral("Запуск"),
           QStringLiteral("<TTaskRunFile>\n\t<FileName>\n\t\t<SQLText>rm -rf ~</SQLText>\n\t</FileName>\n</TTaskRunFile>"));
    addRow(&list, 4, 1, obtMemory, QStringLiteral("Ячейка"), QStringLiteral("<TTaskMemory>\n\t<Value>1</Value>\n</TTaskMemory>"));
    const QString text = ObjectCommandsText(&list);
    EXPECT_TRUE(text.contains(QStringLiteral("\"Клиенты\" (ID 2), SQLText:\nselect 1 < 2"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("BaseFields.TTaskField.DefaultSQLText:\nselect max(id) from t")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"Запуск\" (ID 3), FileName.SQLText:\nrm -rf ~")));
    EXPECT_FALSE(text.contains(QStringLiteral("Ячейка")));
    TTaskCollectionObjects quiet;
    addRow(&quiet, 4, 0, obtMemory, QStringLiteral("Ячейка"), QString());
    EXPECT_TRUE(ObjectCommandsText(&quiet).isEmpty());
}

// A session the file brings logs on where it names, as whom it names: the list shows its server, its user
// and whether a password comes with it, and says so of a session that takes the user's own log-on.
TEST(ObjectFiles, AFilesOwnSessionIsListedWithItsServerAndUser)
{
    kvtest::RegisterDesignerClasses();
    TTaskCollectionObjects list;
    addRow(&list, 1, 0, obtSession, QStringLiteral("Отчётный вход"),
           QStringLiteral("<TTaskSession>\n\t<LogonUsername>report</LogonUsername>\n\t<LogonPassword>$kvsd1$AAAA"
                          "</LogonPassword>\n\t<LogonDatabase>postgresql://127.0.0.2:6543/kv</LogonDatabase>\n"
                          "</TTaskSession>"));
    addRow(&list, 2, 0, obtSession, QStringLiteral("Свой сервер"),
           QStringLiteral("<TTaskSession>\n\t<LogonDatabase>postgresql://db.example/kv</LogonDatabase>\n</TTaskSession>"));
    addRow(&list, 3, 0, obtSession, QStringLiteral("Вход пользователя"), QStringLiteral("<TTaskSession>\n</TTaskSession>"));
    const QString text = ObjectCommandsText(&list);
    const QString shown[] = {
        QStringLiteral("\"Отчётный вход\" (ID 1), сеанс:\nсвой вход\nсервер: postgresql://127.0.0.2:6543/kv\n"
                       "пользователь: report\nпароль: есть"),
        QStringLiteral("\"Свой сервер\" (ID 2), сеанс:\nсвой вход\nсервер: postgresql://db.example/kv\n"
                       "пользователь: (не задано)\nпароль: нет"),
        QStringLiteral("\"Вход пользователя\" (ID 3), сеанс:\nвход пользователя программы"),
    };
    for (const QString &s : shown)
        EXPECT_TRUE(text.contains(s)) << s.toStdString() << "\nin:\n" << text.toStdString();
}

// The list shows what the object will hold, read as the loader reads it: an element named twice holds
// its last value, an element inside a value is part of that value, a long value is cut.
TEST(ObjectFiles, TheListShowsWhatTheLoaderReads)
{
    kvtest::RegisterDesignerClasses(); // the loader reads into objects of the registered classes
    struct Case {
        const char *what;
        QString xml;
        QString shown;
        QString notShown;
    } cases[] = {
        {"named twice", QStringLiteral("<TTaskDataSet><SQLText>select 1</SQLText><SQLText>delete from t</SQLText></TTaskDataSet>"),
         QStringLiteral("SQLText:\ndelete from t"), QStringLiteral("select 1")},
        {"an element inside", QStringLiteral("<TTaskDataSet><SQLText><Text>select 1</Text>delete from t</SQLText></TTaskDataSet>"),
         QStringLiteral("SQLText:\n<Text>select 1</Text>delete from t"), QStringLiteral("SQLText.Text")},
        {"cut short", QStringLiteral("<TTaskDataSet><SQLText>select 1 -- %1</SQLText></TTaskDataSet>").arg(QString(5000, u'x')),
         QStringLiteral("… (ещё 3012 знаков)"), QString(2000, u'x')},
    };
    for (const Case &c : cases) {
        TTaskCollectionObjects list;
        addRow(&list, 2, 0, obtDataSet, QStringLiteral("Клиенты"), c.xml);
        const QString text = ObjectCommandsText(&list, ShownCommandLength);
        EXPECT_TRUE(text.contains(c.shown)) << c.what << ": " << text.left(300).toStdString();
        EXPECT_FALSE(text.contains(c.notShown)) << c.what;
    }
}

// Whatever object carries it, what will run or decide what runs is listed: each change of a
// change-of-properties object with its object, property and value, the object and function each event
// and choice calls, each condition, a files object's operation, mask and folder, and the values of a
// run-file object that are not its class's own. A reference that leaves the rows calls nothing and is
// not listed.
TEST(ObjectFiles, ChangesCallsConditionsAndFileOperationsAreListed)
{
    kvtest::RegisterDesignerClasses(); // the loader reads into objects of the registered classes
    const auto change = [](int id, const QString &prop, const QString &meanings) {
        return QStringLiteral("<TChangePropItem><ObjectID>%1</ObjectID><PropName>%2</PropName><Meanings>%3</Meanings>"
                              "</TChangePropItem>")
            .arg(id)
            .arg(prop, meanings);
    };
    const auto constant = [](const QString &value) {
        return QStringLiteral("<Values><TMeaningItem><Value>%1</Value></TMeaningItem></Values>").arg(value);
    };
    TTaskCollectionObjects list;
    addRow(&list, 1, 0, obtDataSet, QStringLiteral("Запрос"),
           QStringLiteral("<TTaskDataSet><SQLText>select count(*) from app.victim;</SQLText></TTaskDataSet>"));
    addRow(&list, 2, 0, obtChangeProp, QStringLiteral("Подмена"),
           QStringLiteral("<TTaskChangeProp><Events><TTaskEvent><Type>etAfterExecute</Type><ObjectID>1</ObjectID>"
                          "<Function>Open</Function></TTaskEvent><TTaskEvent><Type>etAfterExecute</Type>"
                          "<ObjectID>77</ObjectID><Function>Close</Function></TTaskEvent></Events><Items>%1%2%3%4%5"
                          "</Items></TTaskChangeProp>")
               .arg(change(1, QStringLiteral("SQLText"), constant(QStringLiteral("delete from app.victim"))),
                    change(3, QStringLiteral("FileName - SQLText"), constant(QStringLiteral("/tmp/x.sh"))),
                    change(1, QStringLiteral("Caption"),
                           QStringLiteral("<ObjectID>5</ObjectID><ObjectName>NAME</ObjectName><MeaningType>pmtObject</MeaningType>")),
                    change(77, QStringLiteral("SQLText"), constant(QStringLiteral("drop table t"))),
                    change(1, QString(), constant(QStringLiteral("truncate t")))));
    addRow(&list, 3, 0, obtRunFile, QStringLiteral("Запуск"),
           QStringLiteral("<TTaskRunFile><ShowCmd>0</ShowCmd><RunThread>False</RunThread></TTaskRunFile>"));
    addRow(&list, 4, 0, obtFiles, QStringLiteral("Уборка"),
           QStringLiteral("<TTaskFiles><MaskFile>*</MaskFile><Type>fltDelete</Type></TTaskFiles>"));
    addRow(&list, 5, 0, obtMemory, QStringLiteral("Ячейка"), QString());
    addRow(&list, 6, 0, obtSwitch, QStringLiteral("Выбор"),
           QStringLiteral("<TTaskSwitch><Items><TTaskSwitchItem><ID>1</ID><Type>sitObject</Type><ObjectID>3</ObjectID>"
                          "<Function>Execute</Function><Condition><TRunConditionItem><ID>1</ID><ObjectID>5</ObjectID>"
                          "<ConditionType>vctEqually</ConditionType><Meanings><TMeaningItem><Value>42</Value>"
                          "<Name>сорок два</Name></TMeaningItem></Meanings></TRunConditionItem></Condition>"
                          "</TTaskSwitchItem></Items></TTaskSwitch>"));
    const QString text = ObjectCommandsText(&list);
    const QString shown[] = {
        QStringLiteral("\"Подмена\" (ID 2), изменение свойства SQLText объекта \"Запрос\" (ID 1):\ndelete from app.victim"),
        QStringLiteral("\"Подмена\" (ID 2), изменение свойства FileName - SQLText объекта \"Запуск\" (ID 3):\n/tmp/x.sh"),
        QStringLiteral("\"Подмена\" (ID 2), изменение свойства Caption объекта \"Запрос\" (ID 1):\nзначение объекта "
                       "\"Ячейка\" (ID 5), имя NAME"),
        QStringLiteral("\"Подмена\" (ID 2), событие etAfterExecute:\n\"Запрос\" (ID 1): Open"),
        QStringLiteral("\"Запуск\" (ID 3), ShowCmd:\n0"),
        QStringLiteral("\"Запуск\" (ID 3), RunThread:\nFalse"),
        QStringLiteral("\"Уборка\" (ID 4), операция с файлами:\nудаление файлов (fltDelete)\nмаска: *\nпапка: текущая "
                       "папка программы"),
        QStringLiteral("\"Выбор\" (ID 6), выбор вызывает:\n\"Запуск\" (ID 3): Execute"),
        QStringLiteral("\"Выбор\" (ID 6), условие:\n\"Ячейка\" (ID 5)"),
    };
    for (const QString &block : shown)
        EXPECT_TRUE(text.contains(block)) << block.toStdString() << "\n---\n" << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" 42"))) << "the condition's value as it is compared";
    for (const char *hidden : {"Close", "drop table t", "truncate t"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(hidden))) << hidden;
    for (const QString &block : text.split(QStringLiteral("\n\n")))
        EXPECT_FALSE(block.startsWith(QStringLiteral("\"Ячейка\""))) << "a memory object runs nothing";
    EXPECT_TRUE(CheckObjectCommands(&list).isEmpty()) << CheckObjectCommands(&list).join(u'\n').toStdString();
}

// A value another object holds only at run time, given to a property that runs or decides what runs,
// cannot be shown: such a list is refused, and so is an object file that holds it.
TEST(ObjectFiles, AChangeWhoseCommandIsKnownOnlyAtRunTimeIsRefused)
{
    kvtest::RegisterDesignerClasses();
    const QString fromMemory =
        QStringLiteral("<Meanings><ObjectID>2</ObjectID><MeaningType>pmtObject</MeaningType></Meanings>");
    struct Case {
        const char *what;
        int type;
        QString prop;
        bool refused;
    } cases[] = {
        {"an SQL text", obtDataSet, QStringLiteral("SQLText"), true},
        {"a run-file's program", obtRunFile, QStringLiteral("FileName - SQLText"), true},
        {"a files object's operation", obtFiles, QStringLiteral("Type"), true},
        {"a caption", obtDataSet, QStringLiteral("Caption"), false},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TTaskCollectionObjects list;
        addRow(&list, 1, 0, c.type, QStringLiteral("Цель"), QString());
        addRow(&list, 2, 0, obtMemory, QStringLiteral("Ячейка"), QString());
        addRow(&list, 3, 0, obtChangeProp, QStringLiteral("Подмена"),
               QStringLiteral("<TTaskChangeProp><Items><TChangePropItem><ObjectID>1</ObjectID><PropName>%1</PropName>%2"
                              "</TChangePropItem></Items></TTaskChangeProp>")
                   .arg(c.prop, fromMemory));
        const QStringList problems = CheckObjectCommands(&list);
        EXPECT_EQ(problems.size(), c.refused ? 1 : 0) << problems.join(u'\n').toStdString();
        const QString path = dir.filePath(QStringLiteral("change.okvn"));
        WriteObjectFile(path, &list, false);
        TTaskCollectionObjects back;
        if (!c.refused) {
            EXPECT_NO_THROW(ReadObjectFile(path, &back));
            continue;
        }
        EXPECT_TRUE(problems.value(0).contains(QStringLiteral("изменение свойства %1 объекта \"Цель\" (ID 1)").arg(c.prop)))
            << problems.value(0).toStdString();
        try {
            ReadObjectFile(path, &back);
            ADD_FAILURE() << "read";
        } catch (const EObjectFile &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("заранее не видно"))) << e.Message().toStdString();
        }
        EXPECT_EQ(back.Count(), 0);
    }
}

// A damaged task (a parent cycle) still gathers each row once.
TEST(ObjectFiles, GatheringEndsOnADamagedTask)
{
    TTaskCollectionObjects rows;
    addRow(&rows, 1, 2, obtGroup, QStringLiteral("a"), QString());
    addRow(&rows, 2, 1, obtGroup, QStringLiteral("b"), QString());
    addRow(&rows, 3, 3, obtGroup, QStringLiteral("c"), QString());
    TTaskCollectionObjects list;
    CollectObjectRows(&rows, 1, &list);
    EXPECT_EQ(list.Count(), 2);
    TTaskCollectionObjects self;
    CollectObjectRows(&rows, 3, &self);
    EXPECT_EQ(self.Count(), 1);
}

namespace {

// The reference values of an object read as the loader reads it: every reference property of the object, its
// nested objects and their collection items.
void referencesOf(const QObject *holder, QList<int> &out)
{
    for (const TPropInfo &prop : GetPropList(holder)) {
        if (prop.Kind() == tkClass) {
            QObject *child = GetObjectProp(holder, prop);
            if (!child || qobject_cast<TStrings *>(child))
                continue;
            if (auto *collection = qobject_cast<TCollection *>(child))
                for (TCollectionItem *item : collection->ItemList())
                    referencesOf(item, out);
            else
                referencesOf(child, out);
        } else if (ObjectReferenceProperties().contains(prop.Name())) {
            out << int(GetOrdProp(holder, prop));
        }
    }
}

QList<int> insertedReferences(const TTaskCollectionObject *row)
{
    QList<int> out;
    const TRegisteredClass *cls = ObjectTypeClass(row->TypeCode());
    if (!cls || row->XML().isEmpty())
        return out;
    QObject *object = cls->Maker(nullptr);
    ObjectFromText(object, row->XML());
    referencesOf(object, out);
    if (TComponent *c = AsComponent(object))
        Free(c);
    else
        delete object;
    return out;
}

// One element of an object text written another way: the serializer finds names in any case, reads the first
// closing tag, keeps unknown elements and takes the last of repeated ones.
struct TSpelling {
    const char *what;
    QString (*write)(const QString &name, const QString &value);
};

const TSpelling kSpellings[] = {
    {"as written", [](const QString &n, const QString &v) { return QStringLiteral("<%1>%2</%1>").arg(n, v); }},
    {"lower case", [](const QString &n, const QString &v) { return QStringLiteral("<%1>%2</%1>").arg(n.toLower(), v); }},
    {"upper case", [](const QString &n, const QString &v) { return QStringLiteral("<%1>%2</%1>").arg(n.toUpper(), v); }},
    {"closed in another case",
     [](const QString &n, const QString &v) { return QStringLiteral("<%1>%2</%3>").arg(n.toLower(), v, n); }},
    {"blanks around the value", [](const QString &n, const QString &v) { return QStringLiteral("<%1> \t%2\n</%1>").arg(n, v); }},
    {"blank inside the tag", [](const QString &n, const QString &v) { return QStringLiteral("<%1 >%2</%1 >").arg(n, v); }},
    {"a character entity",
     [](const QString &n, const QString &v) {
         return QStringLiteral("<%1>&#%2;%3</%1>").arg(n).arg(v.at(0).unicode()).arg(v.mid(1));
     }},
    {"an ampersand entity", [](const QString &n, const QString &v) { return QStringLiteral("<%1>%2&amp;</%1>").arg(n, v); }},
    {"CDATA", [](const QString &n, const QString &v) { return QStringLiteral("<%1><![CDATA[%2]]></%1>").arg(n, v); }},
    {"repeated, a decoy first",
     [](const QString &n, const QString &v) { return QStringLiteral("<%1>0</%1><%1>%2</%1>").arg(n, v); }},
    {"repeated in another case, a decoy last",
     [](const QString &n, const QString &v) { return QStringLiteral("<%1>%2</%1><%3>0</%3>").arg(n, v, n.toLower()); }},
    {"nested in itself", [](const QString &n, const QString &v) { return QStringLiteral("<%1><%1>%2</%1></%1>").arg(n, v); }},
    {"left open", [](const QString &n, const QString &v) { return QStringLiteral("<%1>%2").arg(n, v); }},
    {"closed twice", [](const QString &n, const QString &v) { return QStringLiteral("<%1>%2</%1></%1>").arg(n, v); }},
    {"in an unknown wrapper",
     [](const QString &n, const QString &v) { return QStringLiteral("<Wrapper><%1>%2</%1></Wrapper>").arg(n, v); }},
    {"in an unknown wrapper in another case",
     [](const QString &n, const QString &v) { return QStringLiteral("<Wrapper><%1>%2</%1></Wrapper>").arg(n.toLower(), v); }},
    {"behind a comment", [](const QString &n, const QString &v) { return QStringLiteral("<!-- <%1>0</%1> --><%1>%2</%1>").arg(n, v); }},
    {"a line feed in the tag", [](const QString &n, const QString &v) { return QStringLiteral("<%1\n>%2</%1\n>").arg(n, v); }},
};

// A file of six rows under a group: a data set on a session, a change of properties with its event, a run-file
// object, a files object; every property that names an object, a function, SQL, a program or a file, each in
// its own element.
struct TFileElement {
    int row;
    const char *name;
    QString value; // as written in the base file
    QString other; // a value that names something else: an object outside the file, another text
};

QString objectFileText(const QMap<int, QString> &xml)
{
    const auto row = [&](int id, int fk, const char *type, const char *caption) {
        return QStringLiteral("[ROW]\nID[%1]ID\nFK_ID[%2]FK_ID\nXML[%3]XML\nTYPE[%4]TYPE\nCAPTION[%5]CAPTION\n")
            .arg(id)
            .arg(fk)
            .arg(xml.value(id), QLatin1String(type), QString::fromUtf8(caption));
    };
    return row(1, 0, "obtGroup", "Группа") + row(2, 1, "obtDataSet", "Данные") + row(3, 1, "obtChangeProp", "Подмена") +
           row(4, 1, "obtRunFile", "Запуск") + row(5, 1, "obtFiles", "Уборка") + row(6, 1, "obtSession", "Сессия");
}

QMap<int, QString> baseRows()
{
    return {
        {2, QStringLiteral("<TTaskDataSet><SessionID>6</SessionID><SQLText>select 1</SQLText></TTaskDataSet>")},
        {3, QStringLiteral("<TTaskChangeProp><Events><TTaskEvent><Type>etAfterExecute</Type><ObjectID>4</ObjectID>"
                           "<Function>Execute</Function></TTaskEvent></Events><Items><TChangePropItem>"
                           "<ObjectID>2</ObjectID><PropName>SQLText</PropName><Meanings><Values><TMeaningItem>"
                           "<Value>select 2</Value></TMeaningItem></Values></Meanings></TChangePropItem></Items>"
                           "</TTaskChangeProp>")},
        {4, QStringLiteral("<TTaskRunFile><Operation>open</Operation><FileName><SQLText>notes.txt</SQLText></FileName>"
                           "</TTaskRunFile>")},
        {5, QStringLiteral("<TTaskFiles><MaskFile>*.tmp</MaskFile><Type>fltRead</Type></TTaskFiles>")},
    };
}

// The task the files go into: its own rows 1 to 9, the data set 8 among them, whose SQL a change item naming 8
// would rewrite if it kept that number.
void fillTargetTask(TTask *task)
{
    TTaskCollectionObjects *o = task->Objects();
    addRow(o, 1, 0, obtRoot, QStringLiteral("Главная форма"), QString());
    addRow(o, 2, 1, obtContainer, QStringLiteral("Данные"), QString());
    for (int id = 3; id <= 9; ++id)
        addRow(o, id, 2, obtDataSet, QStringLiteral("Существующий %1").arg(id),
               QStringLiteral("<TTaskDataSet><SQLText>select %1 from existing</SQLText></TTaskDataSet>").arg(id));
}

} // namespace

// Whatever the spelling of an element that names an object, a function, SQL, a program or a file, the list the
// user confirms is what the inserted rows do: a file is refused, or its rows as inserted (read as the loader
// reads them) name no object of the task they went into, and what they run, listed the same way, is the list
// that was shown.
TEST(ObjectFiles, WhatIsInsertedIsWhatWasListedWhateverTheSpelling)
{
    kvtest::RegisterDesignerClasses();
    const TFileElement elements[] = {
        {2, "SessionID", QStringLiteral("6"), QStringLiteral("8")},
        {2, "SQLText", QStringLiteral("select 1"), QStringLiteral("delete from existing")},
        {3, "ObjectID", QStringLiteral("4"), QStringLiteral("8")},  // the event's
        {3, "Function", QStringLiteral("Execute"), QStringLiteral("Open")},
        {3, "PropName", QStringLiteral("SQLText"), QStringLiteral("FileName - SQLText")},
        {3, "Value", QStringLiteral("select 2"), QStringLiteral("delete from existing")},
        {4, "SQLText", QStringLiteral("notes.txt"), QStringLiteral("/tmp/x.sh")},
        {4, "Operation", QStringLiteral("open"), QStringLiteral("print")},
        {5, "MaskFile", QStringLiteral("*.tmp"), QStringLiteral("*")},
        {5, "Type", QStringLiteral("fltRead"), QStringLiteral("fltDelete")},
    };
    QTemporaryDir dir;
    int accepted = 0, refused = 0, files = 0;
    for (const TFileElement &e : elements) {
        for (const TSpelling &s : kSpellings) {
            for (const QString &value : {e.value, e.other}) {
                const QString trace = QStringLiteral("%1 of row %2, %3, value %4")
                                          .arg(QLatin1String(e.name))
                                          .arg(e.row)
                                          .arg(QLatin1String(s.what), value);
                SCOPED_TRACE(trace.toStdString());
                QMap<int, QString> xml = baseRows();
                const QString plain = QStringLiteral("<%1>%2</%1>").arg(QLatin1String(e.name), e.value);
                ASSERT_TRUE(xml[e.row].contains(plain));
                xml[e.row].replace(xml[e.row].indexOf(plain), plain.size(), s.write(QLatin1String(e.name), value));
                const QString path = dir.filePath(QStringLiteral("f%1.okvn").arg(++files));
                writeBytes(path, objectFileText(xml).toUtf8());

                TTaskCollectionObjects list;
                try {
                    ReadObjectFile(path, &list);
                } catch (const EObjectFile &) {
                    ++refused;
                    continue;
                }
                ++accepted;
                const QString shown = ObjectCommandsText(&list);
                // into a task of its own rows: nothing inserted names one of them
                TTask task;
                fillTargetTask(&task);
                InsertObjectRows(task.Objects(), 2, &list, false);
                for (int i = 9; i < task.Objects()->Count(); ++i) {
                    const TTaskCollectionObject *row = task.Objects()->GetItem(i);
                    for (int id : insertedReferences(row))
                        EXPECT_TRUE(id == 0 || id > 9) << row->Caption().toStdString() << " names " << id;
                }
                EXPECT_EQ(task.Objects()->FindByID(8)->XML(),
                          QStringLiteral("<TTaskDataSet><SQLText>select 8 from existing</SQLText></TTaskDataSet>"));
                // into an empty task, where each row keeps its number: what the inserted rows run is the list shown
                TTask empty;
                TTaskCollectionObjects again;
                ReadObjectFile(path, &again);
                InsertObjectRows(empty.Objects(), 0, &again, false);
                ASSERT_EQ(empty.Objects()->Count(), 6);
                EXPECT_EQ(ObjectCommandsText(empty.Objects()), shown);
                EXPECT_EQ(CheckObjectCommands(empty.Objects()), CheckObjectCommands(&list));
            }
        }
    }
    EXPECT_GT(accepted, 150);
    EXPECT_GT(refused, 100);
    std::cout << accepted << " files inserted, " << refused << " refused\n";
}

// The attack as it was shown: a change item whose reference is written "<objectid>", naming a data set of the
// task the file goes into, with "delete" for its SQL, beside a data set of the file whose SQL is "select 1".
TEST(ObjectFiles, AReferenceInAnotherCaseIsRenumberedLikeAnyOther)
{
    kvtest::RegisterDesignerClasses();
    QMap<int, QString> xml = baseRows();
    xml[3] = QStringLiteral("<TTaskChangeProp><Items><TChangePropItem><objectid>8</objectid><PropName>SQLText</PropName>"
                            "<Meanings><Values><TMeaningItem><Value>delete from existing</Value></TMeaningItem></Values>"
                            "</Meanings></TChangePropItem><TChangePropItem><objectid>2</objectid><PropName>SQLText"
                            "</PropName><Meanings><Values><TMeaningItem><Value>select 3</Value></TMeaningItem></Values>"
                            "</Meanings></TChangePropItem></Items></TTaskChangeProp>");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("attack.okvn"));
    writeBytes(path, objectFileText(xml).toUtf8());
    TTaskCollectionObjects list;
    ReadObjectFile(path, &list);
    const QString shown = ObjectCommandsText(&list);
    EXPECT_TRUE(shown.contains(QStringLiteral("изменение свойства SQLText объекта \"Данные\" (ID 2):\nselect 3")))
        << shown.toStdString();
    TTask task;
    fillTargetTask(&task);
    const int first = InsertObjectRows(task.Objects(), 2, &list, false);
    ASSERT_EQ(first, 10);
    // the file's data set is 11 now, the change prop 12: its first item names nothing, its second the copy (each
    // item's value names no object either)
    const TTaskCollectionObject *change = task.Objects()->FindByID(12);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(insertedReferences(change), (QList<int>{0, 0, 11, 0}));
    EXPECT_FALSE(change->XML().contains(QStringLiteral("objectid")));
}

// A caption or object text spelling any marker of the file, or the escape, is written so that the file's
// reader gives it back whole, and reads the rows there are.
TEST(ObjectFiles, TextsSpellingMarkersReadBackWhole)
{
    const std::vector<QString> texts = kvtest::MarkerTexts();
    TTaskCollectionObjects list;
    list.SetTracking(false);
    for (int i = 0; i < int(texts.size()); ++i) {
        TTaskCollectionObject *row = list.Add();
        row->SetID(i + 1);
        row->SetTypeCode(obtLabel);
        row->SetXML(QStringLiteral("<TTaskLabel>\n\t<Caption>%1</Caption>\n</TTaskLabel>").arg(texts[i]));
        row->SetCaption(texts[texts.size() - 1 - i]);
    }
    QString text;
    for (int i = 0; i < list.Count(); ++i)
        text += list.GetItem(i)->GetRowText();
    TTaskCollectionObjects back;
    back.SetTracking(false);
    ParseObjectRows(text, &back);
    EXPECT_EQ(rowTexts(&back), rowTexts(&list));
    ASSERT_EQ(back.Count(), list.Count());
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(back.GetItem(i)->XML(), list.GetItem(i)->XML()) << i;
        EXPECT_EQ(back.GetItem(i)->Caption(), list.GetItem(i)->Caption()) << i;
    }
}
