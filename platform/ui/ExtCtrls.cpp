/*
 * Holds pictures and paints them, and wraps a Qt timer and a self-painted box as components.
 * TPicture keeps the decoded image beside the loaded bytes and their format, and its changes end
 * in Changed, which TImage uses to resize and repaint. An animated GIF runs in a QMovie that
 * replaces the current image frame by frame. TTimer sends its settings through Update, which
 * restarts the Qt timer from the current state.
 */
#include "platform/ui/ExtCtrls.h"
#include "platform/core/Exceptions.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

namespace kv {

// ---- TPicture ----

TPicture::~TPicture() = default;

void TPicture::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TPicture::Clear()
{
    m_image = QImage();
    m_data.clear();
    m_format.clear();
    m_movie.reset();
    m_movieBuffer.reset();
    Changed();
}

void TPicture::LoadFromData(const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
        Clear();
        return;
    }
    QBuffer probe;
    probe.setData(bytes);
    probe.open(QIODevice::ReadOnly);
    QImageReader reader(&probe);
    const QByteArray format = reader.format();
    // Thrown before a member is touched, so unrecognised bytes leave the previous picture as it
    // was.
    if (format.isEmpty())
        throw EInvalidGraphic(QStringLiteral("Unknown picture file format"));
    // The movie reads from the buffer, so it has to go first.
    m_movie.reset();
    m_movieBuffer.reset();
    if (format == "gif" && reader.supportsAnimation() && reader.imageCount() > 1) {
        m_movieBuffer.reset(new QBuffer);
        // The movie decodes while it plays, so it needs a buffer that lives as long as it does;
        // probe ends with this method.
        m_movieBuffer->setData(bytes);
        m_movieBuffer->open(QIODevice::ReadOnly);
        m_movie.reset(new QMovie(m_movieBuffer.get(), format));
        // Gives an image even when the animation is not started. The signal is connected
        // afterwards, so loading raises Changed for this frame just once, at the end.
        m_movie->jumpToFrame(0);
        m_image = m_movie->currentImage();
        QObject::connect(m_movie.get(), &QMovie::frameChanged, this, [this] {
            m_image = m_movie->currentImage();
            Changed();
        });
        if (m_animate)
            m_movie->start();
    } else {
        QImage img = reader.read();
        if (img.isNull())
            throw EInvalidGraphic(QStringLiteral("Invalid picture: %1").arg(reader.errorString()));
        m_image = img;
    }
    m_data = bytes;
    m_format = format;
    Changed();
}

void TPicture::LoadFromFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\"").arg(fileName));
    LoadFromData(f.readAll());
}

void TPicture::SaveToFile(const QString &fileName, const char *format) const
{
    // Without a format the loaded bytes are written as they are, with no loss from encoding again.
    // Otherwise the current image is encoded, and a null format lets Qt choose by the file name's
    // suffix.
    if (!format && !m_data.isEmpty()) {
        QFile f(fileName);
        if (!f.open(QIODevice::WriteOnly) || f.write(m_data) != m_data.size())
            throw EFileError(QStringLiteral("Cannot create file \"%1\"").arg(fileName));
        return;
    }
    if (!m_image.save(fileName, format))
        throw EFileError(QStringLiteral("Cannot create file \"%1\"").arg(fileName));
}

void TPicture::SetImage(const QImage &img)
{
    m_movie.reset();
    m_movieBuffer.reset();
    m_image = img;
    // The old bytes no longer match the image; if kept, SaveToFile and Assign would bring back the
    // former picture.
    m_data.clear();
    m_format.clear();
    Changed();
}

QPixmap TPicture::Pixmap() const { return m_image.isNull() ? QPixmap() : QPixmap::fromImage(m_image); }

int TPicture::Width() const { return m_image.width(); }

int TPicture::Height() const { return m_image.height(); }

void TPicture::SetAnimate(bool v)
{
    m_animate = v;
    if (m_movie) {
        if (v)
            m_movie->start();
        else
            m_movie->stop();
    }
}

