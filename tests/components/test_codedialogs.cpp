/*
 * Drives the code dialogs, the tree view and the object combo box the way a user would, and checks
 * what they show and answer. Execute blocks while a dialog is open, so a test first queues a
 * lambda with WhenShown; the lambda runs inside the dialog's own event loop and checks or clicks
 * something, and the click that closes the dialog lets Execute return its answer. A closed dialog
 * can still be read until Free. Where pictures matter, a SharedImages object is declared before
 * the controls, so the registered list outlives them.
 */
#include "components/CodeDialogs.h"
#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "Sandbox.h"
#include "tests/common/Screenshots.h"
#include "platform/core/Collection.h"
#include "platform/ui/Graphics.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>

using namespace kv;

namespace kvtest_dialogs {

// Items shaped like the task's fields and the task root's named values.
class TTestLookup : public QObject {
    Q_OBJECT
    Q_PROPERTY(int LookupType MEMBER LookupType)
    Q_PROPERTY(int LookupNum MEMBER LookupNum)
public:
    int LookupType = 0;
    int LookupNum = 0;
};

// The dialog receives these items as a plain TCollection, so it depends on the property names and
// types published here through the Qt meta-object, not on this class.
class TTestField : public TCollectionItem {
    Q_OBJECT
public:
    enum TCreateFieldType { cftNone, cftString, cftFloat, cftDate, cftInteger, cftBlob };
    // Registers the enumerator names with the meta-object. The fields dialog shows such a name as
    // text, for example cftDate in the second sub-item.
    Q_ENUM(TCreateFieldType)

private:
    // Access sections do not apply to Q_PROPERTY: the properties can be read through the
    // meta-object although they stand under private.
    Q_PROPERTY(TCreateFieldType FieldType MEMBER FieldType)
    Q_PROPERTY(QString FieldName MEMBER FieldName)
    Q_PROPERTY(QString DisplayLabel MEMBER DisplayLabel)
    Q_PROPERTY(bool Disable MEMBER Disable)
    Q_PROPERTY(kvtest_dialogs::TTestLookup *LookupGroup READ LookupGroup)

public:
    explicit TTestField(TCollection *c = nullptr) : TCollectionItem(c) {}
    TCreateFieldType FieldType = cftNone;
    QString FieldName, DisplayLabel;
    bool Disable = false;
    // Held by value, so the pointer from LookupGroup is valid just as long as the field itself and
    // must not be deleted by a caller.
    TTestLookup Lookup;
    TTestLookup *LookupGroup() { return &Lookup; }
};

class TTestRootItem : public TCollectionItem {
    Q_OBJECT
public:
    enum TRootType { rtNone, rtString, rtInteger };
    // The root dialog's list shows the type by its enumerator name, rtString for instance, which
    // needs this registration.
    Q_ENUM(TRootType)

private:
    Q_PROPERTY(QString Value MEMBER Value)
    Q_PROPERTY(TRootType Type MEMBER Type)
    Q_PROPERTY(int ImageIndex MEMBER ImageIndex)

public:
    explicit TTestRootItem(TCollection *c = nullptr) : TCollectionItem(c) {}
    QString Value;
    TRootType Type = rtNone;
    int ImageIndex = -1;
};

} // namespace kvtest_dialogs

using namespace kvtest_dialogs;

namespace {

// The shared 16-pixel list: image i is a square of its own colour.
class SharedImages {
public:
    // Registers the address of list16, not a copy, so this object has to live as long as any
    // control that draws from the list. The second list stays unset.
    explicit SharedImages(int count)
    {
        for (int i = 0; i < count; ++i)
            list16.Add(Square(i));
        RegisterSharedImageLists(&list16, nullptr);
    }
    // The body runs before list16 is destroyed, so the registration is withdrawn while the list
    // still exists and the next test does not meet a dangling pointer.
    ~SharedImages() { RegisterSharedImageLists(nullptr, nullptr); }
    // The hue advances by 37 degrees and wraps at 360: image 3 gets 111, image 12 gets 444 - 360 =
    // 84. As 37 and 360 share no factor, the first 360 images all have different hues, and a
    // single pixel tells which image was drawn.
    static QColor ColorOf(int i) { return QColor::fromHsv((i * 37) % 360, 255, 200); }
    static QPixmap Square(int i)
    {
        QPixmap pm(16, 16);
        pm.fill(ColorOf(i));
        return pm;
    }
    TImageList list16{nullptr};
};

class CodeDialogsTest : public test::SettingsSandbox {};

// Runs fn once the modal loop of the dialog is running.
template <class F> void WhenShown(F fn) { QTimer::singleShot(0, fn); }

// The rectangle is in viewport coordinates, so clicks based on it must be sent to the list's
// viewport, not to the list.
QRect ItemRect(TListView *list, int index) { return list->visualItemRect(list->Items(index)); }

// Clicks where the active view draws the item (the icon styles show their own view over the rows).
void ClickShownItem(TListView *list, int index)
{
    // The centre is in the list's own coordinates. childAt finds the widget that covers this
    // point, and mapFrom converts the point for it, since the mouse event needs the receiver's
    // coordinates. If no child lies there, nothing is clicked.
    const QPoint c = list->ItemRect(list->Items(index)).center();
    if (QWidget *w = list->childAt(c))
        QTest::mouseClick(w, Qt::LeftButton, {}, w->mapFrom(list, c));
}

} // namespace

