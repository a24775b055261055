// The stored definition of an analytic view: store rules through the serializer, the kind switch of an
// item, ID and key lookups, the field links of grouping items, field layouts from data sets on both
// engines, and the axis scale applied to a real chart.
#include "analytics/AnalyticClasses.h"
#include "analytics/AnalyticModel.h"
#include "controls/BaseChart.h"
#include "foundation/Serializer.h"
#include "platform/core/ClassRegistry.h"
#include "platform/db/DbDataSet.h"
#include "taskmodel/TaskDataSet.h"
#include "tests/platform/db/DbFixture.h"

#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <functional>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// The elements written directly inside an object's text (one level of tabs below its class tag).
QStringList TopTags(const QString &text)
{
    // Works on the indentation alone: a line counts if it starts with exactly one tab and is not a
    // closing tag. The name is cut from behind the tab and the angle bracket up to the first
    // closing bracket, so for a tab followed by <ID>4</ID> that bracket is at index 4 and mid(2,
    // 2) gives ID. Deeper elements start with two tabs and are passed over.
    QStringList tags;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char('\t')) || line.startsWith(QStringLiteral("\t\t")) ||
            line.startsWith(QStringLiteral("\t</")))
            continue;
        const qsizetype end = line.indexOf(QLatin1Char('>'));
        tags << line.mid(2, end - 2);
    }
    return tags;
}

TEST(AnalyticItems, NextIdIsOneMoreThanTheLargestWhateverTheOrder)
{
    // The pair {3, 7} and {7, 3} tells the largest ID from the last one added: both must give 8.
    // An empty list starts at 1, a single ID of 0 gives 1 as well, and duplicates do no harm, as
    // {5, 5, 2} gives 6. Both list classes are held to the same table.
    const struct {
        QList<int> ids;
        int next;
    } cases[] = {{{}, 1}, {{3, 7}, 8}, {{7, 3}, 8}, {{0}, 1}, {{5, 5, 2}, 6}};
    for (const auto &c : cases) {
        TAnalyticItems items;
        for (int id : c.ids)
            items.Add()->SetID(id);
        EXPECT_EQ(items.NextID(), c.next) << c.ids.size();
        TGroupingItems grouping;
        for (int id : c.ids)
            grouping.Add()->SetID(id);
        EXPECT_EQ(grouping.NextID(), c.next);
    }
}

TEST(AnalyticItems, AddItemNumbersItemsAndMakesTheAnalyticAtOnce)
{
    TAnalyticItems items;
    // The OID is set before any item is added, because the checks below follow it down from the
    // list through the item to the analytic and its nested lists.
    items.SetOID(42);
    TAnalyticItem *folder = items.AddItem(0, atFolder, QStringLiteral("Папка"));
    TAnalyticItem *grouping = items.AddItem(folder->ID(), atGrouping, QStringLiteral("По складам"));
    EXPECT_EQ(folder->ID(), 1);
    EXPECT_EQ(grouping->ID(), 2);
    // FK_ID holds the ID of the parent, here folder 1, while the parent 0 passed for the folder
    // itself means the top level.
    EXPECT_EQ(grouping->FK_ID(), 1);
    ASSERT_NE(grouping->AsGrouping(), nullptr);
    EXPECT_EQ(folder->Analytic(), nullptr);
    // the owner's ID travels to the analytic and on to its lists
    EXPECT_EQ(grouping->AsGrouping()->OID(), 42);
    EXPECT_EQ(grouping->AsGrouping()->Fields()->OID(), 42);
    EXPECT_EQ(grouping->AsGrouping()->Events()->OID(), 42);
    EXPECT_EQ(grouping->AsGrouping()->GroupingItems()->OID(), 42);
    EXPECT_EQ(grouping->AsGrouping()->SubAnalytic()->SubItems()->OID(), 42);
    EXPECT_EQ(grouping->AsGrouping()->ChartOptions()->OID(), 42);
    // This range is added after the analytic was made, so it shows that a later child takes the
    // OID from its list too, down to the default-date text inside its first date.
    TAnalyticDateField *range = grouping->Analytic()->DateFields()->Add();
    ASSERT_NE(range->FieldOne(), nullptr);
    EXPECT_EQ(range->FieldOne()->DefaultSQLText()->OID(), 42);
    EXPECT_EQ(range->FieldTwo()->OID(), 42);

    EXPECT_EQ(items.FindByID(2), grouping);
    EXPECT_EQ(items.FindByID(9), nullptr);
    EXPECT_EQ(items.GetCaption(1), QStringLiteral("Папка"));
    EXPECT_EQ(items.GetCaption(9), QString());
}

