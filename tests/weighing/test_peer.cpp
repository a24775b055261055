// End to end: the program reads the weight from the simulated transducer on a pseudo-terminal
// (scripts/transducer_peer.py), shows it settled and records it; a peer that goes away is shown
// as no connection.
#include "WeighingEnv.h"

#include "weighing/MainForm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>

using namespace wgt;
using wgttest::WaitFor;

namespace {

struct PeerCase {
    int type;
    double weight;
    QString shown;
};

void PrintTo(const PeerCase &c, std::ostream *os) { *os << "type " << c.type << ", " << c.weight << " t"; }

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
    QString StartPeer(int type, double weight)
    {
        Peer.setProgram(QStringLiteral("/usr/bin/python3"));
        Peer.setArguments({QStringLiteral(KV_SOURCE_DIR "/scripts/transducer_peer.py"), QStringLiteral("--type"), QString::number(type),
                           QStringLiteral("--weight"), QString::number(weight), QStringLiteral("--rise"), QStringLiteral("0.5")});
        Peer.start();
        if (!Peer.waitForReadyRead(10000))
            return QString();
        return QString::fromUtf8(Peer.readLine()).trimmed();
    }
    QTemporaryDir Dir;
    QProcess Peer;
    std::unique_ptr<TmainF> Main;
};

} // namespace

TEST_P(PeerTest, ReadsTheSettledWeightAndRecordsIt)
{
    const PeerCase c = GetParam();
    kvtest::Answering msg;
    const QString device = StartPeer(c.type, c.weight);
    ASSERT_TRUE(device.startsWith(QStringLiteral("/dev/"))) << device.toStdString();

    const QString settings = Dir.filePath(QStringLiteral("Bolvanta.sqlite"));
    const QString db = Dir.filePath(QStringLiteral("weigh.sqlite"));
    {
        TSettingsDb s(settings);
        TScaleSettings cur;
        ASSERT_EQ(s.Load(cur), QString());
        s.Connect();
        s.SaveServer(db, QStringLiteral("scale"));
        s.SaveConnect(1, c.type, 1, device);
        cur.MaxVes = 80;
        cur.Count0Point = 2;
        s.SaveScale(cur);
        s.Disconnect();
    }
    QFile pass(Dir.filePath(QStringLiteral("pass")));
    ASSERT_TRUE(pass.open(QIODevice::WriteOnly));
    pass.write("peer-test-pass");
    pass.close();
    TStartOptions o;
    o.SettingsPath = settings;
    o.LogPath = Dir.filePath(QStringLiteral("ErrorConnectPribor.log"));
    o.PasswordFile = pass.fileName();
    o.AskPassword = false;
    Main = std::make_unique<TmainF>(o);
    Main->FormShow();
    Main->N9Click(); // exchange log on
    Main->RadioGroup1Click(0); // the list query goes to the log
    ASSERT_TRUE(WaitFor([&] { return Main->tabl_ves->text() == c.shown; }, 15000))
        << "shown: " << Main->tabl_ves->text().toStdString() << " messages: " << msg.Messages.join(QLatin1Char('|')).toStdString();
    if (c.type == 1) {
        ASSERT_TRUE(WaitFor([&] { return Main->lab_stabl->text() == QStringLiteral("Cтабильно"); }, 5000));
    }

    Main->Combo_NomerAuto->setEditText(QStringLiteral("К777КК"));
    ASSERT_TRUE(WaitFor([&] { return Main->Ves_act->isEnabled(); }, 5000));
    Main->dm().ReweighMode = 0;
    Main->QuestionF->Prepare();
    Main->QuestionF->brutto_butClick();
    ASSERT_EQ(Main->dm().Rows.size(), 1u);
    EXPECT_DOUBLE_EQ(Main->dm().Rows[0].Gross, c.shown.toDouble());
    // the exchange log has the list query, and the commands of the polled types
    const auto logText = [&] {
        QFile log(o.LogPath);
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    };
    EXPECT_TRUE(logText().contains(QStringLiteral(" ВЕС \n"))) << logText().left(400).toStdString();
    const bool polled = c.type != 4 && c.type != 7 && c.type != 11 && c.type != 18;
    if (polled) {
        EXPECT_TRUE(WaitFor([&] { return logText().contains(QStringLiteral(" Посылки на прибор \n")); }, 5000)) << c.type;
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
