#include "platform/db/PasswordHashMemory.h"

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

thread_local bool t_hashMemory = false;

// the sanitizers watch mmap themselves: their builds keep libc's
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kHooked = false;
#else
constexpr bool kHooked = true;
#endif

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// smaller mappings are not a hash's memory (libsodium's smallest interactive one is 64 MB)
constexpr std::size_t kSmallest = std::size_t(16) << 20;

void *RawMap(void *addr, std::size_t length, int prot, int flags, int fd, off_t offset)
{
    // the failure comes back as -1 with errno set, which is MAP_FAILED
    return reinterpret_cast<void *>(::syscall(SYS_mmap, addr, length, prot, flags, fd, offset));
}

// An aligned mapping of `length`, advised for huge pages and filled; null when none could be had.
void *HugePageMapping(std::size_t length, int prot, int flags)
{
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t rounded = (length + page - 1) / page * page;
    void *raw = RawMap(nullptr, rounded + kHugePage, prot, flags & ~MAP_POPULATE, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t start = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = start + rounded, rawEnd = begin + rounded + kHugePage;
    if (start > begin)
        ::munmap(raw, start - begin);
    if (rawEnd > end)
        ::munmap(reinterpret_cast<void *>(end), rawEnd - end);
    void *at = reinterpret_cast<void *>(start);
    ::madvise(at, rounded, MADV_HUGEPAGE);
    // filled now as MAP_POPULATE asked; a kernel that cannot fills it on first touch
    ::madvise(at, rounded, MADV_POPULATE_WRITE);
    return at;
}

} // namespace

// The program's mmap for every library: as libc's, but for the hash's memory while a THashMemoryOnHugePages lives
// on the calling thread. libsodium maps and frees that memory itself (mmap, munmap), with no way to ask for huge
// pages.
extern "C" void *mmap(void *addr, std::size_t length, int prot, int flags, int fd, off_t offset) noexcept
{
    if (kHooked && t_hashMemory && !addr && fd == -1 && (flags & MAP_ANONYMOUS) && (flags & MAP_POPULATE) &&
        !(flags & MAP_FIXED) && (prot & PROT_WRITE) && length >= kSmallest)
        if (void *at = HugePageMapping(length, prot, flags))
            return at;
    return RawMap(addr, length, prot, flags, fd, offset);
}

namespace kv {

THashMemoryOnHugePages::THashMemoryOnHugePages() : m_outer(!t_hashMemory) { t_hashMemory = true; }

THashMemoryOnHugePages::~THashMemoryOnHugePages()
{
    if (m_outer)
        t_hashMemory = false;
}

} // namespace kv
