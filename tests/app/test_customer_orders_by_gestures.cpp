// The customers and their orders, made with the mouse and the keyboard alone in the real windows, both engines:
// in the designers' window a folder and a task; in the task designer a form with two grids, a master data set of
// the customers and their city, and under it, placed while the master's query is still being typed, a detail of
// the chosen customer's orders, linked to the master in the inspector; a filter on a tool bar bound to the master;
// a report with a template; saved with a comment and run from the navigator, where the orders follow the customer
// clicked. Opened again from the task page's menu, the orders' grid moved and a column added, saved keeping the
// previous version: the program stays up, both versions are in the history, and the grid stands at run time
// where the surface showed it. Every name typed into a name dialog is kept as typed.
#include "GridTexts.h"
#include "NavigatorGestures.h"
#include "TaskDesignerGestures.h"
#include "test_workspace_env.h"

#include "app/DesignerForm.h"
#include "app/TaskPage.h"
#include "components/BaseForms.h"
#include "components/SmallPieces.h"
#include "components/SpeedButton.h"
#include "components/SqlMemo.h"
#include "components/TreeViews.h"
#include "controls/TaskFiltersSingle.h"
#include "controls/TaskGrid.h"
#include "designer/DataSetFrame.h"
#include "designer/DesignFrame.h"
#include "designer/DesignerGroup.h"
#include "designer/FormDesigner.h"
#include "designer/ReportFrame.h"
#include "designer/TaskDesigner.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/DbQuery.h"
#include "platform/ui/StdCtrls.h"
#include "runner/TaskHistory.h"
#include "services/ReportTree.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "tests/common/Screenshots.h"
#include "tests/designer/Gestures.h"

#include <QContextMenuEvent>
#include <QListWidget>
#include <QMouseEvent>

using namespace kv;

namespace kvtest {

namespace {

// The selected object's field-list row (its "..." in the inspector) answered by double-clicking the names in the
// offered list, then OK. False when the list did not show or a name was not offered.
bool ChooseListFields(TTaskDesignerDialog *d, const QString &path, const QStringList &names, QStringList *offered = nullptr)
{
    int shown = 0;
    bool all = true;
    TShownWatcher<TMDialog> lists([&](TMDialog *dialog) {
        if (dialog->Name() != QStringLiteral("ListBoxFieldsDialog") || shown)
            return;
        ++shown;
        auto *source = dynamic_cast<TListBox *>(dialog->FindComponent(QStringLiteral("SourceListBox")));
        if (!source) {
            all = false;
            ClickButton(dialog->CancelButton->Widget());
            return;
        }
        if (offered)
            for (int i = 0; i < source->Items()->Count(); ++i)
                *offered << source->Items()->Get(i);
        for (const QString &name : names) {
            const int index = source->Items()->IndexOf(name);
            if (index < 0) {
                all = false;
                continue;
            }
            const QPoint at = source->ItemRect(index).center();
            QWidget *target = source->viewport();
            QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier, at);
            QApplication::processEvents();
        }
        ClickButton(dialog->OKButton->Widget());
    });
    if (!PressInspectorRowButton(d->ClassInspector(), path))
        return false;
    return WaitFor([&] { return shown == 1 && QApplication::activeModalWidget() == d->Widget(); }) && all;
}

// The data set frame the designer shows in its centre, once it does.
TDesignDataSetFrame *DataSetFrameOf(TTaskDesignerDialog *d)
{
    TDesignDataSetFrame *frame = nullptr;
    WaitFor([&] { return d->Group() && (frame = dynamic_cast<TDesignDataSetFrame *>(d->Group()->Frame)) != nullptr; });
    return frame;
}

// "Проверить SQL запрос и добавить поля", every offered column taken; true once the frame lists count fields.
bool AddFields(TDesignDataSetFrame *frame, int count)
{
    TModalNamed fields(QStringLiteral("AddFieldsDialog"),
                       [](TCustomForm *f) { ClickButton(static_cast<TMDialog *>(f)->OKButton->Widget()); });
    TToolButton *add = ButtonOf(frame, frame->AddFieldsAction);
    if (!add)
        return false;
    ClickButton(add);
    return WaitFor([&] { return frame->FieldListView->ItemCount() == count; });
}

// The live object the designer's surface shows for a row.
QObject *SurfaceObject(TTaskDesignerDialog *d, const TTaskCollectionObject *row)
{
    for (const auto &[object, mapped] : d->Centre().Objects())
        if (mapped == row)
            return object;
    return nullptr;
}

// The grid of the running page that shows the data set of that ID.
TTaskDBGrid *PageGrid(TTaskPage *page, int dataSetId)
{
    if (!page)
        return nullptr;
    for (TTaskDBGrid *g : page->findChildren<TTaskDBGrid *>())
        if (g->TaskDataSet() && g->TaskDataSet()->OID() == dataSetId)
            return g;
    return nullptr;
}

// The IDs of a customer's orders, as the database has them.
QStringList OrdersOf(TDbSession *session, const QString &customerId)
{
    TDbQuery q(session, QStringLiteral("select id from demo_orders where customer_id = :C order by id"));
    q.DeclareVariable(QStringLiteral("C"), otInteger);
    q.SetVariable(QStringLiteral("C"), customerId.toInt());
    q.Execute();
    QStringList out;
    for (; !q.Eof(); q.Next())
        out << q.Field(0).toString();
    return out;
}

// A right click on the task page and the item of its menu picked.
bool PickPageMenu(QWidget *target, const QString &item, QStringList *seen = nullptr)
{
    TMenuPick pick(item);
    const QPoint local(4, 4);
    QContextMenuEvent e(QContextMenuEvent::Mouse, local, target->mapToGlobal(local));
    QApplication::sendEvent(target, &e);
    const bool picked = WaitFor([&] { return pick.Picked; }, 5000);
    if (seen)
        *seen = pick.Seen;
    return picked;
}

} // namespace

