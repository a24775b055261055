// Writing one setting, as the program does at close for each window: the settings file of 200 values
// locked, read again, merged and replaced so that a crash leaves it whole (TMIni::WriteString). Its peer is
// what a raw program does for the same safety: the same bytes written to a temporary file, synced once,
// renamed over the file and the folder synced, with no lock and no merge. Both on the folder the
// benchmark runs in (TMPDIR), whose disk decides most of the time.
#include "foundation/IniStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kValues = 200;

QString Fill(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QVector<kv::TMIni::Section> sections;
    for (int s = 0; s < kValues / 10; ++s) {
        kv::TMIni::Section section{QStringLiteral("Kolvaren\\Form%1\\Grid").arg(s), {}};
        for (int i = 0; i < 10; ++i)
            section.entries.append({QStringLiteral("Column%1").arg(i), QString::number(80 + i)});
        sections.append(section);
    }
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(kv::TMIni::Format(sections).toUtf8());
    return path;
}

void BM_SettingsWriteOneValue(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = Fill(dir);
    int i = 0;
    for (auto _ : state)
        kv::TMIni(path).WriteInteger(QStringLiteral("Kolvaren\\Form3\\Grid"), QStringLiteral("Column4"), ++i);
}
BENCHMARK(BM_SettingsWriteOneValue)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_RawDurableReplace(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = Fill(dir);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    const QByteArray name = QFile::encodeName(path), temp = name + ".tmp", folder = QFile::encodeName(dir.path());
    for (auto _ : state) {
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        benchmark::DoNotOptimize(::write(fd, bytes.constData(), size_t(bytes.size())));
        ::fdatasync(fd);
        ::close(fd);
        ::rename(temp.constData(), name.constData());
        const int d = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(d);
        ::close(d);
    }
}
BENCHMARK(BM_RawDurableReplace)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
