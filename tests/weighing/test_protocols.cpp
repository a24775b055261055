// Commands, DLE rules, frame assembly and decoders of every transducer type, byte for byte.
#include "weighing/ExchangeLog.h"
#include "weighing/Protocols.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

using namespace wgt;

namespace {

// QByteArray::fromHex skips characters that are not hexadecimal digits, so a typing error in a
// literal gives shorter or shifted bytes instead of an error.
QByteArray H(const char *hex) { return QByteArray::fromHex(QByteArray(hex)); }

// The defaults matter to the expected weights: with 2 decimals and a divisor of 1, a raw 1234 is
// expected as 12.34. Tests that pass only a type rely on address 1 as well.
TProtocolSettings S(int type, int address = 1, int decimals = 2, double divisor = 1)
{
    TProtocolSettings s;
    s.Type = type;
    s.Address = address;
    s.Decimals = decimals;
    s.UnitDivisor = divisor;
    return s;
}

struct Logged {
    // Both vectors grow by one in the same call, so codes[i] and data[i] belong to the same log
    // entry.
    std::vector<int> codes;
    std::vector<QByteArray> data;
    TLogFn Fn()
    {
        // The callback keeps a pointer to this object, so a Logged must stay in place and outlive
        // the reader that was given its function.
        return [this](int c, const QByteArray &d) {
            codes.push_back(c);
            data.push_back(d);
        };
    }
};

} // namespace

TEST(WeighingCommands, BytesOfEveryType)
{
    struct Case {
        const char *what;
        QByteArray got;
        QByteArray want;
    };
    // The type 1 check byte is the exclusive-or of all bytes before it. For address 1: FF ^ 21 ^
    // 20 ^ 3F = C1, followed by the closing 03. Address 5 changes the second byte to 25 and so the
    // check byte to C5. For types 3 and 5 the comparison goes through SentBytes, which cuts a
    // command at its first zero byte, so an address of 0 shortens what is sent.
    const Case cases[] = {
        {"type 1 poll, address 1", PollCommand(S(1, 1)), H("FF21203FC103")},
        {"type 1 poll, address 0", PollCommand(S(1, 0)), H("FF20203FC003")},
        {"type 1 poll, address 5", PollCommand(S(1, 5)), H("FF25203FC503")},
        {"type 1 identification", Type1InitCommand(1), H("FF212049B703")},
        {"type 1 zero", ZeroCommand(S(1, 1)), H("FF21204B41F403")},
        {"type 1 zero folded into the poll", PollCommand(S(1, 1), true), H("FF21204B41F403")},
        {"type 2 poll", PollCommand(S(2)), QByteArray("MSV?;")},
        {"type 2 start-up 1", Type2InitFirst(), QByteArray("S99;")},
        {"type 2 start-up 2", Type2InitSecond(), QByteArray("COF9;")},
        {"type 2 zero", ZeroCommand(S(2)), QByteArray("CDL;")},
        {"type 3 poll", SentBytes(PollCommand(S(3, 7))), H("FF07C3E3FFFF")},
        {"type 3 zero", SentBytes(ZeroCommand(S(3, 7))), H("FF07C0FFFF")},
        {"type 3 poll, address 0 stops at the zero", SentBytes(PollCommand(S(3, 0))), H("FF")},
        {"type 3 zero, address 0", SentBytes(ZeroCommand(S(3, 0))), H("FF")},
        {"type 4 no poll", PollCommand(S(4)), QByteArray()},
        {"type 5 poll", SentBytes(PollCommand(S(5, 3))), H("03")},
        {"type 5 poll, address 0 sends nothing", SentBytes(PollCommand(S(5, 0))), QByteArray()},
        {"type 6 poll", PollCommand(S(6)), H("10")},
        {"type 6 zero", ZeroCommand(S(6)), H("0D")},
        {"type 7 no poll", PollCommand(S(7)), QByteArray()},
        {"type 10 poll", PollCommand(S(10)), H("0A")},
        {"type 10 zero", ZeroCommand(S(10)), H("0D")},
        {"type 11 no poll", PollCommand(S(11)), QByteArray()},
        {"type 12 poll", PollCommand(S(12)), H("0A")},
        {"type 12 zero", ZeroCommand(S(12)), H("0D")},
        {"type 18 no poll", PollCommand(S(18)), QByteArray()},
    };
    // Comparing the spaced hexadecimal text rather than the raw bytes makes a failure readable,
    // control bytes included.
    for (const Case &c : cases)
        EXPECT_EQ(c.got.toHex(' '), c.want.toHex(' ')) << c.what;
}

