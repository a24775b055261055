#include "inspector/PropertyEditor.h"

#include "inspector/CollectionEditor.h"
#include "inspector/GenericEditors.h"
#include "platform/core/Collection.h"
#include "platform/core/Component.h"
#include "platform/core/Persistent.h"
#include "platform/ui/Graphics.h"

#include <QHash>
#include <QWidget>

#include <algorithm>
#include <map>
#include <tuple>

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

// Whether a published property of the class gets a row under the shown and hidden names.
bool IsListed(const TPropInfo &prop, const QString &className, const TStringList &shown, const TStringList &hidden)
{
    const TTypeKind kind = prop.Kind();
    if (kind == tkMethod || kind > tkUString || !prop.IsReadable())
        return false;
    const QString name = prop.Name();
    if (!hidden.IsEmpty() &&
        (hidden.IndexOf(className + QLatin1String("::") + name) >= 0 || hidden.IndexOf(name) >= 0))
        return false;
    return shown.IsEmpty() || shown.IndexOf(name) >= 0;
}

// An object property outside the known families: its editor follows its value (a component or not).
bool EditorByValue(const TPropInfo &prop)
{
    const QMetaObject *mo = prop.ObjectClass();
    return prop.Kind() == tkClass && !InheritsFrom(mo, &TStrings::staticMetaObject) &&
           !InheritsFrom(mo, &TFont::staticMetaObject) && !InheritsFrom(mo, &TCollection::staticMetaObject) &&
           !InheritsFrom(mo, &TPersistent::staticMetaObject);
}

// The editor a property gets by its kind when the registry names none; null: the kind gets no row.
TEditorClass DefaultEditorClass(const TPropInfo &prop, QObject *instance)
{
    switch (prop.Kind()) {
    case tkInteger:
    case tkInt64: return EditorClassOf<TMIntegerProperty>;
    case tkChar:
    case tkWChar: return EditorClassOf<TMCharProperty>;
    case tkEnumeration: return EditorClassOf<TMEnumProperty>;
    case tkFloat: return EditorClassOf<TMFloatProperty>;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString: return EditorClassOf<TMStringProperty>;
    case tkSet: return EditorClassOf<TMSetProperty>;
    case tkClass: {
        const QMetaObject *mo = prop.ObjectClass();
        // string lists, fonts and collections of any class get their editors, not only the registered types
        if (InheritsFrom(mo, &TStrings::staticMetaObject))
            return EditorClassOf<TMStringsProperty>;
        if (InheritsFrom(mo, &TFont::staticMetaObject))
            return EditorClassOf<TMFontProperty>;
        if (InheritsFrom(mo, &TCollection::staticMetaObject))
            return EditorClassOf<TMCollectionProperty>;
        if (InheritsFrom(mo, &TPersistent::staticMetaObject))
            return EditorClassOf<TMClassProperty>;
        if (IsComponentClass(mo, GetObjectProp(instance, prop)))
            return EditorClassOf<TMComponentProperty>;
        return EditorClassOf<TMObjectProperty>;
    }
    default: return nullptr;
    }
}

// Whether the property's rows nest the rows of the object it holds.
bool NestsObject(const TPropInfo &prop)
{
    return prop.Kind() == tkClass && InheritsFrom(prop.ObjectClass(), &TPersistent::staticMetaObject);
}

struct TSetElement {
    int ordinal;
    QString key;
};

// A set's elements as rows: one per single-bit value, lowest first.
std::vector<TSetElement> SetElements(const TPropInfo &prop)
{
    std::vector<TSetElement> out;
    const QMetaEnum e = prop.Enumerator();
    for (int k = 0; k < e.keyCount(); ++k) {
        const int bits = e.value(k);
        if (bits == 0 || (bits & (bits - 1)) != 0)
            continue;
        int ordinal = 0;
        while ((1 << ordinal) != bits)
            ++ordinal;
        out.push_back({ordinal, QString::fromLatin1(e.key(k))});
    }
    std::stable_sort(out.begin(), out.end(), [](const TSetElement &a, const TSetElement &b) { return a.ordinal < b.ordinal; });
    return out;
}

