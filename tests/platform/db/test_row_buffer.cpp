// The row buffer keeps numbers and texts in its own compact form: every kind of value must read
// back exactly as the engine gave it, across fetch blocks, edits and refresh; field look-up by name.
#include "DbFixture.h"

#include "platform/db/DbDataSet.h"

namespace kvtest {

using namespace kv;

namespace {

class RowBufferTest : public EngineDbTest {};

} // namespace

TEST_P(RowBufferTest, ValuesReadBackAsFetched)
{
    Exec(QStringLiteral("create table vals (id integer primary key, txt varchar(700000), n bigint, x %1, born timestamp)")
             .arg(IsPg() ? QStringLiteral("double precision") : QStringLiteral("real")));
    const QString longText(600000, u'z'); // larger than a text block's share: a block of its own
    struct Row {
        QString sql;     // the text column as SQL
        QVariant text;   // what Value() gives for it
        bool null;
    };
    const std::vector<Row> rows = {
        {QStringLiteral("'%1'").arg(longText), longText, false}, // the first text: before any block
        {QStringLiteral("'plain'"), QStringLiteral("plain"), false},
        {QStringLiteral("'Привет, мир'"), QStringLiteral("Привет, мир"), false},
        {QStringLiteral("''"), QString(QStringLiteral("")), false},
        {QStringLiteral("null"), QVariant::fromValue(nullptr), true},
        {QStringLiteral("'tail é'"), QStringLiteral("tail é"), false},
    };
    for (size_t i = 0; i < rows.size(); ++i)
        Exec(QStringLiteral("insert into vals values (%1, %2, %3, %4, '2024-02-0%1 08:30:00')")
                 .arg(i + 1)
                 .arg(rows[i].sql)
                 .arg(i % 2 ? QStringLiteral("null") : QString::number(qint64(i) * 1000000007LL))
                 .arg(double(i) + 0.25));
    session->Commit();

    TDbDataSet ds;
    ds.SetSession(session.get());
    ds.SetSQL(QStringLiteral("select id, txt, n, x, born, txt || '!' as expr from vals order by id"));
    ds.SetReadBuffer(2); // several fetch blocks
    ds.Open();
    TField *txt = ds.FieldByName(QStringLiteral("txt"));
    TField *n = ds.FieldByName(QStringLiteral(" N "));
    TField *x = ds.FieldByName(QStringLiteral("X"));
    TField *born = ds.FieldByName(QStringLiteral("Born"));
    TField *expr = ds.FieldByName(QStringLiteral("EXPR"));
    int i = 0;
    for (; !ds.Eof(); ds.Next(), ++i) {
        SCOPED_TRACE(i);
        const Row &r = rows[size_t(i)];
        if (!r.null)
            EXPECT_EQ(txt->Value(), r.text);
        EXPECT_EQ(txt->IsNull(), r.null);
        EXPECT_EQ(txt->AsString(), r.null ? QString() : r.text.toString());
        EXPECT_EQ(txt->AsString().isNull(), r.null); // an empty text is no null
        EXPECT_EQ(expr->AsString(), r.null ? QString() : r.text.toString() + u'!');
        if (i % 2) {
            EXPECT_TRUE(n->IsNull());
            EXPECT_EQ(n->AsInteger(), 0);
            EXPECT_EQ(n->AsFloat(), 0.0);
        } else {
            EXPECT_EQ(n->Value(), QVariant(qlonglong(i) * 1000000007LL));
            EXPECT_EQ(n->AsInteger(), qint64(i) * 1000000007LL);
            EXPECT_EQ(n->AsFloat(), double(qint64(i) * 1000000007LL));
        }
        EXPECT_EQ(x->Value().typeId(), QMetaType::Double);
        EXPECT_EQ(x->AsFloat(), double(i) + 0.25);
        EXPECT_EQ(x->AsInteger(), qint64(std::nearbyint(double(i) + 0.25)));
        ASSERT_EQ(born->Value().typeId(), QMetaType::QDateTime);
        EXPECT_EQ(born->Value().toDateTime().date(), QDate(2024, 2, i + 1));
        EXPECT_EQ(born->Value().toDateTime().time(), QTime(8, 30));
    }
    EXPECT_EQ(i, int(rows.size()));

    // an edit stores the new text and keeps its neighbours
    ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), 3));
    ds.Edit();
    txt->SetAsString(QStringLiteral("Ёлка"));
    n->SetAsInteger(-5);
    ds.Post();
    ds.Refresh();
    ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), 3));
    EXPECT_EQ(txt->Value(), QVariant(QStringLiteral("Ёлка")));
    EXPECT_EQ(n->AsInteger(), -5);
    ds.Prior();
    EXPECT_EQ(txt->AsString(), QStringLiteral("plain"));
    ds.Last();
    EXPECT_EQ(txt->AsString(), QStringLiteral("tail é"));
    ds.First();
    EXPECT_EQ(txt->AsString(), longText);
}

INSTANTIATE_TEST_SUITE_P(Engines, RowBufferTest, ::testing::Values(TDbEngine::SQLite, TDbEngine::PostgreSQL), EngineName);

TEST(RowBuffer, FieldLookUpByName)
{
    TDataSet ds;
    auto add = [&](const char *name) {
        auto *f = new TStringField(&ds);
        f->SetFieldName(QString::fromLatin1(name));
        f->SetDataSet(&ds);
        return f;
    };
    TField *a = add("Alpha");
    TField *b = add("beta");
    TField *twin = add("ALPHA"); // the first of equal names wins
    struct Case {
        QString name;
        TField *field;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("ALPHA"), a}, {QStringLiteral("alpha"), a}, {QStringLiteral("  Beta "), b},
        {QStringLiteral("gamma"), nullptr}, {QString(), nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ds.FindField(c.name), c.field) << c.name.toStdString();
    // renames, removals and new fields are seen at once
    b->SetFieldName(QStringLiteral("gamma"));
    EXPECT_EQ(ds.FindField(QStringLiteral("beta")), nullptr);
    EXPECT_EQ(ds.FindField(QStringLiteral("GAMMA")), b);
    a->SetDataSet(nullptr);
    EXPECT_EQ(ds.FindField(QStringLiteral("alpha")), twin);
    TField *delta = add("delta");
    EXPECT_EQ(ds.FieldByName(QStringLiteral("Delta")), delta);
    EXPECT_THROW(ds.FieldByName(QStringLiteral("beta")), EDatabaseError);
}

} // namespace kvtest