TEST_F(CodeDialogsTest, TreeViewDialogHoldsAReadOnlyTree)
{
    SharedImages images(30);
    // Made without an owner, so the test frees it itself. The dialog is never executed here: its
    // frame is complete right after creation.
    auto *d = Create<TTreeViewDialog>(nullptr);
    EXPECT_EQ(d->BorderStyle(), bsToolWindow);
    EXPECT_EQ(d->Width(), 350);
    EXPECT_EQ(d->Height(), 450);
    ASSERT_NE(d->TreeFrame, nullptr);
    EXPECT_EQ(d->TreeFrame->Name(), QStringLiteral("TreeFrame"));
    EXPECT_EQ(d->TreeFrame->Align(), alClient);
    EXPECT_TRUE(d->TreeFrame->ReadOnly());
    // Compares addresses: the tree uses the registered list itself.
    EXPECT_EQ(d->TreeFrame->Images(), &images.list16);
    Free(d);
}

TEST_F(CodeDialogsTest, IconDialogAnswersTheClickedIconTheClearItemOrNothing)
{
    SharedImages images(10);
    // One way of closing the dialog and the answer expected from Execute.
    struct Case {
        int click; // -1: Cancel
        int result;
    };
    // Ten images give items 0 to 9 plus the clear item at 10. Cancel answers -2, the clear item -1
    // and an icon its own index, so the three outcomes cannot be confused.
    for (const Case &c : std::vector<Case>{{-1, -2}, {10, -1}, {5, 5}}) {
        auto *d = Create<TListIConDialog>(nullptr);
        EXPECT_EQ(d->Name(), QStringLiteral("ListIConDialog"));
        EXPECT_EQ(d->Caption(), QStringLiteral("Список доступных иконок"));
        ASSERT_EQ(d->ListIcon->ItemCount(), 11);
        EXPECT_EQ(d->ListIcon->Items(5)->Caption(), QStringLiteral("  < 5 >"));
        EXPECT_EQ(d->ListIcon->Items(5)->ImageIndex(), 5);
        EXPECT_EQ(d->ListIcon->Items(10)->Caption(), QStringLiteral("Очистить"));
        EXPECT_EQ(d->ListIcon->Items(10)->ImageIndex(), -1);
        // Queued before Execute, which does not return until the dialog closes. The case is
        // captured by value along with the dialog pointer.
        WhenShown([d, c] {
            if (c.click < 0) {
                d->CancelButton->Click();
                return;
            }
            EXPECT_TRUE(d->ListIcon->IconLayout());
            // One click on an item both chooses it and closes the dialog; no OK button is
            // involved.
            ClickShownItem(d->ListIcon, c.click);
        });
        EXPECT_EQ(d->Execute(), c.result) << c.click;
        Free(d);
    }
}

