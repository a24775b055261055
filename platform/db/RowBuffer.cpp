/*
 * Keeps a data set's rows packed in memory blocks under an index of row pointers, and turns stored
 * cells back into variants. A fetched row is built by BeginRow and the Put calls at the free end
 * of the last block; Seal enters it in the index, Commit writes its serial and counts it, and
 * AppendCells does all this in one pass where it can. Edits build the new row in m_stage, and
 * Place decides where its bytes go. Rows own the variants their cells point to, so dropping or
 * replacing a row includes releasing them.
 */
#include "platform/db/RowBuffer.h"
#include "platform/db/DbDriver.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cstdint>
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

namespace {
// Atomic, as buffers on different threads map and unmap without a common lock.
std::atomic<size_t> g_mappedBytes{0};
constexpr size_t kHuge = size_t(2) << 20;
// Rounds up to whole 2 MB pages: 3 MB become 4 MB, exactly 2 MB stay 2 MB. Allocating, resizing
// and freeing derive the mapped length from here, so it need not be stored with the block.
size_t MappedSize(size_t bytes) { return (bytes + kHuge - 1) / kHuge * kHuge; }
} // namespace

// 2 MB and more: mapped on their own, 2 MB aligned, so that the system may back them with huge
// pages and no allocator reserves twice the size for the alignment.
void *AllocBuffer(size_t bytes)
{
    // The same limit decides in FreeBuffer how the memory goes back, so callers must pass the size
    // they asked for or one that rounds to the same mapping. At least one byte is requested,
    // because malloc(0) may return null, which would read as out of memory here.
    if (bytes < kHuge) {
        void *p = std::malloc(std::max<size_t>(bytes, 1));
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    const size_t size = MappedSize(bytes);
#ifdef __linux__
    // One huge page more than needed is mapped, so that an aligned start lies inside; then the
    // ends are cut off. A mapping that starts 1 MB past a 2 MB boundary loses 1 MB in front and 1
    // MB at the tail; one that starts on a boundary loses 2 MB at the tail.
    void *m = mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        throw std::bad_alloc();
    char *start = static_cast<char *>(m);
    char *aligned = reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(start) + kHuge - 1) & ~(kHuge - 1));
    if (aligned > start)
        munmap(start, size_t(aligned - start));
    if (aligned + size < start + size + kHuge)
        munmap(aligned + size, size_t(start + size + kHuge - (aligned + size)));
#ifdef MADV_HUGEPAGE
    // The result is ignored, since the memory works with small pages too.
    madvise(aligned, size, MADV_HUGEPAGE);
#endif
    g_mappedBytes += size;
    return aligned;
#else
    // aligned_alloc wants a size that is a multiple of the alignment, which MappedSize gives.
    void *p = std::aligned_alloc(kHuge, size);
    if (!p)
        throw std::bad_alloc();
    return p;
#endif
}

void FreeBuffer(void *p, size_t bytes) noexcept
{
    if (!p)
        return;
    if (bytes < kHuge) {
        std::free(p);
        return;
    }
#ifdef __linux__
    munmap(p, MappedSize(bytes));
    g_mappedBytes -= MappedSize(bytes);
#else
    std::free(p);
#endif
}

size_t BufferBytes(size_t bytes) { return bytes < kHuge ? bytes : MappedSize(bytes); }

void *ResizeBuffer(void *p, size_t oldBytes, size_t newBytes)
{
    if (!p)
        return AllocBuffer(newBytes);
    // Both sizes come from malloc. When realloc fails, the old block is still valid and still
    // belongs to the caller.
    if (oldBytes < kHuge && newBytes < kHuge) {
        void *q = std::realloc(p, std::max<size_t>(newBytes, 1));
        if (!q)
            throw std::bad_alloc();
        return q;
    }
#ifdef __linux__
    if (oldBytes >= kHuge && newBytes >= kHuge) {
        // Compared in whole pages: going from 2.5 MB to 3.5 MB is 4 MB both times and changes
        // nothing.
        const size_t oldSize = MappedSize(oldBytes), newSize = MappedSize(newBytes);
        char *c = static_cast<char *>(p);
        if (newSize <= oldSize) {
            if (newSize < oldSize) {
                // The tail goes back to the system; the start stays, and with it the alignment.
                munmap(c + newSize, oldSize - newSize);
                g_mappedBytes -= oldSize - newSize;
            }
            return p;
        }
        // Flags of 0 forbid a move, because an address chosen by the system need not be 2 MB
        // aligned.
        if (mremap(p, oldSize, newSize, 0) != MAP_FAILED) { // grown where it lies
#ifdef MADV_HUGEPAGE
            madvise(p, newSize, MADV_HUGEPAGE);
#endif
            g_mappedBytes += newSize - oldSize;
            return p;
        }
        // moved onto an aligned range of the new size: the pages go along, nothing is copied
        void *to = AllocBuffer(newBytes);
        // The old pages take the place of the fresh mapping at the target. AllocBuffer has already
        // counted the new size, so just the old one comes off the counter.
        if (mremap(p, oldSize, newSize, MREMAP_MAYMOVE | MREMAP_FIXED, to) != MAP_FAILED) {
            g_mappedBytes -= oldSize;
            return to;
        }
        std::memcpy(to, p, oldSize);
        FreeBuffer(p, oldBytes);
        return to;
    }
#endif
    // A change between malloc and mapped memory needs a copy, as does any large resize where
    // mremap is not used. The smaller of the two real sizes is copied, so neither block is
    // overrun.
    void *q = AllocBuffer(newBytes);
    std::memcpy(q, p, std::min(BufferBytes(oldBytes), BufferBytes(newBytes)));
    FreeBuffer(p, oldBytes);
    return q;
}

