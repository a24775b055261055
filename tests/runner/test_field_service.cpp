// Stored field layouts and the field service dialog: the stored text of the states, the states of each
// user (and the one set designers share) in kv.storage, and the dialog the task frame opens for the
// "FieldsService" and "Export" commands of a data set, on the grid and data set the frame built, on real
// SQLite and PostgreSQL.
#include "TaskDbEnv.h"

#include "components/TreeViews.h"
#include "controls/TaskGrid.h"
#include "foundation/Save.h"
#include "foundation/TaskScripts.h"
#include "foundation/TaskTree.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/core/SysUtils.h"
#include "platform/db/Fields.h"
#include "platform/grid/GridColumns.h"
#include "platform/ui/StdCtrls.h"
#include "runner/FieldServiceDialog.h"
#include "runner/FieldsStorage.h"
#include "services/TaskExcel.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "tests/common/QtPrinters.h"
#include "tests/common/SpreadsheetProgram.h"
#include "tests/common/UrlCatcher.h"
#include "tests/components/Modal.h"
#include "tests/foundation/test_db_env.h"
#include "tests/platform/excel/XlsxRead.h"
#include "tests/taskmodel/TestTaskHost.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSpinBox>
#include <QTemporaryDir>

using namespace kv;


namespace {

TStorageValue *AddValue(TFieldsStorage &s, int id, int fk, const QString &caption, TStorageType type)
{
    auto *v = s.Values()->AddItem<TStorageValue>();
    v->SetID(id);
    v->FK_ID = fk;
    v->Caption = caption;
    v->Type = type;
    return v;
}

} // namespace

TEST(FieldsStorage, StoredTextIsExactAndReadsBackWhole)
{
    TFieldsStorage storage;
    AddValue(storage, 1, 0, QStringLiteral("Папка <1>"), TFieldsStorageEnums::stFolder);
    TStorageValue *state = AddValue(storage, 2, 1, QStringLiteral("Состояние_1"), TFieldsStorageEnums::stData);
    state->OrderFields()->Add(QStringLiteral("6_Таблица"), TStrings::ToCommaText({"QTY", "NAME, FIRST", "ID"}));
    state->OrderFields()->Add(QStringLiteral("3_Служебные"), QStringLiteral("ROW_ID"));
    state->CheckFields = TStrings::ToCommaText({"ID", "NAME, FIRST"});
    const QString expected = QStringLiteral(
        "<TFieldsStorage>\n"
        "\t<Values>\n"
        "\t\t<TStorageValue>\n"
        "\t\t\t<ID>1</ID>\n"
        "\t\t\t<FK_ID>0</FK_ID>\n"
        "\t\t\t<Caption>Папка %lt;1%gt;</Caption>\n"
        "\t\t\t<Type>stFolder</Type>\n"
        "\t\t\t<CheckFields></CheckFields>\n"
        "\t\t</TStorageValue>\n"
        "\t\t<TStorageValue>\n"
        "\t\t\t<ID>2</ID>\n"
        "\t\t\t<FK_ID>1</FK_ID>\n"
        "\t\t\t<Caption>Состояние_1</Caption>\n"
        "\t\t\t<Type>stData</Type>\n"
        "\t\t\t<OrderFields>\n"
        "\t\t\t\t<TOrderField>\n"
        "\t\t\t\t\t<Key>6_Таблица</Key>\n"
        "\t\t\t\t\t<Fields>QTY,\"NAME, FIRST\",ID</Fields>\n"
        "\t\t\t\t</TOrderField>\n"
        "\t\t\t\t<TOrderField>\n"
        "\t\t\t\t\t<Key>3_Служебные</Key>\n"
        "\t\t\t\t\t<Fields>ROW_ID</Fields>\n"
        "\t\t\t\t</TOrderField>\n"
        "\t\t\t</OrderFields>\n"
        "\t\t\t<CheckFields>ID,\"NAME, FIRST\"</CheckFields>\n"
        "\t\t</TStorageValue>\n"
        "\t</Values>\n"
        "</TFieldsStorage>");
    EXPECT_EQ(storage.ToText(), expected);

    TFieldsStorage back;
    back.FromText(expected);
    ASSERT_EQ(back.Values()->Count(), 2);
    EXPECT_EQ(back.Values()->Item(0)->Caption, QStringLiteral("Папка <1>"));
    EXPECT_EQ(back.Values()->Item(0)->Type, TFieldsStorageEnums::stFolder);
    EXPECT_EQ(TStrings::FromCommaText(back.Values()->Item(1)->OrderFields()->Item(0)->Fields),
              QStringList({"QTY", "NAME, FIRST", "ID"}));
    EXPECT_EQ(back.ToText(), expected);
    EXPECT_EQ(back.Values()->NextID(), 3);
    EXPECT_EQ(back.Values()->StateCount(), 1);
    // a folder goes with everything below it
    AddValue(back, 7, 2, QStringLiteral("ниже"), TFieldsStorageEnums::stData);
    AddValue(back, 8, 0, QStringLiteral("рядом"), TFieldsStorageEnums::stData);
    back.DeleteValue(1);
    ASSERT_EQ(back.Values()->Count(), 1);
    EXPECT_EQ(back.Values()->Item(0)->ID(), 8);
    EXPECT_EQ(TFieldsStorage().Values()->NextID(), 1);
}