TEST(WeighingCommands, Type1CheckByteFollowsTheDleRule)
{
    // a DLE is not counted itself and the byte after it counts inverted
    const QByteArray body = H("FF2110AA");
    // With numbers: FF ^ 21 = DE, the 10 is left out, AA counts as 55, and DE ^ 55 = 8B. The
    // sealed command is therefore FF 21 10 AA 8B 03.
    const quint8 want = 0xFF ^ 0x21 ^ quint8(~0xAA);
    const QByteArray sealed = Type1Seal(body);
    ASSERT_EQ(sealed.size(), 6);
    // The cast is needed because a plain char may be signed, and 0x8B would then compare as a
    // negative number.
    EXPECT_EQ(quint8(sealed[4]), want);
    EXPECT_EQ(quint8(sealed[5]), 0x03);
    // The bytes from the first zero on are dropped, even though a non-zero C3 follows it.
    EXPECT_EQ(SentBytes(H("FF0700C3")), H("FF07"));
}

TEST(WeighingFrames, DleUnescapingAcrossReads)
{
    TSharedResults r;
    TFrameReader reader(S(1), r, {});
    reader.Feed(H("FF1010"));
    // The byte after a DLE is stored inverted and the DLE itself is dropped: ~10 = EF. The three
    // bytes fed therefore leave two held.
    EXPECT_EQ(reader.Held(), H("FFEF")); // DLE DLE gives 0xEF
    reader.Feed(H("10"));
    // The lone DLE at the end of a read adds nothing to the held bytes. It is remembered in the
    // reader, so the same reader must be fed the whole stream in order.
    EXPECT_TRUE(reader.EscapePending());
    reader.Feed(H("FC")); // the split DLE still escapes the next byte
    // ~FC = 03, appended to what the earlier reads left.
    EXPECT_EQ(reader.Held(), H("FFEF03"));
    EXPECT_FALSE(reader.EscapePending());
}

namespace {

// A type-1 answer of mode 1: '?' at byte 4, raw value at bytes 9 and 10, status byte 17.
QByteArray Type1Answer(int address, quint8 hi, quint8 lo, bool stable, int length = 32)
{
    // The filler 0x20 is neither '?' nor the closing 03, so these two appear just where they are
    // set below, unless a caller passes them as weight bytes.
    QByteArray f(length, '\x20');
    f[0] = '\xFF';
    f[1] = '\x20';
    f[2] = char(0x20 + address);
    f[3] = '?';
    // Indexes here count from 0 while the byte numbers in the comment above count from 1: byte 9
    // is f[8], and the status byte 17 is f[16].
    f[8] = char(hi);
    f[9] = char(lo);
    f[16] = char(stable ? 0x04 : 0x00);
    f[length - 1] = '\x03';
    return f;
}

} // namespace

