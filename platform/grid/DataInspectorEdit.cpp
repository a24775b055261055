/*
 * Runs the text box that an inspector grid places on its current cell, together with its buttons,
 * drop-down popups and recent-values list. UpdateContents loads it for the cell: it chooses an
 * edit style, which decides the popup and the default button, and then sets mask and text. Key
 * presses pass through HandleKeyDown, then HandleChar and TypeAhead, and the result goes to the
 * grid as an edit text and, for lookup and key-list cells, an edit key. DropDown and CloseUp open
 * and finish the popup of the style; the recent list has its own pair of methods. Both pairs
 * depend on m_activeList, m_listVisible and m_mruVisible, so the style has to be set before a
 * popup can open.
 */
#include "platform/grid/DataInspectorEdit.h"

#include "platform/grid/DataInspector.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/ui/ShortCuts.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

namespace kv {

namespace {


// The first row of a data set's result field that starts with the text (no case); -1 when none.
int LocatePrefix(TDataSet *ds, const QString &resultField, const QString &text, bool whole)
{
    TField *f = ds ? ds->FindField(resultField) : nullptr;
    if (!f || !ds->Active())
        return -1;
    // The loop sees buffered rows, so the rest of the data set is fetched first; otherwise a match
    // further down would be reported as -1.
    ds->FetchAll();
    for (int r = 0; r < ds->BufferedRows(); ++r) {
        const QString v = ds->Text(r, f);
        // With whole set, the entire text must be equal; otherwise a prefix is enough. "pa" finds
        // "Paris" as a prefix but not as a whole. An empty prefix matches the first row.
        if (whole ? v.compare(text, Qt::CaseInsensitive) == 0 : v.startsWith(text, Qt::CaseInsensitive))
            return r;
    }
    return -1;
}

// Reads the key fields of one buffered row, with the names separated by semicolons. One field
// found gives its bare value, several give a list in the order of the names: "id;code" becomes a
// list of two. Names the data set doesn't have are skipped, and if none is found the result is an
// empty list.
QVariant LookupKeyOfRow(TDataSet *ds, const QString &keyFields, int row)
{
    QVariantList out;
    for (const QString &n : keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (TField *k = ds->FindField(n.trimmed()))
            out << ds->Cell(row, k);
    return out.size() == 1 ? out[0] : QVariant(out);
}

// Index of the first line that equals the text, or starts with it when partial is set, ignoring
// case; -1 when there is none. With duplicate lines the first one wins, which matters where the
// index also selects a key.
int PickIndex(const TStrings *list, const QString &text, bool partial)
{
    for (int i = 0; i < list->Count(); ++i) {
        const QString s = list->Strings(i);
        if (partial ? s.startsWith(text, Qt::CaseInsensitive) : s.compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

TDBDataInspectorEditEh::TDBDataInspectorEditEh(TDBDataInspectorEh *grid) : QLineEdit(grid), m_grid(grid)
{
    setObjectName(QStringLiteral("InplaceEditor"));
    setFrame(false);
    hide();
    // QLineEdit emits textEdited for user edits but not for setText. Code here that calls setText
    // must therefore pass the new value to the grid itself if it is meant to be stored.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &) {
        if (m_grid)
            m_grid->SetEditText(m_grid->Col(), m_grid->Row(), ValueText());
        UserChange();
    });
}

TDBDataInspectorEditEh::~TDBDataInspectorEditEh()
{
    // These popups are created here without a parent widget, so no parent deletes them. The data
    // list is not in this group because it comes from the inspector item.
    delete m_pickList;
    delete m_calendar;
    delete m_calculator;
    delete m_mruControl;
}

// Looked up from the grid's current row at each call rather than stored, so it follows the grid
// when the row changes. The result may be null, which callers test for.
TInspectorItemEh *TDBDataInspectorEditEh::GetItem() const { return m_grid->GetItemByRow(m_grid->Row()); }

QString TDBDataInspectorEditEh::ValueText() const
{
    // With an input mask the displayed text is converted by EditMaskValue; without one the plain
    // text is already the value.
    return m_mask.InputMask.isEmpty() ? text() : EditMaskValue(m_mask, displayText());
}

void TDBDataInspectorEditEh::AcceptText(const QString &t)
{
    // setText raises no textEdited signal, so the grid is told explicitly. The value is read back
    // through ValueText so that a mask is taken into account.
    setText(t);
    m_grid->SetEditTextValue(ValueText());
}

bool TDBDataInspectorEditEh::HasNotInListHandler() const
{
    // Tests for a handler without calling it. Its presence decides whether text that matches no
    // list line may stay in the cell with a null key (see TypeAhead and Paste) or is refused.
    TInspectorItemEh *item = GetItem();
    return (item && item->OnNotInList) || m_grid->OnNotInList;
}

// ---- contents and style --------------------------------------------------------------------------

void TDBDataInspectorEditEh::UpdateContents()
{
    TInspectorItemEh *item = GetItem();
    if (!item)
        return;
    TField *f = item->Field();
    TEditStyle style = esSimple;
    // An explicit button style maps straight to an edit style. The automatic style is worked out
    // from the field and the item, and anything else stays a plain text box.
    switch (item->ButtonStyle()) {
    case TInspectorEnumsEh::cbsEllipsis:
        style = esEllipsis;
        break;
    case TInspectorEnumsEh::cbsUpDown:
        style = esUpDown;
        break;
    case TInspectorEnumsEh::cbsDropDown:
        style = esDropDown;
        break;
    case TInspectorEnumsEh::cbsAuto: {
        // For the lookup test below, the item's read-only flag counts only if it was explicitly
        // assigned. The pick list and calendar tests look at ReadOnly directly.
        const bool ownReadOnly = (item->AssignedValues() & TInspectorEnumsEh::cvReadOnly) && item->ReadOnly();
        // The order of the tests is the priority: lookup list, then pick list, then calendar. A
        // lookup field whose keys can't be modified, or whose grid or data link is read-only, can
        // still get a pick list if the item has lines.
        if (f && f->Lookup() && InspectorKeysCanModify(f) && !ownReadOnly && !m_grid->ReadOnly() &&
            m_grid->DataLink()->Active() && !m_grid->DataLink()->ReadOnly())
            style = esDataList;
        else if (f && item->PickList()->Count() > 0 && !item->ReadOnly())
            style = esPickList;
        else if (f && (f->DataType() == ftDate || f->DataType() == ftDateTime) && !item->ReadOnly())
            style = esDateCalendar;
        break;
    }
    default:
        break;
    }
    // Also selects the popup and refreshes the buttons, so it has to follow the choice of style.
    SetEditStyle(style);
    setFont(item->Font()->ToQFont());
    TColCellParamsEh params;
    item->FillColCellParams(params);
    // Text and ReadOnly are set after FillColCellParams, so these values replace whatever it put
    // there.
    params.Text = m_grid->GetEditText(m_grid->Col(), m_grid->Row());
    params.ReadOnly = !item->CanModify(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, ColorToQColor(item->Color()));
    setPalette(pal);
    m_imageIndex = params.ImageIndex;
    // The old text goes before the mask changes, so the new mask isn't applied to the previous
    // cell's text. The new text is set once its mask is in place.
    clear();
    m_mask = TranslateEditMask(m_grid->GetEditMask(m_grid->Col(), m_grid->Row()));
    setInputMask(m_mask.InputMask);
    setText(params.Text);
    // A limit of zero or less means no limit of its own; the box then gets 32767, the QLineEdit
    // default.
    const int limit = m_grid->GetEditLimit();
    setMaxLength(limit > 0 ? limit : 32767);
    // Locks the box only if the item both can't be modified now and is read-only itself. This
    // replaces the state SetEditStyle set earlier.
    setReadOnly(params.ReadOnly && item->ReadOnly());
    setModified(false);
    UpdateEditButtons();
}

void TDBDataInspectorEditEh::SetEditStyle(TEditStyle style)
{
    // The style must be stored before PopupFor runs, because CanDropCalculator reads m_editStyle
    // to decide whether a drop-down cell has a calculator.
    m_editStyle = style;
    m_activeList = PopupFor(style);
    if (TInspectorItemEh *item = GetItem())
        setReadOnly(item->ReadOnly());
    UpdateEditButtons();
    update();
}

// Returns the popup that belongs to a style, creating it when first needed. A null result means
// the style has nothing to drop down, and DropDown then returns at once.
QWidget *TDBDataInspectorEditEh::PopupFor(TEditStyle style)
{
    TInspectorItemEh *item = GetItem();
    switch (style) {
    case esPickList:
        return PickList();
    case esDataList:
        if (!item)
            return nullptr;
        // The list belongs to the item, so another item may bring another list. The close-up
        // callback is attached when the list changes, so that its choice comes back to this
        // editor.
        if (m_dataList != item->DataList()) {
            m_dataList = item->DataList();
            m_dataList->OnCloseUp = [this](bool accept) { CloseUp(accept); };
        }
        return m_dataList;
    case esDateCalendar:
        return Calendar();
    case esDropDown:
    // A drop-down cell has a calculator only on a numeric field. For other fields there is no
    // popup, and the button click is left to the grid.
    case esAltDropDown:
        return CanDropCalculator() ? Calculator() : nullptr;
    default:
        return nullptr;
    }
}

TPopupListboxEh *TDBDataInspectorEditEh::PickList()
{
    if (!m_pickList) {
        m_pickList = new TPopupListboxEh;
        // Releasing the mouse inside the list accepts the line; releasing it outside closes the
        // list without a choice.
        m_pickList->OnMouseUp = [this](bool inside) { CloseUp(inside); };
    }
    return m_pickList;
}

TPopupMonthCalendarEh *TDBDataInspectorEditEh::Calendar()
{
    if (!m_calendar) {
        m_calendar = new TPopupMonthCalendarEh;
        m_calendar->OnCloseUp = [this](bool accept) { CloseUp(accept); };
    }
    return m_calendar;
}

TPopupCalculatorEh *TDBDataInspectorEditEh::Calculator()
{
    // Unlike the calendar and the lists, the calculator gets no close-up callback here. Enter and
    // Escape reach CloseUp through HandleKeyDown.
    if (!m_calculator)
        m_calculator = new TPopupCalculatorEh;
    return m_calculator;
}

TMRUListboxEh *TDBDataInspectorEditEh::MRUListControl()
{
    if (!m_mruControl) {
        m_mruControl = new TMRUListboxEh;
        m_mruControl->OnMouseUp = [this](bool inside) { MRUListCloseUp(inside); };
    }
    return m_mruControl;
}

bool TDBDataInspectorEditEh::CanDropCalculator() const
{
    if (m_editStyle != esDropDown && m_editStyle != esAltDropDown)
        return false;
    TInspectorItemEh *item = GetItem();
    return item && IsNumericField(item->Field());
}

TEditButtonEh *TDBDataInspectorEditEh::GetEditButtonByShortCut(const QKeySequence &shortCut) const
{
    TInspectorItemEh *item = GetItem();
    if (!item)
        return nullptr;
    // Buttons without a short-cut are skipped, since an empty key sequence would equal an empty
    // request. If two buttons share a short-cut, the first one is used.
    for (int i = 0; i < item->EditButtons()->Count(); ++i)
        if (!item->EditButtons()->Items(i)->ShortCut().isEmpty() && item->EditButtons()->Items(i)->ShortCut() == shortCut)
            return item->EditButtons()->Items(i);
    return nullptr;
}

// ---- buttons -------------------------------------------------------------------------------------

void TDBDataInspectorEditEh::UpdateEditButtons()
{
    TInspectorItemEh *item = GetItem();
    const int itemButtons = item ? item->EditButtons()->Count() : 0;
    // Button 0 is the default button of the edit style, and item button i sits at i + 1. The set
    // grows but doesn't shrink: after an item with two buttons there are three widgets, and an
    // item with none hides the last two.
    while (int(m_buttons.size()) < itemButtons + 1) {
        auto *b = new QToolButton(this);
        // A button that took the focus would trigger focusOutEvent, which closes an open list, so
        // the buttons leave the focus in the text box.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(m_grid->Flat());
        // Captured by value in both handlers. It stays correct because buttons are appended and
        // not removed or reordered.
        const int index = int(m_buttons.size());
        connect(b, &QToolButton::pressed, this, [this, index] {
            // The press matters only for the default button: it opens the list or steps the value.
            // The item's handler runs first and can stop this by setting handled. Item buttons act
            // on the click.
            if (index == 0) {
                TInspectorItemEh *it = GetItem();
                bool handled = false, repeat = false;
                if (it && it->OnEditButtonDown)
                    it->OnEditButtonDown(it, false, repeat, handled);
                if (!handled)
                    ButtonDown(false);
            }
        });
        connect(b, &QToolButton::clicked, this, [this, index] { EditButtonClick(index); });
        m_buttons.push_back(b);
    }
    // Left over from an item with more buttons; they are kept for later use.
    for (size_t i = size_t(itemButtons) + 1; i < m_buttons.size(); ++i)
        m_buttons[i]->hide();
    QToolButton *def = m_buttons[0];
    switch (m_editStyle) {
    case esSimple:
        def->hide();
        break;
    case esEllipsis:
        def->setText(QStringLiteral("…"));
        def->setArrowType(Qt::NoArrow);
        def->show();
        break;
    case esUpDown:
    case esAltUpDown:
        def->setText(QStringLiteral("±"));
        def->setArrowType(Qt::NoArrow);
        def->show();
        break;
    default:
        def->setArrowType(Qt::DownArrow);
        def->show();
        break;
    }
    for (int i = 0; i < itemButtons; ++i) {
        TEditButtonEh *eb = item->EditButtons()->Items(i);
        // Runs before the button's properties are read, so that changes it makes to visibility,
        // hint or glyph show up at once.
        m_grid->DoValEditButtonUpdate(m_grid, item, eb);
        QToolButton *b = m_buttons[size_t(i) + 1];
        b->setVisible(eb->Visible());
        b->setEnabled(eb->Enabled());
        b->setToolTip(eb->Hint());
        b->setIcon(eb->Glyph);
        b->setArrowType(eb->Style() == TInspectorEnumsEh::ebsDropDownEh ? Qt::DownArrow : Qt::NoArrow);
        b->setText(eb->Style() == TInspectorEnumsEh::ebsEllipsisEh ? QStringLiteral("…")
                   : eb->Style() == TInspectorEnumsEh::ebsPlusEh  ? QStringLiteral("+")
                   : eb->Style() == TInspectorEnumsEh::ebsMinusEh ? QStringLiteral("-")
                                                                  : QString());
    }
    // Has to come last, because the layout depends on which buttons are hidden by now.
    LayoutButtons();
}

void TDBDataInspectorEditEh::LayoutButtons()
{
    const int def = m_grid->Flat() ? FlatButtonWidth() + 1 : 16;
    // Works from the right edge to the left, so the last item button is rightmost and the default
    // button is next to the text. With a width of 100, an item button of 20 and a default button
    // of 16, they start at 80 and 64, and the text margin becomes 36.
    int x = width();
    TInspectorItemEh *item = GetItem();
    for (int i = int(m_buttons.size()) - 1; i >= 0; --i) {
        QToolButton *b = m_buttons[size_t(i)];
        // isHidden looks at the button's own state. isVisible would also be false while the editor
        // itself is hidden, and no button would then be laid out.
        if (b->isHidden())
            continue;
        int w = def;
        // A width of zero or less on the item button means the common default width.
        if (i > 0 && item && i - 1 < item->EditButtons()->Count() && item->EditButtons()->Items(i - 1)->Width() > 0)
            w = item->EditButtons()->Items(i - 1)->Width();
        x -= w;
        b->setGeometry(x, 0, w, height());
    }
    m_buttonsWidth = width() - x;
    // Keeps text and cursor from running underneath the buttons.
    setTextMargins(0, 0, m_buttonsWidth, 0);
}

void TDBDataInspectorEditEh::resizeEvent(QResizeEvent *e)
{
    QLineEdit::resizeEvent(e);
    // The buttons are positioned by hand from the right edge, so each change of size needs a new
    // layout.
    LayoutButtons();
}

void TDBDataInspectorEditEh::paintEvent(QPaintEvent *e)
{
    QLineEdit::paintEvent(e);
}

void TDBDataInspectorEditEh::EditButtonClick(int index)
{
    TInspectorItemEh *item = GetItem();
    bool handled = false;
    // For the default button the grid's click runs first and then the item's own handler. Up-down
    // and list styles have no grid click here, as their work was done on the press.
    if (index == 0) {
        if (m_editStyle == esEllipsis || m_editStyle == esDropDown || m_editStyle == esAltDropDown)
            m_grid->EditButtonClick();
        if (item && item->OnEditButtonClick)
            item->OnEditButtonClick(item, handled);
    } else if (item && index - 1 < item->EditButtons()->Count()) {
        TEditButtonEh *b = item->EditButtons()->Items(index - 1);
        // The button's own handler takes precedence; the grid handles the click only when there is
        // none.
        if (b->OnClick)
            b->OnClick(b, handled);
        else
            m_grid->ValEditButtonClick(b, handled);
    }
    // One mouse action gives a press and then a click. The press that opens the list sets
    // m_noClickCloseUp, so its own click doesn't close the list again; the flag is then cleared
    // and the next click does close it.
    if (!handled && m_listVisible && !m_noClickCloseUp && index == 0)
        CloseUp(false);
    m_noClickCloseUp = false;
}

void TDBDataInspectorEditEh::ButtonDown(bool downButton)
{
    if (m_editStyle == esUpDown || m_editStyle == esAltUpDown) {
        // The default button passes false, so pressing it steps with btNext.
        UpDownClick(downButton ? btPrev : btNext);
        return;
    }
    if (!m_listVisible) {
        DropDown();
        m_noClickCloseUp = true;
    }
}

// ---- drop-down and close-up ----------------------------------------------------------------------

void TDBDataInspectorEditEh::PlacePopup(QWidget *w, int width, int height)
{
    // Popups are placed in screen coordinates, directly below the left edge of the text box. Sizes
    // are raised to at least 1 so that an empty list still gives a valid geometry.
    const QPoint below = mapToGlobal(QPoint(0, this->height()));
    w->setGeometry(below.x(), below.y(), std::max(width, 1), std::max(height, 1));
    w->show();
}

void TDBDataInspectorEditEh::DropDown()
{
    // Does nothing if a list is already open or the style has no popup.
    if (m_listVisible || !m_activeList)
        return;
    TInspectorItemEh *item = GetItem();
    if (!item)
        return;
    // Called before the list is filled, so that a handler can still change the lines or settings
    // used below.
    if (m_grid->OnDropDownList)
        m_grid->OnDropDownList(item);
    TField *f = item->Field();
    int w = width(), h = 0;
    if (m_activeList == m_dataList) {
        TDataSet *lookup = f ? f->LookupDataSet() : nullptr;
        if (!lookup)
            return;
        m_dataList->setFont(font());
        m_dataList->Fill(lookup, f->LookupKeyFields(), item->LookupDisplayFields(), f->LookupResultField(),
                         item->DropDownSpecRow(), item->DropDownShowTitles());
        // The list shrinks to the number of records only if the data set can tell it and it is
        // below DropDownRows. With 3 records, a limit of 7 and a visible special row, 4 rows are
        // shown.
        const int rows = lookup->IsSequenced() && lookup->RecordCount() > 0 && lookup->RecordCount() < item->DropDownRows()
                             ? lookup->RecordCount() + (item->DropDownSpecRow()->Visible() ? 1 : 0)
                             : item->DropDownRows();
        // A positive width is used as given, -1 fits the width to the contents, and other values
        // use the editor's width. The list is not made narrower than the editor.
        if (item->DropDownWidth() > 0)
            w = item->DropDownWidth();
        else if (item->DropDownWidth() == -1)
            w = m_dataList->FittedWidth();
        w = std::max(w, width());
        // The key can be selected only after Fill has loaded the rows.
        m_dataList->SetKeyValue(m_grid->EditKeyValue());
        m_dataList->ColumnMoved = false;
        h = (m_dataList->verticalHeader()->defaultSectionSize()) * rows + 4 +
            (item->DropDownShowTitles() ? m_dataList->horizontalHeader()->sizeHint().height() : 0);
    } else if (m_activeList == m_calendar) {
        // Tries date with time first, then the first ten characters as a date: "05.03.2024 10:20"
        // lacks the seconds, so the second attempt reads it. Empty text gives today. Text that
        // can't be read falls back to the field's value, or to today if that is null or zero.
        QDateTime dt = QDateTime::fromString(text(), QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        QDate d = dt.isValid() ? dt.date() : QDate::fromString(text().left(10), QStringLiteral("dd.MM.yyyy"));
        if (text().trimmed().isEmpty())
            d = QDate::currentDate();
        else if (!d.isValid())
            d = f && !f->IsNull() && f->AsFloat() != 0 ? DateTimeToQDateTime(f->AsDateTime()).date() : QDate::currentDate();
        m_calendar->SetDate(d);
        const QSize s = m_calendar->minimumSizeHint();
        w = s.width();
        h = s.height();
    } else if (m_activeList == m_calculator) {
        // The calculator starts from the value of the cell's text, or from 0 when the text is
        // blank.
        double v = 0;
        if (!text().trimmed().isEmpty())
            EvaluateCalculatorText(text(), v);
        m_calculator->SetValue(v);
        m_calculator->Flat = m_grid->Flat();
        h = m_calculator->sizeHint().height();
        deselect();
    } else if (m_activeList == m_pickList) {
        m_pickList->setFont(font());
        QStringList lines = item->PickList()->ToStringList();
        // Lines without a matching key are left out, as choosing one would index past the end of
        // the key list. With 5 lines and 3 keys, 3 lines are shown.
        if (item->KeyList()->Count() > 0)
            lines = lines.mid(0, item->KeyList()->Count());
        m_pickList->SetItems(lines);
        h = 4 + m_pickList->ItemHeight() * std::min(int(lines.size()), item->DropDownRows());
        // A null field selects nothing, even if one of the lines happens to match the text in the
        // box.
        if (f && f->IsNull())
            m_pickList->SetItemIndex(-1);
        else
            m_pickList->SetItemIndex(PickIndex(item->PickList(), text(), false));
        int widest = 0;
        for (const QString &l : lines)
            widest = std::max(widest, m_pickList->fontMetrics().horizontalAdvance(l));
        w = std::max(width(), 4 + widest);
    }
    // Both popups open at the same place below the editor, so the recent list has to go first.
    if (m_mruVisible)
        MRUListCloseUp(false);
    // Cleared at each opening, so that CloseUp stores a size in the item only if the user dragged
    // the grip this time.
    if (auto *pl = qobject_cast<TPopupListboxEh *>(m_activeList.data()))
        pl->SizeGripResized = false;
    if (m_dataList && m_activeList == m_dataList)
        m_dataList->SizeGripResized = false;
    PlacePopup(m_activeList, w, h);
    m_listVisible = true;
    if (DefaultButton())
        DefaultButton()->setDown(true);
}

void TDBDataInspectorEditEh::CloseUp(bool accept)
{
    if (!m_listVisible)
        return;
    // The button is released before the lock is checked, so it comes up even when m_lockCloseList
    // keeps the list open.
    if (DefaultButton())
        DefaultButton()->setDown(false);
    if (m_lockCloseList)
        return;
    TInspectorItemEh *item = GetItem();
    TField *f = item ? item->Field() : nullptr;
    QVariant chosen;
    if (m_activeList == m_dataList && m_dataList) {
        chosen = m_dataList->KeyValue();
        // A size dragged by the user is kept in the item even if the choice is cancelled. The
        // height is turned into whole rows, at least one: a viewport of 130 with rows of 20 gives
        // 6.
        if (m_dataList->SizeGripResized && item) {
            item->SetDropDownRows(std::max(1, m_dataList->viewport()->height() /
                                                  std::max(1, m_dataList->verticalHeader()->defaultSectionSize())));
            item->SetDropDownWidth(m_dataList->width());
        }
    } else if (m_activeList == m_pickList && m_pickList->ItemIndex() >= 0 && item) {
        const int i = m_pickList->ItemIndex();
        // If the item has keys, the choice is the key at the same index as the line; otherwise it
        // is the line's text.
        chosen = item->KeyList()->Count() > 0 ? QVariant(item->KeyList()->Strings(i)) : QVariant(m_pickList->item(i)->text());
        if (m_pickList->SizeGripResized) {
            item->SetDropDownRows(std::max(1, m_pickList->height() / m_pickList->ItemHeight()));
            item->SetDropDownWidth(m_pickList->width());
        }
    }
    QWidget *list = m_activeList;
    if (list)
        list->hide();
    // Cleared before any value is written, so that a further CloseUp during the write returns at
    // once.
    m_listVisible = false;
    if (accept && item) {
        if (list == m_dataList && m_dataList) {
            if (InspectorKeysCanModify(f) && m_grid->CanEditModifyText() && item->CanModify(true)) {
                m_grid->DataLink()->Edit();
                // Edit may not succeed, so the key and text are stored only once the data link
                // reports that it is editing.
                if (m_grid->DataLink()->Editing()) {
                    m_grid->DataLink()->MarkModified();
                    try {
                        m_grid->SetEditKeyValue(chosen);
                        m_grid->SetEditTextValue(m_dataList->SelectedText());
                    } catch (...) {
                        // If storing fails, the box goes back to the field's text plus a space
                        // instead of showing the choice that wasn't stored. The exception then
                        // goes on to the caller.
                        setText(f->Text() + QLatin1Char(' '));
                        throw;
                    }
                }
                setText(m_dataList->SelectedText());
                selectAll();
            }
        } else if (list == m_calendar) {
            if (item->CanModify(true) && m_grid->CanEditModifyText()) {
                m_grid->DataLink()->Edit();
                const QDate d = m_calendar->Date();
                // The value is the chosen day at midnight, passed along with its text form. The
                // box is then reloaded through the grid, so it shows the cell's own format rather
                // than this fixed one.
                item->UpdateDataValues(d.toString(QStringLiteral("dd.MM.yyyy")), QVariant(QDateTime(d, QTime(0, 0))), false);
                setText(m_grid->GetEditText(m_grid->Col(), m_grid->Row()));
            }
        } else if (list == m_calculator) {
            const QVariant v = m_calculator->Value();
            // A missing calculator value leaves the cell as it was.
            if (item->CanModify(true) && m_grid->CanEditModifyText() && !VarIsMissing(v)) {
                AcceptText(FloatToStr(v.toDouble()));
                selectAll();
            }
        } else if (list == m_pickList) {
            if (!VarIsMissing(chosen) && m_grid->CanEditModifyText()) {
                if (item->KeyList()->Count() > 0) {
                    if (m_pickList->ItemIndex() >= 0) {
                        // Key-list cells need both parts: the visible line as the text and the
                        // entry at the same index as the key.
                        AcceptText(m_pickList->item(m_pickList->ItemIndex())->text());
                        m_grid->SetEditKeyValue(chosen);
                    }
                } else {
                    AcceptText(chosen.toString());
                }
                UpdateImageIndex();
            }
        }
    } else if (list == m_dataList || list == m_pickList) {
        // Moving through an open list already changes the text in the box (see HandleKeyDown)
        // without storing it. On cancel the grid's edit text is put back.
        setText(m_grid->EditTextValue());
    }
    // Called after the value has been stored, and also after a cancelled close.
    if (m_grid->OnDropUpList && item)
        m_grid->OnDropUpList(item);
}

void TDBDataInspectorEditEh::LocateListText()
{
    TInspectorItemEh *item = GetItem();
    if (!item || !item->CanModify(true))
        return;
    // The text is stored first, and the key is then made to agree with it. For a lookup cell the
    // whole text must match a row: shortening "Paris" to "Pari" sets the key to null unless a row
    // reads exactly "Pari". For a pick list only the selection in the open list moves.
    m_grid->SetEditTextValue(text());
    TField *f = item->Field();
    if (m_editStyle == esDataList) {
        TDataSet *lookup = f ? f->LookupDataSet() : nullptr;
        const int r = lookup ? LocatePrefix(lookup, f->LookupResultField(), text(), true) : -1;
        m_grid->SetEditKeyValue(r >= 0 ? LookupKeyOfRow(lookup, f->LookupKeyFields(), r) : kv::Null());
        if (m_listVisible && m_dataList)
            m_dataList->SetKeyValue(m_grid->EditKeyValue());
    } else if (m_pickList && m_listVisible) {
        m_pickList->SetItemIndex(PickIndex(item->PickList(), m_grid->EditTextValue(), false));
    }
}

void TDBDataInspectorEditEh::UpDownClick(TUpDownButton button)
{
    TInspectorItemEh *item = GetItem();
    if (!item || !item->CanModify(true))
        return;
    // Typed text that isn't stored yet is written to the field first, so that the step starts from
    // what the user sees.
    if (text() != m_grid->GetEditText(m_grid->Col(), m_grid->Row())) {
        m_grid->SetEditText(m_grid->Col(), m_grid->Row(), text());
        m_grid->UpdateData();
    }
    // On a common cell btNext adds the increment. On the other bar types the direction is reversed
    // and btPrev adds it, that is, moves to a later entry.
    const bool common = item->GetBarType() == TInspectorEnumsEh::ctCommon;
    const bool plus = common ? button == btNext : button == btPrev;
    item->SetNextFieldValue(plus ? item->Increment() : -item->Increment());
    setText(m_grid->GetEditText(m_grid->Col(), m_grid->Row()));
}

void TDBDataInspectorEditEh::UpdateImageIndex()
{
    TInspectorItemEh *item = GetItem();
    if (!item || !item->ImageList())
        return;
    // The image follows the position of the text in the pick list or, without a list, the number
    // in the box. Text that isn't a number counts as 0. A result of -1, whether not found or
    // typed, is replaced by the item's image for unknown values.
    int i = -1;
    if (item->PickList()->Count() > 0)
        i = PickIndex(item->PickList(), text(), false);
    else if (IsNumericField(item->Field()))
        i = text().toInt();
    if (i == -1)
        i = item->NotInKeyListIndex();
    if (i != m_imageIndex) {
        m_imageIndex = i;
        update();
    }
}

void TDBDataInspectorEditEh::UserChange()
{
    m_userTextChanged = true;
    UpdateImageIndex();
    TInspectorItemEh *item = GetItem();
    if (!item)
        return;
    if (text().isEmpty()) {
        // With nothing typed there is nothing to filter by, so the recent list closes.
        if (m_mruVisible)
            MRUListCloseUp(false);
    } else if (item->MRUList()->Active() && isVisible() && !m_listVisible) {
        MRUListDropDown();
    }
}

// ---- recent values -------------------------------------------------------------------------------

void TDBDataInspectorEditEh::MRUListDropDown()
{
    TInspectorItemEh *item = GetItem();
    if (!item)
        return;
    TMRUListEh *mru = item->MRUList();
    // Runs after each user edit, so an open list is refilled for the new text, or closed when no
    // entry matches any more.
    const QStringList entries = mru->Filtered(text());
    if (entries.isEmpty()) {
        MRUListCloseUp(false);
        return;
    }
    TMRUListboxEh *list = MRUListControl();
    list->SetItems(entries);
    list->setFont(font());
    // Starts with no entry selected, so that Enter keeps the typed text unless the user has moved
    // into the list.
    list->SetItemIndex(-1);
    const int rows = std::min(int(entries.size()), mru->Rows());
    const int w = mru->Width() > width() ? mru->Width() : width();
    PlacePopup(list, w, 4 + list->ItemHeight() * rows);
    m_mruVisible = true;
}

void TDBDataInspectorEditEh::MRUListCloseUp(bool accept)
{
    if (!m_mruVisible || !m_mruControl)
        return;
    m_mruControl->hide();
    m_mruVisible = false;
    // An entry is taken only if the box is writable, the data link goes into edit state and a line
    // is selected. Otherwise the list just closes and the text stays.
    if (accept && !isReadOnly() && m_grid->DataLink()->Edit() && m_mruControl->ItemIndex() >= 0) {
        AcceptText(m_mruControl->item(m_mruControl->ItemIndex())->text());
        if (hasFocus())
            selectAll();
    }
}

// ---- keys ----------------------------------------------------------------------------------------

bool TDBDataInspectorEditEh::DoDropDownKeys(int key, Qt::KeyboardModifiers mods)
{
    const bool alt = mods & Qt::AltModifier;
    // The calculator is left out because HandleKeyDown deals with its Enter and Escape. For the
    // other popups Enter accepts and Escape cancels.
    const bool listUp = m_listVisible && m_activeList != m_calculator;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) && listUp && !alt) {
        CloseUp(key != Qt::Key_Escape);
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (mods & Qt::ControlModifier) && !m_listVisible) {
        DropDown();
        return true;
    }
    // Alt with Up or Down toggles the popup; closing it this way accepts the current choice.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && alt) {
        if (m_listVisible)
            CloseUp(true);
        else
            DropDown();
        return true;
    }
    return false;
}

bool TDBDataInspectorEditEh::HandleKeyDown(int key, Qt::KeyboardModifiers mods)
{
    // The order of the steps is the priority of the keys: grid click, opening and closing, the
    // open list, the recent list, and then deleting and short-cuts. True means the key is used up;
    // false lets keyPressEvent carry on with it.
    TInspectorItemEh *item = GetItem();
    const TColumnEhType bar = item ? item->GetBarType() : TInspectorEnumsEh::ctCommon;
    const bool listKind = bar == TInspectorEnumsEh::ctLookupField || bar == TInspectorEnumsEh::ctKeyPickList;
    const bool dropStyle = m_editStyle == esPickList || m_editStyle == esDataList || m_editStyle == esDateCalendar ||
                           m_editStyle == esAltCalendar || CanDropCalculator();
    // 1. Ctrl+Enter on an ellipsis or drop-down cell runs the grid's edit-button click.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (mods & Qt::ControlModifier) &&
        (m_editStyle == esEllipsis || (m_editStyle == esDropDown && !CanDropCalculator()))) {
        m_grid->EditButtonClick();
        return true;
    }
    if (dropStyle && DoDropDownKeys(key, mods))
        return true;
    // Keys that go to an open list.
    if (m_listVisible && m_activeList) {
        if (m_activeList == m_calculator) {
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                CloseUp(true);
                return true;
            }
            if (key == Qt::Key_Escape) {
                CloseUp(false);
                return true;
            }
        } else {
            const bool nav = ((key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up ||
                               key == Qt::Key_Down) && !(mods & Qt::ShiftModifier)) ||
                             ((key == Qt::Key_Home || key == Qt::Key_End) && (mods & Qt::ControlModifier)) ||
                             ((key == Qt::Key_Left || key == Qt::Key_Right) && m_activeList == m_calendar);
            // The keyboard focus stays in the text box while a list is open, so movement keys are
            // passed on as new events. Left and Right go only to the calendar; in the other lists
            // they still move the text cursor.
            if (nav) {
                QKeyEvent ev(QEvent::KeyPress, key, mods);
                QApplication::sendEvent(m_activeList, &ev);
                TField *f = item ? item->Field() : nullptr;
                // The box previews the selected line, but the grid isn't told until CloseUp
                // accepts it. For a read-only field the selection moves and the text doesn't.
                if (!(f && f->ReadOnly())) {
                    if (m_activeList == m_dataList && m_dataList)
                        setText(m_dataList->SelectedText());
                    else if (m_activeList == m_pickList && m_pickList->ItemIndex() >= 0 &&
                             m_pickList->item(m_pickList->ItemIndex())->text() != text())
                        setText(m_pickList->item(m_pickList->ItemIndex())->text());
                }
                return true;
            }
        }
    }
    // The recent list gets the same movement keys, but its selection isn't previewed in the box.
    // MRUListCloseUp copies the entry when it is accepted.
    if (m_mruVisible && m_mruControl) {
        if ((key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up || key == Qt::Key_Down) &&
            !(mods & Qt::AltModifier)) {
            QKeyEvent ev(QEvent::KeyPress, key, mods);
            QApplication::sendEvent(m_mruControl, &ev);
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            MRUListCloseUp(key != Qt::Key_Escape);
            return true;
        }
    }
    // 2. Delete on a lookup or key-list cell.
    if (key == Qt::Key_Delete && mods == Qt::NoModifier && listKind && item && item->CanModify(false)) {
        // With the whole text selected, key and text are both cleared. Deleting just a part could
        // leave text that is in no list, so that needs a not-in-list handler. In other cases the
        // key is swallowed and nothing changes.
        const bool all = !text().isEmpty() && selectedText() == text();
        if (all && item->CanModify(true)) {
            if (m_editStyle == esDataList) {
                if (InspectorKeysCanModify(item->Field())) {
                    m_grid->DataLink()->Edit();
                    m_grid->DataLink()->MarkModified();
                    m_grid->SetEditKeyValue(kv::Null());
                    m_grid->SetEditTextValue(QString());
                    setText(QString());
                    if (m_listVisible && m_dataList)
                        m_dataList->SetKeyValue(QVariant());
                }
            } else {
                AcceptText(QString());
                // The key is cleared along with the text; otherwise the record would keep the key
                // of a line no longer shown.
                m_grid->SetEditKeyValue(kv::Null());
            }
        } else if (HasNotInListHandler() && item->CanModify(true)) {
            del();
            LocateListText();
        }
        return true;
    }
    // 3. Backspace on a lookup or key-list cell.
    if (key == Qt::Key_Backspace && listKind && item) {
        if (HasNotInListHandler()) {
            if (item->CanModify(true)) {
                m_grid->DataLink()->Edit();
                if (hasSelectedText())
                    del();
                backspace();
                LocateListText();
            }
            return true;
        }
        if (cursorPosition() == 0 && !text().isEmpty() && selectedText() == text() && item->CanModify(true)) {
            setText(QString());
            m_grid->SetEditKeyValue(kv::Null());
            m_grid->SetEditTextValue(QString());
            return true;
        }
        // Without a handler Backspace doesn't delete but moves the cursor, because TypeAhead
        // searches by the text before it. With the cursor after "Par" in "Paris", Backspace puts
        // it after "Pa", and typing "l" then looks for "Pal".
        cursorBackward(false);
        return true;
    }
    // 4. The special row's short-cut.
    if (item && item->DropDownSpecRow()->Visible() && m_editStyle == esDataList &&
        QKeySequence(QKeyCombination(mods, Qt::Key(key))) == item->DropDownSpecRow()->ShortCut() &&
        item->CanModify(true)) {
        AcceptText(item->DropDownSpecRow()->CellsText());
        m_grid->SetEditKeyValue(item->DropDownSpecRow()->Value());
        if (m_listVisible && m_dataList)
            m_dataList->SetKeyValue(item->DropDownSpecRow()->Value());
        selectAll();
        return false;
    }
    // 5. An edit button's short-cut.
    if (TEditButtonEh *b = GetEditButtonByShortCut(QKeySequence(QKeyCombination(mods, Qt::Key(key))))) {
        bool handled = false;
        if (b->OnClick)
            b->OnClick(b, handled);
        else
            m_grid->ValEditButtonClick(b, handled);
        return true;
    }
    return false;
}

