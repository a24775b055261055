#pragma once
// A stored password box as an earlier version sealed it (or anyone who holds the key): for tests that plant one.
#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <sodium.h>

namespace kvtest {

// "$kvsd1$" of a domain: the password bound to a purpose (its code) and a target ("user@database"), an AEAD box
// under the key whose associated data are the head and the target.
inline QString BoundStoredBox(const QByteArray &key, int domainTag, quint8 purpose, const QByteArray &target,
                              const QByteArray &plain)
{
    QByteArray head(5, '\0');
    qToBigEndian<qint32>(domainTag, head.data());
    head[4] = char(purpose | 0x80);
    QByteArray size(2, '\0');
    qToBigEndian<quint16>(quint16(target.size()), size.data());
    head += size + target;
    QByteArray out(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES,
                   '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    randombytes_buf(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &written,
                                               reinterpret_cast<const unsigned char *>(plain.constData()), plain.size(),
                                               reinterpret_cast<const unsigned char *>(head.constData()), head.size(),
                                               nullptr, nonce, reinterpret_cast<const unsigned char *>(key.constData()));
    return QStringLiteral("$kvsd1$") + QString::fromLatin1((head + out).toBase64());
}

} // namespace kvtest