TEST(WeighingFrames, Type1TakeWaitResync)
{
    Logged log;
    TSharedResults r;
    // The mode is set by hand because no identification reply is fed in this test; it decides
    // where the weight is read.
    r.Type1Mode = 1;
    TFrameReader reader(S(1, 1), r, log.Fn());
    const QByteArray frame = Type1Answer(1, 0x04, 0xD2, true);

    // split across reads: nothing until the whole frame is there
    reader.Feed(frame.left(10));
    EXPECT_FALSE(r.AnswerReceived);
    reader.Feed(frame.mid(10));
    EXPECT_TRUE(r.AnswerReceived);
    // 0x04D2 is 1234, which 2 decimals turn into 12.34. The second member of the pair is the
    // stable flag.
    EXPECT_DOUBLE_EQ(r.Weight().first, 12.34);
    EXPECT_TRUE(r.Weight().second);
    EXPECT_TRUE(reader.Held().isEmpty());
    // At least one entry rather than exactly one, because the decoder adds its own weight entry
    // after the frame entry 27.
    ASSERT_GE(log.codes.size(), 1u);
    EXPECT_EQ(log.codes[0], 27);

    // garbage in front: dropped byte by byte, the frame taken with log 4
    log.codes.clear();
    // The flag stays set from the frame before, so it has to be cleared for the next check to
    // prove anything.
    r.AnswerReceived = false;
    reader.Feed(H("0102") + Type1Answer(1, 0xFF, 0x38, false));
    EXPECT_TRUE(r.AnswerReceived);
    // The raw value is a signed 16-bit number: 0xFF38 is -200, or -2.00 with 2 decimals.
    EXPECT_DOUBLE_EQ(r.Weight().first, -2.0);
    EXPECT_FALSE(r.Weight().second);
    EXPECT_EQ(log.codes.front(), 4);

    // only 30 bytes left after dropping: discarded with log 3
    log.codes.clear();
    // Set on purpose, to show that discarding a frame also clears the flag.
    r.AnswerReceived = true;
    reader.Feed(QByteArray(30, '\x55') + H("03"));
    EXPECT_FALSE(r.AnswerReceived);
    EXPECT_TRUE(reader.Held().isEmpty());
    EXPECT_EQ(log.codes, std::vector<int>{3});

    // a text over 100 bytes without a start: log 6
    log.codes.clear();
    reader.Feed(QByteArray(60, '\x55'));
    // 60 + 50 + 1 = 111 bytes are over the limit after the second read. The exact comparison below
    // also requires that the two reads together make a single entry.
    reader.Feed(QByteArray(50, '\x55') + H("03"));
    EXPECT_EQ(log.codes, std::vector<int>{6});
}

TEST(WeighingFrames, Type1Mode2ExpectsTheHighSource)
{
    TSharedResults r;
    r.Type1Mode = 2;
    TFrameReader reader(S(1, 1), r, {});
    // The zeros passed here fill the mode 1 positions with weight 0 and an unstable status.
    // Reading a mode 2 frame at those positions would give 0 instead of 5.
    QByteArray f = Type1Answer(1, 0, 0, false, 34);
    // 0xA1 is the usual source byte of address 1, 0x21, with the high bit added.
    f[2] = char(0xA1);
    f[12] = '\x01'; // raw value four bytes further on
    f[13] = '\xF4';
    // The status byte moves by two places against mode 1, from f[16] to f[18], while the weight
    // moves by four. 0x01F4 is 500, hence 5.00.
    f[18] = '\x04';
    reader.Feed(f);
    EXPECT_TRUE(r.AnswerReceived);
    EXPECT_DOUBLE_EQ(r.Weight().first, 5.0);
    EXPECT_TRUE(r.Weight().second);
}

