// Transfers against local HTTP, proxy and FTP servers: bodies, errors by kind, redirects, the proxy
// with basic authentication, work events and an aborted transfer.
#include "platform/net/NetClient.h"
#include "tests/platform/net/LocalServers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace kv;

namespace {

// Each test gets a fresh directory with a.txt (5 bytes) and sub/b.txt (5000 bytes). The tests
// below check these sizes as numbers, so the files cannot change alone. The servers are locals of
// the test bodies and are killed before the directory is removed.
class NetClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body, so no server starts on
        // a missing directory.
        ASSERT_TRUE(dir.isValid());
        Write(QStringLiteral("a.txt"), "hello");
        QDir(dir.path()).mkpath(QStringLiteral("sub"));
        Write(QStringLiteral("sub/b.txt"), QByteArray(5000, 'b'));
    }
    void Write(const QString &name, const QByteArray &data)
    {
        // A failed open ends only this helper, but the fatal failure it records still keeps the
        // test body from running.
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QTemporaryDir dir;
};

// A port nobody listens on.
int ClosedPort()
{
    // The system picks a free port for the listener. The number has to be read while the socket
    // still listens; the destructor then closes it on return.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

// kind and code mean something only when ok is false; after a success they keep these defaults.
struct Outcome {
    bool ok = false;
    QByteArray body;
    ENetError::Kind kind = ENetError::Other;
    int code = 0;
};

Outcome Fetch(TNetClient &client, const QString &url)
{
    Outcome o;
    try {
        // ok is set only after Get has returned, so a throwing Get leaves it false and the body
        // empty. Exceptions other than ENetError pass through to the test.
        o.body = client.Get(url);
        o.ok = true;
    } catch (const ENetError &e) {
        o.kind = e.ErrorKind;
        o.code = e.Code;
    }
    return o;
}

} // namespace

TEST_F(NetClientTest, HttpBodiesErrorsAndRedirects)
{
    // The macro declares the variable here and may leave the function by a skip or a fatal
    // failure, so it has to stand in the test body itself.
    KV_START_SERVER(http, QStringLiteral("http"), dir.path());
    struct Case {
        QString path;
        bool ok;
        QByteArray body;
        ENetError::Kind kind;
        int code;
    };
    // For the kind Http the code is the status of the last answer: redirect/missing.txt gives the
    // 404 of its target, not the status of the redirect.
    const std::vector<Case> cases = {
        {QStringLiteral("a.txt"), true, "hello", ENetError::Other, 0},
        {QStringLiteral("redirect/a.txt"), true, "hello", ENetError::Other, 0},
        {QStringLiteral("missing.txt"), false, {}, ENetError::Http, 404},
        {QStringLiteral("status/401"), false, {}, ENetError::Http, 401},
        {QStringLiteral("redirect/missing.txt"), false, {}, ENetError::Http, 404},
        {QStringLiteral("loop"), false, {}, ENetError::Other, 47}, // too many redirects
    };
    for (const Case &c : cases) {
        // A new client for each row, so that no outcome depends on the transfer before it.
        TNetClient client;
        const Outcome o = Fetch(client, http.Http(c.path));
        EXPECT_EQ(o.ok, c.ok) << c.path.toStdString();
        if (c.ok) {
            EXPECT_EQ(o.body, c.body) << c.path.toStdString();
        } else {
            EXPECT_EQ(o.kind, c.kind) << c.path.toStdString();
            EXPECT_EQ(o.code, c.code) << c.path.toStdString();
        }
    }
    TNetClient client;
    // Head returns the length without fetching the body; behind a redirect it is the length of the
    // target.
    EXPECT_EQ(client.Head(http.Http(QStringLiteral("sub/b.txt"))), 5000);
    EXPECT_EQ(client.Head(http.Http(QStringLiteral("redirect/sub/b.txt"))), 5000);
}

TEST_F(NetClientTest, ABodyPastTheLimitEndsTheTransfer)
{
    KV_START_SERVER(http, QStringLiteral("http"), dir.path());
    TNetClient client;
    // 256 << 20 is 268435456 bytes, the limit of a client nobody has configured.
    EXPECT_EQ(client.MaxBodySize, qint64(256) << 20);
    client.MaxBodySize = 1000; // sub/b.txt has 5000 bytes
    // The limit holds for the body behind the redirect too: 5000 bytes against 1000. The server
    // answers without an error status, so the kind is Other and not Http.
    const Outcome o = Fetch(client, http.Http(QStringLiteral("redirect/sub/b.txt")));
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.kind, ENetError::Other);
    // The limit is inclusive: a body of exactly 5000 bytes passes. The same client is used on
    // purpose, since a broken-off transfer must not spoil the next one.
    client.MaxBodySize = 5000;
    EXPECT_TRUE(Fetch(client, http.Http(QStringLiteral("sub/b.txt"))).ok);
    // where the transfer ended after its redirects
    EXPECT_EQ(client.EffectiveUrl(), http.Http(QStringLiteral("sub/b.txt")));
    EXPECT_TRUE(Fetch(client, http.Http(QStringLiteral("redirect/a.txt"))).ok);
    EXPECT_EQ(client.EffectiveUrl(), http.Http(QStringLiteral("a.txt")));
}