namespace {


// The runner's database fixture (classes registered as the program registers them, private settings) with
// a table of its own and a task stored in kv.list and kv.script, opened as each user in turn.
class FieldServiceDb : public kvtest::TaskFrameDb {
protected:
    void SetUp() override
    {
        kvtest::TaskFrameDb::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        kvtest::Exec(*Admin, QStringLiteral("drop table if exists fs_items"));
        kvtest::Exec(*Admin, QStringLiteral("create table fs_items (id integer primary key, name varchar(40), qty integer, "
                                            "price float, note varchar(40))"));
        kvtest::Exec(*Admin, QStringLiteral("insert into fs_items (id, name, qty, price, note) with recursive n(i) as "
                                            "(select 1 union all select i + 1 from n where i < 2500) "
                                            "select i, 'имя ' || i, i % 7, i + 0.5, 'a\tb' from n"));
        if (IsPg())
            kvtest::Exec(*Admin, QStringLiteral("grant select on fs_items to public"));
        domain = InsertTreeNode(QStringLiteral("d"), 1, QString(), Admin.get(), 20031, 0, false);
        task = InsertTreeNode(QStringLiteral("t"), 3, domain, Admin.get(), 41, 0, false);
        SaveTaskScript(task, TaskText(), false, Admin.get());
        Admin->Commit();
        CreateUser(QStringLiteral("fsplain"), {});
        CreateUser(QStringLiteral("fsplain2"), {});
        CreateUser(QStringLiteral("fsmodify"), {QStringLiteral("KV_MODIFY_ROLE")});
        CreateUser(QStringLiteral("fsmodify2"), {QStringLiteral("KV_MODIFY_ROLE")});
        ASSERT_TRUE(m_excel.isValid());
        SetExcelExportFolder(m_excel.path());
    }
    void TearDown() override
    {
        CloseFrame();
        SetExcelExportFolder(QString());
        if (Admin && !IsSkipped()) {
            Admin->Rollback();
            kvtest::Exec(*Admin, QStringLiteral("drop table if exists fs_items"));
            Admin->Commit();
        }
        kvtest::TaskFrameDb::TearDown();
    }
    // A data set with two grids over it; ID cannot be switched off, NOTE is an internal (service) field.
    static QString TaskText()
    {
        const QString dataSet = QStringLiteral(
            "<TTaskDataSet>\n\t<SQLText>select id, name, qty, price, note from fs_items order by id</SQLText>\n"
            "\t<BaseFields>\n"
            "\t\t<TTaskField>\n\t\t\t<FieldType>cftInteger</FieldType>\n\t\t\t<FieldName>ID</FieldName>\n"
            "\t\t\t<DisplayLabel>Номер</DisplayLabel>\n\t\t\t<NotDisabled>true</NotDisabled>\n\t\t</TTaskField>\n"
            "\t\t<TTaskField>\n\t\t\t<FieldType>cftString</FieldType>\n\t\t\t<FieldName>NAME</FieldName>\n"
            "\t\t\t<DisplayLabel>Имя\nвторая строка</DisplayLabel>\n\t\t</TTaskField>\n"
            "\t\t<TTaskField>\n\t\t\t<FieldType>cftInteger</FieldType>\n\t\t\t<FieldName>QTY</FieldName>\n"
            "\t\t\t<DisplayLabel>Кол-во</DisplayLabel>\n\t\t</TTaskField>\n"
            "\t\t<TTaskField>\n\t\t\t<FieldType>cftFloat</FieldType>\n\t\t\t<FieldName>PRICE</FieldName>\n"
            "\t\t\t<DisplayLabel>Цена</DisplayLabel>\n\t\t</TTaskField>\n"
            "\t\t<TTaskField>\n\t\t\t<FieldType>cftString</FieldType>\n\t\t\t<FieldName>NOTE</FieldName>\n"
            "\t\t\t<InternalField>true</InternalField>\n\t\t</TTaskField>\n"
            "\t</BaseFields>\n</TTaskDataSet>");
        return QStringLiteral("[HEADER]\nXML[<TTaskOptions>\n\t<Version>1</Version>\n</TTaskOptions>]XML\n") +
               kvtest::Row(1, 0, "obtRoot",
                   QStringLiteral("<TTaskRoot>\n\t<Events>\n\t\t<TTaskEvent>\n\t\t\t<Type>etOpen</Type>\n"
                                  "\t\t\t<ObjectID>3</ObjectID>\n\t\t\t<Function>Open</Function>\n"
                                  "\t\t</TTaskEvent>\n\t</Events>\n</TTaskRoot>"),
                   QStringLiteral("Проба")) +
               kvtest::Row(3, 1, "obtDataSet", dataSet, QStringLiteral("Товары")) +
               kvtest::Row(4, 1, "obtDBGrid",
                   QStringLiteral("<TTaskDBGrid>\n\t<Align>alClient</Align>\n\t<DataSetID>3</DataSetID>\n</TTaskDBGrid>"),
                   QStringLiteral("Таблица")) +
               kvtest::Row(5, 1, "obtDBGrid",
                   QStringLiteral("<TTaskDBGrid>\n\t<Align>alBottom</Align>\n\t<DataSetID>3</DataSetID>\n"
                                  "\t<ListFields>ID,QTY</ListFields>\n</TTaskDBGrid>"),
                   QStringLiteral("Итоги"));
    }
    // The task from its kv.list row, as the user logged on as base sees it.
    void OpenFrame(const QString &userBase)
    {
        CloseFrame();
        TDbSession *s = userBase.isEmpty() ? Admin.get() : LogOn(userBase);
        m_host = std::make_unique<kvtest::TTestTaskHost>(s, 1);
        Frame = Create<TTaskMainFrame>(nullptr, m_host.get());
        Frame->SetBounds(0, 0, 900, 600);
        TTreeTask node;
        node.Source = 1;
        node.ID = task;
        node.FType = 3;
        node.Name = QStringLiteral("t");
        Frame->OpenTask(node, nullptr, false);
        Frame->FireOpen();
        Frame->Widget()->show();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        ASSERT_NE(DataSet(), nullptr);
        ASSERT_TRUE(DataSet()->Active()) << Answers.Texts.join("|").toStdString();
    }
    void CloseFrame()
    {
        if (Frame)
            Free(Frame);
        Frame = nullptr;
    }
    TTaskDataSet *DataSet() const { return qobject_cast<TTaskDataSet *>(Frame->LiveObject(3)); }
    TTaskDBGrid *Grid(int id) const { return qobject_cast<TTaskDBGrid *>(Frame->LiveObject(id)); }
    // The dialog the frame makes for the command of the grid's window, filled as Execute fills it.
    TFieldServiceDialog *Dialog(const QString &mode)
    {
        auto *d = Create<TFieldServiceDialog>(Frame);
        d->Prepare(mode, DataSet(), Frame->Node(), Frame->Objects(), Frame->Task()->Objects(), 3, 1);
        return d;
    }
    static QStringList Captions(TTreeNode *group)
    {
        QStringList out;
        for (int i = 0; i < group->Count(); ++i)
            out << group->Item(i)->Text();
        return out;
    }
    static TTreeNode *Node(TTreeNode *group, const QString &caption)
    {
        for (int i = 0; i < group->Count(); ++i)
            if (group->Item(i)->Text() == caption)
                return group->Item(i);
        return nullptr;
    }
    QStringList StoredUsers()
    {
        QStringList out;
        TDbQuery q(Admin.get(), QStringLiteral("select user_name, obj_key from kv.storage order by user_name, obj_key"));
        for (q.Execute(); !q.Eof(); q.Next())
            out << q.FieldAsString(0) + u'/' + q.FieldAsString(1);
        return out;
    }
    QString UpperUser(const QString &base) const { return UserName(base).toUpper(); }