void TPicture::Assign(TPersistent *source)
{
    if (!source) {
        Clear();
        return;
    }
    if (auto *p = qobject_cast<TPicture *>(source)) {
        // Going through the bytes carries over the format and gives this picture a movie of its
        // own.
        if (!p->m_data.isEmpty())
            LoadFromData(p->m_data);
        else
            SetImage(p->m_image);
        return;
    }
    TPersistent::Assign(source);
}

// ---- TImage ----

TImage::TImage(TComponent *owner) : TGraphicControlT<QWidget>(owner), m_picture(new TPicture(this))
{
    SetOwnPaint(true);
    SetBounds(0, 0, 105, 105);
    m_picture->OnChange = [this](TPicture *) {
        if (AutoSize())
            AdjustSize();
        Invalidate();
    };
}

void TImage::SetPicture(TPicture *p)
{
    if (p != m_picture)
        m_picture->Assign(p);
}

void TImage::SetCenter(bool v)
{
    m_center = v;
    Invalidate();
}

void TImage::SetProportional(bool v)
{
    m_proportional = v;
    Invalidate();
}

void TImage::SetStretch(bool v)
{
    m_stretch = v;
    Invalidate();
}

void TImage::SetTransparent(bool v)
{
    m_transparent = v;
    Invalidate();
}

void TImage::DoAdjustSize()
{
    // An aligned control takes its size from the alignment, so only a free one follows the
    // picture.
    if (!m_picture->Empty() && Align() == alNone)
        SetBounds(Left(), Top(), m_picture->Width(), m_picture->Height());
}

QRect TImage::DestRect() const
{
    int w = m_picture->Width(), h = m_picture->Height();
    const int cw = Width(), ch = Height();
    if (w <= 0 || h <= 0)
        return QRect();
    // Proportional alone only shrinks a picture that is too large; with Stretch it also enlarges a
    // small one.
    if (m_stretch || (m_proportional && (w > cw || h > ch))) {
        if (m_proportional) {
            // Fit inside, keeping the aspect.
            if (double(cw) / w < double(ch) / h) {
                // A 200x100 picture in a 100x100 control has ratios 0.5 and 1, so the width
                // decides: h = 100 * 100 / 200 = 50, then w = 100. The height is computed first
                // because it needs the old width.
                h = int(qint64(h) * cw / w);
                w = cw;
            } else {
                w = int(qint64(w) * ch / h);
                h = ch;
            }
        } else {
            w = cw;
            h = ch;
        }
    }
    int x = 0, y = 0;
    if (m_center) {
        // Negative for a picture wider than the control, which then shows its middle: (100 - 300)
        // / 2 = -100.
        x = (cw - w) / 2;
        y = (ch - h) / 2;
    }
    return QRect(x, y, w, h);
}

void TImage::Paint()
{
    if (m_picture->Empty())
        return;
    QPainter &p = *Canvas()->Painter();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(DestRect(), m_picture->Image());
}

// ---- TTimer ----

TTimer::TTimer(TComponent *owner) : TNonVisualComponent(owner)
{
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { SafeCall([this] { Timer(); }); });
}

TTimer::~TTimer() { m_timer.stop(); }

void TTimer::Update()
{
    m_timer.stop();
    // An interval of 0 means no ticks here, whereas a QTimer started with 0 would fire on each
    // pass of the event loop.
    if (m_enabled && m_interval > 0 && !IsDesigning())
        m_timer.start(m_interval);
}

void TTimer::SetEnabled(bool v)
{
    m_enabled = v;
    Update();
}

void TTimer::SetInterval(int ms)
{
    m_interval = std::max(ms, 0);
    Update();
}

void TTimer::SetOnTimer(TNotifyEvent fn)
{
    OnTimer = std::move(fn);
    // Starts the interval anew, so a new handler waits a full one before its first tick.
    Update();
}

void TTimer::Timer()
{
    if (OnTimer)
        OnTimer(this);
}

// ---- TPaintBox ----

TPaintBox::TPaintBox(TComponent *owner) : TGraphicControlT<QWidget>(owner)
{
    SetOwnPaint(true);
    InitColor(clBtnFace, true);
    SetBounds(0, 0, 105, 105);
}

void TPaintBox::Paint()
{
    if (OnPaint)
        OnPaint(Widget());
}

} // namespace kv
