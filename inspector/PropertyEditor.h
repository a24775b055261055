#pragma once
// The editor framework under the property inspector: the editor base (one published property of one or
// more objects, read and written as text), the rows built from an object's published properties
// (Published.h), and the process-wide registry that decides which editor serves a property or hides it.
#include "platform/core/Published.h"
#include "platform/core/Strings.h"

#include <QList>
#include <QRect>
#include <QString>
#include <memory>
#include <vector>

class QPainter;

namespace kv {

// Values the editors show for "nothing": a missing reference and an empty list.
inline const QString kNone = QStringLiteral("(None)");
inline const QString kEmpty = QStringLiteral("(Пусто)");

class TCustomImageList;
class TTask;

enum TEditorAttribute : unsigned {
    eaValueList = 0x01,     // a drop-down list of values
    eaSortedList = 0x02,    // the list is sorted by text
    eaDialog = 0x04,        // edited through Edit, the row shows "..."
    eaMultiObject = 0x08,   // the row stays when several objects are inspected
    eaSubProperties = 0x10, // an object or a set with nested rows
    eaReadOnlyText = 0x20,  // the in-place text cannot be typed
    eaOwnerDraw = 0x40,     // the editor draws its value cell and list entries
    eaResizableRow = 0x80,  // the row has its own, remembered height
};
using TEditorAttributes = unsigned;

class TMPropertyEditor;
// An editor class: makes an editor of that class (the row model calls Init on it).
using TEditorClass = TMPropertyEditor *(*)();
template <class T> TMPropertyEditor *EditorClassOf() { return new T; }

class TMPropertyEditor {
public:
    TMPropertyEditor() = default;
    virtual ~TMPropertyEditor();
    TMPropertyEditor(const TMPropertyEditor &) = delete;
    TMPropertyEditor &operator=(const TMPropertyEditor &) = delete;

    int Indent = 0;
    std::unique_ptr<TStringList> Values;      // the value list; objects carry an entry's value
    std::unique_ptr<TStringList> ValueImages; // value text -> image index (in the object slot)
    QList<QObject *> Instances;               // the inspected objects, not owned
    QList<TPropInfo> PropInfos;               // the property of each of them
    // The task whose objects the row may name and read (its inspector's); null outside a task.
    TTask *Task = nullptr;

    virtual QString GetName() const;
    virtual QString GetValue();
    virtual void SetValue(const QString &text);
    virtual TEditorAttributes GetAttributes();
    virtual void GetValues();
    virtual TCustomImageList *GetImages();
    virtual bool Edit();
    virtual int GetIndent();
    virtual void DrawListItem(QPainter &painter, const QString &text, const QRect &rect, bool selected);
    virtual void DrawValue(QPainter &painter, const QRect &rect);

    void Init();
    TPropInfo GetPropInfo() const { return PropInfos.value(0); }
    QObject *GetInstance() const { return Instances.value(0); }
    qint64 GetOrdValue() const;
    double GetFloatValue() const;
    QString GetStrValue() const;
    QObject *GetObjectValue() const;
    TStrings *GetStringsValue() const;
    // Write to every inspected object, each through its own property.
    void SetOrdValue(qint64 value);
    void SetFloatValue(double value);
    void SetStrValue(const QString &value);
    // An object value (string list, font) goes through each object's setter, which copies it.
    void SetObjectValue(QObject *value);
    void AddValue(const QString &text, void *object = nullptr, int imageIndex = -1);
    void DrawValueText(QPainter &painter, const QRect &rect, int indentX, const QString &text);

