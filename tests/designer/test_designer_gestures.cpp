// The task designer by the user's hands, both engines: a palette class chosen and placed by a click on the
// object tree, in a group's centre or on the form, or by a drag from its palette button; refused places told in
// the status line; an object a hand-written task keeps where its type may not stand named and moved by the
// tree's drag; selecting objects changes nothing; SQL typed into a data set's memo kept after a click elsewhere.
#include "Gestures.h"
#include "TaskDesignerEnv.h"
#include "../common/Screenshots.h"

#include "components/SqlMemo.h"
#include "designer/DataSetFrame.h"
#include "designer/DesignFrame.h"
#include "designer/ObjectFiles.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"


namespace kvtest {

using namespace kv;

namespace {

class DesignerGestures : public TaskDesignerTest {
protected:
    int SelectedID(TTaskDesignerDialog *d)
    {
        const TTaskCollectionObject *row = TTaskDesignerDialog::NodeRow(d->TreeView()->Selected());
        return row ? row->ID() : 0;
    }
    QString Status(TTaskDesignerDialog *d) { return d->StatusLine()->SimpleText(); }
};

} // namespace

// Датасет chosen, a click on the root places it in the root's data; a tab sheet finds no place from the root
// and the status line says where it stands; a timer dragged from its palette button onto the report lands in
// the same data; a script clicked into the group's centre and a data set clicked onto the form go there too.
TEST_P(DesignerGestures, APaletteClassGoesWhereTheUserPointsOrAsNearAsItMayStand)
{
    TTaskDesignerDialog *d = Shown(TaskID);
    const int data = 2; // "Данные" of the demo's root
    ASSERT_EQ(RowOf(d, data)->TypeCode(), obtContainer);

    ChoosePaletteClass(d->PaletteTab(), obtDataSet);
    EXPECT_EQ(DesignerManager()->DroppingType(), obtDataSet);
    EXPECT_TRUE(Status(d).contains(QStringLiteral("«Датасет» ставится в:"))) << Status(d).toStdString();
    {
        TNameAnswers names({QStringLiteral("Клиенты города")});
        ClickNode(d->TreeView(), NodeOf(d, 1));
        ASSERT_TRUE(WaitFor([&] { return Named(d, QStringLiteral("Клиенты города")) != nullptr; }));
        EXPECT_EQ(names.Proposed, QStringList{QStringLiteral("Датасет")});
    }
    TTaskCollectionObject *made = Named(d, QStringLiteral("Клиенты города"));
    EXPECT_EQ(made->TypeCode(), obtDataSet);
    EXPECT_EQ(made->FK_ID(), data);
    EXPECT_EQ(SelectedID(d), made->ID());
    ASSERT_NE(d->Group(), nullptr);
    EXPECT_NE(dynamic_cast<TDesignDataSetFrame *>(d->Group()->Frame), nullptr) << "the new data set in its frame";
    EXPECT_EQ(DesignerManager()->DroppingType(), 0);
    EXPECT_FALSE(d->PaletteTab()->ButtonOf(obtDataSet)->Down());
    d->Widget()->grab().save(ScreenshotPath(QStringLiteral("designer-data-set-placed-%1.png").arg(QString::fromStdString(GetParam()))));

    // a tab sheet stands only in a page control: nothing is made, and the user is told where it goes
    const int count = d->Task()->Objects()->Count();
    ChoosePaletteClass(d->PaletteTab(), obtTabPage);
    ClickNode(d->TreeView(), NodeOf(d, 1));
    EXPECT_EQ(d->Task()->Objects()->Count(), count);
    EXPECT_TRUE(Status(d).contains(QStringLiteral("Здесь не ставится"))) << Status(d).toStdString();
    EXPECT_TRUE(Status(d).contains(ObjectTypeInfo(obtPageControl)->PaletteCaption)) << Status(d).toStdString();
    d->Widget()->grab().save(ScreenshotPath(QStringLiteral("designer-placement-refused-%1.png").arg(QString::fromStdString(GetParam()))));
    ChoosePaletteClass(d->PaletteTab(), obtTabPage); // pressed again: none chosen
    EXPECT_EQ(DesignerManager()->DroppingType(), 0);

    // a timer dragged from the palette onto the report: the report holds none, its data does
    {
        TNameAnswers names({QStringLiteral("Часы")});
        TToolButton *timer = ShowPaletteButton(d->PaletteTab(), obtTimer);
        ASSERT_NE(timer, nullptr);
        DragTo(timer->Widget(), timer->Widget()->rect().center(), d->TreeView()->viewport(),
               NodePoint(d->TreeView(), NodeOf(d, 8)));
        ASSERT_TRUE(WaitFor([&] { return Named(d, QStringLiteral("Часы")) != nullptr; }));
    }
    EXPECT_EQ(Named(d, QStringLiteral("Часы"))->FK_ID(), data);
    EXPECT_EQ(Named(d, QStringLiteral("Часы"))->TypeCode(), obtTimer);

    // the data's group in the centre: a script clicked into it
    ClickNode(d->TreeView(), NodeOf(d, data));
    ASSERT_NE(d->Group(), nullptr);
    ChoosePaletteClass(d->PaletteTab(), obtSQLScript);
    {
        TNameAnswers names({QStringLiteral("Пересчёт")});
        QWidget *centre = d->Group()->TreeObject->viewport();
        ClickAt(centre, QPoint(centre->width() / 2, centre->height() - 5));
        ASSERT_TRUE(WaitFor([&] { return Named(d, QStringLiteral("Пересчёт")) != nullptr; }));
    }
    EXPECT_EQ(Named(d, QStringLiteral("Пересчёт"))->FK_ID(), data);

    // the form on the surface: a data set clicked onto it goes into its data
    ClickNode(d->TreeView(), NodeOf(d, 4));
    TDesignFrame *surface = d->Surface();
    ASSERT_NE(surface, nullptr);
    ChoosePaletteClass(d->PaletteTab(), obtDataSet);
    {
        TNameAnswers names({QStringLiteral("Ещё данные")});
        QWidget *overlay = surface->Designer->Overlay();
        ClickAt(overlay, QPoint(overlay->width() / 2, overlay->height() / 2));
        ASSERT_TRUE(WaitFor([&] { return Named(d, QStringLiteral("Ещё данные")) != nullptr; }));
    }
    EXPECT_EQ(Named(d, QStringLiteral("Ещё данные"))->FK_ID(), data);
}

// A hand-written task keeps its data set under the root: selecting it says so, and a drag of its node onto the
// data moves it there, where its frame opens with the SQL.
TEST_P(DesignerGestures, AnObjectWhereItsTypeMayNotStandIsNamedAndTheTreesDragMovesIt)
{
    QString text = DemoTaskText(QStringLiteral("Заказы"));
    text.replace(QStringLiteral("ID[3]ID\nFK_ID[2]FK_ID"), QStringLiteral("ID[3]ID\nFK_ID[1]FK_ID"));
    const QString id = InsertTreeNode(QStringLiteral("Заказы вручную"), 3, DomainID, Admin.get(), 0, 20001, true);
    InsertTaskScript(id, text, Admin.get());
    Admin->Commit();
    TTaskDesignerDialog *d = Shown(id);
    ASSERT_NE(RowOf(d, 3), nullptr);
    ASSERT_EQ(RowOf(d, 3)->FK_ID(), 1);

    ClickNode(d->TreeView(), NodeOf(d, 3));
    EXPECT_TRUE(Status(d).contains(QStringLiteral("«Заказы» стоит там, где объект этого типа не ставится")))
        << Status(d).toStdString();
    EXPECT_EQ(d->Group(), nullptr) << "the surface of the root stays";

    TShownWatcher<TDragDropDialog> move([](TDragDropDialog *dialog) {
        dialog->Group->SetItemIndex(0);
        ClickButton(dialog->OKButton->Widget());
    });
    DragTo(d->TreeView()->viewport(), NodePoint(d->TreeView(), NodeOf(d, 3)), d->TreeView()->viewport(),
           NodePoint(d->TreeView(), NodeOf(d, 2)));
    ASSERT_TRUE(WaitFor([&] { return RowOf(d, 3)->FK_ID() == 2; }));
    EXPECT_EQ(SelectedID(d), 3);
    ASSERT_NE(d->Group(), nullptr);
    auto *frame = dynamic_cast<TDesignDataSetFrame *>(d->Group()->Frame);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->SQLMemo->Text().contains(QStringLiteral("demo_orders")));
    EXPECT_TRUE(Status(d).isEmpty()) << Status(d).toStdString();
}

