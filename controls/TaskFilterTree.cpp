/*
 * Shows a tree with one top node per filter level, built from that level's SQL query, and turns
 * the user's choice into value lists that other queries take as collection variables. Load fills
 * m_table with numbered records and BuildNodes makes nodes that carry the number in Data, so
 * RecordOf leads from a node back to its record. In single mode the selected node gives the value;
 * in multi-select mode the node images are check boxes, and SyncValues reads the values from them.
 * Changes of choice pass through SyncValues or SetValue, which refill the levels' values before
 * Notify tells the owner. The mode flag, the images and the values must be brought up to date in
 * that order.
 */
#include "controls/TaskFilterTree.h"

#include "components/ControlBuilders.h"
#include "components/ToolBar.h"
#include "controls/MessageDialog.h"
#include "foundation/Guards.h"
#include "foundation/Host.h"
#include "foundation/Save.h"
#include "foundation/Values.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/core/Variants.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/db/SqlText.h"
#include "platform/db/SqlTokens.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Menus.h"
#include "taskmodel/TaskEnums.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QSet>
#include <QStyle>

namespace kv {

namespace {

// Booleans count as numbers, so in SameValue true equals 1.
bool IsNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Values compare as the variants they are: numbers by value, the rest by their text.
bool SameValue(const QVariant &a, const QVariant &b)
{
    // A null equals nothing, not even another null, so SetValue can never pick a record that has
    // no value.
    if (IsNullOrUnassigned(a) || IsNullOrUnassigned(b))
        return false;
    // One numeric side is enough to try a comparison by number: 5 equals the text "5.0". If the
    // other text does not convert, both fall through to the text comparison. Two texts go there
    // directly, so "05" and "5" differ.
    if (IsNumber(a) || IsNumber(b)) {
        bool okA = false, okB = false;
        const double x = a.toDouble(&okA), y = b.toDouble(&okB);
        if (okA && okB)
            return x == y;
    }
    return VarToStr(a) == VarToStr(b);
}

// The element kind a collection type names (the original server's list types and types of the schema).
enum class TElementKind { AsRead, Number, Text, Date };
// Looks for a word anywhere in the upper-cased type name, and the first match wins: a name such as
// T_NUMBER_LIST gives Number. A name with none of the words, or an empty one, leaves the values as
// they were read.
TElementKind ElementKindOf(const QString &nameType)
{
    const QString t = nameType.toUpper();
    if (t.contains(QLatin1String("NUMBER")) || t.contains(QLatin1String("INTEGER")))
        return TElementKind::Number;
    if (t.contains(QLatin1String("VARCHAR")) || t.contains(QLatin1String("STRING")) || t.contains(QLatin1String("TEXT")))
        return TElementKind::Text;
    if (t.contains(QLatin1String("DATE")))
        return TElementKind::Date;
    return TElementKind::AsRead;
}

QVariant AsElement(const QVariant &v, TElementKind kind)
{
    // A null stays in the list as an empty element, so the collection keeps the same count and
    // order as the values.
    if (IsNullOrUnassigned(v))
        return QVariant();
    switch (kind) {
    case TElementKind::Number: {
        if (IsNumber(v))
            return v;
        QString s = VarToStr(v).trimmed();
        // Accepts a decimal comma: "3,5" becomes "3.5", fails as an integer and is returned as the
        // double 3.5.
        s.replace(u',', u'.');
        bool ok = false;
        // The integer reading comes first because a double cannot hold every integer above 2^53,
        // and long identifiers would lose their last digits.
        const qlonglong i = s.toLongLong(&ok);
        if (ok)
            return i;
        const double d = s.toDouble(&ok);
        if (ok)
            return d;
        throw EConvertError(QStringLiteral("\"%1\" не является числом").arg(VarToStr(v)));
    }
    case TElementKind::Text:
        return VarToStr(v);
    case TElementKind::Date:
        if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
            return v.toDateTime();
        // Text is read in ISO form, such as 2024-03-05; text in another form gives an invalid
        // date-time, not an exception as with numbers.
        return QDateTime::fromString(VarToStr(v), Qt::ISODate);
    default:
        return v;
    }
}

// Visits a node before its children. ApplyImages relies on this order, reaching it through
// LevelNodes.
void WalkSubtree(TTreeNode *node, const std::function<void(TTreeNode *)> &visit)
{
    visit(node);
    for (int i = 0; i < node->Count(); ++i)
        WalkSubtree(node->Item(i), visit);
}

} // namespace

// ---- records ------------------------------------------------------------------------------------

TTreeOptions::TTreeOptions(QObject *parent) : TTaskPersistent(parent), m_sql(new TFilterCustomSQLEdit(this)) {}

void TTreeOptions::SetOID(int oid)
{
    TTaskPersistent::SetOID(oid);
    m_sql->SetOID(oid);
}

TTreeValueItems::TTreeValueItems(QObject *owner) : TTaskCollection(TCollectionItemClass::Of<TTreeValueItem>(), owner) {}

QVariantList TTreeValueItems::ValueList() const
{
    QVariantList out;
    for (int i = 0; i < Count(); ++i)
        out << GetItem(i)->Value();
    return out;
}

TFilterTreeItem::TFilterTreeItem(TCollection *collection)
    : TTaskCollectionItem(collection), m_options(new TTreeOptions(this)), m_condition(new TRunConditionItems(this)),
      m_values(new TTreeValueItems(this))
{
}

void TFilterTreeItem::SetOID(int oid)
{
    TTaskCollectionItem::SetOID(oid);
    m_options->SetOID(oid);
}

// The converted list is emptied together with the values, so old elements do not outlive their
// source.
void TFilterTreeItem::ClearValues()
{
    m_values->Clear();
    m_collection.clear();
    m_collectionMade = false;
}

// Marks the converted list as stale; the conversion itself waits for the next call of Collection.
void TFilterTreeItem::AddValue(const QVariant &v)
{
    static_cast<TTreeValueItem *>(m_values->Add())->SetValue(v);
    m_collectionMade = false;
}

// Converts the values on first use and keeps the result until AddValue or ClearValues resets the
// flag. The reference points at the member itself, so its content changes with a later rebuild. If
// AsElement throws, the flag stays false and the next call starts again from an empty list.
const QVariantList &TFilterTreeItem::Collection()
{
    if (!m_collectionMade) {
        const TElementKind kind = ElementKindOf(m_nameType);
        m_collection.clear();
        for (const QVariant &v : m_values->ValueList())
            m_collection << AsElement(v, kind);
        m_collectionMade = true;
    }
    return m_collection;
}

TFilterTreeItems::TFilterTreeItems(QObject *owner) : TTaskCollection(TCollectionItemClass::Of<TFilterTreeItem>(), owner) {}

// The comparison is case-sensitive; with duplicate names the first level wins, and an unknown name
// gives null.
TFilterTreeItem *TFilterTreeItems::FindByName(const QString &name) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Name() == name)
            return GetItem(i);
    return nullptr;
}

