/*
 * Reads, converts and writes the column values of a data set, and formats numbers by a pattern.
 * The values live in the data set: reads come from its row buffer or its variant path, and writes
 * pass through the typed field's Normalize, so one kind of value is stored per field type. Text
 * goes the other way through DefaultText, plain for editing or formatted for display. Field
 * definitions describe the columns of a data set and build the matching field class for each. A
 * field can change its data set or kind only while the data set is closed.
 */
#include "platform/db/Fields.h"

#include "platform/core/Strings.h"
#include "platform/core/Variants.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbDriver.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <cmath>

namespace kv {

// ---- TField -----------------------------------------------------------------------------------

TField::TField(TComponent *owner, TFieldType type) : QObject(nullptr), TComponent(this, owner), m_dataType(type) {}

// The data set holds plain pointers to its fields, so a dying field takes itself off the list
// first.
TField::~TField()
{
    if (m_dataSet)
        m_dataSet->RemoveField(this);
}

void TField::SetDataSet(TDataSet *dataSet)
{
    if (dataSet == m_dataSet)
        return;
    // Both the old and the new data set must be closed. The check comes before either is touched,
    // so a refused move leaves the field where it was.
    if ((m_dataSet && m_dataSet->Active()) || (dataSet && dataSet->Active()))
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    if (m_dataSet)
        m_dataSet->RemoveField(this);
    if (dataSet)
        dataSet->AddField(this);
}

void TField::SetFieldName(const QString &name)
{
    // Names are kept in upper case. A rename also marks the data set's field index as stale,
    // because that index was built from the old name.
    m_fieldName = name.toUpper();
    if (m_dataSet)
        m_dataSet->m_fieldIndexValid = false;
}

void TField::SetDisplayLabel(const QString &label)
{
    m_displayLabel = label;
    if (m_dataSet)
        m_dataSet->DataEvent(deLayoutChange, 0);
}

int TField::DisplayWidth() const
{
    // A negative width means none was set, and the type then decides: a text field of size 40
    // gives 40, one without a size gives 20.
    if (m_displayWidth >= 0)
        return m_displayWidth;
    switch (m_dataType) {
    case ftString:
    case ftWideString:
    case ftFixedChar: return m_size > 0 ? m_size : 20;
    case ftDate: return 10;
    case ftDateTime:
    case ftTimeStamp: return 18;
    case ftBoolean: return 5;
    default: return 10;
    }
}

void TField::SetDisplayWidth(int width)
{
    m_displayWidth = width;
    if (m_dataSet)
        m_dataSet->DataEvent(deLayoutChange, 0);
}

void TField::SetVisible(bool visible)
{
    // Setting the same visibility again raises no layout event, unlike the label, width and format
    // setters, which raise one on each call.
    if (m_visible == visible)
        return;
    m_visible = visible;
    if (m_dataSet)
        m_dataSet->DataEvent(deLayoutChange, 0);
}

int TField::Index() const
{
    // Without a data set the position is -1. The cast is needed because the list holds non-const
    // pointers.
    return m_dataSet ? m_dataSet->FieldList().indexOf(const_cast<TField *>(this)) : -1;
}

void TField::SetIndex(int index)
{
    if (m_dataSet)
        m_dataSet->MoveField(this, index);
}

void TField::SetDisplayFormat(const QString &format)
{
    m_displayFormat = format;
    if (m_dataSet)
        m_dataSet->DataEvent(deLayoutChange, 0);
}

void TField::SetFieldKind(TFieldKind kind)
{
    // The kind decides where RawValue looks for the value, so it must not change under an open
    // data set.
    if (m_dataSet && m_dataSet->Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    m_fieldKind = kind;
}

bool TField::IsBlob() const
{
    switch (m_dataType) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftOraBlob:
    case ftOraClob:
    case ftWideMemo:
    case ftTypedBinary: return true;
    default: return false;
    }
}

void TField::SetLookupDataSet(TDataSet *dataSet)
{
    m_lookupDataSet = dataSet;
}

// Gives an invalid variant when there is no open data set, so callers must treat that the same as
// an empty column. Lookup values are worked out by the data set on request; the other kinds are
// read from the field data.
QVariant TField::RawValue() const
{
    if (!m_dataSet || !m_dataSet->Active())
        return {};
    if (m_fieldKind == fkLookup)
        return m_dataSet->LookupValueOf(this);
    return m_dataSet->FieldData(this);
}

// A missing value comes back as a valid variant holding nullptr, not as the invalid one RawValue
// may give. Cells of kind Variant are not decoded here and go on to RawValue.
QVariant TField::Value() const
{
    // numbers and texts of the row buffer as RawValue gives them, without its checks
    TRowBuffer::TCell c;
    if (const TDataSet *ds = m_dataSet.data())
        if (ds->StoredCell(this, &c)) {
            if (c.kind == TRowBuffer::TCell::Empty)
                return QVariant::fromValue(nullptr);
            if (c.kind != TRowBuffer::TCell::Variant)
                return TRowBuffer::ValueOf(c);
        }
    QVariant v = RawValue(); // not const: returned without a copy
    if (VarIsMissing(v))
        return QVariant::fromValue(nullptr);
    return v;
}

bool TField::IsNull() const
{
    return VarIsMissing(RawValue());
}

// A missing value is stored as an invalid variant and skips Normalize, so the typed versions need
// no null case for this path. A conversion error in Normalize escapes before the data set is
// changed.
void TField::SetValue(const QVariant &value)
{
    if (!m_dataSet)
        throw EDatabaseError(QStringLiteral("Field '%1' has no dataset").arg(DisplayName()));
    m_dataSet->SetFieldData(this, VarIsMissing(value) ? QVariant() : Normalize(value));
}

QVariant TField::OldValue() const
{
    if (!m_dataSet)
        return QVariant::fromValue(nullptr);
    const QVariant v = m_dataSet->FieldOldData(this);
    return VarIsMissing(v) ? QVariant::fromValue(nullptr) : v;
}

// The base field stores what it is given; typed fields override this to bring a value to their own
// storage type or throw EConvertError.
QVariant TField::Normalize(const QVariant &value) const
{
    return value;
}

void TField::ConvertError(const QString &type) const
{
    throw EConvertError(QStringLiteral("Field '%1' cannot be accessed as type %2").arg(DisplayName(), type));
}

QString TField::AsString() const
{
    const QVariant v = RawValue();
    if (VarIsMissing(v))
        return {};
    return DefaultText(v, false);
}

void TField::SetAsString(const QString &text)
{
    // Empty text clears the field, since it is no number or date. Only ftString and ftWideString
    // keep it as a text; ftFixedChar is cleared, although it also uses TStringField.
    if (text.isEmpty() && m_dataType != ftString && m_dataType != ftWideString)
        Clear();
    else
        SetValue(text);
}

// Returns false when the row buffer has no text cell for this field, and the caller then takes the
// variant path. An empty cell counts as success and gives an empty string.
bool TField::StoredText(QString *out) const
{
    const TDataSet *ds = m_dataSet.data();
    TRowBuffer::TCell c;
    if (!ds || !ds->StoredCell(this, &c))
        return false;
    switch (c.kind) {
    case TRowBuffer::TCell::Latin1:
    case TRowBuffer::TCell::Utf8: *out = TRowBuffer::TextOf(c); return true;
    case TRowBuffer::TCell::Empty: *out = QString(); return true;
    default: return false;
    }
}

// A missing value reads as 0, so callers who must tell it from a real zero need IsNull. Float and
// text cells are not handled in the quick path; VarAsInt64 decides how they convert.
qint64 TField::AsInteger() const
{
    // numbers straight from the row buffer: what the variant path gives for them
    TRowBuffer::TCell c;
    if (const TDataSet *ds = m_dataSet.data())
        if (ds->StoredCell(this, &c)) {
            if (c.kind == TRowBuffer::TCell::Integer)
                return c.i;
            if (c.kind == TRowBuffer::TCell::Empty)
                return 0;
        }
    const QVariant v = RawValue();
    if (VarIsMissing(v))
        return 0;
    try {
        return VarAsInt64(v);
    } catch (const EConvertError &) {
        // The conversion error is replaced by one that names the field and the wanted type.
        ConvertError(QStringLiteral("Integer"));
    }
}

double TField::AsFloat() const
{
    TRowBuffer::TCell c;
    if (const TDataSet *ds = m_dataSet.data())
        if (ds->StoredCell(this, &c)) {
            if (c.kind == TRowBuffer::TCell::Float)
                return c.d;
            // Integer cells are widened here, so a whole number in a float column needs no
            // variant.
            if (c.kind == TRowBuffer::TCell::Integer)
                return double(c.i);
            if (c.kind == TRowBuffer::TCell::Empty)
                return 0;
        }
    const QVariant v = RawValue();
    if (VarIsMissing(v))
        return 0;
    try {
        return VarAsFloat(v);
    } catch (const EConvertError &) {
        ConvertError(QStringLiteral("Float"));
    }
}

// A missing value reads as 0, which is also a valid TDateTime. Conversion errors leave as
// VarAsDateTime raises them, without the field name that AsInteger and AsFloat add.
TDateTime TField::AsDateTime() const
{
    const QVariant v = RawValue();
    if (VarIsMissing(v))
        return 0;
    return VarAsDateTime(v);
}

bool TField::AsBoolean() const
{
    const QVariant v = RawValue();
    if (VarIsMissing(v))
        return false;
    return VarAsBool(v);
}

QVariant TField::VarFromDateTimeValue(TDateTime value)
{
    return QVariant(DateTimeToQDateTime(value));
}

QString TField::DefaultText(const QVariant &v, bool) const
{
    return VarToStr(v);
}

// Missing values stop here as empty text, so DefaultText gets only real values from this path.
QString TField::TextOf(const QVariant &value, bool display) const
{
    return VarIsMissing(value) ? QString() : DefaultText(value, display);
}

// The edit text: DefaultText without the display format, after which OnGetText may replace it. The
// handler also runs for a missing value, with empty text.
QString TField::Text() const
{
    QString text = AsString();
    if (OnGetText)
        OnGetText(const_cast<TField *>(this), text, false);
    return text;
}

// Same steps as Text, but with the display flag set, so the display format applies and the handler
// can tell the two uses apart.
QString TField::DisplayText() const
{
    QString text = TextOf(RawValue(), true);
    if (OnGetText)
        OnGetText(const_cast<TField *>(this), text, true);
    return text;
}

bool TField::CanModify() const
{
    if (m_readOnly || !m_dataSet)
        return false;
    if (m_fieldKind == fkCalculated)
        return false;
    // With key fields "A;B" the lookup can change only if both A and B are found in this data set
    // and can change themselves. The data set's own CanModify is asked through those fields.
    if (m_fieldKind == fkLookup) {
        // a lookup field can change when all its key fields can
        const QStringList keys = m_keyFields.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts);
        for (const QString &k : keys) {
            TField *f = m_dataSet->FindField(k.trimmed());
            if (!f || !f->CanModify())
                return false;
        }
        // With no key fields the loop checks nothing, so that case must be refused here.
        return !keys.isEmpty();
    }
    return m_dataSet->CanModify();
}