TEST(AnalyticItem, SetTypeReplacesTheAnalyticOnlyWhenTheKindChanges)
{
    TAnalyticItems items;
    TAnalyticItem *item = items.AddItem(0, atGrouping, QStringLiteral("A"));
    TGroupingAnalytic *grouping = item->AsGrouping();
    grouping->Fields()->Add()->SetSQLText(QStringLiteral("count(*)"));

    // Setting the kind the item already has must be a no-op. The same pointer and the one field
    // still present prove that the definition was neither rebuilt nor emptied, which matters to a
    // caller that assigns the type again without meaning to lose anything.
    item->SetType(atGrouping);
    EXPECT_EQ(item->AsGrouping(), grouping);
    EXPECT_EQ(item->Analytic()->Fields()->Count(), 1);

    // A different kind gets a new analytic with its own initial values, and nothing is carried
    // over: the field added above is gone, so the count is 0. The pointer in grouping belongs to
    // the replaced analytic and must not be used from here on.
    item->SetType(atDynamic);
    ASSERT_NE(item->AsDynamic(), nullptr);
    EXPECT_EQ(item->AsGrouping(), nullptr);
    EXPECT_EQ(item->AsState(), nullptr);
    EXPECT_EQ(item->AsDynamic()->DefaultStepType(), satDay);
    EXPECT_EQ(item->AsDynamic()->StepTypes(), StepSet({satDay, satWeek, satMonth, satYear}));
    EXPECT_EQ(item->AsDynamic()->DefaultStepCount(), 1);
    EXPECT_EQ(item->Analytic()->Fields()->Count(), 0);

    item->SetType(atState);
    ASSERT_NE(item->AsState(), nullptr);
    EXPECT_EQ(item->AsState()->StepTypes(), DefaultStepTypes());

    // Neither kind has an analytic, so a switch to one of them drops the existing one. Code that
    // goes on to use Analytic() has to check for null after such a change.
    for (TAnalyticType none : {atFolder, atNone}) {
        item->SetType(none);
        EXPECT_EQ(item->Analytic(), nullptr);
        EXPECT_EQ(item->AsDynamic(), nullptr);
    }
}

TEST(AnalyticItem, ImageIndexAndHiddenPropertiesByKind)
{
    // The folder row is the one that also lists Analytic, whereas atNone does not, although both
    // kinds have no analytic. The image -1 belongs to atNone; the other kinds each have an image
    // of their own.
    const struct {
        TAnalyticType type;
        int image;
        const char *hidden;
    } cases[] = {
        {atNone, -1, "ID;FK_ID;Type;Caption"},
        {atFolder, 19, "ID;FK_ID;Type;Caption;Analytic"},
        {atGrouping, 132, "ID;FK_ID;Type;Caption"},
        {atDynamic, 131, "ID;FK_ID;Type;Caption"},
        {atState, 134, "ID;FK_ID;Type;Caption"},
    };
    TAnalyticItems items;
    for (const auto &c : cases) {
        TAnalyticItem *item = items.AddItem(0, c.type, QString());
        EXPECT_EQ(item->GetImageIndex(), c.image) << int(c.type);
        EXPECT_EQ(item->GetPropertyList(), QString::fromLatin1(c.hidden)) << int(c.type);
    }
}

