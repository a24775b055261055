/*
 * Checks version comparison, the making of temporary files and the lookup of folders by type.
 * Version pairs run through a table that also says whether the user must be told of a malformed
 * one. The file tests touch the real disk: most of their work stays under a QTemporaryDir, which
 * deletes itself with its contents.
 */
#include "foundation/Files.h"
#include "NotifyCapture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;

TEST(Files, CompareVersionsNumericallyAndNeverThrows)
{
    struct Case {
        QString a, b;
        int sign; // -1, 0, 1
        bool reported;
    };
    const std::vector<Case> cases = {
        {"1.2.3.4", "1.2.3.4", 0, false},
        {"1.2.3.4", "1.2.3.5", -1, false},
        {"1.2.10.0", "1.2.9.0", 1, false},
        {"1.02.3.4", "1.2.3.4", 0, false},
        {"0.0.0.0", "1.0.0.0", -1, false},
        {"1.2.3.4", "", 1, true},
        {"1.2.3", "1.2.3.0", 1, true},
        {"1.2.x.4", "1.2.3.4", 1, true},
        {"1.2.3.4", "1..3.4", 1, true},
        {"abc", "abc", 0, false},
    };
    for (const Case &c : cases) {
        // A new capture for each case keeps the messages of earlier pairs from counting here.
        NotifyCapture capture;
        int r = 99;
        EXPECT_NO_THROW(r = CompareVersions(c.a, c.b));
        // Only the sign is fixed, not the size: a result of 7 becomes 1 - 0 = 1, and -7 becomes 0
        // - 1 = -1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a.toStdString() << " vs " << c.b.toStdString();
        EXPECT_EQ(!capture.messages.isEmpty(), c.reported) << c.a.toStdString() << " vs " << c.b.toStdString();
    }
}

TEST(Files, TempFileKeepsTheFolderAndHasNoDotOfItsOwn)
{
    QTemporaryDir base;
    // The dot stands in the folder's name, so dropping dots from the whole path instead of the
    // file name would lead to another folder.
    const QString dotted = base.filePath("john.doe");
    ASSERT_TRUE(QDir().mkpath(dotted));
    const QString a = GetTempFile(dotted, QStringLiteral("kv.html"));
    const QString b = GetTempFile(dotted, QStringLiteral("kv.html"));
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NE(a, b);
    const QFileInfo info(a);
    EXPECT_TRUE(info.exists());
    EXPECT_EQ(info.size(), 0);
    EXPECT_EQ(QDir(info.absolutePath()).canonicalPath(), QDir(dotted).canonicalPath());
    EXPECT_FALSE(info.fileName().contains(u'.'));
    EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("kvhtml")));
    EXPECT_TRUE(GetTempFile(base.filePath("missing/folder"), QStringLiteral("kv")).isEmpty());
    const QString inTemp = GetTempFile(QString(), QStringLiteral("kv"));
    EXPECT_TRUE(inTemp.startsWith(GetTempDir()));
    // This file lies outside base, so nothing else here deletes it.
    QFile::remove(inTemp);
}

TEST(Files, DirectoriesByType)
{
    EXPECT_TRUE(GetTempDir().endsWith(u'/'));
    EXPECT_EQ(GetDirectoryByType(dtCurrent), QDir::currentPath());
    EXPECT_EQ(GetDirectoryByType(dtTemp), GetTempDir());
    EXPECT_TRUE(GetDirectoryByType(dtCustom).isEmpty());
    EXPECT_TRUE(GetDirectoryByType(42).isEmpty());
    EXPECT_TRUE(GetDirectoryByType(-1).isEmpty());
}
