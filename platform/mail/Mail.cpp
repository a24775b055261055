/*
 * Takes one message and either opens it in the desktop's mail program or sends it to an SMTP
 * server. SendMapiMail drives both ways: it sorts and checks recipients, checks attachments,
 * disables the windows, then picks ComposeInMailProgram or SendBySmtp by showDialog. Failures come
 * back as return codes, and an exception ends as MAPI_E_FAILURE. The server and the program name
 * are process-wide settings, so SetMailServer has to run before a message can go out without the
 * dialog.
 */
#include "platform/mail/Mail.h"

#include "platform/core/Strings.h"
#include "platform/net/CurlEasy.h"
#include "platform/net/NetClient.h"

#include <QApplication>
#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QUrl>
#include <QWidget>

#include <vector>

namespace kv {

namespace {

TMailServer &ServerSlot()
{
    static TMailServer server;
    return server;
}

QString &ProgramSlot()
{
    static QString program = QStringLiteral("xdg-email");
    return program;
}

// Windows of the application are disabled while the message goes out, as the mail call is modal.
class TDisableWindows {
public:
    TDisableWindows()
    {
        // Only windows enabled at this moment are remembered, so one that was already disabled
        // stays so after the destructor.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isEnabled()) {
                m_windows.append(w);
                w->setEnabled(false);
            }
    }
    ~TDisableWindows()
    {
        for (const QPointer<QWidget> &w : m_windows)
            if (w)
                w->setEnabled(true);
    }

private:
    // QPointer turns null when its window is destroyed, so the destructor skips a window that is
    // gone.
    QList<QPointer<QWidget>> m_windows;
};

struct Recipients {
    QStringList to, cc, bcc;
};

// Sorts addresses by the integer tag of each entry: tags 0, 1, 2 and 7 land in to, cc, bcc and to.
// A null list gives three empty lists.
Recipients SplitRecipients(const TStrings *list)
{
    Recipients r;
    if (!list)
        return r;
    for (int i = 0; i < list->Count(); ++i) {
        // Trimming comes before ValidAddress, so a line break at either end is dropped here and
        // only one inside leads to a refusal. Blank entries are skipped, not refused.
        const QString addr = list->Strings(i).trimmed();
        if (addr.isEmpty())
            continue;
        switch (list->ObjectInt(i)) {
        case 1: r.cc << addr; break;
        case 2: r.bcc << addr; break;
        default: r.to << addr; break;
        }
    }
    return r;
}

// Attachments must exist and be readable before anything goes out.
int CheckAttachments(const TStrings *attachments, QStringList &paths)
{
    if (!attachments)
        return MAPI_SUCCESS;
    for (int i = 0; i < attachments->Count(); ++i) {
        const QString path = attachments->Strings(i);
        QFileInfo fi(path);
        // A directory or an empty path counts as not found. The first bad entry ends the loop with
        // paths only partly filled, so the caller must not use it then.
        if (!fi.exists() || !fi.isFile())
            return MAPI_E_ATTACHMENT_NOT_FOUND;
        if (!fi.isReadable())
            return MAPI_E_ATTACHMENT_OPEN_FAILURE;
        // An absolute path cannot start with a dash, so the mail program will not take a file name
        // for an option.
        paths << fi.absoluteFilePath();
    }
    return MAPI_SUCCESS;
}

// Addresses go to a command line or an SMTP command: no line breaks or angle brackets inside, and
// no leading dash that a mail program would read as an option.
bool ValidAddress(const QString &a)
{
    for (QChar c : a)
        if (c < QChar(0x20) || c == QLatin1Char('<') || c == QLatin1Char('>'))
            return false;
    return !a.isEmpty() && !a.startsWith(QLatin1Char('-'));
}

QString MailtoUri(const QString &subject, const QString &body, const Recipients &r)
{
    // A comma, "&" or "?" inside a part is encoded, so the separators added below keep their
    // meaning: the subject "A&B" becomes subject=A%26B, not a second field.
    const auto encode = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text, "@")); };
    QStringList to;
    for (const QString &a : r.to)
        to << encode(a);
    QStringList fields;
    for (const QString &a : r.cc)
        fields << QStringLiteral("cc=") + encode(a);
    for (const QString &a : r.bcc)
        fields << QStringLiteral("bcc=") + encode(a);
    if (!subject.isEmpty())
        fields << QStringLiteral("subject=") + encode(subject);
    // Line endings are first reduced to LF, then widened to CRLF; widening at once would turn an
    // existing CRLF into CR CR LF.
    if (!body.isEmpty()) // line breaks as the mailto scheme writes them
        fields << QStringLiteral("body=") + encode(QString(body).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n")));
    QString uri = QStringLiteral("mailto:") + to.join(u',');
    if (!fields.isEmpty())
        uri += u'?' + fields.join(u'&');
    return uri;
}

