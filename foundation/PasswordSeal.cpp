#include "foundation/PasswordSeal.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Notifier.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/db/KvSchema.h"
#include "platform/db/PasswordHashMemory.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QtEndian>

#include <sodium.h>

#include <mutex>

namespace kv {

namespace {
const QString kProcessPrefix = QStringLiteral("$kvsp1$");
// A password read from a stored box of an older version that names no purpose (process key).
const QString kUnboundStoredPrefix = QStringLiteral("$kvsu1$");
// A log-on password in memory with its purpose and the database and user it was sealed for: the box
// holds the purpose (1 byte), the target's length (2 bytes), the target ("user@database") and the password.
const QString kBoundProcessPrefix = QStringLiteral("$kvst1$");
// A secret without purpose opened with a key only administrators receive: it keeps those readers.
const QString kAdministratorsPrefix = QStringLiteral("$kvsa1$");
const QString kStoredPrefix = QStringLiteral("$kvsd1$");
const QString kExchangePrefix = QStringLiteral("$kvsx1$");
// Inside an exchange box: a log-on password with its purpose and target follows (no password starts so).
const QByteArray kExchangeBoundMark("\0kvst", 5);
const char *const kKeysProperty = "kvSealKeys";
const int kStoredHead = 5; // domain tag (4 bytes, big-endian) and kind
// A log-on password sealed for its purpose and one server, port, database and user: the kind byte is the
// purpose with this mark, the head is followed by the target's length (2 bytes) and text, and the box is
// an AEAD box whose associated data are the head and the target.
const char kBoundMark = char(0x80);

PasswordKeySource &keySource()
{
    static PasswordKeySource source;
    return source;
}

void initSodium()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw Exception(QStringLiteral("Библиотека шифрования не инициализирована"));
    });
}

QByteArray checkedKey(const QByteArray &key)
{
    if (key.size() != crypto_secretbox_KEYBYTES)
        throw EConvertError(QStringLiteral("Неверный ключ шифрования паролей"));
    return key;
}

QByteArray processKey()
{
    initSodium();
    if (keySource())
        return checkedKey(keySource()());
    static const QByteArray key = [] {
        QByteArray k(crypto_secretbox_KEYBYTES, '\0');
        randombytes_buf(k.data(), k.size());
        return k;
    }();
    return key;
}

// nonce + box of plain under key; a given nonce makes the result repeatable
QByteArray boxWith(const QByteArray &key, const QByteArray &plain, const QByteArray &givenNonce = QByteArray())
{
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    if (givenNonce.size() == crypto_secretbox_NONCEBYTES)
        memcpy(nonce, givenNonce.constData(), givenNonce.size());
    else
        randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(plain.constData()),
                          plain.size(), nonce, reinterpret_cast<const unsigned char *>(key.constData()));
    return out;
}

QString sealWith(const QByteArray &key, const QByteArray &plain, const QByteArray &head, const QString &prefix)
{
    return prefix + QString::fromLatin1((head + boxWith(key, plain)).toBase64());
}

