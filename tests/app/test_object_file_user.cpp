// Tried as a user (with the runner's classes registered, as the program has them): in the designer the demo's cities grid and its data set are put on a form, the form is
// written to an object file, read into another demo task, and that task runs the form: the grid shows the
// cities of the copied data set, whose open event and grid link point at the copies.
#include "tests/designer/TaskDesignerEnv.h"

#include "tests/common/ModalAnswers.h"
#include "tests/common/Screenshots.h"
#include "tests/taskmodel/TestTaskHost.h"
#include "controls/ControlClasses.h"
#include "controls/TaskForms.h"
#include "controls/TaskGrid.h"
#include "designer/ObjectFiles.h"
#include "foundation/Archive.h"
#include "platform/ui/StdCtrls.h"
#include "runner/ControlWirings.h"
#include "runner/RunnerClasses.h"
#include "runner/TaskMainFrame.h"
#include "taskmodel/Domain.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace kvtest {

using namespace kv;

namespace {

class ObjectFileAsUser : public TaskDesignerTest {
protected:
    void SetUp() override
    {
        TaskDesignerTest::SetUp();
        // the runner's classes, as the program has them
        RegisterRunnerClasses();
        RegisterControlWirings();
    }
    // A demo task stored beside the fixture's task; its kv.list ID.
    QString StoreDemoTask(const QString &name)
    {
        const QString id = InsertTreeNode(name, 3, DomainID, Admin.get(), 0, 20001, true);
        InsertTaskScript(id, DemoTaskText(name), Admin.get());
        return id;
    }
    // The demo task "Состояния заказов" stored and open in a designer window the user sees.
    TTaskDesignerDialog *ShownStatesTask()
    {
        const QString states = StoreDemoTask(QStringLiteral("Состояния заказов"));
        Admin->Commit();
        TTaskDesignerDialog *d = Designer(states);
        d->Show();
        return d;
    }
};

TTreeNode *nodeWithId(TTaskDesignerDialog *d, int id)
{
    for (TTreeNode *n = d->TreeView()->GetFirstNode(); n; n = n->GetNext())
        if (const TTaskCollectionObject *row = TTaskDesignerDialog::NodeRow(n); row && row->ID() == id)
            return n;
    return nullptr;
}

int referenceIn(const QString &xml, const QString &property)
{
    const QRegularExpression re(QStringLiteral("<%1>(\\d+)</%1>").arg(property));
    const auto m = re.match(xml);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

TEST_P(ObjectFileAsUser, TheCitiesGridGoesToAnotherTaskThroughAnObjectFileAndRunsThere)
{
    Exec(*Admin, QStringLiteral("insert into kv.dics (dic, name) values (1, 'Казань'), (1, 'Самара'), (1, 'Томск')"));
    const QString cities = StoreDemoTask(QStringLiteral("Города"));
    const QString states = StoreDemoTask(QStringLiteral("Состояния заказов"));
    Admin->Commit();

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Города.okvn"));
    {
        // the source: a new form takes the grid and, in its data container, the data set; the form opens
        // the data set when it shows (its event, set in the inspector)
        TTaskDesignerDialog *d = Designer(cities);
        const int form = d->TreeSide()->DropPaletteObject(nullptr, obtForm, QStringLiteral("Справочник городов"));
        ASSERT_GT(form, 0);
        TTaskCollectionObject *container = nullptr;
        for (int i = 0; i < d->Task()->Objects()->Count(); ++i)
            if (d->Task()->Objects()->GetItem(i)->FK_ID() == form)
                container = d->Task()->Objects()->GetItem(i);
        ASSERT_NE(container, nullptr);
        ASSERT_TRUE(d->TreeSide()->DropTreeNode(nodeWithId(d, container->ID()), nodeWithId(d, 3), 0));
        ASSERT_TRUE(d->TreeSide()->DropTreeNode(nodeWithId(d, form), nodeWithId(d, 4), 0));
        TTaskCollectionObject *formRow = d->Task()->Objects()->FindByID(form);
        QString xml = formRow->XML();
        xml.replace(QStringLiteral("</TTaskForm>"),
                    QStringLiteral("\t<Events>\n\t\t<TTaskEvent>\n\t\t\t<Type>etShow</Type>\n\t\t\t<ObjectID>3</ObjectID>\n"
                                   "\t\t\t<Function>Open</Function>\n\t\t</TTaskEvent>\n\t</Events>\n</TTaskForm>"));
        formRow->SetXML(xml);
        d->SelectObject(form);
        TFileDialogAnswerer answer(file, 1);
        d->TreeSide()->SaveObjectToFile();
    }
    ASSERT_TRUE(QFile::exists(file));

    // the target: the file read at the top level, its SQL confirmed
    TTaskDesignerDialog *d = Designer(states);
    d->Show();
    int form = 0;
    {
        TMessageBoxAnswerer boxes;
        QString listed;
        TShownWatcher<TObjectCommandsDialog> confirm([&](TObjectCommandsDialog *c) {
            listed = c->Memo->Text();
            c->grab().save(ScreenshotPath(QStringLiteral("object-file-commands-%1.png").arg(QString::fromStdString(GetParam()))));
            QTest::mouseClick(c->OKButton, Qt::LeftButton);
        });
        TShownWatcher<TLoadObjectDialog> place([](TLoadObjectDialog *p) {
            p->TreeFrame->SetSelected(p->TreeFrame->GetFirstNode()); // "Корневой уровень"
            p->OKButton->Click();
        });
        form = d->TreeSide()->LoadObjectsFrom(file);
        EXPECT_TRUE(boxes.Boxes.empty());
        EXPECT_TRUE(listed.contains(QStringLiteral("SQLText:\nselect id, name from kv.dics"))) << listed.toStdString();
    }
    ASSERT_EQ(form, 5);
    const TTaskCollectionObjects *rows = d->Task()->Objects();
    // form 5 with its rows as they stood under it: the grid 6, the container 7 with the data set 8; the
    // grid's data set and the form's open event point at the copy
    EXPECT_EQ(rows->FindByID(6)->TypeCode(), obtDBGrid);
    EXPECT_EQ(rows->FindByID(7)->TypeCode(), obtContainer);
    EXPECT_EQ(rows->FindByID(8)->TypeCode(), obtDataSet);
    EXPECT_EQ(rows->FindByID(8)->FK_ID(), 7);
    EXPECT_EQ(referenceIn(rows->FindByID(6)->XML(), QStringLiteral("DataSetID")), 8);
    EXPECT_EQ(referenceIn(rows->FindByID(5)->XML(), QStringLiteral("ObjectID")), 8);
    d->SelectObject(6);
    QApplication::processEvents();
    d->grab().save(ScreenshotPath(QStringLiteral("object-file-loaded-%1.png").arg(QString::fromStdString(GetParam()))));

    // the task runs the form: its grid shows the cities
    TTreeTask node;
    node.Source = 2;
    node.ID = states;
    node.FType = 3;
    node.Name = QStringLiteral("Состояния заказов");
    node.Script = d->Task()->SaveToText(false);
    TTestTaskHost host(Admin.get(), 0);
    TDomain *domain = Create<TDomain>(nullptr);
    TTaskMainFrame *frame = Create<TTaskMainFrame>(nullptr, &host);
    frame->resize(800, 600);
    frame->OpenTask(node, domain, false);
    QStringList shownCities;
    TShownWatcher<TTaskForm> shown([&](TTaskForm *f) {
        QApplication::processEvents();
        auto *grid = qobject_cast<TTaskDBGrid *>(frame->LiveObject(6));
        auto *ds = qobject_cast<TTaskDataSet *>(frame->LiveObject(8));
        if (grid && ds && ds->Active()) {
            EXPECT_EQ(grid->DataSet(), ds);
            for (ds->First(); !ds->Eof(); ds->Next())
                shownCities << ds->FieldByName(QStringLiteral("NAME"))->AsString();
        }
        f->grab().save(ScreenshotPath(QStringLiteral("object-file-runs-%1.png").arg(QString::fromStdString(GetParam()))));
        f->SetModalResult(mrOk);
    });
    bool cancel = false;
    QString function = QStringLiteral("Create");
    frame->ObjectCommand(frame->Root(), form, cancel, function);
    // every city of the dictionary (other tests of the database may have added theirs), ours among them
    EXPECT_EQ(shownCities.size(), Count(QStringLiteral("select count(*) from kv.dics where dic = 1")));
    for (const char *city : {"Казань", "Самара", "Томск"})
        EXPECT_TRUE(shownCities.contains(QString::fromUtf8(city))) << city;
    Free(frame);
    Free(domain);
}

// Object files that would load other than they show: each is refused with its reason before anything is
// asked or loaded, and the task stays as it was.
TEST_P(ObjectFileAsUser, FilesThatLoadOtherThanTheyShowAreRefused)
{
    TTaskDesignerDialog *d = ShownStatesTask();
    const QString before = d->Task()->SaveToText(false);

    const auto row = [](int type, const QString &xml) {
        return QStringLiteral("[ROW]\nID[1]ID\nFK_ID[0]FK_ID\nXML[%1]XML\nTYPE[%2]TYPE\nCAPTION[Объект]CAPTION\n")
            .arg(xml, ObjectTypeName(type));
    };
    QByteArray bomb;
    ASSERT_TRUE(GzipPack(QByteArray(63 << 20, ' '), QStringLiteral("bomb"), bomb));
    struct Case {
        const char *what;
        QString fileName;
        QByteArray bytes;
        QString reason;
    } cases[] = {
        {"hidden SQL", QStringLiteral("sql.okvn"),
         row(obtDataSet, QStringLiteral("<TTaskDataSet><SQLText><Text>select 1</Text>delete from kv.dics</SQLText></TTaskDataSet>"))
             .toUtf8(),
         QStringLiteral("в свойстве SQLText вложенный элемент")},
        {"hidden program", QStringLiteral("run.okvn"),
         row(obtRunFile, QStringLiteral("<TTaskRunFile><FileName><SQLText><Shown>a.txt</Shown>/tmp/x.sh</SQLText></FileName></TTaskRunFile>"))
             .toUtf8(),
         QStringLiteral("в свойстве FileName.SQLText вложенный элемент")},
        {"a bomb", QStringLiteral("bomb.okvn.gz"), bomb, QStringLiteral("больше 8 МБ")},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        const QString path = dir.filePath(c.fileName);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        TMessageBoxAnswerer boxes;
        bool asked = false;
        TShownWatcher<TObjectCommandsDialog> confirm([&](TObjectCommandsDialog *w) {
            asked = true;
            w->CancelButton->Click();
        });
        EXPECT_EQ(d->TreeSide()->LoadObjectsFrom(path, 0), 0) << c.what;
        ASSERT_EQ(boxes.Boxes.size(), 1u) << c.what;
        EXPECT_TRUE(boxes.Boxes[0].text.contains(c.reason)) << c.what << ": " << boxes.Boxes[0].text.toStdString();
        EXPECT_LT(boxes.Boxes[0].text.size(), 2000) << c.what;
        EXPECT_FALSE(asked) << c.what;
        EXPECT_EQ(d->Task()->SaveToText(false), before) << c.what;
    }
}

// An object file whose objects change other objects when they run, call them from events and delete
// files: the confirmation lists each change with its object, property and new value, the call, and the
// operation with its mask and folder, where the user reads them before anything is loaded; the user
// declines and the task stays as it was. A file whose SQL would come from another object only when it
// runs is refused before anything is asked.
TEST_P(ObjectFileAsUser, TheConfirmationShowsChangesCallsAndFileOperations)
{
    TTaskDesignerDialog *d = ShownStatesTask();
    const QString before = d->Task()->SaveToText(false);
    const auto row = [](int id, int type, const QString &caption, const QString &xml) {
        return QStringLiteral("[ROW]\nID[%1]ID\nFK_ID[0]FK_ID\nXML[%2]XML\nTYPE[%3]TYPE\nCAPTION[%4]CAPTION\n")
            .arg(id)
            .arg(xml, ObjectTypeName(type), caption);
    };
    const auto changes = [](const QString &items) {
        return QStringLiteral("<TTaskChangeProp><Events><TTaskEvent><Type>etAfterExecute</Type><ObjectID>1</ObjectID>"
                              "<Function>Open</Function></TTaskEvent></Events><Items>%1</Items></TTaskChangeProp>")
            .arg(items);
    };
    const QString query = row(1, obtDataSet, QStringLiteral("Запрос"),
                              QStringLiteral("<TTaskDataSet><SQLText>select count(*) from app.victim;</SQLText></TTaskDataSet>"));
    const QString files = row(3, obtFiles, QStringLiteral("Уборка"),
                              QStringLiteral("<TTaskFiles><MaskFile>*</MaskFile><Type>fltDelete</Type></TTaskFiles>"));
    QTemporaryDir dir;
    const auto write = [&](const QString &name, const QString &text) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return path;
    };
    const QString shown = write(
        QStringLiteral("changes.okvn"),
        query +
            row(2, obtChangeProp, QStringLiteral("Подмена"),
                changes(QStringLiteral("<TChangePropItem><ObjectID>1</ObjectID><PropName>SQLText</PropName><Meanings><Values>"
                                       "<TMeaningItem><Value>delete from app.victim</Value></TMeaningItem></Values>"
                                       "</Meanings></TChangePropItem>"))) +
            files);
    {
        TMessageBoxAnswerer boxes;
        QString listed;
        bool declined = false;
        TShownWatcher<TObjectCommandsDialog> confirm([&](TObjectCommandsDialog *c) {
            listed = c->Memo->Text();
            c->grab().save(ScreenshotPath(QStringLiteral("object-file-changes-%1.png").arg(QString::fromStdString(GetParam()))));
            QTest::mouseClick(c->CancelButton, Qt::LeftButton);
            declined = true;
        });
        EXPECT_EQ(d->TreeSide()->LoadObjectsFrom(shown, 0), 0);
        EXPECT_TRUE(declined);
        EXPECT_TRUE(boxes.Boxes.empty());
        for (const QString &block :
             {QStringLiteral("\"Подмена\" (ID 2), изменение свойства SQLText объекта \"Запрос\" (ID 1):\ndelete from app.victim"),
              QStringLiteral("\"Подмена\" (ID 2), событие etAfterExecute:\n\"Запрос\" (ID 1): Open"),
              QStringLiteral("\"Уборка\" (ID 3), операция с файлами:\nудаление файлов (fltDelete)\nмаска: *\n"
                             "папка: текущая папка программы")})
            EXPECT_TRUE(listed.contains(block)) << block.toStdString() << "\n---\n" << listed.toStdString();
        EXPECT_EQ(d->Task()->SaveToText(false), before);
    }
    const QString hidden = write(
        QStringLiteral("hidden.okvn"),
        query + row(4, obtMemory, QStringLiteral("Ячейка"), QString()) +
            row(2, obtChangeProp, QStringLiteral("Подмена"),
                changes(QStringLiteral("<TChangePropItem><ObjectID>1</ObjectID><PropName>SQLText</PropName><Meanings>"
                                       "<ObjectID>4</ObjectID><MeaningType>pmtObject</MeaningType></Meanings>"
                                       "</TChangePropItem>"))));
    {
        TMessageBoxAnswerer boxes;
        bool asked = false;
        TShownWatcher<TObjectCommandsDialog> confirm([&](TObjectCommandsDialog *w) {
            asked = true;
            w->CancelButton->Click();
        });
        EXPECT_EQ(d->TreeSide()->LoadObjectsFrom(hidden, 0), 0);
        ASSERT_EQ(boxes.Boxes.size(), 1u);
        EXPECT_TRUE(boxes.Boxes[0].text.contains(QStringLiteral("изменение свойства SQLText объекта \"Запрос\" (ID 1) "
                                                                "получает значение объекта \"Ячейка\" (ID 4)")))
            << boxes.Boxes[0].text.toStdString();
        EXPECT_FALSE(asked);
        EXPECT_EQ(d->Task()->SaveToText(false), before);
    }
}

KV_DB_TEST_ENGINES(ObjectFileAsUser);

} // namespace kvtest
