#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing need. Runs apt-get only when a
# package is missing, so a prepared machine starts its build at once. `--list` prints the
# packages, one a line, and installs nothing. Every package of scripts/peers.txt is here
# (scripts/check-peers.sh checks that).
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache clang-format pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev unixodbc unixodbc-dev odbc-postgresql libssh-dev libcurl4-openssl-dev libpcre2-dev
  libjpeg-dev nettle-dev locales openssl qt6-base-dev xvfb xauth fonts-dejavu-core
  libqscintilla2-qt6-dev  # the highlighting editors of the windows (QScintilla for Qt 6)
  postgresql-15 postgresql-client-15 openssh-server
  python3 python3-openpyxl python3-xlrd python3-olefile zip unzip libxml2-utils sqlite3
  libxlsxwriter-dev clang libclang-rt-14-dev
  libreoffice-calc-nogui python3-pil  # peers that make and read workbooks and pictures in tests
  cron  # Debian's crontab, which installs the schedules' table in a test
  libsqliteodbc  # a second ODBC driver the database writers are tested with
  gnumeric python3-xlsxwriter  # more workbook peers: ssconvert and XlsxWriter
  python3-xlwt python3-gi gir1.2-gsf-1 libgsf-bin  # .xls and compound-file peers of the tests
  python3-msoffcrypto-tool  # decrypts encrypted workbooks in tests
  libfreexl-dev  # an .xls reader the benchmarks compare with and the tests read through
  g++ openssh-client  # named by scripts/peers.txt; other packages bring them too
  time  # /usr/bin/time measures the peak memory of hostile reads in tests
  strace  # shows in a test that an output reaches the disk before it takes its name
  # A display with a window manager and real input for the window tests that need them
  xdotool openbox x11-utils
  nodejs npm  # run the npm `xlsx` package, a workbook reader of the corpus test
  # Part of every Debian system, listed because the tests call their programs.
  coreutils dash diffutils libc-bin mount passwd util-linux
)

if [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

# Packages whose program another package may bring: a nodejs build that carries its own npm
# conflicts with Debian's npm package, and its npm serves as well.
declare -A brought_by=([npm]=npm)
missing=()
for package in "${packages[@]}"; do
  [ -n "${brought_by[$package]:-}" ] && command -v "${brought_by[$package]}" >/dev/null 2>&1 \
    && continue
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
    || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
echo "installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
  "${missing[@]}"
