// The polling cycle of each type on a fake clock, and the weight display rules.
#include "weighing/Poller.h"
#include "weighing/WeightView.h"

#include <gtest/gtest.h>
#include <vector>

using namespace wgt;

namespace {

// The clock of the cycle: pauses advance it; the device may answer during a pause.
struct Bench {
    TProtocolSettings s;
    TSharedResults r;
    // The cycle gets the addresses of these flags, so a test can switch them between two cycles;
    // the cycle clears zero itself once the command is sent.
    std::atomic<bool> zero{false}, test{false};
    std::vector<QByteArray> sent;
    std::vector<std::pair<double, bool>> shown;
    std::vector<int> pauses;
    long long now = 0;
    // Left empty it plays a silent device, which is how the tests below produce misses.
    std::function<void()> device; // runs inside each pause (sets the shared results like the reader)
    std::vector<int> logs;
    // Declared last and so destroyed first: it holds pointers to the flags above and callbacks
    // that use this object.
    std::unique_ptr<TPollCycle> cycle;

    explicit Bench(int type, int address = 1)
    {
        s.Type = type;
        s.Address = address;
        s.Decimals = 2;
        TPollLink link;
        link.Send = [this](const QByteArray &c, int logCode) {
            sent.push_back(c);
            // A negative code means the command is not to be logged, so logs can be shorter than
            // sent and the two must not be matched by index.
            if (logCode >= 0)
                logs.push_back(logCode);
        };
        // No real time passes. The clock moves first and the device answers after it, so an answer
        // set here is there when the cycle looks for it after the pause.
        link.Pause = [this](int ms) {
            pauses.push_back(ms);
            now += ms;
            if (device)
                device();
            return true;
        };
        link.Show = [this](double w, bool st) { shown.emplace_back(w, st); };
        cycle = std::make_unique<TPollCycle>(s, r, link, &zero, &test);
    }
    // Plays the reader's part for one answer: the weight is stored first, then the flag that tells
    // the cycle a new one has come.
    void Answer(double w, bool stable)
    {
        r.SetWeightStable(w, stable);
        r.AnswerReceived = true;
    }
};

QByteArray Hex(const char *hex) { return QByteArray::fromHex(hex); }

} // namespace

TEST(WeighingPolling, Type0ShowsTheTestWeight)
{
    // Type 0 needs no device: it sends nothing and shows 60.02 while the test flag is off and
    // 10.01 while it is on.
    Bench b(0);
    ASSERT_TRUE(b.cycle->Begin());
    b.cycle->Cycle();
    b.test = true;
    b.cycle->Cycle();
    ASSERT_EQ(b.shown.size(), 2u);
    EXPECT_DOUBLE_EQ(b.shown[0].first, 60.02);
    EXPECT_DOUBLE_EQ(b.shown[1].first, 10.01);
    EXPECT_EQ(b.pauses, (std::vector<int>{200, 200}));
    EXPECT_TRUE(b.sent.empty());
}

TEST(WeighingPolling, Type1IdentifiesPollsAndCountsMisses)
{
    Bench b(1);
    ASSERT_TRUE(b.cycle->Begin());
    EXPECT_EQ(b.sent, std::vector<QByteArray>{Hex("FF212049B703")});
    EXPECT_TRUE(b.r.InitPending);
    // These 600 ms are the start of the clock sum checked below.
    EXPECT_EQ(b.pauses, (std::vector<int>{100, 500}));

    // not identified: no connection shown, the request repeated every second
    b.cycle->Cycle();
    EXPECT_EQ(b.shown.back().first, kNoConnection);
    EXPECT_EQ(b.sent.back(), Hex("FF212049B703"));
    // 600 ms from Begin plus 1000 and 100 ms in this cycle make 1700.
    EXPECT_EQ(b.now, 600 + 1000 + 100);

    // identified: polls every 400 ms; an answer is taken
    b.r.Type1Mode = 1;
    // Mode 1 is set by hand in place of an identification answer. The next cycle then clears
    // InitPending and goes over to polling.
    b.device = [&] { b.Answer(12.34, true); };
    b.cycle->Cycle();
    EXPECT_FALSE(b.r.InitPending);
    EXPECT_EQ(b.sent.back(), Hex("FF21203FC103"));
    EXPECT_EQ(b.pauses.back(), 400);
    EXPECT_DOUBLE_EQ(b.shown.back().first, 12.34);
    EXPECT_EQ(b.logs.back(), 12);

    // a zero request rides on the next poll
    b.zero = true;
    b.cycle->Cycle();
    // The zero command is sent in place of the plain poll, and the flag is cleared so that it goes
    // out once.
    EXPECT_EQ(b.sent.back(), Hex("FF21204B41F403"));
    EXPECT_FALSE(b.zero);

    // silent device: three misses keep the weight, the fourth shows no connection
    b.device = nullptr;
    // The zero cycle was still answered, so the misses count from nothing here: the first three
    // keep 12.34 on the display.
    for (int i = 0; i < 3; ++i) {
        b.cycle->Cycle();
        EXPECT_DOUBLE_EQ(b.shown.back().first, 12.34) << i;
    }
    b.cycle->Cycle();
    EXPECT_EQ(b.shown.back().first, kNoConnection);
}

