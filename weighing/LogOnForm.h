#pragma once
// The weighing program's log-on dialog ("Подключение к Oracle"): user, password, database, the
// group of the database ("Доступный", "Тестовый", "Все") with its display name, the history of
// earlier log-ons (user and database only) and Ctrl+Enter. Shown at start-up when the password
// of the stored log-on is not known or the stored log-on fails.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStringList>
#include <functional>

namespace wgt {

class Tdm;

// The stations' database codes with their display names; "TEST_" marks the test copies.
QString GetServerName(const QString &alias);  // "Неизвестная" when no code occurs
QString GetServerGroup(const QString &alias); // "Доступный", "Тестовый" or "Все"
int GetServerTypeIndex(const QString &alias); // 0, 1 or 2

// The user named by a command-line argument "UserId=NAME" (any case), empty when none.
QString UserIdArgument(const QStringList &arguments);

// History entries "user@database", newest first, without duplicates (compared in upper case).
QStringList AddHistoryEntry(QStringList history, const QString &user, const QString &database, int max = 20);

// Fills a history popup: an entry whose user begins with ">" opens a submenu captioned with the
// rest of its text (one with nothing after ">" closes the open submenu); a leading "-" entry is
// skipped; other entries call pick with their index, in the open submenu or at the top.
void BuildHistoryMenu(QMenu *menu, const QStringList &history, const std::function<void(int)> &pick);

class TLogOnForm : public QDialog {
    Q_OBJECT
public:
    struct TResult {
        QString User, Password, Database;
        bool Remember = false;
    };
    TLogOnForm(const QStringList &history, QWidget *parent = nullptr);

    QLineEdit *UserNameEdit = nullptr, *PasswordEdit = nullptr;
    QComboBox *AliasList = nullptr, *ServerTypeCBox = nullptr;
    QPushButton *HistoryBtn = nullptr, *OKBtn = nullptr, *CancelBtn = nullptr;
    QCheckBox *RememberBox = nullptr;
    QLabel *CationLbl = nullptr, *BuildLabel = nullptr;
    QMenu *HistoryPopup = nullptr;
    bool CtrlOnOk = false;

    void ServerTypeCBoxChange();
    void AliasListChange();
    void HistoryClick(int index);
    void Confirm(); // OK, remembering whether Ctrl was held

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    QStringList m_history;
};

// Log-on rounds (retries + 1) on the data module's session; true once connected. The history is
// kept in the settings database unless Ctrl was held on OK.
bool LogonDialog(Tdm &dm, const QString &user, const QString &database, int retries, TLogOnForm::TResult *out);

} // namespace wgt
