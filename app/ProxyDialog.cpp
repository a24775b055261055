/*
 * Lays out the four proxy fields in one row and copies them to and from a TProxyOptions. Nothing
 * is kept beside the edits, so GetProxy reads what is typed at that moment. SetEnabled also
 * recolours the fields to match the state of the group.
 */
#include "app/ProxyDialog.h"

#include "platform/core/SysUtils.h"

#include <QIntValidator>

namespace kv {

TProxyGroupBox::TProxyGroupBox(TComponent *owner) : TBaseGroupBox(owner)
{
    SetWidth(705);
    SetHeight(45);
    auto label = [this](const char *name, const QString &caption, int left) {
        auto *l = new TLabel(this);
        SetupControl(l, QString::fromLatin1(name), this, alNone);
        l->SetCaption(caption);
        l->SetBounds(left, 19, 80, 16);
        l->SetAutoSize(true);
        return l;
    };
    auto edit = [this](const char *name, int left, int width) {
        auto *e = new TEdit(this);
        SetupControl(e, QString::fromLatin1(name), this, alNone);
        e->SetBounds(left, 17, width, 21);
        e->SetText(QString());
        return e;
    };
    ServerLabel = label("ServerLabel", QStringLiteral("Адрес:"), 10);
    ProxyServer = edit("ProxyServer", 50, 230);
    PortLabel = label("PortLabel", QStringLiteral("Порт:"), 285);
    ProxyPort = edit("ProxyPort", 320, 40);
    // The validator acts on typing only and lets the field be emptied; GetProxy then throws on the
    // empty port text.
    ProxyPort->setValidator(new QIntValidator(0, 99999, ProxyPort));
    ProxyPort->SetMaxLength(5);
    UsernameLabel = label("UsernameLabel", QStringLiteral("Пользователь:"), 365);
    ProxyUser = edit("ProxyUser", 445, 100);
    PassLabel = label("PassLabel", QStringLiteral("Пароль:"), 550);
    ProxyPass = edit("ProxyPass", 595, 100);
    ProxyPass->SetPasswordChar(QLatin1Char('*'));
}

void TProxyGroupBox::SetProxy(const TProxyOptions &proxy)
{
    ProxyServer->SetText(proxy.Server);
    ProxyPort->SetText(QString::number(proxy.Port));
    ProxyUser->SetText(proxy.User);
    ProxyPass->SetText(proxy.Password);
    ProxyPass->Font()->SetName(QStringLiteral("Tahoma"));
}

TProxyOptions TProxyGroupBox::GetProxy() const
{
    TProxyOptions p;
    p.Server = ProxyServer->Text();
    p.Port = StrToInt(ProxyPort->Text());
    p.User = ProxyUser->Text();
    p.Password = ProxyPass->Text();
    return p;
}

// The colour follows Enabled() as read back from the base, not the argument. The null test covers
// a call made before the constructor has created all the edits.
void TProxyGroupBox::SetEnabled(bool v)
{
    TBaseGroupBox::SetEnabled(v);
    const bool on = Enabled();
    for (TEdit *e : {ProxyServer, ProxyPort, ProxyUser, ProxyPass})
        if (e)
            e->SetColor(on ? clWhite : clBtnFace);
}

} // namespace kv