// ---- the tree widget ------------------------------------------------------------------------------

TFilterTreeWidget::TFilterTreeWidget(TTaskFilterTreeView *filter, TComponent *owner)
    : TBaseTreeView(owner), m_filter(filter)
{
}

// Asks the style where it puts a part of the row, using an option filled by hand. Both feature
// flags and the 16 by 16 icon size must match how the rows are drawn, or the click area and the
// partial mark would shift away from the box. A node without a valid index gives an empty
// rectangle, which contains no point.
QRect TFilterTreeWidget::ItemRect(TTreeNode *node, QStyle::SubElement element) const
{
    const QModelIndex index = indexFromItem(node);
    if (!index.isValid())
        return {};
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    opt.rect = visualRect(index);
    opt.features |= QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
    opt.decorationSize = QSize(16, 16);
    opt.text = node->Text();
    return style()->subElementRect(element, &opt, this);
}

QRect TFilterTreeWidget::IconRect(TTreeNode *node) const { return ItemRect(node, QStyle::SE_ItemViewItemDecoration); }

void TFilterTreeWidget::mousePressEvent(QMouseEvent *event)
{
    auto *node = static_cast<TTreeNode *>(itemAt(event->position().toPoint()));
    // A left click counts as a toggle only on the box itself. Such a click is not passed to the
    // base class; a click elsewhere on the row takes the normal path and just moves the selection.
    if (m_filter->MultiSelect() && node && event->button() == Qt::LeftButton &&
        IconRect(node).contains(event->position().toPoint())) {
        // Selecting first is harmless to the values: the change event ends in SelectionChanged,
        // which returns at once in multi-select mode.
        SetSelected(node);
        m_filter->ToggleNode(node);
        event->accept();
        return;
    }
    TBaseTreeView::mousePressEvent(event);
}

void TFilterTreeWidget::keyPressEvent(QKeyEvent *event)
{
    if (m_filter->MultiSelect() && event->key() == Qt::Key_Space && Selected()) {
        m_filter->ToggleNode(Selected());
        event->accept();
        return;
    }
    TBaseTreeView::keyPressEvent(event);
}

