#include "components/Label3D.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(Label3D, DefaultsAnglesAndEffects)
{
    TLabel3D l(nullptr);
    EXPECT_FALSE(l.ParentFont());
    EXPECT_EQ(l.Style(), TLabel3D::dxfNormal);
    EXPECT_EQ(l.Effect3D()->Orientation(), TM3DEffect::dxfRightBottom);
    EXPECT_EQ(l.Effect3D()->Style(), TM3DEffect::dxfCool);
    EXPECT_EQ(l.GradientColor()->StartColor(), clWhite);
    EXPECT_EQ(l.GradientColor()->StopColor(), clSilver);

    for (int bad : {361, -1}) {
        l.SetAngle(bad);
        EXPECT_EQ(l.Angle(), 0);
    }
    l.SetAngle(90);
    EXPECT_EQ(l.GradientColor()->Direction(), TGradientColor::gdVerticalEnd);
    l.SetAngle(360);
    EXPECT_EQ(l.Angle(), 360);
    EXPECT_EQ(l.GradientColor()->Direction(), TGradientColor::gdHorizontalEnd);

    l.Effect3D()->SetStyle(TM3DEffect::dxfExtrude);
    l.Effect3D()->SetDepth(3);
    EXPECT_EQ(l.EffectOffsets(), QList<QPoint>({{3, 3}, {2, 2}, {1, 1}}));
    l.Effect3D()->SetStyle(TM3DEffect::dxfCool);
    l.Effect3D()->SetOrientation(TM3DEffect::dxfLeftTop);
    EXPECT_EQ(l.EffectOffsets(), QList<QPoint>({{-3, -3}}));

    EXPECT_EQ(TLabel3D::GetColor(RGBColor(90, 30, 3), clBlack, 3, 1), RGBColor(60, 20, 2));
}
