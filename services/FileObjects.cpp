/*
 * Carries bytes between task objects and files, by dialog or by folder and mask. CallFunction is
 * the entry: etBeforeExecute may stop the run, the work follows, and etAfterExecute is fired only
 * when it succeeds. Files reach objects through PutFileData and OnSetData; objects reach files
 * through TakeObjectData and WriteWholeFile. Errors end in Failed, while EAbort passes through to
 * the caller.
 */
#include "services/FileObjects.h"

#include "controls/MessageDialog.h"
#include "foundation/Save.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kv {

// The file is read whole before the handler is called, so a failed read changes neither object.
// Content goes first, then the name, each in a buffer over a local array that ends with this call,
// so the handler has to take the bytes before it returns.
void PutFileData(QObject *sender, const TObjectDataEvent &set, const QString &path, TObjectValue *dataRef,
                 TObjectValue *nameRef)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Не удалось открыть файл <%1>: %2").arg(path, f.errorString()));
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw EFileError(QStringLiteral("Ошибка чтения файла <%1>: %2").arg(path, f.errorString()));
    QByteArray fileName = QFileInfo(path).fileName().toUtf8();
    QBuffer data(&bytes), name(&fileName);
    data.open(QIODevice::ReadWrite);
    name.open(QIODevice::ReadWrite);
    if (set) {
        set(sender, dataRef, data);
        set(sender, nameRef, name);
    }
}

void WriteWholeFile(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (!WriteFileNoLinks(path, bytes, &error))
        throw EFileError(QStringLiteral("Не удалось записать файл <%1>: %2").arg(path, error));
}

