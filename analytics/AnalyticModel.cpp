/*
 * Builds the objects that make up an analytic definition and keeps them consistent. Items sit in
 * flat collections, and a tree exists only through their ID and FK_ID numbers. The type of an item
 * decides which analytic object it owns, and changing the type replaces that object. An object ID
 * set on an owner is handed down by the SetOID overrides, so parts created later must copy it when
 * they are made. Grouping columns read through a link to a data set field when BindFields has
 * found one, and fall back to their own values otherwise.
 */
#include "analytics/AnalyticModel.h"

#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/ui/ViewsModule.h"
#include "taskmodel/TaskDataSet.h"

#include <algorithm>
#include <limits>

namespace kv {

// Repeated steps do no harm because the bits are combined with OR. For example {satDay, satWeek}
// gives 0x8 | 0x10 = 0x18.
TStepAnalyticTypes StepSet(std::initializer_list<TStepAnalyticType> steps)
{
    TStepAnalyticTypes set;
    for (TStepAnalyticType step : steps)
        set |= StepBit(step);
    return set;
}

QList<TStepAnalyticType> StepSetMembers(TStepAnalyticTypes set)
{
    QList<TStepAnalyticType> members;
    // Walks the enum values from 0, which yields ascending order. The values must therefore stay
    // contiguous and StepTypeCount must match them. A set of 0x28 returns satDay and satMonth.
    for (int i = 0; i < StepTypeCount; ++i)
        if (InStepSet(set, TStepAnalyticType(i)))
            members.append(TStepAnalyticType(i));
    return members;
}

TStepAnalyticTypes DefaultStepTypes() { return StepSet({satDay, satWeek, satMonth, satYear}); }

// Trees kept by ID and FK_ID: the next free ID and the first item of an ID.
template <class TItem> int NextIdOf(const TCollection *items)
{
    // Starting from 0 gives an empty collection the ID 1. Gaps are not reused: with IDs 2 and 5
    // the next one is 6. The casts are unchecked, so the collection must really hold TItem
    // objects.
    int top = 0;
    for (TCollectionItem *item : items->ItemList())
        top = std::max(top, static_cast<TItem *>(item)->ID());
    return top + 1;
}

// Linear search; when an ID occurs twice, the first item in collection order wins.
template <class TItem> TItem *FindByIdOf(const TCollection *items, int id)
{
    for (TCollectionItem *item : items->ItemList())
        if (static_cast<TItem *>(item)->ID() == id)
            return static_cast<TItem *>(item);
    return nullptr;
}

// ---- chart settings ----

TChartScaled::TChartScaled(QObject *parent) : TPersistent(parent) {}

void TChartScaled::Assign(TPersistent *source)
{
    auto *s = qobject_cast<TChartScaled *>(source);
    // A source of another class is left to the base implementation, and none of the fields here
    // change.
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    m_minAutomatic = s->m_minAutomatic;
    m_maxAutomatic = s->m_maxAutomatic;
    m_minValue = s->m_minValue;
    m_maxValue = s->m_maxValue;
}

TChartMarks::TChartMarks(QObject *parent) : TPersistent(parent) {}

TChartOptions::TChartOptions(QObject *parent)
    : TTaskPersistent(parent), m_marks(new TChartMarks(this)), m_scaledLeft(new TChartScaled(this)),
      m_scaledRight(new TChartScaled(this))
{
}

// Relies on the two automatic flags that ApplyChartScaled left on the axis as dynamic properties,
// so that function has to run on the axis first.
void UpdateAutomaticAxisRange(QValueAxis *axis)
{
    if (axis)
        views::Views().UpdateValueAxisScale(axis, AxisMinAutomaticProperty, AxisMaxAutomaticProperty);
}

void ApplyChartScaled(QValueAxis *axis, const TChartScaled *scaled)
{
    // Without an axis or a scale nothing is applied, and the axis keeps its present range.
    if (!axis || !scaled)
        return;
    views::Views().ApplyValueAxisScale(axis, AxisMinAutomaticProperty, AxisMaxAutomaticProperty,
                                       scaled->MinAutomatic(), scaled->MaxAutomatic(), double(scaled->MinValue()),
                                       double(scaled->MaxValue()));
}

// ---- value columns ----

TAnalyticField::TAnalyticField(TCollection *collection)
    : TTaskCollectionItem(collection), m_chartScaled(new TChartScaled(this))
{
}

// The key follows the current position and is not stored: index 0 gives "FIELD_1". Deleting or
// moving a field renames the ones after it, so keys saved elsewhere can then point to a different
// column.
QString TAnalyticField::Key() const { return QStringLiteral("FIELD_%1").arg(Index() + 1); }

// A field without a caption is shown by its SQL text.
QString TAnalyticField::DisplayName() const { return m_caption.isEmpty() ? m_sql : m_caption; }

TAnalyticFields::TAnalyticFields(QObject *owner) : TTaskCollection(TCollectionItemClass::Of<TAnalyticField>(), owner) {}

TAnalyticField *TAnalyticFields::FindByKey(const QString &key) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Key() == key)
            return GetItem(i);
    return nullptr;
}

