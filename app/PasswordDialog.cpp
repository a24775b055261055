#include "app/PasswordDialog.h"

#include "app/DataModules.h"
#include "platform/db/DbSession.h"

namespace kv {

TChangePasswordDialog::TChangePasswordDialog(TComponent *owner) : TMDialog(owner)
{
    SetName(QStringLiteral("PasswordDialog"));
    SetWidth(280);
    SetHeight(125);
    SetBorderIcons(TBorderIcons());
    TDbSession *s = OracleDModule ? OracleDModule->GetSession() : nullptr;
    SetCaption(QStringLiteral("Смена пароля пользователя: %1").arg(s ? s->LogonUsername() : QString()));
    OKButton->SetCaption(QStringLiteral("Изменить"));
    auto label = [this](const char *name, const QString &caption, int top) {
        auto *l = new TLabel(this);
        SetupControl(l, QString::fromLatin1(name), this, alNone);
        l->SetCaption(caption);
        l->SetBounds(10, top, 95, 16);
        return l;
    };
    auto edit = [this](const char *name, int top) {
        auto *e = new TEdit(this);
        SetupControl(e, QString::fromLatin1(name), this, alNone);
        e->SetBounds(110, top, 150, 21);
        e->SetPasswordChar(QLatin1Char('*'));
        e->Font()->SetName(QStringLiteral("Tahoma"));
        e->SetText(QString());
        return e;
    };
    NewLabel = label("NewLabel", QStringLiteral("Новый пароль"), 12);
    NewPassword = edit("NewPassword", 10);
    VerifyLabel = label("VerifyLabel", QStringLiteral("Повторите пароль"), 36);
    VerifyPassword = edit("VerifyPassword", 34);
    SetActiveControl(NewPassword);
}

bool TChangePasswordDialog::CloseQuery()
{
    if (ModalResult() != mrOk)
        return TMDialog::CloseQuery();
    if (NewPassword->Text().isEmpty() || VerifyPassword->Text().isEmpty()) {
        Application()->MessageBox(QStringLiteral("Необходимо заполнить все поля"), QString(), MB_ICONERROR);
        (NewPassword->Text().isEmpty() ? NewPassword : VerifyPassword)->setFocus();
        return false;
    }
    if (NewPassword->Text() != VerifyPassword->Text()) {
        Application()->MessageBox(QStringLiteral("Повторный пароль не соответствует первому"), QString(), MB_ICONERROR);
        return false;
    }
    TDbSession *s = OracleDModule ? OracleDModule->GetSession() : nullptr;
    if (!s)
        return false;
    try {
        s->SetPassword(NewPassword->Text());
        s->SetLogonPassword(NewPassword->Text());
    } catch (const std::exception &e) {
        Application()->ShowException(e);
        return false;
    }
    return TMDialog::CloseQuery();
}

} // namespace kv
