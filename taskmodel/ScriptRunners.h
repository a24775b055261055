#pragma once
// Script runners that collect the errors of the statements that fail instead of stopping at the
// first one: TLogOracleScript runs a script file and writes the errors into a ".log" file beside
// it (in the user's own log folder when others may write to the script's folder); TTaskOracleScript runs a script text and tells whether it ran cleanly. The error text of an
// object collects every run and is never cleared.
#include "platform/db/DbSession.h" // before DbScript.h, whose inline members need the whole class
#include "platform/db/DbScript.h"

namespace kv {

class TLogOracleScript : public TDbScript {
    Q_OBJECT
public:
    explicit TLogOracleScript(QObject *owner = nullptr);

    // Runs the file's statements; when any failed, writes the error text into LogPath (replacing it). A file that cannot be read or written raises
    // EFileError.
    void RunFile(const QString &path);
    const QString &ErrorText() const { return m_errors; }
    static QString LogPath(const QString &scriptPath);

protected:
    void DoError(const QString &statement, const QString &message) override;

private:
    QString m_errors;
};

class TTaskOracleScript : public TDbScript {
    Q_OBJECT
public:
    explicit TTaskOracleScript(QObject *owner = nullptr);

    // Runs the text; true when the error text is (still) empty.
    bool Run(const QString &script);
    const QString &ErrorText() const { return m_errors; }

protected:
    void DoError(const QString &statement, const QString &message) override;

private:
    QString m_errors;
};

} // namespace kv