    QString domain, task;
    kvtest::DialogAnswerer Answers; // a task message would be a failure: answered and kept

private:
    std::unique_ptr<kvtest::TTestTaskHost> m_host;
    QTemporaryDir m_excel;

protected:
    kvtest::TTestTaskHost &UserHost() { return *m_host; }
};

} // namespace

// Groups per grid of the window, first lines of labels, locked and service fields; then OK puts the
// shown fields, their order and the frozen count onto the fields and grids, the group applied last winning.
TEST_P(FieldServiceDb, FieldsServiceAppliesShownFieldsOrderAndFrozenCount)
{
    ASSERT_NO_FATAL_FAILURE(OpenFrame(QStringLiteral("fsplain")));
    TTaskDataSet *ds = DataSet();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NOTE"))->Tag(), 100);
    TFieldServiceDialog *d = Dialog(QStringLiteral("FieldsService"));
    ASSERT_EQ(d->TreeView->TopCount(), 3);
    TTreeNode *table = d->TreeView->TopItem(0);
    TTreeNode *totals = d->TreeView->TopItem(1);
    TTreeNode *service = d->TreeView->TopItem(2);
    EXPECT_EQ(table->Text(), QStringLiteral("Таблица"));
    EXPECT_EQ(totals->Text(), QStringLiteral("Итоги"));
    EXPECT_EQ(service->Text(), QStringLiteral("Служебные"));
    EXPECT_EQ(Captions(table), QStringList({"Номер", "Имя", "Кол-во", "Цена"})) << "the first line of a label";
    EXPECT_EQ(Captions(totals), QStringList({"Номер", "Кол-во"}));
    EXPECT_EQ(Captions(service), QStringList({"NOTE"}));
    EXPECT_FALSE(service->Expanded()) << "open only for designers";
    EXPECT_EQ(table->Item(0)->ImageIndex(), TFieldServiceDialog::imLocked);
    EXPECT_EQ(table->Item(1)->ImageIndex(), TFieldServiceDialog::imShown);
    EXPECT_EQ(service->Item(0)->ImageIndex(), TFieldServiceDialog::imHidden);
    EXPECT_EQ(d->CommentList->Count(), 3);

    // hide "Имя" by its picture; the locked field stays shown
    TTreeNode *name = Node(table, QStringLiteral("Имя"));
    d->TreeView->SetSelected(name);
    d->ToggleNode(name);
    EXPECT_EQ(name->ImageIndex(), TFieldServiceDialog::imHidden);
    d->ToggleNode(table->Item(0));
    EXPECT_EQ(table->Item(0)->ImageIndex(), TFieldServiceDialog::imLocked);
    // the same field in the other group follows
    d->TreeView->SetSelected(Node(totals, QStringLiteral("Кол-во")));
    d->ToggleNode(Node(totals, QStringLiteral("Кол-во")));
    EXPECT_EQ(Node(table, QStringLiteral("Кол-во"))->ImageIndex(), TFieldServiceDialog::imHidden);
    d->ToggleNode(Node(totals, QStringLiteral("Кол-во")));
    EXPECT_EQ(Node(table, QStringLiteral("Кол-во"))->ImageIndex(), TFieldServiceDialog::imShown);
    // "Цена" first, "QTY" last of the table's group
    d->TreeView->SetSelected(Node(table, QStringLiteral("Цена")));
    d->MoveSelected(0);
    d->TreeView->SetSelected(Node(table, QStringLiteral("Кол-во")));
    d->MoveSelected(3);
    EXPECT_EQ(Captions(table), QStringList({"Цена", "Номер", "Имя", "Кол-во"}));
    // the frozen count of the table: three shown fields allow 0 to 2
    d->TreeView->SetSelected(table);
    d->UpdateFrozen();
    ASSERT_NE(d->FrozenEdit, nullptr);
    EXPECT_FALSE(d->FrozenEdit->isHidden());
    EXPECT_EQ(d->FrozenEdit->maximum(), 2);
    d->FrozenEdit->setValue(5);
    EXPECT_EQ(d->FrozenEdit->value(), 2);
    // the totals' group applied last: its order of ID and QTY wins for those two
    d->TreeView->SetSelected(Node(totals, QStringLiteral("Кол-во")));
    d->MoveSelected(1);
    d->ApplyOk();
    Free(d);

    auto visible = [&] {
        QStringList out;
        for (TField *f : ds->FieldList())
            if (f->Visible())
                out << f->FieldName();
        return out;
    };
    // the service group is a data set's group: its fields take the places from 0 on
    EXPECT_EQ(visible(), QStringList({"QTY", "ID", "PRICE"}));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NOTE"))->Index(), 0);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("QTY"))->Index(), 1);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->Index(), 2);
    EXPECT_FALSE(ds->FieldByName(QStringLiteral("NAME"))->Visible());
    EXPECT_EQ(Grid(4)->FrozenCols(), 2);
    EXPECT_EQ(Grid(5)->FrozenCols(), 0) << "no count was given for the other grid";
    // the grid the frame built shows what the fields now say
    QStringList columns;
    for (TColumnEh *c : Grid(4)->Columns())
        columns << c->FieldName();
    EXPECT_EQ(columns, QStringList({"QTY", "ID", "PRICE"}));
    EXPECT_TRUE(Answers.Texts.isEmpty()) << Answers.Texts.join("|").toStdString();
}

