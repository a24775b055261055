#pragma once
// Program builds carry an Ed25519 signature (libsodium) at their end: the bytes of the build, the
// 64-byte signature of those bytes, and a line that marks it. A build is installed only when the
// signature is by the key the running program was built with (BuildPublicKey, generated at build
// time from the signing key; see the README on how a release is signed).
#include <QByteArray>
#include <QString>

namespace kv {

// The public key of this program's builds (built in).
QByteArray BuildPublicKey();

// The build signed by the secret key (64 bytes); a signature it carried already is replaced.
QByteArray SignBuild(const QByteArray &build, const QByteArray &secretKey);
// Empty when the bytes carry a valid signature by the public key, otherwise the reason.
QString CheckBuildSignature(const QByteArray &bytes, const QByteArray &publicKey);
// The public half of a secret key.
QByteArray PublicKeyOf(const QByteArray &secretKey);
// A new secret key.
QByteArray NewSigningKey();

// Key files hold the 64-byte secret key as hexadecimal text; made readable by the owner only.
QByteArray ReadSigningKeyFile(const QString &path, QString *error);
bool WriteSigningKeyFile(const QString &path, const QByteArray &secretKey, QString *error);

} // namespace kv