// Opens nonce + box; false when the key does not fit.
bool openWith(const QByteArray &key, const char *box, int size, QByteArray &plain)
{
    const int headerSize = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (size < headerSize)
        return false;
    const auto *nonce = reinterpret_cast<const unsigned char *>(box);
    plain = QByteArray(size - headerSize, '\0');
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
    const QByteArray id = QCryptographicHash::hash(salt + pass, QCryptographicHash::Sha256);
    QMutexLocker guard(&lock);
    if (auto it = keys.constFind(id); it != keys.constEnd())
        return *it;
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    const THashMemoryOnHugePages memory;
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

const QRegularExpression &sealedPattern();

// The user of the log-on a password belongs to: the nearest user tag before it.
QString logonUserBefore(const QString &text, qsizetype pos)
{
    static const QRegularExpression user(QStringLiteral("<(User|LogonUsername)>([^<]*)</\\1>"));
    QString found;
    const QString head = text.left(pos).right(2000);
    for (auto it = user.globalMatch(head); it.hasNext();)
        found = it.next().captured(2);
    return found;
}

// nonce + AEAD box of plain under key, bound to ad; the nonce follows from the key, ad and plain
QByteArray aeadBox(const QByteArray &key, const QByteArray &plain, const QByteArray &ad)
{
    QByteArray out(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES,
                   '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    const QByteArray in = ad + '\0' + plain;
    crypto_generichash(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES,
                       reinterpret_cast<const unsigned char *>(in.constData()), in.size(),
                       reinterpret_cast<const unsigned char *>(key.constData()), key.size());
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &written,
        reinterpret_cast<const unsigned char *>(plain.constData()), plain.size(),
        reinterpret_cast<const unsigned char *>(ad.constData()), ad.size(), nullptr, nonce,
        reinterpret_cast<const unsigned char *>(key.constData()));
    return out;
}

bool aeadOpen(const QByteArray &key, const QByteArray &box, const QByteArray &ad, QByteArray &plain)
{
    const int header = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + crypto_aead_xchacha20poly1305_ietf_ABYTES;
    if (box.size() < header)
        return false;
    plain = QByteArray(box.size() - header, '\0');
    unsigned long long size = 0;
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    return crypto_aead_xchacha20poly1305_ietf_decrypt(
               reinterpret_cast<unsigned char *>(plain.data()), &size, nullptr,
               nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES,
               box.size() - crypto_aead_xchacha20poly1305_ietf_NPUBBYTES,
               reinterpret_cast<const unsigned char *>(ad.constData()), ad.size(), nonce,
               reinterpret_cast<const unsigned char *>(key.constData())) == 0;
}


// Every sealed password of the text replaced by fn(match); one pass over the text.
template <typename Fn>
QString replaceSealed(const QString &text, Fn fn)
{
    QString out;
    qsizetype last = 0;
    for (auto it = sealedPattern().globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        out += fn(m);
    }
    out += QStringView(text).mid(last);
    return out;
}

// The same for the exchange: each password that goes is reported with its log-on.
template <typename Fn>
QString replaceReported(const QString &text, const QString &rowName, TExchangePasswords &report, Fn fn)
{
    return replaceSealed(text, [&](const QRegularExpressionMatch &m) {
        const QString replaced = fn(m);
        if (replaced.isEmpty()) {
            const QString user = logonUserBefore(text, m.capturedStart());
            report.Without << QStringLiteral("%1: вход %2").arg(rowName, user.isEmpty() ? QStringLiteral("без имени") : user);
        }
        return replaced;
    });
}

QByteArray payloadOf(const QRegularExpressionMatch &m)
{
    return QByteArray::fromBase64(m.captured(0).mid(kProcessPrefix.size()).toLatin1());
}

// A log-on password under the process key together with its purpose and the target it was sealed for.
QString sealBound(TSealPurpose purpose, const QByteArray &plain, const QByteArray &target)
{
    QByteArray inner(3, '\0');
    inner[0] = char(purpose);
    qToBigEndian<quint16>(quint16(target.size()), inner.data() + 1);
    return sealWith(processKey(), inner + target + plain, QByteArray(), kBoundProcessPrefix);
}

// Opens a bound password of this process: its purpose, target and password; false when it does not open.
bool openBound(const QString &stored, TSealPurpose &purpose, QByteArray &target, QByteArray &plain)
{
    const QByteArray box = QByteArray::fromBase64(stored.mid(kBoundProcessPrefix.size()).toLatin1());
    QByteArray inner;
    if (!openWith(processKey(), box.constData(), box.size(), inner) || inner.size() < 3)
        return false;
    purpose = TSealPurpose(quint8(inner[0]));
    const int size = qFromBigEndian<quint16>(inner.constData() + 1);
    if (inner.size() < 3 + size)
        return false;
    target = inner.mid(3, size);
    plain = inner.mid(3 + size);
    return true;
}

// "user@database" of a bound box: the user, and the database text after the first '@' that starts one.
void splitTarget(const QByteArray &target, QString &database, QString &user)
{
    const QString text = QString::fromUtf8(target);
    for (qsizetype at = text.indexOf(u'@'); at >= 0; at = text.indexOf(u'@', at + 1)) {
        const QString rest = text.mid(at + 1);
        if (rest.isEmpty() || TDbSession::EngineOf(rest) != TDbEngine::None) {
            user = text.left(at);
            database = rest;
            return;
        }
    }
    user = text;
    database.clear();
}

QString purposeText(TSealPurpose purpose)
{
    switch (purpose) {
    case TSealPurpose::Backup: return QStringLiteral("резервной копии");
    case TSealPurpose::TaskSession: return QStringLiteral("сеанса задачи");
    case TSealPurpose::DomainLogon: return QStringLiteral("скриптов области");
    default: return QStringLiteral("без назначения");
    }
}

bool isLogonPurpose(TSealPurpose purpose)
{
    return purpose == TSealPurpose::Backup || purpose == TSealPurpose::TaskSession ||
           purpose == TSealPurpose::DomainLogon;
}

// A backup's and a task session's password go to the target their box names, so it must name a whole one;
// a domain script's pair always logs on to the database its domain is read from.
bool needsWholeTarget(TSealPurpose purpose)
{
    return purpose == TSealPurpose::Backup || purpose == TSealPurpose::TaskSession;
}

bool wholeTargetIn(const QByteArray &target)
{
    QString database, user;
    splitTarget(target, database, user);
    return IsWholeLogonTarget(database, user);
}

// Keys this log-on of the session was given (an empty one: refused), kept on the session.
QVariantMap cachedKeys(TDbSession &session)
{
    const QVariantList cached = session.property(kKeysProperty).toList();
    if (cached.size() == 3 && cached[0].toULongLong() == session.Generation() &&
        cached[1].toString() == session.LogonDatabase())
        return cached[2].toMap();
    return {};
}

void cacheKey(TDbSession &session, const QString &name, const QByteArray &key)
{
    QVariantMap keys = cachedKeys(session);
    keys.insert(name, key);
    session.setProperty(kKeysProperty, QVariantList{QVariant::fromValue(session.Generation()), session.LogonDatabase(), keys});
}

QByteArray readKey(TDbSession &session, const QString &sql, const QVariantList &params)
{
    auto read = [&]() {
        TDbQuery q(&session, sql);
        for (int i = 0; i < params.size(); ++i) {
            const QString name = QStringLiteral("P%1").arg(i);
            q.DeclareVariable(name, otInteger);
            q.SetVariable(name, params[i]);
        }
        q.Execute();
        return q.Eof() || q.FieldIsNull(0) ? QByteArray() : q.FieldAsBytes(0);
    };
    try {
        return read();
    } catch (const Exception &e) {
        // a SQLite file made before the key existed gets it now (the schema is idempotent)
        if (session.Engine() != TDbEngine::SQLite || session.InTransaction())
            throw EConvertError(QStringLiteral("Ключ паролей базы данных не читается (%1): подготовьте схему kv")
                                    .arg(e.Message()));
        CreateKvSchema(session);
        return read();
    }
}

// The key that sealed the whole database's passwords before they were sealed per domain.
QByteArray legacyKey(TDbSession &session)
{
    const QString name = QStringLiteral("legacy");
    const QVariantMap keys = cachedKeys(session);
    if (keys.contains(name))
        return keys.value(name).toByteArray();
    QByteArray key;
    try {
        key = readKey(session, session.Engine() == TDbEngine::PostgreSQL
                                   ? QStringLiteral("select kv.legacy_seal_key()")
                                   : QStringLiteral("select seal_key from kv.seal_key where id = 1"),
                      {});
    } catch (const EConvertError &) {
    }
    if (key.size() != crypto_secretbox_KEYBYTES)
        key.clear();
    cacheKey(session, name, key);
    return key;
}

QByteArray releasedKey(TDbSession &session, int domainTag, TSealKind kind)
{
    try {
        return DomainSealKey(session, domainTag, kind);
    } catch (const EConvertError &) {
        return QByteArray();
    }
}

// The nonce of a stored password comes from the key and the password, so that the same text stores
// the same bytes (an unchanged save writes nothing).
QByteArray storedNonce(const QByteArray &key, const QByteArray &head, const QByteArray &plain)
{
    QByteArray nonce(crypto_secretbox_NONCEBYTES, '\0');
    const QByteArray in = head + plain;
    crypto_generichash(reinterpret_cast<unsigned char *>(nonce.data()), nonce.size(),
                       reinterpret_cast<const unsigned char *>(in.constData()), in.size(),
                       reinterpret_cast<const unsigned char *>(key.constData()), key.size());
    return nonce;
}

QByteArray storedHead(int domainTag, TSealKind kind)
{
    QByteArray head(kStoredHead, '\0');
    qToBigEndian<qint32>(domainTag, head.data());
    head[4] = char(kind);
    return head;
}

// ---- the kinds of box: each row of kBoxKinds says who could open it, what it may open for and what
// reading and saving make of it; the functions below do only what a row names

struct TBoxKind;
using TBoxMatch = QRegularExpressionMatch;

// The domain and session a text is read from or stored for.
struct TBoxContext {
    TDbSession &Session;
    int DomainTag;
};

constexpr unsigned purposeBit(TSealPurpose p) { return 1u << unsigned(p); }
constexpr unsigned kLogonPurposes =
    purposeBit(TSealPurpose::Backup) | purposeBit(TSealPurpose::TaskSession) | purposeBit(TSealPurpose::DomainLogon);
constexpr unsigned kOwnPurpose = 1u << 8; // the one its box names

struct TBoxKind {
    char Form;           // the letter of "$kvs?1$"
    TBoxPlace Place;
    bool Written;        // this version still writes it
    TBoxReaders Readers; // who could open what it was made from
    unsigned Purposes;   // the log-ons it opens for (kOwnPurpose: the one its box names)
    bool Secret;         // opens as a secret that is no log-on password (an encryptor's key)
    // a stored text read: what the box becomes in memory (itself: kept as stored; empty: dropped)
    QString (*Read)(const TBoxKind &, const TBoxMatch &, TBoxContext &);
    // a text stored: what the box becomes in the row (empty: dropped)
    QString (*Store)(const TBoxKind &, const TBoxMatch &, TBoxContext &);
    // the password it holds for a log-on of that purpose; raises EConvertError when it holds none for it
    TLogonSecret (*Logon)(const TBoxKind &, const QString &box, TSealPurpose purpose);
    // what an exchange file carries of it under the passphrase (empty: left out)
    QByteArray (*Carry)(const QString &box);
    const char *Refused; // why it does not open for a purpose it lacks
};

TSealKind keyOf(TSealPurpose purpose) { return purpose == TSealPurpose::Backup ? TSealKind::Backup : TSealKind::Task; }

// The readers of a box that the purpose of its own decides: a backup's are the administrators.
TBoxReaders readersOf(TBoxReaders readers, TSealPurpose purpose)
{
    if (readers != TBoxReaders::ByKind)
        return readers;
    return purpose == TSealPurpose::Backup ? TBoxReaders::Administrators : TBoxReaders::DomainUsers;
}

// Whether a box of those readers may be sealed under a domain's key of that kind: every reader of the key
// must have been one of them (administrators receive every key, the backup key nobody else).
bool maySealUnder(TBoxReaders readers, TSealKind kind)
{
    switch (readers) {
    case TBoxReaders::Anyone:
    case TBoxReaders::DomainUsers: return true;
    case TBoxReaders::Administrators: return kind == TSealKind::Backup;
    default: return false;
    }
}

QString readKept(const TBoxKind &, const TBoxMatch &m, TBoxContext &) { return m.captured(0); }

QString storeKept(const TBoxKind &, const TBoxMatch &m, TBoxContext &) { return m.captured(0); }

QString storeDropped(const TBoxKind &, const TBoxMatch &, TBoxContext &) { return QString(); }

// A box of the process under the process key with the readers of what it was opened from, as a row of
// that form and those readers: "$kvsu1$" (task key) or "$kvsa1$" (a key of administrators only).
QString sealUnbound(const QByteArray &plain, TBoxReaders readers)
{
    return sealWith(processKey(), plain, QByteArray(),
                    readers == TBoxReaders::Administrators ? kAdministratorsPrefix : kUnboundStoredPrefix);
}

// "$kvsd1$": what the domain's key opens goes to the process key with its purpose and target; a box of
// another domain, or one that does not open, is dropped; one this user is not given the key of stays.
QString readDomainBox(const TBoxKind &, const TBoxMatch &m, TBoxContext &c)
{
    const QByteArray box = payloadOf(m);
    QByteArray plain;
    if (box.size() < kStoredHead)
        return QString();
    const int tag = qFromBigEndian<qint32>(box.constData());
    const bool bound = box[4] & kBoundMark;
    const quint8 code = quint8(box[4] & ~kBoundMark);
    if (tag != c.DomainTag) // a password planted from another domain is not used
        return QString();
    if (!bound) {
        // an older version's box without purpose: under the task key, or under the backup key that only
        // administrators receive (and it keeps those readers)
        if (code != quint8(TSealKind::Task) && code != quint8(TSealKind::Backup))
            return QString();
        const QByteArray key = releasedKey(c.Session, c.DomainTag, TSealKind(code));
        if (key.isEmpty())
            return m.captured(0); // stays as stored: a save by this user keeps it
        if (!openWith(key, box.constData() + kStoredHead, box.size() - kStoredHead, plain))
            return QString();
        return sealUnbound(plain, code == quint8(TSealKind::Backup) ? TBoxReaders::Administrators
                                                                     : TBoxReaders::DomainUsers);
    }
    const auto purpose = TSealPurpose(code);
    if (!isLogonPurpose(purpose))
        return QString();
    const QByteArray key = releasedKey(c.Session, c.DomainTag, keyOf(purpose));
    if (key.isEmpty())
        return m.captured(0);
    const int size = box.size() > kStoredHead + 2 ? qFromBigEndian<quint16>(box.constData() + kStoredHead) : -1;
    if (size < 0 || box.size() < kStoredHead + 2 + size)
        return QString();
    const QByteArray sealedFor = box.mid(kStoredHead + 2, size);
    if (!aeadOpen(key, box.mid(kStoredHead + 2 + size), box.left(kStoredHead + 2 + size), plain))
        return QString();
    // it keeps its purpose and target in memory: only its own log-on opens it, for that target (a
    // domain script's, for the database it was read from)
    if (purpose == TSealPurpose::DomainLogon) {
        QString database, user;
        splitTarget(sealedFor, database, user);
        return sealBound(purpose, plain, (user + u'@' + c.Session.LogonDatabase().trimmed()).toUtf8().left(0xFFFF));
    }
    return sealBound(purpose, plain, sealedFor);
}

// "$kvsb1$": the whole database's older key, given to administrators only; what it opens keeps those readers.
QString readLegacyBox(const TBoxKind &, const TBoxMatch &m, TBoxContext &c)
{
    const QByteArray box = payloadOf(m);
    QByteArray plain;
    const QByteArray key = legacyKey(c.Session);
    if (key.isEmpty() || !openWith(key, box.constData(), box.size(), plain))
        return m.captured(0);
    return sealUnbound(plain, TBoxReaders::Administrators);
}

// "$kvsd1$" kept when it is of this domain.
QString storeOwnDomain(const TBoxKind &, const TBoxMatch &m, TBoxContext &c)
{
    const QByteArray box = payloadOf(m);
    return box.size() >= kStoredHead && qFromBigEndian<qint32>(box.constData()) == c.DomainTag ? m.captured(0)
                                                                                               : QString();
}

// A secret without purpose (an encryptor's key, an older log-on password): the task key, unbound, when its
// readers may have it; else it is dropped.
QString storeUnbound(const TBoxKind &kind, const TBoxMatch &m, TBoxContext &c)
{
    const QByteArray box = payloadOf(m);
    QByteArray plain;
    if (!maySealUnder(kind.Readers, TSealKind::Task) || !openWith(processKey(), box.constData(), box.size(), plain))
        return QString();
    const QByteArray key = DomainSealKey(c.Session, c.DomainTag, TSealKind::Task);
    const QByteArray head = storedHead(c.DomainTag, TSealKind::Task);
    return kStoredPrefix + QString::fromLatin1((head + boxWith(key, plain, storedNonce(key, head, plain))).toBase64());
}

// A log-on password bound in memory: under the domain's key of its purpose with purpose and target as the
// box's associated data; a backup's or task session's without a whole target is dropped.
QString storeBound(const TBoxKind &kind, const TBoxMatch &m, TBoxContext &c)
{
    TSealPurpose purpose = TSealPurpose::None;
    QByteArray target, plain;
    if (!openBound(m.captured(0), purpose, target, plain) || !isLogonPurpose(purpose) ||
        !maySealUnder(readersOf(kind.Readers, purpose), keyOf(purpose)))
        return QString();
    if (needsWholeTarget(purpose) && !wholeTargetIn(target))
        return QString(); // it would go wherever the text names later
    QString database, user;
    splitTarget(target, database, user);
    // a domain script's pair logs on to the database its domain is read from: the box names the user only
    if (purpose == TSealPurpose::DomainLogon)
        target = (user + u'@').toUtf8().left(0xFFFF);
    const QByteArray key = DomainSealKey(c.Session, c.DomainTag, keyOf(purpose));
    QByteArray head(kStoredHead, '\0');
    qToBigEndian<qint32>(c.DomainTag, head.data());
    head[4] = char(quint8(purpose) | quint8(kBoundMark));
    QByteArray size(2, '\0');
    qToBigEndian<quint16>(quint16(target.size()), size.data());
    head += size + target;
    return kStoredPrefix + QString::fromLatin1((head + aeadBox(key, plain, head)).toBase64());
}

QString refusedText(const TBoxKind &kind, TSealPurpose purpose)
{
    const QString text = QString::fromUtf8(kind.Refused);
    return text.contains(QLatin1String("%1")) ? text.arg(purposeText(purpose)) : text;
}

// A bound box: released for the target in it, for its own purpose only.
TLogonSecret logonBound(const TBoxKind &, const QString &stored, TSealPurpose purpose)
{
    TSealPurpose sealedFor = TSealPurpose::None;
    QByteArray target, plain;
    if (!openBound(stored, sealedFor, target, plain))
        throw EConvertError(QStringLiteral("Пароль не расшифровывается: он запечатан не этой программой"));
    if (sealedFor != purpose)
        throw EConvertError(QStringLiteral("Пароль сохранён для входа %1, а назначен входу %2: он здесь не "
                                           "используется")
                                .arg(purposeText(sealedFor), purposeText(purpose)));
    QString database, user;
    splitTarget(target, database, user);
    if (needsWholeTarget(purpose) && !IsWholeLogonTarget(database, user))
        throw EConvertError(QStringLiteral("Пароль %1 сохранён без полного адреса входа (%2): он не используется. "
                                           "Введите его заново, указав сначала сервер, базу данных и пользователя")
                                .arg(purposeText(purpose), QString::fromUtf8(target)));
    // a domain script's pair entered in this process names no database: its log-on binds it (SecretFor)
    if (database.isEmpty())
        return TLogonSecret::Given(QString::fromUtf8(plain));
    return TLogonSecret::For(QString::fromUtf8(plain), TLogonTarget::Of(database, user));
}

// A box of the process without target: released unbound for the purposes of its row; its object binds it.
TLogonSecret logonGiven(const TBoxKind &kind, const QString &stored, TSealPurpose purpose)
{
    if (!(kind.Purposes & purposeBit(purpose)))
        throw EConvertError(refusedText(kind, purpose));
    const QByteArray box = QByteArray::fromBase64(stored.mid(kProcessPrefix.size()).toLatin1());
    QByteArray plain;
    if (!openWith(processKey(), box.constData(), box.size(), plain))
        throw EConvertError(QStringLiteral("Пароль не расшифровывается: он запечатан не этой программой"));
    return TLogonSecret::Given(QString::fromUtf8(plain));
}

TLogonSecret logonRefused(const TBoxKind &kind, const QString &, TSealPurpose purpose)
{
    throw EConvertError(refusedText(kind, purpose));
}

QByteArray carryPlain(const QString &stored)
{
    try {
        return UnsealPassword(stored).toUtf8();
    } catch (const EConvertError &) {
        return QByteArray(); // a password this user did not open travels without it
    }
}

// A log-on password travels with its purpose and target.
QByteArray carryBound(const QString &stored)
{
    TSealPurpose purpose = TSealPurpose::None;
    QByteArray target, plain;
    if (!openBound(stored, purpose, target, plain) || plain.isEmpty() ||
        (needsWholeTarget(purpose) && !wholeTargetIn(target)))
        return QByteArray();
    if (purpose == TSealPurpose::DomainLogon) { // it goes to the database that imports it
        QString database, user;
        splitTarget(target, database, user);
        target = (user + u'@').toUtf8();
    }
    QByteArray head(kExchangeBoundMark);
    head += char(purpose);
    QByteArray size(2, '\0');
    qToBigEndian<quint16>(quint16(target.size()), size.data());
    return head + size + target + plain;
}

const char kNotOpened[] = "Пароль не открыт: у пользователя нет права на пароли этой области";

// Every kind of sealed text the program reads, one row a kind. A kind nobody writes any more is read only
// to be bound once within its readers, or dropped.
const TBoxKind kBoxKinds[] = {
    // entered in this process: an encryptor's key, or a log-on password its element binds to the whole
    // target it names (then 't'); a key left so goes under the domain's task key
    {'p', TBoxPlace::Memory, true, TBoxReaders::Anyone, kLogonPurposes, true, readKept, storeUnbound, logonGiven,
     carryPlain, ""},
    // a log-on password bound to its purpose and whole target (a domain script's: the database it is read from);
    // stored under the key of its purpose
    {'t', TBoxPlace::Memory, true, TBoxReaders::ByKind, kOwnPurpose, false, readKept, storeBound, logonBound,
     carryBound, ""},
    // opened from an older box without purpose under the task key (or an older exchange file's): never a
    // backup's; a task session binds it to the program's own log-on, a script's pair to its user on the
    // database it is read from; an encryptor's key goes under the task key again
    {'u', TBoxPlace::Memory, false, TBoxReaders::DomainUsers,
     purposeBit(TSealPurpose::TaskSession) | purposeBit(TSealPurpose::DomainLogon), true, readKept, storeUnbound,
     logonGiven, carryPlain,
     "Пароль резервной копии сохранён прежней версией программы без привязки к серверу: он не используется. "
     "Администратор вводит его заново в дизайнере настроек области, проверив сервер и пользователя."},
    // opened from an older box without purpose under a key only administrators receive (the whole database's
    // older key, the backup key): it opens for nothing and is sealed under no key others receive, so it is
    // dropped, its element telling the administrator
    {'a', TBoxPlace::Memory, false, TBoxReaders::Administrators, 0, false, readKept, storeUnbound, logonRefused,
     nullptr,
     "Пароль входа %1 не используется: он сохранён прежней версией программы под ключом, который выдаётся только "
     "администраторам, и не говорит, для какого входа и сервера он"},
    // under a domain's key: the task key (users with a right in the domain) or the backup key (administrators);
    // bound: purpose and target in its head
    {'d', TBoxPlace::Stored, true, TBoxReaders::ByKind, 0, false, readDomainBox, storeOwnDomain, logonRefused,
     nullptr, kNotOpened},
    // the whole database's older key (administrators)
    {'b', TBoxPlace::Stored, false, TBoxReaders::Administrators, 0, false, readLegacyBox, storeKept, logonRefused,
     nullptr, kNotOpened},
    // under an exporter's passphrase: opened by the import only
    {'x', TBoxPlace::Exchange, true, TBoxReaders::Anyone, 0, false, readKept, storeDropped, logonRefused, nullptr,
     kNotOpened},
};

const TBoxKind *boxKindOf(QStringView text)
{
    if (text.size() < 7 || !text.startsWith(QLatin1String("$kvs")) || text.mid(5, 2) != QLatin1String("1$"))
        return nullptr;
    for (const TBoxKind &kind : kBoxKinds)
        if (text.at(4) == QLatin1Char(kind.Form))
            return &kind;
    return nullptr;
}

const TBoxKind &kindOf(const TBoxMatch &m) { return *boxKindOf(m.capturedView(0)); }

const QRegularExpression &sealedPattern()
{
    static const QRegularExpression re([] {
        QString forms;
        for (const TBoxKind &kind : kBoxKinds)
            forms += QLatin1Char(kind.Form);
        return QStringLiteral("\\$kvs([%1])1\\$[A-Za-z0-9+/=]*").arg(forms);
    }());
    return re;
}

} // namespace

