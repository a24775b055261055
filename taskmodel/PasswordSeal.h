#pragma once
// Passwords that task and domain texts carry (log-on pairs of scripts and backups, task sessions) are
// sealed with libsodium's secretbox under the key of the database that keeps the texts (kv.seal_key,
// made with the kv schema), so every user of that database and its batch mode open the same
// passwords. A sealed text reads "$kvsb1$" followed by Base64 of nonce and box.
//
// Exchange files leave the database: their passwords are sealed again under a passphrase the exporter
// gives ("$kvsx1$": salt, nonce and box), or left out when there is none.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace kv {

class TDbSession;

// The 32-byte sealing key of the session's database, read once per log-on. Raises EConvertError
// when the database has none or the user may not read it.
QByteArray DatabaseSealKey(TDbSession &session);

// While alive, passwords are sealed and opened under the key of this session's database (an export
// or import working on a session that is not the program's current one).
class TPasswordKeyScope {
public:
    explicit TPasswordKeyScope(TDbSession *session);
    ~TPasswordKeyScope();
    TPasswordKeyScope(const TPasswordKeyScope &) = delete;
    TPasswordKeyScope &operator=(const TPasswordKeyScope &) = delete;

private:
    TDbSession *m_previous;
};

// The session whose database key seals and opens passwords outside a TPasswordKeyScope: the active
// tab's (the program's data module installs it; none: such passwords cannot be sealed or opened).
void SetPasswordKeySession(std::function<TDbSession *()> session);

// Supplies the key instead of the database (tools that hold a key of their own).
using PasswordKeySource = std::function<QByteArray()>;
PasswordKeySource SetPasswordKeySource(PasswordKeySource source);

// Seals a clear password under the current key; an empty password stays empty. Each call takes a
// fresh nonce: objects keep the text they sealed or read and write it again unchanged.
QString SealPassword(const QString &clear);

// Opens a sealed password. A text without the seal prefix (the scrambled form a Windows installation
// wrote) is read as empty, with a warning. A sealed text that does not open under the current key
// raises EConvertError.
QString UnsealPassword(const QString &stored);

// True when the text is in the sealed form.
bool IsSealedPassword(const QString &stored);

// ---- exchange files

// Passwords an exchange text carries: "what" names the log-on ("<row>: вход <user>").
struct TExchangePasswords {
    int Carried = 0;     // sealed under the passphrase
    QStringList Without; // log-ons that travel (or arrive) without their password
};

// True when the text holds a password sealed under the database key.
bool TextHoldsPasswords(const QString &text);
// True when the text holds a password sealed under an exchange passphrase.
bool TextHoldsExchangePasswords(const QString &text);

// Seals every password of a text (opened with the current key) again under the passphrase; with an
// empty passphrase the passwords are left out. rowName names the text in the report.
QString SealTextForExchange(const QString &text, const QString &passphrase, const QString &rowName,
                            TExchangePasswords &report);
// The reverse on import: passwords of the passphrase are sealed under the current key; those the
// passphrase does not open (or that came without one) are left out and reported. Never raises for a
// wrong passphrase.
QString OpenTextFromExchange(const QString &text, const QString &passphrase, const QString &rowName,
                             TExchangePasswords &report);

} // namespace kv