bool TDBDataInspectorEditEh::TypeAhead(QChar c)
{
    // Completes typed text from the list of the cell. True means that the character has been dealt
    // with, which includes being dropped; false leaves it to HandleChar to insert.
    TInspectorItemEh *item = GetItem();
    if (!item)
        return false;
    const bool backspace = c == QChar(8);
    if (!backspace && (c.unicode() < 0x20 || c.unicode() > 0xFF))
        return false;
    TField *f = item->Field();
    // The search text is what stands before the selection or cursor, plus the new character. With
    // "Paris" shown and "ris" selected, typing "l" gives "Pal".
    const QString typed = text().left(hasSelectedText() ? selectionStart() : cursorPosition()) + (backspace ? QString() : QString(c));
    if (m_editStyle == esDataList && m_grid->CanEditModifyText() && m_grid->AllowedOperationUpdate() && f &&
        f->LookupDataSet()) {
        if (backspace)
            return false;
        TDataSet *lookup = f->LookupDataSet();
        const int r = LocatePrefix(lookup, f->LookupResultField(), typed, false);
        if (r >= 0) {
            QString found = lookup->Text(r, lookup->FindField(f->LookupResultField()));
            if (c == QLatin1Char(' '))
                found += QLatin1Char(' ');
            m_grid->DataLink()->Edit();
            if (m_grid->DataLink()->Editing()) {
                m_grid->DataLink()->MarkModified();
                setText(found);
                // The part that was added is selected, so the next character replaces it. After
                // typing "Pa" with "Paris" found, the selection starts at 2 and is 3 long.
                setSelection(int(typed.size()), int(found.size() - typed.size()));
                m_grid->SetEditKeyValue(LookupKeyOfRow(lookup, f->LookupKeyFields(), r));
                m_grid->SetEditTextValue(found);
                if (m_listVisible && m_dataList)
                    m_dataList->SetKeyValue(m_grid->EditKeyValue());
            }
        } else if (HasNotInListHandler()) {
            setText(typed);
            setCursorPosition(int(typed.size()));
            m_grid->SetEditKeyValue(kv::Null());
            m_grid->SetEditTextValue(typed);
        }
        return true;
    }
    const bool keyPick = item->GetBarType() == TInspectorEnumsEh::ctKeyPickList;
    if ((keyPick || m_editStyle == esPickList) && m_grid->CanEditModifyText()) {
        // A key-list cell swallows Backspace here, while a plain pick list hands it back so that
        // HandleChar deletes a character.
        if (backspace && keyPick)
            return true;
        if (backspace)
            return false;
        const int i = PickIndex(item->PickList(), typed, true);
        if (i >= 0) {
            const QString found = item->PickList()->Strings(i);
            m_grid->DataLink()->Edit();
            if (m_grid->DataLink()->Editing())
                m_grid->DataLink()->MarkModified();
            setText(found);
            setSelection(int(typed.size()), int(found.size() - typed.size()));
            m_grid->SetEditTextValue(found);
            // The key list may be shorter than the pick list; a line beyond its end leaves the key
            // as it was.
            if (keyPick && i < item->KeyList()->Count())
                m_grid->SetEditKeyValue(item->KeyList()->Strings(i));
            if (m_listVisible && m_pickList)
                m_pickList->SetItemIndex(i);
            return true;
        }
        if (keyPick && HasNotInListHandler()) {
            setText(typed);
            setCursorPosition(int(typed.size()));
            m_grid->SetEditKeyValue(kv::Null());
            m_grid->SetEditTextValue(typed);
            if (m_pickList)
                m_pickList->SetItemIndex(-1);
        }
        // When nothing matches, a key-list cell uses up the character, while a plain pick list
        // returns false so that it is inserted as free text.
        return keyPick;
    }
    // This filter covers ftDateTime alone. Characters for other types, ftDate included, are left
    // to the field's IsValidChar in HandleChar.
    if (f && f->DataType() == ftDateTime) {
        const bool allowed = c.isDigit() || c == QLatin1Char('.') || backspace || c == QLatin1Char(' ') ||
                             c == QLatin1Char(':');
        return !allowed; // dropped when not allowed
    }
    return false;
}