void TRowIndex::SetCapacity(size_t cap)
{
    if (cap == m_cap)
        return;
    // Zero is handled apart, because ResizeBuffer would keep a block of one byte instead of
    // freeing it.
    if (cap == 0) {
        FreeBuffer(m_data, m_cap * sizeof(T));
        m_data = nullptr;
        m_cap = 0;
        return;
    }
    const size_t bytes = cap * sizeof(T);
    m_data = static_cast<T *>(ResizeBuffer(m_data, m_cap * sizeof(T), bytes));
    // The capacity takes in the rounding: 300000 pointers of 8 bytes are 2.4 MB, mapped as 4 MB,
    // so m_cap becomes 524288 and the index fills that before it resizes again. FreeBuffer later
    // gets its size from m_cap, which rounds to the same mapping.
    m_cap = BufferBytes(bytes) / sizeof(T);
}

// Stays 0 without the Linux branches, since the counter is changed only there.
size_t MappedBytes()
{
    return g_mappedBytes;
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
    // Held through a pointer, so no destructor runs at exit and a data set closed late still finds
    // the pool. The static makes the first call create it once, even with several threads.
    static TBlockPool *pool = new TBlockPool;
    return *pool;
}

bool IsAscii(const char *p, qsizetype n)
{
    // Eight bytes are tested at a time: a byte outside ASCII has its top bit set, and the mask
    // picks that bit from each of the eight. memcpy allows any alignment. The remaining bytes,
    // fewer than eight, are tested singly; an empty text counts as ASCII.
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

// Rows are written into blocks of growing size: a small result takes little memory, a large one
// fills 2 MB blocks (with huge pages where the system gives them), which closed data sets leave in
// the pool. Rows are plain bytes: no constructors run.
struct TRowBuffer::TBlock {
    static constexpr size_t kBytes = size_t(2) << 20;
    static constexpr size_t kFirst = size_t(64) << 10;
    char *data = nullptr;
    // Decides in the destructor between pool and FreeBuffer, so it must stay as constructed.
    size_t bytes = 0;
    explicit TBlock(size_t n) : bytes(n)
    {
        // Only blocks of exactly 2 MB pass through the pool, so whichever one is taken fits. It
        // still holds the bytes of earlier rows, which is why a new row's header must be zeroed or
        // written in full.
        if (bytes == kBytes) {
            TBlockPool &pool = BlockPool();
            const std::lock_guard<std::mutex> lock(pool.mutex);
            if (!pool.blocks.empty()) {
                data = static_cast<char *>(pool.blocks.back());
                pool.blocks.pop_back();
                return;
            }
        }
        data = static_cast<char *>(detail::AllocBuffer(bytes));
    }
    ~TBlock()
    {
        if (bytes == kBytes) {
            TBlockPool &pool = BlockPool();
            const std::lock_guard<std::mutex> lock(pool.mutex);
            // With 32 blocks in the pool the memory is freed instead, which bounds the pool at 64
            // MB.
            if (pool.blocks.size() < TBlockPool::kMaxBlocks) {
                pool.blocks.push_back(data);
                return;
            }
        }
        detail::FreeBuffer(data, bytes);
    }
    TBlock(const TBlock &) = delete;
    TBlock &operator=(const TBlock &) = delete;
};

size_t TRowBuffer::PooledBytes()
{
    TBlockPool &pool = BlockPool();
    // Other threads' buffers may be taking or returning blocks at this moment.
    const std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.blocks.size() * TBlock::kBytes;
}

namespace {

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "rows keep the low bytes of a number first");

// A row: its serial, one tag per column, the columns' bytes. A tag is the cell kind in its high
// half and, in its low half: integers and day or millisecond numbers their width code (bit 3: an
// int variant), a float 1 for 8 bytes, texts and byte arrays the width code of their length, a
// boolean its value, a typed null its type.
constexpr size_t kIntBytes[8] = {0, 1, 2, 4, 8, 0, 0, 0};
constexpr size_t kLengthBytes[4] = {0, 1, 2, 4};

using TKind = TRowBuffer::TCell::Kind;

// Each half has four bits, so param must stay below 16 or it would change the kind. An int variant
// of 300 has width code 2 and bit 3 set, which makes 10; with kind 1 the tag is 0x1A, and two
// bytes of number follow.
constexpr quint8 Tag(TKind kind, unsigned param) { return quint8((unsigned(kind) << 4) | param); }

// The types whose null a typed null keeps.
const QMetaType &NullType(unsigned index)
{
    static const QMetaType types[] = {QMetaType::fromType<QString>(), QMetaType::fromType<QByteArray>(),
                                      QMetaType::fromType<QDate>(),   QMetaType::fromType<QTime>(),
                                      QMetaType::fromType<QDateTime>(), QMetaType::fromType<std::nullptr_t>()};
    return types[index < 6 ? index : 0];
}

// The numbers are positions in NullType's table, so the two must keep the same order: a null QDate
// gives 2, and ValueOf reads types[2] back. For -1 the caller stores the null as a whole variant.
int NullTypeIndex(int typeId)
{
    switch (typeId) {
    case QMetaType::QString: return 0;
    case QMetaType::QByteArray: return 1;
    case QMetaType::QDate: return 2;
    case QMetaType::QTime: return 3;
    case QMetaType::QDateTime: return 4;
    case QMetaType::Nullptr: return 5;
    default: return -1;
    }
}

// Code 3 stands for four bytes, not three: a length of 200 takes one byte, 300 two, 70000 four.
// Length 0 takes none, so an empty text is just its tag.
unsigned LengthCode(size_t n)
{
    if (n == 0)
        return 0;
    if (n <= 0xFF)
        return 1;
    if (n <= 0xFFFF)
        return 2;
    return 3;
}

using detail::ColumnBytes;

} // namespace