bool TField::IsValidChar(QChar) const
{
    return true;
}

void TField::FocusControl()
{
    // The event number carries the field's address, so a receiver must cast it back to a TField
    // pointer.
    if (m_dataSet && m_dataSet->Active())
        m_dataSet->DataEvent(deFocusControl, reinterpret_cast<qintptr>(this));
}

// ---- typed fields ---------------------------------------------------------------------------------

TStringField::TStringField(TComponent *owner, TFieldType type) : TField(owner, type)
{
    // A default for fields made by hand; TFieldDef::CreateField replaces it when the column states
    // a size.
    SetSize(20);
}

QString TStringField::AsString() const
{
    // a stored text is its own edit text
    QString s;
    if (StoredText(&s))
        return s;
    return TField::AsString();
}

QVariant TStringField::Normalize(const QVariant &value) const
{
    if (value.typeId() == QMetaType::QString)
        return value;
    if (value.typeId() == QMetaType::QByteArray) // UTF-8, or the old code page throughout; a mix is refused
        return TStrings::DecodeFileText(value.toByteArray(), FieldName());
    return VarToStr(value);
}

TIntegerField::TIntegerField(TComponent *owner, TFieldType type) : TField(owner, type) {}

// Stores 64-bit integers whatever came in. A double must be whole: 3.0 becomes 3, while 2.5 is
// refused and not rounded.
QVariant TIntegerField::Normalize(const QVariant &value) const
{
    switch (value.typeId()) {
    case QMetaType::LongLong: return value;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool: return QVariant(value.toLongLong());
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (d != std::floor(d) || std::isnan(d))
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(FloatToStr(d)));
        return QVariant(qint64(d));
    }
    case QMetaType::QString: return QVariant(StrToInt64(value.toString().trimmed()));
    default: return QVariant(VarAsInt64(value));
    }
}