TEST(AnalyticItem, AFolderWritesNoAnalyticAndAGroupingOneRoundTrips)
{
    TAnalyticItems items;
    TAnalyticItem *folder = items.AddItem(0, atFolder, QStringLiteral("Папка"));
    const QString folderText = ObjectToText(folder);
    // The tags are compared as an ordered list, so the test fixes the order of the elements too.
    // Type comes after Caption, and no Analytic element follows it for a folder.
    EXPECT_EQ(TopTags(folderText), (QStringList{"ID", "FK_ID", "Caption", "Type"})) << folderText.toStdString();

    TAnalyticItem *item = items.AddItem(1, atGrouping, QStringLiteral("По складам"));
    TGroupingAnalytic *g = item->AsGrouping();
    g->SetDefaultSeries(stPie);
    g->SetSQLText(QStringLiteral("select 1"));
    TAnalyticField *f = g->Fields()->Add();
    f->SetSQLText(QStringLiteral("sum(AMOUNT)"));
    // The caption holds angle brackets, the very characters that mark elements in the text, so it
    // comes back whole only if the serializer escapes them when writing and restores them when
    // reading.
    f->SetCaption(QStringLiteral("Сумма <руб>"));
    f->SetColor(clRed);
    f->ChartScaled()->SetMaxAutomatic(false);
    f->ChartScaled()->SetMaxValue(2.5f);
    TAnalyticDateField *range = g->DateFields()->Add();
    range->SetCaption(QStringLiteral("Дата заказа"));
    range->FieldOne()->SetField(QStringLiteral("ORDER_DATE"));
    range->FieldOne()->DefaultSQLText()->SetSQLText(QStringLiteral("trunc(sysdate)"));
    range->FieldTwo()->SetField(QStringLiteral("ORDER_DATE"));
    g->SubAnalytic()->SubItems()->Add()->SetAnalyticID(3);
    TGroupingItem *store = g->GroupingItems()->AddItem(0, QStringLiteral("Склад"), false);
    store->SetFieldName(QStringLiteral("STORE_ID"));
    store->SetLookupType(ltDic);
    store->SetLookupNum(12);
    g->ChartOptions()->Marks()->SetMultiLine(true);
    item->DefaultOptions()->Fields()->Add(QStringLiteral("FIELD_1"), 80, false);

    const QString text = ObjectToText(item);
    TAnalyticItems other;
    // The copy starts as an item without a type. Reading the text has to give it the grouping kind
    // before the nested lists have anywhere to go, hence the ASSERT on AsGrouping() before the
    // copy is looked at further.
    TAnalyticItem *copy = other.Add();
    ObjectFromText(copy, text);
    ASSERT_NE(copy->AsGrouping(), nullptr) << text.toStdString();
    // Writing the copy again and comparing the texts covers all that was stored at once. It would
    // not notice a value missing from both texts, so the checks below read single values back,
    // some of them from deep inside the nested records.
    EXPECT_EQ(ObjectToText(copy), text);
    EXPECT_EQ(copy->AsGrouping()->DefaultSeries(), stPie);
    EXPECT_EQ(copy->Analytic()->Fields()->GetItem(0)->Caption(), QStringLiteral("Сумма <руб>"));
    EXPECT_FLOAT_EQ(copy->Analytic()->Fields()->GetItem(0)->ChartScaled()->MaxValue(), 2.5f);
    EXPECT_EQ(copy->Analytic()->DateFields()->GetItem(0)->FieldOne()->DefaultSQLText()->SQLText(),
              QStringLiteral("trunc(sysdate)"));
    EXPECT_EQ(copy->AsGrouping()->GroupingItems()->GetItem(0)->LookupNum(), 12);
    EXPECT_EQ(copy->DefaultOptions()->Fields()->GetItem(0)->Width(), 80);
    EXPECT_TRUE(text.contains(QStringLiteral("<TDefaultOptions>")) || text.contains(QStringLiteral("<DefaultOptions>")));
}

