/*
 * Holds one task variable and carries it between binds, scripts, streams and events. Setting,
 * loading and clearing all go through Assign, so they share the same cancel check, change handler
 * and closing event. Blob and clob memories keep bytes in m_data and other types use m_value;
 * loading, clearing, saving and binding choose between the two by m_type.
 */
#include "taskmodel/TaskMemory.h"

#include "platform/db/DbQuery.h"
#include "platform/db/DbTypes.h"
#include "platform/core/Variants.h"

#include <QBuffer>
#include <QIODevice>

namespace kv {

TTaskMemory::TTaskMemory(TComponent *owner, THost *host) : TTaskComponent(owner, host) {}

void TTaskMemory::SetOID(int oid)
{
    TTaskComponent::SetOID(oid);
    // m_events stays null until Events() is first asked for it.
    if (m_events)
        m_events->SetOID(oid);
}

template <class Change>
bool TTaskMemory::Assign(Change change)
{
    // A cancel here returns true with the old value kept and no OnChange; a true from
    // etAfterAssign comes when the new value is already stored.
    if (Fire(etBeforeAssign))
        return true;
    change();
    if (OnChange)
        OnChange(this);
    return Fire(etAfterAssign);
}

bool TTaskMemory::SetValue(const QVariant &value)
{
    return Assign([&] { m_value = value; });
}

TTaskValueKind TTaskMemory::ValueKind() const
{
    switch (m_type) {
    case mmtString: return TTaskValueKind::String;
    case mmtFloat: return TTaskValueKind::Float;
    case mmtInteger: return TTaskValueKind::Integer;
    case mmtDate: return TTaskValueKind::Date;
    default: return TTaskValueKind::None;
    }
}

void TTaskMemory::TakeObjectValue(const QVariant &value)
{
    if (m_type != mmtBlob && m_type != mmtClob) {
        SetValue(value);
        return;
    }
    QByteArray data;
    // An invalid, null or empty-string value leaves data empty, which clears the memory. A byte
    // array is taken unchanged, while the integer 12 becomes the two bytes of the text "12".
    if (value.isValid() && !value.isNull() && !(value.typeId() == QMetaType::QString && value.toString().isEmpty()))
        data = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : VarToStr(value).toUtf8();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    LoadFromStream(buffer);
}

bool TTaskMemory::LoadFromStream(QIODevice &stream)
{
    return Assign([&] {
        if (stream.isSequential() == false)
            stream.seek(0);
        // Reading inside the change means a cancelled load neither rewinds nor consumes the
        // stream.
        const QByteArray bytes = stream.readAll();
        if (m_type == mmtBlob || m_type == mmtClob)
            m_data = bytes;
        else
            m_value = QString::fromUtf8(bytes);
    });
}

void TTaskMemory::SaveToLocator(QIODevice &target) const
{
    if (m_type == mmtBlob || m_type == mmtClob) {
        target.write(m_data);
        return;
    }
    if (!VarIsMissing(m_value))
        target.write(m_value.toString().toUtf8());
}

bool TTaskMemory::DeclareVariable(TDbQuery &query, const QString &name)
{
    switch (m_type) {
    case mmtNone:
        HostTaskMessage(Host(), this, OID(), QStringLiteral("Не определен тип переменной"), 1, QString());
        return false;
    case mmtString: query.DeclareVariable(name, otString); break;
    case mmtFloat: query.DeclareVariable(name, otFloat); break;
    case mmtDate: query.DeclareVariable(name, otDate); break;
    case mmtInteger: query.DeclareVariable(name, otInteger); break;
    // Blob and clob return early because the shared SetVariable below would bind m_value instead
    // of their bytes.
    case mmtBlob:
        query.DeclareVariable(name, otBLOB);
        query.SetVariable(name, m_data);
        return true;
    case mmtClob:
        query.DeclareVariable(name, otCLOB);
        query.SetVariable(name, QString::fromUtf8(m_data));
        return true;
    }
    query.SetVariable(name, m_value);
    return true;
}

void TTaskMemory::CallFunction(const QString &function, bool &)
{
    if (function != QLatin1String("Clear"))
        return;
    Assign([&] {
        if (m_type == mmtBlob || m_type == mmtClob)
            m_data.clear();
        else
            m_value = Null();
    });
}

} // namespace kv
