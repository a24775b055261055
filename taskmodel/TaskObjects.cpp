/*
 * Keeps the object rows of a task in a collection, answers look-ups along their parent links, and
 * turns rows into marked text and back. When an ID, parent, caption or XML really changes, the row
 * drops its cached text and calls its collection, which marks the ID index and tree stale or emits
 * a signal. The next look-up that needs a stale cache rebuilds it. Saving joins the row texts for
 * PackToArchive; reading looks for [ROW] marks and lets ReadRow fill new rows in the same field
 * order.
 */
#include "taskmodel/TaskObjects.h"

#include "taskmodel/ObjectTypes.h"

#include "foundation/Archive.h"
#include "foundation/TextScanner.h"
#include "platform/core/Exceptions.h"

#include <QStringBuilder>

namespace kv {

namespace {

// Strict integer conversion of the class library: optional sign, decimal digits, nothing else.
int strictInt(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    // toInt tolerates surrounding whitespace, so " 12" would pass without the isSpace tests. The
    // emptiness test has to come before front() and back(), which need at least one character.
    if (!ok || text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

QString firstTagName(const QString &xml)
{
    // Takes everything between the first "<" and the next ">", so "<TForm><Left>" gives "TForm".
    // Text without such a pair gives an empty name.
    const qsizetype open = xml.indexOf(QLatin1Char('<'));
    if (open < 0)
        return QString();
    const qsizetype close = xml.indexOf(QLatin1Char('>'), open + 1);
    if (close < 0)
        return QString();
    return xml.mid(open + 1, close - open - 1);
}

} // namespace

// ---- row

TTaskCollectionObject::TTaskCollectionObject(TCollection *collection) : TCollectionItem(collection) {}

TTaskCollectionObjects *TTaskCollectionObject::Rows() const
{
    // Null for a row that stands in no collection, which is why each setter tests the result
    // before reporting.
    return qobject_cast<TTaskCollectionObjects *>(Collection());
}

void TTaskCollectionObject::SetID(int v)
{
    if (v == m_id)
        return;
    m_id = v;
    // The ID is part of the row text and the key of the collection's index and tree, so all three
    // become stale together.
    m_rowText.clear();
    if (TTaskCollectionObjects *rows = Rows())
        rows->RowsChanged();
}

void TTaskCollectionObject::SetFK_ID(int v)
{
    if (v == m_fkId)
        return;
    m_fkId = v;
    m_rowText.clear();
    if (TTaskCollectionObjects *rows = Rows()) {
        // The caches are marked stale before the signal, so a listener that asks for the tree or a
        // parent already gets the new link.
        rows->RowsChanged();
        emit rows->RowMoved(this);
    }
}

void TTaskCollectionObject::SetCaption(const QString &v)
{
    if (v == m_caption)
        return;
    m_caption = v;
    m_rowText.clear();
    if (TTaskCollectionObjects *rows = Rows())
        emit rows->RowTextChanged(this);
}

void TTaskCollectionObject::SetXML(const QString &xml)
{
    if (xml == m_xml)
        return;
    m_xml = xml;
    m_rowText.clear();
    if (TTaskCollectionObjects *rows = Rows()) {
        rows->ObjectChanged(this);
        emit rows->RowTextChanged(this);
    }
}

QString TTaskCollectionObject::GetClassName() const
{
    if (m_xml.isEmpty())
        return QStringLiteral("Object_%1").arg(m_id);
    return firstTagName(m_xml) % u'_' % QString::number(m_id); // made in one piece: asked for each object built
}

QString TTaskCollectionObject::GetDisplayText() const
{
    return QStringLiteral("[%1] (ID = %2)").arg(m_caption).arg(m_id);
}

QString TTaskCollectionObject::GetIDText() const { return QStringLiteral("ID[%1]ID\n").arg(m_id); }
QString TTaskCollectionObject::GetFKIDText() const { return QStringLiteral("FK_ID[%1]FK_ID\n").arg(m_fkId); }
QString TTaskCollectionObject::GetXMLText() const
{
    // The closing mark is handed to EscapeMarkedText because XML is free text and could contain
    // it; ReadRow takes this field and the caption through ValueBetween, the others through
    // TextBetween.
    return QStringLiteral("XML[") + EscapeMarkedText(m_xml, u"]XML") + QStringLiteral("]XML\n");
}

QString TTaskCollectionObject::GetTypeText() const
{
    // A code that is no value name (a row read with an unknown TYPE) is written by its number, so that it
    // reads back as unknown again instead of silently becoming another type.
    QString name = ObjectTypeName(m_type);
    if (name.isEmpty())
        name = QString::number(m_type);
    return QStringLiteral("TYPE[") + name + QStringLiteral("]TYPE\n");
}

QString TTaskCollectionObject::GetCaptionText() const
{
    return QStringLiteral("CAPTION[") + EscapeMarkedText(m_caption, u"]CAPTION") + QStringLiteral("]CAPTION\n");
}

QString TTaskCollectionObject::GetRowText() const
{
    QString out;
    out.reserve(128 + m_xml.size() + m_caption.size());
    AppendRowText(out);
    return out;
}

void TTaskCollectionObject::AppendRowText(QString &out) const
{
    // Empty can stand for "not made" because a finished text at least holds the [ROW] line. A new
    // field in the text needs a setter that clears m_rowText, or saves would write the old value;
    // NEW_ID is not written, so its setter leaves the cache alone.
    if (m_rowText.isEmpty()) {
        // GetIDText() + ... + GetCaptionText() written straight into one text: the texts of each line made
        // apart cost more than the row itself
        m_rowText.reserve(128 + m_xml.size() + m_caption.size());
        MakeRowText(m_rowText);
    }
    out += m_rowText;
}

void TTaskCollectionObject::MakeRowText(QString &out) const
{
    const QString type = ObjectTypeName(m_type);
    // Marks and their order must stay in step with ReadRow, which asks for ID, FK_ID, XML, TYPE
    // and CAPTION in this sequence, and with the single-line getters above.
    out += QLatin1String("[ROW]\nID[");
    out += QString::number(m_id);
    out += QLatin1String("]ID\nFK_ID[");
    out += QString::number(m_fkId);
    out += QLatin1String("]FK_ID\nXML[");
    out += EscapeMarkedText(m_xml, u"]XML");
    out += QLatin1String("]XML\nTYPE[");
    out += type.isEmpty() ? QString::number(m_type) : type;
    out += QLatin1String("]TYPE\nCAPTION[");
    out += EscapeMarkedText(m_caption, u"]CAPTION");
    out += QLatin1String("]CAPTION\n");
}

// ---- collection

TTaskCollectionObjects::TTaskCollectionObjects(QObject *owner)
    : TCollection(TCollectionItemClass::Of<TTaskCollectionObject>(), owner)
{
}

TTaskCollectionObject *TTaskCollectionObjects::GetItem(int index) const
{
    return static_cast<TTaskCollectionObject *>(Items(index));
}

TTaskCollectionObject *TTaskCollectionObjects::Add() { return static_cast<TTaskCollectionObject *>(TCollection::Add()); }

int TTaskCollectionObjects::GetNextID() const
{
    // Starting from 0 makes the first ID of an empty collection 1, and negative IDs never lower
    // the result.
    int maxId = 0;
    for (int i = 0; i < Count(); ++i)
        maxId = std::max(maxId, GetItem(i)->ID());
    return maxId + 1;
}

void TTaskCollectionObjects::RowsChanged() const
{
    m_byIdValid = false;
    m_treeValid = false;
}

void TTaskCollectionObjects::Notify(TCollectionItem *item, TCollectionNotification action)
{
    TCollection::Notify(item, action);
    // Done for each notification and before the signals: a listener of RowRemoved may rebuild the
    // index while the row is still listed, and the later cnExtracting then marks it stale again.
    RowsChanged();
    // a row made through Add is whole here; one leaving through its destructor no longer casts
    auto *row = qobject_cast<TTaskCollectionObject *>(item);
    switch (action) {
    case cnAdded:
        if (row)
            emit RowAdded(row);
        break;
    case cnDeleting:
        // Remembered so that cnExtracting for the same item does not report it twice. The pointer
        // is only compared there, never followed. A row extracted without cnDeleting is reported
        // by cnExtracting itself.
        m_leaving = item;
        if (row)
            emit RowRemoved(row);
        break;
    case cnExtracting:
        if (item != m_leaving && row)
            emit RowRemoved(row);
        m_leaving = nullptr;
        break;
    }
}

void TTaskCollectionObjects::Moved(TCollectionItem *item)
{
    RowsChanged();
    if (auto *row = qobject_cast<TTaskCollectionObject *>(item))
        emit RowMoved(row);
}

TTaskCollectionObject *TTaskCollectionObjects::ReadRow(TTextScanner &scanner)
{
    // Add already emits RowAdded, so listeners first see the row with ID 0 and no text; the
    // setters below then report parent, XML and caption as they are filled in.
    TTaskCollectionObject *row = Add();
    row->SetID(strictInt(scanner.TextBetween(QStringLiteral("ID["), QStringLiteral("]ID"))));
    row->SetFK_ID(strictInt(scanner.TextBetween(QStringLiteral("FK_ID["), QStringLiteral("]FK_ID"))));
    row->SetXML(scanner.ValueBetween(QStringLiteral("XML["), QStringLiteral("]XML")));
    row->SetTypeCode(ObjectTypeByName(scanner.TextBetween(QStringLiteral("TYPE["), QStringLiteral("]TYPE"))));
    row->SetCaption(scanner.ValueBetween(QStringLiteral("CAPTION["), QStringLiteral("]CAPTION")));
    return row;
}

TTaskCollectionObject *TTaskCollectionObjects::FindByID(int id) const
{
    if (!m_byIdValid) {
        m_byId.clear();
        m_byId.reserve(Count());
        // backwards, so that of repeated IDs the first row in order stays
        for (int i = Count() - 1; i >= 0; --i)
            m_byId.insert(GetItem(i)->ID(), GetItem(i));
        m_byIdValid = true;
    }
    return m_byId.value(id, nullptr);
}

TTaskCollectionObject *TTaskCollectionObjects::FindParent(int id) const
{
    const TTaskCollectionObject *row = FindByID(id);
    return row ? FindByID(row->FK_ID()) : nullptr;
}

TTaskCollectionObject *TTaskCollectionObjects::FindRoot() const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->TypeCode() == obtRoot)
            return GetItem(i);
    return nullptr;
}

// The walks upward stop after as many steps as there are rows, so a cycle in the parent links ends them.
TTaskCollectionObject *TTaskCollectionObjects::FindTopObject(int id) const
{
    // A chain without a cycle visits each row at most once, so Count() + 1 look-ups are enough.
    // With row 3 under 2 and 2 under 1, whose parent is 0, asking for 3 returns row 1. A parent ID
    // that no row has gives null here, although TreeIndex counts such a row as top-level.
    for (int steps = 0; steps <= Count(); ++steps) {
        TTaskCollectionObject *row = FindByID(id);
        if (!row || row->FK_ID() == 0)
            return row;
        id = row->FK_ID();
    }
    return nullptr;
}

TTaskCollectionObject *TTaskCollectionObjects::FindAncestorOfType(int id, const QSet<int> &types) const
{
    for (int steps = 0; steps <= Count(); ++steps) {
        TTaskCollectionObject *row = FindByID(id);
        if (!row)
            return nullptr;
        // The test comes before the step upward, so the starting row itself is returned when its
        // type is in the set.
        if (types.contains(row->TypeCode()))
            return row;
        id = row->FK_ID();
    }
    return nullptr;
}

bool TTaskCollectionObjects::HasChildOfType(int id, int type) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->FK_ID() == id && GetItem(i)->TypeCode() == type)
            return true;
    return false;
}

