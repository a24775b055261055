/*
 * Appends an Ed25519 signature to a build, verifies it, and makes, reads and writes the keys for
 * this. SignedLength splits the bytes for both SignBuild and CheckBuildSignature, so signing and
 * checking agree on which bytes are covered. Functions that return a key or a build give an empty
 * array on failure.
 */
#include "foundation/BuildSignature.h"

#include <QFile>

#include <sodium.h>

namespace kv {

namespace {

// the marker line; kept shifted by one so that the program's own bytes never end with it by chance
QByteArray Marker()
{
    // Builds signed earlier are recognised by this exact text; changing it would make them count
    // as unsigned.
    QByteArray m("LPMWBSFO.CVJME.TJHOBUVSF.2");
    for (char &c : m)
        c = char(c - 1);
    return m + '\n';
}

// sodium_init returns 1 when the library is already initialised, so calling this before every
// operation is fine.
bool SodiumReady() { return sodium_init() >= 0; }

// The length of the signed part: the bytes before a signature, or all of them.
qsizetype SignedLength(const QByteArray &bytes)
{
    // The tail is 64 signature bytes plus the 27-byte marker line: a signed file of 1091 bytes
    // gives 1000. A result equal to the full size means "no signature", since a signed file always
    // loses 91 bytes.
    const QByteArray marker = Marker();
    if (!bytes.endsWith(marker) || bytes.size() < marker.size() + qsizetype(crypto_sign_BYTES))
        return bytes.size();
    return bytes.size() - marker.size() - qsizetype(crypto_sign_BYTES);
}

} // namespace

QByteArray SignBuild(const QByteArray &build, const QByteArray &secretKey)
{
    if (!SodiumReady() || secretKey.size() != qsizetype(crypto_sign_SECRETKEYBYTES))
        return QByteArray();
    // Dropping an earlier signature first keeps the new one from covering it, so signing again
    // doesn't pile up tails.
    QByteArray out = build.left(SignedLength(build));
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(out.constData()), size_t(out.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return out + signature + Marker();
}

QString CheckBuildSignature(const QByteArray &bytes, const QByteArray &publicKey)
{
    if (!SodiumReady() || publicKey.size() != qsizetype(crypto_sign_PUBLICKEYBYTES))
        return QStringLiteral("ключ проверки сборок не задан");
    const qsizetype length = SignedLength(bytes);
    if (length == bytes.size())
        return QStringLiteral("сборка не подписана");
    // SignedLength found room for signature and marker, so 64 bytes can be read from here.
    const auto *signature = reinterpret_cast<const unsigned char *>(bytes.constData() + length);
    if (crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(length),
                                    reinterpret_cast<const unsigned char *>(publicKey.constData())) != 0)
        return QStringLiteral("подпись сборки неверна или сделана не ключом этой программы");
    return QString();
}

QByteArray PublicKeyOf(const QByteArray &secretKey)
{
    if (!SodiumReady() || secretKey.size() != qsizetype(crypto_sign_SECRETKEYBYTES))
        return QByteArray();
    QByteArray pk(crypto_sign_PUBLICKEYBYTES, '\0');
    // A libsodium secret key contains its public key, which is only extracted here; this is also
    // why NewSigningKey can return the secret key alone.
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char *>(pk.data()),
                                 reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return pk;
}

QByteArray NewSigningKey()
{
    if (!SodiumReady())
        return QByteArray();
    QByteArray pk(crypto_sign_PUBLICKEYBYTES, '\0'), sk(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(pk.data()), reinterpret_cast<unsigned char *>(sk.data()));
    return sk;
}

QByteArray ReadSigningKeyFile(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return QByteArray();
    }
    // fromHex skips characters that aren't hex digits, so the length test below is what rejects
    // other files: 128 digits give the 64 bytes.
    const QByteArray key = QByteArray::fromHex(f.readAll().trimmed());
    if (key.size() != qsizetype(crypto_sign_SECRETKEYBYTES)) {
        if (error)
            *error = QStringLiteral("not a signing key file");
        return QByteArray();
    }
    return key;
}

bool WriteSigningKeyFile(const QString &path, const QByteArray &secretKey, QString *error)
{
    QFile f(path);
    // The order matters: NewOnly refuses to overwrite an existing key, and the permissions are
    // narrowed before the secret is written.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || f.write(secretKey.toHex() + '\n') < 0) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace kv
