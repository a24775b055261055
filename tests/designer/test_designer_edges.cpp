// The task designer's edges by the user's hands, both engines: every tree command acts on the object with the
// text typed into its editor and its inspector; a name typed for a new object stays as typed; an object file
// named with dots of its own is found by the load dialog; in-place rename opens only where a name may change;
// a button clicked onto a tool bar is refused; a save refused because another designer saved first offers to
// keep the work (a new task beside the other, or an object file).
#include "Gestures.h"
#include "TaskDesignerEnv.h"

#include "../common/ModalAnswers.h"
#include "components/SmallPieces.h"
#include "components/ToolBar.h"
#include "components/SqlMemo.h"
#include "designer/ChangeCommentDialog.h"
#include "designer/DataSetFrame.h"
#include "designer/DesignedTask.h"
#include "designer/DesignFrame.h"
#include "designer/FormDesigner.h"
#include "designer/ObjectFiles.h"
#include "designer/SavedMeanwhileDialog.h"
#include "platform/ui/StdCtrls.h"
#include "runner/TaskHistory.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

namespace kvtest {

using namespace kv;

namespace {

class DesignerEdges : public TaskDesignerTest {
protected:
    void TearDown() override
    {
        DesignerManager()->Reset(); // a class left chosen would place at the next test's first click
        TaskDesignerTest::TearDown();
    }
    // A designer of the task whose print button the user captioned anew (the window hidden again), after which
    // another designer, of another user, saved the task: the user's save is refused.
    TTaskDesignerDialog *OutdatedByAnotherSave(const QString &caption)
    {
        CreateUser(QStringLiteral("second"), {QStringLiteral("KV_MODIFY_ROLE")});
        OtherHost = std::make_unique<TTestHost>(LogOn(QStringLiteral("second")));
        TTaskDesignerDialog *first = Designer(TaskID);
        first->SetBounds(20, 20, 1400, 900);
        first->Show();
        ClickNode(first->TreeView(), NodeOf(first, 21));
        if (!TypeInspectorValue(first->ClassInspector(), QStringLiteral("Caption"), caption, true))
            return nullptr;
        first->Hide();
        TTaskDesignerDialog *second = Designer(TaskID, false, OtherHost.get());
        ClickNode(second->TreeView(), NodeOf(second, 22));
        second->SaveTask(QStringLiteral("его"), false);
        return first;
    }
    std::unique_ptr<TTestHost> OtherHost;
    // The data set's node clicked, its query's frame in the centre.
    TDesignDataSetFrame *ShowDataSet(TTaskDesignerDialog *d, int id)
    {
        ClickNode(d->TreeView(), NodeOf(d, id));
        auto *frame = d->Group() ? dynamic_cast<TDesignDataSetFrame *>(d->Group()->Frame) : nullptr;
        EXPECT_NE(frame, nullptr);
        return frame;
    }
    // A line typed at the end of the data set's query, left there unwritten.
    void TypeIntoSql(TTaskDesignerDialog *d, int id, const QString &line)
    {
        TDesignDataSetFrame *frame = ShowDataSet(d, id);
        ASSERT_NE(frame, nullptr);
        QWidget *memo = frame->SQLMemo->Memo();
        memo->setFocus();
        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
        TypeText(memo, QStringLiteral("\n") + line);
        ASSERT_TRUE(frame->SQLMemo->Text().endsWith(line));
        ASSERT_FALSE(RowOf(d, id)->XML().contains(line)) << "not yet written back";
    }
    // The row made last (the highest ID).
    static TTaskCollectionObject *Newest(TTaskDesignerDialog *d)
    {
        TTaskCollectionObject *found = nullptr;
        for (int i = 0; i < d->Task()->Objects()->Count(); ++i)
            if (!found || d->Task()->Objects()->GetItem(i)->ID() > found->ID())
                found = d->Task()->Objects()->GetItem(i);
        return found;
    }
    // A visible in-place editor of the tree.
    static bool EditorOpen(TTreeView *tree)
    {
        for (QLineEdit *e : tree->findChildren<QLineEdit *>())
            if (e->isVisible())
                return true;
        return false;
    }
};

} // namespace

// "Копировать объект" and "Сохранить объект в файл" clicked while the data set's query holds a typed line, or
// its inspector a typed value: the copy and the file carry what the user sees.
TEST_P(DesignerEdges, EveryTreeCommandTakesTheTypedTextFirst)
{
    TMessageBoxAnswerer boxes; // a query the probe refuses would ask; the user goes on
    boxes.Answer = [](const QString &) { return IDYES; };
    QTemporaryDir dir;
    enum class TCommand { Copy, File };
    enum class TTyped { Query, Inspector };
    int n = 0;
    for (TCommand command : {TCommand::Copy, TCommand::File})
        for (TTyped typed : {TTyped::Query, TTyped::Inspector}) {
            SCOPED_TRACE(QStringLiteral("%1 after %2")
                             .arg(command == TCommand::Copy ? QStringLiteral("Копировать объект") : QStringLiteral("Сохранить объект в файл"),
                                  typed == TTyped::Query ? QStringLiteral("a typed query") : QStringLiteral("a typed inspector value"))
                             .toStdString());
            ++n;
            TTaskDesignerDialog *d = Shown(TaskID);
            QString expected;
            if (typed == TTyped::Query) {
                expected = QStringLiteral("-- набрано перед командой %1").arg(n);
                TypeIntoSql(d, 3, expected);
            } else {
                ASSERT_NE(ShowDataSet(d, 3), nullptr);
                const QString table = QStringLiteral("demo_table_%1").arg(n);
                ASSERT_TRUE(TypeInspectorValue(d->ClassInspector(), QStringLiteral("UpdatingTable"), table));
                expected = QStringLiteral("<UpdatingTable>%1</UpdatingTable>").arg(table);
                ASSERT_FALSE(RowOf(d, 3)->XML().contains(expected)) << "not yet taken";
            }
            QString written;
            if (command == TCommand::Copy) {
                const int before = d->Task()->Objects()->Count();
                ClickButton(ButtonOf(d->LeftToolBar()->Widget(), d->TreeSide()->CopyObjectAction)->Widget());
                ASSERT_GT(d->Task()->Objects()->Count(), before);
                // the copy is selected: the data set's, under the same parent
                TTaskCollectionObject *copy = RowOf(d, d->Designed()->SelectedID());
                ASSERT_NE(copy, nullptr);
                EXPECT_NE(copy->ID(), 3);
                EXPECT_EQ(copy->TypeCode(), obtDataSet);
                EXPECT_EQ(copy->FK_ID(), 2);
                written = copy->XML();
            } else {
                const QString file = dir.filePath(QStringLiteral("объект-%1").arg(n));
                TFileDialogAnswerer answer(file, 1);
                ClickButton(ButtonOf(d->LeftToolBar()->Widget(), d->TreeSide()->SaveObjectToFileAction)->Widget());
                ASSERT_EQ(answer.Seen.Shown, 1);
                TTaskCollectionObjects list;
                ReadObjectFile(file + ObjectFileExt, &list);
                ASSERT_GT(list.Count(), 0);
                written = list.GetItem(0)->XML();
            }
            EXPECT_TRUE(written.contains(expected)) << written.toStdString();
            EXPECT_TRUE(RowOf(d, 3)->XML().contains(expected)) << "the object itself holds it too";
            d->Hide();
        }
}

// Placing through the object tree keeps the name as typed, as placing on the form does.
TEST_P(DesignerEdges, ANameTypedForAnObjectPlacedInTheTreeStaysAsTyped)
{
    TTaskDesignerDialog *d = Shown(TaskID);
    const QString typed = QStringLiteral("таймер малый");
    {
        TNameAnswers names({typed});
        ChoosePaletteClass(d->PaletteTab(), obtTimer);
        ClickNode(d->TreeView(), NodeOf(d, 2));
        ASSERT_TRUE(WaitFor([&] { return !names.Captions.isEmpty() && Newest(d)->TypeCode() == obtTimer; }));
    }
    EXPECT_EQ(Newest(d)->Caption(), typed);
    EXPECT_NE(NodeNamed(d->TreeView(), typed), nullptr);
}

// An object whose name holds dots of its own (the name a copy gets) is written with the object file's extension,
// so the load dialog's entry lists it.
TEST_P(DesignerEdges, AnObjectFileNamedWithDotsGetsItsExtension)
{
    QTemporaryDir dir;
    TTaskDesignerDialog *d = Shown(TaskID);
    ClickNode(d->TreeView(), NodeOf(d, 3));
    for (int entry : {1, 2}) {
        SCOPED_TRACE(entry);
        const QString name = QStringLiteral("Панель (16.12.2026)");
        const QString sub = dir.filePath(QString::number(entry));
        ASSERT_TRUE(QDir().mkpath(sub));
        TFileDialogAnswerer answer(sub + QStringLiteral("/") + name, entry);
        ClickButton(ButtonOf(d->LeftToolBar()->Widget(), d->TreeSide()->SaveObjectToFileAction)->Widget());
        ASSERT_EQ(answer.Seen.Shown, 1);
        const QString mask = entry == 1 ? QStringLiteral("*.okvn") : QStringLiteral("*.okvn.gz");
        const QStringList listed = QDir(sub).entryList({mask}, QDir::Files);
        EXPECT_EQ(listed, QStringList{name + (entry == 1 ? QStringLiteral(".okvn") : QStringLiteral(".okvn.gz"))})
            << QDir(sub).entryList(QDir::Files).join(u'|').toStdString();
    }
}

// F2 on a node opens its name for editing only where a name may change: not on the root nor on "Данные".
TEST_P(DesignerEdges, InPlaceRenameOpensOnlyWhereANameMayChange)
{
    TTaskDesignerDialog *d = Shown(TaskID);
    TTreeView *tree = d->TreeView();
    for (int id : {1, 2}) {
        ClickNode(tree, NodeOf(d, id));
        QTest::keyClick(tree, Qt::Key_F2);
        QApplication::processEvents();
        EXPECT_FALSE(EditorOpen(tree)) << id;
        for (QLineEdit *e : tree->findChildren<QLineEdit *>())
            if (e->isVisible())
                QTest::keyClick(e, Qt::Key_Escape); // what opened is left unchanged
    }
    EXPECT_EQ(RowOf(d, 1)->Caption(), QStringLiteral("Заказы"));
    EXPECT_EQ(RowOf(d, 2)->Caption(), QStringLiteral("Данные"));
    // an ordinary object: its name opens, and what is typed stays
    ClickNode(tree, NodeOf(d, 7));
    QTest::keyClick(tree, Qt::Key_F2);
    QApplication::processEvents();
    ASSERT_TRUE(EditorOpen(tree));
    QLineEdit *edit = nullptr;
    for (QLineEdit *e : tree->findChildren<QLineEdit *>())
        if (e->isVisible())
            edit = e;
    TypeOver(edit, QStringLiteral("по покупателям"));
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(RowOf(d, 7)->Caption(), QStringLiteral("по покупателям"));
}

// A button clicked onto the tool bar, where it may not stand, is refused with the status line's word; nothing is
// placed elsewhere on the form.
TEST_P(DesignerEdges, AButtonClickedOntoAToolBarIsRefused)
{
    TTaskDesignerDialog *d = Shown(TaskID);
    ClickNode(d->TreeView(), NodeOf(d, 4));
    ASSERT_NE(d->Surface(), nullptr);
    auto *bar = OnSurface(d, 20);
    ASSERT_NE(bar, nullptr);
    QWidget *overlay = d->Surface()->Designer->Overlay();
    // a free spot of the bar right of its last object, its first tool button, its filter of payments
    struct TSpot {
        const char *name;
        QWidget *in;
        QPoint at;
    };
    QWidget *button = OnSurface(d, 21) ? OnSurface(d, 21) : nullptr;
    QWidget *filter = OnSurface(d, 25);
    QList<TSpot> spots{{"a free spot", bar, QPoint(bar->width() - 6, bar->height() / 2)}};
    if (filter)
        spots << TSpot{"a filter", filter, filter->rect().center()};
    for (QWidget *b : bar->findChildren<QWidget *>())
        if (b != filter && b->isVisible() && b->inherits("QToolButton")) {
            spots << TSpot{"a tool button", b, b->rect().center()};
            break;
        }
    (void)button;
    for (const TSpot &spot : spots) {
        SCOPED_TRACE(spot.name);
        const int before = d->Task()->Objects()->Count();
        d->ShowStatus(QString());
        TNameAnswers names({QStringLiteral("Кнопка на панели")});
        ChoosePaletteClass(d->PaletteTab(), obtButton);
        ClickAt(overlay, overlay->mapFrom(d, spot.in->mapTo(d, spot.at)));
        QApplication::processEvents();
        EXPECT_EQ(d->Task()->Objects()->Count(), before) << "nothing placed";
        EXPECT_TRUE(names.Captions.isEmpty()) << "no name asked";
        EXPECT_TRUE(d->StatusLine()->SimpleText().startsWith(QStringLiteral("Здесь не ставится")))
            << d->StatusLine()->SimpleText().toStdString();
        DesignerManager()->Reset();
    }
    // the same click onto the bar's node in the object tree: refused alike, not placed on the form
    const int before = d->Task()->Objects()->Count();
    d->ShowStatus(QString());
    TNameAnswers names({QStringLiteral("Кнопка на панели")});
    ChoosePaletteClass(d->PaletteTab(), obtButton);
    ClickNode(d->TreeView(), NodeOf(d, 20));
    QApplication::processEvents();
    EXPECT_EQ(d->Task()->Objects()->Count(), before) << "nothing placed";
    EXPECT_TRUE(names.Captions.isEmpty()) << "no name asked";
    EXPECT_TRUE(d->StatusLine()->SimpleText().startsWith(QStringLiteral("Здесь не ставится")))
        << d->StatusLine()->SimpleText().toStdString();
}

// Another designer saved first: the refusal names him and offers to keep the work. Saved as a new task beside
// the other, the window closes saved; the other's version stays as he saved it.
TEST_P(DesignerEdges, ARefusedSaveOffersANewTaskBesideTheOther)
{
    CreateUser(QStringLiteral("second"), {QStringLiteral("KV_MODIFY_ROLE")});
    TDbSession *other = LogOn(QStringLiteral("second"));
    TTestHost otherHost(other);
    TTaskDesignerDialog *first = Designer(TaskID);
    TTaskDesignerDialog *second = Designer(TaskID, false, &otherHost);
    for (auto [d, caption] : {std::pair{first, QStringLiteral("Мой заголовок")}, std::pair{second, QStringLiteral("Его заголовок")}}) {
        d->SetBounds(20, 20, 1400, 900);
        d->Show();
        ClickNode(d->TreeView(), NodeOf(d, 21));
        ASSERT_TRUE(TypeInspectorValue(d->ClassInspector(), QStringLiteral("Caption"), caption, true));
        d->Hide();
    }
    {
        TCommentAnswer answer;
        TDesignerAnswerer click(answer, true, [this] { Host.Answers << mrOk; });
        ASSERT_EQ(second->ShowModal(), mrOk);
    }
    const QString his = CurrentText();
    ASSERT_TRUE(his.contains(QStringLiteral("Его заголовок")));

    // first the user goes back to the window (and closes it) ...
    QString said;
    int offered = 0;
    {
        TShownWatcher<TSavedMeanwhileDialog> back([&](TSavedMeanwhileDialog *o) {
            ++offered;
            said = o->MessageLabel->Caption();
            ClickButton(o->CancelButton->Widget());
        });
        TCommentAnswer answer;
        TDesignerAnswerer click(answer, true, [this] { Host.Answers << mrOk; });
        EXPECT_EQ(first->ShowModal(), mrCancel);
        EXPECT_EQ(answer.LeftOpen, 1);
    }
    EXPECT_EQ(offered, 1);
    EXPECT_TRUE(said.contains(UserName(QStringLiteral("second")), Qt::CaseInsensitive)) << said.toStdString();
    EXPECT_EQ(CurrentText(), his);

    // ... then saves it as a new task beside the other
    TTaskDesignerDialog *again = Designer(TaskID);
    again->SetBounds(20, 20, 1400, 900);
    again->Show();
    ClickNode(again->TreeView(), NodeOf(again, 21));
    ASSERT_TRUE(TypeInspectorValue(again->ClassInspector(), QStringLiteral("Caption"), QStringLiteral("Моя копия"), true));
    again->Hide();
    // a third save in between
    {
        TTaskDesignerDialog *third = Designer(TaskID, false, &otherHost);
        ClickNode(third->TreeView(), NodeOf(third, 22));
        third->SaveTask(QStringLiteral("ещё раз"), false);
    }
    const QString hisAgain = CurrentText();
    {
        TShownWatcher<TSavedMeanwhileDialog> keep([&](TSavedMeanwhileDialog *o) {
            // the first choice, the new task, stands chosen
            ClickButton(o->OKButton->Widget());
        });
        // typed in lower case: a task's name starts with a capital, as in the navigator
        TNameAnswers names({QStringLiteral("заказы (моя версия)")});
        TCommentAnswer answer;
        TDesignerAnswerer click(answer, true, [this] { Host.Answers << mrOk; });
        EXPECT_EQ(again->ShowModal(), mrOk) << "saved as a new task";
        EXPECT_EQ(answer.LeftOpen, 0);
        EXPECT_EQ(names.Captions, QStringList{QStringLiteral("Сохранить как новую задачу")});
    }
    EXPECT_EQ(CurrentText(), hisAgain) << "his version stays";
    const qint64 made = Count(QStringLiteral("select id from kv.list where name = 'Заказы (моя версия)' and ftype = 3 and fk_id = ") + DomainID);
    ASSERT_GT(made, 0);
    EXPECT_TRUE(LoadTaskScript(QString::number(made), Admin.get()).contains(QStringLiteral("Моя копия")));
    EXPECT_EQ(again->TaskID(), QString::number(made));
    EXPECT_FALSE(Admin->InTransaction());
}

// The other choice writes the selected object to an object file and keeps the window open.
TEST_P(DesignerEdges, ARefusedSaveOffersAnObjectFile)
{
    TTaskDesignerDialog *first = OutdatedByAnotherSave(QStringLiteral("В файл"));
    ASSERT_NE(first, nullptr);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("моя работа"));
    TFileDialogAnswerer answer(file, 1);
    TShownWatcher<TSavedMeanwhileDialog> keep([&](TSavedMeanwhileDialog *o) {
        const QList<QRadioButton *> choices = o->Group->Widget()->findChildren<QRadioButton *>();
        ASSERT_EQ(choices.size(), 2);
        ClickButton(choices[1]); // the selected object to a file
        ClickButton(o->OKButton->Widget());
    });
    TCommentAnswer comment;
    TDesignerAnswerer click(comment, true, [this] { Host.Answers << mrOk; });
    EXPECT_EQ(first->ShowModal(), mrCancel);
    EXPECT_EQ(comment.LeftOpen, 1) << "the window stayed open";
    ASSERT_EQ(answer.Seen.Shown, 1);
    TTaskCollectionObjects list;
    ReadObjectFile(file + ObjectFileExt, &list);
    ASSERT_GT(list.Count(), 0);
    EXPECT_TRUE(list.GetItem(0)->XML().contains(QStringLiteral("В файл"))) << list.GetItem(0)->XML().toStdString();
}

