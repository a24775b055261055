// What the user does to the property inspector: the mouse on its rows, the keys of the in-place editor, the
// buttons and the drop-down list.
#include "inspector/ClassInspector.h"
#include "inspector/ClassInspectorShared.h"
#include "components/BaseForms.h"
#include "inspector/GenericEditors.h"
#include "inspector/StoredValues.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/Forms.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

// ---- the drop-down list -------------------------------------------------------------------------------

namespace {
// Entries are drawn by the property's own editor, so a list of pictures looks like the row it was
// opened from. The form is the delegate's parent and so outlives its use here; Item is tested
// because the form exists before ShowList gives it one.
class TListDelegate : public QStyledItemDelegate {
public:
    TListDelegate(TListBoxForm *form) : QStyledItemDelegate(form), m_form(form) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        TMPropertyEditor *editor = m_form->Item ? m_form->Item->Editor.get() : nullptr;
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        // The background goes first, so an entry whose drawing throws still shows as a plain or
        // highlighted row. The catch below ends inside save and restore, which keeps the painter's
        // state balanced for the next entry.
        painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        if (editor) {
            try {
                editor->DrawListItem(*painter, index.data().toString(), option.rect, selected);
            } catch (...) {
                // a list entry that cannot be drawn stays blank; the pick itself reports errors
            }
        }
        painter->restore();
    }

private:
    TListBoxForm *m_form;
};
} // namespace

// As a Qt::Popup the form closes on a press outside it, and hideEvent then tells the inspector.
// The search line is not made here, since ShowList decides on it by the list's length.
TListBoxForm::TListBoxForm(TClassInspector *inspector)
    : QFrame(inspector, Qt::Popup), m_full(std::make_unique<TStringList>()), m_inspector(inspector)
{
    setObjectName(QStringLiteral("ListBoxForm"));
    setFrameShape(QFrame::Box);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    ListBox = new QListWidget(this);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    ListBox->setFrameShape(QFrame::NoFrame);
    ListBox->setFocusPolicy(Qt::StrongFocus);
    ListBox->setItemDelegate(new TListDelegate(this));
    // The form sees the list's keys before the list does, so Enter and Escape end in eventFilter.
    ListBox->installEventFilter(this);
    layout->addWidget(ListBox);
    // OnPick is tested at the click, not at the connection, because ComboBtnClick sets it after
    // the form is built.
    connect(ListBox, &QListWidget::itemClicked, this, [this] {
        if (OnPick)
            OnPick();
    });
}

TListBoxForm::~TListBoxForm() = default;

