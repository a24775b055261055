#include "platform/report/PreparedPages.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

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
    static QString Key(const TfrxFont &f)
    {
        return f.Name + QLatin1Char('|') + QString::number(f.Height) + QLatin1Char('|') + QString::number(f.Style);
    }
    TfrxFont lastFont, lastMetricsFont;
    const QFont *last = nullptr;
    const QFontMetricsF *lastMetrics = nullptr;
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

TFontCache &Cache()
{
    static TFontCache cache;
    return cache;
}

struct TLaidLine {
    QString Text;
    double Width;
};

// Lines of a text in a width: explicit line breaks, then words; a word wider than the width is
// cut only when breaking words is on.
std::vector<TLaidLine> LayoutLines(const QString &text, const TfrxFont &font, double width, bool wrap, bool breakWords)
{
    const QFontMetricsF &fm = Cache().Metrics(font);
    std::vector<TLaidLine> out;
    const QStringList paras = text.split(QLatin1Char('\n'));
    for (const QString &para : paras) {
        const double full = fm.horizontalAdvance(para);
        if (!wrap || full <= width || width <= 0) {
            out.push_back({para, full});
            continue;
        }
        QTextLayout layout(para, Cache().Font(font));
        QTextOption opt;
        opt.setWrapMode(breakWords ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WordWrap);
        layout.setTextOption(opt);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            QString t = para.mid(line.textStart(), line.textLength());
            while (t.endsWith(QLatin1Char(' ')))
                t.chop(1);
            out.push_back({t, line.naturalTextWidth()});
        }
        layout.endLayout();
    }
    return out;
}

} // namespace

double TextHeight(const QString &text, const TfrxFont &font, double width, bool wordWrap, bool wordBreak)
{
    const QFontMetricsF &fm = Cache().Metrics(font);
    const auto lines = LayoutLines(text, font, width, wordWrap, wordBreak);
    return std::max<size_t>(1, lines.size()) * fm.lineSpacing();
}

double TextWidth(const QString &text, const TfrxFont &font)
{
    const QFontMetricsF &fm = Cache().Metrics(font);
    double w = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

bool IsNumberText(const QString &text)
{
    // signs, digits with group and decimal separators, a per cent or rouble sign after them
    static const QRegularExpression number(QStringLiteral(
        "^[-+\\x{2212}(]?\\d[\\d \\x{00A0}\\x{202F}.,']*\\)?\\s?(%|\\x{20BD}|р\\.|руб\\.)?$"));
    return number.match(text.trimmed()).hasMatch();
}

void FitNumberInCell(TPreparedItem &item)
{
    if (item.Kind != TPreparedItem::ikText || item.Rotation != 0 || item.Text.contains(QLatin1Char('\n'))
        || !IsNumberText(item.Text))
        return;
    const double room = item.Rect.width() - 2 * item.GapX;
    if (TextWidth(item.Text, item.Font) <= room)
        return;
    TfrxFont font = item.Font;
    const int full = int(font.PixelSize());
    const int smallest = std::max(6, (full * 2 + 2) / 3);
    for (int px = full - 1; px >= smallest; --px) {
        font.Height = -px;
        if (TextWidth(item.Text, font) <= room) {
            item.Font = font;
            item.WordWrap = false;
            return;
        }
    }
    item.Text = QStringLiteral("###");
    item.WordWrap = false;
}

// Lines of frames and line objects, drawn together after the texts of a page: one call per pen
// instead of one per side keeps PDF output small and fast.
struct TLineBatch {
    QHash<QPair<quint32, double>, QList<QLineF>> lines;
    void Add(TColor c, double w, const QLineF &l) { lines[qMakePair(quint32(c == clNone ? clBlack : c), w)].append(l); }
    void Flush(QPainter &p)
    {
        for (auto it = lines.constBegin(); it != lines.constEnd(); ++it) {
            QPen pen(ColorToQColor(TColor(it.key().first)));
            pen.setWidthF(it.key().second);
            p.setPen(pen);
            p.drawLines(it.value());
        }
        lines.clear();
    }
};

static void PaintText(QPainter &p, const TPreparedItem &it, const QRectF &box, bool clip)
{
    if (it.Text.isEmpty())
        return;
    const QFontMetricsF &fm = Cache().Metrics(it.Font);
    const QRectF inner = box.adjusted(it.GapX, it.GapY, -it.GapX, -it.GapY);
    const auto lines = LayoutLines(it.Text, it.Font, inner.width(), it.WordWrap, it.WordBreak);
    const double lh = fm.lineSpacing();
    const double total = double(lines.size()) * lh;
    double y = inner.top();
    if (it.VAlign == vaCenter)
        y = inner.top() + (inner.height() - total) / 2;
    else if (it.VAlign == vaBottom)
        y = inner.bottom() - total;
    double widest = 0;
    for (const TLaidLine &l : lines)
        widest = std::max(widest, l.Width);
    // Clipping costs a graphics state in PDF: only for texts that run out of their box.
    const bool overflow = clip && (widest > inner.width() + 0.5 || total > box.height() + 0.5);
    if (overflow) {
        p.save();
        p.setClipRect(box, Qt::IntersectClip);
    }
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
        if (!l.Text.isEmpty())
            p.drawText(QPointF(x, y + fm.ascent()), l.Text);
        y += lh;
    }
    if (overflow)
        p.restore();
}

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
        p.rotate(-it.Rotation);
        const bool across = (it.Rotation / 90) % 2 != 0;
        const QSizeF s = across ? QSizeF(r.height(), r.width()) : r.size();
        PaintText(p, it, QRectF(QPointF(-s.width() / 2, -s.height() / 2), s), false);
        p.restore();
    } else {
        PaintText(p, it, r, true);
    }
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

void PaintItem(QPainter &p, const TPreparedItem &it)
{
    TLineBatch batch;
    PaintItem(p, it, batch);
    batch.Flush(p);
}

void TfrxPreparedPages::PaintPage(QPainter &painter, int index) const
{
    const TPreparedPage &page = Page(index);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    TLineBatch batch;
    for (const TPreparedItem &it : page.Items)
        PaintItem(painter, it, batch);
    batch.Flush(painter);
    painter.restore();
}

QString TfrxPreparedPages::PageText(int index) const
{
    QStringList out;
    for (const TPreparedItem &it : Page(index).Items)
        if (it.Kind == TPreparedItem::ikText && !it.Text.isEmpty())
            out << it.Text;
    return out.join(QLatin1Char('\n'));
}

} // namespace kv
