// Task version files: the check of the open task against its domain's update source, and the save of
// the task with its version file into a folder that is then published there.
#include "platform/core/SafeFiles.h"
#include "runner/TaskMainFrame.h"

#include "controls/MessageDialog.h"
#include "foundation/Save.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/Dialogs.h"
#include "taskmodel/Domain.h"
#include "taskmodel/Exchange.h"
#include "taskmodel/Task.h"
#include "taskmodel/VersionCheck.h"

#include <QCoreApplication>
#include <QDir>

namespace kv {

namespace {

// "task_<domain TAG_ID>_<task TAG_ID>": the version file and the task file of one task share it.
QString VersionBaseName(int domainTag, int taskTag) { return QStringLiteral("task_%1_%2").arg(domainTag).arg(taskTag); }

} // namespace

void TTaskMainFrame::CheckUpdate()
{
    const bool ready = Task() && m_domain && !m_domain->VersionInfo.Host.isEmpty() &&
                       !m_domain->VersionInfo.FileFolder.isEmpty();
    if (!ready) {
        // nothing will answer: the command must not wait for it
        m_manualCheck = false;
        return;
    }
    QString base = m_domain->VersionInfo.Host;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    base += m_domain->VersionInfo.FileFolder;
    // the name the save writes, so that a published folder answers the check
    Task()->CheckVersion(base, VersionBaseName(m_domain->GetTagID(), m_node.TagID) + QStringLiteral(".version"));
}

void TTaskMainFrame::VersionChecked(TTask *task)
{
    if (!task)
        return;
    if (m_manualCheck) {
        m_manualCheck = false;
        const TCheckVersionInfo &info = task->VersionInfo();
        ShowMessageDialog(info.Message, QString(), info.Status == 1 ? msgError : msgNone, false, QString());
    }
    if (OnVersionChecked)
        OnVersionChecked(task);
}

QString TTaskMainFrame::SaveVersionFolder() const
{
    auto *self = const_cast<TTaskMainFrame *>(this);
    TSave save(self, DefaultSaveType(), GetSaveKey(self));
    return save.ReadString(QStringLiteral("PathSaveTask"), QCoreApplication::applicationDirPath());
}

void TTaskMainFrame::SaveVersion()
{
    const QString folder = ChooseExistingDirectory(this, QString(), SaveVersionFolder());
    if (folder.isEmpty())
        return;
    {
        TSave save(this, DefaultSaveType(), GetSaveKey(this));
        save.WriteString(QStringLiteral("PathSaveTask"), folder);
    }
    try {
        SaveVersionFiles(folder);
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        AddMessage(0, QStringLiteral("Задача не сохранена в папку %1").arg(folder), msgError, QString::fromUtf8(e.what()));
    }
}

QString TTaskMainFrame::SaveVersionFiles(const QString &folder)
{
    if (!Task() || !m_node.FromDatabase())
        return QString();
    // the file names carry the domain's TAG_ID: a task outside a domain has no place on an update source
    if (!m_domain)
        throw Exception(QStringLiteral("Задача <%1> не принадлежит области").arg(m_node.Name));
    const QString base = VersionBaseName(m_domain->GetTagID(), m_node.TagID);
    const QDir dir(folder);
    TVersionInfo info;
    info.SetVersion(QString::number(Task()->Options()->Version()));
    info.SetFileUpdate(base + QStringLiteral(".tkvn"));
    const QString versionFile = dir.filePath(base + QStringLiteral(".version"));
    QString error;
    if (!WriteFileNoLinks(versionFile, info.SaveToText().toUtf8(), &error))
        throw EFileError(QStringLiteral("Файл не записан: %1 (%2)").arg(versionFile, error));
    ExportTreeItem(m_node.ID.toInt(), dir.filePath(info.FileUpdate()), Host()->Session(), 0);
    return versionFile;
}

} // namespace kv