// A set element's editor on the object whose set it is.
TMSetElementProperty *CreateElementEditor(TTask *task, QObject *instance, const TPropInfo &prop, int ordinal)
{
    auto *element = new TMSetElementProperty;
    element->Init();
    element->Task = task;
    element->Instances.append(instance);
    element->PropInfos.append(prop);
    element->Element = ordinal;
    return element;
}

// A row's nested list, before its rows are added.
TMPropertyList *AddSubList(TMPropertyList *list, TMPropertyItem *item)
{
    item->SubList = std::make_unique<TMPropertyList>();
    item->SubList->Parent = list;
    item->SubList->OwnerItem = item;
    item->SubList->Task = list->Task;
    return item->SubList.get();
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
        if (!IsListed(prop, className, *ShownNames, *HiddenNames))
            continue;
        const QString name = prop.Name();
        TMPropertyItem *item = AddItem();
        const TEditorClass def = DefaultEditorClass(prop, Instance);
        TMPropertyEditor *editor = def ? CreateEditor(def, prop) : nullptr;
        if (!editor) {
            Delete(Count() - 1);
            continue;
        }
        item->Editor.reset(editor);
        editor->Path = JoinPath(this, name);
        if (prop.Kind() == tkSet) {
            TMPropertyList *sub = AddSubList(this, item);
            for (const TSetElement &e : SetElements(prop)) {
                TMPropertyItem *row = sub->AddItem();
                row->Height = item->Height;
                row->Editor.reset(CreateElementEditor(Task, Instance, prop, e.ordinal));
                row->Editor->Path = editor->Path + QLatin1Char('.') + e.key;
            }
            if (sub->Count() == 0)
                item->SubList.reset();
        } else if (NestsObject(prop)) {
            if (QObject *child = GetObjectProp(Instance, prop)) {
                AddSubList(this, item)->Load(child, QString(), hidden);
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

// ---- the common rows of several objects ----------------------------------------------------------

namespace {

// An editor class's attributes: every instance of a class answers the same.
TEditorAttributes AttributesOf(TEditorClass cls)
{
    static std::map<TEditorClass, TEditorAttributes> known;
    const auto it = known.find(cls);
    if (it != known.end())
        return it->second;
    const std::unique_ptr<TMPropertyEditor> probe(cls());
    probe->Init();
    return known[cls] = probe->GetAttributes();
}

struct TRowsDesc;

// One row as every object of a class (or with a set of one type) gets it.
struct TRowDesc {
    TPropInfo prop;
    QString name; // as the row's editor names it
    QString key;  // a set element's key in the row's path
    TTypeKind kind = tkUnknown;
    TEditorClass editor = nullptr; // null: the value decides (an object property of no known family)
    bool multi = false;
    int element = -1; // a set element's ordinal
    bool nestsObject = false;
    std::unique_ptr<TRowsDesc> elements; // a set's element rows; null when it has none
};

// The rows of a class under given shown and hidden names, or the element rows of a set.
struct TRowsDesc {
    std::vector<TRowDesc> rows;
    QHash<QString, int> byName; // the first row of a name, as a search by name finds it
    void Index()
    {
        for (int i = int(rows.size()) - 1; i >= 0; --i)
            byName.insert(rows[size_t(i)].name, i);
    }
};

TEditorClass EditorOf(const TRowDesc &row, QObject *instance)
{
    return row.editor ? row.editor : DefaultEditorClass(row.prop, instance);
}

bool IsMulti(const TRowDesc &row, QObject *instance)
{
    return row.editor ? row.multi : (AttributesOf(EditorOf(row, instance)) & eaMultiObject) != 0;
}

std::unique_ptr<TRowsDesc> ElementRows(const TPropInfo &prop)
{
    auto out = std::make_unique<TRowsDesc>();
    const bool multi = AttributesOf(EditorClassOf<TMSetElementProperty>) & eaMultiObject;
    for (const TSetElement &e : SetElements(prop)) {
        TRowDesc row;
        row.prop = prop;
        row.name = TMSetElementProperty::ElementName(prop, e.ordinal);
        row.key = e.key;
        row.kind = prop.Kind();
        row.editor = EditorClassOf<TMSetElementProperty>;
        row.multi = multi;
        row.element = e.ordinal;
        out->rows.push_back(std::move(row));
    }
    if (out->rows.empty())
        return nullptr;
    out->Index();
    return out;
}

// Where one object's rows of a level come from: the rows of its class (or set) and the object they read.
struct TLevel {
    const TRowsDesc *rows = nullptr;
    QObject *instance = nullptr;
    QString hidden; // handed to the rows of nested objects
};

class TCommonRows {
public:
    explicit TCommonRows(TTask *task) : m_task(task) {}

    static const TRowsDesc *ClassRows(const QMetaObject *mo, const QString &shown, const QString &hidden)
    {
        // a class's rows change only with the registry, which only grows: its size tells whether they still hold
        static std::map<std::tuple<const QMetaObject *, QString, QString>, std::unique_ptr<TRowsDesc>> classes;
        static int registered = -1;
        TMPropertyEditorCollection *registry = GetPropertyEditors();
        if (registered != registry->Count()) {
            classes.clear();
            registered = registry->Count();
        }
        auto &slot = classes[std::make_tuple(mo, shown, hidden)];
        if (slot)
            return slot.get();
        slot = std::make_unique<TRowsDesc>();
        TStringList shownNames, hiddenNames;
        LoadNames(&shownNames, shown);
        LoadNames(&hiddenNames, hidden);
        const QString className = ClassName(mo);
        for (const TPropInfo &prop : SortedPropList(GetPropList(mo))) {
            if (!IsListed(prop, className, shownNames, hiddenNames))
                continue;
            TRowDesc row;
            row.prop = prop;
            row.name = prop.Name();
            row.kind = prop.Kind();
            // a kind without a default editor gets no row whatever the registry says
            const bool byValue = EditorByValue(prop);
            const TEditorClass def = byValue ? nullptr : DefaultEditorClass(prop, nullptr);
            if (!byValue && !def)
                continue;
            const int found = registry->Find(prop.PropType(), mo, row.name);
            row.editor = found >= 0 ? registry->GetItem(found).EditorClass : def;
            if (found >= 0 && !row.editor)
                continue; // hidden
            if (row.editor)
                row.multi = AttributesOf(row.editor) & eaMultiObject;
            if (row.kind == tkSet)
                row.elements = ElementRows(prop);
            row.nestsObject = NestsObject(prop);
            slot->rows.push_back(std::move(row));
        }
        slot->Index();
        return slot.get();
    }

    // Adds to out the rows common to the levels (the first level's order). A filtered level keeps only rows its own
    // editors allow for several objects; members are the levels whose objects every row serves (null: decided per
    // row, by the level's own editor).
    void Fill(TMPropertyList *out, const std::vector<TLevel> &levels, const std::vector<char> &filtered,
              const std::vector<size_t> *members)
    {
        const size_t n = levels.size();
        // each distinct class is asked for a name once, however many objects share it
        std::vector<const TRowsDesc *> classes;
        std::vector<size_t> classOf(n);
        for (size_t i = 1; i < n; ++i) {
            const auto it = std::find(classes.begin(), classes.end(), levels[i].rows);
            classOf[i] = size_t(it - classes.begin());
            if (it == classes.end())
                classes.push_back(levels[i].rows);
        }
        std::vector<int> at(classes.size());
        std::vector<const TRowDesc *> rowOf(n);
        std::vector<size_t> own;
        for (const TRowDesc &row : levels[0].rows->rows) {
            if (!IsMulti(row, levels[0].instance))
                continue;
            bool common = true;
            for (size_t c = 0; c < classes.size() && common; ++c) {
                at[c] = classes[c]->byName.value(row.name, -1);
                common = at[c] >= 0 && classes[c]->rows[size_t(at[c])].kind == row.kind;
            }
            rowOf[0] = &row;
            for (size_t i = 1; i < n && common; ++i) {
                rowOf[i] = &levels[i].rows->rows[size_t(at[classOf[i]])];
                common = !filtered[i] || IsMulti(*rowOf[i], levels[i].instance);
            }
            if (!common)
                continue;
            if (!members) {
                own.assign(1, 0);
                for (size_t i = 1; i < n; ++i)
                    if (IsMulti(*rowOf[i], levels[i].instance))
                        own.push_back(i);
            }
            const std::vector<size_t> &serves = members ? *members : own;
            TMPropertyItem *item = out->AddItem();
            TMPropertyEditor *editor = EditorOf(row, levels[0].instance)();
            item->Editor.reset(editor);
            editor->Init();
            editor->Task = m_task;
            editor->Instances.reserve(qsizetype(serves.size()));
            editor->PropInfos.reserve(qsizetype(serves.size()));
            for (const size_t i : serves) {
                editor->Instances.append(levels[i].instance);
                editor->PropInfos.append(rowOf[i]->prop);
            }
            if (row.element >= 0) {
                static_cast<TMSetElementProperty *>(editor)->Element = row.element;
                editor->Path = out->OwnerItem->Editor->Path + QLatin1Char('.') + row.key;
            } else {
                editor->Path = JoinPath(out, row.name);
            }
            FillNested(out, item, levels, rowOf, serves);
        }
    }

private:
    // The row's nested rows common to all objects, when every object's row has some.
    void FillNested(TMPropertyList *out, TMPropertyItem *item, const std::vector<TLevel> &levels,
                    const std::vector<const TRowDesc *> &rowOf, const std::vector<size_t> &serves)
    {
        const size_t n = levels.size();
        std::vector<TLevel> nested(n);
        std::vector<char> filtered(n, 0);
        for (size_t i = 0; i < n; ++i) {
            const TRowDesc &row = *rowOf[i];
            if (row.elements) {
                nested[i] = {row.elements.get(), levels[i].instance, QString()};
            } else if (row.nestsObject) {
                QObject *child = GetObjectProp(levels[i].instance, row.prop);
                if (!child)
                    return;
                nested[i] = {ClassRows(child->metaObject(), QString(), levels[i].hidden), child, levels[i].hidden};
            }
            if (!nested[i].rows || nested[i].rows->rows.empty())
                return;
            // the nested rows of an object whose own row serves several objects keep only rows that do too
            filtered[i] = IsMulti(row, levels[i].instance);
        }
        TMPropertyList *sub = AddSubList(out, item);
        if (rowOf[0]->nestsObject) {
            sub->Instance = nested[0].instance;
            LoadNames(sub->HiddenNames.get(), nested[0].hidden);
        }
        Fill(sub, nested, filtered, &serves);
        if (sub->Count() == 0)
            item->SubList.reset();
    }

    TTask *m_task;
};

} // namespace

std::unique_ptr<TMPropertyList> CommonPropertyList(const std::vector<TListObjects> &objects, TTask *task)
{
    if (objects.empty())
        return nullptr;
    auto list = std::make_unique<TMPropertyList>();
    list->Task = task;
    const TListObjects &first = objects.front();
    if (objects.size() == 1 || !first.Object) {
        list->Load(first.Object, first.Shown, first.Hidden);
        if (objects.size() > 1)
            list->Items.clear();
        return list;
    }
    list->Instance = first.Object;
    LoadNames(list->ShownNames.get(), first.Shown);
    LoadNames(list->HiddenNames.get(), first.Hidden);
    TCommonRows common(task);
    std::vector<TLevel> levels;
    for (const TListObjects &o : objects) {
        if (!o.Object)
            return list;
        levels.push_back({common.ClassRows(o.Object->metaObject(), o.Shown, o.Hidden), o.Object, o.Hidden});
    }
    common.Fill(list.get(), levels, std::vector<char>(levels.size(), 0), nullptr);
    return list;
}

} // namespace kv