// The icons stand in a regular grid from the first row on, whatever the length of their numbers: every item
// of the same size, each row's items under the first row's, every row as full as the first but the last, each
// caption whole in its item. A click on an icon of a later row answers that icon.
TEST_F(CodeDialogsTest, IconDialogShowsItsIconsInARegularGrid)
{
    // With 240 images the numbers in the captions have one to three digits, so the captions differ
    // in width and would upset a grid sized item by item.
    SharedImages images(240);
    auto *d = Create<TListIConDialog>(nullptr);
    QStringList faults;
    // A start value that is neither an index nor one of the answers -1 and -2, so it cannot match
    // by accident before the lambda sets it.
    int clicked = -3;
    WhenShown([d, &faults, &clicked] {
        // Lets pending layout and paint events finish before any geometry is read.
        QApplication::processEvents();
        TListView *list = d->ListIcon;
        ASSERT_TRUE(list->IconLayout());
        const QFontMetrics fm(list->font());
        // The map sorts by top edge, so its first entry is the topmost row and the later loop goes
        // down the screen.
        std::map<int, QList<QRect>> rows; // by their top
        QSize size;
        for (int i = 0; i < list->ItemCount(); ++i) {
            const QRect r = list->ItemRect(list->Items(i));
            // Items come in reading order, so the first one without a valid rectangle, or starting
            // below the list, ends the visible part.
            if (!r.isValid() || r.top() > list->height())
                break; // the rows in sight
            rows[r.top()] << r;
            // The first item sets the size that the others are measured against.
            if (size.isEmpty())
                size = r.size();
            if (r.size() != size)
                faults << QStringLiteral("item %1 \"%2\" is %3x%4, the first %5x%6")
                              .arg(i)
                              .arg(list->Items(i)->Caption())
                              .arg(r.width())
                              .arg(r.height())
                              .arg(size.width())
                              .arg(size.height());
            // The least width an item can do with: the 16-pixel icon plus the caption in the
            // list's font, without any margin.
            const int need = 16 + fm.horizontalAdvance(list->Items(i)->Caption());
            if (r.width() < need)
                faults << QStringLiteral("item %1 \"%2\" is %3 wide, its icon and caption need %4")
                              .arg(i)
                              .arg(list->Items(i)->Caption())
                              .arg(r.width())
                              .arg(need);
        }
        // Three rows leave at least one full row to compare with the first, because the last row
        // may be short.
        ASSERT_GE(rows.size(), 3u) << "the rows in sight";
        const QList<QRect> first = rows.begin()->second;
        int k = 0;
        for (const auto &[top, row] : rows) {
            ++k;
            // The last row found is exempt from the count, since the items may end in the middle
            // of it.
            if (k < int(rows.size()) && row.size() != first.size())
                faults << QStringLiteral("row %1 holds %2 items, the first %3").arg(k).arg(row.size()).arg(first.size());
            // Bounded by both rows, so a row of the wrong length is reported above without reading
            // past either list.
            for (int j = 0; j < row.size() && j < first.size(); ++j)
                if (row[j].left() != first[j].left())
                    faults << QStringLiteral("row %1: item %2 at x %3, under the first row's at %4")
                                  .arg(k)
                                  .arg(j)
                                  .arg(row[j].left())
                                  .arg(first[j].left());
        }
        // Taken before the click, which closes the dialog.
        EXPECT_TRUE(d->Widget()->grab().save(kvtest::ScreenshotPath(QStringLiteral("icon-list-dialog.png"))));
        // Indexes count from 0, so with 5 icons in a row this is 5 + 3 = 8, the fourth of the
        // items 5 to 9.
        clicked = int(first.size()) + 3; // the fourth of the second row
        ClickShownItem(list, clicked);
    });
    // EXPECT_EQ takes its arguments by reference, so clicked is compared with the value the lambda
    // gave it while Execute was running.
    EXPECT_EQ(d->Execute(), clicked);
    // The deviations are collected and printed together, so one run shows the whole pattern and
    // not just the first bad item.
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    Free(d);
}

namespace {
// Builds a collection from the first count rows of the table, so count must be 0 to 3; 0 gives the
// empty collection used for the empty dialog.
TCollection *Fields(QObject *owner, int count)
{
    auto *c = TCollection::Make<TTestField>(owner);
    // Field name, label, type and disabled flag. The third row is disabled so that its picture can
    // be told from one chosen by type.
    const std::vector<std::tuple<const char *, const char *, TTestField::TCreateFieldType, bool>> rows = {
        {"NAME", "Имя", TTestField::cftString, false},
        {"BORN", "Дата рождения", TTestField::cftDate, false},
        {"OLD", "Старое", TTestField::cftFloat, true},
    };
    for (int i = 0; i < count; ++i) {
        auto *f = c->AddItem<TTestField>();
        f->FieldName = QString::fromUtf8(std::get<0>(rows[i]));
        f->DisplayLabel = QString::fromUtf8(std::get<1>(rows[i]));
        f->FieldType = std::get<2>(rows[i]);
        f->Disable = std::get<3>(rows[i]);
    }
    return c;
}
} // namespace