const TObjectTreeIndex &TTaskCollectionObjects::Tree() const
{
    if (!m_treeValid) {
        m_tree = TreeIndex();
        m_treeValid = true;
    }
    return m_tree;
}

TObjectTreeIndex TTaskCollectionObjects::TreeIndex() const
{
    // All IDs are gathered first because a child may stand before its parent in the collection;
    // testing only the rows passed so far would put it at the top.
    QSet<int> ids;
    for (int i = 0; i < Count(); ++i)
        ids.insert(GetItem(i)->ID());
    TObjectTreeIndex index;
    for (int i = 0; i < Count(); ++i) {
        TTaskCollectionObject *row = GetItem(i);
        if (row->FK_ID() == 0 || !ids.contains(row->FK_ID()))
            index.Top << row;
        else
            index.Children[row->FK_ID()] << row;
    }
    return index;
}

void TTaskCollectionObjects::CollectChildren(int id)
{
    for (int i = 0; i < Count(); ++i) {
        TTaskCollectionObject *row = GetItem(i);
        // The contains test keeps a row from being listed twice and ends the recursion on a parent
        // cycle. The list is not cleared here, so results add to what it already holds.
        if (row->FK_ID() == id && !m_work.contains(row)) {
            m_work.append(row);
            CollectChildren(row->ID());
        }
    }
}