TEST(AnalyticItem, TypeReadBeforeAnalyticFillsTheNewAnalytic)
{
    // The order of the elements carries the meaning here. Reading Type calls the dynamic analytic
    // into being, and the Analytic element then fills that object; the other way round there would
    // be no object of the right kind to fill.
    const QString text = QStringLiteral("<TAnalyticItem>\n"
                                        "\t<ID>4</ID>\n"
                                        "\t<Type>atDynamic</Type>\n"
                                        "\t<Analytic>\n"
                                        "\t\t<DefaultStepType>satMonth</DefaultStepType>\n"
                                        "\t\t<StepTypes>satHour,satMonth</StepTypes>\n"
                                        "\t\t<DefaultStepCount>3</DefaultStepCount>\n"
                                        "\t</Analytic>\n"
                                        "</TAnalyticItem>");
    TAnalyticItems items;
    TAnalyticItem *item = items.Add();
    ObjectFromText(item, text);
    EXPECT_EQ(item->ID(), 4);
    ASSERT_NE(item->AsDynamic(), nullptr);
    EXPECT_EQ(item->AsDynamic()->DefaultStepType(), satMonth);
    // The stored set replaces the initial one and is not merged with it: satDay, satWeek and
    // satYear are in a new dynamic analytic but not in the text, and they have to be missing from
    // the result.
    EXPECT_EQ(item->AsDynamic()->StepTypes(), StepSet({satHour, satMonth}));
    EXPECT_EQ(item->AsDynamic()->DefaultStepCount(), 3);
}

// Each case changes one value away from its initial one; the text then holds that element and the
// untouched object's text does not.
TEST(AnalyticModelStore, OnlyValuesAwayFromTheirInitialOnesAreWritten)
{
    using Mutate = std::function<void(TGroupingAnalytic *)>;
    // Most patterns include the value and the opening bracket of the closing tag, so <DrawEvery>2<
    // cannot match a value such as 25. Patterns with the bare tag are enough where the presence of
    // the element is the point. Fractions are stored with a comma: -1.5f has to appear as -1,5.
    const struct {
        const char *what;
        Mutate mutate;
        const char *element;
    } cases[] = {
        {"Enabled", [](TGroupingAnalytic *a) { a->SetEnabled(false); }, "<Enabled>"},
        {"DefaultDiagram", [](TGroupingAnalytic *a) { a->SetDefaultDiagram(dtParetoDesc); }, "<DefaultDiagram>dtParetoDesc<"},
        {"DefaultSeries", [](TGroupingAnalytic *a) { a->SetDefaultSeries(stLines); }, "<DefaultSeries>stLines<"},
        {"Marks.Visible", [](TGroupingAnalytic *a) { a->ChartOptions()->Marks()->SetVisible(false); }, "<Visible>"},
        {"Marks.DrawEvery", [](TGroupingAnalytic *a) { a->ChartOptions()->Marks()->SetDrawEvery(2); }, "<DrawEvery>2<"},
        {"Marks.Style", [](TGroupingAnalytic *a) { a->ChartOptions()->Marks()->SetStyle(chart::smsPercent); }, "<Style>smsPercent<"},
        {"Marks.TextAlign", [](TGroupingAnalytic *a) { a->ChartOptions()->Marks()->SetTextAlign(ui::taLeftJustify); },
         "<TextAlign>taLeftJustify<"},
        {"ScaledLeft.MinAutomatic", [](TGroupingAnalytic *a) { a->ChartOptions()->ScaledLeft()->SetMinAutomatic(false); },
         "<MinAutomatic>"},
        {"ScaledRight.MinValue", [](TGroupingAnalytic *a) { a->ChartOptions()->ScaledRight()->SetMinValue(-1.5f); },
         "<MinValue>-1,5<"},
        {"Field.Default", [](TGroupingAnalytic *a) { a->Fields()->Add()->SetDefault(true); }, "<Default>"},
        {"Field.Footer", [](TGroupingAnalytic *a) { a->Fields()->Add()->SetFooterValueType(grid::fvtSum); },
         "<FooterValueType>fvtSum<"},
        {"DateField.Enabled", [](TGroupingAnalytic *a) { a->DateFields()->Add()->SetEnabled(false); }, "<Enabled>"},
        {"SubItem.Enabled", [](TGroupingAnalytic *a) { a->SubAnalytic()->SubItems()->Add()->SetEnabled(false); }, "<Enabled>"},
        {"Grouping.Folder", [](TGroupingAnalytic *a) { a->GroupingItems()->AddItem(0, QString(), true); }, "<Folder>"},
        {"Grouping.Caption", [](TGroupingAnalytic *a) { a->GroupingItems()->AddItem(0, QStringLiteral("C"), false); },
         "<Caption>C<"},
        {"Grouping.LookupSQLText",
         [](TGroupingAnalytic *a) { a->GroupingItems()->Add()->SetLookupSQLText(QStringLiteral("select 1")); },
         "<LookupSQLText>"},
    };
    for (const auto &c : cases) {
        // Each case starts from a new list, so a change made by one row cannot put its element
        // into the text of the next. Only the analytic is written, not the item around it, which
        // keeps the item's own elements out of the comparison.
        TAnalyticItems items;
        TAnalyticItem *item = items.AddItem(0, atGrouping, QString());
        const QString before = ObjectToText(item->Analytic());
        c.mutate(item->AsGrouping());
        const QString after = ObjectToText(item->Analytic());
        EXPECT_TRUE(after.contains(QString::fromLatin1(c.element))) << c.what << "\n" << after.toStdString();
        EXPECT_FALSE(before.contains(QString::fromLatin1(c.element))) << c.what;
    }
}

