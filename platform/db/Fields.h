#pragma once
// Fields of a data set: typed access to one column of the current record (or of any record of a
// data link's window), display and edit texts, lookup fields and their live names, blob streams,
// and the field definitions the server reports for a query.
#include "platform/core/Component.h"
#include "platform/core/SysUtils.h"

#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace kv {

class TDataSet;

// The class library's order: the analytic tables pass the ordinals (1 string, 3 integer, 6 float,
// 11 date-time) as numbers.
enum TFieldType {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
    ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle,
    ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT, ftArray, ftReference,
    ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd,
    ftFixedWideChar, ftWideMemo
};

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

// Errors of the data-set model (wrong state, unknown field, bad value...).
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

class TField : public QObject, public TComponent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassLibrary", "true")
    Q_PROPERTY(QString Name READ Name WRITE SetName STORED false)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(QString DisplayLabel READ DisplayLabel WRITE SetDisplayLabel)
    Q_PROPERTY(int DisplayWidth READ DisplayWidth WRITE SetDisplayWidth)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(int Index READ Index WRITE SetIndex STORED false)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool Required READ Required WRITE SetRequired)
    Q_PROPERTY(QString EditMask READ EditMask WRITE SetEditMask)
    Q_PROPERTY(int Size READ Size WRITE SetSize)
    Q_PROPERTY(QString KeyFields READ KeyFields WRITE SetKeyFields)
    Q_PROPERTY(QString LookupKeyFields READ LookupKeyFields WRITE SetLookupKeyFields)
    Q_PROPERTY(QString LookupResultField READ LookupResultField WRITE SetLookupResultField)

public:
    explicit TField(TComponent *owner = nullptr, TFieldType type = ftUnknown);
    ~TField() override;

    TDataSet *DataSet() const { return m_dataSet; }
    // Attaches the field to a data set (closed) at the end of its field list; null detaches.
    void SetDataSet(TDataSet *dataSet);

    const QString &FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &name); // kept upper-case, as column names come back
    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel; }
    void SetDisplayLabel(const QString &label);
    QString DisplayName() const { return DisplayLabel(); }
    int DisplayWidth() const;
    void SetDisplayWidth(int width);
    // A width given by the task, a user's layout or the program; without one grids fit the column to its data.
    bool HasDisplayWidth() const { return m_displayWidth >= 0; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    int Index() const;
    void SetIndex(int index);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool Required() const { return m_required; }
    void SetRequired(bool required) { m_required = required; }
    const QString &DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString &format);
    const QString &EditMask() const { return m_editMask; }
    void SetEditMask(const QString &mask) { m_editMask = mask; }
    int Size() const { return m_size; }
    void SetSize(int size) { m_size = size; }
    TFieldType DataType() const { return m_dataType; }
    TFieldKind FieldKind() const { return m_fieldKind; }
    void SetFieldKind(TFieldKind kind);
    int FieldNo() const { return m_column + 1; } // 1-based column of the query, 0 for none
    bool IsBlob() const;
    bool Lookup() const { return m_fieldKind == fkLookup; }

    // ---- lookup --------------------------------------------------------------------------------
    TDataSet *LookupDataSet() const { return m_lookupDataSet.data(); }
    void SetLookupDataSet(TDataSet *dataSet);
    const QString &KeyFields() const { return m_keyFields; }
    void SetKeyFields(const QString &v) { m_keyFields = v; }
    const QString &LookupKeyFields() const { return m_lookupKeyFields; }
    void SetLookupKeyFields(const QString &v) { m_lookupKeyFields = v; }
    const QString &LookupResultField() const { return m_lookupResultField; }
    void SetLookupResultField(const QString &v) { m_lookupResultField = v; }

    // ---- value ---------------------------------------------------------------------------------
    // Null reads as a Null variant; writing needs edit or insert state (calculated fields: the
    // calc-fields state) and a field that can change.
    QVariant Value() const;
    void SetValue(const QVariant &value);
    QVariant AsVariant() const { return Value(); }
    void SetAsVariant(const QVariant &v) { SetValue(v); }
    virtual QString AsString() const;
    virtual void SetAsString(const QString &text);
    virtual qint64 AsInteger() const;
    virtual void SetAsInteger(qint64 value) { SetValue(QVariant(value)); }
    virtual double AsFloat() const;
    virtual void SetAsFloat(double value) { SetValue(QVariant(value)); }
    virtual TDateTime AsDateTime() const;
    virtual void SetAsDateTime(TDateTime value) { SetValue(VarFromDateTimeValue(value)); }
    virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool value) { SetValue(QVariant(value)); }
    bool IsNull() const;
    void Clear() { SetValue(QVariant::fromValue(nullptr)); }
    // Value when the edit began (the stored record), for edit and insert state.
    QVariant OldValue() const;
    QVariant NewValue() const { return Value(); }

    // Edit text (what editors show and write) and display text (cells, reports).
    QString Text() const;
    void SetText(const QString &text) { SetAsString(text); }
    QString DisplayText() const;
    // Text of a value of this field without reading a record (empty for Null); no OnGetText.
    QString TextOf(const QVariant &value, bool display) const;

    bool CanModify() const;
    virtual bool IsValidChar(QChar c) const;
    void FocusControl();

    std::function<void(TField *)> OnChange;
    std::function<void(TField *)> OnValidate;
    std::function<void(TField *, QString &text, bool displayText)> OnGetText;

    // ---- used by the data set ------------------------------------------------------------------
    // Stored form of a value for this field (raises EConvertError when it cannot be converted).
    virtual QVariant Normalize(const QVariant &value) const;
    int Column() const { return m_column; }
    void SetColumn(int column) { m_column = column; }
    static QVariant VarFromDateTimeValue(TDateTime value);

