#pragma once
// Passwords that task and domain texts carry (log-on pairs of scripts and backups) are sealed with
// libsodium's secretbox under a key kept in the settings store, never in the code. A sealed text reads
// "$kvsb1$" followed by Base64 of nonce and box.
#include <QByteArray>
#include <QString>
#include <functional>

namespace kv {

// Supplies the 32-byte sealing key. The default source keeps a random key in the settings store
// (created on first use); tests and batch tools may install their own.
using PasswordKeySource = std::function<QByteArray()>;
PasswordKeySource SetPasswordKeySource(PasswordKeySource source);

// Seals a clear password; an empty password stays empty (nothing is stored).
QString SealPassword(const QString &clear);

// Opens a sealed password. A text without the seal prefix (the scrambled form a Windows installation
// wrote) is read as empty, with a warning. A sealed text that does not open under the current key
// raises EConvertError.
QString UnsealPassword(const QString &stored);

// True when the text is in the sealed form.
bool IsSealedPassword(const QString &stored);

} // namespace kv
