#pragma once
// What the weight display shows for one weight: texts, colours and sizes of the main window's and
// the recording dialog's labels, and whether recording (F7), zeroing (F2) and the axle button work.
#include <QColor>
#include <QLabel>
#include <QString>

namespace wgt {

struct TWeightView {
    QString MainText;
    QColor MainColor;
    int MainSize = 45;
    bool F7 = false, F2 = false;
    bool ChangeDialog = true; // the recording dialog's label takes DialogText
    QString DialogText;
    QColor DialogColor;
    int DialogSize = 36;
    bool AxleEnabled = false;
    bool ChangeStable = false; // the stability label takes StableText
    QString StableText;
    QColor StableColor;
    bool Beep = false;
};

TWeightView ComputeWeightView(double weight, bool stable, double maxWeight, int decimals, bool truckEntered);

// A weight label: a text in a colour on the info background at a point size. A text that would not
// fit the label at that size is wrapped at blanks and, when still too big, drawn smaller, so a
// status text is read whole whatever the window's size.
class TWeightLabel : public QLabel {
public:
    explicit TWeightLabel(QWidget *parent = nullptr);
    void Show(const QString &text, const QColor &color, int pointSize);
    int PointSize() const { return m_size; } // as asked; the font may be smaller

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void Fit();
    QColor m_color;
    int m_size = 0;
};

// Colours of the class library used by the display.
inline QColor InfoBkColor() { return QColor(0xFF, 0xFF, 0xE1); }
inline QColor PurpleColor() { return QColor(0x80, 0x00, 0x80); }
inline QColor GreenColor() { return QColor(0x00, 0x80, 0x00); }
inline QColor RedColor() { return QColor(0xFF, 0x00, 0x00); }

} // namespace wgt
