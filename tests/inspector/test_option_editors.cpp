// Legends of a data set, the option collections of tasks and analytics and the tree filter's levels, on the
// demo tasks "Заказы" and "Аналитика заказов".
#include "TaskEditorsEnv.h"

#include "analytics/AnalyticModel.h"
#include "analytics/TaskAnalytic.h"
#include "components/Remembering.h"
#include "controls/TaskFilterTree.h"
#include "inspector/ClassInspector.h"
#include "inspector/CollectionEditor.h"
#include "inspector/OptionEditors.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ComCtrls.h"
#include "taskmodel/Fields.h"
#include "taskmodel/Legends.h"
#include "taskmodel/OptionRecords.h"
#include "taskmodel/TaskDataSet.h"

#include <QMetaEnum>
#include <QRegularExpression>

namespace kvtest {
namespace {

using namespace kv;

// Flattens a list view so that one string stands for one row: the caption is column 0 and the
// sub-items follow from column 1, joined with a bar. A component that is not found or is not a
// list view gives an empty list, so comparisons fail without a null access.
QStringList ListRows(TMDialog *d, const char *name)
{
    auto *list = dynamic_cast<TMListView *>(d->FindComponent(QString::fromLatin1(name)));
    QStringList rows;
    for (int i = 0; list && i < list->ItemCount(); ++i) {
        QStringList texts{list->Items(i)->Caption()};
        texts << list->Items(i)->SubItems();
        rows << texts.join(QLatin1Char('|'));
    }
    return rows;
}

// Null when the dialog has no component of that name or it is not an action. The tests call
// through the result directly, so the name must match one in the dialog.
TAction *ActionIn(TMDialog *d, const char *name) { return dynamic_cast<TAction *>(d->FindComponent(QString::fromLatin1(name))); }

class OptionEditorsTest : public TaskEditorsTest {
protected:
    // The cast is not checked: the object passed in must be a TTaskDataSet.
    TTaskLegends *LegendsOf(QObject *dataSet) { return qobject_cast<TTaskDataSet *>(dataSet)->Legends(); }
};

// Plays the same edits twice against the same legends, first ending in Cancel and then in OK. The
// second pass can expect the same starting rows only because the first one left the data set
// untouched.
TEST_F(OptionEditorsTest, LegendsRowDialogKindsAndFieldsApplyOnOkOnly)
{
    QObject *byCustomer = Live(7);
    TTaskLegends *legends = LegendsOf(byCustomer);
    TTaskLegend *big = legends->Add();
    big->CompareOptions()->SetFieldName(QStringLiteral("AMOUNT"));
    big->CompareOptions()->SetConditionType(TaskEnums::vctMore);
    big->CompareOptions()->SetMeaning(QStringLiteral("1000"));
    big->ColorOptions()->SetBrush(clYellow);
    // The second legend has a comment but no compared field or condition, so it exercises the
    // empty columns of the list and, later, the question asked on deletion.
    TTaskLegend *marked = legends->Add();
    marked->SetType(ltIcon);
    marked->SetComment(QStringLiteral("Крупные"));
    marked->SetImageIndex(12);
    Inspector->Load(byCustomer);
    ASSERT_NE(dynamic_cast<TDataSetLegendsProperty *>(EditorAt(QStringLiteral("Legends"))), nullptr);
    // Each legend gives one line, the kind in brackets and then the comment or a placeholder, and
    // the last line ends in a line break too.
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("Legends"))),
              QStringLiteral("[Цветовое выделение] - <Нет комментария>\n[Отображение иконок] - Крупные\n"));
    // Cancel has to come first: after OK the stored order and kind differ, and the row
    // expectations at the top of the handler would no longer hold.
    for (const bool ok : {false, true}) {
        WithDialogs([&] { EditRow(Inspector, QStringLiteral("Legends")); },
                    {{QStringLiteral("DataSetLegendsDialog"), [&](TMDialog *d) {
                          EXPECT_EQ(d->Caption(), QStringLiteral("Список легенд"));
                          // Columns are sample, comment, field, comparison and value. The colour
                          // legend shows a sample text and the icon legend none; a missing comment
                          // reads (None), while a missing field stays blank.
                          EXPECT_EQ(ListRows(d, "LegendListView"),
                                    (QStringList{QStringLiteral("текст|(None)|AMOUNT|Больше|1000"),
                                                 QStringLiteral("|Крупные||Нет условия|")}));
                          auto *inner = dynamic_cast<TClassInspector *>(d->FindComponent(QStringLiteral("LegendInspector")));
                          ASSERT_NE(inner, nullptr);
                          // An index of 0 or more means the property is listed as read-only. The
                          // first legend is a colour one, so its image index is locked.
                          EXPECT_GE(inner->ReadOnlyList()->IndexOf(QStringLiteral("ImageIndex")), 0);
                          // the compared field comes from the data set's fields
                          auto *e = inner->GetItem(inner->IndexOfPath(QStringLiteral("CompareOptions.FieldName")));
                          // The nested row cannot be found while CompareOptions is collapsed, so
                          // the holder is opened and the index looked up again.
                          if (!e) {
                              inner->SetExpanded(inner->IndexOfPath(QStringLiteral("CompareOptions")), true);
                              e = inner->GetItem(inner->IndexOfPath(QStringLiteral("CompareOptions.FieldName")));
                          }
                          ASSERT_NE(e, nullptr);
                          ASSERT_NE(dynamic_cast<TLegendFieldNameProperty *>(e->Editor.get()), nullptr);
                          // Values is read only after GetValues has been called on the editor.
                          e->Editor->GetValues();
                          QStringList fields;
                          for (int i = 0; i < e->Editor->Values->Count(); ++i)
                              fields << e->Editor->Values->Get(i);
                          // (None) leads and the field names follow in alphabetical order.
                          EXPECT_EQ(fields, (QStringList{QStringLiteral("(None)"), QStringLiteral("AMOUNT"), QStringLiteral("CUSTOMER"),
                                                         QStringLiteral("ID"), QStringLiteral("ORDER_DATE")}));
                          // another kind clears the appearance and turns the rows read-only
                          PickIn(inner, QStringLiteral("Type"), QStringLiteral("Отображение иконок"));
                          // Only the sample text goes when the kind changes from colour to icon;
                          // the field, comparison and value of the condition are kept.
                          EXPECT_EQ(ListRows(d, "LegendListView").first(), QStringLiteral("|(None)|AMOUNT|Больше|1000"));
                          EXPECT_GE(inner->ReadOnlyList()->IndexOf(QStringLiteral("ColorOptions")), 0);
                          EXPECT_LT(inner->ReadOnlyList()->IndexOf(QStringLiteral("ImageIndex")), 0);
                          // The edited legend is still the first row, so it has nowhere to move up
                          // to.
                          EXPECT_FALSE(ActionIn(d, "MoveUpAction")->Enabled());
                          // Swaps the two rows, leaving the commented legend at 0 and the AMOUNT
                          // legend at 1. This is the order the checks after OK expect.
                          ActionIn(d, "MoveDownAction")->Execute();
                          EXPECT_EQ(ListRows(d, "LegendListView").value(1), QStringLiteral("|(None)|AMOUNT|Больше|1000"));
                          // a commented legend is deleted only on Yes
                          Answer = [](const QString &) { return false; };
                          auto *list = dynamic_cast<TMListView *>(d->FindComponent(QStringLiteral("LegendListView")));
                          // The commented legend is row 0 since the move. It is selected
                          // explicitly so that the deletion is tried on it and not on the AMOUNT
                          // legend.
                          list->SetSelected(list->Items(0));
                          ActionIn(d, "DeleteAction")->Execute();
                          EXPECT_EQ(ListRows(d, "LegendListView").size(), 2);
                          // A new legend goes to the end with the colour kind, no comment and no
                          // condition.
                          ActionIn(d, "AddAction")->Execute();
                          EXPECT_EQ(ListRows(d, "LegendListView").last(), QStringLiteral("текст|(None)||Нет условия|"));
                          // Acts on the legend just added, which Add has left selected, so both
                          // original legends survive.
                          ActionIn(d, "DeleteAction")->Execute(); // no comment: no question
                          EXPECT_EQ(ListRows(d, "LegendListView").size(), 2);
                          // The only step that differs between the passes: false cancels the
                          // dialog, true confirms it.
                          AnswerButton(d, ok)->Click();
                      }}});
        // Two legends remain in either pass: the refused deletion removed nothing, and the added
        // legend was deleted again.
        ASSERT_EQ(legends->Count(), 2);
        // After Cancel the uncommented AMOUNT legend is still item 0; after OK the move has put
        // the commented one there and AMOUNT at item 1.
        EXPECT_EQ(legends->GetItem(0)->Comment(), ok ? QStringLiteral("Крупные") : QString());
        const TTaskLegend *amount = legends->GetItem(ok ? 1 : 0);
        EXPECT_EQ(amount->Type(), ok ? ltIcon : ltColor);
        // Changing the kind reset the yellow brush to clNone, and that reaches the data set only
        // through OK.
        EXPECT_EQ(amount->ColorOptions()->Brush(), ok ? clNone : clYellow);
    }
    // One question per pass, both from the commented legend. Deleting the uncommented one added no
    // message.
    EXPECT_EQ(Messages, (QStringList{QStringLiteral("Удалить <Крупные> ?"), QStringLiteral("Удалить <Крупные> ?")}));
}