QByteArray DomainSealKey(TDbSession &session, int domainTag, TSealKind kind)
{
    const QString name = QStringLiteral("%1:%2").arg(domainTag).arg(int(kind));
    const QVariantMap keys = cachedKeys(session);
    QByteArray key;
    if (keys.contains(name)) {
        key = keys.value(name).toByteArray();
    } else if (session.Engine() == TDbEngine::PostgreSQL) {
        // the server derives it and gives it only to those with a right on the domain
        key = readKey(session, QStringLiteral("select kv.domain_seal_key(:P0, :P1)"), {domainTag, int(kind)});
        cacheKey(session, name, key);
    } else {
        // SQLite: whoever reads the file reads its key; the same derivation as the server's
        const QByteArray master =
            readKey(session, QStringLiteral("select seal_key from kv.seal_key where id = 1"), {});
        if (master.size() == crypto_secretbox_KEYBYTES)
            key = QCryptographicHash::hash(master + QStringLiteral("kv-domain-seal:%1:%2").arg(domainTag).arg(int(kind)).toUtf8(),
                                           QCryptographicHash::Sha256);
        cacheKey(session, name, key);
    }
    if (key.size() != crypto_secretbox_KEYBYTES)
        throw EConvertError(kind == TSealKind::Backup
                                ? QStringLiteral("Пароль резервной копии области открывает и сохраняет только администратор")
                                : QStringLiteral("Пароли области не выданы: у пользователя нет права на эту область"));
    return key;
}

