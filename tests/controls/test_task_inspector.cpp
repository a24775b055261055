// The task's data inspector over a task data set on SQLite and PostgreSQL: rows from its design,
// lookups as two rows, remembered caption width, folders and heights, default width, cell colours,
// and the design dialog's operations on the rows.
#include "components/ComponentClasses.h"
#include "platform/grid/DataInspectorEdit.h"
#include "controls/ControlClasses.h"
#include "controls/TaskInspector.h"
#include "controls/TaskInspectorDialog.h"
#include "components/TreeViews.h"
#include "components/Remembering.h"
#include "foundation/Save.h"
#include "foundation/Serializer.h"
#include "platform/db/DbQuery.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/UiClasses.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskModelClasses.h"
#include "tests/foundation/test_db_env.h"
#include "tests/taskmodel/TestTaskHost.h"

#include <QKeyEvent>
#include <QTemporaryDir>
#include <QUuid>

using namespace kv;

namespace {

class TaskInspectorTest : public kvtest::DbTest {
protected:
    void SetUp() override
    {
        // the remembered layout goes to a private settings folder
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterUiClasses();
        RegisterComponentClasses();
        RegisterTaskModelClasses();
        RegisterControlClasses();
        hooks.SessionUsed = Admin.get();
        for (const char *sql : {"drop table if exists tin_people", "drop table if exists tin_groups",
                                "create table tin_groups (grp integer primary key, name varchar(40))",
                                "create table tin_people (id integer primary key, name varchar(40), grp integer, pct float)",
                                "insert into tin_groups values (1, 'first')", "insert into tin_groups values (2, 'second')",
                                "insert into tin_people values (1, 'Ivan', 2, 40)"})
            kvtest::Exec(*Admin, QString::fromLatin1(sql));
        Admin->Commit();
        key = QStringLiteral("TinTest_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    }
    void TearDown() override
    {
        src.SetDataSet(nullptr);
        ds.reset();
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
        DbTest::TearDown();
    }
    void MakeDataSet()
    {
        ds = std::make_unique<TTaskDataSet>(&task);
        ds->SetSaveType(stNone);
        ds->SetSession(Admin.get());
        ds->SetSQLText(QStringLiteral("select id, name, grp, pct from tin_people order by id"));
        ds->BaseFields()->AddField("ID", cftInteger, ltNone)->SetDisplayLabel(QStringLiteral("Код"));
        TTaskField *name = ds->BaseFields()->AddField("NAME", cftString, ltNone);
        name->SetDisplayLabel(QStringLiteral("Имя"));
        name->SetCaptionHint(QStringLiteral("Как зовут"));
        name->SetAlignmentHor(fahtRight);
        name->SetAlignmentVer(favtCenter);
        TTaskField *grp = ds->BaseFields()->AddField("GRP", cftInteger, ltCustom);
        grp->SetDisplayLabel(QStringLiteral("Группа"));
        grp->LookupGroup()->SetLookupSQLText(QStringLiteral("select grp as id, name from tin_groups"));
        grp->LookupGroup()->Editing()->SetInserting(true);
        grp->LookupGroup()->Editing()->SetInsertSQLText(QStringLiteral("insert into tin_groups (name, grp) values (:NEW_VALUE, 9)"));
        TTaskField *pct = ds->BaseFields()->AddField("PCT", cftFloat, ltNone);
        pct->SetDisplayLabel(QStringLiteral("Процент"));
        pct->VisibleOptions()->SetVisibleType(TVisibleEnums::vftProgress);
        src.SetDataSet(ds.get());
    }
    // Folder "Основное" (1) with ID and NAME, then GRP, PCT, a field the set lacks and folder "Пустая".
    TTaskDBInspector *MakeInspector()
    {
        auto *insp = new TTaskDBInspector(nullptr);
        insp->SetName(QStringLiteral("TTaskDBInspector_7"));
        insp->SetOID(7);
        insp->resize(400, 300);
        insp->SaveType = stRegistry;
        insp->SaveKey = key;
        TInspectorItems *b = insp->BaseItems();
        b->AddItem(0, TInspectorItemEnums::iitFolder, QStringLiteral("Основное"));
        b->AddItem(1, TInspectorItemEnums::iitField, QStringLiteral("Код"))->SetFieldName("ID");
        b->AddItem(1, TInspectorItemEnums::iitField, QStringLiteral("Имя"))->SetFieldName("NAME");
        b->AddItem(0, TInspectorItemEnums::iitField, QStringLiteral("Группа"))->SetFieldName("GRP");
        b->AddItem(0, TInspectorItemEnums::iitField, QStringLiteral("Процент"))->SetFieldName("PCT");
        b->AddItem(0, TInspectorItemEnums::iitField, QStringLiteral("Нет"))->SetFieldName("MISSING");
        b->AddItem(6, TInspectorItemEnums::iitFolder, QStringLiteral("Под отсутствующим"));
        b->AddItem(0, TInspectorItemEnums::iitFolder, QStringLiteral("Пустая"));
        insp->Loaded = true;
        insp->SetDataSource(&src);
        insp->Load();
        insp->show();
        return insp;
    }

    QVariant StoredGroup()
    {
        TDbQuery q(Admin.get(), QStringLiteral("select grp from tin_people where id = 1"));
        q.Execute();
        return q.Eof() ? QVariant() : q.Field(0);
    }
    static void Press(QWidget *w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(w, &e);
    }

    kvtest::TTestTaskHost hooks;
    TTask task{nullptr, &hooks};
    std::unique_ptr<TTaskDataSet> ds;
    TDataSource src;
    QString key;
    QTemporaryDir m_config;
    QByteArray m_oldConfig;
};

TEST_P(TaskInspectorTest, RowsComeFromTheDesignAndTheFieldDescriptions)
{
    MakeDataSet();
    TTaskDBInspector *insp = MakeInspector();
    ds->Open();
    TInspectorCollectionEh *items = insp->Items();
    // folder, key row of GRP, lookup row of GRP, PCT, folder "Пустая"; MISSING and what hangs under it give none
    ASSERT_EQ(items->Count(), 5);
    TInspectorItemEh *folder = items->Items(0);
    EXPECT_EQ(folder->Caption(), QStringLiteral("Основное"));
    EXPECT_TRUE(folder->DisableDefaultEditor());
    ASSERT_EQ(folder->Items()->Count(), 2);
    TInspectorItemEh *name = folder->Items()->Items(1);
    EXPECT_EQ(name->DataField(), QStringLiteral("NAME"));
    EXPECT_EQ(name->TitleHint(), QStringLiteral("Как зовут"));
    EXPECT_EQ(name->Alignment(), ui::taRightJustify);
    EXPECT_EQ(name->Layout(), ui::tlCenter);
    EXPECT_EQ(items->Items(1)->DataField(), QStringLiteral("GRP"));
    EXPECT_EQ(items->Items(2)->DataField(), ds->GetLookupField(QStringLiteral("GRP"))->FieldName());
    EXPECT_NE(items->Items(1)->DataField(), items->Items(2)->DataField());
    EXPECT_TRUE(items->Items(2)->OnNotInList != nullptr); // inserting with a statement
    // the rows of fields show as their fields say: the key field is shown when visible
    EXPECT_EQ(items->Items(1)->Visible(), ds->FieldByName("GRP")->Visible());
    EXPECT_EQ(items->Items(2)->DisplayText(), QStringLiteral("second"));
    TInspectorItemEh *pct = items->Items(3);
    EXPECT_EQ(pct->GetBarType(), TInspectorEnumsEh::ctProgressView);
    EXPECT_TRUE(pct->Resizeable());
    EXPECT_EQ(pct->CellHeight(), insp->GridDefaultRowHeight() + 10);
    EXPECT_EQ(items->Items(4)->Caption(), QStringLiteral("Пустая"));
    EXPECT_EQ(insp->CaptionWidth(), 100); // neither stored nor a default fraction
    Free(insp);
}

TEST_P(TaskInspectorTest, CaptionWidthFoldersAndHeightsAreRemembered)
{
    MakeDataSet();
    TTaskDBInspector *insp = MakeInspector();
    ds->Open();
    TInspectorItemEh *folder = insp->Items()->Items(0);
    EXPECT_FALSE(folder->Expanded());
    insp->DoExpand(folder);
    static_cast<TDBDataInspectorEh *>(insp)->DoExpandCollapsed(folder);
    TInspectorItemEh *pct = insp->Items()->Items(3);
    pct->SetCellHeight(37);
    insp->OnCellHeight(insp, pct);
    insp->SetCaptionWidth(140);
    Free(insp); // writes the caption width
    ds->Close();
    TTaskDBInspector *again = MakeInspector();
    EXPECT_EQ(again->CaptionWidth(), 140);
    ds->Open();
    EXPECT_TRUE(again->Items()->Items(0)->Expanded());
    EXPECT_EQ(again->Items()->Items(3)->CellHeight(), 37);
    EXPECT_EQ(again->GetRowByItem(again->Items()->Items(0)->Items()->Items(0)), 1); // the open folder shows its rows
    Free(again);
    // the key of a row: the field's name, or the folder's caption
    TSave save(nullptr, stRegistry, key + QStringLiteral("\\Item-Основное"));
    EXPECT_TRUE(save.ReadBool(QStringLiteral("Expand"), false));
}

TEST_P(TaskInspectorTest, DefaultCaptionWidthAndCellColours)
{
    MakeDataSet();
    TTaskDBInspector *insp = MakeInspector();
    insp->SetBounds(0, 0, 400, 300);
    int notified = 0;
    insp->OnDefaultChanged = [&](QObject *, int oid, int flag) { notified = oid * 10 + flag; };
    insp->SetCaptionWidth(120);
    insp->SaveDefaultOptions(3);
    EXPECT_DOUBLE_EQ(insp->DefaultOptions()->Width(), 0.3);
    EXPECT_EQ(notified, 73);
    insp->DefaultOptions()->SetWidth(0.25);
    insp->RestoreDefaultOptions();
    EXPECT_EQ(insp->CaptionWidth(), 100);
    // stored text: own properties with their stored rules
    const QString text = ObjectToText(insp);
    EXPECT_TRUE(text.contains(QStringLiteral("<DataSetID>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<BaseItems>")));
    EXPECT_FALSE(text.contains(QStringLiteral("<ColorReadOnly>")));
    ds->Open();
    TDBDataInspectorEh *base = insp;
    TFont font;
    TBrush brush;
    brush.SetColor(clWindow);
    base->DoCalcCellColors(ds->FieldByName("NAME"), true, true, &font, &brush);
    EXPECT_EQ(font.Style(), TFontStyles(fsBold));
    ds->FieldByName("NAME")->SetTag(1);
    base->DoCalcCellColors(ds->FieldByName("NAME"), false, false, &font, &brush);
    EXPECT_EQ(font.Color(), clYellow);
    EXPECT_EQ(brush.Color(), clBlack);
    ds->FieldByName("NAME")->SetTag(0);
    ds->FieldByName("NAME")->SetReadOnly(true);
    brush.SetColor(clWindow);
    base->DoCalcCellColors(ds->FieldByName("NAME"), false, false, &font, &brush);
    EXPECT_EQ(brush.Color(), insp->ColorReadOnly());
    Free(insp);
}

TEST_P(TaskInspectorTest, TheDesignDialogEditsTheRows)
{
    MakeDataSet();
    // The designed task: the data set (3) and the inspector (5) rows.
    TTask designed(nullptr, &hooks);
    TTaskCollectionObject *dsRow = designed.Objects()->Add();
    dsRow->SetID(3);
    dsRow->SetType(obtDataSet);
    dsRow->SetCaption(QStringLiteral("Люди"));
    dsRow->SetXML(ObjectToText(ds.get()));
    TTaskDBInspector proto(nullptr);
    proto.SetDataSetID(3);
    TTaskCollectionObject *inspRow = designed.Objects()->Add();
    inspRow->SetID(5);
    inspRow->SetType(obtDBInspector);
    inspRow->SetXML(ObjectToText(&proto));
    TInspectorItems items;
    items.SetOID(5);
    items.AddItem(0, TInspectorItemEnums::iitField, QStringLiteral("Код"))->SetFieldName("ID");
    TTaskInspectorFieldsDialog dlg(&designed);
    dlg.Prepare(&items, &designed);
    EXPECT_EQ(dlg.Caption(), QStringLiteral("Описание полей из <Люди>"));
    // ID is used: the list offers the other three, in the order of the descriptions
    ASSERT_EQ(dlg.FieldListView->ItemCount(), 3);
    EXPECT_EQ(dlg.FieldListView->Items(0)->Caption(), QStringLiteral("NAME"));
    EXPECT_EQ(dlg.FieldListView->Items(0)->SubItems(), (QStringList{QStringLiteral("Имя"), QStringLiteral("cftString")}));
    dlg.UpdateActions();
    EXPECT_FALSE(dlg.AddFieldAction->Enabled());
    // a folder at the top, then NAME and PCT nested in it
    TInspectorItem *folder = dlg.AddFolderItem(QStringLiteral("Папка"), false);
    EXPECT_EQ(folder->ItemID(), 2);
    EXPECT_EQ(folder->FK_ID(), 0);
    EXPECT_EQ(dlg.SelectedItem(), folder);
    dlg.FieldListView->Items(0)->SetChecked(true);
    dlg.FieldListView->Items(2)->SetChecked(true);
    dlg.UpdateActions();
    EXPECT_TRUE(dlg.AddFieldAction->Enabled());
    TInspectorItem *last = dlg.AddCheckedFields(true);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->FieldName(), QStringLiteral("PCT"));
    EXPECT_EQ(last->FK_ID(), folder->ItemID());
    EXPECT_EQ(items.FindByFieldName("NAME")->Caption(), QStringLiteral("Имя"));
    EXPECT_EQ(dlg.FieldListView->ItemCount(), 1); // a field is offered only once
    // the tree follows the rows: ID, Папка (Имя, Процент)
    EXPECT_EQ(dlg.TreeFrame->TopCount(), 2);
    EXPECT_EQ(dlg.TreeFrame->TopItem(1)->Count(), 2);
    // move the folder up: it takes ID's place in the collection
    dlg.SelectItem(folder);
    dlg.UpdateActions();
    EXPECT_TRUE(dlg.UpMoveAction->Enabled());
    EXPECT_FALSE(dlg.DownMoveAction->Enabled());
    dlg.MoveUp();
    EXPECT_LT(folder->Index(), items.FindByFieldName("ID")->Index());
    EXPECT_EQ(static_cast<TInspectorItem *>(dlg.TreeFrame->TopItem(0)->Data()), folder);
    dlg.MoveDown();
    EXPECT_GT(folder->Index(), items.FindByFieldName("ID")->Index());
    // deleting a folder with rows asks once; No keeps it, Yes removes the subtree
    dlg.SelectItem(folder);
    hooks.Answers = {mrNo};
    dlg.DeleteSelected();
    EXPECT_EQ(items.Count(), 4);
    EXPECT_EQ(hooks.Boxes.last().Text, QStringLiteral("Папка (Папка) имеет вложения, удалить с вложениями"));
    hooks.Answers = {mrYes};
    dlg.DeleteSelected();
    EXPECT_EQ(items.Count(), 1);
    EXPECT_EQ(dlg.FieldListView->ItemCount(), 3);
    EXPECT_EQ(dlg.SelectedItem(), items.GetItem(0));
    // tick all, untick all
    dlg.CheckAll(true);
    EXPECT_TRUE(dlg.FieldListView->Items(2)->Checked());
    dlg.CheckAll(false);
    EXPECT_FALSE(dlg.FieldListView->IsChecked());
}

TEST_P(TaskInspectorTest, WithoutADataSetOnlyFoldersCanBeAdded)
{
    TInspectorItems items;
    items.SetOID(42);
    TTaskInspectorFieldsDialog dlg(&task);
    dlg.Prepare(&items, &task);
    EXPECT_EQ(dlg.Caption(), QStringLiteral("Для описания полей данные отсутствуют"));
    EXPECT_EQ(dlg.FieldListView->ItemCount(), 0);
    dlg.AddFolderItem(QStringLiteral("A"), false);
    TInspectorItem *nested = dlg.AddFolderItem(QStringLiteral("B"), true);
    EXPECT_EQ(nested->FK_ID(), 1);
    EXPECT_EQ(items.AddItem(0, 1, QStringLiteral("C"))->ItemID(), 3);
}

// The lookup row edits its key field through the drop-down of the lookup's list: Escape closes the list and
// keeps the key, Enter takes the chosen row and the post writes its key.
TEST_P(TaskInspectorTest, TheLookupRowChangesItsKeyThroughItsDropDown)
{
    MakeDataSet();
    TTaskDBInspector *insp = MakeInspector();
    ds->Open();
    TInspectorItemEh *city = insp->Items()->Items(2);
    ASSERT_EQ(city->Field(), ds->GetLookupField(QStringLiteral("GRP")));
    EXPECT_FALSE(ds->FieldByName("GRP")->ReadOnly());
    insp->setFocus();
    insp->DoEnter();
    insp->SetActiveItem(city);
    ASSERT_TRUE(insp->EditorShowing());
    TDBDataInspectorEditEh *ed = insp->InplaceEditor();
    EXPECT_EQ(ed->EditStyle(), TDBDataInspectorEditEh::esDataList);
    EXPECT_EQ(ed->text(), QStringLiteral("second"));
    // Alt+Down opens the list on the record's key; Up moves to the other group
    Press(ed, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(ed->ListVisible());
    TPopupDataGridEh *list = city->DataList();
    EXPECT_EQ(list->DataRowCount(), 2);
    EXPECT_EQ(list->KeyValue().toInt(), 2);
    Press(ed, list->currentIndex().row() > 0 ? Qt::Key_Up : Qt::Key_Down);
    EXPECT_EQ(list->KeyValue().toInt(), 1);
    // Escape: the list closes, the text and the key stay
    Press(ed, Qt::Key_Escape);
    EXPECT_FALSE(ed->ListVisible());
    EXPECT_EQ(ed->text(), QStringLiteral("second"));
    insp->DataLink()->UpdateRecord();
    if (ds->State() != dsBrowse)
        ds->Post();
    EXPECT_EQ(StoredGroup().toInt(), 2);
    // Enter takes the chosen row: the key is posted and read back
    Press(ed, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(ed->ListVisible());
    list->SetKeyValue(1);
    Press(ed, Qt::Key_Return);
    EXPECT_FALSE(ed->ListVisible());
    EXPECT_EQ(ed->text(), QStringLiteral("first"));
    EXPECT_EQ(insp->EditKeyValue().toInt(), 1);
    insp->DataLink()->UpdateRecord();
    ds->Post();
    EXPECT_EQ(StoredGroup().toInt(), 1);
    EXPECT_EQ(city->DisplayText(), QStringLiteral("first"));
    Free(insp);
}

// Where the data set or the field's description is read-only, the lookup row's key stays read-only and the
// drop-down's choice changes nothing.
TEST_P(TaskInspectorTest, AReadOnlyLookupRowRefusesTheDropDownsChoice)
{
    const std::vector<std::pair<const char *, std::function<void(TTaskDataSet *)>>> cases = {
        {"read-only data set", [](TTaskDataSet *d) { d->SetReadOnly(true); }},
        {"read-only field", [](TTaskDataSet *d) { d->BaseFields()->FindByName(QStringLiteral("GRP"))->SetReadOnly(true); }},
    };
    for (const auto &[what, makeReadOnly] : cases) {
        SCOPED_TRACE(what);
        MakeDataSet();
        makeReadOnly(ds.get());
        TTaskDBInspector *insp = MakeInspector();
        ds->Open();
        TInspectorItemEh *city = insp->Items()->Items(2);
        EXPECT_TRUE(ds->FieldByName("GRP")->ReadOnly());
        insp->setFocus();
        insp->DoEnter();
        insp->SetActiveItem(city);
        EXPECT_FALSE(insp->CanEditModify());
        EXPECT_FALSE(insp->CanEditModifyText());
        if (TDBDataInspectorEditEh *ed = insp->EditorShowing() ? insp->InplaceEditor() : nullptr) {
            ed->DropDown();
            if (ed->ListVisible()) {
                city->DataList()->SetKeyValue(1);
                Press(ed, Qt::Key_Return);
            }
        }
        EXPECT_EQ(ds->State(), dsBrowse);
        EXPECT_EQ(StoredGroup().toInt(), 2);
        EXPECT_EQ(city->DisplayText(), QStringLiteral("second"));
        Free(insp);
        src.SetDataSet(nullptr);
        ds.reset();
    }
}

KV_DB_TEST_ENGINES(TaskInspectorTest);

} // namespace
