#pragma once
// What a frame's side tool bars show: every button's picture or text whole, the bar no wider than its
// widest button needs. Compared by relation (each button's own size hint), whatever the fonts.
#include "platform/ui/ComCtrls.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace kvtest {

// Checks every tool bar standing at the left or right of the frame; the number checked.
inline int ExpectSideBarsShowTheirButtonsWhole(QWidget *frame)
{
    int bars = 0;
    for (kv::TToolBar *bar : frame->findChildren<kv::TToolBar *>()) {
        if (bar->Align() != kv::alLeft && bar->Align() != kv::alRight)
            continue;
        SCOPED_TRACE(bar->Name().toStdString());
        ++bars;
        EXPECT_TRUE(bar->Vertical()) << "a side bar stacks its buttons";
        int need = 0, shown = 0;
        for (int i = 0; i < bar->ButtonCount(); ++i) {
            kv::TToolButton *b = bar->Buttons(i);
            if (!b->Visible() || b->Style() == kv::tbsSeparator || b->Style() == kv::tbsDivider)
                continue;
            ++shown;
            const QSize hint = b->sizeHint();
            EXPECT_GE(b->width(), hint.width()) << b->text().toStdString();
            EXPECT_GE(b->height(), hint.height()) << b->text().toStdString();
            EXPECT_LE(b->geometry().right(), bar->width() - 1) << "inside the bar: " << b->text().toStdString();
            need = std::max(need, std::max(hint.width(), bar->ButtonWidth()));
        }
        EXPECT_GT(shown, 0);
        // the buttons' column and the bar's two edges, nothing more
        EXPECT_LE(bar->width(), need + 4);
    }
    return bars;
}

} // namespace kvtest