// Hiding fields lowers a larger frozen count; the bounds follow the branch commands.
TEST_P(FieldServiceDb, FrozenCountFollowsTheShownFields)
{
    ASSERT_NO_FATAL_FAILURE(OpenFrame(QStringLiteral("fsplain")));
    TFieldServiceDialog *d = Dialog(QStringLiteral("FieldsService"));
    TTreeNode *table = d->TreeView->TopItem(0);
    d->TreeView->SetSelected(table);
    d->UpdateFrozen();
    d->FrozenEdit->setValue(3);
    EXPECT_EQ(d->FrozenEdit->value(), 3);
    d->CheckBranch(false); // the locked field stays: one shown field, no frozen column possible
    EXPECT_EQ(d->FrozenEdit->value(), 0);
    EXPECT_FALSE(d->FrozenEdit->isEnabled());
    d->CheckBranch(true);
    EXPECT_EQ(d->FrozenEdit->maximum(), 3);
    EXPECT_TRUE(d->FrozenEdit->isEnabled());
    d->ApplyOk();
    EXPECT_EQ(Grid(4)->FrozenCols(), 0);
    Free(d);
}

// States of plain users are their own, designers share one set stored under "Designer"; each mode has its own;
// deleting the last state removes the row. The stored row is the storage's text.
TEST_P(FieldServiceDb, StatesAreKeptPerUserAndSharedByDesigners)
{
    struct Case {
        const char *user, *other;
        bool shared;
    };
    for (const Case &c : {Case{"fsplain", "fsplain2", false}, Case{"fsmodify", "fsmodify2", true}}) {
        SCOPED_TRACE(c.user);
        ASSERT_NO_FATAL_FAILURE(OpenFrame(QString::fromLatin1(c.user)));
        TFieldServiceDialog *d = Dialog(QStringLiteral("FieldsService"));
        const QString owner = c.shared ? QStringLiteral("Designer") : UpperUser(QString::fromLatin1(c.user));
        EXPECT_EQ(d->UserName(), owner);
        ASSERT_NE(d->Storage(), nullptr);
        // the shared set is named in words; its stored owner stays "Designer"
        EXPECT_EQ(d->TreeViewStorage->GetFirstNode()->Text(),
                  c.shared ? QStringLiteral("Разработчики задач") : owner);
        EXPECT_EQ(d->TreeViewStorage->GetFirstNode()->ImageIndex(), TFieldServiceDialog::imUser);
        d->TreeViewStorage->SetSelected(d->TreeViewStorage->GetFirstNode());
        TStorageValue *folder = d->AddFolder(QStringLiteral("Мои"), false);
        ASSERT_NE(folder, nullptr);
        const int folderId = folder->ID();
        TStorageValue *first = d->SaveState(); // in the selected folder
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->Caption, QStringLiteral("Состояние_1"));
        EXPECT_EQ(first->FK_ID, folderId);
        EXPECT_EQ(d->SelectedValue(), first);
        EXPECT_EQ(StoredUsers(), QStringList({owner + QStringLiteral("/3_FieldsService")}));
        EXPECT_EQ(ReadUserStorage(task, QStringLiteral("3_FieldsService"), owner, Admin.get()), d->Storage()->ToText());
        Free(d);

        // the same user's other mode has no states
        d = Dialog(QStringLiteral("Export"));
        EXPECT_EQ(d->Storage()->Values()->Count(), 0);
        Free(d);

        // the other user: his own (none) or the designers' shared set
        ASSERT_NO_FATAL_FAILURE(OpenFrame(QString::fromLatin1(c.other)));
        d = Dialog(QStringLiteral("FieldsService"));
        EXPECT_EQ(d->Storage()->Values()->Count(), c.shared ? 2 : 0);
        if (c.shared) {
            d->SelectValue(d->Storage()->Values()->Item(1)->ID());
            d->RenameSelected(QStringLiteral("Общее"));
            EXPECT_EQ(d->Storage()->Values()->Item(1)->Caption, QStringLiteral("Общее"));
        }
        Free(d);

        // deleting the folder takes its state and leaves no row
        ASSERT_NO_FATAL_FAILURE(OpenFrame(QString::fromLatin1(c.user)));
        d = Dialog(QStringLiteral("FieldsService"));
        ASSERT_EQ(d->Storage()->Values()->Count(), 2);
        if (c.shared) {
            EXPECT_EQ(d->Storage()->Values()->Item(1)->Caption, QStringLiteral("Общее")) << "designers share one set";
        }
        d->SelectValue(folderId);
        d->DeleteSelected();
        EXPECT_EQ(d->Storage()->Values()->Count(), 0);
        EXPECT_EQ(d->TreeViewStorage->Selected(), d->TreeViewStorage->GetFirstNode());
        EXPECT_TRUE(StoredUsers().isEmpty());
        Free(d);
    }
    EXPECT_TRUE(Answers.Texts.isEmpty()) << Answers.Texts.join("|").toStdString();
}

