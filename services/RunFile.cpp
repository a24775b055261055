/*
 * Starts a program or opens a document for a task and reports the outcome as a shell-style error
 * number. TTaskRunFile::CallFunction gets the file, parameters and folder through OnGetSQLValue,
 * decides whether the name is a literal of the task's own SQL text, and calls RunFileAndWait
 * directly or from a TRunFileThread. Only a file named by such a literal can be started as a
 * program; other names go to the desktop's opener. Either way the result ends in etAfterExecute,
 * or in a message and etException.
 */
#include "services/RunFile.h"

#include "controls/MessageDialog.h"
#include "platform/db/SqlTokens.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace kv {

namespace {

// The shell's error numbers the object knows.
enum : int { kFileNotFound = 2, kPathNotFound = 3, kAccessDenied = 5, kOutOfMemory = 8, kNoAssociation = 31,
             // Distinct from the error numbers: RunFileAndWait tests for it before it gives the
             // opener's exit code a meaning.
             kStarted = 42 };

// Whether the file is the whole of one plain string literal of the SQL text: a name built from data, or one
// that only contains a literal's text, is not the task's own.
bool NamedByLiteral(const QString &sql, const QString &file)
{
    if (file.isEmpty())
        return false;
    for (const TSqlToken &t : TokenizeSql(sql, TDbEngine::None)) {
        // Literals that do not begin directly with a single quote are skipped, as are unclosed
        // ones. The length test keeps the removal of both quotes below within the token.
        if (t.Kind != TSqlTokenKind::Literal || t.Unclosed || sql[t.Start] != u'\'' || t.Length < 2)
            continue;
        // The quotes are cut off and doubled ones undone before the comparison, so 'it''s.sh'
        // matches the file it's.sh.
        QString text = sql.mid(t.Start + 1, t.Length - 2);
        text.replace(QStringLiteral("''"), QStringLiteral("'"));
        if (text == file)
            return true;
    }
    return false;
}

} // namespace

QStringList SplitArguments(const QString &text)
{
    QStringList words;
    QString word;
    // Kept apart from word being empty, so that a pair of quotes with nothing between them still
    // yields an empty argument.
    bool inWord = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isSpace()) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        // A backslash outside quotes takes the next character literally, even a space; at the very
        // end of the text it is dropped.
        if (c == QLatin1Char('\\')) {
            if (i + 1 < text.size())
                word += text[++i];
        } else if (c == QLatin1Char('\'')) {
            // Nothing is special before the closing quote, not even a backslash. An unclosed quote
            // runs to the end of the text.
            while (++i < text.size() && text[i] != QLatin1Char('\''))
                word += text[i];
        } else if (c == QLatin1Char('"')) {
            while (++i < text.size() && text[i] != QLatin1Char('"')) {
                // Inside double quotes a backslash escapes only what a shell lets it escape.
                if (text[i] == QLatin1Char('\\') && i + 1 < text.size() &&
                    QStringLiteral("\"\\$`").contains(text[i + 1]))
                    ++i;
                word += text[i];
            }
        } else {
            word += c;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

namespace {

// Blocks without a time limit until the program ends, so a long run holds up the calling thread.
// Arguments go over as a list with no shell between, and exitCode is set only when kStarted is
// returned.
int StartAndWait(const QString &program, const QStringList &arguments, const QString &folder, int &exitCode)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // With the null device as input, a program that reads from it meets the end of the file at
    // once instead of waiting for someone to type.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1))
        return process.error() == QProcess::FailedToStart ? kAccessDenied : kOutOfMemory;
    process.waitForFinished(-1);
    exitCode = process.exitCode();
    return kStarted;
}

} // namespace

