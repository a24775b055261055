#pragma once
// The decorative caption: raised, lowered or outlined text, rotated by any angle, with a shadow
// or an extruded depth in one of eight directions, a tiled picture inside the letters, over a
// colour gradient.
#include "platform/ui/Gradient.h"
#include "platform/ui/ControlProps.h"

#include <QImage>

namespace kv {

class TLabel3D;

class TM3DEffect : public TPersistent {
    Q_OBJECT
public:
    enum TMEffectStyle { dxfFun, dxfExtrude, dxfCool };
    Q_ENUM(TMEffectStyle)
    enum TMOrientation { dxfLeft, dxfRight, dxfTop, dxfBottom, dxfLeftTop, dxfLeftBottom, dxfRightTop, dxfRightBottom };
    Q_ENUM(TMOrientation)

private:
    Q_PROPERTY(TMEffectStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(TMOrientation Orientation READ Orientation WRITE SetOrientation)
    Q_PROPERTY(int Depth READ Depth WRITE SetDepth)
    Q_PROPERTY(kv::TColor ShadowedColor READ ShadowedColor WRITE SetShadowedColor)

public:
    explicit TM3DEffect(TLabel3D *label);
    TMEffectStyle Style() const { return m_style; }
    void SetStyle(TMEffectStyle v);
    TMOrientation Orientation() const { return m_orientation; }
    void SetOrientation(TMOrientation v);
    int Depth() const { return m_depth; }
    void SetDepth(int v);
    TColor ShadowedColor() const { return m_shadow; }
    void SetShadowedColor(TColor v);
    // The offset of the effect for the orientation and depth.
    QPoint Offset() const;

private:
    void Changed();
    TLabel3D *m_label;
    TMEffectStyle m_style = dxfCool;
    TMOrientation m_orientation = dxfRightBottom;
    int m_depth = 0;
    TColor m_shadow = clGray;
};

class TLabel3D : public TGraphicControlT<QWidget> {
    Q_OBJECT
public:
    enum TLabel3DStyle { dxfNormal, dxfRaised, dxfLowered, dxfOutLine };
    Q_ENUM(TLabel3DStyle)

private:
    KV_CONTROL_HEAD
    Q_PROPERTY(kv::TGradientColor *GradientColor READ GradientColor)
    Q_PROPERTY(TLabel3DStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(int Angle READ Angle WRITE SetAngle)
    Q_PROPERTY(kv::TM3DEffect *Effect3D READ Effect3D)
    Q_PROPERTY(int PenWidth READ PenWidth WRITE SetPenWidth)
    KV_P_Align KV_P_AutoSize KV_P_Caption KV_P_Color KV_P_Enabled KV_P_Font KV_P_ParentColor KV_P_ParentFont
    KV_P_ParentShowHint KV_P_PopupMenu KV_P_ShowHint
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    KV_P_Visible

public:
    explicit TLabel3D(TComponent *owner = nullptr);
    KV_CONTROL_STORED_TESTS

    TGradientColor *GradientColor() const { return m_gradient; }
    TLabel3DStyle Style() const { return m_style; }
    void SetStyle(TLabel3DStyle s);
    int Angle() const { return m_angle; }
    void SetAngle(int a);
    TM3DEffect *Effect3D() const { return m_effect; }
    void Set3DEffect(TM3DEffect *e);
    int PenWidth() const { return m_penWidth; }
    void SetPenWidth(int w);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool v);
    QImage Glyph() const { return m_glyph; }
    void SetGlyph(const QImage &g);

    // Each channel c1 + i × (c2 − c1) / n, truncated.
    static TColor GetColor(TColor c1, TColor c2, int n, int i);
    // The text origin for the caption size and angle (centred on the label).
    QPoint TextOrigin(QSize textSize) const;
    // Offsets of the copies the effect draws before the caption, in drawing order.
    QList<QPoint> EffectOffsets() const;

protected:
    void Paint() override;
    void CaptionChanged() override { Invalidate(); }
    void FontChanged() override;

public:
    // Auto size: the extent of the caption in the label's font.
    void DoAdjustSize() override;

private:
    TGradientColor *m_gradient;
    TM3DEffect *m_effect;
    TLabel3DStyle m_style = dxfNormal;
    int m_angle = 0;
    int m_penWidth = 1;
    bool m_transparent = false;
    QImage m_glyph;
};

} // namespace kv
