#pragma once
// The updater's only window: installs a new build of the main program over the old one and starts
// it again. Each step is a line in the tree and in the log written beside the updater when the
// window closes. Steps run from a 2-second timer; a failed step is tried again on the next tick,
// and the eleventh failure ends the update. Whatever fails, the old program stays whole and is
// started again (without its own update check, so a broken update cannot loop).
#include "platform/ui/Forms.h"

#include <QByteArray>
#include <QStringList>

namespace kv {

class TTimer;
class TTreeNode;
class TTreeView;

class TUpdaterMainForm : public TForm {
    Q_OBJECT
public:
    explicit TUpdaterMainForm(TComponent *owner = nullptr);
    ~TUpdaterMainForm() override;

    TTreeView *TreeView = nullptr;
    TTimer *Timer = nullptr;

    // The command line, program path first: the program to replace, the new build, the users'
    // comma text, the build's "sha256:<hex>:<size>" stamp, the databases' comma text. The
    // constructor takes the process's own arguments.
    void SetArguments(const QStringList &args);
    bool ArgumentsValid() const { return m_args.size() == 6; }

    // One tick of the timer.
    void TimerTimer();
    TTreeNode *AddLog(TTreeNode *parent, const QString &text);
    void CountError(TTreeNode *node);
    bool CloseQuery() override;

    const QString &LogText() const { return m_logText; }
    QString LogPath() const;
    int ErrorCount() const { return m_errorCount; }
    bool Installed() const { return m_installed; }
    bool Started() const { return m_started; }
    // The program and arguments of the restart (the new build, or the old one after a failure).
    const QStringList &StartedCommand() const { return m_startedCommand; }

    static constexpr int MaxErrors = 10;

protected:
    void DoShow() override;

private:
    enum class TInstallResult { Done, Retry, Refused };
    TInstallResult Install(TTreeNode *node);
    void Refuse(TTreeNode *node, const QString &reason);
    void StartProgram(bool afterFailure);
    void Finish();

    QStringList m_args;
    QString m_logText;
    QByteArray m_build; // the checked bytes; the same bytes are written
    bool m_checked = false;
    bool m_installed = false;
    bool m_started = false;
    bool m_inTimer = false;
    int m_errorCount = 0;
    QStringList m_startedCommand;
};

// The restart's arguments: "user:<users>", "host:<databases>" (no password ever), and
// "NOT_UPDATE" when the old program starts again after a failed update.
QStringList RestartArguments(const QString &users, const QString &databases, bool afterFailure);

} // namespace kv
