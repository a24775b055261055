// The editors that name fields of a data set of the designed task: single field names offered by kind, the
// field-list dialog, and the small editors of field descriptions, on the demo task "Заказы" whose data set
// "Заказы" gets field descriptions as the designer would give them.
#include "TaskEditorsEnv.h"

#include "components/BaseForms.h"
#include "controls/TaskDBTree.h"
#include "controls/TaskEditors.h"
#include "inspector/FieldEditors.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/StdCtrls.h"

#include <QMouseEvent>
#include "taskmodel/Fields.h"
#include "taskmodel/TaskDataSet.h"
#include <QRegularExpression>

namespace kvtest {
namespace {

class FieldEditorsTest : public TaskEditorsTest {
protected:
    void SetUp() override
    {
        TaskEditorsTest::SetUp();
        // the data set "Заказы" (row 3) with fields of every kind, one disabled and one with a lookup
        TTaskCollectionObject *row = Task->Objects()->FindByID(3);
        QObject *live = Live(3);
        auto *ds = qobject_cast<TTaskDataSet *>(live);
        ASSERT_NE(ds, nullptr);
        TTaskFields *fields = ds->BaseFields();
        fields->Clear(); // the fields below in place of the demo's titles
        fields->AddField(QStringLiteral("ID"), cftInteger, ltNone);
        fields->AddField(QStringLiteral("Name"), cftString, ltNone);
        fields->AddField(QStringLiteral("ORDER_DATE"), cftDate, ltNone);
        fields->AddField(QStringLiteral("PHOTO"), cftBlob, ltNone);
        fields->AddField(QStringLiteral("PRICE"), cftFloat, ltNone);
        fields->AddField(QStringLiteral("HIDDEN"), cftString, ltNone)->SetDisable(true);
        TTaskField *customer = fields->AddField(QStringLiteral("CUSTOMER"), cftInteger, ltDic);
        customer->LookupGroup()->SetLookupNum(1);
        row->SetXML(TaskObjectToText(ds, obtDataSet));
        Free(dynamic_cast<TComponent *>(live));
    }
    // The data set of that row without its field list.
    void DropFields(int id)
    {
        TTaskCollectionObject *row = Task->Objects()->FindByID(id);
        ASSERT_NE(row, nullptr);
        QString xml = row->XML();
        xml.remove(QRegularExpression(QStringLiteral("\\t<BaseFields>.*</BaseFields>\\n"), QRegularExpression::DotMatchesEverythingOption));
        ASSERT_FALSE(xml.contains(QStringLiteral("BaseFields")));
        row->SetXML(xml);
    }
    // A control of the class showing the data set "Заказы".
    template <class T> T *Control()
    {
        T *c = Create<T>(Form);
        SetOrdProp(c, "DataSetID", 3);
        return c;
    }
};

TEST_F(FieldEditorsTest, FieldNamesAreOfferedByTheKindTheControlShows)
{
    struct Case {
        std::function<QObject *()> make;
        const char *path;
        QStringList offered;
    };
    const QList<Case> cases = {
        {[this] { return Control<TTaskDBEdit>(); }, "DataField", {"(None)", "CUSTOMER", "ID", "Name", "PRICE"}},
        {[this] { return Control<TTaskDBImage>(); }, "DataField", {"(None)", "PHOTO"}},
        {[this] { return Control<TTaskDBMemo>(); }, "DataField", {"(None)", "Name", "PHOTO"}},
        {[this] { return Control<TTaskDBDateTime>(); }, "DataField", {"(None)", "ORDER_DATE"}},
        {[this] { return Control<TTaskDBNumber>(); }, "DataField", {"(None)", "CUSTOMER", "ID", "PRICE"}},
        {[this] { return Control<TTaskDBLookup>(); }, "DataField", {"(None)", "CUSTOMER"}},
    };
    for (const Case &c : cases) {
        QObject *control = c.make();
        SCOPED_TRACE(ClassName(control).toStdString());
        Inspector->Load(control);
        ASSERT_GE(Row(c.path), 0);
        EXPECT_EQ(ValuesAt(c.path), c.offered);
        EXPECT_EQ(Inspector->GetValue(Row(c.path)), QStringLiteral("(None)"));
        const QString pick = c.offered.last();
        Pick(c.path, pick);
        EXPECT_EQ(GetStrProp(control, c.path), pick);
        EXPECT_EQ(Inspector->GetValue(Row(c.path)), pick);
        Pick(c.path, QStringLiteral("(None)"));
        EXPECT_EQ(GetStrProp(control, c.path), QString()) << "(None) stores an empty name";
    }
    // a data set that is gone offers "(None)" alone, and a stored name stays shown as stored
    auto *edit = Control<TTaskDBEdit>();
    SetOrdProp(edit, "DataSetID", 99);
    SetStrProp(edit, "DataField", QStringLiteral("OLD"));
    Inspector->Load(edit);
    EXPECT_EQ(ValuesAt(QStringLiteral("DataField")), QStringList{QStringLiteral("(None)")});
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("DataField"))), QStringLiteral("OLD"));
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join('\n').toStdString();
}

