#include "app/OptionsDialog.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>

namespace kv {

template <class T> static T *Place(T *c, const char *name, TWinControl *parent, int left, int top, int width = -1)
{
    SetupControl(c, QString::fromLatin1(name), parent, alNone);
    c->SetBounds(left, top, width < 0 ? c->Width() : width, c->Height());
    return c;
}

TOptionsDialog::TOptionsDialog(TComponent *owner) : TMDialog(owner)
{
    SetName(QStringLiteral("OptionsDialog"));
    SetCaption(QStringLiteral("Настройки"));
    SetWidth(770);
    SetHeight(400);
    SetBorderIcons(TBorderIcons());
    OKButton->SetCaption(QStringLiteral("Сохранить"));

    InetParamsBox = Place(new TGroupBox(this), "InetParamsBox", this, 10, 10, Width() - 26);
    InetParamsBox->SetHeight(144);
    InetParamsBox->SetCaption(QStringLiteral("Настройки подключения к Интернету"));
    RadioButton1 = Place(new TRadioButton(this), "RadioButton1", InetParamsBox, 10, 15, 350);
    RadioButton1->SetCaption(QStringLiteral("Без прокси"));
    RadioButton2 = Place(new TRadioButton(this), "RadioButton2", InetParamsBox, 10, 35, 350);
    RadioButton2->SetCaption(QStringLiteral("Ручная настройка сервиса прокси:"));
    ProxyHTTP = Place(new TProxyGroupBox(this), "ProxyHTTP", InetParamsBox, 30, 57);
    ProxyHTTP->SetCaption(QStringLiteral("HTTP прокси:"));
    AutoCheckVersion = Place(new TCheckBox(this), "AutoCheckVersion", InetParamsBox, 10, 110, 350);
    AutoCheckVersion->SetCaption(QStringLiteral("Проверять наличие обновлений"));
    AutoSendMessage = Place(new TCheckBox(this), "AutoSendMessage", InetParamsBox, 250, 110, 350);
    AutoSendMessage->SetCaption(QStringLiteral("Автоматически отправлять сообщения об ошибках"));
    RadioButton1->OnClick = [this](QObject *) { ProxyChoice(RadioButton1); };
    RadioButton2->OnClick = [this](QObject *) { ProxyChoice(RadioButton2); };

    ListParamsBox = Place(new TGroupBox(this), "ListParamsBox", this, 10, 160, Width() - 26);
    ListParamsBox->SetHeight(45);
    ListParamsBox->SetCaption(QStringLiteral("Настройки отображения задач"));
    TreeButton = Place(new TRadioButton(this), "TreeButton", ListParamsBox, 10, 17, 120);
    TreeButton->SetCaption(QStringLiteral("В виде дерева"));
    ListButton = Place(new TRadioButton(this), "ListButton", ListParamsBox, 130, 17, 120);
    ListButton->SetCaption(QStringLiteral("Списком"));
    CountActive = Place(new TLabel(this), "CountActive", ListParamsBox, 220, 19, 150);
    CountActive->SetCaption(QStringLiteral("Количество активных задач"));
    CountActiveTaskEdit = new QSpinBox(ListParamsBox);
    CountActiveTaskEdit->setObjectName(QStringLiteral("CountActiveTaskEdit"));
    CountActiveTaskEdit->setGeometry(370, 17, 40, 21);
    CountActiveTaskEdit->setFrame(false);
    CountActiveTaskEdit->setRange(1, 999);
    CountActiveTaskEdit->setValue(5);
    // changed through the up-down buttons only
    CountActiveTaskEdit->findChild<QLineEdit *>()->installEventFilter(this);
    CheckRefreshActiveTask = Place(new TCheckBox(this), "CheckRefreshActiveTask", ListParamsBox, 440, 17, 250);
    CheckRefreshActiveTask->SetCaption(QStringLiteral("Обновление задачи при повторной активации"));
    CheckRefreshActiveTask->SetHint(QStringLiteral(
        "Будут обновляться те задачи, у которых в главной форме прописано событие etRefresh для обновления данных"));
    CheckRefreshActiveTask->SetShowHint(true);

    CheckBigButton = Place(new TCheckBox(this), "CheckBigButton", this, 10, 215, 180);
    CheckBigButton->SetCaption(QStringLiteral("Большие кнопки управления"));

    // the server of mail sent without the mail program's window; its password goes to the keyring
    MailBox = Place(new TGroupBox(this), "MailBox", this, 10, 240, Width() - 26);
    MailBox->SetHeight(75);
    MailBox->SetCaption(QStringLiteral("Почтовый сервер (SMTP)"));
    auto label = [this](const char *name, const QString &text, int left, int top) {
        Place(new TLabel(this), name, MailBox, left, top, 90)->SetCaption(text);
    };
    label("MailServerLabel", QStringLiteral("Сервер:"), 10, 20);
    MailServer = Place(new TEdit(this), "MailServer", MailBox, 100, 17, 250);
    label("MailPortLabel", QStringLiteral("Порт:"), 370, 20);
    MailPort = new QSpinBox(MailBox);
    MailPort->setObjectName(QStringLiteral("MailPort"));
    MailPort->setGeometry(420, 17, 70, 21);
    MailPort->setRange(1, 65535);
    MailPort->setValue(25);
    label("MailSecurityLabel", QStringLiteral("Защита:"), 510, 20);
    MailSecurity = new QComboBox(MailBox);
    MailSecurity->setObjectName(QStringLiteral("MailSecurity"));
    MailSecurity->setGeometry(570, 17, 170, 21);
    MailSecurity->addItems({QStringLiteral("STARTTLS, если есть"), QStringLiteral("STARTTLS"), QStringLiteral("SSL/TLS")});
    label("MailUserLabel", QStringLiteral("Пользователь:"), 10, 47);
    MailUser = Place(new TEdit(this), "MailUser", MailBox, 100, 44, 250);
    label("MailPasswordLabel", QStringLiteral("Пароль:"), 370, 47);
    MailPassword = Place(new TEdit(this), "MailPassword", MailBox, 420, 44, 320);
    MailPassword->SetPasswordChar(QLatin1Char('*'));
    for (TEdit *e : {MailServer, MailUser, MailPassword})
        e->SetText(QString());
    SetActiveControl(InetParamsBox);
}

bool TOptionsDialog::eventFilter(QObject *obj, QEvent *ev)
{
    if (ev->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(ev);
        if (!ke->text().isEmpty() && ke->text().at(0).isPrint())
            return true;
    }
    return TMDialog::eventFilter(obj, ev);
}

void TOptionsDialog::ProxyChoice(TRadioButton *clicked)
{
    ProxyHTTP->SetEnabled(clicked == RadioButton2);
}

int TOptionsDialog::GetProxyType() const { return RadioButton2->Checked() ? 1 : 0; }

void TOptionsDialog::SetProxyType(int type)
{
    TRadioButton *b = type == 0 ? RadioButton1 : type == 1 ? RadioButton2 : nullptr;
    if (!b)
        return;
    b->SetChecked(true);
    ProxyChoice(b);
}

TMailServer TOptionsDialog::GetMailServer() const
{
    TMailServer m;
    m.Host = MailServer->Text().trimmed();
    m.Port = MailPort->value();
    m.Security = TMailSecurity(std::clamp(MailSecurity->currentIndex(), 0, 2));
    m.User = MailUser->Text().trimmed();
    m.Password = MailPassword->Text();
    // the log-on name is the sender when it is an address
    if (m.User.contains(QLatin1Char('@')))
        m.Sender = m.User;
    return m;
}

void TOptionsDialog::SetMailServer(const TMailServer &m)
{
    MailServer->SetText(m.Host);
    MailPort->setValue(m.Port);
    MailSecurity->setCurrentIndex(int(m.Security));
    MailUser->SetText(m.User);
    MailPassword->SetText(m.Password);
}

int TOptionsDialog::GetListShowType() const { return ListButton->Checked() ? 1 : 0; }

void TOptionsDialog::SetListShowType(int type)
{
    if (type == 0)
        TreeButton->SetChecked(true);
    else if (type == 1)
        ListButton->SetChecked(true);
}

} // namespace kv
