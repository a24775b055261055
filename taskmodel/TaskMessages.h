#pragma once
// The messages object of a task (object type 26): a statement decides on the server whether the
// user is told or asked something; its output columns give the title, the message type and the
// text, and the user's answer becomes task events.
#include "taskmodel/TaskSqlScript.h"
#include "taskmodel/TaskInterfaces.h"

namespace kv {

class TTaskMessagesBind : public TBaseBindItem {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TTaskMessagesBind(TCollection *collection = nullptr) : TBaseBindItem(collection) {}
};

class TTaskMessagesBinds : public TTaskCollection {
    Q_OBJECT
public:
    explicit TTaskMessagesBinds(QObject *owner = nullptr);
    TTaskMessagesBind *GetItem(int index) const { return static_cast<TTaskMessagesBind *>(Items(index)); }
    TTaskMessagesBind *Add() { return static_cast<TTaskMessagesBind *>(TCollection::Add()); }
};

class TTaskMessages : public TTaskComponent, public ITaskObject, public ITaskHandlers {
    Q_OBJECT
    Q_PROPERTY(QString MessageBindName READ MessageBindName WRITE SetMessageBindName)
    Q_PROPERTY(QString TypeBindName READ TypeBindName WRITE SetTypeBindName)
    Q_PROPERTY(QString TitleBindName READ TitleBindName WRITE SetTitleBindName)
    Q_PROPERTY(QString SQLText READ SQLText WRITE SetSQLText)
    Q_PROPERTY(kv::TTaskMessagesBinds *Binds READ Binds)
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
    Q_PROPERTY(int SessionID READ SessionID WRITE SetSessionID)
    // Set by the runner; a stored task holds none, so nothing is written.
    Q_PROPERTY(kv::TDbSession *Session READ Session WRITE SetSession STORED false)
public:
    QStringList UnsetHandlers() const override
    {
        return UnsetOf({{"OnBindIn", bool(OnBindIn)}});
    }
    // without its session it would read the program's database
    QList<TBound> BoundProperties() const override { return {BoundOf("SessionID", m_sessionId, m_session)}; }
    explicit TTaskMessages(TComponent *owner = nullptr, THost *host = nullptr);
    static QString DefaultSQLText();

    QString MessageBindName() const { return m_messageName; }
    void SetMessageBindName(const QString &v) { m_messageName = v; }
    QString TypeBindName() const { return m_typeName; }
    void SetTypeBindName(const QString &v) { m_typeName = v; }
    QString TitleBindName() const { return m_titleName; }
    void SetTitleBindName(const QString &v) { m_titleName = v; }
    QString SQLText() const { return m_sql; }
    void SetSQLText(const QString &v) { m_sql = v; }
    TTaskMessagesBinds *Binds() const { return m_binds; }
    TTaskEvents *Events() const { return m_events; }
    int SessionID() const { return m_sessionId; }
    void SetSessionID(int v) { m_sessionId = v; }
    TDbSession *Session() const { return m_session; }
    void SetSession(TDbSession *s) { m_session = s; }
    Q_INVOKABLE bool IsMessageBindNameStored() const { return m_messageName != QLatin1String("MESSAGE"); }
    Q_INVOKABLE bool IsTypeBindNameStored() const { return m_typeName != QLatin1String("TYPE"); }
    Q_INVOKABLE bool IsTitleBindNameStored() const { return m_titleName != QLatin1String("TITLE"); }
    Q_INVOKABLE bool IsSessionIDStored() const { return m_sessionId != 0; }

    void SetOID(int oid) override;
    void SetSink(TTaskEventSink sink) { m_sink = std::move(sink); }
    TBindHandler OnBindIn;

    // "Execute" runs the statement and acts on its answer; other words do nothing.
    void CallFunction(const QString &function, bool &cancel) override;
    void Execute(bool &cancel);

private:
    bool Fire(TEventType kind) { return FireTaskEvent(this, m_events, kind, m_sink); }
    QString m_messageName = QStringLiteral("MESSAGE"), m_typeName = QStringLiteral("TYPE"),
            m_titleName = QStringLiteral("TITLE");
    QString m_sql;
    TTaskMessagesBinds *m_binds;
    TTaskEvents *m_events;
    int m_sessionId = 0;
    QPointer<TDbSession> m_session;
    TTaskEventSink m_sink;
};

} // namespace kv