// Every kind of a legend and every comparison of its condition, picked in the legend window's inspector as the
// user does, is shown in words there and in the list, and stored by its value.
TEST_F(OptionEditorsTest, LegendKindsAndComparisonsShowInWordsAndStoreTheirValues)
{
    QObject *byCustomer = Live(7);
    TTaskLegends *legends = LegendsOf(byCustomer);
    // A single legend keeps the edited one at row 0 of the list, where the checks below look for
    // it.
    legends->Add()->CompareOptions()->SetFieldName(QStringLiteral("AMOUNT"));
    Inspector->Load(byCustomer);
    // Finds enum code names that leak into the interface, such as ltIcon or vctMore. The capital
    // required after the prefix keeps other words starting with the same letters from matching.
    const QRegularExpression codeName(QStringLiteral("\\b(lt|vct)[A-Z][A-Za-z]*"));
    struct Case {
        QString path;
        QMetaEnum type;
        int listColumn; // the list's column that shows it, -1 for none
    };
    // Column 3 is the comparison, counted from 0 as ListRows joins them: sample, comment, field,
    // comparison, value. The kind has no column of its own, so it gets -1.
    const QList<Case> cases = {{QStringLiteral("Type"), QMetaEnum::fromType<TaskEnums::TLegendType>(), -1},
                               {QStringLiteral("CompareOptions.ConditionType"),
                                QMetaEnum::fromType<TaskEnums::TValueConditionType>(), 3}};
    WithDialogs([&] { EditRow(Inspector, QStringLiteral("Legends")); },
                {{QStringLiteral("DataSetLegendsDialog"), [&](TMDialog *d) {
                      auto *inner = dynamic_cast<TClassInspector *>(d->FindComponent(QStringLiteral("LegendInspector")));
                      if (!inner) {
                          ADD_FAILURE() << "no legend inspector";
                          // The dialog is cancelled before leaving the handler so that the call
                          // which opened it can return.
                          d->CancelButton->Click();
                          return;
                      }
                      // a nested row shows once its holder is opened (a new kind reloads the rows)
                      const auto rowOf = [inner](const QString &path) {
                          // Only a path with a dot has a holder to open: for
                          // CompareOptions.ConditionType, section 0 is CompareOptions. A plain
                          // path such as Type is just looked up.
                          if (inner->IndexOfPath(path) < 0 && path.contains(QLatin1Char('.')))
                              inner->SetExpanded(inner->IndexOfPath(path.section(QLatin1Char('.'), 0, 0)), true);
                          return inner->IndexOfPath(path);
                      };
                      for (const Case &c : cases) {
                          const int row = rowOf(c.path);
                          if (row < 0) {
                              ADD_FAILURE() << c.path.toStdString();
                              // Leaves only the loop over the cases; OK is still clicked below, so
                              // the dialog closes after a failure too.
                              break;
                          }
                          TMPropertyEditor *editor = inner->GetItem(row)->Editor.get();
                          editor->GetValues();
                          QStringList offered;
                          // The choices are copied out before anything is picked. Picking a kind
                          // reloads the rows, so the loop below does not use this editor again but
                          // fetches a fresh one each time.
                          for (int i = 0; i < editor->Values->Count(); ++i)
                              offered << editor->Values->Get(i);
                          // One choice per enum key, so a key added to the enum without a matching
                          // choice is caught here.
                          EXPECT_EQ(offered.size(), c.type.keyCount()) << c.path.toStdString();
                          EXPECT_FALSE(offered.join(QLatin1Char('|')).contains(codeName)) << offered.join(QLatin1Char('|')).toStdString();
                          for (const QString &words : offered) {
                              // Called for its side effect: it reopens the holder if the previous
                              // pick collapsed it, so that PickIn can find the row.
                              rowOf(c.path);
                              PickIn(inner, c.path, words);
                              // the object the row edits: the legend or its comparison
                              const QObject *holder = inner->GetItem(rowOf(c.path))->Editor->GetInstance();
                              if (!holder) {
                                  ADD_FAILURE() << c.path.toStdString();
                                  continue;
                              }
                              // The last section of the path is the property name on the holder:
                              // ConditionType for the nested path, and Type itself for the plain
                              // one.
                              const QString stored = GetEnumProp(holder, c.path.section(QLatin1Char('.'), -1));
                              // the stored value is the code name of the words picked
                              const int value = c.type.keyToValue(stored.toLatin1().constData());
                              // Closes the round trip: picking "Больше" stores vctMore, whose
                              // value is turned back into "Больше". Two choices swapped between
                              // words and values would fail here.
                              EXPECT_EQ(c.path == QLatin1String("Type") ? LegendTypeCaption(value) : ConditionTypeCaption(value), words);
                              EXPECT_EQ(inner->GetValue(rowOf(c.path)), words);
                              const QString shown = ListRows(d, "LegendListView").value(0);
                              EXPECT_FALSE(shown.contains(codeName)) << shown.toStdString();
                              if (c.listColumn >= 0) {
                                  EXPECT_EQ(shown.section(QLatin1Char('|'), c.listColumn, c.listColumn), words);
                              }
                          }
                      }
                      d->OKButton->Click();
                  }}});
    // The summary in the outer inspector is checked after OK as well, since it words the kinds
    // separately from the legend window.
    EXPECT_FALSE(Inspector->GetValue(Row(QStringLiteral("Legends"))).contains(codeName));
}

