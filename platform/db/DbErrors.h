#pragma once
// What a database error means for the user: a Russian sentence for the errors a user meets in daily
// work (a record others refer to, a value taken twice, an empty required field, data locked by another
// user, no right), the database's own text kept for the details.
#include "platform/db/DbTypes.h"

namespace kv {

// Empty when the error is none of those.
QString DbErrorSentence(const EDbError &e);
// The database's text and the statement, for the details of a message.
QString DbErrorDetails(const EDbError &e);
// The text of a message about e: a database error that has a sentence gives it, and details become the
// database's text and the statement; anything else gives its own text, details stay as given.
QString ErrorText(const std::exception &e, QString &details);

} // namespace kv
