#include "taskmodel/ScriptRunners.h"

#include "platform/core/SafeFiles.h"
#include "platform/core/Strings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kv {
namespace {

void AppendError(QString &errors, const QString &statement, const QString &message)
{
    if (!errors.isEmpty())
        errors += u'\n';
    errors += statement + u'\n' + message;
}

} // namespace

TLogOracleScript::TLogOracleScript(QObject *owner) : TDbScript(owner) {}

void TLogOracleScript::DoError(const QString &statement, const QString &message)
{
    AppendError(m_errors, statement, message);
    TDbScript::DoError(statement, message);
}

QString TLogOracleScript::LogPath(const QString &scriptPath)
{
    const QFileInfo fi(scriptPath);
    // beside the script in the user's own folder; a script in a folder others may write to logs into
    // the user's own log folder, so that no name planted there takes the log
    const QString dir = IsOwnFolder(fi.absolutePath())
                            ? fi.path() + u'/'
                            : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                  QStringLiteral("/kolvaren/script-logs/");
    const QString name = fi.fileName();
    // only the last extension changes; a name without one gets ".log" added
    const qsizetype dot = name.lastIndexOf(u'.');
    return dir + (dot > 0 ? name.left(dot) : name) + QStringLiteral(".log");
}

void TLogOracleScript::RunFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    SetLines(TStrings::DecodeFileText(file.readAll(), path));
    file.close();
    Execute();
    if (m_errors.isEmpty())
        return;
    const QString log = LogPath(path);
    QString error;
    if (!QDir().mkpath(QFileInfo(log).path()) || !WriteFileNoLinks(log, m_errors.toUtf8(), &error))
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(log, error));
}

TTaskOracleScript::TTaskOracleScript(QObject *owner) : TDbScript(owner) {}

void TTaskOracleScript::DoError(const QString &statement, const QString &message)
{
    AppendError(m_errors, statement, message);
    TDbScript::DoError(statement, message);
}

bool TTaskOracleScript::Run(const QString &script)
{
    SetLines(script);
    Execute();
    return m_errors.isEmpty();
}

} // namespace kv
