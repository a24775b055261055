#pragma once
// The rows a data set holds, each in about the bytes of its values: a 32-bit serial that bookmarks
// follow, one tag byte per column (kind and width), then the columns' bytes packed one after the other:
// integers in 0, 1, 2, 4 or 8 bytes, floats in 4 bytes where that loses nothing, texts as their
// Latin-1 or UTF-8 bytes behind their length, byte arrays likewise, dates as day or millisecond
// numbers; any other value as a variant the buffer owns. Rows are carved from blocks (growing up to
// 2 MB), so that growing never moves a row, and decoded only when a value is read.
#include <QVariant>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace kv {

struct TDbCell;

namespace detail {
// Memory of the row buffer's index: large blocks in 2 MB aligned memory with huge pages asked for,
// so that a million-row fetch does not fault in every 4 KB page of it.
void *AllocBuffer(size_t bytes);
void FreeBuffer(void *p, size_t bytes) noexcept;
// The block p of oldBytes as newBytes, its contents kept: a large one is grown by moving its pages
// (mremap), never by copying them into freshly faulted ones.
void *ResizeBuffer(void *p, size_t oldBytes, size_t newBytes);
// Bytes a block asked for as bytes really has (large ones are whole 2 MB pages).
size_t BufferBytes(size_t bytes);
// Bytes of those mapped on their own (2 MB and more), which the allocator's figures leave out.
size_t MappedBytes();
// The row index: row pointers in the memory above, grown in place.
class TRowIndex {
public:
    using T = char *;
    TRowIndex() = default;
    TRowIndex(const TRowIndex &) = delete;
    TRowIndex &operator=(const TRowIndex &) = delete;
    ~TRowIndex() { FreeBuffer(m_data, m_cap * sizeof(T)); }
    size_t size() const { return m_size; }
    size_t capacity() const { return m_cap; }
    T &operator[](size_t i) { return m_data[i]; }
    const T &operator[](size_t i) const { return m_data[i]; }
    T *begin() { return m_data; }
    T *end() { return m_data + m_size; }
    const T *begin() const { return m_data; }
    const T *end() const { return m_data + m_size; }
    T &back() { return m_data[m_size - 1]; }
    void push_back(T v)
    {
        if (m_size == m_cap)
            Reserve(std::max<size_t>(m_size * 2, 256));
        m_data[m_size++] = v;
    }
    void pop_back() { --m_size; }
    void clear() { m_size = 0; }
    void insert(T *at, T v)
    {
        const size_t i = size_t(at - m_data);
        if (m_size == m_cap)
            Reserve(std::max<size_t>(m_size * 2, 256));
        std::memmove(m_data + i + 1, m_data + i, (m_size - i) * sizeof(T));
        m_data[i] = v;
        ++m_size;
    }
    void erase(T *at)
    {
        std::memmove(at, at + 1, size_t(end() - at - 1) * sizeof(T));
        --m_size;
    }
    void shrink_to_fit() { SetCapacity(m_size); }

private:
    void Reserve(size_t cap) { SetCapacity(cap); }
    void SetCapacity(size_t cap);
    T *m_data = nullptr;
    size_t m_size = 0;
    size_t m_cap = 0;
};
// The width code of an integer: 0 (zero), 1, 2, 4 or 8 bytes as 0 to 4.
inline unsigned IntCode(qint64 v)
{
    if (v == 0)
        return 0;
    if (v >= -128 && v <= 127)
        return 1;
    if (v >= -32768 && v <= 32767)
        return 2;
    if (v >= INT32_MIN && v <= INT32_MAX)
        return 3;
    return 4;
}
// A little-endian number of the integer width code (0, 1, 2, 4 or 8 bytes), sign extended.
inline qint64 ReadInt(const char *p, unsigned code)
{
    switch (code) {
    case 1: return qint8(*p);
    case 2: { qint16 v; std::memcpy(&v, p, 2); return v; }
    case 3: { qint32 v; std::memcpy(&v, p, 4); return v; }
    case 4: { qint64 v; std::memcpy(&v, p, 8); return v; }
    default: return 0;
    }
}
// An unsigned length of 0, 1, 2 or 4 bytes.
inline size_t ReadUInt(const char *p, unsigned bytes)
{
    switch (bytes) {
    case 1: return quint8(*p);
    case 2: { quint16 v; std::memcpy(&v, p, 2); return v; }
    case 4: { quint32 v; std::memcpy(&v, p, 4); return v; }
    default: return 0;
    }
}
} // namespace detail

class TRowBuffer {
public:
    // One stored value as read from a row (it points into the row: valid until the row changes).
    struct TCell {
        enum Kind : quint8 { Empty, Integer, Float, Latin1, Utf8, Bytes, Date, DateTime, Time, Bool, TypedNull, Variant };
        Kind kind = Empty;
        quint8 sub = 0;   // Integer: 1 for an int variant; TypedNull: which type
        quint32 size = 0; // bytes of a text or byte array
        union {
            qint64 i = 0; // integers, booleans, days (Date), milliseconds (DateTime since the epoch, Time of the day)
            double d;
            const char *data; // text or bytes
            QVariant *var;
        };
    };

