// Placing objects in the task designer by the user's hands, both engines: SQL typed into a data set's memo
// outlives a placement that rebuilds the centre; every placed object, whatever its class, is a change that the
// save writes and a cancel asks about; a cancelled name leaves no class chosen; a palette button dragged onto
// the form places its class there, or the status line says where it stands; a rename shows in the title.
#include "Gestures.h"
#include "TaskDesignerEnv.h"

#include "components/Label3D.h"
#include "components/SqlMemo.h"
#include "designer/ChangeCommentDialog.h"
#include "designer/DataSetFrame.h"
#include "designer/DesignFrame.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

#include <QLineEdit>
#include <QScreen>
#include <algorithm>

namespace kvtest {

using namespace kv;

namespace {

class PlacingByHand : public TaskDesignerTest {
protected:
    // The data set's frame in the centre, its memo with a line typed at its end.
    void TypeIntoSql(TTaskDesignerDialog *d, int dataSet, const QString &line)
    {
        ClickNode(d->TreeView(), NodeOf(d, dataSet));
        ASSERT_NE(d->Group(), nullptr);
        auto *frame = dynamic_cast<TDesignDataSetFrame *>(d->Group()->Frame);
        ASSERT_NE(frame, nullptr);
        QWidget *memo = frame->SQLMemo->Memo();
        memo->setFocus();
        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
        TypeText(memo, QStringLiteral("\n") + line);
        ASSERT_TRUE(frame->SQLMemo->Text().endsWith(line));
    }
    // The point of the widget nearest to the one given that the screen shows (where the user's pointer can go).
    static QPoint OnScreen(QWidget *w, const QPoint &p)
    {
        const QRect screen = w->screen()->geometry().adjusted(4, 4, -4, -4);
        const QPoint g = w->mapToGlobal(p);
        return w->mapFromGlobal(QPoint(std::clamp(g.x(), screen.left(), screen.right()),
                                       std::clamp(g.y(), screen.top(), screen.bottom())));
    }
    // The palette button of the type dragged onto a point of a widget of the window.
    void DragPaletteButton(TTaskDesignerDialog *d, int type, QWidget *onto, const QPoint &at)
    {
        TToolButton *button = ShowPaletteButton(d->PaletteTab(), type);
        ASSERT_NE(button, nullptr) << type;
        DragTo(button->Widget(), button->Widget()->rect().center(), onto, at);
    }
};

} // namespace

// A data set's typed SQL is written back before a placement rebuilds the centre: a detail data set placed by a
// click on its master's own node, and a timer dragged from the palette onto a node of the tree.
TEST_P(PlacingByHand, TypedSqlOutlivesAPlacement)
{
    TMessageBoxAnswerer boxes; // the frame's SQL test on the test's host asks whether to go on: the user goes on
    boxes.Answer = [](const QString &) { return IDYES; };
    struct TCase {
        const char *name;
        int type;
        bool drag;
    };
    for (const TCase &c : {TCase{"a detail clicked onto its master", obtDataSet, false},
                           TCase{"a timer dragged onto the tree", obtTimer, true}}) {
        SCOPED_TRACE(c.name);
        TTaskDesignerDialog *d = Shown(TaskID);
        const QString typed = QStringLiteral("-- набрано перед: %1").arg(QString::fromUtf8(c.name));
        TypeIntoSql(d, 3, typed);
        const QString placed = QStringLiteral("Новый объект %1").arg(c.type);
        {
            TNameAnswers names({placed});
            if (c.drag) {
                DragPaletteButton(d, c.type, d->TreeView()->viewport(), NodePoint(d->TreeView(), NodeOf(d, 3)));
            } else {
                ChoosePaletteClass(d->PaletteTab(), c.type);
                ClickNode(d->TreeView(), NodeOf(d, 3));
            }
            ASSERT_TRUE(WaitFor([&] { return Named(d, placed) != nullptr; }));
        }
        EXPECT_TRUE(RowOf(d, 3)->XML().contains(typed)) << RowOf(d, 3)->XML().toStdString();
        EXPECT_TRUE(d->Task()->Objects()->Changes().count(3)) << "the data set's SQL among the changes";
        EXPECT_TRUE(d->ModifiedLabel()->Hint().contains(QStringLiteral("Заказы"))) << d->ModifiedLabel()->Hint().toStdString();

        // selected again, its frame shows what was typed
        ClickNode(d->TreeView(), NodeOf(d, 3));
        auto *frame = d->Group() ? dynamic_cast<TDesignDataSetFrame *>(d->Group()->Frame) : nullptr;
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->SQLMemo->Text().endsWith(typed)) << frame->SQLMemo->Text().toStdString();
        d->Hide();
    }
}

