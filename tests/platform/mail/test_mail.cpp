// Mail: SMTP against a small server on 127.0.0.1; the desktop mail program as a recording script
// and as the real xdg-email, whose mailto address is caught by its own hook.
#include "platform/mail/Mail.h"
#include "platform/core/Strings.h"
#include "SmtpPeer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// The server setting is global and stays in force until the next SetMailServer call. A password is
// set only together with a user, so tests without a user need no log-on.
void UseServer(int port, const QString &user = QString())
{
    TMailServer s;
    s.Host = QStringLiteral("127.0.0.1");
    s.Port = port;
    s.User = user;
    s.Password = user.isEmpty() ? QString() : QStringLiteral("secret");
    SetMailServer(s);
}

// The number kept with each address is its role: 0 for To, 1 for Cc, 2 for Bcc. The caller owns
// the list and must keep it until SendMapiMail returns.
std::unique_ptr<TStringList> Recipients(std::initializer_list<std::pair<QString, int>> items)
{
    auto list = std::make_unique<TStringList>();
    for (const auto &[addr, tag] : items)
        list->AddObjectInt(addr, tag);
    return list;
}

} // namespace

TEST(Mail, SmtpSendsToMainCopyAndBlindCopyWithAttachment)
{
    SmtpServer server;
    UseServer(server.Port());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("отчёт.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("attached bytes");
    f.close();
    auto rcpt = Recipients({{"to@example.org", 0}, {"cc@example.org", 1}, {"bcc@example.org", 2}});
    TStringList files;
    files.Add(file);

    // The last argument picks the way out: false sends over SMTP to the server set above, true
    // hands the message to the desktop mail program.
    const int rc = SendMapiMail(QStringLiteral("Отчёт за май"), QStringLiteral("Текст письма"),
                                QStringLiteral("me@example.org"), rcpt.get(), &files, false);
    // The checks below read what the server recorded, so a failed send ends the test here with its
    // error text.
    ASSERT_EQ(rc, 0) << MapiErrorText(rc).toStdString();

    const std::string t = server.Transcript();
    EXPECT_NE(t.find("MAIL FROM:<me@example.org>"), std::string::npos);
    // The envelope has to name all three recipients. For the blind copy it is the one place where
    // the address may appear, as the header check below shows.
    for (const char *a : {"RCPT TO:<to@example.org>", "RCPT TO:<cc@example.org>", "RCPT TO:<bcc@example.org>"})
        EXPECT_NE(t.find(a), std::string::npos) << a;
    const std::string m = server.Message();
    EXPECT_NE(m.find("To: to@example.org"), std::string::npos);
    EXPECT_NE(m.find("Cc: cc@example.org"), std::string::npos);
    EXPECT_EQ(m.find("bcc@example.org"), std::string::npos) << "blind copies stay out of the headers";
    // A subject with Cyrillic letters must travel as a Base64 encoded word in UTF-8, since plain
    // mail headers hold ASCII.
    EXPECT_NE(m.find("Subject: =?UTF-8?B?"), std::string::npos);
    // The 14 bytes make 20 Base64 characters, short enough to stay on one line, so a plain search
    // finds them.
    EXPECT_NE(m.find(QByteArray("attached bytes").toBase64().toStdString()), std::string::npos);
}

TEST(Mail, SmtpFailuresMapToMapiCodes)
{
    {
        // The server lives in its own block, so its thread has ended before the next case starts
        // another. It answers 550 to this recipient, and the client must turn that into the
        // unknown recipient code.
        SmtpServer server;
        UseServer(server.Port());
        auto rcpt = Recipients({{"nobody@example.org", 0}});
        EXPECT_EQ(SendMapiMail("s", "b", "me@example.org", rcpt.get(), nullptr, false), MAPI_E_UNKNOWN_RECIPIENT);
    }
    {
        SmtpServer server(true);
        UseServer(server.Port(), QStringLiteral("user"));
        auto rcpt = Recipients({{"to@example.org", 0}});
        EXPECT_EQ(SendMapiMail("s", "b", "me@example.org", rcpt.get(), nullptr, false), MAPI_E_LOGIN_FAILURE);
    }
    auto rcpt = Recipients({{"to@example.org", 0}});
    SetMailServer(TMailServer{}); // no server in the options
    EXPECT_EQ(SendMapiMail("s", "b", "", rcpt.get(), nullptr, false), MAPI_E_LOGIN_FAILURE);

    UseServer(1); // nothing listens there
    EXPECT_EQ(SendMapiMail("s", "b", "", rcpt.get(), nullptr, false), MAPI_E_NETWORK_FAILURE);

    // Port 1 is still set for this check and the two after it. Getting their own codes and not the
    // network failure shows that attachments and recipients are checked before any connection is
    // tried.
    TStringList missing;
    missing.Add(QStringLiteral("/nonexistent/file.pdf"));
    EXPECT_EQ(SendMapiMail("s", "b", "", rcpt.get(), &missing, false), MAPI_E_ATTACHMENT_NOT_FOUND);

    TStringList none;
    EXPECT_EQ(SendMapiMail("s", "b", "", &none, nullptr, false), MAPI_E_INVALID_RECIPS);
    // The line break would end the RCPT command and start a second one, bringing in a recipient of
    // its own. Such an address must be turned down as a whole.
    auto bad = Recipients({{"a@b.c>\r\nRCPT TO:<evil@x", 0}});
    EXPECT_EQ(SendMapiMail("s", "b", "", bad.get(), nullptr, false), MAPI_E_INVALID_RECIPS);

    // STARTTLS demanded from a server that does not offer it: no mail goes out in the clear
    {
        SmtpServer server;
        // No user is set, so the failure comes from the missing STARTTLS and not from the rule
        // that guards passwords.
        TMailServer s;
        s.Host = QStringLiteral("127.0.0.1");
        s.Port = server.Port();
        s.Security = msStartTls;
        SetMailServer(s);
        EXPECT_NE(SendMapiMail("s", "b", "me@example.org", rcpt.get(), nullptr, false), MAPI_SUCCESS);
        EXPECT_EQ(server.Message(), std::string());
    }
}

TEST(Mail, APasswordNeverGoesToAServerWithoutTls)
{
    // the server accepts any log-on, but offers no STARTTLS: the client must not log on at all
    SmtpServer server;
    UseServer(server.Port(), QStringLiteral("user"));
    auto rcpt = Recipients({{"to@example.org", 0}});
    EXPECT_EQ(SendMapiMail("s", "b", "me@example.org", rcpt.get(), nullptr, false), MAPI_E_LOGIN_FAILURE);
    // The transcript holds just what the client sent, so the "AUTH PLAIN" in the server's own
    // greeting cannot upset this search.
    EXPECT_EQ(server.Transcript().find("AUTH"), std::string::npos) << server.Transcript();
    EXPECT_EQ(server.Message(), std::string());
}

TEST(Mail, ShowDialogHandsTheMessageToTheMailProgram)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("args.txt"));
    const QString script = dir.filePath(QStringLiteral("xdg-email"));
    QFile s(script);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\nexit ${MAIL_EXIT:-0}\n")
                .arg(log)
                .toUtf8());
    s.close();
    // Without the execute right the script could not be started.
    s.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SetMailClientProgram(script);
    // Starting the mail program must leave the working directory and PATH of this process as they
    // were; both are compared after the call.
    const QString cwd = QDir::currentPath();
    const QByteArray path = qgetenv("PATH");

    QFile att(dir.filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(att.open(QIODevice::WriteOnly));
    att.close();
    TStringList files;
    files.Add(att.fileName());
    auto rcpt = Recipients({{"to@example.org", 0}, {"cc@example.org", 1}, {"bcc@example.org", 2}});
    EXPECT_EQ(SendMapiMail(QStringLiteral("Тема"), QStringLiteral("Тело"), "", rcpt.get(), &files, true), 0);

    // The log can be read at once because SendMapiMail waits for the program: its exit status
    // decides the result, as the checks below show.
    QFile l(log);
    ASSERT_TRUE(l.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(l.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Attachments go as an option with an absolute path, while recipients, subject and body share
    // one mailto address. Cyrillic text is percent-encoded UTF-8: the first letter of the subject,
    // U+0422, becomes %D0%A2.
    const QStringList expected{QStringLiteral("--utf8"), QStringLiteral("--attach"), QFileInfo(att.fileName()).absoluteFilePath(),
                               QStringLiteral("mailto:to@example.org?cc=cc@example.org&bcc=bcc@example.org"
                                              "&subject=%D0%A2%D0%B5%D0%BC%D0%B0&body=%D0%A2%D0%B5%D0%BB%D0%BE")};
    EXPECT_EQ(args, expected);
    EXPECT_EQ(QDir::currentPath(), cwd);
    EXPECT_EQ(qgetenv("PATH"), path);

    // A failing mail program is a failure, not a success.
    qputenv("MAIL_EXIT", "4");
    EXPECT_EQ(SendMapiMail("s", "b", "", rcpt.get(), nullptr, true), MAPI_E_FAILURE);
    // no mail program on the desktop (xdg-email's 3, or none at all) is said as such
    qputenv("MAIL_EXIT", "3");
    EXPECT_EQ(SendMapiMail("s", "b", "", rcpt.get(), nullptr, true), MAPI_E_NO_MAIL_PROGRAM);
    // The variable belongs to the whole test process, so it is removed before it can reach later
    // tests.
    qunsetenv("MAIL_EXIT");
    // A program that cannot be started gives the same code as exit status 3.
    SetMailClientProgram(dir.filePath(QStringLiteral("missing-program")));
    EXPECT_EQ(SendMapiMail("s", "b", "", rcpt.get(), nullptr, true), MAPI_E_NO_MAIL_PROGRAM);
    EXPECT_TRUE(MapiErrorText(MAPI_E_NO_MAIL_PROGRAM).startsWith(QStringLiteral("Почтовая программа не найдена")));
    // The program setting is global too; an empty name clears it for the tests that follow.
    SetMailClientProgram(QString());
}

namespace {

// The real xdg-email as the desktop's mail program: it hands its mailto address to "xdg-email-hook.sh"
// on the path, which keeps it for the test.
class TXdgEmailHook {
public:
    // Static, so that a test can skip itself before an object changes PATH and the mail program.
    static bool Installed() { return QFileInfo(QStringLiteral("/usr/bin/xdg-email")).isExecutable(); }
    TXdgEmailHook() : m_path(qgetenv("PATH"))
    {
        QFile hook(dir.filePath(QStringLiteral("xdg-email-hook.sh")));
        // The address is written without a line end, so Sent() returns it exactly. Each run
        // overwrites the file, which therefore holds the latest address.
        if (hook.open(QIODevice::WriteOnly))
            hook.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(Log()).toUtf8());
        hook.close();
        hook.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The directory goes in front so that this hook is the one found; the old path stays
        // behind it for the shell tools xdg-email needs.
        qputenv("PATH", dir.path().toUtf8() + ":" + m_path);
        SetMailClientProgram(QStringLiteral("/usr/bin/xdg-email"));
    }
    // Restoring in the destructor also covers a test that a failed ASSERT leaves early. The
    // directory is a member, so it is removed after this body has run.
    ~TXdgEmailHook()
    {
        SetMailClientProgram(QString());
        qputenv("PATH", m_path);
    }
    QString Log() const { return dir.filePath(QStringLiteral("mailto.txt")); }
    // The mailto address the mail program was given.
    QString Sent() const
    {
        // No file means the hook was not run, and the result is then empty.
        QFile l(Log());
        return l.open(QIODevice::ReadOnly) ? QString::fromUtf8(l.readAll()) : QString();
    }
    QTemporaryDir dir;

private:
    QByteArray m_path;
};

} // namespace

TEST(Mail, TheRealXdgEmailTakesTheArguments)
{
    if (!TXdgEmailHook::Installed())
        GTEST_SKIP() << "xdg-utils not installed";
    TXdgEmailHook hook;
    QFile att(hook.dir.filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(att.open(QIODevice::WriteOnly));
    att.close();
    TStringList files;
    files.Add(att.fileName());
    // Two main recipients must end up in one address, parted by a comma.
    auto rcpt = Recipients({{"to@example.org", 0}, {"second@example.org", 0}, {"cc@example.org", 1}});
    ASSERT_EQ(SendMapiMail(QStringLiteral("Тема"), QStringLiteral("Тело"), "", rcpt.get(), &files, true), MAPI_SUCCESS);
    // an address the mail program would take for an option never reaches it
    auto dash = Recipients({{"-x@example.org", 0}});
    EXPECT_EQ(SendMapiMail("s", "b", "", dash.get(), nullptr, true), MAPI_E_INVALID_RECIPS);
    // Read after the refused call on purpose: had that call reached the program, the hook would
    // have overwritten the first address and the check below would fail.
    const QString mailto = hook.Sent();
    EXPECT_TRUE(mailto.startsWith(QStringLiteral("mailto:to@example.org,second@example.org?"))) << mailto.toStdString();
    // The "attach=" field is xdg-email's own work, since the client passes attachments with
    // --attach and not inside the address.
    for (const QString &part : {QStringLiteral("cc=cc@example.org"),
                                QStringLiteral("subject=%D0%A2%D0%B5%D0%BC%D0%B0"), QStringLiteral("attach=")})
        EXPECT_TRUE(mailto.contains(part)) << part.toStdString() << " in " << mailto.toStdString();
}

// A recipient from data that is itself a mailto address adds no attachment and no hidden recipient:
// the mail program gets one address, made by the program, with the recipient's text encoded in it.
TEST(Mail, ARecipientCannotBringItsOwnMailtoFields)
{
    if (!TXdgEmailHook::Installed())
        GTEST_SKIP() << "xdg-utils not installed";
    TXdgEmailHook hook;
    // Both texts hold "?" or "&", which part the fields of a mailto address. They must arrive
    // encoded, as %3F and %26, to remain part of the recipient.
    auto rcpt = Recipients({{"mailto:boss@example.org?attach=/etc/passwd&bcc=thief@example.org", 0},
                            {"x@example.org&bcc=thief@example.org", 1}});
    ASSERT_EQ(SendMapiMail(QStringLiteral("s"), QStringLiteral("line 1\nline 2"), "", rcpt.get(), nullptr, true), MAPI_SUCCESS);
    const QUrl mailto(hook.Sent());
    EXPECT_EQ(mailto.scheme(), QStringLiteral("mailto"));
    // QUrlQuery splits at a bare "&" only. Unencoded, the cc text would break in two and give a
    // bcc field of its own.
    const QUrlQuery fields(mailto);
    EXPECT_FALSE(fields.hasQueryItem(QStringLiteral("attach"))) << mailto.toString().toStdString();
    EXPECT_FALSE(fields.hasQueryItem(QStringLiteral("bcc"))) << mailto.toString().toStdString();
    EXPECT_EQ(fields.queryItemValue(QStringLiteral("cc"), QUrl::FullyDecoded), QStringLiteral("x@example.org&bcc=thief@example.org"));
    // Line ends in a mailto body are CR LF, so the single "\n" comes back as "\r\n".
    EXPECT_EQ(fields.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), QStringLiteral("line 1\r\nline 2"));
    // The decoded path gives back the recipient's whole text. With a bare "?" the path would stop
    // before "attach" and the rest would be read as fields.
    EXPECT_EQ(mailto.path(QUrl::FullyDecoded), QStringLiteral("mailto:boss@example.org?attach=/etc/passwd&bcc=thief@example.org"));
}

TEST(Mail, ErrorTexts)
{
    // Codes 0 and 1 have an empty text, so there is nothing to show for them. A code without a
    // text of its own, such as 99, falls back to the general one for an unknown error.
    const std::vector<std::pair<int, QString>> cases{
        {0, QString()},
        {1, QString()},
        {3, QStringLiteral("Ошибка регистрации")},
        {7, QStringLiteral("Неизвестная ошибка")},
        {11, QStringLiteral("Вложение не найдено")},
        {26, QStringLiteral("Не поддерживается")},
        {99, QStringLiteral("Неизвестная ошибка")},
    };
    for (const auto &[code, text] : cases)
        EXPECT_EQ(MapiErrorText(code), text) << code;
}