// Every aggregation of a field, picked in the inspector as the user does, is shown in words and stored by its value.
TEST_F(OptionEditorsTest, FieldAggregationsShowInWordsAndStoreTheirValues)
{
    QObject *byCustomer = Live(7);
    TTaskField *field = qobject_cast<TTaskDataSet *>(byCustomer)->BaseFields()->GetItem(0);
    ASSERT_NE(field, nullptr);
    Inspector->Load(field);
    const QString path = QStringLiteral("AgrOptions.Type");
    // Opens AgrOptions when the nested row is not there and returns the row's current index. It is
    // called anew before each use, so no index is kept across a pick.
    const auto rowOf = [this, &path] {
        if (Inspector->IndexOfPath(path) < 0)
            Inspector->SetExpanded(Inspector->IndexOfPath(QStringLiteral("AgrOptions")), true);
        return Inspector->IndexOfPath(path);
    };
    // Opens the holder as well as checking it; ValuesAt below needs the row to exist.
    ASSERT_GE(rowOf(), 0);
    const QStringList offered = ValuesAt(path);
    const QMetaEnum type = QMetaEnum::fromType<TaskEnums::TAgrType>();
    EXPECT_EQ(offered.size(), type.keyCount());
    const QRegularExpression codeName(QStringLiteral("\\bagr[A-Z]"));
    for (const QString &words : offered) {
        EXPECT_FALSE(words.contains(codeName)) << words.toStdString();
        rowOf();
        Pick(path, words);
        // Reads the value back through the typed getter, so the model is checked apart from the
        // text the inspector shows.
        EXPECT_EQ(AgrTypeCaption(field->AgrOptions()->Type()), words);
        EXPECT_EQ(Inspector->GetValue(rowOf()), words);
    }
}