// Filters single characters only, so "1-2" passes here; whether the whole text is a number is
// decided in Normalize.
bool TIntegerField::IsValidChar(QChar c) const
{
    return c.isDigit() || c == u'+' || c == u'-';
}

QString TIntegerField::DefaultText(const QVariant &v, bool display) const
{
    const qint64 n = VarAsInt64(v);
    // The format applies to display only. The edit text stays plain digits, because Normalize has
    // to read it back and could not parse grouping or literals.
    if (display && !DisplayFormat().isEmpty())
        return FormatFloat(DisplayFormat(), double(n));
    return IntToStr(n);
}

TFloatField::TFloatField(TComponent *owner, TFieldType type) : TField(owner, type) {}

QVariant TFloatField::Normalize(const QVariant &value) const
{
    if (value.typeId() == QMetaType::Double)
        return value;
    if (value.typeId() == QMetaType::QString)
        return QVariant(StrToFloat(value.toString())); // a decimal comma or a point
    return QVariant(VarAsFloat(value));
}

bool TFloatField::IsValidChar(QChar c) const
{
    return c.isDigit() || c == u'+' || c == u'-' || c == u'.' || c == u',' || c == u'e' || c == u'E';
}

QString TFloatField::DefaultText(const QVariant &v, bool display) const
{
    const double d = VarAsFloat(v);
    if (display && !DisplayFormat().isEmpty())
        return FormatFloat(DisplayFormat(), d);
    return FloatToStr(d);
}

