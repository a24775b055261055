#pragma once
// Passwords that task and domain texts carry (log-on pairs of scripts and backups, task sessions).
//
// In the program's memory they are sealed with libsodium's secretbox under a random key of the
// process ("$kvsp1$": entered in this process; "$kvsu1$": read from a stored box of an older version that
// names no purpose). In kv.script they are sealed under a key of their domain ("$kvsd1$": the domain's
// tag and the kind of secret travel in the clear before nonce and box). The database derives the domain
// keys from its own key (kv.seal_key) and releases them per domain: on PostgreSQL a security-definer
// function gives the task key to the users with a right on that domain and the backup key to
// administrators only; on SQLite the file is the boundary. A stored password another domain's key
// sealed is dropped when read, and history rows keep none.
//
// A log-on password is bound to what it is for (a backup's, a task session's, a domain script's log-on)
// and to the database and user it was given for: both are the associated data of its box, so neither
// can be changed without the box failing to open. Opened, it stays bound in memory ("$kvst1$"); the
// object that holds it asks for its own purpose (OpenSealedLogon) and gets a password released for the
// box's target only (DbLogonTarget.h), whatever its text or a running task names now. Where a text
// holds which box is decided by the object the serializer builds from it, never by the characters
// around the box.
//
// Exchange files leave the database: their passwords are sealed again under a passphrase the exporter
// gives ("$kvsx1$": salt, nonce and box), or left out when there is none.
//
// A backup's and a task session's password is kept only with a whole target (server or file, database,
// user): one typed before that is not kept, a box naming less never opens. The kinds of box and what each
// may do are in one table (kBoxKinds in PasswordSeal.cpp).
#include "platform/db/DbLogonTarget.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace kv {

class TDbSession;

// Which key of a domain seals a stored password.
enum class TSealKind { Task = 0, Backup = 1 };

// What a log-on password is for; a backup's opens under the backup key, the others under the task key.
enum class TSealPurpose { None = 0, Backup = 1, TaskSession = 2, DomainLogon = 3 };

// Where a kind of box lives, and who could open what a box was made from.
enum class TBoxPlace { Memory, Stored, Exchange };
enum class TBoxReaders {
    Anyone,         // entered in this process, or carried by an exchange file whose passphrase the importer gave
    DomainUsers,    // the task key of its domain: every user with a right in it
    ByKind,         // the key its box names: a backup's (administrators) or the task key
    Administrators, // a key only administrators receive: the whole database's older key, the backup key
};
// One row of the table of kinds (tests walk every row).
struct TBoxKindRow {
    QChar Form; // the letter of "$kvs?1$"
    TBoxPlace Place;
    bool Written; // this version still makes it
    TBoxReaders Readers;
};
QList<TBoxKindRow> BoxKinds();

// Whether a backup's or a task session's password may be kept for that database and user: the server (or
// SQLite file), database and user are all named; what is missing, in words for the user ("сервер, база
// данных"), empty when nothing is.
bool IsWholeLogonTarget(const QString &database, const QString &user);
QString MissingLogonTarget(const QString &database, const QString &user);

// "user@target" a log-on password is shown as: the target's normal form (TLogonTarget::Text).
QString BackupTarget(const QString &database, const QString &user);

// A log-on password sealed in memory for its purpose and for the database and user it is given for
// (a bound secret keeps its own target; a domain script's pair: the database the text is stored in, filled
// in when it is read). An empty secret gives an empty text; a backup's or a task session's password
// without a whole target raises EConvertError saying what to fill in first.

QString SealLogonPassword(const TLogonSecret &secret, TSealPurpose purpose, const QString &database,
                          const QString &user);
// A password entered in this process ("$kvsp1$") sealed as SealLogonPassword does (empty when it cannot be);
// an older one without purpose: none for a backup, bound for a domain script's pair; any other text as it is.
QString BindEnteredPassword(const QString &stored, TSealPurpose purpose, const QString &database, const QString &user);
// The password a sealed text holds for an object of that purpose: released for the target bound into
// its box; one entered in this process comes unbound and the object binds it to the target it names;
// one read from an older box without purpose (never for a backup) comes unbound too, and its object
// releases it only for the log-on the box was made for (IsPurposeLessPassword). Raises EConvertError
// for a box of another purpose, a backup's or task session's box without a whole target, or one this
// user's database did not open.
TLogonSecret OpenSealedLogon(const QString &stored, TSealPurpose purpose);
// Why a password opened in this process may not stay in an element of that purpose (TSealPurpose::None: an
// element that is no log-on, such as a task's object): its box was opened with a key fewer users receive
// than the element's key, or it is a backup's. Empty: it may stay.
QString PasswordRefusal(const QString &stored, TSealPurpose element);
// The text without the passwords its element may not keep; why each went is added to why.
QString WithoutRefusedPasswords(const QString &text, TSealPurpose element, QStringList *why);

// True for a password read from a stored box of an older version that names no purpose ("$kvsu1$", or
// "$kvsa1$" when only administrators could open that box), or carried by an exchange file without one: no
// text says where it may go.
bool IsPurposeLessPassword(const QString &stored);

// The key of the domain (its tag) for one kind. Raises EConvertError when the database releases it
// not to this user.
QByteArray DomainSealKey(TDbSession &session, int domainTag, TSealKind kind);

// Supplies the process key instead of a random one (tests and tools that hold a key of their own).
using PasswordKeySource = std::function<QByteArray()>;
PasswordKeySource SetPasswordKeySource(PasswordKeySource source);

// Seals a clear password under the process key; an empty password stays empty. Each call takes a
// fresh nonce: objects keep the text they sealed or read and write it again unchanged.
QString SealPassword(const QString &clear);

// Opens a secret sealed in memory that is no log-on password (an encryptor's key). A text without any
// seal prefix (the scrambled form a Windows installation wrote) is read as empty, with a warning. A
// log-on password bound to its purpose, a stored password this user's database did not open, or a text
// sealed in another process, raises EConvertError.
QString UnsealPassword(const QString &stored);

// True when the text is in one of the sealed forms.
bool IsSealedPassword(const QString &stored);
// True when the text is a password this process opened or sealed (not one stored for another user).
bool IsOpenedPassword(const QString &stored);

// ---- stored texts (kv.script)

// A text as read from the row of the domain: passwords it may open go to the process key with their
// purpose and target, those of another domain or whose box does not open are dropped, those this user
// may not open stay as stored.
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
// The reverse on import: passwords of the passphrase are sealed under the process key (one carried
// without its purpose and target stays without: IsPurposeLessPassword); those the passphrase does not
// open (or that came without one) are left out and reported. Never raises for a wrong passphrase.
QString OpenTextFromExchange(const QString &text, const QString &passphrase, const QString &rowName,
                             TExchangePasswords &report);

} // namespace kv
