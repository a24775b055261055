// The data inspector's input: edit texts, the current cell, the in-place editor and custom controls, the keyboard
// and the mouse (sizing of the caption column and of rows included).
#include "platform/grid/DataInspectorInput.h"

#include "platform/grid/DataInspector.h"
#include "platform/grid/DataInspectorEdit.h"
#include "platform/core/Notifier.h"
#include "platform/core/Variants.h"
#include "platform/ui/Links.h"
#include "platform/ui/ShortCuts.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

namespace kv {

// ---- edit text ------------------------------------------------------------------------------------------------------

QString TDataInspectorInput::GetEditText(int col, int row)
{
    // Despite the name this is not a pure read: it also stores the text, and for field rows the
    // edit key value, in the grid. UpdateData later commits that pair. The column is not
    // consulted; the value comes from the data set's current row.
    QString text;
    if (!m_view.DataLink()->Active()) {
        m_view.SetEditTextValue(QString());
        return text;
    }
    TInspectorItemEh *item = m_view.GetItemByRow(row);
    if (!item) {
        m_view.SetEditTextValue(QString());
        return text;
    }
    TField *f = item->Field();
    if (f) {
        TDataSet *ds = f->DataSet();
        const int r = ds->CurrentRow();
        // The stored value is searched in the key list and the pick list string at the same index
        // is shown. With keys 1, 2 and texts Open, Closed, a stored 2 gives index 1 and the text
        // Closed. A value without a match, or an index past the pick list, gives an empty text.
        if (item->KeyList()->Count() > 0) {
            const int i = item->KeyList()->IndexOf(ds->Text(r, f));
            text = i >= 0 && i < item->PickList()->Count() ? item->PickList()->Strings(i) : QString();
        } else if (item->VisibleOptions()->VisibleType() != TVisibleEnums::vftMemo) {
            text = ds->Text(r, f);
        } else if (f->DataType() == ftMemo || f->DataType() == ftWideMemo) {
            text = ds->Text(r, f);
        } else if (f->IsBlob()) {
            // Reached for a blob of a non-memo type that the item shows as a memo: its bytes are
            // read as UTF-8.
            text = QString::fromUtf8(TBlobField::BytesOf(ds->Cell(r, f)));
        } else {
            text = ds->Text(r, f);
        }
        // Writing Null here keeps the key of a previously loaded lookup row from staying behind
        // and being committed with this one.
        if (!f->Lookup() || f->KeyFields().isEmpty()) {
            m_view.SetEditKeyValue(kv::Null());
        } else {
            QVariantList keys;
            for (TField *k : InspectorKeyFields(f))
                keys << ds->Cell(r, k);
            // One key field gives a plain value, several give a list in field order: 7 stays 7,
            // while 7 and A become the list (7, A). The findKey helper in UpdateData builds the
            // same shape, so both can be compared and written alike.
            const QVariant key = keys.size() == 1 ? keys[0] : QVariant(keys);
            TSpecRowEh *special = item->DropDownSpecRow();
            TDataSet *lookup = f->LookupDataSet();
            // Without a lookup data set notFound stays false, and then the special row can be
            // chosen just by an equal key value.
            const bool notFound = lookup && VarIsMissing(lookup->Lookup(f->LookupKeyFields(), key, f->LookupResultField()));
            // The special row replaces both the text and the key, so the edit key value can differ
            // from what the key fields hold, for example when the stored key has no row in the
            // lookup data set.
            if (special->Visible() && (VarSameValue(key, special->Value()) || (special->ShowIfNotInKeyList() && notFound))) {
                m_view.SetEditKeyValue(special->Value());
                text = special->CellsText();
            } else {
                m_view.SetEditKeyValue(key);
            }
        }
    } else {
        // A row without a field shows the item's own text and leaves the edit key value as it was.
        text = item->EditText();
    }
    m_view.SetEditTextValue(text);
    return text;
}

void TDataInspectorInput::SetEditText(int col, int row, const QString &text)
{
    // While this flag is set, neither the item nor the grid's edit text changes, so a text that is
    // being loaded does not come back as an edit.
    if (m_skipUpdateEditText)
        return;
    // The item is updated before the grid's copy; a row without an item still updates the copy.
    if (TInspectorItemEh *item = m_view.GetItemByRow(row))
        item->SetEditText(text);
    m_view.SetEditTextValue(text);
}

int TDataInspectorInput::GetEditLimit() const
{
    TField *f = m_view.GetField();
    // A row that shows list texts or lookup names edits those texts, not the stored value: the
    // stored field's size does not limit them.
    TInspectorItemEh *item = m_view.GetActiveItem();
    if (item && (item->KeyList()->Count() > 0 || (f && f->Lookup())))
        return 0;
    // String types answer their declared size, so a field of size 20 gives 20. Other types answer
    // 0, as the list rows above do, because a size says nothing about the length of a number or
    // date as text.
    return f && (f->DataType() == ftString || f->DataType() == ftWideString || f->DataType() == ftFixedChar) ? f->Size() : 0;
}

QString TDataInspectorInput::GetEditMask(int col, int row) const
{
    // The field's mask is the starting value and the handler gets the last word on it. The handler
    // runs for inactive links and rows without a field too; it then starts from an empty mask.
    QString mask;
    TInspectorItemEh *item = m_view.GetItemByRow(row);
    if (m_view.DataLink()->Active() && item && item->Field())
        mask = item->Field()->EditMask();
    if (m_view.OnGetEditMask)
        m_view.OnGetEditMask(&m_view, col, row, mask);
    return mask;
}

bool TDataInspectorInput::CanEditAcceptKey(QChar key) const
{
    TField *f = m_view.GetField();
    // Without a field there is no character check: an active link accepts the key at once, an
    // inactive one leaves the decision to the editor's read-only state.
    if (!f)
        return !m_view.DataLink()->Active() ? !m_view.InplaceEditor()->isReadOnly() : true;
    if (!m_view.DataLink()->Active())
        return !m_view.InplaceEditor()->isReadOnly();
    TInspectorItemEh *item = m_view.GetActiveItem();
    const bool acceptable = !m_view.InplaceEditor()->isReadOnly();
    // The typed characters belong to the list text, not to the stored key, so the field's own
    // check is left out. A numeric key 3 shown as Closed must still let the letter C through.
    if (item && item->KeyList()->Count() > 0)
        return acceptable;
    return acceptable && f->IsValidChar(key);
}

bool TDataInspectorInput::CanEditModify()
{
    // A yes has a side effect: the data set has been put into edit mode and the link marked as
    // modified. Calling this merely to ask whether a change is possible starts an edit.
    TInspectorItemEh *item = m_view.GetActiveItem();
    TDataSet *ds = m_view.DataLink()->DataSet();
    // Without a data set the items hold their own texts, so the read-only flags and the presence
    // of rows decide alone.
    if (!ds)
        return !m_view.ReadOnly() && item && !item->ReadOnly() && m_view.RowCount() > 0;
    // An empty data set in browse state has no record to change, so the answer is no unless
    // ovAllowInsert is on. One already in another state, such as insert, goes on to the checks
    // below.
    if (ds->IsEmpty() && ds->State() == dsBrowse && !(m_view.Options() & TInspectorOptionsEh::ovAllowInsert))
        return false;
    bool allowed = !m_view.ReadOnly() && m_view.DataLink()->Active() && !m_view.DataLink()->ReadOnly() && m_view.RowCount() > 0 && item &&
                   !item->ReadOnly() && (m_view.AllowedOperations() & TInspectorEnumsEh::alopUpdateEh);
    if (allowed && item->Field())
        allowed = item->Field()->CanModify() || !item->Field()->ReadOnly();
    // a data set that cannot be changed answers no instead of raising from Edit
    if (allowed && item->DataLink() && item->DataLink()->DataSet() && !item->DataLink()->DataSet()->CanModify())
        allowed = false;
    if (!allowed)
        return false;
    // An item can be bound through a link of its own. In that case its link enters edit mode, and
    // the grid's link is marked as well, so that the grid also knows of a pending change.
    TDataLink *link = item->DataLink();
    if (link == m_view.DataLink()) {
        m_view.DataLink()->Edit();
        // The state is read back after Edit, because the request alone does not prove that the
        // data set is now editing.
        const bool ok = m_view.DataLink()->Editing();
        if (ok)
            m_view.DataLink()->MarkModified();
        return ok;
    }
    link->Edit();
    const bool ok = link->Editing();
    if (ok) {
        link->Modified();
        m_view.DataLink()->MarkModified();
    }
    return ok;
}

bool TDataInspectorInput::CanEditModifyText()
{
    // Unlike CanEditModify this needs a field, so rows without one answer no. A yes again means
    // that the data set is in edit mode and the link is marked.
    TInspectorItemEh *item = m_view.GetActiveItem();
    bool result = false;
    TField *f = item ? item->Field() : nullptr;
    if (m_view.ReadOnly() || !m_view.DataLink()->Active() || m_view.DataLink()->ReadOnly() || !item || item->ReadOnly() || !f)
        return result;
    // Typing into a lookup row changes its key fields, not the lookup field itself, so the right
    // to modify is asked of the keys.
    const bool canModify = f->Lookup() ? InspectorKeysCanModify(f) : f->CanModify();
    if (!canModify)
        return result;
    // A blob can be edited as text if a handler supplies its text or the item shows it as a memo;
    // otherwise the text on screen would not stand for the content.
    if (f->IsBlob() && !f->OnGetText && !item->IsMemoShown())
        return result;
    if (!item->CanModify(false))
        return result;
    m_view.DataLink()->Edit();
    result = m_view.DataLink()->Editing();
    if (result)
        m_view.DataLink()->MarkModified();
    return result;
}

void TDataInspectorInput::UpdateData()
{
    // Commits the grid's edit text and edit key value to the active item. It reads the grid's copy
    // and not the editor, so the editor's text must have been handed over before. The branches run
    // from the most special kind of row to the plain field at the end, and the first match
    // returns.
    TInspectorItemEh *item = m_view.GetActiveItem();
    if (!item)
        return;
    TField *f = item->Field();
    const QString text = m_view.EditTextValue();
    // With no field to write to, the item keeps the text itself, and the same text serves as its
    // value.
    if (!f) {
        item->SetEditText(text);
        item->UpdateDataValues(text, text, true);
        return;
    }
    const TColumnEhType bar = item->GetBarType();
    // The first match wins and case is ignored, so typing OPEN finds Open at index 0. If two
    // entries have the same text, the first one supplies the key.
    auto inPick = [&](const QString &t) {
        for (int i = 0; i < item->PickList()->Count(); ++i)
            if (item->PickList()->Strings(i).compare(t, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    if (bar == TInspectorEnumsEh::ctPickList) {
        bool recheck = false;
        // The item's own handler comes before the grid's, which is called if the item has none.
        // The typed text is written below in either case, so a plain pick list accepts values
        // outside its list.
        if (item->OnNotInList && inPick(text) < 0)
            item->OnNotInList(item, text, recheck);
        else if (m_view.OnNotInList && inPick(text) < 0)
            m_view.OnNotInList(&m_view, item, text, recheck);
        item->UpdateDataValues(text, text, true);
        return;
    }
    if (bar == TInspectorEnumsEh::ctKeyPickList) {
        auto keyOf = [&](const QString &t) -> QVariant {
            // The list is searched anew on each call, so an entry that a handler has just added is
            // found on the recheck.
            const int i = inPick(t);
            return i >= 0 && i < item->KeyList()->Count() ? QVariant(item->KeyList()->Strings(i)) : kv::Null();
        };
        int i = inPick(text);
        if (i >= 0 && i < item->KeyList()->Count()) {
            m_view.SetEditKeyValue(item->KeyList()->Strings(i));
        } else if (i < 0) {
            // Unlisted text clears the key before a handler is asked, and empty text stores Null
            // without asking. A key value set by the item's handler stands unless it requests a
            // recheck, whereas after the grid's handler the key is overwritten in both cases.
            m_view.SetEditKeyValue(kv::Null());
            bool recheck = false;
            if (item->OnNotInList && !text.isEmpty()) {
                item->OnNotInList(item, text, recheck);
                if (recheck)
                    m_view.SetEditKeyValue(keyOf(text));
            } else if (m_view.OnNotInList && !text.isEmpty()) {
                m_view.OnNotInList(&m_view, item, text, recheck);
                m_view.SetEditKeyValue(recheck ? keyOf(text) : kv::Null());
            }
        }
        // The text and the key travel separately here: the key is the value to store, the text is
        // what the row shows.
        item->UpdateDataValues(text, m_view.EditKeyValue(), false);
        return;
    }
    if (f->Lookup() && !f->KeyFields().isEmpty()) {
        TDataSet *lookup = f->LookupDataSet();
        auto findKey = [&](const QString &t) -> QVariant {
            if (!lookup)
                return kv::Null();
            TField *res = lookup->FindField(f->LookupResultField());
            if (!res)
                return kv::Null();
            // The loop below sees buffered rows, so the rest must be fetched first; otherwise a
            // name on a row not yet loaded would count as not in the list.
            lookup->FetchAll();
            for (int r = 0; r < lookup->BufferedRows(); ++r)
                if (lookup->Text(r, res).compare(t, Qt::CaseInsensitive) == 0) {
                    // The key is put together in the order of LookupKeyFields. For ID;KIND a match
                    // yields the list of both cells, for ID alone the bare cell. The first row
                    // with an equal text wins.
                    QVariantList out;
                    for (const QString &n : f->LookupKeyFields().split(QLatin1Char(';'), Qt::SkipEmptyParts))
                        if (TField *k = lookup->FindField(n.trimmed()))
                            out << lookup->Cell(r, k);
                    return out.size() == 1 ? out[0] : QVariant(out);
                }
            return kv::Null();
        };
        // A key that is already there takes precedence over the name, which matters when two
        // lookup rows share one name. The search runs if the key is missing; empty text skips it
        // and leaves the key missing, which clears the row.
        if (VarIsMissing(m_view.EditKeyValue()) && !text.isEmpty()) {
            QVariant key = findKey(text);
            if (VarIsMissing(key)) {
                bool recheck = false;
                if (item->OnNotInList)
                    item->OnNotInList(item, text, recheck);
                else if (m_view.OnNotInList)
                    m_view.OnNotInList(&m_view, item, text, recheck);
                // The search is repeated because the handler may have added the missing row to the
                // lookup data set.
                if (recheck)
                    key = findKey(text);
            }
            m_view.SetEditKeyValue(key);
        }
        // The edit goes to the data set that owns the field. If the key fields cannot be changed,
        // nothing is written to the record.
        if (InspectorKeysCanModify(f)) {
            f->DataSet()->Edit();
            item->UpdateDataValues(text, m_view.EditKeyValue(), false);
        }
        return;
    }
    item->UpdateDataValues(text, text, true);
}

void TDataInspectorInput::FlushContents()
{
    // Hands over what is pending in the editor in use and then lets the link update the record.
    // The order matters: the item has to hold the new text before UpdateRecord runs.
    TInspectorItemEh *item = m_view.GetActiveItem();
    if (item) {
        // A visible custom control takes precedence over the in-place editor. Text is taken over
        // from line edits here; other kinds of control hand over nothing at this point.
        if (m_currentCustomEdit && m_currentCustomEdit->isVisible()) {
            if (auto *le = qobject_cast<QLineEdit *>(m_currentCustomEdit.data())) {
                item->SetEditText(le->text());
                if (le->isModified())
                    item->DoItemTextChanged();
            }
        } else if (m_view.InplaceEditor() && m_view.InplaceEditor()->isModified()) {
            // With ovCancelOnExit a modified record is cancelled on leaving instead of being kept.
            if (m_view.DataSource() && (m_view.Options() & TInspectorOptionsEh::ovCancelOnExit) && m_view.DataLink()->IsModified()) {
                if (TDataSet *ds = m_view.DataLink()->DataSet())
                    ds->Cancel();
            }
            item->DoItemTextChanged();
            // Clearing the flag keeps SetFocusCell from reporting the same change a second time.
            m_view.InplaceEditor()->setModified(false);
        }
    }
    m_view.DataLink()->UpdateRecord();
}

// ---- current cell ---------------------------------------------------------------------------------------------------

bool TDataInspectorInput::SelectCell(int col, int row)
{
    // The handler can veto the move, and the caption column 0 is refused whatever it answers.
    bool can = true;
    TInspectorItemEh *item = m_view.GetItemByRow(row);
    if (m_view.OnBeforeSelectCell)
        m_view.OnBeforeSelectCell(&m_view, item, can);
    if (!can || col == 0)
        return false;
    // GetEditText also loads the new row's text and key into the grid, so from here on the grid's
    // pair belongs to the row being entered and no longer to the one being left.
    if (item && m_view.DataLink()->Active())
        item->SetEditText(GetEditText(1, row));
    m_view.InvalidateRow(m_view.Row());
    m_view.InvalidateRow(row);
    return true;
}

void TDataInspectorInput::SetFocusCell(int col, int row)
{
    // Choosing the current cell again commits nothing and just sets up the custom control anew.
    // The pointer survives the hide, so the control is shown again even if UpdateCustomEdit does
    // not replace it.
    if (col == m_view.Col() && row == m_view.Row()) {
        if (m_currentCustomEdit && m_currentCustomEdit->isVisible())
            m_currentCustomEdit->hide();
        UpdateCustomEdit();
        if (m_currentCustomEdit) {
            m_currentCustomEdit->show();
            if (m_view.FocusedGrid())
                m_currentCustomEdit->setFocus();
        }
        return;
    }
    // Row 0 is the indicator row and holds no item, so a request for it keeps the current row.
    if (m_view.IndicatorRow()->Enabled() && row <= 0)
        row = m_view.Row();
    if (col != m_view.Col() || row != m_view.Row()) {
        // UpdateRecord runs while the old row is still active, because UpdateData works on the
        // active item and would otherwise write to the new row. The key mode toggled by F2 ends
        // with the cell it was chosen for.
        m_customControlKeyMode = false;
        m_view.DataLink()->UpdateRecord();
    }
    // Text still in the editor goes to the old item before the row changes; ShowEditor below
    // reloads the editor with the new row's contents.
    if (m_view.InplaceEditor()->isModified()) {
        TInspectorItemEh *old = m_view.GetItemByRow(m_view.Row());
        if (old) {
            if (m_view.InplaceEditor()->text() != old->EditText())
                old->SetEditText(m_view.InplaceEditor()->text());
            old->DoItemTextChanged();
        }
        m_view.InplaceEditor()->setModified(false);
    }
    // Targets past the end are pulled back: with 10 rows a request for row 14 ends at row 9. The
    // caption column and an empty grid stop here without a move.
    if (col >= m_view.ColCount())
        col = m_view.ColCount() - 1;
    if (row >= m_view.RowCount())
        row = m_view.RowCount() - 1;
    if (col < 1 || row < 0)
        return;
    // If the move pulled the top row into the fixed rows, the former scroll position is restored,
    // so that visiting a fixed row does not scroll the others.
    const int oldTop = m_view.TopRow();
    m_view.MoveColRow(col, row);
    if (m_view.TopRow() != oldTop && m_view.FixedDataRows() > 0 && m_view.TopRow() < m_view.FixedRows())
        m_view.SetTopRow(oldTop);
    // The control belongs to the cell remembered when it became current. Once the cell differs it
    // is hidden and forgotten, which lets UpdateCustomEdit below adopt the new cell's control.
    if (m_currentCustomEdit && (m_currentCustomEditRow != m_view.Row() || m_currentCustomEditCol != m_view.Col())) {
        m_currentCustomEdit->hide();
        m_currentCustomEdit = nullptr;
    }
    if (UseDefaultEditor() && m_view.FocusedGrid()) {
        // While this flag is set, ShowEditor takes the keyboard just when the grid itself holds
        // it, and leaves it alone when a child widget has it.
        m_skipSetFocus = true;
        ShowEditor();
        m_skipSetFocus = false;
    } else {
        HideEditor();
    }
    m_view.update();
    UpdateCustomEdit();
    if (m_currentCustomEdit) {
        m_currentCustomEdit->show();
        if (m_view.FocusedGrid())
            m_currentCustomEdit->setFocus();
    }
}

bool TDataInspectorInput::UseDefaultEditor() const
{
    // Rules out the rows that are not edited as text: those with a control of their own, check
    // boxes, progress and Gantt views of read-only fields, and blobs not shown as a memo.
    TInspectorItemEh *item = m_view.GetActiveItem();
    if (!item || item->DisableDefaultEditor() || item->CustomControl())
        return false;
    const TColumnEhType bar = item->GetBarType();
    if (bar == TInspectorEnumsEh::ctCheckboxes)
        return false;
    if ((bar == TInspectorEnumsEh::ctProgressView || bar == TInspectorEnumsEh::ctGanttView) && item->Field() &&
        item->Field()->ReadOnly())
        return false;
    if (bar == TInspectorEnumsEh::ctBlobField && item->VisibleOptions()->VisibleType() != TVisibleEnums::vftMemo)
        return false;
    return true;
}

QWidget *TDataInspectorInput::GetActiveEdit() const
{
    // This does not look at the bar type as UseDefaultEditor does, so the in-place editor can be
    // returned while it is hidden.
    if (m_currentCustomEdit)
        return m_currentCustomEdit;
    TInspectorItemEh *item = m_view.GetActiveItem();
    if (!item || item->DisableDefaultEditor() || !item->Enabled())
        return nullptr;
    return m_view.InplaceEditor();
}

bool TDataInspectorInput::AcquireFocus()
{
    if (!m_view.isEnabled() || !m_view.isVisible())
        return true;
    // If the in-place editor already has the focus it keeps it; taking it away would interrupt
    // typing.
    if (!m_view.hasFocus() && !(m_view.InplaceEditor() && m_view.InplaceEditor()->hasFocus()))
        m_view.setFocus();
    return true;
}

void TDataInspectorInput::UpdateCustomEdit()
{
    TInspectorItemEh *item = m_view.GetActiveItem();
    if (!item)
        return;
    // A control is set up while the focus is in the grid or in one of its descendants, so an
    // unfocused grid does not bring one up.
    if (m_view.FocusedGrid() || m_view.isAncestorOf(QApplication::focusWidget())) {
        QWidget *control = item->CustomControl();
        bool allow = control != nullptr;
        m_view.DoCalcCustomEdit(item, control, allow);
        if (allow && control) {
            control->setGeometry(m_view.ControlRect(m_view.Col(), m_view.Row()));
            InitCustomEdit(control, item);
            // The cell is recorded when the control changes. SetFocusCell compares it with the new
            // position to decide whether the control has to go.
            if (m_currentCustomEdit != control) {
                m_currentCustomEditRow = m_view.Row();
                m_currentCustomEditCol = m_view.Col();
            }
            m_currentCustomEdit = control;
        }
    }
    if (m_currentCustomEdit)
        m_currentCustomEdit->setEnabled(item->Enabled());
}

void TDataInspectorInput::InitCustomEdit(QWidget *control, TInspectorItemEh *item)
{
    // Reparenting is limited to controls that need it, because Qt hides a widget when its parent
    // changes. SetFocusCell shows the control after this has run.
    if (control->parentWidget() != &m_view)
        control->setParent(&m_view);
    // A composite control receives its keys in an inner widget, so the children are filtered too.
    // Repeated calls do no harm, since Qt keeps one entry per filter object.
    control->installEventFilter(&m_view);
    for (QWidget *child : control->findChildren<QWidget *>())
        child->installEventFilter(&m_view);
    const QMetaObject *mo = control->metaObject();
    // A control counts as data-aware if it has both properties; others keep their own way of
    // getting a value.
    const int dsIndex = mo->indexOfProperty("DataSource");
    const int dfIndex = mo->indexOfProperty("DataField");
    if (dsIndex < 0 || dfIndex < 0)
        return;
    auto *currentDs = control->property("DataSource").value<TDataSource *>();
    if (control->property("DataField").toString() == item->DataField() && currentDs == item->DataSource())
        return;
    // The field name is cleared before the source changes and set last, so the old name is not
    // combined with the new source. An item without a source or a field leaves the control with an
    // empty field name.
    control->setProperty("DataField", QString());
    if (item->DataSource() && !item->DataField().isEmpty()) {
        if (currentDs != item->DataSource())
            control->setProperty("DataSource", QVariant::fromValue(item->DataSource()));
        control->setProperty("DataField", item->DataField());
    }
}

bool TDataInspectorInput::EditorShowing() const { return m_view.InplaceEditor() && m_view.InplaceEditor()->isVisible(); }

void TDataInspectorInput::ShowEditor()
{
    if (!m_view.InplaceEditor() || !m_view.GetActiveItem() || m_view.Col() < 1)
        return;
    const QRect r = m_view.ControlRect(m_view.Col(), m_view.Row());
    // A null rectangle means that the cell has no place on screen at the moment, so the editor is
    // hidden instead of staying where it was.
    if (r.isNull()) {
        m_view.InplaceEditor()->hide();
        return;
    }
    m_view.InplaceEditor()->setGeometry(r);
    m_view.InplaceEditor()->UpdateContents();
    m_view.InplaceEditor()->show();
    // Shown while the grid itself holds the keyboard, the editor takes it: the keys typed next are the
    // value's, never dropped by the grid.
    if (m_view.FocusedGrid() && (!m_skipSetFocus || m_view.hasFocus()))
        m_view.InplaceEditor()->setFocus();
}

void TDataInspectorInput::HideEditor()
{
    if (!m_view.InplaceEditor() || !m_view.InplaceEditor()->isVisible())
        return;
    // An open list is closed without accepting its choice before the editor beneath it disappears.
    if (m_view.InplaceEditor()->ListVisible())
        m_view.InplaceEditor()->CloseUp(false);
    // The focus is read before hiding, because Qt moves it on when a focused widget is hidden.
    // Handing it to the grid keeps the keyboard here.
    const bool hadFocus = m_view.InplaceEditor()->hasFocus();
    m_view.InplaceEditor()->hide();
    if (hadFocus)
        m_view.setFocus();
}

void TDataInspectorInput::InvalidateEditor()
{
    if (m_view.InplaceEditor() && m_view.InplaceEditor()->isVisible())
        m_view.InplaceEditor()->UpdateContents();
}

void TDataInspectorInput::InvalidateEditorKeepingFocus()
{
    // The flag covers a ShowEditor that may run while the contents reload, so that a refresh does
    // not pull the focus out of a child widget.
    m_skipSetFocus = true;
    InvalidateEditor();
    m_skipSetFocus = false;
}

void TDataInspectorInput::EditButtonClick()
{
    if (m_view.OnEditButtonClick)
        m_view.OnEditButtonClick(&m_view);
}

void TDataInspectorInput::ValEditButtonClick(QObject *sender, bool &handled)
{
    auto *b = qobject_cast<TEditButtonEh *>(sender);
    TInspectorItemEh *item = m_view.GetActiveItem();
    if (b && item)
        m_view.DoValEditButtonClick(&m_view, item, b);
}

TEditButtonEh *TDataInspectorInput::AddButton(TInspectorItemEh *item, int tag)
{
    TEditButtonEh *b = item->EditButtons()->Add();
    b->SetStyle(TInspectorEnumsEh::ebsEllipsisEh);
    b->Tag = tag;
    // The handler captures this input object, so the object has to live as long as the button can
    // be clicked. The tag lets the receiver tell several added buttons apart.
    b->OnClick = [this](TEditButtonEh *btn, bool &handled) { ValEditButtonClick(btn, handled); };
    return b;
}

// ---- keyboard -------------------------------------------------------------------------------------------------------

void TDataInspectorInput::TabTo(bool forward)
{
    // Walks from the active item to the next row that is enabled and a tab stop. The walk does not
    // wrap around: at either end the focus leaves the grid through m_leave.
    TInspectorItemEh *item = m_view.GetActiveItem();
    const bool visibleOnly = true;
    const bool expandedOnly = m_view.Options() & TInspectorOptionsEh::ovTabToVisibleOnly;
    TInspectorItemEh *next = item;
    for (;;) {
        // This applies on the first pass when no item is active: forward starts at the first
        // child, backward leaves the grid at once.
        if (!next)
            next = forward ? m_view.GetFirstChild(true) : nullptr;
        else
            next = forward ? next->GetNext(visibleOnly, expandedOnly) : next->GetPrior(visibleOnly, expandedOnly);
        if (!next)
            break;
        if (next->TabStop() && next->Enabled())
            break;
    }
    if (next) {
        m_view.SetActiveItem(next);
        return;
    }
    m_leave(forward);
}

void TDataInspectorInput::CheckBoxToggle()
{
    TInspectorItemEh *item = m_view.GetActiveItem();
    if (!item || item->GetBarType() != TInspectorEnumsEh::ctCheckboxes)
        return;
    TField *f = item->Field();
    if (m_view.ReadOnly() || !f || f->ReadOnly() || !m_view.DataLink()->Active() || m_view.DataLink()->ReadOnly() || !m_view.AllowedOperationUpdate())
        return;
    m_view.DataLink()->Edit();
    // A box in any state other than checked becomes checked, so a third, undecided state goes to
    // checked first.
    item->SetCheckboxState(item->CheckboxState() == ui::cbChecked ? ui::cbUnchecked : ui::cbChecked);
}

void TDataInspectorInput::KeyDown(int &key, TShiftState shift)
{
    // The key is passed by reference, and zero means used up: a handler that clears it stops the
    // processing here, and the branches below clear it for the same reason.
    m_view.TWinControl::KeyDown(key, shift); // OnKeyDown first
    if (!key)
        return;
    TInspectorItemEh *item = m_view.GetActiveItem();
    if (m_currentCustomEdit && m_currentCustomEdit->isVisible() && item && item->Resizeable() && key != vkTab) {
        const QKeySequence seq = ShortCutToKeySequence(ShortCut(key));
        QKeyEvent ev(QEvent::KeyPress, seq.isEmpty() ? 0 : int(seq[0].key()), Qt::NoModifier);
        QApplication::sendEvent(m_currentCustomEdit, &ev);
        return;
    }
    // Return turns into Tab before the switch, so it shares the Tab branch, including the closing
    // of an open list.
    if ((m_view.Options() & TInspectorOptionsEh::ovEnterToTab) && key == vkReturn)
        key = vkTab;
    // A key that arrives while the recent-values list is open accepts its choice and closes it; it
    // does not also move the current cell.
    if (item && m_view.InplaceEditor() && m_view.InplaceEditor()->MRUListDroppedDown()) {
        m_view.InplaceEditor()->MRUListCloseUp(true);
        return;
    }
    const bool ctrl = shift & ssCtrl;
    // The indicator row takes row 0 when it is on, so items then begin at row 1. Home, Page Up and
    // Up stop at this row.
    const int firstItemRow = m_view.IndicatorRow()->Enabled() ? 1 : 0;
    if (ctrl || m_view.DataColumns() == 1) {
        if (key == vkEnd && ctrl) {
            SetFocusCell(m_view.Col(), m_view.RowCount() - 1);
            key = 0;
            return;
        }
        if (key == vkHome && ctrl) {
            SetFocusCell(m_view.Col(), firstItemRow);
            key = 0;
            return;
        }
        // Left folds and Right unfolds a folder. Without Ctrl this requires a read-only item,
        // because in an editable one the arrows are needed to move within the text.
        if ((key == vkLeft || key == vkRight) && item && item->HaveItems() && (item->ReadOnly() || ctrl)) {
            if (key == vkLeft)
                m_view.DoCollapse(item);
            else
                m_view.DoExpand(item);
            m_view.DoExpandCollapsed(item);
            key = 0;
            return;
        }
    }
    switch (key) {
    case vkTab:
        if (!ctrl) {
            // Tab with an open list accepts the choice and stays on the row; a second Tab then
            // moves on. Ctrl+Tab is left unused for others.
            if (m_view.InplaceEditor()->ListVisible() && item && item->CanModify(false))
                m_view.InplaceEditor()->CloseUp(true);
            else
                TabTo(!(shift & ssShift));
            key = 0;
        }
        break;
    case vkReturn:
        if (auto *le = qobject_cast<QLineEdit *>(m_currentCustomEdit.data()))
            le->selectAll();
        break;
    case vkEscape:
        m_view.DataLink()->ResetLink();
        // A data set that entered edit or insert mode without a change returns to browse. One with
        // changes is not cancelled here.
        if (m_view.DataLink()->DataSet() && m_view.DataLink()->DataSet()->State() != dsBrowse && !m_view.DataLink()->DataSet()->Modified())
            m_view.DataLink()->DataSet()->Cancel();
        if (m_view.InplaceEditor()->isVisible())
            m_view.InplaceEditor()->selectAll();
        key = 0;
        break;
    case vkPrior:
        // The jump stops below the indicator and the fixed rows. With the indicator on, 2 fixed
        // rows, row 8 and a page of 10, max(3, -2) gives row 3.
        SetFocusCell(m_view.Col(), std::max(firstItemRow + m_view.FixedDataRows(), m_view.Row() - m_view.GetPageHeight()));
        key = 0;
        break;
    case vkNext:
        SetFocusCell(m_view.Col(), std::min(m_view.RowCount() - 1, m_view.Row() + m_view.GetPageHeight()));
        key = 0;
        break;
    case vkLeft:
        // Three or more columns mean the caption and at least two record columns, so Left and
        // Right step between records. With a single record column the key is left unused.
        if (m_view.ColCount() >= 3 && m_view.DataLink()->Active() && !m_view.DataLink()->DataSet()->Bof()) {
            if (m_currentCustomEdit && m_currentCustomEdit->isVisible()) {
                // The grid takes the focus before the control is hidden, as Qt would otherwise
                // choose the next widget itself.
                m_view.setFocus();
                m_currentCustomEdit->hide();
            }
            m_view.DataLink()->DataSet()->Prior();
            key = 0;
        }
        break;
    case vkRight:
        if (m_view.ColCount() >= 3 && m_view.DataLink()->Active() && !m_view.DataLink()->DataSet()->Eof()) {
            if (m_currentCustomEdit && m_currentCustomEdit->isVisible()) {
                m_view.setFocus();
                m_currentCustomEdit->hide();
            }
            m_view.DataLink()->DataSet()->Next(); // at the last record the move is done, nothing more
            key = 0;
        }
        break;
    case vkUp:
        // At the first row nothing moves, yet the key is still used up, so it does not travel on
        // to the parent. Down does the same at the last row.
        if (m_view.Row() - 1 >= firstItemRow)
            SetFocusCell(m_view.Col(), m_view.Row() - 1);
        key = 0;
        break;
    case vkDown:
        if (m_view.Row() + 1 < m_view.RowCount())
            SetFocusCell(m_view.Col(), m_view.Row() + 1);
        key = 0;
        break;
    default:
        break;
    }
    if (m_currentCustomEdit && m_currentCustomEdit->isVisible())
        m_currentCustomEdit->setFocus();
}

void TDataInspectorInput::KeyPress(QChar &key)
{
    TInspectorItemEh *item = m_view.GetActiveItem();
    if (key == QLatin1Char(' ') && item && item->GetBarType() == TInspectorEnumsEh::ctCheckboxes) {
        // The inherited handling runs before the toggle, so it still sees the space.
        m_view.TWinControl::KeyPress(key);
        CheckBoxToggle();
        key = QChar();
        return;
    }
    key = QChar(); // other characters reach the grid no further
}

bool TDataInspectorInput::event(QEvent *e, const std::function<bool(QEvent *)> &inherited)
{
    if (e->type() == QEvent::KeyPress && m_forwardingKey)
        return true; // a key the item's own control keeps, passed up unused: not the grid's
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Tab is caught here because QWidget uses it for its focus chain before keyPressEvent is
        // reached. With ovTabExits on it takes that normal way and leaves the grid.
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && !(m_view.Options() & TInspectorOptionsEh::ovTabExits) &&
            !(k->modifiers() & Qt::ControlModifier)) {
            int key = vkTab;
            // Qt reports Shift+Tab as Backtab, so both forms are turned into Tab with the shift
            // state that KeyDown expects.
            TShiftState shift = k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier) ? TShiftState(ssShift)
                                                                                                      : TShiftState();
            SafeCall([&] { m_view.KeyDown(key, shift); });
            return true;
        }
    }
    if (e->type() == QEvent::ToolTip) {
        auto *h = static_cast<QHelpEvent *>(e);
        int c, r;
        m_view.MouseToCell(h->pos().x(), h->pos().y(), c, r);
        const QString text = CellHintText(c, r);
        // An empty text must hide the tip explicitly, or the previous cell's tip could stay.
        // Giving the cell rectangle makes Qt drop the tip once the mouse leaves the cell.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(h->globalPos(), text, &m_view, m_view.CellRect(c, r));
        return true;
    }
    return inherited(e);
}

bool TDataInspectorInput::eventFilter(QObject *watched, QEvent *e,
                                      const std::function<bool(QObject *, QEvent *)> &inherited)
{
    // Returning true stops the key and false lets the control have it. Keys of the current custom
    // control and the widgets inside it are examined; the rest goes to the inherited filter.
    if (e->type() != QEvent::KeyPress || !m_currentCustomEdit || !watched->isWidgetType())
        return inherited(watched, e);
    auto *w = static_cast<QWidget *>(watched);
    if (w != m_currentCustomEdit && !m_currentCustomEdit->isAncestorOf(w))
        return inherited(watched, e);
    auto *k = static_cast<QKeyEvent *>(e);
    // Shift is masked out, so Shift+Tab counts as free of modifiers here; the shift state is read
    // separately when the key is routed.
    const Qt::KeyboardModifiers mods = k->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    const int qtKey = k->key();
    auto route = [&](int vk, TShiftState shift) {
        int key = vk;
        SafeCall([&] { m_view.KeyDown(key, shift); });
        return true;
    };
    if (qtKey == Qt::Key_F2 && !mods) {
        // F2 switches the navigation keys between the grid and the control. The answer is false,
        // so the control sees F2 as well.
        m_customControlKeyMode = !m_customControlKeyMode;
        return false;
    }
    if ((qtKey == Qt::Key_Tab || qtKey == Qt::Key_Backtab) && !mods)
        return route(vkTab, qtKey == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier) ? TShiftState(ssShift)
                                                                                             : TShiftState());
    if ((qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) && !mods && (m_view.Options() & TInspectorOptionsEh::ovEnterToTab))
        return route(vkTab, {});
    if (m_forwardingKey)
        return false;
    const int vk = VirtualKeyFromQt(qtKey);
    const bool nav = vk == vkPrior || vk == vkNext || vk == vkUp || vk == vkDown || vk == vkLeft || vk == vkRight;
    if (!nav)
        return false;
    // The Ctrl state is dropped on the way: Ctrl+Down reaches KeyDown as a plain Down.
    if (mods == Qt::ControlModifier)
        return route(vk, {});
    if (mods)
        return false;
    if (m_customControlKeyMode) {
        // The control keeps the key: deliver it there, and not to the grid when it goes unused.
        if (m_forwardingKey)
            return false;
        // Sending the event runs this filter again; with the flag up the nested call returns
        // false, so the control gets the key. If it comes back unused to the grid, event swallows
        // it. The original event then ends with true.
        m_forwardingKey = true;
        QCoreApplication::sendEvent(w, e);
        m_forwardingKey = false;
        return true;
    }
    if (vk == vkLeft || vk == vkRight) {
        if (auto *le = qobject_cast<QLineEdit *>(w)) {
            // Inside a line edit the arrows move the caret until it stands at the edge or the
            // whole text is selected. In abc, Right at position 3 goes to the next record, at
            // position 1 it stays in the text. Fewer than three columns leave both arrows to the
            // control.
            const bool all = le->hasSelectedText() && le->selectedText() == le->text();
            const bool atEdge = vk == vkLeft ? le->cursorPosition() == 0 : le->cursorPosition() == le->text().size();
            if (m_view.ColCount() < 3 || !(atEdge || all))
                return false;
        }
    }
    return route(vk, {});
}