void TFilterTreeWidget::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The base class paints the row first because the mark has to lie on top of the box. The
    // partial state is stored nowhere; it is worked out from the children whenever the row is
    // painted.
    TBaseTreeView::drawRow(painter, option, index);
    auto *node = static_cast<TTreeNode *>(itemFromIndex(index));
    if (!m_filter->MultiSelect() || !m_filter->IsPartlyChecked(node))
        return;
    // the mark sits in the node's box: 14 pixels left of the text, 5 below the row's top
    const QRect text = ItemRect(node, QStyle::SE_ItemViewItemText);
    painter->drawPixmap(text.left() - 14, option.rect.top() + 5, m_filter->PartialCheckIcon());
}

// ---- the filter -----------------------------------------------------------------------------------

TTaskFilterTreeView::TTaskFilterTreeView(TComponent *owner)
    : TMFrame(owner), m_events(new TTaskEvents(this)), m_items(new TFilterTreeItems(this)),
      m_saveType(DefaultSaveType())
{
    SetBounds(Left(), Top(), 150, 200);
    CreateControls();
}

TTaskFilterTreeView::~TTaskFilterTreeView() = default;

void TTaskFilterTreeView::SetOID(int oid)
{
    m_oid = oid;
    m_events->SetOID(oid);
    m_items->SetOID(oid);
    for (int i = 0; i < m_items->Count(); ++i)
        m_items->GetItem(i)->SetOID(oid);
}

void TTaskFilterTreeView::SetControlPanel(bool v)
{
    m_controlPanel = v;
    if (m_toolBar)
        m_toolBar->SetVisible(v);
}

void TTaskFilterTreeView::CreateControls()
{
    // A second call must not build the controls again, and the tree pointer serves as the sign
    // that they exist.
    if (m_tree)
        return;
    auto *actions = new TActionList(this);
    m_multiAction = CreateAction(
        this, QStringLiteral("MultiSelectAction"), QString(),
        [this](QObject *) { m_multiAction->SetImageIndex(m_multiSelect ? ImageChecked : ImageUnchecked); },
        [this](QObject *) { SwitchMode(); }, ImageUnchecked, QStringLiteral("Выбор нескольких значений"));
    m_clearAction = CreateAction(
        this, QStringLiteral("ClearAction"), QStringLiteral("Очистить"),
        [this](QObject *) {
            // Clearing is offered in multi-select mode when at least one level holds a value; the
            // loop stops at the first one found.
            bool values = false;
            for (int i = 0; i < m_items->Count() && !values; ++i)
                values = m_items->GetItem(i)->Values()->Count() > 0;
            m_clearAction->SetEnabled(m_multiSelect && values);
        },
        [this](QObject *) { ClearChecks(); }, -1, QStringLiteral("Очистить"));
    m_multiAction->SetActionList(actions);
    m_clearAction->SetActionList(actions);
    m_menu = new TPopupMenu(this);
    AddMenuItem(m_menu, m_clearAction);
    m_toolBar = new TMToolBar(this);
    SetupControl(m_toolBar, QStringLiteral("ToolBar"), this, alTop);
    m_toolBar->SetImages(GetImageList(16));
    m_toolBar->AddToolButton(m_multiAction, m_menu, tbsDropDown);
    m_toolBar->SetVisible(m_controlPanel);

    m_tree = new TFilterTreeWidget(this, this);
    SetupControl(m_tree, QStringLiteral("TreeView"), this, alClient);
    m_tree->SetReadOnly(true);
    m_tree->SetImages(GetImageList(16));
    m_tree->OnChange = [this](QObject *, TTreeNode *node) { SelectionChanged(node); };
    // In multi-select mode the image is the node's check box, so opening or closing a branch must
    // not replace it with a folder.
    m_tree->OnExpanded = [this](QObject *, TTreeNode *node) {
        if (!m_multiSelect)
            node->SetImageIndex(ImageOpen);
    };
    m_tree->OnCollapsed = [this](QObject *, TTreeNode *node) {
        if (!m_multiSelect)
            node->SetImageIndex(ImageClosed);
    };

    // the partial-check mark: a grey square in a darker frame, drawn over an unchecked box
    m_partialIcon = QPixmap(7, 7);
    m_partialIcon.fill(Qt::transparent);
    QPainter p(&m_partialIcon);
    p.fillRect(0, 0, 7, 7, QColor(0x80, 0x80, 0x80));
    p.fillRect(1, 1, 5, 5, QColor(0xB8, 0xB8, 0xB8));
}

// Node data holds the record's number, not a pointer to it. Numbers start at 1, so a node without
// data looks up 0 and gets null. The returned pointer is good until Load clears m_table.
const TTaskFilterTreeView::TTreeList *TTaskFilterTreeView::RecordOf(const TTreeNode *node) const
{
    if (!node)
        return nullptr;
    auto it = m_table.find(int(reinterpret_cast<quintptr>(node->Data())));
    return it == m_table.end() ? nullptr : &it->second;
}

