/*
 * Replaces an installed program with a checked new build and launches it, driven by a timer while
 * a window shows the progress. DoShow enables the timer when the arguments are valid; each tick of
 * TimerTimer resumes at the first stage not yet done, as m_checked and m_installed record. A
 * failed install goes through CountError, which leaves the timer running for another try, while
 * Refuse gives up at once. Giving up and success both go through StartProgram and then Finish,
 * whose Close leads to CloseQuery, where the collected log text is written.
 */
#include "updater/UpdaterForm.h"

#include "foundation/BuildCheck.h"
#include "platform/core/ProgramFiles.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

QString ErrnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Entries of the wrong-arguments view: a password never shows, whatever the caller passed.
QString ShownEntry(const QString &entry)
{
    if (entry.startsWith(QLatin1String("pass:"), Qt::CaseInsensitive))
        return entry.left(5) + QStringLiteral("***");
    return entry;
}

} // namespace

QStringList RestartArguments(const QString &users, const QString &databases, bool afterFailure)
{
    QStringList args{QStringLiteral("user:") + users, QStringLiteral("host:") + databases};
    if (afterFailure)
        args << QStringLiteral("NOT_UPDATE");
    return args;
}

TUpdaterMainForm::TUpdaterMainForm(TComponent *owner) : TForm(owner)
{
    SetName(QStringLiteral("UpdaterMainForm"));
    SetBorderStyle(bsToolWindow);
    SetClientWidth(444);
    SetClientHeight(126);
    Constraints()->SetMinWidth(450);
    Constraints()->SetMinHeight(150);
    SetPosition(poScreenCenter);
    TreeView = new TTreeView(this);
    TreeView->SetName(QStringLiteral("TreeView"));
    TreeView->SetParent(this);
    TreeView->SetAlign(alClient);
    TreeView->SetReadOnly(true);
    TreeView->SetShowButtons(false);
    TreeView->SetIndent(19);
    Timer = new TTimer(this);
    Timer->SetName(QStringLiteral("Timer"));
    Timer->SetEnabled(false);
    Timer->SetInterval(2000);
    Timer->OnTimer = [this](QObject *) { TimerTimer(); };
    SetArguments(QCoreApplication::arguments());
}

TUpdaterMainForm::~TUpdaterMainForm() = default;

void TUpdaterMainForm::SetArguments(const QStringList &args) { m_args = args; }

QString TUpdaterMainForm::LogPath() const
{
    // The name comes from the first argument: "/opt/kv/up.bin" gives "/opt/kv/up.log". value(0)
    // yields an empty string for an empty list, where indexing would be out of range.
    const QFileInfo self(m_args.value(0));
    return self.dir().filePath(self.completeBaseName() + QStringLiteral(".log"));
}

void TUpdaterMainForm::DoShow()
{
    // Exactly six entries are needed, which keeps the indexes 1 to 5 used by the later steps in
    // range.
    if (ArgumentsValid()) {
        Timer->SetEnabled(true);
        SetCaption(QStringLiteral("Обновление модуля: %1").arg(m_args[1]));
    } else {
        // shown directly, not logged: nothing was done, so no log file is written
        TTreeNode *root = TreeView->AddChild(nullptr, QStringLiteral("Ошибка в параметрах командной строки!"));
        for (const QString &entry : m_args)
            TreeView->AddChild(root, ShownEntry(entry));
        TreeView->FullExpand();
    }
    TForm::DoShow();
}

// The parent shapes only the tree; the log text is flat, with a newline put before each entry but
// the first.
TTreeNode *TUpdaterMainForm::AddLog(TTreeNode *parent, const QString &text)
{
    if (!m_logText.isEmpty())
        m_logText += QLatin1Char('\n');
    m_logText += text;
    return TreeView->AddChild(parent, text);
}

void TUpdaterMainForm::CountError(TTreeNode *node)
{
    ++m_errorCount;
    if (m_errorCount <= MaxErrors)
        return;
    Timer->SetEnabled(false);
    AddLog(node, QStringLiteral("Кол-во ошибок превысило допустимое число - %1").arg(MaxErrors));
    AddLog(node, QStringLiteral("Обновление прервано"));
    StartProgram(true);
    Finish();
}

// Gives up without counting an error. The launch of the old program has been tried and Close
// called by the time this returns, so a caller must return without further steps.
void TUpdaterMainForm::Refuse(TTreeNode *node, const QString &reason)
{
    Timer->SetEnabled(false);
    AddLog(node, QStringLiteral("Ошибка: %1").arg(reason));
    AddLog(node, QStringLiteral("Обновление прервано"));
    StartProgram(true);
    Finish();
}