// Works only on its arguments and local values and shows no messages, which lets both CallFunction
// and the worker thread use it. The checks run from the name to the folder, the existence of the
// file, its real location and the verb; the first that fails sets the code and nothing is started.
TRunFileResult RunFileAndWait(const QString &verb, const QString &file, const QString &parameters,
                              const QString &folder, bool namedByTask)
{
    TRunFileResult r;
    r.Folder = folder;
    r.File = file;
    // a file name from the database may not leave the folder the object names: refused as not found
    if (file.isEmpty() || LeavesFolder(file, folder)) {
        r.Code = kFileNotFound;
        return r;
    }
    if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        r.Code = kPathNotFound;
        return r;
    }
    const QFileInfo info(QDir(folder.isEmpty() ? QDir::currentPath() : folder), file);
    r.File = info.absoluteFilePath();
    if (!info.exists()) {
        r.Code = kFileNotFound;
        return r;
    }
    // a name read from data must really lead into the folder, links followed
    const QString base = QFileInfo(folder.isEmpty() ? QDir::currentPath() : folder).canonicalFilePath();
    const QString real = info.canonicalFilePath();
    // The slash is added so that only whole folder names match: with base /data/out,
    // /data/out/a.txt passes but /data/outside/a.txt does not. A root base already ends in a
    // slash. Names that are the task's own literals skip this test.
    if (!namedByTask && (base.isEmpty() || (real != base && !real.startsWith(base.endsWith(u'/') ? base : base + u'/')))) {
        r.Code = kFileNotFound;
        return r;
    }
    const bool open = verb.isEmpty() || verb == QLatin1String("open");
    const bool explore = verb == QLatin1String("explore");
    // An empty verb counts as open, and explore is accepted for folders only. Any other verb ends
    // as kNoAssociation.
    if (!open && !(explore && info.isDir())) {
        r.Code = kNoAssociation;
        return r;
    }
    // All four conditions are needed to start the file itself. Otherwise it goes to the opener,
    // and the parameters are not used.
    if (open && namedByTask && info.isFile() && info.isExecutable())
        r.Code = StartAndWait(r.File, SplitArguments(parameters), folder, r.ExitCode);
    else {
        // Documents and folders go to the desktop's opener; its failures mean no program for the type.
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (opener.isEmpty()) {
            r.Code = kNoAssociation;
            return r;
        }
        r.Code = StartAndWait(opener, {r.File}, folder, r.ExitCode);
        // A nonzero exit code from the opener turns a successful start into an error. A program
        // started directly keeps kStarted whatever its own exit code is.
        if (r.Code == kStarted && r.ExitCode != 0)
            r.Code = r.ExitCode == 2 ? kFileNotFound : kNoAssociation;
    }
    return r;
}

// ---- TTaskRunFile

TTaskRunFile::TTaskRunFile(TComponent *owner, THost *host)
    : TTaskComponent(owner, host), m_events(new TTaskEvents(this)), m_fileName(new TTaskSQLEdit(this)),
      m_parameters(new TTaskSQLEdit(this)), m_directory(new TTaskSQLEdit(this))
{
}

TTaskRunFile::~TTaskRunFile() = default;

void TTaskRunFile::SetOID(int oid)
{
    TTaskComponent::SetOID(oid);
    m_events->SetOID(oid);
    m_fileName->SetOID(oid);
    m_parameters->SetOID(oid);
    m_directory->SetOID(oid);
}

QString TTaskRunFile::Value(TTaskSQLEdit *edit)
{
    QString value;
    // An edit without text gives an empty value, and the closure is not called.
    if (!edit->SQLText().isEmpty() && OnGetSQLValue)
        OnGetSQLValue(this, edit, value);
    return value;
}

