/*
 * Declares the settings of fields and binds as collection items and nested records whose values
 * are exposed as Qt properties. A field creates its nested records in its constructor and keeps
 * the same pointers from then on, so callers change them in place. Each Is...Stored method tells
 * whether one value differs from its initial value, so a member initializer and its predicate have
 * to be changed together. For the query, the update options take the name and the null expression
 * from the field and the subselect from their table record; for posting, the table record writes
 * the value itself.
 */
#pragma once
// Field descriptions of task data sets, bind lists, aggregates and the attribute write-back settings, with
// the small SQL texts they give the data set's query.
#include "taskmodel/TaskEvents.h"
#include "platform/grid/VisibleOptions.h"

#include <QVariant>

namespace kv {

// These types appear here only as pointers, so forward declarations are enough and the database
// headers stay out of this one.
class TDbQuery;
class TDbSession;
class TStringList;

// ---- binds

class TBaseBindItem : public TTaskCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int ObjectID READ ObjectID WRITE SetObjectID)
    Q_PROPERTY(QString ObjectName READ ObjectName WRITE SetObjectName)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
public:
    // Q_INVOKABLE on the constructor makes it reachable through Qt's meta-object, so an item can
    // be created from its class at run time.
    Q_INVOKABLE explicit TBaseBindItem(TCollection *collection = nullptr);
    int ObjectID() const { return m_objectId; }
    void SetObjectID(int v) { m_objectId = v; }
    // This property is separate from QObject's own objectName, which differs only in the case of
    // its first letter; setting one does not change the other.
    QString ObjectName() const { return m_objectName; }
    void SetObjectName(const QString &v) { m_objectName = v; }
    QString Name() const { return m_name; }
    void SetName(const QString &v) { m_name = v; }
    Q_INVOKABLE bool IsObjectNameStored() const { return !m_objectName.isEmpty(); }

private:
    // Stays 0 until an ID is assigned, and nothing here keeps two binds from carrying the same
    // one.
    int m_objectId = 0;
    QString m_objectName, m_name;
};

// Adds a data type to the bind's ID and names, from which the variable type code for the
// data-access layer is derived.
class TTaskDataSetBind : public TBaseBindItem {
    Q_OBJECT
    Q_PROPERTY(kv::TaskEnums::TCreateFieldType Type READ Type WRITE SetType)
public:
    Q_INVOKABLE explicit TTaskDataSetBind(TCollection *collection = nullptr);
    TCreateFieldType Type() const { return m_type; }
    void SetType(TCreateFieldType v) { m_type = v; }
    // Float is the initial type, so a string or integer bind reports true and a float bind reports
    // false.
    Q_INVOKABLE bool IsTypeStored() const { return m_type != cftFloat; }
    // Variable type code of the data-access layer: float 4, date 12, integer 3, object 108, else string 5.
    int GetOracleType() const;

private:
    TCreateFieldType m_type = cftFloat;
};

// A collection typed for binds: the constructor registers TTaskDataSetBind as the item class, and
// the accessors below rely on that.
class TTaskDataSetBinds : public TTaskCollection {
    Q_OBJECT
public:
    explicit TTaskDataSetBinds(QObject *owner = nullptr);
    // The unchecked static_cast holds because the collection was built with TTaskDataSetBind as
    // its item class. It hides no range check of its own, so the index should run from 0 to
    // Count() - 1.
    TTaskDataSetBind *GetItem(int index) const { return static_cast<TTaskDataSetBind *>(Items(index)); }
    TTaskDataSetBind *Add() { return static_cast<TTaskDataSetBind *>(TCollection::Add()); }
    TTaskDataSetBind *FindByObjectID(int id) const;
};

// ---- records of a field description

// Default column layout; stored under the name TDefaultOptions.
class TFieldDefaultOptions : public TPersistent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassName", "TDefaultOptions")
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Index READ Index WRITE SetIndex)
    Q_PROPERTY(kv::TaskEnums::TBooleanType Visible READ Visible WRITE SetVisible)