// Covers two option collections: the update addresses, with captions and required attributes, and
// the loading scripts, with captions only.
TEST_F(OptionEditorsTest, TaskOptionCollectionsCaptionTheirItemsAndRefuseMissingAttributes)
{
    TTaskOptions *options = Task->Options();
    TUpdateURLItems *updates = options->UpdateOptions()->URLItems();
    // Three items for three captions: a complete one, one without a file name, and a disabled one
    // with neither attribute.
    auto *full = static_cast<TUpdateURLItem *>(updates->Add());
    full->SetHost(QStringLiteral("http://example.org/kv"));
    full->SetFileName(QStringLiteral("task.dkvn"));
    auto *hostOnly = static_cast<TUpdateURLItem *>(updates->Add());
    hostOnly->SetHost(QStringLiteral("http://example.org"));
    auto *off = static_cast<TUpdateURLItem *>(updates->Add());
    off->SetEnabled(false);
    Inspector->Load(options->UpdateOptions());
    const QStringList lines = Inspector->GetValue(Row(QStringLiteral("URLItems"))).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    // The host and file name are joined with a slash that neither of them contains at the seam.
    EXPECT_EQ(lines[0], QStringLiteral("http://example.org/kv/task.dkvn"));
    // Without a file name the caption falls back to the class name; only its end is compared, so a
    // prefix before it does not matter.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("TUpdateURLItem"))) << lines[1].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("[Выключено]"));
    // each incomplete enabled item gets its own message and the dialog stays open
    WithDialogs([&] { EditRow(Inspector, QStringLiteral("URLItems")); },
                {{QStringLiteral("UpdateURLDialog"), [&](TMDialog *d) {
                      // Adds a fourth, enabled item with both attributes empty, which brings the
                      // second message.
                      ActionIn(d, "AddAction")->Execute();
                      d->OKButton->Click();
                      // Lets pending events run first, so that a close requested by OK would show
                      // in the visibility check.
                      QApplication::processEvents();
                      EXPECT_TRUE(d->isVisible());
                      d->CancelButton->Click();
                  }}});
    // The item with only a host lacks one attribute and the added one lacks two. The disabled item
    // is just as empty but gives no message.
    EXPECT_EQ(Messages, (QStringList{QStringLiteral("Не введены обязательные атрибуты:\n* Наименование Файла"),
                                     QStringLiteral("Не введены обязательные атрибуты:\n* URL-адрес\n* Наименование Файла")}));
    // Cancel discarded the item added in the dialog.
    EXPECT_EQ(updates->Count(), 3);

    // the loading scripts: a password is never shown in a caption
    TSQLScriptItems *scripts = options->LoadingOptions()->SQLScripts();
    // The logon appears in the caption when both user and password are set, with six asterisks for
    // a password of 13 characters. A user alone gives the base settings text, and a disabled item
    // gets a suffix.
    const struct {
        QString user, pass;
        bool enabled;
        QString caption;
    } cases[] = {
        {QStringLiteral("scott"), QStringLiteral("sealed-secret"), true, QStringLiteral("user: scott, pass: ******")},
        {QStringLiteral("scott"), QString(), true, QStringLiteral("Базовые настройки")},
        {QString(), QString(), false, QStringLiteral("Базовые настройки - [Выключено]")},
    };
    QStringList expected;
    for (const auto &c : cases) {
        TSQLScriptItem *item = scripts->Add();
        item->Logon()->SetUser(c.user);
        item->Logon()->SetPass(c.pass);
        item->SetEnabled(c.enabled);
        item->SetScript(QStringLiteral("begin null; end;"));
        expected << c.caption;
    }
    Inspector->Load(options->LoadingOptions());
    const QString shown = Inspector->GetValue(Row(QStringLiteral("SQLScripts")));
    // Captions follow the order of the items and are joined without a trailing line break, unlike
    // the legends.
    EXPECT_EQ(shown, expected.join(QLatin1Char('\n')));
    EXPECT_FALSE(shown.contains(QStringLiteral("sealed-secret")));
}

