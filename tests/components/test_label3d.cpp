#include "components/Label3D.h"
#include "platform/ui/StdCtrls.h"
#include "tests/common/Screenshots.h"

#include <QApplication>
#include <QPalette>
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

// An opaque heading (as the designers' title lines use it: on top of a panel, bold navy) reads as a
// heading: its background is nowhere the colour of a selected row, and its text stands out from it.
TEST(Label3D, OpaqueHeadingDoesNotLookLikeASelection)
{
    TPanel panel(nullptr);
    panel.SetBounds(0, 0, 400, 120);
    auto *label = SetupControl(new TLabel3D(&panel), QStringLiteral("ObjectLabel"), &panel, alTop);
    label->SetAutoSize(true);
    label->SetTransparent(false);
    label->Font()->SetStyle(TFontStyles(fsBold));
    label->Font()->SetColor(clNavy);
    label->SetCaption(QStringLiteral("Заказы - [12]"));
    panel.Widget()->show();
    QApplication::processEvents();
    const QImage shot = panel.Widget()->grab().toImage();
    ASSERT_TRUE(shot.save(kvtest::ScreenshotPath(QStringLiteral("label3d-heading.png"))));
    const QImage face = shot.copy(QRect(label->Left(), label->Top(), label->Width(), label->Height())).convertToFormat(QImage::Format_RGB32);
    ASSERT_GT(face.width(), 10) << label->Width() << 'x' << label->Height();
    ASSERT_GT(face.height(), 4) << label->Width() << 'x' << label->Height();
    const QPalette pal = QApplication::palette();
    for (const QColor selection : {pal.color(QPalette::Active, QPalette::Highlight), pal.color(QPalette::Inactive, QPalette::Highlight)}) {
        // corners and edges are background; compare each with the selection colour
        for (const QPoint at : {QPoint(1, 1), QPoint(face.width() - 2, 1), QPoint(face.width() / 2, 1),
                                QPoint(1, face.height() - 3), QPoint(face.width() - 2, face.height() - 3)}) {
            const QColor c = face.pixelColor(at);
            const int distance = std::abs(c.red() - selection.red()) + std::abs(c.green() - selection.green())
                                 + std::abs(c.blue() - selection.blue());
            EXPECT_GT(distance, 60) << at.x() << ',' << at.y() << " looks like " << selection.name().toStdString();
        }
    }
    // no white-to-grey bar behind the words (that reads as selected text): the label's own colour throughout
    EXPECT_EQ(face.pixelColor(1, 1), face.pixelColor(face.width() - 2, 1));
    EXPECT_EQ(face.pixelColor(1, 1), ColorToQColor(label->Color()));
    // the heading is set off from what is below it by a line of its own at the bottom
    const QColor bottom = face.pixelColor(face.width() / 2, face.height() - 1);
    const QColor above = face.pixelColor(face.width() / 2, face.height() - 3);
    EXPECT_LT(bottom.lightness(), above.lightness());
}
