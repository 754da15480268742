#!/usr/bin/env bash
# Include-order check: every #include of the engine's libraries points down the layering.
#
#   tools/check_layering.sh [--exceptions FILE] [ROOT]
#
# ROOT defaults to the checkout this script lives in; FILE to ROOT/tools/layering_exceptions.txt
# (no exceptions when it does not exist). Prints each offending include as "file:line: ..."
# and exits 1 when there is one; exits 0 on a clean tree.
#
# Rules:
# - Top folders are ordered by TopOrder below; a file may include its own folder and those
#   before it. platform/<name>/ sits just above core/ and includes only core/, itself and
#   platform/script_runtime/ (the script runtime table that every runtime adapter fills).
# - Two modules/<name>/ libraries never include each other (they meet through the core's
#   interface slots and callback lists). shell/, the start-up wiring of the programs, stands
#   above every module and names each module built into them.
# - Headers of core/ are ordered by CoreOrder: a header in core/<a>/ includes only headers of
#   core/<a>/ and of the subfolders before it, so the subfolders form no cycle at header
#   level. A core source file may include any core header: the memory manager reports through
#   the log while the log allocates, and both are one library. Every core file lives in a
#   subfolder of CoreOrder.
# - tests/, bench/, fuzz/, player/ and tools/ are not checked; no library includes them.
# Includes are resolved as the compiler does for quoted names: beside the including file
# first, then from ROOT. Names that resolve to neither (outside libraries) are not checked.
#
# An exception names one include that breaks a rule, with the reason it stands until it is
# cleared, one per line: "from/file.h included/file.h # reason". An exception without a
# reason, or one that no longer matches an offending include, fails the check.
set -euo pipefail

# The layering, lowest first. The core's subfolders:
#   base        fixed-width helpers, locks and events, processor and symbol primitives
#   memory      memory labels, the memory manager and its allocators
#   containers  arrays, strings, maps, element pools and handle tables
#   hash        hash values and hash functions
#   text        formatting, scanning, conversions and paths of text
#   log         the log, reports and fatal errors
#   transfer    the protocol through which stored fields are listed
#   threads     threads, jobs, lock-free structures and rings
#   services    the records through which the core calls upward, and the services on them
#   startup     the start-up order, its callback lists and the process state it records
TopOrder="core platform math objects files serialize runtime scripting graphics render modules shell"
CoreOrder="base memory containers hash text log transfer threads services startup"
Unchecked="tests bench fuzz player tools"

exceptions=""
while [ $# -gt 0 ]; do
  case "$1" in
    --exceptions) exceptions="$2"; shift 2 ;;
    -h|--help) sed -n '2,8p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
