#pragma once
// The message log of a task frame and its error reports. The log keeps what the task's objects
// reported; a send packs the log as tagged text into one gzip member "task_msg{GUID}.xml.gz" in a
// private temporary folder and posts it, on a thread of its own, as the form field "userfile" to
// "<address>/upload.php" of the task's and then the domain's sending addresses until one accepts it
// (200 with an empty answer). Entries leave the log only when a send was accepted. Reports leave the
// machine only on the user's request or when automatic sending is switched on in the options; the
// report text carries no password of the task's sessions.
#include "controls/MessageDialog.h"
#include "platform/core/Collection.h"
#include "platform/core/Component.h"
#include "platform/core/Threads.h"
#include "taskmodel/LoadThreads.h"
#include "taskmodel/OptionRecords.h"

#include <QPointer>
#include <QStringList>
#include <functional>

class QTimer;

namespace kv {

class TDbSession;
class TDomain;
class TTask;
struct TUserStamp;

// Automatic sending of error reports (the options' switch, which the program applies); off until set.
bool AutoSendMessage();
void SetAutoSendMessage(bool on);

// One logged message.
class TMessageItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int ObjID READ ObjID WRITE SetObjID)
    Q_PROPERTY(QString StrDate READ StrDate WRITE SetStrDate)
    Q_PROPERTY(QString Message READ Message WRITE SetMessage)
    Q_PROPERTY(QString Detailed READ Detailed WRITE SetDetailed)
    Q_PROPERTY(kv::MessageEnums::TMessageType Type READ Type WRITE SetType)
public:
    Q_INVOKABLE explicit TMessageItem(TCollection *collection = nullptr);
    int ObjID() const { return m_objId; }
    void SetObjID(int v) { m_objId = v; }
    QString StrDate() const { return m_strDate; }
    void SetStrDate(const QString &v) { m_strDate = v; }
    QString Message() const { return m_message; }
    void SetMessage(const QString &v) { m_message = v; }
    QString Detailed() const { return m_detailed; }
    void SetDetailed(const QString &v) { m_detailed = v; }
    TMessageType Type() const { return m_type; }
    void SetType(TMessageType v) { m_type = v; }
    Q_INVOKABLE bool IsDetailedStored() const { return !m_detailed.isEmpty(); }
    Q_INVOKABLE bool IsTypeStored() const { return m_type != msgNone; }

private:
    int m_objId = 0;
    QString m_strDate, m_message, m_detailed;
    TMessageType m_type = msgNone;
};

class TMessageItems : public TCollection {
    Q_OBJECT
public:
    explicit TMessageItems(QObject *owner = nullptr);
    TMessageItem *GetItem(int index) const { return static_cast<TMessageItem *>(Items(index)); }
    TMessageItem *Add(int objId, const QString &strDate, int type, const QString &detailed, const QString &message);
};

// The session facts a report carries: who and where, and the locale settings; never a password.
class TSendDBInfo : public TDBInfo {
    Q_OBJECT
    Q_PROPERTY(QString Host READ Host)
    Q_PROPERTY(QString DBUser READ DBUser)
    Q_PROPERTY(QString OSUser READ OSUser)
    Q_PROPERTY(QString Lang READ Lang)
    Q_PROPERTY(QString Language READ Language)
    Q_PROPERTY(QString NlsCalendar READ NlsCalendar)
    Q_PROPERTY(QString NlsCurrency READ NlsCurrency)
    Q_PROPERTY(QString NlsDateFormat READ NlsDateFormat)
    Q_PROPERTY(QString NlsDateLanguage READ NlsDateLanguage)
    Q_PROPERTY(QString NlsTerritory READ NlsTerritory)
    Q_PROPERTY(QString NlsSort READ NlsSort)
public:
    TSendDBInfo(const TUserStamp &stamp, QObject *parent);
};

