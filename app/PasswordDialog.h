#pragma once
// Changes the password of the current session's user on the server.
#include "components/BaseForms.h"

namespace kv {

class TChangePasswordDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TChangePasswordDialog(TComponent *owner = nullptr);
    TLabel *NewLabel = nullptr, *VerifyLabel = nullptr;
    TEdit *NewPassword = nullptr, *VerifyPassword = nullptr;
    bool Execute() { return ShowModal() == mrOk; }
    bool CloseQuery() override;
};

// The passphrase that seals the passwords of an exchange file: on export entered twice (empty: the
// file goes without passwords), on import once.
class TPassphraseDialog : public TMDialog {
    Q_OBJECT
public:
    TPassphraseDialog(bool forExport, const QString &fileName, TComponent *owner = nullptr);
    TLabel *PhraseLabel = nullptr, *VerifyLabel = nullptr;
    TEdit *Phrase = nullptr, *VerifyPhrase = nullptr;
    bool CloseQuery() override;
    // The passphrase; empty when the user gave none or cancelled.
    static QString Ask(bool forExport, const QString &fileName);

private:
    bool m_export;
};

} // namespace kv