[ -n "$exceptions" ] || exceptions="$root/tools/layering_exceptions.txt"
case "$exceptions" in /*) ;; *) exceptions="$PWD/$exceptions" ;; esac
[ -d "$root" ] || { echo "check_layering: no folder $root" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$root"

folders=()
for folder in $TopOrder; do
  [ -d "$folder" ] && folders+=("$folder")
done
if [ "${#folders[@]}" -eq 0 ]; then
  echo "check_layering: $root holds none of the folders $TopOrder" >&2
  exit 2
fi

find "${folders[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.inl' -o -name '*.cpp' -o -name '*.c' \) \
  | LC_ALL=C sort > "$work/files"
# Every file of the checked folders and of the unchecked ones, so includes resolve.
tree=()
for folder in $TopOrder $Unchecked; do
  [ -d "$folder" ] && tree+=("$folder")
done
find "${tree[@]}" -type f > "$work/tree"
if [ -f "$exceptions" ]; then cp "$exceptions" "$work/exceptions"; else : > "$work/exceptions"; fi
# path:line:text of every include line; -H keeps the path when there is a single file.
xargs -d '\n' grep -nH -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' < "$work/files" \
  > "$work/includes" || true

LC_ALL=C awk -v TopOrder="$TopOrder" -v CoreOrder="$CoreOrder" -v Unchecked="$Unchecked" \
  -v exceptionsName="$exceptions" '
function normalise(path,    parts, count, out, depth, i, result) {
    count = split(path, parts, "/")
    depth = 0
    for (i = 1; i <= count; i++) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == "..") { if (depth > 0) depth--; continue }
        out[++depth] = parts[i]
    }
    result = ""
    for (i = 1; i <= depth; i++) result = result (i > 1 ? "/" : "") out[i]
    return result
}
function first(path) { sub(/\/.*/, "", path); return path }
# The folder below the top one ("" for a file directly in the top folder).
function second(path,    parts, count) {
    count = split(path, parts, "/")
    return count > 2 ? parts[2] : ""
}
function isHeader(path) { return path ~ /\.(h|hpp|inl)$/ }
function fail(where, message) {
    print where ": " message
    failures++
}
BEGIN {
    count = split(TopOrder, names, " ")
    for (i = 1; i <= count; i++) topRank[names[i]] = i
    coreCount = split(CoreOrder, coreNames, " ")
    for (i = 1; i <= coreCount; i++) coreRank[coreNames[i]] = i
    count = split(Unchecked, names, " ")
    for (i = 1; i <= count; i++) unchecked[names[i]] = 1
    topText = TopOrder; gsub(/ /, " < ", topText)
    coreText = CoreOrder; gsub(/ /, " < ", coreText)
    failures = 0
}
FILENAME ~ /\/tree$/ { inTree[$0] = 1; next }
FILENAME ~ /\/files$/ {
    if (first($0) == "core") {
        sub2 = second($0)
        if (sub2 == "") fail($0, "core file outside the subfolders of the core order (" coreText ")")
        else if (!(sub2 in coreRank) && !(sub2 in reportedFolder)) {
            reportedFolder[sub2] = 1
            fail($0, "core/" sub2 "/ is not in the core order (" coreText "): add it to CoreOrder in tools/check_layering.sh")
        }
    }
    next
}
FILENAME ~ /\/exceptions$/ {
    line = $0
    reason = ""
    hash = index(line, "#")
    if (hash > 0) { reason = substr(line, hash + 1); line = substr(line, 1, hash - 1) }
    gsub(/^[ \t]+|[ \t]+$/, "", reason)
    fields = split(line, parts, " ")
    if (fields == 0) next
    if (fields != 2 || reason == "") {
        fail(exceptionsName ":" FNR, "an exception is \"from/file.h included/file.h # reason\"")
        next
    }
    key = parts[1] SUBSEP parts[2]
    exception[key] = exceptionsName ":" FNR
    next
}
{
    # path:line:text
    colon = index($0, ":"); path = substr($0, 1, colon - 1); rest = substr($0, colon + 1)
    colon = index(rest, ":"); lineNumber = substr(rest, 1, colon - 1); text = substr(rest, colon + 1)
    if (!match(text, /["<][^">]+[">]/)) next
    angled = substr(text, RSTART, 1) == "<"
    written = substr(text, RSTART + 1, RLENGTH - 2)
    directory = path; sub(/\/[^\/]*$/, "", directory)
    target = ""
    beside = normalise(directory "/" written)
    if (!angled && (beside in inTree)) target = beside
    else {
        candidate = normalise(written)
        top = first(candidate)
        if (index(candidate, "/") > 0 && ((top in topRank) || (top in unchecked))) target = candidate
    }
    if (target == "") next
    where = path ":" lineNumber
    key = path SUBSEP target
    if (key in exception) { used[key] = 1; excepted++; next }

    fromTop = first(path); toTop = first(target)
    if (toTop in unchecked) {
        fail(where, "includes \"" written "\": no library includes " toTop "/")
    } else if (fromTop == "platform") {
        if (toTop != "core" && !(toTop == "platform" && (second(path) == second(target) || second(target) == "script_runtime")))
            fail(where, "includes \"" written "\": a platform layer includes only core/, its own folder and platform/script_runtime/")
    } else if (topRank[toTop] > topRank[fromTop]) {
        fail(where, "includes \"" written "\": " fromTop "/ is below " toTop "/ (" topText ")")
    } else if (fromTop == "modules" && toTop == "modules" && second(path) != second(target)) {
        fail(where, "includes \"" written "\": modules/" second(path) "/ and modules/" second(target) \
             "/ meet only through the core")
    }

    if (fromTop == "core" && toTop == "core" && isHeader(path)) {
        a = second(path); b = second(target)
        if (a != b && (a in coreRank) && (b in coreRank)) {
            edge = a SUBSEP b
            edgeLines[edge] = edgeLines[edge] "\n    " where " includes " target
            if (!(edge in hasEdge)) { hasEdge[edge] = 1; successors[a] = successors[a] " " b }
            if (coreRank[b] > coreRank[a]) {
                fail(where, "includes \"" written "\": core/" a "/ is below core/" b "/ (" coreText ")")
                if (!(edge in upward)) { upward[edge] = 1; upwardList[++upwardCount] = edge }
            }
        }
    }
}
# A shortest path of header includes from one core subfolder to another, as "a b c"; "" if none.
function path_between(from, to,    queue, head, tail, seen, parent, node, next_, list, count, i, result) {
    head = 1; tail = 1; queue[1] = from; seen[from] = 1
    while (head <= tail) {
        node = queue[head++]
        if (node == to) break
        count = split(successors[node], list, " ")
        for (i = 1; i <= count; i++) {
            next_ = list[i]
            if (next_ in seen) continue
            seen[next_] = 1; parent[next_] = node; queue[++tail] = next_
        }
    }
    if (!(to in seen)) return ""
    result = to
    for (node = to; node != from; node = parent[node]) result = parent[node] " " result
    return result
}
END {
    for (i = 1; i <= upwardCount; i++) {
        split(upwardList[i], ends, SUBSEP)
        back = path_between(ends[2], ends[1])
        if (back == "") continue
        count = split(ends[1] " " back, cycle, " ") - 1
        # One report per cycle, whichever of its upward edges finds it: start at its lowest.
        low = 1
        for (j = 2; j <= count; j++) if (coreRank[cycle[j]] < coreRank[cycle[low]]) low = j
        for (j = 0; j <= count; j++) ordered[j] = cycle[(low - 1 + j) % count + 1]
        name = ""
        for (j = 0; j <= count; j++) name = name (j ? " -> " : "") "core/" ordered[j] "/"
        if (name in reportedCycle) continue
        reportedCycle[name] = 1
        print "core cycle: " name
        for (j = 0; j < count; j++)
            print "  core/" ordered[j] "/ -> core/" ordered[j + 1] "/:" edgeLines[ordered[j] SUBSEP ordered[j + 1]]
        failures++
    }
    for (key in exception) if (!(key in used)) {
        split(key, parts, SUBSEP)
        fail(exception[key], "stale exception: " parts[1] " no longer includes " parts[2] " across the order; remove it")
    }
    if (failures > 0) {
        print failures " layering fault(s)"
        exit 1
    }
    print "layering clean" (excepted ? " (" excepted " known exception(s) in " exceptionsName ")" : "")
}
' "$work/tree" "$work/files" "$work/exceptions" "$work/includes"