TEST(WeighingFrames, Type1IdentificationReply)
{
    Logged log;
    TSharedResults r;
    // While this is set, the reader takes the incoming frame as the identification reply and
    // derives Type1Mode from it.
    r.InitPending = true;
    TFrameReader reader(S(1, 1), r, log.Fn());
    QByteArray reply = H("FF2021") + QByteArray("I012345^") + H("0003");
    reader.Feed(reply);
    EXPECT_EQ(r.Type1Mode, 1);
    EXPECT_TRUE(reader.Held().isEmpty());
    reader.Feed(H("0102030403"));
    // The codes are not cleared between the two feeds, so this also proves that together they log
    // one entry.
    EXPECT_EQ(log.codes, std::vector<int>{0});

    struct Case {
        QByteArray f;
        int mode;
    };
    // The third byte must be 0x20 plus the address, or the same with the high bit, which gives
    // mode 2. With the plain source byte, the character after the digits separates mode 1 ('^')
    // from mode 3 ('`'). A foreign address (22) or a wrong second byte (21) gives 0.
    const Case cases[] = {
        {H("FF2021") + "I012345^" + H("03"), 1},
        {H("FF20A1") + "I" + H("03"), 2},
        {H("FF2021") + "I012345`" + H("03"), 3},
        {H("FF2022") + "I012345^" + H("03"), 0},
        {H("FF2121") + "I012345^" + H("03"), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseInitReply(c.f, 1), c.mode) << c.f.toHex(' ').constData();
}

TEST(WeighingFrames, RulesOfTheOtherTypes)
{
    struct Step {
        QByteArray bytes;
        bool answered;   // AnswerReceived after the step
        int heldAfter;   // bytes held after the step
        std::vector<int> logs;
    };
    struct Case {
        const char *what;
        int type;
        std::vector<Step> steps;
    };
    const QByteArray cas = "ST,GS,   +  12.34 kg\r\n";
    // The steps below cut this line at fixed places, such as 21 + 1 bytes for type 5, so its
    // length must stay 22.
    ASSERT_EQ(cas.size(), 22);
    // 6 digit bytes and 12 zero bytes make the 18 of a type 10 frame; the type 12 frame below has
    // 6 + 12 + 2 = 20.
    const QByteArray midl = H("050403020100") + QByteArray(11, '\x00') + H("00");
    const QByteArray midl12 = H("050403020100") + QByteArray(12, '\x01') + "\r\n";
    const QByteArray ksk = H("02") + "+001234" + "2" + "kg" + H("03");
    ASSERT_EQ(ksk.size(), 12);
    // Lengths decide most of these cases. Type 4 resync gets 2 + 22 + 17 = 41 bytes: two are
    // dropped, one line is taken and the 17 bytes of the next are thrown away too, so nothing is
    // held. Type 7 accepts 13 bytes and refuses 14. Type 5 still holds 22 bytes without a line end
    // and discards them at the 23rd. Type 18 resync has 13 + 12 = 25 bytes, the same length as its
    // failing case.
    const std::vector<Case> cases = {
        {"type 2 answer", 2, {{"12.5", false, 4, {}}, {",kg\n", true, 0, {}}}},
        {"type 2 too short", 2, {{"1.5\n", false, 0, {}}}},
        {"type 3 frame of 10", 3, {{H("FF0102341200"), false, 6, {}}, {H("9200FFFF"), true, 0, {}}}},
        {"type 3 wrong length", 3, {{H("FF01FFFF"), false, 0, {}}}},
        {"type 4 line", 4, {{cas.left(10), false, 10, {}}, {cas.mid(10), true, 0, {21}}}},
        {"type 4 resync", 4, {{QByteArray("xy") + cas + cas.left(17), true, 0, {4}}}},
        {"type 4 resync fails", 4, {{QByteArray(41, 'x'), false, 0, {22}}}},
        {"type 5 exact", 5, {{cas.left(21), false, 21, {26}}, {cas.right(1), true, 0, {24}}}},
        {"type 5 too long", 5, {{cas.left(20) + "xx", false, 22, {26}}, {"y", false, 0, {25}}}},
        {"type 6", 6, {{"=  12.34", false, 8, {}}, {"x", true, 0, {}}}},
        {"type 6 overflow", 6, {{"x  12.34xy", false, 0, {}}}},
        {"type 7 line", 7, {{" 001234  \x02kg\r", true, 0, {19}}}},
        {"type 7 14 bytes", 7, {{" 0012345 \x02kgx\r", false, 0, {18}}}},
        {"type 10 frame", 10, {{midl, true, 0, {10}}}},
        {"type 10 byte 7 not zero", 10,
         {{H("050403020100") + H("01") + QByteArray(11, '\x00'), false, 18, {14}}, {"x", false, 0, {14, 13}}}},
        {"type 11", 11, {{"5432100=", true, 0, {}}}},
        {"type 11 wrong length", 11, {{"543=", false, 0, {}}}},
        {"type 12 frame", 12, {{midl12.left(5), false, 5, {14}}, {midl12.mid(5), true, 0, {16}}}},
        {"type 18 frame", 18, {{ksk, true, 0, {40}}}},
        {"type 18 resync", 18, {{QByteArray(13, 'x') + ksk, true, 0, {43}}}},
        {"type 18 resync fails", 18, {{QByteArray(25, 'x'), false, 0, {42}}}},
    };
    for (const Case &c : cases) {
        Logged log;
        TSharedResults r;
        // One reader and one result serve all steps of a case, so held bytes carry over from step
        // to step; a new case starts empty.
        TFrameReader reader(S(c.type), r, log.Fn());
        int n = 0;
        for (const Step &st : c.steps) {
            // Cleared for each step, so the expected codes are those of that step alone.
            log.codes.clear();
            reader.Feed(st.bytes);
            // the MIDL decoder adds its digit entry (11): not a frame rule entry
            std::vector<int> rules;
            for (int code : log.codes)
                if (code != 11)
                    rules.push_back(code);
            EXPECT_EQ(bool(r.AnswerReceived), st.answered) << c.what << " step " << n;
            EXPECT_EQ(reader.Held().size(), st.heldAfter) << c.what << " step " << n;
            EXPECT_EQ(rules, st.logs) << c.what << " step " << n;
            ++n;
        }
    }
}

TEST(WeighingDecoders, ExamplesOfEveryFormat)
{
    struct Case {
        const char *what;
        int type;
        QByteArray frame;
        double weight;
        int stable; // -1 not read
        // Cases that leave out the last two fields get 2 decimals and no unit conversion.
        int decimals = 2;
        double divisor = 1;
    };
    const QByteArray cas = "ST,GS,   +  12.34 kg\r\n";
    QByteArray casNeg = "US,GS,   -   1.50 kg\r\n";
    // Type 3 digits are packed two to a byte, lowest first: 34 12 00 is 001234. The byte after
    // them carries sign, stability and decimals: 92 gives a stable -12.34, 00 an unstable 100,
    // whatever the settings say. Type 11 text is read backwards: "52.4100" is 0014.25, and
    // "0.05240" is 04250.0, divided by 1000 to 4.25. In type 18 the character after the number
    // gives the decimals; a non-digit means none. An unreadable type 4 weight still has its stable
    // flag read.
    const std::vector<Case> cases = {
        {"type 2 comma", 2, "12.5,kg\n", 12.5, -1},
        {"type 2 kilograms", 2, "12500\n", 12.5, -1, 2, 1000},
        {"type 2 not a number", 2, "abc,\n", kNoConnection, -1},
        {"type 3 negative stable", 3, H("FF0102341200920FFFFF"), -12.34, 1},
        {"type 3 positive unstable", 3, H("FF0102000100000FFFFF"), 100, 0},
        {"type 3 nibble above 9", 3, H("FF01023A1200920FFFFF"), kNoConnection, -1},
        {"type 4 stable", 4, cas, 12.34, 1},
        {"type 4 negative unstable", 4, casNeg, -1.5, 0},
        {"type 4 unreadable", 4, "ST,GS,   +  ab.cd kg\r\n", kNoConnection, 1},
        {"type 6", 6, "=  12.34x", 12.34, 1},
        {"type 7 stable", 7, " 001234 \x02kg\r", 1234, 1},
        {"type 7 unstable", 7, " 001234 \x01kg\r", 1234, 0},
        {"type 10 digits", 10, H("050403020100") + QByteArray(12, '\x00'), 123.45, 1},
        {"type 10 no decimals", 10, H("050403020100") + QByteArray(12, '\x00'), 12345, 1, 0},
        {"type 11 positive", 11, "5432100=", 12345, -1},
        {"type 11 negative", 11, "543210-=", -12345, -1},
        {"type 11 decimal point", 11, "52.4100=", 14.25, -1},
        {"type 11 decimal point, negative", 11, "05.420-=", -24.5, -1},
        {"type 11 decimal point, kilograms", 11, "0.05240=", 4.25, -1, 2, 1000},
        {"type 11 two points", 11, "5.4.100=", kNoConnection, -1},
        {"type 11 blank", 11, "54 2100=", kNoConnection, -1},
        {"type 11 sign inside", 11, "54-2100=", kNoConnection, -1},
        {"type 18", 18, H("02") + "+001234" + "2" + "kg" + H("03"), 12.34, -1},
        {"type 18 negative, no decimals digit", 18, H("02") + "-001234" + "x" + "kg" + H("03"), -1234, -1},
    };
    for (const Case &c : cases) {
        TSharedResults r;
        const TProtocolSettings s = S(c.type, 1, c.decimals, c.divisor);
        // A type without a branch here would decode nothing and compare the initial weight, so a
        // new type in the table needs a branch as well.
        switch (c.type) {
        case 2: DecodeType2Frame(c.frame, s, r); break;
        case 3: DecodeType3Frame(c.frame, s, r); break;
        case 4: DecodeCasFrame(c.frame, s, r); break;
        case 6: DecodeType6Frame(c.frame, s, r); break;
        case 7: DecodeType7Frame(c.frame, s, r); break;
        case 10: DecodeMidlFrame(c.frame, s, r, {}); break;
        case 11: DecodeType11Frame(c.frame, s, r); break;
        case 18: DecodeKsk8Frame(c.frame, s, r); break;
        }
        // Scaling by decimals and divisor is done in floating point, so an exact comparison could
        // fail on the last bits.
        EXPECT_NEAR(r.Weight().first, c.weight, 1e-9) << c.what;
        if (c.stable >= 0) {
            EXPECT_EQ(r.Weight().second, c.stable == 1) << c.what;
        }
    }
}

TEST(WeighingDecoders, Type1Modes)
{
    Logged log;
    TSharedResults r;
    // mode 1: 04 D2 after '?' gives 12.34 in tonnes with 2 decimals
    DecodeType1Frame(Type1Answer(1, 0x04, 0xD2, true), 1, S(1), r, log.Fn());
    EXPECT_DOUBLE_EQ(r.Weight().first, 12.34);
    EXPECT_TRUE(r.AnswerReceived);
    // ASSERT rather than EXPECT, since the next line reads data[0] and must not run on an empty
    // list.
    ASSERT_EQ(log.codes, std::vector<int>{5});
    EXPECT_EQ(QString::fromUtf8(log.data[0]), QStringLiteral("Вес = 12.34"));

    // no '?': -96, no answer, the frame logged as hexadecimal pairs
    r.AnswerReceived = false;
    log.codes.clear();
    log.data.clear();
    DecodeType1Frame(H("FF2021200103"), 1, S(1), r, log.Fn());
    EXPECT_EQ(r.Weight().first, kNoConnection);
    EXPECT_FALSE(r.AnswerReceived);
    ASSERT_EQ(log.codes, std::vector<int>{2});
    EXPECT_EQ(log.data[0], QByteArray("FF 20 21 20 01 03"));

    // mode 3: seven-segment display image "012345"
    QByteArray img(40, '\x00');
    // Q counts from 1, so '?' at index 3 is Q = 4, and byte Q + 20 = 24 is index 23. The six digit
    // codes follow it at indexes 24 to 29.
    img[3] = '?';            // Q = 4
    img[23] = char(0xCB);    // Q + 20
    const quint8 digits[6] = {0xC0, 0xF9, 0xA4, 0xB0, 0x99, 0x12};
    for (int k = 0; k < 6; ++k)
        img[24 + k] = char(digits[k]);
    r.AnswerReceived = false;
    DecodeType1Frame(img, 3, S(1, 1, 0), r, {});
    EXPECT_DOUBLE_EQ(r.Weight().first, 12345);
    // Clearing the marker while the digits stay valid shows that the marker is checked by itself.
    // Mode 3 reports this and a missing '?' with two different values, unlike the kNoConnection of
    // mode 1.
    img[23] = '\x00';
    DecodeType1Frame(img, 3, S(1, 1, 0), r, {});
    EXPECT_EQ(r.Weight().first, kDisplayBadMarker);
    DecodeType1Frame(QByteArray(30, '\x00'), 3, S(1, 1, 0), r, {});
    EXPECT_EQ(r.Weight().first, kDisplayNoQuestion);
}

TEST(WeighingLog, EntriesAndOffSwitch)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ErrorConnectPribor.log"));
    TExchangeLog log(path);
    log.Write(12, H("FF21"));
    EXPECT_FALSE(QFile::exists(path)); // logging off: no file
    log.SetEnabled(true);
    log.Write(12, H("FF2120"));
    log.Write(5, QByteArray("Вес = 1.00"));
    // The log object is still alive here, so the test also requires that each Write has reached
    // the file by the time it returns.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // Two entries take a heading line and a data line each, so lines[0] to lines[3] must exist
    // before they are read.
    ASSERT_GE(lines.size(), 4);
    // Just the end of the heading is compared, because text stands in front of the message.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" Посылки на прибор "))) << lines[0].toStdString();
    // Code 12 data is written as hexadecimal pairs with a blank after each, the last included;
    // code 5 data is written as the text it is.
    EXPECT_EQ(lines[1], QStringLiteral("FF 21 20 "));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" ВЕС ")));
    EXPECT_EQ(lines[3], QStringLiteral("Вес = 1.00"));
    int known = 0;
    // An empty message marks a code without a text. Adding or removing a message in this range
    // means changing the expected count.
    for (int code = 0; code < 50; ++code)
        known += TExchangeLog::Message(code).isEmpty() ? 0 : 1;
    EXPECT_EQ(known, 27);
}
