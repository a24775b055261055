// The data inspector's keyboard, mouse and in-place editing: edit texts, the current cell, the editor and hooks.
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

// ---- edit text -----------------------------------------------------------------------------------

QString TDBDataInspectorEh::GetEditText(int col, int row)
{
    QString text;
    if (!m_dataLink->Active()) {
        m_editText.clear();
        return text;
    }
    TInspectorItemEh *item = GetItemByRow(row);
    if (!item) {
        m_editText.clear();
        return text;
    }
    TField *f = item->Field();
    if (f) {
        TDataSet *ds = f->DataSet();
        const int r = ds->CurrentRow();
        if (item->KeyList()->Count() > 0) {
            const int i = item->KeyList()->IndexOf(ds->Text(r, f));
            text = i >= 0 && i < item->PickList()->Count() ? item->PickList()->Strings(i) : QString();
        } else if (item->VisibleOptions()->VisibleType() != TVisibleEnums::vftMemo) {
            text = ds->Text(r, f);
        } else if (f->DataType() == ftMemo || f->DataType() == ftWideMemo) {
            text = ds->Text(r, f);
        } else if (f->IsBlob()) {
            text = QString::fromUtf8(TBlobField::BytesOf(ds->Cell(r, f)));
        } else {
            text = ds->Text(r, f);
        }
        if (!f->Lookup() || f->KeyFields().isEmpty()) {
            m_editKeyValue = kv::Null();
        } else {
            QVariantList keys;
            for (TField *k : InspectorKeyFields(f))
                keys << ds->Cell(r, k);
            const QVariant key = keys.size() == 1 ? keys[0] : QVariant(keys);
            TSpecRowEh *special = item->DropDownSpecRow();
            TDataSet *lookup = f->LookupDataSet();
            const bool notFound = lookup && VarIsMissing(lookup->Lookup(f->LookupKeyFields(), key, f->LookupResultField()));
            if (special->Visible() && (VarSameValue(key, special->Value()) || (special->ShowIfNotInKeyList() && notFound))) {
                m_editKeyValue = special->Value();
                text = special->CellsText();
            } else {
                m_editKeyValue = key;
            }
        }
    } else {
        text = item->EditText();
    }
    m_editText = text;
    return text;
}

void TDBDataInspectorEh::SetEditText(int col, int row, const QString &text)
{
    if (m_skipUpdateEditText)
        return;
    if (TInspectorItemEh *item = GetItemByRow(row))
        item->SetEditText(text);
    m_editText = text;
}

int TDBDataInspectorEh::GetEditLimit() const
{
    TField *f = GetField();
    // A row that shows list texts or lookup names edits those texts, not the stored value: the
    // stored field's size does not limit them.
    TInspectorItemEh *item = GetActiveItem();
    if (item && (item->KeyList()->Count() > 0 || (f && f->Lookup())))
        return 0;
    return f && (f->DataType() == ftString || f->DataType() == ftWideString || f->DataType() == ftFixedChar) ? f->Size() : 0;
}

QString TDBDataInspectorEh::GetEditMask(int col, int row) const
{
    QString mask;
    TInspectorItemEh *item = GetItemByRow(row);
    if (m_dataLink->Active() && item && item->Field())
        mask = item->Field()->EditMask();
    if (OnGetEditMask)
        OnGetEditMask(const_cast<TDBDataInspectorEh *>(this), col, row, mask);
    return mask;
}

bool TDBDataInspectorEh::CanEditAcceptKey(QChar key) const
{
    TField *f = GetField();
    if (!f)
        return !m_dataLink->Active() ? !m_editor->isReadOnly() : true;
    if (!m_dataLink->Active())
        return !m_editor->isReadOnly();
    TInspectorItemEh *item = GetActiveItem();
    const bool acceptable = !m_editor->isReadOnly();
    if (item && item->KeyList()->Count() > 0)
        return acceptable;
    return acceptable && f->IsValidChar(key);
}

bool TDBDataInspectorEh::CanEditModify()
{
    TInspectorItemEh *item = GetActiveItem();
    TDataSet *ds = m_dataLink->DataSet();
    if (!ds)
        return !m_readOnly && item && !item->ReadOnly() && RowCount() > 0;
    if (ds->IsEmpty() && ds->State() == dsBrowse && !(m_options & TInspectorOptionsEh::ovAllowInsert))
        return false;
    bool allowed = !m_readOnly && m_dataLink->Active() && !m_dataLink->ReadOnly() && RowCount() > 0 && item &&
                   !item->ReadOnly() && (m_allowedOperations & TInspectorEnumsEh::alopUpdateEh);
    if (allowed && item->Field())
        allowed = item->Field()->CanModify() || !item->Field()->ReadOnly();
    // a data set that cannot be changed answers no instead of raising from Edit
    if (allowed && item->DataLink() && item->DataLink()->DataSet() && !item->DataLink()->DataSet()->CanModify())
        allowed = false;
    if (!allowed)
        return false;
    TDataLink *link = item->DataLink();
    if (link == m_dataLink.get()) {
        m_dataLink->Edit();
        const bool ok = m_dataLink->Editing();
        if (ok)
            m_dataLink->MarkModified();
        return ok;
    }
    link->Edit();
    const bool ok = link->Editing();
    if (ok) {
        link->Modified();
        m_dataLink->MarkModified();
    }
    return ok;
}

