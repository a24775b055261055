// Writes into a folder other local users may write to: planted links, hard links and named pipes take
// nothing (and do not hold the writer), new files are created there and one's own files replaced; one's
// own folder works as before.
#include "platform/core/SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kv;

namespace {

QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

void Put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(SafeFiles, PlantedNamesInASharedFolderTakeNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString shared = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_TRUE(QFile::setPermissions(shared, QFileDevice::Permissions(0x7777))); // like /tmp
    EXPECT_FALSE(IsOwnFolder(shared));
    EXPECT_TRUE(IsOwnFolder(dir.path()));
    const QString victim = dir.filePath(QStringLiteral("profile"));
    const QString missing = dir.filePath(QStringLiteral("made-by-link"));
    auto link = [&](const QString &target, const QString &name) {
        EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(shared + u'/' + name).constData()), 0);
    };
    auto hardLink = [&](const QString &target, const QString &name) {
        EXPECT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(shared + u'/' + name).constData()), 0);
    };
    int reader = -1;
    struct Case {
        const char *What;
        std::function<void()> Plant;
        QString Name;
        bool Written;
    };
    const std::vector<Case> cases = {
        {"a link to the victim's file", [&] { link(victim, QStringLiteral("a.log")); }, QStringLiteral("a.log"), false},
        {"a link to a file not there yet", [&] { link(missing, QStringLiteral("b.log")); }, QStringLiteral("b.log"), false},
        {"a hard link to the victim's file", [&] { hardLink(victim, QStringLiteral("c.log")); }, QStringLiteral("c.log"), false},
        {"a named pipe nobody reads", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(shared + QStringLiteral("/f.log")).constData(), 0666), 0); },
         QStringLiteral("f.log"), false},
        {"a named pipe its planter holds open for reading",
         [&] {
             const QByteArray fifo = QFile::encodeName(shared + QStringLiteral("/g.log"));
             ASSERT_EQ(::mkfifo(fifo.constData(), 0666), 0);
             reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
             ASSERT_GE(reader, 0);
         },
         QStringLiteral("g.log"), false},
        {"a new name", [] {}, QStringLiteral("d.log"), true},
        {"one's own file written before", [&] { Put(shared + QStringLiteral("/e.log"), "older and longer"); },
         QStringLiteral("e.log"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        Put(victim, "PATH=/usr/bin\n");
        c.Plant();
        QString error;
        EXPECT_EQ(WriteFileNoLinks(shared + u'/' + c.Name, "written", &error), c.Written) << error.toStdString();
        EXPECT_EQ(error.isEmpty(), c.Written);
        EXPECT_EQ(Read(victim), QByteArray("PATH=/usr/bin\n"));
        EXPECT_FALSE(QFile::exists(missing));
        if (c.Written) {
            EXPECT_EQ(Read(shared + u'/' + c.Name), QByteArray("written"));
        }
    }
    if (reader >= 0) {
        char b[16];
        EXPECT_LE(::read(reader, b, sizeof b), 0) << "nothing went into the planted pipe";
        ::close(reader);
    }

    // permissions asked for hold from the start
    ASSERT_TRUE(WriteFileNoLinks(shared + QStringLiteral("/settings.ini"), "k=v", nullptr,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(QFile::permissions(shared + QStringLiteral("/settings.ini")) & 0x0777, QFileDevice::Permissions(0x0600));
}

TEST(SafeFiles, OnesOwnFolderReplacesTheFileWholeAndFollowsOnesOwnLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("real.txt"));
    Put(target, "old");
    ASSERT_EQ(::symlink("real.txt", QFile::encodeName(dir.filePath(QStringLiteral("alias.txt"))).constData()), 0);
    EXPECT_TRUE(WriteFileNoLinks(dir.filePath(QStringLiteral("alias.txt")), "new", nullptr));
    EXPECT_EQ(Read(target), QByteArray("new"));
    EXPECT_TRUE(WriteFileNoLinks(dir.filePath(QStringLiteral("fresh.txt")), "x", nullptr,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(QFile::permissions(dir.filePath(QStringLiteral("fresh.txt"))) & 0x0777, QFileDevice::Permissions(0x0600));
    QString error;
    EXPECT_FALSE(WriteFileNoLinks(dir.filePath(QStringLiteral("no/such/folder.txt")), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

// The lock between writers: a second holder waits until the first lets go, then takes it; nothing is
// left on disk once nobody holds it, and a file left by a holder that died is no lock at all.
TEST(SafeFiles, ALockWaitsForItsHolderAndLeavesNothingBehind)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("settings.ini.lock"));
    Put(path, "12345\nhost\n"); // what a crashed writer of an earlier version left
    TFileLock first(path);
    ASSERT_TRUE(first.TryLock(1000));
    TFileLock second(path);
    QString error;
    EXPECT_FALSE(second.TryLock(50, &error));
    EXPECT_FALSE(error.isEmpty());
    first.Unlock();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(second.TryLock(1000));
    EXPECT_TRUE(QFile::exists(path));
    second.Unlock();
    EXPECT_FALSE(QFile::exists(path));
}

// A replace leaves the file whole and nothing else in the folder, and keeps the permissions a replaced
// file had.
TEST(SafeFiles, AReplaceLeavesOnlyTheWholeFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("s.ini"));
    Put(path, "old");
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    const QByteArray big(300000, 'x');
    EXPECT_TRUE(WriteFileNoLinks(path, big, nullptr));
    EXPECT_EQ(Read(path), big);
    EXPECT_EQ(QFile::permissions(path) & 0x0777, QFileDevice::Permissions(0x0640));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("s.ini")});
}

} // namespace
