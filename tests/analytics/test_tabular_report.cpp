// The tabular report builder: the column set, its checks, "A|B" group headings, aggregates, the
// generated cells in the built-in template's bands, the layout and the variables.
#include "analytics/MXReport.h"
#include "foundation/Values.h"
#include "platform/core/Notifier.h"
#include "platform/db/DataSet.h"
#include "platform/report/ReportExport.h"
#include "services/TaskReport.h"

#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// Makes a field of class F and attaches it to the data set. Names are Latin-1 and labels UTF-8, as
// the labels hold Cyrillic text. The tests call it before Open, so that the fields are there when
// rows are appended.
template <class F> F *AddField(TDataSet &ds, const char *name, const char *label)
{
    auto *f = new F(&ds);
    f->SetFieldName(QString::fromLatin1(name));
    f->SetName(QString::fromLatin1(name));
    f->SetDisplayLabel(QString::fromUtf8(label));
    f->SetDataSet(&ds);
    return f;
}

// Rows of made-up sales with predictable sums. The empty field is never assigned, so its column
// has no value in any row, which the hiding of empty columns relies on.
struct TSales {
    TDataSet ds;
    TField *region, *plan, *fact, *note, *empty;
    explicit TSales(int rows = 30)
    {
        region = AddField<TStringField>(ds, "REGION", "Регион");
        plan = AddField<TFloatField>(ds, "PLAN", "План");
        fact = AddField<TFloatField>(ds, "FACT", "Факт");
        note = AddField<TStringField>(ds, "NOTE", "Примечание к строке отчёта");
        empty = AddField<TStringField>(ds, "EMPTY", "Пусто");
        ds.Open();
        for (int i = 0; i < rows; ++i) {
            ds.Append();
            // Integer division gives blocks of ten equal regions: rows 1 to 10 are "Регион 1", row
            // 11 starts "Регион 2".
            region->SetAsString(QStringLiteral("Регион %1").arg(i / 10 + 1));
            plan->SetAsFloat(100.0 * (i + 1));
            // Every second row is zero: row 1 has 50, row 2 has 0, row 3 has 150.
            fact->SetAsFloat(i % 2 ? 0.0 : 50.0 * (i + 1));
            note->SetAsString(QStringLiteral("строка %1").arg(i + 1));
            ds.Post();
        }
        ds.First();
    }
};

// Collects error boxes instead of showing them.
struct TErrors {
    QStringList Texts;
    NotifierFn Old;
    TErrors()
    {
        // The handler keeps a pointer to this object, so the object must stay in place while it is
        // installed. Messages other than errors are answered with true and not recorded.
        Old = SetNotifier([this](NotifyKind kind, const QString &, const QString &text) {
            if (kind == NotifyKind::Error)
                Texts << text;
            return true;
        });
    }
    // Puts the previous handler back, since the installed one would otherwise point to a destroyed
    // object.
    ~TErrors() { SetNotifier(Old); }
};

// Turns a checked list into comparable text: "|" for a separator, brackets around a group heading,
// the plain caption for a bound column.
QStringList Captions(const TfrFieldList &list)
{
    QStringList out;
    for (TfrField *c : list)
        out << (c->IsSeparator() ? QStringLiteral("|") : c->IsGroup() ? QStringLiteral("[%1]").arg(c->LinesText()) : CaptionText(*c));
    return out;
}

