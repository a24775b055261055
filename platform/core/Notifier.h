#pragma once
// Messages that logic shows in the middle of its work go through one injectable notifier, so the
// same code runs headless (batch mode, tests) and under the window system.
#include <QString>
#include <functional>

namespace kv {

enum class NotifyKind { Information, Warning, Error, Question };

// Answer of a question: true for yes/OK. Information, warnings and errors return true.
using NotifierFn = std::function<bool(NotifyKind kind, const QString &caption, const QString &text)>;

// Installs a notifier and returns the previous one. An empty function restores the default,
// which writes to standard error and answers questions with "no".
NotifierFn SetNotifier(NotifierFn fn);

bool Notify(NotifyKind kind, const QString &text, const QString &caption = QString());
inline void NotifyError(const QString &text) { Notify(NotifyKind::Error, text); }
inline void NotifyWarning(const QString &text) { Notify(NotifyKind::Warning, text); }
inline void NotifyInfo(const QString &text) { Notify(NotifyKind::Information, text); }
inline bool AskQuestion(const QString &text) { return Notify(NotifyKind::Question, text); }

} // namespace kv
