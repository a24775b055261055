// The demo's feature tasks tried as a user in the real program on the demo database: the million-row grid
// (sorted on the server, an open title filter, footers, a frozen column and progress cells), the customer
// card (data inspector beside the grid, a data tree of regions), the grid's export to a spreadsheet read
// back from the written file, and the button that branches, saves, packs, mails and opens the order list.
// Screenshots go where the other demo screenshots go.
#include "DemoWindowEnv.h"
#include "../common/Waits.h"

#include "platform/grid/DataInspectorEdit.h"
#include "controls/TaskActions.h"
#include "controls/TaskBars.h"
#include "controls/TaskButtons.h"
#include "controls/TaskEditors.h"
#include "controls/TaskDBTree.h"
#include "controls/TaskGrid.h"
#include "controls/TaskInspector.h"
#include "controls/TaskLabels.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/DbQuery.h"
#include "platform/grid/GridParts.h"
#include "platform/mail/Mail.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Menus.h"
#include "services/RunFile.h"
#include "services/TaskExcel.h"
#include "taskmodel/TaskDataSet.h"
#include "tests/common/ModalAnswers.h"
#include "tests/platform/excel/XlsxRead.h"
#include "tests/platform/mail/SmtpPeer.h"
#include "tests/services/OpenedFiles.h"
#include "tests/common/SpreadsheetProgram.h"
#include "tests/foundation/NotifyCapture.h"
#include "tests/common/Screenshots.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>
#include <QUrlQuery>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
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
    const QString png = kvtest::ScreenshotPath(QStringLiteral("demo-million-rows.png"));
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
    const QString png = kvtest::ScreenshotPath(QStringLiteral("demo-customer-card.png"));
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

// A click on a value of the card and the keys typed right after it land in that value, whichever widget
// had the focus before: the navigator (the task was just opened), the grid, or the card itself.
TEST_F(DemoFeaturesTest, KeysTypedRightAfterAClickOnTheCardLandInTheClickedValue)
{
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    f->resize(1200, 700);
    f->show();
    f->activateWindow();
    TTaskPage *page = OpenTask(f, QStringLiteral("Карточка клиента"));
    ASSERT_NE(page, nullptr);
    auto *grid = qobject_cast<TTaskDBGrid *>(page->LiveObject(4));
    auto *card = qobject_cast<TTaskDBInspector *>(page->LiveObject(5));
    ASSERT_TRUE(grid && card);
    for (int i = 0; i < card->Items()->Count(); ++i)
        card->Items()->Items(i)->SetExpanded(true);
    QApplication::processEvents();
    int nameRow = -1, phoneRow = -1;
    for (int r = 0; r < card->RowCount(); ++r)
        if (TInspectorItemEh *item = card->GetItemByRow(r); item && item->Field()) {
            if (item->Field()->FieldName() == QStringLiteral("NAME"))
                nameRow = r;
            if (item->Field()->FieldName() == QStringLiteral("PHONE"))
                phoneRow = r;
        }
    ASSERT_GE(nameRow, 0);
    ASSERT_GE(phoneRow, 0);
    const struct {
        const char *before; // where the focus was
        int row;
    } cases[] = {{"navigator", nameRow}, {"grid", phoneRow}, {"card", nameRow}, {"card", phoneRow}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " then row " + std::to_string(c.row));
        if (QByteArray(c.before) == "grid") {
            const QRect cell = grid->visualRect(grid->Model()->index(2, 1));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        } else if (QByteArray(c.before) == "navigator") {
            QWidget *other = nullptr;
            for (QTreeView *t : f->findChildren<QTreeView *>())
                if (t->isVisible() && !page->isAncestorOf(t))
                    other = t;
            ASSERT_NE(other, nullptr);
            other->setFocus(Qt::MouseFocusReason);
        }
        QApplication::processEvents();
        const QString before = card->GetItemByRow(c.row)->DisplayText();
        QTest::mouseClick(card, Qt::LeftButton, {}, card->CellRect(1, c.row).center());
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_End);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("zq"));
        QApplication::processEvents();
        ASSERT_TRUE(card->EditorShowing()) << "no editor after the click";
        EXPECT_EQ(card->Row(), c.row);
        EXPECT_EQ(card->InplaceEditor()->text(), before + QStringLiteral("zq"));
        QTest::keyClick(card->InplaceEditor(), Qt::Key_Escape);
        QApplication::processEvents();
    }
    kv::Free(f);
    FreeModules();
}

