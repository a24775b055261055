#pragma once
// Passwords that task and domain texts carry (log-on pairs of scripts and backups, task sessions).
//
// In the program's memory they are sealed with libsodium's secretbox under a random key of the
// process ("$kvsp1$"). In kv.script they are sealed under a key of their domain ("$kvsd1$": the
// domain's tag and the kind of secret travel in the clear before nonce and box). The database
// derives the domain keys from its own key (kv.seal_key) and releases them per domain: on
// PostgreSQL a security-definer function gives the task key to the users with a right on that
// domain and the backup key (the password inside ExpOptions) to administrators only; on SQLite the
// file is the boundary. A stored password another domain's key sealed is dropped when read, and
// history rows keep none. A backup password is bound to the server, port, database and user of its
// log-on (the associated data of its box): a text that names another target drops it when read, and
// says why, so it never goes to a server someone else wrote into the text. Opened, it stays bound in
// memory ("$kvst1$"): the backup log-on opens it only for the target it is about to use, and a save
// seals it again for the target it came with, whatever the text names now.
//
// Exchange files leave the database: their passwords are sealed again under a passphrase the exporter
// gives ("$kvsx1$": salt, nonce and box), or left out when there is none.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace kv {

class TDbSession;

// Which key of a domain seals a stored password.
enum class TSealKind { Task = 0, Backup = 1 };

// "user@target" a backup password is bound to: the user in lower case, a PostgreSQL address as
// host:port/name, a SQLite file as its path.
QString BackupTarget(const QString &database, const QString &user);

// The key of the domain (its tag) for one kind. Raises EConvertError when the database releases it
// not to this user.
QByteArray DomainSealKey(TDbSession &session, int domainTag, TSealKind kind);

// Supplies the process key instead of a random one (tests and tools that hold a key of their own).
using PasswordKeySource = std::function<QByteArray()>;
PasswordKeySource SetPasswordKeySource(PasswordKeySource source);

// Seals a clear password under the process key; an empty password stays empty. Each call takes a
// fresh nonce: objects keep the text they sealed or read and write it again unchanged.
QString SealPassword(const QString &clear);

// Opens a password sealed in memory. A text without any seal prefix (the scrambled form a Windows
// installation wrote) is read as empty, with a warning. A stored password this user's database did
// not open, or a text sealed in another process, raises EConvertError.
QString UnsealPassword(const QString &stored);

// Opens the password of a backup log-on for the target ("user@target" of BackupTarget) the log-on is
// about to use. A password read from the database opens only for the target it was sealed for; one
// entered in this process opens for any. Raises EConvertError naming both targets otherwise.
QString UnsealBackupPassword(const QString &stored, const QString &target);

// True when the text is in one of the sealed forms.
bool IsSealedPassword(const QString &stored);

// ---- stored texts (kv.script)

// A text as read from the row of the domain: passwords it may open go to the process key, those of
// another domain or of the wrong kind are dropped, those this user may not open stay as stored.
QString OpenStoredSecrets(const QString &text, int domainTag, TDbSession &session);
// A text to store in a row of the domain: passwords of the process go under the domain's keys, stored
// ones of this domain stay, any other is dropped. Raises EConvertError for a password the user may not
// store there (a backup password by a non-administrator). The same text gives the same result.
QString SealStoredSecrets(const QString &text, int domainTag, TDbSession &session);
// The text without any sealed password (history rows).
QString StripSecrets(const QString &text);

// ---- exchange files

// Passwords an exchange text carries: "what" names the log-on ("<row>: вход <user>").
struct TExchangePasswords {
    int Carried = 0;     // sealed under the passphrase
    QStringList Without; // log-ons that travel (or arrive) without their password
};

// True when the text holds a password sealed for this database (in memory or stored).
bool TextHoldsPasswords(const QString &text);
// True when the text holds a password sealed under an exchange passphrase.
bool TextHoldsExchangePasswords(const QString &text);

// Seals every password of a text (opened with the process key) again under the passphrase; with an
// empty passphrase the passwords are left out. rowName names the text in the report.
QString SealTextForExchange(const QString &text, const QString &passphrase, const QString &rowName,
                            TExchangePasswords &report);
// The reverse on import: passwords of the passphrase are sealed under the process key; those the
// passphrase does not open (or that came without one) are left out and reported. Never raises for a
// wrong passphrase.
QString OpenTextFromExchange(const QString &text, const QString &passphrase, const QString &rowName,
                             TExchangePasswords &report);

} // namespace kv
