/*
 * Shows a string list as radio buttons in a group box and keeps the chosen index in step with
 * them. Edits to the list reach WidgetInsert, WidgetDelete and WidgetClear, which change m_buttons
 * and the QButtonGroup together. A choice comes from code through SetItemIndex or from the user
 * through ButtonClicked; both store m_itemIndex before any Click, so handlers read the new value.
 */
#include "platform/ui/StdCtrls.h"

#include <QFontMetrics>

namespace kv {

// ---- TRadioGroup ----

TRadioGroupStrings::TRadioGroupStrings(TRadioGroup *group) : TWidgetStrings(group), m_group(group) {}

int TRadioGroupStrings::Count() const { return int(m_group->m_buttons.size()); }

QString TRadioGroupStrings::Get(int index) const
{
    CheckIndex(index);
    return m_group->m_buttons[index]->text();
}

void TRadioGroupStrings::Put(int index, const QString &s)
{
    CheckIndex(index);
    m_group->m_buttons[index]->setText(s);
    Changed();
}

void TRadioGroupStrings::WidgetInsert(int index, const QString &s)
{
    auto *b = new QRadioButton(s, m_group);
    m_group->m_buttons.insert(index, b);
    m_group->m_group->addButton(b);
    b->show();
    m_group->ArrangeButtons();
}

void TRadioGroupStrings::WidgetDelete(int index)
{
    QRadioButton *b = m_group->m_buttons.takeAt(index);
    m_group->m_group->removeButton(b);
    delete b;
    // The index can end up past the end: with the last of three items chosen (2), Count() falls to
    // 2 and the choice becomes -1.
    if (m_group->m_itemIndex >= Count())
        m_group->m_itemIndex = -1;
    m_group->ArrangeButtons();
}

void TRadioGroupStrings::WidgetClear()
{
    for (QRadioButton *b : m_group->m_buttons) {
        m_group->m_group->removeButton(b);
        delete b;
    }
    m_group->m_buttons.clear();
    m_group->m_itemIndex = -1;
}

TRadioGroup::TRadioGroup(TComponent *owner)
    : TControlT<QGroupBox>(owner), m_items(new TRadioGroupStrings(this)), m_group(new QButtonGroup(this))
{
    SetCaptionFromName(true);
    InitColor(clBtnFace, true);
    SetTabStop(true);
    SetBounds(0, 0, 185, 105);
    QObject::connect(m_group, &QButtonGroup::buttonClicked, this,
                     [this](QAbstractButton *b) { SafeCall([this, b] { ButtonClicked(b); }); });
}

void TRadioGroup::SetItems(TStrings *s)
{
    if (s && s != m_items)
        m_items->Assign(s);
}

void TRadioGroup::SetItemIndex(int v)
{
    if (v < -1 || v >= m_buttons.size())
        v = -1;
    if (v == m_itemIndex)
        return;
    m_itemIndex = v;
    if (v < 0) {
        // An exclusive QButtonGroup won't let its checked button be unchecked, so exclusivity is
        // lifted while the buttons are cleared. This path ends without a Click.
        m_group->setExclusive(false);
        for (QRadioButton *b : m_buttons)
            b->setChecked(false);
        m_group->setExclusive(true);
        return;
    }
    m_buttons[v]->setChecked(true);
    // setChecked doesn't emit clicked, so ButtonClicked won't run and Click is called by hand,
    // except while loading.
    if (!IsLoading())
        Click();
}

void TRadioGroup::ButtonClicked(QAbstractButton *b)
{
    const int i = int(m_buttons.indexOf(static_cast<QRadioButton *>(b)));
    // Clicking the button already chosen signals again; dropping it here keeps Click for real
    // changes.
    if (i < 0 || i == m_itemIndex)
        return;
    m_itemIndex = i;
    Click();
}

void TRadioGroup::SetColumns(int v)
{
    // ArrangeButtons divides by this value, so it must stay at least 1.
    m_columns = std::clamp(v, 1, 16);
    ArrangeButtons();
}

QRect TRadioGroup::AlignRect() const
{
    // below the caption, and below the frame's top line where the style draws it lower (the first choice
    // would stand under it)
    const int top = std::max(QFontMetrics(FontQFont()).height() + 2, Widget()->contentsRect().top());
    return ClientRect().adjusted(2, top, -2, -2);
}

void TRadioGroup::BoundsChanged(bool sizeChanged)
{
    if (sizeChanged)
        ArrangeButtons();
    TControlT<QGroupBox>::BoundsChanged(sizeChanged);
}

void TRadioGroup::ArrangeButtons()
{
    // Buttons fill the columns top to bottom, each column as wide as its share.
    const int n = int(m_buttons.size());
    if (!n)
        return;
    const QRect r = AlignRect();
    // Rounded up: 5 buttons in 2 columns give (5 + 2 - 1) / 2 = 3 rows, so button 3 lands in
    // column 1, row 0.
    const int rows = (n + m_columns - 1) / m_columns;
    const int colW = r.width() / m_columns;
    const int rowH = rows ? r.height() / rows : 0;
    for (int i = 0; i < n; ++i) {
        const int col = i / rows, row = i % rows;
        m_buttons[i]->setGeometry(r.left() + col * colW + 6, r.top() + row * rowH, std::max(colW - 6, 0), rowH);
    }
}

} // namespace kv