bool TDBDataInspectorEh::CanEditModifyText()
{
    TInspectorItemEh *item = GetActiveItem();
    bool result = false;
    TField *f = item ? item->Field() : nullptr;
    if (m_readOnly || !m_dataLink->Active() || m_dataLink->ReadOnly() || !item || item->ReadOnly() || !f)
        return result;
    const bool canModify = f->Lookup() ? InspectorKeysCanModify(f) : f->CanModify();
    if (!canModify)
        return result;
    if (f->IsBlob() && !f->OnGetText && !item->IsMemoShown())
        return result;
    if (!item->CanModify(false))
        return result;
    m_dataLink->Edit();
    result = m_dataLink->Editing();
    if (result)
        m_dataLink->MarkModified();
    return result;
}

void TDBDataInspectorEh::UpdateData()
{
    TInspectorItemEh *item = GetActiveItem();
    if (!item)
        return;
    TField *f = item->Field();
    const QString text = m_editText;
    if (!f) {
        item->SetEditText(text);
        item->UpdateDataValues(text, text, true);
        return;
    }
    const TColumnEhType bar = item->GetBarType();
    auto inPick = [&](const QString &t) {
        for (int i = 0; i < item->PickList()->Count(); ++i)
            if (item->PickList()->Strings(i).compare(t, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    if (bar == TInspectorEnumsEh::ctPickList) {
        bool recheck = false;
        if (item->OnNotInList && inPick(text) < 0)
            item->OnNotInList(item, text, recheck);
        else if (OnNotInList && inPick(text) < 0)
            OnNotInList(this, item, text, recheck);
        item->UpdateDataValues(text, text, true);
        return;
    }
    if (bar == TInspectorEnumsEh::ctKeyPickList) {
        auto keyOf = [&](const QString &t) -> QVariant {
            const int i = inPick(t);
            return i >= 0 && i < item->KeyList()->Count() ? QVariant(item->KeyList()->Strings(i)) : kv::Null();
        };
        int i = inPick(text);
        if (i >= 0 && i < item->KeyList()->Count()) {
            m_editKeyValue = item->KeyList()->Strings(i);
        } else if (i < 0) {
            m_editKeyValue = kv::Null();
            bool recheck = false;
            if (item->OnNotInList && !text.isEmpty()) {
                item->OnNotInList(item, text, recheck);
                if (recheck)
                    m_editKeyValue = keyOf(text);
            } else if (OnNotInList && !text.isEmpty()) {
                OnNotInList(this, item, text, recheck);
                m_editKeyValue = recheck ? keyOf(text) : kv::Null();
            }
        }
        item->UpdateDataValues(text, m_editKeyValue, false);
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
            lookup->FetchAll();
            for (int r = 0; r < lookup->BufferedRows(); ++r)
                if (lookup->Text(r, res).compare(t, Qt::CaseInsensitive) == 0) {
                    QVariantList out;
                    for (const QString &n : f->LookupKeyFields().split(QLatin1Char(';'), Qt::SkipEmptyParts))
                        if (TField *k = lookup->FindField(n.trimmed()))
                            out << lookup->Cell(r, k);
                    return out.size() == 1 ? out[0] : QVariant(out);
                }
            return kv::Null();
        };
        if (VarIsMissing(m_editKeyValue) && !text.isEmpty()) {
            QVariant key = findKey(text);
            if (VarIsMissing(key)) {
                bool recheck = false;
                if (item->OnNotInList)
                    item->OnNotInList(item, text, recheck);
                else if (OnNotInList)
                    OnNotInList(this, item, text, recheck);
                if (recheck)
                    key = findKey(text);
            }
            m_editKeyValue = key;
        }
        if (InspectorKeysCanModify(f)) {
            f->DataSet()->Edit();
            item->UpdateDataValues(text, m_editKeyValue, false);
        }
        return;
    }
    item->UpdateDataValues(text, text, true);
}

void TDBDataInspectorEh::FlushContents()
{
    TInspectorItemEh *item = GetActiveItem();
    if (item) {
        if (m_currentCustomEdit && m_currentCustomEdit->isVisible()) {
            if (auto *le = qobject_cast<QLineEdit *>(m_currentCustomEdit.data())) {
                item->SetEditText(le->text());
                if (le->isModified())
                    item->DoItemTextChanged();
            }
        } else if (m_editor && m_editor->isModified()) {
            if (DataSource() && (m_options & TInspectorOptionsEh::ovCancelOnExit) && m_dataLink->IsModified()) {
                if (TDataSet *ds = m_dataLink->DataSet())
                    ds->Cancel();
            }
            item->DoItemTextChanged();
            m_editor->setModified(false);
        }
    }
    m_dataLink->UpdateRecord();
}

// ---- current cell --------------------------------------------------------------------------------

bool TDBDataInspectorEh::SelectCell(int col, int row)
{
    bool can = true;
    TInspectorItemEh *item = GetItemByRow(row);
    if (OnBeforeSelectCell)
        OnBeforeSelectCell(this, item, can);
    if (!can || col == 0)
        return false;
    if (item && m_dataLink->Active())
        item->SetEditText(GetEditText(1, row));
    InvalidateRow(m_row);
    InvalidateRow(row);
    return true;
}

void TDBDataInspectorEh::SetFocusCell(int col, int row)
{
    if (col == m_col && row == m_row) {
        if (m_currentCustomEdit && m_currentCustomEdit->isVisible())
            m_currentCustomEdit->hide();
        UpdateCustomEdit();
        if (m_currentCustomEdit) {
            m_currentCustomEdit->show();
            if (m_focused)
                m_currentCustomEdit->setFocus();
        }
        return;
    }
    if (m_indicatorRow->Enabled() && row <= 0)
        row = m_row;
    if (col != m_col || row != m_row) {
        m_customControlKeyMode = false;
        m_dataLink->UpdateRecord();
    }
    if (m_editor->isModified()) {
        TInspectorItemEh *old = GetItemByRow(m_row);
        if (old) {
            if (m_editor->text() != old->EditText())
                old->SetEditText(m_editor->text());
            old->DoItemTextChanged();
        }
        m_editor->setModified(false);
    }
    if (col >= ColCount())
        col = ColCount() - 1;
    if (row >= RowCount())
        row = RowCount() - 1;
    if (col < 1 || row < 0)
        return;
    const int oldTop = m_topRow;
    MoveColRow(col, row);
    if (m_topRow != oldTop && m_fixedDataRows > 0 && m_topRow < m_fixedRows)
        SetTopRow(oldTop);
    if (m_currentCustomEdit && (m_currentCustomEditRow != m_row || m_currentCustomEditCol != m_col)) {
        m_currentCustomEdit->hide();
        m_currentCustomEdit = nullptr;
    }
    if (UseDefaultEditor() && m_focused) {
        m_skipSetFocus = true;
        ShowEditor();
        m_skipSetFocus = false;
    } else {
        HideEditor();
    }
    update();
    UpdateCustomEdit();
    if (m_currentCustomEdit) {
        m_currentCustomEdit->show();
        if (m_focused)
            m_currentCustomEdit->setFocus();
    }
}

bool TDBDataInspectorEh::UseDefaultEditor() const
{
    TInspectorItemEh *item = GetActiveItem();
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

QWidget *TDBDataInspectorEh::GetActiveEdit() const
{
    if (m_currentCustomEdit)
        return m_currentCustomEdit;
    TInspectorItemEh *item = GetActiveItem();
    if (!item || item->DisableDefaultEditor() || !item->Enabled())
        return nullptr;
    return m_editor;
}

bool TDBDataInspectorEh::AcquireFocus()
{
    if (!isEnabled() || !isVisible())
        return true;
    if (!hasFocus() && !(m_editor && m_editor->hasFocus()))
        setFocus();
    return true;
}

void TDBDataInspectorEh::UpdateCustomEdit()
{
    TInspectorItemEh *item = GetActiveItem();
    if (!item)
        return;
    if (m_focused || isAncestorOf(QApplication::focusWidget())) {
        QWidget *control = item->CustomControl();
        bool allow = control != nullptr;
        DoCalcCustomEdit(item, control, allow);
        if (allow && control) {
            control->setGeometry(ControlRect(m_col, m_row));
            InitCustomEdit(control, item);
            if (m_currentCustomEdit != control) {
                m_currentCustomEditRow = m_row;
                m_currentCustomEditCol = m_col;
            }
            m_currentCustomEdit = control;
        }
    }
    if (m_currentCustomEdit)
        m_currentCustomEdit->setEnabled(item->Enabled());
}

void TDBDataInspectorEh::InitCustomEdit(QWidget *control, TInspectorItemEh *item)
{
    if (control->parentWidget() != this)
        control->setParent(this);
    control->installEventFilter(this);
    for (QWidget *child : control->findChildren<QWidget *>())
        child->installEventFilter(this);
    const QMetaObject *mo = control->metaObject();
    const int dsIndex = mo->indexOfProperty("DataSource");
    const int dfIndex = mo->indexOfProperty("DataField");
    if (dsIndex < 0 || dfIndex < 0)
        return;
    auto *currentDs = control->property("DataSource").value<TDataSource *>();
    if (control->property("DataField").toString() == item->DataField() && currentDs == item->DataSource())
        return;
    control->setProperty("DataField", QString());
    if (item->DataSource() && !item->DataField().isEmpty()) {
        if (currentDs != item->DataSource())
            control->setProperty("DataSource", QVariant::fromValue(item->DataSource()));
        control->setProperty("DataField", item->DataField());
    }
}

bool TDBDataInspectorEh::EditorShowing() const { return m_editor && m_editor->isVisible(); }

void TDBDataInspectorEh::ShowEditor()
{
    if (!m_editor || !GetActiveItem() || m_col < 1)
        return;
    const QRect r = ControlRect(m_col, m_row);
    if (r.isNull()) {
        m_editor->hide();
        return;
    }
    m_editor->setGeometry(r);
    m_editor->UpdateContents();
    m_editor->show();
    if (!m_skipSetFocus && m_focused)
        m_editor->setFocus();
}

void TDBDataInspectorEh::HideEditor()
{
    if (!m_editor || !m_editor->isVisible())
        return;
    if (m_editor->ListVisible())
        m_editor->CloseUp(false);
    const bool hadFocus = m_editor->hasFocus();
    m_editor->hide();
    if (hadFocus)
        setFocus();
}

void TDBDataInspectorEh::InvalidateEditor()
{
    if (m_editor && m_editor->isVisible())
        m_editor->UpdateContents();
}

void TDBDataInspectorEh::EditButtonClick()
{
    if (OnEditButtonClick)
        OnEditButtonClick(this);
}

void TDBDataInspectorEh::ValEditButtonClick(QObject *sender, bool &handled)
{
    auto *b = qobject_cast<TEditButtonEh *>(sender);
    TInspectorItemEh *item = GetActiveItem();
    if (b && item)
        DoValEditButtonClick(this, item, b);
}

TEditButtonEh *TDBDataInspectorEh::AddButton(TInspectorItemEh *item, int tag)
{
    TEditButtonEh *b = item->EditButtons()->Add();
    b->SetStyle(TInspectorEnumsEh::ebsEllipsisEh);
    b->Tag = tag;
    b->OnClick = [this](TEditButtonEh *btn, bool &handled) { ValEditButtonClick(btn, handled); };
    return b;
}

// ---- hooks ---------------------------------------------------------------------------------------

void TDBDataInspectorEh::DoCalcCellColors(TField *field, bool focused, bool highlight, TFont *font, TBrush *brush)
{
    if (OnCalcCellColors && field)
        OnCalcCellColors(this, field, focused, highlight, font, brush);
}

void TDBDataInspectorEh::DoUpdateItem(TInspectorItemEh *item)
{
    if (OnUpdateItem)
        OnUpdateItem(this, item);
}

void TDBDataInspectorEh::DoDestroyItem(TInspectorItemEh *item)
{
    if (OnDestroyItem)
        OnDestroyItem(this, item);
}

void TDBDataInspectorEh::DoItemChanged(TInspectorItemEh *item, const QString &newValue)
{
    if (OnItemChanged)
        OnItemChanged(this, item, newValue);
}

void TDBDataInspectorEh::DoFieldChanged(TField *field)
{
    if (OnFieldChanged)
        OnFieldChanged(this, field);
}

bool TDBDataInspectorEh::DoDrawDataCell(TInspectorItemEh *item, bool selected, const QRect &r)
{
    bool def = true;
    if (OnDrawDataCell)
        OnDrawDataCell(this, item, selected, r, def);
    return def;
}

bool TDBDataInspectorEh::DoDrawCaptionCell(TInspectorItemEh *item, bool selected, const QRect &r, QRect &captionRect)
{
    bool def = true;
    if (OnDrawCaptionCell)
        OnDrawCaptionCell(this, item, selected, r, captionRect, def);
    return def;
}

void TDBDataInspectorEh::DoCalcDataPaintText(TInspectorItemEh *item, QString &text)
{
    if (OnCalcDataPaintText)
        OnCalcDataPaintText(this, item, text);
}

void TDBDataInspectorEh::DoExpand(TInspectorItemEh *item)
{
    bool allow = true;
    if (OnCanExpand)
        OnCanExpand(this, item, allow);
    if (!allow)
        return;
    item->SetExpanded(true);
    if (OnExpanded)
        OnExpanded(this, item);
}

void TDBDataInspectorEh::DoCollapse(TInspectorItemEh *item)
{
    bool allow = true;
    if (OnCanCollapse)
        OnCanCollapse(this, item, allow);
    if (!allow)
        return;
    item->SetExpanded(false);
    if (OnCollapsed)
        OnCollapsed(this, item);
}

// ---- keyboard ------------------------------------------------------------------------------------

void TDBDataInspectorEh::TabTo(bool forward)
{
    TInspectorItemEh *item = GetActiveItem();
    const bool visibleOnly = true;
    const bool expandedOnly = m_options & TInspectorOptionsEh::ovTabToVisibleOnly;
    TInspectorItemEh *next = item;
    for (;;) {
        if (!next)
            next = forward ? GetFirstChild(true) : nullptr;
        else
            next = forward ? next->GetNext(visibleOnly, expandedOnly) : next->GetPrior(visibleOnly, expandedOnly);
        if (!next)
            break;
        if (next->TabStop() && next->Enabled())
            break;
    }
    if (next) {
        SetActiveItem(next);
        return;
    }
    focusNextPrevChild(forward);
}

void TDBDataInspectorEh::CheckBoxToggle()
{
    TInspectorItemEh *item = GetActiveItem();
    if (!item || item->GetBarType() != TInspectorEnumsEh::ctCheckboxes)
        return;
    TField *f = item->Field();
    if (m_readOnly || !f || f->ReadOnly() || !m_dataLink->Active() || m_dataLink->ReadOnly() || !AllowedOperationUpdate())
        return;
    m_dataLink->Edit();
    item->SetCheckboxState(item->CheckboxState() == ui::cbChecked ? ui::cbUnchecked : ui::cbChecked);
}

void TDBDataInspectorEh::KeyDown(int &key, TShiftState shift)
{
    TWinControl::KeyDown(key, shift); // OnKeyDown first
    if (!key)
        return;
    TInspectorItemEh *item = GetActiveItem();
    if (m_currentCustomEdit && m_currentCustomEdit->isVisible() && item && item->Resizeable() && key != vkTab) {
        const QKeySequence seq = ShortCutToKeySequence(ShortCut(key));
        QKeyEvent ev(QEvent::KeyPress, seq.isEmpty() ? 0 : int(seq[0].key()), Qt::NoModifier);
        QApplication::sendEvent(m_currentCustomEdit, &ev);
        return;
    }
    if ((m_options & TInspectorOptionsEh::ovEnterToTab) && key == vkReturn)
        key = vkTab;
    if (item && m_editor && m_editor->MRUListDroppedDown()) {
        m_editor->MRUListCloseUp(true);
        return;
    }
    const bool ctrl = shift & ssCtrl;
    const int firstItemRow = m_indicatorRow->Enabled() ? 1 : 0;
    if (ctrl || m_dataColumns == 1) {
        if (key == vkEnd && ctrl) {
            SetFocusCell(m_col, RowCount() - 1);
            key = 0;
            return;
        }
        if (key == vkHome && ctrl) {
            SetFocusCell(m_col, firstItemRow);
            key = 0;
            return;
        }
        if ((key == vkLeft || key == vkRight) && item && item->HaveItems() && (item->ReadOnly() || ctrl)) {
            if (key == vkLeft)
                DoCollapse(item);
            else
                DoExpand(item);
            DoExpandCollapsed(item);
            key = 0;
            return;
        }
    }
    switch (key) {
    case vkTab:
        if (!ctrl) {
            if (m_editor->ListVisible() && item && item->CanModify(false))
                m_editor->CloseUp(true);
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
        m_dataLink->ResetLink();
        if (m_dataLink->DataSet() && m_dataLink->DataSet()->State() != dsBrowse && !m_dataLink->DataSet()->Modified())
            m_dataLink->DataSet()->Cancel();
        if (m_editor->isVisible())
            m_editor->selectAll();
        key = 0;
        break;
    case vkPrior:
        SetFocusCell(m_col, std::max(firstItemRow + m_fixedDataRows, m_row - GetPageHeight()));
        key = 0;
        break;
    case vkNext:
        SetFocusCell(m_col, std::min(RowCount() - 1, m_row + GetPageHeight()));
        key = 0;
        break;
    case vkLeft:
        if (ColCount() >= 3 && m_dataLink->Active() && !m_dataLink->DataSet()->Bof()) {
            if (m_currentCustomEdit && m_currentCustomEdit->isVisible()) {
                setFocus();
                m_currentCustomEdit->hide();
            }
            m_dataLink->DataSet()->Prior();
            key = 0;
        }
        break;
    case vkRight:
        if (ColCount() >= 3 && m_dataLink->Active() && !m_dataLink->DataSet()->Eof()) {
            if (m_currentCustomEdit && m_currentCustomEdit->isVisible()) {
                setFocus();
                m_currentCustomEdit->hide();
            }
            m_dataLink->DataSet()->Next(); // at the last record the move is done, nothing more
            key = 0;
        }
        break;
    case vkUp:
        if (m_row - 1 >= firstItemRow)
            SetFocusCell(m_col, m_row - 1);
        key = 0;
        break;
    case vkDown:
        if (m_row + 1 < RowCount())
            SetFocusCell(m_col, m_row + 1);
        key = 0;
        break;
    default:
        break;
    }
    if (m_currentCustomEdit && m_currentCustomEdit->isVisible())
        m_currentCustomEdit->setFocus();
}

void TDBDataInspectorEh::KeyPress(QChar &key)
{
    TInspectorItemEh *item = GetActiveItem();
    if (key == QLatin1Char(' ') && item && item->GetBarType() == TInspectorEnumsEh::ctCheckboxes) {
        TWinControl::KeyPress(key);
        CheckBoxToggle();
        key = QChar();
        return;
    }
    key = QChar(); // other characters reach the grid no further
}

bool TDBDataInspectorEh::event(QEvent *e)
{
    if (e->type() == QEvent::KeyPress && m_forwardingKey)
        return true; // a key the item's own control keeps, passed up unused: not the grid's
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && !(m_options & TInspectorOptionsEh::ovTabExits) &&
            !(k->modifiers() & Qt::ControlModifier)) {
            int key = vkTab;
            TShiftState shift = k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier) ? TShiftState(ssShift)
                                                                                                      : TShiftState();
            SafeCall([&] { KeyDown(key, shift); });
            return true;
        }
    }
    if (e->type() == QEvent::ToolTip) {
        auto *h = static_cast<QHelpEvent *>(e);
        int c, r;
        MouseToCell(h->pos().x(), h->pos().y(), c, r);
        const QString text = CellHintText(c, r);
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(h->globalPos(), text, this, CellRect(c, r));
        return true;
    }
    return TControlT<QFrame>::event(e);
}

bool TDBDataInspectorEh::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() != QEvent::KeyPress || !m_currentCustomEdit || !watched->isWidgetType())
        return TControlT<QFrame>::eventFilter(watched, e);
    auto *w = static_cast<QWidget *>(watched);
    if (w != m_currentCustomEdit && !m_currentCustomEdit->isAncestorOf(w))
        return TControlT<QFrame>::eventFilter(watched, e);
    auto *k = static_cast<QKeyEvent *>(e);
    const Qt::KeyboardModifiers mods = k->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    const int qtKey = k->key();
    auto route = [&](int vk, TShiftState shift) {
        int key = vk;
        SafeCall([&] { KeyDown(key, shift); });
        return true;
    };
    if (qtKey == Qt::Key_F2 && !mods) {
        m_customControlKeyMode = !m_customControlKeyMode;
        return false;
    }
    if ((qtKey == Qt::Key_Tab || qtKey == Qt::Key_Backtab) && !mods)
        return route(vkTab, qtKey == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier) ? TShiftState(ssShift)
                                                                                             : TShiftState());
    if ((qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter) && !mods && (m_options & TInspectorOptionsEh::ovEnterToTab))
        return route(vkTab, {});
    if (m_forwardingKey)
        return false;
    const int vk = VirtualKeyFromQt(qtKey);
    const bool nav = vk == vkPrior || vk == vkNext || vk == vkUp || vk == vkDown || vk == vkLeft || vk == vkRight;
    if (!nav)
        return false;
    if (mods == Qt::ControlModifier)
        return route(vk, {});
    if (mods)
        return false;
    if (m_customControlKeyMode) {
        // The control keeps the key: deliver it there, and not to the grid when it goes unused.
        if (m_forwardingKey)
            return false;
        m_forwardingKey = true;
        QCoreApplication::sendEvent(w, e);
        m_forwardingKey = false;
        return true;
    }
    if (vk == vkLeft || vk == vkRight) {
        if (auto *le = qobject_cast<QLineEdit *>(w)) {
            const bool all = le->hasSelectedText() && le->selectedText() == le->text();
            const bool atEdge = vk == vkLeft ? le->cursorPosition() == 0 : le->cursorPosition() == le->text().size();
            if (ColCount() < 3 || !(atEdge || all))
                return false;
        }
    }
    return route(vk, {});
}

