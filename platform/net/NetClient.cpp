/*
 * Runs HTTP, HTTPS and FTP requests to their end and returns the body or raises ENetError. Head,
 * Get and PostFile all go through Perform, which makes a fresh handle for each request. While
 * libcurl runs, WriteBody collects the body and Progress fires the work events, both sharing one
 * Transfer on Perform's stack. The callbacks only record why they stopped; Perform raises the
 * matching exception once libcurl has returned.
 */
#include "platform/net/NetClient.h"

#include "platform/net/CurlEasy.h"

#include <QUrl>
#include <exception>
#include <memory>

namespace kv {

namespace {

struct Transfer {
    TNetClient *Client = nullptr;
    QByteArray Body;
    qint64 Max = -1;
    bool Begun = false;
    bool TooLarge = false;
    std::exception_ptr Error;
};

size_t WriteBody(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    // a body past the limit ends the transfer before it fills the memory
    if (qint64(t->Body.size()) + qint64(size * count) > t->Client->MaxBodySize) {
        // Returning fewer bytes than were offered makes libcurl stop with a write error; the flag
        // lets Perform tell this from other failures. A body of exactly MaxBodySize still passes.
        t->TooLarge = true;
        return 0;
    }
    t->Body.append(data, qsizetype(size * count));
    return size * count;
}

int Progress(void *user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t)
{
    auto *t = static_cast<Transfer *>(user);
    try {
        // The total stays 0 until the server tells a length. If it never does, OnWork still fires,
        // but OnWorkBegin and OnWorkEnd do not.
        if (!t->Begun && dltotal > 0) {
            t->Begun = true;
            t->Max = dltotal;
            if (t->Client->OnWorkBegin)
                t->Client->OnWorkBegin(dltotal);
        }
        if (t->Client->OnWork)
            t->Client->OnWork(dlnow);
    } catch (...) {
        // exceptions must not cross the C library: keep it and stop the transfer
        t->Error = std::current_exception();
        // A non-zero result makes libcurl abort the transfer; Perform then raises the kept
        // exception again.
        return 1;
    }
    return 0;
}

} // namespace

TNetClient::TNetClient() = default;
TNetClient::~TNetClient() = default;

qint64 TNetClient::Head(const QString &url)
{
    qint64 length = -1;
    Perform(url, true, &length);
    return length;
}

QByteArray TNetClient::Get(const QString &url) { return Perform(url, false, nullptr); }

struct TNetClient::TFilePart {
    QByteArray Field, FileName;
    // Borrowed, not copied: the caller's bytes must outlive the Perform call.
    const QByteArray *Data;
};

QByteArray TNetClient::PostFile(const QString &url, const QString &field, const QString &fileName,
                                const QByteArray &data)
{
    const TFilePart part{field.toUtf8(), fileName.toUtf8(), &data};
    return Perform(url, false, nullptr, &part);
}

QByteArray TNetClient::Perform(const QString &url, bool head, qint64 *length, const TFilePart *part)
{
    // Cleared first, so a request that fails early does not show the status or address of the one
    // before.
    m_responseCode = 0;
    m_effectiveUrl.clear();
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    // A form needs http or https; ftp is accepted only without one, so PostFile to an ftp address
    // raises here.
    if (!web && (part || scheme != QLatin1String("ftp")))
        throw ENetError(ENetError::UnknownProtocol, 0, QStringLiteral("Unknown protocol: %1").arg(parsed.scheme()));

    TCurlEasy easy;
    CURL *curl = easy.Handle();
    if (!curl)
        throw ENetError(ENetError::Other, 0, QStringLiteral("The transfer could not be set up: %1").arg(easy.ErrorText(CURLE_FAILED_INIT)));

    Transfer t;
    t.Client = this;
    const QByteArray u = parsed.toEncoded();
    Curl().curl_easy_setopt(curl, CURLOPT_URL, u.constData());
    Curl().curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    Curl().curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Curl().curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, HandleRedirects ? 1L : 0L);
    Curl().curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 15L);
    Curl().curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    Curl().curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    Curl().curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    Curl().curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    Curl().curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    Curl().curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 1L); // passive
    if (head)
        Curl().curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    // the form lives until the transfer is done; freed however it ends
    std::unique_ptr<curl_mime, decltype(&curl_mime_free)> form(nullptr, Curl().curl_mime_free);
    if (part) {
        form.reset(Curl().curl_mime_init(curl));
        curl_mimepart *p = Curl().curl_mime_addpart(form.get());
        Curl().curl_mime_name(p, part->Field.constData());
        Curl().curl_mime_filename(p, part->FileName.constData());
        Curl().curl_mime_data(p, part->Data->constData(), size_t(part->Data->size()));
        Curl().curl_easy_setopt(curl, CURLOPT_MIMEPOST, form.get());
        // a redirected form is sent again as a form, never turned into a GET
        Curl().curl_easy_setopt(curl, CURLOPT_POSTREDIR, long(CURL_REDIR_POST_ALL));
    }
    easy.SetConnectTimeout(ConnectTimeout);
    easy.SetReadTimeout(ReadTimeout);
    easy.SetProxy(Proxy);

    const CURLcode rc = Curl().curl_easy_perform(curl);
    long code = 0;
    Curl().curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    m_responseCode = int(code);
    char *effective = nullptr;
    // The string belongs to the handle, so it is copied while easy still exists.
    if (Curl().curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        m_effectiveUrl = QString::fromUtf8(effective);
    // the end-of-work event follows a begun transfer whatever its outcome (progress bars reset)
    if (t.Begun && OnWorkEnd) {
        // An exception from this event is kept only if there is no earlier one, so the first cause
        // reaches the caller.
        try {
            OnWorkEnd();
        } catch (...) {
            if (!t.Error)
                t.Error = std::current_exception();
        }
    }
    // The callbacks' own reasons come before rc, which would only show a general abort or write
    // error for them.
    if (t.Error)
        std::rethrow_exception(t.Error);
    // The shift turns bytes into megabytes: the default limit of 268435456 reads as 256.
    if (t.TooLarge)
        throw ENetError(ENetError::Other, int(CURLE_WRITE_ERROR),
                        QStringLiteral("Ответ больше %1 МБ: загрузка прервана").arg(MaxBodySize >> 20));
    const QString detail = easy.ErrorText(rc);
    if (rc == CURLE_UNSUPPORTED_PROTOCOL)
        throw ENetError(ENetError::UnknownProtocol, int(rc), detail);
    if (rc != CURLE_OK)
        throw ENetError(TCurlEasy::IsConnectionFailure(rc) ? ENetError::Socket : ENetError::Other, int(rc), detail);
    // An FTP transfer is judged by rc alone unless a proxy is set, since the proxy may answer with
    // an HTTP status. The body of such an error answer is dropped.
    if ((scheme.startsWith(QLatin1String("http")) || !Proxy.Server.isEmpty()) && code >= 400)
        throw ENetError(ENetError::Http, int(code), QStringLiteral("HTTP/1.1 %1").arg(code));
    if (length) {
        // Stays at -1 when the length is unknown, which Head passes on.
        curl_off_t cl = -1;
        Curl().curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl);
        *length = cl;
    }
    return t.Body;
}

} // namespace kv
