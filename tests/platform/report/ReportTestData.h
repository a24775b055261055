/*
 * Builds the sample data and the band template the report tests share, and reads exported files
 * back as text or bytes. MakeOrders fills a data set whose field names are the ones ListTemplate
 * refers to, so a report joins the two by registering the data set as DBSet_1. PdfText and
 * MailAttachment work at the other end and turn a PDF or a received mail into something a test can
 * compare. Row counts, amounts and object names are written into the tests as expected values, so
 * a change here moves them as well.
 */
#pragma once
// Data sets in memory and templates for the report tests.
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "tests/platform/report/PageOverlaps.h"

#include <QProcess>
#include <QString>
#include <memory>
#include <string>

namespace kvtest {

// Creates a field of type F with the data set as its constructor argument and attaches it once its
// name and label are set. The returned pointer lets the caller fill the field without looking it
// up; it is not deleted here. The name is read as Latin-1 and the label as UTF-8, since labels are
// Cyrillic.
template <class F> F *AddField(kv::TDataSet &ds, const char *name, const char *label = nullptr)
{
    auto *f = new F(&ds);
    f->SetFieldName(QString::fromLatin1(name));
    if (label)
        f->SetDisplayLabel(QString::fromUtf8(label));
    f->SetDataSet(&ds);
    return f;
}

// Orders: CUSTOMER, NUM, AMOUNT, NOTE; customers in runs (sorted), amounts 10 * row.
inline std::unique_ptr<kv::TDataSet> MakeOrders(int rows, int perCustomer = 5)
{
    // The fields have to exist before Open. With 12 rows and 5 per customer the runs are 5, 5 and
    // 2 rows long. Equal customers stand next to each other because a group ends where its
    // condition changes. perCustomer must not be 0, as rows are divided by it.
    auto ds = std::make_unique<kv::TDataSet>();
    auto *c = AddField<kv::TStringField>(*ds, "CUSTOMER", "Покупатель");
    auto *n = AddField<kv::TIntegerField>(*ds, "NUM", "Номер");
    auto *a = AddField<kv::TFloatField>(*ds, "AMOUNT", "Сумма");
    auto *t = AddField<kv::TStringField>(*ds, "NOTE", "Примечание");
    ds->Open();
    for (int i = 0; i < rows; ++i) {
        ds->Append();
        c->SetAsString(QStringLiteral("Покупатель %1").arg(i / perCustomer + 1));
        n->SetAsInteger(i + 1);
        a->SetAsFloat(10.0 * (i + 1));
        // Rows 1, 8, 15 and so on get a note too long for one line, the others a short one: row 2
        // has к1. Tests of stretched rows rely on row 1 being tall and row 2 not.
        t->SetAsString(i % 7 == 0 ? QStringLiteral("длинное примечание, которое не помещается в одну строку ячейки "
                                                   "и переносится на следующие строки")
                                  : QStringLiteral("к%1").arg(i));
        ds->Post();
    }
    // Appending leaves the cursor on the last record; readers expect to start at the first.
    ds->First();
    return ds;
}

inline QString PdfText(const QString &pdf)
{
    QProcess p;
    // -layout keeps the texts of one line together, and the last argument sends the text to
    // standard output. When the tool is absent or fails, the result is empty and the caller's
    // search for a text fails.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A list with a title, a repeated header, groups by customer with sums, a grand total and page
// numbers in the page footer.
inline QString ListTemplate()
{
    // The tests find objects by these names, and the totals name the band MasterData1 whose rows
    // they add up. Quotes and angle brackets inside attributes are written as character
    // references, which the XML reader turns back.
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="4.7" ScriptLanguage="PascalScript" PreviewOptions.Zoom="1" ReportOptions.Name="Заказы">
  <Datasets><item DataSetName="DBSet_1"/></Datasets>
  <Variables/>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" PaperSize="9" LeftMargin="5" RightMargin="5" TopMargin="5" BottomMargin="5">
    <TfrxReportTitle Name="ReportTitle1" Left="0" Top="18" Width="756" Height="30">
      <TfrxMemoView Name="Title" Left="0" Top="0" Width="756" Height="24" Font.Height="-16" Font.Name="Arial" Font.Style="1" HAlign="haCenter" Text="Список заказов"/>
    </TfrxReportTitle>
    <TfrxHeader Name="MasterHeader1" Left="0" Top="60" Width="756" Height="20" ReprintOnNewPage="True">
      <TfrxMemoView Name="HNum" Left="0" Top="0" Width="80" Height="20" Frame.Typ="15" Text="Номер"/>
      <TfrxMemoView Name="HAmount" Left="80" Top="0" Width="120" Height="20" Frame.Typ="15" Text="Сумма"/>
      <TfrxMemoView Name="HNote" Left="200" Top="0" Width="300" Height="20" Frame.Typ="15" Text="Примечание"/>
    </TfrxHeader>
    <TfrxGroupHeader Name="GroupHeader1" Left="0" Top="90" Width="756" Height="20" Condition="DBSet_1.&#34;CUSTOMER&#34;">
      <TfrxMemoView Name="GCaption" Left="0" Top="0" Width="500" Height="20" Font.Style="1" Text="Группа: [DBSet_1.&#34;CUSTOMER&#34;]"/>
    </TfrxGroupHeader>
    <TfrxMasterData Name="MasterData1" Left="0" Top="120" Width="756" Height="18" DataSetName="DBSet_1" Stretched="True">
      <TfrxMemoView Name="DNum" Left="0" Top="0" Width="80" Height="18" Frame.Typ="15" StretchMode="smMaxHeight" DataSetName="DBSet_1" DataField="NUM"/>
      <TfrxMemoView Name="DAmount" Left="80" Top="0" Width="120" Height="18" Frame.Typ="15" HAlign="haRight" StretchMode="smMaxHeight" Text="[DBSet_1.&#34;AMOUNT&#34;]"/>
      <TfrxMemoView Name="DNote" Left="200" Top="0" Width="300" Height="18" Frame.Typ="15" StretchMode="smMaxHeight" DataSetName="DBSet_1" DataField="NOTE"/>
    </TfrxMasterData>
    <TfrxGroupFooter Name="GroupFooter1" Left="0" Top="150" Width="756" Height="20">
      <TfrxMemoView Name="GTotal" Left="0" Top="0" Width="500" Height="20" Text="Итого по [DBSet_1.&#34;CUSTOMER&#34;]: [SUM(&#60;DBSet_1.&#34;AMOUNT&#34;&#62;,MasterData1)]"/>
    </TfrxGroupFooter>
    <TfrxFooter Name="MasterFooter1" Left="0" Top="180" Width="756" Height="20">
      <TfrxMemoView Name="Total" Left="0" Top="0" Width="500" Height="20" Text="Всего: [SUM(&#60;DBSet_1.&#34;AMOUNT&#34;&#62;,MasterData1)], заказов [COUNT(MasterData1)]"/>
    </TfrxFooter>
    <TfrxPageFooter Name="PageFooter1" Left="0" Top="220" Width="756" Height="18">
      <TfrxMemoView Name="PageNum" Left="0" Top="0" Width="200" Height="18" Font.Color="8421504" Text="Стр. [PAGE#] из [TOTALPAGES#]"/>
    </TfrxPageFooter>
    <TfrxShapeView Name="Shape1" Left="0" Top="0" Width="10" Height="10" Shape="skEllipse"/>
  </TfrxReportPage>
</TfrxReport>
)");
}

// The bytes of the attachment named name in a mail message as the SMTP peer of the mail tests received it.
inline QByteArray MailAttachment(const std::string &message, const char *name)
{
    // With one kind of line end, the blank line after the headers is always two newlines.
    const QByteArray m = QByteArray::fromStdString(message).replace("\r\n", "\n");
    const qsizetype at = m.indexOf(QByteArray("filename=\"") + name + '"');
    if (at < 0)
        return {};
    // The part's headers end at the first blank line after its file name, and its body ends before
    // the next boundary line, which starts with two dashes.
    const qsizetype body = m.indexOf("\n\n", at);
    const qsizetype end = m.indexOf("\n--", body);
    if (body < 0 || end < 0)
        return {};
    // The two newlines are skipped: with body at 10 and end at 20, the 8 characters from 12 to 19
    // are taken.
    QByteArray b64 = m.mid(body + 2, end - body - 2);
    b64.replace("\n", "");
    return QByteArray::fromBase64(b64);
}

} // namespace kvtest