void TDBDataInspectorEh::DoEnter()
{
    TControlT<QFrame>::DoEnter();
    m_focused = true;
    if (m_tabStyle == TInspectorOptionsEh::itsResetActiveItem)
        m_row = m_indicatorRow->Enabled() ? 1 : 0;
    if (UseDefaultEditor())
        ShowEditor();
    update();
}

void TDBDataInspectorEh::DoExit()
{
    try {
        FlushContents();
    } catch (...) {
        setFocus();
        throw;
    }
    if (m_currentCustomEdit) {
        m_currentCustomEdit->hide();
        m_currentCustomEdit = nullptr;
    }
    TControlT<QFrame>::DoExit();
    m_focused = false;
    update();
}

QString TDBDataInspectorEh::CellHintText(int col, int row) const
{
    TInspectorItemEh *item = GetItemByRow(row);
    if (!item || item->GetBarType() == TInspectorEnumsEh::ctGanttView)
        return {};
    if (col == 0) {
        if (!(m_options & TInspectorOptionsEh::ovShowCaptionHints))
            return {};
        QString hint = item->TitleHint();
        bool use = true;
        const_cast<TDBDataInspectorEh *>(this)->DoSetCaptionHint(item->Field(), hint, use);
        if (use && !hint.isEmpty())
            return GetShortHint(hint);
        const QFontMetrics fm(m_captionFont->ToQFont());
        const QRect cap = CellRect(0, row).adjusted((item->Level() + 1) * m_captionIndent, 1, 0, 0);
        return fm.horizontalAdvance(item->Caption()) >= cap.width() - 1 ? item->Caption() : QString();
    }
    if (!(m_options & TInspectorOptionsEh::ovShowCellHints) || (col == m_col && row == m_row && EditorShowing()))
        return {};
    const int r = RecordRowOfColumn(col);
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
    if (item->GetBarType() == TInspectorEnumsEh::ctURLView)
        return text + QStringLiteral("\rНажмите Ctrl и щелкните ссылку");
    const QFontMetrics fm(item->Font()->ToQFont());
    const QRect cell = CellRect(col, row);
    const int width = cell.width() - (item->AlwaysShowEditButton() ? item->EditButtonsWidth() : 0);
    if (fm.horizontalAdvance(text) >= width - 1 || fm.height() > cell.height() || text.contains(QLatin1Char('\n')))
        return text;
    return {};
}

