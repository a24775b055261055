// Start-up to the painted, logged-on main window, against its peer: what a user would start instead, a bare
// Qt Widgets program of our own showing a main window (bench/startup/peer.cpp). Both are processes of their
// own started from here, both timed from their start to the first paint of their main window, which each
// reports (bench/startup/FirstPaint.h): the program as main.cpp starts it (bench/startup/program.cpp, linked
// as kolvaren is) with "USER: PASS: HOST:" of an SQLite database, the peer bare. The log-on's one Argon2id
// password check, which the peer has no reason to make, is timed alone in a new process each round
// (bench/startup/check.cpp): what the check costs differs from process to process, and a check timed in
// this long-lived process kept one process's luck for the whole run. Each round starts the program and
// the peer, one after the other, in alternating order, then the check; the aim is the program within
// 1.5 × the peer plus the check (allowance) in 9 rounds of 10. Processor times count the processes each
// waited for (the program makes its check in a copy of itself, the peer without a bus has libdbus start
// dbus-launch); program_own_cpu_ms is the program without them.
//
// A user's desktop starts them on its X display, with or without a session bus: x11:1 starts all three there (the
// display of this benchmark's DISPLAY, a real X server with a window manager: Xvfb and one will do), as a desktop
// does (no QT_QPA_PLATFORM), session_bus:1 with a session bus of the run's own (dbus-daemon --session), session_bus:0
// with none named (a bare window manager, ssh -X, a kiosk). x11:0 is the offscreen start, which loads no input
// context and runs no session.
#include "BenchMain.h"
#include "bench/BenchSqlite.h"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <initializer_list>
#include <optional>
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
    double cpuMs = 0;      // with the processes it waited for
    double childrenMs = 0; // those processes alone (the program's early password check)
    std::string error;
};

double MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The environment the three are started with: this process's, the platform and the session bus as the case asks.
std::vector<std::string> g_environment;

void SetEnvironment(bool x11, const std::string &busAddress)
{
    g_environment.clear();
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "KV_BENCH_REPORT_FD=", 19) != 0 && std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 &&
            std::strncmp(*e, "DBUS_SESSION_BUS_ADDRESS=", 25) != 0)
            g_environment.emplace_back(*e);
    if (!x11)
        g_environment.emplace_back("QT_QPA_PLATFORM=offscreen");
    if (!busAddress.empty())
        g_environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress);
}

// A session bus of the run's own, as a desktop session has one: dbus-daemon's process and address.
struct TSessionBus {
    pid_t pid = 0;
    std::string address;
    TSessionBus()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        char program[] = "dbus-daemon", session[] = "--session", nofork[] = "--nofork", print[] = "--print-address";
        char *argv[] = {program, session, nofork, print, nullptr};
        const int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        char buf[256];
        while (spawned == 0 && address.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0)
                break;
            address.append(buf, size_t(n));
        }
        ::close(fds[0]);
        if (spawned != 0)
            pid = 0;
        address = address.substr(0, address.find('\n'));
    }
    ~TSessionBus()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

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
    std::vector<std::string> env = g_environment;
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
    long long reportedNs = 0, cpuUs = 0, childrenUs = 0;
    if (std::sscanf(line.c_str(), "%lld %lld %lld", &reportedNs, &cpuUs, &childrenUs) < 2) {
        ::kill(pid, SIGKILL);
        r.error = std::string("no report from ") + program;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.wallMs = timesItself ? reportedNs / 1e6 : reportedNs / 1e6 - start;
    r.cpuMs = cpuUs / 1e3;
    r.childrenMs = childrenUs / 1e3;
    return r;
}

void BM_StartToPaintedLoggedOnMainWindow(benchmark::State &state)
{
    const bool x11 = state.range(0) != 0;
    if (x11 && !std::getenv("DISPLAY")) {
        state.SkipWithError("no X display: DISPLAY names none");
        return;
    }
    std::optional<TSessionBus> bus;
    if (state.range(1) != 0 && bus.emplace().address.empty()) {
        state.SkipWithError("no session bus: dbus-daemon did not start");
        return;
    }
    SetEnvironment(x11, bus ? bus->address : std::string());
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
    std::vector<double> programWall, programCpu, programOwnCpu, peerWall, peerCpu, hashWall, hashCpu;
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
        programOwnCpu.push_back(program.cpuMs - program.childrenMs);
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
    // the program less the processes it waited for (its early password check): against 1.5 × the peer
    state.counters["program_own_cpu_ms"] = median(programOwnCpu);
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
BENCHMARK(BM_StartToPaintedLoggedOnMainWindow)
    ->ArgNames({"x11", "session_bus"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace

int main(int argc, char **argv) { return kvbench::RunGuiBenchmarks(argc, argv, true); }