    // The row's property path from the inspected object ("Font.Color"); set by the row model.
    QString Path;
    // Whether every inspected object holds the same value text (several objects: a differing one is blank).
    bool SameValue();
    // The stored text the property kept because it did not fit (empty when it fits).
    QString UnfitText() const;
    // What the value cell shows: the kept unfit text, blank for differing objects, else GetValue.
    QString DisplayText();
    // Whether the value cell shows a kept unfit text.
    bool ShowsUnfit() const { return !UnfitText().isNull(); }

protected:
    // The value text of one object (GetValue reads the first).
    virtual QString ValueOf(QObject *instance, const TPropInfo &prop);
};

// One row: its editor, the expansion and the nested rows.
class TMPropertyList;
class TMPropertyItem {
public:
    TMPropertyItem();
    ~TMPropertyItem();
    std::unique_ptr<TMPropertyEditor> Editor;
    bool Expanded = false;
    std::unique_ptr<TMPropertyList> SubList;
    // A resizable row's height as the user sized it; 0: as tall as its value's lines.
    int Height = 0;
    TMPropertyList *Owner = nullptr;
    void SetHeight(int height) { Height = height; }
};

class TMPropertyList {
public:
    TMPropertyList();
    ~TMPropertyList();
    QObject *Instance = nullptr;
    TMPropertyList *Parent = nullptr;
    TMPropertyItem *OwnerItem = nullptr; // the row whose nested rows these are
    TTask *Task = nullptr;               // handed to every editor and nested list built
    std::unique_ptr<TStringList> ShownNames;
    std::unique_ptr<TStringList> HiddenNames;
    std::vector<std::unique_ptr<TMPropertyItem>> Items;

    void Load(QObject *instance, const QString &shown, const QString &hidden);
    void Build(const QString &shown, const QString &hidden);
    TMPropertyEditor *CreateEditor(TEditorClass defaultClass, const TPropInfo &prop);
    TMPropertyItem *AddItem();
    TMPropertyItem *GetItem(int index) const { return index >= 0 && index < Count() ? Items[size_t(index)].get() : nullptr; }
    int Count() const { return int(Items.size()); }
    void Delete(int index);
    int IndexOf(const TMPropertyItem *item) const;
    // The row of a property name (case counts), or null.
    TMPropertyItem *FindByName(const QString &name) const;
};

struct TMPropertyEditorItem {
    TTypeInfo PropType;                            // invalid: any type
    const QMetaObject *ComponentClass = nullptr;   // null: any class
    QString PropertyName;                          // empty: any name
    TEditorClass EditorClass = nullptr;            // null: the property is hidden
};

class TMPropertyEditorCollection {
public:
    void Register(TTypeInfo propType, const QMetaObject *componentClass, TEditorClass editorClass,
                  const QString &propertyName);
    // The registration that serves the property, or -1: name registrations beat type-only ones, the newest
    // name registration wins, among type-only ones the oldest.
    int Find(TTypeInfo propType, const QObject *instance, const QString &propertyName) const;
    // The same for any object of the class (null: of no class).
    int Find(TTypeInfo propType, const QMetaObject *cls, const QString &propertyName) const;
    const TMPropertyEditorItem &GetItem(int index) const { return m_items.at(index); }
    int Count() const { return int(m_items.size()); }

private:
    QList<TMPropertyEditorItem> m_items;
};

TMPropertyEditorCollection *GetPropertyEditors();
// Hides the names (";" or "," separated, blanks ignored; "Class::Name" qualifies) for the class and its
// descendants, or for every class when cls is null.
void RegisterHiddenProperties(const QMetaObject *cls, const QString &names);

// Multi-object rows. Rows are paired by property name at every level, never by position.
void IntersectPropertyList(TMPropertyList *target, TMPropertyList *other);
void MergePropertyList(TMPropertyList *target, TMPropertyList *source);

// One object to inspect with its lists of shown and hidden names (";" or "," separated; "Class::Name" hides
// on that class only).
struct TListObjects {
    QObject *Object = nullptr;
    QString Shown;
    QString Hidden;
};

// The rows several objects have in common, each row's editor serving all of them: the rows intersecting and
// merging every object's own list would give, told from each class's properties once and with editors built for
// the common rows only. One object gets its own list.
std::unique_ptr<TMPropertyList> CommonPropertyList(const std::vector<TListObjects> &objects, TTask *task);

} // namespace kv
