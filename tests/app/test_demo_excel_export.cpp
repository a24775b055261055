// The "Выгрузка в Excel" task of the feature domain in the session workspace on both engines: its button
// runs the task's export object, the workbook lands in the user's documents folder and goes to the
// desktop's program; the file read back holds the nested group captions, the rows, the links and the footer.
#include "test_workspace_env.h"
#include "GridTexts.h"
#include "../common/Waits.h"

#include "app/TaskPage.h"
#include "controls/TaskButtons.h"
#include "controls/TaskGrid.h"
#include "platform/db/DbQuery.h"
#include "services/TaskExcel.h"
#include "taskmodel/TaskDataSet.h"
#include "tests/common/SpreadsheetProgram.h"
#include "tests/common/UrlCatcher.h"
#include "tests/platform/excel/XlsxRead.h"
#include "tests/runner/RunnerEnv.h"
#include "tests/common/Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

using namespace kv;
using kvtest::TXlsxRead;

namespace {

class DemoExcelExport : public kvtest::WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        TaskID = LoadFeatureTask(QStringLiteral("Выгрузка в Excel")).ID;
        ASSERT_FALSE(TaskID.isEmpty());
        // the user's documents folder, as the desktop names it (XDG_CONFIG_HOME is the test's own)
        ASSERT_TRUE(docs.isValid());
        QFile dirs(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("user-dirs.dirs")));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOCUMENTS_DIR=\"" + docs.path().toUtf8() + "\"\n");
    }
    QString TaskID;
    QTemporaryDir docs;
};

TEST_P(DemoExcelExport, TheButtonWritesTheWorkbookAndOpensIt)
{
    ASSERT_EQ(ExcelExportFolder(), docs.path());
    kvtest::DialogAnswerer answers; // any message would be a failure of the demo
    kvtest::TSpreadsheetProgram sheets; // the desktop has a program for workbooks
    kvtest::UrlCatcher opened;
    TTaskSessionFrame *ws = Open(Admin.get());
    ws->resize(1000, 600);
    ws->show();
    ws->TreeFrame->SelectNode(TaskID);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    auto *page = dynamic_cast<TTaskPage *>(ws->PageOf(TaskID));
    ASSERT_NE(page, nullptr);
    auto *ds = qobject_cast<TTaskDataSet *>(page->LiveObject(3));
    auto *button = qobject_cast<TTaskButton *>(page->LiveObject(5));
    auto *grid = qobject_cast<TTaskDBGrid *>(page->LiveObject(6));
    ASSERT_TRUE(ds && button && grid && qobject_cast<TTaskExcel *>(page->LiveObject(7)))
        << answers.Texts.join(u'|').toStdString();
    ASSERT_TRUE(ds->Active()) << answers.Texts.join(u'|').toStdString();
    ASSERT_TRUE(ds->Locate(QStringLiteral("ID"), 7));
    QApplication::processEvents();
    // every title and the bold current row show whole in the task's own column widths
    EXPECT_EQ(kvtest::CutCells(grid).join(u'|').toStdString(), "");

    const QString png = kvtest::ScreenshotPath(QStringLiteral("demo-excel-export-%1.png").arg(QString::fromStdString(GetParam())));
    ASSERT_TRUE(ws->grab().save(png));
    EXPECT_FALSE(QImage(png).isNull());

    ASSERT_TRUE(button->Enabled());
    EXPECT_EQ(button->Caption(), QStringLiteral("Выгрузить в Excel"));
    button->Click();
    kvtest::WaitUntil([&] { return !opened.Opened.isEmpty(); });
    ASSERT_EQ(opened.Opened.size(), 1) << answers.Texts.join(u'|').toStdString();
    const QString file = opened.Opened.first().toLocalFile();
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(docs.path()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QStringLiteral("Клиенты "))) << file.toStdString();
    EXPECT_EQ(QDir(docs.path()).entryList(QDir::Files | QDir::Hidden), QStringList({QFileInfo(file).fileName()}))
        << "no part file left";
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 7) << "the grid stays on its record";

    const TXlsxRead r = kvtest::ReadXlsx(file);
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    ASSERT_EQ(r.Sheets.size(), 1);
    const QJsonObject s = r.Sheet(0);
    EXPECT_EQ(s.value("name").toString(), QStringLiteral("Клиенты"));
    // "Клиент" holds the name and the nested "Контакты"; "Заказы" two columns; three header rows
    EXPECT_EQ(TXlsxRead::Merges(s),
              QStringList({"A1:A3", "B1:D1", "B2:B3", "C2:D2", "E1:F1", "E2:E3", "F2:F3", "G1:G3"}));
    const struct { const char *cell, *text; } header[] = {
        {"A1", "Номер"}, {"B1", "Клиент"}, {"B2", "Имя"}, {"C2", "Контакты"}, {"C3", "Город"}, {"D3", "Телефон"},
        {"E1", "Заказы"}, {"E2", "Число"}, {"F2", "Сумма"}, {"G1", "Страница"}};
    for (const auto &h : header)
        EXPECT_EQ(TXlsxRead::Value(s, h.cell).toString(), QString::fromUtf8(h.text)) << h.cell;
    // the first customer in row 4, the last in row 503, the footer in row 504
    EXPECT_EQ(TXlsxRead::Value(s, "A4").toDouble(), 1.0);
    EXPECT_EQ(TXlsxRead::Value(s, "B4").toString(), QStringLiteral("Клиент 1"));
    EXPECT_FALSE(TXlsxRead::Value(s, "C4").toString().isEmpty()) << "the city's name";
    EXPECT_EQ(TXlsxRead::Value(s, "B503").toString(), QStringLiteral("Клиент 500"));
    EXPECT_EQ(TXlsxRead::Formula(s, "G4"), QStringLiteral("HYPERLINK(\"https://example.org/clients/1\")"));
    EXPECT_EQ(TXlsxRead::Value(s, "G4").toString(), QStringLiteral("https://example.org/clients/1"));
    EXPECT_EQ(TXlsxRead::Formula(s, "A504"), QStringLiteral("COUNTA(A4:A503)"));
    EXPECT_EQ(TXlsxRead::Value(s, "A504").toDouble(), 500.0);
    EXPECT_EQ(TXlsxRead::Value(s, "B504").toString(), QStringLiteral("Итого"));
    EXPECT_EQ(TXlsxRead::Formula(s, "E504"), QStringLiteral("SUM(E4:E503)"));
    EXPECT_EQ(TXlsxRead::Value(s, "E504").toDouble(), 2000.0) << "every order counted once";
    EXPECT_EQ(TXlsxRead::Formula(s, "F504"), QStringLiteral("SUM(F4:F503)"));
    TDbQuery q(Admin.get(), QStringLiteral("select sum(qty * price) from demo_order_lines"));
    q.Execute();
    const double total = q.Field(0).toDouble();
    EXPECT_NEAR(TXlsxRead::Value(s, "F504").toDouble(), total, 0.005);
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join(u'|').toStdString();
    Close();
}

KV_DB_TEST_ENGINES(DemoExcelExport);

} // namespace
