#!/usr/bin/env bash
# The MSXML functions beside PHP 8.2 (php8.2-xsl, also libxslt and libxml2):
# msxml::transform of a 200 KB document with its stylesheet into a page
# against XSLTProcessor::transformToXML, and msxml::parse_xml of a 1 MB text
# against DOMDocument::loadXML (bench/msxml_page_bench; the files come from
# bench/pages/make_msxml_files.py). Ours are whole page requests; PHP's are
# the calls alone. Several rounds in turns, CPU µs per run; printed are the
# medians, the ratios and the spread of the per-round ratios.
#
#   bench/msxml_peers.sh [build directory] [rounds]     (default: build, 5)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/peers_lib.sh"
peers_begin msxml_peers msxml_page_bench "${1:-}"
rounds="${2:-5}"
php -m | grep -qx xsl || { echo "msxml_peers: php8.2-xsl is missing (scripts/install-deps.sh)" >&2; exit 2; }

python3 "$here/pages/make_msxml_files.py" "$work"
cat > "$work/peer.php" <<PHP
<?php
require '$work/cpu_ns.php';
\$style = new DOMDocument();
\$style->load('$work/catalog.xsl');
\$processor = new XSLTProcessor();
\$processor->importStylesheet(\$style);
\$processor->setParameter('', 'title', 'Today');
\$document = new DOMDocument();
\$document->load('$work/catalog.xml');
measure('msxml_transform', 40, function () use (\$processor, \$document) { \$processor->transformToXML(\$document); });
\$text = file_get_contents('$work/big.xml');
measure('msxml_parse_xml', 40, function () use (\$text) { \$d = new DOMDocument(); \$d->loadXML(\$text); });
PHP
peers_rounds "$rounds"
peers_report "$rounds" "CPU µs per run" 0
