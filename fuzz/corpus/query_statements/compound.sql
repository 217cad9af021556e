--#SET TERMINATOR @
begin atomic insert into t values (1); commit; end@
select 1@