// LoadLevel sets Item on the level's top record, so the search climbs to the root before it looks
// at a record.
TFilterTreeItem *TTaskFilterTreeView::LevelOf(const TTreeNode *node) const
{
    while (node && node->Parent())
        node = node->Parent();
    const TTreeList *r = RecordOf(node);
    return r ? r->Item : nullptr;
}

// True for an unchecked node with a checked node at any depth below it. With two of three children
// checked, the parent is unchecked and partly checked; once the third is checked, UpdateAncestors
// checks the parent and this returns false.
bool TTaskFilterTreeView::IsPartlyChecked(const TTreeNode *node) const
{
    if (!node || IsChecked(node))
        return false;
    for (int i = 0; i < node->Count(); ++i)
        if (IsChecked(node->Item(i)) || IsPartlyChecked(node->Item(i)))
            return true;
    return false;
}

bool TTaskFilterTreeView::DependsOn(int objectId) const
{
    for (int i = 0; i < m_items->Count(); ++i)
        if (m_items->GetItem(i)->TreeOptions()->CustomSQLText()->Binds()->FindByObjectID(objectId))
            return true;
    return false;
}

// Reads the query texts of the levels, enabled or not, so the answer needs neither a session nor a
// finished load.
bool TTaskFilterTreeView::HasCustomBinds() const
{
    for (int i = 0; i < m_items->Count(); ++i)
        if (!SqlBindNames(m_items->GetItem(i)->TreeOptions()->CustomSQLText()->SQLText(), TDbEngine::None).isEmpty())
            return true;
    return false;
}

// The callback is also kept in the member, because Load hands it to the levels again before
// evaluating their conditions; that covers levels added after this call.
void TTaskFilterTreeView::SetOnGetValue(TConditionValueEvent callback)
{
    m_onGetValue = std::move(callback);
    for (int i = 0; i < m_items->Count(); ++i)
        m_items->GetItem(i)->Condition()->SetOnGetValue(m_onGetValue);
}

void TTaskFilterTreeView::CallFunction(const QString &function, bool &)
{
    if (function == QLatin1String("Refresh"))
        Load(true);
}

void TTaskFilterTreeView::Load(bool refresh)
{
    // Clearing and selecting nodes would otherwise reach SelectionChanged and report half-built
    // states. The guard switches handling back on even when LoadLevel lets an EAbort through.
    m_changeEnabled = false;
    auto restore = qScopeGuard([this] { m_changeEnabled = true; });
    m_saveKey = GetSaveKey(this);
    // The stored selection is read on a plain load in single mode; a refresh works with what is
    // already in memory.
    if (!refresh && !m_multiSelect && Wired && m_saveType != 0) {
        TSave save(this, m_saveType, m_saveKey);
        m_selectedId = save.ReadString(QStringLiteral("SelectedID"), QString());
    }
    m_tree->ClearNodes();
    m_table.clear();
    for (int i = 0; i < m_items->Count(); ++i) {
        TFilterTreeItem *level = m_items->GetItem(i);
        level->Condition()->SetOnGetValue(m_onGetValue);
        // An empty condition list lets the level in; otherwise the condition must hold. A level
        // left out here gets no records and therefore no top node.
        if (!level->Enabled() || (level->Condition()->Count() > 0 && !level->Condition()->Evaluate(0)))
            continue;
        LoadLevel(level);
    }
    BuildNodes();
    if (!refresh && !m_multiSelect)
        for (TTreeNode *n = m_tree->GetFirstNode(); n; n = n->GetNext())
            if (const TTreeList *r = RecordOf(n); r && r->Key == m_selectedId) {
                m_tree->SetSelected(n);
                break;
            }
    // Images come before values: in multi-select mode this restores the saved checks, which
    // SyncValues then reads.
    ApplyImages();
    SyncValues(true);
    FireTaskEvent(this, m_events, refresh ? etAfterUpdate : etAfterLoad, CommandSink);
    // Set last, so DeclareVariable still refuses to bind while the first load is notifying its
    // handlers.
    m_loaded = true;
}