// ---- mouse ---------------------------------------------------------------------------------------

QPoint TDBDataInspectorEh::ButtonPt(const QRect &r, const TInspectorItemEh *item) const
{
    const int x = r.left() + item->Level() * m_captionIndent + m_captionIndent / 2 + 1;
    const int textH = QFontMetrics(m_captionFont->ToQFont()).height() + 2;
    int y;
    if (m_options & TInspectorOptionsEh::ovCenterCaptionVert) {
        y = r.top() + std::max(textH / 2, (r.height() - 2) / 2);
    } else {
        int a = textH;
        const QPixmap &g = item->Expanded() ? m_buttonOptions->CollapseGlyph : m_buttonOptions->ExpandGlyph;
        if (!g.isNull())
            a = std::max(a, g.height());
        y = r.top() + a / 2;
    }
    return {x, y};
}

void TDBDataInspectorEh::mousePressEvent(QMouseEvent *e)
{
    SafeCall([&] { MouseDown(e, false); });
}

void TDBDataInspectorEh::mouseDoubleClickEvent(QMouseEvent *e)
{
    SafeCall([&] { MouseDown(e, true); });
}

void TDBDataInspectorEh::MouseDown(QMouseEvent *e, bool dbl)
{
    const QPoint pos = e->position().toPoint();
    int col, row;
    MouseToCell(pos.x(), pos.y(), col, row);
    if (!(hasFocus() && col == 0 && row == m_row))
        AcquireFocus();
    if (!m_focused)
        DoEnter();
    TInspectorItemEh *item = GetItemByRow(row);
    if ((col < 0 && row < 0) || dbl)
        m_dataLink->UpdateRecord();
    // A link opened with Ctrl.
    if (col >= 1 && item && item->GetBarType() == TInspectorEnumsEh::ctURLView && (e->modifiers() & Qt::ControlModifier)) {
        const QString url = item->DisplayText(RecordRowOfColumn(col));
        const QRect link = CheckURLViewRect(QFontMetrics(item->Font()->ToQFont()), CellRect(col, row), url,
                                            item->Alignment(), item->Layout());
        if (link.contains(pos) && !url.isEmpty()) {
            // data names the link: a path or any other scheme is shown, never opened
            const QString target = OpenableUrlOfText(url);
            if (target.isEmpty())
                NotifyInfo(url);
            else
                OpenUrlHook()(target);
            return;
        }
    }
    // The tree button, or a double click on a folder's caption.
    if (col == 0 && item && item->HaveItems() &&
        ((std::abs(pos.x() - item->ButtonPoint.x()) <= 4 && std::abs(pos.y() - item->ButtonPoint.y()) < 5) || dbl)) {
        SetFocusCell(m_col, row);
        if (item->Expanded())
            DoCollapse(item);
        else
            DoExpand(item);
        DoExpandCollapsed(item);
        return;
    }
    // Sizing the caption column or a row.
    const QRect client = GridClientRect();
    const int edge = client.left() + ColWidths(0);
    if ((m_options & TInspectorOptionsEh::ovColumnResize) && std::abs(pos.x() - edge) <= 3) {
        m_dataLink->UpdateRecord();
        m_sizing = 1;
        m_sizingPos = pos.x();
        m_sizingOfs = edge - pos.x();
        return;
    }
    if ((m_options & TInspectorOptionsEh::ovRowResize) && col == 0 && row >= 0) {
        const QRect cell = CellRect(0, row);
        if (std::abs(pos.y() - (cell.bottom() + 1)) <= 2 && (!item || item->Resizeable())) {
            m_dataLink->UpdateRecord();
            m_sizing = 2;
            m_sizingIndex = row;
            m_sizingPos = pos.y();
            return;
        }
    }
    TControl::WidgetMouse(e);
    if (row < 0 || (m_indicatorRow->Enabled() && row == 0))
        return;
    if (col >= 1) {
        if (col == m_col) {
            SetFocusCell(std::min(col, ColCount() - 1), row);
        } else if (m_dataLink->Active()) {
            if (m_currentCustomEdit && m_currentCustomEdit->isVisible())
                m_currentCustomEdit->hide();
            m_newMouseRow = row;
            try {
                m_dataLink->DataSet()->MoveBy(col - m_col);
            } catch (...) {
                m_newMouseRow = -1;
                throw;
            }
            m_newMouseRow = -1;
        }
    } else if (col == 0) {
        SetFocusCell(m_col, row);
    }
}