namespace {

QString StreamText(const QBuffer &stream) { return QString::fromUtf8(stream.data()); }

// An empty folder stays empty, since a slash alone would name the root of the file system.
QString WithSlash(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

// ---- dialogs

TTaskOpenDialog::TTaskOpenDialog(TComponent *owner)
    : TOpenDialog(owner), m_events(new TTaskEvents(this)), m_data(new TObjectValue(this)),
      m_name(new TObjectValue(this)), m_directory(new TTaskSQLEdit(this))
{
}

void TTaskOpenDialog::UpdateOID(int oid)
{
    m_oid = oid;
    m_events->SetOID(oid);
    m_directory->SetOID(oid);
}

// The first source that applies wins: a fixed folder type, a non-empty SQL value, the remembered
// folder, the current directory. Only the last two set fromSettings, so only they let Ask store a
// new choice.
QString TTaskOpenDialog::InitialFolder(bool &fromSettings)
{
    fromSettings = false;
    if (m_directoryType != dtCustom)
        return GetDirectoryByType(m_directoryType);
    if (!m_directory->SQLText().isEmpty() && OnGetSQLValue) {
        QString value;
        OnGetSQLValue(this, m_directory, value);
        if (!value.isEmpty())
            return value;
    }
    fromSettings = true;
    TSave save(this, DefaultSaveType(), GetSaveKey(this));
    return save.ReadString(QStringLiteral("PathFolder"), QDir::currentPath());
}

bool TTaskOpenDialog::Ask()
{
    bool fromSettings = false;
    SetInitialDir(InitialFolder(fromSettings));
    // Execute is virtual, so the save dialog shows its own window through this same path.
    if (!Execute()) {
        Fire(etCancel);
        return false;
    }
    if (fromSettings) {
        TSave save(this, DefaultSaveType(), GetSaveKey(this));
        save.WriteString(QStringLiteral("PathFolder"), WithSlash(QFileInfo(FileName()).absolutePath()));
    }
    return true;
}

void TTaskOpenDialog::Failed(const std::exception &e, bool &cancel)
{
    ShowTaskMessage(this, m_oid, QString::fromUtf8(e.what()), msgError, QString());
    Fire(etException);
    cancel = true;
}

bool TTaskOpenDialog::Begin(const QString &function, bool &cancel)
{
    if (function != QLatin1String("Execute"))
        return false;
    if (Fire(etBeforeExecute)) {
        cancel = true;
        return false;
    }
    return true;
}

void TTaskOpenDialog::CallFunction(const QString &function, bool &cancel)
{
    if (!Begin(function, cancel))
        return;
    try {
        if (!Ask()) {
            cancel = true;
            return;
        }
        const QStringList files = Files()->ToStringList();
        for (const QString &file : files) {
            // A file is handed over before its etExecute, so the event can work on it. A cancel on
            // the second of three files leaves the third unread and skips etAfterExecute.
            PutFileData(this, OnSetData, file, m_data, m_name);
            if (Fire(etExecute)) {
                cancel = true;
                return;
            }
        }
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        Failed(e, cancel);
        return;
    }
    Fire(etAfterExecute);
}

TTaskSaveDialog::TTaskSaveDialog(TComponent *owner) : TTaskOpenDialog(owner)
{
    SetOptions(Options() | ofOverwritePrompt);
}

bool TTaskSaveDialog::Execute() { return DoExecute(true); }

void TTaskSaveDialog::CallFunction(const QString &function, bool &cancel)
{
    if (!Begin(function, cancel))
        return;
    QBuffer data, name;
    // Taken before the dialog opens, because the object's name is proposed as the file name.
    TakeObjectData(this, OnGetData, ObjectData(), ObjectName(), data, name);
    try {
        SetFileName(StreamText(name));
        if (!Ask()) {
            cancel = true;
            return;
        }
        WriteWholeFile(FileName(), data.data());
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        Failed(e, cancel);
        return;
    }
    Fire(etAfterExecute);
}

// ---- file set

TTaskFiles::TTaskFiles(TComponent *owner, THost *host)
    : TBaseObjectComponent(owner, host), m_directory(new TTaskSQLEdit(this))
{
}

void TTaskFiles::SetOID(int oid)
{
    TBaseObjectComponent::SetOID(oid);
    m_directory->SetOID(oid);
}

// No folder is remembered here: an empty custom folder means the current directory. Separators
// become / first, so that WithSlash recognises a trailing one and does not add another.
QString TTaskFiles::Folder()
{
    QString folder;
    if (m_directoryType != dtCustom)
        folder = GetDirectoryByType(m_directoryType);
    else if (!m_directory->SQLText().isEmpty() && OnGetSQLValue)
        OnGetSQLValue(this, m_directory, folder);
    if (m_directoryType == dtCustom && folder.isEmpty())
        folder = QDir::currentPath();
    return WithSlash(QDir::fromNativeSeparators(folder));
}

QStringList TTaskFiles::MatchingFiles(const QString &folder, const QString &mask)
{
    // the mask names files of this one folder; symbolic links are skipped without a word, as one could lead
    // out of it
    const QDir dir(folder);
    const QDir::Filters filter = QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks;
    QStringList out;
    for (const QString &name : dir.entryList({mask}, filter, QDir::Unsorted))
        out << dir.filePath(name);
    return out;
}

// False means that no file matched or that an etExecute handler cancelled; CallFunction turns it
// into a cancel without a message. Errors leave as exceptions instead.
bool TTaskFiles::Run()
{
    const QString folder = Folder();
    if (m_mask.contains(QLatin1Char('/')) || m_mask.contains(QLatin1Char('\\')))
        throw EFileError(QStringLiteral("Маска <%1> должна называть файлы одной папки").arg(m_mask));
    switch (m_type) {
    case fltSave: {
        QBuffer data, name;
        TakeObjectData(this, OnGetData, ObjectData(), ObjectName(), data, name);
        const QString file = StreamText(name);
        // An empty name would leave the folder itself as the target, and an absolute one cannot be
        // appended to a folder.
        if (file.isEmpty() || LeavesFolder(file, folder) || QDir::isAbsolutePath(QDir::fromNativeSeparators(file)))
            throw EFileError(QStringLiteral("Недопустимое имя файла <%1> в папке <%2>").arg(file, folder));
        WriteWholeFile(folder + QDir::fromNativeSeparators(file), data.data());
        return true;
    }
    case fltLoad: {
        // The list is complete before the first handler runs, so files that handlers add are not
        // picked up in this run.
        const QStringList files = MatchingFiles(folder, m_mask);
        for (const QString &file : files) {
            PutFileData(this, OnSetData, file, ObjectData(), ObjectName());
            if (Fire(etExecute))
                return false;
        }
        return !files.isEmpty();
    }
    case fltDelete: {
        const QStringList files = MatchingFiles(folder, m_mask);
        for (const QString &file : files)
            QFile::remove(file); // one that cannot go is passed over
        // Tells whether anything matched, not whether it was removed.
        return !files.isEmpty();
    }
    }
    return false;
}

void TTaskFiles::CallFunction(const QString &function, bool &cancel)
{
    if (function != QLatin1String("Execute"))
        return;
    if (Fire(etBeforeExecute)) {
        cancel = true;
        return;
    }
    bool ok = false;
    try {
        ok = Run();
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        Failed(e, cancel);
        return;
    }
    // Outside the try, so an exception from etAfterExecute reaches the caller and not Failed.
    if (ok)
        Fire(etAfterExecute);
    else
        cancel = true;
}

} // namespace kv
