#pragma once
// The service objects run owned by a window that takes task messages as the task frame does, with an
// event sink that records what fires (each event bound to a function word named like its event), and
// passwords sealed under a key of the test's own.
#include "controls/MessageDialog.h"
#include "services/ServiceClasses.h"
#include "taskmodel/ObjectTypes.h"
#include "foundation/PasswordSeal.h"
#include "taskmodel/TaskEvents.h"
#include "tests/controls/ControlsTestEnv.h"

#include "tests/common/QtPrinters.h"

namespace kv::test {

struct TTakenMessage {
    int ObjectID = 0;
    QString Text;
    int Type = 0;
    QString Details;
};

class TMessageTakingOwner : public TNonVisualComponent, public TTaskMessageIntake {
public:
    TMessageTakingOwner() : TNonVisualComponent(nullptr) {}
    int AddMessage(int objectId, const QString &message, int type, const QString &details) override
    {
        Messages.append({objectId, message, type, details});
        return 0;
    }
    QList<TTakenMessage> Messages;
};

class ServicesSandbox : public ControlsSandbox {
protected:
    void SetUp() override
    {
        ControlsSandbox::SetUp();
        RegisterServiceClasses();
        m_oldKey = SetPasswordKeySource([] { return QByteArray(32, '\x5a'); });
        Frame = Create<TMessageTakingOwner>();
    }
    void TearDown() override
    {
        Free(Frame);
        SetPasswordKeySource(m_oldKey);
        ControlsSandbox::TearDown();
    }
    // Every kind bound to the object 100 with its own name as the function word.
    static void BindEvents(TTaskEvents *events, std::initializer_list<TEventType> kinds)
    {
        for (TEventType kind : kinds) {
            TTaskEvent *e = events->Add();
            e->SetType(kind);
            e->SetObjectID(100);
            e->SetFunction(EventTypeName(kind));
        }
    }
    TTaskEventSink Sink()
    {
        return [this](QObject *, int, bool &cancel, QString &function) {
            Fired.append(function);
            if (function == CancelAt)
                cancel = true;
        };
    }
    TMessageTakingOwner *Frame = nullptr;
    QStringList Fired;
    QString CancelAt;

private:
    PasswordKeySource m_oldKey;
};

} // namespace kv::test