QString BackupTarget(const QString &database, const QString &user)
{
    return TLogonTarget::Of(database, user).Text();
}

QString SealLogonPassword(const TLogonSecret &secret, TSealPurpose purpose, const QString &database,
                          const QString &user)
{
    if (secret.IsEmpty())
        return QString();
    // a bound secret keeps the target it was released for, as it was named
    const TLogonTarget target = secret.IsBound() ? secret.Target() : TLogonTarget::Of(database, user);
    if (needsWholeTarget(purpose)) {
        const QString missing = MissingLogonTarget(target.NamedDatabase, target.NamedUser);
        if (!missing.isEmpty())
            throw EConvertError(QStringLiteral("Пароль %1 не сохраняется: не указано: %2. Сначала укажите сервер, базу "
                                               "данных и пользователя, затем пароль")
                                    .arg(purposeText(purpose), missing));
    }
    const QString plain = OpenLogonGate(secret, target);
    const QString named = target.NamedUser + u'@' + target.NamedDatabase;
    return sealBound(purpose, plain.toUtf8(), named.toUtf8().left(0xFFFF));
}

QString BindEnteredPassword(const QString &stored, TSealPurpose purpose, const QString &database, const QString &user)
{
    const TBoxKind *kind = boxKindOf(stored);
    if (!kind || kind->Place != TBoxPlace::Memory)
        return stored;
    // one that may not open for this purpose, or whose readers are fewer than its element's, is not kept
    if (!PasswordRefusal(stored, purpose).isEmpty())
        return QString();
    if (kind->Purposes == kOwnPurpose)
        return stored; // bound already
    if (!(kind->Purposes & purposeBit(purpose)))
        return QString();
    // an older password without purpose: a domain script's pair is bound to its purpose once (its target is the
    // database it is read from); a task session binds its own (ReadingDone)
    if (kind->Readers != TBoxReaders::Anyone && purpose != TSealPurpose::DomainLogon)
        return stored;
    try {
        return SealLogonPassword(TLogonSecret::Given(UnsealPassword(stored)), purpose, database, user);
    } catch (const Exception &) {
        return QString();
    }
}

