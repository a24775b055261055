// The demo's customers found in the real main window as a newcomer finds them: a name typed into the filter
// of "Клиенты" and a region clicked in the tree of "Карточка клиента", each leaving the grid with the
// customers it names and no message; the window is kept as the screenshots the README and the guide show.
#include "GridTexts.h"
#include "DemoWindowEnv.h"

#include "controls/TaskDBTree.h"
#include "controls/TaskFiltersSingle.h"
#include "controls/TaskGrid.h"
#include "controls/TaskInspector.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Fields.h"
#include "taskmodel/TaskDataSet.h"

#include <QKeyEvent>
#include <QTest>

using namespace kv;
using kvtest::ColumnTexts;
using kvtest::NonBlank;

namespace {

void SettleWindow()
{
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}


} // namespace

TEST_F(DemoFeaturesTest, CustomersAreFoundByNameAndByRegionInTheMainWindow)
{
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    f->resize(1280, 720);

    // "Клиенты": "Клиент 12" typed key by key leaves Клиент 12 and 120 to 129
    TTaskPage *page = OpenTask(f, QStringLiteral("Клиенты"));
    ASSERT_NE(page, nullptr);
    auto *filter = dynamic_cast<TTaskFilterEdit *>(page->LiveObject(4));
    auto *grid = qobject_cast<TTaskDBGrid *>(page->LiveObject(6));
    ASSERT_TRUE(filter && grid);
    EXPECT_GE(filter->Width(), filter->fontMetrics().horizontalAdvance(QStringLiteral("Клиент 12")))
        << "a typed name shows whole";
    EXPECT_GT(grid->Model()->rowCount(), 20) << "the rows read so far of all 500";
    filter->setFocus();
    for (const QChar c : QStringLiteral("Клиент 12")) {
        QKeyEvent press(QEvent::KeyPress, c == u' ' ? Qt::Key_Space : c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_unknown,
                        Qt::NoModifier, QString(c));
        QApplication::sendEvent(filter, &press);
    }
    SettleWindow();
    QStringList names;
    for (int i : {12, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129})
        names << QStringLiteral("Клиент %1").arg(i);
    EXPECT_EQ(ColumnTexts(grid, QStringLiteral("Имя")), names);
    const QString byName = ScreenshotPath(QStringLiteral("demo-customers-by-name.png"));
    ASSERT_TRUE(f->grab().save(byName));
    EXPECT_TRUE(NonBlank(QImage(byName)));

    // "Карточка клиента": a click on Казань in the tree leaves the customers of Казань in the grid and the card
    page = OpenTask(f, QStringLiteral("Карточка клиента"));
    ASSERT_NE(page, nullptr);
    auto *customers = qobject_cast<TTaskDataSet *>(page->LiveObject(3));
    auto *cards = qobject_cast<TTaskDBGrid *>(page->LiveObject(4));
    auto *card = qobject_cast<TTaskDBInspector *>(page->LiveObject(5));
    auto *tree = qobject_cast<TTaskDBTreeView *>(page->LiveObject(7));
    ASSERT_TRUE(customers && cards && card && tree);
    for (int i = 0; i < card->Items()->Count(); ++i)
        card->Items()->Items(i)->SetExpanded(true);
    TTreeNode *kazan = tree->NodeOfKey(6);
    ASSERT_NE(kazan, nullptr);
    EXPECT_EQ(kazan->text(0), QStringLiteral("Казань"));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(kazan).center());
    SettleWindow();
    const QStringList cities = ColumnTexts(cards, QStringLiteral("Город"));
    EXPECT_EQ(cities.size(), 100);
    EXPECT_EQ(cities.count(QStringLiteral("Казань")), cities.size()) << cities.join(u',').toStdString();
    const QString byRegion = ScreenshotPath(QStringLiteral("demo-card-by-region.png"));
    ASSERT_TRUE(f->grab().save(byRegion));
    EXPECT_TRUE(NonBlank(QImage(byRegion)));
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join(u'|').toStdString();
    kv::Free(f);
    FreeModules();
}