void TTaskFilterTreeView::LoadLevel(TFilterTreeItem *level)
{
    TFilterCustomSQLEdit *edit = level->TreeOptions()->CustomSQLText();
    const QString sql = edit->SQLText();
    THost *host = HostOf(this);
    TDbSession *session = host ? host->Session() : nullptr;
    if (!session || sql.trimmed().isEmpty())
        return;
    const TTreeOptions *o = level->TreeOptions();
    try {
        TDbQuery q(session, sql);
        const int binds = int(SqlBindNames(sql, session->Engine()).size());
        // The handler is expected to declare a variable on the query for each bind it can fill;
        // the count below shows whether it did.
        if (binds > 0 && OnCustomSQLBind)
            OnCustomSQLBind(edit, &q);
        // a bind that found no value leaves the level out
        if (q.VariableCount() != binds)
            return;
        q.Execute();
        const int key = q.FieldIndex(o->KeyFieldName());
        if (key < 0) {
            HostMessageBox(host, QStringLiteral("Отсутствует наименование поля (идентификатор) - первичный ключ для "
                                                "построения дерева"),
                           QString(), TBoxIcon::Error, TBoxButtons::Ok);
            return;
        }
        // Leaving before the top record is added means that a level without rows does not appear
        // in the tree at all.
        if (q.Eof())
            return;
        // An optional column with no configured name gets index -1, and the tests for >= 0 below
        // then skip it.
        const int parent = o->ParentFieldName().isEmpty() ? -1 : q.FieldIndex(o->ParentFieldName());
        const int display = o->DisplayFieldName().isEmpty() ? -1 : q.FieldIndex(o->DisplayFieldName());
        const int value = o->ValueFieldName().isEmpty() ? -1 : q.FieldIndex(o->ValueFieldName());
        const int image = o->ImageFieldName().isEmpty() ? -1 : q.FieldIndex(o->ImageFieldName());
        const int expand = o->ExpandFieldName().isEmpty() ? -1 : q.FieldIndex(o->ExpandFieldName());
        // Numbering runs on across levels, since the table is shared. If the first level has a top
        // record and three rows, it takes 1 to 4 and the next level's top record gets 5.
        int number = m_table.empty() ? 1 : m_table.rbegin()->first + 1;
        TTreeList top;
        top.Key = level->Name();
        top.Display = level->Caption();
        top.ImageIndex = ImageClosed;
        top.Item = level;
        m_table[number++] = top;
        // The prefix keeps equal identifiers of different levels apart. In level DEPT, row 7 with
        // parent 3 gets key "DEPT_7" and parent key "DEPT_3"; with a null parent its parent key is
        // "DEPT", the key of the top record.
        const QString prefix = level->Name() + u'_';
        for (; !q.Eof(); q.Next()) {
            TTreeList r;
            r.Key = prefix + q.FieldAsString(key);
            r.ParentKey = parent >= 0 && !q.FieldIsNull(parent) ? prefix + q.FieldAsString(parent) : level->Name();
            r.Display = display >= 0 ? q.FieldAsString(display) : QString();
            if (r.Display.isEmpty())
                r.Display = QStringLiteral("(пусто) - %1").arg(r.Key);
            if (value >= 0)
                r.Value = q.FieldIsNull(value) ? QVariant() : q.Field(value);
            if (image >= 0 && !q.FieldIsNull(image))
                r.ImageIndex = int(q.FieldAsInteger(image));
            // With no image from the query, a record with a value is shown as a value and one
            // without as a closed folder.
            if (r.ImageIndex == -1)
                r.ImageIndex = r.Value.isValid() ? ImageValue : ImageClosed;
            if (expand >= 0)
                r.Expand = q.FieldAsInteger(expand) != 0;
            m_table[number++] = r;
        }
    } catch (const EAbort &) {
        // An abort stops the whole load, while other errors are shown with the query text and
        // loading goes on with the next level.
        throw;
    } catch (const std::exception &e) {
        ShowTaskMessage(this, m_oid, QString::fromUtf8(e.what()), 1, sql);
    }
}

void TTaskFilterTreeView::BuildNodes()
{
    // children by parent key in number order; each record becomes one node at most, so rows whose
    // parents run in a circle (or repeat a key) end
    QHash<QString, QList<int>> children;
    // An empty parent key marks a top record, which the second loop below handles.
    for (const auto &[number, r] : m_table)
        if (!r.ParentKey.isEmpty())
            children[r.ParentKey] << number;
    QSet<int> used;
    std::function<void(TTreeNode *, const QString &)> addChildren = [&](TTreeNode *node, const QString &key) {
        for (int number : children.value(key)) {
            // A record goes to the first node that claims it: if two rows share a key, the first
            // one reached gets all the children. Rows that cannot be reached from a top record,
            // such as two naming each other as parent or one whose parent is not in the result,
            // get no node.
            if (used.contains(number))
                continue;
            used.insert(number);
            const TTreeList &r = m_table.at(number);
            TTreeNode *child = m_tree->AddChild(node, r.Display, reinterpret_cast<void *>(quintptr(number)));
            child->SetImageIndex(r.ImageIndex);
            addChildren(child, r.Key);
            if (r.Expand)
                child->SetExpanded(true);
        }
    };
    for (const auto &[number, r] : m_table) {
        if (!r.ParentKey.isEmpty())
            continue;
        used.insert(number);
        TTreeNode *top = m_tree->Add(nullptr, r.Item ? r.Item->Caption() : r.Display,
                                     reinterpret_cast<void *>(quintptr(number)));
        top->SetImageIndex(r.ImageIndex);
        addChildren(top, r.Key);
        top->SetExpanded(true);
    }
}