// Runs the external pdftotext, which must be on the PATH; the final "-" sends the text to standard
// output. If the program does not start, the result is empty and the callers' text checks fail.
QString PdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(ReportFields, UniqueAndPlainSets)
{
    TSales s(1);
    TfrFields unique(true);
    TfrField *a = unique.Insert(TfrField(s.plan));
    // In a unique set the field alone identifies a column. The different caption does not make a
    // second one, and Insert returns the column already there.
    TfrField *b = unique.Insert(TfrField(s.plan, QStringLiteral("другое")));
    EXPECT_EQ(a, b);
    EXPECT_EQ(unique.Count(), 1);
    TfrFields plain;
    plain.Insert(TfrField(s.plan));
    plain.Insert(TfrField(s.plan));
    // Inserted before s.fact but ends up behind it: the order becomes plan, plan, fact, heading.
    plain.Insert(TfrField(QStringLiteral("Группа")));
    plain.Insert(TfrField(s.fact));
    ASSERT_EQ(plain.Count(), 4);
    EXPECT_TRUE(plain.Items()[3]->IsGroup()); // headings after the bound columns
    EXPECT_EQ(plain.Items()[2]->Field, s.fact);
    try {
        // A null field has no name to report, so the message points to it by the field before it,
        // here FACT, the last one a column was made for.
        TfrField missing(nullptr);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Поле, следующее за: '")));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("FACT")));
    }
}

TEST(ReportFields, GroupHeadingsFromCaptions)
{
    TSales s(1);
    TfrFields cs;
    // Shared by all the calls below, so a heading made for one column is found again for the next
    // and not created twice.
    QHash<QString, TfrField *> groups;
    struct Case {
        TField *field;
        const char *caption;
    } cases[] = {{s.region, "Регион"}, {s.plan, "Выполнение|План"}, {s.fact, "Выполнение|Факт|"},
                 {s.note, "Выполнение|Итог|Примечание"}};
    // BuildHeaderTree adds headings to cs, so the bound columns are collected first and the loop
    // runs over this separate list.
    std::vector<TfrField *> cols;
    for (const Case &c : cases)
        cols.push_back(cs.Insert(TfrField(c.field, QString::fromUtf8(c.caption))));
    for (TfrField *c : cols)
        TMXReport::BuildHeaderTree(c, cs, groups);
    EXPECT_EQ(cols[0]->Parent, nullptr);
    ASSERT_TRUE(cols[1]->Parent);
    EXPECT_EQ(cols[1]->Parent->LinesText(), QStringLiteral("Выполнение"));
    EXPECT_EQ(CaptionText(*cols[1]), QStringLiteral("План"));
    ASSERT_TRUE(cols[2]->Parent);
    EXPECT_EQ(cols[2]->Parent->LinesText(), QStringLiteral("Факт")); // two "|": a group below the group
    EXPECT_EQ(cols[2]->Parent->Parent, cols[1]->Parent);
    EXPECT_EQ(CaptionText(*cols[2]), QStringLiteral("Выполнение|Факт|")); // ends in "|": caption kept
    EXPECT_EQ(cols[3]->Parent->LinesText(), QStringLiteral("Итог"));
    EXPECT_EQ(CaptionText(*cols[3]), QStringLiteral("Примечание"));
    // "Выполнение" serves three columns but is made once; "Факт" and "Итог" are the other two.
    EXPECT_EQ(groups.size(), 3);

    TMXReport r;
    TfrFieldList list;
    ASSERT_TRUE(r.CheckFields(&s.ds, cs, list));
    EXPECT_EQ(Captions(list), (QStringList{"Регион", "План", "Выполнение|Факт|", "Примечание", "[Выполнение]", "[Факт]", "[Итог]"}));
}

