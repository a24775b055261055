#pragma once
// Version checks: the version file published beside a newer edition of a domain, a task or the
// program is read from each update address in turn on a thread of its own, and the result goes
// back to its owner on the main thread (dropped when the owner is gone meanwhile).
#include "platform/core/Component.h"
#include "platform/core/Threads.h"
#include "platform/net/NetClient.h"
#include "taskmodel/CheckVersionInfo.h"

#include <QPointer>
#include <functional>
#include <vector>

namespace kv {

class TDomain;
class TTask;
class TUpdateOptions;

// The proxy of the program's options: type 1 uses it for every HTTP client made afterwards.
void SetProxyOptions(int proxyType, const TNetProxy &proxy);
TNetProxy ProxyOptions(int *proxyType = nullptr);

// The HTTP client every HTTP user creates: redirects followed, the options' proxy.
class TBaseIdHTTP : public TNetClient {
public:
    TBaseIdHTTP();
};

// The published version file.
class TVersionInfo : public TNonVisualComponent {
    Q_OBJECT
    Q_PROPERTY(QString Version READ Version WRITE SetVersion)
    Q_PROPERTY(QString FileUpdate READ FileUpdate WRITE SetFileUpdate)
    Q_PROPERTY(QString FileComment READ FileComment WRITE SetFileComment)
    Q_PROPERTY(QString FileFolder READ FileFolder WRITE SetFileFolder)
public:
    explicit TVersionInfo(TComponent *owner = nullptr) : TNonVisualComponent(owner) {}
    QString Version() const { return m_version; }
    void SetVersion(const QString &v) { m_version = v; }
    QString FileUpdate() const { return m_fileUpdate; }
    void SetFileUpdate(const QString &v) { m_fileUpdate = v; }
    QString FileComment() const { return m_fileComment; }
    void SetFileComment(const QString &v) { m_fileComment = v; }
    QString FileFolder() const { return m_fileFolder; }
    void SetFileFolder(const QString &v) { m_fileFolder = v; }
    QString SaveToText();

private:
    QString m_version, m_fileUpdate, m_fileComment, m_fileFolder;
};

// Numeric comparison of dot-separated version texts ("10" is after "9"); parts that are no
// numbers compare as texts. <0, 0, >0.
int CompareVersionTexts(const QString &a, const QString &b);
// "%s bite" / "%s Kb" / "%s Mb" of a content length.
QString SizeText(qint64 length);

struct TUpdateAddress {
    QString Host;
    QString FileName;
};
// The enabled addresses of the options, in order.
std::vector<TUpdateAddress> EnabledAddresses(const TUpdateOptions *options);

// One check over the addresses. Runs on its thread; the owner gets SyncResult on the main thread.
class TBaseVersionThread : public TThread {
    Q_OBJECT
public:
    TBaseVersionThread();
    TCheckVersionInfo Result;
    QString Name;
    QString CurrentVersion;
    QString VersionDisplay;
    std::vector<TUpdateAddress> Addresses; // copied from the owner's update options at the start
    QString OwnHost;
    QString OwnFile;

    // The check itself (also callable without a thread).
    void Check();
    void CheckURL(const QString &host, const QString &fileName);

protected:
    void Execute() override { Check(); }
    void DoTerminate() override;
    virtual void SyncResult() {}

private:
    bool m_getFailed = false;
};

class TDomainVersionThread : public TBaseVersionThread {
    Q_OBJECT
public:
    explicit TDomainVersionThread(TDomain *domain);
    QPointer<TDomain> Domain;

protected:
    void SyncResult() override;
};

class TTaskVersionThread : public TBaseVersionThread {
    Q_OBJECT
public:
    explicit TTaskVersionThread(TTask *task);
    QPointer<TTask> Task;

protected:
    void SyncResult() override;
};

// Start the background check of a domain (TDomain::CheckVersion calls it) and of a task (the
// program's host does, for TTask::CheckVersion).
void StartDomainVersionCheck(TDomain *domain);
void StartTaskVersionCheck(TTask *task, const QString &address, const QString &fileName);

} // namespace kv
