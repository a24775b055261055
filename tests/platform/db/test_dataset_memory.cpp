// The data set on its own (rows in memory): field conversions and texts, required fields, blob
// streams, number formats, field data links.
#include "platform/db/DataSource.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// Passes the data set to the constructor and then attaches the field with SetDataSet. The tests
// keep the returned raw pointer only for setup and checks and never delete it. Each test adds its
// fields before Open().
template <class F> F *AddField(TDataSet &ds, const char *name)
{
    auto *f = new F(&ds);
    f->SetFieldName(QString::fromLatin1(name));
    f->SetDataSet(&ds);
    return f;
}

} // namespace

TEST(DataSetMemory, FieldValuesAndTexts)
{
    TDataSet ds;
    auto *n = AddField<TIntegerField>(ds, "n");
    auto *x = AddField<TFloatField>(ds, "X");
    auto *d = AddField<TDateTimeField>(ds, "D");
    auto *memo = AddField<TMemoField>(ds, "M");
    auto *blob = AddField<TBlobField>(ds, "B");
    auto *req = AddField<TStringField>(ds, "R");
    // The label set on the next line is what the error text must show the user, so the check below
    // looks for it and not for "R".
    req->SetRequired(true);
    req->SetDisplayLabel(QStringLiteral("Имя"));
    ds.Open();
    // The field was named "n" in lower case and reads back in upper case.
    EXPECT_EQ(n->FieldName(), QStringLiteral("N"));
    ds.Append();
    n->SetAsString(QStringLiteral("12"));
    x->SetAsString(QStringLiteral("1234,5"));
    d->SetAsString(QStringLiteral("05.03.2024"));
    memo->SetAsString(QStringLiteral("a\nb"));
    {
        // The inner scope destroys the write stream before Post() runs.
        auto s = ds.CreateBlobStream(blob, bmWrite);
        s->write("\x01\x02", 2);
    }
    try {
        ds.Post();
        FAIL() << "a required field without a value was posted";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Имя")));
    }
    // A refused post leaves the record in insert state with its values, so filling in R is enough
    // for the second Post() to succeed.
    EXPECT_EQ(ds.State(), dsInsert);
    req->SetAsString(QStringLiteral("r"));
    ds.Post();
    EXPECT_EQ(n->AsInteger(), 12);
    EXPECT_EQ(x->AsString(), QStringLiteral("1234,5"));
    EXPECT_EQ(d->DisplayText(), QStringLiteral("05.03.2024"));
    // The lone line feed put in above reads back as a carriage return and line feed pair.
    EXPECT_EQ(memo->AsString(), QStringLiteral("a\r\nb"));
    EXPECT_EQ(blob->AsBytes(), QByteArray("\x01\x02", 2));
    EXPECT_EQ(blob->DisplayText(), QStringLiteral("(BLOB)"));
    auto in = ds.CreateBlobStream(blob, bmRead);
    EXPECT_EQ(in->readAll(), QByteArray("\x01\x02", 2));
    EXPECT_THROW(ds.CreateBlobStream(blob, bmWrite), EDatabaseError); // browse state

    struct Fmt {
        QString format;
        double value;
        QString expected;
    };
    // Sections split by semicolons serve positive, negative and zero values. With its own section
    // -3 prints as "(3,0)" without a minus, while a single section keeps the sign. Optional digits
    // vanish together with the comma, so 2 under "0.##" gives "2". Quoted text is copied as it
    // stands, and thousands are split by a no-break space.
    const std::vector<Fmt> formats = {
        {"", 1234.5, "1234,5"},
        {"0.00", 1234.5, "1234,50"},
        {"#,##0.00", 1234.5, QString::fromUtf8("1\u00A0234,50")},
        {"#,##0.00", -1234.5, QString::fromUtf8("-1\u00A0234,50")},
        {"0.##", 2, "2"},
        {"#.## 'руб'", 2.5, QString::fromUtf8("2,5 руб")},
        {"0.0;(0.0);'ноль'", -3, "(3,0)"},
        {"0.0;(0.0);'ноль'", 0, QString::fromUtf8("ноль")},
        {"000", 7, "007"},
    };
    for (const Fmt &f : formats)
        EXPECT_EQ(FormatFloat(f.format, f.value), f.expected) << f.format.toStdString();
    x->SetDisplayFormat(QStringLiteral("#,##0.00"));
    EXPECT_EQ(x->DisplayText(), QString::fromUtf8("1\u00A0234,50"));
    // The display format shapes DisplayText() only; Text() stays ungrouped.
    EXPECT_EQ(x->Text(), QStringLiteral("1234,5"));
    ds.Edit();
    EXPECT_THROW(n->SetAsString(QStringLiteral("12a")), EConvertError);
    ds.Cancel();
}