// Text typed into a data set's query and not yet written back is a change too: "Отмена" asks before it closes,
// the user who stays finds the text where he typed it, and leaving then stores nothing of it.
TEST_P(PlacingByHand, TypedSqlMakesTheCancelAskFirst)
{
    TTaskDesignerDialog *d = Designer(TaskID);
    d->SetBounds(20, 20, 1400, 900);
    const QString typed = QStringLiteral("-- набрано и не записано");
    const int boxesBefore = int(Host.Boxes.size());
    int asked = 0;
    QString kept;
    TShownWatcher<TTaskDesignerDialog> user([&](TTaskDesignerDialog *w) {
        TypeIntoSql(w, 3, typed);
        Host.Answers << mrCancel; // the user stays
        ClickButton(w->CancelButton->Widget());
        asked = int(Host.Boxes.size()) - boxesBefore;
        if (auto *frame = w->Group() ? dynamic_cast<TDesignDataSetFrame *>(w->Group()->Frame) : nullptr)
            kept = frame->SQLMemo->Text();
        Host.Answers << mrOk; // now he leaves it
        ClickButton(w->CancelButton->Widget());
    });
    EXPECT_EQ(d->ShowModal(), mrCancel);
    ASSERT_EQ(asked, 1) << "the cancel asks";
    EXPECT_EQ(Host.Boxes[boxesBefore].Text, QStringLiteral("Закрыть окно без сохранения изменений ?"));
    EXPECT_TRUE(kept.endsWith(typed)) << kept.toStdString();
    EXPECT_FALSE(CurrentText().contains(typed));
}

// A report, an Excel export and a session placed by a click on the data: each is a change; "Сохранить" asks for
// the comment and stores the object, which the task read again holds; "Отмена" asks before it closes.
TEST_P(PlacingByHand, EveryPlacedObjectIsAChangeTheSaveWritesAndTheCancelAsksAbout)
{
    for (const int type : {int(obtReport), int(obtExcel), int(obtSession)}) {
        SCOPED_TRACE(ObjectTypeName(type).toStdString());
        const QString name = QStringLiteral("Поставлено %1").arg(type);
        for (const bool save : {false, true}) {
            TTaskDesignerDialog *d = Designer(TaskID);
            d->SetBounds(20, 20, 1400, 900);
            int comments = 0;
            TShownWatcher<TCommentDialog> comment([&](TCommentDialog *c) {
                ++comments;
                ClickButton(c->OKButton->Widget());
            });
            const int boxesBefore = int(Host.Boxes.size());
            Host.Answers << mrOk; // the cancel's question, if asked, is confirmed
            TShownWatcher<TTaskDesignerDialog> user([&](TTaskDesignerDialog *w) {
                ChoosePaletteClass(w->PaletteTab(), type);
                {
                    TNameAnswers names({name});
                    ClickNode(w->TreeView(), NodeOf(w, 2));
                    EXPECT_TRUE(WaitFor([&] { return Named(w, name) != nullptr; }));
                }
                EXPECT_TRUE(w->Modified);
                EXPECT_EQ(w->ModifiedLabel()->Caption(), QStringLiteral("Внесены изменения (1)"));
                EXPECT_TRUE(w->ModifiedLabel()->Hint().contains(name)) << w->ModifiedLabel()->Hint().toStdString();
                ClickButton(AnswerButton(w, save)->Widget());
            });
            const bool saved = d->ShowModal() == mrOk;
            if (save) {
                EXPECT_TRUE(saved);
                EXPECT_EQ(comments, 1);
                EXPECT_TRUE(CurrentText().contains(QStringLiteral("CAPTION[%1]CAPTION").arg(name)));
                TTaskDesignerDialog *again = Designer(TaskID);
                TTaskCollectionObject *read = Named(again, name);
                ASSERT_NE(read, nullptr);
                EXPECT_EQ(read->TypeCode(), type);
                EXPECT_EQ(read->FK_ID(), 2);
            } else {
                EXPECT_FALSE(saved);
                ASSERT_EQ(int(Host.Boxes.size()), boxesBefore + 1) << "the cancel asks";
                EXPECT_EQ(Host.Boxes.last().Text, QStringLiteral("Закрыть окно без сохранения изменений ?"));
                EXPECT_FALSE(CurrentText().contains(name));
            }
            Host.Answers.clear();
        }
    }
}