TEST(AnalyticModelStore, NestedRecordsAtTheirInitialValuesAreDropped)
{
    TChartOptions options;
    // With nothing to store, the result is an empty string, without even the class tag. One
    // changed mark is enough to bring back the whole chain around it, but no sibling record: five
    // lines, joined by four line breaks.
    EXPECT_EQ(ObjectToText(&options), QString());
    options.Marks()->SetMultiLine(true);
    const QString text = ObjectToText(&options);
    EXPECT_EQ(TopTags(text), QStringList{"Marks"});
    EXPECT_TRUE(text.contains(QStringLiteral("<MultiLine>")));
    EXPECT_EQ(text.count(QLatin1Char('\n')), 4) << text.toStdString(); // class, Marks, MultiLine, /Marks, /class

    TAnalyticFields fields;
    TAnalyticField *field = fields.Add();
    // SQLText and Caption are written even while empty, unlike the nested scale, which appears
    // once one of its values differs from the initial one.
    EXPECT_EQ(TopTags(ObjectToText(field)), (QStringList{"SQLText", "Caption"}));
    field->ChartScaled()->SetMaxAutomatic(false);
    EXPECT_EQ(TopTags(ObjectToText(field)), (QStringList{"SQLText", "Caption", "ChartScaled"}));

    TDynamicAnalytic dynamic;
    // the offered steps have no store rule; the other step values only away from their initial ones
    EXPECT_TRUE(ObjectToText(&dynamic).contains(QStringLiteral("<StepTypes>satDay,satWeek,satMonth,satYear</StepTypes>")));
    EXPECT_FALSE(ObjectToText(&dynamic).contains(QStringLiteral("DefaultStepType")));
    dynamic.SetDefaultStepCount(2);
    EXPECT_TRUE(ObjectToText(&dynamic).contains(QStringLiteral("<DefaultStepCount>2<")));
}