bool TDBDataInspectorEditEh::HandleChar(QChar c)
{
    TInspectorItemEh *item = GetItem();
    const bool dropStyle = m_editStyle == esPickList || m_editStyle == esDataList || m_editStyle == esDateCalendar ||
                           m_editStyle == esAltCalendar || CanDropCalculator();
    // An open calculator takes printable ASCII and Backspace for itself, so the text in the box
    // doesn't change until the result is accepted.
    if (m_listVisible && m_activeList == m_calculator) {
        if ((c.unicode() >= 32 && c.unicode() <= 126) || c == QChar(8)) {
            m_calculator->SendChar(c);
            return true;
        }
    }
    // The list opens before the character is processed, so that TypeAhead can already move the
    // selection in it.
    if (dropStyle && !m_listVisible && c.unicode() >= 32 && item && item->AutoDropDown())
        DropDown();
    // Comma and point both become the separator in use, so either key works on a numeric field.
    // This has to come before the IsValidChar check below.
    if (item && IsNumericField(item->Field()) && (c == QLatin1Char(',') || c == QLatin1Char('.')))
        c = DecimalSeparator();
    if (TypeAhead(c))
        return true;
    if (c == QChar(8) || c.unicode() >= 32) {
        // True is returned for a refused character too; otherwise keyPressEvent would go on and
        // let QLineEdit insert it.
        if (!m_grid->CanEditModifyText() || (item && item->Field() && !item->Field()->IsValidChar(c) && c != QChar(8)))
            return true;
        if (c == QChar(8)) {
            backspace();
        } else {
            insert(QString(c));
        }
        m_grid->SetEditText(m_grid->Col(), m_grid->Row(), ValueText());
        UserChange();
        // UserChange has just closed the recent list because the box is empty. Emptying it with
        // Backspace opens the list again, with whatever the filter returns for an empty text.
        if (c == QChar(8) && text().isEmpty() && item && item->MRUList()->Active() && !m_listVisible)
            MRUListDropDown();
        return true;
    }
    return false;
}