// Collects the nodes up front, the top node included and parents before their children.
QList<TTreeNode *> TTaskFilterTreeView::LevelNodes(TTreeNode *top) const
{
    QList<TTreeNode *> out;
    WalkSubtree(top, [&](TTreeNode *n) { out << n; });
    return out;
}

void TTaskFilterTreeView::ApplyImages()
{
    if (!m_multiSelect) {
        for (TTreeNode *n = m_tree->GetFirstNode(); n; n = n->GetNext()) {
            const TTreeList *r = RecordOf(n);
            int image = r ? r->ImageIndex : -1;
            // Folder images follow the present open or closed state, which may have changed while
            // check boxes were shown; other images come from the record unchanged.
            if (image == ImageClosed || image == ImageOpen)
                image = n->Expanded() ? ImageOpen : ImageClosed;
            n->SetImageIndex(image);
        }
        m_multiAction->SetImageIndex(ImageUnchecked);
        m_tree->viewport()->update();
        return;
    }
    std::unique_ptr<TSave> save;
    if (Wired && m_saveType != 0)
        save = std::make_unique<TSave>(this, m_saveType, m_saveKey);
    for (int t = 0; t < m_tree->TopCount(); ++t) {
        TTreeNode *top = m_tree->TopItem(t);
        const TFilterTreeItem *level = LevelOf(top);
        const QString name = level ? level->Name() : QString();
        // With a settings store the checks come from there, otherwise from the copy that
        // SaveChecks keeps in memory. Both hold comma text of record keys, compared without regard
        // to case.
        const QString text = save ? save->ReadString(name, QString()) : m_checkedKeys.value(name);
        QSet<QString> keys;
        for (const QString &k : TStringList::FromCommaText(text))
            keys.insert(k.toUpper());
        for (TTreeNode *n : LevelNodes(top)) {
            const TTreeList *r = RecordOf(n);
            const bool checked = r && keys.contains(r->Key.toUpper());
            n->SetImageIndex(checked ? ImageChecked : ImageUnchecked);
            // As this node is unchecked, the call can only clear its ancestors. They were set
            // earlier in the walk, so a saved parent loses its check when a child is not saved,
            // for example a row new in the data. Visiting children first would let the parent be
            // checked again.
            if (!checked)
                UpdateAncestors(n);
        }
    }
    m_multiAction->SetImageIndex(ImageChecked);
    m_tree->viewport()->update();
}

void TTaskFilterTreeView::CheckSubtree(TTreeNode *node, int image)
{
    WalkSubtree(node, [image](TTreeNode *n) { n->SetImageIndex(image); });
}

// Works from the bottom up, because each parent's image must be settled before the next one up
// reads it. The node's own image has to be set before the call.
void TTaskFilterTreeView::UpdateAncestors(TTreeNode *node)
{
    for (TTreeNode *p = node->Parent(); p; p = p->Parent()) {
        bool all = true;
        for (int i = 0; i < p->Count() && all; ++i)
            all = IsChecked(p->Item(i));
        p->SetImageIndex(all ? ImageChecked : ImageUnchecked);
    }
}

void TTaskFilterTreeView::SyncValues(bool user)
{
    if (!m_tree->Selected() && m_tree->TopCount() > 0) {
        // The old flag is put back rather than set to true, since Load calls this while change
        // handling is off and needs it to stay off.
        const bool was = m_changeEnabled;
        m_changeEnabled = false;
        m_tree->SetSelected(m_tree->GetFirstNode());
        m_changeEnabled = was;
    }
    if (!m_multiSelect) {
        // Only the selected node's level gets a new value here; the other levels keep theirs.
        if (TTreeNode *node = m_tree->Selected(); node && LevelOf(node)) {
            const TTreeList *r = RecordOf(node);
            TFilterTreeItem *level = LevelOf(node);
            level->ClearValues();
            level->AddValue(r ? r->Value : Null());
        }
    } else {
        // Levels without a top node are cleared too, so one that dropped out of the tree does not
        // keep old values. Checked records without a value add nothing below.
        for (int i = 0; i < m_items->Count(); ++i)
            m_items->GetItem(i)->ClearValues();
        for (int t = 0; t < m_tree->TopCount(); ++t) {
            TTreeNode *top = m_tree->TopItem(t);
            TFilterTreeItem *level = LevelOf(top);
            if (!level)
                continue;
            for (TTreeNode *n : LevelNodes(top))
                if (const TTreeList *r = RecordOf(n); IsChecked(n) && r && !IsNullOrUnassigned(r->Value))
                    level->AddValue(r->Value);
        }
    }
    Notify(user);
}

