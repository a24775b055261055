// The data set's frame on the demo's orders data set ("Заказы", ID 3), both engines: the SQL tested by the
// probe, the query's new columns offered as fields (nothing described offered again, whatever the case of
// its name), attribute fields, binds made from a field with a condition the engine runs, and Check.
#include "DemoTaskDbEnv.h"
#include "SideToolBars.h"
#include "tests/common/Screenshots.h"

#include "components/Remembering.h"
#include "components/SplitPanels.h"
#include "components/SqlMemo.h"
#include "designer/DataSetFrame.h"
#include "designer/DesignerEditors.h"
#include "inspector/ClassInspector.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/Fields.h"
#include "taskmodel/TaskDataSet.h"

using namespace kv;

namespace {

constexpr int kOrders = 3;

// Captions come back in item order, so an index found in the result is also the item's index in
// the list. Select and the add-fields dialog's callback rely on that.
QStringList Captions(TListView *list)
{
    QStringList out;
    for (int i = 0; i < list->ItemCount(); ++i)
        out << list->Items(i)->Caption();
    return out;
}

// The caption of the field the field inspector shows (its name is edited in the list).
QString Inspected(TDesignDataSetFrame *frame)
{
    for (int i = 0; i < frame->FieldInspector->Count(); ++i)
        if (frame->FieldInspector->GetName(i) == QLatin1String("DisplayLabel"))
            return frame->FieldInspector->GetValue(i);
    // A visible marker rather than an empty string, so that a missing DisplayLabel row is not
    // mistaken for a field whose label is empty.
    return QStringLiteral("<none>");
}

// Reads the data set itself, not the list view, and keeps the case in which each name is stored.
// Tests compare it to see what was really added.
QStringList FieldNames(const TTaskDataSet *ds)
{
    QStringList out;
    for (int i = 0; i < ds->BaseFields()->Count(); ++i)
        out << ds->BaseFields()->GetItem(i)->FieldName();
    return out;
}

// Runs once per engine. Each test opens its own frame with Open and acts through the frame's
// methods; Modified collects the change notices those raise, one bool for each.
class DataSetFrameTest : public kvtest::DemoTaskDbTest {
protected:
    // Opens the editor on the orders and checks that the object being edited is the very one in
    // frame->DataSet, so what a test sets there is what the frame works on. ASSERT macros need a
    // void function, so this one only EXPECTs; callers assert the returned pointer before using
    // it.
    TDesignDataSetFrame *Open()
    {
        RegisterDesignerEditors(); // as the designer window does
        QObject *live = nullptr;
        auto *frame = ShowFrame<TDesignDataSetFrame>(kOrders, &live);
        EXPECT_TRUE(frame && live == frame->DataSet && frame->DataSet);
        return frame;
    }
    // Makes the named field current, as CreateBind needs. A failed ASSERT here leaves this helper
    // only, not the test that called it.
    void Select(TDesignDataSetFrame *frame, const QString &name)
    {
        // The search is exact in case and gives -1 for an absent name, which the next line stops
        // before it is used as an index.
        const int i = int(Captions(frame->FieldListView).indexOf(name));
        ASSERT_GE(i, 0) << name.toStdString();
        frame->FieldListView->SetSelected(frame->FieldListView->Items(i));
        // ShowField is called outright, so the helper does not depend on a selection made in code
        // raising an event.
        frame->ShowField();
        ASSERT_EQ(frame->CurrentIndex(), i);
    }
    // The rows the memo's query gives with the binds set as named (others null).
    qint64 Rows(const QString &sql, const std::vector<std::pair<QString, QVariant>> &values, const TTaskDataSet *ds)
    {
        // The query becomes a subquery, so its text must be a single select without a closing
        // semicolon. The rows are counted by the engine, whatever columns the query returns.
        TDbQuery q(Admin.get(), QStringLiteral("select count(*) from (%1) t").arg(sql));
        // The names and types come from the data set, so a bind just made by CreateBind is
        // declared too. One left without a value stays null, and its "or :B is null" half lets
        // every row through.
        for (const TSqlProbeBind &b : ProbeBindsOf(ds))
            q.DeclareVariable(b.Name, b.Type);
        // the cities come from the tree filter as a list: none chosen
        q.DeclareVariable(QStringLiteral("CITIES"), otObject);
        q.SetComplexVariable(QStringLiteral("CITIES"), {});
        for (const auto &[name, value] : values)
            q.SetVariable(name, value);
        q.Execute();
        return q.FieldAsInteger(0);
    }
};

TEST(DataSetFrameRules, BindNamesAreUniqueWithoutCase)
{
    TTaskDataSetBinds binds;
    // Whole names are compared, ignoring case. With "id" and "ID_2" present, ID is taken and ID_1
    // is free, so the answer is ID_1; "IDX" and "XID_1" merely contain ID and block nothing.
    const struct {
        QStringList existing;
        const char *field;
        const char *name;
    } cases[] = {
        {{}, "ID", "ID"},
        {{"ID"}, "ID", "ID_1"},
        {{"ID", "ID_1"}, "ID", "ID_2"},
        {{"IDX", "XID_1"}, "ID", "ID"},
        {{"id", "ID_2"}, "ID", "ID_1"}, // a gap is filled, never a name twice
        {{"ID", "Id_1", "ID_2"}, "ID", "ID_3"},
    };
    for (const auto &c : cases) {
        // One collection serves all the cases, so names left from the case before would push the
        // suffix up.
        binds.Clear();
        for (const QString &n : c.existing)
            binds.Add()->SetName(n);
        EXPECT_EQ(NewBindName(&binds, QLatin1String(c.field)), QLatin1String(c.name)) << c.existing.join(u',').toStdString();
    }
}

TEST(DataSetFrameRules, ConditionsNameTheColumnAsTheSelectListComputesIt)
{
    // PostgreSQL does not let a where clause use a select-list alias, so the condition repeats the
    // expression behind it: "c.name as customer" gives c.name. The outer list counts, not the one
    // inside "with", and a "from" within parentheses does not end it. Where no expression is
    // found, as with "*" or an alias that stands only in a comment, the field's own name is used.
    const struct {
        const char *sql;
        const char *field;
        const char *condition;
    } cases[] = {
        {"select o.id, o.order_date from demo_orders o", "ID", "(o.id = :B or :B is null)"},
        {"select o.id, c.name as customer from t o", "CUSTOMER", "(c.name = :B or :B is null)"},
        {"select o.id, c.name customer from t o", "Customer", "(c.name = :B or :B is null)"},
        {"select distinct upper(c.name) as \"NAME\" from t c", "NAME", "(upper(c.name) = :B or :B is null)"},
        {"with w as (select 1 as x) select w.x, (select max(y) from z) as top from w", "TOP",
         "((select max(y) from z) = :B or :B is null)"},
        {"select * from demo_orders", "STATE_ID", "(STATE_ID = :B or :B is null)"},
        {"select a.n from t a -- , b.m as other", "OTHER", "(OTHER = :B or :B is null)"},
    };
    for (const auto &c : cases)
        for (TDbEngine e : {TDbEngine::SQLite, TDbEngine::PostgreSQL})
            EXPECT_EQ(BindCondition(QString::fromUtf8(c.sql), QLatin1String(c.field), QStringLiteral("B"), e),
                      QString::fromUtf8(c.condition))
                << c.sql;
    // The name is written into the SQL as text, so anything but a plain identifier must throw. "X)
    // or (1 = 1" would close the condition's parenthesis and add a test of its own; Cyrillic
    // letters and an empty name are refused as well.
    for (const char *bad : {"BAD NAME", "X) or (1 = 1", "ДАТА", ""})
        EXPECT_THROW(BindCondition(QStringLiteral("select 1 as n"), QString::fromUtf8(bad), QStringLiteral("B"), TDbEngine::SQLite),
                     EConvertError)
            << bad;
    // The bind's name goes into the same text and is held to the same rule, even when the field's
    // name is good.
    EXPECT_THROW(BindCondition(QStringLiteral("select 1 as n"), QStringLiteral("N"), QStringLiteral("B; drop"), TDbEngine::SQLite),
                 EConvertError);
}

TEST_P(DataSetFrameTest, RegisteredAndLoadedWithTheOrders)
{
    TDesignDataSetFrame *frame = Open();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->objectName(), QStringLiteral("DataSetFrame"));
    // The other tests count from this order: CUSTOMER is item 2, and the first field added gets
    // index 5.
    EXPECT_EQ(Captions(frame->FieldListView).join(u','), QStringLiteral("ID,ORDER_DATE,CUSTOMER,STATE,PAYMENT"));
    EXPECT_EQ(frame->FieldListView->Items(0)->SubItems().value(0), QStringLiteral("Номер"));
    EXPECT_EQ(frame->SQLMemo->Text(), frame->DataSet->SQLText());
    // The first field is current straight after loading, without a click, and the inspector
    // already shows it.
    EXPECT_EQ(frame->CurrentIndex(), 0);
    EXPECT_EQ(Inspected(frame), frame->DataSet->BaseFields()->GetItem(0)->DisplayLabel());
    // the field list sits left of the inspector and above the SQL panel
    EXPECT_LT(frame->FieldListView->geometry().right(), frame->FieldInspector->parentWidget()->geometry().left());
    EXPECT_LT(frame->FieldListView->geometry().bottom(), frame->SQLPanel->geometry().top());
    // the longest name is read whole beside its picture, with the margins of a list item
    const QFontMetrics fm(frame->FieldListView->font());
    EXPECT_GE(frame->FieldListView->columnWidth(0),
              fm.horizontalAdvance(QStringLiteral("ORDER_DATE")) + frame->FieldListView->iconSize().width() + 12);
}