TEST(ReportFields, SeparatorsHideEmptyAndViolations)
{
    TSales s(5);
    TErrors errors;
    TfrFields cs;
    // A leading separator has nothing to divide and is dropped.
    cs.Insert(TfrField(3, clRed));
    cs.Insert(TfrField(s.region));
    cs.Insert(TfrField(3, clRed));
    // Two separators in a row become one.
    cs.Insert(TfrField(3, clRed));
    cs.Insert(TfrField(s.plan));
    TfrField *e = cs.Insert(TfrField(s.empty));
    e->HideEmpty = true;
    // The columns on its right are all hidden as empty, which makes this separator the last
    // element, so it is dropped too.
    cs.Insert(TfrField(3, clRed));
    TfrField *g = cs.Insert(TfrField(QStringLiteral("Пустая группа")));
    g->HideEmpty = true;
    TfrField *e2 = cs.Insert(TfrField(s.empty, QStringLiteral("ещё пусто")));
    e2->HideEmpty = true;
    // The only child of the heading is hidden for lack of data, and the heading goes with it. That
    // is not reported as a heading without children.
    e2->Parent = g;
    TMXReport r;
    TfrFieldList list;
    ASSERT_TRUE(r.CheckFields(&s.ds, cs, list));
    EXPECT_EQ(Captions(list), (QStringList{"Регион", "|", "План"}));
    EXPECT_TRUE(errors.Texts.isEmpty());

    // The check collects every violation instead of stopping at the first: an aggregate on a
    // separator, a child below a separator, a width limit on a heading and a heading without
    // children give four messages.
    TfrFields bad;
    TfrField *sep = bad.Insert(TfrField(2, clBlack));
    sep->Aggregate = 1;
    TfrField *child = bad.Insert(TfrField(s.plan));
    child->Parent = sep;
    TfrField *lonely = bad.Insert(TfrField(QStringLiteral("Одна")));
    lonely->MaxChars = 5;
    EXPECT_FALSE(r.CheckFields(&s.ds, bad, list));
    EXPECT_EQ(errors.Texts, (QStringList{"Агрегация по разделителю невозможно", "Разделитель не может иметь дочерних полей",
                                         "Ограничение по ширине не может быть применено к родительскому полю 'Одна\n'",
                                         "Элемент 'Одна\n' должен иметь дочерние поля"}));
}

TEST(ReportFields, GroupAggregatesAndTheirTexts)
{
    TSales s(1);
    TfrField c(s.plan);
    c.Aggregate = 1;
    c.GroupSums.FindOrAdd(QStringLiteral("a")).Sum = 0.00004;
    EXPECT_EQ(FormatGroupValue(c, QStringLiteral("a")), QString()); // rounds to nothing at precision 4
    // Rounded to four decimals and written with a decimal comma.
    c.GroupSums.FindOrAdd(QStringLiteral("b")).Sum = 1234.56789;
    EXPECT_EQ(FormatGroupValue(c, QStringLiteral("b")), QStringLiteral("1234,5679"));
    c.Aggregate = 2;
    // A key without an entry gives an empty text, not a zero.
    EXPECT_EQ(FormatGroupValue(c, QStringLiteral("нет")), QString());
    c.Aggregate = 3;
    TfrGroupSum &nulls = c.GroupSums.FindOrAdd(QVariant());
    // A zero result prints as nothing even though three rows were counted.
    nulls.Sum = 0.0;
    nulls.Count = 3;
    EXPECT_EQ(FormatGroupValue(c, QVariant()), QString());
    EXPECT_TRUE(c.GroupSums.Find(QVariant(QMetaType(QMetaType::QString)))); // null and empty keys are one
}

