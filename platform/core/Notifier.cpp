/*
 * Keeps one process-wide notifier behind a mutex; Notify passes each message to it, or to standard
 * error when none is set.
 */
#include "platform/core/Notifier.h"

#include <QMutex>
#include <cstdio>

namespace kv {

namespace {
QMutex g_lock;
NotifierFn g_notifier;

bool DefaultNotifier(NotifyKind kind, const QString &caption, const QString &text)
{
    const char *tag = "info";
    switch (kind) {
    case NotifyKind::Warning: tag = "warning"; break;
    case NotifyKind::Error: tag = "error"; break;
    case NotifyKind::Question: tag = "question"; break;
    case NotifyKind::Information: break;
    }
    const QByteArray line = (caption.isEmpty() ? text : caption + QStringLiteral(": ") + text).toUtf8();
    std::fprintf(stderr, "%s: %s\n", tag, line.constData());
    return kind != NotifyKind::Question;
}
} // namespace

NotifierFn SetNotifier(NotifierFn fn)
{
    QMutexLocker lock(&g_lock);
    NotifierFn old = std::move(g_notifier);
    g_notifier = std::move(fn);
    return old;
}

bool Notify(NotifyKind kind, const QString &text, const QString &caption)
{
    // Copied under the lock but called outside it: a notifier that itself calls Notify or
    // SetNotifier would otherwise deadlock on the mutex, and a slow one would hold up other
    // threads.
    NotifierFn fn;
    {
        QMutexLocker lock(&g_lock);
        fn = g_notifier;
    }
    return fn ? fn(kind, caption, text) : DefaultNotifier(kind, caption, text);
}

} // namespace kv