void TTaskCollectionObjects::DeleteObject(int id)
{
    m_work.clear();
    TTaskCollectionObject *row = FindByID(id);
    if (!row)
        return;
    m_work.append(row);
    CollectChildren(id);
    // A copy is walked because the signals sent during deletion may reach code that changes the
    // work list.
    const QList<TTaskCollectionObject *> rows = m_work;
    for (TTaskCollectionObject *r : rows)
        DeleteItem(r);
    m_work.clear();
}

void TTaskCollectionObjects::DeleteItem(TTaskCollectionObject *row)
{
    // Recorded before Delete, while the row's type and caption can still be read.
    ObjectChanged(row);
    Delete(row->Index());
}

QString TTaskCollectionObjects::GetPathText(int id, const QString &tail) const
{
    QString text = tail;
    for (int steps = 0; steps <= Count(); ++steps) {
        const TTaskCollectionObject *row = FindByID(id);
        if (!row)
            return text;
        // Captions are put in front while walking up: for "Button" under "Form" under "Task" with
        // the tail "Click", the text grows to "Button -> Click", then "Form -> Button -> Click",
        // then "Task -> Form -> Button -> Click". Empty captions are skipped, and an unknown ID
        // returns the tail alone.
        if (text.isEmpty())
            text = row->Caption();
        else if (!row->Caption().isEmpty())
            text = row->Caption() + QStringLiteral(" -> ") + text;
        if (row->FK_ID() == 0)
            return text;
        id = row->FK_ID();
    }
    return text;
}