// Fills, sizes, places and shows the list for one row. An editor with no values leaves the form
// hidden. What the editor throws passes through to ComboBtnClick, which reports it.
void TListBoxForm::ShowList(TMPropertyItem *item, QWidget *anchor, int offset, int columnWidth, int maxRows)
{
    Item = item;
    TMPropertyEditor *editor = item->Editor.get();
    editor->GetValues();
    m_full->Clear();
    ListBox->clear();
    for (int i = 0; i < editor->Values->Count(); ++i) {
        // m_full keeps the whole list for the search to filter from; ListBox holds the entries
        // that match at the moment.
        m_full->AddObject(editor->Values->Get(i), editor->Values->Objects(i));
        ListBox->addItem(editor->Values->Get(i));
    }
    if (m_full->Count() == 0)
        return;
    const int rowHeight = m_inspector->GetRowHeight(m_inspector->ItemIndex());
    for (int i = 0; i < ListBox->count(); ++i)
        ListBox->item(i)->setSizeHint(QSize(0, rowHeight));
    delete SearchEdit;
    SearchEdit = nullptr;
    // A list of 20 entries has no search line, one of 21 has. The old line is deleted above
    // because its presence counts in the height and decides the focus below.
    if (m_full->Count() > 20) {
        SearchEdit = new QLineEdit(this);
        SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
        SearchEdit->installEventFilter(this);
        static_cast<QVBoxLayout *>(layout())->addWidget(SearchEdit);
        connect(SearchEdit, &QLineEdit::textChanged, this, &TListBoxForm::SearchEditChange);
    }
    const QString current = editor->GetValue();
    const QList<QListWidgetItem *> found = ListBox->findItems(current, Qt::MatchExactly);
    if (!found.isEmpty())
        ListBox->setCurrentItem(found.first());
    const QFontMetrics fm(ListBox->font());
    int width = 0;
    for (int i = 0; i < m_full->Count(); ++i)
        width = std::max(width, fm.horizontalAdvance(m_full->Get(i)));
    // The cap covers the text alone: a widest entry of 200 gives 224, one of 600 gives 474. The
    // indent for pictures and the scroll bar come on top, so they take no room from the text.
    width = std::min(width, 450) + 8 + 16;
    if (editor->GetAttributes() & eaOwnerDraw)
        width += editor->GetIndent();
    const int rows = std::min(m_full->Count(), maxRows);
    if (m_full->Count() > maxRows)
        width += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Eight rows of 18 pixels give 146, the 2 being the layout's margins; a search line adds its
    // own height.
    const int fullHeight = rowHeight * rows + 2 + (SearchEdit ? SearchEdit->sizeHint().height() : 0);
    int height = fullHeight;
    QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height()));
    const QRect screen = anchor->screen() ? anchor->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    // With the screen's bottom at 1000 and a full height of 146, a list starting at 870 is cut to
    // 110 and stays below. One starting at 950 would keep only 30, so it goes above the anchor at
    // full height: for an anchor 18 high it starts at 786 and ends at 932, the anchor's top. A
    // list of 100 pixels or less is not moved above.
    if (at.y() + height > screen.bottom()) {
        height = screen.bottom() - at.y() - 20;
        if (fullHeight > 100 && height < 100) {
            height = fullHeight;
            at.ry() -= anchor->height() + fullHeight;
        }
    }
    int left;
    // A narrow list is widened to the value column and starts at its left. A wider one keeps its
    // right edge near the column's and grows to the left: column 200, width 300, at.x() 520 and
    // offset 20 give left 398, so it ends at 698 where the column ends at 700.
    if (width < columnWidth) {
        width = columnWidth + 1;
        left = at.x() - offset - 3;
    } else {
        left = at.x() - offset + columnWidth - width - 2;
    }
    if (left < 0)
        left = 10;
    setGeometry(left, at.y(), width, height);
    show();
    // With a search line the user can type at once; eventFilter passes the Up and Down keys on to
    // the list.
    if (SearchEdit)
        SearchEdit->setFocus();
    else
        ListBox->setFocus();
}

// Gives an empty string when no entry is current.
QString TListBoxForm::GetSelectedText() const
{
    QListWidgetItem *item = ListBox->currentItem();
    return item ? item->text() : QString();
}

// Builds the list anew from m_full at each change of the text, matching any part of an entry
// whatever its case. "(None)" stays on top whatever is typed: "ed" over "(None)", "Blue", "Red"
// leaves "(None)" and "Red".
void TListBoxForm::SearchEditChange(const QString &text)
{
    ListBox->clear();
    const int rowHeight = ListBox->count() ? ListBox->item(0)->sizeHint().height() : m_inspector->DefaultRowHeight();
    const QString none = QStringLiteral("(None)");
    if (m_full->IndexOf(none) >= 0)
        ListBox->addItem(none);
    const QString wanted = text.toUpper();
    for (int i = 0; i < m_full->Count(); ++i) {
        const QString entry = m_full->Get(i);
        // "(None)" is skipped here because it was added above; without the test it would appear
        // twice when the text matches it.
        if (entry != none && entry.toUpper().contains(wanted))
            ListBox->addItem(entry);
    }
    for (int i = 0; i < ListBox->count(); ++i)
        ListBox->item(i)->setSizeHint(QSize(0, std::max(rowHeight, m_inspector->DefaultRowHeight())));
    // clear() dropped the current entry, so one is set again for Enter to take without an arrow
    // key first.
    if (ListBox->count())
        ListBox->setCurrentRow(0);
}

