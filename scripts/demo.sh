#!/usr/bin/env bash
# The main job: builds the program, starts the local sample database (the stand-in DB2 server),
# writes three session files (a table exported to CSV, the same table through a query to TSV,
# and the table into an Excel workbook), runs them from the command line as a scheduled job
# would, and prints where the files are.
set -euo pipefail
cd "$(dirname "$0")/.."

# BRANNOCH_BIN names an already built program and skips the build.
brannoch=${BRANNOCH_BIN:-}
if [ -z "$brannoch" ]; then
  ./scripts/install-deps.sh
  ./scripts/build.sh release brannoch
  brannoch=$PWD/build/release/app/brannoch
fi
"$brannoch" --version

eval "$(./scripts/services/postgres.sh start)"
trap './scripts/services/postgres.sh stop' EXIT

out=${BRANNOCH_DEMO_DIR:-$PWD/build/demo}
mkdir -p "$out"
log=$out/brannoch.log
rm -f "$log"

# The logon comes from the session's [SourceDB] section, as batch files made by the program
# leave it; the password is kept in the file only for this demonstration.
logon_section="[SourceDB]
Database=$BRANNOCH_TEST_DSN
Username=db2inst1
Password=secret
PasswordEncrypted=0"
cat >"$out/orders.uld" <<INI
[Unload]
ConvertType=TableToSelectFile
SourceType=Table
DestType=Csv
FileType=Csv
SourceSchema=SALES
SourceTable=ORDERS
DestFile=$out/orders.csv
Encoding=UTF-8 + BOM
DestDelimiter=,
DestQuotedBy="
DestHeader=1
DestQuotedNumber=0
ErrorsToAllow=0

$logon_section
INI
chmod 0600 "$out/orders.uld"

cat >"$out/orders.ulq" <<INI
[Unload]
ConvertType=QueryToSelectFile
SourceType=Query
DestType=Tsv
FileType=Tsv
Sql=select "ID", "CUSTOMER", "AMOUNT", "ORDER_DATE", "CREATED" from "SALES"."ORDERS" order by "ID"
DestFile=$out/orders.tsv
Encoding=UTF-8
DestDelimiter=TAB
DestQuotedBy=None
DestHeader=1

$logon_section
INI
chmod 0600 "$out/orders.ulq"

# Number columns become number cells; the sheet is named after the table and made anew on
# every run.
cat >"$out/orders-xlsx.uld" <<INI
[Unload]
ConvertType=TableToSelectFile
SourceType=Table
DestType=Excel
SourceSchema=SALES
SourceTable=ORDERS
DestFile=$out/orders.xlsx
SheetName=ORDERS
SaveType=Replace
RecordLimit=0
ReplaceExistFile=0
ErrorsToAllow=0

$logon_section
INI
chmod 0600 "$out/orders-xlsx.uld"

status=0
for session in orders.uld orders.ulq orders-xlsx.uld; do
  "$brannoch" session="$out/$session" logfile="$log" || status=$?
done

echo
echo "CSV export:  $out/orders.csv"
echo "TSV export:  $out/orders.tsv"
echo "XLSX export: $out/orders.xlsx (sheet ORDERS)"
echo "Run log:     $log"
echo "Exit status: $status"
echo
cat "$log"
exit "$status"