TEST_F(NetClientTest, NoServerAndUnknownProtocol)
{
    TNetClient client;
    client.ConnectTimeout = 5000;
    Outcome o = Fetch(client, QStringLiteral("http://127.0.0.1:%1/a.txt").arg(ClosedPort()));
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.kind, ENetError::Socket);
    // The scheme alone decides here; no server has to stand behind the address.
    o = Fetch(client, QStringLiteral("gopher://127.0.0.1/a.txt"));
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.kind, ENetError::UnknownProtocol);
}

// A server that answers with a header and then trickles one byte of the body every two seconds.
class TricklingServer {
public:
    // The socket listens before the thread starts, so a client may connect as soon as the
    // constructor returns; its connection waits in the queue until accept takes it.
    TricklingServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port 0, which lets the system choose a free one;
        // getsockname reads it back.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_listen, 1);
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        Port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            // Exactly one connection is served. If no client comes, the shutdown in the destructor
            // ends this wait with an error and the thread returns.
            const int c = ::accept(m_listen, nullptr, nullptr);
            if (c < 0)
                return;
            // The literal's closing zero is not sent, as it would count as the first body byte.
            // The header promises 1000 bytes while the loop sends at most 100, so the body never
            // completes. MSG_NOSIGNAL turns a client that has left into an error return instead of
            // a SIGPIPE that would end the test program.
            const char head[] = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
            ::send(c, head, sizeof head - 1, MSG_NOSIGNAL);
            for (int i = 0; i < 100 && !m_stop; ++i) {
                if (::send(c, "x", 1, MSG_NOSIGNAL) != 1)
                    break;
                // Twenty naps of 100 ms make the two seconds; in slices the stop flag is seen soon
                // and the destructor does not wait out a whole pause.
                for (int t = 0; t < 20 && !m_stop; ++t)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ::close(c);
        });
    }
    ~TricklingServer()
    {
        // The flag comes first, so that the loops end; the shutdown wakes a waiting accept; the
        // join comes last, because destroying a thread that was not joined terminates the program.
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }
    int Port = 0;

private:
    int m_listen = -1;
    // Written by the destroying thread and read by the serving one, hence atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST_F(NetClientTest, APeerThatTricklesItsBytesIsLeftAfterTheReadTimeOut)
{
    TNetClient client;
    EXPECT_GT(client.ConnectTimeout, 0) << "every transfer has time-outs of its own";
    EXPECT_GT(client.ReadTimeout, 0);
    TricklingServer server;
    // A byte arrives every two seconds, inside the three seconds allowed, so a time-out that
    // started anew with each byte would never fire.
    client.ReadTimeout = 3000;
    QElapsedTimer t;
    t.start();
    const Outcome o = Fetch(client, QStringLiteral("http://127.0.0.1:%1/a.dkvn").arg(server.Port));
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.kind, ENetError::Socket);
    EXPECT_LT(t.elapsed(), 60000) << "a hundred bytes at one in two seconds would take 200 s";
}

TEST_F(NetClientTest, ProxyWithBasicAuthentication)
{
    KV_START_SERVER(http, QStringLiteral("http"), dir.path());
    KV_START_SERVER(proxy, QStringLiteral("proxy"), QStringLiteral("pu"), QStringLiteral("pp"));
    struct Case {
        QString user, password;
        bool ok;
        int code;
    };
    // A wrong password and no credentials at all both end with the proxy's own 407; the http
    // server behind it is never the one refusing.
    const std::vector<Case> cases = {
        {QStringLiteral("pu"), QStringLiteral("pp"), true, 0},
        {QStringLiteral("pu"), QStringLiteral("wrong"), false, 407},
        {QString(), QString(), false, 407},
    };
    for (const Case &c : cases) {
        TNetClient client;
        client.Proxy = {QStringLiteral("127.0.0.1"), proxy.Port(), c.user, c.password};
        const Outcome o = Fetch(client, http.Http(QStringLiteral("a.txt")));
        EXPECT_EQ(o.ok, c.ok) << c.password.toStdString();
        if (c.ok)
            EXPECT_EQ(o.body, QByteArray("hello"));
        else
            EXPECT_EQ(o.code, c.code);
    }
    // a proxy that is not there fails as a socket error, not as a direct fetch
    TNetClient client;
    // The http server still runs, so a client that quietly went around the dead proxy would
    // succeed and be caught here.
    client.Proxy = {QStringLiteral("127.0.0.1"), ClosedPort(), QString(), QString()};
    const Outcome o = Fetch(client, http.Http(QStringLiteral("a.txt")));
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.kind, ENetError::Socket);
}