int ComposeInMailProgram(const QString &subject, const QString &body, const Recipients &r,
                         const QStringList &files)
{
    QStringList args;
    args << QStringLiteral("--utf8");
    // QProcess passes the list on without a shell, so blanks and quotes in a path need no
    // escaping.
    for (const QString &f : files)
        args << QStringLiteral("--attach") << f;
    // xdg-email takes an argument that starts with "mailto:" as the whole address, fields and all: a
    // recipient from data could add attachments or hidden recipients that way. The address is made
    // here, every part percent-encoded, and is the only one the mail program gets.
    args << MailtoUri(subject, body, r);

    QProcess proc;
    proc.setProgram(MailClientProgram());
    proc.setArguments(args);
    proc.start();
    if (!proc.waitForStarted())
        return MAPI_E_NO_MAIL_PROGRAM;
    // -1 switches off the default 30-second limit: the call blocks until the program ends, however
    // long that takes.
    proc.waitForFinished(-1);
    if (proc.exitStatus() != QProcess::NormalExit)
        return MAPI_E_FAILURE;
    switch (proc.exitCode()) {
    case 0: return MAPI_SUCCESS;
    case 3: return MAPI_E_NO_MAIL_PROGRAM; // xdg-email found no program to hand the message to
    case 2: return MAPI_E_ATTACHMENT_NOT_FOUND;
    case 5: return MAPI_E_ATTACHMENT_OPEN_FAILURE;
    default: return MAPI_E_FAILURE;
    }
}

QByteArray HeaderLine(const char *name, const QString &value)
{
    // MailHeaderWord turns control characters into spaces, so a subject with a line break cannot
    // start a new header line.
    return QByteArray(name) + ": " + MailHeaderWord(value).toUtf8();
}

// The order of the tests matters. A refused recipient can surface as a plain send error, which
// also counts as a connection failure, so the server's reply is looked at first: CURLE_SEND_ERROR
// with reply 550 gives MAPI_E_UNKNOWN_RECIPIENT, with reply 0 MAPI_E_NETWORK_FAILURE.
int MapCurlResult(CURLcode rc, long response)
{
    if (rc == CURLE_OK)
        return MAPI_SUCCESS;
    // CURLE_USE_SSL_FAILED: the server offers no TLS, so the password is not sent in the clear
    if (rc == CURLE_LOGIN_DENIED || rc == CURLE_USE_SSL_FAILED)
        return MAPI_E_LOGIN_FAILURE;
    if (response == 550 || response == 551 || response == 553)
        return MAPI_E_UNKNOWN_RECIPIENT;
    if (response == 535 || response == 530)
        return MAPI_E_LOGIN_FAILURE;
    const bool network = TCurlEasy::IsConnectionFailure(rc) || rc == CURLE_SSL_CONNECT_ERROR ||
                         rc == CURLE_PEER_FAILED_VERIFICATION;
    return network ? MAPI_E_NETWORK_FAILURE : MAPI_E_FAILURE;
}