public:
    explicit TFieldDefaultOptions(QObject *parent = nullptr);
    int Width() const { return m_width; }
    void SetWidth(int v) { m_width = v; }
    int Index() const { return m_index; }
    void SetIndex(int v) { m_index = v; }
    TBooleanType Visible() const { return m_visible; }
    void SetVisible(TBooleanType v) { m_visible = v; }
    Q_INVOKABLE bool IsWidthStored() const { return m_width != 0; }
    // The unset index is -1 rather than 0, since 0 is itself a usable first position and must
    // count as a real setting.
    Q_INVOKABLE bool IsIndexStored() const { return m_index != -1; }
    // btNone stands for "not set", a third state beside the other values, so an explicit choice
    // can be told from no choice.
    Q_INVOKABLE bool IsVisibleStored() const { return m_visible != btNone; }

private:
    int m_width = 0;
    int m_index = -1;
    TBooleanType m_visible = btNone;
};

// Settings for adding new entries through a lookup: a switch, which is on at first, and an SQL
// text, which is empty at first.
class TTaskLookupEditing : public TTaskPersistent {
    Q_OBJECT
    Q_PROPERTY(bool Inserting READ Inserting WRITE SetInserting)
    Q_PROPERTY(QString InsertSQLText READ InsertSQLText WRITE SetInsertSQLText)
public:
    explicit TTaskLookupEditing(QObject *parent = nullptr);
    bool Inserting() const { return m_inserting; }
    void SetInserting(bool v) { m_inserting = v; }
    QString InsertSQLText() const { return m_insertSql; }
    void SetInsertSQLText(const QString &v) { m_insertSql = v; }
    // The test is inverted because inserting is on by default: only switching it off is a
    // difference worth reporting.
    Q_INVOKABLE bool IsInsertingStored() const { return !m_inserting; }
    Q_INVOKABLE bool IsInsertSQLTextStored() const { return !m_insertSql.isEmpty(); }

private:
    bool m_inserting = true;
    QString m_insertSql;
};

// Groups the lookup settings of a field. The type and number also feed the field's image index, so
// changing them changes the image that GetFieldList reports.
class TTaskLookupGroup : public TTaskPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::TaskEnums::TLookupType LookupType READ LookupType WRITE SetLookupType)
    Q_PROPERTY(int LookupNum READ LookupNum WRITE SetLookupNum)
    Q_PROPERTY(kv::TaskEnums::TLookupSortType LookupSort READ LookupSort WRITE SetLookupSort)
    Q_PROPERTY(QString LookupSQLText READ LookupSQLText WRITE SetLookupSQLText)
    Q_PROPERTY(bool AutoDropDown READ AutoDropDown WRITE SetAutoDropDown)
    Q_PROPERTY(kv::TTaskLookupEditing *Editing READ Editing)
public:
    explicit TTaskLookupGroup(QObject *parent = nullptr);
    TLookupType LookupType() const { return m_type; }
    void SetLookupType(TLookupType v) { m_type = v; }
    int LookupNum() const { return m_num; }
    void SetLookupNum(int v) { m_num = v; }
    TLookupSortType LookupSort() const { return m_sort; }
    void SetLookupSort(TLookupSortType v) { m_sort = v; }
    QString LookupSQLText() const { return m_sql; }
    void SetLookupSQLText(const QString &v) { m_sql = v; }
    bool AutoDropDown() const { return m_autoDropDown; }
    void SetAutoDropDown(bool v) { m_autoDropDown = v; }
    // Returns the record created in the constructor. There is no setter, so its values are changed
    // through this pointer, as AddCopy does.
    TTaskLookupEditing *Editing() const { return m_editing; }
    Q_INVOKABLE bool IsLookupTypeStored() const { return m_type != ltNone; }
    Q_INVOKABLE bool IsLookupNumStored() const { return m_num != 0; }
    // Ascending by name is the initial order, so only another order reports true.
    Q_INVOKABLE bool IsLookupSortStored() const { return m_sort != lstNameAsc; }
    Q_INVOKABLE bool IsLookupSQLTextStored() const { return !m_sql.isEmpty(); }
    // Inverted like IsInsertingStored, because the initial value is true.
    Q_INVOKABLE bool IsAutoDropDownStored() const { return !m_autoDropDown; }

private:
    TLookupType m_type = ltNone;
    int m_num = 0;
    TLookupSortType m_sort = lstNameAsc;
    QString m_sql;
    bool m_autoDropDown = true;
    // Has no initializer here; the constructor must set it, since Editing() hands it out
    // unchecked.
    TTaskLookupEditing *m_editing;
};

