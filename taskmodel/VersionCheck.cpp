/*
 * Compares a current version with the one in a published text file and reports a status: 1 for a
 * failed check, 2 for an update found, 3 for the latest version installed. A starter function
 * creates the thread, whose constructor copies what the check needs from the owner. Start then
 * runs Check, which calls CheckURL for the own address first and the listed ones after it. Result
 * is filled on the worker thread and handed over in SyncResult, through a QPointer that is null
 * once the owner is destroyed. The proxy settings are shared between threads and sit behind one
 * mutex.
 */
#include "taskmodel/VersionCheck.h"

#include "foundation/Serializer.h"
#include "platform/core/Strings.h"
#include "platform/core/SysUtils.h"
#include "taskmodel/Domain.h"
#include "taskmodel/OptionRecords.h"
#include "taskmodel/Task.h"

#include <QCoreApplication>
#include <QMutex>
#include <cmath>

namespace kv {

namespace {
// Guards the two variables below: CheckURL constructs its client on the check's thread while
// another thread may be setting the options.
QMutex g_proxyLock;
int g_proxyType = 0;
TNetProxy g_proxy;

QString AddressOf(const QString &host, const QString &file)
{
    // Adds the slash only when it is missing, so "a" and "a/" both give "a/f" for the file "f".
    return host.endsWith(QLatin1Char('/')) ? host + file : host + QLatin1Char('/') + file;
}

QString HeadErrorText(const std::exception &error)
{
    // The network error is tried first, because the general branch below would drop its kind and
    // its HTTP code.
    if (const auto *net = dynamic_cast<const ENetError *>(&error)) {
        switch (net->ErrorKind) {
        case ENetError::Socket:
            return QStringLiteral("EIdSocketError: \"%1\"").arg(net->Message());
        case ENetError::Http:
            if (net->Code == 400)
                return QStringLiteral("Cервер обнаружил в запросе клиента синтаксическую ошибку");
            if (net->Code == 401)
                return QStringLiteral("Запрос требует идентификации пользователя.");
            if (net->Code == 404)
                return QStringLiteral("Страница не найдена");
            return QStringLiteral("EIdHTTPProtocolException: \"%1\"").arg(net->Message());
        case ENetError::UnknownProtocol:
            return QStringLiteral("EIdUnknownProtocol: \"%1\"").arg(net->Message());
        case ENetError::Other:
            return QStringLiteral("EIdException: \"%1\"").arg(net->Message());
        }
    }
    if (const auto *e = dynamic_cast<const Exception *>(&error))
        return QStringLiteral("Exception: \"%1\"").arg(e->Message());
    return QStringLiteral("Exception: \"%1\"").arg(QString::fromUtf8(error.what()));
}

QString Round2(double x)
{
    // Rounds to two places. 1.005 * 100 comes out just under 100.5 in binary, and the extra 0.0001
    // still carries it over to 1.01.
    const double r = std::floor(x * 100 + 0.5001) / 100;
    return FloatToStr(r);
}
} // namespace

void SetProxyOptions(int proxyType, const TNetProxy &proxy)
{
    // Type and proxy change under one lock, so a reader cannot pair the new type with the old
    // proxy.
    QMutexLocker lock(&g_proxyLock);
    g_proxyType = proxyType;
    g_proxy = proxy;
}

TNetProxy ProxyOptions(int *proxyType)
{
    QMutexLocker lock(&g_proxyLock);
    if (proxyType)
        *proxyType = g_proxyType;
    return g_proxy;
}

TBaseIdHTTP::TBaseIdHTTP()
{
    HandleRedirects = true;
    int type = 0;
    const TNetProxy proxy = ProxyOptions(&type);
    if (type == 1)
        Proxy = proxy;
}

QString TVersionInfo::SaveToText() { return ObjectToText(this, QStringLiteral("Version;FileUpdate;FileComment"), 0); }

int CompareVersionTexts(const QString &a, const QString &b)
{
    const QStringList pa = a.trimmed().split(QLatin1Char('.'));
    const QStringList pb = b.trimmed().split(QLatin1Char('.'));
    for (int i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        // A missing part counts as 0, so 1.2 equals 1.2.0. 1.10 against 1.9 is decided at the
        // second part, where 10 is greater than 9.
        const QString x = i < pa.size() ? pa[i].trimmed() : QStringLiteral("0");
        const QString y = i < pb.size() ? pb[i].trimmed() : QStringLiteral("0");
        bool okx = false, oky = false;
        const qlonglong nx = x.toLongLong(&okx), ny = y.toLongLong(&oky);
        const int c = okx && oky ? (nx < ny ? -1 : nx > ny ? 1 : 0) : x.compare(y);
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

QString SizeText(qint64 length)
{
    const float f = float(length);
    const QString text = FloatToStr(double(f));
    // The unit follows from the number of digits, not from a limit of 1024: 999 stays in the first
    // unit, 1000 has four digits and becomes 0.98 Kb, 1000000 becomes 0.95 Mb. A longer text is
    // returned without a unit.
    const int n = int(text.size());
    if (n >= 1 && n <= 3)
        return QStringLiteral("%1 bite").arg(text);
    if (n >= 4 && n <= 6)
        return QStringLiteral("%1 Kb").arg(Round2(double(f) / 1024));
    if (n >= 7 && n <= 9)
        return QStringLiteral("%1 Mb").arg(Round2(double(f) / 1024 / 1024));
    return text;
}

std::vector<TUpdateAddress> EnabledAddresses(const TUpdateOptions *options)
{
    std::vector<TUpdateAddress> list;
    // Without options the list is empty, and only the own address can be checked.
    if (!options)
        return list;
    for (int i = 0; i < options->URLItems()->Count(); ++i) {
        const TUpdateURLItem *item = options->URLItems()->GetItem(i);
        if (item->Enabled())
            list.push_back({item->Host(), item->FileName()});
    }
    return list;
}

TBaseVersionThread::TBaseVersionThread() : TThread(true)
{
    // The object deletes itself when it ends, so code that starts it must not use the pointer
    // after Start.
    SetFreeOnTerminate(true);
    SetPriority(tpLower);
}

// the result goes over on the main thread, then the thread object goes
void TBaseVersionThread::DoTerminate() { Synchronize([this] { SyncResult(); }); }

void TBaseVersionThread::Check()
{
    m_getFailed = false;
    if (!OwnHost.isEmpty() && !OwnFile.isEmpty())
        CheckURL(OwnHost, OwnFile);
    // An update already found needs no second source, and without a current version there is
    // nothing to compare the listed files with.
    if (m_getFailed || Result.Status == 2 || CurrentVersion.isEmpty())
        return;
    for (const TUpdateAddress &a : Addresses) {
        CheckURL(a.Host, a.FileName);
        // The next address is tried only while the status is 1: an answer, or a file that could
        // not be read, ends the loop.
        if (m_getFailed || Result.Status != 1)
            break;
    }
}

void TBaseVersionThread::CheckURL(const QString &host, const QString &fileName)
{
    TBaseIdHTTP http;
    http.ReadTimeout = 5000;
    http.ConnectTimeout = 5000;
    const QString address = AddressOf(host, fileName);
    try {
        http.Head(address);
        Result.Message.clear();
    } catch (const std::exception &e) {
        // Status 3 is a good answer from an earlier address, and a later failure must not replace
        // it.
        if (Result.Status != 3) {
            Result.Message = HeadErrorText(e);
            Result.Status = 1;
        }
        return;
    }
    QString body;
    try {
        body = TStrings::DecodeFileText(http.Get(address), address);
    } catch (const std::exception &) {
        // a failed read ends the whole check with what was found before
        m_getFailed = true;
        return;
    }
    // An empty file leaves the status as it was.
    if (body.isEmpty())
        return;
    TVersionInfo info;
    try {
        ObjectFromText(&info, body);
    } catch (const std::exception &) {
        m_getFailed = true;
        return;
    }
    if (info.FileUpdate().isEmpty()) {
        if (Result.Status != 3) {
            Result.Message = QStringLiteral("В файле <%1> отсутствует имя файла обновления").arg(fileName);
            Result.Status = 1;
        }
        return;
    }
    // Filled before the versions are compared, so the file's details are in Result whichever way
    // the comparison goes.
    Result.Host = host;
    Result.FileUpdate = info.FileUpdate();
    Result.FileComment = info.FileComment();
    Result.FileFolder = info.FileFolder();
    try {
        if (CompareVersionTexts(info.Version(), CurrentVersion) > 0) {
            // The request shows that the update file can be reached and gives its size. If it
            // throws, the handler below reports the error and status 2 is not set here.
            const qint64 length = http.Head(AddressOf(host, info.FileUpdate()));
            const QString version = VersionCaption(info.Version());
            Result.Message =
                QStringLiteral("Найдено обновление: %1 %2 - размер: %3").arg(Name, version, SizeText(length));
            Result.Version = version;
            Result.Status = 2;
        } else {
            Result.Message = QStringLiteral("Установлена последняя версия: %1%2").arg(Name, VersionDisplay);
            Result.Version = VersionDisplay;
            Result.Status = 3;
        }
    } catch (const std::exception &e) {
        if (Result.Status != 3) {
            const auto *ke = dynamic_cast<const Exception *>(&e);
            Result.Message = QStringLiteral("Ошибка при проверке файла <%1>: \"%2\"")
                                 .arg(info.FileUpdate(), ke ? ke->Message() : QString::fromUtf8(e.what()));
            Result.Status = 1;
        }
    }
}

TDomainVersionThread::TDomainVersionThread(TDomain *domain) : Domain(domain)
{
    // The owner is read here, on the creating thread; Check then works on these copies alone.
    Name = domain->GetName();
    CurrentVersion = domain->VersionText;
    VersionDisplay = domain->GetVersionText();
    Addresses = EnabledAddresses(domain->Options()->UpdateOptions());
}

void TDomainVersionThread::SyncResult()
{
    if (Domain)
        Domain->SetVersionInfo(Result);
}

TTaskVersionThread::TTaskVersionThread(TTask *task) : Task(task)
{
    Name = task->TaskName();
    CurrentVersion = QString::number(task->Options()->Version());
    VersionDisplay = task->GetVersionText();
    Addresses = EnabledAddresses(task->Options()->UpdateOptions());
}

void TTaskVersionThread::SyncResult()
{
    if (Task)
        Task->SetVersionInfo(Result);
}

void StartDomainVersionCheck(TDomain *domain)
{
    auto *thread = new TDomainVersionThread(domain);
    thread->Start();
}

void StartTaskVersionCheck(TTask *task, const QString &address, const QString &fileName)
{
    auto *thread = new TTaskVersionThread(task);
    // Set before Start, because Check reads both fields on the other thread as soon as it runs.
    thread->OwnHost = address;
    thread->OwnFile = fileName;
    thread->Start();
}

} // namespace kv