int SendBySmtp(const QString &subject, const QString &body, const QString &sender, const Recipients &r,
               const QStringList &files)
{
    const TMailServer server = MailServer();
    if (server.Host.trimmed().isEmpty())
        return MAPI_E_LOGIN_FAILURE;
    // The sender was not among the addresses SendMapiMail checked, so it is checked here. When
    // both sources are empty, the envelope sender becomes "<>" and no From line is written.
    const QString from = sender.isEmpty() ? server.Sender : sender;
    if (!from.isEmpty() && !ValidAddress(from))
        return MAPI_E_INVALID_RECIPS;

    TCurlEasy easy;
    CURL *curl = easy.Handle();
    if (!curl)
        return MAPI_E_FAILURE;

    // Only msTls uses smtps, where TLS starts with the connection. The other modes begin as plain
    // smtp and can switch to TLS by STARTTLS.
    const QByteArray url = QStringLiteral("%1://%2:%3")
                               .arg(server.Security == msTls ? QStringLiteral("smtps") : QStringLiteral("smtp"),
                                    server.Host.trimmed())
                               .arg(server.Port)
                               .toUtf8();
    Curl().curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    Curl().curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    easy.SetConnectTimeout(30000);
    easy.SetProxy(TNetProxy{}); // mail goes to its server directly
    // a user name means a password goes over the line: then TLS is required, never only tried
    if (server.Security != msTls)
        Curl().curl_easy_setopt(curl, CURLOPT_USE_SSL, long(server.Security == msStartTls || !server.User.isEmpty()
                                                           ? CURLUSESSL_ALL
                                                           : CURLUSESSL_TRY));
    const QByteArray user = server.User.toUtf8(), password = server.Password.toUtf8();
    if (!server.User.isEmpty()) {
        Curl().curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        Curl().curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    const QByteArray mailFrom = "<" + from.toUtf8() + ">";
    Curl().curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mailFrom.constData());

    std::vector<QByteArray> keep;
    curl_slist *rcpt = nullptr;
    // The envelope takes all three lists, as it decides who gets the message. The header lines
    // below name only to and cc, which keeps blind copies hidden from the other recipients.
    for (const QStringList *list : {&r.to, &r.cc, &r.bcc})
        for (const QString &a : *list) {
            keep.push_back("<" + a.toUtf8() + ">");
            rcpt = Curl().curl_slist_append(rcpt, keep.back().constData());
        }
    Curl().curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);

    // The handle keeps only a pointer to this list and to rcpt, so both must live until the
    // transfer is over.
    curl_slist *headers = nullptr;
    std::vector<QByteArray> headerTexts;
    if (!from.isEmpty())
        headerTexts.push_back(HeaderLine("From", from));
    if (!r.to.isEmpty())
        headerTexts.push_back(HeaderLine("To", r.to.join(QStringLiteral(", "))));
    if (!r.cc.isEmpty())
        headerTexts.push_back(HeaderLine("Cc", r.cc.join(QStringLiteral(", "))));
    headerTexts.push_back(HeaderLine("Subject", subject));
    for (const QByteArray &h : headerTexts)
        headers = Curl().curl_slist_append(headers, h.constData());
    Curl().curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    curl_mime *mime = Curl().curl_mime_init(curl);
    curl_mimepart *part = Curl().curl_mime_addpart(mime);
    const QByteArray text = body.toUtf8();
    Curl().curl_mime_data(part, text.constData(), size_t(text.size()));
    Curl().curl_mime_type(part, "text/plain; charset=UTF-8");
    Curl().curl_mime_encoder(part, "quoted-printable");
    for (const QString &f : files) {
        part = Curl().curl_mime_addpart(mime);
        const QByteArray path = f.toUtf8();
        const QByteArray name = QFileInfo(f).fileName().toUtf8();
        // The file may have gone since CheckAttachments looked. This return skips the clean-up at
        // the end, so the libcurl objects are freed here; part belongs to mime and goes with it.
        if (Curl().curl_mime_filedata(part, path.constData()) != CURLE_OK) {
            Curl().curl_mime_free(mime);
            Curl().curl_slist_free_all(headers);
            Curl().curl_slist_free_all(rcpt);
            return MAPI_E_ATTACHMENT_OPEN_FAILURE;
        }
        Curl().curl_mime_filename(part, name.constData());
        Curl().curl_mime_encoder(part, "base64");
    }
    Curl().curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);

    const CURLcode rc = Curl().curl_easy_perform(curl);
    long response = 0;
    Curl().curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response);

    // Freed only now because the transfer reads them while it runs; the handle goes last, when
    // easy leaves scope.
    Curl().curl_mime_free(mime);
    Curl().curl_slist_free_all(headers);
    Curl().curl_slist_free_all(rcpt);
    return MapCurlResult(rc, response);
}

} // namespace

void SetMailServer(const TMailServer &server) { ServerSlot() = server; }
TMailServer MailServer() { return ServerSlot(); }

void SetMailClientProgram(const QString &program)
{
    ProgramSlot() = program.isEmpty() ? QStringLiteral("xdg-email") : program;
}
QString MailClientProgram() { return ProgramSlot(); }

