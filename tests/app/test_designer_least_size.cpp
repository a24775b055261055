// The task designer at its least size (1000 x 700, as it opens on a small screen) tried as a user: each task chosen
// in the designers' window by a click and opened by "Изменить задачу", the object that shows an editor of its own
// clicked in the object tree (and in it the part the user reads: a field of a data set, an item of an analytic, a
// legend added in its list), and every text the user reads in the window whole: the buttons and drop-down boxes of
// a report's preview, the titles of a script's bind list, the names of the editors' inspector rows, the class a
// nested object shows and the names of an analytic's items.
#include "DemoWindowEnv.h"
#include "LayoutChecks.h"
#include "NavigatorGestures.h"

#include "app/DesignerForm.h"
#include "app/Navigator.h"
#include "designer/AnalyticFrame.h"
#include "designer/DataSetFrame.h"
#include "designer/ItemTreeFrame.h"
#include "designer/TaskDesigner.h"
#include "inspector/ClassInspector.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/TaskObjects.h"
#include "tests/common/ModalAnswers.h"
#include "tests/designer/Gestures.h"

#include <QTest>

#include <functional>

using namespace kv;

namespace {

class DesignerLeastSize : public DemoFeaturesTest
{
protected:
    // The demo's designers' window, opened from the main window; designers the test leaves close unsaved.
    TDesignerForm *OpenDesigners()
    {
        TMainForm *main = nullptr;
        OpenDemo(m_db, main);
        if (!main)
            return nullptr;
        m_boxes.Answer = DiscardDesigns;
        TDesignerForm *designers = main->OpenDesigner();
        if (designers)
            designers->Show();
        return designers;
    }