// Levels are named FILTER_n with the lowest unused n. The steps create a gap, fill it, copy past
// it and free it again, so their order decides every expected name.
TEST_F(OptionEditorsTest, TreeFilterLevelsTakeTheSmallestFreeNameAndAreCheckedOnOk)
{
    QObject *tree = Live(30);
    TFilterTreeItems *levels = qobject_cast<TTaskFilterTreeView *>(tree)->Items();
    // Names 0 and 2 are taken on purpose, leaving 1 as the gap to fill.
    levels->GetItem(0)->SetName(QStringLiteral("FILTER_0"));
    TFilterTreeItem *second = levels->Add();
    second->SetName(QStringLiteral("FILTER_2"));
    second->SetCaption(QStringLiteral("Города"));
    // The second level shares the caption "Города" with the first but is disabled, so the two do
    // not count as a repetition yet.
    second->SetEnabled(false);
    Inspector->Load(tree);
    // The editor is fetched before its dialog opens; the handler then drives the dialog through
    // this object's list, inspector and collection.
    auto *editor = dynamic_cast<TFilterTreeViewItemsProperty *>(EditorAt(QStringLiteral("Items")));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("Items"))), QStringLiteral("Города\nГорода - [Выключено]"));
    WithDialogs([&] { EditRow(Inspector, QStringLiteral("Items")); },
                {{QStringLiteral("FilterTreeViewItemsDialog"), [&](TMDialog *d) {
                      editor->Add();
                      // The new level takes the gap, FILTER_1, and is listed by that name.
                      EXPECT_EQ(editor->List->Items()->Get(2), QStringLiteral("FILTER_1"));
                      EXPECT_GE(editor->Inspector->ReadOnlyList()->IndexOf(QStringLiteral("Name")), 0);
                      // a copy never takes a name a level carries
                      editor->List->SetItemIndex(0);
                      // Called by hand after the index is set, as a click would do, so the copy is
                      // made from level 0.
                      editor->ListClick();
                      editor->Copy();
                      // FILTER_0, FILTER_1 and FILTER_2 are all in use by now, so the copy gets 3.
                      // Its caption is copied unchanged, which creates the repetition asked about
                      // later.
                      EXPECT_EQ(GetStrProp(editor->Collection->Items(3), "Name"), QStringLiteral("FILTER_3"));
                      EXPECT_EQ(editor->List->Items()->Get(3), QStringLiteral("Города"));
                      // the copy has no element type yet: required before closing
                      static_cast<TFilterTreeItem *>(editor->Collection->Items(3))->SetNameType(QStringLiteral("sys.ODCINumberList"));
                      // Row 2 is the level added above as FILTER_1. Deleting it leaves FILTER_0,
                      // FILTER_2 and FILTER_3.
                      editor->List->SetItemIndex(2);
                      editor->ListClick();
                      editor->Delete();
                      d->OKButton->Click();
                      QApplication::processEvents();
                      // two enabled levels named alike: asked once, No keeps the dialog open
                      EXPECT_TRUE(d->isVisible());
                      // The refusal is not remembered: the second OK asks again, now gets Yes and
                      // closes the dialog. Hence the same message appears twice below.
                      Answer = [](const QString &) { return true; };
                      d->OKButton->Click();
                  }}});
    EXPECT_EQ(Messages, (QStringList{QStringLiteral("Наименование фильтра <Города> повторяется, продолжить?"),
                                     QStringLiteral("Наименование фильтра <Города> повторяется, продолжить?")}));
    ASSERT_EQ(levels->Count(), 3);
    // The copy moved from index 3 to 2 when the level before it was deleted, and kept its name.
    EXPECT_EQ(levels->GetItem(2)->Name(), QStringLiteral("FILTER_3"));
    // Deleting a level releases its name, so the gap is offered again.
    EXPECT_EQ(TFilterTreeViewItemsProperty::FreeLevelName(levels), QStringLiteral("FILTER_1"));
}

