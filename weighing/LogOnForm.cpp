/*
 * Asks for user, password and database and opens the data module's session with them. LogonDialog
 * drives it: it reads the history from the settings database, shows a fresh TLogOnForm in each
 * round, tries the log-on with what was entered and, on success, puts the pair at the head of the
 * history. Inside the form the database text leads: a change of it recomputes the caption and the
 * group, while a group picked by the user rewrites the "TEST_" prefix of the text.
 */
#include "weighing/LogOnForm.h"

#include "platform/core/Notifier.h"
#include "weighing/DataModule.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace wgt {

namespace {
struct ServerCode {
    const char *code;
    const char *name;
};
// the installation's databases: file names and server addresses carry one of these codes
const ServerCode kCodes[16] = {
    {"TEST_", "Тестовая база"},     {"BOLVANTA", "Весовая (основная)"}, {"WEIGH", "Весовая"},
    {"VESY1", "Весы № 1"},          {"VESY2", "Весы № 2"},              {"VESY3", "Весы № 3"},
    {"VESY4", "Весы № 4"},          {"SKLAD", "Склад"},                 {"LOM", "Приёмка лома"},
    {"CEH1", "Цех № 1"},            {"CEH2", "Цех № 2"},                {"OTK", "ОТК"},
    {"ZAVOD", "Заводоуправление"},  {"DEMO", "Демонстрационная база"}, {"ARCHIVE", "Архив"},
    {"RESERVE", "Резервная база"},
};
// The positions are the indexes that GetServerTypeIndex returns and ServerTypeCBox shows; 1 has to
// stay the test group, as ServerTypeCBoxChange compares with it.
const char *kGroups[3] = {"Доступный", "Тестовый", "Все"};
} // namespace

// The code may stand anywhere in the alias, and the first match in table order wins. As "TEST_"
// heads the table, "test_sklad" is named "Тестовая база" and not "Склад".
QString GetServerName(const QString &alias)
{
    const QString a = alias.toUpper();
    for (const ServerCode &c : kCodes)
        if (a.contains(QLatin1String(c.code)))
            return QString::fromUtf8(c.name);
    return QStringLiteral("Неизвестная");
}

// Here a code counts only at the start and with a dot behind it: "sklad.x" gives "Доступный", a
// bare "sklad" gives "Все".
QString GetServerGroup(const QString &alias)
{
    const QString a = alias.toUpper();
    if (a.startsWith(QLatin1String("TEST_")))
        return QString::fromUtf8(kGroups[1]);
    for (const ServerCode &c : kCodes)
        if (a.startsWith(QLatin1String(c.code) + QLatin1Char('.')))
            return QString::fromUtf8(kGroups[0]);
    return QString::fromUtf8(kGroups[2]);
}

// Asks for no dot after the code, so a bare "SKLAD" already gives 0. The test prefix has to be
// tried before the table, which holds "TEST_" too and would turn it into 0.
int GetServerTypeIndex(const QString &alias)
{
    const QString a = alias.toUpper();
    if (a.startsWith(QLatin1String("TEST_")))
        return 1;
    for (const ServerCode &c : kCodes)
        if (a.startsWith(QLatin1String(c.code)))
            return 0;
    return 2;
}

QString UserIdArgument(const QStringList &arguments)
{
    for (const QString &a : arguments)
        if (a.startsWith(QLatin1String("UserId="), Qt::CaseInsensitive))
            return a.mid(7).trimmed();
    return QString();
}

QStringList AddHistoryEntry(QStringList history, const QString &user, const QString &database, int max)
{
    const QString entry = database.isEmpty() ? user : user + QLatin1Char('@') + database;
    // Walking from the end keeps the indexes still to be visited right while entries are removed.
    // Adding "petr" and "lom" to "IVAN@SKLAD", "PETR@LOM" gives "petr@lom", "IVAN@SKLAD".
    for (int i = history.size() - 1; i >= 0; --i)
        if (history[i].toUpper() == entry.toUpper())
            history.removeAt(i);
    history.prepend(entry);
    while (history.size() > max)
        history.removeLast();
    return history;
}

