#include "taskmodel/ScriptRunners.h"

#include "platform/core/Strings.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
    const QString dir = fi.path() + u'/';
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
    QSaveFile log(LogPath(path));
    if (!log.open(QIODevice::WriteOnly) || log.write(m_errors.toUtf8()) < 0 || !log.commit())
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(log.fileName(), log.errorString()));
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
