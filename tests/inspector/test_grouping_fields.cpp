// The grouping fields of the demo's orders analytic ("Аналитика заказов"): folders and columns of its data
// set added, renamed, moved and deleted in the dialog, applied on OK only.
#include "TaskEditorsEnv.h"

#include "analytics/AnalyticModel.h"
#include "analytics/TaskAnalytic.h"
#include "components/CodeDialogs.h"
#include "components/SmallPieces.h"
#include "components/TreeViews.h"
#include "inspector/GroupingFieldsDialog.h"
#include "inspector/OptionEditors.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ComCtrls.h"

#include <QApplication>
#include <QMouseEvent>

namespace kvtest {
namespace {

using namespace kv;

// The walk takes a node before its children and puts two spaces before the text for each level, so
// one flat list shows both order and nesting: a field inside a top-level folder reads "  Дата".
QStringList TreeLines(TBaseTreeView *tree)
{
    QStringList lines;
    for (TTreeNode *n = tree->GetFirstNode(); n; n = n->GetNext())
        lines << QString(n->Level() * 2, QLatin1Char(' ')) + n->Text();
    return lines;
}

// Each test starts from the freshly opened demo task, where the grouping holds two items, CITY_ID
// shown as "Город" and CUSTOMER shown as "Клиент". The counts expected in the tests build on these
// two.
class GroupingFieldsTest : public TaskEditorsTest {
protected:
    void SetUp() override
    {
        TaskEditorsTest::SetUp();
        OpenTask(QStringLiteral("Аналитика заказов"), QStringLiteral("features.dkvn"));
        View = qobject_cast<TTaskAnalytic *>(Live(5));
        ASSERT_NE(View, nullptr);
        Grouping = View->AnalyticItems()->FindByID(1)->AsGrouping();
        // A fatal failure in SetUp keeps the test body from running, so the tests use View and
        // Grouping without checking them again.
        ASSERT_NE(Grouping, nullptr);
    }
    // Checks the chooser's rows of those names, ticks the nesting box when asked, presses OK.
    static void Check(TMDialog *d, const QStringList &names, bool nested)
    {
        auto *chooser = dynamic_cast<TListViewFieldsDialog *>(d);
        ASSERT_NE(chooser, nullptr);
        // Every row is set, not only the named ones: a row outside names loses its tick, so the
        // result does not depend on what was ticked when the chooser opened.
        for (int i = 0; i < chooser->ListView->ItemCount(); ++i)
            chooser->ListView->Items(i)->SetChecked(names.contains(chooser->ListView->Items(i)->Caption()));
        // The box is looked up by name and set only if the dialog has one; otherwise nested has no
        // effect.
        if (auto *box = dynamic_cast<TCheckBox *>(d->FindComponent(QStringLiteral("CheckBox"))))
            box->SetChecked(nested);
        d->OKButton->Click();
    }
    TTaskAnalytic *View = nullptr;
    TGroupingAnalytic *Grouping = nullptr;
};

TEST_F(GroupingFieldsTest, FoldersAndFieldsAreAddedMovedAndDeletedAndAppliedOnOk)
{
    // The row of GroupingItems exists only once the inspector shows the grouping, so this comes
    // before EditorAt and EditRow.
    Inspector->Load(Grouping);
    ASSERT_NE(dynamic_cast<TGroupingItemsProperty *>(EditorAt(QStringLiteral("GroupingItems"))), nullptr);
    // Gets one entry for each opening of the chooser; its size also tells the chooser's handler
    // which opening it is answering.
    QStringList offered;
    // The dialogs nest: an action executed in the first handler opens a further dialog, which its
    // own entry answers before Execute returns. That is why each step can check the tree on the
    // very next line.
    const QStringList shown = WithDialogs(
        [&] { EditRow(Inspector, QStringLiteral("GroupingItems")); },
        {{QStringLiteral("GroupingFieldsDialog"),
          [&](TMDialog *d) {
              auto *tree = dynamic_cast<TBaseTreeView *>(d->FindComponent(QStringLiteral("TreeView")));
              ASSERT_NE(tree, nullptr);
              EXPECT_EQ(TreeLines(tree), (QStringList{QStringLiteral("Город"), QStringLiteral("Клиент")}));
              // The property editor creates this dialog, so the test has only the TMDialog and
              // reaches the actions by component name.
              auto act = [d](const char *name) { return dynamic_cast<TAction *>(d->FindComponent(QString::fromLatin1(name))); };
              // a field selected: the new folder goes to the top level, without the nesting box
              act("AddFolderAction")->Execute();
              // TreeLines would indent a nested node, so the bare name also proves that the folder
              // is at the top level.
              EXPECT_EQ(TreeLines(tree).last(), QStringLiteral("Суммы"));
              // with the folder selected, fields go into it when the box is ticked
              act("AddFieldAction")->Execute();
              // The tree shows captions while the chooser lists field names. The new fields follow
              // the chooser's order, ORDER_DATE before AMOUNT, not the order in which Check was
              // given the names.
              EXPECT_EQ(TreeLines(tree), (QStringList{QStringLiteral("Город"), QStringLiteral("Клиент"), QStringLiteral("Суммы"),
                                                      QStringLiteral("  Дата"), QStringLiteral("  Сумма")}));
              // the second time only what is left is offered
              act("AddFieldAction")->Execute();
              // move the first down: after the second in the tree
              tree->SetSelected(tree->GetFirstNode());
              act("DownMoveAction")->Execute();
              // Only the first two lines are compared, as the move must swap just these
              // neighbours.
              EXPECT_EQ(TreeLines(tree).mid(0, 2), (QStringList{QStringLiteral("Клиент"), QStringLiteral("Город")}));
              // rename the folder
              tree->SetSelected(tree->GetFirstNode()->GetNextSibling()->GetNextSibling());
              act("RenameAction")->Execute();
              EXPECT_EQ(TreeLines(tree).value(2), QStringLiteral("Итоги"));
              // delete the folder with its fields: two questions, the node before it selected
              Answer = [](const QString &) { return true; };
              // Answer must be set before this, since the action asks its questions while it runs.
              // "Номер" was added with the box unticked, so it lies outside the folder and
              // survives.
              act("DeleteAction")->Execute();
              EXPECT_EQ(TreeLines(tree), (QStringList{QStringLiteral("Клиент"), QStringLiteral("Город"), QStringLiteral("Номер")}));
              EXPECT_EQ(tree->Selected()->Text(), QStringLiteral("Город"));
              d->OKButton->Click();
          }},
         {QString(), [](TMDialog *d) {
              auto *create = dynamic_cast<TCreateDialog *>(d);
              ASSERT_NE(create, nullptr);
              EXPECT_EQ(create->Caption(), QStringLiteral("Создать папку"));
              EXPECT_FALSE(create->CheckBox->isVisible());
              create->Edit->SetText(QStringLiteral("Суммы"));
              d->OKButton->Click();
          }},
         {QStringLiteral("RenameDialog"), [](TMDialog *d) {
              auto *create = dynamic_cast<TCreateDialog *>(d);
              EXPECT_EQ(create->Edit->Text(), QStringLiteral("Суммы"));
              create->Edit->SetText(QStringLiteral("Итоги"));
              d->OKButton->Click();
          }},
         {QStringLiteral("ListViewFieldsDialog"), [&](TMDialog *d) {
              auto *chooser = dynamic_cast<TListViewFieldsDialog *>(d);
              QStringList names;
              for (int i = 0; i < chooser->ListView->ItemCount(); ++i)
                  names << chooser->ListView->Items(i)->Caption();
              // Appended before the size is tested, so the first opening sees size 1 and ticks two
              // fields into the folder, and the next one takes ID at the top level.
              offered << names.join(QLatin1Char(','));
              if (offered.size() == 1)
                  Check(d, {QStringLiteral("AMOUNT"), QStringLiteral("ORDER_DATE")}, true);
              else
                  Check(d, {QStringLiteral("ID")}, false);
          }}});
    // Fields already in the tree are not offered, including those added in this session and not
    // yet applied: the first pick of two leaves only ID.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("ID,ORDER_DATE,AMOUNT"), QStringLiteral("ID")}));
    EXPECT_EQ(shown.first(), QStringLiteral("GroupingFieldsDialog"));
    // The first question quotes the new folder name, so the deletion works with the renamed node.
    EXPECT_EQ(Messages, (QStringList{QStringLiteral("Удалить <Итоги> ?"),
                                     QStringLiteral("Папка имеет вложения, удалить папку с вложениями")}));
    TGroupingItems *items = Grouping->GroupingItems();
    // Two items at the start, plus the folder, its two fields and ID make six; deleting the folder
    // takes three away.
    ASSERT_EQ(items->Count(), 3);
    EXPECT_EQ(items->GetItem(0)->FieldName(), QStringLiteral("CUSTOMER"));
    EXPECT_EQ(items->GetItem(1)->FieldName(), QStringLiteral("CITY_ID"));
    EXPECT_EQ(items->GetItem(2)->FieldName(), QStringLiteral("ID"));
    EXPECT_EQ(items->GetItem(2)->Caption(), QStringLiteral("Номер"));
    // 0 is the parent of an item at the top level, the same value the other test passes to
    // AddItem.
    EXPECT_EQ(items->GetItem(2)->FK_ID(), 0);
}

TEST_F(GroupingFieldsTest, EveryFieldPresentIsReportedAndCancelKeepsTheItems)
{
    TGroupingItems *items = Grouping->GroupingItems();
    // With the two items of the demo these three use up the fields the chooser could offer, giving
    // five items in all.
    for (const char *name : {"ID", "ORDER_DATE", "AMOUNT"})
        items->AddItem(0, QString::fromLatin1(name), false)->SetFieldName(QString::fromLatin1(name));
    TGroupingFieldsDialog dialog;
    WithDialogs([&] { dialog.Execute(items, Task); },
                {{QStringLiteral("GroupingFieldsDialog"), [&](TMDialog *d) {
                      // No chooser opens here, only the message, so the table below has no entry
                      // for one.
                      dialog.AddFieldAction->Execute();
                      Answer = [](const QString &) { return true; };
                      dialog.DeleteItem();
                      // The dialog edits its own list: that one drops to four while the grouping's
                      // items still number five after Cancel.
                      EXPECT_EQ(dialog.Items()->Count(), 4);
                      d->CancelButton->Click();
                  }}});
    EXPECT_EQ(Messages, (QStringList{QStringLiteral("У подключенного датасета отсутствуют поля"), QStringLiteral("Удалить <Город> ?")}));
    EXPECT_EQ(items->Count(), 5);
}

// In the chooser a row clicked but not ticked is what the user meant: OK adds it. With no row ticked or selected,
// OK says that nothing was added.
TEST_F(GroupingFieldsTest, ARowSelectedWithoutATickIsAddedAndNothingChosenIsTold)
{
    TGroupingItems *items = Grouping->GroupingItems();
    const int before = items->Count();
    // Sends press and release straight to the widget. As in real Qt events, the release no longer
    // reports the left button among those held. For a list the target must be the viewport, where
    // item views take their mouse input.
    const auto click = [](QWidget *w, const QPoint &at, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, keys);
            QApplication::sendEvent(w, &e);
        }
        QApplication::processEvents();
    };
    TGroupingFieldsDialog dialog;
    // Counts the chooser's openings and selects the branch below: 0 clicks a row, 1 clears the
    // selection.
    int chooser = 0;
    WithDialogs([&] { dialog.Execute(items, Task); },
                {{QStringLiteral("GroupingFieldsDialog"),
                  [&](TMDialog *d) {
                      // Execute returns only after the chooser is closed, so the two calls are
                      // answered in turn: the first adds AMOUNT, the second adds nothing.
                      dialog.AddFieldAction->Execute();
                      dialog.AddFieldAction->Execute();
                      d->OKButton->Click();
                  }},
                 {QStringLiteral("ListViewFieldsDialog"), [&](TMDialog *d) {
                      auto *list = dynamic_cast<TListViewFieldsDialog *>(d)->ListView;
                      if (chooser == 0) {
                          TListItem *row = nullptr;
                          for (int i = 0; i < list->ItemCount(); ++i)
                              if (list->Items(i)->Caption() == QStringLiteral("AMOUNT"))
                                  row = list->Items(i);
                          ASSERT_NE(row, nullptr);
                          // the row's text clicked, away from its box
                          const QRect r = list->visualItemRect(row);
                          // Four pixels in from the right edge and halfway down: for a row whose
                          // right edge is at 199 the click lands at x = 195, far from the check
                          // box at the left.
                          click(list->viewport(), QPoint(r.right() - 4, r.center().y()));
                          EXPECT_FALSE(row->Checked());
                          EXPECT_TRUE(row->isSelected());
                      } else {
                          // the selection taken away by a Ctrl+click on it
                          for (int i = 0; i < list->ItemCount(); ++i)
                              if (list->Items(i)->isSelected())
                                  click(list->viewport(), list->visualItemRect(list->Items(i)).center(), Qt::ControlModifier);
                          // Makes sure the second case really starts with nothing ticked and
                          // nothing selected; a row left selected would be added on OK.
                          for (int i = 0; i < list->ItemCount(); ++i)
                              EXPECT_FALSE(list->Items(i)->isSelected() || list->Items(i)->Checked());
                      }
                      ++chooser;
                      // OK is pressed by mouse events here, not by Click(), so the row's selection
                      // has to last through a real press on another widget.
                      click(d->OKButton, d->OKButton->rect().center());
                  }}});
    // Without this check, a chooser that failed to open would leave its branch, and the
    // expectations in it, silently unrun.
    EXPECT_EQ(chooser, 2);
    ASSERT_EQ(items->Count(), before + 1);
    // New items go to the end, so the old count is the index of the added one.
    EXPECT_EQ(items->GetItem(before)->FieldName(), QStringLiteral("AMOUNT"));
    // A single message is expected: adding the selected row stays silent, and only the empty
    // choice is reported.
    EXPECT_EQ(Messages, QStringList({QStringLiteral("Не отмечено ни одного поля: ничего не добавлено. Отметьте поля "
                                                    "галочкой или выделите их в списке")}));
}

} // namespace
} // namespace kvtest
