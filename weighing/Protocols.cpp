/*
 * Builds the byte commands for each transducer type and turns the bytes that come back into a
 * weight in shared results. Received bytes enter TFrameReader::Feed, which holds them until
 * ApplyRule recognises a frame by the length, start and end marks of the type; Take then empties
 * the buffer and calls the decoder. Decoders write the weight, or a special value such as
 * kNoConnection, into TSharedResults, whose lock lets another thread read weight and stability
 * together. AnswerReceived tells the polling side that there is something to fetch, so it is
 * raised after the weight is stored.
 */
#include "weighing/Protocols.h"

#include <QMutexLocker>
#include <cmath>

namespace wgt {

bool IsKnownType(int type)
{
    switch (type) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 10: case 11: case 12: case 18:
        return true;
    default:
        return false;
    }
}

// Type 0 is included although it has no device, and so are the types that are only listened to:
// their weights also reach the display through the cycle.
bool HasPollThread(int type) { return IsKnownType(type); }

void TSharedResults::SetWeight(double w)
{
    // The stability flag keeps its former value; decoders use this when the frame gives no
    // stability or cannot be read.
    QMutexLocker l(&m_lock);
    m_weight = w;
}

void TSharedResults::SetWeightStable(double w, bool stable)
{
    QMutexLocker l(&m_lock);
    m_weight = w;
    m_stable = stable;
}

std::pair<double, bool> TSharedResults::Weight() const
{
    QMutexLocker l(&m_lock);
    return {m_weight, m_stable};
}

// ---- commands ------------------------------------------------------------------------------------

QByteArray SentBytes(const QByteArray &command)
{
    // Cuts the command at its first zero byte, as a C string would end: FF 01 00 03 goes out as FF
    // 01.
    const int zero = command.indexOf('\0');
    return zero < 0 ? command : command.left(zero);
}

// Appends a checksum and the end byte 0x03. The checksum is the XOR of the body, except that a
// kDle byte is left out and the byte after it enters complemented. For address 1 the init body FF
// 21 20 49 gives B7, so FF 21 20 49 B7 03 is sent.
QByteArray Type1Seal(const QByteArray &body)
{
    quint8 ck = 0;
    bool invertNext = false;
    for (char c : body) {
        const quint8 b = quint8(c);
        if (invertNext) {
            ck ^= quint8(~b);
            invertNext = false;
        } else if (b == quint8(kDle)) {
            invertNext = true;
        } else {
            ck ^= b;
        }
    }
    QByteArray out = body;
    out.append(char(ck));
    out.append('\x03');
    return out;
}

static QByteArray Type1Head(int address)
{
    QByteArray b;
    b.append('\xFF');
    b.append(char(0x20 + address));
    b.append('\x20');
    return b;
}

QByteArray Type1InitCommand(int address) { return Type1Seal(Type1Head(address) + QByteArray("\x49", 1)); }

QByteArray PollCommand(const TProtocolSettings &s, bool zeroForType1)
{
    const char a = char(s.Address);
    switch (s.Type) {
    case 1:
        // The zero command replaces the weight request 0x3F in the same envelope. 0x3F is also the
        // '?' by which DecodeType1Frame finds its place in the answer.
        return Type1Seal(Type1Head(s.Address) + (zeroForType1 ? QByteArray("\x4B\x41", 2) : QByteArray("\x3F", 1)));
    case 2:
        return QByteArrayLiteral("MSV?;");
    case 3:
        return QByteArray(1, '\xFF') + QByteArray(1, a) + QByteArray("\xC3\xE3\xFF\xFF", 4);
    case 5:
        return QByteArray(1, a);
    case 6:
        return QByteArray(1, kDle);
    case 10: case 12:
        return QByteArray(1, '\x0A');
    default:
        // An empty command stands for a type that is not polled.
        return QByteArray();
    }
}

QByteArray ZeroCommand(const TProtocolSettings &s)
{
    switch (s.Type) {
    case 1:
        return PollCommand(s, true);
    case 2:
        return QByteArrayLiteral("CDL;");
    case 3:
        return QByteArray(1, '\xFF') + QByteArray(1, char(s.Address)) + QByteArray("\xC0\xFF\xFF", 3);
    case 6: case 10: case 12:
        return QByteArray(1, '\x0D');
    default:
        return QByteArray();
    }
}