TEST(AnalyticFields, KeysFollowPositionsAndCompareWithCase)
{
    TAnalyticFields fields;
    fields.Add()->SetSQLText(QStringLiteral("count(*)"));
    TAnalyticField *second = fields.Add();
    fields.Add();
    // The key is worked out from the position and is not stored with the field. Deleting the first
    // field moves the second one up, so the same object then answers to FIELD_1, and a key
    // remembered from before the deletion may name a different field or none. The lookup is exact:
    // field_2 finds nothing, and neither does FIELD_4 in a list of three.
    EXPECT_EQ(second->Key(), QStringLiteral("FIELD_2"));
    EXPECT_EQ(fields.FindByKey(QStringLiteral("FIELD_2")), second);
    EXPECT_EQ(fields.FindByKey(QStringLiteral("field_2")), nullptr);
    EXPECT_EQ(fields.FindByKey(QStringLiteral("FIELD_4")), nullptr);
    fields.Delete(0);
    EXPECT_EQ(fields.FindByKey(QStringLiteral("FIELD_1")), second);

    TAnalyticDateFields ranges;
    ranges.Add();
    ranges.Add()->SetEnabled(false);
    ranges.Add();
    EXPECT_EQ(ranges.CountEnabled(), 2);
}

TEST(GroupingItems, BoundFieldLendsItsTypeAndLookupWithoutBeingStored)
{
    // Declared before the analytic and so destroyed after it, since the grouping items keep
    // pointers to this data set's fields once they are bound.
    TTaskDataSet dataSet;
    TTaskField *dict = dataSet.BaseFields()->AddField(QStringLiteral("STORE_ID"), cftInteger, ltDic);
    dict->LookupGroup()->SetLookupNum(77);
    dict->LookupGroup()->SetLookupSQLText(QStringLiteral("select kod, name from stores"));
    dataSet.BaseFields()->AddField(QStringLiteral("NAME"), cftString, ltNone);

    TGroupingAnalytic analytic;
    TGroupingItem *store = analytic.GroupingItems()->AddItem(0, QStringLiteral("Склад"), false);
    store->SetFieldName(QStringLiteral("STORE_ID"));
    TGroupingItem *lower = analytic.GroupingItems()->AddItem(0, QString(), false);
    // Differs from the data set's field in case alone. The link is made by exact name, so this
    // item stays unbound and reports no lookup and no type.
    lower->SetFieldName(QStringLiteral("store_id"));
    TGroupingItem *own = analytic.GroupingItems()->AddItem(0, QString(), false);
    own->SetFieldName(QStringLiteral("MISSING"));
    own->SetLookupType(ltCon);
    own->SetLookupNum(5);
    own->SetFieldType(cftDate);

    // Taken before the binding, so that the loop below can show the lent values missing from the
    // text both without a link and with one.
    const QString unbound = ObjectToText(&analytic);
    analytic.BindFields(&dataSet);
    const struct {
        TGroupingItem *item;
        TTaskField *link;
        TLookupType lookup;
        int num;
        TCreateFieldType type;
    } cases[] = {
        {store, dict, ltDic, 77, cftInteger},
        {lower, nullptr, ltNone, 0, cftNone},
        {own, nullptr, ltCon, 5, cftDate},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.item->BoundField(), c.link) << c.item->FieldName().toStdString();
        EXPECT_EQ(c.item->LookupType(), c.lookup) << c.item->FieldName().toStdString();
        EXPECT_EQ(c.item->LookupNum(), c.num);
        EXPECT_EQ(c.item->FieldType(), c.type);
    }
    EXPECT_EQ(store->LookupSQLText(), QStringLiteral("select kod, name from stores"));
    // LookupType() answers with the value lent by the bound field, here ltDic, while
    // OwnLookupType() keeps what was set on the item itself, here nothing. Code that stores or
    // edits the definition has to go by the own value, or the lent one would become part of it.
    EXPECT_EQ(store->OwnLookupType(), ltNone);
    // the store rules look at the item's own values only
    const QString bound = ObjectToText(&analytic);
    for (const char *lent : {"<LookupType>ltDic", "<LookupNum>77", "<LookupSQLText>"}) {
        EXPECT_FALSE(bound.contains(QString::fromLatin1(lent))) << lent;
        EXPECT_FALSE(unbound.contains(QString::fromLatin1(lent))) << lent;
    }
    // The single element comes from the third item, whose ltCon was set directly. The first item
    // reports ltDic but adds none.
    EXPECT_EQ(bound.count(QStringLiteral("<LookupType>")), 1);
    EXPECT_EQ(analytic.GroupingItems()->FindByFieldName(QStringLiteral("STORE_ID")), store);
    EXPECT_EQ(analytic.GroupingItems()->FindByFieldName(QStringLiteral("Store_Id")), nullptr);

    // Binding to null removes the links, and the first item falls back to its own ltNone.
    analytic.BindFields(nullptr);
    EXPECT_EQ(store->LookupType(), ltNone);
}