TRowBuffer::TRowBuffer() = default;

TRowBuffer::~TRowBuffer()
{
    // Both calls must come before the members are destroyed, because ReleaseRow reads the
    // variants' addresses out of the blocks. The stage holds those of a row still being built.
    ResetStage();
    ReleaseVariants();
}

void TRowBuffer::SetStride(int stride)
{
    if (stride == m_stride)
        return;
    Clear(); // rows of the old width cannot stay
    m_stride = stride;
}

// Walks the tags and deletes what the variant cells point to. Tags and bytes stay as they were, so
// RowBytes can still measure the row afterwards, but its variants must not be read or released
// again. With no variant in the buffer the walk is skipped.
void TRowBuffer::ReleaseRow(const char *row)
{
    if (m_variantCells == 0)
        return;
    const quint8 *tags = reinterpret_cast<const quint8 *>(row + kSerialBytes);
    size_t off = kSerialBytes + size_t(m_stride);
    for (int c = 0; c < m_stride; ++c) {
        if ((tags[c] >> 4) == TCell::Variant) {
            QVariant *v;
            std::memcpy(&v, row + off, sizeof v);
            delete v;
            --m_variantCells;
            m_variantBytes -= sizeof(QVariant);
        }
        off += ColumnBytes(tags[c], row + off);
    }
}

void TRowBuffer::ReleaseVariants()
{
    // Goes over the whole index rather than m_count rows, so a sealed row not yet committed is
    // covered.
    if (m_variantCells > 0)
        for (const char *row : m_rows)
            ReleaseRow(row);
    m_variantCells = 0;
    m_variantBytes = 0;
}

// The variants go before the blocks that hold their addresses. Shrinking the emptied index brings
// its capacity to 0 and frees it. The remembered seek position must go too, since a pooled block
// can later put another row at the same address.
void TRowBuffer::Clear()
{
    ResetStage();
    ReleaseVariants();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_blocks.clear();
    m_blockUsed = 0;
    m_blockBytes = 0;
    m_count = 0;
    m_seekRow = nullptr;
}

size_t TRowBuffer::MemoryBytes() const
{
    return m_blockBytes + m_rows.capacity() * sizeof(TRowPtr) + m_variantBytes;
}

// The last column's offset plus its width. Seek remembers this row on the way, so callers that go
// on to change or drop it must clear m_seekRow.
size_t TRowBuffer::RowBytes(const char *row) const
{
    if (m_stride == 0)
        return kSerialBytes;
    const size_t last = Seek(row, m_stride - 1);
    return last + ColumnBytes(quint8(row[kSerialBytes + size_t(m_stride) - 1]), row + last);
}

quint64 TRowBuffer::Serial(int row) const
{
    quint32 s;
    std::memcpy(&s, m_rows[size_t(row)], kSerialBytes);
    return s;
}

int TRowBuffer::RowOfSerial(quint64 serial, int from) const
{
    // Without this check the cast would cut the number, and 4294967297 would find the row with
    // serial 1.
    if (serial > kMaxSerial)
        return -1;
    const quint32 s = quint32(serial);
    // A plain scan, since inserts and Permute leave the serials in no order.
    for (int r = std::max(from, 0); r < m_count; ++r)
        if (std::memcmp(m_rows[size_t(r)], &s, kSerialBytes) == 0)
            return r;
    return -1;
}

