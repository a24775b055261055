/*
 * Gives four controls a lasting memory of their state through TSave. Load works out the control's
 * key, keeps it in m_key and reads the stored values; Save writes under that kept key, so Load has
 * to come first. The list view, page control and check box load themselves in Loaded, while the
 * check list box leaves the call to its user; all four save in BeforeDestruction. Design mode, a
 * store kind of stNone or a cleared SaveIni turns reading and writing off.
 */
#include "components/Remembering.h"

#include "components/ControlHelpers.h"
#include "foundation/Save.h"
#include "platform/ui/Forms.h"

namespace kv {

// ---- TMListView ----

TMListView *CreateListView(TWinControl *owner, const QString &name, bool readOnly)
{
    auto *list = SetupControl(new TMListView(owner), name, owner, alClient);
    list->SetColumnClick(false);
    list->SetViewStyle(vsReport);
    // The constructor has already made the list read-only, so this call is what lets a caller have
    // an editable one.
    list->SetReadOnly(readOnly);
    list->SetRowSelect(true);
    list->SetGridLines(true);
    list->SetHideSelection(false);
    return list;
}

TMListView *CreateFieldListView(TWinControl *owner, const QString &name, bool readOnly)
{
    TMListView *list = CreateListView(owner, name, readOnly);
    // Only starting widths: Load offers the current width as the default for Col[0] and Col[1], so
    // a stored one takes over.
    list->AddColumn(QStringLiteral("Имя поля"), 100);
    list->AddColumn(QStringLiteral("Наименование"), 200);
    return list;
}

TMListView::TMListView(TComponent *owner) : TListView(owner)
{
    m_saveKind = DefaultSaveType();
    SetReadOnly(true);
    SetViewStyle(vsReport);
    SetRowSelect(true);
    SetGridLines(true);
}

void TMListView::Load()
{
    if (IsDesigning() || m_saveKind == stNone || !m_saveIni)
        return;
    m_key = GetSaveKey(this);
    TSave s(this, m_saveKind, m_key);
    // The count stays between 0 and the columns present now. With 3 stored and 5 present, columns
    // 3 and 4 keep their widths.
    const int n = s.ReadWithin(QStringLiteral("Count"), ColumnCount(), 0, ColumnCount());
    // a column keeps room for a letter of its title and never passes the screen
    for (int i = 0; i < n; ++i)
        SetColumnWidth(i, s.ReadWithin(QStringLiteral("Col[%1]").arg(i), ColumnWidth(i), kLeastRemembered, Screen()->Width()));
}

void TMListView::Save()
{
    if (IsDesigning() || m_saveKind == stNone || !m_saveIni)
        return;
    // The key is not worked out again, so a RenameKey made after Load decides where the widths go.
    TSave s(this, m_saveKind, m_key);
    for (int i = 0; i < ColumnCount(); ++i)
        s.WriteInteger(QStringLiteral("Col[%1]").arg(i), ColumnWidth(i));
    s.WriteInteger(QStringLiteral("Count"), ColumnCount());
}

void TMListView::Loaded()
{
    TListView::Loaded();
    Load();
}

void TMListView::BeforeDestruction()
{
    // Save reads the live widths, so it runs ahead of the inherited step.
    Save();
    TListView::BeforeDestruction();
}

// ---- TMCheckListBox ----

TMCheckListBox::TMCheckListBox(TComponent *owner) : TCheckListBox(owner)
{
    m_saveKind = DefaultSaveType();
    // Keeps the snapshot in step with clicks, since Save writes the snapshot and not the rows.
    // Code that assigns its own OnClickCheck replaces this and must call SaveCheckList itself.
    OnClickCheck = [this](QObject *) { SaveCheckList(); };
}

void TMCheckListBox::Load()
{
    if (IsDesigning() || m_saveKind == stNone || !m_saveIni)
        return;
    m_key = GetSaveKey(this);
    TSave s(this, m_saveKind, m_key);
    // Rows beyond the stored count keep their state, and stored values beyond the last row are
    // ignored. A row within both but without a stored value becomes checked.
    const int stored = s.ReadInteger(QStringLiteral("ValueCount"), int(m_snapshot.size()));
    for (int i = 0; i < stored && i < Count(); ++i)
        TCheckListBox::SetChecked(i, s.ReadBool(QStringLiteral("ValueCheck%1").arg(i), true));
    SaveCheckList();
}

void TMCheckListBox::Save()
{
    // An empty key means Load has not set one, and then nothing is written.
    if (IsDesigning() || m_saveKind == stNone || !m_saveIni || m_key.isEmpty())
        return;
    TSave s(this, m_saveKind, m_key);
    for (auto it = m_snapshot.cbegin(); it != m_snapshot.cend(); ++it)
        s.WriteBool(QStringLiteral("ValueCheck%1").arg(it.key()), it.value());
    s.WriteInteger(QStringLiteral("ValueCount"), int(m_snapshot.size()));
}

void TMCheckListBox::SaveCheckList()
{
    m_snapshot.clear();
    for (int i = 0; i < Count(); ++i)
        m_snapshot[i] = Checked(i);
}

void TMCheckListBox::LChecked()
{
    for (int i = 0; i < Count(); ++i)
        TCheckListBox::SetChecked(i, true);
    SaveCheckList();
}

void TMCheckListBox::UnLChecked()
{
    for (int i = 0; i < Count(); ++i)
        TCheckListBox::SetChecked(i, false);
    SaveCheckList();
}

int TMCheckListBox::CountChecked() const
{
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        n += Checked(i) ? 1 : 0;
    return n;
}

// True at the first checked row, looking only at rows within both the snapshot's size and the
// list. An empty snapshot gives false.
bool TMCheckListBox::AllInCheck() const
{
    for (int i = 0; i < int(m_snapshot.size()) && i < Count(); ++i)
        if (Checked(i))
            return true;
    return false;
}

void TMCheckListBox::BeforeDestruction()
{
    Save();
    TCheckListBox::BeforeDestruction();
}

// ---- TMPageControl ----

TMPageControl::TMPageControl(TComponent *owner) : TPageControl(owner), TRememberedSettings(false)
{
    m_saveKind = DefaultSaveType();
}

void TMPageControl::Load()
{
    if (IsDesigning() || m_saveKind == stNone || !m_saveIni)
        return;
    // Set before the page test, so Save has its key even when there was no page to restore.
    m_key = GetSaveKey(this);
    TSave s(this, m_saveKind, m_key);
    if (PageCount() == 0)
        return;
    // a page that is not there (fewer pages now, a damaged file) opens the first
    const int page = s.ReadInteger(QStringLiteral("ActivePage"), 0);
    // With 3 pages, a stored 4 or -1 opens page 0.
    SetActivePageIndex(page >= 0 && page < PageCount() ? page : 0);
}

void TMPageControl::Save()
{
    if (IsDesigning() || m_saveKind == stNone || !m_saveIni)
        return;
    TSave s(this, m_saveKind, m_key);
    s.WriteInteger(QStringLiteral("ActivePage"), ActivePageIndex());
}

void TMPageControl::Loaded()
{
    TPageControl::Loaded();
    Load();
}

void TMPageControl::BeforeDestruction()
{
    Save();
    TPageControl::BeforeDestruction();
}

// ---- TMCheckBox ----

TMCheckBox::TMCheckBox(TComponent *owner) : TCheckBox(owner) { m_saveKind = DefaultSaveType(); }

void TMCheckBox::Load()
{
    if (IsDesigning())
        return;
    if (m_saveKind != stNone && m_saveIni) {
        m_key = GetSaveKey(this);
        TSave s(this, m_saveKind, m_key);
        SetChecked(s.ReadBool(QStringLiteral("Checked"), Checked()));
    }
    // Runs even with SaveIni off, so a handler also learns of the starting state.
    if (OnUserClick)
        OnUserClick(this);
}

void TMCheckBox::Save()
{
    if (IsDesigning() || m_saveKind == stNone || !m_saveIni)
        return;
    TSave s(this, m_saveKind, m_key);
    s.WriteBool(QStringLiteral("Checked"), Checked());
}

void TMCheckBox::Click()
{
    // The handler runs before the inherited Click and must not rely on anything that call does.
    if (OnUserClick)
        OnUserClick(this);
    TCheckBox::Click();
}

void TMCheckBox::Loaded()
{
    TCheckBox::Loaded();
    Load();
}

void TMCheckBox::BeforeDestruction()
{
    Save();
    TCheckBox::BeforeDestruction();
}

} // namespace kv
