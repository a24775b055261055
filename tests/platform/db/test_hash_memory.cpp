// The memory of a password hash on huge pages: only the hash's mapping, while the guard lives.
#include "platform/db/PasswordHashMemory.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <optional>
#include <sys/mman.h>

using namespace kv;

namespace {

struct TMapping {
    std::uintptr_t begin = 0, end = 0;
    QStringList flags;
};

// The kernel's entry for the mapping that holds `at` (/proc/self/smaps).
TMapping MappingOf(const void *at)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    bool inside = false;
    TMapping found;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const int dash = line.indexOf('-'), space = line.indexOf(' ');
        bool isRange = dash > 0 && space > dash;
        std::uintptr_t begin = 0, end = 0;
        if (isRange) {
            begin = line.left(dash).toULongLong(&isRange, 16);
            end = isRange ? line.mid(dash + 1, space - dash - 1).toULongLong(&isRange, 16) : 0;
        }
        if (isRange) {
            inside = begin <= address && address < end;
            if (inside)
                found = {begin, end, {}};
        } else if (inside && line.startsWith("VmFlags:")) {
            found.flags = QString::fromLatin1(line.mid(8)).split(u' ', Qt::SkipEmptyParts);
            return found;
        }
    }
    return found;
}

} // namespace

TEST(HashMemoryOnHugePages, OnlyTheHashsMappingWhileTheGuardLivesIsOnHugePages)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' builds keep libc's mmap";
#endif
    const std::size_t hashMemory = std::size_t(64) << 20;
    struct Case {
        const char *what;
        bool guarded;
        std::size_t size;
        int flags;
        bool huge;
    } cases[] = {
        {"the hash's memory", true, hashMemory, MAP_POPULATE, true},
        {"the same without the guard", false, hashMemory, MAP_POPULATE, false},
        {"a small mapping", true, std::size_t(1) << 20, MAP_POPULATE, false},
        {"one not filled at once", true, hashMemory, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<THashMemoryOnHugePages> guard;
        if (c.guarded)
            guard.emplace();
        void *p = ::mmap(nullptr, c.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | c.flags, -1, 0);
        guard.reset();
        ASSERT_NE(p, MAP_FAILED);
        const TMapping m = MappingOf(p);
        EXPECT_EQ(m.flags.contains(QStringLiteral("hg")), c.huge);
        if (c.huge) {
            // aligned, exactly as long as asked, nothing of the alignment's spare left beside it
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (std::size_t(2) << 20), 0u);
            EXPECT_EQ(m.begin, reinterpret_cast<std::uintptr_t>(p));
            EXPECT_EQ(m.end, reinterpret_cast<std::uintptr_t>(p) + c.size);
        }
        // zero-filled and writable to its end
        auto *bytes = static_cast<unsigned char *>(p);
        EXPECT_EQ(bytes[0], 0);
        EXPECT_EQ(bytes[c.size - 1], 0);
        std::memset(bytes + c.size - 4096, 0x5a, 4096);
        EXPECT_EQ(bytes[c.size - 1], 0x5a);
        EXPECT_EQ(::munmap(p, c.size), 0);
    }
}

TEST(HashMemoryOnHugePages, NestedGuardsEndWithTheOuterOne)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' builds keep libc's mmap";
#endif
    const std::size_t size = std::size_t(32) << 20;
    const auto mapped = [&] {
        void *p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        const bool huge = p != MAP_FAILED && MappingOf(p).flags.contains(QStringLiteral("hg"));
        if (p != MAP_FAILED)
            ::munmap(p, size);
        return huge;
    };
    std::optional<THashMemoryOnHugePages> outer(std::in_place);
    {
        const THashMemoryOnHugePages inner;
    }
    EXPECT_TRUE(mapped());
    outer.reset();
    EXPECT_FALSE(mapped());
}