QVariant TRowBuffer::ValueOf(const TCell &cell)
{
    switch (cell.kind) {
    // sub brings back the type that was put: int or 64-bit integer.
    case TCell::Integer: return cell.sub ? QVariant(int(cell.i)) : QVariant(qlonglong(cell.i));
    case TCell::Float: return QVariant(cell.d);
    case TCell::Latin1:
    case TCell::Utf8: {
        // the string built inside the variant: wrapping a finished one costs two atomic count changes
        QVariant v{QString()};
        *static_cast<QString *>(const_cast<void *>(v.constData())) = TextOf(cell); // not shared yet
        return v;
    }
    case TCell::Bytes: return QVariant(QByteArray(cell.data, qsizetype(cell.size)));
    case TCell::Date: return QVariant(QDate::fromJulianDay(cell.i));
    // StageValue packs only local times, so building a local time here restores the same time
    // spec.
    case TCell::DateTime: return QVariant(QDateTime::fromMSecsSinceEpoch(cell.i, Qt::LocalTime));
    case TCell::Time: return QVariant(QTime::fromMSecsSinceStartOfDay(int(cell.i)));
    case TCell::Bool: return QVariant(cell.i != 0);
    case TCell::TypedNull: return QVariant(NullType(cell.sub));
    case TCell::Variant: return *cell.var;
    case TCell::Empty: break;
    }
    return {};
}

QString TRowBuffer::TextOf(const TCell &cell)
{
    if (cell.kind == TCell::Latin1)
        return QString::fromLatin1(cell.data, qsizetype(cell.size));
    if (cell.kind == TCell::Utf8)
        return QString::fromUtf8(cell.data, qsizetype(cell.size));
    return {};
}

std::vector<QVariant> TRowBuffer::Values(int row) const
{
    std::vector<QVariant> out;
    out.reserve(size_t(m_stride));
    // Rising columns let Seek go on from the last one instead of walking the tags from the start
    // again.
    for (int i = 0; i < m_stride; ++i)
        out.push_back(Value(row, i));
    return out;
}

// ---- writing -----------------------------------------------------------------------------------

// A new last block for rows of at least bytes; each a quarter of what the rows hold so far, so that
// little memory stands unused.
TRowBuffer::TBlock &TRowBuffer::AddBlock(size_t bytes)
{
    // With 1 MB held, a quarter is 256 KB, so the size goes from 64 to 128 to 256 KB. Both callers
    // send rows above 512 KB to a block of their own, so the 2 MB limit still leaves room for
    // bytes.
    size_t size = TBlock::kFirst;
    while (size < TBlock::kBytes && (size < m_blockBytes / 4 || size < bytes))
        size *= 2;
    m_blocks.push_back(std::make_unique<TBlock>(size));
    m_blockBytes += size;
    m_blockUsed = 0;
    return *m_blocks.back();
}

// A long row's own block joins the others before the last, which goes on filling.
void TRowBuffer::KeepOwnBlock(std::unique_ptr<TBlock> block)
{
    m_blockBytes += block->bytes;
    if (m_blocks.empty()) {
        m_blocks.push_back(std::move(block));
        m_blockUsed = m_blocks.back()->bytes; // full: the next row starts a block
    } else {
        // m_blockUsed describes the last block, so the last place must not change here. Only the
        // owning pointer moves, and row addresses stay valid.
        m_blocks.insert(m_blocks.end() - 1, std::move(block));
    }
}

char *TRowBuffer::AllocRow(size_t bytes)
{
    // As rows in shared blocks have at most 512 KB, a full-size block is left with less than 512
    // KB unused when a row does not fit.
    if (bytes > TBlock::kBytes / 4) {
        // a long row gets a block of its own; the current block goes on filling
        auto block = std::make_unique<TBlock>(bytes);
        char *p = block->data;
        KeepOwnBlock(std::move(block));
        return p;
    }
    if (m_blocks.empty() || m_blockUsed + bytes > m_blocks.back()->bytes)
        AddBlock(bytes);
    char *p = m_blocks.back()->data + m_blockUsed;
    m_blockUsed += bytes;
    return p;
}

// Goes back to an empty row in m_stage: variants still staged are deleted, an unsealed block of
// its own is dropped, and the zeroed header means serial 0 and Empty columns. Once staged variants
// belong to a stored row, m_stageVariants must be cleared before this runs, or they would be
// deleted under that row.
void TRowBuffer::ResetStage()
{
    if (!m_stageVariants.empty()) {
        for (QVariant *v : m_stageVariants)
            delete v;
        m_stageVariants.clear();
    }
    m_putBlock.reset();
    m_putInBlock = false;
    const size_t header = kSerialBytes + size_t(m_stride);
    if (m_stageCap < header) {
        m_stage.reset(new char[std::max<size_t>(header, 256)]);
        m_stageCap = std::max<size_t>(header, 256);
    }
    std::memset(m_stage.get(), 0, header);
    m_put = m_stage.get();
    m_putLen = header;
    m_putCap = m_stageCap;
    m_stageColumn = -1;
    m_staging = false;
}

