#pragma once
// The SQL script of a task (object type 19): a statement run with "Execute" whose input variables
// come from other task objects and whose output variables (the same-named columns of the first row
// the statement returns) go back into them, both through the runner's bind handlers.
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "taskmodel/Fields.h"
#include "taskmodel/TaskInterfaces.h"

#include <QPointer>
#include <memory>

namespace kv {

class TTaskSQLScriptBind : public TBaseBindItem {
    Q_OBJECT
    Q_PROPERTY(kv::TTaskSQLScriptBind::TSQLScriptType Type READ Type WRITE SetType)
public:
    enum TSQLScriptType { sstInput, sstOutput };
    Q_ENUM(TSQLScriptType)
    Q_INVOKABLE explicit TTaskSQLScriptBind(TCollection *collection = nullptr);
    TSQLScriptType Type() const { return m_type; }
    void SetType(TSQLScriptType v) { m_type = v; }
    Q_INVOKABLE bool IsTypeStored() const { return m_type != sstInput; }
    // "Вход" / "Выход"
    QString GetTypeText() const;

private:
    TSQLScriptType m_type = sstInput;
};

class TTaskSQLScriptBinds : public TTaskCollection {
    Q_OBJECT
public:
    explicit TTaskSQLScriptBinds(QObject *owner = nullptr);
    TTaskSQLScriptBind *GetItem(int index) const { return static_cast<TTaskSQLScriptBind *>(Items(index)); }
    TTaskSQLScriptBind *Add() { return static_cast<TTaskSQLScriptBind *>(TCollection::Add()); }
};

// The runner's bind handler: (script or messages object, the query, one bind item).
using TBindHandler = std::function<void(QObject *object, TDbQuery *query, TBaseBindItem *item)>;

class TTaskSQLScript : public TTaskComponent, public ITaskObject, public ITaskHandlers {
    Q_OBJECT
    Q_PROPERTY(QString SQLText READ SQLText WRITE SetSQLText)
    Q_PROPERTY(kv::TTaskSQLScriptBinds *Binds READ Binds)
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
    Q_PROPERTY(int SessionID READ SessionID WRITE SetSessionID)
    Q_PROPERTY(QString SplashMessage READ SplashMessage WRITE SetSplashMessage)
public:
    QStringList UnsetHandlers() const override
    {
        return UnsetOf({{"OnBindIn", bool(OnBindIn)}, {"OnBindOut", bool(OnBindOut)}});
    }
    QList<TBound> BoundProperties() const override { return {BoundOf("SessionID", m_sessionId, m_session)}; }
    // While it runs, SplashMessage shows in the host's wait window.
    explicit TTaskSQLScript(TComponent *owner = nullptr, THost *host = nullptr);
    static QString DefaultSQLText();

    QString SQLText() const { return m_sql; }
    void SetSQLText(const QString &v) { m_sql = v; }
    TTaskSQLScriptBinds *Binds() const { return m_binds; }
    TTaskEvents *Events() const { return m_events; }
    int SessionID() const { return m_sessionId; }
    void SetSessionID(int v) { m_sessionId = v; }
    QString SplashMessage() const { return m_splash; }
    void SetSplashMessage(const QString &v) { m_splash = v; }
    Q_INVOKABLE bool IsSessionIDStored() const { return m_sessionId != 0; }
    Q_INVOKABLE bool IsSplashMessageStored() const { return !m_splash.isEmpty(); }

    void SetOID(int oid) override;
    TDbSession *Session() const { return m_session; }
    void SetSession(TDbSession *s) { m_session = s; }
    void SetSink(TTaskEventSink sink) { m_sink = std::move(sink); }
    TBindHandler OnBindIn, OnBindOut;

    // "Execute" runs the statement; other words do nothing.
    void CallFunction(const QString &function, bool &cancel) override;
    void Execute(bool &cancel);

private:
    QString m_sql;
    TTaskSQLScriptBinds *m_binds;
    TTaskEvents *m_events;
    int m_sessionId = 0;
    QString m_splash;
    QPointer<TDbSession> m_session;
    TTaskEventSink m_sink;
};

} // namespace kv