// Serves both the list and the search line. Enter is consumed even when no entry is current, so
// neither widget acts on it by itself.
bool TListBoxForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (ListBox->currentItem() && OnPick)
                OnPick();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            hide();
            return true;
        }
        // The event sent to the list comes back through this filter, now with the list as watched,
        // so it fails this test and reaches the list's own handling. That moves the current entry
        // while the focus stays in the search line.
        if (watched == SearchEdit && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            QApplication::sendEvent(ListBox, event);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// Runs however the form gets hidden: a press outside, Escape or a pick. LBClick clears
// OnDeactivate first so that a pick is not counted as such a closing.
void TListBoxForm::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    if (OnDeactivate)
        OnDeactivate();
}

// ---- mouse --------------------------------------------------------------------------------------------

void TClassInspector::PBMouseDown(QMouseEvent *e)
{
    // Set again further down if this press opens or folds a row; PBDblClick reads it so that the
    // double click does not undo that.
    m_toggledOnDown = false;
    m_dragRow = -1;
    if (Count() == 0)
        return;
    const int x = int(e->position().x()), y = int(e->position().y());
    // The cursor's shape, set by PBMouseMove, serves as the hit test: a press drags just what the
    // pointer promised. Changing the cursor there changes what can be dragged here.
    if (m_pb->cursor().shape() == Qt::SplitHCursor) {
        m_drag = dsSplitter;
        return;
    }
    if (m_pb->cursor().shape() == Qt::SplitVCursor) {
        m_drag = dsHeight;
        m_dragRow = GetIndexOnHeight(y);
        return;
    }
    // The same shift of 2 as in PBMouseMove, so the press takes the row the pointer was resting
    // on.
    const int i = GetIndexOnHeight(y + 2);
    TMPropertyItem *item = GetItem(i);
    // The box of a yes/no value switches at the press, without selecting its row. With the
    // splitter at 120 it answers from 121 to 134.
    if (item && x > SplitterPos() && x < SplitterPos() + 15 && dynamic_cast<TMBooleanProperty *>(item->Editor.get())) {
        if (IsPropReadOnly(item))
            return;
        // the row being typed into is left first, as a click on any other row leaves it
        if (item != GetItem(m_itemIndex)) {
            // SaveValue may notify the owner, who may load other rows; item would then point to a
            // row that no longer exists. A changed m_loads tells this.
            const quint64 loads = m_loads;
            SaveValue();
            if (m_loads != loads)
                return; // the owner loaded other rows meanwhile
        }
        try {
            item->Editor->Edit();
            for (qsizetype k = 0; k < item->Editor->Instances.size(); ++k)
                ForgetUnfitStoredText(item->Editor->Instances[k], item->Editor->PropInfos[k].Name());
        } catch (...) {
            ShowErrorOnce(std::current_exception());
            return;
        }
        // The selected row may show the value just switched, or one that depends on it, so its
        // text is read again. It is marked unmodified, or SaveValue would write it back as if
        // typed.
        if (m_memo->isVisible() && m_itemIndex >= 0) {
            m_memo->setPlainText(SafeDisplayText(EditorOf(m_itemIndex)));
            m_memo->document()->setModified(false);
        }
        DoPropReadOnly();
        // The notice comes last but for the repaint: the owner may load other rows in it, so item
        // must not be used after it.
        DoModify();
        m_pb->update();
        return;
    }
    if (i >= Count())
        return;
    SetItemIndex(i);
    m_memo->setFocus();
    // The second press of a double click may land on the in-place editor instead of the rows.
    // eventFilter measures from here to recognise it.
    m_lastClick.start();
    const int depth = GetOffset(i);
    // The sign that opens or folds a row lies 12 pixels further right for each level: at depth 1,
    // with no DPI shift, it answers from 13 to 24.
    if (item->SubList && x > depth * 12 && x < depth * 12 + 13 + DpiShift(this)) {
        ToggleExpanded(i);
        m_toggledOnDown = true;
    }
}

void TClassInspector::PBMouseUp(QMouseEvent *)
{
    // The height is stored once, at the end of the drag; the moves before it only change
    // item->Height.
    if (m_drag == dsHeight && m_dragRow >= 0)
        if (TMPropertyItem *item = GetItem(m_dragRow))
            StoreHeight(item);
    m_drag = dsNone;
}

