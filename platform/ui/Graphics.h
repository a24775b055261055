#pragma once
// Fonts, brushes, pens and the canvas of own controls, over QFont/QBrush/QPen/QPainter.
#include "platform/core/Persistent.h"
#include "platform/core/Colors.h"
#include "platform/ui/UiTypes.h"
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <functional>
#include <memory>

namespace kv {

// Screen resolution the font sizes are computed with (points <-> pixels).
int ScreenPixelsPerInch();

class TFont : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int Charset READ Charset WRITE SetCharset)
    Q_PROPERTY(kv::TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Orientation READ Orientation WRITE SetOrientation)
    Q_PROPERTY(kv::ui::TFontPitch Pitch READ Pitch WRITE SetPitch)
    Q_PROPERTY(int Size READ Size WRITE SetSize STORED false)
    Q_PROPERTY(kv::ui::TFontStyles Style READ Style WRITE SetStyle)
    Q_PROPERTY(kv::ui::TFontQuality Quality READ Quality WRITE SetQuality)
public:
    // Defaults of the class library: "MS Sans Serif", height -11 (8 points), character set 1,
    // window-text colour, no style.
    explicit TFont(QObject *parent = nullptr);

    int Charset() const { return m_charset; }
    void SetCharset(int v);
    TColor Color() const { return m_color; }
    void SetColor(TColor v);
    int Height() const { return m_height; }
    void SetHeight(int v);
    QString Name() const { return m_name; }
    void SetName(const QString &v);
    int Orientation() const { return m_orientation; }
    void SetOrientation(int v);
    TFontPitch Pitch() const { return m_pitch; }
    void SetPitch(TFontPitch v);
    // Points: -Height * 72 / PixelsPerInch, rounded as the class library does.
    int Size() const;
    void SetSize(int points);
    TFontStyles Style() const { return m_style; }
    void SetStyle(TFontStyles v);
    TFontQuality Quality() const { return m_quality; }
    void SetQuality(TFontQuality v);

    void Assign(TPersistent *source) override;
    // Assign from a font that stays as it is; one change notice when anything differs.
    void CopyFrom(const TFont &source);
    bool Equals(const TFont &other) const;

    QFont ToQFont() const;
    void AssignQFont(const QFont &f);

    // Called after every change (also after Assign, once).
    std::function<void(TFont *)> OnChange;

signals:
    void Changed();

protected:
    void DoChanged();

private:
    int m_charset = 1;
    TColor m_color = clWindowText;
    int m_height = -11;
    QString m_name = QStringLiteral("MS Sans Serif");
    int m_orientation = 0;
    TFontPitch m_pitch = fpDefault;
    TFontStyles m_style;
    TFontQuality m_quality = fqDefault;
    int m_updating = 0;
};

class TBrush : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(kv::ui::TBrushStyle Style READ Style WRITE SetStyle)
public:
    explicit TBrush(QObject *parent = nullptr) : TPersistent(parent) {}
    TColor Color() const { return m_color; }
    void SetColor(TColor c);
    TBrushStyle Style() const { return m_style; }
    void SetStyle(TBrushStyle s);
    QBrush ToQBrush() const;
    void Assign(TPersistent *source) override;
    std::function<void(TBrush *)> OnChange;

private:
    TColor m_color = clWhite;
    TBrushStyle m_style = bsSolid;
};

class TPen : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(kv::ui::TPenStyle Style READ Style WRITE SetStyle)
public:
    explicit TPen(QObject *parent = nullptr) : TPersistent(parent) {}
    TColor Color() const { return m_color; }
    void SetColor(TColor c);
    int Width() const { return m_width; }
    void SetWidth(int w);
    TPenStyle Style() const { return m_style; }
    void SetStyle(TPenStyle s);
    QPen ToQPen() const;
    void Assign(TPersistent *source) override;
    std::function<void(TPen *)> OnChange;

private:
    TColor m_color = clBlack;
    int m_width = 1;
    TPenStyle m_style = psSolid;
};

// Text drawing flags of DrawText (the Windows DT_ values the system uses).
enum TDrawTextFlag : unsigned {
    dtLeft = 0x0, dtCenter = 0x1, dtRight = 0x2, dtVCenter = 0x4, dtBottom = 0x8, dtWordBreak = 0x10,
    dtSingleLine = 0x20, dtNoClip = 0x100, dtCalcRect = 0x400, dtNoPrefix = 0x800, dtEndEllipsis = 0x8000
};

// Drawing surface of own controls, paint boxes, off-screen bitmaps and owner-drawn cells.
// Bound to a painter while painting; unbound it still measures text with its font.
class TCanvas {
public:
    TCanvas();
    explicit TCanvas(QPainter *painter);
    ~TCanvas();
    TCanvas(const TCanvas &) = delete;
    TCanvas &operator=(const TCanvas &) = delete;

    // Binds to a painter (null unbinds); the pen, brush and font are applied on each call.
    void SetPainter(QPainter *painter);
    QPainter *Painter() const { return m_painter; }
    bool IsBound() const { return m_painter != nullptr; }

    TFont *Font() const { return m_font.get(); }
    TBrush *Brush() const { return m_brush.get(); }
    TPen *Pen() const { return m_pen.get(); }

    void FillRect(const QRect &r);
    void FrameRect(const QRect &r);
    void Rectangle(const QRect &r);
    void Rectangle(int x1, int y1, int x2, int y2) { Rectangle(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1))); }
    void Ellipse(const QRect &r);
    void MoveTo(int x, int y) { m_penPos = QPoint(x, y); }
    void LineTo(int x, int y);
    QPoint PenPos() const { return m_penPos; }
    void Polygon(const QList<QPoint> &points);
    void Polyline(const QList<QPoint> &points);
    void TextOut(int x, int y, const QString &text);
    void TextRect(const QRect &r, int x, int y, const QString &text);
    // Draws (or with dtCalcRect only measures, widening/heightening r) text; returns the text height.
    int DrawText(const QString &text, QRect &r, unsigned flags);
    int TextWidth(const QString &text) const;
    int TextHeight(const QString &text) const;
    QSize TextExtent(const QString &text) const;
    void Draw(int x, int y, const QPixmap &pm);
    void StretchDraw(const QRect &r, const QPixmap &pm);
    // Clipping to a rectangle (empty rectangle: none).
    void SetClipRect(const QRect &r);

private:
    void ApplyPen();
    void ApplyBrush();
    void ApplyFont();

    QPainter *m_painter = nullptr;
    std::unique_ptr<TFont> m_font;
    std::unique_ptr<TBrush> m_brush;
    std::unique_ptr<TPen> m_pen;
    QPoint m_penPos;
};

// An off-screen picture with a canvas (the class library's bitmap).
class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int w, int h) { SetSize(w, h); }
    ~TBitmap();
    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    void SetSize(int w, int h);
    bool Empty() const { return m_image.isNull(); }
    const QImage &Image() const { return m_image; }
    void SetImage(const QImage &img);
    QPixmap Pixmap() const { return QPixmap::fromImage(m_image); }
    // A canvas painting on the bitmap until the next resize or EndPaint.
    TCanvas *Canvas();
    void EndPaint();
    bool LoadFromFile(const QString &file);
    bool LoadFromData(const QByteArray &data, const char *format = nullptr);
    bool SaveToFile(const QString &file, const char *format = nullptr) const;
    QByteArray SaveToData(const char *format = "BMP") const;

private:
    QImage m_image;
    std::unique_ptr<QPainter> m_painter;
    std::unique_ptr<TCanvas> m_canvas;
};

} // namespace kv