// "Отмена" in the name dialog places nothing and leaves no class chosen: the next click on a node selects it.
TEST_P(PlacingByHand, ACancelledNameLeavesNoClassChosen)
{
    TTaskDesignerDialog *d = Shown(TaskID);
    const int count = d->Task()->Objects()->Count();
    ChoosePaletteClass(d->PaletteTab(), obtReport);
    {
        TNameAnswers names({QString()});
        ClickNode(d->TreeView(), NodeOf(d, 2));
        ASSERT_TRUE(WaitFor([&] { return names.Names.isEmpty(); }));
        EXPECT_EQ(names.Captions, QStringList{QStringLiteral("Наименование объекта")});
    }
    EXPECT_EQ(d->Task()->Objects()->Count(), count);
    EXPECT_EQ(DesignerManager()->DroppingType(), 0);
    EXPECT_FALSE(d->PaletteTab()->ButtonOf(obtReport)->Down());

    TNameAnswers later({QStringLiteral("не спрошено")});
    ClickNode(d->TreeView(), NodeOf(d, 8));
    QApplication::processEvents();
    EXPECT_TRUE(later.Captions.isEmpty()) << "no name asked for a plain click";
    EXPECT_EQ(TTaskDesignerDialog::NodeRow(d->TreeView()->Selected())->ID(), 8);
    EXPECT_EQ(d->Task()->Objects()->Count(), count);
    EXPECT_FALSE(d->Modified);
}

// A palette button dragged onto the form on the surface places its class there as a click does; "Кнопка"
// dragged onto the tool bar, where a bar's buttons are actions, places nothing and the status line says where
// a button stands.
TEST_P(PlacingByHand, APaletteButtonDraggedOntoTheFormPlacesOrSaysWhere)
{
    TTaskDesignerDialog *d = Shown(TaskID);
    ClickNode(d->TreeView(), NodeOf(d, 4));
    TDesignFrame *surface = d->Surface();
    ASSERT_NE(surface, nullptr);
    QWidget *overlay = surface->Designer->Overlay();
    {
        TNameAnswers names({QStringLiteral("Перетащенная кнопка")});
        DragPaletteButton(d, obtButton, overlay, OnScreen(overlay, QPoint(overlay->width() / 2, overlay->height() / 2)));
        ASSERT_TRUE(WaitFor([&] { return Named(d, QStringLiteral("Перетащенная кнопка")) != nullptr; }));
    }
    TTaskCollectionObject *button = Named(d, QStringLiteral("Перетащенная кнопка"));
    EXPECT_EQ(button->TypeCode(), obtButton);
    EXPECT_EQ(button->FK_ID(), 1);
    EXPECT_TRUE(d->Modified);
    EXPECT_EQ(DesignerManager()->DroppingType(), 0);

    // the tool bar's place on the surface, away from its filters
    QObject *bar = nullptr;
    for (const auto &[object, row] : d->Centre().Objects())
        if (row->ID() == 20)
            bar = object;
    ASSERT_NE(bar, nullptr);
    const QRect barRect = surface->Designer->ComponentRect(bar);
    ASSERT_FALSE(barRect.isEmpty());
    const int count = d->Task()->Objects()->Count();
    TNameAnswers none({QStringLiteral("не спрошено")});
    const QPoint onBar = OnScreen(overlay, QPoint(barRect.right() - 4, barRect.center().y()));
    ASSERT_TRUE(barRect.contains(onBar));
    DragPaletteButton(d, obtButton, overlay, onBar);
    QApplication::processEvents();
    EXPECT_TRUE(none.Captions.isEmpty()) << "nothing to name";
    EXPECT_EQ(d->Task()->Objects()->Count(), count);
    const QString status = d->StatusLine()->SimpleText();
    EXPECT_TRUE(status.contains(QStringLiteral("Здесь не ставится"))) << status.toStdString();
    EXPECT_TRUE(status.contains(ObjectTypeInfo(obtButton)->PaletteCaption)) << status.toStdString();
    d->Widget()->grab().save(Shot(QStringLiteral("designer-button-dragged-onto-tool-bar")));
    // the class stays chosen, as after a refused click; pressed again, none is
    EXPECT_EQ(DesignerManager()->DroppingType(), obtButton);
    ChoosePaletteClass(d->PaletteTab(), obtButton);
    EXPECT_EQ(DesignerManager()->DroppingType(), 0);
}

