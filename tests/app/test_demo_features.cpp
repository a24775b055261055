// The demo's feature tasks tried as a user in the real program on the demo database: the million-row grid
// (sorted on the server, an open title filter, footers, a frozen column and progress cells), the customer
// card (data inspector beside the grid, a data tree of regions) and the grid's export to a spreadsheet read
// back from the written file. Screenshots go where the other demo screenshots go.
#include "DemoWindowEnv.h"

#include "components/DataInspectorEdit.h"
#include "controls/TaskActions.h"
#include "controls/TaskBars.h"
#include "controls/TaskButtons.h"
#include "controls/TaskEditors.h"
#include "controls/TaskDBTree.h"
#include "controls/TaskGrid.h"
#include "controls/TaskInspector.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/DbQuery.h"
#include "platform/grid/GridParts.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Menus.h"
#include "services/TaskExcel.h"
#include "taskmodel/TaskDataSet.h"
#include "tests/platform/excel/XlsxRead.h"
#include "tests/services/OpenedFiles.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QTemporaryDir>

using namespace kv;
using kvtest::NonBlank;

namespace {

// The window with the frameless pop-ups that stand over it drawn in.
QPixmap ShotWithPopups(QWidget *window, const QList<QWidget *> &popups)
{
    QPixmap shot = window->grab();
    QPainter p(&shot);
    for (QWidget *w : popups)
        if (w && w->isVisible())
            p.drawPixmap(window->mapFromGlobal(w->mapToGlobal(QPoint(0, 0))), w->grab());
    return shot;
}

template <class T> T *Visible()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// Keys as a user types them: the text replaces what the widget holds.
void Type(QWidget *w, const QString &text)
{
    if (auto *line = qobject_cast<QLineEdit *>(w)) {
        line->selectAll();
    } else {
        QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        QApplication::sendEvent(w, &all);
    }
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
    QApplication::processEvents();
}

QVariant Stored(TDbSession *session, const QString &sql)
{
    TDbQuery q(session, sql);
    q.Execute();
    return q.Eof() ? QVariant() : q.Field(0);
}

} // namespace

TEST_F(DemoFeaturesTest, MillionRowGridSortsAndFiltersOnTheServer)
{
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    f->resize(1200, 700);
    QElapsedTimer opening;
    opening.start();
    TTaskPage *page = OpenTask(f, QStringLiteral("Миллион строк"));
    ASSERT_NE(page, nullptr);
    auto *ds = qobject_cast<TTaskDataSet *>(page->LiveObject(3));
    auto *grid = qobject_cast<TTaskDBGrid *>(page->LiveObject(4));
    ASSERT_TRUE(ds && grid);
    ASSERT_TRUE(ds->Active()) << Shown.join(u'|').toStdString();
    // the rows are read as the view reaches them: a screenful, not a million
    EXPECT_GT(grid->Model()->rowCount(), 10);
    EXPECT_LT(grid->Model()->rowCount(), 100000);
    EXPECT_LT(opening.elapsed(), 20000);
    // the footer sums the whole table on the server; a frozen column; progress and check-box cells
    EXPECT_EQ(grid->FooterRowCount(), 1);
    TColumnEh *qty = grid->FindColumn(QStringLiteral("QTY"));
    ASSERT_NE(qty, nullptr);
    EXPECT_FALSE(grid->FooterText(0, qty).isEmpty());
    EXPECT_NE(grid->FrozenView(), nullptr);
    EXPECT_EQ(grid->FindColumn(QStringLiteral("PCT"))->VisibleOptions()->VisibleType(), TVisibleEnums::vftProgress);
    EXPECT_EQ(grid->FindColumn(QStringLiteral("DONE"))->VisibleOptions()->VisibleType(), TVisibleEnums::vftCheckBox);

    // a title click sorts by re-opening on the server: the smallest quantity comes first
    grid->ClickTitle(grid->FindColumn(QStringLiteral("QTY")), false);
    QApplication::processEvents();
    ASSERT_TRUE(ds->Active());
    EXPECT_EQ(ds->OrderText().trimmed().toUpper(), QStringLiteral("QTY"));
    ds->First();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("QTY"))->AsInteger(), 0);
    EXPECT_EQ(grid->FindColumn(QStringLiteral("QTY"))->Title()->SortMarker, grid::smDownEh);
    EXPECT_LT(grid->Model()->rowCount(), 100000);

    // the title filter of the city lists the five cities; ticking one re-opens with that city only
    TColumnEh *city = nullptr;
    for (TColumnEh *c : grid->Columns())
        if (c->FieldName().contains(QStringLiteral("CITY")) && c->Field()->FieldKind() == fkLookup)
            city = c;
    ASSERT_NE(city, nullptr);
    grid->DropDownFilter(city);
    QApplication::processEvents();
    auto *popup = Visible<TGridFilterPopup>();
    ASSERT_NE(popup, nullptr);
    QStringList values;
    for (int i = 0; i < popup->ValueList()->count(); ++i)
        values << popup->ValueList()->item(i)->text();
    for (const char *name : {"Москва", "Казань", "Самара", "Тверь", "Омск"})
        EXPECT_TRUE(values.contains(QString::fromUtf8(name))) << values.join(u',').toStdString();
    const QPixmap shot = ShotWithPopups(f, {popup});
    const QString png = ScreenshotPath(QStringLiteral("demo-million-rows.png"));
    ASSERT_TRUE(shot.save(png));
    EXPECT_TRUE(NonBlank(QImage(png)));
    popup->close();
    grid->ChooseFilter(city, QStringLiteral("Казань"));
    QApplication::processEvents();
    ASSERT_TRUE(ds->Active());
    ds->First();
    TField *cityText = nullptr; // the columns were made again with the re-open
    for (TField *field : ds->FieldList())
        if (field->FieldKind() == fkLookup && field->FieldName().contains(QStringLiteral("CITY")))
            cityText = field;
    ASSERT_NE(cityText, nullptr);
    EXPECT_EQ(cityText->AsString(), QStringLiteral("Казань"));
    EXPECT_EQ(grid->FindColumn(QStringLiteral("QTY"))->Title()->SortMarker, grid::smDownEh) << "the sort stays";
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join(u'|').toStdString();
    kv::Free(f);
    FreeModules();
}

