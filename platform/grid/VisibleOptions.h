/*
 * Keeps the display settings as a small tree: the top record holds a progress and a Gantt record,
 * and the progress record holds a gradient. The nested records are properties without a setter, so
 * they are edited in place and not replaced. Setters store the value and notify nobody. Each
 * writable property has a matching test, named Is, the property, then Stored, which tells whether
 * the value differs from its initial one. The initial value of a member and its test therefore
 * have to change together.
 */
#pragma once
// How grids and the data inspector show the value of a field: plain, as a check box, memo,
// picture, progress bar, link, Gantt bars or a web page, with the settings of the progress bar and
// of the Gantt bars. The records carry their owner's object ID (SetOID) like every task record, so
// that field names in them can be edited against the owner's data set.
#include "platform/core/Colors.h"
#include "platform/core/Persistent.h"

namespace kv {

// Base of the display records: the owner's object ID, handed down to the nested records.
class TVisibleRecordEh : public TPersistent {
    Q_OBJECT
public:
    explicit TVisibleRecordEh(QObject *parent = nullptr) : TPersistent(parent) {}
    // A record that holds others overrides this, calls the base and then passes the ID on; one
    // without nested records uses it as it is. An ID set directly on a nested record lasts until
    // the next call on its owner.
    virtual void SetOID(int oid) { m_oid = oid; }
    int OID() const { return m_oid; }

private:
    // Stays 0 until SetOID is called; constructing a nested record does not take over its owner's
    // ID.
    int m_oid = 0;
};

// A QObject class gives the enums a meta-object, which Q_ENUM needs. The properties spell the
// types with kv:: because moc keeps the type name as written and Qt looks it up by that text.
class TVisibleEnums : public QObject {
    Q_OBJECT
public:
    // The enumerators count from 0, so one inserted in the middle shifts the numbers of those
    // after it; add new ones at the end if numbers are kept anywhere.
    enum TVisibleFieldType { vftDefault, vftCheckBox, vftMemo, vftImage, vftProgress, vftURL, vftGantt, vftWebBrowser };
    Q_ENUM(TVisibleFieldType)
    enum TVisibleRectType { vrtEllipse, vrtRectangle, vrtRoundRect };
    Q_ENUM(TVisibleRectType)
    enum TProgressType { vptHorizontal, vptVertical };
    Q_ENUM(TProgressType)
    enum TProgressTextType { vpttValue, vpttValueMaxValue, vpttPercent, vpttCustom };
    Q_ENUM(TProgressTextType)
    enum TGanttTextType { vgttValue, vgttStartStopValue, vgttPercent, vgttCustom };
    Q_ENUM(TGanttTextType)
    enum TGanttPositionType { vgptHorizontal, vgptAutoDistrib, vgptCustom };
    Q_ENUM(TGanttPositionType)
    enum TProgressGradientDirection { pgdHorizontal, pgdVertical };
    Q_ENUM(TProgressGradientDirection)
};

// Each end of the gradient has both a fixed colour and a field name. The record keeps the two side
// by side and does not choose between them, so setting one leaves the other as it was.
class TProgressGradientColor : public TVisibleRecordEh {
    Q_OBJECT
    Q_PROPERTY(kv::TVisibleEnums::TProgressGradientDirection Direction READ Direction WRITE SetDirection)
    Q_PROPERTY(kv::TColor StartColor READ StartColor WRITE SetStartColor)
    Q_PROPERTY(QString StartColorField READ StartColorField WRITE SetStartColorField)
    Q_PROPERTY(kv::TColor StopColor READ StopColor WRITE SetStopColor)
    Q_PROPERTY(QString StopColorField READ StopColorField WRITE SetStopColorField)
public:
    explicit TProgressGradientColor(QObject *parent = nullptr) : TVisibleRecordEh(parent) {}
    TVisibleEnums::TProgressGradientDirection Direction() const { return m_direction; }
    void SetDirection(TVisibleEnums::TProgressGradientDirection v) { m_direction = v; }
    TColor StartColor() const { return m_startColor; }
    void SetStartColor(TColor v) { m_startColor = v; }
    QString StartColorField() const { return m_startColorField; }
    void SetStartColorField(const QString &v) { m_startColorField = v; }
    TColor StopColor() const { return m_stopColor; }
    void SetStopColor(TColor v) { m_stopColor = v; }
    QString StopColorField() const { return m_stopColorField; }
    void SetStopColorField(const QString &v) { m_stopColorField = v; }
    // Q_INVOKABLE lets a caller find the test by name at run time, so renaming a property calls
    // for renaming its test too; the compiler will not notice a mismatch.
    Q_INVOKABLE bool IsDirectionStored() const { return m_direction != TVisibleEnums::pgdHorizontal; }
    // clNone doubles as "no colour set": assigning it puts the property back to its initial state,
    // and the test returns false again.
    Q_INVOKABLE bool IsStartColorStored() const { return m_startColor != clNone; }
    Q_INVOKABLE bool IsStartColorFieldStored() const { return !m_startColorField.isEmpty(); }
    Q_INVOKABLE bool IsStopColorStored() const { return m_stopColor != clNone; }
    Q_INVOKABLE bool IsStopColorFieldStored() const { return !m_stopColorField.isEmpty(); }

private:
    TVisibleEnums::TProgressGradientDirection m_direction = TVisibleEnums::pgdHorizontal;
    TColor m_startColor = clNone;
    QString m_startColorField;
    TColor m_stopColor = clNone;
    QString m_stopColorField;
};

// Holds the settings of the bar and its text. As with the gradient, the maximum and the colour
// each exist as a fixed value and as a field name, and which one applies is left to the reader of
// the record.
class TProgressOptionsEh : public TVisibleRecordEh {
    Q_OBJECT
    Q_PROPERTY(kv::TVisibleEnums::TProgressType Type READ Type WRITE SetType)
    Q_PROPERTY(double MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(QString MaxField READ MaxField WRITE SetMaxField)
    Q_PROPERTY(kv::TVisibleEnums::TVisibleRectType RectType READ RectType WRITE SetRectType)
    Q_PROPERTY(bool Rectangle READ Rectangle WRITE SetRectangle)
    Q_PROPERTY(kv::TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(QString ColorField READ ColorField WRITE SetColorField)
    Q_PROPERTY(kv::TProgressGradientColor *Gradient READ Gradient)
    Q_PROPERTY(kv::TVisibleEnums::TProgressTextType TextType READ TextType WRITE SetTextType)
    Q_PROPERTY(QString TextField READ TextField WRITE SetTextField)
    Q_PROPERTY(int Offset READ Offset WRITE SetOffset)
public:
    explicit TProgressOptionsEh(QObject *parent = nullptr);
    // Passes the ID on to the gradient, which would otherwise keep its old one.
    void SetOID(int oid) override;

    TVisibleEnums::TProgressType Type() const { return m_type; }
    void SetType(TVisibleEnums::TProgressType v) { m_type = v; }
    double MaxValue() const { return m_maxValue; }
    // Takes any number, 0 and negatives included, so code that divides by it has to check first.
    void SetMaxValue(double v) { m_maxValue = v; }
    QString MaxField() const { return m_maxField; }
    void SetMaxField(const QString &v) { m_maxField = v; }
    TVisibleEnums::TVisibleRectType RectType() const { return m_rectType; }
    void SetRectType(TVisibleEnums::TVisibleRectType v) { m_rectType = v; }
    bool Rectangle() const { return m_rectangle; }
    void SetRectangle(bool v) { m_rectangle = v; }
    TColor Color() const { return m_color; }
    void SetColor(TColor v) { m_color = v; }
    QString ColorField() const { return m_colorField; }
    void SetColorField(const QString &v) { m_colorField = v; }
    // Gives the live record, not a copy: a change made through the pointer counts at once. The
    // record was created with this one as parent, so callers must not delete it.
    TProgressGradientColor *Gradient() const { return m_gradient; }
    TVisibleEnums::TProgressTextType TextType() const { return m_textType; }
    void SetTextType(TVisibleEnums::TProgressTextType v) { m_textType = v; }
    QString TextField() const { return m_textField; }
    void SetTextField(const QString &v) { m_textField = v; }
    int Offset() const { return m_offset; }
    // A negative offset is kept here, unlike in the Gantt record: -3 stays -3.
    void SetOffset(int v) { m_offset = v; }
    Q_INVOKABLE bool IsTypeStored() const { return m_type != TVisibleEnums::vptHorizontal; }
    // An exact comparison is enough, since 100 has an exact double representation: 100 gives
    // false, 99.5 gives true.
    Q_INVOKABLE bool IsMaxValueStored() const { return m_maxValue != 100; }
    Q_INVOKABLE bool IsMaxFieldStored() const { return !m_maxField.isEmpty(); }
    Q_INVOKABLE bool IsRectTypeStored() const { return m_rectType != TVisibleEnums::vrtRectangle; }
    // The initial value is true, so the test is turned round: just a bar with the rectangle
    // switched off counts as changed.
    Q_INVOKABLE bool IsRectangleStored() const { return !m_rectangle; }
    Q_INVOKABLE bool IsColorStored() const { return m_color != clNone; }
    Q_INVOKABLE bool IsColorFieldStored() const { return !m_colorField.isEmpty(); }
    Q_INVOKABLE bool IsTextTypeStored() const { return m_textType != TVisibleEnums::vpttValue; }
    Q_INVOKABLE bool IsTextFieldStored() const { return !m_textField.isEmpty(); }
    Q_INVOKABLE bool IsOffsetStored() const { return m_offset != 0; }

private:
    TVisibleEnums::TProgressType m_type = TVisibleEnums::vptHorizontal;
    double m_maxValue = 100;
    QString m_maxField;
    TVisibleEnums::TVisibleRectType m_rectType = TVisibleEnums::vrtRectangle;
    bool m_rectangle = true;
    TColor m_color = clNone;
    QString m_colorField;
    // Has no initial value here; the constructor sets it in its initialiser list, and any further
    // constructor must do the same before SetOID can run.
    TProgressGradientColor *m_gradient;
    TVisibleEnums::TProgressTextType m_textType = TVisibleEnums::vpttValue;
    QString m_textField;
    int m_offset = 0;
};

// Has no nested records, so the inherited SetOID is enough. Unlike the progress record it names no
// fields and no colours.
class TGanttOptionsEh : public TVisibleRecordEh {
    Q_OBJECT
    Q_PROPERTY(kv::TVisibleEnums::TVisibleRectType RectType READ RectType WRITE SetRectType)
    Q_PROPERTY(bool Rectangle READ Rectangle WRITE SetRectangle)
    Q_PROPERTY(kv::TVisibleEnums::TGanttTextType TextType READ TextType WRITE SetTextType)
    Q_PROPERTY(kv::TVisibleEnums::TGanttPositionType PositionType READ PositionType WRITE SetPositionType)
    Q_PROPERTY(int Offset READ Offset WRITE SetOffset)
public:
    explicit TGanttOptionsEh(QObject *parent = nullptr) : TVisibleRecordEh(parent) {}
    TVisibleEnums::TVisibleRectType RectType() const { return m_rectType; }
    void SetRectType(TVisibleEnums::TVisibleRectType v) { m_rectType = v; }
    bool Rectangle() const { return m_rectangle; }
    void SetRectangle(bool v) { m_rectangle = v; }
    TVisibleEnums::TGanttTextType TextType() const { return m_textType; }
    void SetTextType(TVisibleEnums::TGanttTextType v) { m_textType = v; }
    TVisibleEnums::TGanttPositionType PositionType() const { return m_positionType; }
    void SetPositionType(TVisibleEnums::TGanttPositionType v) { m_positionType = v; }
    int Offset() const { return m_offset; }
    // An offset is a distance: a negative one is stored as 0.
    void SetOffset(int v) { m_offset = v < 0 ? 0 : v; }
    Q_INVOKABLE bool IsRectTypeStored() const { return m_rectType != TVisibleEnums::vrtRectangle; }
    Q_INVOKABLE bool IsRectangleStored() const { return !m_rectangle; }
    Q_INVOKABLE bool IsTextTypeStored() const { return m_textType != TVisibleEnums::vgttValue; }
    Q_INVOKABLE bool IsPositionTypeStored() const { return m_positionType != TVisibleEnums::vgptHorizontal; }
    // The setter cuts negatives off, so here "not 0" means above 0: SetOffset(-5) stores 0 and
    // this returns false.
    Q_INVOKABLE bool IsOffsetStored() const { return m_offset != 0; }

private:
    // These initial values are the ones the tests above compare with; changing one alone would
    // make an untouched record look changed.
    TVisibleEnums::TVisibleRectType m_rectType = TVisibleEnums::vrtRectangle;
    bool m_rectangle = true;
    TVisibleEnums::TGanttTextType m_textType = TVisibleEnums::vgttValue;
    TVisibleEnums::TGanttPositionType m_positionType = TVisibleEnums::vgptHorizontal;
    int m_offset = 0;
};

// Both nested records exist whatever VisibleType says, so switching the type loses nothing: after
// going from vftProgress to vftMemo and back, a MaxValue of 250 is still there.
class TVisibleOptionsEh : public TVisibleRecordEh {
    Q_OBJECT
    Q_PROPERTY(kv::TVisibleEnums::TVisibleFieldType VisibleType READ VisibleType WRITE SetVisibleType)
    Q_PROPERTY(kv::TProgressOptionsEh *ProgressOptions READ ProgressOptions)
    Q_PROPERTY(kv::TGanttOptionsEh *GanttOptions READ GanttOptions)
public:
    explicit TVisibleOptionsEh(QObject *parent = nullptr);
    // Hands the ID to both nested records; the progress record passes it on to its gradient. Call
    // it on this record and not on the nested ones, so that they all agree.
    void SetOID(int oid) override;

    TVisibleEnums::TVisibleFieldType VisibleType() const { return m_visibleType; }
    void SetVisibleType(TVisibleEnums::TVisibleFieldType v) { m_visibleType = v; }
    // Set in the constructor and not changed afterwards, so the pointer is valid as long as this
    // record lives; the same goes for GanttOptions.
    TProgressOptionsEh *ProgressOptions() const { return m_progress; }
    TGanttOptionsEh *GanttOptions() const { return m_gantt; }
    // Covers the type alone. Changes inside the nested records show in their own tests, so a false
    // here does not mean that the whole tree is at its initial values.
    Q_INVOKABLE bool IsVisibleTypeStored() const { return m_visibleType != TVisibleEnums::vftDefault; }

private:
    TVisibleEnums::TVisibleFieldType m_visibleType = TVisibleEnums::vftDefault;
    // Both are created with this record as parent, which ties their lifetime to it; no destructor
    // is needed for them.
    TProgressOptionsEh *m_progress;
    TGanttOptionsEh *m_gantt;
};

} // namespace kv