TBooleanField::TBooleanField(TComponent *owner) : TField(owner, ftBoolean) {}

// Text is matched without case or outer spaces, so " Yes " gives true, and a word outside the two
// lists throws. Other types count as numbers, where anything but 0 is true, 0.5 included.
QVariant TBooleanField::Normalize(const QVariant &value) const
{
    if (value.typeId() == QMetaType::Bool)
        return value;
    if (value.typeId() == QMetaType::QString) {
        const QString t = value.toString().trimmed().toLower();
        if (t == u"true" || t == u"t" || t == u"1" || t == u"yes" || t == u"y")
            return QVariant(true);
        if (t == u"false" || t == u"f" || t == u"0" || t == u"no" || t == u"n")
            return QVariant(false);
        throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(value.toString()));
    }
    return QVariant(VarAsFloat(value) != 0);
}

QString TBooleanField::DefaultText(const QVariant &v, bool) const
{
    // Normalized first because a column may deliver 1 or "t" instead of a bool. The words shown
    // are ones Normalize accepts again.
    return VarAsBool(Normalize(v)) ? QStringLiteral("True") : QStringLiteral("False");
}

TDateTimeField::TDateTimeField(TComponent *owner, TFieldType type) : TField(owner, type) {}

// A date without a time gets the start of its day. Other types are read as a TDateTime number, in
// days.
QVariant TDateTimeField::Normalize(const QVariant &value) const
{
    switch (value.typeId()) {
    case QMetaType::QDateTime: return value;
    case QMetaType::QDate: return QVariant(value.toDate().startOfDay());
    case QMetaType::QString: {
        // server text "yyyy-mm-dd hh:nn:ss" (SQLite) or the Russian form "dd.mm.yyyy"
        const QByteArray u = value.toString().trimmed().toUtf8();
        QDateTime dt;
        // The database form is tried first; only text it does not recognise goes to StrToDateTime,
        // whose error then escapes to the caller.
        if (ParseDbDateTime(u.constData(), int(u.size()), &dt))
            return QVariant(dt);
        return QVariant(DateTimeToQDateTime(StrToDateTime(value.toString())));
    }
    default: return QVariant(DateTimeToQDateTime(VarAsFloat(value)));
    }
}

bool TDateTimeField::IsValidChar(QChar c) const
{
    return c.isDigit() || c == u'.' || c == u' ' || c == u':';
}

QString TDateTimeField::DefaultText(const QVariant &v, bool display) const
{
    const TDateTime d = VarAsDateTime(Normalize(v));
    if (display && !DisplayFormat().isEmpty())
        return FormatDateTime(DisplayFormat(), d);
    // A ftDate field drops the time part from its text; ftTime and ftDateTime fields both get the
    // full form.
    if (DataType() == ftDate)
        return DateToStr(d);
    return DateTimeToStr(d);
}

TBlobField::TBlobField(TComponent *owner, TFieldType type) : TField(owner, type) {}

