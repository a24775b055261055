/*
 * Builds two small modal dialogs in code and checks their input when they close. The helpers at
 * the top place captions and masked edits; each constructor lays out its rows with them, and each
 * CloseQuery decides whether the dialog may go. Returning false there keeps the dialog open with
 * the typed text in place. The password dialog does its server work inside CloseQuery, so a
 * refused change can be corrected and tried again, while the passphrase dialog only compares its
 * fields and hands the text back through Ask.
 */
#include "app/PasswordDialog.h"

#include "app/DataModules.h"
#include "platform/db/DbSession.h"

namespace kv {

namespace {

TLabel *PlaceLabel(TWinControl *parent, const char *name, const QString &caption, int left, int top, int width)
{
    auto *l = new TLabel(parent);
    SetupControl(l, QString::fromLatin1(name), parent, alNone);
    l->SetCaption(caption);
    l->SetBounds(left, top, width, 16);
    return l;
}

// A password edit, empty (a text of its name would show as stars).
TEdit *PlacePasswordEdit(TWinControl *parent, const char *name, int left, int top, int width)
{
    auto *e = new TEdit(parent);
    SetupControl(e, QString::fromLatin1(name), parent, alNone);
    e->SetBounds(left, top, width, 21);
    e->SetPasswordChar(QLatin1Char('*'));
    e->SetText(QString());
    return e;
}

} // namespace

// A missing data module or session is tolerated here: the caption then ends with an empty user
// name, and CloseQuery is what refuses the change.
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
        return PlaceLabel(this, name, caption, 10, top, 95);
    };
    auto edit = [this](const char *name, int top) {
        TEdit *e = PlacePasswordEdit(this, name, 110, top, 150);
        e->Font()->SetName(QStringLiteral("Tahoma"));
        return e;
    };
    NewLabel = label("NewLabel", QStringLiteral("Новый пароль"), 12);
    NewPassword = edit("NewPassword", 10);
    VerifyLabel = label("VerifyLabel", QStringLiteral("Повторите пароль"), 36);
    VerifyPassword = edit("VerifyPassword", 34);
    SetActiveControl(NewPassword);
}

// The checks run only for OK, so Cancel closes without any field being filled. They go from cheap
// to costly: both fields filled, both equal, a session present, and last the change on the server.
bool TChangePasswordDialog::CloseQuery()
{
    if (ModalResult() != mrOk)
        return TMDialog::CloseQuery();
    if (NewPassword->Text().isEmpty() || VerifyPassword->Text().isEmpty()) {
        Application()->MessageBox(QStringLiteral("Необходимо заполнить все поля"), QString(), MB_ICONERROR);
        (NewPassword->Text().isEmpty() ? NewPassword : VerifyPassword)->setFocus();
        return false;
    }
    // The comparison is exact, including case: "Abc1" and "abc1" are refused.
    if (NewPassword->Text() != VerifyPassword->Text()) {
        Application()->MessageBox(QStringLiteral("Повторный пароль не соответствует первому"), QString(), MB_ICONERROR);
        return false;
    }
    TDbSession *s = OracleDModule ? OracleDModule->GetSession() : nullptr;
    if (!s)
        return false;
    try {
        // The server comes first. If it refuses, the exception skips the next line, so the
        // session's log-on password stays the old one, which is still valid; the catch shows the
        // error and leaves the dialog open.
        s->SetPassword(NewPassword->Text());
        s->SetLogonPassword(NewPassword->Text());
    } catch (const std::exception &e) {
        Application()->ShowException(e);
        return false;
    }
    return TMDialog::CloseQuery();
}

// forExport selects the caption, the hint and whether a second edit exists. That edit's row starts
// 26 lower (60 against 34), for which the export dialog is 25 taller (150 against 125).
TPassphraseDialog::TPassphraseDialog(bool forExport, const QString &fileName, TComponent *owner)
    : TMDialog(owner), m_export(forExport)
{
    SetName(QStringLiteral("PassphraseDialog"));
    SetWidth(360);
    SetHeight(forExport ? 150 : 125);
    SetBorderIcons(TBorderIcons());
    SetCaption(forExport ? QStringLiteral("Пароли в файле обмена %1").arg(fileName)
                         : QStringLiteral("Пароли из файла обмена %1").arg(fileName));
    PlaceLabel(this, "HintLabel",
               forExport ? QStringLiteral("Пустая фраза: файл уйдёт без паролей входов")
                         : QStringLiteral("Фраза, которую задал тот, кто выгрузил файл"),
               10, 8, 340);
    auto label = [this](const char *name, const QString &caption, int top) {
        return PlaceLabel(this, name, caption, 10, top, 125);
    };
    auto edit = [this](const char *name, int top) { return PlacePasswordEdit(this, name, 140, top, 200); };
    PhraseLabel = label("PhraseLabel", QStringLiteral("Парольная фраза"), 36);
    Phrase = edit("Phrase", 34);
    if (forExport) {
        VerifyLabel = label("VerifyLabel", QStringLiteral("Повторите фразу"), 62);
        VerifyPhrase = edit("VerifyPhrase", 60);
    }
    SetActiveControl(Phrase);
}

// VerifyPhrase stays null on import, so only an export is compared. Two empty phrases are equal
// and pass, which is how the user asks for a file without passwords.
bool TPassphraseDialog::CloseQuery()
{
    if (ModalResult() == mrOk && VerifyPhrase && Phrase->Text() != VerifyPhrase->Text()) {
        Application()->MessageBox(QStringLiteral("Повторная фраза не соответствует первой"), QString(), MB_ICONERROR);
        return false;
    }
    return TMDialog::CloseQuery();
}

// The dialog lives on the stack, so the text is copied out before it is destroyed. Cancel and an
// empty phrase give the same result, and a caller cannot tell them apart.
QString TPassphraseDialog::Ask(bool forExport, const QString &fileName)
{
    TPassphraseDialog dialog(forExport, fileName);
    return dialog.ShowModal() == mrOk ? dialog.Phrase->Text() : QString();
}

} // namespace kv
