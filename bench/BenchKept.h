#pragma once
// What the cases keep from run to run (a logged-on database above all) is made on first use and freed by
// FreeKept before the application object goes: Qt's SQL driver closes its handle only while the
// application is there, so a function-local static freed at exit would leave the connection open.
#include <functional>
#include <vector>

namespace kvbench {

inline std::vector<std::function<void()>> &KeptFreers()
{
    static std::vector<std::function<void()>> freers;
    return freers;
}

template <class T>
T &Kept()
{
    static T *kept = [] {
        auto *made = new T;
        KeptFreers().push_back([made] { delete made; });
        return made;
    }();
    return *kept;
}

// the last made goes first, as statics would
inline void FreeKept()
{
    auto &freers = KeptFreers();
    while (!freers.empty()) {
        const auto freeOne = std::move(freers.back());
        freers.pop_back();
        freeOne();
    }
}

} // namespace kvbench
