/*
 * Decides whether a legend applies to a cell: the comparison looks at one field of the row, and
 * ListFields then limits which fields are affected. A legend passes its ID on to its comparison
 * options, so the two stay equal.
 */
#include "taskmodel/Legends.h"

#include "platform/db/DbSession.h" // before the data-set headers, which need the whole session class
#include "foundation/LookupDataSets.h"
#include "foundation/Values.h"
#include "platform/core/Strings.h"
#include "platform/db/Fields.h"

namespace kv {

TBaseCompareOptions::TBaseCompareOptions(QObject *parent) : TTaskPersistent(parent) {}

bool TBaseCompareOptions::Compare(const QVariant &value) const
{
    // There is only one operand, Meaning, passed as text; the last argument is a constant.
    return CheckValueCondition(value, m_condition, QVariant(m_meaning), QVariant(0));
}

TLegendCompareOptions::TLegendCompareOptions(QObject *parent) : TBaseCompareOptions(parent) {}

TColorOptions::TColorOptions(QObject *parent) : TTaskPersistent(parent) {}

TTaskLegend::TTaskLegend(TCollection *collection)
    : TTaskCollectionItem(collection), m_colors(new TColorOptions(this)), m_compare(new TLegendCompareOptions(this)),
      m_fieldList(std::make_unique<TStringList>())
{
    // An ID given while the base class was being built could not reach m_compare, so it is set
    // again.
    SetOID(OID());
}

// Defined here because unique_ptr needs the whole TStringList to delete it.
TTaskLegend::~TTaskLegend() = default;

void TTaskLegend::SetOID(int oid)
{
    TTaskCollectionItem::SetOID(oid);
    if (m_compare) // a legend built straight into a collection is told before its records exist
        m_compare->SetOID(oid);
}

bool TTaskLegend::AppliesTo(TBaseOracleDataSet *dataSet, const TField *field)
{
    if (!dataSet)
        return false;
    const TField *compared = dataSet->GetKeyField(m_compare->FieldName());
    if (!compared)
        return false;
    if (!m_compare->Compare(compared->Value()))
        return false;
    // With no fields listed, the whole row qualifies, even when field is null.
    if (m_listFields.isEmpty())
        return true;
    if (m_fieldList->Count() == 0)
        m_fieldList->SetCommaText(m_listFields);
    // With "NAME,PRICE" listed, PRICE is accepted and CODE is not.
    return field && m_fieldList->IndexOf(field->FieldName()) >= 0;
}

TTaskLegends::TTaskLegends(QObject *owner) : TTaskCollection(TCollectionItemClass::Of<TTaskLegend>(), owner) {}

} // namespace kv
