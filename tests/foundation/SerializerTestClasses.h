/*
 * Gives tests small classes whose data is reached through Qt properties, so that code walking the
 * meta-object can write, read, copy or find values with no knowledge of the class. Simple
 * properties are mostly bound straight to public fields, which lets a test set or compare a field
 * without going through the property system. Parts such as a font or a collection are created in
 * the owner's constructor and exposed by a getter alone, so a reader has to fill the existing part
 * and cannot replace it. The starting values matter: a test can tell a value that was read from
 * one left untouched.
 */
#pragma once
// Classes with one published property of every kind, for the serializer and property-helper tests.
#include "platform/core/Collection.h"
#include "platform/core/Colors.h"
#include "platform/core/Component.h"
#include "platform/core/Strings.h"

#include <QVariant>

namespace sertest {

// A class-library style record ("True"/"False").
class TFontRec : public kv::TPersistent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassLibrary", "true")
    Q_CLASSINFO("kv.ClassName", "TFont")
public:
    // Each style is a bit of its own, so that they combine: bold and underline together are 1 + 4
    // = 5. A new style needs the next free power of two.
    enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
    Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
    Q_FLAG(TFontStyles)
private:
    // Qt properties are reached through the meta-object whatever the access section, so standing
    // under private does not hide them.
    Q_PROPERTY(kv::TColor Color MEMBER m_color)
    Q_PROPERTY(int Height MEMBER m_height)
    Q_PROPERTY(QString Name MEMBER m_name)
    Q_PROPERTY(TFontStyles Style READ Style WRITE SetStyle)
    Q_PROPERTY(bool Underlined MEMBER m_underlined)
public:
    using TPersistent::TPersistent;
    TFontStyles Style() const { return m_style; }
    void SetStyle(TFontStyles s) { m_style = s; }
    // The fields behind MEMBER properties are written directly, with no setter in between, so
    // nothing checks or adjusts a value.
    kv::TColor m_color = kv::clWindowText;
    int m_height = -11;
    QString m_name = QStringLiteral("MS Sans Serif");
    TFontStyles m_style;
    bool m_underlined = false;
};

// The item class of the Legends collections below, which are made for this type. It has a text, a
// number and a flag, so an item written out shows three kinds of value.
class TLegend : public kv::TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER m_caption)
    Q_PROPERTY(int Value MEMBER m_value)
    Q_PROPERTY(bool Checked MEMBER m_checked)
public:
    using TCollectionItem::TCollectionItem;
    QString m_caption;
    int m_value = 0;
    bool m_checked = false;
};

// An item whose properties are all left out unless set.
class TEmptyItem : public kv::TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Note MEMBER m_note STORED false)
public:
    using TCollectionItem::TCollectionItem;
    // The property is marked as not stored, but it can still be read and written by name like the
    // others.
    QString m_note;
};

// A plain part inside TAllKinds, with one number and one text, to show nesting by an object that
// is neither a font nor a collection.
class TInner : public kv::TPersistent {
    Q_OBJECT
    Q_PROPERTY(int Level MEMBER m_level)
    Q_PROPERTY(QString Text MEMBER m_text)
public:
    using TPersistent::TPersistent;
    int m_level = 0;
    QString m_text;
};

// Every property kind the serializer writes, and some it does not.
class TAllKinds : public kv::TPersistent {
    Q_OBJECT
public:
    // Q_ENUM puts the names into the meta-object, so a value can be turned into its name and back:
    // kSecond is 2.
    enum TKind { kNone, kFirst, kSecond };
    Q_ENUM(TKind)
private:
    // The meta-object lists properties in the order of declaration. Inserting or moving one
    // changes the order in which a walk over them meets the values.
    Q_PROPERTY(int TaskID MEMBER m_taskId)
    Q_PROPERTY(int Width MEMBER m_width)
    Q_PROPERTY(int Height MEMBER m_height)
    Q_PROPERTY(QChar Letter MEMBER m_letter)
    Q_PROPERTY(TKind Kind MEMBER m_kind)
    Q_PROPERTY(bool Active MEMBER m_active)
    Q_PROPERTY(double Ratio MEMBER m_ratio)
    Q_PROPERTY(QString Caption MEMBER m_caption)
    Q_PROPERTY(sertest::TFontRec::TFontStyles Styles READ Styles WRITE SetStyles)
    Q_PROPERTY(sertest::TFontRec *Font READ Font)
    Q_PROPERTY(kv::TStrings *Lines READ Lines)
    Q_PROPERTY(kv::TCollection *Legends READ Legends)
    Q_PROPERTY(QVariant Value MEMBER m_value)
    Q_PROPERTY(kv::TColor Color MEMBER m_color)
    Q_PROPERTY(qlonglong Big MEMBER m_big)
    Q_PROPERTY(QString Secret MEMBER m_secret STORED false)
    Q_PROPERTY(sertest::TInner *Inner READ Inner)
public:
    // All four parts get this object as their parent, and Qt deletes children with their parent,
    // so there is no destructor. The parts exist from the start, and the getters can be used
    // without a null check.
    explicit TAllKinds(QObject *parent = nullptr)
        : TPersistent(parent), m_font(new TFontRec(this)), m_lines(new kv::TStringList(this)),
          m_legends(kv::TCollection::Make<TLegend>(this)), m_inner(new TInner(this))
    {
    }
    TFontRec *Font() const { return m_font; }
    kv::TStrings *Lines() const { return m_lines; }
    kv::TCollection *Legends() const { return m_legends; }
    TInner *Inner() const { return m_inner; }
    TFontRec::TFontStyles Styles() const { return m_styles; }
    void SetStyles(TFontRec::TFontStyles s) { m_styles = s; }