protected:
    virtual QString DefaultText(const QVariant &v, bool display) const;
    QVariant RawValue() const;
    // A text of the row buffer read without a variant (Empty gives a null string); false when the
    // value must come through RawValue (another kind of value, the edited record, lookups).
    bool StoredText(QString *out) const;
    [[noreturn]] void ConvertError(const QString &type) const;

    TFieldType m_dataType;

private:
    QPointer<TDataSet> m_dataSet;
    QString m_fieldName;
    QString m_displayLabel;
    int m_displayWidth = -1;
    bool m_visible = true;
    bool m_readOnly = false;
    bool m_required = false;
    QString m_displayFormat;
    QString m_editMask;
    int m_size = 0;
    TFieldKind m_fieldKind = fkData;
    QPointer<TDataSet> m_lookupDataSet;
    QString m_keyFields, m_lookupKeyFields, m_lookupResultField;
    int m_column = -1;
    friend class TDataSet;
};

class TStringField : public TField {
    Q_OBJECT
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE SetDisplayFormat)
public:
    explicit TStringField(TComponent *owner = nullptr, TFieldType type = ftString);
    QString AsString() const override;
    QVariant Normalize(const QVariant &value) const override;
};

class TWideStringField : public TStringField {
    Q_OBJECT
public:
    explicit TWideStringField(TComponent *owner = nullptr) : TStringField(owner, ftWideString) {}
};

class TIntegerField : public TField {
    Q_OBJECT
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE SetDisplayFormat)
public:
    explicit TIntegerField(TComponent *owner = nullptr, TFieldType type = ftInteger);
    QVariant Normalize(const QVariant &value) const override;
    bool IsValidChar(QChar c) const override;

protected:
    QString DefaultText(const QVariant &v, bool display) const override;
};

class TSmallintField : public TIntegerField {
    Q_OBJECT
public:
    explicit TSmallintField(TComponent *owner = nullptr) : TIntegerField(owner, ftSmallint) {}
};

class TLargeintField : public TIntegerField {
    Q_OBJECT
public:
    explicit TLargeintField(TComponent *owner = nullptr) : TIntegerField(owner, ftLargeint) {}
};

class TFloatField : public TField {
    Q_OBJECT
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE SetDisplayFormat)
public:
    explicit TFloatField(TComponent *owner = nullptr, TFieldType type = ftFloat);
    QVariant Normalize(const QVariant &value) const override;
    bool IsValidChar(QChar c) const override;

protected:
    QString DefaultText(const QVariant &v, bool display) const override;
};

class TCurrencyField : public TFloatField {
    Q_OBJECT
public:
    explicit TCurrencyField(TComponent *owner = nullptr) : TFloatField(owner, ftCurrency) {}
};

