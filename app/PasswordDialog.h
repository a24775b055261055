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

} // namespace kv
