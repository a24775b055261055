#include "inspector/PropertyEditor.h"

#include "inspector/CollectionEditor.h"
#include "inspector/GenericEditors.h"
#include "platform/core/Collection.h"
#include "platform/core/Component.h"
#include "platform/core/Persistent.h"
#include "platform/ui/Graphics.h"

#include <QWidget>

namespace kv {

// ---- rows -----------------------------------------------------------------------------------------

TMPropertyItem::TMPropertyItem() = default;
TMPropertyItem::~TMPropertyItem() = default;

TMPropertyList::TMPropertyList() : ShownNames(std::make_unique<TStringList>()), HiddenNames(std::make_unique<TStringList>()) {}
TMPropertyList::~TMPropertyList() = default;

void TMPropertyList::Load(QObject *instance, const QString &shown, const QString &hidden)
{
    Instance = instance;
    Items.clear();
    Build(shown, hidden);
}

namespace {
void LoadNames(TStringList *list, const QString &text)
{
    QString s = text;
    s.remove(QLatin1Char(' '));
    s.replace(QLatin1Char(';'), QLatin1Char(','));
    list->SetCommaText(s);
}

bool IsComponentClass(const QMetaObject *mo, QObject *value)
{
    if (value)
        return AsComponent(value) != nullptr;
    return InheritsFrom(mo, &TNonVisualComponent::staticMetaObject) || InheritsFrom(mo, &QWidget::staticMetaObject);
}

QString JoinPath(const TMPropertyList *list, const QString &name)
{
    if (list && list->OwnerItem && list->OwnerItem->Editor)
        return list->OwnerItem->Editor->Path + QLatin1Char('.') + name;
    return name;
}
} // namespace

void TMPropertyList::Build(const QString &shown, const QString &hidden)
{
    if (!Instance)
        return;
    LoadNames(ShownNames.get(), shown);
    LoadNames(HiddenNames.get(), hidden);
    const QString className = ClassName(Instance);
    for (const TPropInfo &prop : SortedPropList(GetPropList(Instance))) {
        const TTypeKind kind = prop.Kind();
        if (kind == tkMethod || kind > tkUString || !prop.IsReadable())
            continue;
        const QString name = prop.Name();
        if (!HiddenNames->IsEmpty() &&
            (HiddenNames->IndexOf(className + QLatin1String("::") + name) >= 0 || HiddenNames->IndexOf(name) >= 0))
            continue;
        if (!ShownNames->IsEmpty() && ShownNames->IndexOf(name) < 0)
            continue;
        TMPropertyItem *item = AddItem();
        TEditorClass def = nullptr;
        switch (kind) {
        case tkInteger:
        case tkInt64: def = EditorClassOf<TMIntegerProperty>; break;
        case tkChar:
        case tkWChar: def = EditorClassOf<TMCharProperty>; break;
        case tkEnumeration: def = EditorClassOf<TMEnumProperty>; break;
        case tkFloat: def = EditorClassOf<TMFloatProperty>; break;
        case tkString:
        case tkLString:
        case tkWString:
        case tkUString: def = EditorClassOf<TMStringProperty>; break;
        case tkSet: def = EditorClassOf<TMSetProperty>; break;
        case tkClass: {
            const QMetaObject *mo = prop.ObjectClass();
            // string lists, fonts and collections of any class get their editors, not only the registered types
            if (InheritsFrom(mo, &TStrings::staticMetaObject))
                def = EditorClassOf<TMStringsProperty>;
            else if (InheritsFrom(mo, &TFont::staticMetaObject))
                def = EditorClassOf<TMFontProperty>;
            else if (InheritsFrom(mo, &TCollection::staticMetaObject))
                def = EditorClassOf<TMCollectionProperty>;
            else if (InheritsFrom(mo, &TPersistent::staticMetaObject))
                def = EditorClassOf<TMClassProperty>;
            else if (IsComponentClass(mo, GetObjectProp(Instance, prop)))
                def = EditorClassOf<TMComponentProperty>;
            else
                def = EditorClassOf<TMObjectProperty>;
            break;
        }
        default: break;
        }
        TMPropertyEditor *editor = def ? CreateEditor(def, prop) : nullptr;
        if (!editor) {
            Delete(Count() - 1);
            continue;
        }
        item->Editor.reset(editor);
        editor->Path = JoinPath(this, name);
        if (kind == tkSet) {
            item->SubList = std::make_unique<TMPropertyList>();
            item->SubList->Parent = this;
            item->SubList->OwnerItem = item;
            item->SubList->Task = Task;
            const QMetaEnum e = prop.Enumerator();
            for (int k = 0; k < e.keyCount(); ++k) {
                // one row per single-bit element, lowest first
                const int bits = e.value(k);
                if (bits == 0 || (bits & (bits - 1)) != 0)
                    continue;
                int ordinal = 0;
                while ((1 << ordinal) != bits)
                    ++ordinal;
                auto *element = new TMSetElementProperty;
                element->Init();
                element->Task = Task;
                element->Instances.append(Instance);
                element->PropInfos.append(prop);
                element->Element = ordinal;
                element->Path = editor->Path + QLatin1Char('.') + QString::fromLatin1(e.key(k));
                TMPropertyItem *sub = item->SubList->AddItem();
                sub->Height = item->Height;
                sub->Editor.reset(element);
            }
            std::sort(item->SubList->Items.begin(), item->SubList->Items.end(), [](const auto &a, const auto &b) {
                return static_cast<TMSetElementProperty *>(a->Editor.get())->Element <
                       static_cast<TMSetElementProperty *>(b->Editor.get())->Element;
            });
            if (item->SubList->Count() == 0)
                item->SubList.reset();
        } else if (kind == tkClass && InheritsFrom(prop.ObjectClass(), &TPersistent::staticMetaObject)) {
            if (QObject *child = GetObjectProp(Instance, prop)) {
                item->SubList = std::make_unique<TMPropertyList>();
                item->SubList->Parent = this;
                item->SubList->OwnerItem = item;
                item->SubList->Task = Task;
                item->SubList->Load(child, QString(), hidden);
                if (item->SubList->Count() == 0)
                    item->SubList.reset();
            }
        }
    }
}

TMPropertyEditor *TMPropertyList::CreateEditor(TEditorClass defaultClass, const TPropInfo &prop)
{
    TMPropertyEditorCollection *registry = GetPropertyEditors();
    const int i = registry->Find(prop.PropType(), Instance, prop.Name());
    TEditorClass cls = defaultClass;
    if (i >= 0) {
        cls = registry->GetItem(i).EditorClass;
        if (!cls)
            return nullptr;
    }
    TMPropertyEditor *editor = cls();
    editor->Init();
    editor->Task = Task;
    editor->Instances.append(Instance);
    editor->PropInfos.append(prop);
    return editor;
}

TMPropertyItem *TMPropertyList::AddItem()
{
    Items.push_back(std::make_unique<TMPropertyItem>());
    Items.back()->Owner = this;
    return Items.back().get();
}

void TMPropertyList::Delete(int index)
{
    if (index >= 0 && index < Count())
        Items.erase(Items.begin() + index);
}

int TMPropertyList::IndexOf(const TMPropertyItem *item) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items[size_t(i)].get() == item)
            return i;
    return -1;
}

