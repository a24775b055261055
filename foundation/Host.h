#pragma once
// What the program gives the objects it makes: the session they work on, the kv schema of that
// session's database, the design-mode switch, and the ways to speak to the user (task messages,
// modal boxes, the log-on retry of a script session, the error dialog with details, the wait
// window). A task, a task data set and a domain take their host when they are made; helpers of
// the foundation take the session or the host they need as an argument. Each session tab of the
// program has a host of its own, so work never lands on another tab's database.
#include "platform/ui/UiTypes.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <type_traits>


namespace kv {

class TComponent;
class TDbSession;

// Message kinds of task messages.
constexpr int tmkError = 1;
constexpr int tmkWarning = 2;

// Modal box results are the platform's (mrOk, mrCancel, mrYes, mrNo); the button sets:
enum class TBoxButtons { Ok, YesNo, OkCancel, YesNoCancel };
enum class TBoxIcon { Error, Warning, Information, Question };

// The results a button set can give, first button first.
QList<int> BoxResults(TBoxButtons buttons);
// The first button of the set, the default when a caller names none.
int FirstBoxResult(TBoxButtons buttons);

class THost {
public:
    virtual ~THost() = default;

    // The session of the tab (or batch run) the host serves; null when it has none.
    virtual TDbSession *Session() const = 0;
    // User id of the kv schema owner of that session's database; 0: no kv schema there.
    virtual int SchemaUserID() const = 0;
    // The "IS_DESIGN" switch of the program start.
    virtual bool DesignMode() const = 0;

    // A task message of an object (kind tmkError or tmkWarning, details: the statement or the
    // error's details); returns the runner's answer, 0 when it has none.
    virtual int TaskMessage(QObject *sender, int objectId, const QString &text, int kind, const QString &details) = 0;
    // The modal box with exactly these buttons; defaultButton (one of BoxResults(buttons)) is
    // the one Enter presses. Returns the result of the pressed button.
    virtual int MessageBox(const QString &text, const QString &caption, TBoxIcon icon, TBoxButtons buttons,
                           int defaultButton) = 0;
    // A script session could not log on: the log-on dialog on that session; true when it is
    // connected afterwards, false when the user gave up.
    virtual bool LogonRetry(TDbSession *session, const QString &error) = 0;
    // A failed step that does not stop the work: the message, its details, one button to go on.
    virtual void ErrorDialog(const QString &message, const QString &details) = 0;
    // The wait window shown while long work runs; it goes when the returned object is freed.
    // Null when the host shows none.
    virtual std::unique_ptr<QObject> Splash(QObject *owner, const QString &text) = 0;
};

// An object made with a host; HostOf finds the host of an object through its owners.
class THostHolder {
public:
    virtual ~THostHolder() = default;
    virtual THost *Host() const = 0;
};
// The host of the first object up the owner chain (the object itself first; the Qt parent where
// an object has no owner) that holds one.
THost *HostOf(const QObject *object);
THost *HostOf(const TComponent *component);
// Objects that are both (components with a Qt object) go through their Qt side.
template <class T>
    requires std::is_base_of_v<QObject, T> && std::is_base_of_v<TComponent, T>
THost *HostOf(const T *object)
{
    return HostOf(static_cast<const QObject *>(object));
}

// The box of a host, checked: the default must be one of the set's buttons (else the first one),
// and so must the answer. Without a host the text is raised as an error, never lost.
int HostMessageBox(THost *host, const QString &text, const QString &caption, TBoxIcon icon, TBoxButtons buttons,
                   int defaultButton = mrNone);
// A task message through the host; without one it is raised as an error.
int HostTaskMessage(THost *host, QObject *sender, int objectId, const QString &text, int kind, const QString &details);

} // namespace kv
