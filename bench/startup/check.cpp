// The log-on's one password check in a process of its own, as a start of the program makes it: bench_startup
// starts it every round beside the program and the peer, so that the allowance samples what a new process pays
// for the check (its 64 MB land differently from process to process, and one long-lived process keeps its luck
// for a whole run). Arguments: the stored hash, the password. Writes the check's own time (ns) and processor time
// (us) to the descriptor KV_BENCH_REPORT_FD.
#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

long long Ns(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

} // namespace

int main(int argc, char **argv)
{
    const char *fdText = std::getenv("KV_BENCH_REPORT_FD");
    if (argc != 3 || !fdText || sodium_init() < 0)
        return 2;
    const long long wall0 = Ns(CLOCK_MONOTONIC), cpu0 = Ns(CLOCK_PROCESS_CPUTIME_ID);
    if (crypto_pwhash_str_verify(argv[1], argv[2], std::strlen(argv[2])) != 0)
        return 1;
    const long long wall = Ns(CLOCK_MONOTONIC) - wall0, cpu = Ns(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%lld %lld\n", wall, cpu / 1000);
    return n > 0 && ::write(std::atoi(fdText), line, size_t(n)) == n ? 0 : 3;
}