// The lightness of the darkest pixel an image shows inside a part of it, or outside that part.
int Darkest(const QImage &image, const QRect &part, bool inside)
{
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (part.contains(x, y) == inside)
                darkest = std::min(darkest, QColor(image.pixel(x, y)).lightness());
    return darkest;
}

// Once the designer is idle again (no result pending, no window over it), next runs.
void WhenIdle(QPointer<TTaskDesignerDialog> p, std::function<void()> next)
{
    QTimer::singleShot(20, [p, next] {
        if (!p || !p->IsModal())
            return;
        if (p->ModalResult() != 0 || QApplication::activeModalWidget() != p->Widget()) {
            WhenIdle(p, next);
            return;
        }
        next();
    });
}

// The description of the changes is typed on the memo's empty first line, where a grey hint stands until the
// first key; a save refused because another designer saved first keeps it: the next save offers it as typed.
TEST_P(DesignerEdges, ARefusedSaveKeepsTheTypedDescription)
{
    TTaskDesignerDialog *first = OutdatedByAnotherSave(QStringLiteral("Моя подпись"));
    ASSERT_NE(first, nullptr);

    const QString typed = QStringLiteral("Подпись кнопки поправлена");
    QStringList memos;
    bool hintAtFirst = false, hintAfterTyping = true;
    int hintDarkest = 0, textDarkest = 255;
    TShownWatcher<TCommentDialog> comment([&](TCommentDialog *c) {
        memos << c->Memo->Text();
        if (memos.size() > 1) {
            ClickButton(c->CancelButton->Widget());
            return;
        }
        // the grey hint as the user sees it on the memo's first line
        auto *hint = c->Memo->findChild<QLabel *>(QStringLiteral("DescriptionHint"));
        hintAtFirst = hint && hint->isVisible();
        // grey as a placeholder: lighter than the darkest of the memo's own text, never drawn like typed text
        if (hint) {
            // the hint drawn on the memo's own ground, without the caret blinking beside it
            QImage drawn(hint->size(), QImage::Format_RGB32);
            drawn.fill(c->Memo->viewport()->palette().color(c->Memo->viewport()->backgroundRole()));
            hint->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
            hintDarkest = Darkest(drawn, drawn.rect(), true);
            textDarkest = Darkest(c->Memo->viewport()->grab().toImage(), hint->geometry(), false);
        }
        TypeText(c->Memo->Widget(), typed);
        hintAfterTyping = hint && hint->isVisible();
        ClickButton(c->OKButton->Widget());
    });
    int offers = 0;
    TShownWatcher<TSavedMeanwhileDialog> keep([&](TSavedMeanwhileDialog *o) {
        ++offers;
        ClickButton(o->CancelButton->Widget());
    });
    TShownWatcher<TTaskDesignerDialog> user([this](TTaskDesignerDialog *d) {
        QPointer<TTaskDesignerDialog> p(d);
        ClickButton(d->OKButton->Widget());
        // refused and kept open: saved again, then closed unsaved
        WhenIdle(p, [this, p] {
            ClickButton(p->OKButton->Widget());
            WhenIdle(p, [this, p] {
                Host.Answers << mrOk;
                ClickButton(p->CancelButton->Widget());
            });
        });
    });
    EXPECT_EQ(first->ShowModal(), mrCancel);
    EXPECT_EQ(offers, 1);
    ASSERT_EQ(memos.size(), 2);
    EXPECT_TRUE(hintAtFirst) << "the hint stands on the empty first line";
    EXPECT_GT(hintDarkest, textDarkest + 40) << "the hint is grey beside the memo's text";
    EXPECT_FALSE(hintAfterTyping) << "typing replaces the hint";
    EXPECT_TRUE(memos[0].startsWith(QStringLiteral("\n\n[список измененных объектов]\n\n"))) << memos[0].toStdString();
    EXPECT_TRUE(memos[1].startsWith(typed + QStringLiteral("\n\n[список измененных объектов]\n\n"))) << memos[1].toStdString();
}

