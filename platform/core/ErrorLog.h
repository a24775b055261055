#pragma once
// For the few places that must go on after a failure and have nobody to pass it to (destructors,
// clean-up while another error is on its way, repaint after a scope): call LogCurrentException inside
// the catch block, so the error reaches the log (category "kv.errors") instead of vanishing.
// EAbort stays silent.

namespace kv {

void LogCurrentException(const char *where);

} // namespace kv