void TDataInspectorInput::DoEnter()
{
    if (UseDefaultEditor())
        ShowEditor();
    m_view.update();
}

void TDataInspectorInput::DoExit()
{
    // If a value is refused, the focus returns to the grid and the exception goes on. The custom
    // control is then still in place with the user's input.
    try {
        FlushContents();
    } catch (...) {
        m_view.setFocus();
        throw;
    }
    if (m_currentCustomEdit) {
        m_currentCustomEdit->hide();
        m_currentCustomEdit = nullptr;
    }
}

QString TDataInspectorInput::CellHintText(int col, int row) const
{
    TInspectorItemEh *item = m_view.GetItemByRow(row);
    if (!item || item->GetBarType() == TInspectorEnumsEh::ctGanttView)
        return {};
    if (col == 0) {
        if (!(m_view.Options() & TInspectorOptionsEh::ovShowCaptionHints))
            return {};
        QString hint = item->TitleHint();
        bool use = true;
        // The handler can supply a hint or turn it off. If none results, the caption itself is
        // offered, provided it does not fit.
        m_view.DoSetCaptionHint(item->Field(), hint, use);
        if (use && !hint.isEmpty())
            return GetShortHint(hint);
        const QFontMetrics fm(m_view.CaptionFont()->ToQFont());
        // The caption starts after one indent more than its level. With an indent of 12, level 1
        // and a cell 100 wide, 76 pixels remain, and a caption of 75 or more gets the hint.
        const QRect cap = m_view.CellRect(0, row).adjusted((item->Level() + 1) * m_view.CaptionIndent(), 1, 0, 0);
        return fm.horizontalAdvance(item->Caption()) >= cap.width() - 1 ? item->Caption() : QString();
    }
    // While the editor covers the current cell, a hint about the text beneath would just be in the
    // way.
    if (!(m_view.Options() & TInspectorOptionsEh::ovShowCellHints) || (col == m_view.Col() && row == m_view.Row() && EditorShowing()))
        return {};
    const int r = m_view.RecordRowOfColumn(col);
    QString text;
    TField *f = item->Field();
    if (!f)
        text = item->EditText();
    else if (f->DataType() == ftMemo || f->DataType() == ftWideMemo || f->DataType() == ftOraClob)
        text = f->DataSet()->Text(r, f);
    else if (f->IsBlob())
        return {};
    else
        text = item->DisplayText(r);
    if (text.isEmpty())
        return {};
    // Link cells get a hint even when their text fits, because it tells how to open the link.
    if (item->GetBarType() == TInspectorEnumsEh::ctURLView)
        return text + QStringLiteral("\rНажмите Ctrl и щелкните ссылку");
    const QFontMetrics fm(item->Font()->ToQFont());
    const QRect cell = m_view.CellRect(col, row);
    // Buttons that are always shown take room from the text: a cell 120 wide with 18 for buttons
    // leaves 102, so a text of 101 or more is hinted. A font taller than the cell or a line break
    // also means that something is cut off.
    const int width = cell.width() - (item->AlwaysShowEditButton() ? item->EditButtonsWidth() : 0);
    if (fm.horizontalAdvance(text) >= width - 1 || fm.height() > cell.height() || text.contains(QLatin1Char('\n')))
        return text;
    return {};
}

