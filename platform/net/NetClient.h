#pragma once
// HTTP and FTP transfers on libcurl: redirects followed, an optional proxy with basic
// authentication, connect and read time-outs, and begin/work/end events that follow the transfer.
// An exception raised by a work event (EAbort for a cancel) stops the transfer and leaves the
// request with that same exception.
#include "platform/core/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace kv {

// A failed transfer. Kind tells the failure apart so that callers can word it.
class ENetError : public Exception {
public:
    enum Kind { Socket, Http, UnknownProtocol, Other };
    ENetError(Kind kind, int code, const QString &message) : Exception(message), ErrorKind(kind), Code(code) {}
    Kind ErrorKind;
    int Code; // the HTTP status for Http, otherwise the transfer library's code
};

struct TNetProxy {
    QString Server; // empty: no proxy
    int Port = 0;
    QString User;
    QString Password;
};

// Every transfer's time-outs unless the caller sets its own (ms).
constexpr int kDefaultConnectTimeout = 15000;
constexpr int kDefaultReadTimeout = 30000;

class TNetClient {
public:
    TNetClient();
    ~TNetClient();
    TNetClient(const TNetClient &) = delete;
    TNetClient &operator=(const TNetClient &) = delete;

    bool HandleRedirects = true;
    int ConnectTimeout = kDefaultConnectTimeout; // ms
    int ReadTimeout = kDefaultReadTimeout;       // ms in which fewer than a byte a second arrive
    TNetProxy Proxy;
    // Byte counts of the body (low 32 bits are what progress bars take). OnWorkEnd follows every
    // begun transfer, a failed or aborted one too.
    std::function<void(qint64 max)> OnWorkBegin;
    std::function<void(qint64 position)> OnWork;
    std::function<void()> OnWorkEnd;

    // HEAD: the content length of the answer, -1 when the server does not tell.
    qint64 Head(const QString &url);
    // GET (http, https) or RETR (ftp, passive mode; user and password from the address).
    QByteArray Get(const QString &url);
    // POST (http, https) of a multipart form with one file part: the form field, the file name and
    // its bytes (content type chosen from the file name). The answer's body; a status of 400 or more
    // raises ENetError as Get does.
    QByteArray PostFile(const QString &url, const QString &field, const QString &fileName, const QByteArray &data);
    int ResponseCode() const { return m_responseCode; }
    // The address the last transfer ended at (after its redirects).
    QString EffectiveUrl() const { return m_effectiveUrl; }
    // A body longer than this ends the transfer with ENetError (256 MB by default).
    qint64 MaxBodySize = qint64(256) << 20;

private:
    struct TFilePart;
    QByteArray Perform(const QString &url, bool head, qint64 *length, const TFilePart *part = nullptr);
    int m_responseCode = 0;
    QString m_effectiveUrl;
};

} // namespace kv