void TDBDataInspectorEditEh::keyPressEvent(QKeyEvent *e)
{
    const int key = e->key();
    if (HandleKeyDown(key, e->modifiers()))
        return;
    // Navigation keys of the grid.
    if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
        key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Escape ||
        key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Escape first puts back the text the grid holds for the cell, and then goes to the grid
        // like the other keys.
        if (key == Qt::Key_Escape)
            setText(m_grid->GetEditText(m_grid->Col(), m_grid->Row()));
        QApplication::sendEvent(m_grid, e);
        return;
    }
    // Paste is handled here because lookup and key-list cells must match the pasted text against
    // their list, which QLineEdit's own paste wouldn't do.
    if ((e->modifiers() & Qt::ControlModifier) && key == Qt::Key_V) {
        Paste();
        return;
    }
    const QString t = e->text();
    if (!t.isEmpty() && (t[0].unicode() >= 32 || t[0] == QChar(8)) && !(e->modifiers() & Qt::ControlModifier)) {
        if (HandleChar(t[0]))
            return;
    }
    // Reached when the key event carries no text or when Ctrl is held. Backspace is then passed on
    // as character 8, the form HandleChar and TypeAhead expect.
    if (key == Qt::Key_Backspace) {
        HandleChar(QChar(8));
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TDBDataInspectorEditEh::keyReleaseEvent(QKeyEvent *e)
{
    // With this option the release of Enter reaches the grid as the release of Tab.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        (m_grid->Options() & TInspectorOptionsEh::ovEnterToTab)) {
        QKeyEvent tab(QEvent::KeyRelease, Qt::Key_Tab, e->modifiers());
        QApplication::sendEvent(m_grid, &tab);
        return;
    }
    QLineEdit::keyReleaseEvent(e);
}

