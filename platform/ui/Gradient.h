#pragma once
// The colour gradient of speed buttons and 3-D labels: a start and a stop colour filled in one of
// nine directions.
#include "platform/core/Colors.h"
#include "platform/core/Persistent.h"

#include <QRect>
#include <functional>

class QPainter;

namespace kv {

class TGradientColor : public TPersistent {
    Q_OBJECT
public:
    enum TGradientDirection {
        gdHorizontalEnd, gdHorizontalCenter, gdHorizontalBox, gdVerticalEnd, gdVerticalCenter, gdVerticalBox,
        gdFourCornerBox, gdDiagonalEnd, gdDiagonalCenter
    };
    Q_ENUM(TGradientDirection)

private:
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(kv::TColor StartColor READ StartColor WRITE SetStartColor)
    Q_PROPERTY(kv::TColor StopColor READ StopColor WRITE SetStopColor)
    Q_PROPERTY(TGradientDirection Direction READ Direction WRITE SetDirection)

public:
    explicit TGradientColor(QObject *parent = nullptr) : TPersistent(parent) {}
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v) { Set(m_enabled, v); }
    TColor StartColor() const { return m_start; }
    void SetStartColor(TColor v) { Set(m_start, v); }
    TColor StopColor() const { return m_stop; }
    void SetStopColor(TColor v) { Set(m_stop, v); }
    TGradientDirection Direction() const { return m_direction; }
    void SetDirection(TGradientDirection v) { Set(m_direction, v); }
    void Assign(TPersistent *source) override;

    std::function<void()> OnChange;

private:
    template <class T> void Set(T &field, T v)
    {
        if (field == v)
            return;
        field = v;
        if (OnChange)
            OnChange();
    }
    bool m_enabled = true;
    TColor m_start = clWhite;
    TColor m_stop = clSilver;
    TGradientDirection m_direction = gdHorizontalEnd;
};

// Fills the rectangle from the start to the stop colour in the gradient's direction.
void FillGradient(QPainter *p, const QRect &r, TColor start, TColor stop, TGradientColor::TGradientDirection dir);

} // namespace kv
