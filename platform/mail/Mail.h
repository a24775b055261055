#pragma once
// Mail of the program: a message with recipients and attachments either handed to the desktop's
// mail program (its own compose window, "show dialog", through xdg-email) or sent by SMTP to the
// server of the program's options, over the transfer set-up the web downloads use (libcurl).
// Results are the Simple MAPI codes that the callers already know how to show.
#include <QString>

namespace kv {

class TStrings;

// Result codes (Simple MAPI numbering).
enum TMapiResult {
    MAPI_SUCCESS = 0,
    MAPI_USER_ABORT = 1,
    MAPI_E_FAILURE = 2,
    MAPI_E_LOGIN_FAILURE = 3,
    MAPI_E_ATTACHMENT_NOT_FOUND = 11,
    MAPI_E_ATTACHMENT_OPEN_FAILURE = 12,
    MAPI_E_UNKNOWN_RECIPIENT = 14,
    MAPI_E_INVALID_MESSAGE = 17,
    MAPI_E_NETWORK_FAILURE = 23,
    MAPI_E_INVALID_RECIPS = 25,
    MAPI_E_NO_MAIL_PROGRAM = 27, // ours: the desktop has no mail program to open the message in
};

// How the connection to the mail server is protected.
enum TMailSecurity {
    msStartTlsIfOffered, // STARTTLS when the server offers it
    msStartTls,          // STARTTLS, or no mail
    msTls,               // implicit TLS ("smtps")
};

// The SMTP server the options of the program name. The password lives in memory only (the options
// keep it in the desktop keyring).
struct TMailServer {
    QString Host;     // empty: no server set
    int Port = 25;
    TMailSecurity Security = msStartTlsIfOffered;
    QString User;     // empty: no log-on
    QString Password;
    QString Sender;   // envelope sender used when the message names none
};

void SetMailServer(const TMailServer &server);
TMailServer MailServer();

// The desktop mail program's command ("xdg-email" unless set; tests point it at a script).
void SetMailClientProgram(const QString &program);
QString MailClientProgram();

// Recipients: object tag 1 = copy, 2 = blind copy, any other = main recipient; an address with a
// line break or angle bracket, or one that starts with "-", is refused (MAPI_E_INVALID_RECIPS).
// Attachments: file paths. Never raises; the result is a TMapiResult code.
int SendMapiMail(const QString &subject, const QString &body, const QString &sender,
                 const TStrings *recipients, const TStrings *attachments, bool showDialog);

// The Russian text of a result code (empty for 0 and 1).
QString MapiErrorText(int code);

// A header text as RFC 2047 encoded words when it is not plain ASCII.
QString MailHeaderWord(const QString &text);

} // namespace kv
