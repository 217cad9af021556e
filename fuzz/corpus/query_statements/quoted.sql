-- note
/* block */ set transaction read write; select 'commit' as "END" from t