/*
 * Gives inspector rows their default behaviour and keeps the registry that decides which editor
 * serves a property. An editor works on two parallel lists, Instances and PropInfos: values are
 * read from the first object and written to each one through its own property info. GetValues
 * fills the choices and their images, which Edit steps through and the drawing code consults, so
 * it has to run before a value with images is drawn. What a row shows comes from DisplayText,
 * which first checks that the selected objects agree and prefers a kept unfit text to the current
 * value.
 */
#include "inspector/PropertyEditor.h"

#include "components/ControlBuilders.h"
#include "inspector/StoredValues.h"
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

// Must run before the value lists are used, since they are created here and used elsewhere without
// a null check. Afterwards objects and property infos have to be added in pairs: index i of one
// list belongs to index i of the other.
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
    // Set while the list is still empty. An override that extends this method calls it first and
    // adds its entries afterwards, as a later call would clear them.
    Values->SetSorted(GetAttributes() & eaSortedList);
}

TCustomImageList *TMPropertyEditor::GetImages() { return GetImageList(16); }

bool TMPropertyEditor::Edit()
{
    GetValues();
    if (Values->Count() == 0)
        return false;
    const int i = Values->IndexOf(GetValue());
    // Wraps to the first entry: with three values, index 2 gives 0. A current value that is not in
    // the list (index -1) also starts at 0.
    const int next = i < 0 || i + 1 >= Values->Count() ? 0 : i + 1;
    SetValue(Values->Get(next));
    return true;
}

int TMPropertyEditor::GetIndent() { return Indent + 2; }

void TMPropertyEditor::DrawListItem(QPainter &painter, const QString &text, const QRect &rect, bool selected)
{
    // the grey pen is for the frames derived editors draw; an entry's text is in the text's colour, grey
    // would tell a choice that cannot be made
    const QColor textColour = selected ? QGuiApplication::palette().highlightedText().color() : QColor(Qt::black);
    painter.setPen(Qt::gray);
    if (ValueImages->Count() > 0) {
        painter.setPen(textColour);
        DrawValueText(painter, rect, 3, text);
        return;
    }
    const int x = text == QLatin1String("(None)") ? 3 : Indent;
    painter.setPen(textColour);
    // The width shrinks by as much as the left edge moves, so the text keeps to the cell: for x =
    // 3 it starts 7 pixels in and is 7 narrower.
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
    // A text missing from Values is drawn red and underlined with a warning-style position for
    // image 247, so the list must hold the current choices for a valid value to look normal.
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
            // The image index of "(None)" is given by AddValue and refers to the shared list, even
            // when a derived editor supplies its own images.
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
    // The font is set before the text is elided, because the metrics are taken from the painter.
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

// Objects whose property is writable and accepts the value's class all receive the same pointer.
// Otherwise the contents are assigned into the object the property already holds; a null value
// then changes nothing.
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
    // The passed object and image index are ignored here. Since this entry always adds an image,
    // its presence alone switches the whole list to the drawing with images.
    if (text == QLatin1String("(None)")) {
        Values->Add(text);
        ValueImages->AddObjectInt(text, 248);
        return;
    }
    Values->AddObject(text, object);
    if (imageIndex >= 0)
        ValueImages->AddObjectInt(text, imageIndex);
}

// Puts the other object into slot 0 for the duration of GetValue, so derived editors need no
// reading code of their own. Slot 0 is restored on an exception too; otherwise later writes would
// reach the wrong object.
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

// Compares displayed texts, not raw values: "5", "5", "7" fails at the third object, and
// DisplayText then returns an empty string.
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
    // A null result means no kept text, whereas an empty one still counts as kept, so callers test
    // isNull.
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

// ---- the registry ---------------------------------------------------------------------------------

void TMPropertyEditorCollection::Register(TTypeInfo propType, const QMetaObject *componentClass, TEditorClass editorClass,
                                          const QString &propertyName)
{
    // Duplicates are not checked; the order of registration matters to Find.
    m_items.append({propType, componentClass, propertyName, editorClass});
}

int TMPropertyEditorCollection::Find(TTypeInfo propType, const QObject *instance, const QString &propertyName) const
{
    return Find(propType, instance ? instance->metaObject() : nullptr, propertyName);
}

// Searches from the newest entry back. A matching name returns at once, so of entries 2 and 7 for
// the same name 7 wins, and its type is not compared. An entry for a type alone is only remembered
// and the search goes on, so of two such entries the older is used, and only if no name matched.
// Returns -1 when nothing fits.
int TMPropertyEditorCollection::Find(TTypeInfo propType, const QMetaObject *cls, const QString &propertyName) const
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
        // Also matches classes derived from the registered one, so an entry for a subclass must be
        // registered after its base's to take precedence. Without a class such entries are passed
        // over.
        if (cls && InheritsFrom(cls, e.ComponentClass))
            return i;
    }
    return remembered;
}

TMPropertyEditorCollection *GetPropertyEditors()
{
    // Created on the first call, so registrations do not depend on the order of static
    // initialisation.
    static TMPropertyEditorCollection registry;
    return &registry;
}

// A hidden property is an entry with a null editor class. "Left; Top,Width" becomes
// "Left,Top,Width" and registers three names; empty parts are dropped.
void RegisterHiddenProperties(const QMetaObject *cls, const QString &names)
{
    QString s = names;
    s.remove(QLatin1Char(' '));
    s.replace(QLatin1Char(';'), QLatin1Char(','));
    for (const QString &name : s.split(QLatin1Char(','), Qt::SkipEmptyParts))
        GetPropertyEditors()->Register(TTypeInfo(), cls, nullptr, name);
}

} // namespace kv
