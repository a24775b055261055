/*
 * Supplies report tests with known orders, two report templates and a way to read a PDF back. The
 * fixture fills a table with 60 orders, opens a data set over it and lists that in items under a
 * row with ID 7. Both template functions load the same built-in template, change it and return it
 * as text; the ID they are given becomes the data set name, so 7 gives DBSet_7. AddTo places an
 * object in a report tree, and Cell builds on it for text cells.
 */
#pragma once
// Orders on a real database (SQLite and the PostgreSQL test cluster) read by a task data set, and
// templates made from the built-in ones as a user makes them in the designer.
#include "platform/report/Report.h"
#include "services/TaskReport.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"
#include "tests/foundation/test_db_env.h"

#include <QProcess>

namespace kvtest {

// Needs the pdftotext program on the path; the last argument sends the text to standard output. If
// the program cannot start, the result is an empty string.
inline QString PdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

template <class T> T *AddTo(kv::TfrxComponent *parent, const QString &name, double left, double top, double width, double height)
{
    auto o = std::make_unique<T>();
    o->Name = name;
    o->Left = left;
    o->Top = top;
    o->Width = width;
    o->Height = height;
    // The parent takes ownership through the moved pointer, so callers get a plain pointer that is
    // valid as long as the parent keeps the object.
    return static_cast<T *>(parent->Add(std::move(o)));
}

inline kv::TfrxMemoView *Cell(kv::TfrxBand *band, const QString &name, double left, double width, const QString &text,
                              bool frame = true)
{
    // The band's height is read once, here, so a band must have its final height before cells are
    // added.
    auto *m = AddTo<kv::TfrxMemoView>(band, name, left, 0, width, band->Height);
    m->SetText(text);
    if (frame)
        m->Frame.Typ = kv::ftLeft | kv::ftRight | kv::ftTop | kv::ftBottom;
    // Lets a cell grow with the tallest one on its band, so the frames still line up when a long
    // note wraps.
    m->StretchMode = kv::smMaxHeight;
    return m;
}

// The list: the built-in portrait template with a caption, column headers, groups by customer with
// their sums, a grand total and the page number in its page footer.
inline QString OrderListTemplate(int dataSetId)
{
    using namespace kv;
    TTaskDModule module;
    TfrxReport r;
    r.LoadFromText(QString::fromUtf8(module.GetTemplate(0)));
    const QString ds = QStringLiteral("DBSet_%1").arg(dataSetId);
    // Gives a field reference for use inside text, for example [DBSet_7."NUM"].
    auto field = [&](const char *f) { return QStringLiteral("[%1.\"%2\"]").arg(ds, QLatin1String(f)); };
    // The casts are unchecked, so the template must contain objects with these names and types.
    static_cast<TfrxMemoView *>(r.FindObject(QStringLiteral("Memo2")))->SetText(QStringLiteral("Заказы покупателей"));
    static_cast<TfrxMemoView *>(r.FindObject(QStringLiteral("FilterValue")))->SetText(QStringLiteral("все заказы"));
    static_cast<TfrxMemoView *>(r.FindObject(QStringLiteral("PageNum")))->SetText(QStringLiteral("Стр. [PAGE#]"));
    auto *header = static_cast<TfrxBand *>(r.FindObject(QStringLiteral("MasterHeader1")));
    // The columns span 0 to 80, 80 to 200 and 200 to 500; the data cells below repeat these
    // numbers and must change with them.
    Cell(header, QStringLiteral("HNum"), 0, 80, QStringLiteral("Номер"));
    Cell(header, QStringLiteral("HAmount"), 80, 120, QStringLiteral("Сумма"));
    Cell(header, QStringLiteral("HNote"), 200, 300, QStringLiteral("Примечание"));
    TfrxReportPage *page = r.Pages().at(0);
    auto *group = AddTo<TfrxGroupHeader>(page, QStringLiteral("GroupHeader1"), 0, 110, page->BodyWidth(), 20);
    group->Condition = QStringLiteral("%1.\"CUSTOMER\"").arg(ds);
    Cell(group, QStringLiteral("GCaption"), 0, 500, QStringLiteral("Покупатель: ") + field("CUSTOMER"), false)->Font.Style = fsBold;
    auto *data = static_cast<TfrxMasterData *>(r.FindObject(QStringLiteral("MasterData1")));
    data->DataSetName = ds;
    Cell(data, QStringLiteral("DNum"), 0, 80, field("NUM"));
    Cell(data, QStringLiteral("DAmount"), 80, 120, field("AMOUNT"))->HAlign = haRight;
    auto *note = Cell(data, QStringLiteral("DNote"), 200, 300, QString());
    note->DataSetName = ds;
    note->DataField = QStringLiteral("NOTE");
    auto *gfoot = AddTo<TfrxGroupFooter>(page, QStringLiteral("GroupFooter1"), 0, 150, page->BodyWidth(), 20);
    // SUM runs over the records of the band named in its second argument. With the fixture's
    // orders the first customer has amounts 10 to 100, which makes 550; the grand total below is
    // 18300.
    Cell(gfoot, QStringLiteral("GTotal"), 0, 500,
         QStringLiteral("Итого по %1: [SUM(<%2.\"AMOUNT\">,MasterData1)]").arg(field("CUSTOMER"), ds), false);
    auto *footer = static_cast<TfrxBand *>(r.FindObject(QStringLiteral("MasterFooter1")));
    Cell(footer, QStringLiteral("Total"), 0, 500, QStringLiteral("Всего: [SUM(<%1.\"AMOUNT\">,MasterData1)]").arg(ds), false);
    return r.SaveToText();
}

// The order form: one record of the data set in the title of the built-in portrait template.
inline QString OrderFormTemplate(int dataSetId)
{
    using namespace kv;
    TTaskDModule module;
    TfrxReport r;
    r.LoadFromText(QString::fromUtf8(module.GetTemplate(0)));
    const QString ds = QStringLiteral("DBSet_%1").arg(dataSetId);
    auto *memo = static_cast<TfrxMemoView *>(r.FindObject(QStringLiteral("Memo2")));
    memo->SetText(QStringLiteral("Заказ № [%1.\"NUM\"]\nПокупатель: [%1.\"CUSTOMER\"]\nСумма: [%1.\"AMOUNT\"]").arg(ds));
    // The text has three lines, so the memo is given the height to hold them.
    memo->Height = 60;
    static_cast<TfrxMemoView *>(r.FindObject(QStringLiteral("PageNum")))->SetText(QStringLiteral("Стр. [PAGE#]"));
    return r.SaveToText();
}

class ReportDbTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A skip in the base class ends only the base's own SetUp, so it has to be tested again
        // before Admin is used.
        if (IsSkipped())
            return;
        // TearDown leaves the table in place, so one from an earlier run is dropped first.
        Exec(*Admin, QStringLiteral("drop table if exists rpt_orders"));
        Exec(*Admin, QStringLiteral("create table rpt_orders (num integer primary key, customer varchar(50), "
                                    "amount numeric(12,2), note varchar(200))"));
        // Integer division gives ten orders to each of six customers: order 10 goes to customer 1
        // and order 11 to customer 2. Every ninth order, from 9 to 54, gets the long note.
        for (int i = 1; i <= 60; ++i)
            Exec(*Admin, QStringLiteral("insert into rpt_orders values (%1, 'Покупатель %2', %3, '%4')")
                             .arg(i)
                             .arg((i - 1) / 10 + 1)
                             .arg(i * 10)
                             .arg(i % 9 == 0 ? QStringLiteral("длинное примечание, которое переносится на следующую строку ячейки")
                                             : QStringLiteral("п%1").arg(i)));
        Admin->Commit();
        row = rows.Add();
        row->SetID(7);
        row->SetCaption(QStringLiteral("Заказы"));
        row->SetType(kv::obtDataSet);
        ds = std::make_unique<kv::TTaskDataSet>(nullptr, &Host);
        ds->SetSaveType(kv::stNone);
        ds->SetSession(Admin.get());
        // Grouping needs each customer's rows together. The names end in a single digit, 1 to 6,
        // so text order is also number order.
        ds->SetSQLText(QStringLiteral("select num, customer, amount, note from rpt_orders order by customer, num"));
        ds->Open();
        items.Add(row, ds.get());
    }
    void TearDown() override
    {
        // The data set works on the Admin session, so it goes before the base class tears down.
        ds.reset();
        DbTest::TearDown();
    }

    kv::TTaskCollectionObjects rows;
    kv::TTaskCollectionObject *row = nullptr;
    std::unique_ptr<kv::TTaskDataSet> ds;
    kv::TDataSetItems items;
};

} // namespace kvtest