void TClassInspector::PBMouseMove(QMouseEvent *e)
{
    const int x = int(e->position().x()), y = int(e->position().y());
    const int s = SplitterPos();
    if (m_drag == dsSplitter) {
        // Both columns keep at least 30 pixels: in a width of 300 the splitter moves between 31
        // and 269.
        if (x > 30 && x < m_pb->width() - 30)
            SetSplitterPos(x);
        return;
    }
    if (m_drag == dsHeight) {
        if (TMPropertyItem *item = GetItem(m_dragRow)) {
            // The height runs from the row's top to the pointer: top 100 and y 150 give 50, while
            // y 105 with a default of 18 gives 18. A height reaching the inspector's own is
            // ignored, leaving the last one that fitted.
            const int h = std::max(y - GetHeightOnIndex(m_dragRow), m_defaultRowHeight);
            if (h < height()) {
                item->Height = h;
                BuildRows();
                ResizeStep();
            }
        }
        return;
    }
    const int i = GetIndexOnHeight(y + 2);
    TMPropertyItem *item = GetItem(i);
    if (!item) {
        m_pb->setCursor(Qt::ArrowCursor);
        QToolTip::hideText();
        return;
    }
    const int top = GetHeightOnIndex(i);
    const int next = GetHeightOnIndex(i + 1);
    const QString comment = GetComment(item);
    // Tested before the cut name, whose area covers the mark too; in the other order a cut name
    // would hide the comment's hint.
    if (!comment.isEmpty() && x > s - 16 && x <= s - 10 && y >= top - 4 && y <= top + 8) {
        m_pb->setCursor(Qt::PointingHandCursor);
        QToolTip::showText(m_pb->mapToGlobal(QPoint(s - 15, top + 30)), comment, m_pb);
        return;
    }
    // The grip takes the middle half of the name column, a few pixels around the row's lower line:
    // with the splitter at 160, x from 41 to 119.
    if ((item->Editor->GetAttributes() & eaResizableRow) && y > next - 5 && y < next + 2 && x > s / 2 - s / 4 &&
        x < s / 2 + s / 4) {
        m_pb->setCursor(Qt::SplitVCursor);
        return;
    }
    if (x > s - 4 && x < s + 4) {
        m_pb->setCursor(Qt::SplitHCursor);
        return;
    }
    m_pb->setCursor(Qt::ArrowCursor);
    // a name the row cut, the selected row's too, shows whole beside it
    if (x < s - 4 && NameCut(i)) {
        QToolTip::showText(m_pb->mapToGlobal(QPoint(GetOffset(i) * 12 + 12, top)), ShownName(i), m_pb);
        return;
    }
    // The selected row is left out: its in-place editor has a hint of its own, shown from
    // m_memoWhole in eventFilter.
    if (x > s - 4 && i != m_itemIndex) {
        const QString text = SafeDisplayText(item->Editor.get());
        const int room = m_pb->width() - s - EditOffset(i);
        const QFontMetrics fm(font());
        const QStringList lines = text.split(QLatin1Char('\n'));
        int widest = 0;
        for (const QString &l : lines)
            widest = std::max(widest, fm.horizontalAdvance(l));
        // The hint holds the lines that fit between the row's top and the inspector's bottom: 60
        // pixels at a font height of 16 give 3 lines, and " ..." marks the rest.
        const int fit = std::max(1, (height() - top) / std::max(1, fm.height()));
        QStringList shown = lines.mid(0, fit);
        QString hint = shown.join(QLatin1Char('\n'));
        if (shown.size() < lines.size())
            hint += QStringLiteral(" ...");
        // A value that shows whole gets no hint; one too wide for the column, or with more lines
        // than the row has height for, does.
        if (room < widest + 2 || GetRowHeight(i) < fm.height() * int(lines.size())) {
            QToolTip::showText(m_pb->mapToGlobal(QPoint(x > s - 4 ? s + 1 : GetOffset(i) * 12 + 12, top)), hint, m_pb);
            return;
        }
    }
    // Reached when nothing under the pointer needs a hint, so that of the row just left does not
    // linger.
    QToolTip::hideText();
}

void TClassInspector::PBDblClick(QMouseEvent *)
{
    if (!m_toggledOnDown && m_itemIndex >= 0)
        ToggleExpanded(m_itemIndex);
}

// ---- keys of the in-place editor ----------------------------------------------------------------------