TLogonSecret OpenSealedLogon(const QString &stored, TSealPurpose purpose)
{
    if (stored.isEmpty())
        return TLogonSecret();
    if (const TBoxKind *kind = boxKindOf(stored))
        return kind->Logon(*kind, stored, purpose);
    return TLogonSecret::Given(UnsealPassword(stored)); // a foreign text: empty with its warning
}

QString PasswordRefusal(const QString &stored, TSealPurpose element)
{
    const TBoxKind *kind = boxKindOf(stored);
    if (!kind || kind->Place != TBoxPlace::Memory)
        return QString();
    TSealPurpose purpose = TSealPurpose::None;
    if (kind->Purposes == kOwnPurpose) {
        QByteArray target, plain;
        if (!openBound(stored, purpose, target, plain))
            return QString();
    }
    if (maySealUnder(readersOf(kind->Readers, purpose), keyOf(element)))
        return QString();
    if (kind->Purposes == kOwnPurpose)
        return QStringLiteral("Пароль сохранён для входа %1, а назначен %2: он здесь не используется")
            .arg(purposeText(purpose), element == TSealPurpose::None ? QStringLiteral("элементу без входа")
                                                                     : QStringLiteral("входу ") + purposeText(element));
    return refusedText(*kind, element);
}

QString WithoutRefusedPasswords(const QString &text, TSealPurpose element, QStringList *why)
{
    if (!TextHoldsPasswords(text))
        return text;
    return replaceSealed(text, [&](const QRegularExpressionMatch &m) -> QString {
        const QString refusal = PasswordRefusal(m.captured(0), element);
        if (refusal.isEmpty())
            return m.captured(0);
        if (why)
            *why << refusal;
        return QString();
    });
}

