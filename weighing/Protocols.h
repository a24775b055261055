#pragma once
// The transducer protocols: commands of each type, the frame rules that cut received bytes into
// frames, and the decoders that turn a frame into a weight. No port and no thread here: the port
// thread feeds TFrameReader, the polling thread builds commands and reads TSharedResults.
#include <QByteArray>
#include <QMutex>
#include <QString>
#include <atomic>
#include <functional>
#include <utility>

namespace wgt {

// Weight codes written instead of a weight.
constexpr double kNoConnection = -96;
constexpr double kWaitStable = -97;
constexpr double kDisplayNoQuestion = -105;
constexpr double kDisplayBadMarker = -111;

constexpr char kDle = 0x10;

// What the protocols read of the settings.
struct TProtocolSettings {
    int Type = 0;
    int Address = 0;        // device address, 0 to 31
    int Decimals = 0;       // Count_0_Point
    double UnitDivisor = 1; // 1 for tonnes, 1000 for kilograms
};

// Types that have a protocol (the others get the "no module" message at start-up).
bool IsKnownType(int type);
// Types that are polled by a thread at all (type 0 shows the test weight).
bool HasPollThread(int type);

// Results handed from the reader to the polling thread: weight and stability under one lock,
// the flags atomic.
class TSharedResults {
public:
    void SetWeight(double w);
    void SetWeightStable(double w, bool stable);
    std::pair<double, bool> Weight() const;
    std::atomic<bool> AnswerReceived{false};
    std::atomic<bool> InitPending{false};
    std::atomic<int> Type1Mode{0};

private:
    mutable QMutex m_lock;
    double m_weight = 0;
    bool m_stable = false;
};

// Writes one exchange-log entry (code, data); empty when logging is not wanted.
using TLogFn = std::function<void(int code, const QByteArray &data)>;

// ---- commands ------------------------------------------------------------------------------------
// What reaches the line: the command up to its first zero byte.
QByteArray SentBytes(const QByteArray &command);
// Appends the type-1 check byte (XOR with the DLE rule) and the end byte 0x03.
QByteArray Type1Seal(const QByteArray &body);
QByteArray Type1InitCommand(int address);
// Poll of the type; for type 1 a pending zero request is carried by the poll instead.
QByteArray PollCommand(const TProtocolSettings &s, bool zeroForType1 = false);
QByteArray ZeroCommand(const TProtocolSettings &s);
// Type 2 start-up: "S99;" then (after a pause) "COF9;".
QByteArray Type2InitFirst();
QByteArray Type2InitSecond();

// ---- type-1 identification -------------------------------------------------------------------------
int ParseInitReply(const QByteArray &frame, int address);

// ---- decoders ------------------------------------------------------------------------------------
// Each writes the weight (and the stability where the frame carries it) into the results.
void DecodeType1Frame(const QByteArray &f, int mode, const TProtocolSettings &s, TSharedResults &r, const TLogFn &log);
void DecodeType2Frame(const QByteArray &f, const TProtocolSettings &s, TSharedResults &r);
void DecodeType3Frame(const QByteArray &f, const TProtocolSettings &s, TSharedResults &r);
void DecodeCasFrame(const QByteArray &f, const TProtocolSettings &s, TSharedResults &r);
void DecodeType6Frame(const QByteArray &f, const TProtocolSettings &s, TSharedResults &r);
void DecodeType7Frame(const QByteArray &f, const TProtocolSettings &s, TSharedResults &r);
void DecodeMidlFrame(const QByteArray &f, const TProtocolSettings &s, TSharedResults &r, const TLogFn &log);
void DecodeType11Frame(const QByteArray &f, const TProtocolSettings &s, TSharedResults &r);
void DecodeKsk8Frame(const QByteArray &f, const TProtocolSettings &s, TSharedResults &r);

// ---- frame reader --------------------------------------------------------------------------------
// Owned by the port thread: un-escapes type-1 bytes and applies the frame rule of the type after
// every read, handing whole frames to the decoder of the type.
class TFrameReader {
public:
    TFrameReader(const TProtocolSettings &s, TSharedResults &results, TLogFn log);
    void Feed(const QByteArray &bytes);
    const QByteArray &Held() const { return m_held; }
    bool EscapePending() const { return m_escape; }

private:
    void ApplyRule();
    void Take();
    void TakeAnswered();
    void Discard();
    void Log(int code) const;
    void Log(int code, const QByteArray &data) const;
    bool Type1StartsFrame() const;
    bool CasStarts() const;
    bool Ksk8Starts() const;
    // Drops held bytes before the first frame start while more than `least` remain; false when no start came
    // before only `least` were left.
    bool SkipToFrame(bool (TFrameReader::*starts)() const, qsizetype least);

    TProtocolSettings m_s;
    TSharedResults &m_r;
    TLogFn m_log;
    QByteArray m_held;
    bool m_escape = false;
};

// Weight text of the type-1 log and of the displays: "." and the given decimals.
QString WeightText(double w, int decimals);

} // namespace wgt