// Every path by which the user changes rows (the inspector, a gesture on the form, an object file, a move, a
// rename, a version restored from the task's history) leaves the text the save writes for each row the text of
// the row as it now stands, after a save's text was made before (each row keeps its text until it changes).
TEST_P(DesignerEdges, TheSavedTextFollowsEveryPathThatChangesARow)
{
    TMessageBoxAnswerer boxes;
    boxes.Answer = [](const QString &) { return IDYES; };
    TTask opened;
    opened.LoadFromText(CurrentText());
    TTaskDesignerDialog *d = Shown(TaskID);
    // the rows' texts as they stand, each in the text given (the save's text made by the window, or the stored one)
    auto expectRowsIn = [](TTaskDesignerDialog *w, const QString &saved, const char *path) {
        for (int i = 0; i < w->Task()->Objects()->Count(); ++i) {
            const TTaskCollectionObject *row = w->Task()->Objects()->GetItem(i);
            const QString fresh = QStringLiteral("[ROW]\n") + row->GetIDText() + row->GetFKIDText() + row->GetXMLText() +
                                  row->GetTypeText() + row->GetCaptionText();
            EXPECT_TRUE(saved.contains(fresh)) << path << ": row " << row->ID() << " saved stale";
        }
    };
    auto expectCurrent = [&](const char *path) { expectRowsIn(d, d->TaskText(), path); };
    expectCurrent("opened");
    // the inspector
    ClickNode(d->TreeView(), NodeOf(d, 21));
    ASSERT_TRUE(TypeInspectorValue(d->ClassInspector(), QStringLiteral("Caption"), QStringLiteral("Печать списка"), true));
    ASSERT_TRUE(RowOf(d, 21)->XML().contains(QStringLiteral("Печать списка")));
    expectCurrent("the inspector");
    // a gesture: the grid moved on the form by the keyboard
    ClickNode(d->TreeView(), NodeOf(d, 6));
    ASSERT_NE(d->Surface(), nullptr);
    const QString before = RowOf(d, 6)->XML();
    d->TaskText();
    QWidget *overlay = d->Surface()->Designer->Overlay();
    overlay->setFocus();
    QTest::keyClick(overlay, Qt::Key_Up, Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_NE(RowOf(d, 6)->XML(), before) << "the gesture reached the row";
    expectCurrent("a gesture");
    // a move among the siblings and a rename in place
    ClickNode(d->TreeView(), NodeOf(d, 7));
    ClickButton(ButtonOf(d->LeftToolBar()->Widget(), d->TreeSide()->UpMoveAction)->Widget());
    expectCurrent("a move");
    ASSERT_EQ(TTaskDesignerDialog::NodeRow(d->TreeView()->Selected()), RowOf(d, 7)) << "still selected after the move";
    RenameSelectedNode(d->TreeView(), QStringLiteral("Покупатели"));
    ASSERT_EQ(RowOf(d, 7)->Caption(), QStringLiteral("Покупатели"));
    expectCurrent("a rename");
    // an object file written and read back under the data
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("покупатели"));
    {
        TFileDialogAnswerer answer(file, 1);
        ClickButton(ButtonOf(d->LeftToolBar()->Widget(), d->TreeSide()->SaveObjectToFileAction)->Widget());
    }
    const int count = d->Task()->Objects()->Count();
    {
        TShownWatcher<TObjectCommandsDialog> confirm([](TObjectCommandsDialog *c) { c->OKButton->Click(); });
        ASSERT_GT(d->TreeSide()->LoadObjectsFrom(file + ObjectFileExt, 2), 0);
    }
    ASSERT_GT(d->Task()->Objects()->Count(), count);
    expectCurrent("an object file");

    // the history: the work saved, the version it was opened with kept; that version restored from the task's
    // history; the designer opened again shows the restored rows, and what it saves is theirs as they now stand
    d->Hide();
    {
        TCommentAnswer comment;
        comment.Text = QStringLiteral("работа до восстановления");
        comment.Keep = true;
        TDesignerAnswerer click(comment, true, [this] { Host.Answers << mrOk; });
        ASSERT_EQ(d->ShowModal(), mrOk);
    }
    ASSERT_GE(HistoryRows(), 1);
    expectRowsIn(d, CurrentText(), "the work saved");
    {
        THistoryDialog history(d, Admin.get());
        TShownWatcher<THistoryDialog> restore([this](THistoryDialog *h) {
            QListWidget *list = h->ListBox;
            ASSERT_GE(list->count(), 2);
            ClickAt(list->viewport(), list->visualItemRect(list->item(list->count() - 2)).center());
            ASSERT_TRUE(WaitFor([h] { return h->ReplaceAction->Enabled(); }));
            Host.Answers << mrYes;
            ClickButton(ButtonOf(h->ToolBar->Widget(), h->ReplaceAction)->Widget());
            ClickButton(h->OKButton->Widget());
        });
        ASSERT_TRUE(history.Execute(TaskID)) << "nothing restored";
    }
    TTaskDesignerDialog *e = Shown(TaskID);
    ASSERT_EQ(e->Task()->Objects()->Count(), opened.Objects()->Count());
    for (int i = 0; i < opened.Objects()->Count(); ++i) {
        const TTaskCollectionObject *was = opened.Objects()->GetItem(i);
        const TTaskCollectionObject *row = RowOf(e, was->ID());
        ASSERT_NE(row, nullptr) << was->ID();
        EXPECT_EQ(row->GetRowText(), was->GetRowText()) << "the restored row " << was->ID();
    }
    expectRowsIn(e, e->TaskText(), "the history");
    ClickNode(e->TreeView(), NodeOf(e, 21));
    ASSERT_TRUE(TypeInspectorValue(e->ClassInspector(), QStringLiteral("Caption"), QStringLiteral("Печать после истории"), true));
    expectRowsIn(e, e->TaskText(), "an edit after the history");
    e->Hide();
    ASSERT_TRUE(SaveWithComment(e, QStringLiteral("после восстановления")));
    expectRowsIn(e, CurrentText(), "saved after the history");
    EXPECT_TRUE(CurrentText().contains(QStringLiteral("Печать после истории")));
}

KV_DB_TEST_ENGINES(DesignerEdges);

} // namespace kvtest
