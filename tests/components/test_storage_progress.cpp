// The progress of a file storage shown on a bar, a step-tree node or a window caption.
#include "components/StorageProgress.h"
#include "tests/foundation/FileStorageEnv.h"
#include "tests/foundation/test_db_env.h"

#include <QBuffer>
#include <QProgressBar>
#include <QTreeWidget>

using namespace kv;

namespace {

using kvtest::RandomBytes;

class StorageProgressTest : public kvtest::DbTest {};

TEST_P(StorageProgressTest, ProgressGoesToTheTargetAndCancelStopsTheDownload)
{
    const QByteArray data = RandomBytes(2500, 5);
    ASSERT_EQ(kvtest::UploadBytes(Host.Session(), QStringLiteral("p"), data, 0), 1);
    QProgressBar bar;
    // Declared after the bar, so the storage is destroyed before the bar it reports to.
    TOracleFileStorage fs(Host.Session(), 0, 1000);
    ShowStorageProgress(fs, &bar);
    QStringList steps;
    fs.OnStep = [&](const QString &text, bool &) { steps << text; };
    QByteArray back;
    QBuffer buf(&back);
    buf.open(QIODevice::ReadWrite);
    EXPECT_EQ(fs.Download(QStringLiteral("p"), buf), 0);
    EXPECT_EQ(back, data);
    EXPECT_EQ(bar.maximum(), 2500);
    EXPECT_EQ(bar.value(), 2500);
    // The three counts fit offsets of 0, 1000 and 2000 bytes in blocks of 1000: divided by 1024
    // and cut to whole numbers they give 0, 0 and 1, and the total of 2500 gives 2.
    EXPECT_EQ(steps, (QStringList{QStringLiteral("Выгрузка новой версии"), QStringLiteral("Выгружено (0 К из 2 К)"),
                                  QStringLiteral("Выгружено (0 К из 2 К)"), QStringLiteral("Выгружено (1 К из 2 К)")}));

    // Clearing goOn at the text with "1" stops the download partway. The buffer must still hold
    // its old bytes then, so nothing may be written to it before the whole content is there.
    fs.OnStep = [&](const QString &text, bool &goOn) { goOn = !text.startsWith(QStringLiteral("Выгружено (1")); };
    QByteArray cancelled("kept");
    QBuffer cb(&cancelled);
    cb.open(QIODevice::ReadWrite);
    EXPECT_EQ(fs.Download(QStringLiteral("p"), cb), TOracleFileStorage::Failed);
    EXPECT_EQ(cancelled, QByteArray("kept"));
}

TEST_P(StorageProgressTest, StepsGoToATreeNodeOrAFormCaption)
{
    QTreeWidget tree;
    auto *node = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("Обновление")});
    TOracleFileStorage fs(Host.Session(), 1, 1000);
    ShowStorageProgress(fs, node);
    EXPECT_EQ(fs.Name, QStringLiteral("Обновление"));
    QBuffer in;
    // 2048 random bytes make exactly 2 K and hardly shrink, which is why both sides of the
    // decompression caption read 2 K.
    in.setData(RandomBytes(2048, 8));
    in.open(QIODevice::ReadOnly);
    ASSERT_EQ(fs.Upload(QStringLiteral("n"), in), 1);
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(tree.topLevelItem(1)->text(0), QStringLiteral("Компрессия..."));
    EXPECT_EQ(tree.topLevelItem(1)->data(0, TOracleFileStorage::ImageIndexRole).toInt(), 49);
    EXPECT_TRUE(node->text(0).startsWith(QStringLiteral("Обновление ( 2 К из 2 К)")));

    QWidget form;
    TOracleFileStorage toForm(Host.Session(), 1, 1000);
    ShowStorageProgress(toForm, &form);
    QByteArray back;
    QBuffer out(&back);
    out.open(QIODevice::ReadWrite);
    ASSERT_EQ(toForm.Download(QStringLiteral("n"), out), 1);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Декомпрессия: 2 K -> 2 K"));
}

// A TEST_P body runs only for the parameters its suite is instantiated with, and GoogleTest wants
// that done in the fixture's own namespace, so this stands before the closing brace.
KV_DB_TEST_ENGINES(StorageProgressTest);

} // namespace