TEST(OptionsFields, CopyAndEmptyDataSet)
{
    TBaseOptions options;
    options.Fields()->Add(QStringLiteral("A"), 10, true);
    TDataSet empty;
    // The list is emptied before it is filled, so a data set without fields leaves it empty and
    // returns 0; the old entry A does not survive.
    EXPECT_EQ(options.Fields()->FromDataSet(&empty), 0);
    EXPECT_EQ(options.Fields()->Count(), 0);

    TAnalyticItemDefaultOptions defaults;
    defaults.Fields()->Add(QStringLiteral("FIELD_1"), 50, false);
    defaults.Fields()->Add(QStringLiteral("FIELD_GROUP"), 120, true);
    options.Fields()->Add(QStringLiteral("OLD"), 1, true);
    // CopyFrom replaces the content and does not append: OLD is gone and exactly the two copied
    // entries remain, in their order. The other CopyFrom in this model, that of the run values,
    // keeps the grouping values already present.
    options.Fields()->CopyFrom(defaults.Fields());
    ASSERT_EQ(options.Fields()->Count(), 2);
    EXPECT_EQ(options.Fields()->GetItem(0)->Name(), QStringLiteral("FIELD_1"));
    EXPECT_FALSE(options.Fields()->GetItem(0)->Visible());
    EXPECT_EQ(options.Fields()->GetItem(1)->Width(), 120);
    // The stored name differs from the C++ name, so texts and the class registry have to go by
    // TDefaultOptions.
    EXPECT_EQ(ClassName(&defaults), QStringLiteral("TDefaultOptions"));
    // all three always written, even at their initial values
    TOptionsFields fresh;
    EXPECT_EQ(TopTags(ObjectToText(fresh.Add(QString(), 0, true))), (QStringList{"Name", "Width", "Visible"}));
}

TEST(AnalyticClasses, RegisteredByTheirStoredNames)
{
    RegisterAnalyticClasses();
    RegisterAnalyticClasses(); // again is harmless
    for (const char *name : {"TAnalyticItems", "TGroupingAnalytic", "TDynamicAnalytic", "TStateAnalytic", "TAnalyticValues",
                             "TChartScaled", "TOptionsFields"}) {
        // Created without a parent, so the test has to delete each object itself.
        QObject *o = CreateObject(QString::fromLatin1(name), nullptr);
        ASSERT_NE(o, nullptr) << name;
        EXPECT_EQ(ClassName(o), QString::fromLatin1(name));
        delete o;
    }
}

