#include "platform/db/RowBuffer.h"

#include <stdexcept>

#include <QString>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace kv {

namespace detail {

void *AllocBuffer(size_t bytes)
{
    constexpr size_t kHuge = size_t(2) << 20;
    if (bytes < kHuge / 2) {
        void *p = std::malloc(std::max<size_t>(bytes, 1));
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    void *p = std::aligned_alloc(kHuge, (bytes + kHuge - 1) / kHuge * kHuge);
    if (!p)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
}

void FreeBuffer(void *p) noexcept
{
    std::free(p);
}

} // namespace detail

namespace {

// Blocks given back by closed data sets, up to 64 MB, for the next fetch: memory the system has
// to fault in and clear costs more than the fetch that fills it (a refreshed grid, a report run
// again). Shared by the threads' data sets; never freed at exit.
struct TBlockPool {
    static constexpr size_t kMaxBlocks = 32;
    std::mutex mutex;
    std::vector<void *> blocks;
};

TBlockPool &BlockPool()
{
    static TBlockPool *pool = new TBlockPool;
    return *pool;
}

bool IsAscii(const char *p, qsizetype n)
{
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ULL)
            return false;
    }
    for (; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) & 0x80)
            return false;
    return true;
}

} // namespace

// Buffer memory in 2 MB blocks: a large result fills fresh memory once, with few page faults where
// the system gives huge pages on request. Cells and texts are plain data: no constructors run.
struct TRowBuffer::TBlock {
    static constexpr size_t kBytes = size_t(2) << 20;
    void *data = nullptr;
    size_t bytes = 0;
    explicit TBlock(size_t n) : bytes((std::max(kBytes, n) + kBytes - 1) / kBytes * kBytes)
    {
        if (bytes == kBytes) {
            TBlockPool &pool = BlockPool();
            const std::lock_guard<std::mutex> lock(pool.mutex);
            if (!pool.blocks.empty()) {
                data = pool.blocks.back();
                pool.blocks.pop_back();
                return;
            }
        }
        data = detail::AllocBuffer(bytes);
    }
    ~TBlock()
    {
        if (bytes == kBytes) {
            TBlockPool &pool = BlockPool();
            const std::lock_guard<std::mutex> lock(pool.mutex);
            if (pool.blocks.size() < TBlockPool::kMaxBlocks) {
                pool.blocks.push_back(data);
                return;
            }
        }
        detail::FreeBuffer(data);
    }
    TBlock(const TBlock &) = delete;
    TBlock &operator=(const TBlock &) = delete;
};

TRowBuffer::TRowBuffer() = default;

TRowBuffer::~TRowBuffer()
{
    ReleaseCells();
}

void TRowBuffer::SetStride(int stride)
{
    if (stride == m_stride)
        return;
    Clear(); // rows of the old width cannot stay
    m_stride = stride;
}

void TRowBuffer::ReleaseCells()
{
    if (m_variantCells > 0)
        for (TCell *row : m_rows)
            for (int i = 0; i < m_stride; ++i)
                ClearCell(row[i]);
    m_variantCells = 0;
}

void TRowBuffer::Clear()
{
    ReleaseCells();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_blocks.clear();
    m_blockUsed = 0;
    m_textBlocks.clear();
    m_textUsed = 0;
    m_count = 0;
}

int TRowBuffer::RowOfSerial(quint64 serial, int from) const
{
    for (int r = std::max(from, 0); r < m_count; ++r)
        if (Serial(r) == serial)
            return r;
    return -1;
}

// A row: its serial, then m_stride cells.
TRowBuffer::TCell *TRowBuffer::AllocRow()
{
    const size_t rowBytes = sizeof(quint64) + size_t(std::max(m_stride, 1)) * sizeof(TCell);
    const size_t rowsPerBlock = std::max<size_t>(1, TBlock::kBytes / rowBytes);
    if (m_blocks.empty() || m_blockUsed == rowsPerBlock) {
        m_blocks.push_back(std::make_unique<TBlock>(rowsPerBlock * rowBytes));
        m_blockUsed = 0;
    }
    char *row = static_cast<char *>(m_blocks.back()->data) + m_blockUsed++ * rowBytes;
    std::memset(row, 0, rowBytes); // serial 0, all cells Empty
    return reinterpret_cast<TCell *>(row + sizeof(quint64));
}

void *TRowBuffer::AllocText(size_t bytes)
{
    bytes = (bytes + 1) & ~size_t(1); // UTF-16 texts stay aligned
    if (bytes > TBlock::kBytes / 4) {
        // a long text gets a block of its own; the current block goes on filling
        auto block = std::make_unique<TBlock>(bytes);
        void *p = block->data;
        if (m_textBlocks.empty()) {
            m_textBlocks.push_back(std::move(block));
            m_textUsed = m_textBlocks.back()->bytes; // full: the next text starts a block
        } else {
            m_textBlocks.insert(m_textBlocks.end() - 1, std::move(block));
        }
        return p;
    }
    if (m_textBlocks.empty() || m_textUsed + bytes > m_textBlocks.back()->bytes) {
        m_textBlocks.push_back(std::make_unique<TBlock>(TBlock::kBytes));
        m_textUsed = 0;
    }
    void *p = static_cast<char *>(m_textBlocks.back()->data) + m_textUsed;
    m_textUsed += bytes;
    return p;
}