    int m_taskId = 0;
    int m_width = 0;
    int m_height = 0;
    // Starts as a visible letter, unlike the accelerator in TLabelLike, which starts as the null
    // character.
    QChar m_letter = QLatin1Char('A');
    TKind m_kind = kNone;
    bool m_active = false;
    double m_ratio = 0;
    QString m_caption;
    TFontRec::TFontStyles m_styles;
    // An invalid QVariant until it is set, so the type of this property's value is known only at
    // run time.
    QVariant m_value;
    kv::TColor m_color = kv::clNone;
    qlonglong m_big = 0;
    QString m_secret;

private:
    TFontRec *m_font;
    kv::TStringList *m_lines;
    kv::TCollection *m_legends;
    TInner *m_inner;
};

// Reads the text given to its "Nested" property into an object of its own: a reading inside a reading.
class TReadsNested : public kv::TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Nested READ Nested WRITE SetNested)
    Q_PROPERTY(int Width MEMBER m_width)
    Q_PROPERTY(int TaskID MEMBER m_taskId)
public:
    using TPersistent::TPersistent;
    // The text is not kept: whatever was assigned, reading the property gives an empty string. The
    // result of an assignment is to be looked for in m_read.
    QString Nested() const { return QString(); }
    void SetNested(const QString &text);
    // Held by value, so it lives exactly as long as this object and needs no parent.
    TAllKinds m_read;
    // Width and TaskID also exist in TAllKinds. With the same names on both levels, a value that
    // strays between the inner and the outer reading shows up in the wrong object.
    int m_width = 0;
    int m_taskId = 0;
};

// The tag-tree item of the stored example: ID, ParentID, Name, Value.
class TXMLItem : public kv::TPersistent {
    Q_OBJECT
    Q_PROPERTY(int ID MEMBER m_id)
    Q_PROPERTY(int ParentID MEMBER m_parentId)
    Q_PROPERTY(QString Name MEMBER m_name)
    Q_PROPERTY(QString Value MEMBER m_value)
public:
    using TPersistent::TPersistent;
    // The links of the tree are plain numbers: an item points to its parent by ID and holds no
    // pointer to it.
    int m_id = 0;
    int m_parentId = 0;
    QString m_name;
    QString m_value;
};

// Its text property has the same name as the TNested property that holds this object, so the path
// to the text is Inner, then Inner again. Tail comes after it and shows whether reading went on
// properly inside this object.
class TNestedInner : public kv::TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Inner MEMBER m_inner)
    Q_PROPERTY(int Tail MEMBER m_tail)
public:
    using TPersistent::TPersistent;
    QString m_inner;
    int m_tail = 0;
};

// Its own property named like the enclosing element.
class TNested : public kv::TPersistent {
    Q_OBJECT
    Q_PROPERTY(sertest::TNestedInner *Inner READ Inner)
    Q_PROPERTY(QString After MEMBER m_after)
public:
    explicit TNested(QObject *parent = nullptr) : TPersistent(parent), m_inner(new TNestedInner(this)) {}
    TNestedInner *Inner() const { return m_inner; }
    // Declared after Inner, so it gets its value only if the reader leaves the part at the outer
    // of the two equally named ends and not at the inner one.
    QString m_after;

private:
    TNestedInner *m_inner;
};

// A component-based class, as the copy and path helpers see them.
class TLabelLike : public kv::TNonVisualComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER m_caption)
    Q_PROPERTY(int Width MEMBER m_width)
    Q_PROPERTY(bool Visible MEMBER m_visible)
    Q_PROPERTY(kv::TColor Color MEMBER m_color)
    Q_PROPERTY(double Ratio MEMBER m_ratio)
    Q_PROPERTY(sertest::TFontRec *Font READ Font)
    Q_PROPERTY(kv::TCollection *Legends READ Legends)
    Q_PROPERTY(QChar Accel MEMBER m_accel)
public:
    // The owner goes to the component base, while the font and the legends get this object as
    // their owner.
    explicit TLabelLike(kv::TComponent *owner = nullptr)
        : TNonVisualComponent(owner), m_font(new TFontRec(this)), m_legends(kv::TCollection::Make<TLegend>(this))
    {
    }
    TFontRec *Font() const { return m_font; }
    kv::TCollection *Legends() const { return m_legends; }
    QString m_caption;
    int m_width = 0;
    bool m_visible = true;
    kv::TColor m_color = kv::clBtnFace;
    double m_ratio = 0;
    // Default-made, so it is the null character: a case for code that turns a character into text.
    QChar m_accel;

private:
    TFontRec *m_font;
    kv::TCollection *m_legends;
};

// Shares only the Caption property with TLabelLike among those the two declare, which makes it a
// target where the label's other properties have no counterpart.
class TOtherLike : public kv::TNonVisualComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER m_caption)
public:
    using TNonVisualComponent::TNonVisualComponent;
    QString m_caption;
};

} // namespace sertest

// Lets two styles be joined with | into TFontStyles and not a plain integer: fsBold | fsItalic
// holds 3. It has to follow the class, since the flags type must be known here.
Q_DECLARE_OPERATORS_FOR_FLAGS(sertest::TFontRec::TFontStyles)
