#pragma once
// The main window of the weighing station (TmainF): the live weight, the truck number and make,
// F2/F7, the period group and the list of weighings with its popup commands. Its first showing
// runs the start-up: version, settings, the transducer threads, log-on and the first list.
#include "weighing/DataModule.h"
#include "weighing/Dialogs.h"
#include "weighing/WeightView.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <functional>
#include <memory>

namespace wgt {

class TPollThread;
class TTransducerPort;

// A combo box that tells when its list is about to drop down.
class TDropDownCombo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    void showPopup() override
    {
        if (OnDropDown)
            OnDropDown();
        QComboBox::showPopup();
    }
};

// Where the program keeps its files and how it gets the database password.
struct TStartOptions {
    QString SettingsPath; // empty: the user's configuration folder
    QString LogPath;      // empty: the user's data folder
    QString PasswordFile; // a file (mode 0600) holding the password, for unattended stations
    bool AskPassword = true; // the log-on dialog when no password is known
    QString User;            // "UserId=NAME" of the command line: this user instead of the stored one
};

class TmainF : public QMainWindow {
    Q_OBJECT
public:
    explicit TmainF(const TStartOptions &options = TStartOptions());
    ~TmainF() override;

    Tdm &dm() { return *m_dm; }
    void FormShow();         // the start-up (runs once)
    bool Started() const { return m_started; }
    void StopPolling();      // clears the running flag and waits for the thread
    bool Polling() const;

    // ---- controls ------------------------------------------------------------------------------------
    QWidget *Panel1 = nullptr, *Panel2 = nullptr;
    QFrame *Panel3 = nullptr; // the lowered panel the weight fills
    TWeightLabel *tabl_ves = nullptr;
    QLabel *lab_stabl = nullptr;
    QComboBox *Combo_NomerAuto = nullptr, *Combo_TypeAuto = nullptr;
    QPushButton *Button_Null = nullptr, *Button_Brutto = nullptr;
    QGroupBox *RadioGroup1 = nullptr;
    QButtonGroup *RadioButtons = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QTableView *DBGrid1 = nullptr;
    TWeighingModel *Model = nullptr;
    QLabel *StatusPanel0 = nullptr, *StatusPanel1 = nullptr;
    QAction *Ves_act = nullptr, *Set_Null = nullptr;
    QMenu *N1 = nullptr, *PopupMenu1 = nullptr, *N4 = nullptr;
    QAction *N3 = nullptr, *N9 = nullptr, *N5 = nullptr;
    QAction *N2 = nullptr, *N10 = nullptr, *N7 = nullptr, *N8 = nullptr, *N6 = nullptr;

    TQuestionF *QuestionF = nullptr;
    TSetupF *SetupF = nullptr;
    TSelectPeriodF *SelectPeriodF = nullptr;
    TEditProveskaF *EditProveskaF = nullptr;

    // ---- handlers ------------------------------------------------------------------------------------
    void ShowWeight(double weight, bool stable);
    void ShowStatusMain(const QString &message);
    void N3Click();
    void N9Click();
    void Ves_actExecute();
    void Set_NullExecute();
    void RadioGroup1Click(int item);
    void Combo_NomerAutoDropDown();
    void Combo_NomerAutoChange(const QString &text);
    void Combo_TypeAutoEnter();
    void DBGrid1DblClick();
    void PopupMenu1Popup();
    void N2Click();
    void N10Click();
    void N7Click();
    void N8Click();
    bool N6Click();
    // Reopens the list and moves to the row whose key is the given text (the last row when none).
    void ReopenAt(const QString &strId);
    void OpenList();
    const TWeighingRow *CurrentRow() const;
    int CurrentRowIndex() const;
    double ShownWeight() const { return m_shownWeight; }
    // The slip is shown after a recording through this hook (preview by default; tests replace it).
    std::function<void(const TWeighingRow &)> ShowSlip;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void BuildLayout();
    void BuildMenus();
    void NoData();
    void StartTransducer();
    void LogOnAtStart();
    void PortFailed(const QString &message);
    void PortLost(const QString &message);

    TStartOptions m_opt;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<TTransducerPort> m_port;
    std::unique_ptr<TPollThread> m_poll;
    bool m_started = false;
    double m_shownWeight = 0;
    bool m_closing = false;
    bool m_lineLost = false;
};

// The options of the command line (also printed by --help without a display).
void AddBolvantaOptions(QCommandLineParser &parser);
// The program: parses the command line, shows the main window and runs the loop.
int RunBolvanta(QApplication &app);

} // namespace wgt