TEST_F(OptionEditorsTest, AnalyticFieldsDateRangesAndSubAnalyticsOfTheOrdersAnalytic)
{
    // Has to precede Live, which then looks up the object in this task.
    OpenTask(QStringLiteral("Аналитика заказов"), QStringLiteral("features.dkvn"));
    auto *view = qobject_cast<TTaskAnalytic *>(Live(5));
    ASSERT_NE(view, nullptr);
    TGroupingAnalytic *grouping = view->AnalyticItems()->FindByID(1)->AsGrouping();
    ASSERT_NE(grouping, nullptr);
    Inspector->Load(grouping);
    // The default field carries a suffix in the summary; here it is the first of the two, which
    // the dialog step below relies on.
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("Fields"))), QStringLiteral("Заказов (по умолчанию)\nСумма"));
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("DateFields"))),
              QStringLiteral("Дата заказа - ORDER_DATE - ORDER_DATE"));
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("GroupingItems"))), QStringLiteral("Сформирован список"));
    // The nested SubItems row exists only while SubAnalytic is expanded.
    Inspector->SetExpanded(Row(QStringLiteral("SubAnalytic")), true);
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("SubAnalytic.SubItems"))), QStringLiteral("Заказы по месяцам"));
    // the default field must stay: switched off, the dialog refuses to close
    auto *fields = dynamic_cast<TAnalyticFieldsProperty *>(EditorAt(QStringLiteral("Fields")));
    ASSERT_NE(fields, nullptr);
    WithDialogs([&] { EditRow(Inspector, QStringLiteral("Fields")); },
                {{QStringLiteral("AnalyticFieldsDialog"), [&](TMDialog *d) {
                      fields->List->SetItemIndex(0);
                      fields->ListClick();
                      // Switches off the first field, the only one marked as default, so no
                      // enabled default is left.
                      fields->Inspector->SetValue(fields->Inspector->IndexOfPath(QStringLiteral("Enabled")),
                                                  QStringLiteral("false"));
                      d->OKButton->Click();
                      QApplication::processEvents();
                      EXPECT_TRUE(d->isVisible());
                      d->CancelButton->Click();
                  }}});
    // A single message: OK was refused once, and the Cancel that followed checked nothing.
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Необходимо указать хотя бы одно поле по умолчанию")});
    // a sub-analytic offers the view's analytics, a date range the date fields of the view's data set
    Inspector->Load(grouping->SubAnalytic()->SubItems()->GetItem(0));
    // The property is an identifier, but the row shows the name of the analytic it refers to.
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("AnalyticID"))), QStringLiteral("Заказы по месяцам"));
    EXPECT_EQ(ValuesAt(QStringLiteral("AnalyticID")),
              (QStringList{QStringLiteral("(None)"), QStringLiteral("Заказы по городам и клиентам"),
                           QStringLiteral("Заказы по месяцам")}));
    // The collection hands out its items by their base type, so the cast is needed to reach
    // FieldOne.
    Inspector->Load(static_cast<TAnalyticDateField *>(grouping->DateFields()->Items(0))->FieldOne());
    EXPECT_EQ(ValuesAt(QStringLiteral("Field")), (QStringList{QStringLiteral("(None)"), QStringLiteral("ORDER_DATE")}));
    EXPECT_EQ(Inspector->GetValue(Row(QStringLiteral("Field"))), QStringLiteral("ORDER_DATE"));
}

// Checks that (None) is a choice in the list and not a host name: picking it clears the property.
TEST_F(OptionEditorsTest, AliasNoneStoresAnEmptyHost)
{
    TExpOptions options;
    options.SetHost(QStringLiteral("orders"));
    Inspector->Load(&options);
    ASSERT_NE(dynamic_cast<TAliasListProperty *>(EditorAt(QStringLiteral("Host"))), nullptr);
    // Only the first entry is compared, so the test does not depend on which aliases follow it.
    EXPECT_EQ(ValuesAt(QStringLiteral("Host")).value(0), QStringLiteral("(None)"));
    Pick(QStringLiteral("Host"), QStringLiteral("(None)"));
    EXPECT_TRUE(options.Host().isEmpty());
    // Sets the text directly instead of picking it, so a typed name is stored as it stands,
    // without a check that the list offers it.
    Inspector->SetValue(Row(QStringLiteral("Host")), QStringLiteral("sales"));
    EXPECT_EQ(options.Host(), QStringLiteral("sales"));
}

} // namespace
} // namespace kvtest
