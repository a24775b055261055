// The editors that know the designed task, on the demo task "Заказы" read from the demo domain file: object
// references by caption, icon lists and icon numbers, and SQL texts in the SQL script dialog.
#include "TaskEditorsEnv.h"

#include "../common/ModalAnswers.h"
#include "analytics/AnalyticModel.h"
#include "components/BaseControls.h"
#include "components/BaseForms.h"
#include "components/ControlBuilders.h"
#include "components/SqlMemo.h"
#include "controls/ControlClasses.h"
#include "controls/TaskActions.h"
#include "inspector/TaskEditors.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/Fields.h"
#include "taskmodel/IconLists.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/OptionRecords.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

#include <QFile>
#include <QSet>

namespace kvtest {
namespace {

using namespace kv;

// Loads objects of a demo task, or objects made on the spot, into the Inspector and checks which
// editor a property row gets, which entries it offers, and what a pick, typed text or dialog
// answer stores. The usual path is to load an object, read the row's list, pick an entry, then
// compare the stored value with the text the row shows. Captions and icon lists come from the
// task, so a test that needs another situation changes the task or its link to the inspector
// first. Objects whose life ends inside a test are unloaded with Load(nullptr) before they are
// destroyed.
TEST_F(TaskEditorsTest, DataSetOfAGridIsShownAndChosenByCaption)
{
    QObject *grid = Live(4); // the grid of "Заказы"
    Inspector->Load(grid);
    ASSERT_NE(dynamic_cast<TTaskDataSetProperty *>(EditorAt(QStringLiteral("DataSetID"))), nullptr);
    const TTaskCollectionObjects *objects = Task->Objects();
    const QString orders = objects->GetObjectCaption(3), lines = objects->GetObjectCaption(5);
    EXPECT_TRUE(orders.startsWith(QStringLiteral("Заказы"))) << orders.toStdString();
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("DataSetID"))), orders);
    // The captions are sorted without regard to case and "(None)" is put in after the sort,
    // because its place at the top is fixed and not a result of the ordering.
    QStringList expected{orders, lines, objects->GetObjectCaption(7)};
    expected.sort(Qt::CaseInsensitive);
    expected.prepend(QStringLiteral("(None)"));
    EXPECT_EQ(ValuesAt(QStringLiteral("DataSetID")), expected);
    // The row works in captions while the property holds an id: picking the caption of object 5
    // must write 5, and the row must turn that 5 back into the same caption.
    Pick(QStringLiteral("DataSetID"), lines);
    EXPECT_EQ(GetOrdProp(grid, "DataSetID"), 5);
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("DataSetID"))), lines);
    // For an object reference "(None)" is stored as 0.
    Pick(QStringLiteral("DataSetID"), QStringLiteral("(None)"));
    EXPECT_EQ(GetOrdProp(grid, "DataSetID"), 0);
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("DataSetID"))), QStringLiteral("(None)"));
    // a text that is no entry changes nothing
    Inspector->SetValue(Row(QStringLiteral("DataSetID")), QStringLiteral("5"));
    // The rejected text was the id of a real data set, so the property staying 0 shows that this
    // row takes captions and not raw ids. The refusal is also silent, as the empty message list
    // below confirms.
    EXPECT_EQ(GetOrdProp(grid, "DataSetID"), 0);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join('\n').toStdString();
}