// Makes room behind the m_putLen bytes written so far and takes those along, so an address that
// Stage returned earlier is no longer valid.
void TRowBuffer::GrowStage(size_t more)
{
    const size_t need = m_putLen + more;
    if (!m_putInBlock) {
        const size_t cap = std::max<size_t>({m_stageCap * 2, need, 256});
        std::unique_ptr<char[]> stage(new char[cap]);
        std::memcpy(stage.get(), m_put, m_putLen);
        m_stage = std::move(stage);
        m_stageCap = cap;
        m_put = m_stage.get();
        m_putCap = cap;
        return;
    }
    // the row goes on in a new block: the free end of the last one stays unused, as for any row
    // that does not fit
    char *to;
    if (need > TBlock::kBytes / 4) {
        // Half as much again is taken, so that a long row is not copied for every further column.
        // A previous block of its own is freed at the assignment below, after its bytes are
        // copied.
        auto block = std::make_unique<TBlock>(std::max(need, m_putLen + m_putLen / 2));
        to = block->data;
        m_putCap = block->bytes;
        if (m_putLen)
            std::memcpy(to, m_put, m_putLen);
        m_putBlock = std::move(block); // a long row's own block, counted once it is sealed
    } else {
        // AddBlock sets m_blockUsed to 0 and the row now starts at the block's first byte, so Seal
        // can still just add m_putLen.
        TBlock &block = AddBlock(need);
        to = block.data;
        m_putCap = block.bytes;
        if (m_putLen)
            std::memcpy(to, m_put, m_putLen);
    }
    m_put = to;
}

void TRowBuffer::StageOrderError()
{
    throw std::logic_error("row columns out of order");
}

void TRowBuffer::BeginRow()
{
    // A row left unfinished or uncommitted is given up first, since at most one may stand behind
    // the counted rows.
    if (RowInProgress())
        DropUncommitted();
    // written where it stays: at the end of the last block
    m_putInBlock = true;
    m_putLen = 0;
    if (m_blocks.empty()) {
        m_put = nullptr;
        m_putCap = 0;
    } else {
        // m_blockUsed does not move before Seal, so an abandoned row simply lies in free space.
        m_put = m_blocks.back()->data + m_blockUsed;
        m_putCap = m_blocks.back()->bytes - m_blockUsed;
    }
    const size_t header = kSerialBytes + size_t(m_stride);
    if (header > m_putCap)
        GrowStage(header);
    // The block may hold old bytes; zero tags make the columns that no Put fills Empty.
    std::memset(m_put, 0, header);
    m_putLen = header;
    m_stageColumn = -1;
    m_staging = true;
}

namespace {

// A text or byte array: the length in its width code's bytes.
void WriteLength(char *p, size_t n, unsigned code)
{
    // The low bytes come first: 300 with code 2 is written as 0x2C 0x01.
    const quint32 v = quint32(n);
    std::memcpy(p, &v, kLengthBytes[code]);
}

} // namespace

void TRowBuffer::PutUtf8(int column, const char *text, qsizetype length)
{
    const size_t n = length > 0 ? size_t(length) : 0;
    // kMaxSerial serves here as the largest length that four bytes hold.
    if (n > kMaxSerial)
        throw std::length_error("text too long for a row");
    const unsigned code = LengthCode(n);
    // ASCII bytes are the same in Latin-1, so such text gets the simpler tag. For a zero length
    // the text pointer is not read at all.
    const TCell::Kind kind = n == 0 || IsAscii(text, length) ? TCell::Latin1 : TCell::Utf8;
    char *p = Stage(column, Tag(kind, code), kLengthBytes[code] + n);
    WriteLength(p, n, code);
    if (n)
        std::memcpy(p + kLengthBytes[code], text, n);
}

void TRowBuffer::Put(int column, const QVariant &value)
{
    StageValue(column, value);
}

