/*
 * Holds the look of an Excel export as settings objects, and arranges them in a tree of pages,
 * groups and fields. A cell object writes itself to a range format: first its borders, then font,
 * fill, alignment and wrapping. Each tree item owns at most one settings object, picked by its
 * type. The tree itself is a flat collection in which an item names its parent by FK_ID, with 0
 * marking a top item, so questions about enabling, level or ancestry are answered by climbing from
 * child to parent through FindItem.
 */
#include "services/ExcelModel.h"

#include "platform/excel/ExcelTypes.h"

namespace kv {

// ---- borders -------------------------------------------------------------------------------------

TCellBorder::TCellBorder(QObject *parent, int style) : TPersistent(parent), m_style(style) {}

// Style decides whether anything is written at all: with no line style, a weight or colour set
// here is ignored too.
void TCellBorder::ApplyTo(TXlsxBorder &border) const
{
    if (m_style == xl::xlLineStyleNone)
        return; // the border keeps what it has
    border.LineStyle = m_style;
    // Weight 1 and clNone count as unset, so the range keeps its own weight or colour.
    if (m_weight != 1)
        border.Weight = m_weight;
    if (m_color != clNone)
        border.Color = m_color;
}

void TCellBorder::Assign(TPersistent *source)
{
    if (auto *b = qobject_cast<TCellBorder *>(source)) {
        m_color = b->m_color;
        m_style = b->m_style;
        m_weight = b->m_weight;
        return;
    }
    TPersistent::Assign(source);
}

TCellBorders::TCellBorders(QObject *parent, int style)
    : TPersistent(parent), m_top(new TCellBorder(this, style)), m_left(new TCellBorder(this, style)),
      m_right(new TCellBorder(this, style)), m_bottom(new TCellBorder(this, style))
{
}

void TCellBorders::ApplyTo(TXlsxRangeFormat &range) const
{
    m_top->ApplyTo(range.Border(xl::xlEdgeTop));
    m_left->ApplyTo(range.Border(xl::xlEdgeLeft));
    m_right->ApplyTo(range.Border(xl::xlEdgeRight));
    m_bottom->ApplyTo(range.Border(xl::xlEdgeBottom));
}

TRowBorders::TRowBorders(QObject *parent)
    : TCellBorders(parent), m_horizontal(new TCellBorder(this)), m_vertical(new TCellBorder(this)),
      m_diagonalDown(new TCellBorder(this)), m_diagonalUp(new TCellBorder(this))
{
}

void TRowBorders::ApplyTo(TXlsxRangeFormat &range) const
{
    TCellBorders::ApplyTo(range);
    m_horizontal->ApplyTo(range.Border(xl::xlInsideHorizontal));
    m_vertical->ApplyTo(range.Border(xl::xlInsideVertical));
    m_diagonalDown->ApplyTo(range.Border(xl::xlDiagonalDown));
    m_diagonalUp->ApplyTo(range.Border(xl::xlDiagonalUp));
}

TCellAlignment::TCellAlignment(QObject *parent) : TPersistent(parent) {}

// ---- cells ---------------------------------------------------------------------------------------

TCellExcel::TCellExcel(QObject *parent)
    : TTaskPersistent(parent), m_font(new TBaseFont(this)), m_alignment(new TCellAlignment(this))
{
    m_font->SetSize(10);
}

// Sets the current values and the ones they are later compared with in one go. Call it before
// applying individual settings, since it overwrites colour, alignment and wrapping.
void TCellExcel::SetInitial(TColor color, int vertical, int horizontal, bool wrap, bool alignmentAlwaysStored)
{
    m_color = m_initialColor = color;
    m_alignment->SetVertical(m_initialVertical = vertical);
    m_alignment->SetHorizontal(m_initialHorizontal = horizontal);
    m_wrapText = m_initialWrap = wrap;
    m_alignmentAlwaysStored = alignmentAlwaysStored;
}

bool TCellExcel::IsAlignmentStored() const
{
    // A header starts centred both ways with the flag false, so its alignment is stored only once
    // one direction differs from centre. With the flag true it is stored even when unchanged.
    return m_alignmentAlwaysStored || m_alignment->Vertical() != m_initialVertical
        || m_alignment->Horizontal() != m_initialHorizontal;
}

void TCellExcel::ApplyTo(TXlsxRangeFormat &range) const
{
    TXlsxFormat &f = range.Cells;
    const ui::TFontStyles style = m_font->Style();
    // Font styles are only ever switched on. A range that is already bold stays bold when this
    // font is not, whereas colour, name, size, alignment and wrapping below are overwritten every
    // time.
    if (style.testFlag(ui::fsBold))
        f.Bold = true;
    if (style.testFlag(ui::fsItalic))
        f.Italic = true;
    if (style.testFlag(ui::fsUnderline))
        f.Underline = true;
    if (style.testFlag(ui::fsStrikeOut))
        f.Strikethrough = true;
    f.FontColor = m_font->Color();
    f.FontName = m_font->Name();
    f.FontSize = m_font->Size();
    if (m_color != clNone)
        f.InteriorColor = m_color;
    f.HorizontalAlignment = m_alignment->Horizontal();
    f.VerticalAlignment = m_alignment->Vertical();
    f.WrapText = m_wrapText;
}

THeaderCellExcel::THeaderCellExcel(QObject *parent)
    : TCellExcel(parent), m_borders(new TCellBorders(this, xl::xlContinuous))
{
    Font()->SetStyle(ui::fsBold);
    SetInitial(TColor(0xF2F2F2), xl::xlVAlignCenter, xl::xlHAlignCenter, true, false);
}

bool THeaderCellExcel::IsBordersStored() const
{
    // Compares with the continuous style that the constructor gives these borders. Change both
    // together, or untouched headers would count as modified.
    for (const TCellBorder *b : {m_borders->Top(), m_borders->Left(), m_borders->Right(), m_borders->Bottom()})
        if (!b->IsDefault(xl::xlContinuous))
            return true;
    return false;
}

void THeaderCellExcel::ApplyTo(TXlsxRangeFormat &range) const
{
    m_borders->ApplyTo(range);
    TCellExcel::ApplyTo(range);
}

TRowCellExcel::TRowCellExcel(QObject *parent) : TCellExcel(parent), m_borders(new TRowBorders(this)) {}

void TRowCellExcel::ApplyTo(TXlsxRangeFormat &range) const
{
    m_borders->ApplyTo(range);
    TCellExcel::ApplyTo(range);
}

TFooterCellExcel::TFooterCellExcel(QObject *parent) : TCellExcel(parent), m_borders(new TCellBorders(this))
{
    Font()->SetStyle(ui::fsBold);
}

void TFooterCellExcel::ApplyTo(TXlsxRangeFormat &range) const
{
    m_borders->ApplyTo(range);
    TCellExcel::ApplyTo(range);
}

// ---- item settings -------------------------------------------------------------------------------

TPageExcel::TPageExcel(QObject *parent) : TBaseExcel(parent), m_autoFit(new TAutoFitExcel(this)) {}

TGroupExcel::TGroupExcel(QObject *parent) : TBaseExcel(parent), m_cell(new THeaderCellExcel(this)) {}

TFieldExcel::TFieldExcel(QObject *parent)
    : TBaseExcel(parent), m_header(new THeaderCellExcel(this)), m_row(new TRowCellExcel(this)),
      m_footer(new TFooterCellExcel(this))
{
}

// ---- tree ----------------------------------------------------------------------------------------

TExcelTreeItem::TExcelTreeItem(TCollection *collection)
    : TTaskCollectionItem(nullptr), m_events(new TTaskEvents(this)), m_condition(new TRunConditionItems(this))
{
    // Joining waits until the constructor body, when m_events and m_condition exist, so the
    // collection receives an item whose members are built.
    if (collection)
        SetCollection(collection);
}

// Changing the type destroys the old settings object with its values, so pointers to it must not
// be kept across this call. Setting the same type again leaves the settings intact.
void TExcelTreeItem::SetType(TExcelTreeType type)
{
    if (type == m_type)
        return;
    m_type = type;
    delete m_excel;
    // Cleared before the switch because a type without settings creates nothing, and the pointer
    // would otherwise refer to the deleted object.
    m_excel = nullptr;
    switch (type) {
    case ettPage: m_excel = new TPageExcel(this); break;
    case ettGroup: m_excel = new TGroupExcel(this); break;
    case ettField: m_excel = new TFieldExcel(this); break;
    default: break;
    }
    if (m_excel)
        m_excel->SetOID(OID());
}

void TExcelTreeItem::SetOID(int oid)
{
    TTaskCollectionItem::SetOID(oid);
    m_events->SetOID(oid);
}

QString TExcelTreeItem::GetHiddenProperties() const
{
    QString text = QStringLiteral("ID;FK_ID;Type;Caption;TPageExcel::DataSetID;TFieldExcel::FieldName;"
                                  "TBaseFont::Quality;TBaseFont::Pitch;TBaseFont::Orientation;TBaseFont::Height;"
                                  "TBaseFont::Charset");
    // Events stays visible for page items only.
    if (m_type != ettPage)
        text += QStringLiteral(";Events");
    return text;
}

TExcelTreeItems::TExcelTreeItems(QObject *owner)
    : TTaskCollection(TCollectionItemClass::Of<TExcelTreeItem>(), owner)
{
}

// Returns one more than the highest ID: 1, 2 and 5 give 6, so gaps are not refilled, but removing
// 5 makes the next one 3. An empty collection gives 1, which keeps new IDs clear of the 0 that
// means no parent.
int TExcelTreeItems::GetNextID() const
{
    int id = 0;
    for (int i = 0; i < Count(); ++i)
        id = qMax(id, GetItem(i)->ID());
    return id + 1;
}

TExcelTreeItem *TExcelTreeItems::Add(int fkId, TExcelTreeType type, const QString &caption)
{
    // Taken before the new item joins, so only the existing items are counted.
    const int id = GetNextID();
    // The cast holds because the constructor names TExcelTreeItem as the item class.
    auto *item = static_cast<TExcelTreeItem *>(TCollection::Add());
    item->SetID(id);
    item->SetFK_ID(fkId);
    item->SetType(type);
    item->SetCaption(caption);
    return item;
}

// A linear search that returns the first match, or null if there is none. The climbing methods
// call it once per level.
TExcelTreeItem *TExcelTreeItems::FindItem(int id) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->ID() == id)
            return GetItem(i);
    return nullptr;
}

