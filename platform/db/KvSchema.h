#pragma once
// The program's kv schema: tables kv.list, kv.script, kv.privilege, kv.storage, kv.file_header,
// kv.file_items, kv.dics, kv.cons, the functions ncon and ndic and the package functions of
// kv.pkg_utl (admin_users, modify_users, enabled_role). PostgreSQL keeps users and roles itself
// (kv_admin_role, kv_modify_role); SQLite keeps them in kv.users and kv.user_roles.
#include "platform/db/DbTypes.h"

#include <QString>

namespace kv {

class TDbSession;

// DDL text of the engine (compiled into the program).
QString KvSchemaScript(TDbEngine engine);
// True when the kv tables exist in the session's database.
bool KvSchemaExists(TDbSession &session);
// Creates what is missing of the schema in one transaction and commits; running it on a database
// that has the schema changes nothing. Errors roll back and escape.
void CreateKvSchema(TDbSession &session);
// Brings a kv schema made by an earlier version up to this one's indexes (the children of a row by
// their sort numbers), where the user may; a database without the schema, or a user who may not
// change it, is left as it is.
void UpgradeKvSchema(TDbSession &session);

} // namespace kv