bool TClassInspector::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box->viewport() && event->type() == QEvent::Resize) {
        ResizeStep();
        return false;
    }
    if (watched == m_editBtn && event->type() == QEvent::MouseButtonPress) {
        // a click on the list button that closed the open list must not open it again
        m_listJustClosed = m_listClosed.isValid() && m_listClosed.elapsed() < 100;
        return false;
    }
    if (watched == m_memo && event->type() == QEvent::KeyPress) {
        bool done = false;
        // True from MemoKey keeps the key from the text editor, false lets the editor handle it.
        SafeCall([&] { done = MemoKey(static_cast<QKeyEvent *>(event)); });
        return done;
    }
    if (watched == m_memo->viewport() && event->type() == QEvent::MouseButtonPress) {
        // The first press selected the row and this one completes the double click. The timer is
        // made invalid so that a third quick press does not start the editing again.
        if (m_lastClick.isValid() && m_lastClick.elapsed() < QApplication::doubleClickInterval()) {
            m_lastClick.invalidate();
            SafeCall([this] { EditBtnClick(); });
        }
        return false;
    }
    if (watched == m_memo->viewport() && event->type() == QEvent::MouseMove) {
        if (!m_memoWhole.isEmpty() && m_memo->isVisible())
            QToolTip::showText(static_cast<QMouseEvent *>(event)->globalPosition().toPoint(), m_memoWhole, m_memo);
        else
            QToolTip::hideText();
        return false;
    }
    if (watched == m_memo->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        SafeCall([this] { EditBtnClick(); });
        // Consumed, so the text editor does not select the word under the pointer as well.
        return true;
    }
    if (watched == m_memo && event->type() == QEvent::ContextMenu) {
        auto *menu = new QMenu(this);
        // popup() returns at once, so the menu has to outlive this call and frees itself when it
        // closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction *info = menu->addAction(QStringLiteral("Информация"));
        info->setObjectName(QStringLiteral("InfoAction"));
        connect(info, &QAction::triggered, this, [this] { SafeCall([this] { ShowClassInfo(); }); });
        menu->popup(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    return TControlT<QWidget>::eventFilter(watched, event);
}

bool TClassInspector::MemoKey(QKeyEvent *e)
{
    if (Count() == 0)
        return false;
    const int i = m_itemIndex;
    TMPropertyItem *item = GetItem(i);
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    switch (e->key()) {
    // Puts back the text ShowInMemo last showed. The key is not consumed and goes on to the text
    // editor.
    case Qt::Key_Escape:
        m_memo->setPlainText(m_memoOriginal);
        m_memo->document()->setModified(false);
        m_memo->selectAll();
        return false;
    // Up and Down change the row even in a value of several lines; the caret does not move between
    // lines with them.
    case Qt::Key_Up:
        if (e->modifiers() & Qt::AltModifier)
            return false;
        if (i > 0)
            SetItemIndex(i - 1);
        return true;
    case Qt::Key_Down:
        if (e->modifiers() & Qt::AltModifier) {
            if (item && (item->Editor->GetAttributes() & eaValueList) && !IsPropReadOnly(item))
                ComboBtnClick();
            return true;
        }
        if (i + 1 < Count())
            SetItemIndex(i + 1);
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // A page is counted in rows of the selected row's height: 300 pixels at 18 give 16. Of 40
        // rows, going down from 30 stops at 39, and going up from 5 stops at 0.
        const int step = std::max(1, m_box->viewport()->height() / std::max(1, GetRowHeight(i)));
        const int to = e->key() == Qt::Key_PageUp ? std::max(0, i - step) : std::min(Count() - 1, i + step);
        SetItemIndex(to);
        return true;
    }
    case Qt::Key_Left:
    case Qt::Key_Right:
        // A row with rows under it opens on Right and folds on Left; in other rows the keys move
        // the caret.
        if (item && item->SubList) {
            SetExpanded(i, e->key() == Qt::Key_Right);
            return true;
        }
        return false;
    case Qt::Key_F2:
        m_memo->setFocus();
        m_memo->selectAll();
        return true;
    default: break;
    }
    if (enter) {
        if (!item)
            return true;
        if ((item->Editor->GetAttributes() & eaDialog) || (e->modifiers() & Qt::ControlModifier)) {
            if (item->Editor->GetAttributes() & eaDialog)
                EditBtnClick();
        } else if (m_memo->document()->isModified()) {
            // If the editor refuses the text, SetValue returns before refilling the in-place
            // editor, so what was typed stays there to be corrected.
            SetValue(i, m_memo->toPlainText());
        }
        m_memo->selectAll();
        return true;
    }
    return false;
}