void TTaskRunFile::CallFunction(const QString &function, bool &cancel)
{
    if (function != QLatin1String("Execute"))
        return;
    if (Fire(etBeforeExecute)) {
        cancel = true;
        return;
    }
    QString file = Value(m_fileName);
    const QString parameters = Value(m_parameters);
    const QString normalized = QDir::fromNativeSeparators(file);
    const int slash = int(normalized.lastIndexOf(QLatin1Char('/')));
    // Keeps the trailing slash: /opt/t/run.sh has its last slash at 6 and gives /opt/t/, while a
    // bare run.sh gives an empty path.
    const QString filePath = slash >= 0 ? normalized.left(slash + 1) : QString();
    QString folder, error;
    // With dtCustom the configured directory comes first and the path inside the file name is the
    // fallback. The other types supply the folder themselves, so a name that brings its own path
    // is refused.
    if (m_directoryType == dtCustom) {
        folder = Value(m_directory);
        if (folder.isEmpty())
            folder = filePath;
    } else if (filePath.isEmpty()) {
        folder = GetDirectoryByType(m_directoryType);
    } else {
        error = QStringLiteral("При указании типа папки не равной dtCustom, в параметре <Имя файла> должен "
                               "отсутствовать путь к файлу <%1>")
                    .arg(file);
    }
    if (!error.isEmpty()) {
        ShowTaskMessage(this, OID(), error, msgError, QString());
        Fire(etException);
        return;
    }
    // a program runs only when a literal of the task's text is its name; a name read from data is a document
    const bool namedByTask = NamedByLiteral(m_fileName->SQLText(), file);
    if (m_runThread) {
        auto *thread = new TRunFileThread(this, m_operation, file, parameters, folder, namedByTask);
        // Listed before it starts, so that OnTerminate finds the entry to remove even when the run
        // ends quickly. CallFunction returns without waiting, so the outcome arrives through
        // Finished and cannot set cancel.
        m_threads.append(thread);
        thread->Start();
        return;
    }
    const TRunFileResult result = RunFileAndWait(m_operation, file, parameters, folder, namedByTask);
    if (result.Succeeded()) {
        Fire(etAfterExecute);
        return;
    }
    ShowTaskMessage(this, OID(), GetShellErrorText(result), msgError, QString());
    Fire(etException);
    cancel = true;
}

void TTaskRunFile::Finished(const TRunFileResult &result)
{
    if (result.Succeeded()) {
        Fire(etAfterExecute);
        return;
    }
    ShowTaskMessage(this, OID(), GetShellErrorText(result), msgError, QString());
    Fire(etException);
}

QString TTaskRunFile::GetShellErrorText(const TRunFileResult &result)
{
    const QFileInfo info(result.File);
    // These numbers must stay in step with the enum at the top, whose values RunFileAndWait
    // returns. An unlisted code gives an empty text.
    switch (result.Code) {
    case 2: return QStringLiteral("файл <%1> не найден").arg(info.fileName());
    case 3: return QStringLiteral("Не найден путь <%1>").arg(result.Folder);
    case 5: return QStringLiteral("Доступ к файлу <%1> запрещён").arg(info.fileName());
    case 8: return QStringLiteral("Ннедостаточно памяти для завершения операции");
    case 26: return QStringLiteral("Файл <%1> используется другим приложением").arg(info.fileName());
    case 31:
        return QStringLiteral("Невозможно открыть файл. Операционной системе не известен данный тип файла <.%1>")
            .arg(info.suffix());
    default: return QString();
    }
}

// ---- TRunFileThread

TRunFileThread::TRunFileThread(TTaskRunFile *owner, const QString &verb, const QString &file,
                               const QString &parameters, const QString &folder, bool namedByTask)
    : TThread(true), m_owner(owner), m_verb(verb), m_file(file), m_parameters(parameters), m_folder(folder),
      m_namedByTask(namedByTask)
{
    // The thread object deletes itself after its run, so no other code may delete it and m_threads
    // must drop the pointer in time.
    SetFreeOnTerminate(true);
    OnTerminate = [this](TThread *) {
        if (!m_owner)
            return;
        // Taken off the list before Finished, so event handlers started from there no longer see
        // this thread as running.
        m_owner->m_threads.removeAll(this);
        m_owner->Finished(m_result);
    };
}

TRunFileThread::~TRunFileThread()
{
    // Covers a thread destroyed without OnTerminate having run; after a normal end the entry is
    // already gone and removeAll does nothing.
    if (m_owner)
        m_owner->m_threads.removeAll(this);
}

// Touches only the thread's own fields. Messages and events of the owner wait for OnTerminate.
void TRunFileThread::Execute() { m_result = RunFileAndWait(m_verb, m_file, m_parameters, m_folder, m_namedByTask); }

} // namespace kv
