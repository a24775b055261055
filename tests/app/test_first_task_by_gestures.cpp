// A newcomer's first task, made with the mouse and the keyboard alone in the real windows, both engines: in the
// designers' window a folder and a task in it; in the task designer a grid drawn on the form, a data set placed by
// the palette, its query typed, its columns taken and captioned, a bind made from the city, a string filter on a
// tool bar feeding it, the grid bound in the inspector, the form's open event opening the data set, a button whose
// press refreshes it; saved with a comment and run from the designers' navigator, where the filter narrows the
// rows; opened again, a control moved, a column added, saved keeping the previous version, run again, and its
// history listing both versions. A screenshot of each step goes beside the test program.
#include "GridTexts.h"
#include "NavigatorGestures.h"
#include "TaskDesignerGestures.h"
#include "test_workspace_env.h"

#include "app/DataModules.h"
#include "app/DesignerForm.h"
#include "app/TaskPage.h"
#include "components/BaseForms.h"
#include "components/SmallPieces.h"
#include "components/SpeedButton.h"
#include "components/SqlMemo.h"
#include "components/TreeViews.h"
#include "controls/TaskFiltersSingle.h"
#include "controls/TaskGrid.h"
#include "designer/ChangeCommentDialog.h"
#include "designer/DataSetFrame.h"
#include "designer/DesignFrame.h"
#include "designer/DesignerGroup.h"
#include "designer/FormDesigner.h"
#include "designer/TaskDesigner.h"
#include "platform/db/DataSetModel.h"
#include "taskmodel/TaskDataSet.h"
#include "runner/TaskHistory.h"
#include "taskmodel/Task.h"
#include "tests/common/Screenshots.h"
#include "tests/designer/Gestures.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>

using namespace kv;

