/*
 * Packs the pages of a prepared report into a compact byte spool, reads them back on demand and
 * paints them. AddPage opens a page to be filled in place; Finish, or the next AddPage, turns it
 * into bytes through Pack, with repeated looks and pictures moved to shared tables. Page hands out
 * the open page or an unpacked one from a short list of recent pages, and PaintPage draws from
 * that. Height measuring and painting go through the same line breaking and the same font cache,
 * so the heights a report was laid out with match what is drawn.
 */
#include "platform/report/PreparedPages.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>
#include <QDir>
#include <QTemporaryFile>
#include <cstring>
#include <unordered_map>

namespace kv {

namespace {

// Fonts and metrics are made once per distinct font: thousands of cells share a handful.
struct TFontCache {
    QHash<QString, QFont *> fonts; // stable addresses: the last one is kept
    QHash<QString, QFontMetricsF *> metrics;
    ~TFontCache()
    {
        qDeleteAll(metrics);
        qDeleteAll(fonts);
    }
    // The colour is left out of the key on purpose of sharing: one font in two colours uses one
    // entry, and PaintText sets the colour through the pen.
    static QString Key(const TfrxFont &f)
    {
        return f.Name + QLatin1Char('|') + QString::number(f.Height) + QLatin1Char('|') + QString::number(f.Style);
    }
    // Neighbouring items tend to repeat a font, so the last answer is compared field by field
    // first, which saves building the key string. Fonts and metrics keep separate shortcuts
    // because the two are asked for independently.
    TfrxFont lastFont, lastMetricsFont;
    const QFont *last = nullptr;
    const QFontMetricsF *lastMetrics = nullptr;
    // The reference stays good while the cache lives, as entries are added but not removed. The
    // shortcut compares the same three fields as Key; a field added to one must be added to the
    // other, or a stale font comes back.
    const QFont &Font(const TfrxFont &f)
    {
        if (last && f.Name == lastFont.Name && f.Height == lastFont.Height && f.Style == lastFont.Style)
            return *last;
        const QString k = Key(f);
        auto it = fonts.find(k);
        if (it == fonts.end())
            it = fonts.insert(k, new QFont(f.ToQFont()));
        lastFont = f;
        last = it.value();
        return *it.value();
    }
    const QFontMetricsF &Metrics(const TfrxFont &f)
    {
        if (lastMetrics && f.Name == lastMetricsFont.Name && f.Height == lastMetricsFont.Height
            && f.Style == lastMetricsFont.Style)
            return *lastMetrics;
        const QString k = Key(f);
        auto it = metrics.find(k);
        if (it == metrics.end())
            it = metrics.insert(k, new QFontMetricsF(Font(f)));
        lastMetricsFont = f;
        lastMetrics = it.value();
        return *it.value();
    }
};

// One cache serves measuring and painting alike. Its maps and shortcuts carry no lock, so calls
// that reach it must not overlap between threads.
TFontCache &Cache()
{
    static TFontCache cache;
    return cache;
}

// A line takes one of two forms. With Layout at -1 it is drawn from Text; otherwise Layout is an
// index into TLaidText::Layouts and Line the line number inside that layout.
struct TLaidLine {
    QString Text;    // a line of its own: drawn from its text
    double Width;
    int Layout = -1; // or the line of a wrapped paragraph: drawn as laid out, without shaping it again
    int Line = -1;
};

// The layouts must live as long as the lines are drawn, since a wrapped line holds nothing but
// indexes into them.
struct TLaidText {
    std::vector<TLaidLine> Lines;
    std::vector<std::unique_ptr<QTextLayout>> Layouts;
};

// Lines of a text in a width: explicit line breaks, then words; a word wider than the width is
// cut only when breaking words is on. A paragraph is shaped once: one that cannot fit its width by its
// length alone goes straight to the line breaker, which gives its one-line width too. With keepText off
// the lines carry their widths only (what a height needs).
TLaidText LayoutLines(const QString &text, const TfrxFont &font, double width, bool wrap, bool breakWords,
                      double known = -1, double *oneLine = nullptr, bool keepText = true)
{
    // A known width is used for a text without line breaks only; with breaks each paragraph has to
    // be measured by itself. oneLine starts at -1 and is filled when the whole text turns out to
    // have a single width.
    const QFontMetricsF &fm = Cache().Metrics(font);
    TLaidText out;
    const bool single = !text.contains(QLatin1Char('\n'));
    if (oneLine)
        *oneLine = -1;
    const QStringList paras = single ? QStringList{text} : text.split(QLatin1Char('\n'));
    // the paragraph's lines as the line breaker lays them out, kept to be drawn as they are
    const auto breakLines = [&](const QString &para) {
        auto layout = std::make_unique<QTextLayout>(para, Cache().Font(font));
        QTextOption opt;
        opt.setWrapMode(breakWords ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WordWrap);
        layout->setTextOption(opt);
        // Drawing later needs the shaped glyphs, so they are kept then; a call that wants a height
        // lets them go.
        layout->setCacheEnabled(keepText);
        layout->beginLayout();
        for (;;) {
            QTextLine line = layout->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            // The layout is not stored yet, so the current size of Layouts is the index it will
            // get after the loop. With keepText off nothing is stored there, and the index must
            // not be followed.
            out.Lines.push_back({QString(), line.naturalTextWidth(), int(out.Layouts.size()), line.lineNumber()});
        }
        layout->endLayout();
        const int count = layout->lineCount();
        if (keepText)
            out.Layouts.push_back(std::move(layout));
        return count;
    };
    for (const QString &para : paras) {
        const bool mayWrap = wrap && width > 0;
        const bool knownWidth = single && known >= 0;
        // Characters times the widest character is a generous estimate. With 100 characters, a
        // widest one of 12 and a width of 300, 1200 exceeds 300 and the line breaker decides; with
        // 20 characters the 240 fits, and a plain measurement is enough.
        if (!knownWidth && mayWrap && double(para.size()) * fm.maxWidth() > width) {
            // One resulting line means the paragraph fitted after all, so its natural width is the
            // one-line width. With more lines oneLine stays at -1.
            if (breakLines(para) == 1 && single && oneLine)
                *oneLine = out.Lines.back().Width;
            continue;
        }
        const double full = knownWidth ? known : fm.horizontalAdvance(para);
        if (single && oneLine)
            *oneLine = full;
        // Without wrapping the paragraph stays one line even when it is wider than the width;
        // PaintText then clips it. The breaker below is reached mainly with a known width greater
        // than the room.
        if (!mayWrap || full <= width)
            out.Lines.push_back({keepText ? para : QString(), full});
        else
            breakLines(para);
    }
    return out;
}

} // namespace

// Counts lines exactly as PaintText will, but keeps no text or layouts. Three lines at a spacing
// of 15 give 45, and the result is at least one line high even for an empty text.
double TextHeight(const QString &text, const TfrxFont &font, double width, bool wordWrap, bool wordBreak, double *oneLine)
{
    const QFontMetricsF &fm = Cache().Metrics(font);
    const auto laid = LayoutLines(text, font, width, wordWrap, wordBreak, -1, oneLine, false);
    return std::max<size_t>(1, laid.Lines.size()) * fm.lineSpacing();
}

// Breaks at explicit line ends alone, with no wrapping: "ab\nabcd" gives the width of "abcd". An
// empty text gives 0.
double TextWidth(const QString &text, const TfrxFont &font)
{
    const QFontMetricsF &fm = Cache().Metrics(font);
    double w = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

// Decides by form, not by value: "-1 234,50", "(15)" and "20%" pass, while "12 kg" and "5-3" do
// not. A text of digits and dots such as "01.02.2024" passes as well and is then fitted like a
// number. A sign must stand directly before the first digit.
bool IsNumberText(const QString &text)
{
    // most texts are told apart by their first character
    const QString t = text.trimmed();
    if (t.isEmpty() || !(t.at(0).isDigit() || t.at(0) == QLatin1Char('-') || t.at(0) == QLatin1Char('+')
                         || t.at(0) == QChar(0x2212) || t.at(0) == QLatin1Char('(')))
        return false;
    // signs, digits with group and decimal separators, a per cent or rouble sign after them
    static const QRegularExpression number(QStringLiteral(
        "^[-+\\x{2212}(]?\\d[\\d \\x{00A0}\\x{202F}.,']*\\)?\\s?(%|\\x{20BD}|р\\.|руб\\.)?$"));
    return number.match(text.trimmed()).hasMatch();
}

// Works on unrotated, one-line text items and leaves the rest alone. An Advance already set is
// taken as the width at item.Font, so whoever changes the text or font beforehand must put it back
// to -1.
void FitNumberInCell(TPreparedItem &item)
{
    if (item.Kind != TPreparedItem::ikText || item.Rotation != 0 || item.Text.contains(QLatin1Char('\n'))
        || !IsNumberText(item.Text))
        return;
    // The same room PaintText gets after taking GapX off both sides, so a number that fits here
    // also fits when painted.
    const double room = item.Rect.width() - 2 * item.GapX;
    if (item.Advance < 0)
        item.Advance = TextWidth(item.Text, item.Font);
    if (item.Advance <= room)
        return;
    TfrxFont font = item.Font;
    const int full = int(font.PixelSize());
    // Two thirds rounded up, with a floor of 6 pixels. For 13 pixels (26 + 2) / 3 gives 9, so 12,
    // 11, 10 and 9 are tried; for 6 pixels the loop has no size to try and the text becomes "###".
    const int smallest = std::max(6, (full * 2 + 2) / 3);
    for (int px = full - 1; px >= smallest; --px) {
        // A negative height states the size in pixels, which is why the pixel count is negated.
        font.Height = -px;
        const double w = TextWidth(item.Text, font);
        if (w <= room) {
            // Font and Advance change together, because painting relies on Advance being the width
            // at exactly this font. Wrapping goes off so that the number stays on one line.
            item.Font = font;
            item.WordWrap = false;
            item.Advance = w;
            return;
        }
    }
    // The number itself is replaced in the item, so PageText and later readers see "###" too.
    // Advance goes back to -1 because the width measured before belonged to the old text.
    item.Text = QStringLiteral("###");
    item.WordWrap = false;
    item.Advance = -1;
}

// Lines of frames and line objects, drawn together after the texts of a page: one call per pen
// instead of one per side keeps PDF output small and fast.
struct TLineBatch {
    // Keyed by colour and width. The hash has no set order, so where lines of different pens
    // cross, which one ends on top is not defined.
    QHash<QPair<quint32, double>, QList<QLineF>> lines;
    void Add(TColor c, double w, const QLineF &l) { lines[qMakePair(quint32(c == clNone ? clBlack : c), w)].append(l); }
    void Flush(QPainter &p)
    {
        // Under a plain scale a line is drawn with a pen of its width on the device: the same strokes, but PDF
        // writes them as lines instead of outlining each as a filled shape.
        const QTransform t = p.combinedTransform();
        // Plain means no rotation or shear and the same positive scale both ways. Then a width of
        // 1.5 at a scale of 2 becomes a cosmetic pen of 3 device units; otherwise the pen keeps
        // its width in page pixels and the painter transforms it.
        const bool plain = t.type() <= QTransform::TxScale && t.m11() > 0 && qFuzzyCompare(t.m11(), t.m22());
        for (auto it = lines.constBegin(); it != lines.constEnd(); ++it) {
            QPen pen(ColorToQColor(TColor(it.key().first)));
            pen.setWidthF(plain ? it.key().second * t.m11() : it.key().second);
            pen.setCosmetic(plain);
            p.setPen(pen);
            p.drawLines(it.value());
        }
        // Emptied so that a batch used again does not draw the same lines twice.
        lines.clear();
    }
};

// Lays out the text inside the gaps, places the block by VAlign and then each line by HAlign. The
// box may be in rotated coordinates, in which case the caller passes clip as false.
static void PaintText(QPainter &p, const TPreparedItem &it, const QRectF &box, bool clip)
{
    if (it.Text.isEmpty())
        return;
    const QFontMetricsF &fm = Cache().Metrics(it.Font);
    const QRectF inner = box.adjusted(it.GapX, it.GapY, -it.GapX, -it.GapY);
    // A measured Advance spares a second measurement. It must belong to this text and font, since
    // the choice between one line and wrapping rests on it.
    const TLaidText laid = LayoutLines(it.Text, it.Font, inner.width(), it.WordWrap, it.WordBreak, it.Advance);
    const std::vector<TLaidLine> &lines = laid.Lines;
    const double lh = fm.lineSpacing();
    const double total = double(lines.size()) * lh;
    double y = inner.top();
    // Two lines of 15 in an inner height of 40 start 5 below the inner top. A block taller than
    // the inner height gets a negative offset and sticks out evenly above and below.
    if (it.VAlign == vaCenter)
        y = inner.top() + (inner.height() - total) / 2;
    else if (it.VAlign == vaBottom)
        y = inner.bottom() - total;
    double widest = 0;
    // Width is checked against the inner box but height against the full one, so a text may use
    // the vertical gaps before it counts as overflowing. Half a pixel is allowed for rounding.
    for (const TLaidLine &l : lines)
        widest = std::max(widest, l.Width);
    // Clipping costs a graphics state in PDF: only for texts that run out of their box.
    const bool overflow = clip && (widest > inner.width() + 0.5 || total > box.height() + 0.5);
    if (overflow) {
        p.save();
        p.setClipRect(box, Qt::IntersectClip);
    }
    // Font and pen are compared with the painter's present state, not a remembered one, so the
    // checks stay right after a restore has brought older settings back.
    const QFont &font = Cache().Font(it.Font);
    if (p.font() != font)
        p.setFont(font);
    const QColor color = ColorToQColor(it.Font.Color == clNone ? clBlack : it.Font.Color);
    if (p.pen().color() != color || p.pen().style() != Qt::SolidLine)
        p.setPen(color);
    for (const TLaidLine &l : lines) {
        double x = inner.left();
        if (it.HAlign == haRight)
            x = inner.right() - l.Width;
        else if (it.HAlign == haCenter)
            x = inner.left() + (inner.width() - l.Width) / 2;
        if (l.Layout >= 0) {
            const QTextLine line = laid.Layouts[size_t(l.Layout)]->lineAt(l.Line);
            // Drawing adds the line's own position and ascent to the point given. Taking them off
            // here puts the baseline at y + fm.ascent(), the same height as for lines drawn by
            // drawText.
            line.draw(&p, QPointF(x - line.x(), y + fm.ascent() - line.ascent() - line.y()));
        } else if (!l.Text.isEmpty()) {
            p.drawText(QPointF(x, y + fm.ascent()), l.Text);
        }
        y += lh;
    }
    if (overflow)
        p.restore();
}

// Draws fill, picture and text at once but leaves frames and line objects in the batch. The caller
// must flush it, or they do not appear.
static void PaintItem(QPainter &p, const TPreparedItem &it, TLineBatch &batch)
{
    const QRectF r = it.Rect;
    if (it.Kind == TPreparedItem::ikLine) {
        if (it.Diagonal || (r.width() != 0 && r.height() != 0))
            batch.Add(it.Frame.Color, it.Frame.Width, QLineF(r.topLeft(), r.bottomRight()));
        else
            batch.Add(it.Frame.Color, it.Frame.Width, QLineF(r.topLeft(), QPointF(r.left() + r.width(), r.top() + r.height())));
        return;
    }
    if (it.Fill != clNone)
        p.fillRect(r, ColorToQColor(it.Fill));
    if (it.Kind == TPreparedItem::ikPicture) {
        if (!it.Picture.isNull()) {
            QRectF target = r;
            if (it.KeepAspectRatio) {
                // A 200 by 100 picture in a 100 by 100 rectangle becomes 100 by 50 at the top
                // left; with Center it moves down by 25. Without KeepAspectRatio it is stretched
                // over the whole rectangle.
                QSizeF s = QSizeF(it.Picture.size()).scaled(r.size(), Qt::KeepAspectRatio);
                target = QRectF(r.topLeft(), s);
                if (it.Center)
                    target.moveCenter(r.center());
            }
            p.drawImage(target, it.Picture);
        }
    } else if (it.Rotation != 0) {
        p.save();
        p.translate(r.center());
        // QPainter turns clockwise for positive angles, so the minus sign makes a positive
        // Rotation turn anticlockwise.
        p.rotate(-it.Rotation);
        // At 90 and 270 degrees the text runs along the height, so the sides are swapped: a cell
        // 20 wide and 100 high gives the text a box 100 wide and 20 high, centred on the moved
        // origin.
        const bool across = (it.Rotation / 90) % 2 != 0;
        const QSizeF s = across ? QSizeF(r.height(), r.width()) : r.size();
        PaintText(p, it, QRectF(QPointF(-s.width() / 2, -s.height() / 2), s), false);
        p.restore();
    } else {
        PaintText(p, it, r, true);
    }
    // Frame lines use the unrotated rectangle, so a rotated text keeps an upright frame. Each bit
    // of Typ adds one side.
    if (it.Frame.Typ != 0) {
        const TColor c = it.Frame.Color;
        const double w = it.Frame.Width;
        if (it.Frame.Typ & ftLeft)
            batch.Add(c, w, QLineF(r.topLeft(), r.bottomLeft()));
        if (it.Frame.Typ & ftRight)
            batch.Add(c, w, QLineF(r.topRight(), r.bottomRight()));
        if (it.Frame.Typ & ftTop)
            batch.Add(c, w, QLineF(r.topLeft(), r.topRight()));
        if (it.Frame.Typ & ftBottom)
            batch.Add(c, w, QLineF(r.bottomLeft(), r.bottomRight()));
    }
}

// For a single item outside a page: it brings its own batch and flushes it at once, so the frame
// is drawn before the call returns.
void PaintItem(QPainter &p, const TPreparedItem &it)
{
    TLineBatch batch;
    PaintItem(p, it, batch);
    batch.Flush(p);
}

// ---- the spool of packed pages

namespace {

// An item's look: all but its place, text and picture.
bool SameLook(const TPreparedItem &a, const TPreparedItem &b)
{
    return a.Kind == b.Kind && a.Font == b.Font && a.Frame == b.Frame && a.Fill == b.Fill && a.HAlign == b.HAlign
        && a.VAlign == b.VAlign && a.WordWrap == b.WordWrap && a.WordBreak == b.WordBreak && a.GapX == b.GapX
        && a.GapY == b.GapY && a.Rotation == b.Rotation && a.KeepAspectRatio == b.KeepAspectRatio
        && a.Center == b.Center && a.Diagonal == b.Diagonal && a.ObjectName == b.ObjectName;
}

// Uses part of the fields SameLook compares, which is enough: equal looks hash alike, and looks
// that share a hash are told apart by SameLook. A field that SameLook ignores must not be added,
// or equal looks would be stored twice.
size_t LookHash(const TPreparedItem &a)
{
    return qHashMulti(0, int(a.Kind), a.ObjectName, a.Font.Name, a.Font.Height, a.Font.Style, quint32(a.Font.Color),
                      a.Frame.Typ, quint32(a.Fill), int(a.HAlign), int(a.VAlign), a.Rotation, a.WordWrap);
}

// Packed items: look, picture (-1 none), rectangle, text length in UTF-16 units, then the text.
struct TPackedHead {
    qint32 Look;
    qint32 Picture;
    double X, Y, W, H;
    double Advance;
    qint32 TextLength;
};

} // namespace

struct TfrxPreparedPages::TTables {
    std::vector<TPreparedItem> Looks;
    std::unordered_multimap<size_t, int> LookOf;
    std::vector<QImage> Pictures;
    QHash<qint64, int> PictureOf;
    std::vector<qint32> LastLook; // by the item's place in its page: rows of a list repeat their looks

    // Tries the look last seen at this place first, then the hash table, and adds a new entry if
    // both fail. Indexes stay valid because looks are appended and not removed until the tables
    // are replaced.
    int Look(const TPreparedItem &it, size_t place)
    {
        if (place < LastLook.size() && SameLook(Looks[size_t(LastLook[place])], it))
            return LastLook[place];
        const size_t h = LookHash(it);
        int found = -1;
        for (auto [b, e] = LookOf.equal_range(h); b != e && found < 0; ++b)
            if (SameLook(Looks[size_t(b->second)], it))
                found = b->second;
        if (found < 0) {
            TPreparedItem look = it;
            // Text, picture and rectangle are dropped so that the table does not keep the first
            // item's data alive; Unpack fills them in from the packed item.
            look.Text.clear();
            look.Picture = QImage();
            look.Rect = QRectF();
            found = int(Looks.size());
            Looks.push_back(std::move(look));
            LookOf.emplace(h, found);
        }
        // Places skipped over get 0, a valid index, because at least one look exists by now. The
        // comparison at the top rejects it if it does not match.
        if (place >= LastLook.size())
            LastLook.resize(place + 1, 0);
        LastLook[place] = found;
        return found;
    }
    // Images are recognised by QImage's cache key, which copies sharing the same data have in
    // common. Two images loaded separately get two entries even if their pixels are equal.
    int Picture(const QImage &image)
    {
        if (image.isNull())
            return -1;
        auto it = PictureOf.constFind(image.cacheKey());
        if (it != PictureOf.constEnd())
            return it.value();
        Pictures.push_back(image);
        return *PictureOf.insert(image.cacheKey(), int(Pictures.size()) - 1);
    }
};

TfrxPreparedPages::TfrxPreparedPages() : m_tables(std::make_unique<TTables>()) {}
// Defined here because the header declares TTables and QFile without their definitions, which the
// unique pointers need for deletion.
TfrxPreparedPages::~TfrxPreparedPages() = default;

const QString &TfrxPreparedPages::TotalPagesMark()
{
    // The control character at both ends keeps ordinary text from matching and gives Pack a single
    // character to look for.
    static const QString mark = QStringLiteral("\x01TOTALPAGES\x01");
    return mark;
}

// Ends the life of each page reference handed out, open or read back. Dropping the spool closes
// its temporary file and lets it be removed. PackedInMemoryLimit keeps its value.
void TfrxPreparedPages::Clear()
{
    m_index.clear();
    m_open.reset();
    m_tables = std::make_unique<TTables>();
    m_packed.clear();
    m_packed.squeeze();
    m_spool.reset();
    m_spoolSize = 0;
    m_total = 0;
    m_kept.clear();
    Outline.clear();
}

TPreparedPage &TfrxPreparedPages::AddPage()
{
    // Must come before the new index entry: Finish packs the open page under Count() - 1, which
    // would otherwise point at the new page.
    Finish();
    m_index.emplace_back();
    m_open = std::make_unique<TPreparedPage>();
    return *m_open;
}

// After this the reference returned by AddPage is dead. With no open page the call does nothing,
// so it may be repeated.
void TfrxPreparedPages::Finish()
{
    if (!m_open)
        return;
    const std::unique_ptr<TPreparedPage> page = std::move(m_open);
    Pack(Count() - 1, *page);
}

// Writes the item count, then a head and the UTF-16 text for each item, and points the index entry
// at the bytes. An index packed before gets a new place at the end; its old bytes stay in the
// spool unused.
void TfrxPreparedPages::Pack(int index, const TPreparedPage &page)
{
    QByteArray bytes;
    // The exact size is worked out first, so the buffer is allocated once and filled through a
    // moving pointer. A text of 3 units adds 6 bytes after its head, so this sum must follow any
    // change to the layout written below.
    qsizetype size = sizeof(qint32);
    for (const TPreparedItem &it : page.Items)
        size += qsizetype(sizeof(TPackedHead)) + it.Text.size() * 2;
    bytes.resize(size);
    char *out = bytes.data();
    const qint32 count = qint32(page.Items.size());
    std::memcpy(out, &count, sizeof count);
    out += sizeof count;
    bool mark = false;
    for (size_t i = 0; i < page.Items.size(); ++i) {
        const TPreparedItem &it = page.Items[i];
        const TPackedHead head{m_tables->Look(it, i), m_tables->Picture(it.Picture), it.Rect.x(), it.Rect.y(),
                               it.Rect.width(), it.Rect.height(), it.Advance, qint32(it.Text.size())};
        std::memcpy(out, &head, sizeof head);
        out += sizeof head;
        std::memcpy(out, it.Text.constData(), size_t(it.Text.size()) * 2);
        out += it.Text.size() * 2;
        // Looks for the control character alone, which is cheap; Unpack checks for the full mark
        // when this flag is set.
        mark = mark || it.Text.contains(QChar(1));
    }
    TEntry &e = m_index.at(size_t(index));
    e.Size = page.Size;
    e.PaperSize = page.PaperSize;
    e.Landscape = page.Landscape;
    e.HasTotalMark = mark;
    e.Length = bytes.size();
    // With 4,190,000 bytes held and a page of 10,000 the 4,194,304 byte limit is passed: the held
    // bytes go to the file first and the new page follows at 4,190,000. Earlier offsets stay right
    // because the bytes are copied unchanged from position 0. If the file cannot be made, the next
    // Pack tries again.
    if (!m_spool && m_packed.size() + bytes.size() > PackedInMemoryLimit) {
        // an unnamed file of the user's own; without one the pages stay in memory
        auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/kv-report-XXXXXX"));
        if (file->open() && file->write(m_packed) == m_packed.size()) {
            file->setAutoRemove(true);
            m_spoolSize = m_packed.size();
            m_spool = std::move(file);
            m_packed.clear();
            m_packed.squeeze();
        }
    }
    if (m_spool) {
        e.Offset = m_spoolSize;
        // Reading moves the file position, so each write first seeks to the recorded end.
        if (!m_spool->seek(m_spoolSize) || m_spool->write(bytes) != bytes.size())
            throw EReportError(QStringLiteral("Не удалось записать страницы отчёта во временный файл: %1").arg(m_spool->errorString()));
        m_spoolSize += bytes.size();
    } else {
        e.Offset = m_packed.size();
        m_packed.append(bytes);
    }
}

// While pages are in memory the result points straight into m_packed without copying, so it must
// be used up before the next Pack or Clear. From the file it is a copy, and a short read throws.
QByteArray TfrxPreparedPages::ReadPacked(const TEntry &e) const
{
    if (!m_spool)
        return QByteArray::fromRawData(m_packed.constData() + e.Offset, e.Length);
    QByteArray bytes;
    // Pages just written may still be in the file's buffer, hence the flush before reading.
    if (!m_spool->flush() || !m_spool->seek(e.Offset) || (bytes = m_spool->read(e.Length)).size() != e.Length)
        throw EReportError(QStringLiteral("Не удалось прочитать страницы отчёта из временного файла: %1").arg(m_spool->errorString()));
    return bytes;
}

// Rebuilds each item from its shared look plus the values in its head. With withTotal off the mark
// for the page count stays in the text, so that the page can be packed again.
std::unique_ptr<TPreparedPage> TfrxPreparedPages::Unpack(int index, bool withTotal) const
{
    const TEntry &e = m_index.at(size_t(index));
    auto page = std::make_unique<TPreparedPage>();
    page->Size = e.Size;
    page->PaperSize = e.PaperSize;
    page->Landscape = e.Landscape;
    const QByteArray bytes = ReadPacked(e);
    const char *in = bytes.constData();
    qint32 count = 0;
    std::memcpy(&count, in, sizeof count);
    in += sizeof count;
    page->Items.reserve(size_t(count));
    // Until the count is known an ellipsis stands in its place.
    const QString total = m_total > 0 ? QString::number(m_total) : QStringLiteral("…");
    for (qint32 i = 0; i < count; ++i) {
        TPackedHead head;
        std::memcpy(&head, in, sizeof head);
        in += sizeof head;
        TPreparedItem &it = page->Items.emplace_back(m_tables->Looks[size_t(head.Look)]);
        it.Rect = QRectF(head.X, head.Y, head.W, head.H);
        if (head.Picture >= 0)
            it.Picture = m_tables->Pictures[size_t(head.Picture)];
        it.Text = QString(reinterpret_cast<const QChar *>(in), head.TextLength);
        in += qsizetype(head.TextLength) * 2;
        it.Advance = head.Advance;
        if (e.HasTotalMark && withTotal && it.Text.contains(TotalPagesMark())) {
            it.Text.replace(TotalPagesMark(), total);
            // The stored width was measured with the mark in the text, so it no longer applies and
            // painting measures anew.
            it.Advance = -1;
        }
    }
    return page;
}

const TPreparedPage &TfrxPreparedPages::Page(int index) const
{
    if (index < 0 || index >= Count())
        throw std::out_of_range("prepared page");
    if (m_open && index == Count() - 1)
        return *m_open;
    for (size_t k = 0; k < m_kept.size(); ++k)
        if (m_kept[k].first == index) {
            // Moves the found page to the front: with 5, 3, 9 kept, asking for 9 gives 9, 5, 3.
            // The pages are held by pointer, so references to them survive the shuffle.
            std::rotate(m_kept.begin(), m_kept.begin() + qsizetype(k), m_kept.begin() + qsizetype(k) + 1);
            return *m_kept.front().second;
        }
    // The page read longest ago makes room first, so the list stays within kKeptPages.
    if (m_kept.size() >= size_t(kKeptPages))
        m_kept.pop_back();
    m_kept.insert(m_kept.begin(), {index, Unpack(index)});
    return *m_kept.front().second;
}

// Changes the text alone, with no fitting or new layout of the item. Advance is reset in both
// branches, since the old width belongs to the old text.
bool TfrxPreparedPages::SetItemText(int page, int item, const QString &text)
{
    if (page < 0 || page >= Count())
        return false;
    if (m_open && page == Count() - 1) {
        if (item < 0 || item >= int(m_open->Items.size()) || m_open->Items[size_t(item)].Kind != TPreparedItem::ikText)
            return false;
        m_open->Items[size_t(item)].Text = text;
        m_open->Items[size_t(item)].Advance = -1;
        return true;
    }
    // the page is packed again at the end of the spool, with the page count's mark where it stood
    std::unique_ptr<TPreparedPage> copy = Unpack(page, false);
    if (item < 0 || item >= int(copy->Items.size()) || copy->Items[size_t(item)].Kind != TPreparedItem::ikText)
        return false;
    copy->Items[size_t(item)].Text = text;
    copy->Items[size_t(item)].Advance = -1;
    Pack(page, *copy);
    // A kept copy would still show the old text. This also ends any reference to that page
    // obtained from Page.
    std::erase_if(m_kept, [page](const auto &kept) { return kept.first == page; });
    return true;
}

// Packed pages keep the mark, and Unpack puts in the number on reading, so nothing is written
// again. Kept pages are dropped because they may show the ellipsis or an earlier count; on the
// open page the mark is replaced for good.
void TfrxPreparedPages::SetTotalPages(int total)
{
    m_total = total;
    m_kept.clear();
    if (m_open)
        for (TPreparedItem &it : m_open->Items)
            if (it.Text.contains(TotalPagesMark())) {
                it.Text.replace(TotalPagesMark(), QString::number(total));
                it.Advance = -1;
            }
}

qint64 TfrxPreparedPages::ItemsInMemory() const
{
    qint64 n = m_open ? qint64(m_open->Items.size()) : 0;
    for (const auto &kept : m_kept)
        n += qint64(kept.second->Items.size());
    return n;
}

void TfrxPreparedPages::PaintPage(QPainter &painter, int index) const
{
    // Page may read the spool and throw, so it is called before the painter's state is touched.
    const TPreparedPage &page = Page(index);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    TLineBatch batch;
    for (const TPreparedItem &it : page.Items)
        PaintItem(painter, it, batch);
    // Flushed once after the last item, so frames and lines lie above the fills, pictures and
    // texts of the whole page.
    batch.Flush(painter);
    painter.restore();
}

// Empty texts, pictures and lines are skipped, and a text with line breaks takes several lines, so
// a line number here is not an item index.
QString TfrxPreparedPages::PageText(int index) const
{
    QStringList out;
    for (const TPreparedItem &it : Page(index).Items)
        if (it.Kind == TPreparedItem::ikText && !it.Text.isEmpty())
            out << it.Text;
    return out.join(QLatin1Char('\n'));
}

} // namespace kv