TEST_P(DataSetFrameTest, TheOrdersQueryIsProbedWithItsBinds)
{
    TDesignDataSetFrame *frame = Open();
    ASSERT_TRUE(frame);
    // The probe gets names and types of the binds but no values; that is enough for the engine to
    // describe the columns.
    const auto columns = ProbeSqlColumns(Admin.get(), frame->DataSet->SQLText(), ProbeBindsOf(frame->DataSet));
    QStringList names;
    for (const auto &c : columns)
        names << c.Name;
    EXPECT_EQ(names.join(u','), QStringLiteral("ID,ORDER_DATE,CUSTOMER,STATE,PAYMENT"));
    EXPECT_EQ(columns[0].Type, otInteger);
    EXPECT_TRUE(frame->CheckSQL());
    // Looked at after both the direct probe and CheckSQL, so neither may leave a transaction open
    // on this connection.
    EXPECT_FALSE(Admin->InTransaction());
}

TEST_P(DataSetFrameTest, NewColumnsAreOfferedOnceAndAddedAsTicked)
{
    TDesignDataSetFrame *frame = Open();
    ASSERT_TRUE(frame);
    // a description written in lower case still describes its column
    frame->DataSet->BaseFields()->GetItem(2)->SetFieldName(QStringLiteral("customer"));
    // The three columns are put in the memo and Check is not called, so AddFields has to work from
    // the text being edited.
    frame->SQLMemo->SetText(frame->DataSet->SQLText().replace(QStringLiteral("select o.id, o.order_date,"),
                                                              QStringLiteral("select o.id, o.order_date, o.state_id as con_state, "
                                                                             "o.customer_id, c.phone,")));
    QStringList offered;
    // The watcher must stand before AddFields is called, since the dialog is answered while that
    // call is still running. Dialogs with another object name are left alone.
    kvtest::TShownWatcher<TMDialog> dialogs([&](TMDialog *d) {
        if (d->objectName() != QLatin1String("AddFieldsDialog"))
            return;
        offered = Captions(frame->AddFieldsListView);
        // Only PHONE is touched. The other two are added without being ticked here, which shows
        // that offered columns start ticked.
        frame->AddFieldsListView->Items(int(offered.indexOf(QStringLiteral("PHONE"))))->SetChecked(false);
        d->SetModalResult(mrOk);
    });
    frame->AddFields();
    EXPECT_EQ(offered.join(u','), QStringLiteral("CON_STATE,CUSTOMER_ID,PHONE"));
    EXPECT_EQ(FieldNames(frame->DataSet).join(u','), QStringLiteral("ID,ORDER_DATE,customer,STATE,PAYMENT,CON_STATE,CUSTOMER_ID"));
    const TTaskField *state = frame->DataSet->BaseFields()->FindByName(QStringLiteral("CON_STATE"));
    EXPECT_EQ(state->FieldType(), cftInteger);
    // The lookup type is set by AddFields itself; nothing in the test chooses it for CON_STATE.
    EXPECT_EQ(state->LookupGroup()->LookupType(), ltCon);
    // Five fields were there and two were added at indexes 5 and 6; the last one added becomes
    // current.
    EXPECT_EQ(frame->CurrentIndex(), 6);
    // Two fields added in one go raise a single notice, not one each.
    EXPECT_EQ(Modified, std::vector<bool>{false});

    // everything described: no dialog at all
    offered.clear();
    // The watcher is still in place, so a dialog opened now would fill the cleared list again.
    frame->SQLMemo->SetText(QStringLiteral("select o.id, o.order_date from demo_orders o"));
    frame->AddFields();
    EXPECT_TRUE(offered.isEmpty());
    // Still the five and the two added: a field whose column has left the query is not removed.
    EXPECT_EQ(frame->DataSet->BaseFields()->Count(), 7);
}

