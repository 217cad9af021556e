select 1;
-- a comment; not the end
insert into "T;" values ('a;b', /* ; */ 2);
--#SET TERMINATOR @
create procedure p begin select 1; end@
