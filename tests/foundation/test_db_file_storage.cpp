// Files stored in the database in blocks: round trips, replacement, cancel and damaged rows.
#include "FileStorageEnv.h"
#include "foundation/FileStorage.h"
#include "platform/db/TOCommit.h"
#include "test_db_env.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QRandomGenerator>

using namespace kv;

namespace {

using kvtest::RandomBytes;

// Stores byte arrays through TOracleFileStorage, reads them back and compares the bytes as well as
// the rows left in kv.file_header and kv.file_items. Upload and Download work on Host.Session(),
// which here is the same session as Admin, so SQL run through Admin sees an upload before it is
// committed. A file has one header row plus blocks numbered from 0, and the block size of 1000
// keeps the expected counts easy to work out. Damage is made with plain SQL after a good upload,
// and the following download must then refuse the file.
class FileStorageTest : public kvtest::DbTest {
protected:
    int Upload(const QString &name, const QByteArray &data, int compress, int blockSize = 1000)
    {
        return kvtest::UploadBytes(Host.Session(), name, data, compress, blockSize);
    }
    // The result is the compress type of the stored file, so 0 means a file stored unpacked was
    // read well; only TOracleFileStorage::Failed means failure. The buffer writes straight into
    // out, which lets callers see whether a failed download touched it.
    int Download(const QString &name, QByteArray &out)
    {
        TOracleFileStorage fs(Host.Session());
        QBuffer buf(&out);
        buf.open(QIODevice::ReadWrite);
        return fs.Download(name, buf);
    }
    // A download that fails, leaves the target as it was and says so once; the messages shown.
    QStringList ExpectRefused(const QString &name)
    {
        // A new collector for each call starts from an empty list, so a size of 1 below counts the
        // messages of this download alone.
        kvtest::Answering notes;
        // Content set beforehand tells a target left alone from one that was emptied or partly
        // written.
        QByteArray back("untouched");
        EXPECT_EQ(Download(name, back), TOracleFileStorage::Failed);
        EXPECT_EQ(back, QByteArray("untouched"));
        EXPECT_EQ(notes.Messages.size(), 1);
        return notes.Messages;
    }
};

TEST_P(FileStorageTest, RoundTripsKeepBytesSizesAndBlocks)
{
    struct Case {
        int size;
        int compress;
        int blocks; // stored blocks of 1000 bytes
    };
    // The sizes sit on the block edges: 1000 fills one block with no empty one after it, and 2001
    // needs a third block for its last byte. Empty data has no blocks when stored plain but one
    // when packed, because the packed form of nothing still has bytes. Random bytes hardly shrink,
    // so 2500 of them still take three blocks packed.
    const std::vector<Case> cases = {
        {0, 0, 0}, {1000, 0, 1}, {3000, 0, 3}, {2001, 0, 3}, {0, 1, 1}, {700, 1, 1}, {2500, 1, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("size %1 compress %2").arg(c.size).arg(c.compress).toStdString());
        const QByteArray data = RandomBytes(c.size, quint32(c.size + c.compress));
        TOCommit guard(Admin.get());
        // Every case uses the same name, so from the second pass on the upload also replaces the
        // file of the pass before. That is why one header is expected each time.
        ASSERT_EQ(Upload(QStringLiteral("build.bin"), data, c.compress), 1);
        guard.Commit();

        TDbQuery h(Admin.get(), QStringLiteral("select id, file_name, file_size, block_size, compress_type, "
                                               "compress_size, sha256 from kv.file_header"));
        h.Execute();
        ASSERT_FALSE(h.Eof());
        EXPECT_EQ(h.FieldAsString(1), QStringLiteral("build.bin"));
        EXPECT_EQ(h.FieldAsInteger(2), c.size);
        EXPECT_EQ(h.FieldAsInteger(3), 1000);
        EXPECT_EQ(h.FieldAsInteger(4), c.compress);
        const qint64 stored = h.FieldAsInteger(5);
        // The packed size depends on the packer, so an exact value is checked for plain storage
        // only.
        if (c.compress == 0) {
            EXPECT_EQ(stored, c.size);
        }
        // The hash is taken over the original bytes, not the packed ones, and is kept as
        // lower-case hex.
        EXPECT_EQ(h.FieldAsString(6),
                  QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()));
        const qint64 id = h.FieldAsInteger(0);
        h.Next();
        EXPECT_TRUE(h.Eof()) << "one header per name";
        h.Close();
        EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.file_items where file_header_id = %1").arg(id)), c.blocks);
        // This query has no header filter on purpose: blocks left over from a longer earlier file
        // would raise the maximum. With no rows coalesce gives -1, which equals blocks - 1 for the
        // empty plain file.
        EXPECT_EQ(Count(QStringLiteral("select coalesce(max(item_num), -1) from kv.file_items")), c.blocks - 1);

        QByteArray back;
        EXPECT_EQ(Download(QStringLiteral("BUILD.BIN"), back), c.compress);
        EXPECT_EQ(back, data);
    }
}

