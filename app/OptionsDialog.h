#pragma once
// The program options: Internet connection and proxy, automatic checks and error reports, how the
// navigator shows tasks, how many task pages stay open, refreshing pages, large tool-bar buttons,
// and the mail server that mail without the mail program's window goes through.
#include "app/ProxyDialog.h"
#include "components/BaseForms.h"
#include "platform/mail/Mail.h"

class QComboBox;
class QSpinBox;

namespace kv {

class TOptionsDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TOptionsDialog(TComponent *owner = nullptr);

    TGroupBox *InetParamsBox = nullptr;
    TRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr;
    TProxyGroupBox *ProxyHTTP = nullptr;
    TCheckBox *AutoCheckVersion = nullptr, *AutoSendMessage = nullptr;
    TGroupBox *ListParamsBox = nullptr;
    TRadioButton *TreeButton = nullptr, *ListButton = nullptr;
    TLabel *CountActive = nullptr;
    QSpinBox *CountActiveTaskEdit = nullptr;
    TCheckBox *CheckRefreshActiveTask = nullptr, *CheckBigButton = nullptr;
    TGroupBox *MailBox = nullptr;
    TEdit *MailServer = nullptr, *MailUser = nullptr, *MailPassword = nullptr;
    QSpinBox *MailPort = nullptr;
    QComboBox *MailSecurity = nullptr; // the TMailSecurity values in order

    bool Execute() { return ShowModal() == mrOk; }
    int GetProxyType() const;
    void SetProxyType(int type);
    TProxyOptions GetProxy() const { return ProxyHTTP->GetProxy(); }
    void SetProxy(const TProxyOptions &p) { ProxyHTTP->SetProxy(p); }
    int GetListShowType() const;
    void SetListShowType(int type);
    TMailServer GetMailServer() const;
    void SetMailServer(const TMailServer &server);

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;
    // The captions follow the dialog's font: laid out again, and the dialog placed again when shown.
    void FontChanged() override;

private:
    void ProxyChoice(TRadioButton *clicked);
    // Captions as wide as their text in the font in use, nothing overlapping, lines wrapped when full.
    void FitToFont();
    bool m_built = false;
};

} // namespace kv