void TTaskFilterTreeView::Notify(bool apply)
{
    // Stops recursion: a handler that sets a value in this filter comes back here and finds the
    // events switched off. The guard turns them on again at the end of the block, even after an
    // exception and before OnApply runs.
    if (m_notifyEnabled) {
        m_notifyEnabled = false;
        auto again = qScopeGuard([this] { m_notifyEnabled = true; });
        if (OnValueChanged)
            OnValueChanged(this);
        FireTaskEvent(this, m_events, etChange, CommandSink);
    }
    if (apply && m_searchAfterChange && OnApply)
        OnApply(this);
}

void TTaskFilterTreeView::SaveChecks()
{
    if (!m_multiSelect)
        return;
    std::unique_ptr<TSave> save;
    if (Wired && m_saveType != 0 && !m_saveKey.isEmpty())
        save = std::make_unique<TSave>(this, m_saveType, m_saveKey);
    for (int t = 0; t < m_tree->TopCount(); ++t) {
        TTreeNode *top = m_tree->TopItem(t);
        const TFilterTreeItem *level = LevelOf(top);
        if (!level)
            continue;
        QStringList keys;
        // Keys of checked records without a value are saved as well, unlike in SyncValues:
        // ApplyImages checks a folder only if its own key is in the list.
        for (TTreeNode *n : LevelNodes(top))
            if (const TTreeList *r = RecordOf(n); IsChecked(n) && r)
                keys << r->Key;
        const QString text = TStringList::ToCommaText(keys);
        // An empty text is stored too, otherwise cleared checks would return. Levels with no top
        // node are not touched, so their earlier checks remain for a later load.
        m_checkedKeys[level->Name()] = text;
        if (save)
            save->WriteString(level->Name(), text);
    }
}

void TTaskFilterTreeView::SelectionChanged(TTreeNode *node)
{
    // Ignores selections made by the code itself, and those in multi-select mode, where the boxes
    // decide the values.
    if (!m_changeEnabled || m_multiSelect || !node)
        return;
    const TTreeList *r = RecordOf(node);
    if (!r || r->Key == m_selectedId)
        return;
    TWait wait;
    m_selectedId = r->Key;
    SyncValues(true);
}

void TTaskFilterTreeView::ToggleNode(TTreeNode *node)
{
    if (!m_multiSelect || !node)
        return;
    // A partly checked node counts as unchecked, so the first toggle checks its whole branch and
    // the next one clears it.
    const int state = IsChecked(node) ? ImageUnchecked : ImageChecked;
    TWait wait;
    CheckSubtree(node, state);
    UpdateAncestors(node);
    SyncValues(true);
    SaveChecks();
    // The partial mark of a distant ancestor can change while its image stays the same, so the
    // whole view is repainted.
    m_tree->viewport()->update();
}

// The mode must flip first because both calls below read it. Checks need no saving on the way out:
// ToggleNode, ClearChecks and SetValue save them at once, and ApplyImages brings them back.
void TTaskFilterTreeView::SwitchMode()
{
    m_multiSelect = !m_multiSelect;
    ApplyImages();
    SyncValues(true);
}

// Every node is cleared, so no pass over the ancestors is needed. Meant for multi-select mode,
// where the images are check boxes; the action is enabled only there.
void TTaskFilterTreeView::ClearChecks()
{
    for (TTreeNode *n = m_tree->GetFirstNode(); n; n = n->GetNext())
        n->SetImageIndex(ImageUnchecked);
    SyncValues(true);
    SaveChecks();
    m_tree->viewport()->update();
}

// The pointer leads into the level's own list, so the level keeps ownership and a later change of
// values can alter what it shows. An unknown level name gives null.
const QVariantList *TTaskFilterTreeView::GetOracleObject(const QString &levelName)
{
    TFilterTreeItem *level = m_items->FindByName(levelName);
    return level ? &level->Collection() : nullptr;
}

// Returns false without a query or before the first Load has finished. The elements go in as one
// object variable, already converted to the level's element type.
bool TTaskFilterTreeView::DeclareVariable(TDbQuery *query, const QString &levelName, const QString &variableName)
{
    if (!m_loaded || !query)
        return false;
    if (const QVariantList *elements = GetOracleObject(levelName)) {
        query->DeclareVariable(variableName, otObject);
        query->SetComplexVariable(variableName, *elements);
    }
    return true;
}

