#!/usr/bin/env bash
# Installs every Debian package that the build and the tests need.
# With --sanitizers it also installs the clang toolchain of the sanitizer
# and fuzz builds; with --module only what building the module needs.
# Idempotent and quiet when everything is already present.
set -euo pipefail

# What building the module needs: the toolchain, the libraries it links and
# the data its generators read at build time.
packages=(
  g++ cmake ninja-build make pkg-config ccache
  python3 python3-dev
  python3-setuptools python3-pip python3-venv python3-wheel  # pip install .
  libgtest-dev libgmock-dev  # the build configures the GoogleTest programs too
  libpcre2-dev libicu-dev libfyaml-dev libqpdf-dev
  libssl-dev  # libcrypto: SHA-256; libssl: TLS of the Bolt and RESP clients
  libhowardhinnant-date-dev tzdata  # named time zones of Bolt date-times
  libstemmer-dev  # Snowball stemmers of stem
  nlohmann-json3-dev  # JSON: collation tailorings, served adapters' messages
  unicode-cldr-core unicode-data  # collation tables and sentence-bond lists are generated from them at build time; WordBreakTest.txt checks word boundaries
  libgumbo-dev  # the HTML5 tree builder
  libcurl4-openssl-dev  # the shared HTTP agent of the remote sources
  libcmark-gfm-dev libcmark-gfm-extensions-dev  # Markdown: CommonMark with tables and footnotes
  libtree-sitter-dev  # the syntax-tree runtime; the grammars come from scripts/fetch-grammars.sh
  libsqlite3-dev  # SQLite databases
  zlib1g-dev libbz2-dev liblzma-dev libzstd-dev  # zip member methods and tar streams
  libarchive-dev libchm-dev  # tar, 7z and RAR entries; CHM files
  libdjvulibre-dev  # DjVu hidden text, bookmarks and metadata
  libpq-dev  # PostgreSQL databases
  libldap-dev  # LDAP directories
  librdkafka-dev  # Kafka clusters; its mock cluster serves the Kafka tests
  python3-fonttools  # the PDF reader's glyph list and encodings are generated from it at build time
  fonts-urw-base35  # its AFM metrics give the PDF reader the standard fonts' built-in encodings and widths at build time
)
# What the tests and benchmarks need besides: their peers, the tools that
# build their fixtures and the servers they start.
test_packages=(
  python3-pytest python3-pytest-xdist  # `make pytest` runs JOBS workers
  python3-mypy                       # type-checks a script against the stub
  cmark-gfm  # the peer of bench/prose_read_bench.py
  libxml2-utils  # xmllint, the peer of bench/xml_read_bench
  unrtf  # the peer of bench/rtf_read_bench
  jq  # the peer of the jq translation tests and of bench/json_vs_peers.py
  gojq libsimdjson-dev  # peers of bench/json_vs_peers.py and bench/jsonl_vs_peers.py
  time  # GNU time: the peak memory of each process the peer benches run
  python3-yaml  # PyYAML, the peer of bench/yaml_vs_peers.py
  python3-lxml  # the peer of the XPath translation tests
  python3-icu  # the peer of the collation tests
  python3-docx  # the peer of the Word reader benchmark
  python3-olefile  # the peer of the Word 97 reader benchmark
  sqlite3  # builds the SQLite test fixtures; the peer of bench/sqlite_bench
  b3sum  # names the blobs of the fact vault test fixtures
  zstd 7zip libarchive-tools  # test fixtures: zstd streams, 7z and deflate64 archives
  python3-rdflib  # the SPARQL engine behind the endpoint fake of the SPARQL tests
  python3-botocore  # the peer of the AWS request signing tests; fills and checks the AWS emulators and fakes
  nodejs  # runs the storage emulators of the object-store, DynamoDB and Cosmos DB tests
  openssl  # makes the test authorities and certificates of the TLS tests
  qpdf  # rewrites a PDF test fixture with object streams
  poppler-utils  # pdftotext, the peer of bench/pdf_text_bench and of the PDF text tests
  libfribidi-bin  # fribidi, the peer of the right-to-left PDF text tests
  texlive-latex-base lmodern  # pdflatex builds the PDF text test fixtures, in Type 1 fonts
  python3-openpyxl python3-xlwt python3-odf  # build the workbook test fixtures
  python3-pandas  # the guide shows a query's records and table rows as a DataFrame
  python3-xlrd  # the peer of bench/xls_read_bench
  djvulibre-bin  # builds the DjVu test fixtures; djvutxt, the peer of bench/pdf_text_bench
  postgresql  # the throwaway server of the PostgreSQL tests; psql is the peer of bench/postgres_bench
  postgresql-server-dev-all  # pg_config and the server headers build the no-op library of the AGE stand-in
  redis-server  # the throwaway server of the Redis tests (with TLS); redis-cli is the peer of bench/redis_bench
  python3-redis  # redis-py, the peer of bench/redis_vs_redispy
  openjdk-17-jre-headless  # runs the Firestore and Datastore emulators below
  dovecot-imapd  # the throwaway IMAP server of the mail tests, started with a private configuration
  curl openssl strace  # IMAP runs the curl program; the mail tests make a test CA and trace curl's argv
  slapd ldap-utils  # the throwaway directory of the LDAP tests (slapadd fills it); ldapsearch, the peer of bench/ldap_vs_ldapsearch
  kcat  # the peer of bench/kafka_vs_kcat
  valgrind  # checks that a session gives every block back to the allocator that gave it
  mold  # links the GoogleTest programs (the build falls back to the default linker without it)
)
# The Kubernetes tests run kubectl against a fake API server; a kubectl already installed (the
# cloud SDK's owns the same path) is kept.
command -v kubectl >/dev/null || test_packages+=(kubernetes-client)
# The Firestore and Datastore emulators of the Google store tests come with
# google-cloud-cli, which Debian does not carry: they are installed from
# Google's own apt repository, checked against its signing key.
google_packages=(google-cloud-cli google-cloud-cli-firestore-emulator google-cloud-cli-datastore-emulator)
# npm fetches the grammars; a Node.js that brings its own npm is kept.
command -v npm >/dev/null || packages+=(nodejs npm)
# --module: only what building the module needs (`make example`).
module_only=0
for arg in "$@"; do
  case "$arg" in
    --sanitizers) packages+=(clang-19 libclang-rt-19-dev llvm-19) ;;
    --module) module_only=1 ;;
    *) echo "install-deps.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done
