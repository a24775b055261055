#pragma once
// One set-up of libcurl for every transfer of the program (web and ftp downloads, mail): the
// library initialised once, no signals, an error buffer, and the proxy (or none, also not from
// the environment), and time-outs: a peer that does not answer or trickles its bytes never holds a
// transfer longer than the connect and read time-outs.
#include "platform/core/LazyLibrary.h"

#include <QString>

#include <curl/curl.h>

// clang-format off
#define KV_CURL_CALLS(X) \
    X(curl_easy_cleanup) \
    X(curl_easy_getinfo) \
    X(curl_easy_init) \
    X(curl_easy_perform) \
    X(curl_easy_setopt) \
    X(curl_easy_strerror) \
    X(curl_global_init) \
    X(curl_mime_addpart) \
    X(curl_mime_data) \
    X(curl_mime_encoder) \
    X(curl_mime_filedata) \
    X(curl_mime_filename) \
    X(curl_mime_free) \
    X(curl_mime_init) \
    X(curl_mime_name) \
    X(curl_mime_type) \
    X(curl_slist_append) \
    X(curl_slist_free_all)
// clang-format on

namespace kv {

// The calls of libcurl, found at the first transfer (see LazyLibrary.h); raises EFileError when libcurl
// or one of them is missing.
KV_LAZY_CALLS_TYPE(TCurlCalls, KV_CURL_CALLS)
const TCurlCalls &Curl();

struct TNetProxy;

class TCurlEasy {
public:
    TCurlEasy(); // Handle() is null when the library could not make one (ErrorText says why)
    ~TCurlEasy();
    TCurlEasy(const TCurlEasy &) = delete;
    TCurlEasy &operator=(const TCurlEasy &) = delete;

    CURL *Handle() const { return m_curl; }
    // The proxy of the transfer; an empty server means no proxy at all.
    void SetProxy(const TNetProxy &proxy);
    void SetConnectTimeout(int ms);
    // Ends the transfer when fewer than a byte a second arrive for ms.
    void SetReadTimeout(int ms);
    // The library's words for a failed transfer.
    QString ErrorText(CURLcode rc) const;
    // A transfer that failed on the way (name, connection, time-out, sending or receiving).
    static bool IsConnectionFailure(CURLcode rc);

private:
    CURL *m_curl;
    char m_error[CURL_ERROR_SIZE] = {0};
    QByteArray m_proxy, m_proxyUser, m_proxyPass;
};

} // namespace kv
