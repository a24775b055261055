#pragma once
// What the weight display shows for one weight: texts, colours and sizes of the main window's and
// the recording dialog's labels, and whether recording (F7), zeroing (F2) and the axle button work.
#include <QColor>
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

// Colours of the class library used by the display.
inline QColor InfoBkColor() { return QColor(0xFF, 0xFF, 0xE1); }
inline QColor PurpleColor() { return QColor(0x80, 0x00, 0x80); }
inline QColor GreenColor() { return QColor(0x00, 0x80, 0x00); }
inline QColor RedColor() { return QColor(0xFF, 0x00, 0x00); }

} // namespace wgt
