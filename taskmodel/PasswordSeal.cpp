/*
 * Seals passwords with libsodium's secretbox under a key kept in the database, and re-seals those
 * embedded in longer texts so that they can move between databases under a passphrase. Sealing and
 * unsealing take their key from currentKey, which asks an installed key source first and otherwise
 * DatabaseSealKey for the thread's scoped session or the registered one. An export opens each
 * password with that key and seals it with a key derived from the passphrase; an import goes the
 * other way. Both walk the text through replaceSealed, which drops what cannot be carried and
 * notes it in the report.
 */
#include "taskmodel/PasswordSeal.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Notifier.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/db/KvSchema.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <sodium.h>

#include <mutex>

namespace kv {

namespace {

// The two prefixes differ only in the letter that sealedPattern captures. A change here must be
// made there too, and texts already stored under the old prefix would no longer be recognised.
const QString kPrefix = QStringLiteral("$kvsb1$");
const QString kExchangePrefix = QStringLiteral("$kvsx1$");
const char *const kKeyProperty = "kvSealKey";

PasswordKeySource &keySource()
{
    static PasswordKeySource source;
    return source;
}

// Per thread, so a scope opened by one thread leaves the key choice of the others alone.
thread_local TDbSession *t_scopeSession = nullptr;

std::function<TDbSession *()> &keySession()
{
    static std::function<TDbSession *()> session;
    return session;
}

void initSodium()
{
    static std::once_flag once;
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure. A throw leaves the flag unset, and the next call tries again.
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw Exception(QStringLiteral("Библиотека шифрования не инициализирована"));
    });
}

QByteArray checkedKey(const QByteArray &key)
{
    // secretbox takes the key as a bare pointer without a length, so a shorter array would be read
    // past its end.
    if (key.size() != crypto_secretbox_KEYBYTES)
        throw EConvertError(QStringLiteral("Неверный ключ шифрования паролей"));
    return key;
}

QByteArray currentKey()
{
    if (keySource())
        return checkedKey(keySource()());
    TDbSession *s = t_scopeSession ? t_scopeSession : keySession() ? keySession()() : nullptr;
    if (!s)
        throw EConvertError(QStringLiteral("Пароли открываются ключом базы данных, а подключения к ней нет"));
    return DatabaseSealKey(*s);
}

QString sealWith(const QByteArray &key, const QByteArray &plain, const QByteArray &head, const QString &prefix)
{
    // Layout: head, 24-byte nonce, 16-byte tag, then as many bytes as the plain text. An 8-byte
    // password without a head takes 48 bytes, which is 64 base64 characters after the 7-character
    // prefix.
    QByteArray out(head.size() + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    memcpy(out.data(), head.constData(), head.size());
    auto *nonce = reinterpret_cast<unsigned char *>(out.data() + head.size());
    // A nonce must not repeat under one key, so each call draws a new one. The same password
    // sealed twice therefore gives different texts, and comparing sealed texts does not compare
    // passwords.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(plain.constData()),
                          plain.size(), nonce, reinterpret_cast<const unsigned char *>(key.constData()));
    return prefix + QString::fromLatin1(out.toBase64());
}

// Opens nonce + box; false when the key does not fit.
bool openWith(const QByteArray &key, const char *box, int size, QByteArray &plain)
{
    const int headerSize = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Checked before the subtraction below, which would otherwise give a negative size. Exactly 40
    // bytes is valid and opens to an empty text.
    if (size < headerSize)
        return false;
    const auto *nonce = reinterpret_cast<const unsigned char *>(box);
    plain = QByteArray(size - headerSize, '\0');
    // The tag is verified here, so a wrong key and a damaged box give the same false; plain has
    // been overwritten by then and must not be used.
    return crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                      size - crypto_secretbox_NONCEBYTES, nonce,
                                      reinterpret_cast<const unsigned char *>(key.constData())) == 0;
}