// ---- mouse ----------------------------------------------------------------------------------------------------------

QPoint TDataInspectorInput::ButtonPt(const QRect &r, const TInspectorItemEh *item) const
{
    // This is the centre of the tree button, one indent per level and half of one more: with an
    // indent of 12 and level 1 it lies 12 + 6 + 1 = 19 pixels from the left. MouseDown tests
    // clicks against the item's ButtonPoint.
    const int x = r.left() + item->Level() * m_view.CaptionIndent() + m_view.CaptionIndent() / 2 + 1;
    const int textH = QFontMetrics(m_view.CaptionFont()->ToQFont()).height() + 2;
    int y;
    if (m_view.Options() & TInspectorOptionsEh::ovCenterCaptionVert) {
        // Centred captions use the middle of the row but not less than half a text line: a text
        // height of 16 in a row of 40 gives max(8, 19) = 19. Otherwise the button aligns with the
        // first line, or with the glyph if that is taller.
        y = r.top() + std::max(textH / 2, (r.height() - 2) / 2);
    } else {
        int a = textH;
        const QPixmap &g = item->Expanded() ? m_view.ButtonOptions()->CollapseGlyph : m_view.ButtonOptions()->ExpandGlyph;
        if (!g.isNull())
            a = std::max(a, g.height());
        y = r.top() + a / 2;
    }
    return {x, y};
}

