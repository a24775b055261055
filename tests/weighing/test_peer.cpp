// End to end: the program reads the weight from the simulated transducer on a pseudo-terminal
// (scripts/transducer_peer.py), shows it settled and records it; a peer that goes away is shown
// as no connection. The peer logs what reaches it, so the tests see what actually went out.
#include "WeighingEnv.h"

#include "../common/Waits.h"

#include "weighing/MainForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <csignal>
#include <unistd.h>

using namespace wgt;
using wgttest::WaitFor;

namespace {

struct PeerCase {
    int type;
    double weight;
    QString shown;
    QStringList peerArgs = {}; // how the line behaves (see the peer's --help)
    std::string name = {};
};

void PrintTo(const PeerCase &c, std::ostream *os)
{
    *os << "type " << c.type << ", " << c.weight << " t " << c.peerArgs.join(QLatin1Char(' ')).toStdString();
}

// Ticks of processor time the thread of that name has used so far (-1: no such thread).
long long ThreadTicks(const QByteArray &name)
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray text = stat.readAll();
        // the fields after the name in parentheses: state is field 3, utime 14, stime 15
        const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
        return f.size() > 12 ? f[11].toLongLong() + f[12].toLongLong() : -1;
    }
    return -1;
}

class PeerTest : public ::testing::TestWithParam<PeerCase> {
protected:
    void SetUp() override { kv::Keyring::SetDisabled(true); }
    void TearDown() override
    {
        Main.reset();
        if (Peer.state() != QProcess::NotRunning) {
            Peer.terminate();
            Peer.waitForFinished(5000);
        }
    }
    QString StartPeer(int type, double weight, const QStringList &extra = {})
    {
        Peer.setProgram(QStringLiteral("/usr/bin/python3"));
        Peer.setArguments(QStringList{QStringLiteral(KV_SOURCE_DIR "/scripts/transducer_peer.py"), QStringLiteral("--type"),
                                      QString::number(type), QStringLiteral("--weight"), QString::number(weight),
                                      QStringLiteral("--rise"), QStringLiteral("0.5"), QStringLiteral("--log"), PeerLog()} +
                          extra);
        Peer.start();
        return kvtest::FirstLineOf(Peer);
    }
    // The main window on a fresh settings file for a transducer of the type on the device, with
    // the exchange log on.
    void StartMain(int type, const QString &device)
    {
        const QString settings = Dir.filePath(QStringLiteral("Bolvanta.sqlite"));
        ASSERT_NO_FATAL_FAILURE(wgttest::ConfigureStation(settings, Dir.filePath(QStringLiteral("weigh.sqlite")), type, device,
                                                          [](TScaleSettings &cur) { cur.Count0Point = 2; }));
        QFile pass(Dir.filePath(QStringLiteral("pass")));
        ASSERT_TRUE(pass.open(QIODevice::WriteOnly));
        pass.write("peer-test-pass");
        pass.close();
        Options.SettingsPath = settings;
        Options.LogPath = Dir.filePath(QStringLiteral("ErrorConnectPribor.log"));
        Options.PasswordFile = pass.fileName();
        Options.AskPassword = false;
        Main = std::make_unique<TmainF>(Options);
        Main->FormShow();
        Main->N9Click(); // exchange log on
    }
    // The peer of the case on its line, the main window on it, and the case's weight shown.
    void StartShowing(const PeerCase &c, const QStringList &peerArgs)
    {
        const QString device = StartPeer(c.type, c.weight, peerArgs);
        ASSERT_TRUE(device.startsWith(QStringLiteral("/dev/"))) << device.toStdString();
        ASSERT_NO_FATAL_FAILURE(StartMain(c.type, device));
        ASSERT_TRUE(WaitFor([&] { return Main->tabl_ves->text() == c.shown; }, 60000)) << Main->tabl_ves->text().toStdString();
    }
    QString PeerLog() const { return Dir.filePath(QStringLiteral("peer.log")); }
    static QStringList Lines(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                           : QStringList();
    }
    // The commands the peer received, one hexadecimal line each.
    QStringList Received() const { return Lines(PeerLog()); }
    // The commands the exchange log records as sent (polls and the zero of the MIDL types).
    QStringList LoggedAsSent() const
    {
        const QStringList lines = Lines(Options.LogPath);
        QStringList out;
        for (int i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].endsWith(QStringLiteral(" Посылки на прибор ")) ||
                lines[i].endsWith(QStringLiteral(" Запрос на установу нуля на МИДЛ ")))
                out << lines[i + 1].trimmed();
        return out;
    }
    QTemporaryDir Dir;
    QProcess Peer;
    TStartOptions Options;
    std::unique_ptr<TmainF> Main;
};

} // namespace

