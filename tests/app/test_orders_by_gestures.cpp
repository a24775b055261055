// What a user does with the demo's orders by his hands in the program's designers' window, both engines: "Заказы"
// picked in the navigator and opened in the task designer; a date filter clicked from the palette onto the orders'
// tool bar, its check box taken off and its first day typed in the inspector; the orders picked in the tree open
// in their frame, where a column is typed into the query and added as a field and a bind is made from the order
// date; the bind is fed by the new filter in the bind list; the task is saved with a comment and run from the
// navigator, and the running orders show only the day the filter names.
#include "NavigatorGestures.h"

#include "components/SqlMemo.h"
#include "controls/MessageDialog.h"
#include "controls/TaskFiltersSingle.h"
#include "designer/DataSetFrame.h"
#include "designer/DesignerGroup.h"
#include "foundation/TaskScripts.h"
#include "taskmodel/Fields.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"
#include "tests/common/Screenshots.h"

#include <Qsci/qsciscintilla.h>

#include <QRegularExpression>

using namespace kv;

namespace kvtest {

namespace {

// The designer's tree node of the object with that ID, or null.
TTreeNode *NodeOfID(TTaskDesignerDialog *d, int id)
{
    for (TTreeNode *n = d->TreeView()->GetFirstNode(); n; n = n->GetNext())
        if (TTaskCollectionObject *row = TTaskDesignerDialog::NodeRow(n); row && row->ID() == id)
            return n;
    return nullptr;
}

// The changes the window counts in its label ("Внесены изменения (N)"), 0 for none.
int CountedChanges(TTaskDesignerDialog *d)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\((\\d+)\\)")).match(d->ModifiedLabel()->Caption());
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace

class OrdersByGestures : public DesignersWindowTest {
protected:
    QString Shot(const QString &name) const
    {
        return ScreenshotPath(QStringLiteral("%1-%2.png").arg(name, QString::fromStdString(GetParam())));
    }
};

TEST_P(OrdersByGestures, AFieldAndADateBindAddedInTheFrameFilterTheRunningOrders)
{
    TMessageBoxAnswerer boxes; // none is expected: each one is reported below
    boxes.Answer = [](const QString &) { return IDNO; };
    QStringList errors; // none is expected either
    TShownWatcher<TMessageDialog> told([&](TMessageDialog *m) {
        errors << m->MessageLabel->Caption();
        m->SetModalResult(mrOk);
    });
    const int ordersId = 3, toolBarId = 20;
    TTaskTreeFrame *nav = OpenDesignersWindow();
    TTreeView *tree = nav->TreeView;

    int filterId = 0, changes = 0;
    bool worked = false;
    TCommentTyped comment;
    comment.Text = QStringLiteral("Телефон покупателя, заказы за день");
    TShownWatcher<TTaskDesignerDialog> designers([&](TTaskDesignerDialog *d) {
        d->SetBounds(20, 20, 1400, 900);
        d->Widget()->activateWindow();
        QApplication::processEvents();
        [&] {
            // the date filter, clicked from the palette onto the orders' tool bar
            ChoosePaletteClass(d->PaletteTab(), obtFilterDateTime);
            {
                TNameAnswers names({QStringLiteral("Дата заказа")});
                ClickNode(d->TreeView(), NodeOfID(d, toolBarId));
                ASSERT_TRUE(WaitFor([&] { return RowNamed(d, QStringLiteral("Дата заказа")) != nullptr; }));
            }
            TTaskCollectionObject *filter = RowNamed(d, QStringLiteral("Дата заказа"));
            ASSERT_EQ(filter->TypeCode(), obtFilterDateTime);
            ASSERT_EQ(filter->FK_ID(), toolBarId);
            filterId = filter->ID();
            // it filters always: no check box to tick at run time
            ClickNode(d->TreeView(), NodeOfID(d, filterId));
            const QPoint box = InspectorValuePoint(d->ClassInspector(), QStringLiteral("VisibleCheckBox"));
            ASSERT_GE(box.x(), 0);
            ClickAt(d->ClassInspector()->PaintBox(), box);
            // and starts from a day: its default typed in the SQL editor the row's button opens
            {
                TModalNamed editor(QStringLiteral("SQLEditDialog"), [](TCustomForm *f) {
                    auto *memo = dynamic_cast<TSQLMemo *>(f->FindComponent(QStringLiteral("SQLMemo")));
                    ASSERT_NE(memo, nullptr);
                    TypeText(memo->Memo(), QStringLiteral("'02.01.2025'"));
                    ClickButton(static_cast<TMDialog *>(f)->OKButton->Widget());
                });
                ASSERT_TRUE(PressInspectorRowButton(d->ClassInspector(), QStringLiteral("DefaultSQLText")));
                ASSERT_TRUE(WaitFor([&] { return editor.Shown == 1 && QApplication::activeModalWidget() == d->Widget(); }));
            }
            ClickNode(d->TreeView(), NodeOfID(d, toolBarId));
            EXPECT_TRUE(filter->XML().contains(QStringLiteral("<VisibleCheckBox>false</VisibleCheckBox>"), Qt::CaseInsensitive))
                << filter->XML().toStdString();
            EXPECT_TRUE(filter->XML().contains(QStringLiteral("<SQLText>'02.01.2025'</SQLText>"))) << filter->XML().toStdString();

            // the orders picked in the tree: their frame
            ClickNode(d->TreeView(), NodeOfID(d, ordersId));
            ASSERT_TRUE(WaitFor([&] { return d->Group() && dynamic_cast<TDesignDataSetFrame *>(d->Group()->Frame); }));
            auto *frame = dynamic_cast<TDesignDataSetFrame *>(d->Group()->Frame);
            ASSERT_NE(frame->DataSet, nullptr);

            // a new column typed into the query where the user clicks, after the customer's name
            TSynMemo *memo = frame->SQLMemo->Memo();
            auto *sci = qobject_cast<QsciScintilla *>(memo->Editor()->Widget());
            ASSERT_NE(sci, nullptr);
            const QString sql = frame->SQLMemo->Text();
            const QString after = QStringLiteral("c.name as customer,");
            const qsizetype at = sql.indexOf(after) + after.size();
            ASSERT_GT(at, after.size()) << sql.toStdString();
            const long pos = long(sql.left(at).toUtf8().size());
            const int x = int(sci->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos));
            const int y = int(sci->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos));
            const int line = int(sci->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL, 0L));
            ClickAt(sci->viewport(), QPoint(x, y + line / 2));
            SendKeys(memo, QStringLiteral(" c.phone,"));
            EXPECT_EQ(frame->SQLMemo->Text(), QString(sql).replace(after, QStringLiteral("c.name as customer, c.phone,")));

            // offered and added as a field
            {
                TModalNamed fields(QStringLiteral("AddFieldsDialog"),
                                   [](TCustomForm *f) { ClickButton(static_cast<TMDialog *>(f)->OKButton->Widget()); });
                TToolButton *add = ButtonOf(frame, frame->AddFieldsAction);
                ASSERT_NE(add, nullptr);
                ClickButton(add);
                ASSERT_TRUE(WaitFor([&] { return frame->DataSet->BaseFields()->FindByName(QStringLiteral("PHONE")) != nullptr; }));
                EXPECT_EQ(fields.Shown, 1);
            }
            EXPECT_NE(ClickListItem(frame->FieldListView, QStringLiteral("PHONE")), nullptr) << "the new field in the list";

            // the order date's bind: its field clicked, the bind button pressed
            ASSERT_NE(ClickListItem(frame->FieldListView, QStringLiteral("ORDER_DATE")), nullptr);
            TToolButton *bindButton = ButtonOf(frame, frame->CreateBindAction);
            ASSERT_NE(bindButton, nullptr);
            ASSERT_TRUE(WaitFor([&] { return bindButton->isEnabled(); }));
            ClickButton(bindButton);
            auto *binds = frame->DataSet->Binds();
            ASSERT_GT(binds->Count(), 0);
            EXPECT_EQ(binds->GetItem(binds->Count() - 1)->Name(), QStringLiteral("ORDER_DATE"));
            EXPECT_TRUE(frame->SQLMemo->Text().contains(QStringLiteral(":ORDER_DATE"))) << frame->SQLMemo->Text().toStdString();
            QApplication::processEvents();
            d->Widget()->grab().save(Shot(QStringLiteral("orders-data-set-frame")));

            // the bind fed by the filter: in the bind list, ORDER_DATE clicked and the filter picked for it
            {
                int answered = 0;
                TShownWatcher<TMDialog> list([&](TMDialog *dialog) {
                    auto *inspector = dialog->findChild<TClassInspector *>();
                    auto *rows = dialog->findChild<TMListView *>();
                    if (!inspector || !rows || answered)
                        return;
                    ++answered;
                    EXPECT_NE(ClickListItem(rows, QStringLiteral("ORDER_DATE")), nullptr);
                    EXPECT_TRUE(PickInspectorValue(inspector, QStringLiteral("ObjectID"), QStringLiteral("Дата заказа")));
                    ClickButton(dialog->OKButton->Widget());
                });
                ASSERT_TRUE(PressInspectorRowButton(d->ClassInspector(), QStringLiteral("Binds")));
                ASSERT_TRUE(WaitFor([&] { return answered == 1 && QApplication::activeModalWidget() == d->Widget(); }));
            }
            // another object clicked: the window keeps the edited orders in their row
            ClickNode(d->TreeView(), NodeOfID(d, toolBarId));
            const QString written = d->Task()->Objects()->FindByID(ordersId)->XML();
            EXPECT_TRUE(written.contains(QStringLiteral("c.name as customer, c.phone,"))) << written.toStdString();
            EXPECT_TRUE(written.contains(QStringLiteral("<Name>ORDER_DATE</Name>"))) << written.toStdString();
            EXPECT_TRUE(d->Modified);
            changes = CountedChanges(d);
        }();
        worked = true;
        ClickButton(d->OKButton->Widget()); // "Сохранить"
    });

    // "Заказы" picked in the navigator and opened in the task designer
    TTreeNode *ordersNode = NavNode(tree, QStringLiteral("Заказы"));
    ASSERT_NE(ordersNode, nullptr);
    ClickNode(tree, ordersNode);
    TToolButton *edit = ButtonOf(nav, nav->EditAction);
    ASSERT_NE(edit, nullptr);
    ClickButton(edit);
    ASSERT_TRUE(WaitFor([&] { return worked && !QApplication::activeModalWidget(); }))
        << (boxes.Boxes.empty() ? std::string() : boxes.Boxes[0].text.toStdString());
    ASSERT_GT(filterId, 0);
    EXPECT_EQ(comment.Shown, 1) << "the save asks for its comment once";
    EXPECT_GE(changes, 2) << "the new filter and the orders";
    const QString saved = LoadTaskScript(Ids[QStringLiteral("Заказы")].ID, Admin.get());
    EXPECT_TRUE(saved.contains(QStringLiteral("Дата заказа"))) << "saved with the new filter";

    // run from the navigator: the orders of the filter's day
    TToolButton *run = ButtonOf(nav, nav->RunAction);
    ASSERT_NE(run, nullptr);
    ClickButton(run);
    ClickNode(tree, NavNode(tree, QStringLiteral("Заказы")));
    const qint64 expected = Count(QStringLiteral("select count(*) from demo_orders where order_date = %1")
                                      .arg(IsPg() ? QStringLiteral("date '2025-01-02'") : QStringLiteral("'2025-01-02'")));
    ASSERT_GT(expected, 0);
    TTaskPage *page = nullptr;
    TTaskDataSet *orders = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        page = Form->DesignerFrame->TaskFrame();
        orders = page ? qobject_cast<TTaskDataSet *>(page->LiveObject(ordersId)) : nullptr;
        return orders && orders->Active() && orders->RecordCount() == expected;
    })) << (orders ? orders->RecordCount() : -1) << " orders shown, " << expected << " expected" << TaskText(page);
    ASSERT_NE(qobject_cast<TTaskFilterDateTime *>(page->LiveObject(filterId)), nullptr);
    EXPECT_TRUE(orders->FindField(QStringLiteral("PHONE")));
    int fedBy = 0;
    for (int i = 0; i < orders->Binds()->Count(); ++i)
        if (orders->Binds()->GetItem(i)->Name() == QStringLiteral("ORDER_DATE"))
            fedBy = orders->Binds()->GetItem(i)->ObjectID();
    EXPECT_EQ(fedBy, filterId) << "the order date's bind is fed by the new filter";
    for (orders->First(); !orders->Eof(); orders->Next())
        EXPECT_EQ(orders->FieldByName(QStringLiteral("ORDER_DATE"))->AsVariant().toDate(), QDate(2025, 1, 2));
    QApplication::processEvents();
    Form->Widget()->grab().save(Shot(QStringLiteral("orders-filtered-by-the-new-bind")));

    for (const auto &b : boxes.Boxes)
        ADD_FAILURE() << b.text.toStdString();
    for (const QString &e : errors)
        ADD_FAILURE() << e.toStdString();
}

KV_DB_TEST_ENGINES(OrdersByGestures);

} // namespace kvtest