TEST_P(DataSetFrameTest, CheckTestsTheQueryAndAsksOnAFailure)
{
    TDesignDataSetFrame *frame = Open();
    ASSERT_TRUE(frame);
    const QString stored = frame->DataSet->SQLText();
    // The case answered with Yes has to stay last: it replaces the data set's text, while the
    // cases before it expect the stored one to be kept.
    const struct {
        const char *sql;
        int answer;
        bool result;
        const char *message; // part of the question
    } cases[] = {
        {"select id, nope from demo_orders", IDNO, false, "nope"},
        {"delete from demo_orders", IDNO, false, "изменяет"},
        {"select 1 as n; delete from demo_orders", IDNO, false, "только один запрос"},
        {"select id from demo_orders where", IDYES, true, ""},
    };
    for (const auto &c : cases) {
        // A new answerer for each case, so the count of one box below belongs to that case alone.
        kvtest::TMessageBoxAnswerer boxes;
        boxes.Answer = [&](const QString &) { return c.answer; };
        frame->SQLMemo->SetText(QString::fromUtf8(c.sql));
        EXPECT_EQ(frame->Check(), c.result) << c.sql;
        ASSERT_EQ(boxes.Boxes.size(), 1u) << c.sql;
        EXPECT_TRUE(boxes.Boxes[0].text.endsWith(QStringLiteral("\nПродолжить?"))) << c.sql;
        // before the engine's words, in Russian: what failed and what "Да" does
        EXPECT_TRUE(boxes.Boxes[0].text.startsWith(
            QStringLiteral("Запрос набора данных не прошёл проверку. «Да» — принять текст запроса как есть")))
            << boxes.Boxes[0].text.toStdString();
        EXPECT_TRUE(boxes.Boxes[0].text.contains(QString::fromUtf8(c.message))) << boxes.Boxes[0].text.toStdString();
        EXPECT_EQ(frame->DataSet->SQLText(), c.result ? QString::fromUtf8(c.sql) : stored) << c.sql;
    }
    // All the rows are still there, so neither delete was carried out while its text was being
    // tested.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from demo_orders")), 2000);
    // a good text passes without a question; blanks around it are no change
    kvtest::TMessageBoxAnswerer boxes;
    frame->SQLMemo->SetText(QStringLiteral("\n  ") + stored + QStringLiteral("  \n"));
    Modified.clear();
    // The last case left its broken text in the data set. The stored one is put back so that the
    // memo differs from it only by the blanks.
    frame->DataSet->SetSQLText(stored);
    EXPECT_TRUE(frame->Check());
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_TRUE(Modified.empty());
}

