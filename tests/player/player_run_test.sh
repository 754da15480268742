#!/usr/bin/env bash
# Runs the built player as ./engine play does and checks its exit status and output.
#   player_run_test.sh PLAYER SAMPLE_FOLDER CASE [SAMPLE_WRITER]
# Cases: plays (the sample with -frames 3: status 0 and the player's lines in order, the built-in
# default and quad shaders prepared from the resources beside the player, the script
# assemblies loaded between phase 2 and the first scene, the root entity's script printing its
# awake, start (with the active scene, the entity found by its tag and the run counter it keeps
# in the preferences, one higher on a second run, then a warning and an error through the
# engine's log), one line per update and one per late update, no service slot left
# empty), beside (no folder: the sample beside
# the player), no-script-core (the sample written without its script core, as SAMPLE_FOLDER:
# it plays as before and loads no assemblies), no-managers (a folder without the global
# managers file: status 1 and phase 1's text on stderr), bad-frames (-frames 0 and -frames x:
# status 2 and a usage line), bad-capture (-capture without a file, or without -frames: status 2
# and a usage line, nothing started), bad-click (-queue-click without K:X,Y of whole numbers and a
# frame of at least 1: status 2 and a usage line, nothing started), null-capture (-capture on the null device: the player says
# no frame can be read, writes no file and ends with status 1), opengl (the sample lists the
# OpenGL device: the player names it, or says why it plays on the null device, and nothing of
# the frame calls an operation the device lacks), help (-h and --help, anywhere: status 0, the usage line on stdout,
# nothing started), unknown-option (an option neither the player nor the engine reads: status
# 2, the option named and the usage line on stderr, nothing started), engine-options (engine
# options among the player's, in any letter case, with values: played as usual), signal-startup
# (SIGTERM once start-up began: start-up ends at its next step and what had started shuts down,
# status 0, no frames), golden-frame (-frames 3 -capture on the OpenGL device: the PNG, with
# the cube in the tint the sample's script gives it, equals golden/sample_frame.png byte for
# byte), spin-frame (-frames 60 -capture on the OpenGL device: at the script's rate of 60 the
# clock reaches one second, the cube spun by its state machine and its parent turned by the
# script; the PNG equals golden/sample_frame_spin.png byte for byte), web (the sample's web
# script against a loopback server (sample_web_server.py), run twice with one local cache: each run prints its GET's code and
# text, its POST's echo and the archive loaded; the server sees the archive requested on the
# first run only), second-signal (SIGINT, then SIGTERM once the first was taken: status 143
# and one line saying so, no shut-down; SIGTERM then SIGINT: status 130), network (two players of
# the networked sample, SAMPLE_FOLDER, on 127.0.0.1, a server and a client, each with its own
# preferences: the client connects, the server's script sees player 1 connected, the client
# instantiates the prefab cube, which the server copies with sender 1 at its place, moves its
# copy, whose last position reaches the server's by state synchronisation, and calls the server
# through the scene view, the call arriving with its values and sender 1; a second pair of
# scripts sends one reliable message between two transport hosts, which the server prints; each
# is then ended as a signal ends it, with status 0), analytics (the sample's analytics variant,
# written by SAMPLE_WRITER for a loopback server, played twice: the server gets the
# configuration request, the session start and the first run, then the device information
# with the script's custom event at its flush; the first run's running time and session stop
# arrive at its quit or with the second run, which sends no first run).
set -uo pipefail
player="$1" sample="$2" case="$3"
# The sample's golden frames, beside this script.
golden_folder="$(cd "$(dirname "$0")" && pwd)/golden"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; echo "--- stdout"; cat "$work/out"; echo "--- stderr"; cat "$work/err"; exit 1; }

# The lines, in order, each a fixed text that must start a line of the output after the
# previous one.
in_order() {
  local line=0 expected
  for expected in "$@"; do
    local found
    found="$(tail -n "+$((line + 1))" "$work/out" | grep -n -F -- "$expected" | head -n 1 | cut -d: -f1)"
    [ -n "$found" ] || fail "missing, in order: $expected"
    line=$((line + found))
  done
}

