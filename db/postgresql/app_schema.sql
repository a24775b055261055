-- The schema app: the company's own tables, made by the program's administrators (a script of the
-- batch mode or a task) and used by its tasks, which name them without the schema (the program's
-- search path is kv, app, public). Run after kv_schema.sql; running it again changes nothing.
--
-- The schema belongs to kv_admin_role: every administrator creates tables in it and may drop any of
-- them. Each administrator's role carries default privileges (scripts/pg-user.sh sets them) that
-- grant his new tables to the three kv roles, read and write; tables made as kv_admin_role itself
-- get the same. Nothing is granted to PUBLIC: a server role outside the kv roles does not even see
-- into the schema.
create schema if not exists app authorization kv_admin_role;
alter schema app owner to kv_admin_role;
revoke all on schema app from public;
grant usage on schema app to kv_user_role, kv_modify_role;
alter default privileges for role kv_admin_role in schema app
  grant select, insert, update, delete on tables to kv_user_role, kv_modify_role;
alter default privileges for role kv_admin_role in schema app
  grant usage, select on sequences to kv_user_role, kv_modify_role;
