-- The kv schema on SQLite: a database attached as "kv" (a file beside the main one).
-- Every statement may run again on a database that has the schema: it then changes nothing.

-- Tree of domains (ftype 1), folders (2) and tasks (3); deleting a row deletes the rows below it.
create table if not exists kv.list (
  id integer primary key,
  fk_id integer references list (id) on delete cascade,
  tag_id integer,
  ftype integer not null,
  name varchar(4000),
  sort_num integer,
  hide integer not null default 0,
  icon_index integer not null default -1
);
-- the children of a row in their order: the next sort number and a taken one are found without a scan
create index if not exists kv.list_fk_sort on list (fk_id, sort_num);
create index if not exists kv.list_tag_id on list (tag_id);

-- Task texts: one current row (date_history null) per task and dated earlier versions.
create table if not exists kv.script (
  id integer primary key,
  list_id integer not null references list (id) on delete cascade,
  script blob,
  date_history timestamp
);
create index if not exists kv.script_list_id on script (list_id, date_history);

-- Rights of a user (ptype 1) or a role (ptype 2) on a node of a domain.
create table if not exists kv.privilege (
  tag_id integer not null,
  name varchar(128) not null,
  ptype integer not null,
  domain_tag_id integer not null
);
create index if not exists kv.privilege_tag on privilege (domain_tag_id, tag_id);

-- Per-user states of task objects.
create table if not exists kv.storage (
  domain_tag_id integer not null,
  tag_id integer not null,
  obj_key varchar(400) not null,
  user_name varchar(128) not null,
  data blob,
  unique (domain_tag_id, tag_id, obj_key, user_name)
);

-- Files stored in blocks; deleting a header deletes its blocks.
create table if not exists kv.file_header (
  id integer primary key,
  file_name varchar(260) not null,
  file_size integer,
  block_size integer,
  compress_type integer,
  compress_size integer,
  version varchar(64),
  sha256 varchar(64) -- hex SHA-256 of the file, checked when it is read back
);
create table if not exists kv.file_items (
  file_header_id integer not null references file_header (id) on delete cascade,
  item blob,
  item_num integer not null,
  primary key (file_header_id, item_num)
);

-- Dictionaries and constants behind the lookup columns.
create table if not exists kv.dics (
  id integer primary key,
  dic integer not null,
  fk_id integer references dics (id) on delete cascade,
  is_grp integer not null default 0,
  name varchar(4000),
  old integer not null default 0
);
create index if not exists kv.dics_dic on dics (dic, fk_id);
create table if not exists kv.cons (
  id integer primary key,
  grp_id integer not null,
  name varchar(4000),
  old integer not null default 0
);
create index if not exists kv.cons_grp on cons (grp_id);

-- Users with salted password hashes (checked at log-on) and their roles
-- (KV_ADMIN_ROLE, KV_MODIFY_ROLE or others named in kv.privilege).
create table if not exists kv.users (
  name varchar(128) primary key,
  password_hash varchar(256) not null
);
create table if not exists kv.user_roles (
  user_name varchar(128) not null references users (name) on delete cascade on update cascade,
  role_name varchar(128) not null,
  primary key (user_name, role_name)
);

-- One-row table of Oracle-style texts ("from dual").
create view if not exists kv.dual as select 'X' as dummy;

-- The key the passwords of task and domain texts are sealed under (one key per domain is derived
-- from it): whoever reads the file reads it, so the file is the boundary.
create table if not exists kv.seal_key (
  id integer primary key check (id = 1),
  seal_key blob not null
);
insert or ignore into kv.seal_key (id, seal_key) values (1, randomblob(32));