TEST_P(FileStorageTest, ANameDifferingInCaseReplacesTheStoredFile)
{
    ASSERT_EQ(Upload(QStringLiteral("Kolvaren"), "old", 0), 1);
    ASSERT_EQ(Upload(QStringLiteral("KOLVAREN"), "new one", 1), 1);
    Admin->Commit();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.file_header")), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.file_items")), 1); // the old blocks went with it
    QByteArray back;
    // The old file was stored plain and the new one packed, so a result of 1 shows that the header
    // was replaced along with the data.
    EXPECT_EQ(Download(QStringLiteral("kolvaren"), back), 1);
    EXPECT_EQ(back, QByteArray("new one"));
}

TEST_P(FileStorageTest, ACancelledUploadLeavesTheOldBuild)
{
    const QByteArray old = RandomBytes(1500, 1);
    ASSERT_EQ(Upload(QStringLiteral("app"), old, 0), 1);
    Admin->Commit();

    // Each text is the beginning of a step message, in the order the upload reports them: packing,
    // removing the old version, loading the new one, and progress once some data is in.
    for (const char *cancelAt : {"Компрессия...", "Удаление старой версии", "Загрузка новой версии", "Загружено (1 К"}) {
        SCOPED_TRACE(cancelAt);
        QStringList steps;
        {
            TOCommit guard(Admin.get());
            // Compression is on so that the packing step is reported at all, and blocks of 1000
            // make the 3000 random bytes report progress before the upload is complete.
            TOracleFileStorage fs(Host.Session(), 1, 1000);
            fs.OnStep = [&](const QString &text, bool &goOn) {
                steps << text;
                if (text.startsWith(QString::fromUtf8(cancelAt)))
                    goOn = false;
            };
            QBuffer in;
            in.setData(RandomBytes(3000, 2));
            in.open(QIODevice::ReadOnly);
            EXPECT_EQ(fs.Upload(QStringLiteral("app"), in), 0);
            EXPECT_TRUE(steps.last().startsWith(QString::fromUtf8(cancelAt)));
            // asked no more once cancelled
            EXPECT_FALSE(fs.DoStep(QStringLiteral("more")));
            EXPECT_EQ(steps.count(QStringLiteral("more")), 0);
            // the old build is still there even before the guard rolls back
            QByteArray back;
            // The 0 here is the compress type of the old file, which was stored plain, while the
            // cancelled upload would have been packed.
            EXPECT_EQ(Download(QStringLiteral("app"), back), 0);
            EXPECT_EQ(back, old);
        }
        EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.file_header")), 1);
    }
}

TEST_P(FileStorageTest, DamagedOrMissingRowsAreFailuresAndLeaveTheTarget)
{
    const QByteArray data = RandomBytes(2500, 3);
    ASSERT_EQ(Upload(QStringLiteral("f1"), data, 0), 1);
    ASSERT_EQ(Upload(QStringLiteral("f2"), data, 1), 1);
    ASSERT_EQ(Upload(QStringLiteral("f3"), data, 0), 1);
    ASSERT_EQ(Upload(QStringLiteral("f4"), data, 0), 1);
    // f1: a block changed in place (sizes still match: only the hash tells)
    TDbQuery change(Admin.get(), QStringLiteral("update kv.file_items set item = :B where item_num = 1 and "
                                                "file_header_id = (select id from kv.file_header where file_name = 'f1')"));
    change.DeclareVariable(QStringLiteral("B"), otBLOB);
    // The replacement is exactly as long as the block it overwrites, 1000 bytes, so block counts
    // and sizes stay consistent.
    change.SetVariable(QStringLiteral("B"), RandomBytes(1000, 4));
    change.Execute();
    // f2: packed data cut short
    kvtest::Exec(*Admin, QStringLiteral("delete from kv.file_items where item_num = 2 and "
                                "file_header_id = (select id from kv.file_header where file_name = 'f2')"));
    // The expression always comes to 2000, for instance 2510 - (2510 - 2000). That matches the two
    // blocks of 1000 left after the delete, so the sizes agree and the cut has to be noticed in
    // the packed data itself.
    kvtest::Exec(*Admin, QStringLiteral("update kv.file_header set compress_size = compress_size - "
                                "(compress_size - 2000) where file_name = 'f2'"));
    // f3: a block lost
    kvtest::Exec(*Admin, QStringLiteral("delete from kv.file_items where item_num = 0 and "
                                "file_header_id = (select id from kv.file_header where file_name = 'f3')"));
    // f4: a wrong size in the header
    kvtest::Exec(*Admin, QStringLiteral("update kv.file_header set file_size = 2400 where file_name = 'f4'"));
    // By now f3 has 1500 of its 2500 bytes, in blocks 1 and 2, and f4 still has 2500 bytes under a
    // header that says 2400.
    Admin->Commit();

    for (const char *name : {"f1", "f2", "f3", "f4", "missing"}) {
        SCOPED_TRACE(name);
        const QStringList messages = ExpectRefused(QString::fromLatin1(name));
        // ExpectRefused reports a wrong count without stopping the test, so this ASSERT guards the
        // messages[0] below against an empty list.
        ASSERT_EQ(messages.size(), 1);
        if (QByteArray(name) == "missing")
            EXPECT_EQ(messages[0], QStringLiteral("Файл missing не найден"));
        else
            EXPECT_TRUE(messages[0].startsWith(QStringLiteral("TOracleFileStorage::error - ")));
    }
}

