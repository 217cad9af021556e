insert into "S"."T" ("A","B") 
  values (:p_A_0,:p_B_0) 