namespace kvtest {

namespace {
// The query the guide's step 4 types and the first line its step 12 makes of it, as the guide writes them.
const QString kGuideQuery = QStringLiteral("select c.id, c.name, kv.ndic(c.city_id) as city from demo_customers c order by c.id");
const QString kGuidePhoneLine = QStringLiteral("select c.id, c.name, kv.ndic(c.city_id) as city, c.phone from demo_customers c");
} // namespace

class FirstTaskByGestures : public DesignersWindowTest {
protected:
    void Shoot(QWidget *w, const QString &step)
    {
        QApplication::processEvents();
        EXPECT_TRUE(w->grab().save(ScreenshotPath(
            QStringLiteral("first-task-%1-%2.png").arg(step, QString::fromStdString(GetParam())))));
    }
    // The row being edited shows its whole value, an object's pick caption too, as the user reads on.
    static void ExpectEditorWhole(TClassInspector *inspector)
    {
        const QPlainTextEdit *memo = inspector->Memo();
        ASSERT_TRUE(memo && memo->isVisible());
        EXPECT_LE(QFontMetrics(memo->font()).horizontalAdvance(memo->toPlainText()), memo->viewport()->width())
            << memo->toPlainText().toStdString();
    }
};

TEST_P(FirstTaskByGestures, MadeSavedRunChangedAndItsHistoryShown)
{
    {
        QFile guide(QStringLiteral(KV_SOURCE_DIR "/docs/user-guide.md"));
        ASSERT_TRUE(guide.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(guide.readAll()).simplified();
        for (const QString &said : {kGuideQuery, kGuidePhoneLine})
            EXPECT_TRUE(text.contains(QLatin1Char('`') + said + QLatin1Char('`'))) << "the guide says " << said.toStdString();
    }
    TMessageBoxAnswerer boxes; // none is expected: each is reported at the end
    boxes.Answer = [](const QString &) { return IDNO; };
    TTaskTreeFrame *nav = OpenDesignersWindow();
    TTreeView *tree = nav->TreeView;

    // a folder in the domain
    ClickNode(tree, NavNode(tree, QStringLiteral("Демонстрация")));
    QToolButton *create = ButtonCaptioned(nav, QStringLiteral("Создать"));
    ASSERT_NE(create, nullptr);
    ASSERT_TRUE(MakeFolder(create, tree, QStringLiteral("Мои задачи")));
    Shoot(Form->Widget(), QStringLiteral("1-folder"));

    // a task in it, designed in the task designer that opens on it
    TDesignerSessions designers;
    auto &work = designers.Work;
    bool &worked = designers.Worked;
    TCommentTyped comment;
    work = [&](TTaskDesignerDialog *d) {
        TNameAnswers names({QStringLiteral("Клиенты"), QStringLiteral("Клиенты города"), QStringLiteral("Фильтры"),
                            QStringLiteral("Город"), QStringLiteral("Обновить")});
        TTreeView *objects = d->TreeView();
        TTreeNode *form = NodeNamed(objects, QStringLiteral("Главная форма"));
        ASSERT_NE(form, nullptr);
        ClickNode(objects, form);
        ASSERT_NE(d->Surface(), nullptr);
        Shoot(d->Widget(), QStringLiteral("2-new-task"));

        // a grid drawn on the form
        ChoosePaletteClass(d->PaletteTab(), obtDBGrid);
        QWidget *overlay = d->Surface()->Designer->Overlay();
        DragTo(overlay, QPoint(16, 60), overlay, QPoint(overlay->width() * 2 / 3, overlay->height() - 30));
        ASSERT_TRUE(WaitFor([&] { return RowNamed(d, QStringLiteral("Клиенты")) != nullptr; }));
        Shoot(d->Widget(), QStringLiteral("3-grid"));

        // a data set: the palette's class clicked onto the form's node goes into its data, and its frame opens
        ChoosePaletteClass(d->PaletteTab(), obtDataSet);
        ClickNode(objects, NodeNamed(objects, QStringLiteral("Главная форма")));
        ASSERT_TRUE(WaitFor([&] { return RowNamed(d, QStringLiteral("Клиенты города")) != nullptr; }));
        ASSERT_TRUE(WaitFor([&] { return d->Group() && dynamic_cast<TDesignDataSetFrame *>(d->Group()->Frame); }));
        auto *frame = dynamic_cast<TDesignDataSetFrame *>(d->Group()->Frame);
        TypeText(frame->SQLMemo->Memo(), kGuideQuery);
        {
            TModalNamed fields(QStringLiteral("AddFieldsDialog"),
                               [](TCustomForm *f) { ClickButton(static_cast<TMDialog *>(f)->OKButton->Widget()); });
            TToolButton *add = ButtonOf(frame, frame->AddFieldsAction);
            ASSERT_NE(add, nullptr);
            ClickButton(add);
            ASSERT_TRUE(WaitFor([&] { return frame->FieldListView->ItemCount() == 3; }));
        }
        // the captions the grid shows (the key stays a hidden service field)
        ASSERT_TRUE(LabelField(frame, QStringLiteral("NAME"), QStringLiteral("Клиент")));
        ASSERT_TRUE(LabelField(frame, QStringLiteral("CITY"), QStringLiteral("Город")));
        // the city's bind: its field selected, the bind button pressed
        ASSERT_NE(ClickListItem(frame->FieldListView, QStringLiteral("CITY")), nullptr);
        TToolButton *bind = ButtonOf(frame, frame->CreateBindAction);
        ASSERT_NE(bind, nullptr);
        ASSERT_TRUE(WaitFor([&] { return bind->isEnabled(); }));
        ClickButton(bind);
        EXPECT_TRUE(frame->SQLMemo->Text().contains(QStringLiteral(":CITY"))) << frame->SQLMemo->Text().toStdString();
        Shoot(d->Widget(), QStringLiteral("4-data-set"));

        // a tool bar on the form and a filter on it
        ChoosePaletteClass(d->PaletteTab(), obtToolBar);
        ClickNode(objects, NodeNamed(objects, QStringLiteral("Главная форма")));
        ASSERT_TRUE(WaitFor([&] { return RowNamed(d, QStringLiteral("Фильтры")) != nullptr; }));
        ChoosePaletteClass(d->PaletteTab(), obtFilterEdit);
        ClickNode(objects, NodeNamed(objects, QStringLiteral("Фильтры")));
        ASSERT_TRUE(WaitFor([&] { return RowNamed(d, QStringLiteral("Город")) != nullptr; }));
        // it takes typed text once its kind is a string. The placed filter is selected already: a click on the
        // selected node would open its name for editing a double-click time later, and a slower run would then
        // have that editor open in the tree when the next node is clicked
        ASSERT_TRUE(WaitFor(
            [&] { return objects->Selected() && objects->Selected() == NodeNamed(objects, QStringLiteral("Город")); }, 5000));
        ASSERT_TRUE(PickInspectorValue(d->ClassInspector(), QStringLiteral("Type"), QStringLiteral("fltString")));

        // the bind fed by the filter: the data set's binds in their list, the object picked for CITY
        ClickNode(objects, NodeNamed(objects, QStringLiteral("Клиенты города")));
        {
            int answered = 0;
            TShownWatcher<TMDialog> list([&](TMDialog *dialog) {
                auto *inspector = dialog->findChild<TClassInspector *>();
                if (!inspector || answered)
                    return;
                ++answered;
                EXPECT_TRUE(PickInspectorValue(inspector, QStringLiteral("ObjectID"), QStringLiteral("Город")));
                ExpectEditorWhole(inspector);
                Shoot(dialog->Widget(), QStringLiteral("5-bind"));
                ClickButton(dialog->OKButton->Widget());
            });
            ASSERT_TRUE(PressInspectorRowButton(d->ClassInspector(), QStringLiteral("Binds")));
            ASSERT_TRUE(WaitFor([&] { return answered == 1 && QApplication::activeModalWidget() == d->Widget(); }));
        }
        EXPECT_TRUE(RowNamed(d, QStringLiteral("Клиенты города"))->XML().contains(
            QStringLiteral("<ObjectID>%1</ObjectID>").arg(RowNamed(d, QStringLiteral("Город"))->ID())))
            << RowNamed(d, QStringLiteral("Клиенты города"))->XML().toStdString();

        // the grid bound to the data set in the inspector
        ClickNode(objects, NodeNamed(objects, QStringLiteral("Клиенты")));
        ASSERT_TRUE(PickInspectorValue(d->ClassInspector(), QStringLiteral("DataSetID"), QStringLiteral("Клиенты города")));
        // the grid on the surface shows the columns the data set's captioned fields give it, the key ID hidden
        {
            ASSERT_NE(d->Surface(), nullptr);
            TTaskDBGrid *shown = nullptr;
            for (TTaskDBGrid *g : d->Surface()->Widget()->findChildren<TTaskDBGrid *>())
                if (g->OID() == RowNamed(d, QStringLiteral("Клиенты"))->ID())
                    shown = g;
            ASSERT_NE(shown, nullptr);
            EXPECT_TRUE(WaitFor([&] {
                return kvtest::ColumnTitles(shown) == QStringList({QStringLiteral("Клиент"), QStringLiteral("Город")});
            })) << kvtest::ColumnTitles(shown).join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(shown->horizontalHeader()->isVisible());
        }
        ClickNode(objects, NodeNamed(objects, QStringLiteral("Главная форма")));
        EXPECT_TRUE(RowNamed(d, QStringLiteral("Клиенты"))->XML().contains(
            QStringLiteral("<DataSetID>%1</DataSetID>").arg(RowNamed(d, QStringLiteral("Клиенты города"))->ID())))
            << RowNamed(d, QStringLiteral("Клиенты"))->XML().toStdString();

        // the data set opened with the task: the form's event "etOpen" runs its "Open"
        ClickNode(objects, NodeNamed(objects, QStringLiteral("Главная форма")));
        ASSERT_TRUE(AddEvent(d, QStringLiteral("etOpen"), QStringLiteral("Клиенты города"), QString(),
                             [&](TMDialog *dialog) {
                                 if (auto *inspector = dialog->findChild<TClassInspector *>())
                                     ExpectEditorWhole(inspector);
                                 Shoot(dialog->Widget(), QStringLiteral("6-open-event"));
                             }));
        EXPECT_TRUE(RowNamed(d, QStringLiteral("Главная форма"))->XML().contains(QStringLiteral("<Function>Open</Function>")))
            << RowNamed(d, QStringLiteral("Главная форма"))->XML().toStdString();

        // a button clicked onto the form beside the grid
        ASSERT_NE(d->Surface(), nullptr);
        overlay = d->Surface()->Designer->Overlay();
        ChoosePaletteClass(d->PaletteTab(), obtButton);
        ClickAt(overlay, QPoint(overlay->width() - 120, overlay->height() / 2));
        ASSERT_TRUE(WaitFor([&] { return RowNamed(d, QStringLiteral("Обновить")) != nullptr; }));
        // its press re-reads the rows
        ClickNode(objects, NodeNamed(objects, QStringLiteral("Обновить")));
        ASSERT_TRUE(AddEvent(d, QStringLiteral("etExecute"), QStringLiteral("Клиенты города"), QStringLiteral("Refresh")));
        EXPECT_TRUE(RowNamed(d, QStringLiteral("Обновить"))->XML().contains(QStringLiteral("<Function>Refresh</Function>")))
            << RowNamed(d, QStringLiteral("Обновить"))->XML().toStdString();
        // the whole form as the user left it: the grid chosen again shows its data set's columns on the surface
        ClickNode(objects, NodeNamed(objects, QStringLiteral("Клиенты")));
        Shoot(d->Widget(), QStringLiteral("7-form"));
        comment.Text = QStringLiteral("Клиенты по городу");
    };
    ASSERT_TRUE(WaitFor([&] { return NavNode(tree, QStringLiteral("Мои задачи")) != nullptr; }));
    ClickNode(tree, NavNode(tree, QStringLiteral("Мои задачи")));
    {
        TNameAnswers names({QStringLiteral("Клиенты по городу")});
        ASSERT_TRUE(PickFromButtonMenu(create, QStringLiteral("Задачу")));
        ASSERT_TRUE(WaitFor([&] { return worked && NavNode(tree, QStringLiteral("Клиенты по городу")) != nullptr; }));
    }
    EXPECT_EQ(comment.Shown, 1);

    // run from the navigator: the rows, then the filter narrows them to one city
    TToolButton *run = ButtonOf(nav, nav->RunAction);
    ASSERT_NE(run, nullptr);
    ClickButton(run);
    ClickNode(tree, NavNode(tree, QStringLiteral("Клиенты по городу")));
    TTaskPage *page = nullptr;
    TTaskDBGrid *grid = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        page = Form->DesignerFrame->TaskFrame();
        grid = page ? page->findChild<TTaskDBGrid *>() : nullptr;
        return grid && grid->Model()->rowCount() > 20;
    })) << TaskText(page);
    Shoot(Form->Widget(), QStringLiteral("8-run"));
    auto *filter = page->findChild<TTaskFilterEdit *>();
    ASSERT_NE(filter, nullptr);
    TypeText(filter, QStringLiteral("Казань\n"));
    ASSERT_TRUE(WaitFor([&] {
        const QStringList cities = ColumnTexts(grid, QStringLiteral("Город"));
        return !cities.isEmpty() && cities.count(QStringLiteral("Казань")) == cities.size();
    })) << ColumnTexts(grid, QStringLiteral("Город")).join(u',').toStdString() << TaskText(page);
    Shoot(Form->Widget(), QStringLiteral("9-filtered"));

    // opened again: the button moved on the form, a column added, saved keeping the previous version
    worked = false;
    work = [&](TTaskDesignerDialog *d) {
        TTreeView *objects = d->TreeView();
        ClickNode(objects, NodeNamed(objects, QStringLiteral("Главная форма")));
        ASSERT_NE(d->Surface(), nullptr);
        TTaskCollectionObject *buttonRow = RowNamed(d, QStringLiteral("Обновить"));
        ASSERT_NE(buttonRow, nullptr);
        QObject *button = nullptr;
        for (const auto &[object, row] : d->Centre().Objects())
            if (row == buttonRow)
                button = object;
        ASSERT_NE(button, nullptr);
        const QString before = buttonRow->XML();
        QWidget *overlay = d->Surface()->Designer->Overlay();
        const QRect at = d->Surface()->Designer->ComponentRect(button);
        DragTo(overlay, at.center(), overlay, at.center() + QPoint(0, 48));
        EXPECT_NE(buttonRow->XML(), before) << "the move is written into the button's row";

        ClickNode(objects, NodeNamed(objects, QStringLiteral("Клиенты города")));
        ASSERT_TRUE(WaitFor([&] { return d->Group() && dynamic_cast<TDesignDataSetFrame *>(d->Group()->Frame); }));
        auto *frame = dynamic_cast<TDesignDataSetFrame *>(d->Group()->Frame);
        QWidget *memo = frame->SQLMemo->Memo();
        // where the guide puts it: after "as city", before "from"
        memo->setFocus();
        QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
        for (qsizetype i = kGuideQuery.indexOf(QStringLiteral(" from")); i > 0; --i)
            QTest::keyClick(memo, Qt::Key_Right);
        SendKeys(memo, QStringLiteral(", c.phone"));
        EXPECT_EQ(frame->SQLMemo->Text().section(QLatin1Char('\n'), 0, 0), kGuidePhoneLine);
        {
            TModalNamed fields(QStringLiteral("AddFieldsDialog"),
                               [](TCustomForm *f) { ClickButton(static_cast<TMDialog *>(f)->OKButton->Widget()); });
            ClickButton(ButtonOf(frame, frame->AddFieldsAction));
            ASSERT_TRUE(WaitFor([&] { return frame->FieldListView->ItemCount() == 4; }));
        }
        ASSERT_TRUE(LabelField(frame, QStringLiteral("PHONE"), QStringLiteral("Телефон")));
        Shoot(d->Widget(), QStringLiteral("10-column"));
        comment.Text = QStringLiteral("Телефон клиента");
        comment.Keep = true;
    };
    ClickButton(ButtonOf(nav, nav->EditAction));
    ASSERT_TRUE(WaitFor([&] { return worked; }));
    EXPECT_EQ(comment.Shown, 2);
    EXPECT_TRUE(comment.KeptBox);

    // run again: the new column shows, and the page's menu lists both versions in the history
    ClickNode(tree, NavNode(tree, QStringLiteral("Мои задачи")));
    ClickNode(tree, NavNode(tree, QStringLiteral("Клиенты по городу")));
    ASSERT_TRUE(WaitFor([&] {
        page = Form->DesignerFrame->TaskFrame();
        grid = page ? page->findChild<TTaskDBGrid *>() : nullptr;
        return grid && !ColumnTexts(grid, QStringLiteral("Телефон")).isEmpty();
    }));
    Shoot(Form->Widget(), QStringLiteral("11-run-again"));
    int versions = 0;
    QString last;
    TShownWatcher<THistoryDialog> history([&](THistoryDialog *h) {
        versions = h->ListBox->Count();
        last = versions > 0 ? h->ListBox->Items()->Strings(versions - 1) : QString();
        Shoot(h->Widget(), QStringLiteral("12-history"));
        ClickButton(h->OKButton->Widget());
    });
    {
        TMenuPick pick(QStringLiteral("История изменений (2)"));
        QWidget *target = grid->parentWidget();
        const QPoint local(4, 4);
        QContextMenuEvent e(QContextMenuEvent::Mouse, local, target->mapToGlobal(local));
        QApplication::sendEvent(target, &e);
        ASSERT_TRUE(WaitFor([&] { return pick.Picked; }, 5000)) << pick.Seen.join(u'|').toStdString();
    }
    ASSERT_TRUE(WaitFor([&] { return versions > 0; }));
    EXPECT_EQ(versions, 2) << "the kept version and the current one";
    EXPECT_EQ(last, QStringLiteral("Текущая версия"));

    for (const TBoxCall &b : boxes.Boxes)
        ADD_FAILURE() << b.text.toStdString();
}

KV_DB_TEST_ENGINES(FirstTaskByGestures);

} // namespace kvtest