TEST(TabularReport, TableInTheBuiltInTemplate)
{
    TSales s(40);
    TTaskDModule module;
    TMXReport r;
    r.LoadFromText(QString::fromUtf8(module.GetTemplate(0)));
    auto *header = dynamic_cast<TfrxBand *>(r.FindObject(QStringLiteral("MasterHeader1")));
    ASSERT_TRUE(header);
    header->Width = 718;
    TfrFields cs;
    QHash<QString, TfrField *> groups;
    TfrField *region = cs.Insert(TfrField(s.region));
    // Repeats of the same region are replaced by a mark, which the page text is checked for below.
    region->SuppressRepeated = true;
    TfrField *plan = cs.Insert(TfrField(s.plan, QStringLiteral("Выполнение|План")));
    plan->Aggregate = 1;
    plan->HAlign = haRight;
    TfrField *fact = cs.Insert(TfrField(s.fact, QStringLiteral("Выполнение|Факт")));
    fact->Aggregate = 1;
    fact->HAlign = haRight;
    cs.Insert(TfrField(4, clGray));
    TfrField *note = cs.Insert(TfrField(s.note));
    note->MaxChars = 10;
    // The separator is left out, as it has no caption to split into headings.
    for (const auto &c : std::vector<TfrField *>{region, plan, fact, note})
        TMXReport::BuildHeaderTree(c, cs, groups);
    QStringList printed;
    // Notes the text of the PLAN total at the moment it is printed, when the sum is complete.
    r.OnBeforePrint = [&](TfrxComponent *c) {
        if (c->Name.startsWith(QLatin1String("PLAN_FOOTER")))
            printed << static_cast<TfrxMemoView *>(c)->Text();
    };
    // Called with the field of the cell being coloured, so the test on s.fact keeps the other
    // columns unchanged. The value read is that of the current row.
    r.OnCalcCellColors = [&](TfrxReport *, TDataSet *, TField *f, TfrxFont &font, TColor &) {
        if (f == s.fact && s.fact->AsFloat() == 0)
            font.Color = clRed;
    };
    ASSERT_TRUE(r.BuildBands(&s.ds, cs, QStringLiteral("MasterHeader1"), QStringLiteral("MasterData1"),
                             QStringLiteral("MasterFooter1"), 12));
    EXPECT_EQ(r.AvailableWidth(), 658);
    ASSERT_TRUE(r.ReportDataSet());
    // The report's data set takes its name from the data band.
    EXPECT_EQ(r.ReportDataSet()->Name(), QStringLiteral("MasterData1_DBSet"));
    // unique names: header, data and footer cells numbered by everything generated before them
    QStringList names;
    std::vector<TfrxComponent *> all;
    r.Pages().at(0)->AllObjects(all);
    for (TfrxComponent *c : all)
        if (c->Name.contains(QLatin1String("_HEADER_")) || c->Name.contains(QLatin1String("_DATA_")) ||
            c->Name.contains(QLatin1String("_FOOTER_")))
            names << c->Name;
    // Four bound columns give four header and four data cells; only PLAN and FACT have aggregates,
    // so there are two footer cells. The group heading and the separator do not carry these name
    // parts.
    EXPECT_EQ(names.size(), 4 + 4 + 2);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
    // the group heading spans its two columns
    auto *planHeader = static_cast<TfrxMemoView *>(r.FindObject(names.filter(QStringLiteral("PLAN_HEADER_")).first()));
    auto *factHeader = static_cast<TfrxMemoView *>(r.FindObject(names.filter(QStringLiteral("FACT_HEADER_")).first()));
    TfrxMemoView *groupHeader = nullptr;
    for (TfrxComponent *c : all)
        if (auto *m = dynamic_cast<TfrxMemoView *>(c); m && m->Text() == QStringLiteral("Выполнение"))
            groupHeader = m;
    ASSERT_TRUE(groupHeader);
    EXPECT_DOUBLE_EQ(groupHeader->Left, planHeader->Left);
    EXPECT_DOUBLE_EQ(groupHeader->Width, planHeader->Width + factHeader->Width);
    // Top grows downwards, so the column's own header lies below the group heading.
    EXPECT_GT(planHeader->Top, groupHeader->Top);

    r.SetVariable(QStringLiteral("FILTERVALUE"), {{QStringLiteral("все регионы")}, nullptr, false});
    // A variable named like an object acts on that object: with no values given, Memo2 is hidden
    // when the report is prepared.
    r.SetVariable(QStringLiteral("Memo2"), {{}, nullptr, false});
    ASSERT_TRUE(r.PrepareReport());
    ASSERT_TRUE(r.PrepareReport()); // hooks run again and change nothing twice
    EXPECT_FALSE(r.FindObject(QStringLiteral("Memo2"))->Visible);
    const QString page1 = r.PreparedPages().PageText(0);
    EXPECT_TRUE(page1.contains(QStringLiteral("Дата печати: ")));
    EXPECT_TRUE(page1.contains(QStringLiteral("все регионы")));
    EXPECT_TRUE(page1.contains(QStringLiteral("Регион 1\n")));
    EXPECT_TRUE(page1.contains(QStringLiteral("--//--")));
    // 100 × (1 + ... + 40) = 100 × 820 = 82000. The last entry comes from the second preparation,
    // so totals carried over from the first would show up here as 164000.
    EXPECT_EQ(printed.last(), QStringLiteral("82000")); // 100 + ... + 4000
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("t.pdf"));
    FindExportFilter(QStringLiteral("TfrxPDFExport"))->Export(r.PreparedPages(), pdf);
    // Reads the text back from the written file, so the export is checked as well as the prepared
    // pages. The file goes away with the temporary directory.
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Выполнение")));
    EXPECT_TRUE(text.contains(QStringLiteral("Стр.1")));
    EXPECT_TRUE(text.contains(QStringLiteral("82000")));
}