TEST_F(CodeDialogsTest, FieldsDialogListsFieldsAndEndsOnDoubleClick)
{
    // The list has to reach beyond 177, the highest image index checked below.
    SharedImages images(200);
    QObject owner;
    TCollection *fields = Fields(&owner, 3);
    auto *d = Create<TListViewFieldsDialog>(nullptr);
    EXPECT_EQ(d->Name(), QStringLiteral("ListViewFieldsDialog"));
    EXPECT_EQ(d->Tag(), 1111);
    EXPECT_EQ(d->Constraints()->MinWidth(), 350);
    EXPECT_EQ(d->Constraints()->MinHeight(), 300);
    EXPECT_EQ(d->ListView->ColumnCount(), 3);
    // Runs with the dialog open: it checks the initial selection, then moves it to the second row
    // and ends the dialog by a double click.
    WhenShown([d] {
        EXPECT_EQ(d->ListView->Selected(), d->ListView->Items(0)); // the first is selected
        const QPoint p = ItemRect(d->ListView, 1).center();
        QTest::mouseClick(d->ListView->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseDClick(d->ListView->viewport(), Qt::LeftButton, {}, p);
    });
    // The double click counts as acceptance, so Execute answers true. The second argument is true
    // here and the list then has check boxes.
    EXPECT_TRUE(d->Execute(fields, true));
    EXPECT_TRUE(d->ListView->Checkboxes());
    ASSERT_EQ(d->ListView->ItemCount(), 3);
    const TListItem *born = d->ListView->Items(1);
    EXPECT_EQ(born->Caption(), QStringLiteral("BORN"));
    EXPECT_EQ(born->SubItems(), QStringList({QStringLiteral("Дата рождения"), QStringLiteral("cftDate")}));
    // The picture follows the field type: 110 for the date and 177 for the string. A disabled
    // field gets 1 instead of its type's picture.
    EXPECT_EQ(born->ImageIndex(), 110);
    EXPECT_EQ(d->ListView->Items(0)->ImageIndex(), 177);
    EXPECT_EQ(d->ListView->Items(2)->ImageIndex(), 1); // disabled
    EXPECT_EQ(d->GetSelectedFieldName(), QStringLiteral("BORN"));
    EXPECT_EQ(d->GetSelectedFieldType(), int(TTestField::cftDate));
    Free(d);

    // With no fields there is nothing to select, yet OK still answers true; the name is then empty
    // and the type 0, which is cftNone.
    auto *empty = Create<TListViewFieldsDialog>(nullptr);
    WhenShown([empty] { empty->OKButton->Click(); });
    EXPECT_TRUE(empty->Execute(Fields(&owner, 0), false));
    EXPECT_EQ(empty->ListView->ItemCount(), 0);
    EXPECT_TRUE(empty->GetSelectedFieldName().isEmpty());
    EXPECT_EQ(empty->GetSelectedFieldType(), 0);
    Free(empty);
}

TEST_F(CodeDialogsTest, ListDialogsRememberColumnWidthsUnderTheirOwnNames)
{
    QObject owner;
    auto *roots = TCollection::Make<TTestRootItem>(&owner);
    auto *r = roots->AddItem<TTestRootItem>();
    r->Value = QStringLiteral("Пользователь");
    r->Type = TTestRootItem::rtString;
    r->ImageIndex = 54;
    {
        TForm host(nullptr); // opened from some window: the key still starts at the dialog
        host.SetName(QStringLiteral("HostForm"));
        auto *d = Create<TListViewFieldsDialog>(&host);
        WhenShown([d] {
            // The width is changed and the dialog then cancelled: it is remembered although
            // Execute answers false.
            d->ListView->SetColumnWidth(0, 222);
            d->CancelButton->Click();
        });
        EXPECT_FALSE(d->Execute(Fields(&owner, 1), false));
        Free(d);
    }
    // A new object without an owner finds the width 222 set in the dialog owned by HostForm, so
    // the owner's name plays no part in the key.
    auto *again = Create<TListViewFieldsDialog>(nullptr);
    WhenShown([again] { again->CancelButton->Click(); });
    again->Execute(Fields(&owner, 1), false);
    EXPECT_EQ(again->ListView->ColumnWidth(0), 222);
    Free(again);

    auto *root = Create<TListViewRootDialog>(nullptr);
    EXPECT_EQ(root->Name(), QStringLiteral("ListViewRootDialog"));
    WhenShown([root] { root->OKButton->Click(); });
    EXPECT_TRUE(root->Execute(roots));
    EXPECT_EQ(root->ListView->ColumnWidth(0), 150); // a name of its own: nothing remembered
    ASSERT_EQ(root->ListView->ItemCount(), 1);
    // The caption column holds the value and the only sub-item is the type's name; the picture is
    // the item's own ImageIndex.
    EXPECT_EQ(root->ListView->Items(0)->SubItems(), QStringList({QStringLiteral("rtString")}));
    EXPECT_EQ(root->ListView->Items(0)->ImageIndex(), 54);
    EXPECT_EQ(root->GetSelectedValue(), QStringLiteral("Пользователь"));
    EXPECT_EQ(root->GetSelectedType(), int(TTestRootItem::rtString));
    Free(root);
}

TEST(BaseTreeView, DragScrollStartsOnTheFourthTickInAZone)
{
    SharedImages images(10);
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 300);
    auto *tree = SetupControl(new TBaseTreeView(&form), QStringLiteral("Tree"), &form, alClient);
    EXPECT_EQ(tree->Images(), &images.list16);
    EXPECT_TRUE(tree->HotTrack());
    EXPECT_FALSE(tree->HideSelection());
    EXPECT_EQ(tree->ScrollTimer()->Interval(), 50);
    EXPECT_FALSE(tree->DragScroll());
    tree->SetDragScroll(true);
    EXPECT_TRUE(tree->ScrollTimer()->Enabled());
    // Turned off again so that the timer adds no ticks of its own to those the test makes by
    // direct calls.
    tree->SetDragScroll(false);
    // Enough nodes to overflow the 300-pixel form, so the scroll bar has a range to move in.
    for (int i = 0; i < 200; ++i)
        tree->AddChild(nullptr, QStringLiteral("Узел %1").arg(i));
    form.Show();
    QScrollBar *bar = tree->verticalScrollBar();
    // Away from both ends, so a scroll in either direction shows.
    bar->setValue(50);

    tree->DragScrollTimer(); // nothing is dragged over the tree
    EXPECT_EQ(tree->TickCount(), 0);

    // A point in the lower zone, kept clear of the height of a horizontal scroll bar.
    const int lowerY = tree->Height() - GetScrollBarHeight() - 20;
    // The pointer position for one tick, with the scroll bar value and tick count expected after
    // it.
    struct Step {
        QPoint p;
        int value, ticks;
    };
    // Each step continues from the one before. In the upper zone ticks 1 to 3 leave 50 alone and
    // ticks 4 and 5 give 49 and 48; after the reset the lower zone again needs four ticks to get
    // from 48 to 49.
    const std::vector<Step> steps = {
        {{50, 10}, 50, 1}, {{50, 10}, 50, 2}, {{50, 10}, 50, 3}, // three ticks: nothing
        {{50, 10}, 49, 4}, {{50, 10}, 48, 5},                    // then a line a tick
        {{50, 150}, 48, 0},                                      // the middle resets the count
        {{50, lowerY}, 48, 1}, {{50, lowerY}, 48, 2}, {{50, lowerY}, 48, 3}, {{50, lowerY}, 49, 4},
        {{0, lowerY}, 49, 5}, // on the left edge: counted, not scrolled
    };
    for (const Step &s : steps) {
        tree->DragScrollAt(s.p);
        EXPECT_EQ(bar->value(), s.value) << s.p.y() << " " << s.ticks;
        EXPECT_EQ(tree->TickCount(), s.ticks);
    }
}