void TDBDataInspectorEh::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    if (m_sizing == 1) {
        const int w = pos.x() + m_sizingOfs - GridClientRect().left();
        if (w > 1) {
            const int limited = std::max(10, std::min(w, GridClientRect().width() - 20));
            if (limited != m_captionWidth)
                SetCaptionWidth(limited);
        }
        m_sizingPos = pos.x();
        return;
    }
    if (m_sizing == 2) {
        m_sizingPos = pos.y();
        update();
        return;
    }
    int col, row;
    MouseToCell(pos.x(), pos.y(), col, row);
    TInspectorItemEh *item = GetItemByRow(row);
    m_isURLCursor = false;
    Qt::CursorShape shape = Qt::ArrowCursor;
    const int edge = GridClientRect().left() + ColWidths(0);
    if ((m_options & TInspectorOptionsEh::ovColumnResize) && std::abs(pos.x() - edge) <= 3)
        shape = Qt::SplitHCursor;
    else if (col >= 1 && item && item->GetBarType() == TInspectorEnumsEh::ctURLView &&
             (e->modifiers() & Qt::ControlModifier)) {
        const QRect link = CheckURLViewRect(QFontMetrics(item->Font()->ToQFont()), CellRect(col, row),
                                            item->DisplayText(RecordRowOfColumn(col)), item->Alignment(), item->Layout());
        if (link.contains(pos)) {
            m_isURLCursor = true;
            shape = Qt::PointingHandCursor;
        }
    }
    setCursor(shape);
    TControlT<QFrame>::mouseMoveEvent(e);
}

