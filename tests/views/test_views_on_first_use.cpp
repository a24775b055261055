// Qt Charts (with the OpenGL libraries it brings) is loaded when a chart is first made, not at start: it lives in
// the views module, which is opened then; printing goes through the same module. (Qt PrintSupport itself still
// comes at start with QScintilla, which the SQL memo links.) Checked in a child
// process of its own, whose libraries nothing else of the test run has touched.
#include "analytics/AnalyticChart.h"
#include "platform/ui/ViewsModule.h"
#include "tests/common/Waits.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

namespace {

bool Loaded(const char *library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

TEST(ViewsOnFirstUse, Child)
{
    if (qEnvironmentVariableIsEmpty("KV_LAZY_VIEWS_CHILD"))
        GTEST_SKIP() << "only run as a child process";
    struct Feature {
        std::vector<const char *> libraries; // none loaded before the feature runs, the first one after
        std::function<void()> use;
    };
    const Feature features[] = {
        {{"/libQt6Charts.so", "/libQt6OpenGL.so", "/libQt6OpenGLWidgets.so"},
         [] {
             kv::TAnalyticChart chart;
             chart.AddSeries(kv::chart::skLine)->AddXY(1, 2);
             chart.Refresh();
             EXPECT_EQ(chart.SeriesCount(), 1);
         }},
        {{"/libkolvaren-views.so"},
         [] {
             int copies = 2;
             bool collate = true, reached = false;
             EXPECT_TRUE(kv::views::Views().Print(nullptr, false, copies, collate, [&](QPrinter &) {
                 reached = true;
                 return true;
             }));
             EXPECT_TRUE(reached);
         }},
    };
    for (const Feature &f : features)
        for (const char *library : f.libraries)
            EXPECT_FALSE(Loaded(library)) << library << " loaded before its feature ran";
    for (const Feature &f : features) {
        SCOPED_TRACE(f.libraries.front());
        f.use();
        EXPECT_TRUE(Loaded(f.libraries.front()));
    }
}

TEST(ViewsOnFirstUse, AreLoadedWhenTheirFeatureFirstRuns)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KV_LAZY_VIEWS_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ViewsOnFirstUse.Child")});
    ASSERT_TRUE(child.waitForFinished(kvtest::kProcessStartMs * 2));
    const QByteArray out = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

} // namespace
