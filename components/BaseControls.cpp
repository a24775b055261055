/*
 * Fits a wrapped label's height to its text, filters keys by input type and shifts a tree node by
 * one sibling. The label corrects the proposed height before the base class sees it. The edit
 * turns a refused key into a null character and still passes it on.
 */
#include "components/BaseControls.h"

#include "platform/core/SysUtils.h"

#include <QFontMetrics>

namespace kv {

bool TBaseLabel::CanResize(int &newWidth, int &newHeight)
{
    if (Parent() && AutoSize() && WordWrap()) {
        const QFontMetrics fm(Font()->ToQFont());
        // The height of 100000 leaves the width as the only limit on wrapping.
        newHeight = fm.boundingRect(QRect(0, 0, std::max(newWidth, 1), 100000), Qt::TextWordWrap, Caption()).height();
    }
    return TLabel::CanResize(newWidth, newHeight);
}

bool TBaseEdit::Accepts(QChar key) const
{
    const char16_t k = key.unicode();
    if (k == 8)
        return true;
    if (key >= QLatin1Char('0') && key <= QLatin1Char('9'))
        return m_type != intString;
    if (m_type != intUnsigned && key == QLatin1Char('-')) {
        // This passes a minus only where it becomes the first character; elsewhere the switch
        // decides, and there only intText takes it.
        if (Text().isEmpty() || (SelStart() == 0 && SelLength() > 0))
            return true;
    }
    const QChar sep = DecimalSeparator();
    if (m_type == intDouble && (key == QLatin1Char('e') || key == QLatin1Char('E') || key == sep))
        return true;
    if (m_type == intFloat && key == sep)
        return true;
    switch (m_type) {
    case intText: return true;
    case intString:
        return (k >= 'A' && k <= 'Z') || (k >= 'a' && k <= 'z') || (k >= 0x0410 && k <= 0x044F);
    default: return false;
    }
}

void TBaseEdit::KeyPress(QChar &key)
{
    if (!Accepts(key))
        key = QChar(0);
    TEdit::KeyPress(key);
}

void MoveTreeNodeUp(TTreeView *tree)
{
    TTreeNode *node = tree ? tree->Selected() : nullptr;
    if (!node)
        return;
    if (TTreeNode *prev = node->GetPrevSibling()) {
        node->MoveTo(prev, TTreeNode::naInsert);
        tree->SetSelected(node);
    }
}

void MoveTreeNodeDown(TTreeView *tree)
{
    TTreeNode *node = tree ? tree->Selected() : nullptr;
    if (!node)
        return;
    if (TTreeNode *next = node->GetNextSibling()) {
        // naInsert puts the moved node before its target, so moving down means moving the
        // neighbour up.
        next->MoveTo(node, TTreeNode::naInsert);
        tree->SetSelected(node);
    }
}

} // namespace kv
