/*
 * Defines the getter for the table of libpq calls.
 */
#include "platform/db/PqCalls.h"

namespace kv {

KV_LAZY_CALLS_GETTER(TPqCalls, Pq, KV_PQ_CALLS, KV_LIBPQ_SONAME)

} // namespace kv
