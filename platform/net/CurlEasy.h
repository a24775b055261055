#pragma once
// One set-up of libcurl for every transfer of the program (web and ftp downloads, mail): the
// library initialised once, no signals, an error buffer, and the proxy (or none, also not from
// the environment), and time-outs: a peer that does not answer or trickles its bytes never holds a
// transfer longer than the connect and read time-outs.
#include <QString>

#include <curl/curl.h>

namespace kv {

struct TNetProxy;

class TCurlEasy {
public:
    TCurlEasy(); // Handle() is null when the library could not make one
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
