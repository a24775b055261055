// A task's main form on the design surface stands as it runs, both engines: the designer opened from the task's
// running page lays the form out at that page's size, so every control has on the surface the place and size it
// has on the page; and a button the user clicks onto the empty part of the orders' lines grid covers no grid row
// once the saved task runs again.
#include "DemoTaskDbEnv.h"
#include "Gestures.h"
#include "TaskDesignerEnv.h"
#include "../common/Screenshots.h"
#include "tests/taskmodel/TestTaskHost.h"

#include "analytics/SelectDialogs.h"
#include "components/TreeViews.h"
#include "controls/MessageDialog.h"
#include "controls/TaskForms.h"
#include "designer/DesignFrame.h"
#include "designer/FormDesigner.h"
#include "platform/grid/DBGridEh.h"
#include "runner/TaskMainFrame.h"
#include "taskmodel/Domain.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

#include <QTest>

namespace kvtest {

using namespace kv;

namespace {

// Where a widget stands in another's coordinates.
// The widget's place in another's coordinates; the other need not hold it (a control standing over a grid).
QRect PlaceIn(const QWidget *w, const QWidget *in)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)) - in->mapToGlobal(QPoint(0, 0)), w->size());
}

QString RectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

class SurfaceAsRun : public TaskDesignerTest {
protected:
    // The task of the node running on a page of its own (shown, client area of the size asked), as a tab shows it.
    TTaskMainFrame *RunPage(const QString &id, const QString &name, const QSize &size)
    {
        TTreeTask node;
        node.Source = 1;
        node.ID = id;
        node.FType = 3;
        node.Name = name;
        auto *page = Create<TTaskMainFrame>(nullptr, &m_taskHost);
        m_pages << page;
        page->resize(size);
        page->OpenTask(node, m_domain, false);
        page->show();
        QApplication::processEvents();
        return page;
    }
    // The designer opened from the page, as its "Дизайнер задачи" opens it: owned by the page.
    TTaskDesignerDialog *DesignFromPage(TTaskMainFrame *page, const QString &id)
    {
        auto *d = new TTaskDesignerDialog(page, &Host);
        d->resize(1000, 700);
        EXPECT_TRUE(d->LoadTask(id, false));
        return d;
    }
    // Every control of the main form shown on the page, by its row, in the form's own coordinates.
    static std::map<int, QRect> RunPlaces(TTaskMainFrame *page)
    {
        std::map<int, QRect> out;
        QWidget *form = page->ClassPanel()->Widget();
        for (const auto &[id, entry] : page->Objects())
            if (auto *w = qobject_cast<QWidget *>(entry.Object.data()); w && form->isAncestorOf(w) && w->isVisibleTo(form))
                out[id] = PlaceIn(w, form);
        return out;
    }
    static std::map<int, QRect> SurfacePlaces(TTaskDesignerDialog *d)
    {
        std::map<int, QRect> out;
        QWidget *form = d->Centre().DesignRoot()->Widget();
        for (const auto &[object, row] : d->Centre().Objects())
            if (auto *w = qobject_cast<QWidget *>(object); w && w != form && form->isAncestorOf(w) && w->isVisibleTo(form))
                out[row->ID()] = PlaceIn(w, form);
        return out;
    }
    void SetUp() override
    {
        TaskDesignerTest::SetUp();
        if (IsSkipped())
            return;
        RegisterRunnerClasses();
        m_taskHost.SessionUsed = Admin.get();
        SeedDemoTables(Admin.get(), GetParam() == "pg");
        m_domain = Create<TDomain>(nullptr);
    }
    void TearDown() override
    {
        for (const auto &page : m_pages)
            if (page)
                Free(page.data());
        if (m_domain)
            Free(m_domain);
        m_taskHost.SessionUsed = nullptr;
        TaskDesignerTest::TearDown();
    }

    TTestTaskHost m_taskHost;

private:
    TDomain *m_domain = nullptr;
    QList<QPointer<TTaskMainFrame>> m_pages;
};

} // namespace