void TDBDataInspectorEh::mouseReleaseEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    if (m_sizing == 1) {
        const int w = pos.x() + m_sizingOfs - GridClientRect().left();
        if (w > 1)
            SetCaptionWidth(w);
        m_sizing = 0;
        TControlT<QFrame>::mouseReleaseEvent(e);
        return;
    }
    if (m_sizing == 2) {
        const QRect cell = CellRect(0, m_sizingIndex);
        const int h = std::max(m_minRowHeight, pos.y() - cell.top());
        SetRowHeights(m_sizingIndex, h);
        if (TInspectorItemEh *item = GetItemByRow(m_sizingIndex)) {
            item->SetCellHeight(h);
            if (OnCellHeight)
                OnCellHeight(this, item);
        }
        m_sizing = 0;
        return;
    }
    TControlT<QFrame>::mouseReleaseEvent(e);
    int col, row;
    MouseToCell(pos.x(), pos.y(), col, row);
    TInspectorItemEh *item = GetActiveItem();
    if (e->button() != Qt::LeftButton || !item || item->GetBarType() != TInspectorEnumsEh::ctCheckboxes || col < 1 ||
        row != m_row)
        return;
    const QRect cell = CellRect(col, row);
    const QSize box = DefaultCheckBoxSize();
    QRect boxRect(0, 0, box.width(), box.height());
    boxRect.moveCenter(QPoint(cell.left() + 2 + box.width() / 2, cell.center().y()));
    if (item->Alignment() == ui::taCenter)
        boxRect.moveCenter(cell.center());
    else if (item->Alignment() == ui::taRightJustify)
        boxRect.moveCenter(QPoint(cell.right() - 16 + box.width() / 2, cell.center().y()));
    if (boxRect.adjusted(-2, -2, 2, 2).contains(pos))
        CheckBoxToggle();
}