// On PostgreSQL the server holds the rule: the designers' shared states are out of reach of other users.
TEST_P(FieldServiceDb, PlainUsersCannotReachTheDesignersStates)
{
    if (!IsPg())
        GTEST_SKIP() << "a SQLite file cannot protect its rows";
    ASSERT_NO_FATAL_FAILURE(OpenFrame(QStringLiteral("fsmodify")));
    TFieldServiceDialog *d = Dialog(QStringLiteral("FieldsService"));
    d->TreeViewStorage->SetSelected(d->TreeViewStorage->GetFirstNode());
    ASSERT_NE(d->SaveState(), nullptr);
    Free(d);
    ASSERT_EQ(StoredUsers(), QStringList({"Designer/3_FieldsService"}));
    TDbSession *plain = LogOn(QStringLiteral("fsplain"));
    EXPECT_EQ(ReadUserStorage(task, QStringLiteral("3_FieldsService"), QStringLiteral("Designer"), plain), QString());
    EXPECT_ANY_THROW(WriteUserStorageText(task, QStringLiteral("3_FieldsService"), QStringLiteral("Designer"), plain,
                                          QStringLiteral("<TFieldsStorage>\n</TFieldsStorage>")));
    plain->Rollback();
    DeleteUserStorage(task, QStringLiteral("3_FieldsService"), QStringLiteral("Designer"), plain);
    plain->Commit();
    EXPECT_EQ(StoredUsers(), QStringList({"Designer/3_FieldsService"}));
}