TEST_F(TaskEditorsTest, EqualCaptionsAreTwoEntriesAndAMissingObjectIsNamedByItsId)
{
    // The twin takes both the caption and the FK_ID of object 3, and the assertion below makes
    // sure the two full captions really are equal. Without that clash the rest of the test would
    // prove nothing.
    TTaskCollectionObject *twinRow = Task->Objects()->FindByID(5);
    twinRow->SetCaption(QStringLiteral("Заказы"));
    twinRow->SetFK_ID(Task->Objects()->FindByID(3)->FK_ID());
    const QString orders = Task->Objects()->GetObjectCaption(3);
    ASSERT_EQ(Task->Objects()->GetObjectCaption(5), orders);
    QObject *grid = Live(6); // the grid of the order lines
    Inspector->Load(grid);
    const QStringList values = ValuesAt(QStringLiteral("DataSetID"));
    ASSERT_EQ(values.size(), 4);
    // Putting the entries into a set drops repeats, so a size of 4 means that "(None)" and the
    // three data sets all have different texts. A pick finds its object by text, so two equal
    // entries could not be told apart.
    EXPECT_EQ(QSet<QString>(values.begin(), values.end()).size(), 4) << values.join('|').toStdString();
    // Object 3 keeps the plain caption and object 5 gets a suffix holding its id. The two picks
    // below check that each text leads back to its own object, 5 and then 3.
    const QString twin = orders + QStringLiteral(" - дубль[5]");
    EXPECT_TRUE(values.contains(twin)) << values.join('|').toStdString();
    Pick(QStringLiteral("DataSetID"), twin);
    EXPECT_EQ(GetOrdProp(grid, "DataSetID"), 5);
    Pick(QStringLiteral("DataSetID"), orders);
    EXPECT_EQ(GetOrdProp(grid, "DataSetID"), 3);
    // 99 is written past the inspector and belongs to no object of the task. After the reload the
    // row shows the id itself, so a dangling reference stays visible and does not look like
    // "(None)".
    SetOrdProp(grid, "DataSetID", 99);
    Inspector->Load(grid);
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("DataSetID"))), QStringLiteral("Нет объекта [99]"));
}

TEST_F(TaskEditorsTest, NoTaskOpenOffersNoneAlone)
{
    QObject *grid = Live(4);
    Inspector->SetTask(nullptr); // an inspector outside any task
    Inspector->Load(grid);
    EXPECT_EQ(ValuesAt(QStringLiteral("DataSetID")), QStringList{QStringLiteral("(None)")});
    // The grid still stores 3, but without a task there is nothing to look the id up in, so it
    // reads like a missing object. The stored number is left alone until "(None)" is picked.
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("DataSetID"))), QStringLiteral("Нет объекта [3]"));
    Pick(QStringLiteral("DataSetID"), QStringLiteral("(None)"));
    EXPECT_EQ(GetOrdProp(grid, "DataSetID"), 0);
}

TEST_F(TaskEditorsTest, IconListOfAToolBarReplacesItsImagesAtOnce)
{
    // The list is added before the row's entries are read, since it has to be among them.
    TImageListItem *list = Task->Options()->ImageListItems()->AddList(QStringLiteral("Свои"), 16, 16);
    QObject *bar = Live(20); // the tool bar "Фильтры и печать"
    Inspector->Load(bar);
    const QString caption = list->GetCaption();
    EXPECT_EQ(ValuesAt(QStringLiteral("ImageListID")), (QStringList{QStringLiteral("(None)"), caption}));
    Pick(QStringLiteral("ImageListID"), caption);
    EXPECT_EQ(GetOrdProp(bar, "ImageListID"), list->ID());
    // Images is compared right after the pick, with no reload between, so setting ImageListID must
    // itself swap the icons the bar draws.
    EXPECT_EQ(GetObjectProp(bar, "Images"), TaskImageList(Task, list->ID()));
    // This keeps the check above meaningful: if the task's list and the 16-pixel default were the
    // same object, a bar that never changed would pass too.
    EXPECT_NE(GetObjectProp(bar, "Images"), GetImageList(16));
    Pick(QStringLiteral("ImageListID"), QStringLiteral("(None)"));
    EXPECT_EQ(GetOrdProp(bar, "ImageListID"), 0);
    EXPECT_EQ(GetObjectProp(bar, "Images"), GetImageList(16));

    // two tool bars inspected together both take the list and its icons
    TForm *second = Create<TForm>(nullptr);
    // A second live copy of object 20 on its own form gives two separate tool bars that can be
    // inspected together.
    QObject *other = Live(20, second);
    Inspector->Load({TListObjects{bar, {}, {}}, TListObjects{other, {}, {}}});
    Pick(QStringLiteral("ImageListID"), caption);
    for (QObject *each : {bar, other}) {
        EXPECT_EQ(GetOrdProp(each, "ImageListID"), list->ID());
        EXPECT_EQ(GetObjectProp(each, "Images"), TaskImageList(Task, list->ID()));
    }
    // The inspector has to let go of the second bar before its form is freed, or it would keep
    // pointing at a destroyed object.
    Inspector->Load(nullptr);
    Free(second);
}

