#include "taskmodel/PasswordSeal.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Notifier.h"

#include <sodium.h>

#include <mutex>

namespace kv {

QByteArray DefaultPasswordKey(); // PasswordKeyStore.cpp

namespace {

const QString kPrefix = QStringLiteral("$kvsb1$");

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

QByteArray currentKey()
{
    QByteArray key = keySource() ? keySource()() : DefaultPasswordKey();
    if (key.size() != crypto_secretbox_KEYBYTES)
        throw EConvertError(QStringLiteral("Неверный ключ шифрования паролей"));
    return key;
}

} // namespace

PasswordKeySource SetPasswordKeySource(PasswordKeySource source)
{
    PasswordKeySource old = std::move(keySource());
    keySource() = std::move(source);
    return old;
}

bool IsSealedPassword(const QString &stored) { return stored.startsWith(kPrefix); }

QString SealPassword(const QString &clear)
{
    if (clear.isEmpty())
        return QString();
    initSodium();
    const QByteArray key = currentKey();
    const QByteArray plain = clear.toUtf8();
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()), plain.size(), nonce,
                          reinterpret_cast<const unsigned char *>(key.constData()));
    return kPrefix + QString::fromLatin1(out.toBase64());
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
    initSodium();
    const QByteArray key = currentKey();
    const QByteArray box = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
    const int headerSize = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (box.size() < headerSize)
        throw EConvertError(QStringLiteral("Повреждён зашифрованный пароль"));
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    QByteArray plain(box.size() - headerSize, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES, box.size() - crypto_secretbox_NONCEBYTES,
                                   nonce, reinterpret_cast<const unsigned char *>(key.constData())) != 0)
        throw EConvertError(QStringLiteral("Пароль не расшифровывается ключом этой установки"));
    return QString::fromUtf8(plain);
}

} // namespace kv