// The command of the grid's indicator menu with that tag.
static TAction *IndicatorMenuAction(TTaskDBGrid *grid, int tag)
{
    TPopupMenu *menu = grid->IndicatorTitle()->DropdownMenu();
    for (int i = 0; menu && i < menu->Items()->Count(); ++i)
        if (auto *a = qobject_cast<TAction *>(menu->Items()->Items(i)->Action()); a && a->Tag() == tag)
            return a;
    return nullptr;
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
    TAction *exportAction = IndicatorMenuAction(grid, 2);
    ASSERT_NE(exportAction, nullptr);
    EXPECT_EQ(exportAction->Caption(), QStringLiteral("Экспорт в Excel"));
    exportAction->Update();
    ASSERT_TRUE(exportAction->Enabled());
    exportAction->Execute();
    kvtest::WaitUntil([&] { return !opened.Files.isEmpty(); });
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

// Without a program for workbooks on the desktop, "Экспорт в Excel" says where the workbook is.
TEST_F(DemoFeaturesTest, GridExportSaysWhereTheWorkbookIsWhenNoProgramOpensIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SetExcelExportFolder(folder.path());
    kvtest::TSpreadsheetProgram none(false);
    NotifyCapture said;
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    TTaskPage *page = OpenTask(f, QStringLiteral("Карточка клиента"));
    ASSERT_NE(page, nullptr);
    auto *grid = qobject_cast<TTaskDBGrid *>(page->LiveObject(4));
    ASSERT_NE(grid, nullptr);
    TAction *exportAction = IndicatorMenuAction(grid, 2);
    ASSERT_NE(exportAction, nullptr);
    exportAction->Update();
    exportAction->Execute();
    QElapsedTimer waited;
    waited.start();
    while (said.messages.isEmpty() && waited.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    const QStringList files = QDir(folder.path()).entryList({QStringLiteral("*.xlsx")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString file = QDir::toNativeSeparators(QDir(folder.path()).filePath(files.first()));
    EXPECT_EQ(said.messages, QStringList{QStringLiteral("Книга сохранена: %1\nПрограмма для её открытия не найдена.").arg(file)});
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join(u'|').toStdString();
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
    // the user posts with the status bar's button, which shows the action's picture
    auto *saveButton = dynamic_cast<TTaskStatusButton *>(save->Control());
    ASSERT_NE(saveButton, nullptr);
    EXPECT_TRUE(saveButton->isVisible());
    ASSERT_NE(saveButton->Images(), nullptr);
    EXPECT_EQ(saveButton->ImageIndex(), 15);
    EXPECT_TRUE(saveButton->Images()->HasImage(15));
    QTest::mouseClick(saveButton, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(Stored(ds->Session(), QStringLiteral("select name from demo_customers where id = %1").arg(id)).toString(),
              QStringLiteral("Клиент 12, правка"));
    EXPECT_EQ(city->count(), 5) << "the lookup lists the cities";
    EXPECT_FALSE(city->Text().isEmpty()) << "and shows the record's city";
    const QString png = kvtest::ScreenshotPath(QStringLiteral("demo-actions-card.png"));
    ASSERT_TRUE(f->grab().save(png));
    EXPECT_TRUE(NonBlank(QImage(png)));
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join(u'|').toStdString();
    kv::Free(f);
    FreeModules();
}

// "Выгрузить и отправить" of the buttons task: the switch judges the customer by his order sum and its
// property change restyles the label, the real save dialog writes the order list, its copy in the documents
// folder opens through the real xdg-open in the default program of its type (a recording one), the archiver
// packs it and the second dialog saves the .gz, and the mail goes with the .gz to the SMTP server the options name (a peer on
// 127.0.0.1), or without an address to the desktop's mail program (the real xdg-email, caught by its hook).
TEST_F(DemoFeaturesTest, ButtonBranchesSavesPacksMailsAndOpensTheOrderList)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString dir = folder.path();
    ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("bin")) && QDir(dir).mkpath(QStringLiteral("tmp")) &&
                QDir(dir).mkpath(QStringLiteral("home")));
    // the desktop's opener is the real xdg-open; the program it starts for the list is a desktop application of
    // the test's own, the default for text files, which records its folder and arguments and keeps a copy
    ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("data/applications")));
    QFile opener(dir + QStringLiteral("/bin/open-list"));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\nhere=$(dirname \"$0\")\ncp \"$1\" \"$here/opened.copy\"\n"
                 "printf '%s\\n' \"$PWD\" \"$@\" > \"$here/opened.txt\"\n");
    opener.close();
    QFile entry(dir + QStringLiteral("/data/applications/kv-open-list.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(("[Desktop Entry]\nType=Application\nName=List\nExec=" + dir + "/bin/open-list %f\n"
                 "MimeType=text/csv;text/plain;\n")
                    .toUtf8());
    entry.close();
    QFile defaults(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("mimeapps.list")));
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    defaults.write("[Default Applications]\ntext/csv=kv-open-list.desktop\ntext/plain=kv-open-list.desktop\n");
    defaults.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // the desktop's mail program is the real xdg-email, which hands its mailto address to the hook on PATH:
    // the hook keeps the attachment the address names, then the address
    QFile mailer(dir + QStringLiteral("/bin/xdg-email-hook.sh"));
    ASSERT_TRUE(mailer.open(QIODevice::WriteOnly));
    mailer.write("#!/bin/sh\nhere=$(dirname \"$0\")\n"
                 "/usr/bin/python3 -c 'import sys, shutil, urllib.parse as u; "
                 "shutil.copy(u.parse_qs(u.urlsplit(sys.argv[1]).query)[\"attach\"][0], sys.argv[2])' "
                 "\"$1\" \"$here/mailed.gz\"\nprintf '%s' \"$1\" > \"$here/mailto.txt\"\n");
    mailer.close();
    mailer.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // the opener and the mail program on PATH, a home and a temporary folder of our own; all put back however
    // the test ends
    struct TRestore {
        QByteArray path = qgetenv("PATH"), temp = qgetenv("TMPDIR"), home = qgetenv("HOME");
        QByteArray data = qgetenv("XDG_DATA_HOME"), display = qgetenv("DISPLAY"), desktop = qgetenv("XDG_CURRENT_DESKTOP");
        static void Put(const char *name, const QByteArray &value)
        {
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
        ~TRestore()
        {
            Put("XDG_DATA_HOME", data);
            Put("DISPLAY", display);
            Put("XDG_CURRENT_DESKTOP", desktop);
            SetMailServer(TMailServer{});
            qputenv("PATH", path);
            qputenv("HOME", home);
            if (temp.isEmpty())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", temp);
        }
    } restore;

    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    f->resize(1100, 650);
    qputenv("PATH", (dir + QStringLiteral("/bin:")).toUtf8() + restore.path);
    qputenv("TMPDIR", (dir + QStringLiteral("/tmp")).toUtf8());
    qputenv("HOME", (dir + QStringLiteral("/home")).toUtf8()); // the documents folder is under it
    // xdg-open as on a plain X desktop: it opens files with the default application of their type
    qputenv("XDG_DATA_HOME", (dir + QStringLiteral("/data")).toUtf8());
    qputenv("DISPLAY", ":0");
    qunsetenv("XDG_CURRENT_DESKTOP");
    SmtpServer peer;
    TMailServer server; // as the options' mail page sets it
    server.Host = QStringLiteral("127.0.0.1");
    server.Port = peer.Port();
    SetMailServer(server);

    TTaskPage *page = OpenTask(f, QStringLiteral("Кнопки и файлы"));
    ASSERT_NE(page, nullptr);
    auto *ds = qobject_cast<TTaskDataSet *>(page->LiveObject(3));
    auto *label = qobject_cast<TTaskLabel *>(page->LiveObject(6));
    auto *address = qobject_cast<TTaskEdit *>(page->LiveObject(25));
    auto *button = qobject_cast<TTaskButton *>(page->LiveObject(26));
    auto *runFile = qobject_cast<TTaskRunFile *>(page->LiveObject(27));
    ASSERT_TRUE(ds && label && address && button && runFile) << Shown.join(u'|').toStdString();
    ASSERT_TRUE(ds->Active()) << Shown.join(u'|').toStdString();
    QStringList orders; // the grid's orders: customer 1 when no number is given
    for (ds->First(); !ds->Eof(); ds->Next())
        orders << ds->FieldByName(QStringLiteral("ID"))->AsString();
    ASSERT_EQ(orders.size(), 4);

    address->setFocus();
    Type(address, QStringLiteral("buyer@example.org"));
    // One click, the dialogs answered with the list's name and its archive's (none: cancelled); waits for the
    // opener's thread and the file the last step leaves. Gives the number of file dialogs shown.
    const auto click = [&](const QString &list, const QString &awaited) {
        kvtest::TFileDialogAnswerer dialogs(list);
        if (!list.isEmpty())
            dialogs.Then << list + QStringLiteral(".gz");
        button->click();
        kvtest::WaitUntil(
            [&] { return runFile->RunningThreads() == 0 && (awaited.isEmpty() || QFile::exists(awaited)); });
        QApplication::processEvents();
        return dialogs.Seen.Shown;
    };
    const QString csv = dir + QStringLiteral("/заказы_клиента_1.csv");
    EXPECT_EQ(click(csv, dir + QStringLiteral("/bin/opened.txt")), 2);
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join(u'|').toStdString();

    // the switch took the first branch (8106 roubles) and its change restyled the label
    EXPECT_EQ(label->Caption(), QStringLiteral("Клиент 1: заказов 4 на сумму 8106 руб."));
    EXPECT_TRUE(label->Font()->Style() & fsBold);
    EXPECT_EQ(label->Font()->Color(), clMaroon);

    // the saved list: a title line and one line per order of the grid
    QFile saved(csv);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray list = saved.readAll();
    const QStringList lines = QString::fromUtf8(list).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << list.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Номер;Дата;Клиент;Сумма"));
    for (int i = 0; i < orders.size(); ++i) {
        EXPECT_TRUE(lines[i + 1].startsWith(orders[i] + QStringLiteral(";"))) << lines[i + 1].toStdString();
        EXPECT_TRUE(lines[i + 1].contains(QStringLiteral(";Клиент 1;"))) << lines[i + 1].toStdString();
    }
    // its .gz beside it unpacks to the same bytes
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), csv + QStringLiteral(".gz")});
    ASSERT_TRUE(gzip.waitForFinished(10000));
    EXPECT_EQ(gzip.exitCode(), 0);
    EXPECT_EQ(gzip.readAllStandardOutput(), list);

    // the desktop's opener got the list's copy in the documents folder
    QFile seen(dir + QStringLiteral("/bin/opened.txt"));
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    const QStringList argv = QString::fromUtf8(seen.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(argv.size(), 2);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_TRUE(documents.startsWith(dir + QStringLiteral("/home/"))) << documents.toStdString();
    EXPECT_EQ(argv[1], documents + QStringLiteral("/заказы_клиента_1.csv"));
    QFile copy(dir + QStringLiteral("/bin/opened.copy"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), list);

    // the peer got the mail for the typed address with the .gz attached
    const std::string t = peer.Transcript();
    EXPECT_NE(t.find("RCPT TO:<buyer@example.org>"), std::string::npos) << t;
    const std::string m = peer.Message();
    EXPECT_NE(m.find(MailHeaderWord(QStringLiteral("Клиент 1: заказов 4 на сумму 8106 руб.")).toStdString()),
              std::string::npos) << m;
    EXPECT_NE(m.find("filename=\"" + QStringLiteral("заказы_клиента_1.csv.gz").toStdString() + "\""), std::string::npos)
        << m;
    std::string body;
    for (size_t p = m.find("\n\n", m.rfind("Content-Transfer-Encoding: base64")) + 2; p < m.size() && m[p] != '-';
         p = m.find('\n', p) + 1)
        body += m.substr(p, m.find('\n', p) - p);
    QFile packed(csv + QStringLiteral(".gz"));
    ASSERT_TRUE(packed.open(QIODevice::ReadOnly));
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(body)), packed.readAll());

    const QString png = kvtest::ScreenshotPath(QStringLiteral("demo-buttons-files.png"));
    ASSERT_TRUE(f->grab().save(png));
    EXPECT_TRUE(NonBlank(QImage(png)));

    // another customer takes the second branch; a cancelled save dialog ends the chain there: nothing
    // is written, opened, packed or mailed (the peer would refuse a second mail with a message)
    auto *customer = qobject_cast<TTaskEdit *>(page->LiveObject(22));
    auto *show = qobject_cast<TTaskButton *>(page->LiveObject(23));
    ASSERT_TRUE(customer && show);
    customer->setFocus();
    Type(customer, QStringLiteral("12"));
    show->click();
    QApplication::processEvents();
    ASSERT_TRUE(ds->Active());
    ds->First();
    EXPECT_NE(ds->FieldByName(QStringLiteral("ID"))->AsString(), orders.first());
    ASSERT_TRUE(QFile::remove(dir + QStringLiteral("/bin/opened.txt")));
    EXPECT_EQ(click(QString(), QString()), 1);
    EXPECT_EQ(label->Caption(), QStringLiteral("Клиент 12: заказов 4 на сумму 3939 руб."));
    EXPECT_FALSE(label->Font()->Style() & fsBold);
    EXPECT_EQ(label->Font()->Color(), clGreen);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList({QStringLiteral("заказы_клиента_1.csv"),
                                                              QStringLiteral("заказы_клиента_1.csv.gz")}));
    EXPECT_EQ(QDir(documents).entryList(QDir::Files), QStringList{QStringLiteral("заказы_клиента_1.csv")});
    EXPECT_EQ(runFile->RunningThreads(), 0);
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/bin/opened.txt")));
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join(u'|').toStdString();

    // without an address the switch hands the mail to the desktop's mail program, the .gz attached
    address->setFocus();
    address->selectAll();
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(address, &erase);
    EXPECT_TRUE(address->Text().isEmpty());
    const QString csv12 = dir + QStringLiteral("/заказы_клиента_12.csv");
    EXPECT_EQ(click(csv12, dir + QStringLiteral("/bin/mailto.txt")), 2);
    QFile mailed(dir + QStringLiteral("/bin/mailto.txt"));
    ASSERT_TRUE(mailed.open(QIODevice::ReadOnly));
    const QUrl mailto(QString::fromUtf8(mailed.readAll()));
    EXPECT_EQ(mailto.scheme(), QStringLiteral("mailto"));
    const QUrlQuery fields(mailto);
    EXPECT_EQ(fields.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Клиент 12: заказов 4 на сумму 3939 руб."));
    EXPECT_EQ(QFileInfo(fields.queryItemValue(QStringLiteral("attach"), QUrl::FullyDecoded)).fileName(),
              QStringLiteral("заказы_клиента_12.csv.gz"));
    QFile packed12(csv12 + QStringLiteral(".gz")), mailedGz(dir + QStringLiteral("/bin/mailed.gz"));
    ASSERT_TRUE(packed12.open(QIODevice::ReadOnly) && mailedGz.open(QIODevice::ReadOnly));
    EXPECT_EQ(mailedGz.readAll(), packed12.readAll());
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join(u'|').toStdString();
    kv::Free(f);
    FreeModules();
}
