/*
 * Runs a transform, gzip or keyed XOR, over data and a file name that live in other objects.
 * CallFunction hands a lambda to ExecuteTransform, which fires etBeforeExecute, reads both values
 * through OnGetData, transforms them in memory and stores them through OnSetData before
 * etAfterExecute. Errors raised while transforming or storing travel as exceptions to one catch,
 * where Failed shows the message, fires etException and sets the cancel flag. The Transform
 * methods are static and keep no state between runs.
 */
#include "services/ObjectComponents.h"

#include "controls/MessageDialog.h"
#include "foundation/Archive.h"
#include "platform/core/Exceptions.h"
#include "foundation/PasswordSeal.h"

namespace kv {

void TObjectValue::Assign(TPersistent *source)
{
    if (auto *o = qobject_cast<TObjectValue *>(source)) {
        m_objectId = o->m_objectId;
        return;
    }
    TPersistent::Assign(source);
}

TBaseObjectComponent::TBaseObjectComponent(TComponent *owner, THost *host)
    : TTaskComponent(owner, host), m_events(new TTaskEvents(this)), m_data(new TObjectValue(this)),
      m_name(new TObjectValue(this))
{
}

void TBaseObjectComponent::SetOID(int oid)
{
    TTaskComponent::SetOID(oid);
    m_events->SetOID(oid);
}

void TakeObjectData(QObject *sender, const TObjectDataEvent &get, TObjectValue *dataRef, TObjectValue *nameRef,
                    QBuffer &data, QBuffer &name)
{
    data.open(QIODevice::ReadWrite);
    name.open(QIODevice::ReadWrite);
    if (get) {
        get(sender, dataRef, data);
        get(sender, nameRef, name);
    }
}

bool TBaseObjectComponent::BeginExecute(bool &cancel, QBuffer &data, QBuffer &name)
{
    if (Fire(etBeforeExecute)) {
        cancel = true;
        return false;
    }
    // The objects are read only after etBeforeExecute has been handled, so a handler can still
    // fill or change them for this run.
    TakeObjectData(this, OnGetData, m_data, m_name, data, name);
    return true;
}

void TBaseObjectComponent::ExecuteTransform(bool &cancel, const TTransform &transform)
{
    QBuffer data, name;
    if (!BeginExecute(cancel, data, name))
        return;
    QString action;
    try {
        // The transform works on copies. If it throws, the OnSetData calls are skipped and the
        // referenced objects keep their old content.
        QByteArray bytes = data.data();
        QString fileName = QString::fromUtf8(name.data());
        transform(bytes, fileName, action);
        data.buffer() = bytes;
        // Replacing the array behind a QBuffer does not move its position, so it is set back to 0
        // for the closure to read from the start.
        data.seek(0);
        name.buffer() = fileName.toUtf8();
        name.seek(0);
        if (OnSetData) {
            OnSetData(this, m_data, data);
            OnSetData(this, m_name, name);
        }
    } catch (const std::exception &e) {
        Failed(Exception(action + QString::fromUtf8(e.what())), cancel);
        return;
    }
    Fire(etAfterExecute);
}

void TBaseObjectComponent::Failed(const std::exception &e, bool &cancel)
{
    ShowTaskMessage(this, OID(), QString::fromUtf8(e.what()), msgError, QString());
    Fire(etException);
    cancel = true;
}

// ---- archiver

TTaskArchiver::TTaskArchiver(TComponent *owner, THost *host) : TBaseObjectComponent(owner, host) {}

void TTaskArchiver::CallFunction(const QString &function, bool &cancel)
{
    if (function != QLatin1String("Execute"))
        return;
    ExecuteTransform(cancel, [this](QByteArray &data, QString &name, QString &action) {
        Transform(m_operation, m_packType, data, name, action);
    });
}

void TTaskArchiver::Transform(TOperationType operation, TTaskPackType packType, QByteArray &data, QString &name,
                              QString &action)
{
    const bool pack = operation == otPack;
    action = (pack ? QStringLiteral("Упаковка данных: %1\n") : QStringLiteral("Распаковка данных: %1\n")).arg(name);
    // With tptNone data and name stay as they are, and ExecuteTransform still writes them back.
    if (packType != tptGZip)
        return;
    QByteArray result;
    QString error;
    if (pack) {
        // The gzip member needs some name, so an empty one is replaced by GZipFile inside the
        // archive only; the caller's name stays empty.
        if (!GzipPack(data, name.isEmpty() ? QStringLiteral("GZipFile") : name, result, &error))
            throw Exception(error);
        if (!name.isEmpty())
            name += ArchiveFileExt;
    } else {
        if (!GzipUnpack(data, result, &error))
            throw Exception(error);
        name.remove(ArchiveFileExt);
    }
    data = result;
}

// ---- encryptor

namespace {
const QString kCryptExt = QStringLiteral(".crypt");
}

TTaskEncryptor::TTaskEncryptor(TComponent *owner, THost *host) : TBaseObjectComponent(owner, host) {}

void TTaskEncryptor::SetClearKey(const QString &clear) { m_key = SealPassword(clear); }

void TTaskEncryptor::CallFunction(const QString &function, bool &cancel)
{
    if (function != QLatin1String("Execute"))
        return;
    ExecuteTransform(cancel, [this](QByteArray &data, QString &name, QString &action) {
        Transform(UnsealPassword(m_key), data, name, action);
    });
}

void TTaskEncryptor::Transform(const QString &clearKey, QByteArray &data, QString &name, QString &action)
{
    QBuffer source(&data);
    source.open(QIODevice::ReadOnly);
    QByteArray out;
    QBuffer target(&out);
    target.open(QIODevice::ReadWrite);
    XorStream(source, target, clearKey);
    // The data is replaced before the name is looked at, so a run without a name still applies the
    // XOR.
    data = out;
    if (name.isEmpty())
        return;
    // XOR is its own inverse, so the same XorStream call serves both directions and only the last
    // extension tells them apart: "a.txt" becomes "a.txt.crypt", and a second run with the same
    // key restores the bytes and "a.txt".
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    if (dot >= 0 && name.mid(dot) == kCryptExt) {
        action = QStringLiteral("Снятие скремблирования: %1\n").arg(name);
        name.remove(kCryptExt);
    } else {
        action = QStringLiteral("Скремблирование (не шифрование) данных: %1\n").arg(name);
        name += kCryptExt;
    }
}

} // namespace kv