QList<TBoxKindRow> BoxKinds()
{
    QList<TBoxKindRow> rows;
    for (const TBoxKind &kind : kBoxKinds)
        rows.append({QLatin1Char(kind.Form), kind.Place, kind.Written, kind.Readers});
    return rows;
}

PasswordKeySource SetPasswordKeySource(PasswordKeySource source)
{
    PasswordKeySource old = std::move(keySource());
    keySource() = std::move(source);
    return old;
}

bool IsSealedPassword(const QString &stored)
{
    const TBoxKind *kind = boxKindOf(stored);
    return kind && kind->Place != TBoxPlace::Exchange;
}

bool IsPurposeLessPassword(const QString &stored)
{
    const TBoxKind *kind = boxKindOf(stored);
    return kind && kind->Place == TBoxPlace::Memory && kind->Purposes != kOwnPurpose && kind->Readers != TBoxReaders::Anyone;
}

bool IsOpenedPassword(const QString &stored)
{
    const TBoxKind *kind = boxKindOf(stored);
    return kind && kind->Place == TBoxPlace::Memory;
}

bool IsWholeLogonTarget(const QString &database, const QString &user) { return MissingLogonTarget(database, user).isEmpty(); }

QString MissingLogonTarget(const QString &database, const QString &user)
{
    const TLogonTarget target = TLogonTarget::Of(database, user);
    QStringList missing;
    if (target.Engine == TDbEngine::None)
        missing << QStringLiteral("сервер") << QStringLiteral("база данных");
    else if (target.Engine == TDbEngine::PostgreSQL && target.Hosts.isEmpty() && target.HostAddrs.isEmpty())
        missing << QStringLiteral("сервер");
    if (target.Engine != TDbEngine::None && target.Database.isEmpty())
        missing << QStringLiteral("база данных");
    if (target.User.isEmpty())
        missing << QStringLiteral("пользователь");
    return missing.join(QStringLiteral(", "));
}