// Chooses the packed form by the variant's type. What leaves the switch by break, and a null whose
// type NullTypeIndex does not know, is kept as a whole variant at the end, so no value is refused
// for its type.
void TRowBuffer::StageValue(int column, const QVariant &value)
{
    if (!value.isValid()) {
        Stage(column, 0, 0);
        return;
    }
    const int type = value.typeId();
    if (value.isNull()) {
        const int index = NullTypeIndex(type);
        if (index >= 0) {
            Stage(column, Tag(TCell::TypedNull, unsigned(index)), 0);
            return;
        }
    } else {
        switch (type) {
        case QMetaType::LongLong: PutInteger(column, value.toLongLong()); return;
        case QMetaType::Int: {
            const qint64 v = value.toInt();
            const unsigned code = detail::IntCode(v);
            // Bit 3 marks an int, so that ValueOf does not return a 64-bit integer for it.
            std::memcpy(Stage(column, Tag(TCell::Integer, code | 8), kIntBytes[code]), &v, kIntBytes[code]);
            return;
        }
        case QMetaType::Double: PutFloat(column, value.toDouble()); return;
        case QMetaType::Bool: Stage(column, Tag(TCell::Bool, value.toBool() ? 1 : 0), 0); return;
        case QMetaType::QString: {
            const QString &s = *static_cast<const QString *>(value.constData());
            const size_t n = size_t(s.size());
            const char16_t *u = reinterpret_cast<const char16_t *>(s.utf16());
            bool latin1 = true;
            // One character above 0xFF decides for the whole text: U+00E9 still fits one Latin-1
            // byte, while U+20AC sends the text to UTF-8.
            for (size_t i = 0; i < n && latin1; ++i)
                latin1 = u[i] < 0x100;
            if (latin1) {
                const unsigned code = LengthCode(n);
                char *p = Stage(column, Tag(TCell::Latin1, code), kLengthBytes[code] + n);
                WriteLength(p, n, code);
                p += kLengthBytes[code];
                for (size_t i = 0; i < n; ++i)
                    p[i] = char(u[i]);
            } else {
                const QByteArray utf8 = s.toUtf8();
                PutUtf8(column, utf8.constData(), utf8.size());
            }
            return;
        }
        case QMetaType::QByteArray: {
            const QByteArray &b = *static_cast<const QByteArray *>(value.constData());
            const size_t n = size_t(b.size());
            // Too long for the length field, so it is kept as a variant.
            if (n > kMaxSerial)
                break;
            const unsigned code = LengthCode(n);
            char *p = Stage(column, Tag(TCell::Bytes, code), kLengthBytes[code] + n);
            WriteLength(p, n, code);
            if (n)
                std::memcpy(p + kLengthBytes[code], b.constData(), n);
            return;
        }
        case QMetaType::QDate: {
            const qint64 day = value.toDate().toJulianDay();
            const unsigned code = detail::IntCode(day);
            std::memcpy(Stage(column, Tag(TCell::Date, code), kIntBytes[code]), &day, kIntBytes[code]);
            return;
        }
        case QMetaType::QTime: {
            const QTime t = value.toTime();
            if (!t.isValid())
                break;
            const qint64 ms = t.msecsSinceStartOfDay();
            const unsigned code = detail::IntCode(ms);
            std::memcpy(Stage(column, Tag(TCell::Time, code), kIntBytes[code]), &ms, kIntBytes[code]);
            return;
        }
        case QMetaType::QDateTime: {
            const QDateTime &dt = *static_cast<const QDateTime *>(value.constData());
            // The packed form has no place for a time spec, so anything but a valid local time is
            // kept as a variant.
            if (!dt.isValid() || dt.timeSpec() != Qt::LocalTime)
                break;
            const qint64 ms = dt.toMSecsSinceEpoch();
            const unsigned code = detail::IntCode(ms);
            std::memcpy(Stage(column, Tag(TCell::DateTime, code), kIntBytes[code]), &ms, kIntBytes[code]);
            return;
        }
        default: break;
        }
    }
    char *p = Stage(column, Tag(TCell::Variant, 0), sizeof(QVariant *));
    // Reserved before the variant is created, so that push_back cannot throw and leave it without
    // an owner.
    m_stageVariants.reserve(m_stageVariants.size() + 1);
    auto *v = new QVariant(value);
    m_stageVariants.push_back(v);
    std::memcpy(p, &v, sizeof v);
}

// Copies the staged row to its final place and returns the address, which the caller must put into
// the index. The old bytes are reused if the new row fits there; otherwise it gets new space and
// the old bytes stay unused.
char *TRowBuffer::Place(char *old)
{
    m_seekRow = nullptr;
    const size_t n = m_putLen;
    if (old) {
        const size_t oldBytes = RowBytes(old);
        m_seekRow = nullptr;
        // Nothing follows the last row in its block, so it may also grow: a row of 40 bytes that
        // becomes 60 stays where it is if the block has 20 more bytes free.
        const bool last = !m_blocks.empty() && old + oldBytes == m_blocks.back()->data + m_blockUsed;
        if (n <= oldBytes || (last && m_blockUsed - oldBytes + n <= m_blocks.back()->bytes)) {
            std::memcpy(old, m_put, n);
            if (last)
                m_blockUsed = m_blockUsed - oldBytes + n; // the last row grows or shrinks in place
            return old;
        }
    }
    char *p = AllocRow(n);
    std::memcpy(p, m_put, n);
    return p;
}

