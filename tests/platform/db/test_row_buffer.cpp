// The row buffer keeps numbers and texts in its own compact form: every kind of value must read
// back exactly as the engine gave it, across fetch blocks, edits and refresh; field look-up by name.
#include "DbFixture.h"

#include "platform/db/DbDataSet.h"
#include "platform/db/DbDriver.h"
#include "platform/db/MemoryData.h"
#include "platform/db/RowBuffer.h"

#include <QDateTime>
#include <cmath>
#include <limits>

namespace kvtest {

using namespace kv;

namespace {

class RowBufferTest : public EngineDbTest {};

} // namespace

namespace {

// Values of every kind the buffer keeps, each with what must read back (the value itself unless
// named): nulls, texts of each length width, Unicode, bytes, numbers at each width, floats that fit
// 4 bytes and those that do not, dates, and values kept as variants.
std::vector<QVariant> KindsOfValues()
{
    QByteArray blob("\0\1\2\xff tail", 9);
    return {
        QVariant(),
        QVariant(QMetaType::fromType<QString>()),
        QVariant(QMetaType::fromType<QByteArray>()),
        QVariant(QMetaType::fromType<QDateTime>()),
        QVariant::fromValue(nullptr),
        QVariant(QString(QStringLiteral(""))),
        QVariant(QStringLiteral("plain")),
        QVariant(QStringLiteral("café")),                 // Latin-1 beyond ASCII
        QVariant(QStringLiteral("Привет, мир")),          // UTF-8
        QVariant(QStringLiteral("x \U0001F600 y")),       // a surrogate pair
        QVariant(QString(300, u'a')),                     // a 2-byte length
        QVariant(QString(70000, u'ж')),                   // a 4-byte length
        QVariant(QString(600000, u'z')),                  // a row larger than a block's share
        QVariant(QByteArray("")),
        QVariant(blob),
        QVariant(qlonglong(0)),
        QVariant(qlonglong(-1)),
        QVariant(qlonglong(127)),
        QVariant(qlonglong(-129)),
        QVariant(qlonglong(40000)),
        QVariant(qlonglong(std::numeric_limits<qint32>::min())),
        QVariant(qlonglong(std::numeric_limits<qint32>::max()) + 1),
        QVariant(qlonglong(std::numeric_limits<qint64>::max())),
        QVariant(qlonglong(std::numeric_limits<qint64>::min())),
        QVariant(int(-70000)), // stays an int
        QVariant(0.25),
        QVariant(0.1), // not exact in 4 bytes
        QVariant(-0.0),
        QVariant(1e300),
        QVariant(std::numeric_limits<double>::infinity()),
        QVariant(std::numeric_limits<double>::quiet_NaN()),
        QVariant(true),
        QVariant(false),
        QVariant(QDate(2024, 2, 29)),
        QVariant(QDate(1, 1, 1)),
        QVariant(QTime(23, 59, 59, 999)),
        QVariant(QTime(0, 0)),
        QVariant(QDateTime(QDate(2024, 3, 31), QTime(2, 30, 15, 250))),
        QVariant(QDateTime(QDate(1900, 1, 1), QTime(0, 0))),
        QVariant(QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::UTC)), // kept as a variant
        QVariant(QVariantList{1, QStringLiteral("two")}),
        QVariant(qulonglong(std::numeric_limits<quint64>::max())),
    };
}

void ExpectSameValue(const QVariant &got, const QVariant &want, const std::string &where)
{
    SCOPED_TRACE(where);
    EXPECT_EQ(got.isValid(), want.isValid());
    EXPECT_EQ(got.typeId(), want.typeId());
    EXPECT_EQ(got.isNull(), want.isNull());
    if (want.typeId() == QMetaType::Double) {
        const double a = got.toDouble(), b = want.toDouble();
        if (std::isnan(b))
            EXPECT_TRUE(std::isnan(a));
        else
            EXPECT_EQ(std::signbit(a), std::signbit(b));
        if (!std::isnan(b)) {
            EXPECT_EQ(a, b);
        }
        return;
    }
    if (want.typeId() == QMetaType::QDateTime && !want.isNull()) {
        EXPECT_EQ(got.toDateTime(), want.toDateTime());
        EXPECT_EQ(got.toDateTime().date(), want.toDateTime().date());
        EXPECT_EQ(got.toDateTime().time(), want.toDateTime().time());
        EXPECT_EQ(got.toDateTime().timeSpec(), want.toDateTime().timeSpec());
        return;
    }
    EXPECT_EQ(got, want);
    if (want.typeId() == QMetaType::QString) {
        EXPECT_EQ(got.toString().isNull(), want.toString().isNull());
    }
    if (want.typeId() == QMetaType::QByteArray) {
        EXPECT_EQ(got.toByteArray().isNull(), want.toByteArray().isNull());
    }
}

std::string Where(int row, int column) { return "row " + std::to_string(row) + ", column " + std::to_string(column); }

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
        if (!r.null) {
            EXPECT_EQ(txt->Value(), r.text);
        }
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

// Every column type of the engine read through the data set as the engine's own query reads it:
// nulls, empty texts, long and Unicode texts, bytes, dates, big integers, floats; edits, a cancel,
// an insert in the middle and a delete keep the other rows as they were, and a sort on the server
// reads them again.
TEST_P(RowBufferTest, EveryColumnTypeReadsAsTheQueryReadsIt)
{
    Exec(IsPg() ? QStringLiteral("create table kinds (id integer primary key, t text, v varchar(50), b bytea, d date, "
                                 "ts timestamp, big bigint, small smallint, f double precision, r real, "
                                 "num numeric(12,3), flag boolean)")
                : QStringLiteral("create table kinds (id integer primary key, t text, v varchar(50), b blob, d date, "
                                 "ts timestamp, big bigint, small smallint, f double, r real, num numeric(12,3), "
                                 "flag boolean)"));
    const QString blob = IsPg() ? QStringLiteral("'\\x00ff10'::bytea") : QStringLiteral("x'00ff10'");
    const QString yes = IsPg() ? QStringLiteral("true") : QStringLiteral("1");
    const QStringList rows = {
        QStringLiteral("1, null, null, null, null, null, null, null, null, null, null, null"),
        QStringLiteral("2, '', '', %1, '2024-02-29', '2024-02-29 23:59:58.5', 9223372036854775807, -32768, 0.1, 0.25, "
                       "123456789.125, %2")
            .arg(blob, yes),
        QStringLiteral("3, '%1', 'Ёлка 🎄', null, '0001-01-01', '1970-01-01 00:00:00', -9223372036854775807, 0, -0.5, "
                       "1e30, -0.001, null")
            .arg(QString(100000, u'ы')),
        QStringLiteral("4, 'tab\there', 'café', %1, '2100-12-31', '2024-07-01 12:00:00', 0, 127, 1e300, -3.5, 0, %2")
            .arg(blob, yes),
    };
    for (const QString &r : rows)
        Exec(QStringLiteral("insert into kinds values (%1)").arg(r));
    session->Commit();
    const QString sql = QStringLiteral("select * from kinds order by id");

    // the engine's query: what each field must give
    auto queryRows = [&](const QString &text) {
        std::vector<std::vector<QVariant>> out;
        TDbQuery q(session.get(), text);
        q.Execute();
        for (; !q.Eof(); q.Next()) {
            std::vector<QVariant> values;
            for (int c = 0; c < q.FieldCount(); ++c)
                values.push_back(q.Field(c));
            out.push_back(values);
        }
        return out;
    };
    auto dataSetRows = [&](TDbDataSet &ds) {
        std::vector<std::vector<QVariant>> out;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            std::vector<QVariant> values;
            for (int c = 0; c < ds.FieldCount(); ++c)
                values.push_back(ds.Fields(c)->IsNull() ? QVariant() : ds.Fields(c)->Value());
            out.push_back(values);
        }
        return out;
    };
    auto expectSame = [&](const std::vector<std::vector<QVariant>> &got, const std::vector<std::vector<QVariant>> &want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t r = 0; r < want.size(); ++r) {
            ASSERT_EQ(got[r].size(), want[r].size());
            for (size_t c = 0; c < want[r].size(); ++c)
                ExpectSameValue(got[r][c], want[r][c], Where(int(r), int(c)));
        }
    };
    const std::vector<std::vector<QVariant>> stored = queryRows(sql);
    ASSERT_EQ(stored.size(), size_t(4));

    TDbDataSet ds;
    ds.SetSession(session.get());
    ds.SetSQL(sql);
    ds.SetReadBuffer(3); // two fetch blocks
    ds.Open();
    expectSame(dataSetRows(ds), stored);
    // texts as the fields give them
    ds.First();
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("T"))->AsString().isNull());
    ds.Next();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("BIG"))->AsInteger(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("F"))->AsFloat(), 0.1);
    ds.Next();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("T"))->AsString(), QString(100000, u'ы'));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("V"))->AsString(), QStringLiteral("Ёлка 🎄"));

    // a cancelled edit leaves the row; an edit posted in the middle keeps the other rows
    ds.Edit();
    ds.FieldByName(QStringLiteral("V"))->SetAsString(QStringLiteral("gone"));
    ds.FieldByName(QStringLiteral("BIG"))->SetAsInteger(1);
    ds.Cancel();
    expectSame(dataSetRows(ds), stored);
    ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), 2));
    ds.Edit();
    ds.FieldByName(QStringLiteral("T"))->SetAsString(QString(5000, u'é'));
    ds.FieldByName(QStringLiteral("SMALL"))->Clear();
    ds.Post();
    // an insert in the middle, then a delete of the last row
    ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), 3));
    ds.Insert();
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(10);
    ds.FieldByName(QStringLiteral("V"))->SetAsString(QStringLiteral("вставка"));
    ds.Post();
    ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), 4));
    ds.Delete();
    session->Commit();
    const std::vector<std::vector<QVariant>> afterEdits = queryRows(sql);
    ASSERT_EQ(afterEdits.size(), size_t(4));
    // the data set's order: 1, 2, the insert before 3, 3
    std::vector<std::vector<QVariant>> inBuffer = {afterEdits[0], afterEdits[1], afterEdits[3], afterEdits[2]};
    expectSame(dataSetRows(ds), inBuffer);

    // sorted on the server: read anew in that order
    const QString sorted = QStringLiteral("select * from kinds order by v desc, id");
    ds.Close();
    ds.SetSQL(sorted);
    ds.Open();
    expectSame(dataSetRows(ds), queryRows(sorted));
}