// Aggregate settings of a field together with the last result. The settings are Qt properties; the
// result is a plain member that the property system does not see.
class TTaskAgrOptions : public TTaskPersistent {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(kv::TaskEnums::TAgrType Type READ Type WRITE SetType)
    Q_PROPERTY(QString SQLScript READ SQLScript WRITE SetSQLScript)
    Q_PROPERTY(int Precision READ Precision WRITE SetPrecision)
public:
    explicit TTaskAgrOptions(QObject *parent = nullptr);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v) { m_enabled = v; }
    TAgrType Type() const { return m_type; }
    void SetType(TAgrType v) { m_type = v; }
    QString SQLScript() const { return m_sql; }
    void SetSQLScript(const QString &v) { m_sql = v; }
    int Precision() const { return m_precision; }
    void SetPrecision(int v) { m_precision = v; }
    // Aggregates are enabled at first, yet the type starts as agrNone, so GetFunctionName still
    // gives an empty name until a type is chosen.
    Q_INVOKABLE bool IsEnabledStored() const { return !m_enabled; }
    Q_INVOKABLE bool IsTypeStored() const { return m_type != agrNone; }
    Q_INVOKABLE bool IsSQLScriptStored() const { return !m_sql.isEmpty(); }
    // The initial precision is 2, so 0 is a real setting and reports true.
    Q_INVOKABLE bool IsPrecisionStored() const { return m_precision != 2; }

    // The last computed aggregate as text (run time only).
    QString ResultText() const { return m_result; }
    // Left out of the property list on purpose of the run-time rule above: the text has to be set
    // again after each computation, and nothing here clears it when the type or script changes.
    void SetResultText(const QString &v) { m_result = v; }

    // "sum", "count", "avg", "max", "min" for agrSum..agrMin; empty otherwise.
    QString GetFunctionName() const;

private:
    bool m_enabled = true;
    TAgrType m_type = agrNone;
    QString m_sql;
    int m_precision = 2;
    QString m_result;
};

// Describes where an attribute value lives outside the main query: the table, the column holding
// the value, and the fields that tie its rows to the current row. The same settings serve reading
// through GetSelectText and writing through UpdateValue, so a change to one of them affects both
// directions.
class TUpdateTable : public TTaskPersistent {
    Q_OBJECT
    Q_PROPERTY(QString TableName READ TableName WRITE SetTableName)
    Q_PROPERTY(QString MasterField READ MasterField WRITE SetMasterField)
    Q_PROPERTY(QString DetailField READ DetailField WRITE SetDetailField)
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(bool DeleteRecIsEmpty READ DeleteRecIsEmpty WRITE SetDeleteRecIsEmpty)
public:
    explicit TUpdateTable(QObject *parent = nullptr);
    QString TableName() const { return m_table; }
    void SetTableName(const QString &v) { m_table = v; }
    QString MasterField() const { return m_master; }
    void SetMasterField(const QString &v) { m_master = v; }
    QString DetailField() const { return m_detail; }
    void SetDetailField(const QString &v) { m_detail = v; }
    QString FieldName() const { return m_field; }
    void SetFieldName(const QString &v) { m_field = v; }
    bool DeleteRecIsEmpty() const { return m_deleteEmpty; }
    void SetDeleteRecIsEmpty(bool v) { m_deleteEmpty = v; }
    Q_INVOKABLE bool IsTableNameStored() const { return !m_table.isEmpty(); }
    Q_INVOKABLE bool IsMasterFieldStored() const { return !m_master.isEmpty(); }
    Q_INVOKABLE bool IsDetailFieldStored() const { return !m_detail.isEmpty(); }
    Q_INVOKABLE bool IsFieldNameStored() const { return !m_field.isEmpty(); }
    // The initial value is true, so only a switched-off setting is reported.
    Q_INVOKABLE bool IsDeleteRecIsEmptyStored() const { return !m_deleteEmpty; }