void TDataInspectorInput::mousePressEvent(QMouseEvent *e)
{
    SafeCall([&] { MouseDown(e, false); });
}

void TDataInspectorInput::mouseDoubleClickEvent(QMouseEvent *e)
{
    SafeCall([&] { MouseDown(e, true); });
}

void TDataInspectorInput::MouseDown(QMouseEvent *e, bool dbl)
{
    const QPoint pos = e->position().toPoint();
    int col, row;
    m_view.MouseToCell(pos.x(), pos.y(), col, row);
    if (!(m_view.hasFocus() && col == 0 && row == m_view.Row()))
        AcquireFocus();
    // If the focus change has not already brought about the entry, it is made up for here, so the
    // steps below work on an entered grid.
    if (!m_view.FocusedGrid())
        m_view.DoEnter();
    TInspectorItemEh *item = m_view.GetItemByRow(row);
    // A press outside the cells or a double click commits the pending edit first.
    if ((col < 0 && row < 0) || dbl)
        m_view.DataLink()->UpdateRecord();
    // A link opened with Ctrl.
    if (col >= 1 && item && item->GetBarType() == TInspectorEnumsEh::ctURLView && (e->modifiers() & Qt::ControlModifier)) {
        const QString url = item->DisplayText(m_view.RecordRowOfColumn(col));
        // The hit is tested against the drawn text and not the whole cell, so a Ctrl click beside
        // the link selects the cell as usual.
        const QRect link = CheckURLViewRect(QFontMetrics(item->Font()->ToQFont()), m_view.CellRect(col, row), url,
                                            item->Alignment(), item->Layout());
        if (link.contains(pos) && !url.isEmpty()) {
            // data names the link: a path or any other scheme is shown, never opened
            const QString target = OpenableUrlOfText(url);
            if (target.isEmpty())
                NotifyInfo(url);
            else
                m_view.OpenUrlHook()(target);
            return;
        }
    }
    // The tree button, or a double click on a folder's caption.
    if (col == 0 && item && item->HaveItems() &&
        ((std::abs(pos.x() - item->ButtonPoint.x()) <= 4 && std::abs(pos.y() - item->ButtonPoint.y()) < 5) || dbl)) {
        // The folder becomes current before it is folded, so a pending edit is committed while the
        // rows still have their old numbers.
        SetFocusCell(m_view.Col(), row);
        if (item->Expanded())
            m_view.DoCollapse(item);
        else
            m_view.DoExpand(item);
        m_view.DoExpandCollapsed(item);
        return;
    }
    // Sizing the caption column or a row.
    const QRect client = m_view.GridClientRect();
    const int edge = client.left() + m_view.ColWidths(0);
    if ((m_view.Options() & TInspectorOptionsEh::ovColumnResize) && std::abs(pos.x() - edge) <= 3) {
        m_view.DataLink()->UpdateRecord();
        m_sizing = 1;
        m_sizingPos = pos.x();
        // The distance between the border and the pointer is kept, so the border does not jump to
        // the mouse. With the border at 150 and a press at 152 it is -2, and moving to 172 puts
        // the border at 170.
        m_sizingOfs = edge - pos.x();
        return;
    }
    if ((m_view.Options() & TInspectorOptionsEh::ovRowResize) && col == 0 && row >= 0) {
        const QRect cell = m_view.CellRect(0, row);
        // QRect's bottom lies one pixel above the real border, hence the + 1. The press may miss
        // that border by 2 pixels.
        if (std::abs(pos.y() - (cell.bottom() + 1)) <= 2 && (!item || item->Resizeable())) {
            m_view.DataLink()->UpdateRecord();
            m_sizing = 2;
            m_sizingIndex = row;
            m_sizingPos = pos.y();
            return;
        }
    }
    m_view.TControl::WidgetMouse(e);
    if (row < 0 || (m_view.IndicatorRow()->Enabled() && row == 0))
        return;
    if (col >= 1) {
        if (col == m_view.Col()) {
            SetFocusCell(std::min(col, m_view.ColCount() - 1), row);
        } else if (m_view.DataLink()->Active()) {
            // Another column means another record. Its distance gives the move: from column 2 a
            // click on column 4 moves by 2.
            if (m_currentCustomEdit && m_currentCustomEdit->isVisible())
                m_currentCustomEdit->hide();
            // MouseChosenRow publishes this row while the record moves, so that code reacting to
            // the move can choose the clicked row. It is reset on both ways out, since a leftover
            // value would steer a later move.
            m_newMouseRow = row;
            try {
                m_view.DataLink()->DataSet()->MoveBy(col - m_view.Col());
            } catch (...) {
                m_newMouseRow = -1;
                throw;
            }
            m_newMouseRow = -1;
        }
    } else if (col == 0) {
        SetFocusCell(m_view.Col(), row);
    }
}