TEST(BaseTreeView, TimerScrollsOnlyWhileTheTreeIsTheDragTarget)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 300);
    auto *source = SetupControl(new TPanel(&form), QStringLiteral("Source"), &form, alLeft);
    auto *tree = SetupControl(new TBaseTreeView(&form), QStringLiteral("Tree"), &form, alClient);
    for (int i = 0; i < 200; ++i)
        tree->AddChild(nullptr, QStringLiteral("Узел %1").arg(i));
    form.Show();
    QScrollBar *bar = tree->verticalScrollBar();
    bar->setValue(50);
    const QPoint nearTop = tree->viewport()->mapToGlobal(QPoint(40, 10));
    // Puts the real pointer at the place the mouse event below reports, so both agree whichever
    // one is consulted.
    QCursor::setPos(nearTop);
    source->BeginDrag(true);
    // The event goes to the drag source in the source's coordinates, although the point lies over
    // the tree; handling it makes the tree the drag target.
    QMouseEvent move(QEvent::MouseMove, source->Widget()->mapFromGlobal(nearTop), nearTop, Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(source->Widget(), &move);
    ASSERT_EQ(TControl::DragTarget(), tree);
    // Three ticks only count, then two scroll one line each: 50, 49, 48.
    for (int tick = 0; tick < 5; ++tick)
        tree->DragScrollTimer();
    EXPECT_EQ(bar->value(), 48); // the fourth and fifth ticks
    source->EndDrag(false);
    // With the drag over, a tick at the same pointer position moves nothing.
    tree->DragScrollTimer();
    EXPECT_EQ(bar->value(), 48);
}

