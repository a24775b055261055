#pragma once
// The group of the four HTTP proxy fields of the options dialog; its fields follow its Enabled.
#include "app/DataModules.h"
#include "controls/TaskLabels.h"

namespace kv {

class TProxyGroupBox : public TBaseGroupBox {
    Q_OBJECT
public:
    explicit TProxyGroupBox(TComponent *owner = nullptr);
    TLabel *ServerLabel = nullptr, *PortLabel = nullptr, *UsernameLabel = nullptr, *PassLabel = nullptr;
    TEdit *ProxyServer = nullptr, *ProxyPort = nullptr, *ProxyUser = nullptr, *ProxyPass = nullptr;

    void SetProxy(const TProxyOptions &proxy);
    // The port text must be an integer (EConvertError otherwise).
    TProxyOptions GetProxy() const;
    void SetEnabled(bool v) override;
};

} // namespace kv
