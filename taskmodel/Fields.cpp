/*
 * Builds the SQL pieces that attribute fields add to a data set's query, writes attribute values
 * back to their own table, and creates, copies and finds field descriptions. When a query is
 * composed, a field's update options choose between a custom script, the subselect of their table
 * record and a typed null. When a value is posted, the table record has its statements built from
 * the same settings, binds the keys from the current row and runs either the clear statement or an
 * update with an insert as fallback.
 */
#include "taskmodel/Fields.h"

#include "taskmodel/UpdateTableSql.h"

#include "platform/core/Variants.h"
#include "platform/db/DbSession.h"
#include "platform/db/DbQuery.h"

#include "foundation/Host.h"
#include "foundation/SqlHelpers.h"
#include "platform/core/Strings.h"

namespace kv {

// ---- binds

TBaseBindItem::TBaseBindItem(TCollection *collection) : TTaskCollectionItem(collection) {}

TTaskDataSetBind::TTaskDataSetBind(TCollection *collection) : TBaseBindItem(collection) {}

// Types without a case of their own, cftString and cftNone among them, are bound as 5; a new bind
// starts as cftFloat and so gives 4.
int TTaskDataSetBind::GetOracleType() const
{
    switch (m_type) {
    case cftFloat: return 4;
    case cftDate: return 12;
    case cftInteger: return 3;
    case cftObject: return 108;
    default: return 5;
    }
}

TTaskDataSetBinds::TTaskDataSetBinds(QObject *owner)
    : TTaskCollection(TCollectionItemClass::Of<TTaskDataSetBind>(), owner)
{
}

// Scans in collection order, so the first of several binds with the same ID wins. IDs start at 0,
// so a search for 0 finds the first bind that was never given one. The result is null when nothing
// matches.
TTaskDataSetBind *TTaskDataSetBinds::FindByObjectID(int id) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->ObjectID() == id)
            return GetItem(i);
    return nullptr;
}

// ---- records

TFieldDefaultOptions::TFieldDefaultOptions(QObject *parent) : TPersistent(parent) {}

TTaskLookupEditing::TTaskLookupEditing(QObject *parent) : TTaskPersistent(parent) {}

TTaskLookupGroup::TTaskLookupGroup(QObject *parent) : TTaskPersistent(parent), m_editing(new TTaskLookupEditing(this)) {}

TTaskAgrOptions::TTaskAgrOptions(QObject *parent) : TTaskPersistent(parent) {}

// agrNone ends in the default branch, so callers must test for an empty name before they build an
// aggregate expression with it.
QString TTaskAgrOptions::GetFunctionName() const
{
    switch (m_type) {
    case agrSum: return QStringLiteral("sum");
    case agrCount: return QStringLiteral("count");
    case agrAvg: return QStringLiteral("avg");
    case agrMax: return QStringLiteral("max");
    case agrMin: return QStringLiteral("min");
    default: return QString();
    }
}

TUpdateTable::TUpdateTable(QObject *parent) : TTaskPersistent(parent) {}

// The four-argument arg() fills all places in one pass, so a "%1" inside a table or field name is
// not expanded again. With field F, table T and alias A the text is ",\n(select F from T where
// ...) as A". It is a scalar subquery, so the conditions must pick at most one row of the table
// for each row of the main query.
QString TUpdateTable::GetSelectText(const QString &alias) const
{
    return QStringLiteral(",\n(select %1 from %2 where %3) as %4")
        .arg(m_field, m_table, JoinEqualityConditions(m_detail, m_master), alias);
}