// Offers one member per level under the level's name, the same name that TakeMemberValue passes on
// to SetValue.
QList<TTaskMember> TTaskFilterTreeView::BindMembers() const
{
    QList<TTaskMember> out;
    for (int i = 0; i < m_items->Count(); ++i)
        out.append({m_items->GetItem(i)->Name(), QString(), int(cftObject), 54, false});
    return out;
}

void TTaskFilterTreeView::TakeMemberValue(const QString &member, const QVariant &value)
{
    // A null or empty value leaves the present choice as it is instead of clearing it.
    if (!VarIsNullOrEmpty(value))
        SetValue(member, CollectionElements(value));
}

void TTaskFilterTreeView::SetValue(const QString &levelName, const QVariantList &elements)
{
    auto holds = [&](const TTreeList *r) {
        if (!r)
            return false;
        for (const QVariant &e : elements)
            if (SameValue(r->Value, e))
                return true;
        return false;
    };
    if (m_multiSelect) {
        for (int t = 0; t < m_tree->TopCount(); ++t) {
            TTreeNode *top = m_tree->TopItem(t);
            TFilterTreeItem *level = LevelOf(top);
            if (!level || level->Name() != levelName)
                continue;
            const QList<TTreeNode *> nodes = LevelNodes(top);
            // With this option on, the new elements replace the old checks; with it off, they are
            // added to them.
            if (level->ClearSetValue())
                for (TTreeNode *n : nodes)
                    n->SetImageIndex(ImageUnchecked);
            // A match checks the node itself and not its branch, unlike a click. Ancestors are
            // then worked out again, so a parent becomes checked when its last unchecked child
            // does.
            for (TTreeNode *n : nodes)
                if (holds(RecordOf(n)) && !IsChecked(n)) {
                    n->SetImageIndex(ImageChecked);
                    UpdateAncestors(n);
                }
            // The values are gathered after all the checks are settled, so a parent that became
            // checked through its children contributes its own value too.
            level->ClearValues();
            for (TTreeNode *n : nodes)
                if (const TTreeList *r = RecordOf(n); IsChecked(n) && r && !IsNullOrUnassigned(r->Value))
                    level->AddValue(r->Value);
        }
        m_tree->viewport()->update();
        SaveChecks();
    } else {
        // One node can be selected at a time, so the search ends at the first match in tree order.
        for (TTreeNode *n = m_tree->GetFirstNode(); n; n = n->GetNext())
            if (holds(RecordOf(n))) {
                // chosen as the user would, told once below without re-opening anything
                m_changeEnabled = false;
                m_tree->SetSelected(n);
                m_changeEnabled = true;
                // SelectionChanged was switched off for this selection, so the key that
                // BeforeDestruction saves has to be recorded by hand.
                m_selectedId = RecordOf(n)->Key;
                TFilterTreeItem *level = LevelOf(n);
                level->ClearValues();
                level->AddValue(RecordOf(n)->Value);
                break;
            }
    }
    // Handlers hear of the change, but OnApply is not called, so a value set from code does not
    // start a search.
    Notify(false);
}

void TTaskFilterTreeView::BeforeDestruction()
{
    // Load fills the key, so a filter destroyed before it was loaded does not overwrite the stored
    // choice with an empty one.
    if (Wired && m_saveType != 0 && !m_saveKey.isEmpty()) {
        try {
            TSave save(this, m_saveType, m_saveKey);
            save.WriteString(QStringLiteral("SelectedID"), m_selectedId);
        } catch (const std::exception &) {
            // a settings file that cannot be written loses the choice, not the task
        }
    }
    TMFrame::BeforeDestruction();
}

// ---- the designer's chooser of a level ------------------------------------------------------------

TListViewFilterDialog::TListViewFilterDialog(TComponent *owner) : TListViewDialog(owner)
{
    SetName(QStringLiteral("ListViewFilterDialog"));
    ListView->AddColumn(QStringLiteral("Фильтр"), 150);
    ListView->AddColumn(QStringLiteral("Наименование"), 250);
}

bool TListViewFilterDialog::Execute(TFilterTreeItems *items)
{
    return ShowRows(items, false, [](TCollectionItem *row, TListItem *item) {
        // The cast holds because TFilterTreeItems is created with TFilterTreeItem as its item
        // class.
        auto *level = static_cast<TFilterTreeItem *>(row);
        item->SetCaption(level->Name());
        item->AddSubItem(level->Caption());
        item->SetImageIndex(TTaskFilterTreeView::ImageValue);
    });
}

QString TListViewFilterDialog::GetSelectedName() const { return SelectedText(QStringLiteral("Name")); }

} // namespace kv
