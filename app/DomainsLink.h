#pragma once
// Start-up and the domains command meet the process-wide domain list (taskmodel/Domains.h) here.

namespace kv {

// Reads "Domains.xml" of the configuration folder (else the program's folder) into the shared list and fetches its files on a
// worker thread (the navigators show them when they arrive); without the file the shared list is emptied (its locations were all
// deleted).
void LoadDomainsFile();

// Hands the proxy of the options (the data module's) to every later HTTP transfer.
void ApplyProxyOptions();

} // namespace kv