TEST_P(DataSetFrameTest, ABindMadeFromAFieldFiltersTheQuery)
{
    TDesignDataSetFrame *frame = Open();
    ASSERT_TRUE(frame);
    // New binds go to the end, so this count is also the index of the first one made here.
    const int binds = frame->DataSet->Binds()->Count();
    Select(frame, QStringLiteral("ORDER_DATE"));
    frame->CreateBind();
    Select(frame, QStringLiteral("CUSTOMER"));
    frame->CreateBind();
    // A second bind from the same field is allowed; its name moves on from CUSTOMER to CUSTOMER_1.
    frame->CreateBind();
    ASSERT_EQ(frame->DataSet->Binds()->Count(), binds + 3);
    const TTaskDataSetBind *date = frame->DataSet->Binds()->GetItem(binds);
    EXPECT_EQ(date->Name(), QStringLiteral("ORDER_DATE"));
    EXPECT_EQ(date->Type(), cftDate);
    EXPECT_EQ(frame->DataSet->Binds()->GetItem(binds + 1)->Name(), QStringLiteral("CUSTOMER"));
    EXPECT_EQ(frame->DataSet->Binds()->GetItem(binds + 2)->Name(), QStringLiteral("CUSTOMER_1"));
    const QString sql = frame->SQLMemo->Text();
    EXPECT_TRUE(sql.contains(QStringLiteral("(o.order_date = :ORDER_DATE or :ORDER_DATE is null)"))) << sql.toStdString();
    EXPECT_TRUE(sql.contains(QStringLiteral("(c.name = :CUSTOMER or :CUSTOMER is null)"))) << sql.toStdString();
    EXPECT_EQ(Modified, (std::vector<bool>{true, true, true}));
    // the engine runs the text: the probe passes and the binds filter
    EXPECT_TRUE(frame->Check());
    // Check is what carries the memo's text into the data set, trimmed at both ends.
    EXPECT_EQ(frame->DataSet->SQLText(), sql.trimmed());
    // With every bind null each added condition is true, so the full 2000 orders come back.
    EXPECT_EQ(Rows(sql, {}, frame->DataSet), 2000);
    // The expected count is taken from the table directly, with the date written the way each
    // engine compares it: a date literal for PostgreSQL, a plain string otherwise.
    EXPECT_EQ(Rows(sql, {{QStringLiteral("ORDER_DATE"), QDateTime(QDate(2025, 1, 2), QTime())}}, frame->DataSet),
              Count(QStringLiteral("select count(*) from demo_orders where order_date = %1")
                        .arg(IsPg() ? QStringLiteral("date '2025-01-02'") : QStringLiteral("'2025-01-02'"))));
    // Only CUSTOMER is given a value; CUSTOMER_1 stays null and takes nothing away from the four
    // rows.
    EXPECT_EQ(Rows(sql, {{QStringLiteral("CUSTOMER"), QStringLiteral("Клиент 7")}}, frame->DataSet), 4);

    // a field whose name is no identifier gets no bind
    frame->DataSet->BaseFields()->GetItem(frame->CurrentIndex())->SetFieldName(QStringLiteral("BAD NAME"));
    kvtest::TMessageBoxAnswerer boxes;
    // The exception must leave both the binds and the memo as they were, which the next two lines
    // check: no bind without its condition.
    EXPECT_THROW(frame->CreateBind(), EConvertError);
    EXPECT_EQ(frame->DataSet->Binds()->Count(), binds + 3);
    EXPECT_EQ(frame->SQLMemo->Text(), sql);
}