    TRowBuffer();
    ~TRowBuffer();
    TRowBuffer(const TRowBuffer &) = delete;
    TRowBuffer &operator=(const TRowBuffer &) = delete;

    // Columns per row; set while the buffer is empty.
    int Stride() const { return m_stride; }
    void SetStride(int stride);
    int Count() const { return m_count; }
    void Clear();

    // A stored value; row may be the sealed row not yet committed (Count()).
    Q_ALWAYS_INLINE TCell At(int row, int column) const
    {
        const char *p = m_rows[size_t(row)];
        const quint8 tag = quint8(p[kSerialBytes + size_t(column)]);
        if (tag == 0)
            return {};
        return Decode(tag, p + (column == 0 ? kSerialBytes + size_t(m_stride) : Seek(p, column)));
    }
    QVariant Value(int row, int column) const { return ValueOf(At(row, column)); }
    std::vector<QVariant> Values(int row) const;
    // Bookmark identity of a row (below 2^32).
    quint64 Serial(int row) const;
    int RowOfSerial(quint64 serial, int from = 0) const;

    // Fetch: BeginRow starts a new last row (all columns Empty), the Put calls fill it in column
    // order, Seal stores it (readable as row Count()), Commit counts it as a row.
    void BeginRow();
    void PutInteger(int column, qint64 value)
    {
        const unsigned code = detail::IntCode(value);
        std::memcpy(Stage(column, quint8((TCell::Integer << 4) | code), kIntWidth[code]), &value, kIntWidth[code]);
    }
    void PutFloat(int column, double value)
    {
        const float f = float(value);
        if (double(f) == value) // 4 bytes lose nothing
            std::memcpy(Stage(column, quint8(TCell::Float << 4), 4), &f, 4);
        else
            std::memcpy(Stage(column, quint8((TCell::Float << 4) | 1), 8), &value, 8);
    }
    void PutUtf8(int column, const char *text, qsizetype length);
    void Put(int column, const QVariant &value);
    void Seal();
    void Commit(quint64 serial);
    // A fetched row in one go, as BeginRow, the Put calls of its cells, Seal and Commit would store
    // it; columns past count stay empty. False, nothing stored, when a cell is of kind Other or the
    // row does not fit the last block: the caller then goes the long way.
    bool AppendCells(const TDbCell *cells, int count, quint64 serial);
    void DropUncommitted(); // the row a failed fetch left half-filled
    // Every row is fetched: the row index gives back what it held for more.
    void Trim() { m_rows.shrink_to_fit(); }

    // Edits.
    void Insert(int at, quint64 serial); // an empty row
    void Erase(int row);
    void Store(int row, const std::vector<QVariant> &values);
    void Set(int row, int column, const QVariant &value);
    // New row order: order[i] is the old index of row i (a permutation of the rows).
    void Permute(const std::vector<int> &order);

    static QVariant ValueOf(const TCell &cell);
    // A Latin1 or Utf8 cell as a string (empty, not null, for a zero length).
    static QString TextOf(const TCell &cell);

    // Bytes the rows take: blocks, the row index and the variants' bytes.
    size_t MemoryBytes() const;
    // Bytes of the blocks kept for the next fetch, shared by all buffers.
    static size_t PooledBytes();
    static constexpr quint64 kMaxSerial = 0xFFFFFFFFu;

private:
    struct TBlock;
    using TRowPtr = char *;
    static constexpr size_t kSerialBytes = 4;
    static constexpr size_t kIntWidth[5] = {0, 1, 2, 4, 8}; // by integer width code
    // Offset of a column's bytes within the row (and its tag).
    Q_ALWAYS_INLINE size_t Seek(const char *row, int column) const;
    Q_ALWAYS_INLINE static TCell Decode(quint8 tag, const char *at)
    {
        TCell cell;
        const unsigned param = tag & 15;
        cell.kind = TCell::Kind(tag >> 4);
        switch (cell.kind) {
        case TCell::Integer:
            cell.sub = quint8(param >> 3);
            cell.i = detail::ReadInt(at, param & 7);
            break;
        case TCell::Date:
        case TCell::DateTime:
        case TCell::Time: cell.i = detail::ReadInt(at, param & 7); break;
        case TCell::Float:
            if (param) {
                std::memcpy(&cell.d, at, 8);
            } else {
                float f;
                std::memcpy(&f, at, 4);
                cell.d = double(f);
            }
            break;
        case TCell::Latin1:
        case TCell::Utf8:
        case TCell::Bytes: {
            const unsigned code = param & 3;
            cell.size = quint32(detail::ReadUInt(at, code == 3 ? 4 : code));
            cell.data = at + (code == 3 ? 4 : code);
            break;
        }
        case TCell::Bool: cell.i = param; break;
        case TCell::TypedNull: cell.sub = quint8(param); break;
        case TCell::Variant: std::memcpy(&cell.var, at, sizeof cell.var); break;
        case TCell::Empty: break;
        }
        return cell;
    }
    size_t RowBytes(const char *row) const;
    TBlock &AddBlock(size_t bytes);
    void KeepOwnBlock(std::unique_ptr<TBlock> block);
    // A row begun, put into or sealed and not committed.
    bool RowInProgress() const
    {
        return m_rows.size() > size_t(m_count) || m_staging || m_stageColumn >= 0 || !m_stageVariants.empty();
    }
    char *AllocRow(size_t bytes);
    // The staged row (m_stage) into the buffer as row at, in place of the old bytes where given.
    char *Place(char *old);
    // Room for a column's bytes at the end of the row being built, its tag set.
    char *Stage(int column, quint8 tag, size_t size)
    {
        if (column <= m_stageColumn || column >= m_stride)
            StageOrderError();
        m_stageColumn = column;
        m_put[kSerialBytes + size_t(column)] = char(tag);
        if (m_putLen + size > m_putCap)
            GrowStage(size);
        char *p = m_put + m_putLen;
        m_putLen += size;
        return p;
    }
    [[noreturn]] static void StageOrderError();
    void GrowStage(size_t more);
    void StageValue(int column, const QVariant &value);
    void ResetStage();
    void ReleaseRow(const char *row); // its variants
    void ReleaseVariants();           // of every row