class CustomerOrdersByGestures : public DesignersWindowTest {
protected:
    void Shoot(QWidget *w, const QString &step)
    {
        QApplication::processEvents();
        EXPECT_TRUE(w->grab().save(ScreenshotPath(
            QStringLiteral("customer-orders-%1-%2.png").arg(step, QString::fromStdString(GetParam())))));
    }
};

TEST_P(CustomerOrdersByGestures, MadeRunAndChangedFromThePageWithTheOrdersFollowingTheCustomer)
{
    TMessageBoxAnswerer boxes; // none is expected: each is reported at the end
    boxes.Answer = [](const QString &) { return IDNO; };
    TTaskTreeFrame *nav = OpenDesignersWindow();
    TTreeView *tree = nav->TreeView;
    const QString folderName = QStringLiteral("Клиенты и заказы — 2-й «тест»");
    const QString taskName = QStringLiteral("Покупатели и их заказы");
    const QString masterGridName = QStringLiteral("Таблица покупателей"), detailGridName = QStringLiteral("Таблица заказов");
    const QString masterName = QStringLiteral("Покупатели"), detailName = QStringLiteral("Заказы клиента (детали)");
    const QString templateName = QStringLiteral("Заказы: покупатель №1");

    // a folder in the domain
    ClickNode(tree, NavNode(tree, QStringLiteral("Демонстрация")));
    QToolButton *create = ButtonCaptioned(nav, QStringLiteral("Создать"));
    ASSERT_NE(create, nullptr);
    ASSERT_TRUE(MakeFolder(create, tree, folderName));

    TDesignerSessions designers;
    auto &work = designers.Work;
    bool &worked = designers.Worked;
    TCommentTyped comment;
    int masterId = 0, detailId = 0;
    QStringList typedNames;
    work = [&](TTaskDesignerDialog *d) {
        typedNames = {masterGridName, detailGridName, masterName, detailName, QStringLiteral("Фильтры"),
                      QStringLiteral("Город"), QStringLiteral("Печать"), templateName};
        TNameAnswers names(typedNames);
        TTreeView *objects = d->TreeView();
        ClickNode(objects, NodeNamed(objects, QStringLiteral("Главная форма")));
        ASSERT_NE(d->Surface(), nullptr);

        // two grids drawn on the form, one above the other
        QWidget *overlay = d->Surface()->Designer->Overlay();
        const int half = overlay->height() / 2;
        ChoosePaletteClass(d->PaletteTab(), obtDBGrid);
        DragTo(overlay, QPoint(16, 60), overlay, QPoint(overlay->width() * 2 / 3, half - 16));
        ASSERT_TRUE(WaitFor([&] { return RowNamed(d, masterGridName) != nullptr; }));
        ChoosePaletteClass(d->PaletteTab(), obtDBGrid);
        DragTo(overlay, QPoint(16, half + 8), overlay, QPoint(overlay->width() * 2 / 3, overlay->height() - 40));
        ASSERT_TRUE(WaitFor([&] { return RowNamed(d, detailGridName) != nullptr; }));

        // the master, its query being typed when the detail is placed under it
        ChoosePaletteClass(d->PaletteTab(), obtDataSet);
        ClickNode(objects, NodeNamed(objects, QStringLiteral("Главная форма")));
        ASSERT_TRUE(WaitFor([&] { return RowNamed(d, masterName) != nullptr; }));
        TDesignDataSetFrame *frame = DataSetFrameOf(d);
        ASSERT_NE(frame, nullptr);
        const QString masterSql = QStringLiteral("select c.id, c.name, kv.ndic(c.city_id) as city\nfrom demo_customers c\norder by c.id");
        TypeText(frame->SQLMemo->Memo(), masterSql);
        ChoosePaletteClass(d->PaletteTab(), obtDataSet);
        ClickNode(objects, NodeNamed(objects, masterName));
        ASSERT_TRUE(WaitFor([&] { return RowNamed(d, detailName) != nullptr; }));
        masterId = RowNamed(d, masterName)->ID();
        detailId = RowNamed(d, detailName)->ID();
        EXPECT_EQ(RowNamed(d, detailName)->FK_ID(), masterId) << "the detail stands under its master";
        Shoot(d->Widget(), QStringLiteral("1-detail-placed"));

        // the detail's query, its columns and captions
        frame = DataSetFrameOf(d);
        ASSERT_NE(frame, nullptr);
        TypeText(frame->SQLMemo->Memo(), QStringLiteral("select o.id, o.order_date\nfrom demo_orders o\n"
                                                        "where o.customer_id = :CUSTOMER_ID\norder by o.id"));
        ASSERT_TRUE(AddFields(frame, 2));
        ASSERT_TRUE(LabelField(frame, QStringLiteral("ID"), QStringLiteral("Номер")));
        ASSERT_TRUE(LabelField(frame, QStringLiteral("ORDER_DATE"), QStringLiteral("Дата")));
        // linked to the master: the query's variable as the detail field, the master's key as the master field
        ClickNode(objects, NodeNamed(objects, detailName));
        QStringList offered;
        ASSERT_TRUE(ChooseListFields(d, QStringLiteral("DetailFields"), {QStringLiteral("CUSTOMER_ID")}, &offered))
            << offered.join(u'|').toStdString() << " " << RowNamed(d, detailName)->XML().toStdString();

        // the master's query kept as typed; its columns, captions and the city's bind
        ClickNode(objects, NodeNamed(objects, masterName));
        frame = DataSetFrameOf(d);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->SQLMemo->Text().trimmed(), masterSql) << "the query typed before the detail was placed";
        if (frame->SQLMemo->Text().trimmed().isEmpty()) // lost (failed above): typed again so the steps after it show
            TypeText(frame->SQLMemo->Memo(), masterSql);
        ASSERT_TRUE(AddFields(frame, 3));
        ASSERT_TRUE(LabelField(frame, QStringLiteral("NAME"), QStringLiteral("Покупатель")));
        ASSERT_TRUE(LabelField(frame, QStringLiteral("CITY"), QStringLiteral("Город")));
        ASSERT_NE(ClickListItem(frame->FieldListView, QStringLiteral("CITY")), nullptr);
        TToolButton *bind = ButtonOf(frame, frame->CreateBindAction);
        ASSERT_NE(bind, nullptr);
        ASSERT_TRUE(WaitFor([&] { return bind->isEnabled(); }));
        ClickButton(bind);

        ClickNode(objects, NodeNamed(objects, detailName));
        ASSERT_NE(DataSetFrameOf(d), nullptr);
        ASSERT_TRUE(ChooseListFields(d, QStringLiteral("MasterFields"), {QStringLiteral("ID")}));
        {
            const QString xml = RowNamed(d, detailName)->XML();
            EXPECT_TRUE(xml.contains(QStringLiteral("<DetailFields>CUSTOMER_ID</DetailFields>"))) << xml.toStdString();
            EXPECT_TRUE(xml.contains(QStringLiteral("<MasterFields>ID</MasterFields>"))) << xml.toStdString();
        }

        // a tool bar with a string filter, feeding the master's bind
        ChoosePaletteClass(d->PaletteTab(), obtToolBar);
        ClickNode(objects, NodeNamed(objects, QStringLiteral("Главная форма")));
        ASSERT_TRUE(WaitFor([&] { return RowNamed(d, QStringLiteral("Фильтры")) != nullptr; }));
        ChoosePaletteClass(d->PaletteTab(), obtFilterEdit);
        ClickNode(objects, NodeNamed(objects, QStringLiteral("Фильтры")));
        ASSERT_TRUE(WaitFor([&] { return RowNamed(d, QStringLiteral("Город")) != nullptr; }));
        // the placed filter is selected already: a click on it would open its name for editing a double-click time
        // later, and a slower run would have that editor open when it clicks the master
        ASSERT_TRUE(WaitFor(
            [&] { return objects->Selected() && objects->Selected() == NodeNamed(objects, QStringLiteral("Город")); }, 5000));
        ASSERT_TRUE(PickInspectorValue(d->ClassInspector(), QStringLiteral("Type"), QStringLiteral("fltString")));
        ClickNode(objects, NodeNamed(objects, masterName));
        {
            int answered = 0;
            TShownWatcher<TMDialog> list([&](TMDialog *dialog) {
                auto *inspector = dialog->findChild<TClassInspector *>();
                if (!inspector || answered)
                    return;
                ++answered;
                EXPECT_TRUE(PickInspectorValue(inspector, QStringLiteral("ObjectID"), QStringLiteral("Город")));
                ClickButton(dialog->OKButton->Widget());
            });
            ASSERT_TRUE(PressInspectorRowButton(d->ClassInspector(), QStringLiteral("Binds")));
            ASSERT_TRUE(WaitFor([&] { return answered == 1 && QApplication::activeModalWidget() == d->Widget(); }));
        }

        // each grid on its data set
        ClickNode(objects, NodeNamed(objects, masterGridName));
        ASSERT_TRUE(PickInspectorValue(d->ClassInspector(), QStringLiteral("DataSetID"), masterName));
        ClickNode(objects, NodeNamed(objects, detailGridName));
        ASSERT_TRUE(PickInspectorValue(d->ClassInspector(), QStringLiteral("DataSetID"), detailName));
        for (const auto &[grid, set] : {std::pair{masterGridName, masterId}, std::pair{detailGridName, detailId}})
            EXPECT_TRUE(RowNamed(d, grid)->XML().contains(QStringLiteral("<DataSetID>%1</DataSetID>").arg(set)))
                << grid.toStdString() << " " << RowNamed(d, grid)->XML().toStdString();

        // only the master opens with the task
        ClickNode(objects, NodeNamed(objects, QStringLiteral("Главная форма")));
        ASSERT_TRUE(AddEvent(d, QStringLiteral("etOpen"), masterName));

        // a report with a template of its own
        ChoosePaletteClass(d->PaletteTab(), obtReport);
        ClickNode(objects, NodeNamed(objects, QStringLiteral("Главная форма")));
        ASSERT_TRUE(WaitFor([&] { return RowNamed(d, QStringLiteral("Печать")) != nullptr; }));
        TDesignReportFrame *report = nullptr;
        ASSERT_TRUE(WaitFor([&] { return d->Group() && (report = dynamic_cast<TDesignReportFrame *>(d->Group()->Frame)); }));
        TToolButton *templateButton = ButtonOf(report, report->CrtTemplateAction);
        ASSERT_NE(templateButton, nullptr);
        ClickButton(templateButton);
        ASSERT_TRUE(WaitFor([&] { return names.Names.isEmpty(); }));
        ClickNode(objects, NodeNamed(objects, QStringLiteral("Главная форма")));
        EXPECT_TRUE(RowNamed(d, QStringLiteral("Печать"))->XML().contains(templateName))
            << RowNamed(d, QStringLiteral("Печать"))->XML().toStdString();
        Shoot(d->Widget(), QStringLiteral("2-form"));

        // every name as typed
        for (const QString &name : typedNames.mid(0, typedNames.size() - 1))
            EXPECT_NE(RowNamed(d, name), nullptr) << name.toStdString();
        comment.Text = QStringLiteral("Покупатели и их заказы");
    };
    ASSERT_TRUE(WaitFor([&] { return NavNode(tree, folderName) != nullptr; }));
    ClickNode(tree, NavNode(tree, folderName));
    {
        TNameAnswers names({taskName});
        ASSERT_TRUE(PickFromButtonMenu(create, QStringLiteral("Задачу")));
        ASSERT_TRUE(WaitFor([&] { return worked && NavNode(tree, taskName) != nullptr; }));
    }
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(comment.Shown, 1);

    // run from the navigator: the customers, and under them the orders of the customer clicked
    TToolButton *run = ButtonOf(nav, nav->RunAction);
    ASSERT_NE(run, nullptr);
    ClickButton(run);
    ClickNode(tree, NavNode(tree, taskName));
    TTaskPage *page = nullptr;
    TTaskDBGrid *masterGrid = nullptr, *detailGrid = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        page = Form->DesignerFrame->TaskFrame();
        masterGrid = PageGrid(page, masterId);
        detailGrid = PageGrid(page, detailId);
        return masterGrid && detailGrid && masterGrid->Model()->rowCount() > 20;
    })) << TaskText(page);
    TTaskDataSet *master = masterGrid->TaskDataSet();
    ASSERT_TRUE(detailGrid->TaskDataSet()->Active()) << "the detail opens with its master";
    EXPECT_EQ(ColumnTitles(detailGrid), QStringList({QStringLiteral("Номер"), QStringLiteral("Дата")}));
    EXPECT_EQ(ColumnTexts(detailGrid, QStringLiteral("Номер")),
              OrdersOf(Admin.get(), master->FieldByName(QStringLiteral("ID"))->AsString()));
    // another customer clicked
    const QRect cell = masterGrid->visualRect(masterGrid->Model()->index(3, 1));
    QTest::mouseClick(masterGrid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    const QString chosen = master->FieldByName(QStringLiteral("ID"))->AsString();
    ASSERT_TRUE(WaitFor([&] { return ColumnTexts(detailGrid, QStringLiteral("Номер")) == OrdersOf(Admin.get(), chosen); }))
        << chosen.toStdString() << ": " << ColumnTexts(detailGrid, QStringLiteral("Номер")).join(u',').toStdString();
    EXPECT_FALSE(ColumnTexts(detailGrid, QStringLiteral("Номер")).isEmpty()) << "the demo's customers have orders";
    Shoot(Form->Widget(), QStringLiteral("3-run"));
    // the filter narrows the customers, the orders follow the first of them
    auto *filter = page->findChild<TTaskFilterEdit *>();
    ASSERT_NE(filter, nullptr);
    TypeText(filter, QStringLiteral("Казань\n"));
    ASSERT_TRUE(WaitFor([&] {
        const QStringList cities = ColumnTexts(masterGrid, QStringLiteral("Город"));
        return !cities.isEmpty() && cities.count(QStringLiteral("Казань")) == cities.size();
    }));
    EXPECT_TRUE(WaitFor([&] {
        return master->Active() && !master->IsEmpty() &&
               ColumnTexts(detailGrid, QStringLiteral("Номер")) == OrdersOf(Admin.get(), master->FieldByName(QStringLiteral("ID"))->AsString());
    }));

    // opened again from the page's menu: the orders' grid moved, a column added, saved keeping the version
    worked = false;
    QPoint movedTo;
    work = [&](TTaskDesignerDialog *d) {
        TTreeView *objects = d->TreeView();
        ClickNode(objects, NodeNamed(objects, QStringLiteral("Главная форма")));
        ASSERT_NE(d->Surface(), nullptr);
        TTaskCollectionObject *gridRow = RowNamed(d, detailGridName);
        ASSERT_NE(gridRow, nullptr);
        auto *grid = dynamic_cast<TControl *>(AsComponent(SurfaceObject(d, gridRow)));
        ASSERT_NE(grid, nullptr);
        const QPoint before(grid->Left(), grid->Top());
        QWidget *overlay = d->Surface()->Designer->Overlay();
        const QRect at = d->Surface()->Designer->ComponentRect(SurfaceObject(d, gridRow));
        DragTo(overlay, at.center(), overlay, at.center() + QPoint(48, 16));
        movedTo = QPoint(grid->Left(), grid->Top());
        EXPECT_NE(movedTo, before) << "the grid moved on the surface";

        ClickNode(objects, NodeNamed(objects, detailName));
        TDesignDataSetFrame *frame = DataSetFrameOf(d);
        ASSERT_NE(frame, nullptr);
        QWidget *memo = frame->SQLMemo->Memo();
        memo->setFocus();
        QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(memo, Qt::Key_End);
        SendKeys(memo, QStringLiteral(", o.state_id"));
        ASSERT_TRUE(AddFields(frame, 3));
        ASSERT_TRUE(LabelField(frame, QStringLiteral("STATE_ID"), QStringLiteral("Состояние")));
        Shoot(d->Widget(), QStringLiteral("4-changed"));
        comment.Text = QStringLiteral("Состояние заказа, таблица заказов сдвинута");
        comment.Keep = true;
    };
    {
        QStringList seen;
        ASSERT_TRUE(PickPageMenu(masterGrid->parentWidget(), QStringLiteral("Дизайнер задачи"), &seen)) << seen.join(u'|').toStdString();
    }
    ASSERT_TRUE(WaitFor([&] { return worked; }));
    EXPECT_EQ(comment.Shown, 2);
    EXPECT_TRUE(comment.KeptBox);

    // the program is up; the page runs the new version with the grid where the surface showed it
    ASSERT_TRUE(WaitFor([&] {
        page = Form->DesignerFrame->TaskFrame();
        detailGrid = PageGrid(page, detailId);
        return detailGrid && !ColumnTexts(detailGrid, QStringLiteral("Состояние")).isEmpty();
    }));
    EXPECT_EQ(QPoint(detailGrid->Left(), detailGrid->Top()), movedTo) << "the grid stands where the surface showed it";
    Shoot(Form->Widget(), QStringLiteral("5-run-again"));
    int versions = 0;
    QString last;
    TShownWatcher<THistoryDialog> history([&](THistoryDialog *h) {
        versions = h->ListBox->Count();
        last = versions > 0 ? h->ListBox->Items()->Strings(versions - 1) : QString();
        ClickButton(h->OKButton->Widget());
    });
    {
        QStringList seen;
        ASSERT_TRUE(PickPageMenu(detailGrid->parentWidget(), QStringLiteral("История изменений (2)"), &seen))
            << seen.join(u'|').toStdString();
    }
    ASSERT_TRUE(WaitFor([&] { return versions > 0; }));
    EXPECT_EQ(versions, 2) << "the kept version and the current one";
    EXPECT_EQ(last, QStringLiteral("Текущая версия"));
    EXPECT_NE(NavNode(tree, folderName), nullptr);
    EXPECT_NE(NavNode(tree, taskName), nullptr);

    for (const TBoxCall &b : boxes.Boxes)
        ADD_FAILURE() << b.text.toStdString();
}

KV_DB_TEST_ENGINES(CustomerOrdersByGestures);

} // namespace kvtest
