// The selection dialogs of the analytic view, shown for real and answered by mouse clicks and buttons
// as a user would: the grouping field tree (one click on a field's icon or label closes it) and the date
// range, step and count of a dynamic or state sub-analytic.
#include "analytics/SelectDialogs.h"
#include "components/TreeViews.h"
#include "controls/DataEdits.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "tests/common/ModalAnswers.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// A press and a release of the left button at a point of the widget, as the mouse sends them.
void ClickAt(QWidget *widget, const QPoint &pos)
{
    // The same point goes out in local and global coordinates, because a mouse event carries both.
    // sendEvent delivers directly and returns after the handlers have run, so a dialog that closes
    // on the click has its ModalResult set when ClickAt returns.
    const QPointF local(pos), global(widget->mapToGlobal(pos));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // The last button argument is the state after the event: the left button is held during the
    // press, and none is held once it is released.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Walks the nodes in GetNext order, nested ones included, and returns the first whose text matches
// exactly. Captions in a test tree therefore have to differ. Without a match the result is null,
// which callers check before using the node.
TTreeNode *NodeByText(TTreeView *tree, const QString &text)
{
    for (TTreeNode *n = tree->GetFirstNode(); n; n = n->GetNext())
        if (n->Text() == text)
            return n;
    return nullptr;
}

// The middle of the node's label.
QPoint LabelPoint(TTreeView *tree, TTreeNode *node)
{
    // visualItemRect answers in viewport coordinates, so the point must be sent to
    // tree->viewport() and not to the tree itself.
    const QRect cell = tree->visualItemRect(node);
    int x = cell.left() + 4;
    // A node without an icon reserves no room for one. With the cell at 20, a 16 pixel icon and a
    // text 60 wide, x is 20 + 4 + 16 + 4 = 44 and the click lands at 44 + 30 = 74.
    if (!node->icon(0).isNull())
        x += tree->iconSize().width() + 4;
    return {x + QFontMetrics(tree->font()).horizontalAdvance(node->Text()) / 2, cell.center().y()};
}

// Two fields inside a folder and one at the root, with an initially empty set of groupings. The
// item pointers lead into items, so they are good only as long as this struct lives.
struct TGrouping {
    TGroupingItems items;
    TAnalyticValues values;
    TGroupingItem *folder, *good, *group, *city;
    TGrouping()
    {
        folder = items.AddItem(0, QStringLiteral("Товар"), true);
        good = items.AddItem(folder->ID(), QStringLiteral("Наименование"), false);
        good->SetFieldName(QStringLiteral("GOOD"));
        group = items.AddItem(folder->ID(), QStringLiteral("Группа"), false);
        group->SetFieldName(QStringLiteral("GROUP_ID"));
        city = items.AddItem(0, QStringLiteral("Город"), false);
        city->SetFieldName(QStringLiteral("CITY"));
    }
    // Records the field as already grouped by, which takes it out of the choice. The name has to
    // equal the FieldName of an item, as GROUP_ID and CITY do.
    void Group(const QString &name) { values.Grouping()->Add(name, QString(), true, QStringLiteral("1"), name + "=1"); }
};

// GROUP_ID and CITY are taken, so GOOD is the single candidate left and there is nothing to ask.
// The folder around it does not count as a choice.
TEST(SelectGroupingDialog, TheOnlyFreeFieldInsideAFolderIsReturnedWithoutShowing)
{
    TGrouping g;
    g.Group(QStringLiteral("GROUP_ID"));
    g.Group(QStringLiteral("CITY"));
    int shown = 0;
    // Should the dialog appear after all, the watcher closes it, so the modal loop ends and the
    // test fails on the count instead of waiting for a user.
    kvtest::TShownWatcher<TSelectGroupingDialog> watch([&](TSelectGroupingDialog *d) {
        ++shown;
        d->Close();
    });
    TSelectGroupingDialog dialog;
    EXPECT_EQ(dialog.Execute(&g.items, &g.values), g.good);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(dialog.Name(), QStringLiteral("SelectGroupingDialog"));
    EXPECT_EQ(dialog.Caption(), QStringLiteral("Выбор поля для группировки"));
    EXPECT_EQ(dialog.GroupTreeView->Name(), QStringLiteral("GroupTreeView"));
}

// Each case clicks some places in the shown tree; the last click decides what Execute gives.
TEST(SelectGroupingDialog, OneClickOnAFieldsLabelClosesAndOtherClicksDoNot)
{
    // RightOfLabel is on the field's own row but past its text; Button is the expand mark in the
    // indentation to the left of the cell.
    enum TWhere { Label, RightOfLabel, Button };
    const struct {
        const char *what;
        QList<std::pair<const char *, TWhere>> clicks;
        const char *result; // null: nothing chosen (the window is closed by the test)
    } cases[] = {
        {"field label", {{"Город", Label}}, "Город"},
        {"folder, then field inside it", {{"Товар", Label}, {"Группа", Label}}, "Группа"},
        {"empty space right of a field", {{"Город", RightOfLabel}}, nullptr},
        {"folder's button", {{"Товар", Button}}, nullptr},
    };
    for (const auto &c : cases) {
        TGrouping g;
        TSelectGroupingDialog dialog;
        // Starts as true so that a case expecting a choice also fails when the watcher never ran.
        bool stayedOpen = true;
        kvtest::TShownWatcher<TSelectGroupingDialog> watch([&](TSelectGroupingDialog *d) {
            TTreeView *tree = d->GroupTreeView;
            for (const auto &[text, where] : c.clicks) {
                // Checked before each click: in the folder case the second click is only possible
                // if the first one, on the folder, left the window open.
                ASSERT_TRUE(d->isVisible()) << c.what;
                TTreeNode *node = NodeByText(tree, QString::fromUtf8(text));
                ASSERT_NE(node, nullptr) << text;
                const QRect cell = tree->visualItemRect(node);
                const QPoint p = where == Label          ? LabelPoint(tree, node)
                                 : where == RightOfLabel ? QPoint(tree->viewport()->width() - 3, cell.center().y())
                                                         : QPoint(cell.left() - tree->indentation() / 2, cell.center().y());
                ClickAt(tree->viewport(), p);
            }
            // Has to be read before Close, which ends the dialog without a choice and makes
            // Execute return null.
            stayedOpen = d->ModalResult() == 0;
            if (stayedOpen)
                d->Close();
        });
        TGroupingItem *chosen = dialog.Execute(&g.items, &g.values);
        if (c.result) {
            ASSERT_NE(chosen, nullptr) << c.what;
            EXPECT_EQ(chosen->Caption(), QString::fromUtf8(c.result)) << c.what;
            EXPECT_FALSE(stayedOpen) << c.what;
        } else {
            EXPECT_EQ(chosen, nullptr) << c.what;
            EXPECT_TRUE(stayedOpen) << c.what;
        }
    }
}

// A sub-analytic with the given number of date fields, "Период 1", "Период 2" and so on, plus
// values whose date range is December 2020. With ranges at 0 there is no date field to choose.
struct TDynamicItem {
    TAnalyticItems items;
    TAnalyticItem *item;
    TAnalyticValues values;
    explicit TDynamicItem(TAnalyticType type = atDynamic, int ranges = 2)
    {
        item = items.AddItem(0, type, QStringLiteral("Динамика"));
        TStepDefaults d;
        GetStepDefaults(item->Analytic(), d);
        for (int i = 0; i < ranges; ++i)
            item->Analytic()->DateFields()->Add()->SetCaption(QStringLiteral("Период %1").arg(i + 1));
        values.DateParam()->SetValueOne(QStringLiteral("01.12.2020"));
        values.DateParam()->SetValueTwo(QStringLiteral("31.12.2020"));
    }
};

// Keeps the order of the list, so comparing the result checks the order of the steps as well as
// their presence.
QStringList ComboTexts(const TComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// The current step limits the list and the keep flag decides the selection. From satMonth the list
// ends at "Месяц"; without keep "Неделя" is selected, with keep "Месяц" itself. From satDay
// nothing shorter is offered, so "Сутки" stays selected.
TEST(SelectDynamicDialog, OffersStepsUpToTheCurrentOneAndPreselectsTheNextShorter)
{
    const struct {
        TAnalyticType type;
        TStepAnalyticType current;
        bool keep;
        QStringList offered;
        const char *selected;
        const char *caption;
    } cases[] = {
        {atDynamic, satMonth, false, {"Сутки", "Неделя", "Месяц"}, "Неделя", "Выбор даты для динамики"},
        {atDynamic, satMonth, true, {"Сутки", "Неделя", "Месяц"}, "Месяц", "Выбор даты для динамики"},
        {atState, satDay, false, {"Сутки"}, "Сутки", "Выбор даты для состояния"},
        {atState, satYear, false, {"Сутки", "Неделя", "Месяц", "Год"}, "Месяц", "Выбор даты для состояния"},
    };
    for (const auto &c : cases) {
        TDynamicItem d(c.type);
        d.values.StepParam()->SetType(c.current);
        // The index counts from zero, so 1 means "Период 2". Using the second field shows that the
        // dialog takes the stored index and does not just fall back to the first.
        d.values.SetDateIndex(1);
        QStringList offered;
        QString selected, caption, field;
        kvtest::TShownWatcher<TSelectDynamicDialog> watch([&](TSelectDynamicDialog *dlg) {
            // The state is read before anything is changed, since the selection and the caption
            // are what the dialog proposes on its own.
            offered = ComboTexts(dlg->StepEdit);
            selected = dlg->StepEdit->currentText();
            caption = dlg->Caption();
            field = dlg->FieldEdit->currentText();
            dlg->CountEdit->SetValue(4);
            dlg->OKButton->click();
        });
        TSelectDynamicDialog dialog;
        ASSERT_TRUE(dialog.Execute(d.item, &d.values, c.keep));
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(selected, QString::fromUtf8(c.selected));
        EXPECT_EQ(caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(field, QStringLiteral("Период 2"));
        // The accepted step replaces the one the values came with: in the first case satMonth goes
        // in and the week comes out.
        EXPECT_EQ(StepTypeName(d.values.StepParam()->Type()), QString::fromUtf8(c.selected));
        EXPECT_EQ(d.values.StepParam()->Count(), 4);
        EXPECT_EQ(d.values.DateIndex(), 1);
        QStringList names;
        // The stored set is the whole offered list, not the part up to the selected step: with the
        // week chosen, the month is still in it.
        for (TStepAnalyticType s : StepSetMembers(d.values.StepParam()->Types()))
            names << StepTypeName(s);
        EXPECT_EQ(names, c.offered);
        EXPECT_EQ(d.values.DateParam()->ValueOne(), QStringLiteral("01.12.2020"));
        EXPECT_EQ(d.values.DateParam()->ValueTwo(), QStringLiteral("31.12.2020"));
    }
}

TEST(SelectDynamicDialog, TheHourStepEndsTheLastDayAt235959)
{
    // stepping by days, the sub-analytic preselects hours
    TDynamicItem d(atState);
    // The month is allowed here but longer than the current day step, so it is cut from the offer
    // and from the set stored on OK.
    d.item->AsState()->SetStepTypes(StepSet({satMinute, satHour, satDay, satMonth}));
    d.item->AsState()->SetDefaultStepCount(6);
    d.values.StepParam()->SetType(satDay);
    QVariant begin, end;
    int count = 0;
    QString selected, shownFormat, changedFormat;
    kvtest::TShownWatcher<TSelectDynamicDialog> watch([&](TSelectDynamicDialog *dlg) {
        selected = dlg->StepEdit->currentText();
        begin = dlg->BeginDate->Value();
        end = dlg->EndDate->Value();
        count = dlg->CountEdit->Value();
        shownFormat = dlg->EndDate->displayFormat();
        // choosing the day step leaves the dates without time
        dlg->StepEdit->setCurrentIndex(dlg->StepEdit->findText(QStringLiteral("Сутки")));
        // The combo index is set from code, so Change is called to let the dialog react as it does
        // to a user's choice.
        dlg->StepEdit->Change();
        changedFormat = dlg->EndDate->displayFormat();
        dlg->OKButton->click();
    });
    TSelectDynamicDialog dialog;
    ASSERT_TRUE(dialog.Execute(d.item, &d.values, false));
    EXPECT_EQ(selected, QStringLiteral("Час"));
    EXPECT_EQ(begin.toDateTime(), QDateTime(QDate(2020, 12, 1), QTime(0, 0)));
    // The stored range ends on the bare date 31.12.2020. For hours that would mean midnight and
    // lose the last day, so the end is moved to 23:59:59 while the beginning stays at 00:00.
    EXPECT_EQ(end.toDateTime(), QDateTime(QDate(2020, 12, 31), QTime(23, 59, 59)));
    EXPECT_EQ(count, 6);
    EXPECT_TRUE(shownFormat.contains(QStringLiteral("HH")));
    EXPECT_FALSE(changedFormat.contains(QStringLiteral("HH")));
    EXPECT_EQ(d.values.StepParam()->Type(), satDay);
    EXPECT_EQ(d.values.StepParam()->Types(), StepSet({satMinute, satHour, satDay}));
    // The day step was chosen before OK, so the time added for hours must not reach the stored
    // text.
    EXPECT_EQ(d.values.DateParam()->ValueTwo(), QStringLiteral("31.12.2020"));
}

TEST(SelectDynamicDialog, OkIsRefusedWithoutDateRangesAndCancelKeepsTheValues)
{
    const struct {
        int ranges;
        bool okCloses;
    } cases[] = {{0, false}, {1, true}};
    for (const auto &c : cases) {
        TDynamicItem d(atDynamic, c.ranges);
        d.values.StepParam()->SetType(satMonth);
        bool stillOpen = false;
        kvtest::TShownWatcher<TSelectDynamicDialog> watch([&](TSelectDynamicDialog *dlg) {
            dlg->CountEdit->SetValue(9);
            dlg->OKButton->click();
            // the close check runs once the click is handled
            QPointer<TSelectDynamicDialog> p(dlg);
            QTimer::singleShot(0, [&stillOpen, p] {
                stillOpen = p && p->isVisible() && p->ModalResult() == 0;
                // A refused OK leaves the modal loop running, and only this cancel lets Execute
                // return. A dialog that is already closed or destroyed counts as not open.
                if (stillOpen)
                    p->CancelButton->click();
            });
        });
        TSelectDynamicDialog dialog;
        EXPECT_EQ(dialog.Execute(d.item, &d.values, false), c.okCloses);
        EXPECT_EQ(stillOpen, !c.okCloses);
        // The count is set to 9 in both cases but reaches the values only when OK is accepted;
        // after the refusal and cancel the initial 1 remains. The step follows the same rule,
        // satMonth becoming satWeek only on success.
        EXPECT_EQ(d.values.StepParam()->Count(), c.okCloses ? 9 : 1);
        EXPECT_EQ(d.values.StepParam()->Type(), c.okCloses ? satWeek : satMonth);
    }

    TDynamicItem d;
    kvtest::TShownWatcher<TSelectDynamicDialog> cancel([](TSelectDynamicDialog *dlg) {
        // Changes the step first, so that cancelling has something to discard.
        dlg->StepEdit->SetItemIndex(0);
        dlg->CancelButton->click();
    });
    TSelectDynamicDialog dialog;
    EXPECT_FALSE(dialog.Execute(d.item, &d.values, false));
    // The date index is still unset and the set of steps empty: Execute must not write what it
    // offered unless OK was accepted.
    EXPECT_EQ(d.values.DateIndex(), -1);
    EXPECT_EQ(d.values.StepParam()->Types(), TStepAnalyticTypes());
}

} // namespace
