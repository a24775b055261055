// List view styles: the icon styles lay items out left to right and wrap; report and list keep rows.
#include "PrintHelpers.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyle>
#include <gtest/gtest.h>
#include <memory>

using namespace kv;

namespace {

// Builds forms holding a list view, shows them, and checks where items lie, what a point hits, and
// how clicks and style changes act on the selection. Item rectangles drive it: the tests compare
// them to judge rows, wrapping and cell width, and the click helper turns one into mouse events
// delivered synchronously through Send. A form is shown and pending events are processed before
// any rectangle is read, so the geometry reflects the final size. Each test, and each style case,
// builds a fresh form.
void Send(QWidget *w, QEvent::Type type, const QPoint &p, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, p, w->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Clicks where the item is drawn, on whichever widget shows it there (as the window system would).
void ClickItem(TListView *lv, TListItem *item, bool dbl)
{
    const QPoint c = lv->ItemRect(item).center();
    // childAt takes the point in the list view's coordinates and returns the innermost visible
    // child there, so the same helper serves both layouts without knowing which widget draws them.
    QWidget *w = lv->childAt(c);
    // A failed ASSERT leaves only this helper; the calling test goes on and its own expectations
    // on the selection then fail too.
    ASSERT_NE(w, nullptr);
    const QPoint p = w->mapFrom(lv, c);
    Send(w, QEvent::MouseButtonPress, p, Qt::LeftButton);
    Send(w, QEvent::MouseButtonRelease, p, Qt::NoButton);
    // A double click arrives as press, release, double-click, release, so the plain click handling
    // runs first for the same item.
    if (dbl) {
        Send(w, QEvent::MouseButtonDblClick, p, Qt::LeftButton);
        Send(w, QEvent::MouseButtonRelease, p, Qt::NoButton);
    }
}

// ItemRect answers in the list view's coordinates while ItemAt is asked in the viewport's; points
// must be converted between the two or a header or frame would shift the hit.
QPoint ItemsPoint(TListView *lv, const QPoint &p) { return lv->viewport()->mapFrom(lv, p); }

} // namespace

TEST(ListViewStyles, IconStylesWrapRowsReportKeepsOnePerRow)
{
    struct Case {
        TViewStyle style;
        bool ownerData;
        bool wraps;
    };
    const std::vector<Case> cases = {
        {vsIcon, false, true}, {vsSmallIcon, false, true}, {vsSmallIcon, true, true},
        {vsIcon, true, true},  {vsReport, false, false},   {vsList, false, false},
    };
    for (const Case &c : cases) {
        // The last digit tells whether items come from OnData and the digits before it give the
        // style, so a failure names its case.
        SCOPED_TRACE(int(c.style) * 10 + c.ownerData);
        std::unique_ptr<TForm> form(Create<TForm>(nullptr));
        form->SetBounds(0, 0, 320, 400);
        // Declared after the form, the two lists are destroyed before it at the end of each pass.
        TImageList small(form.get(), 16), large(form.get(), 32);
        for (int i = 0; i < 3; ++i) {
            small.AddThemeIcon(QString(), QString::number(i));
            large.AddThemeIcon(QString(), QString::number(i));
        }
        auto *lv = Place(new TListView(form.get()), "List", form.get(), alClient);
        lv->SetSmallImages(&small);
        lv->SetLargeImages(&large);
        lv->AddColumn("Имя", 120);
        lv->SetViewStyle(c.style);
        lv->SetHotTrack(true);
        const int count = 30;
        if (c.ownerData) {
            lv->SetOwnerData(true);
            // With owner data no item is added: the handler fills caption and picture from the
            // index on request, giving the same content as the AddItem branch.
            lv->OnData = [](QObject *, TListItem *item) {
                item->SetCaption(QString("Элемент %1").arg(item->Index()));
                item->SetImageIndex(item->Index() % 3);
            };
            lv->SetItemCount(count);
        } else {
            for (int i = 0; i < count; ++i)
                lv->AddItem(QString("Элемент %1").arg(i))->SetImageIndex(i % 3);
        }
        form->Show();
        QApplication::processEvents();
        EXPECT_EQ(lv->IconLayout(), c.wraps);
        ASSERT_EQ(lv->ItemCount(), count);

        const QRect r0 = lv->ItemRect(lv->Items(0)), r1 = lv->ItemRect(lv->Items(1));
        // An invalid rectangle would make the comparisons below meaningless, so the test stops
        // here.
        ASSERT_TRUE(r0.isValid());
        ASSERT_TRUE(r1.isValid());
        if (c.wraps) {
            EXPECT_EQ(r1.top(), r0.top());
            // QRect::right() is left + width - 1: for a cell at 0 that is 80 wide it gives 79, so
            // a neighbour starting at 79 or later passes.
            EXPECT_GT(r1.left(), r0.right() - 1);
            // the second row starts at the left once the first is full
            int k = 2;
            while (k < count && lv->ItemRect(lv->Items(k)).top() == r0.top())
                ++k;
            // Reaching count would mean that all the items share one row, and Items(k) below would
            // be out of range.
            ASSERT_LT(k, count);
            const QRect rk = lv->ItemRect(lv->Items(k));
            EXPECT_EQ(rk.left(), r0.left());
            EXPECT_GT(rk.top(), r0.top());
            EXPECT_LE(lv->ItemRect(lv->Items(k - 1)).right(), lv->width());
            // The large pictures are 32 pixels high, so a caption below makes the cell taller;
            // beside a 16 pixel picture the cell stays lower than 32.
            if (c.style == vsIcon)
                EXPECT_GT(r0.height(), 32); // caption under the picture
            else
                EXPECT_LT(r0.height(), 32);
        } else {
            EXPECT_EQ(r1.left(), r0.left());
            EXPECT_GE(r1.top(), r0.bottom());
        }

        for (int i : {0, 1, 5}) {
            TListItem *item = lv->Items(i);
            EXPECT_EQ(lv->ItemAt(ItemsPoint(lv, lv->ItemRect(item).center())), item) << i;
        }
        EXPECT_EQ(lv->ItemAt(ItemsPoint(lv, QPoint(lv->width() - 3, lv->height() - 3))), nullptr);

        int changes = 0, clicks = 0, doubles = 0;
        lv->OnChange = [&](QObject *) { ++changes; };
        lv->OnClick = [&](QObject *) { ++clicks; };
        lv->OnDblClick = [&](QObject *) { ++doubles; };
        TListItem *target = lv->Items(4);
        ClickItem(lv, target, false);
        EXPECT_EQ(lv->Selected(), target);
        EXPECT_EQ(lv->SelCount(), 1);
        // One click may be reported more than once, so only a lower bound is checked; the
        // double-click count must be exact.
        EXPECT_GE(changes, 1);
        EXPECT_GE(clicks, 1);
        EXPECT_EQ(doubles, 0);
        ClickItem(lv, lv->Items(6), true);
        EXPECT_EQ(lv->Selected(), lv->Items(6));
        EXPECT_EQ(doubles, 1);

        // selection by code shows in the active view
        lv->SetSelected(lv->Items(2));
        EXPECT_EQ(lv->Selected(), lv->Items(2));
        EXPECT_EQ(lv->currentItem(), lv->Items(2));

        if (c.wraps) {
            // hot tracking: the item under the mouse is reported as the tree's would be
            TListItem *entered = nullptr;
            QObject::connect(lv, &QTreeWidget::itemEntered, lv,
                             [&](QTreeWidgetItem *i, int) { entered = dynamic_cast<TListItem *>(i); });
            const QPoint p = lv->ItemRect(lv->Items(3)).center();
            // The move goes to the widget under the point, yet the signal must come from the tree
            // itself, which is where the lambda listens.
            QWidget *w = lv->childAt(p);
            Send(w, QEvent::MouseMove, w->mapFrom(lv, p), Qt::NoButton);
            EXPECT_EQ(entered, lv->Items(3));

            // to report and back: rows again, then the icon layout with the same selection
            lv->SetViewStyle(vsReport);
            EXPECT_FALSE(lv->IconLayout());
            EXPECT_EQ(lv->ItemRect(lv->Items(1)).left(), lv->ItemRect(lv->Items(0)).left());
            lv->SetViewStyle(c.style);
            EXPECT_TRUE(lv->IconLayout());
            EXPECT_EQ(lv->Selected(), lv->Items(2));

            // groups are shown as rows under their headers
            lv->AddGroup(1, "Группа");
            lv->SetGroupView(true);
            EXPECT_FALSE(lv->IconLayout());
            // Group view is still switched on here; having no groups left is enough to bring the
            // icon layout back.
            lv->ClearGroups();
            EXPECT_TRUE(lv->IconLayout());
        }
    }
}

TEST(ListViewStyles, NarrowingTheControlRewrapsTheIcons)
{
    std::unique_ptr<TForm> form(Create<TForm>(nullptr));
    form->SetBounds(0, 0, 500, 300);
    auto *lv = Place(new TListView(form.get()), "List", form.get(), alClient);
    lv->SetViewStyle(vsSmallIcon);
    for (int i = 0; i < 12; ++i)
        lv->AddItem(QString("Пункт %1").arg(i));
    form->Show();
    QApplication::processEvents();
    // Counts a new row each time an item's top lies below the previous one's. Twelve items at five
    // per row step down at items 5 and 10, giving 1 + 2 = 3.
    const auto rowsOf = [lv] {
        int rows = 1;
        for (int i = 1; i < lv->ItemCount(); ++i)
            rows += lv->ItemRect(lv->Items(i)).top() > lv->ItemRect(lv->Items(i - 1)).top();
        return rows;
    };
    const int wide = rowsOf();
    form->SetWidth(200);
    QApplication::processEvents();
    // Going from 500 to 200 pixels must add at least one row, so a layout kept from the first
    // showing fails.
    EXPECT_GT(rowsOf(), wide);
    for (int i = 0; i < lv->ItemCount(); ++i)
        EXPECT_LE(lv->ItemRect(lv->Items(i)).right(), lv->width()) << i;
}

// Under a large picture a caption wraps between its words; a word as long as a folder's usual name is shown
// whole in the program's font, not cut to "…".
TEST(ListViewStyles, LargeIconCaptionsShowTheirWordsWhole)
{
    std::unique_ptr<TForm> form(Create<TForm>(nullptr));
    form->SetBounds(0, 0, 600, 300);
    TImageList large(form.get(), 32);
    large.AddThemeIcon(QString(), QStringLiteral("folder"));
    auto *lv = Place(new TListView(form.get()), "List", form.get(), alClient);
    lv->SetLargeImages(&large);
    lv->SetViewStyle(vsIcon);
    const QStringList captions = {QStringLiteral("Справочники"), QStringLiteral("Продажи"), QStringLiteral("Панели и формы"),
                                  QStringLiteral("Документооборот")};
    for (const QString &caption : captions)
        lv->AddItem(caption)->SetImageIndex(0);
    form->Show();
    QApplication::processEvents();
    const QFontMetrics fm(lv->font());
    // the item's text margins on both sides (as the view's delegate leaves them)
    const int margins = 2 * (lv->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, lv) + 1);
    const auto expectWhole = [&] {
        for (int i = 0; i < lv->ItemCount(); ++i) {
            const QString caption = lv->Items(i)->Caption();
            const QRect at = lv->ItemRect(lv->Items(i));
            int widest = 0;
            // Captions may break at spaces, so the widest single word sets the width needed: of
            // the three words in "Панели и формы" only the longest counts.
            for (const QString &word : caption.split(u' '))
                widest = std::max(widest, fm.horizontalAdvance(word));
            EXPECT_LE(widest + margins, at.width()) << caption.toStdString() << " in " << at.width()
                                                    << " px, average letter " << fm.averageCharWidth();
        }
    };
    expectWhole();
    // Item 0 stands for the common cell width; its own caption never changes, so a later
    // difference comes from the other items.
    const int cell = lv->ItemRect(lv->Items(0)).width();
    // a longer name added later widens every cell
    lv->AddItem(QStringLiteral("Взаиморасчёты с контрагентами"))->SetImageIndex(0);
    QApplication::processEvents();
    expectWhole();
    EXPECT_GE(lv->ItemRect(lv->Items(0)).width(), cell);
    // a word longer than twice the usual cell is cut rather than leave a row of one
    lv->AddItem(QString(60, u'Ж'))->SetImageIndex(0);
    QApplication::processEvents();
    // The 60 letters have no space to break at, so the width is held to 2 * 76 = 152 pixels,
    // measured on item 0 because the cells share one width.
    EXPECT_LE(lv->ItemRect(lv->Items(0)).width(), 2 * 76);
    EXPECT_LE(lv->ItemRect(lv->Items(lv->ItemCount() - 1)).right(), lv->width());
}