INSTANTIATE_TEST_SUITE_P(Engines, RowBufferTest, ::testing::Values(TDbEngine::SQLite, TDbEngine::PostgreSQL), EngineName);


TEST(RowBuffer, EveryKindOfValueReadsBackAsStoredThroughEditsAndMoves)
{
    const std::vector<QVariant> kinds = KindsOfValues();
    const int n = int(kinds.size());
    TRowBuffer buf;
    buf.SetStride(n);
    // row r holds kind (r + c) % n in column c: every kind in every place of a row
    auto expected = [&](int r, int c) { return kinds[size_t((r + c) % n)]; };
    for (int r = 0; r < n; ++r) {
        buf.BeginRow();
        for (int c = 0; c < n; ++c)
            buf.Put(c, expected(r, c));
        buf.Commit(quint64(100 + r));
    }
    ASSERT_EQ(buf.Count(), n);
    for (int r = 0; r < n; ++r) {
        EXPECT_EQ(buf.Serial(r), quint64(100 + r));
        for (int c = n - 1; c >= 0; --c) // backwards: no help from reading in order
            ExpectSameValue(buf.Value(r, c), expected(r, c), Where(r, c));
        const std::vector<QVariant> all = buf.Values(r);
        for (int c = 0; c < n; ++c)
            ExpectSameValue(all[size_t(c)], expected(r, c), Where(r, c));
    }

    // one cell changed to every other kind (longer, shorter, variant to number and back); the
    // rest of the row stays
    std::vector<std::vector<QVariant>> want(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            want[size_t(r)].push_back(expected(r, c));
    for (int r = 0; r < n; ++r) {
        const int c = (r * 7) % n;
        const QVariant v = kinds[size_t((r * 3 + 5) % n)];
        buf.Set(r, c, v);
        want[size_t(r)][size_t(c)] = v;
    }
    // a whole row stored anew, shorter than it was
    buf.Store(3, std::vector<QVariant>(size_t(n), QVariant(qlonglong(9))));
    want[3].assign(size_t(n), QVariant(qlonglong(9)));
    // an empty row inserted in the middle, one removed, then the order turned round
    buf.Insert(5, 999);
    want.insert(want.begin() + 5, std::vector<QVariant>(size_t(n)));
    buf.Set(5, 1, QStringLiteral("новая"));
    want[5][1] = QStringLiteral("новая");
    buf.Erase(8);
    want.erase(want.begin() + 8);
    std::vector<int> order(size_t(buf.Count()));
    for (int i = 0; i < buf.Count(); ++i)
        order[size_t(i)] = buf.Count() - 1 - i;
    buf.Permute(order);
    std::reverse(want.begin(), want.end());
    ASSERT_EQ(buf.Count(), int(want.size()));
    for (int r = 0; r < buf.Count(); ++r)
        for (int c = 0; c < n; ++c)
            ExpectSameValue(buf.Value(r, c), want[size_t(r)][size_t(c)], Where(r, c));
    EXPECT_EQ(buf.RowOfSerial(999), buf.Count() - 1 - 5);

    // a row left half-put by a failed fetch goes away with its variants
    buf.BeginRow();
    buf.Put(0, QVariant(QVariantList{1}));
    buf.DropUncommitted();
    EXPECT_EQ(buf.Count(), int(want.size()));
    buf.BeginRow();
    buf.Put(2, 1);
    EXPECT_THROW(buf.Put(1, 1), std::logic_error); // columns go in order
    buf.DropUncommitted();
}

// A fetched row stored in one go reads back, takes the bytes and keeps the serial it would have
// had put cell by cell; what it cannot take (a cell only a variant gives, a row past the block's
// end, a row being put) it leaves alone for the long way.
TEST(RowBuffer, ARowAppendedAtOnceIsStoredAsPutCellByCell)
{
    const QByteArray ascii("plain"), latin("caf\xc3\xa9"), cyr("\xd0\x9f\xd1\x80\xd0\xb8"), mid(300, 'm'), big(70000, 'b');
    auto text = [](const QByteArray &b) {
        TDbCell c;
        c.kind = TDbCell::Utf8;
        c.text = b.constData();
        c.length = b.size();
        return c;
    };
    auto integer = [](qint64 v) {
        TDbCell c;
        c.kind = TDbCell::Integer;
        c.i = v;
        return c;
    };
    auto real = [](double v) {
        TDbCell c;
        c.kind = TDbCell::Float;
        c.f = v;
        return c;
    };
    TDbCell null;
    null.kind = TDbCell::Null;
    const std::vector<std::vector<TDbCell>> rows = {
        {integer(0), text(ascii), real(0.25), null},
        {integer(-1), text(latin), real(0.1), integer(127)},
        {integer(-129), text(cyr), real(-0.0), integer(40000)},
        {integer(std::numeric_limits<qint32>::min()), text(mid), real(1e300), null},
        {integer(std::numeric_limits<qint64>::max()), text(big), real(std::numeric_limits<double>::quiet_NaN()), text(QByteArray())},
        {integer(std::numeric_limits<qint64>::min()), text(QByteArray()), null, null},
        {null, null, null}, // the last column left out
    };
    const int stride = 5; // one more column than any row gives: it stays empty
    TRowBuffer once, byCell;
    once.SetStride(stride);
    byCell.SetStride(stride);
    auto putByCell = [](TRowBuffer &buf, const std::vector<TDbCell> &row, quint64 serial) {
        buf.BeginRow();
        for (int c = 0; c < int(row.size()); ++c) {
            const TDbCell &cell = row[size_t(c)];
            switch (cell.kind) {
            case TDbCell::Integer: buf.PutInteger(c, cell.i); break;
            case TDbCell::Float: buf.PutFloat(c, cell.f); break;
            case TDbCell::Utf8: buf.PutUtf8(c, cell.text, cell.length); break;
            default: break;
            }
        }
        buf.Commit(serial);
    };
    // as a fetch does: in one go where the row fits the last block, else the long way (the first
    // row, before any block; the long text, past the first block's end)
    int longWay = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        putByCell(byCell, rows[r], 10 + r);
        if (!once.AppendCells(rows[r].data(), int(rows[r].size()), 10 + r)) {
            putByCell(once, rows[r], 10 + r);
            ++longWay;
        }
    }
    EXPECT_EQ(longWay, 2);
    ASSERT_EQ(once.Count(), byCell.Count());
    EXPECT_EQ(once.MemoryBytes(), byCell.MemoryBytes());
    for (int r = 0; r < once.Count(); ++r) {
        EXPECT_EQ(once.Serial(r), byCell.Serial(r));
        for (int c = 0; c < stride; ++c) {
            const TRowBuffer::TCell a = once.At(r, c), b = byCell.At(r, c);
            EXPECT_EQ(a.kind, b.kind) << Where(r, c);
            ExpectSameValue(once.Value(r, c), byCell.Value(r, c), Where(r, c));
        }
    }
    EXPECT_EQ(once.Value(2, 1), QVariant(QString::fromUtf8(cyr)));
    EXPECT_EQ(once.At(1, 1).kind, TRowBuffer::TCell::Utf8); // é is two UTF-8 bytes: kept as they came

    // left for the long way, nothing stored
    TDbCell other;
    other.kind = TDbCell::Other;
    const std::vector<TDbCell> withOther = {integer(1), other};
    EXPECT_FALSE(once.AppendCells(withOther.data(), 2, 99));
    const QByteArray huge(3 << 20, 'h'); // past what is left of the last block
    const std::vector<TDbCell> hugeRow = {integer(1), text(huge)};
    EXPECT_FALSE(once.AppendCells(hugeRow.data(), 2, 99));
    const std::vector<TDbCell> tooMany(size_t(stride + 1), integer(1));
    EXPECT_FALSE(once.AppendCells(tooMany.data(), stride + 1, 99));
    once.BeginRow();
    EXPECT_FALSE(once.AppendCells(rows[1].data(), int(rows[1].size()), 99));
    once.DropUncommitted();
    EXPECT_FALSE(once.AppendCells(rows[1].data(), int(rows[1].size()), TRowBuffer::kMaxSerial + 1));
    ASSERT_EQ(once.Count(), int(rows.size()));
    EXPECT_EQ(once.MemoryBytes(), byCell.MemoryBytes());
    EXPECT_TRUE(once.AppendCells(rows[1].data(), int(rows[1].size()), 99));
    EXPECT_EQ(once.Serial(once.Count() - 1), 99u);
    EXPECT_EQ(once.Value(once.Count() - 1, 1), QVariant(QString::fromUtf8(latin)));
}