// ---- date ranges ----

TAnalyticDate::TAnalyticDate(QObject *parent) : TTaskPersistent(parent), m_defaultSql(new TTaskSQLEdit(this)) {}

// The default SQL editor object must carry the same ID as its owner, so both are set together.
void TAnalyticDate::SetOID(int oid)
{
    TTaskPersistent::SetOID(oid);
    m_defaultSql->SetOID(oid);
}

TAnalyticDateField::TAnalyticDateField(TCollection *collection) : TTaskCollectionItem(collection)
{
    // joined at construction: the base could not reach this class's SetCollection yet
    MakeDates();
}

TAnalyticDateField::~TAnalyticDateField() = default;

void TAnalyticDateField::SetCollection(TCollection *collection)
{
    // The base call comes first because MakeDates tests Collection(), which must already show the
    // new owner.
    TTaskCollectionItem::SetCollection(collection);
    MakeDates();
}

void TAnalyticDateField::MakeDates()
{
    // Runs at most once with effect. An item without a collection gets no dates yet, and one that
    // moves to another collection keeps the pair it has, along with its contents.
    if (!Collection() || m_fieldOne)
        return;
    m_fieldOne = new TAnalyticDate(this);
    m_fieldTwo = new TAnalyticDate(this);
    // The dates may be created after the item received its ID, so they take it over here; later
    // changes come through SetOID.
    m_fieldOne->SetOID(OID());
    m_fieldTwo->SetOID(OID());
}

void TAnalyticDateField::SetOID(int oid)
{
    TTaskCollectionItem::SetOID(oid);
    // Both dates are created together, so testing the first one covers the second.
    if (m_fieldOne) {
        m_fieldOne->SetOID(oid);
        m_fieldTwo->SetOID(oid);
    }
}

QString TAnalyticDateField::DisplayName() const { return m_caption; }

TAnalyticDateFields::TAnalyticDateFields(QObject *owner)
    : TTaskCollection(TCollectionItemClass::Of<TAnalyticDateField>(), owner)
{
}

int TAnalyticDateFields::CountEnabled() const
{
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Enabled())
            ++n;
    return n;
}

// ---- sub-analytics ----

TSubAnalyticItem::TSubAnalyticItem(TCollection *collection) : TTaskCollectionItem(collection) {}

TSubAnalyticItems::TSubAnalyticItems(QObject *owner)
    : TTaskCollection(TCollectionItemClass::Of<TSubAnalyticItem>(), owner)
{
}

TSubAnalyticOptions::TSubAnalyticOptions(QObject *parent)
    : TTaskPersistent(parent), m_subItems(new TSubAnalyticItems(this))
{
}

void TSubAnalyticOptions::SetOID(int oid)
{
    TTaskPersistent::SetOID(oid);
    m_subItems->SetOID(oid);
}

// ---- grouping columns ----

TGroupingItem::TGroupingItem(TCollection *collection) : TTaskCollectionItem(collection) {}

// A linked field description takes precedence over the stored value. The link is a QPointer, so it
// reads as null once the description is destroyed, and the item's own value is returned again. The
// lookup getters below follow the same rule.
TCreateFieldType TGroupingItem::FieldType() const { return m_boundField ? m_boundField->FieldType() : m_fieldType; }

TLookupType TGroupingItem::LookupType() const
{
    return m_boundField ? m_boundField->LookupGroup()->LookupType() : m_lookupType;
}

int TGroupingItem::LookupNum() const { return m_boundField ? m_boundField->LookupGroup()->LookupNum() : m_lookupNum; }

QString TGroupingItem::LookupSQLText() const
{
    return m_boundField ? m_boundField->LookupGroup()->LookupSQLText() : m_lookupSql;
}

QString TGroupingItem::GetDisplayText() const { return m_caption.isEmpty() ? m_fieldName : m_caption; }

TGroupingItems::TGroupingItems(QObject *owner) : TTaskCollection(TCollectionItemClass::Of<TGroupingItem>(), owner) {}

int TGroupingItems::NextID() const { return NextIdOf<TGroupingItem>(this); }