TEST_P(DataSetFrameTest, AttributeFieldsAndCopiesComeFromTheDialog)
{
    TDesignDataSetFrame *frame = Open();
    ASSERT_TRUE(frame);
    int shown = 0;
    // The watcher calls whatever this holds when a dialog appears, so it is set anew before each
    // AddAttrField or CopyField.
    std::function<void(TAddAttrFieldDialog *)> answer;
    kvtest::TShownWatcher<TAddAttrFieldDialog> dialogs([&](TAddAttrFieldDialog *d) {
        ++shown;
        answer(d);
    });
    kvtest::TMessageBoxAnswerer boxes;
    // an empty name is refused and the dialog stays
    answer = [&](TAddAttrFieldDialog *d) {
        EXPECT_EQ(d->FieldNameEdit->Text(), QStringLiteral("ATTR_"));
        d->FieldNameEdit->SetText(QString());
        d->SetModalResult(mrOk);
        // Lets the refused OK be handled before looking whether the dialog is still visible. Only
        // then is the name filled in and OK given again.
        QApplication::processEvents();
        EXPECT_TRUE(d->isVisible());
        d->FieldNameEdit->SetText(QStringLiteral("ATTR_NOTE"));
        d->TypeComboBox->SetItemIndex(2);
        d->CaptionEdit->SetText(QStringLiteral("примечание"));
        d->SetModalResult(mrOk);
    };
    frame->AddAttrField();
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].text, QStringLiteral("Введите имя поля (FieldName)"));
    const TTaskField *attr = frame->DataSet->BaseFields()->FindByName(QStringLiteral("ATTR_NOTE"));
    ASSERT_TRUE(attr);
    EXPECT_EQ(attr->Type(), tftDynamic);
    EXPECT_TRUE(attr->InternalCalc());
    EXPECT_EQ(attr->FieldType(), cftString);
    // The caption was typed with a small first letter; the stored label begins with a capital.
    EXPECT_EQ(attr->DisplayLabel(), QStringLiteral("Примечание"));
    EXPECT_EQ(frame->CurrentIndex(), 5);
    EXPECT_TRUE(frame->FieldListView->Items(5)->font(1).underline());
    EXPECT_EQ(Inspected(frame), attr->DisplayLabel());

    // the copy of a dynamic field is proposed with the prefix and the source's type
    answer = [&](TAddAttrFieldDialog *d) {
        EXPECT_EQ(d->FieldNameEdit->Text(), QStringLiteral("ATTR_"));
        EXPECT_EQ(d->GetFieldType(), int(cftString));
        d->FieldNameEdit->SetText(QStringLiteral("ATTR_NOTE2"));
        d->SetModalResult(mrOk);
    };
    // The field just added is still current, so it is the one copied.
    frame->CopyField();
    // One dialog for the new field and one for the copy: the refused name did not open another.
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(FieldNames(frame->DataSet).join(u','), QStringLiteral("ID,ORDER_DATE,CUSTOMER,STATE,PAYMENT,ATTR_NOTE,ATTR_NOTE2"));
}

