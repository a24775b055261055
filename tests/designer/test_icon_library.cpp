// Icon library files (".ikvn"): a list written byte for byte as the golden file, read back whole, and
// damaged files refused with the list left as it was.
#include "taskmodel/IconLists.h"
#include "taskmodel/Task.h"

#include "platform/core/Exceptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// A file that cannot be opened gives an empty array instead of a failure here, so the tests notice
// a missing golden file only through their own comparisons or emptiness checks.
QByteArray dataFile(const char *name)
{
    QFile f(QStringLiteral(KV_TEST_DATA_DIR "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString dataPath(const char *name) { return QStringLiteral(KV_TEST_DATA_DIR "/") + QLatin1String(name); }

// A copy of a list's contents by value, so it can be compared after the list itself has changed.
// The ID is left out on purpose of the comparison: a list with ID 7 still equals its source when
// size, name and icon data match in order.
struct ListState {
    int Width, Height;
    QString Name;
    QStringList Data;
    bool operator==(const ListState &) const = default;
};

ListState stateOf(const TImageListItem *list)
{
    ListState s{list->Width(), list->Height(), list->Name(), {}};
    for (int i = 0; i < list->ImageItems()->Count(); ++i)
        s.Data << list->ImageItems()->GetItem(i)->Data();
    return s;
}

} // namespace

TEST(IconLibrary, ListIsWrittenAsTheGoldenFileAndReadBack)
{
    TTask task;
    TImageListItems *lists = task.Options()->ImageListItems();
    TImageListItem *list = lists->AddList(QStringLiteral("Значки & <стрелки>"), 16, 16);
    // The order of the two calls matters: the golden file and the pixel checks below both expect
    // red at position 0 and blue at position 1.
    ASSERT_TRUE(list->AddIconFile(dataPath("red16.ico"), -1));
    ASSERT_TRUE(list->AddIconFile(dataPath("blue16.ico"), -1));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("(16x16) Значки.ikvn"));
    list->SaveToFile(path);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), dataFile("icons.ikvn"));

    // a library read into another task's list: its name, size and the icons' bytes, the list keeps its ID
    TTask other;
    TImageListItem *target = other.Options()->ImageListItems()->AddList(QString(), 16, 16);
    // The ID is set before the load, so a load that overwrote it would show up as something other
    // than 7.
    target->SetID(7);
    target->LoadFromFile(dataPath("icons.ikvn"));
    EXPECT_EQ(target->ID(), 7);
    EXPECT_EQ(stateOf(target), stateOf(list));
    target->UpdateImages();
    ASSERT_EQ(target->Images().Images.size(), 2);
    EXPECT_EQ(target->Images().Images[0].pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(target->Images().Images[1].pixelColor(3, 3), QColor(Qt::blue));

    // a list without icons writes no ImageItems element and reads back empty, of its size and name
    TImageListItem *empty = lists->AddList(QStringLiteral("Пустой"), 24, 16);
    const QString emptyPath = dir.filePath(QStringLiteral("empty.ikvn"));
    empty->SaveToFile(emptyPath);
    QFile emptyFile(emptyPath);
    ASSERT_TRUE(emptyFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(emptyFile.readAll(), dataFile("empty.ikvn"));
    // The target still holds two icons and the size 16x16 from the load above, so this equality
    // also proves that a load replaces the old contents and does not append to them.
    target->LoadFromFile(emptyPath);
    EXPECT_EQ(stateOf(target), (ListState{24, 16, QStringLiteral("Пустой"), {}}));
}

TEST(IconLibrary, DamagedFilesLeaveTheListAsItWas)
{
    const QByteArray golden = dataFile("icons.ikvn");
    ASSERT_FALSE(golden.isEmpty());
    QByteArray badData = golden;
    // The characters @ and ! are outside the Base64 alphabet. If the golden file stopped
    // containing the searched run, nothing would be replaced, the load would succeed and the case
    // would fail on its empty message.
    badData.replace("AAABAAEAEBAAAAEAIABoBAAAFgAA", "@@@@!!!!");
    QByteArray hugeSize = golden;
    hugeSize.replace("<Width>16</Width>", "<Width>100000</Width>");
    // The reason is only a fragment of the expected message. It is never empty, so a load that
    // throws nothing leaves the message empty and fails the check as well.
    struct Case {
        const char *what;
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {"cut short", golden.left(golden.size() / 2), "кончается до </TImageListItem>"},
        {"no list element", QByteArray("<Other>\n</Other>"), "нет элемента <TImageListItem>"},
        {"an icon that is no Base64", badData, "не в Base64"},
        {"a size no icon has", hugeSize, "размер иконок 100000x16"},
        {"an empty file", QByteArray(), "нет элемента"},
    };
    QTemporaryDir dir;
    TTask task;
    TImageListItem *list = task.Options()->ImageListItems()->AddList(QStringLiteral("Свой"), 16, 16);
    ASSERT_TRUE(list->AddIconFile(dataPath("red16.ico"), -1));
    const ListState before = stateOf(list);
    int changes = 0;
    // Hooked up only after the list is filled, so the counter sees just the loads. It must still
    // be 0 after all five cases.
    task.Options()->ImageListItems()->SetOnChange([&changes](TImageListItem *) { ++changes; });
    for (const Case &c : cases) {
        const QString path = dir.filePath(QStringLiteral("bad.ikvn"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        // Closing writes out what QFile still buffers; without it the load could see fewer bytes
        // than the case describes.
        f.close();
        QString message;
        try {
            list->LoadFromFile(path);
        } catch (const EFileError &e) {
            message = e.Message();
        }
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << c.what << ": " << message.toStdString();
        EXPECT_EQ(stateOf(list), before) << c.what;
    }
    EXPECT_EQ(changes, 0);
}
