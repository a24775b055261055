/*
 * Builds local paths for remotely named files and links a download thread with a progress bar on
 * the main thread. Transfer events come in through WatchTransfer; bar updates are queued, while
 * the final SyncResult goes through Synchronize.
 */
#include "taskmodel/LoadThreads.h"

#include "platform/core/Exceptions.h"

#include <QDir>
#include <QMetaObject>

namespace kv {

QString SafeLocalPath(const QString &folder, const QString &remoteName)
{
    QString name = remoteName.trimmed();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    auto refuse = [&] {
        throw EFileError(QStringLiteral("Недопустимое имя файла <%1>").arg(remoteName));
    };
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char(':')) ||
        name.contains(QChar(0)))
        refuse();
    QStringList parts;
    for (const QString &part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Refused even where it would stay inside, as in "a/../b".
        if (part == QLatin1String(".."))
            refuse();
        if (part != QLatin1String("."))
            parts << part;
    }
    if (parts.isEmpty())
        refuse();
    const QString base = QDir::cleanPath(QDir(folder).absolutePath());
    // "a\b/./c.txt" becomes a/b/c.txt below the folder.
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + parts.join(QLatin1Char('/')));
    if (!path.startsWith(base + QLatin1Char('/')))
        refuse();
    return path;
}

TBaseLoadThread::TBaseLoadThread(QObject *progressBar) : TThread(true), ProgressBar(progressBar)
{
    // The thread deletes itself, so a plain pointer kept to it becomes invalid after it ends.
    SetFreeOnTerminate(true);
    SetPriority(tpLower);
}

// the record goes over on the main thread, then the thread goes
void TBaseLoadThread::DoTerminate() { Synchronize([this] { SyncResult(); }); }

// The slot pointer is used later, when the queued call runs, so pass string literals only.
void TBaseLoadThread::ToBar(const char *slot, int value, bool withValue)
{
    // the bar belongs to the main thread: the call is queued there, and dropped with the bar
    QPointer<QObject> bar = ProgressBar;
    if (!bar)
        return;
    QMetaObject::invokeMethod(bar, [bar, slot, value, withValue] {
        if (!bar)
            return;
        if (withValue)
            QMetaObject::invokeMethod(bar, slot, Qt::DirectConnection, Q_ARG(int, value));
        else
            QMetaObject::invokeMethod(bar, slot, Qt::DirectConnection);
    }, Qt::QueuedConnection);
}

// Keeps the low 31 bits, so the int is never negative.
void TBaseLoadThread::SetProgressMax(qint64 maximum) { ToBar("setMaximum", int(quint32(maximum) & 0x7fffffff), true); }

void TBaseLoadThread::SetProgress(qint64 position)
{
    // An abort takes effect at the next progress event, not at once.
    if (Aborted.load())
        throw EAbort();
    ToBar("setValue", int(quint32(position) & 0x7fffffff), true);
}

void TBaseLoadThread::ResetProgress() { ToBar("setValue", 0, true); }

void TBaseLoadThread::WatchTransfer(TNetClient &client)
{
    // The callbacks hold this thread's pointer, so the client must not fire them after the thread
    // is gone.
    client.OnWorkBegin = [this](qint64 max) { SetProgressMax(max); };
    client.OnWork = [this](qint64 position) { SetProgress(position); };
    client.OnWorkEnd = [this] { ResetProgress(); };
}

} // namespace kv