TEST_P(DataSetFrameTest, FieldsMoveAndGoAsTheListShows)
{
    TDesignDataSetFrame *frame = Open();
    ASSERT_TRUE(frame);
    frame->MoveField(true); // the first goes nowhere, still a change
    EXPECT_EQ(Modified.size(), 1u);
    frame->MoveField(false);
    EXPECT_EQ(Captions(frame->FieldListView).join(u','), QStringLiteral("ORDER_DATE,ID,CUSTOMER,STATE,PAYMENT"));
    // The selection follows the moved field: ID went from 0 to 1 and is still current.
    EXPECT_EQ(frame->CurrentIndex(), 1);
    frame->UpdateActions();
    EXPECT_TRUE(frame->UpMoveAction->Enabled());
    kvtest::TMessageBoxAnswerer boxes;
    // With No the field stays, so the second DeleteField below meets the same selected ORDER_DATE.
    boxes.Answer = [](const QString &) { return IDNO; };
    frame->FieldListView->SetSelected(frame->FieldListView->Items(0));
    frame->ShowField();
    frame->DeleteField();
    EXPECT_EQ(frame->DataSet->BaseFields()->Count(), 5);
    // Without a function of its own the answerer lets the deletion go ahead.
    boxes.Answer = {};
    frame->DeleteField();
    ASSERT_EQ(boxes.Boxes.size(), 2u);
    EXPECT_EQ(boxes.Boxes[1].text, QStringLiteral("Удалить <ORDER_DATE> ?"));
    EXPECT_EQ(Captions(frame->FieldListView).join(u','), QStringLiteral("ID,CUSTOMER,STATE,PAYMENT"));
    // After a deletion the inspector turns to the field that took the place, here ID at index 0.
    EXPECT_EQ(Inspected(frame), frame->DataSet->BaseFields()->GetItem(0)->DisplayLabel());
    frame->DeleteAllFields();
    EXPECT_EQ(frame->FieldListView->ItemCount(), 0);
    EXPECT_EQ(frame->FieldInspector->Count(), 0);
    frame->UpdateActions();
    EXPECT_FALSE(frame->DeleteAction->Enabled());
    EXPECT_FALSE(frame->AllDeleteAction->Enabled());
    // With no fields left, deleting is off but adding an attribute field must stay possible, as it
    // needs no current field.
    EXPECT_TRUE(frame->AddAttrFieldAction->Enabled());
}