void TDBDataInspectorEh::wheelEvent(QWheelEvent *e)
{
    if (m_editor && m_editor->ListVisible() && m_editor->ActiveList()) {
        QApplication::sendEvent(m_editor->ActiveList(), e);
        return;
    }
    SetTopRow(m_topRow + (e->angleDelta().y() < 0 ? 1 : -1));
    e->accept();
}

void TDBDataInspectorEh::resizeEvent(QResizeEvent *e)
{
    TControlT<QFrame>::resizeEvent(e);
    LayoutScrollBars();
    UpdateDataColumnWidth();
    SyncRowScrollBar();
}

void TDBDataInspectorEh::UpdateScrollBar()
{
    TDataSet *ds = m_dataLink->DataSet();
    if (!(m_scrollBars == ui::ssHorizontal || m_scrollBars == ui::ssBoth) || !m_dataLink->Active() || !ds)
        return;
    int min, max, page, pos;
    if (ds->IsSequenced()) {
        min = 1;
        page = std::max(1, VisibleRowCount());
        max = ds->RecordCount() + page - 1;
        pos = ds->State() == dsInsert ? m_hBar->value() : ds->RecNo();
    } else {
        min = 0;
        page = 0;
        max = 4;
        pos = ds->Bof() ? 0 : ds->Eof() ? 4 : 2;
    }
    if (max - min <= 1) {
        min = 1;
        max = 1001;
        page = 1000;
    }
    QSignalBlocker block(m_hBar);
    m_hBar->setRange(min, std::max(min, max - page + 1));
    m_hBar->setPageStep(page);
    m_hBar->setValue(pos);
}

void TDBDataInspectorEh::InvalidateRowCol(int row, int col)
{
    QRect r = col < 0 ? QRect(0, CellRect(0, row).top(), width(), RowHeights(row)) : CellRect(col, row);
    if (r.isNull())
        return;
    update(r.adjusted(-1, -2, 1, 1));
}

} // namespace kv
