# Shared set-up of the build, the Wine prefix and the display. Sourced by scripts/test, scripts/run and
# scripts/wine-run; every function is idempotent so a second call costs next to nothing.

ZV_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ZV_BUILD=${ZV_BUILD:-$ZV_ROOT/build}
# Where a run keeps its Wine prefix, display files and screenshot: the build folder, unless a check wants a
# prefix and display of its own beside a running test set.
ZV_STATE=${ZV_STATE:-$ZV_BUILD}
ZV_WINE=/usr/lib/wine/wine64
# Marks a prefix that is set up; its number goes up with every change to the set-up (prefix.reg), so that
# prefixes made before the change are made again.
ZV_PREFIX_READY=.zorvane-ready-3
ZV_WINESERVER=/usr/lib/wine/wineserver64
[ -x "$ZV_WINESERVER" ] || ZV_WINESERVER=/usr/lib/wine/wineserver

zv_packages=(cmake ninja-build g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev
    libgcrypt-mingw-w64-dev googletest wine wine64 xvfb xauth xcompmgr xdotool imagemagick python3
    unzip zip 7zip libarchive-tools libarchive-zip-perl fonts-wine fonts-liberation fonts-dejavu-core unrtf
    golang-1.19-src python3-png python3-pil pngcheck ccache strace)

