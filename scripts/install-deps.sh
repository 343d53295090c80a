#!/usr/bin/env bash
# Installs the Debian packages that building Kestro and running its tests need.
# Idempotent: packages already present are skipped, and apt is not touched at all
# when nothing is missing.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config make
  # service: sd_notify; systemd-analyze checks the unit files that "install" writes
  libsystemd-dev systemd
  # removable drives: volume labels read from the device; the tests make ext4
  # images and, as root, mount them on loop devices
  libblkid-dev e2fsprogs mount
  # gzip output and the compressed data-file stream
  zlib1g-dev
  # regular expressions of the expression language (8-bit PCRE2)
  libpcre2-dev
  # internationalised domain names of the idn_encode and idn_decode functions
  libidn2-dev
  # the expression grammar, turned into its parser at build time
  bison
  # engine: the "run as" logon (PAM); the tests' private PAM stack uses pam_exec and pam_permit
  libpam0g-dev libpam-modules
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev tzdata
  # the XML benchmark's peer parser; the MSXML classes over libxml2 and libxslt
  # (with EXSLT), xsltproc that their tests compare output with, and PHP's
  # XSLTProcessor, the transformation benchmark's peer
  libxml2-dev libxslt1-dev xsltproc php8.2-xsl
  # an independent decoder of the MIME words and quoted-printable text the mail
  # codecs write; gzip and python3's zlib decode what the gzip buffer writes
  gzip python3
  # a FUSE file system without RENAME_NOREPLACE, as NFS and CIFS are, for file moves
  bindfs
  # database layer: the ODBC driver manager, the SQLite and PostgreSQL drivers,
  # a PostgreSQL server the tests start themselves
  unixodbc-dev odbcinst libsqliteodbc odbc-postgresql postgresql
  # isql, with which `make run` makes the demo's tables through its data source
  unixodbc
  # the command-line clients the request-log benchmark compares with
  sqlite3 postgresql-client
  # an SMTP server for the line-protocol TCP client's tests
  python3-aiosmtpd
  # the FTP and HTTP senders (libcurl), an FTP server for their tests, the
  # openssl command that makes the HTTPS test server's certificate, and the
  # curl program that the delivery benchmarks compare with
  libcurl4-openssl-dev python3-pyftpdlib openssl curl
  # tachograph card readers: pcsc-lite to build against; the tests start
  # pcscd themselves with vsmartcard's virtual readers (vpcd)
  libpcsclite-dev pcscd vsmartcard-vpcd
  # the statistics database and its graphs: the rrdtool program and the font
  # its graph text is drawn with
  rrdtool fonts-dejavu-core
  # the web-server module: Apache httpd and its headers (apxs, APR), the server
  # its tests start themselves, ab for its benchmarks, and mod_php, the peer
  # bench/httpd_peers.sh sets the module beside
  apache2 apache2-dev apache2-utils libapache2-mod-php8.2
  # the content types of static files: the system's mime.types table
  media-types
  # PDO SQLite, with which the database page's PHP twin reads its rows
  # (bench/db_page_peers.sh)
  php8.2-sqlite3
  # the scripting languages the expression benchmark compares with (bench/expr_peers.sh),
  # and the instruction profiler of bench/expr_profile.sh
  lua5.4 php-cli valgrind
  # the locale sources (de_DE) that the function tests compile with localedef
  # to show that parsing and formatting ignore the process locale
  locales
  # the file mover that bench/move_vs_rclone.py times Kestro against
  rclone
  # `make fuzz`: clang and its libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
  # the CryptoAPI layer over OpenSSL's libcrypto; python3-cryptography checks
  # the crypto test vectors (make_vectors.py, run by hand), python3-bcrypt is
  # the password hash's peer in bench/crypto_peers.sh
  libssl-dev python3-cryptography python3-bcrypt
  # ZIP archives of the compression and file-store functions (libzip), and
  # Info-ZIP's zip and unzip, which their tests check our archives against
  libzip-dev zip unzip
  # mbed TLS for crypt::raw_rsa's public-key operation (no pkg-config file:
  # linked as -lmbedcrypto)
  libmbedtls-dev
  # script blocks: Duktape's source, compiled with our own configuration (the
  # execution-timeout check switched on)
  duktape-dev
  # the autoimage renderer and the image functions: libgd (with FreeType for
  # the text), libexif for the EXIF functions, and PHP's gd extension, the
  # peer of the autoimage benchmark
  libgd-dev libexif-dev php8.2-gd
  # directory objects (com::adsgetobject) over OpenLDAP's libldap; the tests
  # start slapd themselves with a directory of their own and ask it with
  # ldap-utils' ldapsearch whether it is up
  libldap-dev slapd ldap-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# slapd would otherwise make a directory of its own and start serving it on
# every address: the tests need only the program.
echo "slapd slapd/no_configuration boolean true" | $sudo debconf-set-selections
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
