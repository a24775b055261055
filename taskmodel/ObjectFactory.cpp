#include "taskmodel/ObjectFactory.h"

#include "foundation/Host.h"
#include "foundation/Serializer.h"
#include "platform/ui/Controls.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"


namespace kv {

namespace {

TTaskPlaceholderMaker &PlaceholderMaker()
{
    static TTaskPlaceholderMaker maker;
    return maker;
}

const char *const kPlaceholderMark = "kvPlaceholderOf";

void NameObject(QObject *object, const QString &name)
{
    if (TComponent *c = AsComponent(object))
        c->SetName(name);
    else
        object->setObjectName(name);
}

// A control measures itself once, when it stands on its parent with its properties read.
struct TSizingHeld {
    TControl *control = nullptr;
    void Hold(QObject *object)
    {
        control = TControl::FromWidget(object);
        if (control)
            control->HoldSizing();
    }
    ~TSizingHeld()
    {
        if (control)
            control->ReleaseSizing();
    }
};

} // namespace

void SetTaskPlaceholderMaker(TTaskPlaceholderMaker maker) { PlaceholderMaker() = std::move(maker); }

bool IsTaskPlaceholder(const QObject *object)
{
    return object && object->property(kPlaceholderMark).isValid();
}

QObject *CreateTaskObject(TComponent *owner, TComponent *parent, const TTaskCollectionObject *row,
                          const TTaskEventSink &sink, TTask *task)
{
    if (!row)
        return nullptr;
    const int type = row->TypeCode();
    const TObjectTypeInfo *info = ObjectTypeInfo(type);
    if (!info || !info->Made)
        return nullptr;
    const TObjectClassHooks *protocol = info->ClassBuilt ? &info->Class : nullptr;
    const QString name = row->GetClassName();

    QObject *object = nullptr;
    TSizingHeld sizing;
    if (type == obtToolSeparator) {
        // only a tool bar makes separators: it creates the button for the row
        if (!protocol || !protocol->Place || !parent || (protocol->AcceptsParent && !protocol->AcceptsParent(parent)))
            return nullptr;
    }
    const TRegisteredClass *cls = ObjectTypeClass(type);
    const bool placed = info->Control;
    if (!cls || !protocol) {
        if (!PlaceholderMaker())
            return nullptr;
        object = PlaceholderMaker()(type, owner, placed ? parent : nullptr, name);
        if (!object)
            return nullptr;
        object->setProperty(kPlaceholderMark, ObjectTypeClassName(type));
        protocol = nullptr;
    } else {
        {
            // a control is born on the parent it is placed on next, not as a window moved there
            auto *on = placed && protocol->Place && parent ? CachedCrossCast<TWinControl>(parent->Self()) : nullptr;
            TBornOn born(on ? on->ClientWidget() : nullptr);
            object = cls->Maker(owner);
        }
        if (placed)
            sizing.Hold(object);
        // controls are placed on their parent; a filter's class decides (a tool bar takes it in its list)
        if ((placed || info->Filter) && protocol->Place)
            protocol->Place(object, name, parent);
        else
            NameObject(object, name);
        if (info->TakesID && protocol->SetOID)
            protocol->SetOID(object, row->ID());
        if (info->TakesSink && protocol->SetSink && sink)
            protocol->SetSink(object, sink);
        if (protocol->BeforeRead)
            protocol->BeforeRead(object, *row);
    }
    // the properties override what the construction set; the ID is already in place
    if (!row->XML().isEmpty()) {
        if (protocol) {
            ObjectFromText(object, row->XML());
        } else {
            // the stand-in reads what it shares with the class (place and size) from inside the class's tags
            TSerializer reader;
            reader.Exclude()->SetCommaText(QStringLiteral("TaskID"));
            reader.ReadProperties(object, TSerializer::GetTagText(row->XML(), TSerializer::GetFirstTagName(row->XML())));
        }
    }
    if (protocol && protocol->AfterRead)
        protocol->AfterRead(object, *row, parent, task);
    return object;
}

QString TaskObjectToText(QObject *object, int type)
{
    const TObjectTypeInfo *info = ObjectTypeInfo(type);
    return ObjectToText(object, info && info->ClassBuilt ? info->Class.Properties : QString());
}

QString ObjectTypeErrorText(const TTaskCollectionObject *row)
{
    const QString cls = row->GetClassName().section(QLatin1Char('_'), 0, 0);
    return QStringLiteral("Ошибка преобразования к <%1> [ID = %2]").arg(cls).arg(row->ID());
}

void ShowObjectTypeError(const TTaskCollectionObject *row, THost *host)
{
    if (!row)
        return;
    HostMessageBox(host ? host : HostOf(static_cast<const QObject *>(row)), ObjectTypeErrorText(row), QString(),
                   TBoxIcon::Error, TBoxButtons::Ok);
}

} // namespace kv
