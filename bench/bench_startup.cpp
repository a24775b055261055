// Start-up to a logged-on main window, each run a process of its own (loader, libraries, class
// registration, version block, data modules, the log-on with its one password hash, the main window
// shown on its session): this executable started again as the program (main.cpp's steps, then
// RunInteractive) with "USER: PASS: HOST:" of an SQLite database, ending as soon as the main window
// shows its connected session. Beside it the raw counterpart, this executable started again as a
// bare Qt main window shown and closed, and the one Argon2id check of the log-on timed alone. Wall
// and processor time (user and system of the child) of each.
#include "BenchMain.h"
#include "bench/BenchSqlite.h"
#include "app/Batch.h"
#include "app/MainForm.h"
#include "app/SessionTabs.h"
#include "app/Startup.h"
#include "platform/db/DbSession.h"
#include "platform/ui/QtTranslations.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <chrono>
#include <cstring>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace {

constexpr const char *kProgramMode = "--kv-start-as-program";
constexpr const char *kBareMode = "--kv-start-as-bare-window";

// Ends the loop once `ready` holds, looked at after each round of events.
void QuitWhen(std::function<bool()> ready)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, ready] {
        if (ready()) {
            timer->stop();
            QCoreApplication::quit();
        }
    });
    timer->start();
}

// The main window is shown and its first tab's session is connected.
bool LoggedOn()
{
    kv::TTaskMainForm *w = kv::MainWindow();
    if (!w || !w->Widget()->isVisible())
        return false;
    auto *tabs = w->Widget()->findChild<kv::TTaskLoadToolBar *>();
    if (!tabs || tabs->TabCount() == 0)
        return false;
    kv::TSessionWorkspace *ws = tabs->Workspace(tabs->TabSessionIndex(0));
    return ws && ws->Session() && ws->Session()->Connected();
}

// What main.cpp does for the main window.
int RunAsProgram(int argc, char **argv)
{
    QStringList args;
    args << QString::fromLocal8Bit(argv[0]);
    for (int i = 2; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    kv::RegisterProgramClasses();
    args = kv::ResolvePasswords(args);
    kv::HidePasswordsInArgv(argc, argv);
    kv::SetProgramArguments(args);
    QApplication app(argc, argv);
    kv::InstallQtTranslations();
    QuitWhen(LoggedOn);
    return kv::RunInteractive();
}

int RunAsBareWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.menuBar()->addMenu(QStringLiteral("Файл"));
    w.statusBar()->showMessage(QStringLiteral("Готово"));
    w.resize(1000, 700);
    w.show();
    QuitWhen([&w] { return w.isVisible(); });
    return app.exec();
}

struct Run {
    double wallMs = 0;
    double cpuMs = 0;
    int status = -1;
};

Run Start(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    std::string self = "/proc/self/exe";
    argv.push_back(self.data());
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    Run r;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0)
        return r;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    r.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

double ProcessCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

void BM_StartToLoggedOnMainWindow(benchmark::State &state)
{
    auto &db = kvbench::Kept<kvbench::TSqliteBench>(); // the file with its administrator
    const std::string host = "HOST:" + db.session.LogonDatabase().toStdString();
    // the one password check of the log-on, alone
    char hash[crypto_pwhash_STRBYTES];
    if (sodium_init() < 0 ||
        crypto_pwhash_str(hash, "bench", 5, crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        state.SkipWithError("no password hash");
        return;
    }
    Run program, bare;
    double hashWall = 0, hashCpu = 0;
    for (auto _ : state) {
        const Run p = Start({kProgramMode, "USER:bench", "PASS:bench", host, "NOT_UPDATE"});
        const Run b = Start({kBareMode});
        if (p.status != 0 || b.status != 0) {
            state.SkipWithError(p.status != 0 ? "the program did not end cleanly" : "the bare window did not end cleanly");
            return;
        }
        const double cpu0 = ProcessCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        if (crypto_pwhash_str_verify(hash, "bench", 5) != 0) {
            state.SkipWithError("the password check failed");
            return;
        }
        hashWall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        hashCpu += ProcessCpuMs() - cpu0;
        program.wallMs += p.wallMs;
        program.cpuMs += p.cpuMs;
        bare.wallMs += b.wallMs;
        bare.cpuMs += b.cpuMs;
        state.SetIterationTime(p.wallMs / 1e3);
    }
    const double n = double(state.iterations());
    state.counters["program_wall_ms"] = program.wallMs / n;
    state.counters["program_cpu_ms"] = program.cpuMs / n;
    state.counters["bare_wall_ms"] = bare.wallMs / n;
    state.counters["bare_cpu_ms"] = bare.cpuMs / n;
    state.counters["hash_wall_ms"] = hashWall / n;
    state.counters["hash_cpu_ms"] = hashCpu / n;
    // the program without its one password hash against the bare window (the aim: at most 1.5)
    state.counters["wall_less_hash_x_bare"] = (program.wallMs - hashWall) / bare.wallMs;
    state.counters["cpu_less_hash_x_bare"] = (program.cpuMs - hashCpu) / bare.cpuMs;
    state.counters["wall_x_bare"] = program.wallMs / bare.wallMs;
    state.counters["cpu_x_bare"] = program.cpuMs / bare.cpuMs;
}
BENCHMARK(BM_StartToLoggedOnMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], kProgramMode) == 0)
        return RunAsProgram(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], kBareMode) == 0)
        return RunAsBareWindow(argc, argv);
    return kvbench::RunGuiBenchmarks(argc, argv, true);
}
