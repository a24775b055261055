#pragma once
// The item delegate of the owner-drawn combo and list boxes: Qt paints the item, then the control's own
// drawing runs over it with the state it is drawn in; every row is as high as the control says.
#include "platform/ui/StdCtrls.h"

#include <QPainter>
#include <QStyledItemDelegate>

#include <functional>

namespace kv {

class OwnerDrawDelegate : public QStyledItemDelegate {
public:
    OwnerDrawDelegate(QObject *parent, std::function<void(QPainter *, int, const QRect &, TOwnerDrawState)> draw,
                      std::function<int()> height)
        : QStyledItemDelegate(parent), m_draw(std::move(draw)), m_height(std::move(height))
    {
    }
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(p, opt, index);
        TOwnerDrawState st;
        if (opt.state & QStyle::State_Selected)
            st |= odSelected;
        if (!(opt.state & QStyle::State_Enabled) || !(index.flags() & Qt::ItemIsEnabled))
            st |= odDisabled;
        if (opt.state & QStyle::State_HasFocus)
            st |= odFocused;
        SafeCall([&] { m_draw(p, index.row(), opt.rect, st); });
    }
    QSize sizeHint(const QStyleOptionViewItem &opt, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(opt, index);
        s.setHeight(m_height());
        return s;
    }

private:
    std::function<void(QPainter *, int, const QRect &, TOwnerDrawState)> m_draw;
    std::function<int()> m_height;
};

} // namespace kv