# Installs with apt only what is missing, so a machine that has everything pays one dpkg query.
zv_install_packages() {
    local missing=() installed=" "
    local p status
    # One query for the whole list: on a loaded machine every process started costs.
    while read -r p status; do
        [ "$status" = "install ok installed" ] && installed+="$p "
    done < <(dpkg-query -W -f='${Package} ${Status}\n' "${zv_packages[@]}" 2>/dev/null || true)
    for p in "${zv_packages[@]}"; do
        [[ "$installed" == *" $p "* ]] || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    local sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# A compiler cache where the machine has one: several checkouts of the tree then compile each unit once.
zv_launcher() {
    command -v ccache >/dev/null 2>&1 && echo "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
    return 0
}

# The units name the tree's folders by absolute paths: unless the cache has a base folder of its own, the
# checkouts' common parent makes them relative, so that two checkouts look alike to it.
zv_cache_base() {
    command -v ccache >/dev/null 2>&1 || return 0
    if [ -z "${CCACHE_BASEDIR:-}" ] && [ -z "$(ccache --get-config base_dir 2>/dev/null)" ]; then
        CCACHE_BASEDIR=$(dirname "$ZV_ROOT")
        export CCACHE_BASEDIR
    fi
}

zv_configure_and_build() {
    zv_cache_base
    if [ ! -f "$ZV_BUILD/build.ninja" ]; then
        cmake -S "$ZV_ROOT" -B "$ZV_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release $(zv_launcher) \
            -DCMAKE_TOOLCHAIN_FILE="$ZV_ROOT/cmake/mingw-w64-x86_64.cmake" >/dev/null
    fi
    cmake --build "$ZV_BUILD"
}

# The product is a 32-bit program: the i686 build must keep compiling although it cannot run here. The test
# set checks it (scripts/tests/i686-build).
#   zv_build_i686 [jobs]
zv_build_i686() {
    local dir="$ZV_BUILD/i686"
    zv_cache_base
    if [ ! -f "$dir/build.ninja" ]; then
        # Compiled to prove it compiles, never run: no optimisation keeps it quick.
        cmake -S "$ZV_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None $(zv_launcher) \
            -DCMAKE_TOOLCHAIN_FILE="$ZV_ROOT/cmake/mingw-w64-i686.cmake" >/dev/null
    fi
    cmake --build "$dir" --target zorvane ${1:+-j "$1"}
}

zv_wine_env() {
    export WINEPREFIX="$ZV_STATE/wineprefix"
    # Silent but for faults: Wine carries on after a fault in a window procedure that the system called
    # (where Windows ends the program), and says so only on this channel. The memory channel's errors too:
    # now and then (2 of 29,000 starts beside busy cores) Wine finds the fixed address of a process's
    # shared user data page taken as it starts, and ends the process with status 1 before any of its code
    # runs, saying why only there ("failed to map the shared user data"); silenced, that end looks like
    # the program's own.
    export WINEDEBUG=-all,err+seh,err+virtual
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    if [ -z "${DISPLAY:-}" ] && [ -f "$ZV_STATE/.display" ]; then
        DISPLAY=$(cat "$ZV_STATE/.display")
        export DISPLAY
    fi
}

# Creates the prefix once: fonts copied in (Debian's Wine does not find its own otherwise), the font
# substitutes imported (GDI+ does not fall back by itself) and windows left unmanaged (see prefix.reg).
zv_prefix_setup() {
    zv_wine_env
    [ -f "$WINEPREFIX/$ZV_PREFIX_READY" ] && return 0
    mkdir -p "$ZV_STATE"
    (
        flock 9
        [ -f "$WINEPREFIX/$ZV_PREFIX_READY" ] && exit 0
        "$ZV_WINE" wineboot -i </dev/null >/dev/null 2>&1
        cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
        "$ZV_WINE" regedit /S "$(winepath_of "$ZV_ROOT/scripts/prefix.reg")" </dev/null >/dev/null 2>&1
        "$ZV_WINESERVER" -w
        touch "$WINEPREFIX/$ZV_PREFIX_READY"
    ) 9>"$ZV_STATE/.prefix.lock"
}

winepath_of() { echo "Z:${1//\//\\}"; }

# An X display for the windows: a private Xvfb with a compositor (layered windows blend only with one).
zv_display_start() {
    [ -n "${DISPLAY:-}" ] && return 0
    local fd_file="$ZV_STATE/.xvfb.num"
    rm -f "$fd_file"
    # Started from a subshell so they are not children of the caller's shell, whose `wait` would hang on them.
    (
        Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp -noreset </dev/null >"$fd_file" 2>/dev/null &
        echo $! >"$ZV_STATE/.xvfb.pid"
    )
    local i
    for i in $(seq 100); do
        [ -s "$fd_file" ] && break
        sleep 0.05
    done
    if [ ! -s "$fd_file" ]; then
        echo "Xvfb did not start (is the package xvfb installed?)" >&2
        return 1
    fi
    DISPLAY=":$(tr -d '\n' <"$fd_file")"
    export DISPLAY
    echo "$DISPLAY" >"$ZV_STATE/.display"
    (
        xcompmgr </dev/null >/dev/null 2>&1 &
        echo $! >"$ZV_STATE/.xcompmgr.pid"
    )
    ZV_STARTED_DISPLAY=1
}

# The Wine server that serves this prefix, if one runs: its working folder is named after the prefix's device
# and inode.
zv_wine_server_pid() {
    local tag dev ino pids found
    read -r dev ino < <(stat -c '%d %i' "$WINEPREFIX" 2>/dev/null) || return 1
    printf -v tag 'server-%x-%x' "$dev" "$ino"
    pids=$(pgrep -x 'wineserver(64)?' 2>/dev/null) || return 1
    # One process reads every server's folder: a loaded machine runs many servers, and polls this often.
    found=$(find $(printf '/proc/%s/cwd ' $pids) -maxdepth 0 -lname "*/$tag" -printf '%h\n' 2>/dev/null | head -n 1)
    [ -n "$found" ] || return 1
    echo "${found#/proc/}"
}

zv_wine_running() { zv_wine_server_pid >/dev/null; }

# Whether the running server stays after its last client (started with -p and no delay).
zv_wine_persistent() {
    local pid
    pid=$(zv_wine_server_pid) || return 1
    { tr '\0' '\n' <"/proc/$pid/cmdline"; } 2>/dev/null | grep -qx -- '-p'
}

# Whether process $1 runs in this prefix.
zv_in_prefix() {
    # Read by the shell itself, without a process per call: the walks below ask it of many processes. The
    # process may end between finding and reading it: the redirection's error is silenced too.
    local v
    {
        while IFS= read -r -d '' v; do
            [ "$v" = "WINEPREFIX=$WINEPREFIX" ] && return 0
        done
    } 2>/dev/null <"/proc/$1/environ"
    return 1
}

# The desktop process of this prefix, if it runs.
zv_desktop_pid() {
    local p
    for p in $(pgrep -f 'explorer.exe /desktop' 2>/dev/null || true); do
        zv_in_prefix "$p" && echo "$p" && return 0
    done
    return 1
}

# Wine's server and its background processes must not inherit CTest's output pipe, or CTest waits on them.
# That holds for the desktop process too: Wine starts it for the first program that needs the desktop, with
# that program's output, and it lives as long as any window does; so it is started here, detached, before
# any test. A server that already serves the prefix (one a hand-run test left, say) is used as it is.
#   zv_wine_start [transient]: a transient server ends a few seconds after its last client instead of
#   staying until zv_stop_all.
zv_wine_start() {
    zv_prefix_setup
    # A server that ends with its last client (one a hand run through wine-run started) ends under a run
    # that relies on it, between one program and the next, and takes with it whatever connects meanwhile
    # (the stand-in shell, which then ends at once): a run that wants a lasting server ends such a one and
    # starts its own.
    if [ "${1:-}" != transient ] && zv_wine_running && ! zv_wine_persistent; then
        "$ZV_WINESERVER" -k </dev/null >/dev/null 2>&1 || true
        local gone
        for gone in $(seq 100); do
            zv_wine_running || break
            sleep 0.2
        done
    fi
    if ! zv_wine_running; then
        local persist=-p
        [ "${1:-}" = transient ] && persist=
        # A second starter may win the race; its server serves us as well.
        if ! "$ZV_WINESERVER" $persist </dev/null >/dev/null 2>&1 && ! zv_wine_running; then
            echo "cannot start the Wine server for $WINEPREFIX" >&2
            return 1
        fi
    fi
    # On a loaded machine a server that was just started (or a server of a prefix whose last client has just
    # gone) can make the first wineboot fail; one more try tells a passing hiccup from a broken prefix.
    if ! "$ZV_WINE" wineboot </dev/null >/dev/null 2>&1; then
        sleep 1
        "$ZV_WINE" wineboot </dev/null >/dev/null 2>&1
    fi
    [ -n "${DISPLAY:-}" ] || return 0
    zv_desktop_pid >/dev/null && return 0
    ("$ZV_WINE" explorer.exe /desktop </dev/null >/dev/null 2>&1 &)
    local i
    for i in $(seq 50); do
        zv_desktop_pid >/dev/null && break
        sleep 0.1
    done
    sleep 0.5
}

# The gui tests (programs named *_gui.exe) run on a Wine server and an X display of their own: a window that
# one of the parallel tests shows takes the foreground and the keyboard focus, which a gui test needs to itself.
# Their prefix is a copy of the main one, which is quicker than a second set-up. scripts/wine-run switches to
# it for those programs when ZV_GUI_STATE names it.
zv_gui_start() {
    local gui="$ZV_BUILD/gui"
    zv_prefix_setup
    if [ ! -f "$gui/wineprefix/$ZV_PREFIX_READY" ]; then
        rm -rf "$gui/wineprefix"
        mkdir -p "$gui"
        cp -a "$WINEPREFIX" "$gui/wineprefix"
    fi
    (
        unset DISPLAY
        ZV_STATE=$gui
        zv_display_start
        zv_wine_start
        # Freed heap blocks filled and checked, block ends guarded: an object or window used after it was
        # freed then fails at once, instead of whenever the freed memory happens to be reused.
        if [ ! -f "$WINEPREFIX/.zorvane-heap-checks" ] &&
            "$ZV_WINE" reg add 'HKLM\System\CurrentControlSet\Control\Session Manager' /v GlobalFlag \
                /t REG_DWORD /d 0x70 /f </dev/null >/dev/null 2>&1; then
            touch "$WINEPREFIX/.zorvane-heap-checks"
        fi
    )
    export ZV_GUI_STATE=$gui
}

# The stand-in shell (tools/shellstub.exe), which the program waits for before anything else, started in the
# background and waited for: it prints "ready" once its window exists. Wine now and then ends a program at
# once, before it runs a line of its own, which would leave the program waiting for a shell for good; such a
# start is made again.
zv_shell_start() {
    local out="$ZV_STATE/.shellstub.out" err="$ZV_STATE/.shellstub.err" status="$ZV_STATE/.shellstub.status"
    local try pid end
    for try in 1 2 3; do
        : >"$out"
        : >"$err"
        rm -f "$status"
        # Its end is told through the status file, so the job itself never fails: under errexit its status
        # would never be written.
        {
            rc=0
            "$ZV_WINE" "$ZV_BUILD/tools/shellstub.exe" </dev/null >"$out" 2>"$err" || rc=$?
            echo "$rc" >"$status"
        } &
        pid=$!
        end=$((SECONDS + 120))
        until grep -q ready "$out"; do
            kill -0 "$pid" 2>/dev/null || break
            if [ "$SECONDS" -ge "$end" ]; then
                echo "the stand-in shell did not get ready within 120 s" >&2
                return 1
            fi
            sleep 0.1
        done
        grep -q ready "$out" && return 0
        wait "$pid" 2>/dev/null || true
        echo "the stand-in shell ended at once with status $(cat "$status" 2>/dev/null || echo unknown);" \
            "starting it again; it said: $(tail -n 5 "$err" | tr '\n' ' ')" >&2
    done
    echo "the stand-in shell ended at once $try times" >&2
    return 1
}

zv_gui_stop() {
    (
        ZV_STATE="$ZV_BUILD/gui"
        zv_stop_all
    )
}

# Wine processes of this prefix that outlived their server: when a server goes away during a run, its
# clients wait forever on pipes they hold both ends of, and `wineserver -k` of the next server misses them.
zv_wine_leftovers() {
    local p
    # One process reads every program's link: a process per link took minutes beside a full test run.
    for p in $(find /proc -mindepth 2 -maxdepth 2 -name exe \( -lname '*/wine64-preloader' -o -lname '*/wine64' \
        -o -lname '*/wine' -o -lname '*/wine-preloader' -o -lname '*/wineserver*' \) -printf '%h\n' 2>/dev/null); do
        p=${p#/proc/}
        [[ "$p" =~ ^[0-9]+$ ]] && zv_in_prefix "$p" && echo "$p"
    done
    return 0
}

zv_stop_all() {
    zv_wine_env
    "$ZV_WINESERVER" -k >/dev/null 2>&1 || true
    local pid
    for pid in $(zv_wine_leftovers); do
        kill -9 "$pid" 2>/dev/null || true
    done
    local f
    for f in "$ZV_STATE/.xcompmgr.pid" "$ZV_STATE/.xvfb.pid"; do
        [ -f "$f" ] && { kill "$(cat "$f")" 2>/dev/null || true; }
        rm -f "$f"
    done
    rm -f "$ZV_STATE/.display"
}

# Two runs in one state folder would share its Wine server and display, and the first to end would stop
# both under the other: a run holds the folder's lock until it ends, and a second one waits for it. The
# script is started again under flock, which keeps the lock itself and closes it in the script (-o), so no
# server or display left behind can hold it.
#   zv_exclusive "$0" "$@"   (first thing a script does after sourcing this file)
zv_exclusive() {
    [ "${ZV_LOCKED_STATE:-}" = "$ZV_STATE" ] && return 0
    mkdir -p "$ZV_STATE"
    export ZV_LOCKED_STATE=$ZV_STATE
    local lock="$ZV_STATE/.run.lock"
    if ! flock -n "$lock" true; then
        echo "${1##*/}: another run uses $ZV_STATE; waiting for it to end" >&2
    fi
    exec flock -o "$lock" "$@"
}

# Under `set -e` a failing step would end the script without a word: the scripts name each step with
# zv_step, and a failure reports the step, the command and its status before the exit trap cleans up.
# Only the script's own process reports: a subshell inherits the trap (errtrace), but its failure comes
# back to the script as its status and is reported there, and a background job (the stand-in shell, which
# ends when the run stops Wine) is no step of the run at all.
zv_report_failures() {
    set -o errtrace
    trap 'zv_step_failed $? "$BASH_COMMAND"' ERR
}

zv_step() { ZV_STEP=$1; }

zv_step_failed() {
    [ "$BASHPID" = "$$" ] || return 0
    echo "${0##*/}: failed while ${ZV_STEP:-starting}: $2 (status $1)" >&2
}

# Left, top, width and height of X window $1 on one line.
zv_window_geometry() {
    local X= Y= WIDTH= HEIGHT= WINDOW= SCREEN= geometry
    geometry=$(xdotool getwindowgeometry --shell "$1" 2>/dev/null) || return 1
    eval "$geometry"
    [ -n "$X" ] && [ -n "$HEIGHT" ] || return 1
    echo "$X $Y $WIDTH $HEIGHT"
}

# The first mapped X window of width $1 and a height from $2 to $3, if there is one (one xdotool call for
# all windows: on a loaded machine every process started costs).
zv_visible_window_sized() {
    xdotool search --onlyvisible --name '' getwindowgeometry --shell %@ 2>/dev/null |
        awk -F= -v w="$1" -v lo="$2" -v hi="$3" '
            $1 == "WINDOW" { id = $2 }
            $1 == "WIDTH" { width = $2 }
            $1 == "HEIGHT" && width == w && $2 >= lo && $2 <= hi { print id; found = 1; exit }
            END { exit !found }'
}

# Whether the screen shows X window $1 drawn: mapped is not yet drawn (a layered window reaches the screen
# through the compositor), so the window's rectangle on the screen must hold more than a few colours.
zv_window_drawn() {
    local x y w h colours
    read -r x y w h < <(zv_window_geometry "$1") || return 1
    colours=$(import -display "$DISPLAY" -window root -crop "${w}x${h}+${x}+${y}" +repage -format %k info: 2>/dev/null) ||
        return 1
    [ "${colours:-0}" -gt 16 ]
}

# Whether the screen shows the same picture twice in a row, a moment apart: what was drawn has settled.
zv_screen_settled() {
    local a b
    a=$(import -display "$DISPLAY" -window root rgb:- 2>/dev/null | md5sum) || return 1
    sleep 0.3
    b=$(import -display "$DISPLAY" -window root rgb:- 2>/dev/null | md5sum) || return 1
    [ "$a" = "$b" ]
}