TGroupingItem *TGroupingItems::AddItem(int fkId, const QString &caption, bool folder)
{
    // The parent ID is stored as given, without a check that such an item exists. With existing
    // IDs 1 and 4 the new item gets 5.
    const int id = NextID();
    TGroupingItem *item = Add();
    item->SetID(id);
    item->SetFK_ID(fkId);
    item->SetCaption(caption);
    item->SetFolder(folder);
    return item;
}

TGroupingItem *TGroupingItems::FindByFieldName(const QString &name) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->FieldName() == name)
            return GetItem(i);
    return nullptr;
}

TGroupingItem *TGroupingItems::FindByID(int id) const { return FindByIdOf<TGroupingItem>(this, id); }

// ---- analytics ----

TBaseAnalytic::TBaseAnalytic(QObject *parent)
    : TTaskPersistent(parent), m_events(new TTaskEvents(this)), m_condition(new TRunConditionItems(this)),
      m_fields(new TAnalyticFields(this)), m_dateFields(new TAnalyticDateFields(this)),
      m_subAnalytic(new TSubAnalyticOptions(this)), m_chartOptions(new TChartOptions(this))
{
}

TBaseAnalytic::~TBaseAnalytic() = default;

// A part added to this class that keeps its own object ID needs a line here. Subclasses extend the
// chain for theirs, as TGroupingAnalytic does for its grouping items.
void TBaseAnalytic::SetOID(int oid)
{
    TTaskPersistent::SetOID(oid);
    m_events->SetOID(oid);
    m_fields->SetOID(oid);
    m_dateFields->SetOID(oid);
    m_subAnalytic->SetOID(oid);
    m_chartOptions->SetOID(oid);
}

TGroupingAnalytic::TGroupingAnalytic(QObject *parent)
    : TBaseAnalytic(parent), m_groupingItems(new TGroupingItems(this))
{
}

void TGroupingAnalytic::SetOID(int oid)
{
    TBaseAnalytic::SetOID(oid);
    m_groupingItems->SetOID(oid);
}

void TGroupingAnalytic::BindFields(TTaskDataSet *dataSet)
{
    for (int i = 0; i < m_groupingItems->Count(); ++i) {
        TGroupingItem *item = m_groupingItems->GetItem(i);
        // The result is assigned even when nothing was found, which removes a link left from an
        // earlier data set. Changing an item's FieldName does not update the link, so the fields
        // have to be bound again afterwards.
        item->SetBoundField(dataSet ? dataSet->BaseFields()->FindByName(item->FieldName()) : nullptr);
    }
}

TDynamicAnalytic::TDynamicAnalytic(QObject *parent) : TBaseAnalytic(parent) {}

TStateAnalytic::TStateAnalytic(QObject *parent) : TBaseAnalytic(parent) {}

const TAnalyticSteps *AnalyticSteps(const TBaseAnalytic *analytic)
{
    // TAnalyticSteps is not a QObject, so qobject_cast cannot reach it directly. Each concrete
    // class is tried, and the return converts to the steps base. A null analytic passes through
    // both casts and gives null.
    if (auto *d = qobject_cast<const TDynamicAnalytic *>(analytic))
        return d;
    if (auto *s = qobject_cast<const TStateAnalytic *>(analytic))
        return s;
    return nullptr;
}

bool GetStepDefaults(const TBaseAnalytic *analytic, TStepDefaults &defaults)
{
    const TAnalyticSteps *steps = AnalyticSteps(analytic);
    if (!steps)
        return false;
    // The values are listed in the member order of TStepDefaults and must follow it if that order
    // changes. When the function returns false, the caller's structure is left untouched.
    defaults = {steps->DefaultStepType(), steps->StepTypes(), steps->DefaultStepCount()};
    return true;
}

// ---- field layouts ----

TOptionsField::TOptionsField(TCollection *collection) : TCollectionItem(collection) {}

TOptionsFields::TOptionsFields(QObject *owner) : TCollection(TCollectionItemClass::Of<TOptionsField>(), owner) {}

TOptionsField *TOptionsFields::Add(const QString &name, int width, bool visible)
{
    // The call is qualified because this Add hides the one in TCollection.
    auto *field = static_cast<TOptionsField *>(TCollection::Add());
    field->SetName(name);
    field->SetWidth(width);
    field->SetVisible(visible);
    return field;
}

int TOptionsFields::FromDataSet(TDataSet *dataSet)
{
    // The old entries go even when there is no data set, so a null argument leaves an empty layout
    // and returns 0.
    Clear();
    if (!dataSet)
        return 0;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField *field = dataSet->Fields(i);
        Add(field->FieldName(), field->DisplayWidth(), field->Visible());
    }
    return dataSet->FieldCount();
}

