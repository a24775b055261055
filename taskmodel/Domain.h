#pragma once
// A domain in memory: its tree row, its options read from and written to the domain text, the
// caption its statement gives, the result of its version check and its backup schedule.
#include "foundation/TaskTree.h"
#include "platform/core/Component.h"
#include "taskmodel/CheckVersionInfo.h"
#include "taskmodel/OptionRecords.h"
#include "taskmodel/TaskHost.h"

#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

namespace kv {

class TDomain;
class TDbSession;

// The periodic backup of a domain: interval and keep period per user and database, fired on a timer.
class TDomainExport {
public:
    explicit TDomainExport(TDomain *domain);
    ~TDomainExport();

    int SaveType;
    QString SaveKey;
    int Period = 0;
    int Interval = 0;
    QString Path;
    std::function<void(TDomain *sender, bool automatic)> OnExport;
    TDomain *Domain;

    void Load();
    void SetPeriod(int days);
    void SetInterval(int hours);
    void SetPath(const QString &folder);
    void RestartTimer();
    void DoTimer();
    QTimer *Timer() const { return m_timer; }

private:
    void Write(const QString &ident, const QVariant &value);
    QPointer<QTimer> m_timer;
};

class TDomain : public TNonVisualComponent, public THostHolder {
    Q_OBJECT
    Q_PROPERTY(kv::TDomainOptions *Options READ Options)
public:
    // host: the session tab's host the domain reads from and runs its scripts with; a domain
    // made only to read or write a domain text has none.
    explicit TDomain(TComponent *owner = nullptr, TTaskHost *host = nullptr);
    ~TDomain() override;
    THost *Host() const override { return m_host; }

    TDomainOptions *Options() const { return m_options; }

    TTreeTask TreeRow;
    QString Caption;
    QString VersionText;
    int ImageIndex = -1;
    TCheckVersionInfo VersionInfo;
    std::function<void(TDomain *sender)> OnVersion;
    bool Checking = false;
    TDomainExport *Export() const { return m_export.get(); }

    void LoadFromText(const QString &text);
    QString SaveToText(bool withStamps) const;
    // Reads the text of a kv.list row and runs the caption statement, on the host's session.
    void LoadFromTreeTask(const TTreeTask &row);

    QString GetVersionText() const;
    // The caption, the version and the host session's "user@database".
    QString GetFullCaption() const;
    QString GetDisplayName() const;
    QString GetKey() const { return TreeRow.ID; }
    int GetTagID() const { return TreeRow.TagID; }
    QString GetName() const { return TreeRow.Name; }

    void CheckVersion();
    void SetVersionInfo(const TCheckVersionInfo &info);

    // The connect scripts of the domain, on sessions of their own against the session's database
    // (a domain file comes only from https or a local path). The failed items' messages.
    QStringList RunConnectScripts();

    // The host's session, null without a host.
    TDbSession *HostSession() const;

private:
    void RunCaptionStatement(TDbSession *session);
    TTaskHost *m_host;
    TDomainOptions *m_options;
    std::unique_ptr<TDomainExport> m_export;
};

// "[Версия: %s]"
QString VersionCaption(const QString &version);

} // namespace kv
