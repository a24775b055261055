#pragma once
// Pictures and image controls, timers, paint boxes.
#include "platform/core/Component.h"
#include "platform/core/Persistent.h"
#include "platform/ui/ControlProps.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menus.h"

#include <QBuffer>
#include <QImage>
#include <QMovie>
#include <QTimer>
#include <memory>

namespace kv {

// The picture of an image control: a bitmap (JPEG and icons are decoded into it) or an animated GIF.
class TPicture : public TPersistent {
    Q_OBJECT
public:
    explicit TPicture(QObject *parent = nullptr) : TPersistent(parent) {}
    ~TPicture() override;

    bool Empty() const { return m_image.isNull() && !m_movie; }
    const QImage &Image() const { return m_image; }
    QPixmap Pixmap() const;
    int Width() const;
    int Height() const;
    // The bytes as loaded (saving unchanged pictures writes them back untouched).
    const QByteArray &Data() const { return m_data; }
    QByteArray Format() const { return m_format; }

    // Empty bytes clear the picture; bytes that are no picture raise EInvalidGraphic.
    void LoadFromData(const QByteArray &bytes);
    void LoadFromFile(const QString &fileName);
    void SaveToFile(const QString &fileName, const char *format = nullptr) const;
    void SetImage(const QImage &img);
    void Clear();
    void Assign(TPersistent *source) override;

    // Animated pictures.
    QMovie *Movie() const { return m_movie.get(); }
    bool Animate() const { return m_animate; }
    void SetAnimate(bool v);

    std::function<void(TPicture *)> OnChange;

private:
    void Changed();
    QImage m_image;
    QByteArray m_data;
    QByteArray m_format;
    std::unique_ptr<QBuffer> m_movieBuffer;
    std::unique_ptr<QMovie> m_movie;
    bool m_animate = false;
};

class TImage : public TGraphicControlT<QWidget> {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_P_Align KV_P_Anchors KV_P_AutoSize
    Q_PROPERTY(bool Center READ Center WRITE SetCenter)
    KV_P_Constraints KV_P_Enabled KV_P_ParentShowHint
    Q_PROPERTY(kv::TPicture *Picture READ Picture WRITE SetPicture)
    KV_P_PopupMenu
    Q_PROPERTY(bool Proportional READ Proportional WRITE SetProportional)
    KV_P_ShowHint
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    KV_P_Visible
public:
    explicit TImage(TComponent *owner = nullptr);
    KV_CONTROL_STORED_TESTS

    TPicture *Picture() const { return m_picture; }
    void SetPicture(TPicture *p);
    bool Center() const { return m_center; }
    void SetCenter(bool v);
    bool Proportional() const { return m_proportional; }
    void SetProportional(bool v);
    bool Stretch() const { return m_stretch; }
    void SetStretch(bool v);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool v);
    // Where the picture is drawn inside the control.
    QRect DestRect() const;
    void DoAdjustSize() override;

protected:
    void Paint() override;

private:
    TPicture *m_picture;
    bool m_center = false, m_proportional = false, m_stretch = false, m_transparent = false;
};

// Timer on the main thread. Enabled by default as in the class library; setting Enabled or
// Interval restarts it.
class TTimer : public TNonVisualComponent {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(int Interval READ Interval WRITE SetInterval)
public:
    explicit TTimer(TComponent *owner = nullptr);
    ~TTimer() override;
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v);
    int Interval() const { return m_interval; }
    void SetInterval(int ms);
    TNotifyEvent OnTimer;
    void SetOnTimer(TNotifyEvent fn);
    // Runs OnTimer (what each tick does).
    virtual void Timer();

private:
    void Update();
    QTimer m_timer;
    bool m_enabled = true;
    int m_interval = 1000;
};

class TPaintBox : public TGraphicControlT<QWidget> {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_P_Align KV_P_Anchors KV_P_Color KV_P_Constraints KV_P_Enabled KV_P_Font KV_P_ParentColor KV_P_ParentFont
    KV_P_ParentShowHint KV_P_PopupMenu KV_P_ShowHint KV_P_Visible
public:
    explicit TPaintBox(TComponent *owner = nullptr);
    KV_CONTROL_STORED_TESTS
    // Draws on Canvas(); runs inside the widget's paint event.
    TNotifyEvent OnPaint;

protected:
    void Paint() override;
};

} // namespace kv
