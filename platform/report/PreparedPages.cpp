#include "platform/report/PreparedPages.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextLayout>

namespace kv {

namespace {

// Fonts and metrics are made once per distinct font: thousands of cells share a handful.
struct TFontCache {
    QHash<QString, QFont> fonts;
    QHash<QString, QFontMetricsF *> metrics;
    ~TFontCache() { qDeleteAll(metrics); }
    static QString Key(const TfrxFont &f)
    {
        return f.Name + QLatin1Char('|') + QString::number(f.Height) + QLatin1Char('|') + QString::number(f.Style);
    }
    const QFont &Font(const TfrxFont &f)
    {
        const QString k = Key(f);
        auto it = fonts.find(k);
        if (it == fonts.end())
            it = fonts.insert(k, f.ToQFont());
        return it.value();
    }
    const QFontMetricsF &Metrics(const TfrxFont &f)
    {
        const QString k = Key(f);
        auto it = metrics.find(k);
        if (it == metrics.end())
            it = metrics.insert(k, new QFontMetricsF(Font(f)));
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

static void PaintText(QPainter &p, const TPreparedItem &it, const QRectF &box)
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
    p.setFont(Cache().Font(it.Font));
    p.setPen(ColorToQColor(it.Font.Color == clNone ? clBlack : it.Font.Color));
    for (const TLaidLine &l : lines) {
        double x = inner.left();
        if (it.HAlign == haRight)
            x = inner.right() - l.Width;
        else if (it.HAlign == haCenter)
            x = inner.left() + (inner.width() - l.Width) / 2;
        p.drawText(QPointF(x, y + fm.ascent()), l.Text);
        y += lh;
    }
}

void PaintItem(QPainter &p, const TPreparedItem &it)
{
    const QRectF r = it.Rect;
    if (it.Kind == TPreparedItem::ikLine) {
        QPen pen(ColorToQColor(it.Frame.Color == clNone ? clBlack : it.Frame.Color));
        pen.setWidthF(it.Frame.Width);
        p.setPen(pen);
        if (it.Diagonal || (r.width() != 0 && r.height() != 0))
            p.drawLine(r.topLeft(), r.bottomRight());
        else
            p.drawLine(r.topLeft(), QPointF(r.left() + r.width(), r.top() + r.height()));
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
        PaintText(p, it, QRectF(QPointF(-s.width() / 2, -s.height() / 2), s));
        p.restore();
    } else {
        p.save();
        p.setClipRect(r.adjusted(-1, -1, 1, 1), Qt::IntersectClip);
        PaintText(p, it, r);
        p.restore();
    }
    if (it.Frame.Typ != 0) {
        QPen pen(ColorToQColor(it.Frame.Color == clNone ? clBlack : it.Frame.Color));
        pen.setWidthF(it.Frame.Width);
        p.setPen(pen);
        if (it.Frame.Typ & ftLeft)
            p.drawLine(r.topLeft(), r.bottomLeft());
        if (it.Frame.Typ & ftRight)
            p.drawLine(r.topRight(), r.bottomRight());
        if (it.Frame.Typ & ftTop)
            p.drawLine(r.topLeft(), r.topRight());
        if (it.Frame.Typ & ftBottom)
            p.drawLine(r.bottomLeft(), r.bottomRight());
    }
}

void TfrxPreparedPages::PaintPage(QPainter &painter, int index) const
{
    const TPreparedPage &page = Page(index);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const TPreparedItem &it : page.Items)
        PaintItem(painter, it);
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