    // ",\n(select <FieldName> from <TableName> where <detail = key ...>) as <alias>"
    QString GetSelectText(const QString &alias) const;
    // Writes one attribute value for the row the row query stands on (see UpdateTableSql.h); the key
    // values come from the row query's columns named by the binds. Errors reach the caller.
    void UpdateValue(TDbQuery *rowQuery, TCreateFieldType fieldType, TDbSession *session, const QVariant &value);

private:
    // m_detail gives the left side of the equality conditions and m_master the right side;
    // swapping them would turn the comparison between the table and the current row around.
    QString m_table, m_master, m_detail, m_field;
    // Passed on when the write-back statements are built; it has no effect on the select text.
    bool m_deleteEmpty = true;
};

// The update options take a field as an argument while the field holds a pointer to its update
// options, so one of the two must be declared ahead.
class TTaskField;

// Decides where an attribute field's value comes from: a script, a table record, or neither. Both
// sources may be filled in at once, in which case the script is used for reading.
class TTaskUpdateOptions : public TTaskPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::TUpdateTable *UpdateTable READ UpdateTable)
    Q_PROPERTY(QString SQLScript READ SQLScript WRITE SetSQLScript)
public:
    explicit TTaskUpdateOptions(QObject *parent = nullptr);
    // The pointer is fixed at construction, so the table's settings are edited in place and never
    // replaced as a whole.
    TUpdateTable *UpdateTable() const { return m_table; }
    QString SQLScript() const { return m_sql; }
    void SetSQLScript(const QString &v) { m_sql = v; }
    Q_INVOKABLE bool IsSQLScriptStored() const { return !m_sql.isEmpty(); }

    // Sets the ID on this record and on its table record, so that the two stay equal when the ID
    // is changed through here.
    void SetOID(int oid) override;
    bool IsTableComplete() const;
    // A script alone is enough, and so is a complete table record. With three of the four table
    // names filled in and no script the result is false, and GetSelectItem then yields a typed
    // null.
    bool IsActive() const { return IsTableComplete() || !m_sql.isEmpty(); }
    // The column of the data set's query for an attribute field; always starts with ",\n".
    QString GetSelectItem(const TTaskField *field, bool nullsOnly) const;

private:
    // Must be set by the constructor, because SetOID, IsTableComplete and GetSelectItem use it
    // without a null test.
    TUpdateTable *m_table;
    QString m_sql;
};

// One field description: plain values for its name, type and behaviour, plus nested records for
// layout, lookup, attribute source, events and aggregates. The nested records are read-only as
// properties, meaning that the pointer cannot be exchanged while the values behind it can.
class TTaskField : public TTaskCollectionItem {
    Q_OBJECT
    Q_PROPERTY(kv::TFieldDefaultOptions *DefaultOptions READ DefaultOptions)
    Q_PROPERTY(kv::TaskEnums::TTaskFieldType Type READ Type WRITE SetType)
    Q_PROPERTY(kv::TaskEnums::TCreateFieldType FieldType READ FieldType WRITE SetFieldType)
    Q_PROPERTY(kv::TVisibleOptionsEh *VisibleOptions READ VisibleOptions)
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(QString DisplayLabel READ DisplayLabel WRITE SetDisplayLabel)
    Q_PROPERTY(bool Disable READ Disable WRITE SetDisable)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool InternalCalc READ InternalCalc WRITE SetInternalCalc)
    Q_PROPERTY(bool InternalField READ InternalField WRITE SetInternalField)
    Q_PROPERTY(bool Copying READ Copying WRITE SetCopying)
    Q_PROPERTY(bool Required READ Required WRITE SetRequired)
    Q_PROPERTY(int DataSize READ DataSize WRITE SetDataSize)
    Q_PROPERTY(kv::TTaskLookupGroup *LookupGroup READ LookupGroup)
    Q_PROPERTY(QString DefaultSQLText READ DefaultSQLText WRITE SetDefaultSQLText)
    Q_PROPERTY(QString CaptionHint READ CaptionHint WRITE SetCaptionHint)
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE SetDisplayFormat)
    Q_PROPERTY(kv::TaskEnums::TCharCaseType CharCase READ CharCase WRITE SetCharCase)
    Q_PROPERTY(bool NotDisabled READ NotDisabled WRITE SetNotDisabled)
    Q_PROPERTY(kv::TTaskUpdateOptions *AttrOptions READ AttrOptions)
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
    Q_PROPERTY(kv::TTaskAgrOptions *AgrOptions READ AgrOptions)
    Q_PROPERTY(kv::TaskEnums::TFieldAlignmentHor AlignmentHor READ AlignmentHor WRITE SetAlignmentHor)
    Q_PROPERTY(kv::TaskEnums::TFieldAlignmentVer AlignmentVer READ AlignmentVer WRITE SetAlignmentVer)
