#pragma once
// The host the tests hand to the objects they make: a real session, and a user who answers boxes
// as told (Enter, the default button, when told nothing). Every box, message, error dialog,
// log-on retry and wait window is recorded, so tests see exactly what the user would have seen.
// An answer that is not one of the box's buttons fails in HostMessageBox, as it cannot happen in
// the program's own dialog.
#include "foundation/Host.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>

namespace kvtest {

struct TBoxSeen {
    QString Text, Caption;
    kv::TBoxIcon Icon;
    kv::TBoxButtons Buttons;
    int Default;
};

struct TMessageSeen {
    int ObjectId;
    QString Text;
    int Kind;
    QString Details;
};

template <class Base> class TRecordingHostT : public Base {
public:
    explicit TRecordingHostT(kv::TDbSession *session = nullptr, int schemaUserId = 1, bool designMode = false)
        : SessionUsed(session), SchemaUserId(schemaUserId), Design(designMode)
    {
    }

    kv::TDbSession *Session() const override { return SessionUsed; }
    int SchemaUserID() const override { return SchemaUserId; }
    bool DesignMode() const override { return Design; }

    int TaskMessage(QObject *, int objectId, const QString &text, int kind, const QString &details) override
    {
        Messages.append({objectId, text, kind, details});
        return 0;
    }
    int MessageBox(const QString &text, const QString &caption, kv::TBoxIcon icon, kv::TBoxButtons buttons,
                   int defaultButton) override
    {
        Boxes.append({text, caption, icon, buttons, defaultButton});
        return Answers.isEmpty() ? defaultButton : Answers.takeFirst();
    }
    bool LogonRetry(kv::TDbSession *session, const QString &error) override
    {
        LogonErrors << error;
        return OnLogonRetry ? OnLogonRetry(session) : false;
    }
    void ErrorDialog(const QString &message, const QString &details) override { Errors << message + u'|' + details; }
    std::unique_ptr<QObject> Splash(QObject *, const QString &text) override
    {
        SplashTexts << text;
        auto window = std::make_unique<QObject>();
        window->setObjectName(text);
        return window;
    }

    QStringList BoxTexts() const
    {
        QStringList out;
        for (const TBoxSeen &b : Boxes)
            out << b.Text;
        return out;
    }
    QStringList MessageTexts() const
    {
        QStringList out;
        for (const TMessageSeen &m : Messages)
            out << m.Text;
        return out;
    }

    kv::TDbSession *SessionUsed;
    int SchemaUserId;
    bool Design;
    QList<int> Answers; // the user's next answers, in order
    QList<TBoxSeen> Boxes;
    QList<TMessageSeen> Messages;
    QStringList Errors, LogonErrors, SplashTexts;
    std::function<bool(kv::TDbSession *)> OnLogonRetry;
};

using TTestHost = TRecordingHostT<kv::THost>;

} // namespace kvtest