TEST_F(TaskEditorsTest, ImageIndexOffersTheIconsOfTheListAndStoresTypedNumbers)
{
    // the program's 16-pixel list, as its data module registers it
    TImageList shared(nullptr, 16);
    // Eight icons of different hue, from 0 to 280 in steps of 40, make the valid indexes 0 to 7.
    for (int i = 0; i < 8; ++i) {
        QPixmap icon(16, 16);
        icon.fill(QColor::fromHsv(i * 40, 255, 200));
        shared.Add(icon);
    }
    RegisterSharedImageLists(&shared, nullptr);
    // The registration outlives this function unless it is undone. The guard is declared after the
    // list, so it is destroyed first and the pointer is withdrawn while the list still exists,
    // even when a failed ASSERT leaves the test early.
    struct Unregister {
        ~Unregister() { RegisterSharedImageLists(nullptr, nullptr); }
    } unregister;
    QObject *action = Live(21); // "Печать" under the tool bar
    Inspector->Load(action);
    TMPropertyEditor *e = EditorAt(QStringLiteral("ImageIndex"));
    ASSERT_NE(dynamic_cast<TTaskImageIndexProperty *>(e), nullptr);
    // the tool bar names no list: the program's 16-pixel list
    EXPECT_EQ(e->GetImages(), GetImageList(16));
    // Eight icons and "(None)" make nine entries.
    EXPECT_EQ(ValuesAt(QStringLiteral("ImageIndex")).size(), 9);
    const int row = Row(QStringLiteral("ImageIndex"));
    Inspector->SetItemIndex(row);
    Type(QStringLiteral("5"));
    Key(Qt::Key_Return);
    EXPECT_EQ(GetOrdProp(action, "ImageIndex"), 5);
    EXPECT_EQ(Inspector->GetValue(row), QStringLiteral("5"));
    Pick(QStringLiteral("ImageIndex"), QStringLiteral("(None)"));
    // Here "(None)" is -1 and not 0, because 0 is the index of the first icon.
    EXPECT_EQ(GetOrdProp(action, "ImageIndex"), -1);
    EXPECT_EQ(Inspector->GetValue(row), QStringLiteral("(None)"));

    // a list named by the tool bar is the one the action draws from
    TImageListItem *list = Task->Options()->ImageListItems()->AddList(QStringLiteral("Свои"), 16, 16);
    TTaskCollectionObject *barRow = Task->Objects()->FindByID(20);
    QObject *bar = Live(20);
    SetOrdProp(bar, "ImageListID", list->ID());
    // The choice is made on a live bar and then written as text into the task's row 20, so the
    // task itself names the list and not just this one object.
    barRow->SetXML(TaskObjectToText(bar, obtToolBar));
    Inspector->Load(action);
    EXPECT_EQ(EditorAt(QStringLiteral("ImageIndex"))->GetImages(), TaskImageList(Task, list->ID()));
    // The new list holds no icons yet, so "(None)" is all that is left to offer, against nine
    // entries before.
    EXPECT_EQ(ValuesAt(QStringLiteral("ImageIndex")), QStringList{QStringLiteral("(None)")});
}

// The SQL script dialog of a row, answered by fn.
void EditScript(TaskEditorsTest *, TClassInspector *inspector, int row, const std::function<void(TMDialog *)> &fn,
                int &shown)
{
    // The watcher must exist before the button is pressed, because the dialog is answered while
    // EditBtnClick is still running. The counter tells the caller that fn ran at all; expectations
    // inside fn would otherwise be skipped unnoticed. Each fn has to end by pressing OK or Cancel.
    TShownWatcher<TMDialog> answer([&](TMDialog *d) {
        ++shown;
        fn(d);
    });
    // The button press carries no row, so the row has to be selected first.
    inspector->SetItemIndex(row);
    inspector->EditBtnClick();
}

