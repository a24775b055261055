#include "app/DomainsLink.h"

#include "app/SessionTabs.h"
#include "foundation/Archive.h"
#include "foundation/Serializer.h"

#include <QBuffer>
#include <QFile>

#if __has_include("taskmodel/Domains.h")
#include "taskmodel/Domains.h"
#define KV_HAVE_DOMAIN_LIST 1
#endif

namespace kv {

namespace DomainsLink {

#ifdef KV_HAVE_DOMAIN_LIST
QList<TDomainLocation> Locations()
{
    QList<TDomainLocation> r;
    TDomains *domains = GetDomains();
    for (int i = 0; i < domains->Items()->Count(); ++i) {
        TDomainItem *it = domains->Items()->GetItem(i);
        r.append({it->URL(), it->Enabled()});
    }
    return r;
}

void Load(const QString &text) { LoadDomainFiles(text); }
#else
// Until the process-wide list exists the locations are read back from the file itself.
static QList<TDomainLocation> g_locations;

QList<TDomainLocation> Locations() { return g_locations; }

void Load(const QString &text)
{
    g_locations.clear();
    const QString items = TSerializer::GetTagText(text, QStringLiteral("Items"));
    qsizetype pos = 0;
    for (;;) {
        const qsizetype start = items.indexOf(QStringLiteral("<TDomainItem>"), pos);
        if (start < 0)
            break;
        const qsizetype end = items.indexOf(QStringLiteral("</TDomainItem>"), start);
        if (end < 0)
            break;
        const QString block = items.mid(start, end - start);
        g_locations.append({TSerializer::DecodeText(TSerializer::GetTagText(block, QStringLiteral("URL"))),
                            TSerializer::GetTagText(block, QStringLiteral("Enabled")).trimmed() != QStringLiteral("false")});
        pos = end + 1;
    }
}
#endif

} // namespace DomainsLink

void LoadDomainsFile()
{
    const QString path = DomainsFilePath();
    if (!QFile::exists(path))
        return;
    std::unique_ptr<QBuffer> buffer = LoadArchiveFile(path);
    if (buffer)
        DomainsLink::Load(QString::fromUtf8(buffer->data()));
}

} // namespace kv
