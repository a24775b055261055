#pragma once
// A multi-statement script: split for the session's engine (SqlText.h) and run statement by
// statement. A failing statement is reported through DoError / OnError with its text and the
// engine's message, and the run goes on unless ExitOnError is set.
#include "platform/db/DbTypes.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

namespace kv {

class TDbSession;

class TDbScript : public QObject {
    Q_OBJECT
public:
    explicit TDbScript(QObject *owner = nullptr);
    explicit TDbScript(TDbSession *session, QObject *owner = nullptr);

    // Out of line: QPointer needs the complete session class, which this header does not include.
    TDbSession *Session() const;
    void SetSession(TDbSession *session);
    const QString &Lines() const { return m_lines; }
    void SetLines(const QString &text) { m_lines = text; }
    bool ExitOnError() const { return m_exitOnError; }
    void SetExitOnError(bool on) { m_exitOnError = on; }

    std::function<void(const QString &statement, const QString &message)> OnError;

    // The statements Execute would run.
    QStringList Statements() const;
    // Runs the statements; returns the number that failed. Not connected raises EDbError.
    int Execute();

protected:
    virtual void DoError(const QString &statement, const QString &message);

private:
    QPointer<TDbSession> m_session;
    QString m_lines;
    bool m_exitOnError = false;
};

} // namespace kv
