/*
 * Plays the server side of one SMTP conversation on a thread of its own, so that a test can run
 * the real mail client against it. The constructor opens a listening socket and starts Serve,
 * which answers command by command until the client quits or hangs up. Commands gather in one
 * string and the message lines in another; the tests read them after the mail call has returned.
 * The destructor ends the thread, so one object serves one connection.
 */
#pragma once
// A one-connection SMTP server on 127.0.0.1 for the mail tests: records every command and the message;
// refuses recipients whose address contains "nobody" and log-ons when told to.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

class SmtpServer {
public:
    explicit SmtpServer(bool refuseAuth = false) : m_refuseAuth(refuseAuth)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port; getsockname reads it back for Port().
        a.sin_port = 0;
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_listen, 1);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        // The socket already listens here, so a client may connect before Serve reaches accept.
        m_thread = std::thread([this] { Serve(); });
    }
    // Shutting the listening socket down wakes a Serve still waiting in accept; otherwise join
    // would hang when no client ever came.
    ~SmtpServer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        if (m_thread.joinable())
            m_thread.join();
    }
    int Port() const { return m_port; }
    std::string Transcript() const { return m_transcript; }
    std::string Message() const { return m_message; }

private:
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would kill the test process.
    void Send(int fd, const std::string &s) { ::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }
    bool ReadLine(int fd, std::string &line)
    {
        line.clear();
        char c;
        while (::recv(fd, &c, 1, 0) == 1) {
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return true;
            }
            line += c;
        }
        return false;
    }
    void Serve()
    {
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            return;
        Send(fd, "220 test ESMTP\r\n");
        std::string line;
        while (ReadLine(fd, line)) {
            m_transcript += line + "\n";
            const std::string cmd = line.substr(0, 4);
            if (cmd == "EHLO" || cmd == "HELO") {
                // STARTTLS is left out of this answer, and the TLS tests depend on that.
                Send(fd, "250-test\r\n250 AUTH PLAIN\r\n");
            } else if (cmd == "AUTH") {
                Send(fd, m_refuseAuth ? "535 authentication failed\r\n" : "235 ok\r\n");
            } else if (cmd == "MAIL") {
                Send(fd, "250 ok\r\n");
            } else if (cmd == "RCPT") {
                Send(fd, line.find("nobody") != std::string::npos ? "550 no such user\r\n" : "250 ok\r\n");
            } else if (cmd == "DATA") {
                Send(fd, "354 go\r\n");
                // Message lines stay out of the transcript, so a search there finds commands and
                // no message text.
                while (ReadLine(fd, line) && line != ".")
                    m_message += line + "\n";
                Send(fd, "250 queued\r\n");
            } else if (cmd == "QUIT") {
                Send(fd, "221 bye\r\n");
                break;
            } else {
                Send(fd, "250 ok\r\n");
            }
        }
        ::close(fd);
    }

    int m_listen = -1;
    int m_port = 0;
    bool m_refuseAuth;
    std::thread m_thread;
    std::string m_transcript;
    std::string m_message;
};

} // namespace
