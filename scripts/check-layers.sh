#!/bin/sh
# Lists the folder-level include edges of src/ ("count from -> to") and fails when a folder
# includes a header of a folder above it, when a front-end includes another front-end (they
# stand side by side, sharing src/frontend/), or when a folder is missing from the order below.
set -eu
cd "$(dirname "$0")/.."
# The folders bottom-up, as the data flows; folders joined by "," stand side by side.
order="state io context input network check demand hydraulics results reports export driver design frontend print gui,cli,web"
grep -rE '^#include "[a-z_]+/' src |
  sed -E 's#^src/([a-z_]+)/[^:]*:\#include "([a-z_]+)/.*#\1 \2#' | awk '$1 != $2' | sort | uniq -c |
  awk -v order="$order" '
    BEGIN {
      n = split(order, level, " ")
      for (k = 1; k <= n; ++k) { m = split(level[k], f, ","); for (x = 1; x <= m; ++x) rank[f[x]] = k }
    }
    {
      note = ""
      if (!($2 in rank) || !($3 in rank)) note = "  <- folder not in the order"
      else if (rank[$3] > rank[$2]) note = "  <- includes a folder above it"
      else if (rank[$3] == rank[$2]) note = "  <- a front-end includes another front-end"
      if (note != "") bad = 1
      print $1, $2, "->", $3 note
    }
    END { exit bad }'
