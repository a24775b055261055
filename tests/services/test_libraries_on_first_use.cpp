// The libraries a feature brings are loaded when the feature is first used, not at start: a process that
// works on SQLite has loaded neither libpq, libcurl, libxlsxwriter, QScintilla nor Qt Charts (with the OpenGL
// libraries it brings, through the views module); each is there, and works, once its feature runs (a PostgreSQL
// session, a transfer set up, a workbook written, an SQL editor made, a chart made). Checked in a child process of
// its own, whose libraries nothing else of the test run has touched. The program itself loads none of them at
// start, nor Qt PrintSupport (the views module's too; this test program links it for its reports), nor Qt's SQL
// and network modules, which it does not use: the sessions open their engines through the engines' own APIs and
// the log-on reads addresses with the C library's functions (Qt Network would bring Kerberos and the proxy library).
// The views module comes from the bytes the program carries, never from a file: the child runs from a folder of its
// own beside a stray module of another build, with the build folder out of reach.
#include "components/SqlMemo.h"
#include "controls/BaseChart.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/excel/XlsxWriter.h"
#include "platform/net/CurlEasy.h"
#include "platform/ui/ViewsModule.h"
#include "tests/common/OutOfBuildTree.h"
#include "tests/common/Waits.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

QByteArray Maps()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

bool Loaded(const char *library) { return Maps().contains(library); }

TEST(LibrariesOnFirstUse, Child)
{
    if (qEnvironmentVariableIsEmpty("KV_LAZY_CHILD"))
        GTEST_SKIP() << "only run as a child process";
    QTemporaryDir dir;
    kv::TDbSession sqlite;
    sqlite.SetLogonDatabase(dir.filePath(QStringLiteral("a.sqlite")));
    sqlite.SetLogonUsername(QStringLiteral("admin"));
    sqlite.SetLogonPassword(QStringLiteral("secret"));
    sqlite.LogOn();
    kv::TDbQuery(&sqlite, QStringLiteral("create table t (id integer)")).Execute();

    struct Feature {
        const char *library;
        std::function<void()> use;
        bool runs;
    };
    const Feature features[] = {
        {"/libpq.so",
         [] {
             kv::TDbSession pg;
             pg.SetLogonDatabase(QStringLiteral("postgresql://%1:%2/%3")
                                     .arg(qEnvironmentVariable("KV_TEST_PG_HOST"), qEnvironmentVariable("KV_TEST_PG_PORT"),
                                          qEnvironmentVariable("KV_TEST_PG_DB")));
             pg.SetLogonUsername(qEnvironmentVariable("KV_TEST_PG_USER"));
             pg.SetLogonPassword(qEnvironmentVariable("KV_TEST_PG_PASSWORD"));
             pg.LogOn();
             kv::TDbQuery q(&pg, QStringLiteral("select 41 + 1"));
             q.Execute();
             EXPECT_EQ(q.Field(0).toInt(), 42);
         },
         !qEnvironmentVariableIsEmpty("KV_TEST_PG_HOST")},
        {"/libcurl",
         [] {
             kv::TCurlEasy easy;
             EXPECT_NE(easy.Handle(), nullptr) << easy.ErrorText(CURLE_FAILED_INIT).toStdString();
         },
         true},
        {"/libxlsxwriter.so",
         [&dir] {
             const QString name = dir.filePath(QStringLiteral("a.xlsx"));
             kv::TXlsxWorkbook book(name);
             book.AddSheet(QStringLiteral("Лист"))->WriteString(0, 0, QStringLiteral("текст"), nullptr);
             book.Close();
             EXPECT_GT(QFileInfo(name).size(), 1000);
         },
         true},
        // the views module holds the editor, the charts and the keyring's jobs: the first of them opens it, and
        // brings the others' libraries with it
        {"/libqscintilla2_qt6.so",
         [] {
             auto *memo = new kv::TSynMemo(nullptr);
             memo->SetText(QStringLiteral("select 1"));
             EXPECT_EQ(memo->Text(), QStringLiteral("select 1"));
             kv::Free(memo);
         },
         true},
        {"/libQt6Charts.so",
         [] {
             kv::TChart chart;
             chart.SetTitle(QStringLiteral("Продажи"));
             EXPECT_EQ(chart.Title(), QStringLiteral("Продажи"));
         },
         true},
        {"/libqt6keychain.so",
         [] {
             // no keyring answers here: the job fails, its library is there
             QString text;
             kv::views::Views().RunKeyringJob(kv::views::IViewsModule::kjRead, QStringLiteral("KolvarenTest"),
                                              QStringLiteral("nothing kept"), text, 500);
             EXPECT_TRUE(text.isEmpty());
         },
         true},
    };
    for (const char *library : {"libkolvaren-views.so", "/libQt6OpenGL.so"})
        EXPECT_FALSE(Loaded(library)) << library << " loaded before its feature ran";
    for (const Feature &f : features)
        EXPECT_FALSE(Loaded(f.library)) << f.library << " loaded before its feature ran";
    for (const Feature &f : features) {
        if (!f.runs)
            continue;
        SCOPED_TRACE(f.library);
        f.use();
        EXPECT_TRUE(Loaded(f.library));
    }
    // a page printed through the module's printing
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("a.pdf")));
    EXPECT_TRUE(kv::views::Views().PrintPages(
        printer, 1, [](int) { return QSizeF(210, 297); },
        [](QPainter &painter, int) { painter.drawText(QPointF(50, 50), QStringLiteral("Итого")); }));
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("a.pdf"))).size(), 500);
    // the module the program carries, from memory; no file of that name is mapped
    EXPECT_TRUE(Loaded("/memfd:libkolvaren-views.so")) << Maps().toStdString();
    for (const QByteArray &line : Maps().split('\n'))
        EXPECT_FALSE(kvtest::MapsViewsModuleFromFile(line)) << line.toStdString();
}