[ "$module_only" -eq 1 ] || packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  # slapd serves only the tests' own throwaway directories: its package configures no system
  # directory and so starts none.
  echo "slapd slapd/no_configuration boolean true" | $SUDO debconf-set-selections
  $SUDO apt-get update -qq
  # Through env: sudo drops the caller's environment, and with it a debconf front end set there.
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  # The mail tests start a dovecot of their own; the system service that the
  # package may have started is not wanted.
  if [[ " ${missing[*]} " == *" dovecot-imapd "* ]] && command -v systemctl >/dev/null &&
     systemctl is-active --quiet dovecot 2>/dev/null; then
    $SUDO systemctl disable --now dovecot.service dovecot.socket >/dev/null 2>&1 || true
  fi
fi

google_missing=()
for p in "${google_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    google_missing+=("$p")
  fi
done
# A machine that cannot reach the repository still gets everything else; the
# Google store tests then fail naming the missing package.
install_google() {
  keyring=/usr/share/keyrings/cloud.google.gpg
  if [ ! -s "$keyring" ]; then
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends curl gnupg ca-certificates >/dev/null
    curl -fsSL https://packages.cloud.google.com/apt/doc/apt-key.gpg | $SUDO gpg --dearmor --yes -o "$keyring"
  fi
  echo "deb [signed-by=$keyring] https://packages.cloud.google.com/apt cloud-sdk main" |
    $SUDO tee /etc/apt/sources.list.d/google-cloud-sdk.list >/dev/null
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${google_missing[@]}" >/dev/null
}
if [ "$module_only" -eq 0 ] && [ ${#google_missing[@]} -gt 0 ]; then
  echo "installing from Google's apt repository: ${google_missing[*]}"
  if ! (set -e; install_google); then
    echo "warning: Google's apt repository could not be used; the Google store tests will fail" >&2
    $SUDO rm -f /etc/apt/sources.list.d/google-cloud-sdk.list
  fi
fi

# The emulators of the object-store, DynamoDB and Cosmos DB tests and the Bolt driver
# that checks the Bolt fake, at the versions the lock file pins, into the
# git-ignored tests/fakes/node/node_modules.
fakes="$(cd "$(dirname "$0")/.." && pwd)/tests/fakes/node"
emulators_missing=0
for program in azurite-blob s3rver dynalite cosmosdb-server; do
  [ -x "$fakes/node_modules/.bin/$program" ] || emulators_missing=1
done
[ -f "$fakes/node_modules/neo4j-driver/package.json" ] || emulators_missing=1
if [ "$module_only" -eq 0 ] && [ "$emulators_missing" -eq 1 ]; then
  echo "installing the test emulators (npm ci)"
  (cd "$fakes" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
exec "$(dirname "$0")/fetch-grammars.sh"