// The field-list dialog of a row, answered by fn.
int EditList(TClassInspector *inspector, int row, const std::function<void(TMDialog *)> &fn)
{
    int shown = 0;
    TShownWatcher<TMDialog> answer([&](TMDialog *d) {
        ++shown;
        fn(d);
    });
    inspector->SetItemIndex(row);
    inspector->EditBtnClick();
    return shown;
}

// A double click on an item, as the mouse gives it.
void DoubleClick(TListBox *list, int index)
{
    const QPoint at = list->ItemRect(index).center();
    QWidget *target = list->viewport();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, target->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }
    QApplication::processEvents();
}

QStringList Items(TListBox *list)
{
    QStringList all;
    for (int i = 0; i < list->Items()->Count(); ++i)
        all << list->Items()->Get(i);
    return all;
}

TEST_F(FieldEditorsTest, GridListFieldsAreChosenInTheDialogInTheDataSetsSpelling)
{
    QObject *grid = Live(4);
    SetStrProp(grid, "ListFields", QStringLiteral("name , ID,GONE"));
    Inspector->Load(grid);
    const int row = Row(QStringLiteral("ListFields"));
    ASSERT_NE(dynamic_cast<TDBGridListFieldsProperty *>(Inspector->GetItem(row)->Editor.get()), nullptr);
    auto dest = [](TMDialog *d) { return dynamic_cast<TListBox *>(d->FindComponent(QStringLiteral("DestListBox"))); };
    auto source = [](TMDialog *d) { return dynamic_cast<TListBox *>(d->FindComponent(QStringLiteral("SourceListBox"))); };
    // OK without changes: the names the data set has, in its spelling and the value's order
    EXPECT_EQ(EditList(Inspector, row, [&](TMDialog *d) {
        EXPECT_EQ(d->Caption(), QStringLiteral("Список полей"));
        EXPECT_EQ(Items(dest(d)), (QStringList{"Name", "ID"}));
        EXPECT_EQ(Items(source(d)), (QStringList{"ORDER_DATE", "PHOTO", "PRICE", "CUSTOMER"}));
        d->OKButton->Click();
    }), 1);
    EXPECT_EQ(GetStrProp(grid, "ListFields"), QStringLiteral("Name,ID"));
    // adding from the available list, moving down past the end (to the top), Cancel keeps the value
    EXPECT_EQ(EditList(Inspector, row, [&](TMDialog *d) {
        TListBox *from = source(d);
        DoubleClick(from, 1); // PHOTO
        EXPECT_EQ(Items(dest(d)), (QStringList{"Name", "ID", "PHOTO"}));
        EXPECT_EQ(Items(from), (QStringList{"ORDER_DATE", "PRICE", "CUSTOMER"}));
        d->CancelButton->Click();
    }), 1);
    EXPECT_EQ(GetStrProp(grid, "ListFields"), QStringLiteral("Name,ID"));
    EXPECT_EQ(EditList(Inspector, row, [&](TMDialog *d) {
        TListBox *to = dest(d);
        DoubleClick(to, 1); // ID
        EXPECT_EQ(Items(to), QStringList{"Name"});
        d->OKButton->Click();
    }), 1);
    EXPECT_EQ(GetStrProp(grid, "ListFields"), QStringLiteral("Name"));
    // everything taken away stores the empty text
    EXPECT_EQ(EditList(Inspector, row, [&](TMDialog *d) {
        dest(d)->Items()->Clear();
        d->OKButton->Click();
    }), 1);
    EXPECT_EQ(GetStrProp(grid, "ListFields"), QString());
    EXPECT_EQ(Inspector->GetValue(row), QStringLiteral("(Пусто)"));
}