void TDataInspectorInput::mouseMoveEvent(QMouseEvent *e, const std::function<void()> &inherited)
{
    const QPoint pos = e->position().toPoint();
    if (m_sizing == 1) {
        const int w = pos.x() + m_sizingOfs - m_view.GridClientRect().left();
        if (w > 1) {
            // The caption keeps at least 10 pixels and leaves 20 for the values: in a client width
            // of 200, 195 becomes 180 and 5 becomes 10. An unchanged width is not set again.
            const int limited = std::max(10, std::min(w, m_view.GridClientRect().width() - 20));
            if (limited != m_view.CaptionWidth())
                m_view.SetCaptionWidth(limited);
        }
        m_sizingPos = pos.x();
        return;
    }
    if (m_sizing == 2) {
        // The row keeps its height during the drag; the position is just recorded and the grid
        // repainted. mouseReleaseEvent applies the height.
        m_sizingPos = pos.y();
        m_view.update();
        return;
    }
    int col, row;
    m_view.MouseToCell(pos.x(), pos.y(), col, row);
    TInspectorItemEh *item = m_view.GetItemByRow(row);
    m_isURLCursor = false;
    Qt::CursorShape shape = Qt::ArrowCursor;
    const int edge = m_view.GridClientRect().left() + m_view.ColWidths(0);
    if ((m_view.Options() & TInspectorOptionsEh::ovColumnResize) && std::abs(pos.x() - edge) <= 3)
        shape = Qt::SplitHCursor;
    else if (col >= 1 && item && item->GetBarType() == TInspectorEnumsEh::ctURLView &&
             (e->modifiers() & Qt::ControlModifier)) {
        const QRect link = CheckURLViewRect(QFontMetrics(item->Font()->ToQFont()), m_view.CellRect(col, row),
                                            item->DisplayText(m_view.RecordRowOfColumn(col)), item->Alignment(), item->Layout());
        if (link.contains(pos)) {
            m_isURLCursor = true;
            shape = Qt::PointingHandCursor;
        }
    }
    // The cursor is set on each plain move, so the arrow returns once the pointer leaves a border
    // or a link.
    m_view.setCursor(shape);
    inherited();
}