TEST(LibrariesOnFirstUse, AreLoadedWhenTheirFeatureFirstRuns)
{
    // a copy of this program in a folder of its own, as a program is installed, beside a module of another build
    QTemporaryDir installed;
    const QString copy = installed.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    ASSERT_FALSE(kvtest::PlantViewsModuleOfAnotherBuild(installed.path(), QStringLiteral(KV_KOLVAREN_EXE)).isEmpty());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KV_LAZY_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setWorkingDirectory(installed.path());
    const auto [hiddenProgram, hiddenArgs] = kvtest::WithFolderHidden(kvtest::BuildFolderOf(QStringLiteral(KV_KOLVAREN_EXE)), copy,
                                                          {QStringLiteral("--gtest_filter=LibrariesOnFirstUse.Child")});
    child.start(hiddenProgram, hiddenArgs);
    ASSERT_TRUE(child.waitForFinished(kvtest::kProcessStartMs * 2));
    const QByteArray out = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();

    // the loader lists every library a start of the program loads before its first line runs, and runs nothing
    QProcess program;
    QProcessEnvironment trace = QProcessEnvironment::systemEnvironment();
    trace.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    program.setProcessEnvironment(trace);
    program.start(QStringLiteral(KV_KOLVAREN_EXE), {});
    ASSERT_TRUE(program.waitForFinished(kvtest::kProcessStartMs));
    const QByteArray loaded = program.readAllStandardOutput();
    ASSERT_TRUE(loaded.contains("/libQt6Widgets.so")) << loaded.toStdString();
    for (const char *library : {"/libpq.so", "/libcurl", "/libxlsxwriter.so", "/libQt6Sql.so", "/libQt6Network.so",
                                "/libgssapi_krb5.so", "/libkrb5.so", "/libproxy.so", "/libQt6Charts.so",
                                "/libQt6OpenGL.so", "/libkolvaren-views.so", "/libqt6keychain.so",
                                "/libqscintilla2_qt6.so", "/libQt6PrintSupport.so"})
        EXPECT_FALSE(loaded.contains(library)) << library << " loaded by a start:\n" << loaded.toStdString();
}

} // namespace