bool TDBDataInspectorEditEh::event(QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Qt would use Tab to move the focus before keyPressEvent is called. Catching it here lets
        // the grid receive it as a navigation key.
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QLineEdit::event(e);
}

void TDBDataInspectorEditEh::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    // Our own list shown as a window of its own may take the active window from the editor (some
    // platforms activate any window shown): that is the list in use, not the user leaving.
    const QWidget *active = QApplication::activeWindow();
    if (active && ((m_listVisible && m_activeList && active == m_activeList->window()) ||
                   (m_mruVisible && m_mruControl && active == m_mruControl->window())))
        return;
    // When the user really leaves the box, an open list is closed without taking its selection.
    if (m_listVisible)
        CloseUp(false);
    else if (m_mruVisible)
        MRUListCloseUp(false);
    // The keyboard gone from the card to another control or page (a navigator click, the page hidden): the card
    // is left as when it held the keyboard itself, so the typed text goes into the record the card then shows.
    // Another program's window or a menu only borrows it.
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason || !m_grid)
        return;
    // Focus moving to the grid or one of its children stays within the card. If no widget has the
    // focus, that counts as leaving and DoExit runs.
    const QWidget *now = QApplication::focusWidget();
    if (now && (now == m_grid || m_grid->isAncestorOf(now)))
        return;
    SafeCall([this] { m_grid->DoExit(); });
}