class TBooleanField : public TField {
    Q_OBJECT
public:
    explicit TBooleanField(TComponent *owner = nullptr);
    QVariant Normalize(const QVariant &value) const override;

protected:
    QString DefaultText(const QVariant &v, bool display) const override;
};

class TDateTimeField : public TField {
    Q_OBJECT
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE SetDisplayFormat)
public:
    explicit TDateTimeField(TComponent *owner = nullptr, TFieldType type = ftDateTime);
    QVariant Normalize(const QVariant &value) const override;
    bool IsValidChar(QChar c) const override;

protected:
    QString DefaultText(const QVariant &v, bool display) const override;
};

class TDateField : public TDateTimeField {
    Q_OBJECT
public:
    explicit TDateField(TComponent *owner = nullptr) : TDateTimeField(owner, ftDate) {}
};

class TBlobField : public TField {
    Q_OBJECT
public:
    explicit TBlobField(TComponent *owner = nullptr, TFieldType type = ftBlob);
    QVariant Normalize(const QVariant &value) const override;
    TFieldType BlobType() const { return m_dataType; }
    QByteArray AsBytes() const;
    static QByteArray BytesOf(const QVariant &value); // empty for Null
    void SetAsBytes(const QByteArray &bytes);
    void LoadFromStream(QIODevice &stream);
    void SaveToStream(QIODevice &stream) const;
    void LoadFromFile(const QString &fileName);
    void SaveToFile(const QString &fileName) const;
    QString AsString() const override;
    void SetAsString(const QString &text) override;

protected:
    QString DefaultText(const QVariant &v, bool display) const override;
};

// Text blobs: the text is kept as text; bytes from the server are read in the system code page.
class TMemoField : public TBlobField {
    Q_OBJECT
public:
    explicit TMemoField(TComponent *owner = nullptr, TFieldType type = ftMemo) : TBlobField(owner, type) {}
    QVariant Normalize(const QVariant &value) const override;
    QString AsString() const override; // line breaks as CR LF
    void SetAsString(const QString &text) override;

protected:
    QString DefaultText(const QVariant &v, bool display) const override;
};

class TWideMemoField : public TMemoField {
    Q_OBJECT
public:
    explicit TWideMemoField(TComponent *owner = nullptr) : TMemoField(owner, ftWideMemo) {}
};

// A field of the class that suits the type (owner given, not attached to a data set).
TField *CreateFieldOfType(TFieldType type, TComponent *owner);

// Whole numbers, numbers with a fraction, and either: what is aligned, summed and typed as a number.
inline bool IsIntegerType(TFieldType t)
{
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftLargeint || t == ftAutoInc;
}
inline bool IsFloatType(TFieldType t) { return t == ftFloat || t == ftCurrency || t == ftBCD || t == ftFMTBcd; }
inline bool IsNumericType(TFieldType t) { return IsIntegerType(t) || IsFloatType(t); }
// A number field (none is not one).
bool IsNumericField(const TField *field);

// ---- field definitions ---------------------------------------------------------------------------

class TFieldDef {
public:
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    int FieldNo = 0; // 1-based
    bool Required = false;
    TField *CreateField(TComponent *owner, TDataSet *dataSet) const;
};

class TFieldDefs {
public:
    explicit TFieldDefs(TDataSet *dataSet) : m_dataSet(dataSet) {}
    // Asks the data set for its columns without fetching rows.
    void Update();
    int Count() const { return int(m_items.size()); }
    const TFieldDef &Items(int index) const;
    const TFieldDef *Find(const QString &name) const; // null when absent
    int IndexOf(const QString &name) const;
    void Clear() { m_items.clear(); m_updated = false; }
    void Add(const TFieldDef &def) { m_items.push_back(def); }
    bool Updated() const { return m_updated; }
    void SetUpdated(bool updated) { m_updated = updated; }

private:
    TDataSet *m_dataSet;
    std::vector<TFieldDef> m_items;
    bool m_updated = false;
};

} // namespace kv

namespace kv {
// Number display format of the class library: "#" optional digit, "0" required digit, "." the
// decimal point, "," thousands grouping, '...'/"..." literal text, "E+"/"E-" exponent, up to
// three ";" sections (positive; negative; zero). Decimal comma and thousand separator of the
// Russian locale. An empty format gives FloatToStr.
QString FormatFloat(const QString &format, double value);
} // namespace kv
