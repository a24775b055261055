/*
 * Fetches announced updates over HTTP: program builds, domain files and task texts. The load
 * threads work in two steps: Execute transfers the data and leaves its outcome in fields, then
 * SyncResult does what needs windows or the database session and reports to the callback. A load
 * starts only when the version information has Status 2; in the results, 1 marks a failure and 2 a
 * finished job. The remaining functions read the update addresses from the settings and fetch and
 * show the description of an update.
 */
#include "app/UpdateThreads.h"

#include "app/DataModules.h"
#include "app/ImportQuestions.h"
#include "app/ProgramHost.h"
#include "components/BaseForms.h"
#include "components/ControlBuilders.h"
#include "components/SpeedButton.h"
#include "foundation/Archive.h"
#include "foundation/FileStorage.h"
#include "foundation/Files.h"
#include "foundation/RichText.h"
#include "foundation/Save.h"
#include "foundation/Versions.h"
#include "platform/core/Notifier.h"
#include "platform/core/SafeFiles.h"
#include "platform/core/Strings.h"
#include "platform/db/DbSession.h"
#include "platform/db/TOCommit.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/Domain.h"
#include "taskmodel/Exchange.h"
#include "taskmodel/Task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QStandardPaths>
#include <QUrl>

namespace kv {

namespace {

// Puts exactly one slash between the parts when the file name has none in front: "x/a" and "x/a/"
// with "b.gz" both give "x/a/b.gz".
QString AddressOf(const QString &host, const QString &file)
{
    return host.endsWith(QLatin1Char('/')) ? host + file : host + QLatin1Char('/') + file;
}

// The program's own exceptions carry their text as a QString, which is taken as it is; the text of
// other exceptions is read as UTF-8.
QString ErrorText(const std::exception &e)
{
    const auto *ke = dynamic_cast<const Exception *>(&e);
    return QStringLiteral("Ошибка при загрузке: \"%1\"").arg(ke ? ke->Message() : QString::fromUtf8(e.what()));
}

// Turns a failed write into an exception, so that the catch of the calling Execute reports it like
// a failed transfer.
void Save(const QString &path, const QByteArray &data)
{
    QString error;
    if (!WriteFileNoLinks(path, data, &error))
        throw EFileError(QStringLiteral("Файл \"%1\" не записан: %2").arg(path, error));
}

// A negative length matches no file, so callers then download.
bool SameSize(const QString &path, qint64 length) { return length >= 0 && QFileInfo(path).isFile() && QFileInfo(path).size() == length; }

bool EndsWithGz(const QString &name) { return name.endsWith(QLatin1String(".gz")); }

} // namespace

// An empty result means that there is no usable folder; the program download turns it into an
// error message.
QString ProgramDownloadFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        return QString();
    const QString folder = base + QStringLiteral("/Quillmar/kolvaren-builds");
    if (!QDir().mkpath(folder))
        return QString();
    // mkpath also succeeds for a folder that already exists, so the owner-only permissions are set
    // again on each call.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

std::vector<TUpdateAddress> ProgramUpdateAddresses()
{
    TSave save(nullptr, stRegistry, QStringLiteral("Update"));
    std::vector<TUpdateAddress> list;
    // The numbered slots may have gaps. With URL1 empty, URL2 an https address and URL3 a folder
    // path, the list holds the second alone: the empty slot is passed over silently, the folder
    // with a warning.
    for (int i = 1; i <= 9; ++i) {
        const QString host = save.ReadString(QStringLiteral("URL%1").arg(i), QString()).trimmed();
        // builds come only over https: a plain folder could hand anyone's file to the check
        if (QUrl(host).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
            if (!host.isEmpty())
                NotifyWarning(QStringLiteral("Папка обновлений программы \"%1\" не используется: нужен адрес https://").arg(host));
            continue;
        }
        list.push_back({host, save.ReadString(QStringLiteral("File%1").arg(i), QStringLiteral("version.xml"))});
    }
    return list;
}

// ---- program version ----------------------------------------------------------------------------

TProjectVersionThread::TProjectVersionThread(QObject *receiver, TResult onResult, const QString &currentVersion,
                                             std::vector<TUpdateAddress> addresses)
    : Receiver(receiver), OnResult(std::move(onResult))
{
    CurrentVersion = currentVersion;
    VersionDisplay = currentVersion;
    Addresses = std::move(addresses);
}

// Without a receiver or a callback the result is dropped.
void TProjectVersionThread::SyncResult()
{
    if (Receiver && OnResult)
        OnResult(Result);
}

// ---- program download -----------------------------------------------------------------------------

TProjectLoadThread::TProjectLoadThread(QObject *progressBar, TMessage onMessage, TFinished onFinished,
                                       const TCheckVersionInfo &found)
    : TBaseLoadThread(progressBar), Found(found), OnMessage(std::move(onMessage)), OnFinished(std::move(onFinished))
{
}

// The text is captured by value because the call runs after Message has returned. With this object
// as its context, a call still waiting when the object is destroyed is discarded.
void TProjectLoadThread::Message(const QString &text)
{
    // the handler touches windows: it runs on the main thread, in order with the hand-over
    QMetaObject::invokeMethod(this, [this, text] {
        if (OnMessage)
            OnMessage(this, text);
    }, Qt::QueuedConnection);
}

// Success is handed over through m_ready alone. Result.Status is not set to 2 here, because the
// job is finished only when SyncResult has stored the build in the database.
void TProjectLoadThread::Execute()
{
    if (Found.Status != 2)
        return;
    TBaseIdHTTP http;
    http.ConnectTimeout = 5000;
    http.ReadTimeout = 5000;
    WatchTransfer(http);
    try {
        const QString url = AddressOf(Found.Host, Found.FileUpdate);
        const qint64 length = http.Head(url);
        // A folder set beforehand is kept; the cache folder is only the default.
        if (Folder.isEmpty())
            Folder = ProgramDownloadFolder();
        if (Folder.isEmpty())
            throw EFileError(QStringLiteral("Нет папки для загрузки"));
        Result.FilePath = Folder;
        // Any folders in the announced name are cut off, and the packed ending goes too because
        // the file is stored unpacked: "new/build.gz" is saved as "build".
        QString name = QFileInfo(Found.FileUpdate).fileName();
        if (EndsWithGz(name))
            name.chop(3);
        const QString local = SafeLocalPath(Folder, name);
        // a finished download of the same size is not repeated (a packed one is compared packed)
        if (!SameSize(local, length)) {
            Message(QStringLiteral("Загрузка с %1").arg(url));
            QByteArray data = http.Get(url);
            if (EndsWithGz(Found.FileUpdate)) {
                QByteArray unpacked;
                QString error;
                // Returning here leaves the file unwritten and m_ready empty, so SyncResult shows
                // the unpacking error and uploads nothing.
                if (!GzipUnpack(data, unpacked, &error)) {
                    m_unpackError = UnpackErrorText(error);
                    Message(QStringLiteral("Загрузка остановлена"));
                    return;
                }
                data = unpacked;
            }
            Save(local, data);
        }
        // Reached only when the whole file is on disk, whether just written or found there.
        // SyncResult takes a path in this field as its go-ahead.
        m_ready = local;
    } catch (const std::exception &e) {
        // A stopped transfer can arrive as an exception as well, so the flag is asked first: a
        // stop by the user gives a message but no error result.
        if (Aborted.load()) {
            Message(QStringLiteral("Загрузка остановлена"));
            return;
        }
        Result.Message = ErrorText(e);
        Result.FilePath.clear();
        Result.Status = 1;
        Message(Result.Message);
    }
    ResetProgress();
}

// The callback at the end hears of every outcome: an unpacking error, a failed check, a stopped
// upload or a stored build. The checks throw, so that one catch turns each refusal into Status 1
// with its message.
void TProjectLoadThread::SyncResult()
{
    if (!m_unpackError.isEmpty())
        Notify(NotifyKind::Error, m_unpackError);
    if (!m_ready.isEmpty()) {
        try {
            // only a build of ours goes into the database, and only the version that was announced
            TMVersions versions;
            if (!versions.Load(m_ready) || versions.ProductName != QLatin1String("Kolvaren"))
                throw Exception(QStringLiteral("загруженный файл не является сборкой Kolvaren"));
            // An announcement without a version skips this comparison. Otherwise the file's
            // version first goes through VersionCaption, to be compared in the announced form.
            if (!Found.Version.isEmpty() && Found.Version != VersionCaption(versions.FileVersion))
                throw Exception(QStringLiteral("версия загруженного файла (%1) не совпадает с объявленной %2")
                                    .arg(versions.FileVersion, Found.Version));
            // Called directly and not through the queue of Message, so the text is handed over
            // before the upload occupies this thread.
            if (OnMessage)
                OnMessage(this, QStringLiteral("Загрузка новой версии на сервер"));
            // Asked for now and not when the download began, so the build goes to the session that
            // is current at the hand-over.
            TDbSession *session = OracleDModule ? OracleDModule->GetSession() : nullptr;
            if (!session || !session->Connected())
                throw Exception(QStringLiteral("нет подключения к базе данных"));
            TOCommit guard(session);
            TOracleFileStorage storage(session, 1, 500000);
            // The stop flag is read at each step, which lets the user end an upload as well as a
            // download.
            storage.OnStep = [this](const QString &text, bool &goOn) {
                if (OnMessage)
                    OnMessage(this, text);
                goOn = !Aborted.load();
            };
            // Commit is reached only when the upload returns 1; a stop or an exception leaves the
            // guard's scope without it. StoredBuild and Status 2 follow the commit, so they never
            // announce a build that was not committed.
            if (storage.UploadFile(m_ready) == 1) {
                guard.Commit();
                StoredBuild = versions.FileVersion;
                Result.Status = 2;
            } else if (OnMessage)
                OnMessage(this, QStringLiteral("Загрузка остановлена"));
        } catch (const std::exception &e) {
            Result.Message = ErrorText(e);
            Result.FilePath.clear();
            Result.Status = 1;
            if (OnMessage)
                OnMessage(this, Result.Message);
        }
    }
    if (OnFinished)
        OnFinished(this, Result);
}

// ---- domain download ------------------------------------------------------------------------------

TDomainLoadThread::TDomainLoadThread(TDomain *domain, TFinished onFinished, QObject *progressBar)
    : TBaseLoadThread(progressBar), OnFinished(std::move(onFinished))
{
    // Taken at construction, so that Execute works from m_info and does not touch the domain from
    // its own thread.
    if (domain)
        m_info = domain->VersionInfo;
    // Without a desktop folder the file goes to the current one.
    Folder = GetSpecialFolder(QStandardPaths::DesktopLocation);
    if (Folder.isEmpty())
        Folder = QDir::currentPath();
}

void TDomainLoadThread::Execute()
{
    if (m_info.Status != 2)
        return;
    // A widget may be changed only on its own thread, so the call is queued to it. The bar is also
    // the context, so a call still waiting when the bar is destroyed is discarded.
    if (auto *bar = qobject_cast<QWidget *>(ProgressBar.data()))
        QMetaObject::invokeMethod(bar, [bar] { bar->setVisible(true); }, Qt::QueuedConnection);
    TBaseIdHTTP http;
    WatchTransfer(http);
    try {
        const QString url = AddressOf(m_info.Host, m_info.FileUpdate);
        const qint64 length = http.Head(url);
        // The file keeps its announced name and is not unpacked, so its size on disk can be
        // compared with the length the server gives.
        const QString local = SafeLocalPath(Folder, QFileInfo(m_info.FileUpdate).fileName());
        Result.FilePath = local;
        if (!SameSize(local, length))
            Save(local, http.Get(url));
        // Also reached without a transfer, when a file of the announced size is already there.
        Result.Status = 2;
    } catch (const std::exception &e) {
        // The receiver can tell the endings apart: 2 for a file in place, 1 for an error, 0 for a
        // stop by the user. The path is cleared for the last two, so it never names an incomplete
        // file.
        Result.Message = Aborted.load() ? QStringLiteral("Загрузка остановлена") : ErrorText(e);
        Result.FilePath.clear();
        Result.Status = Aborted.load() ? 0 : 1;
    }
    if (auto *bar = qobject_cast<QWidget *>(ProgressBar.data()))
        QMetaObject::invokeMethod(bar, [bar] { bar->setVisible(false); }, Qt::QueuedConnection);
}

void TDomainLoadThread::SyncResult()
{
    if (OnFinished)
        OnFinished(this, Result);
}

// ---- task download --------------------------------------------------------------------------------

TTaskLoadThread::TTaskLoadThread(TTask *task, TFinished onFinished, int domainTagId, QObject *progressBar)
    : TBaseLoadThread(progressBar), Task(task), OnFinished(std::move(onFinished)), DomainTagID(domainTagId)
{
    if (task)
        m_info = task->VersionInfo();
}

// The text stays in memory and no file is written. Decoding is done here too, which leaves only
// the import to SyncResult.
void TTaskLoadThread::Execute()
{
    if (m_info.Status != 2)
        return;
    TBaseIdHTTP http;
    WatchTransfer(http);
    try {
        QByteArray data = http.Get(AddressOf(m_info.Host, m_info.FileUpdate));
        // a task text, packed or not, stays within the text limit
        CheckTextSize(data.size(), m_info.FileUpdate);
        if (EndsWithGz(m_info.FileUpdate)) {
            QByteArray unpacked;
            QString error;
            bool tooLarge = false;
            // The limit is needed again here: packed data that passed the size check can still
            // unpack to far more. tooLarge separates that case from damaged data, so the user gets
            // the fitting message.
            if (!GzipUnpack(data, unpacked, &error, MaxTextSize(), &tooLarge)) {
                m_unpackError = tooLarge ? TextTooLargeText(m_info.FileUpdate) : UnpackErrorText(error);
                return;
            }
            data = unpacked;
        }
        m_text = TStrings::DecodeFileText(data, m_info.FileUpdate);
        // Set last, so a transfer, size or decoding error leaves it false. As a separate flag it
        // also lets an empty text count as received.
        m_ready = true;
    } catch (const std::exception &e) {
        Result.Message = ErrorText(e);
        Result.FilePath.clear();
        Result.Status = 1;
    }
    ResetProgress();
}

void TTaskLoadThread::SyncResult()
{
    if (!m_unpackError.isEmpty()) {
        Notify(NotifyKind::Error, m_unpackError);
        Result.Status = 2;
    } else if (m_ready) {
        if (!Task) // the task page went meanwhile: nothing to update
            return;
        // The session given to the thread goes before the data module's current one, which follows
        // the active tab and may have changed during the download.
        try {
            // the import asks its own questions: replace the task, or where a new one goes
            TDbSession *session = Session ? Session.data() : OracleDModule ? OracleDModule->GetSession() : nullptr;
            TProgramHost host(session);
            ImportedID = ImportTreeItem(m_text, true, session, DomainTagID, nullptr,
                                        InteractiveImportQuestions(host, m_info.FileUpdate));
            Result.Status = 2;
        } catch (const std::exception &e) {
            Result.Message = ErrorText(e);
            Result.Status = 1;
        }
    }
    // Task is tested again because the import can wait for the user's answers, and the task may go
    // in that time; the callback would receive it as its first argument.
    if (OnFinished && Task)
        OnFinished(Task, Result);
}

// Works on the caller's thread and returns when the transfer is over. On false the user has
// already been told why, so the caller needs no message of its own, and text has not been
// assigned.
bool FetchDescription(const TCheckVersionInfo &info, const QString &missingText, QByteArray &text)
{
    if (info.FileComment.isEmpty()) {
        Notify(NotifyKind::Error, missingText);
        return false;
    }
    try {
        TBaseIdHTTP http;
        http.ConnectTimeout = 5000;
        http.ReadTimeout = 5000;
        text = http.Get(AddressOf(info.Host, info.FileComment));
        return true;
    } catch (const std::exception &e) {
        const auto *ke = dynamic_cast<const Exception *>(&e);
        Notify(NotifyKind::Error, QStringLiteral("Exception: \"%1\"").arg(ke ? ke->Message() : QString::fromUtf8(e.what())));
        return false;
    }
}

} // namespace kv