void TRowBuffer::Seal()
{
    // Sealing without a begun row stores one with Empty columns.
    if (!m_staging)
        BeginRow();
    m_rows.push_back(nullptr); // may throw: the stage still owns its variants
    char *row = m_put;
    // Such a row is in its own block already, so m_blockUsed must not count it; the address taken
    // above stays valid as the block changes owner.
    if (m_putBlock) {
        KeepOwnBlock(std::move(m_putBlock));
    } else {
        m_blockUsed += m_putLen;
    }
    m_rows.back() = row;
    m_seekRow = nullptr; // a dropped row may have stood here
    // The stored row owns the variants from here on, so the list is emptied without deleting them.
    m_variantCells += m_stageVariants.size();
    m_variantBytes += m_stageVariants.size() * sizeof(QVariant);
    m_stageVariants.clear();
    // the next Put without BeginRow goes to the edit stage, never past the block's end
    m_putInBlock = false;
    m_put = m_stage.get();
    m_putLen = kSerialBytes + size_t(m_stride);
    m_putCap = m_stageCap;
    m_stageColumn = -1;
    m_staging = false;
}

void TRowBuffer::Commit(quint64 serial)
{
    // Seals a row still being built, or makes an empty one if none is waiting at index m_count.
    if (m_staging || m_rows.size() <= size_t(m_count))
        Seal();
    // The row is then sealed but not counted, and DropUncommitted can still remove it.
    if (serial > kMaxSerial)
        throw std::overflow_error("too many rows for one opening of a data set");
    const quint32 s = quint32(serial);
    std::memcpy(m_rows[size_t(m_count)], &s, kSerialBytes);
    ++m_count;
}

bool TRowBuffer::AppendCells(const TDbCell *cells, int count, quint64 serial)
{
    // The first row of an empty buffer fails here, as there is no block yet, and so does one that
    // would overtake a row in progress.
    if (m_blocks.empty() || count > m_stride || serial > kMaxSerial || RowInProgress())
        return false;
    // written straight into the free end of the last block; a row that turns out not to fit is
    // left there unused, as if never written
    TBlock &block = *m_blocks.back();
    char *const row = block.data + m_blockUsed;
    const char *const end = block.data + block.bytes;
    const size_t header = kSerialBytes + size_t(m_stride);
    if (size_t(end - row) < header)
        return false;
    char *tags = row + kSerialBytes;
    char *p = row + header;
    for (int c = 0; c < count; ++c) {
        const TDbCell &cell = cells[c];
        switch (cell.kind) {
        case TDbCell::Null: tags[c] = 0; break;
        case TDbCell::Integer: {
            const unsigned code = detail::IntCode(cell.i);
            // Eight bytes must be free even for a narrow number, since eight are copied at once. A
            // 5 writes eight and moves p by one, so the next cell goes over the seven spare ones.
            if (size_t(end - p) < 8)
                return false;
            tags[c] = char(Tag(TKind::Integer, code));
            std::memcpy(p, &cell.i, 8); // the bytes past its width are overwritten next
            p += kIntBytes[code];
            break;
        }
        case TDbCell::Float: {
            if (size_t(end - p) < 8)
                return false;
            const float f = float(cell.f);
            // 0.5 comes back from float unchanged and takes 4 bytes; 0.1 does not and takes 8. A
            // NaN equals nothing, so it takes 8 as well.
            if (double(f) == cell.f) {
                tags[c] = char(Tag(TKind::Float, 0));
                std::memcpy(p, &f, 4);
                p += 4;
            } else {
                tags[c] = char(Tag(TKind::Float, 1));
                std::memcpy(p, &cell.f, 8);
                p += 8;
            }
            break;
        }
        case TDbCell::Utf8: {
            const size_t n = cell.length > 0 ? size_t(cell.length) : 0;
            // Room for the full four length bytes is required, because they are copied whole
            // whatever the code.
            if (n > kMaxSerial || size_t(end - p) < 4 + n)
                return false;
            const unsigned code = LengthCode(n);
            tags[c] = char(Tag(n == 0 || IsAscii(cell.text, qsizetype(n)) ? TKind::Latin1 : TKind::Utf8, code));
            const quint32 len = quint32(n);
            std::memcpy(p, &len, 4); // likewise
            p += kLengthBytes[code];
            if (n)
                std::memcpy(p, cell.text, n);
            p += n;
            break;
        }
        case TDbCell::Other: return false;
        }
    }
    // The header was not cleared beforehand, so the tags without a cell must be zeroed here.
    if (count < m_stride)
        std::memset(tags + count, 0, size_t(m_stride - count));
    m_rows.push_back(row); // may throw: the row is not counted yet
    const quint32 s = quint32(serial);
    std::memcpy(row, &s, kSerialBytes);
    m_blockUsed += size_t(p - row);
    m_seekRow = nullptr;
    ++m_count;
    return true;
}

void TRowBuffer::DropUncommitted()
{
    // Frees the variants of a row not yet sealed; the loop then releases those of a sealed one,
    // which the stage no longer owns.
    ResetStage();
    while (m_rows.size() > size_t(m_count)) {
        char *row = m_rows.back();
        m_rows.pop_back();
        // Seal enters a null pointer before the row is in place, and a failure in between leaves
        // it here.
        if (!row)
            continue;
        ReleaseRow(row);
        const size_t bytes = RowBytes(row);
        // If the row ends where the used part of the last block ends, its bytes become free for
        // the next row; otherwise they stay unused.
        if (!m_blocks.empty() && row + bytes == m_blocks.back()->data + m_blockUsed)
            m_blockUsed -= bytes;
    }
    m_seekRow = nullptr;
}

