/*
 * Tracks which live object stands for which row and decides when an object's text goes back into
 * that row. Map pairs the two, KeepText records the text before a gesture, and Store writes only
 * when the present text differs from the recorded one. Destroying an object removes its pair and
 * its kept text through the connection made in Map. Clear must come before a new editor is
 * announced with EditorBuilt, which replaces the pointer without freeing the former editor.
 */
#include "designer/DesignerCentre.h"

#include "designer/DesignerGroup.h"
#include "designer/DesignFrame.h"
#include "designer/Palette.h"
#include "platform/ui/Controls.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/TaskObjects.h"

#include <QWidget>

namespace kv {


TDesignerCentre::~TDesignerCentre() { FreeLooseObjects(); }

TTaskDesignerGroup *TDesignerCentre::Group() const { return qobject_cast<TTaskDesignerGroup *>(m_editor); }

TDesignFrame *TDesignerCentre::Surface() const { return qobject_cast<TDesignFrame *>(m_editor); }

void TDesignerCentre::FreeLooseObjects()
{
    std::vector<QObject *> loose;
    // The member is emptied before anything is freed, so code reached from the destruction finds
    // no half-freed list.
    loose.swap(m_looseObjects);
    for (QObject *o : loose)
        FreeLiveObject(o);
}

void TDesignerCentre::Clear()
{
    // The pairs go before the objects do, so no lookup during the freeing returns a dying object.
    // The editor pointer is reset before Free for the same reason.
    m_objects.clear();
    m_designRoot = nullptr;
    FreeLooseObjects();
    if (m_editor) {
        TMFrame *old = m_editor;
        m_editor = nullptr;
        Free(old);
    }
    m_builtText.clear();
    m_written.clear();
}

void TDesignerCentre::EditorBuilt(TMFrame *editor)
{
    m_editor = editor;
    m_designRoot = nullptr;
    m_objects.clear();
    m_builtText.clear();
}

void TDesignerCentre::Map(QObject *object, TTaskCollectionObject *row, bool withText)
{
    m_objects[object] = row;
    if (withText && IsDesignedType(row->TypeCode()))
        m_builtText[object] = ObjectText(object, row->TypeCode());
    // The row is captured only to be compared by address, so the handler does not mind a row that
    // is already gone. An object mapped twice has two handlers, each removing its own pair.
    QObject::connect(object, &QObject::destroyed, &m_context, [this, object, row] {
        Unmap(object, row);
        m_builtText.erase(object);
    });
}

void TDesignerCentre::MapLoose(QObject *object, TTaskCollectionObject *row)
{
    // The list owns the object from here on. It must not be freed elsewhere, since its destruction
    // takes it out of the maps but not out of this list.
    m_looseObjects.push_back(object);
    Map(object, row);
}

void TDesignerCentre::Unmap(QObject *object, const TTaskCollectionObject *row)
{
    if (auto it = m_objects.find(object); it != m_objects.end() && it->second == row)
        m_objects.erase(it);
}

std::vector<QObject *> TDesignerCentre::UnmapRows(const QSet<const TTaskCollectionObject *> &rows)
{
    std::vector<QObject *> out;
    for (auto it = m_objects.begin(); it != m_objects.end();) {
        // Rows are matched by address and never read. Kept texts stay until the objects themselves
        // are destroyed.
        if (rows.contains(it->second)) {
            out.push_back(it->first);
            it = m_objects.erase(it);
        } else
            ++it;
    }
    return out;
}

TTaskCollectionObject *TDesignerCentre::RowOf(QObject *object) const
{
    auto it = m_objects.find(object);
    return it == m_objects.end() ? nullptr : it->second;
}

QObject *TDesignerCentre::ObjectOf(const TTaskCollectionObject *row) const
{
    // The map is ordered by object address, so with two objects for one row the one returned is
    // not necessarily the older.
    for (const auto &[object, mapped] : m_objects)
        if (mapped == row)
            return object;
    return nullptr;
}

QObject *TDesignerCentre::ObjectOfID(int id) const
{
    for (const auto &[object, row] : m_objects)
        if (row && row->ID() == id)
            return object;
    return nullptr;
}

std::vector<QObject *> TDesignerCentre::ObjectsInside(QObject *object) const
{
    std::vector<QObject *> out;
    auto *widget = qobject_cast<QWidget *>(object);
    // Nearly everything stands inside the root, so it is answered with an empty list and a gesture
    // on it does not take the text of the whole surface.
    if (!widget || (m_designRoot && widget == m_designRoot->Widget()))
        return out;
    for (const auto &[mapped, row] : m_objects)
        if (auto *w = qobject_cast<QWidget *>(mapped); w && w != widget && widget->isAncestorOf(w))
            out.push_back(mapped);
    return out;
}

bool TDesignerCentre::IsDesignedType(int type)
{
    // asked for every object of a task: the palette lists each type that names a page, so the type says it
    const TObjectTypeInfo *info = ObjectTypeInfo(type);
    // The root needs no palette page, but it must be class-built like the others.
    return info && info->ClassBuilt && (type == obtRoot || !info->PalettePage.isEmpty());
}

QString TDesignerCentre::ObjectPropertyList(int type) { return IsDesignedType(type) ? ClassPropertyList(type) : QString(); }

QString TDesignerCentre::ObjectText(QObject *object, int type) { return TaskObjectToText(object, type); }

QString TDesignerCentre::NewObjectText(QObject *object, int type, const QString &caption)
{
    // Asked first because setProperty on an undeclared name would add a dynamic property to the
    // object.
    if (object->metaObject()->indexOfProperty("Caption") >= 0)
        object->setProperty("Caption", caption);
    if (const TObjectTypeInfo *info = ObjectTypeInfo(type); info && info->Class.FirstItems)
        info->Class.FirstItems(object);
    return ObjectText(object, type);
}

const QString *TDesignerCentre::BuiltText(QObject *object) const
{
    auto it = m_builtText.find(object);
    return it == m_builtText.end() ? nullptr : &it->second;
}

void TDesignerCentre::KeepText(QObject *object)
{
    // The first text kept stays: selecting the object again after an edit must not make the edited
    // state the one compared with.
    if (!object || m_builtText.count(object))
        return;
    if (const TTaskCollectionObject *row = RowOf(object); row && IsDesignedType(row->TypeCode()))
        m_builtText.emplace(object, ObjectText(object, row->TypeCode()));
}

void TDesignerCentre::KeepTextsOf(QObject *object)
{
    if (!object || !m_objects.count(object))
        return;
    KeepText(object);
    for (QObject *inside : ObjectsInside(object))
        KeepText(inside);
}

bool TDesignerCentre::Unchanged(QObject *object, const QString &text)
{
    // an object nobody changed keeps its row's own text, whatever form that text has; once written, its row
    // follows it
    auto it = m_builtText.find(object);
    // With "A" kept, "A" writes nothing; "B" is reported as changed and becomes the kept text, so
    // a second "B" writes nothing and a return to "A" is written again. With no text kept, the
    // answer is false each time and none is recorded.
    if (it != m_builtText.end() && it->second == text)
        return true;
    m_written.insert(object);
    if (it != m_builtText.end())
        it->second = text;
    return false;
}

void TDesignerCentre::Store(QObject *object, TTaskCollectionObject *row)
{
    // A placeholder does not stand for the row's real content, so the stored text is left as it
    // is.
    if (!object || !row || IsTaskPlaceholder(object))
        return;
    if (!IsDesignedType(row->TypeCode()))
        return;
    // the root's text carries its own size (TTaskRoot::FormWidth), not the surface's it fills
    const QString text = ObjectText(object, row->TypeCode());
    // The root is compared with its row directly, so an equal text is neither rewritten nor listed
    // as written, even when no text was kept.
    if (row->TypeCode() == obtRoot && text == row->XML())
        return;
    if (Unchanged(object, text))
        return;
    row->SetXML(text);
}

void TDesignerCentre::StoreAsShown(QObject *object, TTaskCollectionObject *row)
{
    // Without a kept text Store cannot find the object unchanged. Store records none in that case,
    // so KeepText afterwards sets the new one to compare with.
    m_builtText.erase(object);
    Store(object, row);
    KeepText(object);
}

QSet<QObject *> TDesignerCentre::TakeWritten()
{
    QSet<QObject *> written;
    written.swap(m_written);
    return written;
}

} // namespace kv
