/*
 * Prepares one libcurl handle per object and frees it with the object. The constructor sets the
 * common options and default time-outs, and the setters override them before the caller runs the
 * transfer through Handle(). They do not test the handle, so a caller has to check it for null
 * first.
 */
#include "platform/net/CurlEasy.h"

#include "platform/net/NetClient.h"
#include "platform/core/Exceptions.h"

#include <mutex>

namespace kv {

KV_LAZY_CALLS_GETTER(TCurlCalls, Curl, KV_CURL_CALLS, KV_LIBCURL_SONAME)

TCurlEasy::TCurlEasy()
{
    try {
        // When loading the library raises inside call_once, the flag stays unset and the next
        // object tries again.
        static std::once_flag once;
        std::call_once(once, [] { Curl().curl_global_init(CURL_GLOBAL_DEFAULT); });
        m_curl = Curl().curl_easy_init();
    } catch (const Exception &e) {
        m_curl = nullptr;
        // Kept as text so that ErrorText can still explain the null handle without calling the
        // library.
        qstrncpy(m_error, e.Message().toUtf8().constData(), sizeof m_error);
    }
    if (!m_curl)
        return;
    // libcurl writes to this member during transfers, so its address must stay valid as long as
    // the handle.
    Curl().curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_error);
    Curl().curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    Curl().curl_easy_setopt(m_curl, CURLOPT_PROXY, ""); // nothing from the environment unless set
    // peers are always verified; a company CA is named the way OpenSSL programs take it
    const QByteArray caFile = qgetenv("SSL_CERT_FILE");
    if (!caFile.isEmpty())
        Curl().curl_easy_setopt(m_curl, CURLOPT_CAINFO, caFile.constData());
    SetConnectTimeout(kDefaultConnectTimeout);
    SetReadTimeout(kDefaultReadTimeout);
}

TCurlEasy::~TCurlEasy()
{
    if (m_curl)
        Curl().curl_easy_cleanup(m_curl);
}

void TCurlEasy::SetProxy(const TNetProxy &proxy)
{
    if (proxy.Server.isEmpty()) {
        Curl().curl_easy_setopt(m_curl, CURLOPT_PROXY, "");
        return;
    }
    m_proxy = proxy.Server.toUtf8();
    Curl().curl_easy_setopt(m_curl, CURLOPT_PROXY, m_proxy.constData());
    if (proxy.Port > 0)
        Curl().curl_easy_setopt(m_curl, CURLOPT_PROXYPORT, long(proxy.Port));
    Curl().curl_easy_setopt(m_curl, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
    if (!proxy.User.isEmpty()) {
        m_proxyUser = proxy.User.toUtf8();
        m_proxyPass = proxy.Password.toUtf8();
        Curl().curl_easy_setopt(m_curl, CURLOPT_PROXYUSERNAME, m_proxyUser.constData());
        Curl().curl_easy_setopt(m_curl, CURLOPT_PROXYPASSWORD, m_proxyPass.constData());
    }
}

void TCurlEasy::SetConnectTimeout(int ms)
{
    if (ms > 0)
        Curl().curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, long(ms));
}

void TCurlEasy::SetReadTimeout(int ms)
{
    if (ms <= 0)
        return;
    Curl().curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Whole seconds, rounded up: 1500 ms gives 2, and 1 ms gives 1 rather than 0, which would
    // switch the limit off.
    Curl().curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, long((ms + 999) / 1000));
}

QString TCurlEasy::ErrorText(CURLcode rc) const
{
    return m_error[0] ? QString::fromUtf8(m_error) : QString::fromUtf8(Curl().curl_easy_strerror(rc));
}

bool TCurlEasy::IsConnectionFailure(CURLcode rc)
{
    // TLS failures are not in this list; MapCurlResult in the mail code adds them itself.
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return true;
    default:
        return false;
    }
}

} // namespace kv