TEST_F(DemoFeaturesTest, CustomerCardFollowsTheGridAndPostsWithARegionTree)
{
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    f->resize(1200, 700);
    TTaskPage *page = OpenTask(f, QStringLiteral("Карточка клиента"));
    ASSERT_NE(page, nullptr);
    auto *ds = qobject_cast<TTaskDataSet *>(page->LiveObject(3));
    auto *grid = qobject_cast<TTaskDBGrid *>(page->LiveObject(4));
    auto *card = qobject_cast<TTaskDBInspector *>(page->LiveObject(5));
    auto *tree = qobject_cast<TTaskDBTreeView *>(page->LiveObject(7));
    ASSERT_TRUE(ds && grid && card && tree) << Shown.join(u'|').toStdString();
    ASSERT_TRUE(ds->Active());
    // the tree of regions: the country on top, districts under it, the cities under them
    EXPECT_EQ(tree->NodeCount(), 9);
    EXPECT_EQ(tree->TopCount(), 1);
    ASSERT_NE(tree->NodeOfKey(6), nullptr);
    EXPECT_EQ(tree->NodeOfKey(6)->Parent(), tree->NodeOfKey(5)) << "Казань under its district";
    EXPECT_TRUE(tree->CycleKeys().isEmpty());
    // the card: two folders with their fields, opened
    for (int i = 0; i < card->Items()->Count(); ++i)
        card->Items()->Items(i)->SetExpanded(true);
    QApplication::processEvents();
    auto rowOf = [&](auto test) {
        for (int r = 0; r < card->RowCount(); ++r)
            if (TInspectorItemEh *item = card->GetItemByRow(r); item && item->Field() && test(item->Field()))
                return r;
        return -1;
    };
    const int nameRow = rowOf([](TField *field) { return field->FieldName() == QStringLiteral("NAME"); });
    const int cityRow = rowOf([](TField *field) { return field->FieldKind() == fkLookup; });
    ASSERT_GE(nameRow, 0);
    ASSERT_GE(cityRow, 0);
    // moving in the grid moves the card
    grid->setCurrentIndex(grid->Model()->index(4, 1));
    QApplication::processEvents();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), 5);
    EXPECT_EQ(card->GetItemByRow(nameRow)->DisplayText(), QStringLiteral("Клиент 5"));
    // a name typed into the card is posted when the grid leaves the record
    card->setFocus();
    card->DoEnter();
    card->SetActiveItem(card->GetItemByRow(nameRow));
    ASSERT_TRUE(card->EditorShowing());
    Type(card->InplaceEditor(), QStringLiteral("Клиент 5, изменён"));
    grid->setCurrentIndex(grid->Model()->index(1, 1));
    QApplication::processEvents();
    EXPECT_EQ(Stored(ds->Session(), QStringLiteral("select name from demo_customers where id = 5")).toString(),
              QStringLiteral("Клиент 5, изменён"));
    // the city row shows the record's city through its lookup
    TInspectorItemEh *cityItem = card->GetItemByRow(cityRow);
    const QString cityBefore = cityItem->DisplayText();
    EXPECT_FALSE(cityBefore.isEmpty());
    const int id = ds->FieldByName(QStringLiteral("ID"))->AsInteger();
    const QString keySql = QStringLiteral("select city_id from demo_customers where id = %1").arg(id);
    const int keyBefore = Stored(ds->Session(), keySql).toInt();
    // Alt+Down in the city row drops the list of cities down, on the record's city
    card->SetActiveItem(cityItem);
    ASSERT_TRUE(card->EditorShowing());
    TDBDataInspectorEditEh *ed = card->InplaceEditor();
    EXPECT_EQ(ed->EditStyle(), TDBDataInspectorEditEh::esDataList);
    auto press = [&](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(ed, &e);
        QApplication::processEvents();
    };
    press(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(ed->ListVisible());
    TPopupDataGridEh *list = cityItem->DataList();
    EXPECT_EQ(list->DataRowCount(), 5);
    EXPECT_EQ(list->KeyValue().toInt(), keyBefore);
    // the folder open and the drop-down over it
    const QPixmap shot = ShotWithPopups(f, {list});
    const QString png = ScreenshotPath(QStringLiteral("demo-customer-card.png"));
    ASSERT_TRUE(shot.save(png));
    EXPECT_TRUE(NonBlank(QImage(png)));
    // another city chosen with the arrows and Enter is posted as the record's key when the grid moves on
    press(list->currentIndex().row() + 1 < list->rowCount() ? Qt::Key_Down : Qt::Key_Up);
    const int keyChosen = list->KeyValue().toInt();
    const QString cityChosen = list->SelectedText();
    ASSERT_NE(keyChosen, keyBefore);
    press(Qt::Key_Return);
    EXPECT_FALSE(ed->ListVisible());
    EXPECT_EQ(ed->text(), cityChosen);
    grid->setCurrentIndex(grid->Model()->index(2, 1));
    QApplication::processEvents();
    EXPECT_EQ(Stored(ds->Session(), keySql).toInt(), keyChosen);
    grid->setCurrentIndex(grid->Model()->index(1, 1));
    QApplication::processEvents();
    ASSERT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), id);
    EXPECT_EQ(cityItem->DisplayText(), cityChosen);
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join(u'|').toStdString();
    kv::Free(f);
    FreeModules();
}