QString TTaskCollectionObjects::GetObjectText(int id) const
{
    if (const TTaskCollectionObject *row = FindByID(id))
        return QStringLiteral("<%1> [ID = %2]").arg(row->Caption()).arg(row->ID());
    return QStringLiteral("(Объект не найден [ID = %1])").arg(id);
}

QString TTaskCollectionObjects::GetObjectCaption(int id, const QStringList *list) const
{
    QString text = QStringLiteral("Объект не найден [ID = %1]").arg(id);
    if (const TTaskCollectionObject *row = FindByID(id)) {
        text = row->Caption();
        const TTaskCollectionObject *container = FindAncestorOfType(id, {obtRoot, obtForm, obtModule});
        // FindAncestorOfType can return the row itself, so a root, form or module gets no path.
        // Another row shows the path of its parent, as in "OK  [Task -> Main]".
        if (container && container != row)
            text += QStringLiteral("  [%1]").arg(GetPathText(row->FK_ID(), QString()));
    }
    // Compared after the path was added, so equal captions under different paths do not count as
    // duplicates.
    if (list && list->contains(text, Qt::CaseInsensitive))
        return QStringLiteral("%1 - дубль[%2]").arg(text).arg(id);
    return text;
}

QStringList TTaskCollectionObjects::FindReferences(int id) const
{
    static const char *const names[] = {"ObjectID", "DataSetID", "SessionID", "PopupMenuID"};
    QStringList out;
    for (int i = 0; i < Count(); ++i) {
        const TTaskCollectionObject *row = GetItem(i);
        for (const char *name : names) {
            // The closing tag is part of the search text, so a search for 12 does not hit 123.
            const QString needle = QStringLiteral("<%1>%2</%1>").arg(QLatin1String(name)).arg(id);
            if (row->XML().contains(needle)) {
                out << QString::number(row->ID());
                // One hit is enough; without the break a row referring to the object through two
                // properties would be listed twice.
                break;
            }
        }
    }
    return out;
}

void TTaskCollectionObjects::ObjectChanged(TTaskCollectionObject *row)
{
    if (!m_tracking)
        return;
    // A null sender is not recorded but is still passed on through Changed.
    if (row && m_changes.find(row->ID()) == m_changes.end())
        m_changes.emplace(row->ID(), TInfoObject{row->TypeCode(), row->Caption()});
    emit Changed(row);
}

QString TTaskCollectionObjects::GetChangesText() const
{
    QStringList lines;
    // The map is ordered by ID, so the lines come out in ascending ID order whatever the order of
    // the edits.
    for (const auto &[id, info] : m_changes)
        lines << QStringLiteral("%1 -  [%2] (ID: %3)").arg(ObjectTypeName(info.Type), info.Caption).arg(id);
    return lines.join(QLatin1Char('\n'));
}

// ---- object files

void SaveObjectsFile(const QString &fileName, const TTaskCollectionObjects *rows, bool pack)
{
    if (fileName.isEmpty())
        return;
    QString text;
    // Null rows skip the loop, and an empty text is still handed to PackToArchive.
    for (int i = 0; rows && i < rows->Count(); ++i)
        text += rows->GetItem(i)->GetRowText();
    PackToArchive(text, fileName, pack ? 1 : 0);
}

void ReadObjectRows(TTextScanner &scanner, TTaskCollectionObjects *rows)
{
    while (!scanner.AtEnd()) {
        if (scanner.IsKeyword(QStringLiteral("[ROW]")))
            rows->ReadRow(scanner);
        else
            scanner.Advance(1);
    }
}

} // namespace kv