TLogOnForm::TLogOnForm(const QStringList &history, QWidget *parent) : QDialog(parent), m_history(history)
{
    setObjectName(QStringLiteral("LogOnForm"));
    setWindowTitle(QStringLiteral("Подключение к Oracle"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    auto *v = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    UserNameEdit = new QLineEdit(this);
    UserNameEdit->setObjectName(QStringLiteral("UserNameEdit"));
    HistoryBtn = new QPushButton(QStringLiteral("…"), this);
    HistoryBtn->setObjectName(QStringLiteral("HistoryBtn"));
    HistoryBtn->setToolTip(QStringLiteral("История подключений"));
    HistoryBtn->setEnabled(!history.isEmpty());
    auto *userRow = new QHBoxLayout;
    userRow->addWidget(UserNameEdit, 1);
    userRow->addWidget(HistoryBtn);
    form->addRow(QStringLiteral("Пользователь :"), userRow);
    PasswordEdit = new QLineEdit(this);
    PasswordEdit->setObjectName(QStringLiteral("PasswordEdit"));
    PasswordEdit->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Пароль : "), PasswordEdit);
    AliasList = new QComboBox(this);
    AliasList->setObjectName(QStringLiteral("AliasList"));
    AliasList->setEditable(true);
    form->addRow(QStringLiteral("База данных : "), AliasList);
    ServerTypeCBox = new QComboBox(this);
    ServerTypeCBox->setObjectName(QStringLiteral("ServerTypeCBox"));
    for (const char *g : kGroups)
        ServerTypeCBox->addItem(QString::fromUtf8(g));
    form->addRow(QStringLiteral("Тип базы данных : "), ServerTypeCBox);
    RememberBox = new QCheckBox(QStringLiteral("Запомнить пароль"), this);
    RememberBox->setObjectName(QStringLiteral("RememberBox"));
    form->addRow(QString(), RememberBox);
    v->addLayout(form);
    CationLbl = new QLabel(this);
    CationLbl->setObjectName(QStringLiteral("CationLbl"));
    CationLbl->setStyleSheet(QStringLiteral("QLabel { color: white; background-color: palette(dark); padding: 2px; }"));
    v->addWidget(CationLbl);
    auto *buttons = new QHBoxLayout;
    BuildLabel = new QLabel(QStringLiteral("Bolvanta"), this);
    BuildLabel->setObjectName(QStringLiteral("BuildLabel"));
    buttons->addWidget(BuildLabel, 1);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    v->addLayout(buttons);
    HistoryPopup = new QMenu(this);
    HistoryPopup->setObjectName(QStringLiteral("HistoryPopup"));

    connect(OKBtn, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The activated signal comes only from a choice by the user, not from setCurrentIndex.
    // AliasListChange can therefore set the group without ServerTypeCBoxChange rewriting the text
    // in return.
    connect(ServerTypeCBox, &QComboBox::activated, this, [this] { ServerTypeCBoxChange(); });
    connect(AliasList, &QComboBox::editTextChanged, this, [this] { AliasListChange(); });
    connect(HistoryBtn, &QPushButton::clicked, this, [this] {
        BuildHistoryMenu(HistoryPopup, m_history, [this](int i) { HistoryClick(i); });
        HistoryPopup->popup(HistoryBtn->mapToGlobal(QPoint(0, HistoryBtn->height())));
    });
    for (const QString &h : history) {
        const int at = h.indexOf(QLatin1Char('@'));
        if (at > 0 && AliasList->findText(h.mid(at + 1)) < 0)
            AliasList->addItem(h.mid(at + 1));
    }
}

// The index handed to pick counts captions and the skipped entry too, so HistoryClick can use it
// on m_history directly. With "-", ">Цех", "IVAN@CEH1" the submenu "Цех" gets one action, which
// calls pick(2).
void BuildHistoryMenu(QMenu *menu, const QStringList &history, const std::function<void(int)> &pick)
{
    menu->clear();
    QMenu *current = menu;
    for (int i = 0; i < history.size(); ++i) {
        const QString &h = history[i];
        if (i == 0 && h.startsWith(QLatin1Char('-')))
            continue;
        if (h.startsWith(QLatin1Char('>'))) {
            const QString caption = h.mid(1);
            current = caption.isEmpty() ? menu : menu->addMenu(caption);
            continue;
        }
        current->addAction(h, menu, [pick, i] { pick(i); });
    }
}

// Brings the database text in line with the chosen group: "Тестовый" turns "SKLAD" into
// "TEST_SKLAD", the other two turn it back. A changed text comes round through AliasListChange,
// which sets caption and group from it again.
void TLogOnForm::ServerTypeCBoxChange()
{
    QString alias = AliasList->currentText();
    if (alias.isEmpty())
        return;
    if (ServerTypeCBox->currentIndex() == 1) {
        if (!alias.toUpper().contains(QLatin1String("TEST_")))
            alias = QStringLiteral("TEST_") + alias;
    } else if (alias.toUpper().contains(QLatin1String("TEST_"))) {
        alias = alias.mid(5);
    }
    AliasList->setEditText(alias);
}

void TLogOnForm::AliasListChange()
{
    const QString alias = AliasList->currentText();
    CationLbl->setText(GetServerName(alias));
    ServerTypeCBox->setCurrentIndex(GetServerTypeIndex(alias));
}

// The entry splits at its first "@"; one without it is taken as a user alone and empties the
// database field. An index outside the list is ignored.
void TLogOnForm::HistoryClick(int index)
{
    if (index < 0 || index >= m_history.size())
        return;
    const QString h = m_history[index];
    const int at = h.indexOf(QLatin1Char('@'));
    UserNameEdit->setText(at < 0 ? h : h.left(at));
    AliasList->setEditText(at < 0 ? QString() : h.mid(at + 1));
    PasswordEdit->clear(); // passwords are never kept in the history
    PasswordEdit->setFocus();
}

void TLogOnForm::Confirm()
{
    CtrlOnOk = QApplication::keyboardModifiers() & Qt::ControlModifier;
    accept();
}

void TLogOnForm::keyPressEvent(QKeyEvent *e)
{
    // QDialog presses the default button only for Return without modifiers or for Enter on the
    // keypad, so Ctrl+Enter has to be caught before the base class sees it.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && (e->modifiers() & Qt::ControlModifier)) {
        Confirm();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Cancel ends the rounds at once with false. When out is given, it receives the input of each
// round before the log-on is tried, so after false it may hold a rejected entry.
bool LogonDialog(Tdm &dm, const QString &user, const QString &database, int retries, TLogOnForm::TResult *out)
{
    QStringList history;
    try {
        dm.SettingsDb.Connect();
        history = dm.SettingsDb.History();
        dm.SettingsDb.Disconnect();
    } catch (const std::exception &) {
        dm.SettingsDb.Disconnect();
    }
    for (int attempt = 0; attempt <= retries; ++attempt) {
        TLogOnForm f(history);
        f.UserNameEdit->setText(user);
        f.AliasList->setEditText(database);
        // From the second round on, the form starts with what was entered last instead of the
        // caller's values; the password is not carried over. Without out, each round starts from
        // user and database again.
        if (out && attempt > 0) {
            f.UserNameEdit->setText(out->User);
            f.AliasList->setEditText(out->Database);
        }
        (f.UserNameEdit->text().isEmpty() ? f.UserNameEdit : f.PasswordEdit)->setFocus();
        if (f.exec() != QDialog::Accepted)
            return false;
        TLogOnForm::TResult r;
        r.User = f.UserNameEdit->text().trimmed();
        r.Password = f.PasswordEdit->text();
        r.Database = f.AliasList->currentText().trimmed();
        r.Remember = f.RememberBox->isChecked();
        if (out)
            *out = r;
        try {
            dm.LogOn(r.User, r.Password, r.Database);
        } catch (const std::exception &e) {
            kv::Notify(kv::NotifyKind::Error, QString::fromUtf8(e.what()), QStringLiteral("Ошибка"));
            continue;
        }
        if (!f.CtrlOnOk) {
            history = AddHistoryEntry(history, r.User, r.Database);
            // The session is open by now, so a failure to save the history is passed over and the
            // result stays true.
            try {
                dm.SettingsDb.Connect();
                dm.SettingsDb.SaveHistory(history);
                dm.SettingsDb.Disconnect();
            } catch (const std::exception &) {
                dm.SettingsDb.Disconnect();
            }
        }
        return true;
    }
    return false;
}

} // namespace wgt
