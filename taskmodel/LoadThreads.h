#pragma once
// Downloads of files found by version checks run on threads of their own. The base gives them a
// progress bar that follows the transfer (updated on the main thread only), an abort flag the main
// thread sets, a result record, and the hand-over of that record to the owner on the main thread.
#include "platform/core/Threads.h"
#include "platform/net/NetClient.h"

#include <QPointer>
#include <atomic>

namespace kv {

// Result of one download.
struct TLoadVersionInfo {
    int Status = 0; // 0 nothing done or stopped, 1 error, 2 loaded
    QString Message;
    QString FilePath; // where the loaded file was put
};

// Result of one send of the task runner's message thread.
struct TSendFileInfo {
    QString Answer; // the server's answer or the error text
    int Status = 0; // 0 nothing tried, 1 failed, 2 sent
};

// The local path of a file named by a remote source (a version file, an address), inside folder.
// The name may hold sub-folders; an empty name, an absolute name, a drive or a ".." part raises
// EFileError: remote names never choose a place outside the folder.
QString SafeLocalPath(const QString &folder, const QString &remoteName);

class TBaseLoadThread : public TThread {
    Q_OBJECT
public:
    // progressBar: any object with the setMaximum/setValue/reset slots of QProgressBar, owned by a
    // window (never by the thread); none is fine. Start the thread with Start(); it runs at lower
    // priority and deletes itself after SyncResult.
    explicit TBaseLoadThread(QObject *progressBar = nullptr);

    TLoadVersionInfo Result;
    QPointer<QObject> ProgressBar;
    std::atomic<bool> Aborted{false}; // written by the main thread, read by the transfer

    // Work events of the transfer, called on the download thread. SetProgress raises EAbort when
    // Aborted is set, which ends the transfer with that exception.
    void SetProgressMax(qint64 maximum);
    void SetProgress(qint64 position);
    void ResetProgress();
    // Installs the three work events on a client.
    void WatchTransfer(TNetClient &client);

protected:
    // Main thread, once, after Execute: hand Result to the owner (check that the owner still exists).
    virtual void SyncResult() {}
    void DoTerminate() override;

private:
    void ToBar(const char *slot, int value, bool withValue);
};

} // namespace kv