// Printable ASCII is returned unchanged; otherwise the whole text is encoded. A control character
// also counts as not plain, so an ASCII text with a line break takes the encoding path and loses
// the break there.
QString MailHeaderWord(const QString &text)
{
    bool plain = true;
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) {
            plain = false;
            break;
        }
    if (plain)
        return text;
    // Encoded words of at most 75 characters, never splitting a character's UTF-8 bytes.
    QStringList words;
    QByteArray chunk;
    const auto flush = [&] {
        if (!chunk.isEmpty())
            words << QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(chunk.toBase64()) + QStringLiteral("?=");
        chunk.clear();
    };
    for (int i = 0; i < text.size(); ++i) {
        // A character outside the 16-bit range takes two QChars, joined before conversion because
        // half a pair has no valid UTF-8 form.
        QString ch = text.at(i);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            ch += text.at(++i);
        if (ch.at(0).unicode() < 0x20)
            ch = QStringLiteral(" "); // no line breaks inside a header
        const QByteArray bytes = ch.toUtf8();
        // 45 bytes make 60 base64 characters, 72 with the 12 around them; 48 bytes would make 76,
        // over the limit. Of two-byte Cyrillic letters 22 fit (44 bytes), and the 23rd starts a
        // new word.
        if (chunk.size() + bytes.size() > 45)
            flush();
        chunk += bytes;
    }
    flush();
    // Mail readers drop the blank between adjacent encoded words; the text's own spaces are inside
    // the base64.
    return words.join(QStringLiteral(" "));
}

int SendMapiMail(const QString &subject, const QString &body, const QString &sender, const TStrings *recipients,
                 const TStrings *attachments, bool showDialog)
{
    // Unwinding runs the destructor of disable before the handler returns, so the windows are
    // enabled again after an exception too.
    try {
        const Recipients r = SplitRecipients(recipients);
        for (const QStringList *list : {&r.to, &r.cc, &r.bcc})
            for (const QString &a : *list)
                if (!ValidAddress(a))
                    return MAPI_E_INVALID_RECIPS;
        QStringList files;
        if (const int rc = CheckAttachments(attachments, files))
            return rc;
        TDisableWindows disable;
        // The dialog path uses neither the sender nor the SMTP settings, and it accepts a message
        // without recipients, which the direct path refuses.
        if (showDialog)
            return ComposeInMailProgram(subject, body, r, files);
        if (r.to.isEmpty() && r.cc.isEmpty() && r.bcc.isEmpty())
            return MAPI_E_INVALID_RECIPS;
        return SendBySmtp(subject, body, sender, r, files);
    } catch (...) {
        return MAPI_E_FAILURE;
    }
}

QString MapiErrorText(int code)
{
    // The table also words codes that TMapiResult does not list, such as 4 or 20. Code 7 has no
    // entry and gets the default text, like an unknown number.
    switch (code) {
    case 0:
    case 1: return QString();
    case 2: return QStringLiteral("Одна (или более) неизвестная ошибка произошла во время выполнения");
    case 3: return QStringLiteral("Ошибка регистрации");
    case 4: return QStringLiteral("Диск переполнен");
    case 5: return QStringLiteral("Не хватает памяти");
    case 6: return QStringLiteral("В доступе отказано");
    case 8: return QStringLiteral("Слишком много сессий");
    case 9: return QStringLiteral("Слишком много открыто файлов");
    case 10: return QStringLiteral("Слишком много получателей");
    case 11: return QStringLiteral("Вложение не найдено");
    case 12: return QStringLiteral("Ошибка при открытии вложения");
    case 13: return QStringLiteral("Ошибка при записи вложения");
    case 14: return QStringLiteral("Неизвестный получатель");
    case 15: return QStringLiteral("Ошибочный тип получателя");
    case 16: return QStringLiteral("Нет сообщений");
    case 17: return QStringLiteral("Неправильное сообщение");
    case 18: return QStringLiteral("Текст слишком большой");
    case 19: return QStringLiteral("Недействительная сессия");
    case 20: return QStringLiteral("Тип не поддерживается");
    case 21: return QStringLiteral("Сомнительный получатель");
    case 22: return QStringLiteral("Сообщение используется");
    case 23: return QStringLiteral("Ошибка сети");
    case 24: return QStringLiteral("Ошибка в редактируемых полях");
    case 25: return QStringLiteral("Неправильный получатель");
    case 26: return QStringLiteral("Не поддерживается");
    case 27:
        return QStringLiteral("Почтовая программа не найдена: письмо не открыто. Укажите почтовый сервер в "
                              "настройках (\"Почтовый сервер (SMTP)\"), и письма будут уходить через него.");
    default: return QStringLiteral("Неизвестная ошибка");
    }
}

} // namespace kv