TEST_F(TaskEditorsTest, SqlScriptDialogShowsTheBindNoteAndStoresTheTrimmedText)
{
    struct Case {
        const char *name;
        std::function<QObject *(TComponent *)> make;
        QString path;
        QString note;
    };
    const QList<Case> cases = {
        {"domain caption", [](TComponent *) -> QObject * { return new TDomainOptions; }, QStringLiteral("CaptionSQLText"),
         QStringLiteral("Зарезервированное имя выходной Bind-переменной:\n:NAME - наименование области, "
                        ":VERSION - версия области, :IMAGE_INDEX - номер иконки")},
        {"lookup group", [](TComponent *) -> QObject * { return new TTaskLookupGroup; }, QStringLiteral("LookupSQLText"),
         QStringLiteral("В качестве Bind-переменных используются поля текущего датасета")},
        {"analytic field", [](TComponent *) -> QObject * { return new TAnalyticField; }, QStringLiteral("SQLText"),
         QStringLiteral(" Bind-переменные не поддерживаются")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QObject> object(c.make(Form));
        // The text is emptied first, so that the placeholder check below does not depend on what
        // the constructor puts there.
        SetStrProp(object.get(), c.path, QString());
        Inspector->Load(object.get());
        const int row = Row(c.path);
        ASSERT_GE(row, 0);
        ASSERT_NE(dynamic_cast<TSQLScriptProperty *>(Inspector->GetItem(row)->Editor.get()), nullptr);
        // An empty text is shown as a placeholder, while the property itself stays an empty
        // string.
        EXPECT_EQ(Inspector->GetValue(row), QStringLiteral("(Пусто)"));
        int shown = 0;
        EditScript(this, Inspector, row, [&](TMDialog *d) {
            EXPECT_EQ(d->Name(), QStringLiteral("SQLScriptDialog"));
            EXPECT_EQ(d->Caption(), QStringLiteral("Редактор SQL-скрипта"));
            auto *note = dynamic_cast<TBaseLabel *>(d->FindComponent(QStringLiteral("Memo")));
            ASSERT_NE(note, nullptr);
            EXPECT_EQ(note->Caption(), c.note);
            // White space is put at both ends on purpose: a line break, a tab and a space before,
            // a space and CR LF after. The stored result must be "select 1", with the inner space
            // kept.
            dynamic_cast<TSQLMemo *>(d->FindComponent(QStringLiteral("SQLMemo")))->SetText(QStringLiteral("\n\t select 1 \r\n"));
            d->OKButton->Click();
        }, shown);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(GetStrProp(object.get(), c.path), QStringLiteral("select 1"));
        EXPECT_EQ(Inspector->GetValue(row), QStringLiteral("select 1"));
        // Cancel keeps the text
        EditScript(this, Inspector, row, [&](TMDialog *d) {
            dynamic_cast<TSQLMemo *>(d->FindComponent(QStringLiteral("SQLMemo")))->SetText(QStringLiteral("select 2"));
            d->CancelButton->Click();
        }, shown);
        // The counter is shared by both calls, so 2 means that the dialog opened once more for the
        // cancelled edit.
        EXPECT_EQ(shown, 2);
        EXPECT_EQ(GetStrProp(object.get(), c.path), QStringLiteral("select 1"));
        // The object is destroyed at the end of this pass, so the inspector must drop it now.
        Inspector->Load(nullptr);
    }
}

TEST_F(TaskEditorsTest, ScriptOfAnyCollectionItemAndTheDataSetTextsHaveTheirEditors)
{
    struct Case {
        QObject *object;
        QString path;
        // A type_info cannot be copied, so the case holds a reference; the objects typeid refers
        // to last until the program ends.
        const std::type_info &editor;
    };
    std::unique_ptr<QObject> field(new TTaskField);
    std::unique_ptr<QObject> lookup(new TTaskLookupEditing);
    std::unique_ptr<QObject> agr(new TTaskAgrOptions);
    std::unique_ptr<QObject> update(new TTaskUpdateOptions);
    const QList<Case> cases = {
        {field.get(), QStringLiteral("DefaultSQLText"), typeid(TSQLScriptDataSetProperty)},
        {lookup.get(), QStringLiteral("InsertSQLText"), typeid(TSQLScriptLookupEditingProperty)},
        {agr.get(), QStringLiteral("SQLScript"), typeid(TSQLScriptDataSetProperty)},
        {update.get(), QStringLiteral("SQLScript"), typeid(TSQLScriptUpdateOptionsProperty)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Inspector->Load(c.object);
        const int row = Row(c.path);
        ASSERT_GE(row, 0);
        TMPropertyEditor *e = Inspector->GetItem(row)->Editor.get();
        // typeid compares the exact class. A dynamic_cast would also accept a derived editor and
        // so could not tell a general script editor from a more special one.
        EXPECT_EQ(typeid(*e), c.editor);
        // The whole attribute set is compared, so an extra flag fails the test just as a missing
        // one does.
        EXPECT_EQ(e->GetAttributes(), TEditorAttributes(eaMultiObject | eaDialog | eaResizableRow));
    }
    Inspector->Load(nullptr);
}

} // namespace
} // namespace kvtest