// A state taken from the field tree and laid back on another frame's tree gives the same layout; a
// replaced state keeps its ID, caption and place; names of fields that are gone are skipped.
TEST_P(FieldServiceDb, SavedStateRestoresTheLayoutInANewFrame)
{
    ASSERT_NO_FATAL_FAILURE(OpenFrame(QStringLiteral("fsplain")));
    TFieldServiceDialog *d = Dialog(QStringLiteral("FieldsService"));
    TTreeNode *table = d->TreeView->TopItem(0);
    d->TreeView->SetSelected(Node(table, QStringLiteral("Имя")));
    d->ToggleNode(Node(table, QStringLiteral("Имя")));
    d->TreeView->SetSelected(Node(table, QStringLiteral("Цена")));
    d->MoveSelected(0);
    d->TreeViewStorage->SetSelected(d->TreeViewStorage->GetFirstNode());
    TStorageValue *state = d->SaveState();
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(state->OrderFields()->Count(), 3);
    EXPECT_EQ(state->OrderFields()->Item(2)->Key, QStringLiteral("3_Служебные"));
    EXPECT_EQ(state->OrderFields()->Item(2)->Fields, QStringLiteral("NOTE"));
    EXPECT_EQ(state->OrderFields()->Item(0)->Key, QStringLiteral("4_Таблица"));
    EXPECT_EQ(state->OrderFields()->Item(0)->Fields, QStringLiteral("PRICE,ID,NAME,QTY"));
    EXPECT_EQ(state->OrderFields()->Item(1)->Key, QStringLiteral("5_Итоги"));
    EXPECT_EQ(state->CheckFields, QStringLiteral("ID,PRICE,QTY"));
    // replacing keeps the state's ID, caption and place
    d->TreeView->SetSelected(Node(table, QStringLiteral("Имя")));
    d->ToggleNode(Node(table, QStringLiteral("Имя")));
    d->SelectValue(state->ID());
    TStorageValue *again = d->SaveState();
    EXPECT_EQ(again->ID(), 1);
    EXPECT_EQ(again->Caption, QStringLiteral("Состояние_1"));
    EXPECT_EQ(again->CheckFields, QStringLiteral("ID,NAME,PRICE,QTY"));
    // a second new state counts the states only
    d->TreeViewStorage->SetSelected(d->TreeViewStorage->GetFirstNode());
    d->AddFolder(QStringLiteral("Папка"), false);
    d->TreeViewStorage->SetSelected(d->TreeViewStorage->GetFirstNode());
    d->TreeView->SetSelected(Node(table, QStringLiteral("Имя")));
    d->ToggleNode(Node(table, QStringLiteral("Имя")));
    TStorageValue *second = d->SaveState();
    EXPECT_EQ(second->Caption, QStringLiteral("Состояние_2"));
    EXPECT_EQ(second->ID(), 3);
    // a name of a field that is gone keeps its place
    second->OrderFields()->Item(0)->Fields = QStringLiteral("PRICE,GONE,QTY,ID,NAME");
    d->ApplyOk();
    Free(d);

    // the next start: a new frame, the states read from the database
    ASSERT_NO_FATAL_FAILURE(OpenFrame(QStringLiteral("fsplain")));
    d = Dialog(QStringLiteral("FieldsService"));
    ASSERT_EQ(d->Storage()->Values()->Count(), 3);
    TStorageValue *stored = d->Storage()->Values()->FindByID(3);
    ASSERT_NE(stored, nullptr);
    stored->OrderFields()->Item(0)->Fields = QStringLiteral("PRICE,GONE,QTY,ID,NAME");
    d->SelectValue(3);
    d->TreeViewStorage->OnDblClick(d->TreeViewStorage->Widget());
    table = d->TreeView->TopItem(0);
    EXPECT_EQ(Captions(table), QStringList({"Цена", "Номер", "Кол-во", "Имя"}));
    EXPECT_EQ(Node(table, QStringLiteral("Имя"))->ImageIndex(), TFieldServiceDialog::imHidden);
    EXPECT_EQ(Node(table, QStringLiteral("Номер"))->ImageIndex(), TFieldServiceDialog::imLocked);
    d->ApplyOk();
    Free(d);
    TTaskDataSet *ds = DataSet();
    QStringList visible;
    for (TField *f : ds->FieldList())
        if (f->Visible())
            visible << f->FieldName();
    EXPECT_EQ(visible, QStringList({"ID", "QTY", "PRICE"})) << "the group applied last wins";
    EXPECT_TRUE(Answers.Texts.isEmpty()) << Answers.Texts.join("|").toStdString();
}

