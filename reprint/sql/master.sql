-- Master database of the reprint application ("mandanten.gdb"): the list of
-- clients and the connection name of each client's database.
--
-- Run after CREATE DATABASE (the program prepends it, see reprint/dbcreate.h):
--   isql-fb -q -b -i master.sql

create table MANDANTEN (
  NUMMER   integer not null,
  MANDNAME varchar(200),
  -- database name of the client database as the Firebird client takes it:
  -- a file path (embedded engine) or host:path (server)
  PFAD     varchar(200),
  constraint PK_MANDANTEN primary key (NUMMER)
);

commit;
