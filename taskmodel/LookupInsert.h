#pragma once
// Adding a typed value to the lookup list behind a lookup column: with the field description's own
// insert statement or as a new row of kv.dics. Nothing is committed here.
#include <QString>

namespace kv {

class TField;
class TDbSession;

// Asks the user; returns 6 (added), 7 (No), 2 (Cancel or an error of the statement) or 0 (the
// statement names a field the data set does not have).
int AddLookupValue(TField *lookupField, const QString &value, const QString &insertSQL, TDbSession *session);

} // namespace kv
