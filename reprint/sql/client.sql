-- Client database of the reprint application: the archived documents (each a
-- finished print file), their types, the customers' delivery addresses and
-- the client's stored pictures.
--
-- Run after CREATE DATABASE (the program prepends it, see reprint/dbcreate.h):
--   isql-fb -q -b -i client.sql
--
-- The address columns are no wider than the casts of the sorted document
-- query (E_PLZ and E_HAUSNUMMER 16, E_ORT, E_ORTSTEIL and E_STRASSE 64), so
-- sorting never fails on a long value.

create table DOCUMENTTYPES (
  INCKEY      integer not null,
  BEZEICHNUNG varchar(100),
  constraint PK_DOCUMENTTYPES primary key (INCKEY)
);

create table GWA_KUNDEN (
  KUNDENNUMMER integer not null,
  E_VORNAME    varchar(64),
  E_NAME       varchar(64),
  E_STRASSE    varchar(64),
  E_HAUSNUMMER varchar(16),
  E_PLZ        varchar(16),
  E_ORT        varchar(64),
  E_ORTSTEIL   varchar(64),
  constraint PK_GWA_KUNDEN primary key (KUNDENNUMMER)
);

-- TYP and KUNDEN are looked up with outer joins: a document may name a type
-- or a customer that is not (or no longer) listed.
create table DOCUMENTS (
  INCKEY      integer not null,
  TYP         integer,
  DBUSER      varchar(64),
  DATE_CREATE timestamp,
  DBDATE      timestamp default current_timestamp,
  KUNDEN      integer,
  constraint PK_DOCUMENTS primary key (INCKEY)
);

create index IX_DOCUMENTS_DATE_CREATE on DOCUMENTS (DATE_CREATE);
create index IX_DOCUMENTS_DBDATE on DOCUMENTS (DBDATE);
create index IX_DOCUMENTS_DBUSER on DOCUMENTS (DBUSER);
create index IX_DOCUMENTS_TYP on DOCUMENTS (TYP);
create index IX_DOCUMENTS_KUNDEN on DOCUMENTS (KUNDEN);

-- The stored print file of a document, apart from DOCUMENTS so that listing
-- and counting never touch the blob pages. ERRORCODE is 0 when the document
-- can be delivered.
create table DOCUMENTDATA (
  INCKEY    integer not null,
  BLOBDATA  blob sub_type 0 segment size 16384,
  ERRORCODE integer default 0 not null,
  constraint PK_DOCUMENTDATA primary key (INCKEY),
  constraint FK_DOCUMENTDATA_DOCUMENTS foreign key (INCKEY)
    references DOCUMENTS (INCKEY) on delete cascade
);

-- Pictures the documents refer to by key: BASEKEY names the picture, SUBKEY
-- its version (the highest is the current one).
create table MAND_IMAGES (
  BASEKEY   integer not null,
  SUBKEY    integer not null,
  IMAGEBLOB blob sub_type 0 segment size 16384,
  constraint PK_MAND_IMAGES primary key (BASEKEY, SUBKEY)
);

commit;

set term ^ ;

-- The text without leading blanks.
create function LTRIM (S varchar(1024)) returns varchar(1024)
as
begin
  return trim(leading from S);
end^

-- The number at the start of a house number ("12a" -> 12, " 7 - 9" -> 7,
-- "a" -> 0); NULL for NULL. At most 18 digits are taken.
create function VAL (S varchar(64)) returns bigint
as
  declare variable I integer = 1;
  declare variable N integer;
  declare variable C char(1);
  declare variable R bigint = 0;
begin
  if (S is null) then return null;
  S = trim(leading from S);
  N = char_length(S);
  while (I <= N and I <= 18) do
  begin
    C = substring(S from I for 1);
    if (C < '0' or C > '9') then leave;
    R = R * 10 + ascii_val(C) - 48;
    I = I + 1;
  end
  return R;
end^

-- What follows the number of a house number, without surrounding blanks
-- ("12a" -> 'a', "12 b" -> 'b', "12" -> ''); NULL for NULL.
create function VALEXT (S varchar(64)) returns varchar(64)
as
  declare variable I integer = 1;
  declare variable N integer;
  declare variable C char(1);
begin
  if (S is null) then return null;
  S = trim(leading from S);
  N = char_length(S);
  while (I <= N and I <= 18) do
  begin
    C = substring(S from I for 1);
    if (C < '0' or C > '9') then leave;
    I = I + 1;
  end
  return trim(substring(S from I));
end^

-- The stored print file of one document. Always one row: an unknown key
-- gives no data and ERRORCODE -1.
create procedure DOCUMENT_GETDATA (INCKEY integer)
returns (BLOBDATA blob sub_type 0 segment size 16384, ERRORCODE integer)
as
begin
  BLOBDATA = null;
  ERRORCODE = -1;
  select first 1 D.BLOBDATA, D.ERRORCODE
    from DOCUMENTDATA D
    where D.INCKEY = :INCKEY
    into :BLOBDATA, :ERRORCODE;
  if (ERRORCODE is null) then ERRORCODE = 0;
  suspend;
end^

-- Pictures of one base key. AMODE 1: the current picture (highest SUBKEY),
-- without data, one row or none. Any other mode: every version with its data.
create procedure MAND_IMAGES_SELECT (ABASEKEY integer, AMODE integer)
returns (BASEKEY integer, SUBKEY integer, IMAGEBLOB blob sub_type 0 segment size 16384)
as
begin
  if (AMODE = 1) then
  begin
    for select first 1 I.BASEKEY, I.SUBKEY
          from MAND_IMAGES I
          where I.BASEKEY = :ABASEKEY
          order by I.SUBKEY desc
          into :BASEKEY, :SUBKEY
    do
    begin
      IMAGEBLOB = null;
      suspend;
    end
  end
  else
  begin
    for select I.BASEKEY, I.SUBKEY, I.IMAGEBLOB
          from MAND_IMAGES I
          where I.BASEKEY = :ABASEKEY
          order by I.SUBKEY
          into :BASEKEY, :SUBKEY, :IMAGEBLOB
    do
      suspend;
  end
end^

set term ; ^

commit;
