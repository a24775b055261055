#pragma once
// The dialogs of the main window: recording (TQuestionF), scale settings (TSetupF), the period
// (TSelectPeriodF) and the truck data of a weighing (TEditProveskaF). Each has Prepare (what
// showing does) and the handlers of its buttons, so it works the same shown or driven by tests.
#include "weighing/WeightView.h"
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVariant>
#include <utility>
#include <vector>

namespace wgt {

// Caption of the program's error boxes.
inline const QString kError = QStringLiteral("Ошибка");

class Tdm;
class TmainF;

// Typed text turns upper case as it is typed (truck numbers and makes).
void UpperCaseInput(QLineEdit *edit);

class TQuestionF : public QDialog {
    Q_OBJECT
public:
    TQuestionF(Tdm &dm, TmainF &main);
    void Prepare();
    int Execute(); // Prepare and show modally

    QWidget *Panel1 = nullptr, *Panel2 = nullptr;
    QLabel *Label_Proveska = nullptr, *Label_sumtablves = nullptr, *Label_CountOs = nullptr;
    TWeightLabel *tabl_ves = nullptr;
    QPushButton *brutto_but = nullptr, *tara_but = nullptr, *brutto_tara_but = nullptr, *Button_Cancel = nullptr,
                *Button2 = nullptr;
    void brutto_butClick();
    void tara_butClick();
    void brutto_tara_butClick();
    void Button2Click();
    double AxleSum() const { return m_sum; }
    int AxleCount() const { return m_count; }

private:
    void Record(const std::vector<std::pair<int, std::pair<QVariant, QVariant>>> &calls);
    double CurrentWeight() const;
    Tdm &m_dm;
    TmainF &m_main;
    double m_sum = 0;
    int m_count = 0;
    bool m_lacksGross = false, m_lacksTare = false;
    QVariant m_id, m_site;
};

class TSetupF : public QDialog {
    Q_OBJECT
public:
    TSetupF(Tdm &dm, TmainF &main);
    bool Prepare(); // false when filling failed (the message is shown)
    int Execute();
    bool Button1Click(); // "Применить": true when saved and closed

    QLineEdit *Edit_NomerVesy = nullptr, *Edit_NameVesy = nullptr, *PortDevice_Edit = nullptr;
    QComboBox *Combo_TypeVesy = nullptr, *Combo_EdIzm = nullptr, *Combo_VisibleDoc = nullptr, *Combo_TypePribor = nullptr;
    QSpinBox *PredelUpDown = nullptr, *CountDaySeach_UpDown = nullptr, *Count_0_Point_UpDown = nullptr,
             *NomerCom_UpDown = nullptr, *AdrPribor_UpDown = nullptr;
    QPushButton *ColorBox1 = nullptr, *Button1 = nullptr, *Button2 = nullptr;
    QColor PickedColor;

protected:
    void done(int r) override;

private:
    void ShowColor();
    Tdm &m_dm;
    TmainF &m_main;
};

class TSelectPeriodF : public QDialog {
    Q_OBJECT
public:
    TSelectPeriodF(Tdm &dm, TmainF &main);
    void Prepare();
    int Execute();
    void Button1Click();
    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr;

protected:
    void reject() override {} // left only with "Применить"

private:
    Tdm &m_dm;
    TmainF &m_main;
};

class TEditProveskaF : public QDialog {
    Q_OBJECT
public:
    TEditProveskaF(Tdm &dm, TmainF &main);
    void Prepare();
    int Execute();
    bool Button1Click();
    QLineEdit *Edit1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr;

private:
    Tdm &m_dm;
    TmainF &m_main;
};

} // namespace wgt
