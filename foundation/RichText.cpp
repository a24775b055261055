/*
 * Fills a text document from bytes that may be RTF, HTML or plain text. For RTF, TRtfReader walks
 * the bytes once: plain characters gather in a buffer, while control words change the state or
 * insert text. The buffer is decoded and inserted by Flush, which has to run before the format or
 * code page changes and before anything is inserted directly; otherwise text would come out in the
 * wrong format, encoding or order.
 */
#include "foundation/RichText.h"

#include "platform/core/Strings.h"

#include <QStringDecoder>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <vector>

namespace kv {

namespace {

// What a group can change and its end undoes: Read pushes a copy at "{" and takes it back at "}".
struct TRtfState {
    bool Bold = false, Italic = false, Underline = false;
    bool Skip = false; // a destination that is not text (font table, pictures, "\*" groups)
    int SkipAfterUnicode = 1;
};

class TRtfReader {
public:
    TRtfReader(QTextDocument *document, const QByteArray &data) : m_data(data), m_cursor(document) {}

    void Read()
    {
        std::vector<TRtfState> stack;
        TRtfState state;
        int pendingSkip = 0; // characters still to drop after a \uN
        bool groupStart = false;
        for (qsizetype i = 0; i < m_data.size();) {
            const char c = m_data[i];
            if (c == '{') {
                // No Flush is needed here: the inner group starts with the same format, and the
                // first change inside it flushes what was collected before.
                stack.push_back(state);
                groupStart = true;
                ++i;
                continue;
            }
            if (c == '}') {
                // Flushed before the outer state returns: in "{\b A}B" the A must go out while
                // Bold is still set. A surplus "}" leaves the state as it is.
                Flush(state);
                if (!stack.empty()) {
                    state = stack.back();
                    stack.pop_back();
                }
                groupStart = false;
                ++i;
                continue;
            }
            // Raw line breaks in RTF source are only layout; paragraphs come from controls such as
            // \par.
            if (c == '\r' || c == '\n') {
                ++i;
                continue;
            }
            if (c != '\\') {
                if (pendingSkip > 0)
                    --pendingSkip;
                else if (!state.Skip)
                    m_bytes.append(c);
                groupStart = false;
                ++i;
                continue;
            }
            // a control: \'hh, a symbol, or a word with an optional number
            ++i;
            if (i >= m_data.size())
                break;
            const char n = m_data[i];
            if (n == '\'') {
                bool ok = false;
                const int code = m_data.mid(i + 1, 2).toInt(&ok, 16);
                // Steps over the quote and two hex digits. The whole \'hh counts as one character
                // when fallbacks are dropped.
                i += 3;
                if (pendingSkip > 0)
                    --pendingSkip;
                else if (ok && !state.Skip)
                    m_bytes.append(char(code));
                groupStart = false;
                continue;
            }
            if (!std::isalpha(static_cast<unsigned char>(n))) {
                ++i;
                if (n == '*') {
                    // The mark counts only right after "{". Skip then holds until the group
                    // closes, so "{\*\abc text}" shows nothing.
                    if (groupStart)
                        state.Skip = true;
                    continue;
                }
                groupStart = false;
                if (state.Skip)
                    continue;
                // Escaped braces and backslashes join the buffer like ordinary characters and so
                // keep their place among them.
                if (n == '\\' || n == '{' || n == '}')
                    m_bytes.append(n);
                else if (n == '~')
                    Text(state, QString(QChar(0x00a0)));
                else if (n == '_')
                    Text(state, QString(QChar(0x2011)));
                else if (n == '\r' || n == '\n')
                    Paragraph(state);
                continue;
            }
            qsizetype end = i;
            while (end < m_data.size() && std::isalpha(static_cast<unsigned char>(m_data[end])))
                ++end;
            const QByteArray word = m_data.mid(i, end - i);
            qsizetype numEnd = end;
            if (numEnd < m_data.size() && m_data[numEnd] == '-')
                ++numEnd;
            while (numEnd < m_data.size() && std::isdigit(static_cast<unsigned char>(m_data[numEnd])))
                ++numEnd;
            // A lone "-" is no number: in "\b-x" the word is b and "-x" remains text, whereas
            // "\b0" gives b with 0.
            const bool hasNumber = numEnd > end && !(numEnd == end + 1 && m_data[end] == '-');
            const int number = hasNumber ? m_data.mid(end, numEnd - end).toInt() : 0;
            i = hasNumber ? numEnd : end;
            // Just one space is swallowed; a second one is text.
            if (i < m_data.size() && m_data[i] == ' ')
                ++i; // the delimiter belongs to the control
            const bool wasGroupStart = groupStart;
            groupStart = false;
            Control(state, word, hasNumber, number, wasGroupStart, pendingSkip);
        }
        Flush(state);
    }

private:
    void Control(TRtfState &state, const QByteArray &word, bool hasNumber, int number, bool groupStart,
                 int &pendingSkip)
    {
        static const QByteArrayList destinations = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "object",
                                                    "header", "footer", "headerl", "headerr", "footerl", "footerr",
                                                    "listtable", "listoverridetable", "rsidtbl", "generator",
                                                    "themedata", "datastore", "latentstyles", "xmlnstbl"};
        if (groupStart && destinations.contains(word)) {
            state.Skip = true;
            return;
        }
        if (word == "ansicpg" && hasNumber) {
            // Bytes already collected belong to the old code page. The new one is held by the
            // reader, not the state, so the end of a group doesn't undo it.
            Flush(state);
            m_codePage = number;
            return;
        }
        if (word == "uc" && hasNumber) {
            state.SkipAfterUnicode = qMax(0, number);
            return;
        }
        if (word == "u" && hasNumber) {
            if (!state.Skip)
                Text(state, QString(QChar(char16_t(number < 0 ? number + 65536 : number))));
            pendingSkip = state.SkipAfterUnicode;
            return;
        }
        if (state.Skip)
            return;
        // \b and \b1 switch on, \b0 switches off.
        const bool on = !hasNumber || number != 0;
        if (word == "par" || word == "sect" || word == "page") {
            Paragraph(state);
        } else if (word == "line") {
            // U+2028 breaks the line within the same paragraph, unlike insertBlock.
            Text(state, QString(QChar(0x2028)));
        } else if (word == "tab") {
            Text(state, QStringLiteral("\t"));
        } else if (word == "b") {
            Flush(state);
            state.Bold = on;
        } else if (word == "i") {
            Flush(state);
            state.Italic = on;
        } else if (word == "ul") {
            Flush(state);
            state.Underline = on;
        } else if (word == "ulnone") {
            Flush(state);
            state.Underline = false;
        } else if (word == "plain") {
            Flush(state);
            state.Bold = state.Italic = state.Underline = false;
        } else if (word == "emdash") {
            Text(state, QString(QChar(0x2014)));
        } else if (word == "endash") {
            Text(state, QString(QChar(0x2013)));
        } else if (word == "bullet") {
            Text(state, QString(QChar(0x2022)));
        } else if (word == "lquote" || word == "rquote") {
            Text(state, QString(QChar(word == "lquote" ? 0x2018 : 0x2019)));
        } else if (word == "ldblquote" || word == "rdblquote") {
            Text(state, QString(QChar(word == "ldblquote" ? 0x201c : 0x201d)));
        }
    }

