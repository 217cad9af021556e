update t set x = 'it''s' where "n" = 1;;
/* unclosed