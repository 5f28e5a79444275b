#!/usr/bin/env bash
# Fuzzes every parser: builds the targets of tests/fuzz with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, then runs each target for a while, one after the other.
#
#   scripts/fuzz.sh [seconds per target, default 180] [target...]
#
# New inputs go to build-fuzz/corpus/<target> (the committed seeds in tests/fuzz/corpus are only
# read); an input that breaks a property or crashes is kept as build-fuzz/findings/<target>-*
# and makes the script fail at the end. Copy such an input into tests/fuzz/corpus/<target>/
# as "finding-<what>" once the fault is mended, so the corpus replay guards it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-180}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(packet receive_queue update_items profile command_line unzip packet_cutter packet_cutter_bound)
out=$root/build-fuzz

scripts/deps.sh

# libFuzzer comes with clang, its runtime in a package of its own on Debian (libclang-rt-N-dev).
links_fuzzer() {
    command -v clang++ >/dev/null || return 1
    local probe
    probe=$(mktemp -d)
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/p.cpp"
    clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1
    local status=$?
    rm -rf "$probe"
    return $status
}
if ! links_fuzzer; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    command -v clang++ >/dev/null || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq clang >/dev/null
    major=$(clang++ -dumpversion | cut -d. -f1)
    links_fuzzer || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "libclang-rt-$major-dev" >/dev/null
    links_fuzzer || { echo "clang cannot link libFuzzer programs" >&2; exit 1; }
fi

# The libraries get libFuzzer's coverage instrumentation (fuzzer-no-link); only the targets link
# its driver.
if [ ! -f "$out/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -G Ninja -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWITH_GTK=OFF \
        -DSANITIZE=address,undefined,fuzzer-no-link -DFUZZ_WITH_LIBFUZZER=ON >/dev/null
fi
ninja -C "$out" $(printf '%s_fuzzer ' "${targets[@]}")

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$out/findings" "$out/logs"
failed=()
for t in "${targets[@]}"; do
    mkdir -p "$out/corpus/$t"
    echo "== $t: $seconds s"
    if "$out/tests/fuzz/${t}_fuzzer" -max_total_time="$seconds" -timeout=10 -max_len=8192 -print_final_stats=1 \
        -dict="$root/tests/fuzz/dict/$t.dict" -artifact_prefix="$out/findings/$t-" \
        "$out/corpus/$t" "$root/tests/fuzz/corpus/$t" >"$out/logs/$t.log" 2>&1; then
        :
    else
        failed+=("$t")
    fi
    # The final figures: executions, coverage (cov: edges, ft: features), corpus size.
    grep -E '^#[0-9]+[[:space:]]+DONE|^Done [0-9]+ runs|^stat::number_of_executed_units' "$out/logs/$t.log" || tail -n 30 "$out/logs/$t.log"
done

if ((${#failed[@]})); then
    echo "findings in: ${failed[*]} (inputs in $out/findings, logs in $out/logs)" >&2
    exit 1
fi
