#!/bin/sh
# Lists the folder-level include edges of src/ ("count from -> to") and fails when a folder
# includes a header of a folder above it, or a folder is missing from the order below.
set -eu
cd "$(dirname "$0")/.."
# The folders bottom-up, as the data flows.
order="state io context input network check demand hydraulics reports export driver print gui cli web"
grep -rE '^#include "[a-z_]+/' src |
  sed -E 's#^src/([a-z_]+)/[^:]*:\#include "([a-z_]+)/.*#\1 \2#' | awk '$1 != $2' | sort | uniq -c |
  awk -v order="$order" '
    BEGIN { n = split(order, f, " "); for (k = 1; k <= n; ++k) rank[f[k]] = k }
    {
      note = ""
      if (!($2 in rank) || !($3 in rank)) note = "  <- folder not in the order"
      else if (rank[$3] > rank[$2]) note = "  <- includes a folder above it"
      if (note != "") bad = 1
      print $1, $2, "->", $3 note
    }
    END { exit bad }'