// ---- buttons and the list -----------------------------------------------------------------------------

void TClassInspector::EditBtnClick()
{
    TMPropertyItem *item = GetItem(m_itemIndex);
    if (!item || IsPropReadOnly(item))
        return;
    bool changed = false;
    try {
        changed = item->Editor->Edit();
    } catch (...) {
        ShowErrorOnce(std::current_exception());
        return;
    }
    // Edit tells whether anything was changed; if not, the stored texts stay and the owner is not
    // notified.
    if (!changed)
        return;
    // Instances and PropInfos run in parallel: entry k of one belongs to entry k of the other, one
    // for each object edited together.
    for (qsizetype k = 0; k < item->Editor->Instances.size(); ++k)
        ForgetUnfitStoredText(item->Editor->Instances[k], item->Editor->PropInfos[k].Name());
    RefitRows();
    DoPropReadOnly();
    SetItemIndex(m_itemIndex);
    DoModify();
}

void TClassInspector::ComboBtnClick()
{
    // The flag serves for one click: this one leaves the list closed, the next opens it.
    if (m_listJustClosed) {
        m_listJustClosed = false;
        m_memo->setFocus();
        return;
    }
    TMPropertyItem *item = GetItem(m_itemIndex);
    if (!item || IsPropReadOnly(item))
        return;
    // While this is set PaintRows fills the background and draws no rows. The normal path and the
    // catch both have to clear it, or the inspector would stay blank.
    m_noRows = true;
    // The previous list is freed here, not on a pick, because LBClick runs inside a call from that
    // very form.
    delete m_listForm;
    m_listForm = new TListBoxForm(this);
    m_listForm->OnPick = [this] { SafeCall([this] { LBClick(); }); };
    m_listForm->OnDeactivate = [this] { m_listClosed.start(); };
    try {
        m_listForm->ShowList(item, m_memo, EditOffset(m_itemIndex), m_pb->width() - SplitterPos(), m_countItem);
    } catch (...) {
        m_noRows = false;
        ShowErrorOnce(std::current_exception());
        return;
    }
    m_noRows = false;
    m_pb->update();
}

void TClassInspector::LBClick()
{
    if (!m_listForm)
        return;
    // Read before the form is hidden. The callback is dropped before hide() as well, since hide()
    // leads to hideEvent.
    const QString text = m_listForm->GetSelectedText();
    // closed by a pick, not by a press on the list button: the next press on the button opens a list again
    m_listForm->OnDeactivate = nullptr;
    m_listForm->hide();
    m_memo->setFocus();
    // The picked text is put in first, so it stays visible if SetValue fails; on success SetValue
    // shows the value as the editor gives it back.
    m_memo->setPlainText(text);
    m_memo->selectAll();
    SetValue(m_itemIndex, text);
    ResizeStep();
}

void TClassInspector::ShowClassInfo()
{
    // ShowModal returns when the dialog is closed, and the pointer then frees it instead of
    // leaving it with the inspector until that goes.
    std::unique_ptr<TMDialog> dialog(new TMDialog(this));
    dialog->SetName(QStringLiteral("ClassInfoDialog"));
    dialog->SetWidth(310);
    dialog->SetHeight(150);
    dialog->SetCaption(QStringLiteral("Информация"));
    dialog->CancelButton->SetVisible(false);
    auto *panel = SetupControl(new TPanel(dialog.get()), QStringLiteral("ListPanel"), dialog.get(), alClient);
    auto *view = new QTreeWidget(panel);
    view->setObjectName(QStringLiteral("ListView"));
    view->setColumnCount(2);
    view->setHeaderHidden(true);
    view->setRootIsDecorated(false);
    view->setColumnWidth(0, 80);
    view->setColumnWidth(1, 200);
    view->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("Имя класса"), ObjectName()}));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    dialog->ShowModal();
}

} // namespace kv