TEST(WeighingPolling, Type2StartUpZeroAndMiss)
{
    Bench b(2);
    ASSERT_TRUE(b.cycle->Begin());
    EXPECT_EQ(b.sent, (std::vector<QByteArray>{"S99;", "COF9;"}));
    EXPECT_EQ(b.pauses, (std::vector<int>{100, 200}));
    b.device = [&] { b.Answer(5.5, false); };
    b.cycle->Cycle();
    EXPECT_EQ(b.sent.back(), QByteArray("MSV?;"));
    EXPECT_EQ(b.shown.back(), std::make_pair(5.5, true)); // an answered poll counts as stable
    b.zero = true;
    // Remembered because the zero cycle must add no entry; looking at the last entry alone would
    // not show that.
    const size_t shownBefore = b.shown.size();
    b.cycle->Cycle();
    EXPECT_EQ(b.sent.back(), QByteArray("CDL;"));
    EXPECT_EQ(b.shown.size(), shownBefore); // the zero cycle shows nothing
    b.device = nullptr;
    // Emptied so that the next check sees all that one missed cycle sends: the poll, then both
    // start-up commands again.
    b.sent.clear();
    b.cycle->Cycle();
    EXPECT_EQ(b.shown.back().first, kNoConnection);
    EXPECT_EQ(b.sent, (std::vector<QByteArray>{"MSV?;", "S99;", "COF9;"}));
}

TEST(WeighingPolling, RhythmAndMissOfTheSimpleTypes)
{
    struct Case {
        int type;
        int pause;
        QByteArray poll;
    };
    // An empty poll marks a type that is only listened to: the cycle waits its pause and sends
    // nothing.
    const Case cases[] = {{3, 200, Hex("FF01C3E3FFFF")}, {4, 1000, {}}, {5, 500, Hex("01")}, {6, 200, Hex("10")},
                          {7, 1000, {}},                {11, 200, {}}, {18, 200, {}}};
    for (const Case &c : cases) {
        // A new bench for each type, so no miss or answer carries over from the one before.
        Bench b(c.type);
        ASSERT_TRUE(b.cycle->Begin());
        b.device = [&] { b.Answer(7.25, true); };
        b.cycle->Cycle();
        // Exactly one entry also proves that Begin makes no pause for these types; likewise the
        // check of sent shows that Begin sends nothing.
        EXPECT_EQ(b.pauses, std::vector<int>{c.pause}) << c.type;
        if (c.poll.isEmpty())
            EXPECT_TRUE(b.sent.empty()) << c.type;
        else
            EXPECT_EQ(b.sent, std::vector<QByteArray>{c.poll}) << c.type;
        EXPECT_DOUBLE_EQ(b.shown.back().first, 7.25) << c.type;
        b.device = nullptr;
        b.cycle->Cycle(); // the first miss already shows no connection
        EXPECT_EQ(b.shown.back().first, kNoConnection) << c.type;
    }
}

