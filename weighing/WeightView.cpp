/*
 * Turns a weight reading into what the operator sees, and shows such text as large as the space
 * allows. ComputeWeightView touches no widget: it returns texts, colours, sizes and enabled states
 * in a TWeightView. TWeightLabel remembers the wanted colour and size from Show and fits the font
 * again on each resize.
 */
#include "weighing/WeightView.h"

#include "weighing/DataModule.h"
#include "weighing/Protocols.h"

#include <QFontMetrics>

namespace wgt {

// kNoConnection and kWaitStable are codes, not weights, so they are tested before the limits. The
// limits themselves are still valid: with a maximum of 60, 60 is shown and 60.01 is refused, and
// -0.8 is shown as a number.
TWeightView ComputeWeightView(double w, bool stable, double maxWeight, int decimals, bool truckEntered)
{
    TWeightView v;
    const auto status = [&](const QString &text) {
        v.MainText = v.DialogText = text;
        v.MainColor = v.DialogColor = RedColor();
        v.MainSize = 18;
        v.DialogSize = 10;
        v.F7 = v.F2 = false;
        v.AxleEnabled = false;
    };
    if (w == kNoConnection) {
        status(QStringLiteral("Нет связи с преобразователем"));
        return v;
    }
    if (w == kWaitStable) {
        v.MainText = QStringLiteral("Ожидание стабильного веса МИДЛ");
        v.MainColor = PurpleColor();
        v.MainSize = 18;
        v.ChangeDialog = false;
        return v;
    }
    if (w > maxWeight) {
        status(QStringLiteral("Превышение допустимого веса"));
        v.Beep = true;
        return v;
    }
    if (w < -0.8) {
        status(QStringLiteral("Вес ниже допустимого"));
        return v;
    }
    v.MainText = v.DialogText = WeightNumberText(w, decimals);
    v.MainColor = v.DialogColor = GreenColor();
    v.MainSize = 45;
    v.DialogSize = 36;
    v.F2 = true;
    v.AxleEnabled = true;
    // A weight from -0.8 to 0 is displayed and leaves F2 on, but F7 also needs a truck and a
    // weight above zero. Stability does not matter here.
    v.F7 = truckEntered && w > 0 && w <= maxWeight;
    v.ChangeStable = true;
    // the first letter of "Cтабильно" is the Latin C, as the stations have always shown it
    v.StableText = stable ? QStringLiteral("Cтабильно") : QStringLiteral("Не стабильно");
    v.StableColor = stable ? GreenColor() : RedColor();
    return v;
}

TWeightLabel::TWeightLabel(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
}

void TWeightLabel::Show(const QString &text, const QColor &color, int pointSize)
{
    m_color = color;
    m_size = pointSize;
    setText(text);
    Fit();
}

void TWeightLabel::resizeEvent(QResizeEvent *e)
{
    QLabel::resizeEvent(e);
    if (m_size > 0)
        Fit();
}

// Tries sizes downwards from m_size, so the text grows back when the label does; 6 is taken
// without measuring.
void TWeightLabel::Fit()
{
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int size = m_size;
    for (; size > 6; --size) {
        QFont f = font();
        f.setPointSize(size);
        const QRect need = QFontMetrics(f).boundingRect(room, int(alignment()) | Qt::TextWordWrap, text());
        if (need.width() <= room.width() && need.height() <= room.height())
            break;
    }
    const QString style = QStringLiteral("QLabel { background-color: %1; color: %2; font-size: %3pt; }")
                              .arg(InfoBkColor().name(), m_color.name())
                              .arg(size);
    if (style != styleSheet()) // the weight is shown five times a second: no restyling when nothing changed
        setStyleSheet(style);
}

} // namespace wgt