// "Экспорт в Excel" of the grid's indicator menu writes the grid's visible fields into a workbook that
// opens with the desktop's program; the file read back holds the rows of the demo table.
TEST_F(DemoFeaturesTest, GridExportsToASpreadsheetFromItsMenu)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SetExcelExportFolder(folder.path());
    kvtest::TOpenedFiles opened;
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    TTaskPage *page = OpenTask(f, QStringLiteral("Карточка клиента"));
    ASSERT_NE(page, nullptr);
    auto *grid = qobject_cast<TTaskDBGrid *>(page->LiveObject(4));
    ASSERT_NE(grid, nullptr);
    TPopupMenu *menu = grid->IndicatorTitle()->DropdownMenu();
    ASSERT_NE(menu, nullptr);
    TAction *exportAction = nullptr;
    for (int i = 0; i < menu->Items()->Count(); ++i)
        if (auto *a = qobject_cast<TAction *>(menu->Items()->Items(i)->Action()); a && a->Tag() == 2)
            exportAction = a;
    ASSERT_NE(exportAction, nullptr);
    EXPECT_EQ(exportAction->Caption(), QStringLiteral("Экспорт в Excel"));
    exportAction->Update();
    ASSERT_TRUE(exportAction->Enabled());
    exportAction->Execute();
    for (int i = 0; i < 2000 && opened.Files.isEmpty(); ++i) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
    ASSERT_EQ(opened.Files.size(), 1) << Shown.join(u'|').toStdString();
    const kvtest::TXlsxRead r = kvtest::ReadXlsx(opened.Files.first());
    ASSERT_EQ(r.Sheets.size(), 1);
    const QJsonObject s = r.Sheet(0);
    EXPECT_EQ(s.value("name").toString(), QStringLiteral("Данные"));
    EXPECT_EQ(kvtest::TXlsxRead::Value(s, "A1").toString(), QStringLiteral("Номер"));
    EXPECT_EQ(kvtest::TXlsxRead::Value(s, "B1").toString(), QStringLiteral("Имя"));
    EXPECT_EQ(kvtest::TXlsxRead::Value(s, "B2").toString(), QStringLiteral("Клиент 1"));
    EXPECT_EQ(kvtest::TXlsxRead::Value(s, "B501").toString(), QStringLiteral("Клиент 500"));
    SetExcelExportFolder(QString());
    kv::Free(f);
    FreeModules();
}