// Passphrase keys are slow to derive on purpose: one per passphrase and salt in a process.
QByteArray passphraseKey(const QString &passphrase, const QByteArray &salt)
{
    static QMutex lock;
    static QHash<QByteArray, QByteArray> keys;
    const QByteArray pass = passphrase.toUtf8();
    // The salt has a fixed length, so salt and passphrase joined this way cannot be confused with
    // another pair.
    const QByteArray id = QCryptographicHash::hash(salt + pass, QCryptographicHash::Sha256);
    QMutexLocker guard(&lock);
    if (auto it = keys.constFind(id); it != keys.constEnd())
        return *it;
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    // The limits and algorithm belong to the exchange format: a text carries its salt but not
    // these, so changing them makes earlier exports unreadable.
    if (crypto_pwhash(reinterpret_cast<unsigned char *>(key.data()), key.size(), pass.constData(), pass.size(),
                      reinterpret_cast<const unsigned char *>(salt.constData()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                      crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw Exception(QStringLiteral("Не хватает памяти для ключа из парольной фразы"));
    keys.insert(id, key);
    return key;
}

// One salt per passphrase in a process: an export of many rows derives its key once.
QByteArray exportSalt(const QString &passphrase)
{
    static QMutex lock;
    static QHash<QString, QByteArray> salts;
    QMutexLocker guard(&lock);
    QByteArray &salt = salts[passphrase];
    if (salt.isEmpty()) {
        salt.resize(crypto_pwhash_SALTBYTES);
        randombytes_buf(salt.data(), salt.size());
    }
    return salt;
}

const QRegularExpression &sealedPattern()
{
    static const QRegularExpression re(QStringLiteral("\\$kvs([bx])1\\$[A-Za-z0-9+/=]*"));
    return re;
}

// The user of the log-on a password belongs to: the nearest user tag before it.
QString logonUserBefore(const QString &text, qsizetype pos)
{
    static const QRegularExpression user(QStringLiteral("<(User|LogonUsername)>([^<]*)</\\1>"));
    QString found;
    const QString head = text.left(pos).right(2000);
    // The last match wins: with users A and then B before the password, B is reported. The search
    // is limited to the 2000 characters before it.
    for (auto it = user.globalMatch(head); it.hasNext();)
        found = it.next().captured(2);
    return found;
}

// Copies the text piece by piece and passes each sealed password to fn, with true for the exchange
// form. An empty answer removes the password and adds the row name and log-on user to
// report.Without, so fn must return empty only for a password that is to be dropped.
template <typename Fn>
QString replaceSealed(const QString &text, const QString &rowName, TExchangePasswords &report, Fn fn)
{
    QString out;
    qsizetype last = 0;
    for (auto it = sealedPattern().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const QString replaced = fn(m.captured(0), m.captured(1) == QLatin1String("x"));
        if (replaced.isEmpty()) {
            const QString user = logonUserBefore(text, m.capturedStart());
            report.Without << QStringLiteral("%1: вход %2").arg(rowName, user.isEmpty() ? QStringLiteral("без имени") : user);
        }
        out += replaced;
    }
    out += text.mid(last);
    return out;
}

} // namespace

QByteArray DatabaseSealKey(TDbSession &session)
{
    const QVariantList cached = session.property(kKeyProperty).toList();
    // A new connection or another database makes the cached key stale; a property never set gives
    // an empty list and fails the size test.
    if (cached.size() == 3 && cached[0].toULongLong() == session.Generation() &&
        cached[1].toString() == session.LogonDatabase())
        return cached[2].toByteArray();
    auto read = [&session]() {
        // PostgreSQL: through the function that hands it only to the users who may run tasks
        TDbQuery q(&session, session.Engine() == TDbEngine::PostgreSQL
                                 ? QStringLiteral("select kv.seal_key_for_user()")
                                 : QStringLiteral("select seal_key from kv.seal_key where id = 1"));
        q.Execute();
        return q.Eof() || q.FieldIsNull(0) ? QByteArray() : q.FieldAsBytes(0);
    };
    QByteArray key;
    try {
        key = read();
    } catch (const Exception &e) {
        // a SQLite file made before the key existed gets it now (the schema is idempotent)
        if (session.Engine() != TDbEngine::SQLite || session.InTransaction())
            throw EConvertError(QStringLiteral("Ключ паролей базы данных не читается (%1): подготовьте схему kv "
                                               "или получите право пользователя задач")
                                    .arg(e.Message()));
        // Reached only for SQLite outside a transaction, so the schema is not created inside the
        // caller's open work. An error of the second read goes to the caller unchanged.
        CreateKvSchema(session);
        key = read();
    }
    if (key.size() != crypto_secretbox_KEYBYTES)
        throw EConvertError(QStringLiteral("Ключ паролей базы данных не выдан: у пользователя нет права на задачи "
                                           "этой базы, или схема kv не подготовлена"));
    // Stored only after the length check, so a refused key is asked for again at the next call.
    session.setProperty(kKeyProperty, QVariantList{QVariant::fromValue(session.Generation()), session.LogonDatabase(), key});
    return key;
}

void SetPasswordKeySession(std::function<TDbSession *()> session) { keySession() = std::move(session); }

// Scopes nest by remembering the previous session, so they must end in reverse order and on the
// thread that opened them. A null session falls back to the registered one.
TPasswordKeyScope::TPasswordKeyScope(TDbSession *session) : m_previous(t_scopeSession) { t_scopeSession = session; }

TPasswordKeyScope::~TPasswordKeyScope() { t_scopeSession = m_previous; }

// Hands back the former source so that the caller can restore it; an empty source returns to the
// database's key.
PasswordKeySource SetPasswordKeySource(PasswordKeySource source)
{
    PasswordKeySource old = std::move(keySource());
    keySource() = std::move(source);
    return old;
}

bool IsSealedPassword(const QString &stored) { return stored.startsWith(kPrefix); }

QString SealPassword(const QString &clear)
{
    // No password stays an empty text, so callers can tell it without a key.
    if (clear.isEmpty())
        return QString();
    initSodium();
    return sealWith(currentKey(), clear.toUtf8(), QByteArray(), kPrefix);
}

QString UnsealPassword(const QString &stored)
{
    if (stored.isEmpty())
        return QString();
    // An unknown form gives a warning and an empty result, while a damaged box or one of another
    // key raises EConvertError; callers meet both.
    if (!IsSealedPassword(stored)) {
        // Another installation's scrambled (or a clear) text: never used or guessed as a password.
        NotifyWarning(QStringLiteral("Пароль записан в виде, который эта установка не читает; он не используется. "
                                     "Введите пароль заново."));
        return QString();
    }
    initSodium();
    const QByteArray key = currentKey();
    const QByteArray box = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
    if (box.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        throw EConvertError(QStringLiteral("Повреждён зашифрованный пароль"));
    QByteArray plain;
    if (!openWith(key, box.constData(), box.size(), plain))
        throw EConvertError(QStringLiteral("Пароль не расшифровывается ключом этой базы данных"));
    return QString::fromUtf8(plain);
}

bool TextHoldsPasswords(const QString &text) { return text.contains(kPrefix); }

bool TextHoldsExchangePasswords(const QString &text) { return text.contains(kExchangePrefix); }

QString SealTextForExchange(const QString &text, const QString &passphrase, const QString &rowName,
                            TExchangePasswords &report)
{
    if (!TextHoldsPasswords(text) && !TextHoldsExchangePasswords(text))
        return text;
    initSodium();
    return replaceSealed(text, rowName, report, [&](const QString &sealed, bool exchange) -> QString {
        if (exchange || passphrase.isEmpty())
            return QString();
        QString clear;
        try {
            clear = UnsealPassword(sealed);
        } catch (const EConvertError &) {
            return QString(); // a text this database's key does not open travels without it
        }
        if (clear.isEmpty())
            return QString();
        const QByteArray salt = exportSalt(passphrase);
        ++report.Carried;
        // The salt goes in front as the head because the importer needs it to derive the key
        // before it can open the box.
        return sealWith(passphraseKey(passphrase, salt), clear.toUtf8(), salt, kExchangePrefix);
    });
}

QString OpenTextFromExchange(const QString &text, const QString &passphrase, const QString &rowName,
                             TExchangePasswords &report)
{
    if (!TextHoldsPasswords(text) && !TextHoldsExchangePasswords(text))
        return text;
    initSodium();
    return replaceSealed(text, rowName, report, [&](const QString &sealed, bool exchange) -> QString {
        if (!exchange || passphrase.isEmpty())
            return QString(); // sealed under another database's key, or no passphrase given
        const QByteArray box = QByteArray::fromBase64(sealed.mid(kExchangePrefix.size()).toLatin1());
        const int saltSize = crypto_pwhash_SALTBYTES;
        QByteArray plain;
        // The size test comes first because the pointer is moved past the salt; openWith then
        // checks the remainder, so 16 + 40 = 56 bytes is the least that can open.
        if (box.size() < saltSize ||
            !openWith(passphraseKey(passphrase, box.left(saltSize)), box.constData() + saltSize, box.size() - saltSize,
                      plain))
            return QString();
        ++report.Carried;
        // The password leaves here in the stored form under this database's key. An error in
        // getting that key is not caught, so it ends the import instead of dropping one password.
        return SealPassword(QString::fromUtf8(plain));
    });
}

} // namespace kv