QByteArray Type2InitFirst() { return QByteArrayLiteral("S99;"); }
QByteArray Type2InitSecond() { return QByteArrayLiteral("COF9;"); }

// ---- helpers -------------------------------------------------------------------------------------

static quint8 At(const QByteArray &f, int pos1) // 1-based; 0 outside
{
    return pos1 >= 1 && pos1 <= f.size() ? quint8(f[pos1 - 1]) : 0;
}

// Accepts a decimal comma as well as a point and ignores outer spaces. On failure the output is
// left untouched, so callers must test the result first.
static bool ParseNumber(QByteArray text, double *out)
{
    text = text.trimmed();
    if (text.isEmpty())
        return false;
    bool ok = false;
    const double v = QString::fromLatin1(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

static double Scale(double n, int decimals, double divisor)
{
    // A divisor of 0 counts as 1. For example 1234 with 2 decimals and divisor 10 gives 1.234.
    return n / std::pow(10.0, decimals) / (divisor == 0 ? 1 : divisor);
}

QString WeightText(double w, int decimals)
{
    return QString::number(w, 'f', decimals);
}

static QByteArray HexPairs(const QByteArray &data)
{
    return data.toHex(' ').toUpper();
}

// ---- type-1 identification -------------------------------------------------------------------------

int ParseInitReply(const QByteArray &f, int address)
{
    // Returns the mode that later fixes where the weight stands in a frame, or 0 for a reply that
    // does not fit, which makes the poll cycle send the init command again. With address 1, source
    // byte 0x21 gives mode 1 or 3 depending on the eleventh byte, and 0xA1 gives mode 2.
    if (At(f, 2) != 0x20 || At(f, 4) != 'I')
        return 0;
    const quint8 src = At(f, 3);
    if (src == quint8(address + 0x20) && At(f, 11) == '^')
        return 1;
    if (src == quint8(address + 0xA0))
        return 2;
    if (src == quint8(address + 0x20) && At(f, 11) == '`')
        return 3;
    return 0;
}

// ---- decoders ------------------------------------------------------------------------------------

static int SevenSegment(quint8 code, bool sixth)
{
    static const quint8 first[10] = {0xC0, 0xF9, 0xA4, 0xB0, 0x99, 0x92, 0x82, 0xF8, 0x80, 0x90};
    // The sixth digit is compared with the top bit of the code cleared, so 0 is 0xC0 in the first
    // five places and 0x40 in the last. A code that is not in the table counts as 0.
    for (int d = 0; d < 10; ++d)
        if ((sixth ? quint8(first[d] & 0x7F) : first[d]) == code)
            return d;
    return 0;
}

// Unlike the other decoders this one raises AnswerReceived itself, and only for a frame it could
// read. A bad frame therefore counts as a miss in the poll cycle, which keeps the last weight for
// a few cycles.
void DecodeType1Frame(const QByteArray &f, int mode, const TProtocolSettings &s, TSharedResults &r, const TLogFn &log)
{
    const int q0 = f.indexOf('?');
    if (mode == 3) {
        // the device sends its display image: seven-segment codes of six digits
        if (q0 < 0) {
            r.SetWeightStable(kDisplayNoQuestion, true);
            return;
        }
        // From here q is the 1-based position of the question mark, to suit At.
        const int q = q0 + 1;
        const quint8 marker = At(f, q + 20);
        if (marker != 0xCB && marker != 0xDB) {
            r.SetWeightStable(kDisplayBadMarker, true);
            return;
        }
        double n = 0;
        // 0xC6 in the first digit place skips the digits and leaves the weight at 0; otherwise all
        // six digit bytes must be there.
        if (At(f, q + 21) != 0xC6) {
            if (f.size() < q + 26) {
                r.SetWeightStable(kNoConnection, true);
                return;
            }
            for (int k = 0; k < 6; ++k)
                n = n * 10 + SevenSegment(At(f, q + 21 + k), k == 5);
        }
        const double w = Scale(n, s.Decimals, s.UnitDivisor);
        r.SetWeightStable(w, true);
        r.AnswerReceived = true;
        if (log)
            log(5, ("Вес = " + WeightText(w, s.Decimals)).toUtf8());
        return;
    }
    if (q0 < 0) {
        r.SetWeight(kNoConnection);
        if (log)
            log(2, HexPairs(f));
        return;
    }
    const int q = q0 + 1;
    // In mode 2 the weight stands four bytes further from the question mark.
    const int k = mode == 2 ? 4 : 0;
    const int hi = q + 5 + k, lo = q + 6 + k;
    if (f.size() < lo) {
        r.SetWeight(kNoConnection);
        return;
    }
    // The weight is a signed 16-bit number, high byte first: FF 9C is -100, which with 1 decimal
    // and divisor 1 becomes -10.
    const qint16 raw = qint16(quint16(At(f, hi)) << 8 | At(f, lo));
    const double w = Scale(raw, s.Decimals, s.UnitDivisor);
    // The status position counts from the start of the frame, not from the question mark; bit
    // value 4 marks a stable weight.
    const int statusPos = At(f, 5) == 'n' ? 13 : (mode == 2 ? 19 : 17);
    const bool stable = (At(f, statusPos) & 4) != 0;
    r.SetWeightStable(w, stable);
    r.AnswerReceived = true;
    if (log)
        log(5, ("Вес = " + WeightText(w, s.Decimals)).toUtf8());
}

void DecodeType2Frame(const QByteArray &f, const TProtocolSettings &s, TSharedResults &r)
{
    const int comma = f.indexOf(',');
    // The number ends at the first comma. Without a comma only the final byte is dropped, the line
    // feed by which the reader recognised the frame.
    const QByteArray text = comma >= 0 ? f.left(comma) : f.left(f.size() - 1);
    double v;
    r.SetWeight(ParseNumber(text, &v) ? v / s.UnitDivisor : kNoConnection);
}

void DecodeType3Frame(const QByteArray &f, const TProtocolSettings &s, TSharedResults &r)
{
    int h[9] = {};
    for (int b = 0; b < 4; ++b) {
        // Bytes 4 to 7 are split into half-bytes, high half first, so h[1] to h[8] follow the
        // order of arrival.
        const quint8 v = At(f, 4 + b);
        h[1 + 2 * b] = v >> 4;
        h[2 + 2 * b] = v & 0x0F;
    }
    // The digit pairs arrive least significant first. Bytes 56 34 12 92 give the digits 123456;
    // the 9 then means negative and stable and the 2 means two decimals, so the weight is -1234.56
    // with divisor 1.
    const int order[6] = {h[5], h[6], h[3], h[4], h[1], h[2]};
    double n = 0;
    for (int d : order) {
        // A half-byte above 9 is no decimal digit, so the whole frame is refused rather than shown
        // with a wrong figure.
        if (d > 9 || f.size() < 7) {
            r.SetWeight(kNoConnection);
            return;
        }
        n = n * 10 + d;
    }
    if (h[8] > 9) {
        r.SetWeight(kNoConnection);
        return;
    }
    const bool negative = h[7] == 8 || h[7] == 9;
    const bool stable = h[7] == 1 || h[7] == 9;
    const double w = Scale(n, h[8], s.UnitDivisor);
    r.SetWeightStable(negative ? -w : w, stable);
}

void DecodeCasFrame(const QByteArray &f, const TProtocolSettings &s, TSharedResults &r)
{
    double v;
    // The number is in positions 11 to 17 and carries its own decimal point, so the Decimals
    // setting is not applied. The minus sign stands before it in position 10 and is applied
    // separately.
    if (!ParseNumber(f.mid(10, 7), &v)) {
        r.SetWeightStable(kNoConnection, true);
        return;
    }
    const double w = v / s.UnitDivisor;
    // Of the accepted starts ST, US and OL, only ST begins with S and counts as stable.
    r.SetWeightStable(At(f, 10) == '-' ? -w : w, At(f, 1) == 'S');
}

void DecodeType6Frame(const QByteArray &f, const TProtocolSettings &s, TSharedResults &r)
{
    double v;
    // The first byte is the '=' that marks the frame. Nothing in the frame is read as stability,
    // so the weight is always reported as stable.
    if (!ParseNumber(f.mid(1, 7), &v)) {
        r.SetWeightStable(kNoConnection, true);
        return;
    }
    r.SetWeightStable(v / s.UnitDivisor, true);
}

void DecodeType7Frame(const QByteArray &f, const TProtocolSettings &s, TSharedResults &r)
{
    double v;
    if (!ParseNumber(f.mid(1, 7), &v)) {
        r.SetWeight(kNoConnection);
        return;
    }
    // Bit value 2 of the ninth byte marks a stable weight.
    r.SetWeightStable(v / s.UnitDivisor, (At(f, 9) & 2) != 0);
}

void DecodeMidlFrame(const QByteArray &f, const TProtocolSettings &s, TSharedResults &r, const TLogFn &log)
{
    if (log)
        log(11, HexPairs(f.left(6)));
    double n = 0;
    // The digits are plain values 0 to 9, not characters, with the least significant first. Bytes
    // 5 4 3 2 1 0 are read from the back as 012345, which with 2 decimals and divisor 1 gives
    // 123.45.
    for (int pos = 6; pos >= 1; --pos) {
        const quint8 d = At(f, pos);
        if (d > 9 || f.size() < 6) {
            r.SetWeightStable(kNoConnection, true);
            return;
        }
        n = n * 10 + d;
    }
    r.SetWeightStable(Scale(n, s.Decimals, s.UnitDivisor), true);
}

void DecodeType11Frame(const QByteArray &f, const TProtocolSettings &s, TSharedResults &r)
{
    // the characters come least significant first: read backwards they are a number such as
    // "0012345" or, from transducers that show decimals, "0014.25"
    const bool negative = At(f, 7) == '-';
    QByteArray text;
    int points = 0;
    // A minus sign takes the seventh position, which leaves six characters for the number.
    for (int pos = negative ? 6 : 7; pos >= 1; --pos) {
        const quint8 c = At(f, pos);
        if (c == '.')
            ++points;
        else if (c < '0' || c > '9')
            points = 2;
        // A foreign character has put points at 2, and the count never falls again, so the text is
        // refused below however it goes on.
        text.append(char(c));
    }
    double n;
    if (points > 1 || !ParseNumber(text, &n)) {
        r.SetWeight(kNoConnection);
        return;
    }
    const double w = n / s.UnitDivisor;
    r.SetWeight(negative ? -w : w);
}

void DecodeKsk8Frame(const QByteArray &f, const TProtocolSettings &s, TSharedResults &r)
{
    double n;
    // The sign has its own place in position 2, so a minus inside the number means a damaged
    // frame.
    if (!ParseNumber(f.mid(2, 6), &n) || n < 0) {
        r.SetWeight(kNoConnection);
        return;
    }
    const quint8 d = At(f, 9);
    // The ninth byte gives the number of decimals as a character; anything but a digit counts as
    // none. With '-' in position 2, 001234 and '1' make -123.4 at divisor 1.
    const int decimals = d >= '0' && d <= '9' ? d - '0' : 0;
    const double w = Scale(n, decimals, s.UnitDivisor);
    r.SetWeight(At(f, 2) == '-' ? -w : w);
}

// ---- frame reader --------------------------------------------------------------------------------

TFrameReader::TFrameReader(const TProtocolSettings &s, TSharedResults &results, TLogFn log)
    : m_s(s), m_r(results), m_log(std::move(log))
{
}

void TFrameReader::Log(int code) const { Log(code, m_held); }

void TFrameReader::Log(int code, const QByteArray &data) const
{
    if (m_log)
        m_log(code, data);
}

void TFrameReader::Feed(const QByteArray &bytes)
{
    // Type 1 marks a byte by a kDle before it and sends it complemented; here the kDle is dropped
    // and the byte restored. m_escape is a member because the pair may be split between two calls.
    if (m_s.Type == 1) {
        for (char c : bytes) {
            if (m_escape) {
                m_held.append(char(~quint8(c)));
                m_escape = false;
            } else if (c == kDle) {
                m_escape = true;
            } else {
                m_held.append(c);
            }
        }
    } else {
        m_held.append(bytes);
    }
    // The rule runs once per call, on everything held so far, and not after each byte.
    ApplyRule();
}

void TFrameReader::Take()
{
    const QByteArray f = m_held;
    // The buffer is emptied before decoding, so bytes held beyond the frame go with it.
    m_held.clear();
    switch (m_s.Type) {
    case 1: DecodeType1Frame(f, m_r.Type1Mode, m_s, m_r, m_log); break;
    case 2: DecodeType2Frame(f, m_s, m_r); break;
    case 3: DecodeType3Frame(f, m_s, m_r); break;
    case 4: case 5: DecodeCasFrame(f, m_s, m_r); break;
    case 6: DecodeType6Frame(f, m_s, m_r); break;
    case 7: DecodeType7Frame(f, m_s, m_r); break;
    case 10: case 12: DecodeMidlFrame(f, m_s, m_r, m_log); break;
    case 11: DecodeType11Frame(f, m_s, m_r); break;
    case 18: DecodeKsk8Frame(f, m_s, m_r); break;
    default: break;
    }
}

// Raises the flag even if the decoder refused the frame. Its kNoConnection is then fetched as an
// answer and shown at once, without passing through the miss count.
void TFrameReader::TakeAnswered()
{
    Take();
    m_r.AnswerReceived = true;
}

void TFrameReader::Discard()
{
    m_r.AnswerReceived = false;
    m_held.clear();
}

bool TFrameReader::Type1StartsFrame() const
{
    // In mode 2 the device answers with source byte address + 0xA0, otherwise with address + 0x20.
    const int src = m_s.Address + (m_r.Type1Mode == 2 ? 0xA0 : 0x20);
    return m_held.size() >= 3 && quint8(m_held[0]) == 0xFF && quint8(m_held[2]) == quint8(src);
}

bool TFrameReader::CasStarts() const
{
    return m_held.startsWith("ST") || m_held.startsWith("US") || m_held.startsWith("OL");
}

bool TFrameReader::Ksk8Starts() const
{
    return m_held.size() >= 12 && m_held[0] == '\x02' && m_held[11] == '\x03';
}

bool TFrameReader::SkipToFrame(bool (TFrameReader::*starts)() const, qsizetype least)
{
    // Drops bytes from the front until a frame start is found or only the given least number is
    // left. The result is true only when more than that number remain, so for a frame of 22 bytes
    // the caller passes 21.
    while (!(this->*starts)() && m_held.size() > least)
        m_held.remove(0, 1);
    return m_held.size() > least;
}

void TFrameReader::ApplyRule()
{
    const int n = m_held.size();
    const auto last = [&] { return n ? quint8(m_held[n - 1]) : 0; };
    switch (m_s.Type) {
    case 1:
        if (n < 4 || last() != 0x03)
            return;
        // While identification is pending a frame sets the mode and not a weight. The buffer is
        // emptied either way, so that the remains do not get into the first weight frame.
        if (m_r.InitPending) {
            if (quint8(m_held[0]) == 0xFF) {
                m_r.Type1Mode = ParseInitReply(m_held, m_s.Address);
                m_r.AnswerReceived = false;
                m_escape = false;
            } else {
                Log(0);
            }
            m_held.clear();
            return;
        }
        if (Type1StartsFrame()) {
            // The end byte 0x03 may also be a data value, so a frame must be longer than 30 bytes
            // as well.
            if (n <= 30)
                return;
            Log(27);
            Take();
            // A kDle left pending must not complement the first byte of the next frame.
            m_escape = false;
            return;
        }
        if (n > 100) {
            Log(6);
            Discard();
            return;
        }
        if (n <= 30)
            return;
        // The buffer does not begin with a frame, so reading started in the middle of one; the
        // bytes before the next start are dropped.
        if (!SkipToFrame(&TFrameReader::Type1StartsFrame, 30)) {
            Log(3);
            Discard();
            return;
        }
        Log(4);
        Take();
        m_escape = false;
        return;
    case 2:
        if (last() != '\n')
            return;
        // Only lines of 6 to 19 bytes, line feed included, are taken.
        if (n > 5 && n < 20)
            TakeAnswered();
        else
            Discard();
        return;
    case 3:
        // Two 0xFF bytes close the frame. The length test comes first because the byte before the
        // last is read too.
        if (n <= 1 || quint8(m_held[n - 1]) != 0xFF || quint8(m_held[n - 2]) != 0xFF)
            return;
        if (quint8(m_held[0]) == 0xFF && n == 10)
            TakeAnswered();
        else
            Discard();
        return;
    case 4:
        if (n < 22)
            return;
        if (CasStarts() && m_held[20] == '\r' && m_held[21] == '\n') {
            Log(21);
            TakeAnswered();
            return;
        }
        if (n > 100) {
            Log(6);
            Discard();
            return;
        }
        // From 22 to 40 bytes without a frame at the front the reader waits; beyond that it looks
        // for a start further on.
        if (n <= 40)
            return;
        if (!SkipToFrame(&TFrameReader::CasStarts, 21)) {
            Log(22);
            Discard();
            return;
        }
        Log(4);
        TakeAnswered();
        return;
    case 5:
        // The test is for exactly 22 bytes, so a longer buffer is dropped as a whole and reading
        // begins afresh.
        if (n == 22 && m_held.endsWith("\r\n")) {
            Log(24);
            TakeAnswered();
        } else if (n > 22) {
            Log(25);
            Discard();
        } else {
            Log(26);
        }
        return;
    case 6:
        // Here the '=' opens the frame, whereas for type 11 it closes it. Nine bytes with another
        // start are held until a tenth has them dropped.
        if (n == 9 && m_held[0] == '=')
            TakeAnswered();
        else if (n > 9)
            Discard();
        return;
    case 7:
        if (last() == '\r') {
            // The carriage return closes the frame; both lengths are accepted, and the decoder
            // reads no further than the ninth byte.
            if (n == 12 || n == 13) {
                Log(19);
                TakeAnswered();
            } else {
                Log(18);
                Discard();
            }
        } else if (n > 100) {
            Log(8);
            Discard();
        }
        return;
    case 10:
        // The frame has no start mark, so its exact length and the zero bytes in places 7 and 18
        // identify it.
        if (n == 18 && m_held[6] == 0 && m_held[17] == 0) {
            Log(10);
            TakeAnswered();
            return;
        }
        Log(14);
        if (n > 18) {
            Log(13);
            Discard();
        }
        return;
    case 11:
        if (last() == '=') {
            // Seven characters and the closing '=' make a full frame; a shorter piece, as when
            // reading starts in mid-frame, is dropped.
            if (n == 8)
                TakeAnswered();
            else
                Discard();
        } else if (n > 8) {
            Log(8);
            Discard();
        }
        return;
    case 12:
        if (n == 20 && m_held[18] == '\r' && m_held[19] == '\n') {
            Log(16);
            TakeAnswered();
            return;
        }
        Log(14);
        if (n > 20) {
            Log(17);
            Discard();
        }
        return;
    case 18:
        if (n < 12)
            return;
        if (Ksk8Starts()) {
            Log(40);
            TakeAnswered();
            return;
        }
        if (n > 100) {
            Log(41);
            Discard();
            return;
        }
        // In an unbroken stream more than 24 bytes contain a whole frame of 12, wherever the
        // reading began.
        if (n <= 24)
            return;
        // the frame start is the frame itself: STX first and ETX twelfth
        SkipToFrame(&TFrameReader::Ksk8Starts, 12);
        // The start is tested again instead of using the result of SkipToFrame, which is false
        // when exactly 12 bytes remain although these may be a complete frame.
        if (!Ksk8Starts()) {
            Log(42);
            Discard();
            return;
        }
        Log(43);
        TakeAnswered();
        return;
    default:
        return; // no protocol: the bytes stay held
    }
}

} // namespace wgt
