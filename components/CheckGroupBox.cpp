/*
 * Lays out one check box per collection item in a grid and remembers which values were checked.
 * UpdateSize is the centre: adding an item, changing an offset or resizing the group leads to it,
 * and it both creates missing boxes and places all of them. It leaves behind the row count that
 * GetNewHeight uses, so it has to run first. Load only fetches the remembered values; they reach a
 * box when UpdateSize creates it, so Load has to come before that.
 */
#include "components/CheckGroupBox.h"

#include "components/ControlBuilders.h"
#include "foundation/Save.h"
#include "platform/core/Notifier.h"
#include "platform/core/Strings.h"

#include <QFontMetrics>

namespace kv {

namespace {
// Sets a flag for a scope and clears it again at its end (also on exceptions).
struct FlagScope {
    // The destructor writes the opposite of value, not what the flag held before, so the flag must
    // hold that opposite on entry.
    FlagScope(bool &flag, bool value) : f(flag), v(value) { f = v; }
    ~FlagScope() { f = !v; }
    bool &f;
    bool v;
};
} // namespace

TMCheckGroupBox::TMCheckGroupBox(TComponent *owner)
    : TGroupBox(owner), m_items(TCollection::Make<TCheckBoxItem>(this))
{
    m_saveKind = DefaultSaveType();
}

TMCheckGroupBox::~TMCheckGroupBox() = default;

void TMCheckGroupBox::SetLayoutValue(int &field, int v)
{
    if (field == v)
        return;
    field = v;
    UpdateSize();
    if (m_autoSizeHeight)
        SetHeight(GetNewHeight());
}

void TMCheckGroupBox::SetAutoSizeHeight(bool v)
{
    if (v == m_autoSizeHeight)
        return;
    m_autoSizeHeight = v;
    if (v)
        SetHeight(GetNewHeight());
}

TCheckBoxItem *TMCheckGroupBox::FindItem(int value) const
{
    for (int i = 0; i < m_items->Count(); ++i)
        if (auto *it = m_items->ItemAs<TCheckBoxItem>(i); it && it->Value() == value)
            return it;
    return nullptr;
}

void TMCheckGroupBox::AddCheckBox(int value, const QString &caption, bool checked)
{
    // Lookups, box names and the stored list all go by the value, so a duplicate is reported and
    // not added.
    if (FindItem(value)) {
        NotifyError(QStringLiteral("Код <%1> уже находится в списке").arg(value));
        return;
    }
    auto *it = m_items->AddItem<TCheckBoxItem>();
    // The fields are filled before UpdateSize because it names the box by the value and reads the
    // checked state only when it creates the box.
    it->SetValue(value);
    it->SetCaption(caption);
    it->SetChecked(checked);
    UpdateSize();
    if (m_autoSizeHeight)
        SetHeight(GetNewHeight());
}

bool TMCheckGroupBox::Check(int value) const { return FindItem(value) != nullptr; }

TCheckBox *TMCheckGroupBox::GetCheckBox(int value) const
{
    TCheckBoxItem *it = FindItem(value);
    if (!it) {
        NotifyError(QStringLiteral("Код <%1> отсутствует").arg(value));
        return nullptr;
    }
    return it->CheckBox();
}

bool TMCheckGroupBox::GetChecked(int value) const
{
    TCheckBoxItem *it = FindItem(value);
    // An unknown value or an item without a box counts as unchecked, without the message
    // GetCheckBox gives.
    return it && it->CheckBox() && it->CheckBox()->Checked();
}

void TMCheckGroupBox::CheckAll(bool state)
{
    for (int i = 0; i < m_items->Count(); ++i)
        if (TCheckBox *b = m_items->ItemAs<TCheckBoxItem>(i)->CheckBox())
            b->SetChecked(state);
}

int TMCheckGroupBox::CountChecked() const
{
    int n = 0;
    for (int i = 0; i < m_items->Count(); ++i)
        if (TCheckBox *b = m_items->ItemAs<TCheckBoxItem>(i)->CheckBox(); b && b->Checked())
            ++n;
    return n;
}

int TMCheckGroupBox::CaptionWidth(const QString &caption) const
{
    return QFontMetrics(Font()->ToQFont()).horizontalAdvance(caption);
}

int TMCheckGroupBox::GetNewHeight() const
{
    // With the default offsets and box height, two rows need (15 + 3) * 2 + 20 + 5 = 61.
    return (m_checkBoxHeight + m_offsetHeight) * m_rows + m_offsetTop + m_offsetBottom;
}

int TMCheckGroupBox::GetNewWidth() const { return m_columns * m_columnWidth + m_offsetLeft; }

void TMCheckGroupBox::UpdateSize()
{
    if (!m_items || !m_layoutEnabled)
        return;
    int widest = 0;
    for (int i = 0; i < m_items->Count(); ++i)
        widest = std::max(widest, CaptionWidth(m_items->ItemAs<TCheckBoxItem>(i)->Caption()));
    // The extra 25 also keeps the divisor in the next line above zero when there are no items or
    // the captions are empty.
    m_columnWidth = widest + 25;
    // With a width of 200, a left offset of 10 and a widest caption of 60, a column is 85 wide and
    // 185 / 85 gives 2 columns. With the default offsets the third item then starts row 2 at left
    // 10, top 38.
    m_columns = (Width() - m_offsetLeft - 5) / m_columnWidth;
    int c = 1;
    m_rows = 1;
    for (int i = 0; i < m_items->Count(); ++i) {
        auto *it = m_items->ItemAs<TCheckBoxItem>(i);
        if (!it->CheckBox()) {
            // While the box is being set up, a nested UpdateSize returns at once instead of
            // creating a second box for an item that has none assigned yet.
            FlagScope noLayout(m_layoutEnabled, false);
            auto *box = new TCheckBox(this);
            // The value -5 gives the name CheckBox__5, since a minus cannot be part of a component
            // name.
            box->SetName(QStringLiteral("CheckBox_%1").arg(it->Value()).replace(QLatin1Char('-'), QLatin1Char('_')));
            box->SetParent(this);
            // Once Load has run, the stored list alone decides, even against the item's own
            // Checked.
            const bool checked = m_loaded ? m_savedValues.contains(QString::number(it->Value())) : it->Checked();
            box->SetChecked(checked);
            // Attached after the state is set, so the starting state is not reported as a click.
            box->OnClick = [this](QObject *sender) { OnCheck(sender); };
            it->SetCheckBox(box);
        }
        TCheckBox *box = it->CheckBox();
        const int top = (m_rows == 1 ? 0 : (m_checkBoxHeight + m_offsetHeight) * (m_rows - 1)) + m_offsetTop;
        const int left = (c == 1 ? 0 : (c - 1) * m_columnWidth) + m_offsetLeft;
        box->SetCaption(it->Caption());
        box->SetBounds(left, top, m_columnWidth, box->Height());
        // In a group too narrow for one column m_columns is 0; the test then succeeds after each
        // box and they stack one per row.
        if (++c > m_columns) {
            c = 1;
            // No row is opened after the last item: 4 items in 2 columns give 2 rows, not 3.
            if (i != m_items->Count() - 1)
                ++m_rows;
        }
    }
    Invalidate();
}

bool TMCheckGroupBox::CanResize(int &newWidth, int &newHeight)
{
    UpdateSize();
    if (m_autoSizeHeight && Parent()) {
        switch (Align()) {
        case alTop:
        case alBottom: newHeight = GetNewHeight(); break;
        case alLeft:
        case alRight: newWidth = GetNewWidth(); break;
        default: break;
        }
    }
    return TGroupBox::CanResize(newWidth, newHeight);
}

void TMCheckGroupBox::EnabledChanged()
{
    TGroupBox::EnabledChanged();
    for (TComponent *c : ComponentList())
        if (auto *ctl = dynamic_cast<TControl *>(c))
            ctl->SetEnabled(Enabled());
}

void TMCheckGroupBox::SetParent(TWinControl *parent)
{
    TGroupBox::SetParent(parent);
    // A null parent leaves the key as it was, so Save can still use it after the group is
    // detached.
    if (parent)
        m_key = GetSaveKey(this);
}

void TMCheckGroupBox::OnCheck(QObject *sender)
{
    if (!m_eventEnabled || !OnCheckEvent)
        return;
    for (int i = 0; i < m_items->Count(); ++i) {
        auto *it = m_items->ItemAs<TCheckBoxItem>(i);
        if (it->CheckBox() && static_cast<QObject *>(it->CheckBox()) == sender) {
            OnCheckEvent(this, it->Value());
            return;
        }
    }
}

void TMCheckGroupBox::SetCheckedButton(bool on)
{
    if (on == CheckedButton())
        return;
    if (on) {
        m_checkAction = CreateAction(this, QStringLiteral("CheckTabAction"), QString(),
                                     [this](QObject *s) { CheckActionUpdate(s); },
                                     [this](QObject *s) { CheckActionExecute(s); }, 119, QStringLiteral("Выделить все"));
        m_uncheckAction = CreateAction(this, QStringLiteral("UnCheckTabAction"), QString(), nullptr,
                                       [this](QObject *s) { UnCheckActionExecute(s); }, 120,
                                       QStringLiteral("Снять выделение"));
    } else {
        TAction *a = m_checkAction, *b = m_uncheckAction;
        // Both pointers are cleared before the actions are freed, so a CheckActionUpdate arriving
        // meanwhile returns early.
        m_checkAction = m_uncheckAction = nullptr;
        Free(a);
        Free(b);
    }
}

void TMCheckGroupBox::CheckActionExecute(QObject *)
{
    {
        // Keeps OnCheck silent while the boxes change; one event with value 0 then stands for the
        // whole change.
        FlagScope quiet(m_eventEnabled, false);
        CheckAll(true);
    }
    if (OnCheckEvent)
        OnCheckEvent(this, 0);
}

void TMCheckGroupBox::UnCheckActionExecute(QObject *)
{
    {
        FlagScope quiet(m_eventEnabled, false);
        CheckAll(false);
    }
    if (OnCheckEvent)
        OnCheckEvent(this, 0);
}

void TMCheckGroupBox::CheckActionUpdate(QObject *)
{
    if (!m_checkAction || !m_uncheckAction)
        return;
    // This handler serves both actions, as the uncheck action is created without an update
    // handler.
    m_checkAction->SetEnabled(m_items->Count() > 0);
    m_uncheckAction->SetEnabled(CountChecked() > 0);
}

void TMCheckGroupBox::Load()
{
    if (IsDesigning() || m_saveKind == stNone || !m_saveIni)
        return;
    if (m_key.isEmpty())
        m_key = GetSaveKey(this);
    TSave s(this, m_saveKind, m_key);
    TStringList list;
    list.SetCommaText(s.ReadString(QStringLiteral("CheckList"), QString()));
    m_savedValues = list.ToStringList();
    m_loaded = true;
}

void TMCheckGroupBox::Save()
{
    if (IsDesigning() || m_saveKind == stNone || !m_saveIni)
        return;
    TStringList list;
    for (int i = 0; i < m_items->Count(); ++i) {
        auto *it = m_items->ItemAs<TCheckBoxItem>(i);
        if (it->CheckBox() && it->CheckBox()->Checked())
            list.Add(QString::number(it->Value()));
    }
    TSave s(this, m_saveKind, m_key);
    // With the values 1 and 3 checked the text is 1,3, which Load splits into the strings that
    // UpdateSize compares.
    s.WriteString(QStringLiteral("CheckList"), list.CommaText());
}

void TMCheckGroupBox::Loaded()
{
    TGroupBox::Loaded();
    Load();
}

void TMCheckGroupBox::BeforeDestruction()
{
    // The boxes are read before the base class starts its own part of the destruction.
    Save();
    TGroupBox::BeforeDestruction();
}

} // namespace kv