TMPropertyItem *TMPropertyList::FindByName(const QString &name) const
{
    for (const auto &item : Items)
        if (item->Editor && item->Editor->GetName() == name)
            return item.get();
    return nullptr;
}

// ---- several objects ------------------------------------------------------------------------------

void IntersectPropertyList(TMPropertyList *target, TMPropertyList *other)
{
    for (int i = target->Count() - 1; i >= 0; --i) {
        TMPropertyItem *row = target->GetItem(i);
        TMPropertyItem *match = other->FindByName(row->Editor->GetName());
        const bool keep = (row->Editor->GetAttributes() & eaMultiObject) && match &&
                          match->Editor->GetPropInfo().Kind() == row->Editor->GetPropInfo().Kind();
        if (!keep) {
            target->Delete(i);
            continue;
        }
        // nested rows pair by name as well; a row whose nested rows exist on one side only keeps none
        if (row->SubList && match->SubList) {
            IntersectPropertyList(row->SubList.get(), match->SubList.get());
            IntersectPropertyList(match->SubList.get(), row->SubList.get());
        }
        if (!row->SubList || !match->SubList || row->SubList->Count() == 0) {
            row->SubList.reset();
            match->SubList.reset();
        }
    }
}

void MergePropertyList(TMPropertyList *target, TMPropertyList *source)
{
    for (const auto &row : target->Items) {
        TMPropertyItem *match = source->FindByName(row->Editor->GetName());
        if (!match)
            continue;
        row->Editor->Instances.append(match->Editor->GetInstance());
        row->Editor->PropInfos.append(match->Editor->GetPropInfo());
        if (row->SubList && match->SubList)
            MergePropertyList(row->SubList.get(), match->SubList.get());
    }
}

} // namespace kv