// Export to the clipboard: a header of the node captions and one line per record, tabs after every value,
// "," as the decimal separator, the count in a box; nothing without a shown field.
TEST_P(FieldServiceDb, ExportCopiesTheShownFieldsToTheClipboard)
{
    ASSERT_NO_FATAL_FAILURE(OpenFrame(QStringLiteral("fsplain")));
    TFieldServiceDialog *d = Dialog(QStringLiteral("Export"));
    EXPECT_EQ(d->Caption(), QStringLiteral("Экспорт данных"));
    ASSERT_NE(d->ExportBox, nullptr);
    EXPECT_EQ(d->ExportBox->ItemIndex(), 1);
    ASSERT_EQ(d->TreeView->TopCount(), 2);
    TTreeNode *info = d->TreeView->TopItem(0);
    TTreeNode *service = d->TreeView->TopItem(1);
    EXPECT_EQ(info->Text(), QStringLiteral("Информационные"));
    EXPECT_EQ(Captions(info), QStringList({"Номер", "Имя\nвторая строка", "Кол-во", "Цена"})) << "whole labels";
    EXPECT_EQ(Captions(service), QStringList({"NOTE"}));
    EXPECT_EQ(Node(info, QStringLiteral("Номер"))->ImageIndex(), TFieldServiceDialog::imShown) << "nothing is locked here";
    d->TreeView->SetSelected(service->Item(0));
    d->ToggleNode(service->Item(0));
    d->TreeView->SetSelected(Node(info, QStringLiteral("Кол-во")));
    d->ToggleNode(Node(info, QStringLiteral("Кол-во")));
    d->TreeView->SetSelected(Node(info, QStringLiteral("Цена")));
    d->MoveSelected(0);
    TTaskDataSet *ds = DataSet();
    ds->MoveBy(10);
    const int before = ds->FieldByName(QStringLiteral("ID"))->AsInteger();
    d->ExportBox->SetItemIndex(0);
    const QChar separator = DecimalSeparator();
    QGuiApplication::clipboard()->clear();
    d->ApplyOk();
    const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n');
    ASSERT_EQ(lines.size(), 2502) << "the header, 2500 records and the end of the last line";
    EXPECT_EQ(lines[0], QStringLiteral("Цена\tНомер\tИмя вторая строка\tNOTE\t"));
    EXPECT_EQ(lines[1], QStringLiteral("1,5\t1\tимя 1\ta b\t"));
    EXPECT_EQ(lines[2500], QStringLiteral("2500,5\t2500\tимя 2500\ta b\t"));
    EXPECT_TRUE(lines[2501].isEmpty());
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ID"))->AsInteger(), before) << "the position comes back";
    EXPECT_EQ(DecimalSeparator(), separator) << "the separator comes back";
    ASSERT_FALSE(UserHost().Boxes.isEmpty());
    EXPECT_EQ(UserHost().Boxes.last().Text, QStringLiteral("Скопировано строк: 2500"));
    EXPECT_EQ(UserHost().Boxes.last().Caption, QStringLiteral("Информация"));

    // no shown field: nothing copied, nothing said
    const int boxes = UserHost().Boxes.size();
    d->TreeView->SetSelected(info);
    d->CheckBranch(false);
    d->TreeView->SetSelected(service);
    d->CheckBranch(false);
    QGuiApplication::clipboard()->setText(QStringLiteral("прежнее"));
    d->ApplyOk();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("прежнее"));
    EXPECT_EQ(UserHost().Boxes.size(), boxes);
    Free(d);
}