// Every demo task's main form at two page sizes: opened in the designer from its running page, each control stands
// on the surface where it stands on the page, with the same size, and none shows on one and not on the other.
TEST_P(SurfaceAsRun, EveryControlOfEveryDemoFormStandsOnTheSurfaceWhereItRuns)
{
    const QList<QPair<QString, QString>> tasks = DemoTasksWithForms();
    QStringList ids;
    for (const auto &[file, name] : tasks) {
        const QString text = DemoTaskText(name, file);
        ASSERT_FALSE(text.isEmpty()) << name.toStdString();
        const QString id = InsertTreeNode(name, 3, DomainID, Admin.get(), 0, 20001, true);
        InsertTaskScript(id, text, Admin.get());
        ids << id;
    }
    Admin->Commit();
    // what a task shows by itself (a form it opens, a message) is answered as the user would and noted
    QStringList shown;
    TShownWatcher<TMessageDialog> errors([&](TMessageDialog *m) {
        shown << m->MessageLabel->Caption();
        m->SetModalResult(mrOk);
    });
    TMessageBoxAnswerer boxes;
    // a task's own modal form is closed; an analytic view's grouping takes the first field offered
    TShownWatcher<QWidget> forms([&](QWidget *w) {
        if (auto *g = dynamic_cast<TSelectGroupingDialog *>(TControl::FromWidget(w))) {
            if (TTreeNode *n = g->GroupTreeView->GetFirstNode())
                g->GroupTreeView->SetSelected(n);
            g->SetModalResult(mrOk);
        } else if (auto *f = dynamic_cast<TTaskForm *>(TControl::FromWidget(w)); f && f->IsModal()) {
            f->SetModalResult(mrCancel);
        }
    });
    QStringList faults;
    int compared = 0;
    for (const QSize &size : {QSize(900, 560), QSize(1300, 820)}) {
        for (int i = 0; i < tasks.size(); ++i) {
            const QString &name = tasks[i].second;
            const QString where = QStringLiteral("%1 at %2x%3").arg(name).arg(size.width()).arg(size.height());
            TTaskMainFrame *page = RunPage(ids[i], name, size);
            const std::map<int, QRect> run = RunPlaces(page);
            const QSize form = page->ClassPanel()->Widget()->size();
            TTaskDesignerDialog *d = DesignFromPage(page, ids[i]);
            d->Show();
            ClickNode(d->TreeView(), NodeOf(d, 1));
            ASSERT_NE(d->Surface(), nullptr) << where.toStdString();
            QApplication::processEvents();
            if (d->Centre().DesignRoot()->Widget()->size() != form)
                faults << QStringLiteral("%1: the form is %2x%3 on the surface")
                              .arg(where)
                              .arg(d->Centre().DesignRoot()->Widget()->width())
                              .arg(d->Centre().DesignRoot()->Widget()->height());
            const std::map<int, QRect> surface = SurfacePlaces(d);
            for (const auto &[id, r] : run) {
                const TTaskCollectionObject *row = d->Task()->Objects()->FindByID(id);
                const QString caption = row ? row->Caption() : QString::number(id);
                auto it = surface.find(id);
                if (it == surface.end())
                    faults << QStringLiteral("%1: \"%2\" runs at %3 but is not on the surface").arg(where, caption, RectText(r));
                else if (it->second != r)
                    faults << QStringLiteral("%1: \"%2\" runs at %3, the surface shows it at %4")
                                  .arg(where, caption, RectText(r), RectText(it->second));
                else
                    ++compared;
            }
            for (const auto &[id, r] : surface)
                if (!run.count(id)) {
                    const TTaskCollectionObject *row = d->Task()->Objects()->FindByID(id);
                    faults << QStringLiteral("%1: \"%2\" shows on the surface at %3 but not on the page")
                                  .arg(where, row ? row->Caption() : QString::number(id), RectText(r));
                }
            if (name == QStringLiteral("Заказы"))
                d->grab().save(Shot(QStringLiteral("surface-as-run-%1").arg(size.width())));
            Free(d);
            Free(page);
        }
    }
    EXPECT_GT(compared, 50);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// "Заказы" runs on a page taller than the designer's surface. Opened from the page, the palette's "Кнопка" clicked
// onto the empty part of the lines grid at the form's foot, named, saved: the task runs again with the button
// over no row of either grid, at the foot of the page where the surface showed it.
TEST_P(SurfaceAsRun, AButtonClickedUnderTheLinesCoversNoGridRowWhenTheTaskRuns)
{
    const int linesGrid = 6;
    TTaskMainFrame *page = RunPage(TaskID, QStringLiteral("Заказы"), QSize(1100, 820));
    ASSERT_TRUE(WaitFor([&] {
        auto *g = qobject_cast<TDBGridEh *>(page->LiveObject(linesGrid));
        return g && g->DataSet() && g->DataSet()->Active() && g->DataSet()->RecordCount() > 0;
    }));
    // where the order's lines end in the running lines grid, from the grid's top
    int linesEnd = 0;
    {
        auto *g = qobject_cast<TDBGridEh *>(page->LiveObject(linesGrid));
        const QRect last = g->visualRect(g->model()->index(g->model()->rowCount() - 1, 0));
        linesEnd = g->viewport()->mapTo(g, last.bottomLeft()).y();
    }
    TTaskDesignerDialog *d = DesignFromPage(page, TaskID);
    TCommentAnswer comment;
    comment.Text = QStringLiteral("Кнопка под строками");
    TDesignerAnswerer save(comment, true, {});
    QRect onSurface, onSurfaceLines;
    save.Work = [&](TTaskDesignerDialog *d) {
        ClickNode(d->TreeView(), NodeOf(d, 1));
        ASSERT_NE(d->Surface(), nullptr);
        QWidget *overlay = d->Surface()->Designer->Overlay();
        QWidget *form = d->Centre().DesignRoot()->Widget();
        QWidget *lines = nullptr;
        for (const auto &[object, row] : d->Centre().Objects())
            if (row->ID() == linesGrid)
                lines = qobject_cast<QWidget *>(object);
        ASSERT_NE(lines, nullptr);
        // the form's foot brought into sight: End on the surface's scroll bar
        TDesignSurface *surface = d->Surface()->Surface;
        if (surface->VertScrollBar()->isVisible())
            QTest::keyClick(surface->VertScrollBar(), Qt::Key_End);
        ASSERT_TRUE(surface->viewport()->rect().contains(
            surface->viewport()->mapFrom(d, lines->mapTo(d, QPoint(40, linesEnd + 12)))));
        // the lines grid's empty part, right under where an order's lines end
        const QPoint at = overlay->mapFrom(d, lines->mapTo(d, QPoint(40, linesEnd + 12)));
        ChoosePaletteClass(d->PaletteTab(), obtButton);
        {
            TNameAnswers names({QStringLiteral("Кнопка")});
            QTest::mouseClick(overlay, Qt::LeftButton, Qt::NoModifier, at);
            ASSERT_TRUE(WaitFor([&] { return Named(d, QStringLiteral("Кнопка")) != nullptr; }));
        }
        QApplication::processEvents();
        const int id = Named(d, QStringLiteral("Кнопка"))->ID();
        for (const auto &[object, row] : d->Centre().Objects())
            if (row->ID() == id)
                if (auto *w = qobject_cast<QWidget *>(object)) {
                    onSurface = PlaceIn(w, form);
                    onSurfaceLines = PlaceIn(w, lines);
                }
        d->grab().save(Shot(QStringLiteral("surface-button-under-lines")));
    };
    ASSERT_EQ(d->ShowModal(), mrOk);
    ASSERT_FALSE(onSurface.isEmpty());
    Free(d);

    // saved: the page runs the task anew, as after the designer's save
    page->ReopenTask();
    QApplication::processEvents();
    QWidget *form = page->ClassPanel()->Widget();
    QWidget *button = nullptr;
    for (const auto &[id, entry] : page->Objects())
        if (entry.Row && entry.Row->Caption() == QStringLiteral("Кнопка"))
            button = qobject_cast<QWidget *>(entry.Object.data());
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(WaitFor([&] {
        auto *g = qobject_cast<TDBGridEh *>(page->LiveObject(linesGrid));
        return button->isVisible() && g && g->DataSet() && g->DataSet()->Active() && g->DataSet()->RecordCount() > 0;
    }));
    page->grab().save(Shot(QStringLiteral("run-button-under-lines")));
    const QRect placed = PlaceIn(button, form);
    // over the lines grid where the surface showed it
    EXPECT_EQ(PlaceIn(button, qobject_cast<QWidget *>(page->LiveObject(linesGrid))), onSurfaceLines);
    EXPECT_EQ(placed, onSurface) << "runs at " << RectText(placed).toStdString() << ", the surface showed "
                                 << RectText(onSurface).toStdString();
    // no row of either grid lies under it
    int rows = 0;
    for (TDBGridEh *grid : form->findChildren<TDBGridEh *>()) {
        if (!grid->isVisible() || !grid->model())
            continue;
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            const QRect cell = grid->visualRect(grid->model()->index(r, 0));
            if (!cell.isValid() || !grid->viewport()->rect().intersects(cell))
                continue;
            ++rows;
            const QRect line = PlaceIn(grid->viewport(), form).intersected(
                QRect(grid->viewport()->mapTo(form, QPoint(0, cell.top())), QSize(grid->viewport()->width(), cell.height())));
            EXPECT_FALSE(line.intersects(placed)) << "the button at " << RectText(placed).toStdString()
                                                  << " covers row " << r + 1 << " of " << grid->Name().toStdString()
                                                  << " at " << RectText(line).toStdString();
        }
    }
    EXPECT_GT(rows, 3);
}

KV_DB_TEST_ENGINES(SurfaceAsRun);

} // namespace kvtest