// Text given as a value is stored as UTF-8, unlike in SetAsString: U+00E9 becomes the two bytes C3
// A9 here but the single byte E9 there.
QVariant TBlobField::Normalize(const QVariant &value) const
{
    if (value.typeId() == QMetaType::QByteArray)
        return value;
    if (value.typeId() == QMetaType::QString)
        return QVariant(value.toString().toUtf8());
    return QVariant(VarToStr(value).toUtf8());
}

QByteArray TBlobField::AsBytes() const
{
    return BytesOf(RawValue());
}

// A missing value and an empty one both give an empty array; IsNull tells them apart. Text is
// encoded as UTF-8, as in Normalize.
QByteArray TBlobField::BytesOf(const QVariant &v)
{
    if (VarIsMissing(v))
        return {};
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}

void TBlobField::SetAsBytes(const QByteArray &bytes)
{
    SetValue(QVariant(bytes));
}

void TBlobField::LoadFromStream(QIODevice &stream)
{
    // Reads from the stream's current position to its end, so a caller who has already read from
    // it gets only the rest.
    SetAsBytes(stream.readAll());
}

void TBlobField::SaveToStream(QIODevice &stream) const
{
    stream.write(AsBytes());
}

void TBlobField::LoadFromFile(const QString &fileName)
{
    QFile f(fileName);
    // The open comes before any change, so a file that cannot be read leaves the field's value
    // alone.
    if (!f.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\"").arg(fileName));
    LoadFromStream(f);
}

void TBlobField::SaveToFile(const QString &fileName) const
{
    QFile f(fileName);
    // Opening for writing empties an existing file, so its old content is gone before the value is
    // written.
    if (!f.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Cannot create file \"%1\"").arg(fileName));
    SaveToStream(f);
}

QString TBlobField::AsString() const
{
    const QByteArray b = AsBytes();
    return QString::fromLatin1(b); // bytes as they are, one character each
}

// The counterpart of AsString: each character up to U+00FF becomes one byte, so text read from
// AsString gives the same bytes back.
void TBlobField::SetAsString(const QString &text)
{
    SetAsBytes(text.toLatin1());
}

QString TBlobField::DefaultText(const QVariant &v, bool display) const
{
    // The display shows a fixed mark instead of content, which may be large or unreadable as text.
    return display ? QStringLiteral("(BLOB)") : QString::fromLatin1(BytesOf(v));
}

QVariant TMemoField::Normalize(const QVariant &value) const
{
    if (value.typeId() == QMetaType::QString)
        return value;
    if (value.typeId() == QMetaType::QByteArray)
        return QVariant(TStrings::DecodeFileText(value.toByteArray(), FieldName()));
    return QVariant(VarToStr(value));
}

// Goes through DefaultText, so a caller gets CRLF line ends even when the stored text has bare LF.
QString TMemoField::AsString() const
{
    return TextOf(RawValue(), false);
}

// Hands an empty text to SetValue as text, where TField's version would call Clear for a memo
// type.
void TMemoField::SetAsString(const QString &text)
{
    SetValue(QVariant(text));
}

QString TMemoField::DefaultText(const QVariant &v, bool) const
{
    QString text = Normalize(v).toString();
    // CRLF is folded to LF before LF is widened. Without the first step "a\r\nb" would turn into
    // "a\r\r\nb".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}

bool IsNumericField(const TField *field) { return field && IsNumericType(field->DataType()); }

// Several types share a class, and some lose their own code: ftTimeStamp is created as ftDateTime.
// Types outside the list, ftUnknown among them, throw; TFieldDef::CreateField turns ftUnknown into
// ftString beforehand.
TField *CreateFieldOfType(TFieldType type, TComponent *owner)
{
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftGuid: return new TStringField(owner, type);
    case ftWideString:
    case ftFixedWideChar: return new TWideStringField(owner);
    case ftSmallint: return new TSmallintField(owner);
    case ftInteger:
    case ftWord:
    case ftAutoInc: return new TIntegerField(owner, type);
    case ftLargeint: return new TLargeintField(owner);
    case ftFloat:
    case ftBCD:
    case ftFMTBcd: return new TFloatField(owner, type);
    case ftCurrency: return new TCurrencyField(owner);
    case ftBoolean: return new TBooleanField(owner);
    case ftDate: return new TDateField(owner);
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: return new TDateTimeField(owner, type == ftTime ? ftTime : ftDateTime);
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob: return new TMemoField(owner, type);
    case ftWideMemo: return new TWideMemoField(owner);
    case ftBlob:
    case ftGraphic:
    case ftOraBlob:
    case ftBytes:
    case ftVarBytes:
    case ftTypedBinary: return new TBlobField(owner, type);
    default: throw EDatabaseError(QStringLiteral("Field type %1 is not supported").arg(int(type)));
    }
}

