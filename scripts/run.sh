#!/usr/bin/env bash
# The main job: builds the programs, starts the bundled push and web simulator on this machine
# and both programs beside each other against it: Tacklet configured for the simulator's Tacklet
# push port, Pickwren on its built-in push port (8088). With no display it runs on a private X
# display and saves screenshots in the folder it names.
#
#   scripts/run.sh [--seconds N]     N: stop after N seconds (default: run until Ctrl-C)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=0
if [ "${1:-}" = "--seconds" ]; then seconds=${2:?}; fi

scripts/deps.sh
# A bare X server has no desktop session: the demo brings its own session bus and a stand-in
# notification area, which clicks the program's icon once the first notes are up.
if [ -z "${DISPLAY:-}" ] && [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    exec dbus-run-session -- "$root/scripts/run.sh" "$@"
fi
cmake -G Ninja -S "$root" -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build tacklet pickwren pushsim traypanel

run_dir=$root/build/run
shots=$run_dir/screenshots
mkdir -p "$run_dir/program" "$shots"
cp build/tacklet/tacklet "$run_dir/program/tacklet"
cp build/pickwren/pickwren "$run_dir/program/pickwren"
export XDG_DATA_HOME=$run_dir/data XDG_RUNTIME_DIR=$run_dir/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

if [ -z "${DISPLAY:-}" ]; then
    export DISPLAY=:$((90 + RANDOM % 100))
    Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    headless=1
    echo "No display: running on Xvfb $DISPLAY; screenshots go to $shots"
    build/tools/traypanel/traypanel --click-after 6 --at 1270 1014 &
    pids+=($!)
fi

build/tools/pushsim/pushsim --push-port 3000 --web-port 8090 --note-every 5 \
    --packets tools/pushsim/demo/welcome.txt --pickwren-packets tools/pushsim/demo/pickwren.txt &
pids+=($!)

"$run_dir/program/tacklet" &
tacklet=$!
pids+=($tacklet)
# Tacklet's icon registers first, so the stand-in notification area's click goes to it.
sleep 1
"$run_dir/program/pickwren" &
pickwren=$!
pids+=($pickwren)
echo "Tacklet (pid $tacklet) and Pickwren (pid $pickwren) are running. Ctrl-C ends the demo."

start=$SECONDS
n=0
while kill -0 "$tacklet" 2>/dev/null || kill -0 "$pickwren" 2>/dev/null; do
    sleep 2
    if [ "${headless:-0}" = 1 ]; then
        n=$((n + 1))
        import -display "$DISPLAY" -window root "$shots/$(printf 'shot-%04d.png' "$n")" 2>/dev/null || true
    fi
    if [ "$seconds" -gt 0 ] && [ $((SECONDS - start)) -ge "$seconds" ]; then break; fi
done
