/*
 * Tests reading version details from a text block that sits between two markers in a program file.
 * Load finds the block, takes the translation and reads the strings of the table it names;
 * FindVersionData and QueryString are also tested by themselves. Temporary files cover good and
 * broken blocks, and one test reads the running program, which must therefore be built with the
 * values expected here.
 */
#include "foundation/Versions.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;

namespace {
QString WriteFile(const QTemporaryDir &dir, const char *name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QByteArray Block(const QByteArray &body)
{
    // The literal is split after \x7f because E is a hex digit and would be read as part of the
    // escape. The body brings its own last newline, since the end marker follows directly.
    return QByteArray("\x7f" "ELF junk") + "KOLVAREN-VERSION-BLOCK\n" + body + "KOLVAREN-VERSION-END\n" + "more";
}
} // namespace

TEST(Versions, RunningProgramCarriesItsBlock)
{
    TMVersions v;
    ASSERT_TRUE(v.Load());
    EXPECT_TRUE(v.Loaded);
    EXPECT_EQ(v.FileVersion, QStringLiteral("1.2.3.4"));
    EXPECT_EQ(v.FileDescription, QStringLiteral("Foundation tests"));
    EXPECT_EQ(v.ProductName, QStringLiteral("Kolvaren"));
    EXPECT_EQ(v.CompanyName, QStringLiteral("Quillmar"));
    EXPECT_EQ(v.LegalCopyright, QString::fromUtf8("© Quillmar"));
    TMVersions byName(QCoreApplication::applicationFilePath());
    EXPECT_TRUE(byName.Loaded);
    EXPECT_EQ(byName.FileVersion, v.FileVersion);
}

TEST(Versions, VersionTextHasTheBuildStamp)
{
    TMVersions v;
    v.FileVersion = QStringLiteral("1.2.3.4");
    // The day needs two digits: Mar 05 2021 fits, but a day padded with a space, as __DATE__ gives
    // it, does not.
    const QRegularExpression form(QStringLiteral(R"(^\[Версия:1\.2\.3\.4\] [A-Z][a-z]{2} \d\d \d{4} \d\d:\d\d:\d\d$)"));
    EXPECT_TRUE(form.match(v.GetVersionText()).hasMatch()) << v.GetVersionText().toStdString();
}

TEST(Versions, FilesWithAndWithoutBlocks)
{
    QTemporaryDir dir;
    struct Case {
        const char *name;
        QByteArray bytes;
        bool loaded;
        QString fileVersion;
        QString company;
    };
    const std::vector<Case> cases = {
        {"no block", "just some bytes", false, "old", "old"},
        {"no translation", Block("\\StringFileInfo\\0419FDE9\\FileVersion=2.0.0.0\n"), false, "old", "old"},
        {"unclosed block", QByteArray("KOLVAREN-VERSION-BLOCK\n\\VarFileInfo\\Translation=041904E3\n"), false, "old", "old"},
        {"first translation chooses the table",
         Block("\\VarFileInfo\\Translation=041904e3\n"
               "\\StringFileInfo\\040904B0\\FileVersion=9.9.9.9\n"
               "\\StringFileInfo\\041904E3\\FileVersion=3.1.0.7\n"
               "\\StringFileInfo\\041904E3\\CompanyName=Кто-то = и ещё\n"),
         true, "3.1.0.7", QString::fromUtf8("Кто-то = и ещё")},
        {"strings under another table stay empty",
         Block("\\VarFileInfo\\Translation=04090000\n\\StringFileInfo\\041904E3\\FileVersion=3.1.0.7\n"), true, "", ""},
        {"marker without end, then a good block",
         QByteArray("KOLVAREN-VERSION-BLOCK\nxx") + Block("\\VarFileInfo\\Translation=041904E3\n\\StringFileInfo\\041904E3\\FileVersion=5.0.0.1\n"),
         true, "5.0.0.1", ""},
    };
    for (const Case &c : cases) {
        TMVersions v;
        v.FileVersion = v.CompanyName = QStringLiteral("old");
        const QString path = WriteFile(dir, "f.bin", c.bytes);
        EXPECT_EQ(v.Load(path), c.loaded) << c.name;
        EXPECT_EQ(v.Loaded, c.loaded) << c.name;
        EXPECT_EQ(v.FileVersion, c.fileVersion) << c.name;
        EXPECT_EQ(v.CompanyName, c.company) << c.name;
    }
    TMVersions missing;
    EXPECT_FALSE(missing.Load(dir.filePath("absent.exe")));
    EXPECT_TRUE(missing.FileVersion.isEmpty());
}

TEST(Versions, QueryStringByPathAndName)
{
    const QByteArray data = "\\A\\B=1\n\\a\\c=x=y\n";
    EXPECT_EQ(TMVersions::QueryString(data, "\\a", "b"), QStringLiteral("1"));
    // The value starts after the first equals sign, so x=y comes back whole.
    EXPECT_EQ(TMVersions::QueryString(data, "\\A", "C"), QStringLiteral("x=y"));
    EXPECT_FALSE(TMVersions::QueryString(data, "\\A", "D").has_value());
}

TEST(Versions, MarkersWithoutAnEndFindNothing)
{
    // a hostile file: a hundred thousand begin markers and no end; the search stops at the first
    QByteArray begin = QByteArray("KOLVAREN-VERSION-BLOCK") + '\n';
    QByteArray bytes;
    for (int i = 0; i < 100000; ++i)
        bytes += begin + "x";
    // With no end after the first marker there is none after the later ones, so trying each would
    // scan up to 2.4 MB again and again for nothing.
    EXPECT_TRUE(TMVersions::FindVersionData(bytes).isEmpty());
    // one good block after them still has its end found, through the first marker
    const QByteArray good = bytes + begin + "FileVersion=1\n" + QByteArray("KOLVAREN-VERSION-END") + '\n';
    EXPECT_FALSE(TMVersions::FindVersionData(good).isEmpty());
}