# Waits up to a minute for a line of the running player's output that starts with the text;
# another player's output file and process id may follow.
wait_for_line() {
  local tries=0 file="${2:-$work/out}" process="${3:-$pid}"
  until grep -q -s -F -- "$1" "$file"; do
    tries=$((tries + 1))
    [ "$tries" -lt 6000 ] || return 1
    kill -0 "$process" 2>/dev/null || return 1
    sleep 0.01
  done
}

# Waits until the process has no SIGINT or SIGTERM pending: its handler has taken them.
wait_until_taken() {
  local tries=0 mask name value
  while :; do
    mask=0
    while read -r name value; do
      case "$name" in SigPnd: | ShdPnd:) mask=$((mask | 0x$value)) ;; esac
    done <"/proc/$1/status" || return 1
    # SIGINT is bit 1 of the mask and SIGTERM bit 14.
    [ $((mask & 0x4002)) -eq 0 ] && return 0
    tries=$((tries + 1))
    [ "$tries" -lt 6000 ] || return 1
    sleep 0.001
  done
}

# Starts the loopback server of the web and analytics cases (sample_web_server.py), which logs
# the requests to $work/requests, and waits until its port is in $work/port.
start_sample_server() {
  python3 "$(dirname "$0")/sample_web_server.py" "$sample/Web/sample.archive" "$work/requests" "$work/port" &
  server=$!
  # A failed run leaves its player running: it goes with the server.
  trap 'kill "$server" ${pid:+"$pid"} 2>/dev/null; rm -rf "$work"' EXIT
  local tries=0
  until [ -s "$work/port" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 3000 ] && kill -0 "$server" 2>/dev/null || fail "the server did not start"
    sleep 0.01
  done
}