QString SealPassword(const QString &clear)
{
    if (clear.isEmpty())
        return QString();
    return sealWith(processKey(), clear.toUtf8(), QByteArray(), kProcessPrefix);
}

QString UnsealPassword(const QString &stored)
{
    if (stored.isEmpty())
        return QString();
    if (!IsSealedPassword(stored)) {
        // Another installation's scrambled (or a clear) text: never used or guessed as a password.
        NotifyWarning(QStringLiteral("Пароль записан в виде, который эта установка не читает; он не используется. "
                                     "Введите пароль заново."));
        return QString();
    }
    const TBoxKind &kind = *boxKindOf(stored);
    if (!kind.Secret) {
        if (kind.Purposes == kOwnPurpose)
            throw EConvertError(QStringLiteral("Пароль входа открывается только для своего входа"));
        throw EConvertError(refusedText(kind, TSealPurpose::None));
    }
    const QByteArray key = processKey();
    const QByteArray box = QByteArray::fromBase64(stored.mid(kProcessPrefix.size()).toLatin1());
    QByteArray plain;
    if (!openWith(key, box.constData(), box.size(), plain))
        throw EConvertError(QStringLiteral("Пароль не расшифровывается: он запечатан не этой программой"));
    return QString::fromUtf8(plain);
}

