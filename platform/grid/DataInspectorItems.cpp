/*
 * Implements the rows of a data inspector grid as a tree of items, where each item shows one
 * dataset field and can own a nested collection of further items. An item reaches its field
 * through its own data link when that link has a source, and through the grid's link otherwise.
 * Many settings follow one scheme: a bit in m_assigned says whether the item's own value counts,
 * and without it the value comes from the grid or the field. GetBarType sorts an item into a kind,
 * and that kind steers both the text it shows and how its value is stepped. Writing needs an
 * order: test with BaseCanModify, put the grid's data link into edit mode, then set the field,
 * because UpdateDataValues and SetCheckboxState do not start editing themselves.
 */
#include "platform/grid/DataInspectorItems.h"

#include "platform/grid/DataInspector.h"
#include "platform/grid/DataInspectorEdit.h"
#include "platform/core/Variants.h"
#include "platform/grid/InspectorPopups.h"

#include <QLocale>

namespace kv {

namespace {

// ftMemo is not in this set, so GetBarType can answer ctCommon for a plain memo field where a
// ftWideMemo field gives ctBlobField.
bool IsBlobType(TFieldType t) { return t == ftBlob || t == ftOraBlob || t == ftOraClob || t == ftWideMemo; }

// Linear search that returns the first match, so with duplicate lines the lowest index wins; -1
// means not found. The index is used by callers as a position in a parallel list, which is why
// order in the lists matters.
int FindText(const TStrings *list, const QString &text, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    for (int i = 0; i < list->Count(); ++i)
        if (list->Strings(i).compare(text, cs) == 0)
            return i;
    return -1;
}

} // namespace

// Turns the field's KeyFields text into field objects of the same dataset, in the order written:
// "ID; CODE" gives ID, then CODE, because each name is trimmed. Names the dataset does not have
// are left out, so a position in the result counts found fields, not names. A null or detached
// field gives an empty list.
QList<TField *> InspectorKeyFields(const TField *f)
{
    QList<TField *> out;
    if (!f || !f->DataSet())
        return out;
    for (const QString &n : f->KeyFields().split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (TField *k = f->DataSet()->FindField(n.trimmed()))
            out << k;
    return out;
}

// One key that cannot be modified blocks the whole set. An empty key list also answers false, and
// BaseCanModify depends on that when it takes the first key without testing the list again.
bool InspectorKeysCanModify(const TField *f)
{
    const QList<TField *> keys = InspectorKeyFields(f);
    if (keys.isEmpty())
        return false;
    for (TField *k : keys)
        if (!k->CanModify())
            return false;
    return true;
}

// ---- field link ----------------------------------------------------------------------------------

void TMInspectorFieldDataLink::DataSetChanged()
{
    TFieldDataLink::DataSetChanged();
    // InspectorItem is filled in by the item's constructor after the link exists, so it can still
    // be null here.
    TDBDataInspectorEh *grid = InspectorItem ? InspectorItem->DataInspector() : nullptr;
    // Only the active item passes its own link's change on to the grid's link. ChildDataChanged is
    // up for exactly the length of that nested call, which lets code run by it tell this case from
    // a change in the grid's own data.
    if (grid && grid->GetActiveItem() == InspectorItem) {
        grid->ChildDataChanged = true;
        grid->DataLink()->DataSetChanged();
        grid->ChildDataChanged = false;
    }
}

// ---- collection ----------------------------------------------------------------------------------

TInspectorCollectionEh::TInspectorCollectionEh(TDBDataInspectorEh *control, TInspectorItemEh *parentItem, QObject *owner)
    : TCollection(TCollectionItemClass::Of<TInspectorItemEh>(), owner), m_control(control), m_parentItem(parentItem)
{
}

// A nested collection is built with a null control, so it finds the grid by climbing: parent item,
// that item's collection, and so on up to the top collection, which holds m_control. The result is
// null when the top has no grid.
TDBDataInspectorEh *TInspectorCollectionEh::Control() const
{
    return m_parentItem ? m_parentItem->DataInspector() : m_control;
}

// The downcast here and in Insert and Items relies on the constructor registering TInspectorItemEh
// as the collection's item class.
TInspectorItemEh *TInspectorCollectionEh::Add() { return static_cast<TInspectorItemEh *>(TCollection::Add()); }

TInspectorItemEh *TInspectorCollectionEh::Insert(int index)
{
    return static_cast<TInspectorItemEh *>(TCollection::Insert(index));
}

TInspectorItemEh *TInspectorCollectionEh::Items(int index) const
{
    return static_cast<TInspectorItemEh *>(TCollection::Items(index));
}

void TInspectorCollectionEh::Update(TCollectionItem *item)
{
    TCollection::Update(item);
    // A change in the collection can alter how many rows there are, so the grid is told to recheck
    // its row count before it is asked to repaint.
    if (TDBDataInspectorEh *g = Control()) {
        g->MarkRowCountCheck();
        g->Invalidate();
    }
}

// ---- item ----------------------------------------------------------------------------------------

TInspectorItemEh::TInspectorItemEh(TCollection *collection)
    : TCollectionItem(collection), m_items(new TInspectorCollectionEh(nullptr, this, this)),
      m_keyList(new TStringList(this)), m_pickList(new TStringList(this)),
      m_link(std::make_unique<TMInspectorFieldDataLink>()), m_editButtons(new TEditButtonsEh(this)),
      m_specialRow(new TSpecRowEh(this)), m_mruList(new TMRUListEh(this)), m_visibleOptions(new TVisibleOptionsEh(this)),
      m_font(new TFont(this))
{
    // The link needs this back pointer in DataSetChanged to find the grid and compare itself with
    // the active item.
    m_link->InspectorItem = this;
    m_link->OnDataChange = [this](TFieldDataLink *) { Invalidate(); };
    m_editButtons->OnChange = [this] { Changed(); };
    m_specialRow->OnChange = [this] { Changed(); };
    // Any edit made directly on the font object lands in FontChanged, which marks the font as the
    // item's own. That is why Font() has to guard its own internal assignment.
    m_font->OnChange = [this](TFont *) { FontChanged(); };
    if (TDBDataInspectorEh *g = DataInspector())
        g->MarkRowCountCheck();
}

TInspectorItemEh::~TInspectorItemEh()
{
    // The font is owned by this item as a child and outlives this destructor body, so its handler,
    // which captures this, is cut first.
    m_font->OnChange = nullptr;
    // The link is detached while the item is still whole, because a notification from it would
    // call back into the item.
    m_link->SetDataSource(nullptr);
    // A grid that is being torn down is left alone; otherwise it loses a row here and has to
    // recount.
    if (TDBDataInspectorEh *g = DataInspector(); g && !g->Destroying()) {
        g->MarkRowCountCheck();
        g->Invalidate();
    }
}

TDBDataInspectorEh *TInspectorItemEh::DataInspector() const
{
    // The cast gives null both for an item without a collection and for one in another kind of
    // collection, so callers treat a missing grid as a normal case.
    auto *c = qobject_cast<TInspectorCollectionEh *>(Collection());
    return c ? c->Control() : nullptr;
}

TInspectorItemEh *TInspectorItemEh::ParentItem() const
{
    auto *c = qobject_cast<TInspectorCollectionEh *>(Collection());
    return c ? c->ParentItem() : nullptr;
}

int TInspectorItemEh::Level() const
{
    // Counts ancestors: a top item is level 0, its child 1, its grandchild 2.
    int n = 0;
    for (TInspectorItemEh *p = ParentItem(); p; p = p->ParentItem())
        ++n;
    return n;
}

bool TInspectorItemEh::HaveVisibleItem() const
{
    // Looks at direct children only, and ignores whether this item is expanded.
    for (TCollectionItem *c : m_items->ItemList())
        if (static_cast<TInspectorItemEh *>(c)->Visible())
            return true;
    return false;
}

TInspectorItemEh *TInspectorItemEh::GetNextSibling(bool visibleOnly) const
{
    TCollection *c = Collection();
    if (!c)
        return nullptr;
    for (int i = Index() + 1; i < c->Count(); ++i) {
        auto *it = static_cast<TInspectorItemEh *>(c->Items(i));
        if (!visibleOnly || it->Visible())
            return it;
    }
    return nullptr;
}

TInspectorItemEh *TInspectorItemEh::GetPriorSibling(bool visibleOnly) const
{
    TCollection *c = Collection();
    if (!c)
        return nullptr;
    for (int i = Index() - 1; i >= 0; --i) {
        auto *it = static_cast<TInspectorItemEh *>(c->Items(i));
        if (!visibleOnly || it->Visible())
            return it;
    }
    return nullptr;
}

TInspectorItemEh *TInspectorItemEh::GetFirstChild(bool visibleOnly, bool expandedOnly) const
{
    // With expandedOnly a collapsed item answers as if it had no children, which makes tree walks
    // skip its whole branch.
    if (expandedOnly && !m_expanded)
        return nullptr;
    for (TCollectionItem *c : m_items->ItemList())
        if (!visibleOnly || static_cast<TInspectorItemEh *>(c)->Visible())
            return static_cast<TInspectorItemEh *>(c);
    return nullptr;
}

TInspectorItemEh *TInspectorItemEh::GetLastChild(bool visibleOnly, bool expandedOnly) const
{
    if (expandedOnly && !m_expanded)
        return nullptr;
    for (int i = m_items->Count() - 1; i >= 0; --i) {
        TInspectorItemEh *c = m_items->Items(i);
        if (!visibleOnly || c->Visible())
            return c;
    }
    return nullptr;
}

// Walks the tree in display order: first into the children, then to the next sibling, then to the
// next sibling of the nearest ancestor that has one. With A holding A1 and A2, followed by B, the
// order is A, A1, A2, B: A2 has no sibling after it, so the loop climbs to A and finds B. If A is
// collapsed and expandedOnly is set, A leads straight to B. Null marks the end.
TInspectorItemEh *TInspectorItemEh::GetNext(bool visibleOnly, bool expandedOnly) const
{
    if (TInspectorItemEh *c = GetFirstChild(visibleOnly, expandedOnly))
        return c;
    for (const TInspectorItemEh *it = this; it; it = it->ParentItem())
        if (TInspectorItemEh *s = it->GetNextSibling(visibleOnly))
            return s;
    return nullptr;
}

// In the same tree with A expanded, B leads back to A2 and A1 leads back to A. If A is collapsed
// and expandedOnly is set, B leads to A itself. The first top item has no parent, so it gives
// null.
TInspectorItemEh *TInspectorItemEh::GetPrior(bool visibleOnly, bool expandedOnly) const
{
    if (TInspectorItemEh *s = GetPriorSibling(visibleOnly)) {
        if (TInspectorItemEh *last = s->GetLastChild(visibleOnly, expandedOnly))
            return last;
        return s;
    }
    return ParentItem();
}

QString TInspectorItemEh::DisplayName() const
{
    // An item without a caption at index 2 reads "2 - <InspectorItem>".
    return QString::number(Index()) + QStringLiteral(" - ") +
           (m_caption.isEmpty() ? QStringLiteral("<InspectorItem>") : m_caption);
}

// ---- data ----------------------------------------------------------------------------------------

TDataSource *TInspectorItemEh::DataSource() const
{
    if (m_link->DataSource())
        return m_link->DataSource();
    TDBDataInspectorEh *g = DataInspector();
    return g ? g->DataSource() : nullptr;
}

void TInspectorItemEh::SetDataSource(TDataSource *ds)
{
    // Being given the grid's own source is stored as no source at all. If it were kept, the item
    // would stay on the old source when the grid later moves to another one.
    TDBDataInspectorEh *g = DataInspector();
    if (g && ds == g->DataSource())
        ds = nullptr; // the item follows the grid
    m_link->SetDataSource(ds);
    // m_dataField keeps the name independently of the link, so it can be handed to the link again
    // after each change of source.
    m_link->SetFieldName(m_dataField);
    Changed();
}

TDataLink *TInspectorItemEh::DataLink() const
{
    if (m_link->DataSource())
        return m_link.get();
    TDBDataInspectorEh *g = DataInspector();
    return g ? g->DataLink() : nullptr;
}

// Which copy of the name is read depends on whether the link has its own source, the same test
// that DataSource and DataLink use, so the three agree.
QString TInspectorItemEh::DataField() const { return m_link->DataSource() ? m_link->FieldName() : m_dataField; }

void TInspectorItemEh::SetDataField(const QString &name)
{
    m_dataField = name;
    m_link->SetFieldName(name);
    Changed();
}

// The field is looked up by name on each call and no pointer is kept, so nothing goes stale when
// the dataset recreates its fields. Callers must expect null for a missing source, dataset, name
// or field.
TField *TInspectorItemEh::Field() const
{
    TDataSource *ds = DataSource();
    if (!ds || !ds->DataSet() || DataField().isEmpty())
        return nullptr;
    return ds->DataSet()->FindField(DataField());
}

TDataSet *TInspectorItemEh::UsedLookupDataSet() const
{
    TField *f = Field();
    return f && f->Lookup() ? f->LookupDataSet() : nullptr;
}

TPopupDataGridEh *TInspectorItemEh::DataList()
{
    // The popup list is built on first use and has no parent, so the item's destroyed signal is
    // what frees it. The connection has the popup as receiver and therefore disappears if the
    // popup goes first.
    if (!m_dataList) {
        m_dataList = new TPopupDataGridEh;
        m_dataList->setObjectName(QStringLiteral("DataList"));
        connect(this, &QObject::destroyed, m_dataList, &QObject::deleteLater);
    }
    return m_dataList;
}

// ---- plain setters -------------------------------------------------------------------------------

void TInspectorItemEh::Changed()
{
    // This only repaints. Setters that change which rows exist or how high they are use
    // ApplySettings or RefreshItem instead.
    if (TCollection *c = Collection())
        if (auto *ic = qobject_cast<TInspectorCollectionEh *>(c))
            if (ic->Control())
                ic->Control()->Invalidate();
}

void TInspectorItemEh::Invalidate()
{
    if (TDBDataInspectorEh *g = DataInspector())
        g->Invalidate();
}

void TInspectorItemEh::SetCaption(const QString &v)
{
    m_caption = v;
    Invalidate();
}

void TInspectorItemEh::SetTitleHint(const QString &v) { m_titleHint = v; }

void TInspectorItemEh::SetCellHeight(int v)
{
    if (m_cellHeight == v)
        return;
    m_cellHeight = v;
    if (TDBDataInspectorEh *g = DataInspector())
        g->RefreshItem(this);
}

void TInspectorItemEh::SetAlignment(ui::TAlignment v)
{
    if (m_alignment != v) {
        m_alignment = v;
        Invalidate();
    }
}

void TInspectorItemEh::SetExpanded(bool v)
{
    if (m_expanded == v)
        return;
    // Expansion, like visibility, changes the set of rows that a walk with GetNext can reach, so a
    // repaint would not be enough.
    m_expanded = v;
    if (TDBDataInspectorEh *g = DataInspector())
        g->ApplySettings();
}

void TInspectorItemEh::SetVisible(bool v)
{
    if (m_visible == v)
        return;
    m_visible = v;
    if (TDBDataInspectorEh *g = DataInspector())
        g->ApplySettings();
}

void TInspectorItemEh::SetKeyList(TStrings *v)
{
    // The item's own list object stays the same and only its content is replaced; null empties it.
    if (v)
        m_keyList->Assign(v);
    else
        m_keyList->Clear();
    Invalidate();
}

void TInspectorItemEh::SetPickList(TStrings *v)
{
    if (v)
        m_pickList->Assign(v);
    else
        m_pickList->Clear();
    Invalidate();
}

void TInspectorItemEh::SetButtonStyle(TColumnButtonStyleEh v)
{
    if (m_buttonStyle != v) {
        m_buttonStyle = v;
        Changed();
    }
}

void TInspectorItemEh::SetDropDownWidth(int v)
{
    if (m_dropDownWidth != v) {
        m_dropDownWidth = v;
        Changed();
    }
}

void TInspectorItemEh::SetNotInKeyListIndex(int v)
{
    // This index is the fallback for a value missing from the key list: DisplayText reads it as a
    // position in the pick list, GetImageIndex as the image number itself. A negative one gives
    // blank text.
    if (m_notInKeyListIndex != v) {
        m_notInKeyListIndex = v;
        Invalidate();
    }
}

void TInspectorItemEh::SetDisplayFormat(const QString &v)
{
    if (m_displayFormat != v) {
        m_displayFormat = v;
        Changed();
    }
}

void TInspectorItemEh::SetImageList(TCustomImageList *v)
{
    m_imageList = v;
    Invalidate();
}

void TInspectorItemEh::SetShowImageAndText(bool v)
{
    if (m_showImageAndText != v) {
        m_showImageAndText = v;
        Changed();
    }
}

void TInspectorItemEh::SetCustomControl(QWidget *control)
{
    TDBDataInspectorEh *g = DataInspector();
    // The grid cannot be embedded as an editor inside one of its own rows.
    if (g && control == static_cast<QWidget *>(g))
        return;
    if (m_customControl == control)
        return;
    // Only the pointer is replaced; the previous control is neither hidden nor deleted here.
    m_customControl = control;
    if (control) {
        // The control is hidden before the grid sets it up, and setup is left out while there is
        // no data source.
        control->hide();
        if (g && DataSource())
            g->InitCustomEdit(control, this);
    }
    // While a batch update of the collection is open, the repaint is left out.
    if (g && (!Collection() || Collection()->UpdateCount() == 0))
        g->Invalidate();
}

// ---- settings with defaults ----------------------------------------------------------------------

TColor TInspectorItemEh::Color() const
{
    // The cvColor bit, not the colour's value, decides between own and inherited, so an inherited
    // colour follows the grid when that changes.
    if (m_assigned & TInspectorEnumsEh::cvColor)
        return m_color;
    TDBDataInspectorEh *g = DataInspector();
    return g ? g->Color() : clWindow;
}

void TInspectorItemEh::SetColor(TColor v)
{
    // The bit is tested together with the value. Setting the very colour the item inherits now
    // must still go through, because it pins the item to it from then on.
    if ((m_assigned & TInspectorEnumsEh::cvColor) && m_color == v)
        return;
    m_color = v;
    m_assigned |= TInspectorEnumsEh::cvColor;
    Changed();
}

bool TInspectorItemEh::IsColorStored() const
{
    // An assigned colour that equals the grid's present one is reported as not worth storing,
    // although the item stays pinned to it while it lives.
    if (!(m_assigned & TInspectorEnumsEh::cvColor))
        return false;
    TDBDataInspectorEh *g = DataInspector();
    return m_color != (g ? g->Color() : clWindow);
}

TFont *TInspectorItemEh::Font() const
{
    // An item without its own font copies the grid's font into m_font when read, and only if they
    // differ. m_syncingFont keeps FontChanged from setting cvFont during that copy; without it,
    // the first read would turn an inherited font into an own one.
    if (!(m_assigned & TInspectorEnumsEh::cvFont)) {
        TDBDataInspectorEh *g = DataInspector();
        if (g && !g->Font()->Equals(*m_font)) {
            auto *self = const_cast<TInspectorItemEh *>(this);
            self->m_syncingFont = true;
            m_font->Assign(g->Font());
            self->m_syncingFont = false;
        }
    }
    return m_font;
}

void TInspectorItemEh::SetFont(TFont *v)
{
    m_font->Assign(v);
    // The bit is set here as well, so the font counts as the item's own whether or not Assign
    // fires the change handler.
    m_assigned |= TInspectorEnumsEh::cvFont;
    Changed();
}

void TInspectorItemEh::FontChanged()
{
    if (m_syncingFont)
        return;
    m_assigned |= TInspectorEnumsEh::cvFont;
    Changed();
}

bool TInspectorItemEh::ReadOnly() const
{
    // An own value wins in both directions: an item set to false answers false even under a
    // read-only grid. Editing is still refused in that case, because BaseCanModify tests the grid
    // separately.
    if (m_assigned & TInspectorEnumsEh::cvReadOnly)
        return m_readOnly;
    TField *f = Field();
    TDBDataInspectorEh *g = DataInspector();
    if (g)
        return g->ReadOnly() || (f && f->ReadOnly());
    return f && f->ReadOnly();
}

void TInspectorItemEh::SetReadOnly(bool v)
{
    TDBDataInspectorEh *g = DataInspector();
    TField *f = Field();
    // With live data the flag goes to the field itself, so other users of that field see it too,
    // and the item's own value and bit stay untouched. Without live data the item keeps the flag.
    if (g && g->DataLink()->Active() && f) {
        f->SetReadOnly(v);
    } else if (!((m_assigned & TInspectorEnumsEh::cvReadOnly) && m_readOnly == v)) {
        m_readOnly = v;
        m_assigned |= TInspectorEnumsEh::cvReadOnly;
        Changed();
    }
    Invalidate();
}

bool TInspectorItemEh::IsReadOnlyStored() const
{
    if (!(m_assigned & TInspectorEnumsEh::cvReadOnly))
        return false;
    TField *f = Field();
    TDBDataInspectorEh *g = DataInspector();
    // This repeats the fallback of ReadOnly(), so the two must be changed together.
    const bool def = g ? (g->ReadOnly() || (f && f->ReadOnly())) : (f && f->ReadOnly());
    return m_readOnly != def;
}

QString TInspectorItemEh::LookupDisplayFields() const
{
    if (m_assigned & TInspectorEnumsEh::cvLookupDisplayFields)
        return m_lookupDisplayFields;
    if (DataInspector()) {
        TField *f = Field();
        return f ? f->LookupResultField() : QString();
    }
    return QString();
}

void TInspectorItemEh::SetLookupDisplayFields(const QString &v)
{
    TField *f = DataInspector() ? Field() : nullptr;
    const QString def = f ? f->LookupResultField() : QString();
    // Unlike the colour, a value equal to the default does not set the bit, so the item goes on
    // following the field's LookupResultField. Once the bit is set, later values are kept even if
    // they match the default.
    if ((m_assigned & TInspectorEnumsEh::cvLookupDisplayFields) || v != def) {
        m_lookupDisplayFields = v;
        m_assigned |= TInspectorEnumsEh::cvLookupDisplayFields;
    }
    Changed();
}

bool TInspectorItemEh::IsLookupDisplayFieldsStored() const
{
    if (!(m_assigned & TInspectorEnumsEh::cvLookupDisplayFields))
        return false;
    TField *f = DataInspector() ? Field() : nullptr;
    return m_lookupDisplayFields != (f ? f->LookupResultField() : QString());
}

// Each use produces a getter, a setter and a stored test for one flag that falls back to the
// property of the same name in the grid's ItemDefValues, or to false without a grid. The setter
// skips work only if the flag is already assigned with that value, so setting the current default
// still pins it. The last argument says whether a change repaints.
#define KV_ITEM_DEFAULTED_BOOL(Name, member, flag, notify)                                                          \
    bool TInspectorItemEh::Name() const                                                                             \
    {                                                                                                               \
        if (m_assigned & TInspectorEnumsEh::flag)                                                                  \
            return member;                                                                                          \
        TDBDataInspectorEh *g = DataInspector();                                                                    \
        return g ? g->ItemDefValues()->Name() : false;                                                              \
    }                                                                                                               \
    void TInspectorItemEh::Set##Name(bool v)                                                                        \
    {                                                                                                               \
        if ((m_assigned & TInspectorEnumsEh::flag) && member == v)                                                 \
            return;                                                                                                 \
        member = v;                                                                                                 \
        m_assigned |= TInspectorEnumsEh::flag;                                                                     \
        if (notify)                                                                                                 \
            Changed();                                                                                              \
    }                                                                                                               \
    bool TInspectorItemEh::Is##Name##Stored() const                                                                 \
    {                                                                                                               \
        if (!(m_assigned & TInspectorEnumsEh::flag))                                                               \
            return false;                                                                                           \
        TDBDataInspectorEh *g = DataInspector();                                                                    \
        return member != (g ? g->ItemDefValues()->Name() : false);                                                  \
    }

// Only the first two ask for a repaint. TMItemDefValues::Assign makes the same split: these two go
// through repainting setters, the four drop-down settings do not.
KV_ITEM_DEFAULTED_BOOL(AlwaysShowEditButton, m_alwaysShowEditButton, cvAlwaysShowEditButton, true)
KV_ITEM_DEFAULTED_BOOL(EndEllipsis, m_endEllipsis, cvEndEllipsis, true)
KV_ITEM_DEFAULTED_BOOL(AutoDropDown, m_autoDropDown, cvAutoDropDown, false)
KV_ITEM_DEFAULTED_BOOL(DropDownSizing, m_dropDownSizing, cvDropDownSizing, false)
KV_ITEM_DEFAULTED_BOOL(DropDownShowTitles, m_dropDownShowTitles, cvDropDownShowTitles, false)
KV_ITEM_DEFAULTED_BOOL(AutoFitColWidths, m_autoFitColWidths, cvAutoFitColWidths, false)
#undef KV_ITEM_DEFAULTED_BOOL

ui::TTextLayout TInspectorItemEh::Layout() const
{
    if (m_assigned & TInspectorEnumsEh::cvLayout)
        return m_layout;
    TDBDataInspectorEh *g = DataInspector();
    return g ? g->ItemDefValues()->Layout() : ui::tlTop;
}

void TInspectorItemEh::SetLayout(ui::TTextLayout v)
{
    if ((m_assigned & TInspectorEnumsEh::cvLayout) && m_layout == v)
        return;
    m_layout = v;
    m_assigned |= TInspectorEnumsEh::cvLayout;
    Changed();
}

bool TInspectorItemEh::IsLayoutStored() const
{
    if (!(m_assigned & TInspectorEnumsEh::cvLayout))
        return false;
    TDBDataInspectorEh *g = DataInspector();
    return m_layout != (g ? g->ItemDefValues()->Layout() : ui::tlTop);
}

TInspectorEnumsEh::TBiDiMode TInspectorItemEh::BiDiMode() const
{
    return m_biDiMode; // the program runs left to right: the grid's own mode is that too
}

void TInspectorItemEh::SetBiDiMode(TInspectorEnumsEh::TBiDiMode v)
{
    if ((m_assigned & TInspectorEnumsEh::cvBiDiMode) && m_biDiMode == v)
        return;
    m_biDiMode = v;
    m_assigned |= TInspectorEnumsEh::cvBiDiMode;
    Changed();
}

TColor TInspectorItemEh::DropDownTitleColor() const
{
    if (m_assigned & TInspectorEnumsEh::cvDropDownTitleColor)
        return m_dropDownTitleColor;
    TDBDataInspectorEh *g = DataInspector();
    // IsDropDownTitleColorStored compares against this same fallback, so the two constants have to
    // stay equal.
    return g ? g->ItemDefValues()->DropDownTitleColor() : TColor(0xFF00FF);
}

void TInspectorItemEh::SetDropDownTitleColor(TColor v)
{
    if (!(m_assigned & TInspectorEnumsEh::cvDropDownTitleColor) || m_dropDownTitleColor != v) {
        m_dropDownTitleColor = v;
        m_assigned |= TInspectorEnumsEh::cvDropDownTitleColor;
    }
}

bool TInspectorItemEh::IsDropDownTitleColorStored() const
{
    if (!(m_assigned & TInspectorEnumsEh::cvDropDownTitleColor))
        return false;
    TDBDataInspectorEh *g = DataInspector();
    return m_dropDownTitleColor != (g ? g->ItemDefValues()->DropDownTitleColor() : TColor(0xFF00FF));
}

TFont *TInspectorItemEh::DropDownTitleFont() const
{
    // Unlike the item's main font, this is a pointer to a font supplied from outside, of which the
    // item does not take ownership. A null pointer falls back to the default even if the bit is
    // set.
    if ((m_assigned & TInspectorEnumsEh::cvDropDownTitleFont) && m_dropDownTitleFont)
        return m_dropDownTitleFont;
    TDBDataInspectorEh *g = DataInspector();
    return g ? g->ItemDefValues()->DropDownTitleFont() : m_font;
}

void TInspectorItemEh::SetDropDownTitleFont(TFont *v)
{
    // Fonts are compared here by identity, so another object with equal content still replaces the
    // old one.
    if (!(m_assigned & TInspectorEnumsEh::cvDropDownTitleFont) || m_dropDownTitleFont != v) {
        m_dropDownTitleFont = v;
        m_assigned |= TInspectorEnumsEh::cvDropDownTitleFont;
    }
}

bool TInspectorItemEh::IsDropDownTitleFontStored() const
{
    if (!(m_assigned & TInspectorEnumsEh::cvDropDownTitleFont) || !m_dropDownTitleFont)
        return false;
    TDBDataInspectorEh *g = DataInspector();
    return m_dropDownTitleFont != (g ? g->ItemDefValues()->DropDownTitleFont() : m_font);
}

// ---- values --------------------------------------------------------------------------------------

int TInspectorItemEh::ReadRow(int row) const
{
    // A negative row stands for the dataset's current record; the methods below that take a row
    // resolve it through here. -1 comes back when there is no field or dataset.
    if (row >= 0)
        return row;
    TField *f = Field();
    return f && f->DataSet() ? f->DataSet()->CurrentRow() : -1;
}

QString TInspectorItemEh::FieldText(int row) const
{
    TField *f = Field();
    if (!f || !f->DataSet() || !f->DataSet()->Active())
        return QString();
    return f->DataSet()->Text(ReadRow(row), f);
}

bool TInspectorItemEh::IsMemoShown() const
{
    TField *f = Field();
    return f && m_visibleOptions->VisibleType() == TVisibleEnums::vftMemo &&
           (f->DataType() == ftMemo || f->DataType() == ftWideMemo);
}

TColumnEhType TInspectorItemEh::GetBarType() const
{
    // An explicit view type beats anything derived from the field or the lists.
    switch (m_visibleOptions->VisibleType()) {
    case TVisibleEnums::vftCheckBox:
        return TInspectorEnumsEh::ctCheckboxes;
    case TVisibleEnums::vftProgress:
        return TInspectorEnumsEh::ctProgressView;
    case TVisibleEnums::vftURL:
        return TInspectorEnumsEh::ctURLView;
    case TVisibleEnums::vftGantt:
        return TInspectorEnumsEh::ctGanttView;
    default:
        break;
    }
    // The order of these tests decides mixed setups. Three picks and no keys give ctPickList even
    // with an image list. Three keys and three picks with an image list give ctKeyImageList, but
    // ctKeyPickList once m_showImageAndText is on. Keys alone, without picks or images, fall
    // through to the field's type.
    TField *f = Field();
    if (f && f->Lookup())
        return TInspectorEnumsEh::ctLookupField;
    if (m_pickList->Count() > 0 && m_keyList->Count() == 0)
        return TInspectorEnumsEh::ctPickList;
    if (m_imageList && !m_showImageAndText)
        return TInspectorEnumsEh::ctKeyImageList;
    if (m_keyList->Count() > 0 && m_pickList->Count() > 0)
        return TInspectorEnumsEh::ctKeyPickList;
    if (!f)
        return TInspectorEnumsEh::ctCommon;
    if (IsBlobType(f->DataType()))
        return TInspectorEnumsEh::ctBlobField;
    return TInspectorEnumsEh::ctCommon;
}

QString TInspectorItemEh::DisplayText(int row) const
{
    TField *f = Field();
    // A key image item is drawn as a picture alone, so its text is blank even when data is there.
    if (!f || !f->DataSet() || !f->DataSet()->Active() || GetBarType() == TInspectorEnumsEh::ctKeyImageList)
        return QString();
    TDataSet *ds = f->DataSet();
    const int r = ReadRow(row);
    // Keys and picks are parallel lists. With keys "0", "1" and picks "No", "Yes", the value "1"
    // shows "Yes". A value "7" shows "No" if m_notInKeyListIndex is 0 and blank if it is -1. A key
    // with no pick at its position takes the same fallback.
    if (m_keyList->Count() > 0) {
        const int i = FindText(m_keyList, ds->Text(r, f));
        if (i >= 0 && i < m_pickList->Count())
            return m_pickList->Strings(i);
        if (m_notInKeyListIndex >= 0 && m_notInKeyListIndex < m_pickList->Count())
            return m_pickList->Strings(m_notInKeyListIndex);
        return QString();
    }
    if (IsMemoShown())
        return ds->Text(r, f);
    // The special row's text replaces the lookup text when the keys equal its value. With
    // ShowIfNotInKeyList it also does so when the lookup dataset is absent or closed, or the
    // looked-up value is missing.
    if (GetBarType() == TInspectorEnumsEh::ctLookupField && m_specialRow->Visible()) {
        QVariantList keys;
        for (TField *k : InspectorKeyFields(f))
            keys << ds->Cell(r, k);
        // A single key is compared as a plain value and several as a list, the same shape that
        // UpdateDataValues accepts.
        const QVariant key = keys.size() == 1 ? keys[0] : QVariant(keys);
        TDataSet *lookup = f->LookupDataSet();
        if ((keys.size() && VarSameValue(key, m_specialRow->Value())) ||
            (m_specialRow->ShowIfNotInKeyList() && (!lookup || !lookup->Active() || VarIsMissing(ds->Cell(r, f)))))
            return m_specialRow->CellsText();
    }
    if (!m_displayFormat.isEmpty() && IsNumericType(f->DataType())) {
        const QVariant v = ds->Cell(r, f);
        // A missing value stays blank instead of being formatted as a number.
        return VarIsMissing(v) ? QString() : FormatFloat(m_displayFormat, VarAsFloat(v));
    }
    return ds->DisplayText(r, f);
}

int TInspectorItemEh::GetImageIndex(int row) const
{
    TField *f = Field();
    if (!f || !f->DataSet() || !f->DataSet()->Active())
        return -1;
    const QString text = FieldText(row);
    int i = -1;
    // The image number is the position of the field's text in the key list, or in the pick list if
    // there are no keys: with keys "A", "B", "C" the value "B" gives 1. With neither list, a
    // numeric field's value is the number itself.
    if (m_keyList->Count() > 0) {
        i = FindText(m_keyList, text);
    } else if (m_pickList->Count() > 0) {
        i = FindText(m_pickList, text);
    } else if (IsNumericType(f->DataType())) {
        const QVariant v = f->DataSet()->Cell(ReadRow(row), f);
        i = VarIsMissing(v) ? -1 : VarAsInt(v, -1);
    }
    // A numeric field that really holds -1 also ends up with the fallback, because -1 doubles as
    // "not found".
    return i == -1 ? m_notInKeyListIndex : i;
}

ui::TCheckBoxState TInspectorItemEh::CheckboxState(int row) const
{
    TField *f = Field();
    if (!f || !f->DataSet() || !f->DataSet()->Active())
        return ui::cbUnchecked;
    const QVariant v = f->DataSet()->Cell(ReadRow(row), f);
    // Missing data is tested first, so a null boolean shows as grayed and not as unchecked.
    if (VarIsMissing(v))
        return ui::cbGrayed;
    if (f->DataType() == ftBoolean)
        return VarAsBool(v) ? ui::cbChecked : ui::cbUnchecked;
    const QString text = FieldText(row);
    // Upper-casing both sides under one fixed locale makes the match ignore case in the same way
    // on each machine.
    const QLocale ru(QLocale::Russian);
    auto matches = [&](int line) {
        if (line >= m_keyList->Count())
            return false;
        for (const QString &e : m_keyList->Strings(line).split(QLatin1Char(';')))
            if (ru.toUpper(e) == ru.toUpper(text))
                return true;
        return false;
    };
    if (matches(0))
        return ui::cbChecked;
    if (matches(1))
        return ui::cbUnchecked;
    // A value that neither line lists is shown as undecided rather than forced to one side.
    return ui::cbGrayed;
}

void TInspectorItemEh::SetCheckboxState(ui::TCheckBoxState state)
{
    TField *f = Field();
    if (!f)
        return;
    if (state == ui::cbGrayed) {
        f->Clear();
        return;
    }
    if (f->DataType() == ftBoolean) {
        f->SetAsBoolean(state == ui::cbChecked);
        return;
    }
    // The first alternative of the line is what gets written: "Y;YES" stores "Y". If the key list
    // has no such line, an empty text is written.
    const int line = state == ui::cbChecked ? 0 : 1;
    const QString text = line < m_keyList->Count() ? m_keyList->Strings(line).split(QLatin1Char(';')).value(0) : QString();
    UpdateDataValues(text, text, true);
}

bool TInspectorItemEh::BaseCanModify(bool ownTest) const
{
    TDBDataInspectorEh *g = DataInspector();
    // An item without a grid passes this stage; with one, the grid must be writable and its link
    // active and not read-only.
    bool ok = !g || (!g->ReadOnly() && g->DataLink()->Active() && !g->DataLink()->ReadOnly());
    ok = ok && !ReadOnly();
    TField *f = Field();
    if (!ok || !f)
        return false;
    TField *tested = f;
    // A lookup field's value is changed by writing its key fields, so the keys are tested in its
    // place. All of them must be modifiable, and the first then stands for the set in the dataset
    // and blob tests below.
    if (f->Lookup()) {
        if (!InspectorKeysCanModify(f))
            return false;
        const QList<TField *> keys = InspectorKeyFields(f);
        tested = keys.first();
    }
    // The stricter test also asks the field's own CanModify and accepts a blob only if it has an
    // OnGetText handler. The other branch accepts a blob only when it is shown as a memo.
    if (ownTest) {
        if (!tested->CanModify())
            return false;
        if (!tested->DataSet() || !tested->DataSet()->CanModify())
            return false;
        if (tested->IsBlob() && !tested->OnGetText)
            return false;
    } else {
        if (!tested->DataSet() || !tested->DataSet()->CanModify())
            return false;
        if (tested->IsBlob() && !IsMemoShown())
            return false;
    }
    return !g || g->AllowedOperationUpdate();
}

bool TInspectorItemEh::CanModify(bool tryEdit)
{
    bool ok = BaseCanModify(false);
    TDBDataInspectorEh *g = DataInspector();
    // With tryEdit this is more than a question: it puts the dataset into edit mode and marks it
    // modified. Editing() is read back because the request may not succeed. Without a grid the
    // plain test result is returned.
    if (tryEdit && ok && g) {
        g->DataLink()->Edit();
        ok = g->DataLink()->Editing();
        if (ok)
            g->DataLink()->MarkModified();
    }
    return ok;
}

void TInspectorItemEh::UpdateDataValues(const QString &text, const QVariant &value, bool useText)
{
    TField *f = Field();
    TDBDataInspectorEh *g = DataInspector();
    if (!g || !f)
        return;
    // The value reaches the field as text, as key values or directly. The field must already be
    // editable, since edit mode is not requested here.
    if (useText) {
        if (IsMemoShown())
            f->SetAsString(text);
        else
            f->SetText(text);
    } else if (f->Lookup() && !f->KeyFields().isEmpty()) {
        const QList<TField *> keys = InspectorKeyFields(f);
        // Values are matched to keys by position, and keys left over get Null: for keys A and B
        // the single value 5 sets A to 5 and clears B.
        const QVariantList values = value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList{value};
        for (int i = 0; i < keys.size(); ++i)
            keys[i]->SetValue(i < values.size() ? values[i] : kv::Null());
    } else {
        f->SetValue(value);
    }
    // The text is remembered only while the grid's editor is showing, so changes made without it
    // do not enter the list.
    if (m_mruList->AutoAdd() && m_mruList->Active() && g->EditorShowing())
        m_mruList->Add(text);
}

void TInspectorItemEh::SetNextFieldValue(double increment)
{
    if (!BaseCanModify(true))
        return;
    TDBDataInspectorEh *g = DataInspector();
    TField *f = Field();
    g->DataLink()->Edit();
    if (!g->DataLink()->Editing())
        return;
    g->DataLink()->MarkModified();
    // An open editor may hold text that the field does not have yet, so the pick list branch steps
    // from what the user sees.
    const QString current = g->EditorShowing() ? g->InplaceEditor()->text() : f->Text();
    // For the lists, exactly 1.0 means forward and other increments mean back. The size of the
    // increment matters only for numeric fields.
    const bool forward = increment == 1.0;
    // Wraps at both ends: for three entries, forward from 2 gives 0 and back from 0 gives 2. A
    // value not in the list (-1) starts at 0 going forward and at 2 going back. The count must not
    // be zero, hence the empty-list checks before each use.
    auto step = [&](int i, int count) {
        if (forward)
            return (i == -1 || i == count - 1) ? 0 : i + 1;
        return (i == -1 || i == 0) ? count - 1 : i - 1;
    };
    switch (GetBarType()) {
    case TInspectorEnumsEh::ctCheckboxes:
        // A grayed box becomes checked on the first step.
        SetCheckboxState(CheckboxState() == ui::cbChecked ? ui::cbUnchecked : ui::cbChecked);
        return;
    case TInspectorEnumsEh::ctKeyPickList:
    case TInspectorEnumsEh::ctKeyImageList: {
        if (m_keyList->Count() == 0)
            return;
        const int i = FindText(m_keyList, f->Text());
        f->SetValue(m_keyList->Strings(step(i, m_keyList->Count())));
        return;
    }
    case TInspectorEnumsEh::ctPickList: {
        if (m_pickList->Count() == 0)
            return;
        const int i = FindText(m_pickList, current);
        f->SetText(m_pickList->Strings(step(i, m_pickList->Count())));
        return;
    }
    case TInspectorEnumsEh::ctLookupField: {
        // The step is made by moving the lookup dataset's own cursor and then reading the keys
        // where it stops, so that dataset's position changes as a side effect.
        TDataSet *lookup = f->LookupDataSet();
        if (!lookup || !lookup->Active() || lookup->IsEmpty())
            return;
        const QList<TField *> keys = InspectorKeyFields(f);
        QVariantList keyValues;
        for (TField *k : keys)
            keyValues << k->Value();
        // Only the first key decides whether the value counts as empty; an empty value starts at
        // the first lookup record.
        const bool isNull = keyValues.isEmpty() || VarIsMissing(keyValues[0]);
        if (isNull) {
            lookup->First();
        } else {
            const QVariant kv = keyValues.size() == 1 ? keyValues[0] : QVariant(keyValues);
            // Keys that are not in the lookup dataset also restart at its first record, and a step
            // past the end wraps round to it.
            if (!lookup->Locate(f->LookupKeyFields(), kv)) {
                lookup->First();
            } else if (forward || increment > 0) {
                lookup->Next();
                if (lookup->Eof())
                    lookup->First();
            } else {
                lookup->Prior();
                if (lookup->Bof() && lookup->RecNo() <= 1) {
                    const int before = lookup->RecNo();
                    lookup->Last();
                    if (before > 1)
                        lookup->First();
                }
            }
        }
        const QVariant newKey = lookup->FieldValues(f->LookupKeyFields());
        // A single key is wrapped into a list so that one loop serves both cases; a key without a
        // matching entry receives an invalid variant.
        const QVariantList newKeys = newKey.typeId() == QMetaType::QVariantList ? newKey.toList() : QVariantList{newKey};
        for (int i = 0; i < keys.size(); ++i)
            keys[i]->SetValue(newKeys.value(i));
        return;
    }
    default:
        break;
    }
    const TFieldType t = f->DataType();
    if (t == ftSmallint || t == ftInteger || t == ftWord || t == ftFloat || t == ftCurrency || t == ftBCD ||
        t == ftLargeint) {
        // An empty field starts at minus the increment, so the first step gives 0 in either
        // direction.
        const double old = f->IsNull() ? -increment : f->AsFloat();
        try {
            if (t == ftFloat || t == ftCurrency || t == ftBCD)
                f->SetAsFloat(old + increment);
            else
                f->SetAsInteger(qint64(std::llround(old + increment)));
        } catch (const EDatabaseError &) {
            // a value outside the field's range: the value stays as it was
        } catch (const EConvertError &) {
        }
    }
}

int TInspectorItemEh::EditButtonsWidth() const
{
    TDBDataInspectorEh *g = DataInspector();
    const bool flat = g ? g->Flat() : true;
    // In flat mode the default width carries one extra pixel for each button, and an item without
    // a grid counts as flat.
    const int def = flat ? FlatButtonWidth() + 1 : 16;
    int w = 0;
    bool hasDefault = false;
    switch (m_buttonStyle) {
    case TInspectorEnumsEh::cbsEllipsis:
    case TInspectorEnumsEh::cbsUpDown:
    case TInspectorEnumsEh::cbsDropDown:
        hasDefault = true;
        break;
    case TInspectorEnumsEh::cbsAuto: {
        TField *f = Field();
        // Under the automatic style a default button is counted only for a writable lookup, pick
        // list or date item. The explicit styles above count it even for a read-only one.
        hasDefault = (f && f->Lookup() && !ReadOnly()) || (m_pickList->Count() > 0 && !ReadOnly()) ||
                     (f && (f->DataType() == ftDate || f->DataType() == ftDateTime) && !ReadOnly());
        break;
    }
    default:
        break;
    }
    if (hasDefault)
        w += def;
    for (int i = 0; i < m_editButtons->Count(); ++i) {
        TEditButtonEh *b = m_editButtons->Items(i);
        // A width of 0 means the default, from which the flat pixel is taken off and then added
        // once for both cases. If FlatButtonWidth() were 10, a button of width 0 would count 11
        // and one of width 20 would count 21.
        if (b->Visible())
            w += (b->Width() > 0 ? b->Width() : def - (flat ? 1 : 0)) + (flat ? 1 : 0);
    }
    return w;
}

// Collects what is needed to draw one cell after defaults are resolved. A negative row means the
// current record, and the position fields get neutral values because an item does not know its
// place in the grid.
void TInspectorItemEh::FillColCellParams(TColCellParamsEh &params, int row) const
{
    params.Col = -1;
    params.Row = -1;
    params.Focused = false;
    params.Font = Font()->ToQFont();
    params.Background = Color();
    params.Alignment = m_alignment;
    params.ImageIndex = GetImageIndex(row);
    params.Text = DisplayText(row);
    params.CheckState = CheckboxState(row);
    params.ReadOnly = ReadOnly();
}

void TInspectorItemEh::DropDown()
{
    TDBDataInspectorEh *g = DataInspector();
    if (g && g->InplaceEditor() && g->EditorShowing())
        g->InplaceEditor()->DropDown();
}

void TInspectorItemEh::DoItemTextChanged()
{
    TDBDataInspectorEh *g = DataInspector();
    if (!g)
        return;
    // The item's own handler runs before the grid's, and both get m_editText, which must therefore
    // hold the new text before this call.
    if (OnItemChanged)
        OnItemChanged(g, this, m_editText);
    g->DoItemChanged(this, m_editText);
}

// ---- defaults object -----------------------------------------------------------------------------

TMItemDefValues::TMItemDefValues(TDBDataInspectorEh *grid, QObject *parent)
    : TPersistent(parent), m_grid(grid), m_titleFont(new TFont(this))
{
}

void TMItemDefValues::Repaint()
{
    // Items read these defaults at the time of use and keep no copy, so a repaint is enough to
    // show a change. Items with their own assigned value are not affected.
    if (m_grid)
        m_grid->Invalidate();
}

void TMItemDefValues::SetAlwaysShowEditButton(bool v)
{
    if (m_alwaysShowEditButton != v) {
        m_alwaysShowEditButton = v;
        Repaint();
    }
}

void TMItemDefValues::SetEndEllipsis(bool v)
{
    if (m_endEllipsis != v) {
        m_endEllipsis = v;
        Repaint();
    }
}

void TMItemDefValues::SetLayout(ui::TTextLayout v)
{
    if (m_layout != v) {
        m_layout = v;
        Repaint();
    }
}

void TMItemDefValues::Assign(TPersistent *source)
{
    if (auto *s = qobject_cast<TMItemDefValues *>(source)) {
        // These two go through their setters so that the grid repaints if they differ; the
        // drop-down values below are stored without a repaint.
        SetAlwaysShowEditButton(s->m_alwaysShowEditButton);
        SetEndEllipsis(s->m_endEllipsis);
        m_autoDropDown = s->m_autoDropDown;
        m_dropDownSizing = s->m_dropDownSizing;
        m_dropDownShowTitles = s->m_dropDownShowTitles;
        m_dropDownTitleColor = s->m_dropDownTitleColor;
        // The font's content is assigned rather than its pointer, so each defaults object keeps a
        // font of its own.
        m_titleFont->Assign(s->m_titleFont);
        return;
    }
    // A source of another class is passed on to the base class to deal with.
    TPersistent::Assign(source);
}

} // namespace kv