case "$case" in
  plays | beside)
    # The run counter lives in the preferences of a configuration folder of the test's own.
    export XDG_CONFIG_HOME="$work/config"
    mkdir -p "$XDG_CONFIG_HOME"
    if [ "$case" = plays ]; then
      "$player" "$sample" -frames 3 >"$work/out" 2>"$work/err"; status=$?
      [ "$status" -eq 0 ] || fail "first run: exit status $status"
      in_order "Spinner: run 1"
      "$player" "$sample" -frames 3 >"$work/out" 2>"$work/err"; status=$?
      in_order "Spinner: run 2"
    else
      "$player" -frames 3 >"$work/out" 2>"$work/err"; status=$?
    fi
    [ "$status" -eq 0 ] || fail "exit status $status"
    in_order "player: data folder $(cd "$sample" && pwd)" "player: script runtime started" \
      "player: start-up phase 1 done" "Built-in shaders: default prepared, quad prepared" \
      "player: start-up phase 2 done, graphics device " \
      "Loading the script assemblies" "Loading the script assembly $(cd "$sample" && pwd)/Scripts/EngineCore.dll" \
      "Loading the script assembly $(cd "$sample" && pwd)/Scripts/SampleGame.dll" "Script assemblies loaded in " \
      "player: script assemblies loaded (result 0)" "Spinner: awake" \
      "player: first scene Assets/first.scene loaded (6 roots)" "Spinner: start" \
      "Spinner: active scene first with 6 roots" "Spinner: found by tag Target" "Spinner: run " \
      "Spinner: tinted the cube, its shared material unchanged" "Spinner warning: a sample warning from the start step" \
      "Spinner error: a sample error from the start step" "Spinner: update 1, space held False" \
      "Spinner: late update 1, cube at " "Spinner: update 2, space held False" "Spinner: late update 2, cube at " \
      "Spinner: update 3, space held False" "Spinner: late update 3, cube at " "player: 3 frames run" \
      "player: quit accepted" "player: shut down"
    ! grep -q "failed!" "$work/out" || fail "an assembly did not load"
    ! grep -q "Service slot left empty" "$work/out" "$work/err" || fail "a library left a slot empty"
    [ "$(grep -c "^Spinner: " "$work/out")" -eq 12 ] || fail "the script printed other than twelve lines"
    ;;
  no-script-core)
    "$player" "$sample" -frames 3 >"$work/out" 2>"$work/err"; status=$?
    [ "$status" -eq 0 ] || fail "exit status $status"
    in_order "player: data folder $(cd "$sample" && pwd)" "player: start-up phase 1 done" \
      "player: start-up phase 2 done, graphics device " "player: first scene Assets/first.scene loaded (6 roots)" \
      "player: 3 frames run" "player: quit accepted" "player: shut down"
    ! grep -q "script assemblies loaded" "$work/out" || fail "assemblies loaded without a script core"
    ! grep -q "^Spinner: " "$work/out" || fail "a script ran without a script core"
    ! grep -q "Service slot left empty" "$work/out" "$work/err" || fail "a library left a slot empty"
    ;;
  no-managers)
    mkdir "$work/empty"
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$player" "$work/empty" -frames 1 \
      >"$work/out" 2>"$work/err"; status=$?
    [ "$status" -eq 1 ] || fail "exit status $status"
    grep -q "global_managers" "$work/err" || fail "phase 1's text is not on stderr"
    ;;
  bad-frames)
    for value in 0 x 3x ""; do
      "$player" "$sample" -frames $value >"$work/out" 2>"$work/err"; status=$?
      [ "$status" -eq 2 ] || fail "-frames '$value': exit status $status"
      grep -q "^usage: player" "$work/err" || fail "-frames '$value': no usage line"
    done
    ;;
  bad-capture)
    for arguments in "-frames 3 -capture" "-capture $work/frame.png" "-capture -frames 3"; do
      "$player" "$sample" $arguments >"$work/out" 2>"$work/err"; status=$?
      [ "$status" -eq 2 ] || fail "'$arguments': exit status $status"
      grep -q "^usage: player" "$work/err" || fail "'$arguments': no usage line"
      ! grep -q "^player: " "$work/out" || fail "'$arguments': the player started"
    done
    ;;
  bad-click)
    for value in "" 3 "3:" "3:10" "3:10," "0:10,20" "3:10,20x" "3:-1,20" "x:10,20" "3,10,20" "1234567890:1,1"; do
      "$player" "$sample" -frames 3 -queue-click "$value" >"$work/out" 2>"$work/err"; status=$?
      [ "$status" -eq 2 ] || fail "-queue-click '$value': exit status $status"
      grep -q "^usage: player" "$work/err" || fail "-queue-click '$value': no usage line"
      ! grep -q "^player: " "$work/out" || fail "-queue-click '$value': the player started"
    done
    ;;
  null-capture)
    "$player" "$sample" -null-graphics -frames 2 -capture "$work/frame.png" >"$work/out" 2>"$work/err"; status=$?
    [ "$status" -eq 1 ] || fail "exit status $status"
    in_order "player: start-up phase 2 done, graphics device Null" \
      "player: the null graphics device draws no frame that could be read: no capture is written" \
      "player: 2 frames run" "player: shut down"
    [ ! -e "$work/frame.png" ] || fail "a capture was written on the null device"
    ;;
  opengl)
    "$player" "$sample" -frames 1 >"$work/out" 2>"$work/err"; status=$?
    [ "$status" -eq 0 ] || fail "exit status $status"
    grep -q -e "^player: start-up phase 2 done, graphics device OpenGL core$" \
      -e "^player: no OpenGL context (.*): playing on the null device$" "$work/out" || fail "no device choice named"
    ! grep -q "is not supported on this device" "$work/out" "$work/err" || fail "the frame called what the device lacks"
    ;;
  golden-frame | spin-frame)
    # The sample's third frame, or its sixtieth, on the OpenGL device, bit for bit; without an
    # OpenGL context there is no frame to compare.
    if [ "$case" = golden-frame ]; then
      frames=3 name=sample_frame
    else
      frames=60 name=sample_frame_spin
    fi
    export XDG_CONFIG_HOME="$work/config"
    mkdir -p "$XDG_CONFIG_HOME"
    "$player" "$sample" -frames "$frames" -capture "$work/frame.png" >"$work/out" 2>"$work/err"; status=$?
    if grep -q "^player: no OpenGL context" "$work/out"; then
      echo "no OpenGL context here: nothing to compare"
      exit 0
    fi
    [ "$status" -eq 0 ] || fail "exit status $status"
    golden="$golden_folder/$name.png"
    if ! cmp -s "$work/frame.png" "$golden"; then
      cp "$work/frame.png" "${TMPDIR:-/tmp}/player_$name.png"
      fail "the frame differs from $golden (this run's frame: ${TMPDIR:-/tmp}/player_$name.png)"
    fi
    ;;
  help)
    for arguments in "-h" "--help" "$sample -frames 3 --help" "-h -bogus"; do
      "$player" $arguments >"$work/out" 2>"$work/err"; status=$?
      [ "$status" -eq 0 ] || fail "'$arguments': exit status $status"
      grep -q "^usage: player" "$work/out" || fail "'$arguments': no usage line on stdout"
      ! grep -q "^player: " "$work/out" || fail "'$arguments': the player started"
    done
    ;;
  unknown-option)
    for option in -bogus --frames -help -H -frame -null-graphic; do
      "$player" "$sample" -frames 1 "$option" >"$work/out" 2>"$work/err"; status=$?
      [ "$status" -eq 2 ] || fail "'$option': exit status $status"
      grep -q -F -- "unknown option $option" "$work/err" || fail "'$option': not named"
      grep -q "^usage: player" "$work/err" || fail "'$option': no usage line"
      ! grep -q "^player: " "$work/out" || fail "'$option': the player started"
    done
    ;;
  engine-options)
    "$player" "$sample" -BatchMode -frames 2 -automated -stack-trace-style None -NULL-graphics \
      -renderer-style off >"$work/out" 2>"$work/err"; status=$?
    [ "$status" -eq 0 ] || fail "exit status $status"
    in_order "player: data folder $(cd "$sample" && pwd)" "player: 2 frames run" "player: shut down"
    ;;
  signal-startup)
    "$player" "$sample" >"$work/out" 2>"$work/err" &
    pid=$!
    wait_for_line "player: data folder" || fail "start-up did not begin"
    kill -TERM "$pid"
    wait "$pid"; status=$?
    [ "$status" -eq 0 ] || fail "exit status $status"
    in_order "player: data folder" "player: start-up ended by a signal" "player: shut down"
    ! grep -q "frames run" "$work/out" || fail "frames ran after the signal"
    ;;
  web)
    export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
    start_sample_server
    export ENGINE_SAMPLE_SERVER="http://127.0.0.1:$(cat "$work/port")"
    # The script's requests take as many frames as the loopback needs: each run plays until the
    # script is done, then is ended as a signal ends it.
    for run in 1 2; do
      : >"$work/out"
      "$player" "$sample" >"$work/out" 2>"$work/err" &
      pid=$!
      wait_for_line "WebFetcher: done" || fail "run $run: the web script did not finish"
      kill -TERM "$pid"
      wait "$pid"; status=$?
      [ "$status" -eq 0 ] || fail "run $run: exit status $status"
      in_order "Spinner: run $run" "WebFetcher: GET 200, text as served" "WebFetcher: POST 200, 8 bytes echoed" \
        "WebFetcher: archive loaded" "WebFetcher: done" "player: shut down"
      cp "$work/requests" "$work/requests.$run"
    done
    [ "$(cat "$work/requests.1")" = "$(printf 'GET /greeting.txt\nPOST /echo\nGET /sample.archive')" ] ||
      fail "first run's requests: $(cat "$work/requests.1")"
    [ "$(cat "$work/requests")" = "$(printf 'GET /greeting.txt\nPOST /echo\nGET /sample.archive\nGET /greeting.txt\nPOST /echo')" ] ||
      fail "the second run asked for other than the text and the echo: $(cat "$work/requests")"
    [ -n "$(ls -A "$XDG_CACHE_HOME")" ] || fail "nothing was cached"
    ;;
  analytics)
    # The sample's analytics variant, written here for the server's address, played twice with
    # one set of preferences and one persistent data folder. The first run asks for the
    # configuration, sends the session start and the first run at once, and the device
    # information with the script's custom event at its flush; the running time and the session
    # stop queued at its quit arrive then or with the second run, which sends no first run.
    writer="${4:?the analytics case needs the sample writer}"
    export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data-home" XDG_CACHE_HOME="$work/cache"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
    start_sample_server
    cp -r "$sample" "$work/sample"
    "$writer" "$work/sample" -analytics-server "http://127.0.0.1:$(cat "$work/port")" >"$work/out" 2>"$work/err" ||
      fail "the analytics sample could not be written"
    events="$work/requests.events"
    # The script's custom events, each a line of its time stamp.
    custom_times() { grep -o '"ts":[0-9]*,"name":"sample_started"' "$1" | sort -u; }
    # Each run ends once its own custom event has arrived, and the second run once the first
    # run's running time and stop have arrived too: its quit flushes them, and what that upload
    # did not finish stays on disk for the second run. A run ended so soon may not have seen the
    # server's answer, in which case the next run sends that batch again.
    arrived() {
      [ "$run" -eq 1 ] && [ -n "$(custom_times "$events")" ] && return 0
      [ "$run" -eq 2 ] && [ -n "$(custom_times "$events" | grep -v -x -F -f "$work/custom.1")" ] &&
        grep -q -s -F '"type":"session_stop"' "$events" "$events.1"
    }
    for run in 1 2; do
      : >"$work/out"
      : >"$events"
      "$player" "$work/sample" >"$work/out" 2>"$work/err" &
      pid=$!
      tries=0
      until arrived; do
        tries=$((tries + 1))
        [ "$tries" -lt 6000 ] && kill -0 "$pid" 2>/dev/null || fail "run $run: the events did not arrive"
        sleep 0.01
      done
      kill -TERM "$pid"
      wait "$pid"; status=$?
      [ "$status" -eq 0 ] || fail "run $run: exit status $status"
      in_order "AnalyticsReporter: event Ok" "AnalyticsReporter: flush Ok" "player: shut down"
      cp "$events" "$events.$run"
      [ "$run" -eq 1 ] && custom_times "$events" >"$work/custom.1"
    done
    [ "$(head -n 1 "$work/requests")" = "GET /config/sample-project" ] ||
      fail "the first request was not the configuration: $(cat "$work/requests")"
    first="$events.1"
    [ "$(grep -c -F '"type":"session_start"' "$first")" -eq 1 ] && [ "$(grep -c -F '"type":"first_run"' "$first")" -eq 1 ] ||
      fail "the first run sent no single session start and first run: $(cat "$first")"
    grep -F '"type":"device_info"' "$first" | grep -q -F '"name":"sample_started"' ||
      fail "the device information and the custom event did not go together: $(cat "$first")"
    second="$events.2"
    cat "$first" "$second" | grep -F '"type":"running_time"' | grep -q -F '"type":"session_stop"' ||
      fail "the first run's running time and stop never arrived: $(cat "$first" "$second")"
    ! grep -q -F '"type":"first_run"' "$second" || fail "the second run sent a first run: $(cat "$second")"
    ;;
  network)
    # Two free UDP ports: the multiplayer server's and the transport host's.
    ports="$(python3 -c 'import socket