// With item 3 under 2 and 2 under 1, asking for 3 returns item 1; a top item returns itself. An
// unknown ID or a missing parent gives null.
TExcelTreeItem *TExcelTreeItems::FindTopItem(int id) const
{
    TExcelTreeItem *item = FindItem(id);
    // a chain longer than the collection runs in a circle and reaches no top
    for (int steps = 0; item && steps <= Count(); ++steps) {
        if (item->FK_ID() == 0)
            return item;
        item = FindItem(item->FK_ID());
    }
    return nullptr;
}

// An item is enabled only if it and all its ancestors are switched on and meet their conditions,
// so disabling a page disables everything below it.
bool TExcelTreeItems::IsEnabled(int id) const
{
    TExcelTreeItem *item = FindItem(id);
    for (int steps = 0; item && steps <= Count(); ++steps) {
        if (!item->Enabled())
            return false;
        // An empty condition list counts as met and is not evaluated.
        if (item->Condition()->Count() > 0 && !item->Condition()->Evaluate(0))
            return false;
        if (item->FK_ID() == 0)
            return true;
        item = FindItem(item->FK_ID());
    }
    // Reached when the ID is unknown, a parent is missing or the links form a circle; all of these
    // count as disabled.
    return false;
}

// Counts the links climbed: 0 for a top item, 2 for an item two below it. An unknown ID also gives
// 0, and a circle stops at Count() + 1.
int TExcelTreeItems::GetLevel(int id) const
{
    TExcelTreeItem *item = FindItem(id);
    int level = 0;
    while (item && item->FK_ID() != 0 && level <= Count()) {
        ++level;
        item = FindItem(item->FK_ID());
    }
    return level;
}

bool TExcelTreeItems::IsDescendant(int id, const TExcelTreeItem *ancestor) const
{
    if (!ancestor)
        return false;
    TExcelTreeItem *item = FindItem(id);
    for (int steps = 0; item && steps <= Count(); ++steps) {
        if (item->FK_ID() == 0)
            return false;
        // Compares the parent link, not the item itself, so a top item is not its own descendant.
        if (item->FK_ID() == ancestor->ID())
            return true;
        item = FindItem(item->FK_ID());
    }
    return false;
}

// Reaches only the items present now; those added later need another call.
void TExcelTreeItems::SetOnGetValue(const TConditionValueEvent &fn)
{
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->Condition()->SetOnGetValue(fn);
}

} // namespace kv