// ---- field definitions ------------------------------------------------------------------------------

TField *TFieldDef::CreateField(TComponent *owner, TDataSet *dataSet) const
{
    TField *f = CreateFieldOfType(DataType == ftUnknown ? ftString : DataType, owner);
    f->SetFieldName(Name);
    if (Size > 0)
        f->SetSize(Size);
    // Attached last, so the data set receives a field that already has its name and size.
    // SetDataSet throws if the data set is open.
    if (dataSet)
        f->SetDataSet(dataSet);
    return f;
}

void TFieldDefs::Update()
{
    std::vector<TDataSet::TColumn> columns;
    // The columns are described into a local list first, so an error there leaves the previous
    // definitions in place.
    m_dataSet->InternalDescribe(columns);
    m_items.clear();
    for (size_t i = 0; i < columns.size(); ++i) {
        TFieldDef d;
        d.Name = columns[i].Name;
        d.DataType = columns[i].DataType;
        d.Size = columns[i].Size;
        // Field numbers count from 1, while Items and IndexOf count from 0.
        d.FieldNo = int(i) + 1;
        m_items.push_back(d);
    }
    m_updated = true;
}

const TFieldDef &TFieldDefs::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items[size_t(index)];
}

// Ignores case and returns the first match when two columns share a name, or -1 when there is
// none.
int TFieldDefs::IndexOf(const QString &name) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_items[size_t(i)].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The pointer refers into the stored list and is valid only until the next Update, which clears
// that list.
const TFieldDef *TFieldDefs::Find(const QString &name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &m_items[size_t(i)];
}

// ---- number formats -----------------------------------------------------------------------------------

namespace {

// One parsed section of a number format. "#,##0.0#" gives minInt 1, minFrac 1, maxFrac 2 and
// thousands set; the prefix and suffix hold the literal text around the digits.
struct NumberSection {
    QString prefix, suffix;
    int minInt = 0;     // "0" before the point
    int minFrac = 0;    // "0" after the point
    int maxFrac = 0;    // "0" and "#" after the point
    bool thousands = false;
    bool hasDigits = false;
    bool exponent = false;
    bool expPlus = false;
    int expDigits = 0;
};

// Walks the section once in three states: before the number (text goes to the prefix), inside it,
// and after it (text goes to the suffix). The first literal after a digit mark ends the number, so
// later "#" or "0" characters are plain text.
NumberSection ParseSection(const QString &s)
{
    NumberSection n;
    bool inNumber = false, afterNumber = false, afterPoint = false;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        QString *text = afterNumber ? &n.suffix : (inNumber ? &n.suffix : &n.prefix);
        if (c == u'\'' || c == u'"') {
            // Quoted text is taken as it stands, without its quotes; a quote that is not closed
            // runs to the end of the section.
            const int end = s.indexOf(c, i + 1);
            const QString lit = s.mid(i + 1, (end < 0 ? s.size() : end) - i - 1);
            if (inNumber)
                afterNumber = true;
            (afterNumber ? n.suffix : n.prefix) += lit;
            i = end < 0 ? s.size() : end;
            continue;
        }
        if (!afterNumber && (c == u'#' || c == u'0' || c == u'.' || c == u',')) {
            inNumber = true;
            n.hasDigits = true;
            if (c == u'.')
                afterPoint = true;
            else if (c == u',')
                n.thousands = true;
            else if (afterPoint) {
                ++n.maxFrac;
                // The last "0" after the point sets the minimum, so "0.#0" requires two decimals
                // although its first mark is optional.
                if (c == u'0')
                    n.minFrac = n.maxFrac;
            } else if (c == u'0')
                ++n.minInt;
            continue;
        }
        // An E counts as an exponent only when a sign follows; otherwise it is literal text.
        if (inNumber && !afterNumber && (c == u'E' || c == u'e') && i + 1 < s.size() &&
            (s[i + 1] == u'+' || s[i + 1] == u'-')) {
            n.exponent = true;
            n.expPlus = s[i + 1] == u'+';
            i += 2;
            while (i < s.size() && s[i] == u'0') {
                ++n.expDigits;
                ++i;
            }
            // The zero loop stops one past the last zero, and the for loop steps forward again, so
            // one step back keeps the next character from being skipped.
            --i;
            afterNumber = true;
            continue;
        }
        if (inNumber)
            afterNumber = true;
        *text += c;
        if (inNumber)
            text = &n.suffix;
    }
    return n;
}