TEST_P(FileStorageTest, AHeaderClaimingAHugeFileIsRefusedBeforeAllocating)
{
    const QByteArray data = RandomBytes(2500, 5);
    ASSERT_EQ(Upload(QStringLiteral("big"), data, 1), 1);
    ASSERT_EQ(Upload(QStringLiteral("more"), data, 0), 1);
    // a hostile header: a petabyte once unpacked; more blocks than the packed size says
    kvtest::Exec(*Admin, QStringLiteral("update kv.file_header set file_size = 1000000000000000 where file_name = 'big'"));
    // Ten bytes would fit into one block of 1000, yet three are stored, so the header contradicts
    // its own blocks.
    kvtest::Exec(*Admin, QStringLiteral("update kv.file_header set compress_size = 10 where file_name = 'more'"));
    Admin->Commit();
    for (const char *name : {"big", "more"}) {
        SCOPED_TRACE(name);
        ExpectRefused(QString::fromLatin1(name));
    }
}

TEST_P(FileStorageTest, AMillionBytesMakeTwoDefaultBlocksAndAFileIsStoredByItsName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kolvaren.bin"));
    const QByteArray data = RandomBytes(1000000, 7);
    {
        // The inner scope closes the file, which flushes its data to disk before UploadFile opens
        // the same path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // No block size is given, so the default applies: 1000000 / 500000 is exactly two blocks,
    // numbered 0 and 1.
    TOracleFileStorage fs(Host.Session(), 0);
    EXPECT_EQ(fs.BlockSize, 500000);
    EXPECT_EQ(fs.Session, Admin.get()); // the current session
    EXPECT_EQ(fs.UploadFile(path), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.file_header where file_name = 'kolvaren.bin' "
                                   "and coalesce(version, '') = ''")), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.file_items where item_num in (0, 1)")), 2);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.file_items")), 2);
    QByteArray back;
    EXPECT_EQ(Download(QStringLiteral("kolvaren.bin"), back), 0);
    EXPECT_EQ(back, data);
    EXPECT_THROW(fs.UploadFile(dir.filePath(QStringLiteral("missing.bin"))), EFileError);
}

// The packing functions are tested without a database. Unpacking succeeds only when the input is
// complete, nothing follows it and the result has exactly the size asked for; one byte less, one
// byte more, half the input and a trailing "x" are each refused.
TEST(FileStoragePacking, UnpackRefusesDamagedOrLongerData)
{
    const QByteArray data = RandomBytes(5000, 6);
    const QByteArray packed = PackFileData(data);
    QByteArray out;
    EXPECT_TRUE(UnpackFileData(packed, data.size(), out));
    EXPECT_EQ(out, data);
    EXPECT_FALSE(UnpackFileData(packed, data.size() - 1, out));
    EXPECT_FALSE(UnpackFileData(packed, data.size() + 1, out));
    EXPECT_FALSE(UnpackFileData(packed.left(packed.size() / 2), data.size(), out));
    EXPECT_FALSE(UnpackFileData(packed + "x", data.size(), out));
}

} // namespace

KV_DB_TEST_ENGINES(FileStorageTest);
