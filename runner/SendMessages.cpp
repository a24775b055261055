/*
 * Keeps the messages of one task and posts them as a masked, packed report from a worker thread.
 * Add puts an entry in the log, Send writes the report file and starts the thread, and
 * SendFinished brings the outcome back and settles the log. The sending flag joins these steps:
 * while it is set, new entries go to a waiting list and no second send starts. The flag and both
 * lists have no lock, so these methods must run on the same thread.
 */
#include "runner/SendMessages.h"

#include "foundation/Archive.h"
#include "foundation/Files.h"
#include "foundation/Serializer.h"
#include "foundation/Versions.h"
#include "platform/core/ErrorLog.h"
#include "platform/core/Exceptions.h"
#include "taskmodel/Domain.h"
#include "taskmodel/Task.h"
#include "taskmodel/UserStamp.h"
#include "taskmodel/VersionCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <atomic>

namespace kv {

namespace {

// Shared by the logs of the whole process; atomic, so it can be switched and read without a lock.
std::atomic<bool> g_autoSend{false};

// Both are in milliseconds; the post limit starts afresh for each host.
constexpr int kResendInterval = 30000;
constexpr int kPostTimeout = 5000;

TUserStamp StampOf(TDbSession *session)
{
    // Neither a missing session nor a failed read stops the log from being built: both give a
    // default stamp.
    if (!session)
        return {};
    try {
        return ReadUserStamp(session);
    } catch (const std::exception &) {
        // a log whose session is gone still takes messages; the report then names nobody
        LogCurrentException("reading the session facts of the message log");
        return {};
    }
}

// Without blanks and control characters at either end (what counts as an empty answer).
QString TrimControls(const QString &text)
{
    // For a text of three line breaks, from stops at 3 and to stays 3, so the result is empty; the
    // from < to checks keep the ends from crossing.
    qsizetype from = 0, to = text.size();
    while (from < to && text.at(from).unicode() <= 0x20)
        ++from;
    while (to > from && text.at(to - 1).unicode() <= 0x20)
        --to;
    return text.mid(from, to - from);
}

} // namespace

bool AutoSendMessage() { return g_autoSend; }
void SetAutoSendMessage(bool on) { g_autoSend = on; }

// ---- entries

TMessageItem::TMessageItem(TCollection *collection) : TCollectionItem(collection) {}

TMessageItems::TMessageItems(QObject *owner) : TCollection(TCollectionItemClass::Of<TMessageItem>(), owner) {}

TMessageItem *TMessageItems::Add(int objId, const QString &strDate, int type, const QString &detailed,
                                 const QString &message)
{
    auto *item = static_cast<TMessageItem *>(TCollection::Add());
    item->SetObjID(objId);
    item->SetStrDate(strDate);
    // The type arrives as a plain int, so a value outside msgNone to msgWarning is stored as
    // msgNone.
    item->SetType(type >= msgNone && type <= msgWarning ? TMessageType(type) : msgNone);
    item->SetDetailed(detailed);
    item->SetMessage(message);
    return item;
}

TSendDBInfo::TSendDBInfo(const TUserStamp &stamp, QObject *parent) : TDBInfo(stamp, parent) {}

// ---- masking

QString MaskSecrets(const QString &text, const QStringList &secrets)
{
    static const QString mask = QStringLiteral("***");
    QStringList all;
    // The report is masked after it has been serialized, so each secret is searched for in its
    // encoded form too. Empty secrets are skipped because an empty search text could match at
    // every position.
    for (const QString &s : secrets)
        if (!s.isEmpty())
            all << s << TSerializer::EncodeText(s);
    all.removeDuplicates();
    // longer first, so a password that holds another is masked whole
    std::sort(all.begin(), all.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    QString out = text;
    for (const QString &s : all)
        out.replace(s, mask);
    // credentials written into addresses and "password=..." pairs, whoever wrote them
    static const QRegularExpression userInfo(QStringLiteral(R"(([a-zA-Z][a-zA-Z0-9+.\-]*://[^/\s:@<>]*):[^@\s/<>]*@)"));
    out.replace(userInfo, QStringLiteral("\\1:***@"));
    // The Unicode option lets the word boundary work for the Cyrillic key as well. A value in
    // quotes is taken whole, blanks included: PWD = "a b"; becomes PWD = ***;
    static const QRegularExpression pairs(
        QStringLiteral(R"(\b(password|passwd|pwd|pass|pgpassword|пароль)(\s*[=:]\s*)("[^"]*"|'[^']*'|[^\s;,&<>]+))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    out.replace(pairs, QStringLiteral("\\1\\2***"));
    // SQL that sets a password: "... password 'x'" (PostgreSQL), "identified by x" (other servers)
    static const QRegularExpression sql(
        QStringLiteral(R"(\b(password\s+)('(?:[^']|'')*'|"[^"]*")|\b(identified\s+by\s+)("[^"]*"|'(?:[^']|'')*'|[^\s;,]+))"),
        QRegularExpression::CaseInsensitiveOption);
    // Only one alternative matches at a time and the other's group is empty, so \1\3 puts back
    // whichever lead-in was found.
    out.replace(sql, QStringLiteral("\\1\\3***"));
    return out;
}

// ---- posting

TSendFileInfo PostReportFile(const QString &path, const QStringList &hosts)
{
    TSendFileInfo info;
    // Without hosts the file is not even opened and the caller gets the default info.
    if (hosts.isEmpty())
        return info;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        info.Answer = QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(path, file.errorString());
        info.Status = 1;
        return info;
    }
    // Read once into memory, so the same bytes can be posted to each host.
    const QByteArray data = file.readAll();
    file.close();
    const QString fileName = QFileInfo(path).fileName();
    for (const QString &host : hosts) {
        // The try stands inside the loop, so a host that fails does not keep the next one from
        // being tried.
        try {
            TBaseIdHTTP http;
            http.ConnectTimeout = kPostTimeout;
            http.ReadTimeout = kPostTimeout;
            const QString base = host.endsWith(QLatin1Char('/')) ? host : host + QLatin1Char('/');
            info.Answer = QString::fromUtf8(http.PostFile(base + QStringLiteral("upload.php"),
                                                          QStringLiteral("userfile"), fileName, data));
            // Status 2 means accepted, 1 failed. A 200 with visible text counts as a refusal. If
            // the first host refuses and the second accepts, the result is 2; if both fail, Answer
            // is what the last one gave.
            if (http.ResponseCode() == 200 && TrimControls(info.Answer).isEmpty()) {
                info.Status = 2;
                break;
            }
            info.Status = 1;
        } catch (const Exception &e) {
            info.Answer = e.Message();
            info.Status = 1;
        } catch (const std::exception &e) {
            info.Answer = QString::fromLocal8Bit(e.what());
            info.Status = 1;
        }
    }
    return info;
}

TSendMessageThread::TSendMessageThread(const QString &path, const QStringList &hosts,
                                       std::function<void(const TSendFileInfo &)> done)
    : TThread(true), m_path(path), m_hosts(hosts), m_done(std::move(done))
{
    // Send keeps no pointer to the thread, so the thread has to free itself.
    SetFreeOnTerminate(true);
    SetPriority(tpLower);
}

// The file goes whatever the outcome: after a failure the entries are still in the log, and the
// next send writes a new file.
void TSendMessageThread::Execute()
{
    Info = PostReportFile(m_path, m_hosts);
    QFile::remove(m_path);
    // the private folder the report was written in (removed only when empty)
    QDir().rmdir(QFileInfo(m_path).absolutePath());
}

void TSendMessageThread::DoTerminate()
{
    // An exception from the completion is logged here, so the base class's termination still runs.
    if (m_done) {
        try {
            Synchronize([this] { m_done(Info); });
        } catch (const std::exception &) {
            LogCurrentException("handing over an error report's outcome");
        }
    }
    TThread::DoTerminate();
}

// ---- the log

TSendMessages::TSendMessages(TComponent *owner, TDomain *domain, TTask *task, TDbSession *session)
    : TNonVisualComponent(owner), m_domain(domain), m_task(task), m_dbInfo(new TSendDBInfo(StampOf(session), this)),
      m_list(new TMessageItems(this)), m_wait(new TMessageItems(this)), m_urls(new TSendURLItems(this)),
      m_timer(new QTimer(this))
{
    m_timer->setInterval(kResendInterval);
    QObject::connect(m_timer, &QTimer::timeout, this, [this] { TimerTick(); });
    // Runs even while automatic sending is off; TimerTick checks the switch, so turning it on
    // needs no restart of existing logs.
    m_timer->start();
}

TSendMessages::~TSendMessages() = default;

TDomain *TSendMessages::Domain() const { return m_domain; }

TTask *TSendMessages::Task() const { return m_task; }

// The task and domain are guarded pointers: once they are destroyed, these getters answer with an
// empty text or 0.
QString TSendMessages::TaskName() const { return m_task ? m_task->TaskName() : QString(); }

int TSendMessages::DomainTagID() const { return m_domain ? m_domain->GetTagID() : 0; }

int TSendMessages::TagID() const { return m_task ? m_task->TagID() : 0; }

QString TSendMessages::Version() const { return m_task ? QString::number(m_task->Options()->Version()) : QString(); }

QString TSendMessages::APPVersion() const
{
    // Loaded once per process; a failed load is remembered as an empty version too.
    static const QString version = [] {
        TMVersions v;
        return v.Load() ? v.FileVersion : QString();
    }();
    return version;
}

void TSendMessages::Add(int objId, const QString &strDate, int type, const QString &detailed, const QString &message)
{
    // An accepted send clears the whole log, so an entry added to it meanwhile would be lost
    // without being sent.
    if (m_sending) {
        m_wait->Add(objId, strDate, type, detailed, message);
        return;
    }
    m_list->Add(objId, strDate, type, detailed, message);
    if (AutoSendMessage())
        Send();
}

TSendURLItems *TSendMessages::GetSendURLs()
{
    // Each call refills the same list, so a caller must not rely on items from an earlier call.
    m_urls->Clear();
    if (m_task)
        m_urls->AddEnabled(m_task->Options()->SendingOptions()->URLItems());
    if (m_domain)
        m_urls->AddEnabled(m_domain->Options()->SendingOptions()->URLItems());
    return m_urls;
}

void TSendMessages::TimerTick()
{
    // This also picks up entries left by a failed send and those that waited during one, as
    // SendFinished starts no new send.
    if (m_list->Count() == 0 || !AutoSendMessage() || m_sending)
        return;
    Send();
}

QString TSendMessages::ReportText() const
{
    const QString text = ObjectToText(const_cast<TSendMessages *>(this),
                                      QStringLiteral("DOMAIN_TAG_ID;TAG_ID;Name;Version;APPVersion;DBInfo;ListMessage"));
    return MaskSecrets(text, SecretTexts ? SecretTexts() : QStringList());
}

void TSendMessages::Send()
{
    if (m_sending)
        return;
    // Set before OnSending, so a message logged by the handler already waits and a nested Send
    // returns at once.
    m_sending = true;
    if (OnSending)
        OnSending(this, TSendFileInfo(), 0);

    // a folder only this user reads: the report names the user and what went wrong
    QTemporaryDir folder(GetTempDir() + QStringLiteral("kv-report-XXXXXX"));
    // The folder must outlive this function; the thread removes it after posting.
    folder.setAutoRemove(false);
    const QString guid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    const QString path = QStringLiteral("%1/task_msg%2.xml%3").arg(folder.path(), guid, ArchiveFileExt);
    try {
        if (folder.isValid())
            PackToArchive(ReportText(), path, 1);
    } catch (const std::exception &) {
        // the send then fails on the missing file and the entries stay
        LogCurrentException("writing an error report");
    }
    QStringList hosts;
    TSendURLItems *urls = GetSendURLs();
    for (int i = 0; i < urls->Count(); ++i)
        hosts << urls->GetItem(i)->Host();
    QPointer<TSendMessages> self(this);
    // Started even with no hosts, because only SendFinished clears the sending flag.
    StartThread<TSendMessageThread>(path, hosts, [self](const TSendFileInfo &info) {
        if (self)
            self->SendFinished(info);
    });
}

void TSendMessages::SendFinished(const TSendFileInfo &info)
{
    // With 3 entries logged and 2 waiting, an accepted send leaves the 2, a failed one leaves all
    // 5 in order of arrival.
    if (info.Status == 2)
        m_list->Clear();
    m_sending = false;
    for (int i = 0; i < m_wait->Count(); ++i) {
        const TMessageItem *w = m_wait->GetItem(i);
        // Goes to the list directly: the flag is already down, so the log's own Add could start a
        // send in the middle of this loop.
        m_list->Add(w->ObjID(), w->StrDate(), w->Type(), w->Detailed(), w->Message());
    }
    m_wait->Clear();
    // Called last, so the handler sees the merged log and may start another send.
    if (OnSending)
        OnSending(this, info, 1);
}

QList<TTaskLogEntry> TSendMessages::Items() const
{
    QList<TTaskLogEntry> out;
    // Waiting entries are newer than logged ones, so listing them second keeps the order of
    // arrival.
    for (const TMessageItems *items : {m_list, m_wait})
        for (int i = 0; i < items->Count(); ++i) {
            const TMessageItem *m = items->GetItem(i);
            out.append(TTaskLogEntry{m->ObjID(), m->StrDate(), m->Type(), m->Detailed(), m->Message()});
        }
    return out;
}

} // namespace kv