TEST(TabularReport, OneColumnBetweenTwoSeparatorsAndBandErrors)
{
    TSales s(3);
    TTaskDModule module;
    TMXReport r;
    r.LoadFromText(QString::fromUtf8(module.GetTemplate(1)));
    TfrFields cs;
    cs.Insert(TfrField(s.region));
    ASSERT_TRUE(r.BuildBands(&s.ds, cs, QStringLiteral("MasterHeader1"), QStringLiteral("MasterData1"),
                             QStringLiteral("MasterFooter1"), 12));
    auto *data = dynamic_cast<TfrxBand *>(r.FindObject(QStringLiteral("MasterData1")));
    std::vector<TfrxMemoView *> cells;
    for (TfrxView *v : data->Views())
        cells.push_back(static_cast<TfrxMemoView *>(v));
    // A single column still yields three cells, because a separator is put on each side of it.
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_DOUBLE_EQ(cells[0]->Width, 1);
    EXPECT_DOUBLE_EQ(cells[2]->Width, 1);
    EXPECT_EQ(cells[1]->DataField, QStringLiteral("REGION"));
    // The column starts exactly at the right edge of the left separator, without gap or overlap.
    EXPECT_DOUBLE_EQ(cells[1]->Left, cells[0]->Left + 1);

    TErrors errors;
    TMXReport wrong;
    wrong.LoadFromText(QString::fromUtf8(module.GetTemplate(0)));
    // Memo2 exists in the template but is a memo, not a data band, so it is refused by its type.
    EXPECT_FALSE(wrong.BuildBands(&s.ds, cs, QStringLiteral("MasterHeader1"), QStringLiteral("Memo2"),
                                  QStringLiteral("MasterFooter1"), 12));
    // No element has this name. Both failures return false and give one message each, in the order
    // of the calls.
    EXPECT_FALSE(wrong.BuildBands(&s.ds, cs, QStringLiteral("Нет"), QString(), QString(), 12));
    EXPECT_EQ(errors.Texts, (QStringList{"Тип элемента 'TfrxMemoView' должен быть 'TfrxMasterData'", "Элемент 'Нет' не найден"}));
}

TEST(TabularReport, WideListShrinksItsFont)
{
    TDataSet ds;
    std::vector<TField *> fields;
    // The temporary Latin-1 bytes live until the end of the whole statement, and AddField copies
    // them into strings before that.
    for (int i = 0; i < 14; ++i)
        fields.push_back(AddField<TStringField>(ds, QStringLiteral("F%1").arg(i).toLatin1().constData(), "Длинный заголовок"));
    ds.Open();
    ds.Append();
    // One row is enough: fourteen columns with long headings and long values do not fit the page
    // at the normal size.
    for (TField *f : fields)
        f->SetAsString(QStringLiteral("значение подлиннее %1").arg(f->FieldName()));
    ds.Post();
    TTaskDModule module;
    TMXReport r;
    r.LoadFromText(QString::fromUtf8(module.GetTemplate(0)));
    TfrFields cs;
    for (TField *f : fields)
        cs.Insert(TfrField(f));
    ASSERT_TRUE(r.BuildBands(&ds, cs, QStringLiteral("MasterHeader1"), QStringLiteral("MasterData1"),
                             QStringLiteral("MasterFooter1"), 12));
    // The builder makes room by reducing both the font and the cell margin, and these are the
    // values it arrives at for this list.
    EXPECT_EQ(r.FontSize(), 6);
    EXPECT_EQ(r.Margin(), 2);
}