TEST(RowBuffer, RowsTakeAboutTheBytesOfTheirValues)
{
    // a million-row shape: an integer key, a short text, an amount
    struct Case {
        int rows;
        double most; // bytes the buffer may hold per value byte
    };
    for (const Case &k : {Case{10000, 2.0}, Case{100000, 2.0}, Case{1000000, 2.0}}) {
        SCOPED_TRACE(k.rows);
        TRowBuffer buf;
        buf.SetStride(3);
        double valueBytes = 0;
        for (int r = 0; r < k.rows; ++r) {
            const QByteArray name = "row number " + QByteArray::number(r + 1);
            buf.BeginRow();
            buf.PutInteger(0, r + 1);
            buf.PutUtf8(1, name.constData(), name.size());
            buf.PutFloat(2, (r + 1) * 0.25);
            buf.Commit(quint64(r + 1));
            valueBytes += 8 + double(name.size()) + 8; // as SQLite hands them over
        }
        EXPECT_LE(double(buf.MemoryBytes()), k.most * valueBytes);
        EXPECT_EQ(buf.At(k.rows - 1, 0).i, k.rows);
        EXPECT_EQ(TRowBuffer::TextOf(buf.At(k.rows - 1, 1)), QStringLiteral("row number %1").arg(k.rows));
        EXPECT_EQ(buf.At(k.rows - 1, 2).d, k.rows * 0.25);
        // the row index grew (past 2 MB by moving its pages) and is trimmed: every row is where it was
        buf.Trim();
        EXPECT_LE(double(buf.MemoryBytes()), k.most * valueBytes);
        int misplaced = 0;
        for (int r = 0; r < k.rows; ++r)
            misplaced += buf.At(r, 0).i != r + 1 || buf.Serial(r) != quint64(r + 1);
        EXPECT_EQ(misplaced, 0);
        buf.Insert(0, quint64(k.rows + 1)); // grows the trimmed index again
        buf.Erase(k.rows);
        EXPECT_EQ(buf.Count(), k.rows);
        EXPECT_EQ(buf.Serial(0), quint64(k.rows + 1));
        EXPECT_EQ(buf.At(1, 0).i, 1);
        EXPECT_EQ(buf.At(k.rows - 1, 0).i, k.rows - 1);
    }
}