TEST(BaseTreeView, PaintEventAndSelectedImage)
{
    SharedImages images(10);
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 300);
    auto *tree = SetupControl(new TBaseTreeView(&form), QStringLiteral("Tree"), &form, alClient);
    int painted = 0;
    tree->OnPaint = [&painted](QObject *) { ++painted; };
    TTreeNode *a = tree->AddChild(nullptr, QStringLiteral("a"));
    TTreeNode *b = tree->AddChild(nullptr, QStringLiteral("b"));
    a->SetImageIndex(2);
    b->SetImageIndex(3);
    b->SetSelectedIndex(7);
    form.Show();
    tree->viewport()->repaint();
    QCoreApplication::processEvents();
    // The number of paints depends on the window system, so only their presence is checked.
    EXPECT_GT(painted, 0);
    tree->SetSelected(b);
    // Asks for the normal state of the icon: it keeps image 3 even while the node is selected and
    // has a selected index of 7.
    const QImage shown = b->icon(0).pixmap(16, 16).toImage();
    EXPECT_EQ(QColor(shown.pixel(8, 8)).rgb(), SharedImages::ColorOf(3).rgb());
}

TEST(ObjectComboBox, ItemsAreDrawnWithTheirObjectsIcons)
{
    // The list has to contain image 248, which is used for the item without an object.
    SharedImages images(250);
    TForm form(nullptr);
    auto *combo = SetupControl(new TObjectComboBox(&form), QStringLiteral("Combo"), &form, alNone);
    EXPECT_EQ(combo->Style(), csOwnerDrawFixed);
    combo->Items()->AddObject(QStringLiteral("(None)"), nullptr);
    // The object pointer carries a plain number, an id handed to ObjectImage, and does not point
    // to anything.
    combo->Items()->AddObject(QStringLiteral("Данные"), reinterpret_cast<void *>(qintptr(7)));
    combo->Items()->AddObject(QStringLiteral("Пропавший"), reinterpret_cast<void *>(qintptr(8)));
    EXPECT_EQ(combo->ItemImageIndex(0), 248);
    EXPECT_EQ(combo->ItemImageIndex(1), 231); // no look-up of pictures
    // Id 7 has a picture, other ids answer -1. For -1 the combo falls back to 231, the same image
    // as without a look-up.
    combo->ObjectImage = [](int id) { return id == 7 ? 12 : -1; };
    EXPECT_EQ(combo->ItemImageIndex(1), 12);
    EXPECT_EQ(combo->ItemImageIndex(2), 231);

    QImage canvas(200, 20, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        // The inner block ends the painter before the canvas is read, and the combo's canvas lets
        // go of it before it is destroyed.
        QPainter p(&canvas);
        combo->Canvas()->SetPainter(&p);
        combo->DrawItem(1, QRect(0, 0, 200, 20), TOwnerDrawState());
        combo->Canvas()->SetPainter(nullptr);
    }
    // The icon starts 3 pixels from the left, so x = 3 + 8 is the middle of its 16 pixels.
    EXPECT_EQ(QColor(canvas.pixel(3 + 8, 8)).rgb(), SharedImages::ColorOf(12).rgb());
    // The closed box draws the current item the same way.
    combo->SetBounds(0, 0, 200, 21);
    combo->SetItemIndex(1);
    form.Show();
    const QImage face = combo->Widget()->grab().toImage();
    // The box is 21 pixels high, so y = 10 is its middle row.
    EXPECT_EQ(QColor(face.pixel(3 + 8, 10)).rgb(), SharedImages::ColorOf(12).rgb());
}

#include "test_codedialogs.moc"