    int m_stride = 0;
    int m_count = 0; // rows committed; m_rows may hold one more, sealed
    detail::TRowIndex m_rows;
    std::vector<std::unique_ptr<TBlock>> m_blocks; // the last one is filled
    size_t m_blockUsed = 0;
    size_t m_blockBytes = 0; // of all blocks
    size_t m_variantBytes = 0;
    size_t m_variantCells = 0; // cells holding a variant of their own
    // the row being built: serial, tags, bytes. A fetched row is written where it stays, at the
    // end of the last block (or in a block of its own, m_putBlock, when long); an edited one in
    // m_stage first, since it may take the place of its old bytes.
    std::unique_ptr<char[]> m_stage;
    size_t m_stageCap = 0;
    char *m_put = nullptr;
    size_t m_putLen = 0;
    size_t m_putCap = 0;
    bool m_putInBlock = false;
    std::unique_ptr<TBlock> m_putBlock;
    int m_stageColumn = -1; // the last column put
    bool m_staging = false;
    std::vector<QVariant *> m_stageVariants; // owned by the stage until it is sealed
    // the last column sought: reading a row's columns in order walks its tags once
    mutable const char *m_seekRow = nullptr;
    mutable int m_seekColumn = 0;
    mutable size_t m_seekOffset = 0;
};

namespace detail {
// Bytes a column takes by its tag alone; kVariableWidth: a length leads them.
inline constexpr quint8 kVariableWidth = 0xFF;
struct TColumnWidths {
    quint8 w[256] = {};
    constexpr TColumnWidths()
    {
        using K = TRowBuffer::TCell;
        constexpr quint8 intBytes[8] = {0, 1, 2, 4, 8, 0, 0, 0};
        for (unsigned t = 0; t < 256; ++t) {
            const unsigned kind = t >> 4, param = t & 15;
            quint8 v = 0;
            if (kind == K::Integer || kind == K::Date || kind == K::DateTime || kind == K::Time)
                v = intBytes[param & 7];
            else if (kind == K::Float)
                v = param ? 8 : 4;
            else if (kind == K::Latin1 || kind == K::Utf8 || kind == K::Bytes)
                v = param ? kVariableWidth : 0;
            else if (kind == K::Variant)
                v = sizeof(QVariant *);
            w[t] = v;
        }
    }
};
inline constexpr TColumnWidths kColumnWidths;

inline size_t ColumnBytes(quint8 tag, const char *p)
{
    const quint8 w = kColumnWidths.w[tag];
    if (w != kVariableWidth)
        return w;
    const unsigned code = tag & 3;
    return (code == 3 ? 4 : code) + ReadUInt(p, code == 3 ? 4 : code);
}
} // namespace detail

Q_ALWAYS_INLINE size_t TRowBuffer::Seek(const char *row, int column) const
{
    size_t off;
    int c;
    if (row == m_seekRow && column >= m_seekColumn) {
        off = m_seekOffset;
        c = m_seekColumn;
    } else {
        off = kSerialBytes + size_t(m_stride);
        c = 0;
    }
    const quint8 *tags = reinterpret_cast<const quint8 *>(row + kSerialBytes);
    for (; c < column; ++c)
        off += detail::ColumnBytes(tags[c], row + off);
    m_seekRow = row;
    m_seekColumn = column;
    m_seekOffset = off;
    return off;
}

} // namespace kv
