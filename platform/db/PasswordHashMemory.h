#pragma once
// The memory of a password hash (Argon2id, 64 MB) on huge pages.
namespace kv {

// While one lives, the large anonymous mapping that libsodium's Argon2 makes on this thread and fills at once
// (MAP_POPULATE) is laid on huge pages instead of 16,000 small ones: the kernel's work to fill and free it
// and the page-table walks of the hash's reads shrink to a fraction (a check takes a quarter of the time
// where page tables are costly, as in a virtual machine). The hash, its parameters and its memory's lifetime
// are libsodium's as before; a system without huge pages gives small ones, as it would have.
class THashMemoryOnHugePages {
public:
    THashMemoryOnHugePages();
    ~THashMemoryOnHugePages();
    THashMemoryOnHugePages(const THashMemoryOnHugePages &) = delete;
    THashMemoryOnHugePages &operator=(const THashMemoryOnHugePages &) = delete;

private:
    bool m_outer;
};

} // namespace kv
