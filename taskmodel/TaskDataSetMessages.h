#pragma once
// How the data objects of a task (sessions, data sets, scripts, message blocks) speak to the user:
// task messages go to the runner that owns the object (it installs the hook); modal boxes go through
// a replaceable box function. Without a runner both fall back to the process notifier.
#include <QObject>
#include <QString>
#include <functional>

namespace kv {

// Message kinds of task messages.
constexpr int tmkError = 1;
constexpr int tmkWarning = 2;

// (sender, object ID, text, kind, details) -> result; installed by the runner.
using TTaskMessageHook = std::function<int(QObject *sender, int objectId, const QString &text, int kind,
                                           const QString &details)>;
TTaskMessageHook SetTaskMessageHook(TTaskMessageHook hook); // returns the previous one
int ShowTaskMessage(QObject *sender, int objectId, const QString &text, int kind, const QString &details);

// Modal box results and button sets (the platform's numbers).
constexpr int mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7;
enum class TBoxButtons { Ok, YesNo, OkCancel, YesNoCancel };
enum class TBoxIcon { Error, Warning, Information, Question };
using TTaskBoxHook = std::function<int(const QString &text, const QString &caption, TBoxIcon icon, TBoxButtons buttons)>;
TTaskBoxHook SetTaskBoxHook(TTaskBoxHook hook);
int TaskMessageBox(const QString &text, const QString &caption, TBoxIcon icon, TBoxButtons buttons);

} // namespace kv