// Clicking through every object of the task, frames and surface alike, edits nothing: the window stays
// unchanged and a save writes no version.
TEST_P(DesignerGestures, SelectingObjectsOneAfterAnotherChangesNothing)
{
    TMessageBoxAnswerer boxes; // none is expected: each is reported below
    boxes.Answer = [](const QString &) { return IDYES; };
    for (const auto &[name, file] : {std::pair{QStringLiteral("Заказы"), QStringLiteral("demo.dkvn")},
                                     std::pair{QStringLiteral("Панели и формы"), QStringLiteral("demo.dkvn")},
                                     std::pair{QStringLiteral("Кнопки и файлы"), QStringLiteral("features.dkvn")},
                                     std::pair{QStringLiteral("Выгрузка в Excel"), QStringLiteral("features.dkvn")}}) {
        SCOPED_TRACE(name.toStdString());
        const QString id = InsertTreeNode(name, 3, DomainID, Admin.get(), 0, 20001, true);
        InsertTaskScript(id, DemoTaskText(name, file), Admin.get());
        Admin->Commit();
        TTaskDesignerDialog *d = Shown(id);
        QList<TTreeNode *> nodes;
        for (TTreeNode *n = d->TreeView()->GetFirstNode(); n; n = n->GetNext())
            nodes << n;
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < int(nodes.size()); ++i) {
                TTreeNode *n = nullptr;
                for (TTreeNode *x = d->TreeView()->GetFirstNode(); x; x = x->GetNext())
                    if (TTaskDesignerDialog::NodeRow(x) == TTaskDesignerDialog::NodeRow(nodes[i]))
                        n = x;
                ASSERT_NE(n, nullptr);
                ClickNode(d->TreeView(), n);
                EXPECT_FALSE(d->Modified) << "after " << n->Text().toStdString() << ": "
                                          << d->ModifiedLabel()->Caption().toStdString();
            }
        EXPECT_TRUE(d->ModifiedLabel()->Caption().isEmpty()) << d->ModifiedLabel()->Caption().toStdString();
        d->Hide();
    }
    // the test's host gives the task no session of its own, so the data set frames cannot test their SQL and ask
    // whether to go on (the program's host has one); anything else is a fault
    for (const TBoxCall &b : boxes.Boxes)
        if (!b.text.contains(QStringLiteral("\nNot connected to the database\nПродолжить?")))
            ADD_FAILURE() << b.text.toStdString();
    EXPECT_TRUE(Host.Boxes.isEmpty()) << Host.BoxTexts().join(u'|').toStdString();
}