// Bytes stored in a text column read as files do: UTF-8, or the old code page throughout; a value that
// mixes both is refused with the field's name instead of being garbled.
TEST(DataSetMemory, TextBytesReadAsUtf8OrTheOldCodePageNeverAMix)
{
    TDataSet ds;
    auto *name = AddField<TStringField>(ds, "NAME");
    auto *memo = AddField<TMemoField>(ds, "NOTE");
    ds.Open();
    ds.Append();
    name->SetValue(QStringLiteral("Заказы").toUtf8());
    // The same six letters in the old code page, one byte each, where the UTF-8 value above takes
    // two bytes a letter.
    memo->SetValue(QByteArray("\xc7\xe0\xea\xe0\xe7\xfb"));
    EXPECT_EQ(name->AsString(), QStringLiteral("Заказы"));
    EXPECT_EQ(memo->AsString(), QStringLiteral("Заказы"));
    for (TField *field : std::initializer_list<TField *>{name, memo}) {
        try {
            // The tail breaks UTF-8, since 0xC7 opens a two-byte sequence and 0xE0 cannot continue
            // it. SetValue itself must throw, not a later read.
            field->SetValue(QStringLiteral("Заказы").toUtf8() + QByteArray("\xc7\xe0"));
            // ADD_FAILURE, unlike FAIL, does not leave the test, so the memo field is still tried
            // after the string field.
            ADD_FAILURE() << "a mixed value was taken by " << field->FieldName().toStdString();
        } catch (const EConvertError &e) {
            EXPECT_TRUE(e.Message().startsWith(field->FieldName() + QStringLiteral(": "))) << e.Message().toStdString();
        }
    }
    ds.Cancel();
}

TEST(DataSetMemory, FieldDataLinkFollowsItsField)
{
    TDataSet ds;
    auto *name = AddField<TStringField>(ds, "NAME");
    TDataSource src;
    src.SetDataSet(&ds);
    TFieldDataLink link;
    link.SetDataSource(&src);
    // The lower-case name still finds the field NAME.
    link.SetFieldName(QStringLiteral("name"));
    int changes = 0, editing = 0, updates = 0;
    link.OnDataChange = [&](TFieldDataLink *) { ++changes; };
    link.OnEditingChange = [&](TFieldDataLink *) { ++editing; };
    link.OnUpdateData = [&](TFieldDataLink *l) {
        ++updates;
        l->Field()->SetAsString(QStringLiteral("from editor"));
    };
    // The link has a source and a name, but it yields no field until the data set is open.
    EXPECT_EQ(link.Field(), nullptr);
    ds.Open();
    EXPECT_EQ(link.Field(), name);
    EXPECT_TRUE(link.Edit()); // an empty data set goes into insert state
    EXPECT_EQ(editing, 1);
    link.Modified();
    // Cleared here so that the last count covers only what the post sends.
    changes = 0;
    ds.Post(); // the editor's pending value is written first
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(name->AsString(), QStringLiteral("from editor"));
    // One change on entering insert state, the second on leaving it at the post.
    EXPECT_EQ(editing, 2);
    EXPECT_GT(changes, 0);
    ds.Close();
    EXPECT_EQ(link.Field(), nullptr);
}

TEST(DataSetMemory, CalculatedFieldsAndNavigation)
{
    TDataSet ds;
    auto *n = AddField<TIntegerField>(ds, "N");
    auto *twice = AddField<TIntegerField>(ds, "TWICE");
    twice->SetFieldKind(fkCalculated);
    // Computes from whichever record is current when the data set calls it, so TWICE follows N
    // without being stored by the test.
    ds.OnCalcFields = [&](TDataSet *) { twice->SetAsInteger(n->AsInteger() * 2); };
    ds.Open();
    for (int i = 1; i <= 4; ++i) {
        ds.Append();
        n->SetAsInteger(i);
        twice->SetAsInteger(0); // a value for the edit; the calc-fields step sets it again at the post
        EXPECT_EQ(twice->AsInteger(), 0);
        ds.Post();
        EXPECT_EQ(twice->AsInteger(), i * 2);
    }
    EXPECT_EQ(twice->AsInteger(), 8);
    ds.First();
    EXPECT_TRUE(ds.Bof());
    // MoveBy returns the distance really moved: from record 1 of 4 a step of 10 stops at the last
    // record and gives 3. The way back gives -3.
    EXPECT_EQ(ds.MoveBy(10), 3);
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.MoveBy(-10), -3);
    EXPECT_TRUE(ds.Bof());
    ds.SetRecNo(3);
    // Record numbers start at 1, so record 3 holds N = 3 and TWICE = 6.
    EXPECT_EQ(twice->AsInteger(), 6);
    ds.Delete();
    EXPECT_EQ(ds.RecordCount(), 3);
    // After the delete the cursor stands on the record that followed, the one with N = 4.
    EXPECT_EQ(n->AsInteger(), 4);
    ds.Insert(); // an unchanged new record is dropped when the cursor moves on
    ds.First();
    EXPECT_EQ(ds.RecordCount(), 3);
}
