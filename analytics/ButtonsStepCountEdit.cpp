/*
 * Swallows each key press unprocessed, so typing cannot change the count.
 */
#include "analytics/AnalyticFrame.h"

#include <QKeyEvent>

namespace kv {

void TButtonsStepCountEdit::keyPressEvent(QKeyEvent *e)
{
    e->accept();
}

} // namespace kv
