/*
 * Prints numbered pages whose paper size and content come from callbacks. Print prepares a
 * printer, with a dialog if asked, and hands it to its callback; PrintPages takes such a printer
 * and reads the copy count and collation from it.
 */
#include "views/Views.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <vector>

namespace kv::views {

bool PrintPages(QPrinter &printer, int count, const std::function<QSizeF(int)> &paper,
                const std::function<void(QPainter &, int)> &paint)
{
    printer.setFullPage(true);
    const int copies = std::max(1, printer.copyCount());
    // Devices without copies of their own (PDF, pictures) get them page by page here.
    const int own = printer.supportsMultipleCopies() ? 1 : copies;
    const bool collate = printer.collateCopies();
    // One entry for each page to be put out: two pages in two copies give 0, 1, 0, 1 when collated
    // and 0, 0, 1, 1 when not.
    std::vector<int> order;
    if (collate)
        for (int c = 0; c < own; ++c)
            for (int i = 0; i < count; ++i)
                order.push_back(i);
    else
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < own; ++c)
                order.push_back(i);
    QPainter painter;
    bool ok = true;
    for (size_t k = 0; k < order.size() && ok; ++k) {
        // The layout has to be in place before begin or newPage starts the page it is meant for.
        printer.setPageSize(QPageSize(paper(order[k]), QPageSize::Millimeter));
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        if (k == 0)
            ok = painter.begin(&printer);
        else
            ok = printer.newPage();
        if (!ok)
            break;
        // Callers paint in units of 1/96 inch: at 600 dpi the scale is 6.25. The reset keeps a
        // former page's scale from multiplying with this one.
        const double scale = printer.resolution() / 96.0;
        painter.resetTransform();
        painter.scale(scale, scale);
        paint(painter, order[k]);
    }
    // With no pages the painter was never begun, and the result is still true.
    if (painter.isActive())
        painter.end();
    return ok;
}

bool Print(QWidget *dialogParent, bool ask, int &copies, bool &collate, const std::function<bool(QPrinter &)> &print)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setCopyCount(std::max(1, copies));
    printer.setCollateCopies(collate);
    if (ask) {
        QPrintDialog dlg(&printer, dialogParent);
        dlg.setOption(QAbstractPrintDialog::PrintCollateCopies);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        // The caller's values change only when the dialog is accepted; a cancel leaves them alone
        // and prints nothing.
        copies = printer.copyCount();
        collate = printer.collateCopies();
    }
    return print(printer);
}

} // namespace kv::views