    // The task clicked in the designers' navigator and "Изменить задачу" clicked: `inDesigner` runs in the task's
    // designer, which Escape then closes.
    void EditTask(TDesignerForm *designers, const QString &name, const std::function<void(TTaskDesignerDialog *)> &inDesigner)
    {
        TTaskTreeFrame *nav = designers->DesignerFrame->TreeFrame;
        TTreeNode *task = kvtest::NavNode(nav->TreeView, name);
        ASSERT_NE(task, nullptr);
        kvtest::ClickNode(nav->TreeView, task);
        int shown = 0;
        kvtest::TShownWatcher<TTaskDesignerDialog> designer([&](TTaskDesignerDialog *d) {
            ++shown;
            inDesigner(d);
            QTest::keyClick(d->Widget(), Qt::Key_Escape);
        });
        TToolButton *edit = kvtest::ButtonOf(designers->Widget(), nav->EditAction);
        ASSERT_NE(edit, nullptr) << "the designers' window shows \"Изменить задачу\"";
        QTest::mouseClick(edit, Qt::LeftButton);
        EXPECT_TRUE(kvtest::WaitFor([&] { return shown == 1 && !QApplication::activeModalWidget(); }, 20000));
    }

private:
    QString m_db;
    kvtest::TMessageBoxAnswerer m_boxes;
};

// The first node of the designer's object tree whose object is of the type.
TTreeNode *ObjectNodeOfType(TTaskDesignerDialog *d, int type)
{
    for (TTreeNode *n = d->TreeView()->GetFirstNode(); n; n = n->GetNext())
        if (TTaskCollectionObject *row = TTaskDesignerDialog::NodeRow(n); row && row->TypeCode() == type)
            return n;
    return nullptr;
}

// The row of the visible inspectors of the window named so (as the user reads it), with its inspector.
std::pair<TClassInspector *, int> RowShownAs(QWidget *window, const QString &name)
{
    for (TClassInspector *inspector : window->findChildren<TClassInspector *>())
        for (int i = 0; inspector->isVisible() && i < inspector->Count(); ++i)
            if (inspector->ShownName(i) == name)
                return {inspector, i};
    return {nullptr, -1};
}

// The box of the inspector's row named so clicked: its nested rows shown.
bool ExpandRow(TClassInspector *inspector, const QString &name)
{
    for (int i = 0; i < inspector->Count(); ++i)
        if (inspector->ShownName(i) == name) {
            const int y = inspector->GetHeightOnIndex(i) + inspector->GetRowHeight(i) / 2;
            inspector->Box()->ensureVisible(0, y);
            const int rows = inspector->Count();
            kvtest::ClickAt(inspector->PaintBox(), QPoint(inspector->GetOffset(i) * 12 + 6, y));
            QApplication::processEvents();
            return inspector->Count() > rows;
        }
    return false;
}

// In the analytic's frame the demo's item clicked and its "Аналитика" row opened.
void OpenAnalyticItem(QWidget *window)
{
    auto *frame = window->findChild<TDesignAnalyticFrame *>();
    ASSERT_NE(frame, nullptr);
    TTreeNode *item = kvtest::NodeNamed(frame->Tree(), QStringLiteral("Заказы по городам и клиентам"));
    ASSERT_NE(item, nullptr);
    kvtest::ClickNode(frame->Tree(), item);
    EXPECT_TRUE(ExpandRow(frame->Inspector(), QStringLiteral("Аналитика")));
}

// Every text of the window the user reads stands whole: the layout checks, the rows named, the class each nested
// object of an editor's inspector shows; the window kept in a picture.
void ExpectWhole(QWidget *window, const QStringList &rows, const QString &picture, const TClassInspector *designers)
{
    EXPECT_TRUE(window->grab().save(kvtest::ScreenshotPath(picture)));
    for (const QString &fault : kvtest::LayoutFaults(window))
        ADD_FAILURE() << fault.toStdString();
    for (const QString &name : rows) {
        const auto [inspector, row] = RowShownAs(window, name);
        if (!inspector) {
            ADD_FAILURE() << "no row " << name.toStdString();
            continue;
        }
        EXPECT_FALSE(inspector->NameCut(row)) << name.toStdString() << " is drawn cut";
    }
    // a report's preview: its buttons and its zoom box whole inside the preview
    if (QWidget *preview = window->findChild<QWidget *>(QStringLiteral("Preview"))) {
        const QRect area(preview->mapTo(window, QPoint(0, 0)), preview->size());
        for (const char *part : {"ExportB", "PrintB", "ZoomCB"}) {
            QWidget *w = preview->findChild<QWidget *>(QLatin1String(part));
            for (QToolBar *bar : preview->findChildren<QToolBar *>())
                for (QAction *a : bar->actions())
                    if (a->objectName() == QLatin1String(part))
                        w = bar->widgetForAction(a);
            if (!w) {
                ADD_FAILURE() << "no " << part << " in the preview";
                continue;
            }
            EXPECT_TRUE(w->isVisible()) << part;
            EXPECT_TRUE(area.contains(QRect(w->mapTo(window, QPoint(0, 0)), w->size()))) << part << " stands whole in the preview";
            EXPECT_GE(w->width(), w->sizeHint().width()) << part;
        }
    }
    // a condition's choices ("Равно" …) each as high as it needs, none under the group's frame or in the next one's row
    for (QWidget *w : window->findChildren<QWidget *>(QStringLiteral("ConditionType"))) {
        auto *group = dynamic_cast<TRadioGroup *>(TControl::FromWidget(w));
        for (int i = 0; group && w->isVisible() && i < group->Items()->Count(); ++i) {
            const QRadioButton *b = group->Buttons(i);
            EXPECT_GE(b->height(), b->sizeHint().height()) << b->text().toStdString();
            EXPECT_GE(b->y(), w->contentsRect().top()) << b->text().toStdString() << " below the frame's top";
            EXPECT_LE(b->geometry().bottom(), w->contentsRect().bottom()) << b->text().toStdString();
        }
    }
    // the tree of an editor's items shows their names at once, not scrolled to
    for (TItemTreeFrame *frame : window->findChildren<TItemTreeFrame *>()) {
        QStringList cut;
        kvtest::layout::TreeFaults(frame->Tree(), cut, true);
        for (const QString &fault : cut)
            ADD_FAILURE() << fault.toStdString();
    }
    for (TClassInspector *inspector : window->findChildren<TClassInspector *>()) {
        if (!inspector->isVisible() || inspector == designers)
            continue;
        const QFontMetrics fm(inspector->font());
        for (int i = 0; i < inspector->Count(); ++i) {
            const QString value = inspector->GetValue(i);
            if (!value.startsWith(QStringLiteral("(T")) || i == inspector->ItemIndex())
                continue;
            EXPECT_LE(fm.horizontalAdvance(value), inspector->PaintBox()->width() - inspector->SplitterPos() - 2)
                << value.toStdString() << " of " << inspector->ShownName(i).toStdString();
        }
    }
}

TEST_F(DesignerLeastSize, EveryTextOfTheEditorsIsWholeAtTheLeastSize)
{
    ASSERT_LE(QGuiApplication::primaryScreen()->availableGeometry().width() * 85 / 100, 1000)
        << "run on a small screen, where the designer opens at its least size";
    // the designer, whose legends the walk changed, closes without saving
    TDesignerForm *designers = OpenDesigners();
    ASSERT_NE(designers, nullptr);

    // the task, the object clicked in it, what is done in its editor, the row names read whole there
    enum TInside { inNothing, inField, inAnalyticItems, inExcel, inLegend };
    const struct {
        QString task;
        int type;
        TInside inside;
        QStringList rows;
        QString picture;
    } cases[] = {
        {QStringLiteral("Действия и редакторы"), obtSQLScript, inNothing,
         {QStringLiteral("Наименование Bind-переменной"), QStringLiteral("Объект данных"), QStringLiteral("Тип Bind-переменной")},
         QStringLiteral("least-size-sql-script.png")},
        {QStringLiteral("Заказы"), obtDataSet, inField,
         {QStringLiteral("Расположение по горизонтали"), QStringLiteral("Обязательность заполнения (Not Null)")},
         QStringLiteral("least-size-data-set.png")},
        {QStringLiteral("Заказы"), obtReport, inNothing, {QStringLiteral("Редактирование готового отчета")},
         QStringLiteral("least-size-report.png")},
        {QStringLiteral("Аналитика заказов"), obtAnalytic, inAnalyticItems, {QStringLiteral("Стиль диаграммы по умолчанию")},
         QStringLiteral("least-size-analytic.png")},
        {QStringLiteral("Клиенты"), obtDataSet, inLegend, {QStringLiteral("Цветовое выделение"), QStringLiteral("Настройки условия")},
         QStringLiteral("least-size-legend.png")},
        {QStringLiteral("Выгрузка в Excel"), obtExcel, inExcel, {QStringLiteral("Показать заголовок")},
         QStringLiteral("least-size-excel.png")},
        // a switch opens on its first condition: the condition's choices ("Равно" …) under the trees of both
        {QStringLiteral("Кнопки и файлы"), obtSwitch, inNothing, {}, QStringLiteral("least-size-switch.png")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.task.toStdString() + ", type " + std::to_string(c.type));
        EditTask(designers, c.task, [&](TTaskDesignerDialog *d) {
            QWidget *window = d->Widget();
            EXPECT_EQ(QSize(d->ClientWidth(), d->ClientHeight()), QSize(1000, 700));
            // the gestures in the editor; Escape closes the designer however they end
            [&] {
                TTreeNode *object = ObjectNodeOfType(d, c.type);
                ASSERT_NE(object, nullptr) << "no object of the type in the designer's tree";
                kvtest::ClickNode(d->TreeView(), object);
                QApplication::processEvents();
                QTest::qWait(50);
                if (c.inside == inField) {
                    auto *frame = window->findChild<TDesignDataSetFrame *>();
                    ASSERT_NE(frame, nullptr);
                    kvtest::ClickListItem(frame->FieldListView, QStringLiteral("CUSTOMER"));
                } else if (c.inside == inAnalyticItems) {
                    OpenAnalyticItem(window);
                } else if (c.inside == inExcel) {
                    auto *inspector = window->findChild<TClassInspector *>(QStringLiteral("TInspector"));
                    ASSERT_NE(inspector, nullptr);
                    EXPECT_TRUE(ExpandRow(inspector, QStringLiteral("Свойства")));
                }
                QTest::qWait(50);
                if (c.inside == inLegend) {
                    // a legend added in the data set's list of legends: its rows and the class of its condition
                    kvtest::TModalNamed legends(QStringLiteral("DataSetLegendsDialog"), [&](TCustomForm *form) {
                        QWidget *dialog = form->Widget();
                        TToolButton *add = kvtest::ButtonCaptioned(dialog, QStringLiteral("Добавить легенду"));
                        if (add) {
                            kvtest::ClickButton(add);
                            QTest::qWait(50);
                        } else {
                            ADD_FAILURE() << "no \"Добавить легенду\"";
                        }
                        ExpectWhole(dialog, c.rows, c.picture, nullptr);
                        QTest::keyClick(dialog, Qt::Key_Escape);
                    });
                    EXPECT_TRUE(kvtest::PressInspectorRowButton(d->ClassInspector(), QStringLiteral("Legends")));
                    EXPECT_TRUE(kvtest::WaitFor([&] { return legends.Shown == 1 && QApplication::activeModalWidget() == window; }, 10000));
                    ExpectWhole(window, {}, QStringLiteral("least-size-legends-left.png"), d->ClassInspector());
                } else {
                    ExpectWhole(window, c.rows, c.picture, d->ClassInspector());
                }
            }();
        });
    }
    designers->Close();
}

TEST_F(DesignerLeastSize, AWindowNarrowedBackToItsLeastSizeKeepsTheCentresEditorsWhole)
{
    TDesignerForm *designers = OpenDesigners();
    ASSERT_NE(designers, nullptr);
    EditTask(designers, QStringLiteral("Аналитика заказов"), [&](TTaskDesignerDialog *d) {
        QWidget *window = d->Widget();
        // widened as on a large screen, the tree's pane as wide as it opens there, then narrowed again
        window->resize(1600, 900);
        QApplication::processEvents();
        d->TreePanel()->SetWidth(TTaskDesignerDialog::TreePaneWidest(d->Width()));
        window->resize(1000, 700);
        QApplication::processEvents();
        EXPECT_LE(d->TreePanel()->Width(), TTaskDesignerDialog::TreePaneWidest(d->Width()));
        TTreeNode *object = ObjectNodeOfType(d, obtAnalytic);
        ASSERT_NE(object, nullptr);
        kvtest::ClickNode(d->TreeView(), object);
        QTest::qWait(50);
        OpenAnalyticItem(window);
        QTest::qWait(50);
        ExpectWhole(window, {QStringLiteral("Стиль диаграммы по умолчанию")}, QStringLiteral("least-size-narrowed.png"),
                    d->ClassInspector());
    });
    designers->Close();
}

} // namespace