TEST_F(NetClientTest, WorkEventsAndAbortedTransfer)
{
    KV_START_SERVER(http, QStringLiteral("http"), dir.path());
    TNetClient client;
    qint64 max = -1, last = -1;
    int ends = 0;
    client.OnWorkBegin = [&](qint64 m) { max = m; };
    client.OnWork = [&](qint64 p) { last = p; };
    client.OnWorkEnd = [&] { ++ends; };
    EXPECT_EQ(client.Get(http.Http(QStringLiteral("sub/b.txt"))).size(), 5000);
    // The begin event brings the announced length, the work event the bytes so far, and the end
    // event comes once.
    EXPECT_EQ(max, 5000);
    EXPECT_EQ(last, 5000);
    EXPECT_EQ(ends, 1);

    // the work event raises the silent abort after the first bytes: the request ends with it
    max = -1;
    ends = 0;
    // Events that still report 0 bytes pass; the first one with data throws. The exception has to
    // leave Get as EAbort, not turned into an ENetError.
    client.OnWork = [&](qint64 p) {
        if (p > 0)
            throw EAbort();
    };
    EXPECT_THROW(client.Get(http.Http(QStringLiteral("slow/2000000"))), EAbort);
    // The full length was announced before the abort, although the body never arrived in full.
    EXPECT_EQ(max, 2000000);
    EXPECT_EQ(ends, 1); // the bar is reset after an abort too
}

TEST_F(NetClientTest, FtpWithUserAndPassword)
{
    KV_START_SERVER(ftp, QStringLiteral("ftp"), dir.path(), QStringLiteral("fu"), QStringLiteral("fp"));
    // The first arg fills %1 with the password and the second fills %2 with the port.
    const QString base = QStringLiteral("ftp://fu:%1@127.0.0.1:%2/");
    TNetClient client;
    EXPECT_EQ(client.Get(base.arg(QStringLiteral("fp")).arg(ftp.Port()) + QStringLiteral("sub/b.txt")).size(), 5000);
    // A refused login and a missing file both have the kind Other; Http is kept for HTTP statuses.
    for (const QString &url : {base.arg(QStringLiteral("bad")).arg(ftp.Port()) + QStringLiteral("a.txt"),
                               base.arg(QStringLiteral("fp")).arg(ftp.Port()) + QStringLiteral("missing.txt")}) {
        const Outcome o = Fetch(client, url);
        EXPECT_FALSE(o.ok) << url.toStdString();
        EXPECT_EQ(o.kind, ENetError::Other) << url.toStdString();
    }
}

TEST_F(NetClientTest, PostOfOneFilePart)
{
    KV_START_SERVER(http, QStringLiteral("http"), dir.path());
    TNetClient client;
    // The length is given because the data holds a zero byte: 2 + 8 + 1 + 5 characters and the
    // literal's closing zero make 17. A constructor that looks for the end itself would stop at
    // the zero in the middle.
    const QByteArray data("\x1f\x8b binary \0 part", 17);
    EXPECT_EQ(client.PostFile(http.Http(QStringLiteral("ok/upload.php")), QStringLiteral("userfile"),
                              QStringLiteral("r.xml.gz"), data),
              QByteArray());
    EXPECT_EQ(client.ResponseCode(), 200);
    QFile kept(dir.filePath(QStringLiteral("uploads/userfile/r.xml.gz")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), data) << "the part arrives byte for byte under its field and file name";

    // A refusal in the answer's text does not raise; PostFile returns the text and the caller has
    // to look at it. Only an empty answer came with the accepted upload above.
    EXPECT_EQ(client.PostFile(http.Http(QStringLiteral("refuse/upload.php")), QStringLiteral("userfile"),
                              QStringLiteral("r.xml.gz"), data),
              QByteArray("not accepted"));
    try {
        client.PostFile(http.Http(QStringLiteral("fail/upload.php")), QStringLiteral("userfile"),
                        QStringLiteral("r.xml.gz"), data);
        ADD_FAILURE() << "a 500 answer raises";
    } catch (const ENetError &e) {
        EXPECT_EQ(e.ErrorKind, ENetError::Http);
        EXPECT_EQ(e.Code, 500);
    }
    // No server is started for this address: the scheme alone has to be refused.
    EXPECT_THROW(client.PostFile(QStringLiteral("ftp://127.0.0.1/x"), QStringLiteral("userfile"),
                                 QStringLiteral("r"), data),
                 ENetError)
        << "forms go over http only";
}