// A grid placed through the object tree (no point given) stands where the form is free: below the form's tool bar,
// not over its filters; a second one a step aside from the first, not hiding it.
TEST_P(PlacingByHand, AGridPlacedThroughTheTreeStandsClearOfTheBars)
{
    TTaskDesignerDialog *d = Shown(TaskID);
    ClickNode(d->TreeView(), NodeOf(d, 4));
    ASSERT_NE(d->Surface(), nullptr);
    QStringList names{QStringLiteral("Первая таблица"), QStringLiteral("Вторая таблица")};
    for (const QString &name : names) {
        ChoosePaletteClass(d->PaletteTab(), obtDBGrid);
        TNameAnswers answer({name});
        ClickNode(d->TreeView(), NodeOf(d, 1));
        ASSERT_TRUE(WaitFor([&] { return Named(d, name) != nullptr; })) << name.toStdString();
        EXPECT_EQ(Named(d, name)->FK_ID(), 1);
    }
    ClickNode(d->TreeView(), NodeOf(d, Named(d, names[1])->ID()));
    TDesignFrame *surface = d->Surface();
    ASSERT_NE(surface, nullptr);
    auto live = [d](int id) -> QObject * {
        for (const auto &[object, row] : d->Centre().Objects())
            if (row->ID() == id)
                return object;
        return nullptr;
    };
    const QRect bar = surface->Designer->ComponentRect(live(20));
    const QRect first = surface->Designer->ComponentRect(live(Named(d, names[0])->ID()));
    const QRect second = surface->Designer->ComponentRect(live(Named(d, names[1])->ID()));
    ASSERT_FALSE(bar.isEmpty());
    ASSERT_FALSE(first.isEmpty());
    EXPECT_FALSE(first.intersects(bar)) << "the first grid lies over the tool bar";
    EXPECT_FALSE(second.intersects(bar)) << "the second grid lies over the tool bar";
    EXPECT_NE(first.topLeft(), second.topLeft()) << "the second grid hides the first";
    d->Widget()->grab().save(Shot(QStringLiteral("designer-grids-placed-through-the-tree")));
}

// An object whose editor has not yet written its text (a report, an Excel export just made) is headed by its
// own class, never by a stand-in name.
TEST_P(PlacingByHand, AnObjectWithoutItsTextYetIsHeadedByItsClass)
{
    TTaskDesignerDialog *d = Designer(TaskID);
    RowOf(d, 8)->SetXML(QString()); // "Печать заказов", a report
    d->SetBounds(20, 20, 1400, 900);
    d->Show();
    QApplication::processEvents();
    QStringList headings;
    for (int id : {6, 8}) {
        ClickNode(d->TreeView(), NodeOf(d, id));
        headings << d->ObjectLabel()->Caption();
    }
    EXPECT_EQ(headings[1], QStringLiteral("Печать заказов  (TTaskReport_8)   [ID: 8]")) << headings[1].toStdString();
    for (const QString &h : headings)
        EXPECT_FALSE(h.contains(QStringLiteral("Object_"))) << h.toStdString();
}

// The title above the centre follows a rename in the tree.
TEST_P(PlacingByHand, TheTitleFollowsARename)
{
    TTaskDesignerDialog *d = Shown(TaskID);
    ClickNode(d->TreeView(), NodeOf(d, 6));
    ASSERT_TRUE(d->ObjectLabel()->Caption().startsWith(QStringLiteral("Строки  ("))) << d->ObjectLabel()->Caption().toStdString();
    QTest::keyClick(d->TreeView(), Qt::Key_F2);
    auto *editor = d->TreeView()->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    TypeOver(editor, QStringLiteral("Строки заказа\n"));
    ASSERT_TRUE(WaitFor([&] { return RowOf(d, 6)->Caption() == QStringLiteral("Строки заказа"); }));
    EXPECT_TRUE(d->ObjectLabel()->Caption().startsWith(QStringLiteral("Строки заказа  ("))) << d->ObjectLabel()->Caption().toStdString();
    EXPECT_TRUE(d->ObjectLabel()->Caption().endsWith(QStringLiteral("[ID: 6]"))) << d->ObjectLabel()->Caption().toStdString();
    EXPECT_TRUE(d->Modified);
}

KV_DB_TEST_ENGINES(PlacingByHand);

} // namespace kvtest