// Posts the file to "<host>/upload.php" of each host in turn until one answers 200 with nothing
// but blanks; the program's HTTP client (its proxy), 5 s connect and read time-outs.
TSendFileInfo PostReportFile(const QString &path, const QStringList &hosts);

// Posts the report file on a thread of its own, removes it (and its private folder) and hands the
// outcome to the completion on the main thread.
class TSendMessageThread : public TThread {
    Q_OBJECT
public:
    TSendMessageThread(const QString &path, const QStringList &hosts, std::function<void(const TSendFileInfo &)> done);
    TSendFileInfo Info;

protected:
    void Execute() override;
    void DoTerminate() override;

private:
    QString m_path;
    QStringList m_hosts; // a copy: the log may rebuild its list while this runs
    std::function<void(const TSendFileInfo &)> m_done;
};

class TSendMessages;
// phase 0: a send started (empty info), 1: it finished.
using TSendingEvent = std::function<void(TSendMessages *sender, const TSendFileInfo &info, int phase)>;

// One message as the frame's tests and services read the log.
struct TTaskLogEntry {
    int ObjectID = 0;
    QString Stamp; // "DD.MM.YYYY HH:NN:SS ZZZ"
    int Kind = msgNone;
    QString Details;
    QString Text;
};

class TSendMessages : public TNonVisualComponent {
    Q_OBJECT
    Q_PROPERTY(QString Name READ TaskName)
    Q_PROPERTY(int DOMAIN_TAG_ID READ DomainTagID)
    Q_PROPERTY(int TAG_ID READ TagID)
    Q_PROPERTY(QString Version READ Version)
    Q_PROPERTY(QString APPVersion READ APPVersion)
    Q_PROPERTY(kv::TSendDBInfo *DBInfo READ DBInfo)
    Q_PROPERTY(kv::TMessageItems *ListMessage READ ListMessage)
public:
    // session: the one whose user and locale the reports name (none: those stay empty).
    TSendMessages(TComponent *owner, TDomain *domain, TTask *task, TDbSession *session = nullptr);
    ~TSendMessages() override;

    QString TaskName() const;
    int DomainTagID() const;
    int TagID() const;
    QString Version() const;
    QString APPVersion() const;
    TSendDBInfo *DBInfo() const { return m_dbInfo; }
    TMessageItems *ListMessage() const { return m_list; }
    // Entries that came while a send ran; they join the log when it ends.
    TMessageItems *WaitMessages() const { return m_wait; }
    TDomain *Domain() const;
    TTask *Task() const;
    bool Sending() const { return m_sending; }
    QTimer *Timer() const { return m_timer; }

    // The only way in: logged, or kept waiting during a send; sent at once with automatic sending.
    void Add(int objId, const QString &strDate, int type, const QString &detailed, const QString &message);
    // The task's enabled sending addresses, then the domain's.
    TSendURLItems *GetSendURLs();
    void Send();
    // What the 30-second timer does: a send when there is something to send and automatic sending is on.
    void TimerTick();
    // The report as it is posted: the log's tagged text with the passwords of the task's sessions and
    // any credentials written into addresses or "password=" pairs masked.
    QString ReportText() const;
    // The passwords the report must never carry (the frame gives its sessions').
    std::function<QStringList()> SecretTexts;
    TSendingEvent OnSending;

    // Every entry, logged and waiting, in order.
    QList<TTaskLogEntry> Items() const;
    int Count() const { return m_list->Count() + m_wait->Count(); }

private:
    void SendFinished(const TSendFileInfo &info);
    QPointer<TDomain> m_domain;
    QPointer<TTask> m_task;
    TSendDBInfo *m_dbInfo;
    TMessageItems *m_list;
    TMessageItems *m_wait;
    TSendURLItems *m_urls;
    QTimer *m_timer;
    bool m_sending = false;
};

// Masks the secrets (and credentials in addresses and "password=" pairs) in a text.
QString MaskSecrets(const QString &text, const QStringList &secrets);

} // namespace kv
