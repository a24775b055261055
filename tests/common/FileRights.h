#pragma once
// Files a user may not read or write, tried when the tests run as root too. Root passes over a file's and a
// folder's mode (the capabilities CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH), so a file of mode 000 or a read-only
// folder refuses nobody; while a TWithoutRightsOverride lives, the calling thread goes without both, as a user
// without the right does. For a plain user it changes nothing. The program's settings are read and written on the
// main thread, the one that makes it.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kvtest {

class TWithoutRightsOverride {
public:
    TWithoutRightsOverride()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0; // this thread
        if (::syscall(SYS_capget, &m_header, m_kept) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_kept[0], m_kept[1]};
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        m_lowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~TWithoutRightsOverride()
    {
        if (m_lowered)
            ::syscall(SYS_capset, &m_header, m_kept);
    }
    TWithoutRightsOverride(const TWithoutRightsOverride &) = delete;
    TWithoutRightsOverride &operator=(const TWithoutRightsOverride &) = delete;

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_kept[2]{};
    bool m_lowered = false;
};

} // namespace kvtest