public:
    // A null collection is the default argument, so a field can be constructed outside a
    // collection as well; its nested records are created either way.
    Q_INVOKABLE explicit TTaskField(TCollection *collection = nullptr);

    TFieldDefaultOptions *DefaultOptions() const { return m_defaultOptions; }
    TTaskFieldType Type() const { return m_type; }
    void SetType(TTaskFieldType v) { m_type = v; }
    TCreateFieldType FieldType() const { return m_fieldType; }
    // This type drives the null expression and the image index. Changing it does not convert or
    // reset other settings, such as the default SQL or the display format.
    void SetFieldType(TCreateFieldType v) { m_fieldType = v; }
    TVisibleOptionsEh *VisibleOptions() const { return m_visibleOptions; }
    QString FieldName() const { return m_fieldName; }
    // The name is stored as given. It becomes the column alias in the select item and the key for
    // FindByName, so it should be unique within the collection and valid as an SQL alias.
    void SetFieldName(const QString &v) { m_fieldName = v; }
    QString DisplayLabel() const { return m_displayLabel; }
    void SetDisplayLabel(const QString &v) { m_displayLabel = v; }
    bool Disable() const { return m_disable; }
    // A disabled field stays in the collection and can still be found by name; GetFieldList is
    // what leaves it out.
    void SetDisable(bool v) { m_disable = v; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool v) { m_readOnly = v; }
    bool InternalCalc() const { return m_internalCalc; }
    void SetInternalCalc(bool v) { m_internalCalc = v; }
    bool InternalField() const { return m_internalField; }
    void SetInternalField(bool v) { m_internalField = v; }
    bool Copying() const { return m_copying; }
    void SetCopying(bool v) { m_copying = v; }
    bool Required() const { return m_required; }
    void SetRequired(bool v) { m_required = v; }
    int DataSize() const { return m_dataSize; }
    void SetDataSize(int v) { m_dataSize = v; }
    TTaskLookupGroup *LookupGroup() const { return m_lookupGroup; }
    QString DefaultSQLText() const { return m_defaultSql; }
    void SetDefaultSQLText(const QString &v) { m_defaultSql = v; }
    QString CaptionHint() const { return m_captionHint; }
    void SetCaptionHint(const QString &v) { m_captionHint = v; }
    QString DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString &v) { m_displayFormat = v; }
    TCharCaseType CharCase() const { return m_charCase; }
    void SetCharCase(TCharCaseType v) { m_charCase = v; }
    bool NotDisabled() const { return m_notDisabled; }
    void SetNotDisabled(bool v) { m_notDisabled = v; }
    TTaskUpdateOptions *AttrOptions() const { return m_attrOptions; }
    TTaskEvents *Events() const { return m_events; }
    TTaskAgrOptions *AgrOptions() const { return m_agrOptions; }
    TFieldAlignmentHor AlignmentHor() const { return m_alignHor; }
    void SetAlignmentHor(TFieldAlignmentHor v) { m_alignHor = v; }
    TFieldAlignmentVer AlignmentVer() const { return m_alignVer; }
    void SetAlignmentVer(TFieldAlignmentVer v) { m_alignVer = v; }

    // Refers to Type, not to FieldType, which has no predicate of this kind; FieldName has none
    // either.
    Q_INVOKABLE bool IsTypeStored() const { return m_type != tftStatic; }
    Q_INVOKABLE bool IsDisplayLabelStored() const { return !m_displayLabel.isEmpty(); }
    Q_INVOKABLE bool IsDisableStored() const { return m_disable; }
    Q_INVOKABLE bool IsReadOnlyStored() const { return m_readOnly; }
    Q_INVOKABLE bool IsInternalCalcStored() const { return m_internalCalc; }
    Q_INVOKABLE bool IsInternalFieldStored() const { return m_internalField; }
    Q_INVOKABLE bool IsCopyingStored() const { return m_copying; }
    Q_INVOKABLE bool IsRequiredStored() const { return m_required; }
    // The initial size is 100, so 0 counts as a changed value here.
    Q_INVOKABLE bool IsDataSizeStored() const { return m_dataSize != 100; }
    Q_INVOKABLE bool IsDefaultSQLTextStored() const { return !m_defaultSql.isEmpty(); }
    Q_INVOKABLE bool IsCaptionHintStored() const { return !m_captionHint.isEmpty(); }
    Q_INVOKABLE bool IsDisplayFormatStored() const { return !m_displayFormat.isEmpty(); }
    Q_INVOKABLE bool IsCharCaseStored() const { return m_charCase != cctNormal; }
    Q_INVOKABLE bool IsNotDisabledStored() const { return m_notDisabled; }
    Q_INVOKABLE bool IsAlignmentHorStored() const { return m_alignHor != fahtAuto; }
    Q_INVOKABLE bool IsAlignmentVerStored() const { return m_alignVer != favtAuto; }

    // Hands the ID to the lookup group, the display options and the events.
    void SetOID(int oid) override;

    // Worked out anew on each call from the disabled flag, the field type and the lookup type and
    // number, so it follows later changes without any refresh.
    int GetImageIndex() const;
    // "Label  (NAME)" when the label differs from the name, else the name.
    QString GetDisplayText() const;
    // For the field CITY the result is "L_CITY". The prefix is added without checking for a field
    // that already has that name.
    QString GetLookupFieldName() const { return QStringLiteral("L_") + m_fieldName; }
    // A typed null for the column: to_char(null), to_number(null), to_date(null) or (null).
    QString GetNullExpression() const;

