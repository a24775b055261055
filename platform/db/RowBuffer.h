#pragma once
// The rows a data set holds: cells of a fixed number of columns per row, carved from 2 MB blocks so
// that growing never moves a row, texts in text blocks of their own, and a serial per row that
// bookmarks follow. Numbers and texts are kept without a variant; anything else as a variant the
// buffer owns.
#include <QVariant>
#include <memory>
#include <vector>

namespace kv {

namespace detail {
// Allocator of the row buffer's index vectors: large ones in 2 MB aligned memory with huge pages
// asked for, so that a million-row fetch does not fault in every 4 KB page of every regrowth.
void *AllocBuffer(size_t bytes);
void FreeBuffer(void *p) noexcept;
template <class T> struct TBufferAllocator {
    using value_type = T;
    TBufferAllocator() = default;
    template <class U> TBufferAllocator(const TBufferAllocator<U> &) {}
    T *allocate(size_t n) { return static_cast<T *>(AllocBuffer(n * sizeof(T))); }
    void deallocate(T *p, size_t) noexcept { FreeBuffer(p); }
    template <class U> bool operator==(const TBufferAllocator<U> &) const { return true; }
};
} // namespace detail

class TRowBuffer {
public:
    struct TCell {
        enum Kind : quint32 { Empty, Integer, Float, Ascii, Utf16, Variant };
        Kind kind;
        quint32 size; // characters of a text
        union {
            qint64 i;
            double d;
            const char *ascii;
            const char16_t *utf16;
            QVariant *var;
        };
    };

    TRowBuffer();
    ~TRowBuffer();
    TRowBuffer(const TRowBuffer &) = delete;
    TRowBuffer &operator=(const TRowBuffer &) = delete;

    // Cells per row; set while the buffer is empty.
    int Stride() const { return m_stride; }
    void SetStride(int stride);
    int Count() const { return m_count; }
    void Clear();

    TCell *Row(int row) const { return m_rows[size_t(row)]; }
    const TCell &At(int row, int column) const { return m_rows[size_t(row)][column]; }
    // Bookmark identity of a row, kept just before its cells.
    quint64 &Serial(int row) const { return reinterpret_cast<quint64 *>(m_rows[size_t(row)])[-1]; }
    int RowOfSerial(quint64 serial, int from = 0) const;

    // Fetch: NewRow gives the cells of a new last row (all Empty), Commit counts it as a row.
    TCell *NewRow();
    void Commit(quint64 serial);
    void DropUncommitted(); // the row a failed fetch left half-filled
    void Insert(int at, quint64 serial);
    void Erase(int row);
    // New row order: order[i] is the old index of row i (a permutation of the rows).
    void Permute(const std::vector<int> &order);

    static void SetInteger(TCell &cell, qint64 value) { cell.kind = TCell::Integer; cell.i = value; }
    static void SetFloat(TCell &cell, double value) { cell.kind = TCell::Float; cell.d = value; }
    void SetUtf8(TCell &cell, const char *text, qsizetype length);
    void Set(TCell &cell, const QVariant &value);
    static QVariant ValueOf(const TCell &cell);

    QVariant Value(int row, int column) const { return ValueOf(At(row, column)); }
    std::vector<QVariant> Values(int row) const;
    void Store(int row, const std::vector<QVariant> &values);

private:
    struct TBlock;
    TCell *AllocRow();
    void *AllocText(size_t bytes);
    void ClearCell(TCell &cell);
    void ReleaseCells(); // the variants of every row

    int m_stride = 0;
    int m_count = 0; // rows committed; m_rows may hold one more while a row is fetched
    std::vector<TCell *, detail::TBufferAllocator<TCell *>> m_rows;
    std::vector<std::unique_ptr<TBlock>> m_blocks;
    size_t m_blockUsed = 0;
    std::vector<std::unique_ptr<TBlock>> m_textBlocks;
    size_t m_textUsed = 0;
    size_t m_variantCells = 0; // cells holding a variant of their own
};

} // namespace kv
