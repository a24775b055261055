// A value typed into a row of the task designer's inspector and left there without Enter, by the user's hands on
// the real window, both engines: whatever he clicks next (another object in the tree, the form, another row,
// "Сохранить", "Отмена"), the object takes the value as Enter would give it, the window counts the change and the
// saved text carries it. A number the row refuses is told and the old value stays.
#include "Gestures.h"
#include "TaskDesignerEnv.h"

#include "components/ToolBar.h"
#include "designer/DesignFrame.h"
#include "designer/FormDesigner.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"
#include "tests/foundation/NotifyCapture.h"

#include <QPointer>
#include <QTimer>

namespace kvtest {

using namespace kv;

namespace {

// What the user clicks after typing.
enum class TNext {
    NodeAlongside,  // another object's node of the same centre
    NodeElsewhere,  // a node whose object another centre shows
    FormSurface,    // another control on the form's surface
    AnotherRow,     // another row of the inspector
    AnotherCheckBox, // the check box of another row
    Command,        // a command of the tree's tool bar ("Обновить XML")
    Save,           // "Сохранить"
};

const char *NextName(TNext next)
{
    switch (next) {
    case TNext::NodeAlongside: return "a node alongside";
    case TNext::NodeElsewhere: return "a node of another centre";
    case TNext::FormSurface: return "the form";
    case TNext::AnotherRow: return "another row";
    case TNext::AnotherCheckBox: return "another row's check box";
    case TNext::Command: return "Обновить XML";
    case TNext::Save: return "Сохранить";
    }
    return "";
}

// A row of an object of the demo task, the text typed into it and what its object's text carries then.
struct TTypedRow {
    const char *kind;
    int object;       // its ID
    const char *path; // the inspector's row
    QString typed;
    QString written;  // the fragment of the object's text with the typed value
    int alongside;    // an object of the same centre
    int elsewhere;    // an object another centre shows
    int onForm;       // an object clicked on the form (0: the centre is no form)
    const char *otherRow;
    const char *checkRow; // a row with a check box (null: none tried)
};

const QList<TTypedRow> &TypedRows()
{
    static const QList<TTypedRow> rows = {
        {"a text row of a filter on the tool bar", 25, "Caption", QStringLiteral("Способ оплаты"),
         QStringLiteral("<Caption>Способ оплаты</Caption>"), 24, 3, 30, "Width", nullptr},
        {"a number row of the grid", 4, "FrozenCols", QStringLiteral("2"), QStringLiteral("<FrozenCols>2</FrozenCols>"),
         30, 3, 30, "Top", "ReadOnly"},
        {"a drop-down row of the grid", 4, "Color", QStringLiteral("clYellow"),
         QStringLiteral("<Color>%1</Color>").arg(int(clYellow)), 30, 3, 30, "Top", "ReadOnly"},
        {"a text row of a data set", 3, "UpdatingTable", QStringLiteral("demo_order_lines"),
         QStringLiteral("<UpdatingTable>demo_order_lines</UpdatingTable>"), 7, 4, 0, "LockingMode", nullptr},
        // the main form fills the surface: its own size is what its rows show and its text keeps
        {"the main form's width", 1, "Width", QStringLiteral("700"), QStringLiteral("<Width>700</Width>"), 4, 3, 30,
         "Height", nullptr},
        {"the main form's height", 1, "Height", QStringLiteral("480"), QStringLiteral("<Height>480</Height>"), 4, 3, 30,
         "Width", nullptr},
        {"the main form's colour", 1, "Color", QStringLiteral("clYellow"),
         QStringLiteral("<Color>%1</Color>").arg(int(clYellow)), 4, 3, 30, "Width", nullptr},
    };
    return rows;
}

class InspectorTypedValues : public TaskDesignerTest {
protected:
    // A task of its own: the demo's "Заказы" as it is stored.
    QString NewTask(const QString &name)
    {
        const QString id = InsertTreeNode(name, 3, DomainID, Admin.get(), 0, 20001, true);
        InsertTaskScript(id, DemoTaskText(QStringLiteral("Заказы")), Admin.get());
        Admin->Commit();
        return id;
    }
    // The designer on the task, modal as the program opens it, sized as a person's screen holds it; the user's
    // work runs once it shows. What the work leaves open (a refused save, a step that failed) the user closes
    // unsaved, confirming the question. The modal result; LeftOpen counts the windows so closed.
    int Open(const QString &id, const std::function<void(TTaskDesignerDialog *)> &work)
    {
        TTaskDesignerDialog *d = Designer(id);
        d->SetBounds(20, 20, 1400, 900);
        TShownWatcher<TTaskDesignerDialog> user([&](TTaskDesignerDialog *shown) {
            if (shown != d)
                return;
            work(d);
            CloseWhenIdle(d);
        });
        // the change comment is left as proposed
        TShownWatcher<TCommentDialog> comment([](TCommentDialog *c) { ClickButton(c->OKButton->Widget()); });
        return d->ShowModal();
    }
    void CloseWhenIdle(TTaskDesignerDialog *d)
    {
        QPointer<TTaskDesignerDialog> p(d);
        QTimer::singleShot(20, qApp, [this, p] {
            if (!p || !p->IsModal())
                return;
            // still closing (a result pending, the comment asked, the save under way)
            if (p->ModalResult() != 0 || QApplication::activeModalWidget() != p->Widget()) {
                CloseWhenIdle(p);
                return;
            }
            ++LeftOpen;
            if (p->Modified)
                Host.Answers << mrOk; // "Закрыть окно без сохранения изменений ?"
            ClickButton(p->CancelButton->Widget());
        });
    }
    QObject *OnForm(TTaskDesignerDialog *d, int id)
    {
        for (const auto &[object, row] : d->Centre().Objects())
            if (row->ID() == id)
                return object;
        return nullptr;
    }
    // The object's text in the task as the database keeps it now.
    QString StoredXML(const QString &taskId, int id)
    {
        auto *task = Create<TTask>(nullptr);
        task->LoadFromText(LoadTaskScript(taskId, Admin.get()));
        const TTaskCollectionObject *row = task->Objects()->FindByID(id);
        const QString text = row ? row->XML() : QString();
        Free(task);
        return text;
    }
    // The user's click that leaves the row.
    void ClickNext(TTaskDesignerDialog *d, const TTypedRow &row, TNext next)
    {
        switch (next) {
        case TNext::NodeAlongside: ClickNode(d->TreeView(), NodeOf(d, row.alongside)); break;
        case TNext::NodeElsewhere: ClickNode(d->TreeView(), NodeOf(d, row.elsewhere)); break;
        case TNext::FormSurface: {
            TDesignFrame *surface = d->Surface();
            ASSERT_NE(surface, nullptr);
            QObject *control = OnForm(d, row.onForm);
            ASSERT_NE(control, nullptr);
            ClickAt(surface->Designer->Overlay(), surface->Designer->ComponentRect(control).center());
            break;
        }
        case TNext::AnotherRow:
        case TNext::AnotherCheckBox: {
            const char *other = next == TNext::AnotherRow ? row.otherRow : row.checkRow;
            // a row's value begins with its check box, where a boolean row has one
            const QPoint at = InspectorValuePoint(d->ClassInspector(), QString::fromLatin1(other));
            ASSERT_GE(at.x(), 0) << other;
            ClickAt(d->ClassInspector()->PaintBox(), at);
            break;
        }
        case TNext::Command: {
            TToolButton *button = nullptr;
            for (int i = 0; i < d->LeftToolBar()->ButtonCount(); ++i)
                if (d->LeftToolBar()->Buttons(i)->Action() == d->UpdateXMLAction())
                    button = d->LeftToolBar()->Buttons(i);
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(button->isVisible());
            ClickButton(button->Widget());
            break;
        }
        case TNext::Save: ClickButton(d->OKButton->Widget()); break;
        }
    }
    // Whether the designer selected that object now.
    static bool Selected(TTaskDesignerDialog *d, int id)
    {
        const TTaskCollectionObject *row = TTaskDesignerDialog::NodeRow(d->TreeView()->Selected());
        return row && row->ID() == id;
    }