void TUpdaterMainForm::TimerTimer()
{
    // ProcessMessages below can deliver a tick while this one is still working; m_inTimer turns it
    // away. m_started does the same once a restart has been attempted.
    if (m_inTimer || m_started || !ArgumentsValid())
        return;
    m_inTimer = true;
    // Clears the flag on every return path; left set, it would block the retry.
    struct Leave {
        TUpdaterMainForm *f;
        ~Leave()
        {
            f->m_inTimer = false;
            f->TreeView->FullExpand();
        }
    } leave{this};
    TreeView->FullExpand();
    const QString target = m_args[1];
    const QString build = m_args[2];

    // 1. the build must be exactly the stored one and one of ours; a bad build is never retried
    if (!m_checked) {
        TTreeNode *node = AddLog(nullptr, QStringLiteral("Проверка файла: %1").arg(QFileInfo(build).fileName()));
        Application()->ProcessMessages();
        QString hash;
        qint64 size = -1;
        if (!ParseBuildStamp(m_args[4], &hash, &size))
            return Refuse(node, QStringLiteral("нет контрольной суммы новой версии"));
        QFile f(build);
        if (!f.open(QIODevice::ReadOnly))
            return Refuse(node, QStringLiteral("файл \"%1\" не открывается: %2").arg(build, f.errorString()));
        // The size is compared before reading, so a file of another length is not loaded;
        // CheckBuildBytes gets an empty array instead.
        m_build = f.size() == size ? f.readAll() : QByteArray();
        if (const QString why = CheckBuildBytes(m_build, hash, size); !why.isEmpty())
            return Refuse(node, why);
        AddLog(node, QStringLiteral("Успешно..."));
        // Retries skip the check and write m_build again without reading the build file a second
        // time.
        m_checked = true;
    }

    // 2. the new build goes beside the old one and is renamed over it in one step
    if (!m_installed) {
        // The bracket holds the attempt number: [1] at first, [3] after two failures.
        TTreeNode *node = AddLog(nullptr, QStringLiteral("Перенос файла[%1]: %2")
                                              .arg(m_errorCount + 1)
                                              .arg(QFileInfo(build).fileName()));
        Application()->ProcessMessages();
        switch (Install(node)) {
        case TInstallResult::Refused:
            return;
        case TInstallResult::Retry:
            Application()->ProcessMessages();
            CountError(node);
            return;
        case TInstallResult::Done:
            AddLog(node, QStringLiteral("Успешно..."));
            m_installed = true;
            Timer->SetEnabled(false);
            Application()->ProcessMessages();
            break;
        }
    }

    // 3. the new program starts with the log-ons; it asks for passwords itself
    StartProgram(false);
    Finish();
}

TUpdaterMainForm::TInstallResult TUpdaterMainForm::Install(TTreeNode *node)
{
    const QFileInfo target(m_args[1]);
    const QString folder = target.absolutePath();
    if (target.exists() && !target.isFile()) {
        AddLog(node, QStringLiteral("Ошибка при переносе файла: \"%1\" не является файлом").arg(target.filePath()));
        return TInstallResult::Retry;
    }
    // Same folder as the target, because rename cannot cross file systems. The random number in
    // base 36 gives each attempt its own name, such as ".app.update-1z141z3" for 4294967295.
    const QString temp = QDir(folder).filePath(QStringLiteral(".%1.update-%2")
                                                   .arg(target.fileName())
                                                   .arg(QRandomGenerator::system()->generate(), 0, 36));
    const QByteArray tempName = QFile::encodeName(temp);
    // written by a copy of the updater, so that nothing holds it open for writing when it starts
    int e = WriteNewProgramFile(temp, m_build, 0755);
    // Only the write is judged here; the same codes from the rename below lead to a retry.
    if (e == EACCES || e == EPERM || e == EROFS) {
        // a system install: the user cannot replace it, and nothing was touched
        Refuse(node, QStringLiteral("нет права записи в папку программы \"%1\" (%2)").arg(folder, ErrnoText(e)));
        return TInstallResult::Refused;
    }
    if (e == 0 && ::rename(tempName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        // Saved first, since unlink may overwrite errno.
        e = errno;
        ::unlink(tempName.constData());
    }
    if (e != 0) {
        AddLog(node, QStringLiteral("Ошибка при переносе файла: %1  errno: %2 (%3)")
                         .arg(QFileInfo(m_args[2]).fileName())
                         .arg(e)
                         .arg(ErrnoText(e)));
        return TInstallResult::Retry;
    }
    // the rename itself is made durable with the folder
    if (const int dfd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    // A folder that cannot be opened or synced does not change the result: the new file is already
    // in place.
    return TInstallResult::Done;
}

void TUpdaterMainForm::StartProgram(bool afterFailure)
{
    // The path is the same in both cases: after a failed update it still holds the old file, after
    // an install the new one.
    const QString program = QFileInfo(m_args[1]).absoluteFilePath();
    const QStringList args = RestartArguments(m_args[3], m_args[5], afterFailure);
    AddLog(nullptr, afterFailure ? QStringLiteral("Запускаем прежнюю версию...") : QStringLiteral("Запускаем..."));
    m_startedCommand = QStringList{program} + args;
    // Set before the launch, so a failed launch is logged but not repeated by a later tick.
    m_started = true;
    int e = 0;
    if (StartDetachedProgram(program, args, QFileInfo(program).absolutePath(), &e) <= 0)
        AddLog(nullptr, QStringLiteral("Программа \"%1\" не запущена: %2").arg(program, ErrnoText(e)));
}

void TUpdaterMainForm::Finish()
{
    Timer->SetEnabled(false);
    TreeView->FullExpand();
    Close();
}

bool TUpdaterMainForm::CloseQuery()
{
    // Each run replaces the previous log. If the file cannot be opened, closing goes on without
    // one.
    if (!m_logText.isEmpty()) {
        QFile log(LogPath());
        if (log.open(QIODevice::WriteOnly | QIODevice::Truncate))
            log.write(m_logText.toUtf8());
    }
    return TForm::CloseQuery();
}

} // namespace kv