void TRowBuffer::ClearCell(TCell &cell)
{
    if (cell.kind == TCell::Variant) {
        delete cell.var;
        --m_variantCells;
    }
    cell.kind = TCell::Empty;
}

TRowBuffer::TCell *TRowBuffer::NewRow()
{
    if (m_rows.size() > size_t(m_count))
        DropUncommitted();
    m_rows.push_back(AllocRow());
    return m_rows.back();
}

void TRowBuffer::Commit(quint64 serial)
{
    Serial(m_count) = serial;
    ++m_count;
}

void TRowBuffer::DropUncommitted()
{
    while (m_rows.size() > size_t(m_count)) {
        TCell *cells = m_rows.back();
        for (int i = 0; i < m_stride; ++i)
            ClearCell(cells[i]);
        m_rows.pop_back();
    }
}

void TRowBuffer::Insert(int at, quint64 serial)
{
    DropUncommitted();
    m_rows.insert(m_rows.begin() + at, AllocRow());
    Serial(at) = serial;
    ++m_count;
}

void TRowBuffer::Erase(int row)
{
    TCell *cells = m_rows[size_t(row)];
    for (int i = 0; i < m_stride; ++i)
        ClearCell(cells[i]);
    m_rows.erase(m_rows.begin() + row);
    --m_count;
}

void TRowBuffer::Permute(const std::vector<int> &order)
{
    if (int(order.size()) != m_count)
        throw std::invalid_argument("row order of another length");
    std::vector<TCell *> rows(order.size());
    std::vector<char> used(order.size(), 0);
    for (size_t i = 0; i < order.size(); ++i) {
        const int from = order[i];
        if (from < 0 || from >= m_count || used[size_t(from)])
            throw std::invalid_argument("row order is not a permutation");
        used[size_t(from)] = 1;
        rows[i] = m_rows[size_t(from)];
    }
    std::copy(rows.begin(), rows.end(), m_rows.begin());
}

void TRowBuffer::SetUtf8(TCell &cell, const char *text, qsizetype length)
{
    ClearCell(cell);
    if (length <= 0) {
        cell.kind = TCell::Ascii;
        cell.size = 0;
        cell.ascii = "";
        return;
    }
    if (IsAscii(text, length)) {
        char *p = static_cast<char *>(AllocText(size_t(length)));
        std::memcpy(p, text, size_t(length));
        cell.kind = TCell::Ascii;
        cell.size = quint32(length);
        cell.ascii = p;
        return;
    }
    const QString s = QString::fromUtf8(text, length);
    char16_t *p = static_cast<char16_t *>(AllocText(size_t(s.size()) * sizeof(char16_t)));
    std::memcpy(p, s.utf16(), size_t(s.size()) * sizeof(char16_t));
    cell.kind = TCell::Utf16;
    cell.size = quint32(s.size());
    cell.utf16 = p;
}

void TRowBuffer::Set(TCell &cell, const QVariant &value)
{
    ClearCell(cell);
    if (!value.isValid())
        return;
    if (!value.isNull()) {
        switch (value.typeId()) {
        case QMetaType::LongLong: SetInteger(cell, value.toLongLong()); return;
        case QMetaType::Double: SetFloat(cell, value.toDouble()); return;
        case QMetaType::QString: {
            const QString &s = *static_cast<const QString *>(value.constData());
            if (s.isNull() || s.size() > qsizetype(TBlock::kBytes))
                break;
            char16_t *p = static_cast<char16_t *>(AllocText(size_t(s.size()) * sizeof(char16_t)));
            if (!s.isEmpty())
                std::memcpy(p, s.utf16(), size_t(s.size()) * sizeof(char16_t));
            cell.kind = TCell::Utf16;
            cell.size = quint32(s.size());
            cell.utf16 = p;
            return;
        }
        default: break;
        }
    }
    cell.var = new QVariant(value);
    cell.kind = TCell::Variant;
    ++m_variantCells;
}

QVariant TRowBuffer::ValueOf(const TCell &cell)
{
    switch (cell.kind) {
    case TCell::Integer: return QVariant(qlonglong(cell.i));
    case TCell::Float: return QVariant(cell.d);
    case TCell::Ascii: return QVariant(QString::fromLatin1(cell.ascii, qsizetype(cell.size)));
    case TCell::Utf16: return QVariant(QString(reinterpret_cast<const QChar *>(cell.utf16), qsizetype(cell.size)));
    case TCell::Variant: return *cell.var;
    case TCell::Empty: break;
    }
    return {};
}

std::vector<QVariant> TRowBuffer::Values(int row) const
{
    const TCell *cells = m_rows[size_t(row)];
    std::vector<QVariant> out;
    out.reserve(size_t(m_stride));
    for (int i = 0; i < m_stride; ++i)
        out.push_back(ValueOf(cells[i]));
    return out;
}

void TRowBuffer::Store(int row, const std::vector<QVariant> &values)
{
    TCell *cells = m_rows[size_t(row)];
    const int n = std::min(m_stride, int(values.size()));
    for (int i = 0; i < n; ++i)
        Set(cells[i], values[size_t(i)]);
}

} // namespace kv