    int LeftOpen = 0;
};

} // namespace

// Each kind of row, left by each click: the object has the value (its row's text, the inspector showing it when
// the object is selected again), the window counts a change, and "Сохранить" writes it.
TEST_P(InspectorTypedValues, AValueTypedAndLeftIsTakenWhereverTheUserClicksNext)
{
    // the test's host gives the task no session: a data set's frame asks whether to go on, and the user goes on
    TMessageBoxAnswerer boxes;
    boxes.Answer = [](const QString &) { return IDYES; };
    NotifyCapture told;
    int n = 0;
    for (const TTypedRow &row : TypedRows())
        for (TNext next : {TNext::NodeAlongside, TNext::NodeElsewhere, TNext::FormSurface, TNext::AnotherRow,
                           TNext::AnotherCheckBox, TNext::Command, TNext::Save}) {
            if ((next == TNext::FormSurface && !row.onForm) || (next == TNext::AnotherCheckBox && !row.checkRow))
                continue;
            SCOPED_TRACE(std::string(row.kind) + ", then " + NextName(next));
            const QString id = NewTask(QStringLiteral("Заказы %1").arg(++n));
            ASSERT_FALSE(StoredXML(id, row.object).contains(row.written));
            const int result = Open(id, [&](TTaskDesignerDialog *d) {
                ClickNode(d->TreeView(), NodeOf(d, row.object));
                ASSERT_TRUE(Selected(d, row.object));
                ASSERT_TRUE(TypeInspectorValue(d->ClassInspector(), QString::fromLatin1(row.path), row.typed));
                ASSERT_FALSE(d->Modified) << "typed, not yet taken";
                ClickNext(d, row, next);
                if (next == TNext::Save)
                    return;
                EXPECT_TRUE(RowOf(d, row.object)->XML().contains(row.written)) << RowOf(d, row.object)->XML().toStdString();
                if (next == TNext::AnotherCheckBox) {
                    EXPECT_TRUE(RowOf(d, row.object)->XML().contains(
                        QStringLiteral("<%1>True</%1>").arg(QString::fromLatin1(row.checkRow))))
                        << "the click ticked the box too";
                }
                EXPECT_TRUE(d->Modified);
                EXPECT_TRUE(d->ModifiedLabel()->Caption().startsWith(QStringLiteral("Внесены изменения")))
                    << d->ModifiedLabel()->Caption().toStdString();
                // the object selected again shows what was typed
                ClickNode(d->TreeView(), NodeOf(d, row.object));
                const int at = d->ClassInspector()->IndexOfPath(QString::fromLatin1(row.path));
                ASSERT_GE(at, 0);
                EXPECT_EQ(d->ClassInspector()->GetValue(at), row.typed);
                ClickButton(d->OKButton->Widget());
            });
            EXPECT_EQ(result, mrOk);
            EXPECT_EQ(LeftOpen, 0);
            EXPECT_TRUE(StoredXML(id, row.object).contains(row.written)) << StoredXML(id, row.object).toStdString();
            EXPECT_TRUE(told.messages.isEmpty()) << told.messages.join(u'|').toStdString();
            LeftOpen = 0;
        }
}

// Letters typed into the number row and left: the row tells why it refuses them, the old value stays on the
// object and in the saved text, and nothing counts as a change; "Сохранить" keeps the window open after the
// message, so the user sees the value that stays.
TEST_P(InspectorTypedValues, ARefusedNumberIsToldAndTheOldValueStays)
{
    TMessageBoxAnswerer boxes;
    boxes.Answer = [](const QString &) { return IDYES; };
    int n = 0;
    for (TNext next : {TNext::NodeAlongside, TNext::NodeElsewhere, TNext::FormSurface, TNext::AnotherRow, TNext::Save}) {
        SCOPED_TRACE(NextName(next));
        NotifyCapture told;
        const TTypedRow &row = TypedRows()[1];
        const QString id = NewTask(QStringLiteral("Заказы %1").arg(++n));
        const QString before = StoredXML(id, row.object);
        QString shown;
        LeftOpen = 0;
        Open(id, [&](TTaskDesignerDialog *d) {
            ClickNode(d->TreeView(), NodeOf(d, row.object));
            const QString xml = RowOf(d, row.object)->XML();
            ASSERT_TRUE(TypeInspectorValue(d->ClassInspector(), QString::fromLatin1(row.path), QStringLiteral("два")));
            ClickNext(d, row, next);
            ASSERT_TRUE(WaitFor([&] { return !told.messages.isEmpty(); }));
            EXPECT_EQ(RowOf(d, row.object)->XML(), xml);
            EXPECT_FALSE(d->Modified) << d->ModifiedLabel()->Caption().toStdString();
            if (next == TNext::Save) {
                // the window stays, the row showing the value kept
                EXPECT_TRUE(d->IsModal());
                EXPECT_TRUE(d->Widget()->isVisible());
                shown = d->ClassInspector()->Memo()->toPlainText();
                return;
            }
            ClickNode(d->TreeView(), NodeOf(d, row.object));
            shown = d->ClassInspector()->GetValue(d->ClassInspector()->IndexOfPath(QString::fromLatin1(row.path)));
        });
        ASSERT_EQ(told.messages.size(), 1) << told.messages.join(u'|').toStdString();
        EXPECT_TRUE(told.messages[0].contains(QStringLiteral("не подходит свойству FrozenCols")))
            << told.messages[0].toStdString();
        EXPECT_EQ(shown, QStringLiteral("0"));
        EXPECT_EQ(LeftOpen, 1) << "nothing changed: the user closes it himself";
        EXPECT_EQ(StoredXML(id, row.object), before);
    }
}

// The main form's size typed with Enter, in a window smaller than that size and in a larger one: the row keeps
// the value (the form fills the surface whatever its own size), the window counts the change, and the saved text
// carries it.
TEST_P(InspectorTypedValues, TheMainFormsSizeTypedWithEnterStaysAndIsSaved)
{
    for (const char *path : {"Width", "Height"}) {
        SCOPED_TRACE(path);
        const QString id = NewTask(QStringLiteral("Заказы %1").arg(QString::fromLatin1(path)));
        const QString typed = QStringLiteral("612");
        const QString written = QStringLiteral("<%1>612</%1>").arg(QString::fromLatin1(path));
        ASSERT_FALSE(StoredXML(id, 1).contains(written));
        const int result = Open(id, [&](TTaskDesignerDialog *d) {
            ClickNode(d->TreeView(), NodeOf(d, 1));
            ASSERT_TRUE(Selected(d, 1));
            ASSERT_TRUE(TypeInspectorValue(d->ClassInspector(), QString::fromLatin1(path), typed, true));
            const int at = d->ClassInspector()->IndexOfPath(QString::fromLatin1(path));
            ASSERT_GE(at, 0);
            EXPECT_EQ(d->ClassInspector()->GetValue(at), typed) << "the row keeps the value";
            EXPECT_TRUE(d->Modified);
            EXPECT_TRUE(RowOf(d, 1)->XML().contains(written)) << RowOf(d, 1)->XML().toStdString();
            // the window made larger and smaller: the form's own size is no window's
            d->SetBounds(10, 10, 1500, 950);
            QApplication::processEvents();
            d->SetBounds(20, 20, 1400, 900);
            QApplication::processEvents();
            EXPECT_EQ(d->ClassInspector()->GetValue(d->ClassInspector()->IndexOfPath(QString::fromLatin1(path))), typed);
            ClickButton(d->OKButton->Widget());
        });
        EXPECT_EQ(result, mrOk);
        EXPECT_EQ(LeftOpen, 0);
        EXPECT_TRUE(StoredXML(id, 1).contains(written)) << StoredXML(id, 1).toStdString();
    }
}

// A value left typed counts as a change when the user closes: "Отмена" asks whether to close without saving,
// and the user who stays finds the value there and saves it.
TEST_P(InspectorTypedValues, AValueLeftTypedMakesTheCloseAskFirst)
{
    const TTypedRow &row = TypedRows()[1];
    const QString id = NewTask(QStringLiteral("Заказы"));
    const int result = Open(id, [&](TTaskDesignerDialog *d) {
        ClickNode(d->TreeView(), NodeOf(d, row.object));
        ASSERT_TRUE(TypeInspectorValue(d->ClassInspector(), QString::fromLatin1(row.path), row.typed));
        Host.Answers << mrCancel;
        ClickButton(d->CancelButton->Widget());
        ASSERT_EQ(Host.Boxes.size(), 1);
        EXPECT_EQ(Host.Boxes[0].Text, QStringLiteral("Закрыть окно без сохранения изменений ?"));
        EXPECT_TRUE(d->IsModal());
        EXPECT_EQ(d->ClassInspector()->GetValue(d->ClassInspector()->IndexOfPath(QString::fromLatin1(row.path))), row.typed);
        ClickButton(d->OKButton->Widget());
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(LeftOpen, 0);
    EXPECT_TRUE(StoredXML(id, row.object).contains(row.written));
}

KV_DB_TEST_ENGINES(InspectorTypedValues);

} // namespace kvtest