// Export to a workbook through the program's writer: the shown fields in tree order, read back from the file.
TEST_P(FieldServiceDb, ExportWritesTheShownFieldsToAWorkbook)
{
    kvtest::TSpreadsheetProgram sheets; // the desktop has a program for workbooks
    kvtest::UrlCatcher opened; // the workbook the program hands to the desktop
    ASSERT_NO_FATAL_FAILURE(OpenFrame(QStringLiteral("fsplain")));
    TFieldServiceDialog *d = Dialog(QStringLiteral("Export"));
    TTreeNode *info = d->TreeView->TopItem(0);
    d->TreeView->SetSelected(Node(info, QStringLiteral("Кол-во")));
    d->MoveSelected(0);
    d->ApplyOk();
    Free(d);
    ASSERT_EQ(opened.Opened.size(), 1);
    const kvtest::TXlsxRead r = kvtest::ReadXlsx(opened.Opened.first().toLocalFile());
    ASSERT_EQ(r.Sheets.size(), 1);
    const QJsonObject s = r.Sheet(0);
    const struct {
        const char *cell;
        QVariant value;
    } cells[] = {{"A1", "Кол-во"}, {"B1", "Номер"}, {"C1", "Имя\nвторая строка"}, {"D1", "Цена"}, {"E1", QVariant()},
                 {"A2", 1}, {"B2", 1}, {"C2", "имя 1"}, {"D2", 1.5}, {"B2501", 2500}};
    for (const auto &c : cells) {
        const QJsonValue v = kvtest::TXlsxRead::Value(s, c.cell);
        if (!c.value.isValid())
            EXPECT_TRUE(v.isNull() || v.isUndefined()) << c.cell;
        else if (c.value.typeId() == QMetaType::Int || c.value.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(v.toDouble(), c.value.toDouble()) << c.cell;
        else
            EXPECT_EQ(v.toString(), c.value.toString()) << c.cell;
    }
    EXPECT_TRUE(Answers.Texts.isEmpty()) << Answers.Texts.join("|").toStdString();
}

// The command of the data set opens the dialog over the sender's window; OK applies it.
TEST_P(FieldServiceDb, TheDataSetCommandOpensTheDialog)
{
    ASSERT_NO_FATAL_FAILURE(OpenFrame(QStringLiteral("fsplain")));
    bool seen = false;
    kv::test::OnModal([&](TControl *w) {
        auto *d = dynamic_cast<TFieldServiceDialog *>(w);
        ASSERT_NE(d, nullptr);
        seen = true;
        EXPECT_EQ(d->Caption(), QStringLiteral("Настройки полей"));
        EXPECT_EQ(d->TreeView->TopCount(), 3) << "the two grids of the root's window and the service fields";
        TTreeNode *table = d->TreeView->TopItem(0);
        d->TreeView->SetSelected(Node(table, QStringLiteral("Цена")));
        d->MoveSelected(0); // only the order changes
        d->SetModalResult(mrOk);
    });
    bool cancel = false;
    QString function = QStringLiteral("FieldsService");
    Frame->ObjectCommand(Grid(4), 3, cancel, function);
    EXPECT_TRUE(seen);
    QStringList columns, fields;
    for (TColumnEh *c : Grid(4)->Columns())
        columns << c->FieldName();
    for (TField *f : DataSet()->FieldList())
        fields << f->FieldName();
    EXPECT_EQ(fields, QStringList({"NOTE", "ID", "QTY", "PRICE", "NAME"})) << "the group applied last wins";
    EXPECT_EQ(columns, QStringList({"ID", "QTY", "PRICE", "NAME"})) << "the grid follows the new order";
    EXPECT_TRUE(Answers.Texts.isEmpty()) << Answers.Texts.join("|").toStdString();
}

KV_DB_TEST_ENGINES(FieldServiceDb);

