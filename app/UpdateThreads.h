#pragma once
// The main window's background work for updates: the program's version check, the download of a
// new program build (stored in the database on the main thread), and the downloads of a domain's
// and a task's update file. Each thread frees itself and hands its result over once, on the main
// thread; an owner that is gone by then gets nothing.
#include "platform/db/DbSession.h"
#include "taskmodel/LoadThreads.h"
#include "taskmodel/VersionCheck.h"

#include <QPointer>
#include <QRect>
#include <functional>

namespace kv {

class TDomain;
class TTask;

// The folder new program builds are downloaded to: private to the user (mode 0700), kept between
// runs so that a finished download is not repeated.
QString ProgramDownloadFolder();

// The program's update sources: the settings "Update\URL1".."URL9" (with "File1".. naming the
// version file, "version.xml" by default), https only; none are built in.
std::vector<TUpdateAddress> ProgramUpdateAddresses();

class TProjectVersionThread : public TBaseVersionThread {
    Q_OBJECT
public:
    using TResult = std::function<void(const TCheckVersionInfo &info)>;
    // receiver: the workspace the check is for; onResult gets the result while the receiver lives.
    TProjectVersionThread(QObject *receiver, TResult onResult, const QString &currentVersion,
                          std::vector<TUpdateAddress> addresses);
    QPointer<QObject> Receiver;
    TResult OnResult;

protected:
    void SyncResult() override;
};

class TProjectLoadThread : public TBaseLoadThread {
    Q_OBJECT
public:
    using TMessage = std::function<void(TProjectLoadThread *thread, const QString &text)>;
    using TFinished = std::function<void(TProjectLoadThread *thread, const TLoadVersionInfo &info)>;
    TProjectLoadThread(QObject *progressBar, TMessage onMessage, TFinished onFinished, const TCheckVersionInfo &found);

    TCheckVersionInfo Found;
    TMessage OnMessage;
    TFinished OnFinished;
    // The FileVersion of the build that was stored (set with status 2).
    QString StoredBuild;
    // Where downloads go (ProgramDownloadFolder() unless set before Start).
    QString Folder;

protected:
    void Execute() override;
    void SyncResult() override;

private:
    void Message(const QString &text);
    QString m_ready; // the local build, ready to be stored
    QString m_unpackError; // the text telling why the packed build could not be unpacked, shown in the main thread
};

class TDomainLoadThread : public TBaseLoadThread {
    Q_OBJECT
public:
    using TFinished = std::function<void(TDomainLoadThread *thread, const TLoadVersionInfo &info)>;
    TDomainLoadThread(TDomain *domain, TFinished onFinished, QObject *progressBar);
    TFinished OnFinished;
    // The desktop, or the current folder when there is none (set before Start to change).
    QString Folder;

protected:
    void Execute() override;
    void SyncResult() override;

private:
    TCheckVersionInfo m_info;
};

class TTaskLoadThread : public TBaseLoadThread {
    Q_OBJECT
public:
    using TFinished = std::function<void(TTask *task, const TLoadVersionInfo &info)>;
    TTaskLoadThread(TTask *task, TFinished onFinished, int domainTagId, QObject *progressBar);
    QPointer<TTask> Task;
    TFinished OnFinished;
    int DomainTagID = 0;
    // The session the task is imported on: the workspace's that found the update (none: the current one).
    QPointer<TDbSession> Session;
    // The id of the imported entry (0 when nothing was imported).
    int ImportedID = 0;

protected:
    void Execute() override;
    void SyncResult() override;

private:
    TCheckVersionInfo m_info;
    QString m_text;
    bool m_ready = false;
    QString m_unpackError;
};

// The description of an update's changes ("%s/%s" of the source and its description file), fetched
// now. False after an error message: missingText when the update names no description file,
// "Exception: ..." when the fetch fails.
bool FetchDescription(const TCheckVersionInfo &info, const QString &missingText, QByteArray &text);

} // namespace kv

namespace kv {

class TComponent;
class TMSpeedButton;

class TWinControl;

// A button of an update group: a flat speed button on the 16-pixel images with its hint shown.
TMSpeedButton *AddUpdateButton(TComponent *owner, TWinControl *parent, const QString &name, const QRect &bounds,
                               int image, const QString &caption, const QString &hint);
// An update group's load button at rest: "Загрузить" with its picture and hint.
void SetLoadButtonIdle(TMSpeedButton *button);

// The description of an update's changes in a modal read-only text window (Tag 1111: its own
// placement), without a Cancel button.
void ShowDescriptionDialog(TComponent *owner, const QString &name, int width, int height, const QString &caption,
                           const QByteArray &text);
} // namespace kv
