// The sealing key lives in the settings store of the installation, created on first use.
#include "foundation/Save.h"

#include <sodium.h>

namespace kv {

QByteArray DefaultPasswordKey()
{
    TSave save(nullptr, DefaultSaveType(), QStringLiteral("Security"));
    QByteArray key = QByteArray::fromBase64(save.ReadString(QStringLiteral("PasswordKey"), QString()).toLatin1());
    if (key.size() != crypto_secretbox_KEYBYTES) {
        if (sodium_init() < 0)
            return QByteArray();
        key.resize(crypto_secretbox_KEYBYTES);
        crypto_secretbox_keygen(reinterpret_cast<unsigned char *>(key.data()));
        save.WriteString(QStringLiteral("PasswordKey"), QString::fromLatin1(key.toBase64()));
    }
    return key;
}

} // namespace kv