// Takes one of two routes: a missing value runs the clear statement and stops, and any other value
// is tried as an update first, then as an insert. No commit is issued here, and rowQuery must be
// non-null and stand on the row whose keys are meant.
void TUpdateTable::UpdateValue(TDbQuery *rowQuery, TCreateFieldType fieldType, TDbSession *session,
                               const QVariant &value)
{
    if (!session)
        throw EDbError(3114, QStringLiteral("Not connected to the database"));
    const TUpdateTableStatements st =
        BuildUpdateTableStatements(HostOf(this), m_table, m_master, m_detail, m_field, m_deleteEmpty);
    // The keys of the posted row: each bind takes the value and type of the row query's column of its name.
    const auto bindKeys = [&](TDbQuery &q) {
        for (const QString &bind : st.KeyBinds) {
            // Reading the value first makes an unknown column raise before FieldIndex is used.
            // Declaring the variable with the column's own type gives a null key a definite type
            // too.
            const QVariant key = rowQuery->Field(bind); // an unknown column raises
            q.DeclareVariable(bind, rowQuery->FieldType(rowQuery->FieldIndex(bind)));
            q.SetVariable(bind, key);
        }
    };
    // As on the server the original ran on, an empty text counts as no value.
    const bool empty = VarIsMissing(value) || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
    // Only the keys are bound on this route, so the clear statement must not refer to VALUE. The
    // early return keeps a missing value from ever reaching the insert.
    if (empty) {
        TDbQuery clear(session, st.Clear);
        bindKeys(clear);
        clear.Execute();
        return;
    }
    // Field types other than string, float and date, including cftObject and cftNone, are bound as
    // integers.
    const int valueType = fieldType == cftString ? otString
                          : fieldType == cftFloat ? otFloat
                          : fieldType == cftDate  ? otDate
                                                  : otInteger;
    TDbQuery update(session, st.Update);
    update.DeclareVariable(QStringLiteral("VALUE"), valueType);
    update.SetVariable(QStringLiteral("VALUE"), value);
    bindKeys(update);
    update.Execute();
    // The row count decides whether a row already exists. The first value for a key updates 0 rows
    // and falls through to the insert; a later one updates 1 row and returns here, which avoids a
    // second row for the same key.
    if (update.RowsProcessed() > 0)
        return;
    TDbQuery insert(session, st.Insert);
    insert.DeclareVariable(QStringLiteral("VALUE"), valueType);
    insert.SetVariable(QStringLiteral("VALUE"), value);
    bindKeys(insert);
    insert.Execute();
}

TTaskUpdateOptions::TTaskUpdateOptions(QObject *parent) : TTaskPersistent(parent), m_table(new TUpdateTable(this)) {}

void TTaskUpdateOptions::SetOID(int oid)
{
    TTaskPersistent::SetOID(oid);
    m_table->SetOID(oid);
}

// All four names are needed to form the subselect and the write-back statements; the delete
// setting has no part in this test.
bool TTaskUpdateOptions::IsTableComplete() const
{
    return !m_table->TableName().isEmpty() && !m_table->MasterField().isEmpty() &&
           !m_table->DetailField().isEmpty() && !m_table->FieldName().isEmpty();
}

// The script takes precedence over the table record, and nullsOnly overrules both. For a field X,
// the script " select 1 from dual " gives ",\n(select 1 from dual) as X".
QString TTaskUpdateOptions::GetSelectItem(const TTaskField *field, bool nullsOnly) const
{
    if (!nullsOnly && !m_sql.isEmpty())
        return QStringLiteral(",\n(%1) as %2").arg(m_sql.trimmed(), field->FieldName());
    if (!nullsOnly && IsTableComplete())
        return m_table->GetSelectText(field->FieldName());
    // The column is still selected under the field's name, so the result set keeps the same
    // columns whether or not the attribute has a source.
    return QStringLiteral(",\n%1 as %2").arg(field->GetNullExpression(), field->FieldName());
}

// ---- field description

TTaskField::TTaskField(TCollection *collection)
    : TTaskCollectionItem(collection), m_defaultOptions(new TFieldDefaultOptions(this)),
      m_visibleOptions(new TVisibleOptionsEh(this)), m_lookupGroup(new TTaskLookupGroup(this)),
      m_attrOptions(new TTaskUpdateOptions(this)), m_events(new TTaskEvents(this)),
      m_agrOptions(new TTaskAgrOptions(this))
{
    // The initializer list has created all records by this point, and SetOID dereferences three of
    // them, so the call cannot come earlier.
    SetOID(OID()); // a field built straight into a collection got its ID before its records existed
}

void TTaskField::SetOID(int oid)
{
    TTaskCollectionItem::SetOID(oid);
    m_lookupGroup->SetOID(oid);
    m_visibleOptions->SetOID(oid);
    m_events->SetOID(oid);
}

int TTaskField::GetImageIndex() const
{
    return FieldImageIndex(m_disable, m_fieldType, m_lookupGroup->LookupType(), m_lookupGroup->LookupNum());
}

