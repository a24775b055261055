#include "app/DomainsLink.h"

#include "app/DataModules.h"
#include "app/DomainListDialog.h"
#include "foundation/Archive.h"
#include "platform/core/Notifier.h"
#include "platform/core/Strings.h"
#include "taskmodel/Domains.h"
#include "taskmodel/VersionCheck.h"

#include <QBuffer>
#include <QFile>

namespace kv {

void ApplyProxyOptions()
{
    if (DM)
        SetProxyOptions(DM->ProxyType, {DM->Proxy.Server, DM->Proxy.Port, DM->Proxy.User, DM->Proxy.Password});
}

void LoadDomainsFile()
{
    const QString path = DomainsReadPath();
    if (!QFile::exists(path)) {
        // the dialog deletes the file when every location is gone: so is the list
        GetDomains()->Items()->Clear();
        return;
    }
    // the fetch goes through the proxy of the options as they stand now
    ApplyProxyOptions();
    try {
        std::unique_ptr<QBuffer> buffer = LoadArchiveFile(path);
        if (buffer)
            LoadDomainFiles(TStrings::DecodeFileText(buffer->data(), path), true);
    } catch (const Exception &e) {
        // a damaged list must not stop the start-up
        NotifyError(QStringLiteral("Файл \"%1\": %2").arg(path, e.Message()));
    }
}

} // namespace kv
