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

// The event kinds an object of that class fires, etNone first (a class outside the table: etNone alone).
QStringList FiredEventNames(const QObject *owner);

// Whether the object's class, or one it derives from, has that name (without namespace).
bool ClassIsOrDerives(const QObject *object, const char *className);

void RegisterEventEditors();

} // namespace kv