namespace kv {

TMSpeedButton *AddUpdateButton(TComponent *owner, TWinControl *parent, const QString &name, const QRect &bounds,
                               int image, const QString &caption, const QString &hint)
{
    auto *b = SetupControl(new TMSpeedButton(owner), name, parent, alNone);
    // The button has no alignment, so these bounds alone decide its place.
    b->SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
    b->SetImages(GetImageList(16));
    b->SetImageIndex(image);
    b->SetCaption(caption);
    b->SetHint(hint);
    b->SetShowHint(true);
    return b;
}

// Puts back the image, caption and hint of a button ready to load; its place and handler are left
// as they are.
void SetLoadButtonIdle(TMSpeedButton *button)
{
    button->SetImageIndex(201);
    button->SetCaption(QStringLiteral("Загрузить"));
    button->SetHint(QStringLiteral("Загрузить обновление"));
}

void ShowDescriptionDialog(TComponent *owner, const QString &name, int width, int height, const QString &caption,
                           const QByteArray &text)
{
    // Held by a unique_ptr, so the dialog is freed on return and also when loading the text
    // throws.
    std::unique_ptr<TMDialog> dialog(kv::Create<TMDialog>(owner));
    dialog->SetName(name);
    dialog->SetTag(1111);
    dialog->SetBorderStyle(bsSizeToolWin);
    dialog->SetClientWidth(width);
    dialog->SetClientHeight(height);
    dialog->SetCaption(caption);
    // The text is only read, so there is nothing to cancel.
    dialog->CancelButton->SetVisible(false);
    dialog->Load();
    auto *edit = SetupControl(new TMemo(dialog.get()), QStringLiteral("RichEdit"), dialog.get(), alClient);
    edit->SetReadOnly(true);
    // Read-only stops typing by the user, not this call, which fills the document behind the
    // control.
    LoadRichText(edit->document(), text);
    // Returns when the user closes the dialog; it is freed only after that.
    dialog->ShowModal();
}

} // namespace kv