    // Bytes of the code page collected so far go out in the format they were written in.
    void Flush(const TRtfState &state)
    {
        if (m_bytes.isEmpty())
            return;
        // The buffer is decoded as a whole, so a character written as two \'hh bytes in a
        // multi-byte code page isn't torn apart.
        QStringDecoder decoder(QStringLiteral("windows-%1").arg(m_codePage).toLatin1().constData());
        // without a converter for the code page, the system's rule (UTF-8, else Windows-1251)
        const QString text = decoder.isValid() ? decoder.decode(m_bytes) : TStrings::DecodeSystemText(m_bytes);
        m_bytes.clear();
        Insert(state, text);
    }
    void Text(const TRtfState &state, const QString &text)
    {
        // Collected bytes precede this text in the source, so they go out first.
        Flush(state);
        Insert(state, text);
    }
    void Paragraph(const TRtfState &state)
    {
        Flush(state);
        m_cursor.insertBlock();
    }
    void Insert(const TRtfState &state, const QString &text)
    {
        // Built anew for each insertion with all three attributes set, so nothing carries over
        // from the text before the cursor.
        QTextCharFormat format;
        format.setFontWeight(state.Bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(state.Italic);
        format.setFontUnderline(state.Underline);
        m_cursor.insertText(text, format);
    }

    // Only a reference: the bytes must outlive the reader.
    const QByteArray &m_data;
    QTextCursor m_cursor;
    QByteArray m_bytes;
    // Holds until the text names another page with \ansicpg.
    int m_codePage = 1252;
};

} // namespace

void LoadRichText(QTextDocument *document, const QByteArray &data)
{
    // The RTF reader only inserts at its cursor, so old content has to go first.
    document->clear();
    // Tested on the raw bytes, because RTF names its own code page and must not pass through
    // DecodeSystemText as a whole.
    if (data.startsWith("{\\rtf")) {
        TRtfReader(document, data).Read();
        return;
    }
    const QString text = TStrings::DecodeSystemText(data);
    if (Qt::mightBeRichText(text))
        document->setHtml(text);
    else
        document->setPlainText(text);
}

} // namespace kv
