#pragma once
// Editors of task events: the Events list in the collection dialog with one readable line per event, the
// event kinds the owning object really fires, the objects that have functions and the functions of the
// chosen object.
#include "inspector/CollectionEditor.h"
#include "inspector/TaskEditors.h"

namespace kv {

class TEventsProperty : public TMCollectionProperty {
public:
    bool Edit() override;
    QString GetItemCaption(TCollectionItem *item) override;
};

class TEventTypeProperty : public TMEnumProperty {
public:
    TEditorAttributes GetAttributes() override;

protected:
    QStringList Names() const override;
};

class TEventObjectProperty : public TSetValueProperty {
public:
    void GetValues() override;
    QString GetValue() override;
    void SetValue(const QString &text) override;
};

class TEventFunctionProperty : public TMStringProperty {
public:
    TEditorAttributes GetAttributes() override;
    void GetValues() override;
    QString GetValue() override;
};

// The event kinds the object fires as its type says (FiredEventKinds), etNone first; an object that fires
// none: etNone alone.
QStringList FiredEventNames(const QObject *owner);

void RegisterEventEditors();

} // namespace kv
