select ':x', "a:b", [c:d] /* :e */ from t -- :f
where a::text = :g and TIMESTAMP_FORMAT(:h,'HH24:MI')