// The source must be a different list, because this one is cleared before the source is read. A
// null source leaves the list empty.
void TOptionsFields::CopyFrom(const TOptionsFields *source)
{
    BeginUpdate();
    Clear();
    if (source)
        for (int i = 0; i < source->Count(); ++i) {
            const TOptionsField *s = source->GetItem(i);
            Add(s->Name(), s->Width(), s->Visible());
        }
    EndUpdate();
}

TOptionsField *TOptionsFields::FindByName(const QString &name) const
{
    // The comparison is exact, including case, and the first match wins.
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Name() == name)
            return GetItem(i);
    return nullptr;
}

TBaseOptions::TBaseOptions(QObject *parent) : TPersistent(parent), m_fields(new TOptionsFields(this)) {}

void TBaseOptions::Assign(TPersistent *source)
{
    // Accepts each class derived from TBaseOptions, so a default layout and a user's layout can be
    // assigned to each other. The entries are copied, and the two lists stay independent.
    if (auto *s = qobject_cast<TBaseOptions *>(source)) {
        m_fields->CopyFrom(s->Fields());
        return;
    }
    TPersistent::Assign(source);
}

// ---- the item tree ----

TAnalyticItem::TAnalyticItem(TCollection *collection)
    : TTaskCollectionItem(collection), m_defaultOptions(new TDefaultOptions(this))
{
}

TAnalyticItem::~TAnalyticItem() = default;

void TAnalyticItem::SetType(TAnalyticType value)
{
    // Setting the same type again must not discard the analytic and the settings it already holds.
    if (value == m_type)
        return;
    m_type = value;
    // The old analytic is destroyed at once, with its fields, dates and grouping items, so
    // pointers taken from Analytic() are invalid after a type change. Going from atDynamic to
    // atState carries nothing over. The pointer is cleared because atNone and atFolder create no
    // replacement.
    delete m_analytic;
    m_analytic = nullptr;
    switch (value) {
    case atGrouping: m_analytic = new TGroupingAnalytic(this); break;
    case atDynamic: m_analytic = new TDynamicAnalytic(this); break;
    case atState: m_analytic = new TStateAnalytic(this); break;
    default: break;
    }
    // A fresh analytic does not know the item's object ID yet; this hands it to the analytic and
    // its nested parts.
    if (m_analytic)
        m_analytic->SetOID(OID());
}

// Null when the item holds another kind or no analytic at all, so callers can use the result as a
// type test.
TGroupingAnalytic *TAnalyticItem::AsGrouping() const { return qobject_cast<TGroupingAnalytic *>(m_analytic); }

TDynamicAnalytic *TAnalyticItem::AsDynamic() const { return qobject_cast<TDynamicAnalytic *>(m_analytic); }

TStateAnalytic *TAnalyticItem::AsState() const { return qobject_cast<TStateAnalytic *>(m_analytic); }

int TAnalyticItem::GetImageIndex() const
{
    switch (m_type) {
    case atFolder: return 19;
    case atGrouping: return 132;
    case atDynamic: return 131;
    case atState: return 134;
    default: return -1;
    }
}

QString TAnalyticItem::GetPropertyList() const
{
    QString list = QStringLiteral("ID;FK_ID;Type;Caption");
    // A folder owns no analytic object, so that property is hidden as well; the other types keep
    // it visible.
    if (m_type == atFolder)
        list += QStringLiteral(";Analytic");
    return list;
}

TAnalyticItems::TAnalyticItems(QObject *owner) : TTaskCollection(TCollectionItemClass::Of<TAnalyticItem>(), owner) {}

int TAnalyticItems::NextID() const { return NextIdOf<TAnalyticItem>(this); }

TAnalyticItem *TAnalyticItems::AddItem(int fkId, TAnalyticType type, const QString &caption)
{
    const int id = NextID();
    TAnalyticItem *item = Add();
    item->SetID(id);
    item->SetFK_ID(fkId);
    // Setting the type creates the analytic, so callers can fill it as soon as AddItem returns.
    // For atFolder and atNone it stays null.
    item->SetType(type);
    item->SetCaption(caption);
    return item;
}

TAnalyticItem *TAnalyticItems::FindByID(int id) const { return FindByIdOf<TAnalyticItem>(this, id); }

QString TAnalyticItems::GetCaption(int id) const
{
    const TAnalyticItem *item = FindByID(id);
    return item ? item->Caption() : QString();
}

} // namespace kv