// Formats the absolute value; the sign is the caller's task. With "#,##0.00", 1234.5 becomes the
// digits "1234.50", then "1", a no-break space, "234", the decimal separator and "50".
QString FormatSection(const NumberSection &n, double value)
{
    // A section with literals only, such as 'none' in quotes, shows just that text whatever the
    // value.
    if (!n.hasDigits)
        return n.prefix + n.suffix;
    QString out;
    int exp = 0;
    double v = std::fabs(value);
    // Zero is left out because its logarithm is not finite; its exponent stays 0.
    if (n.exponent && v != 0) {
        // Leaves as many digits before the point as the format has zeros there, at least one. For
        // 12345, "0.00E+00" gives exponent 4 and 1.23, while "000.0E+00" gives exponent 2 and
        // scales the value to 123.45.
        exp = int(std::floor(std::log10(v))) - (std::max(n.minInt, 1) - 1);
        v /= std::pow(10.0, exp);
    }
    QString digits = QString::number(v, 'f', n.maxFrac);
    QString intPart = digits.section(u'.', 0, 0);
    QString frac = digits.section(u'.', 1, 1);
    // Drops the zeros that only "#" asked for: under "0.0#", 1.5 gives the decimals "50" and keeps
    // "5".
    while (frac.size() > n.minFrac && frac.endsWith(u'0'))
        frac.chop(1);
    // Without a "0" before the point, 0.5 under "#.##" starts with the separator.
    if (intPart == u"0" && n.minInt == 0)
        intPart.clear();
    while (intPart.size() < n.minInt)
        intPart.prepend(u'0');
    // Grouping runs after the zero padding, so the padded zeros are grouped too: 7 under "0,000"
    // becomes "0007" and then "0", a no-break space and "007".
    if (n.thousands) {
        QString grouped;
        for (int i = 0; i < intPart.size(); ++i) {
            if (i > 0 && (intPart.size() - i) % 3 == 0)
                grouped += QChar(0x00A0);
            grouped += intPart[i];
        }
        intPart = grouped;
    }
    out = intPart;
    if (!frac.isEmpty())
        out += DecimalSeparator() + frac;
    if (n.exponent) {
        QString e = QString::number(std::abs(exp));
        while (e.size() < n.expDigits)
            e.prepend(u'0');
        out += u'E';
        // A negative exponent shows its sign in either form; a plus appears only when the format
        // says "E+".
        out += exp < 0 ? QStringLiteral("-") : (n.expPlus ? QStringLiteral("+") : QString());
        out += e;
    }
    return n.prefix + out + n.suffix;
}

// Splits at semicolons outside quotes and keeps the quotes for ParseSection. The result has at
// least one entry, which FormatFloat relies on when it reads the first.
QStringList SplitSections(const QString &format)
{
    QStringList parts;
    QString cur;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            parts << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    parts << cur;
    return parts;
}

} // namespace

// Sections are positive;negative;zero. A missing or empty second or third section falls back to
// the first, and the zero section applies only to a value of exactly 0. With "0.00;(0.00)", -5
// gives 5.00 in parentheses, with no minus added.
QString FormatFloat(const QString &format, double value)
{
    if (format.isEmpty())
        return FloatToStr(value);
    const QStringList sections = SplitSections(format);
    if (value == 0 && sections.size() >= 3 && !sections[2].isEmpty())
        return FormatSection(ParseSection(sections[2]), value);
    if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty())
        return FormatSection(ParseSection(sections[1]), value); // the section carries its own sign
    const NumberSection n = ParseSection(sections[0]);
    QString text = FormatSection(n, value);
    if (value < 0) {
        // no sign when the rounded value shows as zero
        bool nonZero = false;
        for (QChar c : text)
            if (c.isDigit() && c != u'0')
                nonZero = true;
        if (nonZero)
            text.prepend(u'-');
    }
    return text;
}

} // namespace kv
