#pragma once
// Where the domain list dialog and the start-up meet the process-wide domain list.
#include "app/DomainListDialog.h"

namespace kv::DomainsLink {

// Locations of the process-wide list, in order.
QList<TDomainLocation> Locations();
// Hands a list text (the content of "Domains.xml") to the process-wide list, which fetches the files.
void Load(const QString &text);

} // namespace kv::DomainsLink