void TDataInspectorInput::mouseReleaseEvent(QMouseEvent *e, const std::function<void()> &inherited)
{
    const QPoint pos = e->position().toPoint();
    if (m_sizing == 1) {
        const int w = pos.x() + m_sizingOfs - m_view.GridClientRect().left();
        if (w > 1)
            m_view.SetCaptionWidth(w);
        m_sizing = 0;
        inherited();
        return;
    }
    if (m_sizing == 2) {
        const QRect cell = m_view.CellRect(0, m_sizingIndex);
        // The height runs from the top of the row to the pointer, but not below the minimum: a top
        // of 60 and a release at 95 give 35. The item stores it too, and the handler is told
        // afterwards.
        const int h = std::max(m_view.MinRowHeight(), pos.y() - cell.top());
        m_view.SetRowHeights(m_sizingIndex, h);
        if (TInspectorItemEh *item = m_view.GetItemByRow(m_sizingIndex)) {
            item->SetCellHeight(h);
            if (m_view.OnCellHeight)
                m_view.OnCellHeight(&m_view, item);
        }
        m_sizing = 0;
        return;
    }
    inherited();
    int col, row;
    m_view.MouseToCell(pos.x(), pos.y(), col, row);
    TInspectorItemEh *item = m_view.GetActiveItem();
    // The press has already made the clicked row current, so a single click can both select a
    // check box row and toggle it.
    if (e->button() != Qt::LeftButton || !item || item->GetBarType() != TInspectorEnumsEh::ctCheckboxes || col < 1 ||
        row != m_view.Row())
        return;
    const QRect cell = m_view.CellRect(col, row);
    const QSize box = DefaultCheckBoxSize();
    QRect boxRect(0, 0, box.width(), box.height());
    // The box is located here by the item's alignment and has to agree with where it is painted.
    // For a left-aligned cell starting at 100 and a box 13 wide the centre is 100 + 2 + 6 = 108.
    // Clicks may miss the box by 2 pixels.
    boxRect.moveCenter(QPoint(cell.left() + 2 + box.width() / 2, cell.center().y()));
    if (item->Alignment() == ui::taCenter)
        boxRect.moveCenter(cell.center());
    else if (item->Alignment() == ui::taRightJustify)
        boxRect.moveCenter(QPoint(cell.right() - 16 + box.width() / 2, cell.center().y()));
    if (boxRect.adjusted(-2, -2, 2, 2).contains(pos))
        CheckBoxToggle();
}