private:
    // The nested record pointers have no initializers here; the constructor creates each record
    // with the field as its parent, and the accessors return them without a null test.
    TFieldDefaultOptions *m_defaultOptions;
    TTaskFieldType m_type = tftStatic;
    // A new field has no data type yet, which makes its null expression the untyped "(null)" until
    // SetFieldType is called.
    TCreateFieldType m_fieldType = cftNone;
    TVisibleOptionsEh *m_visibleOptions;
    QString m_fieldName, m_displayLabel;
    bool m_disable = false, m_readOnly = false, m_internalCalc = false, m_internalField = false, m_copying = false,
         m_required = false;
    int m_dataSize = 100;
    TTaskLookupGroup *m_lookupGroup;
    QString m_defaultSql, m_captionHint, m_displayFormat;
    TCharCaseType m_charCase = cctNormal;
    bool m_notDisabled = false;
    TTaskUpdateOptions *m_attrOptions;
    TTaskEvents *m_events;
    TTaskAgrOptions *m_agrOptions;
    TFieldAlignmentHor m_alignHor = fahtAuto;
    TFieldAlignmentVer m_alignVer = favtAuto;
};

// The collection of field descriptions, kept in order. Lookups walk it from the start, so with
// duplicate names the earliest field is the one found.
class TTaskFields : public TTaskCollection {
    Q_OBJECT
public:
    explicit TTaskFields(QObject *owner = nullptr);
    // The static_cast depends on TTaskField being registered as the item class in the constructor,
    // and the index has to be within the collection.
    TTaskField *GetItem(int index) const { return static_cast<TTaskField *>(Items(index)); }
    TTaskField *Add() { return static_cast<TTaskField *>(TCollection::Add()); }
    // Appends a field and sets just its name, data type and lookup type; everything else keeps its
    // initial value. An existing field of the same name is neither reused nor reported.
    TTaskField *AddField(const QString &name, TCreateFieldType fieldType, TLookupType lookupType);
    // Exact, case-sensitive comparison.
    TTaskField *FindByName(const QString &name) const;
    // A new list (the caller frees it) of the names of the descriptions that are not disabled, each with
    // its image index as the line's object.
    TStringList *GetFieldList() const;
    // Copies into a new item of this collection; the source is only read and may belong to another
    // collection. Later changes to either field's nested records do not reach the other.
    TTaskField *AddCopy(const TTaskField *source, const QString &newName, TCreateFieldType newFieldType,
                        const QString &newCaption);
};

} // namespace kv