held = [socket.socket(socket.AF_INET, socket.SOCK_DGRAM) for _ in range(2)]
for s in held: s.bind(("127.0.0.1", 0))
print(":".join(str(s.getsockname()[1]) for s in held))')"
    mkdir -p "$work/server-config" "$work/client-config"
    XDG_CONFIG_HOME="$work/server-config" ENGINE_SAMPLE_NET="server:$ports" "$player" "$sample" -null-graphics \
      >"$work/out" 2>"$work/err" &
    pid=$!
    client=""
    # A failed run leaves its players running: they go with the test.
    trap 'kill ${pid:+"$pid"} ${client:+"$client"} 2>/dev/null; rm -rf "$work"' EXIT
    wait_for_line "NetSession: server start 0" || fail "the server did not start"
    XDG_CONFIG_HOME="$work/client-config" ENGINE_SAMPLE_NET="client:$ports" "$player" "$sample" -null-graphics \
      >"$work/client.out" 2>"$work/client.err" &
    client=$!
    wait_for_line "NetSession: player connected 1" || fail "the server saw no player connect"
    wait_for_line "NetCube: cube instantiated by player 1 at (1, 2, 3)" || fail "the client's cube was not instantiated here"
    wait_for_line "NetSession: call 7 hello (1.5, -2, 3) from player 1" || fail "the client's call did not arrive"
    wait_for_line "NetMessenger: received 'hello over the transport' on channel 0" || fail "no transport message arrived"
    wait_for_line "NetSession: cube moved to (4, 5, 6)" "$work/client.out" "$client" ||
      fail "the client did not move its cube: $(cat "$work/client.out" "$work/client.err")"
    wait_for_line "NetCube: at (4, 5, 6)" || fail "the cube's last position did not arrive"
    kill -TERM "$client"
    wait "$client"; status=$?
    [ "$status" -eq 0 ] || fail "client: exit status $status"
    grep -q "^NetSession: connect 0$" "$work/client.out" || fail "the client's connect did not start"
    grep -q "^NetSession: instantiated cube$" "$work/client.out" || fail "the client made no copy"
    grep -q "^NetMessenger: message sent$" "$work/client.out" || fail "the client's transport message was not sent"
    kill -TERM "$pid"
    wait "$pid"; status=$?
    [ "$status" -eq 0 ] || fail "server: exit status $status"
    # The server's copy moves by the states alone, through the client's steps in order.
    in_order "NetSession: server start 0" "NetSession: player connected 1" \
      "NetCube: cube instantiated by player 1 at (1, 2, 3)" "NetCube: at (4, 5, 6)" "player: shut down"
    ! grep -q -e "must take a parameter" -e "is not among the network manager's prefabs" -e "has no script instance" \
      "$work/out" "$work/client.out" || fail "a message or the prefab was refused"
    ;;
  second-signal)
    # The first signal is sent to the stopped player and taken once it runs on; the second
    # follows it.
    for order in "INT TERM 143" "TERM INT 130"; do
      set -- $order
      # Emptied here, not by the redirection: the child truncates only once it runs, and until
      # then the wait below would find the previous order's line and signal a player that has
      # not started.
      : >"$work/out"
      "$player" "$sample" >"$work/out" 2>"$work/err" &
      pid=$!
      wait_for_line "player: first scene" || fail "$order: the first scene did not load"
      kill -STOP "$pid"
      kill "-$1" "$pid"
      kill -CONT "$pid"
      wait_until_taken "$pid" || fail "$order: the first signal was not taken"
      kill "-$2" "$pid"
      wait "$pid"; status=$?
      [ "$status" -eq "$3" ] || fail "$order: exit status $status"
      [ "$(grep -c "^player: second SIG$2: exiting at once$" "$work/out")" -eq 1 ] || fail "$order: no line for the exit"
      ! grep -q "player: shut down" "$work/out" || fail "$order: shut down instead of exiting at once"
    done
    ;;
  *) echo "unknown case $case"; exit 2 ;;
esac
echo "ok: $case"