void TDataInspectorInput::wheelEvent(QWheelEvent *e)
{
    // An open drop-down gets the wheel itself; scrolling the grid would move the row away from
    // under its list.
    if (m_view.InplaceEditor() && m_view.InplaceEditor()->ListVisible() && m_view.InplaceEditor()->ActiveList()) {
        QApplication::sendEvent(m_view.InplaceEditor()->ActiveList(), e);
        return;
    }
    // One event scrolls one row, however large its delta: a negative delta moves towards the end,
    // the rest towards the start.
    m_view.SetTopRow(m_view.TopRow() + (e->angleDelta().y() < 0 ? 1 : -1));
    e->accept();
}

// ---- the inspector's input, handed on ------------------------------------------------------------

void TDBDataInspectorEh::TInputDeleter::operator()(TDataInspectorInput *input) const { delete input; }

// The deleter is defined in this file, where the input class is complete, so the inspector can own
// it through a forward declaration. The callback holds a reference to the inspector, which
// therefore has to outlive the input.
std::unique_ptr<TDataInspectorInput, TDBDataInspectorEh::TInputDeleter> TDBDataInspectorEh::MakeInput(TDBDataInspectorEh &inspector)
{
    // the focus leaves the way Qt's tab chain takes it from the control
    return std::unique_ptr<TDataInspectorInput, TInputDeleter>(
        new TDataInspectorInput(inspector, [&inspector](bool forward) { inspector.focusNextPrevChild(forward); }));
}

