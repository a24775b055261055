/*
 * Copies settings between objects of one type, passes collection updates on to a callback, and
 * adds and looks up recent texts.
 */
#include "platform/grid/InspectorTypes.h"

namespace kv {

void TEditButtonsEh::Update(TCollectionItem *item)
{
    TCollection::Update(item);
    if (OnChange)
        OnChange();
}

void TSpecRowEh::Assign(TPersistent *source)
{
    // The fields are written directly and not through the setters, so OnChange runs once, after
    // all of them are in place. The callback itself is not copied.
    if (auto *s = qobject_cast<TSpecRowEh *>(source)) {
        m_visible = s->m_visible;
        m_text = s->m_text;
        m_showIfNotInKeyList = s->m_showIfNotInKeyList;
        m_value = s->m_value;
        m_shortCut = s->m_shortCut;
        Changed();
        return;
    }
    TPersistent::Assign(source);
}

void TMRUListEh::Add(const QString &text)
{
    if (text.isEmpty())
        return;
    const Qt::CaseSensitivity cs = m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Going backwards keeps the indexes still to be visited valid after a removal. When case is
    // ignored, adding "abc" replaces "ABC".
    for (int i = Items.size() - 1; i >= 0; --i)
        if (Items[i].compare(text, cs) == 0)
            Items.removeAt(i);
    Items.prepend(text);
    while (Items.size() > m_limit)
        Items.removeLast();
}

QStringList TMRUListEh::Filtered(const QString &text) const
{
    const Qt::CaseSensitivity cs = m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    QStringList out;
    // An empty text is the beginning of every entry, so it returns the whole list.
    for (const QString &e : Items)
        if (e.startsWith(text, cs))
            out << e;
    return out;
}

void TMRUListEh::Assign(TPersistent *source)
{
    if (auto *s = qobject_cast<TMRUListEh *>(source)) {
        m_active = s->m_active;
        m_autoAdd = s->m_autoAdd;
        m_caseSensitive = s->m_caseSensitive;
        m_rows = s->m_rows;
        m_width = s->m_width;
        m_limit = s->m_limit;
        Items = s->Items;
        return;
    }
    TPersistent::Assign(source);
}

} // namespace kv