QString OpenStoredSecrets(const QString &text, int domainTag, TDbSession &session)
{
    if (!TextHoldsPasswords(text))
        return text;
    // What a box is and where it may go is in the box: the object that reads it asks for its own purpose.
    TBoxContext context{session, domainTag};
    return replaceSealed(text, [&](const TBoxMatch &m) {
        const TBoxKind &kind = kindOf(m);
        return kind.Read(kind, m, context);
    });
}

QString SealStoredSecrets(const QString &text, int domainTag, TDbSession &session)
{
    if (!TextHoldsPasswords(text))
        return text;
    initSodium();
    TBoxContext context{session, domainTag};
    return replaceSealed(text, [&](const TBoxMatch &m) {
        const TBoxKind &kind = kindOf(m);
        return kind.Store(kind, m, context);
    });
}

QString StripSecrets(const QString &text)
{
    if (!TextHoldsPasswords(text) && !TextHoldsExchangePasswords(text))
        return text;
    return replaceSealed(text, [](const QRegularExpressionMatch &) { return QString(); });
}

bool TextHoldsPasswords(const QString &text)
{
    // one pass over a whole task's text, as every save makes: only its '$' signs are looked at (every mark is
    // as wide as the first)
    const QStringView t(text);
    const qsizetype width = kProcessPrefix.size();
    for (qsizetype at = t.indexOf(u'$'); at >= 0 && at + width <= t.size(); at = t.indexOf(u'$', at + 1)) {
        const TBoxKind *kind = boxKindOf(t.mid(at, width));
        if (kind && kind->Place != TBoxPlace::Exchange)
            return true;
    }
    return false;
}

bool TextHoldsExchangePasswords(const QString &text) { return text.contains(kExchangePrefix); }

QString SealTextForExchange(const QString &text, const QString &passphrase, const QString &rowName,
                            TExchangePasswords &report)
{
    if (!TextHoldsPasswords(text) && !TextHoldsExchangePasswords(text))
        return text;
    initSodium();
    return replaceReported(text, rowName, report, [&](const TBoxMatch &m) -> QString {
        const TBoxKind &kind = kindOf(m);
        if (passphrase.isEmpty() || !kind.Carry)
            return QString();
        const QByteArray payload = kind.Carry(m.captured(0));
        if (payload.isEmpty())
            return QString();
        const QByteArray salt = exportSalt(passphrase);
        ++report.Carried;
        return sealWith(passphraseKey(passphrase, salt), payload, salt, kExchangePrefix);
    });
}

QString OpenTextFromExchange(const QString &text, const QString &passphrase, const QString &rowName,
                             TExchangePasswords &report)
{
    if (!TextHoldsPasswords(text) && !TextHoldsExchangePasswords(text))
        return text;
    initSodium();
    return replaceReported(text, rowName, report, [&](const TBoxMatch &m) -> QString {
        if (kindOf(m).Place != TBoxPlace::Exchange || passphrase.isEmpty())
            return QString(); // sealed under another database's key, or no passphrase given
        const QByteArray box = QByteArray::fromBase64(m.captured(0).mid(kExchangePrefix.size()).toLatin1());
        const int saltSize = crypto_pwhash_SALTBYTES;
        QByteArray plain;
        if (box.size() < saltSize ||
            !openWith(passphraseKey(passphrase, box.left(saltSize)), box.constData() + saltSize, box.size() - saltSize,
                      plain))
            return QString();
        ++report.Carried;
        if (plain.startsWith(kExchangeBoundMark) && plain.size() >= kExchangeBoundMark.size() + 3) {
            const qsizetype at = kExchangeBoundMark.size();
            const auto purpose = TSealPurpose(quint8(plain[at]));
            const int size = qFromBigEndian<quint16>(plain.constData() + at + 1);
            if (!isLogonPurpose(purpose) || plain.size() < at + 3 + size ||
                (needsWholeTarget(purpose) && !wholeTargetIn(plain.mid(at + 3, size))))
                return QString();
            return sealBound(purpose, plain.mid(at + 3 + size), plain.mid(at + 3, size));
        }
        // no purpose and no target came with it (an older box, or an older file): it stays so
        return plain.isEmpty() ? QString() : sealUnbound(plain, TBoxReaders::DomainUsers);
    });
}

} // namespace kv
