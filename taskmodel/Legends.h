/*
 * Holds the rules that give cells of a data set their look. A TTaskLegend joins a comparison
 * (which field, which condition, which value) with a result: colours, font style or image index.
 * AppliesTo answers only whether the rule holds; the caller reads the result from the properties
 * and applies it. The properties are declared to Qt's meta-object system, and the Is...Stored
 * methods tell whether a value differs from its default.
 */
#pragma once
// Legends of a task data set: rules that colour or mark the cells of rows whose field value meets a
// comparison, and the comparison options they share with other objects.
#include "taskmodel/TaskBases.h"
#include "taskmodel/TaskEnums.h"

#include "platform/core/Colors.h"

#include <QVariant>
#include <memory>

namespace kv {

// Forward declarations suffice for pointers, but they leave TStringList incomplete here, which is
// why the legend's destructor is defined in the source file.
class TBaseOracleDataSet;
class TField;
class TStringList;

// Condition and operand without a field name, so that objects which get their value elsewhere can
// use it too; Compare is handed the value.
class TBaseCompareOptions : public TTaskPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Meaning READ Meaning WRITE SetMeaning)
    Q_PROPERTY(kv::TaskEnums::TValueConditionType ConditionType READ ConditionType WRITE SetConditionType)
public:
    explicit TBaseCompareOptions(QObject *parent = nullptr);
    QString Meaning() const { return m_meaning; }
    void SetMeaning(const QString &v) { m_meaning = v; }
    TaskEnums::TValueConditionType ConditionType() const { return m_condition; }
    void SetConditionType(TaskEnums::TValueConditionType v) { m_condition = v; }
    // Q_INVOKABLE allows a call by name through the meta-object. The test has to match the
    // member's initial value, or a changed default would be mistaken for a set one.
    Q_INVOKABLE bool IsMeaningStored() const { return !m_meaning.isEmpty(); }

    // The value tested against ConditionType and Meaning.
    bool Compare(const QVariant &value) const;

private:
    QString m_meaning;
    TaskEnums::TValueConditionType m_condition = TaskEnums::vctNone;
};

// Adds the name of the field whose value is compared. This need not be a field the legend marks.
class TLegendCompareOptions : public TBaseCompareOptions {
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
public:
    explicit TLegendCompareOptions(QObject *parent = nullptr);
    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &v) { m_fieldName = v; }

private:
    QString m_fieldName;
};

// clNone stands for a colour that was not set, so each of the two can be given without the other.
class TColorOptions : public TTaskPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::TColor Font READ Font WRITE SetFont)
    Q_PROPERTY(kv::TColor Brush READ Brush WRITE SetBrush)
public:
    explicit TColorOptions(QObject *parent = nullptr);
    TColor Font() const { return m_font; }
    void SetFont(TColor v) { m_font = v; }
    TColor Brush() const { return m_brush; }
    void SetBrush(TColor v) { m_brush = v; }
    Q_INVOKABLE bool IsFontStored() const { return m_font != clNone; }
    Q_INVOKABLE bool IsBrushStored() const { return m_brush != clNone; }

private:
    TColor m_font = clNone;
    TColor m_brush = clNone;
};

// Colours and comparison options are created with the legend and have no setters: change them
// through the returned pointers. FieldName in CompareOptions chooses the value tested, ListFields
// the cells affected.
class TTaskLegend : public TTaskCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Comment READ Comment WRITE SetComment)
    Q_PROPERTY(QString ListFields READ ListFields WRITE SetListFields)
    Q_PROPERTY(kv::TColorOptions *ColorOptions READ ColorOptions)
    Q_PROPERTY(kv::TaskEnums::TFontStyles FontStyle READ FontStyle WRITE SetFontStyle)
    Q_PROPERTY(kv::TLegendCompareOptions *CompareOptions READ CompareOptions)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(kv::TaskEnums::TLegendType Type READ Type WRITE SetType)
public:
    Q_INVOKABLE explicit TTaskLegend(TCollection *collection = nullptr);
    ~TTaskLegend() override;

    QString Comment() const { return m_comment; }
    void SetComment(const QString &v) { m_comment = v; }
    QString ListFields() const { return m_listFields; }
    void SetListFields(const QString &v) { m_listFields = v; }
    TColorOptions *ColorOptions() const { return m_colors; }
    TaskEnums::TFontStyles FontStyle() const { return m_fontStyle; }
    void SetFontStyle(TaskEnums::TFontStyles v) { m_fontStyle = v; }
    TLegendCompareOptions *CompareOptions() const { return m_compare; }
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int v) { m_imageIndex = v; }
    TLegendType Type() const { return m_type; }
    void SetType(TLegendType v) { m_type = v; }
    Q_INVOKABLE bool IsCommentStored() const { return !m_comment.isEmpty(); }
    Q_INVOKABLE bool IsListFieldsStored() const { return !m_listFields.isEmpty(); }
    Q_INVOKABLE bool IsFontStyleStored() const { return m_fontStyle != TaskEnums::TFontStyles(); }
    // The default is -1 because 0 is a usable index.
    Q_INVOKABLE bool IsImageIndexStored() const { return m_imageIndex != -1; }

    // Overridden to hand the ID to the comparison options as well.
    void SetOID(int oid) override;
    // Whether the legend applies to this field of the data set's current row.
    bool AppliesTo(TBaseOracleDataSet *dataSet, const TField *field);

private:
    QString m_comment, m_listFields;
    TColorOptions *m_colors;
    TaskEnums::TFontStyles m_fontStyle;
    TLegendCompareOptions *m_compare = nullptr;
    int m_imageIndex = -1;
    TLegendType m_type = ltColor;
    std::unique_ptr<TStringList> m_fieldList; // parsed from ListFields on first use
};

class TTaskLegends : public TTaskCollection {
    Q_OBJECT
public:
    explicit TTaskLegends(QObject *owner = nullptr);
    // The cast is unchecked and relies on the item class the constructor gives to the collection.
    TTaskLegend *GetItem(int index) const { return static_cast<TTaskLegend *>(Items(index)); }
    TTaskLegend *Add() { return static_cast<TTaskLegend *>(TCollection::Add()); }
};

} // namespace kv
