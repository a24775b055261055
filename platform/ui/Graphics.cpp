/*
 * Holds the font, brush and pen settings, turns them into Qt objects, and draws with them on a
 * canvas or an off-screen bitmap. TCanvas owns one of each and converts them anew for its drawing
 * calls, so a changed setting takes effect on the next call without being pushed to the painter.
 * The canvas only borrows its painter; without one, drawing is skipped but text can still be
 * measured. TBitmap opens a painter on its image when the canvas is first asked for and closes it
 * before the image is replaced.
 */
#include "platform/ui/Graphics.h"

#include "platform/ui/Fonts.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QBuffer>
#include <QImageReader>
#include <QScreen>
#include <cmath>

namespace kv {

int ScreenPixelsPerInch()
{
    // The class library's fonts are designed for 96 dots per inch; the offscreen and most X11
    // screens report that too, so take the screen's value only when it is sensible.
    if (auto *s = QGuiApplication::primaryScreen()) {
        const int dpi = qRound(s->logicalDotsPerInchY());
        if (dpi >= 72 && dpi <= 480)
            return dpi;
    }
    // Also reached when there is no primary screen, so font sizes can be computed without a
    // display.
    return 96;
}

namespace {
// Computes a * b / c in floating point, so the product cannot overflow an int, and rounds halves
// away from zero: 2.5 gives 3 and -2.5 gives -3. A zero divisor gives -1.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const double r = double(a) * double(b) / double(c);
    return int(r < 0 ? -std::floor(-r + 0.5) : std::floor(r + 0.5));
}
} // namespace

// ---- TFont ----

TFont::TFont(QObject *parent) : TPersistent(parent) {}

// Setters end here. While m_updating is above zero nothing is sent, which lets AssignQFont make
// several changes and report them once. The signal goes out before the OnChange callback.
void TFont::DoChanged()
{
    if (m_updating)
        return;
    emit Changed();
    if (OnChange)
        OnChange(this);
}

// Setting a value the font already has returns early, so no notice is sent for it.
#define KV_FONT_SETTER(Fn, member)                                                                                    \
    if (member == v)                                                                                                  \
        return;                                                                                                       \
    member = v;                                                                                                       \
    DoChanged();

void TFont::SetCharset(int v) { KV_FONT_SETTER(SetCharset, m_charset) }
void TFont::SetColor(TColor v) { KV_FONT_SETTER(SetColor, m_color) }
void TFont::SetHeight(int v) { KV_FONT_SETTER(SetHeight, m_height) }
void TFont::SetName(const QString &v) { KV_FONT_SETTER(SetName, m_name) }
void TFont::SetOrientation(int v) { KV_FONT_SETTER(SetOrientation, m_orientation) }
void TFont::SetPitch(TFontPitch v) { KV_FONT_SETTER(SetPitch, m_pitch) }
void TFont::SetStyle(TFontStyles v) { KV_FONT_SETTER(SetStyle, m_style) }
void TFont::SetQuality(TFontQuality v) { KV_FONT_SETTER(SetQuality, m_quality) }
#undef KV_FONT_SETTER

// The default height -11 at 96 dots per inch gives 11 * 72 / 96 = 8.25, so 8 points.
int TFont::Size() const { return -MulDiv(m_height, 72, ScreenPixelsPerInch()); }

// Stores a negative height, which ToQFont takes as a pixel size: 8 points at 96 dots per inch is
// 10.67, rounded to -11. Only the height is kept, so the point size is always derived from it.
void TFont::SetSize(int points) { SetHeight(-MulDiv(points, ScreenPixelsPerInch(), 72)); }

// CopyFrom relies on this to detect a difference, so a new font field must be added both here and
// there; otherwise a change in that field alone would not be copied.
bool TFont::Equals(const TFont &o) const
{
    return m_charset == o.m_charset && m_color == o.m_color && m_height == o.m_height && m_name == o.m_name &&
           m_orientation == o.m_orientation && m_pitch == o.m_pitch && m_style == o.m_style &&
           m_quality == o.m_quality;
}