// SQL typed into the data set's memo stays after a click elsewhere, in the row and when the data set is selected
// again.
TEST_P(DesignerGestures, TypedSqlSurvivesAClickElsewhere)
{
    // the test's host gives the task no session: the frame's SQL test asks whether to go on, and the user goes on
    TMessageBoxAnswerer boxes;
    boxes.Answer = [](const QString &) { return IDYES; };
    TTaskDesignerDialog *d = Shown(TaskID);
    ClickNode(d->TreeView(), NodeOf(d, 7));
    ASSERT_NE(d->Group(), nullptr);
    auto *frame = dynamic_cast<TDesignDataSetFrame *>(d->Group()->Frame);
    ASSERT_NE(frame, nullptr);
    QWidget *memo = frame->SQLMemo->Memo();
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    TypeText(memo, QStringLiteral("\n-- набрано вручную"));
    ASSERT_TRUE(frame->SQLMemo->Text().endsWith(QStringLiteral("-- набрано вручную")));

    // the grid selected on the surface: the data set's row keeps the typed text
    ClickNode(d->TreeView(), NodeOf(d, 4));
    EXPECT_TRUE(RowOf(d, 7)->XML().contains(QStringLiteral("-- набрано вручную"))) << RowOf(d, 7)->XML().toStdString();
    EXPECT_TRUE(d->Modified);

    // selected again, the frame shows what was typed
    ClickNode(d->TreeView(), NodeOf(d, 7));
    frame = dynamic_cast<TDesignDataSetFrame *>(d->Group()->Frame);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->SQLMemo->Text().endsWith(QStringLiteral("-- набрано вручную")));
}

KV_DB_TEST_ENGINES(DesignerGestures);

} // namespace kvtest