TEST_F(FieldEditorsTest, MissingDataSetsAndEmptyListsAreReportedAndChangeNothing)
{
    QObject *grid = Live(4);
    // the order lines without their field list
    ASSERT_NO_FATAL_FAILURE(DropFields(5));
    struct Case {
        int dataSetId;
        QString message; // empty: silent
    };
    const QList<Case> cases = {
        {0, QString()},
        {99, QStringLiteral("Отсутствует датасет")},
        {4, QStringLiteral("Найденный тип <22> не является датасетом")},
        {5, QStringLiteral("У подключенного датасета отсутствует список полей")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dataSetId);
        Messages.clear();
        SetOrdProp(grid, "DataSetID", c.dataSetId);
        SetStrProp(grid, "ListFields", QStringLiteral("ID"));
        Inspector->Load(grid);
        EXPECT_EQ(EditList(Inspector, Row(QStringLiteral("ListFields")), [](TMDialog *d) { d->OKButton->Click(); }), 0);
        EXPECT_EQ(Messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(GetStrProp(grid, "ListFields"), QStringLiteral("ID"));
    }
}

// A control with several field-name rows on a data set without fields (a tree view: its key, parent, name and
// picture fields) tells so once as the inspector shows it, not once for each row.
TEST_F(FieldEditorsTest, AnEmptyFieldListIsToldOnceForTheObjectShown)
{
    ASSERT_NO_FATAL_FAILURE(DropFields(5));
    auto *tree = Create<TTaskDBTreeView>(Form);
    SetOrdProp(tree, "DataSetID", 5);
    Messages.clear();
    Inspector->Load(tree);
    Inspector->grab(); // drawn, every row's value asked
    Inspector->grab();
    EXPECT_EQ(Messages, QStringList{QStringLiteral("У подключенного датасета отсутствует список полей")});
}

TEST_F(FieldEditorsTest, DetailFieldsAreTheBindVariablesAndMasterFieldsNeedAMaster)
{
    auto *orders = qobject_cast<TTaskDataSet *>(Live(3));
    Inspector->Load(orders);
    int row = Row(QStringLiteral("DetailFields"));
    EXPECT_EQ(EditList(Inspector, row, [](TMDialog *d) {
        auto *dest = dynamic_cast<TListBox *>(d->FindComponent(QStringLiteral("DestListBox")));
        auto *source = dynamic_cast<TListBox *>(d->FindComponent(QStringLiteral("SourceListBox")));
        EXPECT_EQ(dest->Items()->Count(), 0);
        EXPECT_EQ(Items(source), (QStringList{"CITIES", "MONTH", "PAYMENT", "DATE_FROM"}));
        dest->Items()->Add(QStringLiteral("MONTH"));
        dest->Items()->Add(QStringLiteral("PAYMENT"));
        d->OKButton->Click();
    }), 1);
    EXPECT_EQ(orders->DetailFields(), QStringLiteral("MONTH;PAYMENT"));
    orders->Binds()->Clear();
    Inspector->Load(orders);
    EXPECT_EQ(EditList(Inspector, Row(QStringLiteral("DetailFields")), [](TMDialog *d) { d->OKButton->Click(); }), 0);
    EXPECT_EQ(Messages, QStringList{QStringLiteral("У данного датасета отсутствуют bind-переменные")});
    // a data set placed under the task's root has no master
    Messages.clear();
    row = Row(QStringLiteral("MasterFields"));
    EXPECT_EQ(EditList(Inspector, row, [](TMDialog *d) { d->OKButton->Click(); }), 0);
    EXPECT_EQ(Messages, QStringList{QStringLiteral("У данного датасета отсутствует ведущий датасет")});
}

// A data set placed under another one is linked by the variables of its query, whether they have binds yet or
// not: the variable only named in the query is offered beside the bound ones, and taken.
TEST_F(FieldEditorsTest, DetailFieldsUnderAMasterOfferTheVariablesOfTheQuery)
{
    auto *lines = qobject_cast<TTaskDataSet *>(Live(5)); // "Строки заказа" under "Заказы": l.order_id = :ID
    ASSERT_NE(lines, nullptr);
    struct Case {
        bool bound;
        QString icon; // the variable's picture: its bind's type, or none
    };
    for (const Case &c : {Case{true, QStringLiteral("bind")}, Case{false, QStringLiteral("query")}}) {
        SCOPED_TRACE(c.icon.toStdString());
        if (!c.bound)
            lines->Binds()->Clear();
        lines->SetDetailFields(QString());
        Messages.clear();
        Inspector->Load(lines);
        EXPECT_EQ(EditList(Inspector, Row(QStringLiteral("DetailFields")), [](TMDialog *d) {
            auto *dest = dynamic_cast<TListBox *>(d->FindComponent(QStringLiteral("DestListBox")));
            auto *source = dynamic_cast<TListBox *>(d->FindComponent(QStringLiteral("SourceListBox")));
            ASSERT_TRUE(dest && source);
            EXPECT_EQ(Items(source), QStringList{QStringLiteral("ID")});
            DoubleClick(source, 0);
            EXPECT_EQ(Items(dest), QStringList{QStringLiteral("ID")});
            d->OKButton->Click();
        }), 1);
        EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();
        EXPECT_EQ(lines->DetailFields(), QStringLiteral("ID"));
    }
}

TEST_F(FieldEditorsTest, FieldDescriptionsTakeTheirKindsAndASizeFromOneTo4000)
{
    std::unique_ptr<TTaskField> field(new TTaskField);
    Inspector->Load(field.get());
    EXPECT_EQ(ValuesAt(QStringLiteral("FieldType")),
              (QStringList{"cftBlob", "cftDate", "cftFloat", "cftInteger", "cftString"}));
    const int row = Row(QStringLiteral("DataSize"));
    struct Case {
        QString typed;
        int stored;
        QString message;
    };
    const QList<Case> cases = {
        {QStringLiteral("250"), 250, QString()},
        {QStringLiteral("5000"), 4000, QStringLiteral("Размер строкового поля не должен превышать 4000 символа")},
        {QStringLiteral("0"), 4000, QStringLiteral("размер от 1 до 4000")},
        {QStringLiteral("-3"), 4000, QStringLiteral("размер от 1 до 4000")},
        {QStringLiteral("много"), 4000, QStringLiteral("целое число")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        Messages.clear();
        Inspector->SetItemIndex(row);
        Type(c.typed);
        Key(Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(field->DataSize(), c.stored);
        if (c.message.isEmpty())
            EXPECT_TRUE(Messages.isEmpty()) << Messages.join('\n').toStdString();
        else
            EXPECT_TRUE(!Messages.isEmpty() && Messages.last().contains(c.message)) << Messages.join('\n').toStdString();
    }
    Inspector->Load(nullptr);
}

} // namespace
} // namespace kvtest
