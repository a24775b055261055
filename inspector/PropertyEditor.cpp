#include "inspector/PropertyEditor.h"

#include "components/ControlBuilders.h"
#include "inspector/CollectionEditor.h"
#include "inspector/GenericEditors.h"
#include "inspector/StoredValues.h"
#include "platform/core/Collection.h"
#include "platform/core/Component.h"
#include "platform/core/Persistent.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/ImgList.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QWidget>

namespace kv {

// ---- the editor base ------------------------------------------------------------------------------

TMPropertyEditor::~TMPropertyEditor() = default;

void TMPropertyEditor::Init()
{
    Indent = 0;
    Values = std::make_unique<TStringList>();
    ValueImages = std::make_unique<TStringList>();
    Instances.clear();
    PropInfos.clear();
}

QString TMPropertyEditor::GetName() const { return GetPropInfo().Name(); }
QString TMPropertyEditor::GetValue() { return QStringLiteral("(Unknown)"); }
void TMPropertyEditor::SetValue(const QString &) {}
TEditorAttributes TMPropertyEditor::GetAttributes() { return eaMultiObject; }

void TMPropertyEditor::GetValues()
{
    // both lists together: images of an earlier filling must not outlive their values
    Values->Clear();
    ValueImages->Clear();
    Values->SetSorted(GetAttributes() & eaSortedList);
}

TCustomImageList *TMPropertyEditor::GetImages() { return GetImageList(16); }

bool TMPropertyEditor::Edit()
{
    GetValues();
    if (Values->Count() == 0)
        return false;
    const int i = Values->IndexOf(GetValue());
    const int next = i < 0 || i + 1 >= Values->Count() ? 0 : i + 1;
    SetValue(Values->Get(next));
    return true;
}

int TMPropertyEditor::GetIndent() { return Indent + 2; }

void TMPropertyEditor::DrawListItem(QPainter &painter, const QString &text, const QRect &rect, bool selected)
{
    painter.setPen(Qt::gray);
    if (ValueImages->Count() > 0) {
        DrawValueText(painter, rect, 3, text);
        return;
    }
    const int x = text == QLatin1String("(None)") ? 3 : Indent;
    painter.setPen(selected ? QGuiApplication::palette().highlightedText().color() : Qt::black);
    painter.drawText(QRect(rect.left() + x + 4, rect.top() + 1, rect.width() - x - 4, rect.height() - 1),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void TMPropertyEditor::DrawValue(QPainter &painter, const QRect &rect)
{
    const QString text = DisplayText();
    if (ValueImages->Count() > 0) {
        DrawValueText(painter, QRect(rect.left(), rect.top(), rect.width(), rect.height() - 3), 1, text);
        return;
    }
    const int x = text == QLatin1String("(None)") ? 3 : Indent;
    painter.drawText(QRect(rect.left() + x - 2, rect.top(), rect.width() - x + 2, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void TMPropertyEditor::DrawValueText(QPainter &painter, const QRect &rect, int indentX, const QString &text)
{
    TCustomImageList *shared = GetImageList(16);
    int x = indentX;
    QFont font = painter.font();
    if (Values->IndexOf(text) < 0) {
        painter.setPen(Qt::red);
        font.setUnderline(true);
        if (shared) {
            painter.drawPixmap(rect.left() + indentX, rect.top() - 1, shared->GetPixmap(247));
            x += shared->Width() + 2;
        }
    } else {
        const int img = ValueImages->IndexOf(text);
        if (img >= 0) {
            TCustomImageList *images = text == QLatin1String("(None)") ? shared : GetImages();
            if (images) {
                painter.drawPixmap(rect.left() + indentX, rect.top() - 1, images->GetPixmap(int(ValueImages->ObjectInt(img))));
                x = indentX + images->Width() + 2;
            } else {
                x = 0;
            }
        }
    }
    QFont saved = painter.font();
    painter.setFont(font);
    const QRect r(rect.left() + x, rect.top(), rect.width() - x, rect.height());
    painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
    painter.setFont(saved);
}

qint64 TMPropertyEditor::GetOrdValue() const { return GetOrdProp(GetInstance(), GetPropInfo()); }
double TMPropertyEditor::GetFloatValue() const { return GetPropValue(GetInstance(), GetPropInfo(), false).toDouble(); }
QString TMPropertyEditor::GetStrValue() const { return GetPropValue(GetInstance(), GetPropInfo(), true).toString(); }
QObject *TMPropertyEditor::GetObjectValue() const { return GetObjectProp(GetInstance(), GetPropInfo()); }
TStrings *TMPropertyEditor::GetStringsValue() const { return qobject_cast<TStrings *>(GetObjectValue()); }

void TMPropertyEditor::SetOrdValue(qint64 value)
{
    for (qsizetype i = 0; i < Instances.size(); ++i)
        SetOrdProp(Instances[i], PropInfos[i], value);
}

void TMPropertyEditor::SetFloatValue(double value)
{
    for (qsizetype i = 0; i < Instances.size(); ++i)
        SetPropValue(Instances[i], PropInfos[i], value);
}

void TMPropertyEditor::SetStrValue(const QString &value)
{
    for (qsizetype i = 0; i < Instances.size(); ++i)
        SetPropValue(Instances[i], PropInfos[i], value);
}

void TMPropertyEditor::SetObjectValue(QObject *value)
{
    for (qsizetype i = 0; i < Instances.size(); ++i) {
        const TPropInfo &prop = PropInfos[i];
        if (prop.IsWritable() && (!value || InheritsFrom(value->metaObject(), prop.ObjectClass()))) {
            // the setter of the property's own pointer type (the value's class is that class or derives from it)
            prop.MetaProperty().write(Instances[i], QVariant(prop.PropType(), &value));
        } else if (auto *target = qobject_cast<TPersistent *>(GetObjectProp(Instances[i], prop))) {
            if (auto *source = qobject_cast<TPersistent *>(value))
                target->Assign(source);
        }
    }
}

void TMPropertyEditor::AddValue(const QString &text, void *object, int imageIndex)
{
    if (text == QLatin1String("(None)")) {
        Values->Add(text);
        ValueImages->AddObjectInt(text, 248);
        return;
    }
    Values->AddObject(text, object);
    if (imageIndex >= 0)
        ValueImages->AddObjectInt(text, imageIndex);
}

QString TMPropertyEditor::ValueOf(QObject *instance, const TPropInfo &prop)
{
    if (instance == GetInstance())
        return GetValue();
    // another object: the same editor's reading of that object
    QObject *first = Instances[0];
    const TPropInfo firstProp = PropInfos[0];
    Instances[0] = instance;
    PropInfos[0] = prop;
    QString v;
    try {
        v = GetValue();
    } catch (...) {
        Instances[0] = first;
        PropInfos[0] = firstProp;
        throw;
    }
    Instances[0] = first;
    PropInfos[0] = firstProp;
    return v;
}

bool TMPropertyEditor::SameValue()
{
    if (Instances.size() < 2)
        return true;
    const QString first = UnfitText().isNull() ? GetValue() : UnfitText();
    for (qsizetype i = 1; i < Instances.size(); ++i) {
        const QString kept = UnfitStoredText(Instances[i], PropInfos[i].Name());
        if ((kept.isNull() ? ValueOf(Instances[i], PropInfos[i]) : kept) != first)
            return false;
    }
    return true;
}

QString TMPropertyEditor::UnfitText() const
{
    const TPropInfo prop = GetPropInfo();
    if (!prop.IsValid() || prop.Kind() == tkClass)
        return QString();
    return UnfitStoredText(GetInstance(), prop.Name());
}

QString TMPropertyEditor::DisplayText()
{
    if (!SameValue())
        return QString();
    const QString kept = UnfitText();
    return kept.isNull() ? GetValue() : kept;
}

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

// ---- the registry ---------------------------------------------------------------------------------

void TMPropertyEditorCollection::Register(TTypeInfo propType, const QMetaObject *componentClass, TEditorClass editorClass,
                                          const QString &propertyName)
{
    m_items.append({propType, componentClass, propertyName, editorClass});
}

int TMPropertyEditorCollection::Find(TTypeInfo propType, const QObject *instance, const QString &propertyName) const
{
    int remembered = -1;
    for (int i = int(m_items.size()) - 1; i >= 0; --i) {
        const TMPropertyEditorItem &e = m_items[i];
        if (!e.ComponentClass && e.PropertyName.isEmpty() && e.PropType.isValid() && e.PropType == propType) {
            remembered = i;
            continue;
        }
        if (e.PropertyName.isEmpty() || e.PropertyName.compare(propertyName, Qt::CaseInsensitive) != 0)
            continue;
        if (!e.ComponentClass)
            return i; // with or without a type: a name for every class
        if (instance && InheritsFrom(instance->metaObject(), e.ComponentClass))
            return i;
    }
    return remembered;
}

TMPropertyEditorCollection *GetPropertyEditors()
{
    static TMPropertyEditorCollection registry;
    return &registry;
}

void RegisterHiddenProperties(const QMetaObject *cls, const QString &names)
{
    QString s = names;
    s.remove(QLatin1Char(' '));
    s.replace(QLatin1Char(';'), QLatin1Char(','));
    for (const QString &name : s.split(QLatin1Char(','), Qt::SkipEmptyParts))
        GetPropertyEditors()->Register(TTypeInfo(), cls, nullptr, name);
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
