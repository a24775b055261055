// Start-up to the painted, logged-on main window, against its peer: what a user would start instead, a bare
// Qt Widgets program of our own showing a main window (bench/startup/peer.cpp). Both are processes of their
// own started from here, both timed from their start to the first paint of their main window, which each
// reports (bench/startup/FirstPaint.h): the program as main.cpp starts it (bench/startup/program.cpp, linked
// as kolvaren is) with "USER: PASS: HOST:" of an SQLite database, the peer bare. The log-on's one Argon2id
// password check, which the peer has no reason to make, is timed alone in a new process each round
// (bench/startup/check.cpp): what the check costs differs from process to process, and a check timed in
// this long-lived process kept one process's luck for the whole run. Each round starts the program and
// the peer, one after the other, in alternating order, then the check; the aim is the program within
// 1.5 × the peer plus the check (allowance) in 9 rounds of 10.
#include "BenchMain.h"
#include "bench/BenchSqlite.h"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct Run {
    double wallMs = 0;
    double cpuMs = 0;
    std::string error;
};

double MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Starts the program with args and reads its report of the first paint (a minute at most); `timesItself`: the
// program reports a time of its own, not the moment of its paint.
Run Start(const char *program, const std::vector<std::string> &args, bool timesItself = false)
{
    Run r;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        r.error = "no pipe";
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int childFd = 3;
    posix_spawn_file_actions_adddup2(&actions, fds[1], childFd);
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "KV_BENCH_REPORT_FD=", 19) != 0)
            env.emplace_back(*e);
    env.push_back("KV_BENCH_REPORT_FD=" + std::to_string(childFd));
    std::vector<char *> envp, argv;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    argv.push_back(const_cast<char *>(program));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const double start = MonotonicMs();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        r.error = std::string("not started: ") + program;
        return r;
    }
    std::string line;
    pollfd p{fds[0], POLLIN, 0};
    char buf[128];
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 60000) > 0) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        line.append(buf, size_t(n));
    }
    ::close(fds[0]);
    long long reportedNs = 0, cpuUs = 0;
    if (std::sscanf(line.c_str(), "%lld %lld", &reportedNs, &cpuUs) != 2) {
        ::kill(pid, SIGKILL);
        r.error = std::string("no report from ") + program;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.wallMs = timesItself ? reportedNs / 1e6 : reportedNs / 1e6 - start;
    r.cpuMs = cpuUs / 1e3;
    return r;
}

void BM_StartToPaintedLoggedOnMainWindow(benchmark::State &state)
{
    auto &db = kvbench::Kept<kvbench::TSqliteBench>(); // the file with its administrator
    const std::vector<std::string> programArgs = {"USER:bench", "PASS:bench",
                                                  "HOST:" + db.session.LogonDatabase().toStdString(), "NOT_UPDATE"};
    // the one password check of the log-on, alone, as the log-on makes it
    char hash[crypto_pwhash_STRBYTES];
    if (sodium_init() < 0 ||
        crypto_pwhash_str(hash, "bench", 5, crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        state.SkipWithError("no password hash");
        return;
    }
    const std::vector<std::string> checkArgs = {hash, "bench"};
    std::vector<double> programWall, programCpu, peerWall, peerCpu, hashWall, hashCpu;
    int round = 0;
    for (auto _ : state) {
        Run program, peer;
        // alternating which goes first, so that neither always finds the other's files in the cache
        if (round++ % 2 == 0) {
            program = Start(KV_STARTUP_PROGRAM, programArgs);
            peer = Start(KV_STARTUP_PEER, {});
        } else {
            peer = Start(KV_STARTUP_PEER, {});
            program = Start(KV_STARTUP_PROGRAM, programArgs);
        }
        const Run check = Start(KV_STARTUP_CHECK, checkArgs, true);
        for (const Run *r : std::initializer_list<const Run *>{&program, &peer, &check})
            if (!r->error.empty()) {
                state.SkipWithError(r->error.c_str());
                return;
            }
        hashWall.push_back(check.wallMs);
        hashCpu.push_back(check.cpuMs);
        programWall.push_back(program.wallMs);
        programCpu.push_back(program.cpuMs);
        peerWall.push_back(peer.wallMs);
        peerCpu.push_back(peer.cpuMs);
        state.SetIterationTime(program.wallMs / 1e3);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    // the allowance of each round: 1.5 × that round's peer and that round's check
    int wallWithin = 0, cpuWithin = 0;
    for (size_t i = 0; i < programWall.size(); ++i) {
        wallWithin += programWall[i] <= 1.5 * peerWall[i] + hashWall[i];
        cpuWithin += programCpu[i] <= 1.5 * peerCpu[i] + hashCpu[i];
    }
    state.counters["program_wall_ms"] = median(programWall);
    state.counters["program_cpu_ms"] = median(programCpu);
    state.counters["peer_wall_ms"] = median(peerWall);
    state.counters["peer_cpu_ms"] = median(peerCpu);
    state.counters["hash_wall_ms"] = median(hashWall);
    state.counters["hash_cpu_ms"] = median(hashCpu);
    // the program over its allowance, by the medians (the aim: at most 1)
    state.counters["wall_x_allowance"] = median(programWall) / (1.5 * median(peerWall) + median(hashWall));
    state.counters["cpu_x_allowance"] = median(programCpu) / (1.5 * median(peerCpu) + median(hashCpu));
    state.counters["rounds"] = double(programWall.size());
    state.counters["rounds_within_wall"] = wallWithin;
    state.counters["rounds_within_cpu"] = cpuWithin;
}
BENCHMARK(BM_StartToPaintedLoggedOnMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv) { return kvbench::RunGuiBenchmarks(argc, argv, true); }
