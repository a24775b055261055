// The design surface by the user's hands, both engines: a button clicked from the palette onto a form that a
// grid fills stands beside the grid on the surface and when the saved task runs.
#include "Gestures.h"
#include "TaskDesignerEnv.h"
#include "../common/Screenshots.h"
#include "tests/taskmodel/TestTaskHost.h"

#include "components/BaseControls.h"
#include "controls/MessageDialog.h"
#include "controls/TaskGrid.h"
#include "designer/DesignFrame.h"
#include "designer/FormDesigner.h"
#include "runner/TaskMainFrame.h"
#include "taskmodel/Domain.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

#include <QScreen>
#include <QScrollBar>
#include <QWindow>

namespace kvtest {

using namespace kv;

namespace {

class SurfaceByHand : public TaskDesignerTest {};

} // namespace

// "Города": a grid fills the root. A button clicked onto the form over the grid stands beside it, on the
// surface and in the running task: a person sees the whole grid and the whole button.
TEST_P(SurfaceByHand, AButtonClickedOntoAFormAGridFillsStandsBesideTheGrid)
{
    RegisterRunnerClasses();
    Exec(*Admin, QStringLiteral("insert into kv.dics (dic, name) values (1, 'Казань'), (1, 'Самара'), (1, 'Томск')"));
    const QString cities = InsertTreeNode(QStringLiteral("Города"), 3, DomainID, Admin.get(), 0, 20001, true);
    InsertTaskScript(cities, DemoTaskText(QStringLiteral("Города")), Admin.get());
    Admin->Commit();
    const int gridId = 4;

    TTaskDesignerDialog *d = Designer(cities);
    TCommentAnswer comment;
    comment.Text = QStringLiteral("Кнопка на форме");
    TDesignerAnswerer save(comment, true, {});
    int buttonId = 0;
    save.Work = [&](TTaskDesignerDialog *d) {
        ClickNode(d->TreeView(), NodeOf(d, 1));
        ASSERT_NE(d->Surface(), nullptr);
        QWidget *overlay = d->Surface()->Designer->Overlay();
        ChoosePaletteClass(d->PaletteTab(), obtButton);
        {
            TNameAnswers names({QStringLiteral("Обновить")});
            ClickAt(overlay, QPoint(80, 80));
            ASSERT_TRUE(WaitFor([&] { return Named(d, QStringLiteral("Обновить")) != nullptr; }));
        }
        buttonId = Named(d, QStringLiteral("Обновить"))->ID();
        QApplication::processEvents();
        QWidget *grid = OnSurface(d, gridId), *button = OnSurface(d, buttonId);
        ASSERT_TRUE(grid && button);
        d->grab().save(Shot(QStringLiteral("surface-button-beside-grid")));
        EXPECT_FALSE(RectIn(grid, d).intersects(RectIn(button, d)))
            << "on the surface: grid " << RectIn(grid, d).x() << "," << RectIn(grid, d).y() << " "
            << grid->width() << "x" << grid->height() << ", button " << RectIn(button, d).x() << ","
            << RectIn(button, d).y();
    };
    ASSERT_EQ(d->ShowModal(), mrOk);
    ASSERT_GT(buttonId, 0);

    // the saved task runs
    TTreeTask node;
    node.Source = 2;
    node.ID = cities;
    node.FType = 3;
    node.Name = QStringLiteral("Города");
    node.Script = LoadTaskScript(cities, Admin.get());
    TMessageBoxAnswerer boxes;
    QStringList messages;
    TShownWatcher<TMessageDialog> errors([&](TMessageDialog *m) {
        messages << m->MessageLabel->Caption();
        m->SetModalResult(mrOk);
    });
    TTestTaskHost host(Admin.get(), 0);
    TDomain *domain = Create<TDomain>(nullptr);
    auto *runner = Create<TTaskMainFrame>(nullptr, &host);
    runner->resize(1000, 640);
    runner->OpenTask(node, domain, false);
    runner->show();
    QApplication::processEvents();
    auto *grid = qobject_cast<QWidget *>(runner->LiveObject(gridId));
    auto *button = qobject_cast<QWidget *>(runner->LiveObject(buttonId));
    ASSERT_TRUE(grid && button) << messages.join(QLatin1Char('\n')).toStdString()
                                << (boxes.Boxes.empty() ? std::string() : boxes.Boxes[0].text.toStdString());
    ASSERT_TRUE(WaitFor([&] { return grid->isVisible() && button->isVisible(); }));
    runner->grab().save(Shot(QStringLiteral("run-button-beside-grid")));
    EXPECT_FALSE(RectIn(grid, runner).intersects(RectIn(button, runner)))
        << "running: grid " << RectIn(grid, runner).x() << "," << RectIn(grid, runner).y() << " " << grid->width()
        << "x" << grid->height() << ", button " << RectIn(button, runner).x() << "," << RectIn(button, runner).y();
    EXPECT_GT(grid->width(), 200);
    EXPECT_GT(grid->height(), 200);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    for (const auto &b : boxes.Boxes)
        ADD_FAILURE() << b.text.toStdString();
    Free(runner);
    Free(domain);
}

// "Кнопки и файлы": the total's label in the bottom panel clicked and dragged aside. The window shows what
// it would paint now: where the label's handles stood nothing of them is left, and they stand around the label
// at its new place.
TEST_P(SurfaceByHand, ADraggedControlLeavesNoHandlesBehind)
{
    RegisterRunnerClasses();
    const QString name = QStringLiteral("Кнопки и файлы");
    const QString id = InsertTreeNode(name, 3, DomainID, Admin.get(), 0, 20001, true);
    InsertTaskScript(id, DemoTaskText(name, QStringLiteral("features.dkvn")), Admin.get());
    Admin->Commit();
    const int labelId = 6;
    TTaskDesignerDialog *d = Designer(id);
    // wide enough for the whole form beside the panes: the label's handles all in sight
    d->SetWidth(1400);
    d->Show();
    ClickNode(d->TreeView(), NodeOf(d, 1));
    ASSERT_NE(d->Surface(), nullptr);
    QWidget *overlay = d->Surface()->Designer->Overlay();
    QWidget *label = OnSurface(d, labelId);
    ASSERT_NE(label, nullptr);
    const QPoint start = overlay->mapFrom(d, RectIn(label, d).center());
    ClickAt(overlay, start);
    ASSERT_TRUE(WaitFor([&] { return d->Surface()->Designer->GetSelCount() == 1; }));
    const QRect before = RectIn(label, d);
    // the window as it stands on the screen with the label selected
    auto shown = [d] {
        QApplication::processEvents();
        return d->windowHandle()->screen()->grabWindow(d->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    auto painted = [d] { return d->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    // a handle's square: black where the handles of a single selection stand
    auto handlesAround = [](const QImage &image, const QRect &r) {
        int black = 0;
        for (const QPoint &corner : {r.topLeft(), QPoint(r.right() + 1, r.top()), QPoint(r.left(), r.bottom() + 1),
                                     QPoint(r.right() + 1, r.bottom() + 1)})
            black += image.pixel(corner) == qRgb(0, 0, 0);
        return black;
    };
    ASSERT_EQ(handlesAround(shown(), before), 4) << "handles around the selected label";

    // to the right where the surface shows room for it, else to the left
    const QRect seen = RectIn(d->Surface()->Surface->viewport(), d);
    const int step = before.width() + 40;
    const bool right = before.right() + step < seen.right();
    DragTo(overlay, start, overlay, start + QPoint(right ? step : -step, 0));
    ASSERT_TRUE(WaitFor([&] { return RectIn(label, d) != before; }));
    const QRect after = RectIn(label, d);
    EXPECT_LE(std::abs(after.top() - before.top()), d->Surface()->Designer->GridSize);
    if (right)
        EXPECT_GE(after.left(), before.right() + 10);
    else
        EXPECT_LE(after.right(), before.left() - 10);
    const QImage screen = shown(), fresh = painted();
    screen.save(Shot(QStringLiteral("surface-after-drag")));
    EXPECT_EQ(handlesAround(screen, after), 4) << "handles around the label where it stands now";
    EXPECT_EQ(handlesAround(screen, before), 0) << "handles left where the label stood";
    // the whole window as it would paint now: nothing stale anywhere
    auto staleIn = [&](const QImage &screen) {
        const QImage fresh = painted();
        QRect stale;
        for (int y = 0; y < std::min(screen.height(), fresh.height()); ++y)
            for (int x = 0; x < std::min(screen.width(), fresh.width()); ++x)
                if (screen.pixel(x, y) != fresh.pixel(x, y))
                    stale |= QRect(x, y, 1, 1);
        return stale;
    };
    QRect stale = staleIn(screen);
    EXPECT_TRUE(stale.isEmpty()) << "pixels not painted again after the drag: " << stale.x() << "," << stale.y() << " "
                                 << stale.width() << "x" << stale.height();

    // moved by the keys and sized by its right handle: each time the same
    QTest::keyClick(overlay, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(overlay, Qt::Key_Down, Qt::ShiftModifier);
    stale = staleIn(shown());
    EXPECT_TRUE(stale.isEmpty()) << "after the keys: " << stale.x() << "," << stale.y() << " " << stale.width() << "x"
                                 << stale.height();
    const QRect keyed = RectIn(label, d);
    const QPoint handle = overlay->mapFrom(d, QPoint(keyed.right() + 1, keyed.center().y()));
    DragTo(overlay, handle, overlay, handle + QPoint(48, 0));
    ASSERT_TRUE(WaitFor([&] { return RectIn(label, d).width() != keyed.width(); }));
    stale = staleIn(shown());
    EXPECT_TRUE(stale.isEmpty()) << "after the sizing: " << stale.x() << "," << stale.y() << " " << stale.width() << "x"
                                 << stale.height();
}

// "Модальная форма": its dialog form is smaller than the surface showing it. A button clicked onto the empty
// surface to the right of the form, and one below it, each stands inside the form, whole, where a person sees it.
TEST_P(SurfaceByHand, AClickBesideASmallerFormPlacesInsideTheForm)
{
    RegisterRunnerClasses();
    const QString name = QStringLiteral("Модальная форма");
    const QString id = InsertTreeNode(name, 3, DomainID, Admin.get(), 0, 20001, true);
    InsertTaskScript(id, DemoTaskText(name), Admin.get());
    Admin->Commit();
    TTaskDesignerDialog *d = Designer(id);
    d->SetBounds(10, 10, 1880, 1040);
    d->Show();
    QApplication::processEvents();
    int formId = 0;
    for (int i = 0; i < d->Task()->Objects()->Count() && !formId; ++i)
        if (d->Task()->Objects()->GetItem(i)->TypeCode() == obtForm)
            formId = d->Task()->Objects()->GetItem(i)->ID();
    ASSERT_NE(formId, 0);
    ClickNode(d->TreeView(), NodeOf(d, formId));
    ASSERT_NE(d->Surface(), nullptr);
    TzFormDesigner *designer = d->Surface()->Designer;
    QWidget *overlay = designer->Overlay();
    QWidget *form = d->Centre().DesignRoot()->Widget();
    const QRect formRect = designer->ComponentRect(form);
    struct TCase {
        QString name;
        QPoint at;
    };
    const TCase cases[] = {
        {QStringLiteral("Справа"), QPoint(formRect.right() + 60, formRect.top() + 40)},
        {QStringLiteral("Снизу"), QPoint(formRect.left() + 40, formRect.bottom() + 60)},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_TRUE(overlay->rect().contains(c.at)) << "the surface shows room beside the form";
        ASSERT_FALSE(formRect.contains(c.at));
        const QString name = c.name;
        ChoosePaletteClass(d->PaletteTab(), obtButton);
        {
            TNameAnswers names({name});
            ClickAt(overlay, c.at);
            ASSERT_TRUE(WaitFor([&] { return Named(d, name) != nullptr; }));
        }
        TTaskCollectionObject *row = Named(d, name);
        EXPECT_EQ(row->FK_ID(), formId) << "on the form";
        QApplication::processEvents();
        QWidget *button = OnSurface(d, row->ID());
        ASSERT_NE(button, nullptr);
        const QRect inForm = RectIn(button, form);
        EXPECT_TRUE(form->rect().contains(inForm))
            << "button at " << inForm.x() << "," << inForm.y() << " " << inForm.width() << "x" << inForm.height()
            << " on a form of " << form->width() << "x" << form->height();
    }
    d->grab().save(Shot(QStringLiteral("surface-buttons-clicked-beside-form")));
}

// Every demo task opened in the designer at its opening size: the main form stands whole on the surface (the
// surface scrolls to a form larger than it), every control on it lies inside the form, where a person sees it
// (a tool bar's filters too, in rows where one is not enough), and a button's caption fits it.
TEST_P(SurfaceByHand, EveryDemoTasksFormStandsWholeOnTheSurface)
{
    RegisterRunnerClasses();
    const QList<QPair<QString, QString>> tasks = DemoTasksWithForms();
    QStringList faults;
    for (const auto &[file, name] : tasks) {
        const QString text = DemoTaskText(name, file);
        ASSERT_FALSE(text.isEmpty()) << name.toStdString();
        const QString id = InsertTreeNode(name, 3, DomainID, Admin.get(), 0, 20001, true);
        InsertTaskScript(id, text, Admin.get());
        Admin->Commit();
        TTaskDesignerDialog *d = Designer(id);
        d->Show();
        QList<int> forms;
        for (int i = 0; i < d->Task()->Objects()->Count(); ++i)
            if (const int type = d->Task()->Objects()->GetItem(i)->TypeCode(); type == obtRoot || type == obtForm)
                forms << d->Task()->Objects()->GetItem(i)->ID();
        for (const int form : forms) {
            ClickNode(d->TreeView(), NodeOf(d, form));
            ASSERT_NE(d->Surface(), nullptr) << name.toStdString();
            QApplication::processEvents();
            QWidget *root = d->Centre().DesignRoot()->Widget();
            const QString where =
                form == 1 ? name : name + QStringLiteral(" / ") + d->Task()->Objects()->FindByID(form)->Caption();
            // the main form stands in the surface's scrolled area, its scroll bars shown where it is larger
            TDesignSurface *surface = d->Surface()->Surface;
            const QRect seen = RectIn(surface->viewport(), d);
            QWidget *client = surface->ClientWidget();
            const bool reached = client->rect().contains(RectIn(root, client)) &&
                                 (root->width() <= seen.width() || surface->HorzScrollBar()->isVisible()) &&
                                 (root->height() <= seen.height() || surface->VertScrollBar()->isVisible());
            if (form == 1 && !reached)
                faults << QStringLiteral("%1: the form %2x%3 is not reached whole on a surface %4x%5")
                              .arg(where)
                              .arg(root->width())
                              .arg(root->height())
                              .arg(seen.width())
                              .arg(seen.height());
            for (const auto &[object, row] : d->Centre().Objects()) {
                auto *w = qobject_cast<QWidget *>(object);
                if (!w || w == root || !w->isVisibleTo(root) || !root->isAncestorOf(w))
                    continue;
                const QRect r = RectIn(w, root);
                auto *b = qobject_cast<QAbstractButton *>(w);
                if (b && !b->text().isEmpty() && QFontMetrics(b->font()).horizontalAdvance(b->text()) + 8 > b->width())
                    faults << QStringLiteral("%1: \"%2\" cuts its caption").arg(where, row->Caption());
                if (!root->rect().contains(r))
                    faults << QStringLiteral("%1: \"%2\" at %3,%4 %5x%6 runs past the form %7x%8")
                                  .arg(where, row->Caption())
                                  .arg(r.x())
                                  .arg(r.y())
                                  .arg(r.width())
                                  .arg(r.height())
                                  .arg(root->width())
                                  .arg(root->height());
            }
            // the pictures of the objects without a face lie over nothing the form shows
            for (auto *icon : root->findChildren<TComponentIcon *>()) {
                if (!icon->isVisible())
                    continue;
                for (const auto &[object, row] : d->Centre().Objects())
                    if (auto *w = qobject_cast<QWidget *>(object); w && w != root && w->isVisible() &&
                                                                    root->isAncestorOf(w) && !w->isAncestorOf(icon) &&
                                                                    RectIn(icon, root).intersects(RectIn(w, root)))
                        faults << QStringLiteral("%1: a picture lies over \"%2\"").arg(where, row->Caption());
            }
        }
        if (name == QStringLiteral("Кнопки и файлы"))
            d->grab().save(Shot(QStringLiteral("surface-buttons-and-files")));
        d->Hide();
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

KV_DB_TEST_ENGINES(SurfaceByHand);

} // namespace kvtest