void TFont::Assign(TPersistent *source)
{
    if (auto *f = qobject_cast<TFont *>(source)) {
        CopyFrom(*f);
        return;
    }
    TPersistent::Assign(source);
}

// Writes the members directly so that listeners see one notice with the whole font in place, and
// none when the fonts are equal.
void TFont::CopyFrom(const TFont &f)
{
    if (Equals(f))
        return;
    m_charset = f.m_charset;
    m_color = f.m_color;
    m_height = f.m_height;
    m_name = f.m_name;
    m_orientation = f.m_orientation;
    m_pitch = f.m_pitch;
    m_style = f.m_style;
    m_quality = f.m_quality;
    DoChanged();
}

// Colour, character set and orientation are not carried into the QFont; the canvas applies the
// colour through the painter's pen in ApplyFont.
QFont TFont::ToQFont() const
{
    QFont f(m_name);
    // Windows face names that Linux desktops lack fall back to the desktop's sans-serif face.
    f.setStyleHint(m_pitch == fpFixed ? QFont::Monospace : QFont::SansSerif);
    // A negative height is the pixel size itself. A positive one is reduced to four fifths, so 16
    // becomes 12, and the minimum of 1 covers a height of 1, which would otherwise give 0, a size
    // Qt rejects. Height 0 leaves Qt's default size.
    if (m_height < 0)
        f.setPixelSize(-m_height);
    else if (m_height > 0)
        f.setPixelSize(std::max(1, m_height * 4 / 5)); // cell height includes the internal leading
    f.setBold(m_style & fsBold);
    f.setItalic(m_style & fsItalic);
    f.setUnderline(m_style & fsUnderline);
    f.setStrikeOut(m_style & fsStrikeOut);
    // Font lookups need a running GUI application, so a program without one skips this step.
    if (m_pitch == fpFixed && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        MakeFixedPitch(f); // the face asked for may be missing and the generic one proportional
    if (m_quality == fqNonAntialiased)
        f.setStyleStrategy(QFont::NoAntialias);
    else if (m_quality == fqAntialiased || m_quality == fqClearType || m_quality == fqClearTypeNatural)
        f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Takes over name, size and style flags; colour, pitch, character set and quality stay as they
// were. The counter silences the individual setters, and the closing DoChanged sends a single
// notice even if nothing differed.
void TFont::AssignQFont(const QFont &f)
{
    ++m_updating;
    SetName(f.family());
    // pixelSize() is -1 when the QFont was specified in points, in which case the point size is
    // converted by SetSize.
    if (f.pixelSize() > 0)
        SetHeight(-f.pixelSize());
    else
        SetSize(qRound(f.pointSizeF()));
    TFontStyles s;
    if (f.bold())
        s |= fsBold;
    if (f.italic())
        s |= fsItalic;
    if (f.underline())
        s |= fsUnderline;
    if (f.strikeOut())
        s |= fsStrikeOut;
    SetStyle(s);
    --m_updating;
    DoChanged();
}

// ---- TBrush / TPen ----

void TBrush::SetColor(TColor c)
{
    if (m_color == c)
        return;
    m_color = c;
    if (OnChange)
        OnChange(this);
}

void TBrush::SetStyle(TBrushStyle s)
{
    if (m_style == s)
        return;
    m_style = s;
    if (OnChange)
        OnChange(this);
}

QBrush TBrush::ToQBrush() const
{
    // Indexed by the numeric value of the style, so the order must match the TBrushStyle
    // declaration and a new style needs an entry here.
    static const Qt::BrushStyle styles[] = {Qt::SolidPattern, Qt::NoBrush, Qt::HorPattern, Qt::VerPattern,
                                            Qt::FDiagPattern, Qt::BDiagPattern, Qt::CrossPattern,
                                            Qt::DiagCrossPattern};
    return QBrush(ColorToQColor(m_color), styles[int(m_style)]);
}

void TBrush::Assign(TPersistent *source)
{
    // Copies both members before the single OnChange call, which is made even when the brushes
    // were already equal.
    if (auto *b = qobject_cast<TBrush *>(source)) {
        m_color = b->m_color;
        m_style = b->m_style;
        if (OnChange)
            OnChange(this);
        return;
    }
    TPersistent::Assign(source);
}

// The pen setters notify on every call, unlike those of the brush and font, which ignore an
// unchanged value.
void TPen::SetColor(TColor c)
{
    m_color = c;
    if (OnChange)
        OnChange(this);
}

void TPen::SetWidth(int w)
{
    m_width = w;
    if (OnChange)
        OnChange(this);
}

void TPen::SetStyle(TPenStyle s)
{
    m_style = s;
    if (OnChange)
        OnChange(this);
}

QPen TPen::ToQPen() const
{
    // Same rule as the brush table: the position of an entry is the numeric value of its
    // TPenStyle.
    static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                          Qt::DashDotDotLine, Qt::NoPen, Qt::SolidLine};
    QPen p(ColorToQColor(m_color));
    p.setWidth(m_width);
    p.setStyle(styles[int(m_style)]);
    return p;
}

void TPen::Assign(TPersistent *source)
{
    if (auto *p = qobject_cast<TPen *>(source)) {
        m_color = p->m_color;
        m_width = p->m_width;
        m_style = p->m_style;
        if (OnChange)
            OnChange(this);
        return;
    }
    TPersistent::Assign(source);
}

// ---- TCanvas ----

TCanvas::TCanvas() : m_font(new TFont), m_brush(new TBrush), m_pen(new TPen) {}

// Delegates to the default constructor so that font, brush and pen exist before the painter is
// attached.
TCanvas::TCanvas(QPainter *painter) : TCanvas() { m_painter = painter; }

TCanvas::~TCanvas() = default;

// The canvas does not own the painter. Whoever binds one must unbind it before destroying it, as
// TBitmap::EndPaint does.
void TCanvas::SetPainter(QPainter *painter) { m_painter = painter; }

void TCanvas::ApplyPen()
{
    if (m_painter)
        m_painter->setPen(m_pen->ToQPen());
}

void TCanvas::ApplyBrush()
{
    if (m_painter)
        m_painter->setBrush(m_brush->ToQBrush());
}

// Qt draws text in the pen colour, so this replaces the painter's pen with the font colour. Shape
// methods therefore call ApplyPen again before drawing.
void TCanvas::ApplyFont()
{
    if (m_painter) {
        m_painter->setFont(m_font->ToQFont());
        m_painter->setPen(ColorToQColor(m_font->Color()));
    }
}

void TCanvas::FillRect(const QRect &r)
{
    if (m_painter && m_brush->Style() != bsClear)
        m_painter->fillRect(r, m_brush->ToQBrush());
}

// The outline takes the brush colour, not the pen's, is one pixel wide and leaves the inside
// untouched.
void TCanvas::FrameRect(const QRect &r)
{
    if (!m_painter)
        return;
    m_painter->setPen(QPen(ColorToQColor(m_brush->Color()), 1));
    m_painter->setBrush(Qt::NoBrush);
    // Qt's one-pixel outline extends one pixel past the rectangle's width and height. Shrinking by
    // one keeps it inside: a 10 x 10 rectangle at 0 is outlined on columns 0 to 9.
    m_painter->drawRect(r.adjusted(0, 0, -1, -1));
}

void TCanvas::Rectangle(const QRect &r)
{
    if (!m_painter)
        return;
    ApplyPen();
    ApplyBrush();
    m_painter->drawRect(r.adjusted(0, 0, -1, -1));
}

void TCanvas::Ellipse(const QRect &r)
{
    if (!m_painter)
        return;
    ApplyPen();
    ApplyBrush();
    m_painter->drawEllipse(r.adjusted(0, 0, -1, -1));
}

// The pen position advances even without a painter, so a chain of LineTo calls keeps its place.
void TCanvas::LineTo(int x, int y)
{
    if (m_painter) {
        ApplyPen();
        m_painter->drawLine(m_penPos, QPoint(x, y));
    }
    m_penPos = QPoint(x, y);
}

void TCanvas::Polygon(const QList<QPoint> &points)
{
    if (!m_painter)
        return;
    ApplyPen();
    ApplyBrush();
    m_painter->drawPolygon(points.constData(), int(points.size()));
}

void TCanvas::Polyline(const QList<QPoint> &points)
{
    if (!m_painter)
        return;
    ApplyPen();
    m_painter->drawPolyline(points.constData(), int(points.size()));
}

// Paints the background in the brush, unless that is clear, then the text, and leaves the pen
// position at the text's right end. An unbound canvas returns before moving it.
void TCanvas::TextOut(int x, int y, const QString &text)
{
    if (!m_painter)
        return;
    const QFontMetrics fm(m_font->ToQFont());
    if (m_brush->Style() != bsClear)
        m_painter->fillRect(QRect(x, y, fm.horizontalAdvance(text), fm.height()), m_brush->ToQBrush());
    ApplyFont();
    // drawText expects the baseline, whereas y is the top of the text, so the ascent is added.
    m_painter->drawText(QPoint(x, y + fm.ascent()), text);
    m_penPos = QPoint(x + fm.horizontalAdvance(text), y);
}

void TCanvas::TextRect(const QRect &r, int x, int y, const QString &text)
{
    if (!m_painter)
        return;
    // Saving and restoring confines the clip to this call, along with the font and pen set by
    // ApplyFont. The pen position is not moved.
    m_painter->save();
    m_painter->setClipRect(r);
    if (m_brush->Style() != bsClear)
        m_painter->fillRect(r, m_brush->ToQBrush());
    ApplyFont();
    const QFontMetrics fm(m_font->ToQFont());
    m_painter->drawText(QPoint(x, y + fm.ascent()), text);
    m_painter->restore();
}

// Translates the flags to Qt alignment, then either measures into r or draws. Flags 0x25
// (dtCenter, dtVCenter and dtSingleLine) become AlignHCenter with AlignVCenter.
int TCanvas::DrawText(const QString &text, QRect &r, unsigned flags)
{
    const QFont f = m_font->ToQFont();
    const QFontMetrics fm(f);
    int qf = 0;
    qf |= (flags & dtCenter) ? Qt::AlignHCenter : (flags & dtRight) ? Qt::AlignRight : Qt::AlignLeft;
    // Vertical placement is honoured only for single-line text; other text starts at the top.
    if (flags & dtSingleLine)
        qf |= (flags & dtVCenter) ? Qt::AlignVCenter : (flags & dtBottom) ? Qt::AlignBottom : Qt::AlignTop;
    else
        qf |= Qt::AlignTop;
    if (flags & dtWordBreak)
        qf |= Qt::TextWordWrap;
    QString shown = text;
    // Shortening comes before measuring, so a dtCalcRect call reports the size of the shortened
    // text.
    if (flags & dtEndEllipsis)
        shown = fm.elidedText(text, Qt::ElideRight, r.width());
    if (flags & dtCalcRect) {
        // Without word break the huge width keeps the text from being limited by r. Only the size
        // of the result is used, so where alignment puts it in that area does not matter, and r
        // keeps its top-left corner.
        const QRect b = fm.boundingRect(QRect(r.left(), r.top(), (flags & dtWordBreak) ? r.width() : 100000, 100000),
                                        qf, shown);
        r.setWidth((flags & dtWordBreak) ? std::max(b.width(), 0) : b.width());
        if (flags & dtWordBreak)
            r.setWidth(std::min(r.width(), b.width() > 0 ? b.width() : r.width()));
        // Empty text still gets the height of one line, so a control sized from this does not
        // collapse.
        r.setHeight(shown.isEmpty() ? fm.height() : b.height());
        return r.height();
    }
    if (m_painter) {
        ApplyFont();
        if (!(flags & dtNoClip)) {
            m_painter->save();
            m_painter->setClipRect(r);
        }
        m_painter->drawText(r, qf, shown);
        if (!(flags & dtNoClip))
            m_painter->restore();
    }
    // Measured whether or not a painter is bound, so the returned height is available either way.
    return fm.boundingRect(r, qf, shown).height();
}

int TCanvas::TextWidth(const QString &text) const { return QFontMetrics(m_font->ToQFont()).horizontalAdvance(text); }

int TCanvas::TextHeight(const QString &text) const
{
    Q_UNUSED(text);
    // The font's line height, whatever the text: empty or multi-line strings give the same value.
    return QFontMetrics(m_font->ToQFont()).height();
}

QSize TCanvas::TextExtent(const QString &text) const { return {TextWidth(text), TextHeight(text)}; }

void TCanvas::Draw(int x, int y, const QPixmap &pm)
{
    if (m_painter && !pm.isNull())
        m_painter->drawPixmap(x, y, pm);
}

void TCanvas::StretchDraw(const QRect &r, const QPixmap &pm)
{
    if (m_painter && !pm.isNull())
        m_painter->drawPixmap(r, pm);
}

void TCanvas::SetClipRect(const QRect &r)
{
    if (!m_painter)
        return;
    // An empty rectangle switches clipping off instead of hiding all drawing.
    if (r.isEmpty())
        m_painter->setClipping(false);
    else
        m_painter->setClipRect(r);
}

// ---- TBitmap ----

TBitmap::~TBitmap() { EndPaint(); }

// The canvas is unbound first so that it never holds a pointer to the destroyed painter. Every
// method that replaces the image calls this beforehand, since the painter works on m_image itself.
// The canvas object and its font, brush and pen survive.
void TBitmap::EndPaint()
{
    if (m_canvas)
        m_canvas->SetPainter(nullptr);
    m_painter.reset();
}

// Keeps the old picture at the top-left corner: growing adds white area, shrinking cuts it off. A
// width or height of zero or less leaves an empty bitmap.
void TBitmap::SetSize(int w, int h)
{
    EndPaint();
    if (w <= 0 || h <= 0) {
        m_image = QImage();
        return;
    }
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    if (!m_image.isNull()) {
        // The painter lives in this inner block so that it has finished with img before img is
        // assigned to m_image.
        QPainter p(&img);
        p.drawImage(0, 0, m_image);
    }
    m_image = img;
}

void TBitmap::SetImage(const QImage &img)
{
    EndPaint();
    m_image = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The canvas is created once and reused, while the painter is reopened after each EndPaint. An
// empty bitmap returns an unbound canvas, which can measure text but draws nothing.
TCanvas *TBitmap::Canvas()
{
    if (!m_canvas)
        m_canvas.reset(new TCanvas);
    if (!m_painter && !m_image.isNull()) {
        m_painter.reset(new QPainter(&m_image));
        m_canvas->SetPainter(m_painter.get());
    }
    return m_canvas.get();
}

bool TBitmap::LoadFromFile(const QString &file)
{
    // Loading into a local image keeps the current picture when the file cannot be read.
    QImage img;
    if (!img.load(file))
        return false;
    SetImage(img);
    return true;
}

bool TBitmap::LoadFromData(const QByteArray &data, const char *format)
{
    EndPaint();
    // Empty data counts as a valid empty picture and succeeds. Data that cannot be decoded returns
    // false and keeps the old image, though painting has already been ended.
    if (data.isEmpty()) {
        m_image = QImage();
        return true;
    }
    QImage img;
    if (!img.loadFromData(data, format))
        return false;
    SetImage(img);
    return true;
}

bool TBitmap::SaveToFile(const QString &file, const char *format) const { return m_image.save(file, format); }

// Returns an empty array when there is no image to save.
QByteArray TBitmap::SaveToData(const char *format) const
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    m_image.save(&buf, format);
    return out;
}

} // namespace kv