TEST(ChartScaled, FixedEndsTakeTheirValuesAndAutomaticOnesFollowTheData)
{
    TChart chart;
    auto *series = new QLineSeries;
    series->append(0, 4);
    series->append(1, 10);
    series->append(2, -2);
    // The chart takes ownership of the series and of the axis, which is why neither is deleted
    // here. Both have to be in the chart before attachAxis can tie them together.
    static_cast<QChart *>(chart.QtChart())->addSeries(series);
    auto *axis = new QValueAxis;
    static_cast<QChart *>(chart.QtChart())->addAxis(axis, Qt::AlignLeft);
    series->attachAxis(axis);

    // The data runs from -2 to 10, so those are the ends wherever a side is automatic, and the
    // value given for an automatic side is ignored. In the last row the fixed minimum 50 lies
    // above the largest value 10; the maximum is then put one above it, at 51, since a range from
    // 50 to 10 would be upside down.
    const struct {
        bool minAuto, maxAuto;
        float minValue, maxValue;
        double low, high;
    } cases[] = {
        {true, true, 0, 0, -2, 10},
        {false, true, 1, 0, 1, 10},
        {true, false, 0, 20, -2, 20},
        {false, false, 3, 5, 3, 5},
        {false, true, 50, 0, 50, 51}, // a fixed minimum above the data keeps a span
    };
    for (const auto &c : cases) {
        TChartScaled scaled;
        scaled.SetMinAutomatic(c.minAuto);
        scaled.SetMaxAutomatic(c.maxAuto);
        scaled.SetMinValue(c.minValue);
        scaled.SetMaxValue(c.maxValue);
        // One axis serves the whole table, so each call has to set both ends anew and leave
        // nothing of the row before.
        ApplyChartScaled(axis, &scaled);
        EXPECT_DOUBLE_EQ(axis->min(), c.low) << c.minAuto << c.maxAuto;
        EXPECT_DOUBLE_EQ(axis->max(), c.high) << c.minAuto << c.maxAuto;
        // The axis itself remembers which ends are automatic. UpdateAutomaticAxisRange is given
        // the axis alone and has no TChartScaled to ask.
        EXPECT_EQ(axis->property(AxisMinAutomaticProperty).toBool(), c.minAuto);
        EXPECT_EQ(axis->property(AxisMaxAutomaticProperty).toBool(), c.maxAuto);
    }

    // new data: the automatic end follows it again
    TChartScaled automatic;
    // A new TChartScaled has both ends automatic, which releases the ends fixed by the last row.
    // The point added next, 30, is above everything before it and so becomes the new maximum.
    ApplyChartScaled(axis, &automatic);
    series->append(3, 30);
    UpdateAutomaticAxisRange(axis);
    EXPECT_DOUBLE_EQ(axis->max(), 30);
}

} // namespace

namespace kvtest {

using namespace kv;

// Adds nothing to the base, but gives the suite a name of its own, under which it is instantiated
// for the engines below.
class AnalyticLayoutTest : public EngineDbTest {};

TEST_P(AnalyticLayoutTest, FromDataSetTakesEveryFieldOfAQueryInOrder)
{
    Exec(QStringLiteral("create table orders (id integer primary key, store varchar(30), amount numeric(12,2))"));
    session->Commit();
    TDbDataSet ds;
    ds.SetSession(session.get());
    ds.SetSQL(QStringLiteral("select id, store, amount from orders"));
    ds.Open();
    // A hidden field still gets its entry in the layout, with Visible off, so three entries are
    // expected and not two. The width is taken from the field's display width.
    ds.FieldByName(QStringLiteral("ID"))->SetVisible(false);

    TOptionsFields fields;
    fields.Add(QStringLiteral("OLD"), 1, true);
    ASSERT_EQ(fields.FromDataSet(&ds), 3);
    ASSERT_EQ(fields.Count(), 3);
    const QStringList names{"ID", "STORE", "AMOUNT"};
    for (int i = 0; i < 3; ++i) {
        // Compared in upper case, so the result does not depend on the case in which an engine
        // reports its column names.
        EXPECT_EQ(fields.GetItem(i)->Name().toUpper(), names[i]);
        EXPECT_EQ(fields.GetItem(i)->Width(), ds.Fields(i)->DisplayWidth());
        EXPECT_EQ(fields.GetItem(i)->Visible(), i != 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, AnalyticLayoutTest, ::testing::Values(TDbEngine::SQLite, TDbEngine::PostgreSQL),
                         EngineName);

} // namespace kvtest
