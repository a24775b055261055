#pragma once
// The run-file object: starts a program or opens a document with the desktop's opener, with the file,
// its arguments and the working folder taken from SQL-valued texts of the task, waits for it to end (on
// the main thread, or in a thread of its own) and fires its events by the outcome. Programs get an
// argument list split as a shell would split it; no shell runs.
#include "controls/TaskSqlEdit.h"
#include "foundation/Files.h"
#include "platform/core/Threads.h"
#include "taskmodel/TaskEvents.h"
#include "taskmodel/TaskInterfaces.h"

#include <QPointer>

namespace kv {

// What one start gave: Code above 32 when the program ran (or the document was opened), else the shell's
// error number (2 file not found, 3 folder not found, 5 access denied, 8 out of memory, 26 file in use,
// 31 no program for the file type or verb).
struct TRunFileResult {
    int Code = 0;
    int ExitCode = 0;
    QString File;   // the file as resolved
    QString Folder; // the working folder
    bool Succeeded() const { return Code > 32; }
};

// The words of a parameter text as a shell splits them (blanks separate; '...' literal; "..." with \", \\,
// \$ and \` escaped; a backslash outside quotes takes the next character); nothing is expanded.
QStringList SplitArguments(const QString &text);

// Starts the file as the object does (verb "open" or "explore"; any other verb has no program here) and
// waits for it to end. A program runs only when namedByTask (the task's own text names it); a name read
// from data is a document for the desktop's opener, executable or not, and must lead into the folder
// (an absolute name elsewhere, or a link that leads out, is not found).
TRunFileResult RunFileAndWait(const QString &verb, const QString &file, const QString &parameters,
                              const QString &folder, bool namedByTask);

class TRunFileThread;

class TTaskRunFile : public TTaskComponent, public ITaskObject, public ITaskHandlers {
    Q_OBJECT
    Q_CLASSINFO("kv.NamesFiles", "FileName,Parameters,Directory,DirectoryType")
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
    Q_PROPERTY(QString Operation READ Operation WRITE SetOperation)
    Q_PROPERTY(kv::TTaskSQLEdit *FileName READ FileName)
    Q_PROPERTY(kv::TTaskSQLEdit *Parameters READ Parameters)
    Q_PROPERTY(kv::TTaskSQLEdit *Directory READ Directory)
    Q_PROPERTY(kv::FileEnums::TDirectoryType DirectoryType READ DirectoryType WRITE SetDirectoryType)
    Q_PROPERTY(int ShowCmd READ ShowCmd WRITE SetShowCmd)
    Q_PROPERTY(bool RunThread READ RunThread WRITE SetRunThread)
public:
    QStringList UnsetHandlers() const override
    {
        return UnsetOf({{"OnGetSQLValue", bool(OnGetSQLValue)}});
    }
    explicit TTaskRunFile(TComponent *owner = nullptr, THost *host = nullptr);
    ~TTaskRunFile() override;

    TTaskEvents *Events() const { return m_events; }
    QString Operation() const { return m_operation; }
    void SetOperation(const QString &v) { m_operation = v; }
    TTaskSQLEdit *FileName() const { return m_fileName; }
    TTaskSQLEdit *Parameters() const { return m_parameters; }
    TTaskSQLEdit *Directory() const { return m_directory; }
    TDirectoryType DirectoryType() const { return m_directoryType; }
    void SetDirectoryType(TDirectoryType v) { m_directoryType = v; }
    // Kept for the stored texts; the desktop decides how a started program shows its windows.
    int ShowCmd() const { return m_showCmd; }
    void SetShowCmd(int v) { m_showCmd = v; }
    bool RunThread() const { return m_runThread; }
    void SetRunThread(bool v) { m_runThread = v; }
    Q_INVOKABLE bool IsDirectoryTypeStored() const { return m_directoryType != dtCustom; }
    Q_INVOKABLE bool IsRunThreadStored() const { return !m_runThread; }

    void SetOID(int oid) override;
    void SetSink(TTaskEventSink sink) { m_sink = std::move(sink); }
    TGetSQLValueEvent OnGetSQLValue;

    // "Execute" starts the file; other words do nothing.
    void CallFunction(const QString &function, bool &cancel) override;
    // The message of a failed start; empty for a code outside the table.
    static QString GetShellErrorText(const TRunFileResult &result);
    // Threads still waiting for their program.
    int RunningThreads() const { return int(m_threads.size()); }

private:
    bool Fire(TEventType kind) { return FireTaskEvent(this, m_events, kind, m_sink); }
    QString Value(TTaskSQLEdit *edit);
    void Finished(const TRunFileResult &result);
    friend class TRunFileThread;

    TTaskEvents *m_events;
    QString m_operation = QStringLiteral("open");
    TTaskSQLEdit *m_fileName;
    TTaskSQLEdit *m_parameters;
    TTaskSQLEdit *m_directory;
    TDirectoryType m_directoryType = dtCustom;
    int m_showCmd = 5;
    bool m_runThread = true;
    TTaskEventSink m_sink;
    QList<TRunFileThread *> m_threads;
};

// Waits for one started program on behalf of a run-file object and hands the result to it on the main
// thread; frees itself. A result whose object has gone meanwhile is dropped.
class TRunFileThread : public TThread {
    Q_OBJECT
public:
    TRunFileThread(TTaskRunFile *owner, const QString &verb, const QString &file, const QString &parameters,
                   const QString &folder, bool namedByTask);
    ~TRunFileThread() override;

protected:
    void Execute() override;

private:
    QPointer<TTaskRunFile> m_owner;
    QString m_verb, m_file, m_parameters, m_folder;
    bool m_namedByTask = false;
    TRunFileResult m_result;
};

} // namespace kv