// From here on the inspector's methods pass straight to the input object, which has to exist
// before one of them is called. Changes in behaviour belong there.
QString TDBDataInspectorEh::GetEditText(int col, int row) { return m_input->GetEditText(col, row); }
void TDBDataInspectorEh::SetEditText(int col, int row, const QString &text) { m_input->SetEditText(col, row, text); }
int TDBDataInspectorEh::GetEditLimit() const { return m_input->GetEditLimit(); }
QString TDBDataInspectorEh::GetEditMask(int col, int row) const { return m_input->GetEditMask(col, row); }
bool TDBDataInspectorEh::CanEditAcceptKey(QChar key) const { return m_input->CanEditAcceptKey(key); }
bool TDBDataInspectorEh::CanEditModify() { return m_input->CanEditModify(); }
bool TDBDataInspectorEh::CanEditModifyText() { return m_input->CanEditModifyText(); }
void TDBDataInspectorEh::UpdateData() { m_input->UpdateData(); }
void TDBDataInspectorEh::FlushContents() { m_input->FlushContents(); }
bool TDBDataInspectorEh::SelectCell(int col, int row) { return m_input->SelectCell(col, row); }
void TDBDataInspectorEh::SetFocusCell(int col, int row) { m_input->SetFocusCell(col, row); }
bool TDBDataInspectorEh::UseDefaultEditor() const { return m_input->UseDefaultEditor(); }
QWidget *TDBDataInspectorEh::GetActiveEdit() const { return m_input->GetActiveEdit(); }
bool TDBDataInspectorEh::AcquireFocus() { return m_input->AcquireFocus(); }
void TDBDataInspectorEh::UpdateCustomEdit() { m_input->UpdateCustomEdit(); }
void TDBDataInspectorEh::InitCustomEdit(QWidget *control, TInspectorItemEh *item) { m_input->InitCustomEdit(control, item); }
bool TDBDataInspectorEh::EditorShowing() const { return m_input->EditorShowing(); }
void TDBDataInspectorEh::ShowEditor() { m_input->ShowEditor(); }
void TDBDataInspectorEh::HideEditor() { m_input->HideEditor(); }
void TDBDataInspectorEh::InvalidateEditor() { m_input->InvalidateEditor(); }
QWidget *TDBDataInspectorEh::CurrentCustomEdit() const { return m_input->CurrentCustomEdit(); }
void TDBDataInspectorEh::ForgetCustomEdit() { m_input->ForgetCustomEdit(); }
int TDBDataInspectorEh::MouseChosenRow() const { return m_input->NewMouseRow(); }
void TDBDataInspectorEh::InvalidateEditorKeepingFocus() { m_input->InvalidateEditorKeepingFocus(); }
void TDBDataInspectorEh::EditButtonClick() { m_input->EditButtonClick(); }
void TDBDataInspectorEh::ValEditButtonClick(QObject *sender, bool &handled) { m_input->ValEditButtonClick(sender, handled); }
TEditButtonEh *TDBDataInspectorEh::AddButton(TInspectorItemEh *item, int tag) { return m_input->AddButton(item, tag); }
void TDBDataInspectorEh::KeyDown(int &key, TShiftState shift) { m_input->KeyDown(key, shift); }
void TDBDataInspectorEh::KeyPress(QChar &key) { m_input->KeyPress(key); }
bool TDBDataInspectorEh::event(QEvent *e)
{
    // The inherited handler is passed as a callback, so the input decides whether and when it
    // runs; a key or tip it has handled does not reach it.
    return m_input->event(e, [this](QEvent *ev) { return TControlT<QFrame>::event(ev); });
}
bool TDBDataInspectorEh::eventFilter(QObject *watched, QEvent *e)
{
    return m_input->eventFilter(watched, e, [this](QObject *w, QEvent *ev) { return TControlT<QFrame>::eventFilter(w, ev); });
}
void TDBDataInspectorEh::DoEnter()
{
    TControlT<QFrame>::DoEnter();
    m_focused = true;
    // The row is set directly and not through SetFocusCell, so nothing is committed on entry. It
    // must precede the input's DoEnter, which opens the editor on the active row.
    if (m_tabStyle == TInspectorOptionsEh::itsResetActiveItem)
        m_row = m_indicatorRow->Enabled() ? 1 : 0;
    m_input->DoEnter();
}
void TDBDataInspectorEh::DoExit()
{
    // The input goes first because it may throw when a value is refused. The lines below are then
    // skipped and the grid still counts as focused.
    m_input->DoExit();
    TControlT<QFrame>::DoExit();
    m_focused = false;
    update();
}
QString TDBDataInspectorEh::CellHintText(int col, int row) const { return m_input->CellHintText(col, row); }
QPoint TDBDataInspectorEh::ButtonPt(const QRect &r, const TInspectorItemEh *item) const { return m_input->ButtonPt(r, item); }
void TDBDataInspectorEh::mousePressEvent(QMouseEvent *e) { m_input->mousePressEvent(e); }
void TDBDataInspectorEh::mouseDoubleClickEvent(QMouseEvent *e) { m_input->mouseDoubleClickEvent(e); }
void TDBDataInspectorEh::mouseMoveEvent(QMouseEvent *e)
{
    // The callback lets the input leave out the inherited handling while a border is being
    // dragged.
    m_input->mouseMoveEvent(e, [this, e] { TControlT<QFrame>::mouseMoveEvent(e); });
}
void TDBDataInspectorEh::mouseReleaseEvent(QMouseEvent *e)
{
    m_input->mouseReleaseEvent(e, [this, e] { TControlT<QFrame>::mouseReleaseEvent(e); });
}
void TDBDataInspectorEh::wheelEvent(QWheelEvent *e) { m_input->wheelEvent(e); }

} // namespace kv