TEST(RowBuffer, MemoryTableSortsAndEditsCompactRows)
{
    TMMemoryData md;
    auto *name = new TStringField(&md);
    name->SetFieldName(QStringLiteral("NAME"));
    name->SetSize(100);
    name->SetDataSet(&md);
    auto *amount = new TFloatField(&md);
    amount->SetFieldName(QStringLiteral("AMOUNT"));
    amount->SetDataSet(&md);
    auto *day = new TDateTimeField(&md);
    day->SetFieldName(QStringLiteral("DAY"));
    day->SetDataSet(&md);
    md.Open();
    const QStringList names = {QStringLiteral("ёж"), QStringLiteral("Bee"), QString(), QStringLiteral(""),
                               QStringLiteral("ant"), QString(400, u'q')};
    for (int i = 0; i < names.size(); ++i) {
        md.Append();
        if (!names[i].isNull())
            name->SetAsString(names[i]);
        amount->SetAsFloat(i * 1.5);
        day->SetValue(QDateTime(QDate(2024, 1, i + 1), QTime(9, i)));
        md.Post();
    }
    md.SortOnFields(QStringLiteral("NAME"));
    QStringList sorted;
    for (md.First(); !md.Eof(); md.Next())
        sorted << (name->IsNull() ? QStringLiteral("<null>") : name->AsString());
    EXPECT_EQ(sorted, (QStringList{QStringLiteral("<null>"), QStringLiteral(""), QStringLiteral("ant"),
                                   QStringLiteral("Bee"), QString(400, u'q'), QStringLiteral("ёж")}));
    // an edit cancelled keeps the row, one posted in the middle keeps its neighbours
    ASSERT_TRUE(md.Locate(QStringLiteral("NAME"), QStringLiteral("Bee")));
    md.Edit();
    name->SetAsString(QString(1000, u'w'));
    md.Cancel();
    EXPECT_EQ(name->AsString(), QStringLiteral("Bee"));
    EXPECT_EQ(amount->AsFloat(), 1.5);
    md.Edit();
    name->SetAsString(QString(1000, u'w'));
    amount->Clear();
    md.Post();
    EXPECT_EQ(name->AsString(), QString(1000, u'w'));
    EXPECT_TRUE(amount->IsNull());
    EXPECT_EQ(day->Value().toDateTime(), QDateTime(QDate(2024, 1, 2), QTime(9, 1)));
    md.Prior();
    EXPECT_EQ(name->AsString(), QStringLiteral("ant"));
    md.Next();
    md.Next();
    EXPECT_EQ(name->AsString(), QString(400, u'q'));
    // inserted before the current row, then deleted
    md.Insert();
    name->SetAsString(QStringLiteral("middle"));
    md.Post();
    EXPECT_EQ(md.RecNo(), 5);
    md.Next();
    EXPECT_EQ(name->AsString(), QString(400, u'q'));
    md.Prior();
    md.Delete();
    EXPECT_EQ(name->AsString(), QString(400, u'q'));
    EXPECT_EQ(md.RecordCount(), 6);
}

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
