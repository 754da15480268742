#!/usr/bin/env bash
# The include-order check against small trees of known faults, so that a checker that passes
# everything (or fails everything) cannot go unnoticed.
#   tests/tools/check_layering_test.sh PATH/TO/check_layering.sh
set -uo pipefail

checker="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

fault() { echo "FAIL: $*"; failed=1; }

# put FILE LINE...: writes a file of the fixture tree.
put() {
  local file="$1"; shift
  mkdir -p "$(dirname "$work/tree/$file")"
  printf '%s\n' "$@" > "$work/tree/$file"
}

# run NAME: runs the checker on the fixture tree; its output lands in $work/NAME.out.
run() {
  local name="$1"; shift
  bash "$checker" "$@" "$work/tree" > "$work/$name.out" 2>&1
  status=$?
}

expect_line() {
  local name="$1" pattern="$2"
  grep -qE -- "$pattern" "$work/$name.out" || fault "$name: no line matching '$pattern' in:" "$(cat "$work/$name.out")"
}

# ===== A clean tree passes =====
put core/base/mutex.h '#pragma once' '#include <pthread.h>'
put core/memory/memory_label.h '#pragma once' '#include "core/base/mutex.h"'
put core/log/report.h '#pragma once' '#include "core/memory/memory_label.h"'
# A core source may include a higher core subfolder.
put core/memory/memory_manager.cpp '#include "core/log/report.h"'
# Quoted names beside the including file resolve there; unknown outside headers are skipped.
put math/vector.h '#pragma once' '#include "core/log/report.h"' '#include "LzmaDec.h"'
put math/vector.cpp '#include "vector.h"'
put objects/entity.h '#pragma once' '#include "math/vector.h"'
put platform/tess/tessellator.h '#pragma once' '#include "core/base/mutex.h"'
put modules/ui/style.h '#pragma once' '#include "objects/entity.h"' '#include "platform/tess/tessellator.h"'
# The shell stands above every module and includes any of them.
put shell/application_shell.h '#pragma once' '#include "modules/ui/style.h"' '#include "modules/audio/mixer.h"'
put modules/audio/mixer.h '#pragma once' '#include "objects/entity.h"'
put tests/objects/entity_test.cpp '#include "modules/ui/style.h"' '#include "shell/application_shell.h"'
run clean
[ "$status" -eq 0 ] || fault "clean tree: exit $status:" "$(cat "$work/clean.out")"
expect_line clean '^layering clean'

# ===== One upward include, a core cycle, and the other rules =====
cp -r "$work/tree" "$work/clean_tree"
put objects/entity.h '#pragma once' '#include "math/vector.h"' '#include "serialize/reader.h"'
put serialize/reader.h '#pragma once'
put core/base/mutex.h '#pragma once' '#include <pthread.h>' '#include "core/log/report.h"'
put math/curve.h '#pragma once' '#include "../runtime/loop.h"'
put runtime/loop.h '#pragma once'
put modules/audio/mixer.h '#pragma once' '#include "modules/ui/style.h"'
put modules/ui/menu.h '#pragma once' '#include "shell/application_shell.h"'
put platform/gl/context.h '#pragma once' '#include "math/vector.h"' '#include "platform/tess/tessellator.h"'
put files/archive.h '#pragma once' '#include "tests/support/fake.h"'
put tests/support/fake.h '#pragma once'
put core/loose.h '#pragma once'
put core/stray/thing.h '#pragma once'
run faults
[ "$status" -eq 1 ] || fault "faulty tree: exit $status, wanted 1"
expect_line faults '^objects/entity\.h:3: includes "serialize/reader\.h": objects/ is below serialize/'
expect_line faults '^math/curve\.h:2: includes "\.\./runtime/loop\.h": math/ is below runtime/'
expect_line faults '^core/base/mutex\.h:3: includes "core/log/report\.h": core/base/ is below core/log/'
expect_line faults '^core cycle: core/base/ -> core/log/ -> core/memory/ -> core/base/$'
expect_line faults '^    core/base/mutex\.h:3 includes core/log/report\.h$'
expect_line faults '^    core/log/report\.h:2 includes core/memory/memory_label\.h$'
expect_line faults '^    core/memory/memory_label\.h:2 includes core/base/mutex\.h$'
expect_line faults '^modules/audio/mixer\.h:2: .*modules/audio/ and modules/ui/'
expect_line faults '^modules/ui/menu\.h:2: includes "shell/application_shell\.h": modules/ is below shell/'
expect_line faults '^platform/gl/context\.h:2: .*platform layer'
expect_line faults '^platform/gl/context\.h:3: .*platform layer'
expect_line faults '^files/archive\.h:2: .*no library includes tests/'
expect_line faults '^core/loose\.h: core file outside the subfolders'
expect_line faults '^core/stray/thing\.h: core/stray/ is not in the core order'
expect_line faults '^11 layering fault'
# The core source that includes upward is not a fault.
grep -q 'memory_manager\.cpp' "$work/faults.out" && fault "a core source including a higher subfolder was reported"

# ===== Exceptions: one that matches passes, one that matches nothing fails =====
rm -rf "$work/tree"; cp -r "$work/clean_tree" "$work/tree"
put objects/entity.h '#pragma once' '#include "math/vector.h"' '#include "serialize/reader.h"'
put serialize/reader.h '#pragma once'
printf '%s\n' '# known upward includes' \
  'objects/entity.h serialize/reader.h  # the reader moves down' > "$work/exceptions.txt"
run excepted --exceptions "$work/exceptions.txt"
[ "$status" -eq 0 ] || fault "excepted include: exit $status:" "$(cat "$work/excepted.out")"
expect_line excepted '^layering clean \(1 known exception'

printf '%s\n' 'objects/entity.h serialize/reader.h  # the reader moves down' \
  'math/vector.h runtime/loop.h  # gone' 'objects/entity.h math/vector.h' > "$work/exceptions.txt"
run stale --exceptions "$work/exceptions.txt"
[ "$status" -eq 1 ] || fault "stale exception: exit $status, wanted 1"
expect_line stale 'exceptions\.txt:2: stale exception: math/vector\.h no longer includes runtime/loop\.h'
expect_line stale 'exceptions\.txt:3: an exception is'

[ "$failed" -eq 0 ] && echo "include-order checker: all fixture cases pass"
exit "$failed"