TEST_P(DataSetFrameTest, MarkersGoInAtTheCaret)
{
    TDesignDataSetFrame *frame = Open();
    ASSERT_TRUE(frame);
    frame->SQLMemo->SetText(QStringLiteral("select 1 as n where 1 = 1"));
    // 25 is the length of the text, so the marker lands at its very end.
    frame->SQLMemo->SetSelStart(25);
    frame->AddHintFilterAction->Execute();
    EXPECT_EQ(frame->SQLMemo->Text(), QStringLiteral("select 1 as n where 1 = 1/*ADD_FILTER*/"));
    // The caret stays in front of the inserted marker rather than moving past it.
    EXPECT_EQ(frame->SQLMemo->SelStart(), 25);
    // Position 6 is right after "select", before the space.
    frame->SQLMemo->SetSelStart(6);
    frame->AddHintAttrFieldAction->Execute();
    EXPECT_TRUE(frame->SQLMemo->Text().startsWith(QStringLiteral("select/*ATTR_FIELD*/ 1")));
    // a bind's condition joins the marker
    frame->SQLMemo->SetText(QStringLiteral("select o.id from demo_orders o where 1 = 1 /*ADD_FILTER*/ order by 1"));
    // No field was chosen, so the current one is ID, the first. Its condition follows the marker,
    // ahead of "order by", and the marker itself stays in the text.
    frame->CreateBind();
    EXPECT_EQ(frame->SQLMemo->Text(),
              QStringLiteral("select o.id from demo_orders o where 1 = 1 /*ADD_FILTER*/ and (o.id = :ID or :ID is null)\n order by 1"));
}

// The side bars of the field list and of the query show their pictures whole in one column each, no wider
// than they need.
TEST_P(DataSetFrameTest, TheSideBarsAreColumnsAsWideAsTheirButtons)
{
    TDesignDataSetFrame *frame = Open();
    ASSERT_NE(frame, nullptr);
    // The helper's result is the number of side bars it checked: one for the field list, one for
    // the query.
    EXPECT_EQ(kvtest::ExpectSideBarsShowTheirButtonsWhole(frame), 2);
    // The engine's name is part of the file name, so the two runs do not overwrite each other's
    // picture.
    EXPECT_TRUE(frame->window()->grab().save(
        kvtest::ScreenshotPath(QStringLiteral("data-set-frame-side-bars-%1.png").arg(QString::fromStdString(GetParam())))));
}

// Bodies written with TEST_P run only once the suite is given its parameters, here the engines.
KV_DB_TEST_ENGINES(DataSetFrameTest);

} // namespace
