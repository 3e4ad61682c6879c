#!/usr/bin/env bash
# Builds the fuzz targets with clang in build/fuzz (warnings as errors) and fuzzes every one at once
# for MARROWBY_FUZZ_SECONDS (default 12; 0 only builds) from a fresh random seed, each from a scratch
# copy of its corpus so the tracked corpus stays as it is. A build that no longer compiles, or a
# crash, fails; the crashing input is kept in build/fuzz/crashes/.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$top/build/fuzz
seconds=${MARROWBY_FUZZ_SECONDS:-12}

# A build/fuzz configured by hand (as the README shows) is reconfigured once to add -Werror.
if ! grep -qs '^MARROWBY_WERROR:BOOL=ON$' "$build/CMakeCache.txt"; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DMARROWBY_FUZZ=ON -DMARROWBY_WERROR=ON \
    "${launcher[@]}" >/dev/null
fi
cmake --build "$build" --target fuzz_targets
[[ "$seconds" == 0 ]] && exit 0

mapfile -t targets < <(grep -v '^$' "$build/fuzz_targets.txt")
runs=$build/runs
rm -rf "$runs"
mkdir -p "$runs" "$build/crashes"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
declare -A pids
for name in "${targets[@]}"; do
  mkdir -p "$runs/$name"
  cp -R "$top/tests/fuzz/corpus/$name" "$runs/$name/corpus"
  # The outer timeout only guards against a fuzzer that never stops by itself.
  timeout --kill-after=10 $((seconds + 60)) "$build/fuzz_$name" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix="$build/crashes/$name-" "$runs/$name/corpus" \
    >"$runs/$name/log" 2>&1 &
  pids[$name]=$!
done

failed=0
for name in "${targets[@]}"; do
  if wait "${pids[$name]}"; then
    echo "fuzz_$name: no crash in ${seconds} s ($(grep -o 'Done [0-9]* runs' "$runs/$name/log" | cut -d' ' -f2) runs," \
      "$(grep -o 'Seed: [0-9]*' "$runs/$name/log" | head -1))"
  else
    failed=$((failed + 1))
    echo "fuzz_$name FAILED: its log follows; fix the fault and add the input it names to tests/fuzz/corpus/$name/" >&2
    tail -n 60 "$runs/$name/log" >&2
  fi
done
echo "fuzz: $((${#targets[@]} - failed)) passed, $failed failed"
[[ $failed -eq 0 ]]
