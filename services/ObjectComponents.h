#pragma once
// Task objects that work on a piece of data and its file name held by other task objects (memory
// objects): they take both out through the frame's data closures, transform them and put them back.
// The archiver packs into one gzip member or unpacks it; the encryptor applies the keyed XOR of the
// ".crypt" files, which only obscures the bytes.
#include "taskmodel/TaskEvents.h"
#include "taskmodel/TaskInterfaces.h"

#include <QBuffer>

namespace kv {

// A reference to another task object by its ID; 0 for none.
class TObjectValue : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int ObjectID READ ObjectID WRITE SetObjectID)
public:
    explicit TObjectValue(QObject *parent = nullptr) : TPersistent(parent) {}
    int ObjectID() const { return m_objectId; }
    void SetObjectID(int v) { m_objectId = v; }
    void Assign(TPersistent *source) override;

private:
    int m_objectId = 0;
};

// The frame's data closures: fill the stream from the referenced object, or store the stream into it.
using TObjectDataEvent = std::function<void(QObject *sender, TObjectValue *reference, QBuffer &stream)>;

// Opens both streams and fills them through the closure (when set) from the objects of the two references.
void TakeObjectData(QObject *sender, const TObjectDataEvent &get, TObjectValue *dataRef, TObjectValue *nameRef,
                    QBuffer &data, QBuffer &name);

class TBaseObjectComponent : public TTaskComponent, public ITaskHandlers {
    Q_OBJECT
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
    Q_PROPERTY(kv::TObjectValue *ObjectData READ ObjectData)
    Q_PROPERTY(kv::TObjectValue *ObjectName READ ObjectName)
public:
    QStringList UnsetHandlers() const override
    {
        return UnsetOf({{"OnGetData", bool(OnGetData)}, {"OnSetData", bool(OnSetData)}});
    }
    explicit TBaseObjectComponent(TComponent *owner = nullptr, THost *host = nullptr);

    TTaskEvents *Events() const { return m_events; }
    TObjectValue *ObjectData() const { return m_data; }
    TObjectValue *ObjectName() const { return m_name; }
    void SetOID(int oid) override;
    void SetSink(TTaskEventSink sink) { m_sink = std::move(sink); }

    TObjectDataEvent OnGetData;
    TObjectDataEvent OnSetData;

protected:
    bool Fire(TEventType kind) { return FireTaskEvent(this, m_events, kind, m_sink); }
    // etBeforeExecute (a cancel sets the flag and gives false), then the data and the name taken out.
    bool BeginExecute(bool &cancel, QBuffer &data, QBuffer &name);
    // An error of "Execute": its message to the task frame, etException, the cancel flag.
    void Failed(const std::exception &e, bool &cancel);
    // "Execute" of the archiver and the encryptor: etBeforeExecute, the data and the name taken out,
    // transformed (data and name in and out; the action text, which heads an error message, is set as
    // soon as it is known) and put back, etAfterExecute; a failure is reported to the task frame with
    // etException and the cancel flag.
    using TTransform = std::function<void(QByteArray &data, QString &name, QString &action)>;
    void ExecuteTransform(bool &cancel, const TTransform &transform);

private:
    TTaskEvents *m_events;
    TObjectValue *m_data;
    TObjectValue *m_name;
    TTaskEventSink m_sink;
};

class TTaskArchiver : public TBaseObjectComponent, public ITaskObject {
    Q_OBJECT
public:
    enum TOperationType { otPack, otUnPack };
    Q_ENUM(TOperationType)
    enum TTaskPackType { tptNone, tptGZip };
    Q_ENUM(TTaskPackType)

private:
    Q_PROPERTY(TOperationType OperationType READ OperationType WRITE SetOperationType)
    Q_PROPERTY(TTaskPackType PackType READ PackType WRITE SetPackType)

public:
    explicit TTaskArchiver(TComponent *owner = nullptr, THost *host = nullptr);
    TOperationType OperationType() const { return m_operation; }
    void SetOperationType(TOperationType v) { m_operation = v; }
    TTaskPackType PackType() const { return m_packType; }
    void SetPackType(TTaskPackType v) { m_packType = v; }
    Q_INVOKABLE bool IsOperationTypeStored() const { return m_operation != otPack; }
    Q_INVOKABLE bool IsPackTypeStored() const { return m_packType != tptGZip; }

    // "Execute" packs or unpacks; other words do nothing.
    void CallFunction(const QString &function, bool &cancel) override;
    // The transform of one run (raises on data that is no gzip member).
    static void Transform(TOperationType operation, TTaskPackType packType, QByteArray &data, QString &name,
                          QString &action);

private:
    TOperationType m_operation = otPack;
    TTaskPackType m_packType = tptGZip;
};

class TTaskEncryptor : public TBaseObjectComponent, public ITaskObject {
    Q_OBJECT
    // Sealed like every stored password: the clear key lives only while "Execute" runs.
    Q_PROPERTY(QString Key READ Key WRITE SetKey)
public:
    explicit TTaskEncryptor(TComponent *owner = nullptr, THost *host = nullptr);
    QString Key() const { return m_key; }
    void SetKey(const QString &v) { m_key = v; }
    // Seals a clear key (the designer's entry) under the database key.
    void SetClearKey(const QString &clear);

    // "Execute" enciphers or deciphers; other words do nothing.
    void CallFunction(const QString &function, bool &cancel) override;
    // The transform with a clear key (raises on an empty key).
    static void Transform(const QString &clearKey, QByteArray &data, QString &name, QString &action);

private:
    QString m_key;
};

} // namespace kv