void TDBDataInspectorEditEh::insertFromClipboard() { Paste(); }

void TDBDataInspectorEditEh::Paste()
{
    TInspectorItemEh *item = GetItem();
    if (!item || !m_grid->AllowedOperationUpdate() || !item->CanModify(false))
        return;
    const bool keyPick = item->GetBarType() == TInspectorEnumsEh::ctKeyPickList;
    // Ordinary cells use the normal paste, and the result is then stored in the grid. Lookup and
    // key-list cells go on below, where the text has to fit the list.
    if (m_editStyle != esDataList && !keyPick) {
        paste();
        m_grid->SetEditText(m_grid->Col(), m_grid->Row(), ValueText());
        return;
    }
    const QMimeData *md = QApplication::clipboard()->mimeData();
    if (!md || !md->hasText())
        return;
    const int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
    const int selLen = hasSelectedText() ? int(selectedText().size()) : 0;
    // The text as a normal paste would leave it: with "Paris" shown and "ris" selected, pasting
    // "lermo" gives "Palermo". It is built without touching the box, so a refused paste changes
    // nothing.
    const QString candidate = text().left(selStart) + md->text() + text().mid(selStart + selLen);
    TField *f = item->Field();
    if (m_editStyle == esDataList && f && f->LookupDataSet()) {
        TDataSet *lookup = f->LookupDataSet();
        const int r = LocatePrefix(lookup, f->LookupResultField(), candidate, false);
        // As with typing, text that no row starts with is accepted only if there is a not-in-list
        // handler.
        if (r < 0 && !HasNotInListHandler())
            return;
        const QString shown = r >= 0 ? lookup->Text(r, lookup->FindField(f->LookupResultField())) : candidate;
        m_grid->DataLink()->Edit();
        if (m_grid->DataLink()->Editing())
            m_grid->DataLink()->MarkModified();
        setText(shown);
        // A match is completed to the full row text with the added part selected. Text without a
        // match stays as pasted, with the cursor behind the characters up to the end of the
        // candidate.
        if (r >= 0)
            setSelection(int(candidate.size()), int(shown.size() - candidate.size()));
        else
            setCursorPosition(int(candidate.size()));
        m_grid->SetEditKeyValue(r >= 0 ? LookupKeyOfRow(lookup, f->LookupKeyFields(), r) : kv::Null());
        m_grid->SetEditTextValue(shown);
        if (m_listVisible && m_dataList)
            m_dataList->SetKeyValue(m_grid->EditKeyValue());
        return;
    }
    if (!m_grid->CanEditModifyText())
        return;
    // The same procedure as for the lookup list, with the item's pick list as the source.
    const int i = PickIndex(item->PickList(), candidate, true);
    if (i < 0 && !HasNotInListHandler())
        return;
    const QString shown = i >= 0 ? item->PickList()->Strings(i) : candidate;
    m_grid->DataLink()->Edit();
    if (m_grid->DataLink()->Editing())
        m_grid->DataLink()->MarkModified();
    setText(shown);
    if (i >= 0)
        setSelection(int(candidate.size()), int(shown.size() - candidate.size()));
    else
        setCursorPosition(int(candidate.size()));
    m_grid->SetEditTextValue(shown);
    // The key becomes null when nothing matched, and also when the matching line has no entry in
    // the key list.
    m_grid->SetEditKeyValue(i >= 0 && i < item->KeyList()->Count() ? QVariant(item->KeyList()->Strings(i)) : kv::Null());
    // An index of -1 takes the selection off the open list.
    if (m_listVisible && m_pickList)
        m_pickList->SetItemIndex(i);
}

} // namespace kv