// The label "City" on the field CITY gives "City  (CITY)", because the comparison is
// case-sensitive; an empty label or one equal to the name gives just the name.
QString TTaskField::GetDisplayText() const
{
    if (!m_displayLabel.isEmpty() && m_displayLabel != m_fieldName)
        return QStringLiteral("%1  (%2)").arg(m_displayLabel, m_fieldName);
    return m_fieldName;
}

// The conversion functions give the empty column a data type, which a bare null would leave open.
QString TTaskField::GetNullExpression() const
{
    switch (m_fieldType) {
    case cftString: return QStringLiteral("to_char(null)");
    case cftFloat:
    case cftInteger: return QStringLiteral("to_number(null)");
    case cftDate: return QStringLiteral("to_date(null)");
    default: return QStringLiteral("(null)");
    }
}

TTaskFields::TTaskFields(QObject *owner) : TTaskCollection(TCollectionItemClass::Of<TTaskField>(), owner) {}

TTaskField *TTaskFields::AddField(const QString &name, TCreateFieldType fieldType, TLookupType lookupType)
{
    TTaskField *field = Add();
    field->SetFieldName(name);
    field->SetFieldType(fieldType);
    field->LookupGroup()->SetLookupType(lookupType);
    return field;
}

TTaskField *TTaskFields::FindByName(const QString &name) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->FieldName() == name)
            return GetItem(i);
    return nullptr;
}

// Disabled fields are left out, so a position in this list may differ from the field's index in
// the collection.
TStringList *TTaskFields::GetFieldList() const
{
    auto *list = new TStringList;
    for (int i = 0; i < Count(); ++i)
        if (!GetItem(i)->Disable())
            list->AddObjectInt(GetItem(i)->FieldName(), GetItem(i)->GetImageIndex());
    return list;
}

// An empty name, an empty caption and cftNone each mean "take it from the source", so AddCopy(src,
// "X2", cftNone, "") changes only the name. The new name is not checked against existing ones. The
// source must not be null.
TTaskField *TTaskFields::AddCopy(const TTaskField *source, const QString &newName, TCreateFieldType newFieldType,
                                 const QString &newCaption)
{
    TTaskField *f = Add();
    f->SetFieldName(newName.isEmpty() ? source->FieldName() : newName);
    f->SetDisplayLabel(newCaption.isEmpty() ? source->DisplayLabel() : newCaption);
    f->SetFieldType(newFieldType != cftNone ? newFieldType : source->FieldType());
    f->SetType(source->Type());
    f->SetReadOnly(source->ReadOnly());
    f->SetInternalCalc(source->InternalCalc());
    f->SetInternalField(source->InternalField());
    f->SetCopying(source->Copying());
    f->SetRequired(source->Required());
    f->SetDataSize(source->DataSize());
    f->SetDefaultSQLText(source->DefaultSQLText());
    f->SetCaptionHint(source->CaptionHint());
    f->SetDisplayFormat(source->DisplayFormat());
    f->SetCharCase(source->CharCase());
    f->SetNotDisabled(source->NotDisabled());
    // Each field has its own nested records, so their values are copied one by one; sharing the
    // pointers would tie the two fields together.
    const TTaskLookupGroup *sl = source->LookupGroup();
    TTaskLookupGroup *dl = f->LookupGroup();
    dl->SetLookupType(sl->LookupType());
    dl->SetLookupNum(sl->LookupNum());
    dl->SetLookupSort(sl->LookupSort());
    dl->SetLookupSQLText(sl->LookupSQLText());
    dl->SetAutoDropDown(sl->AutoDropDown());
    dl->Editing()->SetInserting(sl->Editing()->Inserting());
    dl->Editing()->SetInsertSQLText(sl->Editing()->InsertSQLText());
    f->AttrOptions()->SetSQLScript(source->AttrOptions()->SQLScript());
    const TUpdateTable *st = source->AttrOptions()->UpdateTable();
    TUpdateTable *dt = f->AttrOptions()->UpdateTable();
    dt->SetTableName(st->TableName());
    dt->SetMasterField(st->MasterField());
    dt->SetDetailField(st->DetailField());
    dt->SetFieldName(st->FieldName());
    dt->SetDeleteRecIsEmpty(st->DeleteRecIsEmpty());
    // Settings not assigned above, such as Disable, the alignments, the default layout and the
    // aggregate options, stay as the new item was created.
    return f;
}

} // namespace kv