TEST(WeighingPolling, MidlMissCounters)
{
    // type 10: a weight holds for six misses, the seventh shows no connection
    Bench t10(10);
    ASSERT_TRUE(t10.cycle->Begin());
    // One answer is needed first: the six misses are allowed only while there is a weight to hold.
    t10.device = [&] { t10.Answer(3.0, true); };
    t10.cycle->Cycle();
    t10.device = nullptr;
    for (int i = 1; i <= 6; ++i) {
        t10.cycle->Cycle();
        EXPECT_DOUBLE_EQ(t10.shown.back().first, 3.0) << i;
    }
    t10.cycle->Cycle();
    EXPECT_EQ(t10.shown.back().first, kNoConnection);
    // The first command sent, so it also covers whatever Begin may send.
    EXPECT_EQ(t10.sent.front(), Hex("0A"));

    // type 12 that never answers: waiting from the start, no connection from the 21st cycle
    Bench t12(12);
    ASSERT_TRUE(t12.cycle->Begin());
    // With no weight to hold, the display shows waiting for 20 cycles; only the 21st reports the
    // lost connection.
    for (int i = 1; i <= 20; ++i) {
        t12.cycle->Cycle();
        EXPECT_EQ(t12.shown.back().first, kWaitStable) << i;
    }
    t12.cycle->Cycle();
    EXPECT_EQ(t12.shown.back().first, kNoConnection);

    // the zero command of the MIDL types is logged under 15
    Bench z(12);
    z.zero = true;
    z.cycle->Cycle();
    EXPECT_EQ(z.sent.back(), Hex("0D"));
    EXPECT_EQ(z.logs.back(), 15);
    // As for type 2, a cycle that sends the zero shows nothing.
    EXPECT_TRUE(z.shown.empty());
}

TEST(WeighingDisplay, RulesOfTheWeightView)
{
    struct Case {
        double w;
        bool truck;
        QString text;
        bool f7, f2;
        int size;
        bool beep;
        // Last and with a default, so that only the row that differs has to give it.
        int decimals = 2;
    };
    // The limit is 60: exactly 60 is still a weight, 60.01 is refused with a beep. Below zero,
    // -0.80 is still shown but only F2 stays on, and -0.81 is refused. Without a truck number F7
    // is off while F2 stays on. The last row has 0 decimals and is shown with three places.
    const Case cases[] = {
        {kNoConnection, true, QStringLiteral("Нет связи с преобразователем"), false, false, 18, false},
        {kWaitStable, true, QStringLiteral("Ожидание стабильного веса МИДЛ"), false, false, 18, false},
        {60, true, QStringLiteral("60.00"), true, true, 45, false},
        {60.01, true, QStringLiteral("Превышение допустимого веса"), false, false, 18, true},
        {-0.8, true, QStringLiteral("-0.80"), false, true, 45, false},
        {-0.81, true, QStringLiteral("Вес ниже допустимого"), false, false, 18, false},
        {-105, true, QStringLiteral("Вес ниже допустимого"), false, false, 18, false},
        {12.5, false, QStringLiteral("12.50"), false, true, 45, false},
        {12.5, true, QStringLiteral("12.500"), true, true, 45, false, 0},
    };
    for (const Case &c : cases) {
        const TWeightView v = ComputeWeightView(c.w, true, 60, c.decimals, c.truck);
        EXPECT_EQ(v.MainText, c.text) << c.w;
        EXPECT_EQ(v.F7, c.f7) << c.w;
        EXPECT_EQ(v.F2, c.f2) << c.w;
        EXPECT_EQ(v.MainSize, c.size) << c.w;
        EXPECT_EQ(v.Beep, c.beep) << c.w;
    }
    // The waiting state must leave the dialog as it is.
    EXPECT_FALSE(ComputeWeightView(kWaitStable, true, 60, 2, true).ChangeDialog);
    const TWeightView st = ComputeWeightView(1, true, 60, 2, true);
    EXPECT_EQ(st.StableText, QStringLiteral("Cтабильно"));
    // The Latin and the Cyrillic letter look the same on screen, so retyping the text could swap
    // them unnoticed; this check pins the letter down.
    EXPECT_EQ(st.StableText[0], QLatin1Char('C')); // the Latin letter
    EXPECT_EQ(ComputeWeightView(1, false, 60, 2, true).StableText, QStringLiteral("Не стабильно"));
    // The long message gets a small size in the dialog as well, set apart from the 18 of the main
    // display.
    EXPECT_EQ(ComputeWeightView(kNoConnection, true, 60, 2, true).DialogSize, 10);
}
