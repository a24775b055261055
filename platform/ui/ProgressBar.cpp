/*
 * Starts a progress bar at 0 of 100, without the percentage text.
 */
#include "platform/ui/ComCtrls.h"

namespace kv {

// ---- TProgressBar ----

TProgressBar::TProgressBar(TComponent *owner) : TControlT<QProgressBar>(owner)
{
    SetBounds(0, 0, 150, 16);
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
}

} // namespace kv