void TRowBuffer::Insert(int at, quint64 serial)
{
    // Also leaves an empty header in m_stage, which is the new row: with 10 columns, 4 serial
    // bytes and 10 zero tags. The following rows just move up one place in the index.
    DropUncommitted();
    if (serial > kMaxSerial)
        throw std::overflow_error("too many rows for one opening of a data set");
    const quint32 s = quint32(serial);
    std::memcpy(m_put, &s, kSerialBytes);
    m_rows.insert(m_rows.begin() + at, Place(nullptr));
    ResetStage();
    ++m_count;
}

void TRowBuffer::Erase(int row)
{
    char *p = m_rows[size_t(row)];
    ReleaseRow(p);
    // Measured after the release, which leaves tags and bytes readable. The space is won back only
    // for the row at the end of the last block.
    const size_t bytes = RowBytes(p);
    if (!m_blocks.empty() && p + bytes == m_blocks.back()->data + m_blockUsed)
        m_blockUsed -= bytes;
    m_rows.erase(m_rows.begin() + row);
    --m_count;
    // The next row may be written at this very address, and an old seek position would then give
    // wrong offsets.
    m_seekRow = nullptr;
}

void TRowBuffer::Store(int row, const std::vector<QVariant> &values)
{
    ResetStage();
    char *old = m_rows[size_t(row)];
    // The serial is carried over, so bookmarks still find the row after the edit.
    std::memcpy(m_put, old, kSerialBytes);
    // Values beyond the stride are ignored, and columns without a value become Empty.
    const int n = std::min(m_stride, int(values.size()));
    try {
        for (int i = 0; i < n; ++i)
            StageValue(i, values[size_t(i)]);
    } catch (...) {
        ResetStage();
        throw;
    }
    // Must come before Place, which may write over the old bytes and with them the variants'
    // addresses.
    ReleaseRow(old);
    m_rows[size_t(row)] = Place(old);
    m_variantCells += m_stageVariants.size();
    m_variantBytes += m_stageVariants.size() * sizeof(QVariant);
    // Emptied before ResetStage, which would otherwise delete variants the row now holds.
    m_stageVariants.clear();
    ResetStage();
}

// Rebuilds the whole row, since a new width shifts the columns behind it. The other columns are
// copied as raw bytes without decoding. A column outside the row matches none, and the row is
// written back unchanged.
void TRowBuffer::Set(int row, int column, const QVariant &value)
{
    ResetStage();
    char *old = m_rows[size_t(row)];
    std::memcpy(m_put, old, kSerialBytes);
    const quint8 *tags = reinterpret_cast<const quint8 *>(old + kSerialBytes);
    QVariant *replaced = nullptr;
    size_t off = kSerialBytes + size_t(m_stride);
    try {
        for (int c = 0; c < m_stride; ++c) {
            const size_t bytes = ColumnBytes(tags[c], old + off);
            if (c == column) {
                if ((tags[c] >> 4) == TCell::Variant)
                    std::memcpy(&replaced, old + off, sizeof replaced);
                StageValue(c, value);
            } else if (tags[c] != 0) {
                std::memcpy(Stage(c, tags[c], bytes), old + off, bytes); // a variant goes on with its row
            }
            off += bytes;
        }
    } catch (...) {
        ResetStage();
        throw;
    }
    m_rows[size_t(row)] = Place(old);
    // Deleted only after Place has succeeded: if that throws, the old row is still in the index
    // with its variant intact. The other variants' pointers were copied along, so releasing the
    // whole old row here would break them.
    if (replaced) {
        delete replaced;
        --m_variantCells;
        m_variantBytes -= sizeof(QVariant);
    }
    m_variantCells += m_stageVariants.size();
    m_variantBytes += m_stageVariants.size() * sizeof(QVariant);
    m_stageVariants.clear();
    ResetStage();
}

// Reorders the pointers only; the rows' bytes stay where they are. An order of {2, 0, 1} puts the
// old row 2 first.
void TRowBuffer::Permute(const std::vector<int> &order)
{
    if (int(order.size()) != m_count)
        throw std::invalid_argument("row order of another length");
    DropUncommitted();
    std::vector<TRowPtr> rows(order.size());
    std::vector<char> used(order.size(), 0);
    for (size_t i = 0; i < order.size(); ++i) {
        const int from = order[i];
        // With the length equal to m_count, being in range and unrepeated is enough to make a
        // permutation. The new order is gathered in a separate vector, so a throw here leaves the
        // index in its old order.
        if (from < 0 || from >= m_count || used[size_t(from)])
            throw std::invalid_argument("row order is not a permutation");
        used[size_t(from)] = 1;
        rows[i] = m_rows[size_t(from)];
    }
    std::copy(rows.begin(), rows.end(), m_rows.begin());
}

} // namespace kv
