#pragma once
// The rows of a task: one per object, with its ID, parent ID, type, caption and published properties as
// serializer text. Look-ups by ID and over the parent links, change tracking for the save comment, the
// signals that let several views follow one document, the row text and the designer's object files (".okvn").
#include "taskmodel/TaskEnums.h"

#include "platform/core/Collection.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <map>

namespace kv {

class TTextScanner;
class TTaskCollectionObject;

// A listener of the task document's changes: the changed row, or the options.
using TChangeEvent = std::function<void(QObject *sender)>;

// The type and caption of a changed object as they were at its first recorded change.
struct TInfoObject {
    int Type = 0;
    QString Caption;
};

class TTaskCollectionObject : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int ID READ ID WRITE SetID)
    Q_PROPERTY(int FK_ID READ FK_ID WRITE SetFK_ID)
    Q_PROPERTY(QString ClassName READ GetClassName)
    Q_PROPERTY(QString XML READ XML WRITE SetXML)
    Q_PROPERTY(kv::TaskEnums::TObjectType Type READ Type WRITE SetType)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int NEW_ID READ NEW_ID WRITE SetNEW_ID)
public:
    Q_INVOKABLE explicit TTaskCollectionObject(TCollection *collection = nullptr);

    int ID() const { return m_id; }
    void SetID(int v);
    int FK_ID() const { return m_fkId; }
    // Another parent: the rows report the row as moved.
    void SetFK_ID(int v);
    QString XML() const { return m_xml; }
    // Stores a different text and reports the row as changed; an equal text changes nothing.
    void SetXML(const QString &xml);
    TObjectType Type() const { return TObjectType(m_type); }
    int TypeCode() const { return m_type; } // -1 after a TYPE name that is no value name
    void SetType(TObjectType v) { SetTypeCode(v); }
    void SetTypeCode(int v)
    {
        if (v != m_type)
            m_rowText.clear();
        m_type = v;
    }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &v);
    int NEW_ID() const { return m_newId; }
    void SetNEW_ID(int v) { m_newId = v; }

    // Component name of the live object: "<class from the XML>_<ID>", or "Object_<ID>" without XML.
    QString GetClassName() const;
    QString GetDisplayText() const;

    QString GetIDText() const;
    QString GetFKIDText() const;
    QString GetXMLText() const;
    QString GetTypeText() const;
    QString GetCaptionText() const;
    // "[ROW]\n" and the five row lines.
    QString GetRowText() const;
    // The same, appended to out: made once and kept until the row changes (a save writes every row of the task,
    // and a large task's rows mostly stand as they were at the last save).
    void AppendRowText(QString &out) const;

private:
    class TTaskCollectionObjects *Rows() const;
    void MakeRowText(QString &out) const;
    int m_id = 0;
    int m_fkId = 0;
    QString m_xml;
    int m_type = obtNone;
    QString m_caption;
    int m_newId = 0;
    mutable QString m_rowText; // empty: made again at the next AppendRowText
};

// The rows as a tree, built in one pass: top-level rows (no parent, or a parent that is not there) and
// the rows under each parent ID, each list in collection order. Rows on a parent cycle are in no list
// reachable from the top.
struct TObjectTreeIndex {
    QList<TTaskCollectionObject *> Top;
    QHash<int, QList<TTaskCollectionObject *>> Children;
};

class TTaskCollectionObjects : public TCollection {
    Q_OBJECT
public:
    explicit TTaskCollectionObjects(QObject *owner = nullptr);

    TTaskCollectionObject *GetItem(int index) const;
    TTaskCollectionObject *Add();
    int GetNextID() const;

    // Appends a row read from the cursor standing after "[ROW]"; a malformed ID or FK_ID raises EConvertError.
    TTaskCollectionObject *ReadRow(TTextScanner &scanner);

    // Through an index kept by ID (the first row in order when IDs repeat), rebuilt after rows came, went,
    // moved or took another ID.
    TTaskCollectionObject *FindByID(int id) const;
    TTaskCollectionObject *FindParent(int id) const;
    TTaskCollectionObject *FindRoot() const;
    TTaskCollectionObject *FindTopObject(int id) const;
    TTaskCollectionObject *FindAncestorOfType(int id, const QSet<int> &types) const;
    bool HasChildOfType(int id, int type) const;
    TObjectTreeIndex TreeIndex() const;
    // The same tree kept until rows come, go, move, change parent or ID; copy a list before changing rows.
    const TObjectTreeIndex &Tree() const;

    // Appends every descendant of id to the work list, depth first in pre-order.
    void CollectChildren(int id);
    const QList<TTaskCollectionObject *> &WorkList() const { return m_work; }
    // Deletes the object and its subtree, recording each row as changed.
    void DeleteObject(int id);
    void DeleteItem(TTaskCollectionObject *row);

    QString GetPathText(int id, const QString &tail) const;
    QString GetObjectText(int id) const;
    // Caption of an object for pick lists; "%s - дубль[%d]" when `list` already holds it (case-insensitive).
    QString GetObjectCaption(int id, const QStringList *list = nullptr) const;

    // IDs (decimal) of the rows whose XML refers to id through ObjectID, DataSetID, SessionID or PopupMenuID.
    QStringList FindReferences(int id) const;

    // Records a changed row (first record per ID wins) and forwards it, while tracking is on.
    void ObjectChanged(TTaskCollectionObject *row);
    QString GetChangesText() const;
    int GetChangeCount() const { return int(m_changes.size()); }
    const std::map<int, TInfoObject> &Changes() const { return m_changes; }

    bool Tracking() const { return m_tracking; }
    void SetTracking(bool on) { m_tracking = on; }

signals:
    // A change recorded for the save comment (while tracking is on): the row.
    void Changed(QObject *sender);
    // The document's rows as they come and go, whatever the tracking: a designer's tree, surface and
    // inspector and a running frame each follow them.
    void RowAdded(kv::TTaskCollectionObject *row);
    // While the row is still whole, before it leaves the rows.
    void RowRemoved(kv::TTaskCollectionObject *row);
    // Another parent or another place in the order.
    void RowMoved(kv::TTaskCollectionObject *row);
    // Its stored text or its caption.
    void RowTextChanged(kv::TTaskCollectionObject *row);

protected:
    void Notify(TCollectionItem *item, TCollectionNotification action) override;
    void Moved(TCollectionItem *item) override;

private:
    friend class TTaskCollectionObject;
    void RowsChanged() const;
    TTaskCollectionObject *FindAncestorOfTypeImpl(int id, const QSet<int> &types, int depth) const;
    QList<TTaskCollectionObject *> m_work;
    std::map<int, TInfoObject> m_changes;
    bool m_tracking = true;
    const TCollectionItem *m_leaving = nullptr; // reported by cnDeleting, not again by cnExtracting
    mutable QHash<int, TTaskCollectionObject *> m_byId;
    mutable bool m_byIdValid = false;
    mutable TObjectTreeIndex m_tree;
    mutable bool m_treeValid = false;
};

// Writes the rows as an object file: a "[ROW]" block per row, gzip-packed when pack is set. Nothing for an
// empty file name.
void SaveObjectsFile(const QString &fileName, const TTaskCollectionObjects *rows, bool pack);
// Reads every "[ROW]" block of the text into new rows, skipping anything else.
void ReadObjectRows(TTextScanner &scanner, TTaskCollectionObjects *rows);

} // namespace kv