TEST_P(PeerTest, ReadsTheSettledWeightAndRecordsIt)
{
    const PeerCase c = GetParam();
    kvtest::Answering msg;
    const QString device = StartPeer(c.type, c.weight, c.peerArgs);
    ASSERT_TRUE(device.startsWith(QStringLiteral("/dev/"))) << device.toStdString();

    ASSERT_NO_FATAL_FAILURE(StartMain(c.type, device));
    Main->RadioGroup1Click(0); // the list query goes to the log
    ASSERT_TRUE(WaitFor([&] { return Main->tabl_ves->text() == c.shown; }, 60000))
        << "shown: " << Main->tabl_ves->text().toStdString() << " messages: " << msg.Messages.join(QLatin1Char('|')).toStdString();
    if (c.type == 1) {
        ASSERT_TRUE(WaitFor([&] { return Main->lab_stabl->text() == QStringLiteral("Cтабильно"); }, 30000));
    }

    Main->Combo_NomerAuto->setEditText(QStringLiteral("К777КК"));
    ASSERT_TRUE(WaitFor([&] { return Main->Ves_act->isEnabled(); }, 30000));
    Main->dm().ReweighMode = 0;
    Main->QuestionF->Prepare();
    Main->QuestionF->brutto_butClick();
    ASSERT_EQ(Main->dm().Rows.size(), 1u);
    EXPECT_DOUBLE_EQ(Main->dm().Rows[0].Gross, c.shown.toDouble());
    // the exchange log has the list query, and the commands of the polled types
    const auto logText = [&] {
        QFile log(Options.LogPath);
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    };
    EXPECT_TRUE(logText().contains(QStringLiteral(" ВЕС \n"))) << logText().left(400).toStdString();
    const bool polled = c.type != 4 && c.type != 7 && c.type != 11 && c.type != 18;
    if (polled) {
        EXPECT_TRUE(WaitFor([&] { return logText().contains(QStringLiteral(" Посылки на прибор \n")); }, 30000)) << c.type;
    } else {
        EXPECT_FALSE(logText().contains(QStringLiteral(" Посылки на прибор \n"))) << c.type;
    }
    EXPECT_EQ(Main->lab_stabl->isVisibleTo(Main.get()), c.type != 11);

    // the peer goes away: no crash, the display says so
    Peer.terminate();
    ASSERT_TRUE(Peer.waitForFinished(5000));
    ASSERT_TRUE(WaitFor([&] { return Main->tabl_ves->text() == QStringLiteral("Нет связи с преобразователем"); }, 30000))
        << Main->tabl_ves->text().toStdString();
    EXPECT_FALSE(Main->Ves_act->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Types, PeerTest,
                         ::testing::Values(PeerCase{1, 24.5, QStringLiteral("24.50")}, PeerCase{2, 24.5, QStringLiteral("24.50")},
                                           PeerCase{3, 24.5, QStringLiteral("24.50")}, PeerCase{4, 24.5, QStringLiteral("24.50")},
                                           PeerCase{5, 24.5, QStringLiteral("24.50")}, PeerCase{6, 24.5, QStringLiteral("24.50")},
                                           PeerCase{7, 24.5, QStringLiteral("24.50")}, PeerCase{10, 24.5, QStringLiteral("24.50")},
                                           PeerCase{11, 24, QStringLiteral("24.00")}, PeerCase{12, 24.5, QStringLiteral("24.50")},
                                           PeerCase{18, 24.5, QStringLiteral("24.50")}),
                         [](const auto &info) { return "Type" + std::to_string(info.param.type); });

// Lines that are not clean: decimal texts, noise between frames, bytes that come one by one.
INSTANTIATE_TEST_SUITE_P(
    Lines, PeerTest,
    ::testing::Values(PeerCase{11, 24.5, QStringLiteral("24.50"), {QStringLiteral("--decimal-text")}, "Type11DecimalText"},
                      PeerCase{4, 24.5, QStringLiteral("24.50"), {QStringLiteral("--junk")}, "Type4Junk"},
                      PeerCase{18, 24.5, QStringLiteral("24.50"), {QStringLiteral("--junk")}, "Type18Junk"},
                      PeerCase{1, 24.5, QStringLiteral("24.50"), {QStringLiteral("--pace"), QStringLiteral("4")}, "Type1Paced"},
                      PeerCase{5, 24.5, QStringLiteral("24.50"), {QStringLiteral("--pace"), QStringLiteral("4")}, "Type5Paced"},
                      PeerCase{7, 24.5, QStringLiteral("24.50"), {QStringLiteral("--pace"), QStringLiteral("4")}, "Type7Paced"},
                      PeerCase{12, 24.5, QStringLiteral("24.50"), {QStringLiteral("--pace"), QStringLiteral("4")}, "Type12Paced"}),
    [](const auto &info) { return info.param.name; });

// F2 reaches the transducer of every type that has a zero command, and the exchange log records
// the commands that went out, no more.
class PeerZeroTest : public PeerTest {};

TEST_P(PeerZeroTest, ZeroReachesTheTransducer)
{
    const PeerCase c = GetParam();
    kvtest::Answering msg;
    ASSERT_NO_FATAL_FAILURE(StartShowing(c, c.peerArgs));
    ASSERT_TRUE(Main->Set_Null->isEnabled());
    Main->Set_Null->trigger();
    // the transducer took the zero: it weighs nothing from now on
    EXPECT_TRUE(WaitFor([&] { return Main->tabl_ves->text() == QStringLiteral("0.00"); }, 30000))
        << Main->tabl_ves->text().toStdString() << " received: " << Received().join(QLatin1Char('|')).toStdString();

    Main->StopPolling();
    const QStringList sent = LoggedAsSent();
    ASSERT_FALSE(sent.isEmpty());
    // every command logged as sent reached the line, in that order (the log was switched on
    // after the first polls)
    const auto reachedAsLogged = [&] {
        QStringList reached;
        for (const QString &r : Received())
            if (sent.contains(r))
                reached << r;
        const QStringList logged = LoggedAsSent();
        return reached.size() >= logged.size() && reached.mid(reached.size() - logged.size()) == logged;
    };
    EXPECT_TRUE(WaitFor(reachedAsLogged, 30000)) << "logged: " << LoggedAsSent().join(QLatin1Char('|')).toStdString()
                                                << "\nreceived: " << Received().join(QLatin1Char('|')).toStdString();
    if (c.type == 10 || c.type == 12) {
        EXPECT_TRUE(LoggedAsSent().contains(QStringLiteral("0D")));
    }
}

INSTANTIATE_TEST_SUITE_P(Types, PeerZeroTest,
                         ::testing::Values(PeerCase{1, 24.5, QStringLiteral("24.50"), {}, "Type1"},
                                           PeerCase{2, 24.5, QStringLiteral("24.50"), {}, "Type2"},
                                           PeerCase{3, 24.5, QStringLiteral("24.50"), {}, "Type3"},
                                           PeerCase{6, 24.5, QStringLiteral("24.50"), {}, "Type6"},
                                           PeerCase{10, 24.5, QStringLiteral("24.50"), {}, "Type10"},
                                           PeerCase{12, 24.5, QStringLiteral("24.50"), {}, "Type12"}),
                         [](const auto &info) { return info.param.name; });

// A line that hangs up is seen as closed: the window says so, polling ends and the port thread
// stops reading (a hung-up terminal stays readable and reads nothing, for ever).
class PeerHangUpTest : public PeerTest {};

TEST_P(PeerHangUpTest, AHungUpLineIsClosedAndReported)
{
    const PeerCase c = GetParam();
    kvtest::Answering msg;
    ASSERT_NO_FATAL_FAILURE(StartShowing(c, {}));
    // hung up once the weight is seen, however long the start took
    ASSERT_EQ(::kill(pid_t(Peer.processId()), SIGUSR1), 0);
    ASSERT_TRUE(WaitFor([&] { return Received().contains(QStringLiteral("hangup")); }, 30000));

    EXPECT_TRUE(WaitFor([&] { return Main->statusBar()->currentMessage().contains(QStringLiteral("закрыт")); }, 30000))
        << Main->statusBar()->currentMessage().toStdString();
    EXPECT_EQ(Main->tabl_ves->text(), QStringLiteral("Нет связи с преобразователем"));
    EXPECT_FALSE(Main->Ves_act->isEnabled());
    EXPECT_FALSE(Main->Set_Null->isEnabled());
    EXPECT_TRUE(WaitFor([&] { return !Main->Polling(); }, 30000));

    // the port thread rests: over a second it uses a small part of a second of processor time
    const long long before = ThreadTicks("TransducerPort");
    ASSERT_GE(before, 0);
    QElapsedTimer t;
    t.start();
    WaitFor([] { return false; }, 1000);
    const long long used = ThreadTicks("TransducerPort") - before;
    const long long ticksPerSecond = sysconf(_SC_CLK_TCK);
    EXPECT_LT(used * 1000, ticksPerSecond * t.elapsed() / 4) << used << " ticks in " << t.elapsed() << " ms";
    // what stays on the screen is the closed line
    EXPECT_EQ(Main->tabl_ves->text(), QStringLiteral("Нет связи с преобразователем"));
}

INSTANTIATE_TEST_SUITE_P(Types, PeerHangUpTest,
                         ::testing::Values(PeerCase{2, 24.5, QStringLiteral("24.50"), {}, "Type2"},
                                           PeerCase{4, 24.5, QStringLiteral("24.50"), {}, "Type4"},
                                           PeerCase{7, 24.5, QStringLiteral("24.50"), {}, "Type7"},
                                           PeerCase{11, 24, QStringLiteral("24.00"), {}, "Type11"},
                                           PeerCase{18, 24.5, QStringLiteral("24.50"), {}, "Type18"}),
                         [](const auto &info) { return info.param.name; });