// The actions task: a tool bar of actions, a search field with its button re-opening the data set, a script
// action enabled by a run condition, pages with the list and a card of data-aware editors that edits and
// posts through the status bar's action, and a timer.
TEST_F(DemoFeaturesTest, ActionsPagesStatusBarAndEditorsWorkTogether)
{
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    f->resize(1100, 650);
    TTaskPage *page = OpenTask(f, QStringLiteral("Действия и редакторы"));
    ASSERT_NE(page, nullptr);
    auto *ds = qobject_cast<TTaskDataSet *>(page->LiveObject(3));
    auto *refresh = qobject_cast<TTaskAction *>(page->LiveObject(5));
    auto *search = qobject_cast<TTaskEdit *>(page->LiveObject(6));
    auto *newPhone = qobject_cast<TTaskAction *>(page->LiveObject(8));
    auto *pages = qobject_cast<TTaskPageControl *>(page->LiveObject(10));
    auto *card = qobject_cast<TTaskTabSheet *>(page->LiveObject(13));
    auto *name = qobject_cast<TTaskDBEdit *>(page->LiveObject(14));
    auto *city = qobject_cast<TTaskDBLookup *>(page->LiveObject(15));
    auto *find = qobject_cast<TTaskButton *>(page->LiveObject(21));
    auto *bar = qobject_cast<TTaskStatusBar *>(page->LiveObject(22));
    auto *save = qobject_cast<TTaskAction *>(page->LiveObject(23));
    auto *timer = qobject_cast<TTaskTimer *>(page->LiveObject(25));
    ASSERT_TRUE(ds && refresh && search && newPhone && pages && card && name && city && find && bar && save && timer)
        << Shown.join(u'|').toStdString();
    ASSERT_TRUE(ds->Active());
    EXPECT_GT(ds->RecordCount(), 0);
    // the script action is enabled by its run condition (a current record)
    newPhone->Update();
    EXPECT_TRUE(newPhone->Enabled());
    // the search field's value reaches the data set's query through the button
    search->SetValue(QStringLiteral("Клиент 12"));
    find->ButtonAction()->Execute();
    QApplication::processEvents();
    ASSERT_TRUE(ds->Active()) << Shown.join(u'|').toStdString();
    EXPECT_EQ(ds->RecordCount(), 11) << "Клиент 12 and 120 to 129";
    // the script changes the current row's phone and the data set shows it
    const QString before = ds->FieldByName(QStringLiteral("PHONE"))->AsString();
    EXPECT_TRUE(newPhone->Execute());
    QApplication::processEvents();
    const int id = ds->FieldByName(QStringLiteral("ID"))->AsInteger();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("PHONE"))->AsString(), QStringLiteral("+7 901 %1").arg(1000000 + id * 41));
    EXPECT_NE(ds->FieldByName(QStringLiteral("PHONE"))->AsString(), before);
    // the card page: the editor edits the record and the status bar's action posts it
    pages->SetActivePage(card);
    QApplication::processEvents();
    name->setFocus();
    Type(name, QStringLiteral("Клиент 12, правка"));
    EXPECT_TRUE(save->Execute());
    QApplication::processEvents();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(Stored(ds->Session(), QStringLiteral("select name from demo_customers where id = %1").arg(id)).toString(),
              QStringLiteral("Клиент 12, правка"));
    EXPECT_EQ(city->count(), 5) << "the lookup lists the cities";
    EXPECT_FALSE(city->Text().isEmpty()) << "and shows the record's city";
    const QString png = ScreenshotPath(QStringLiteral("demo-actions-card.png"));
    ASSERT_TRUE(f->grab().save(png));
    EXPECT_TRUE(NonBlank(QImage(png)));
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join(u'|').toStdString();
    kv::Free(f);
    FreeModules();
}
