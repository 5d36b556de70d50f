#!/bin/bash
# The files the host program writes, through the built program:
#   unreadable   a config.cfg the user cannot read, a data folder the user
#                cannot write: reported at start, with the reason; the file
#                is never saved over
#   shared       two hosts saving in one data folder, round after round:
#                the file is always one host's whole save
#   full         a full device and a full disk: an error, status 1, no
#                partial file under the name asked for, and the change
#                kept in the host's journal for the next start to fold
# Usage: saving_test.sh HOST CASE. Exit 77 (skipped) only when the case
# cannot be set up on this machine, with the reason.
set -u
host=$1
case=$2
work=$(mktemp -d)
chmod 755 "$work"
cleanup() {
    if [ -n "${mounted:-}" ]; then umount "$mounted" 2>/dev/null; fi
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
skip() {
    echo "skipped: $*"
    exit 77
}

# Runs the host as a user without the permissions that root has; sets
# $status and $output (standard output and error together, in order).
as_user() {
    if [ "$(id -u)" = 0 ]; then
        output=$(setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$host" "$@" 2>&1)
    else
        output=$("$host" "$@" 2>&1)
    fi
    status=$?
}

# The data folder $1 after a save that failed: config.cfg as it was ($2),
# and the journal of the host that could not save holding its change,
# folded by the next host that starts there.
expect_journal_kept() {
    cmp -s "$1/config.cfg" "$2" || fail "config.cfg changed by a save that failed"
    local journals
    journals=$(cd "$1" && ls -A | grep -v '^config\.cfg$')
    case "$journals" in
    config.cfg.*.journal) ;;
    *) fail "left in the folder after a failed save, beside one journal: $journals" ;;
    esac
    grep -qx 'quorbel_scale_blue "2"' "$1/$journals" || fail "the journal lacks the change: $(cat "$1/$journals")"
    "$host" --data "$1" -c echo > /dev/null 2>&1 || fail "the host after the failed save did not start"
    grep -qx 'quorbel_scale_blue "2"' "$1/config.cfg" || fail "the next start did not fold the journal"
    [ "$(ls -A "$1")" = "config.cfg" ] || fail "left after the journal was folded: $(ls -A "$1")"
}

expect_line() {  # NUMBER TEXT: line NUMBER of $output is TEXT
    local got
    got=$(printf '%s\n' "$output" | sed -n "$1p")
    [ "$got" = "$2" ] || fail "line $1 is '$got', not '$2'; all of it:
$output"
}

case "$case" in
unreadable)
    if [ "$(id -u)" = 0 ]; then
        setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$host" -c "echo" > /dev/null 2>&1 ||
            skip "the host cannot run as the user nobody here (setpriv, or the build folder is not readable by others)"
    fi
    # A config.cfg that the user cannot read, in a folder the user owns.
    data=$work/unreadable
    mkdir "$data"
    printf 'quorbel_scale_blue "2.5"\nother "kept"\n' > "$data/config.cfg"
    before=$(cat "$data/config.cfg")
    if [ "$(id -u)" = 0 ]; then
        chown nobody "$data"
        chmod 600 "$data/config.cfg"
    else
        chmod 000 "$data/config.cfg"
    fi
    as_user --data "$data" --plugin Quorbel -c "echo started" -c "quorbel_scale_blue 4" -c "quorbel_scale_blue"
    [ "$status" = 1 ] || fail "status $status, not 1, for an unreadable config.cfg"
    expect_line 1 "error: cannot read $data/config.cfg: Permission denied; the host starts without its settings and will not save over it"
    expect_line 2 "started"
    expect_line 3 'quorbel_scale_blue = "4"'
    expect_line 4 "error: not saved: $data/config.cfg could not be read at start (Permission denied), and is left as it is"
    chmod 600 "$data/config.cfg"
    [ "$(cat "$data/config.cfg")" = "$before" ] || fail "the unreadable config.cfg was changed"
    [ "$(ls -A "$data")" = "config.cfg" ] || fail "files left in the data folder: $(ls -A "$data")"

    # A data folder that the user cannot write, with a config.cfg it can read.
    data=$work/readonly
    mkdir "$data"
    printf 'quorbel_scale_blue "2.5"\n' > "$data/config.cfg"
    chmod 644 "$data/config.cfg"
    [ "$(id -u)" = 0 ] || chmod 555 "$data"
    as_user --data "$data" --plugin Quorbel -c "echo started" -c "quorbel_scale_blue" -c "quorbel_scale_blue 4"
    [ "$status" = 1 ] || fail "status $status, not 1, for a data folder that cannot be written"
    expect_line 1 "error: cannot write to the data folder $data: Permission denied; the settings of this run cannot be saved"
    expect_line 2 "started"
    expect_line 3 'quorbel_scale_blue = "2.5"'
    expect_line 4 "error: cannot write $data/config.cfg: Permission denied"
    chmod 755 "$data"
    [ "$(cat "$data/config.cfg")" = 'quorbel_scale_blue "2.5"' ] || fail "the config.cfg of the read-only folder changed"
    ;;

shared)
    # Two hosts, each setting its own values, over a file large enough that
    # writes take a while; after every round the file must be exactly one
    # host's whole save, and no temporary file may be left.
    data=$work/shared
    mkdir "$data"
    for i in $(seq 1 4000); do
        printf 'kept_%d "a value long enough to make the file large: %d abcdefghijklmnopqrstuvwxyz"\n' "$i" "$i"
    done > "$work/start.cfg"
    run_a() { "$host" --data "$data" --plugin Quorbel -c "quorbel_scale_blue 2" -c "quorbel_scale_orange 2" -c "quorbel_enabled_blue 1" -c "quorbel_enabled_orange 0"; }
    run_b() { "$host" --data "$data" --plugin Quorbel -c "quorbel_scale_blue 3" -c "quorbel_scale_orange 3" -c "quorbel_enabled_blue 0" -c "quorbel_enabled_orange 1"; }
    cp "$work/start.cfg" "$data/config.cfg"
    run_a || fail "host A alone failed"
    cp "$data/config.cfg" "$work/a.cfg"
    cp "$work/start.cfg" "$data/config.cfg"
    run_b || fail "host B alone failed"
    cp "$data/config.cfg" "$work/b.cfg"
    cmp -s "$work/a.cfg" "$work/b.cfg" && fail "the two hosts' saves do not differ"
    rounds=30
    wins_a=0
    wins_b=0
    for round in $(seq 1 $rounds); do
        run_a > "$work/out_a" 2>&1 &
        pid_a=$!
        run_b > "$work/out_b" 2>&1 &
        pid_b=$!
        wait $pid_a || fail "round $round: host A failed: $(cat "$work/out_a")"
        wait $pid_b || fail "round $round: host B failed: $(cat "$work/out_b")"
        if cmp -s "$data/config.cfg" "$work/a.cfg"; then
            wins_a=$((wins_a + 1))
        elif cmp -s "$data/config.cfg" "$work/b.cfg"; then
            wins_b=$((wins_b + 1))
        else
            fail "round $round: config.cfg is neither host's whole save"
            diff "$data/config.cfg" "$work/a.cfg" | head -5
            cp "$work/a.cfg" "$data/config.cfg"
        fi
        [ "$(ls -A "$data")" = "config.cfg" ] || fail "round $round: left in the folder: $(ls -A "$data")"
    done
    echo "$rounds rounds: host A's save $wins_a times, host B's $wins_b times, never a mixed file"
    ;;

full)
    # A device that is always full.
    output=$("$host" -c "screenshot /dev/full" 2>&1)
    status=$?
    [ "$status" = 1 ] || fail "screenshot /dev/full: status $status, not 1"
    expect_line 1 "error: screenshot: cannot write /dev/full: No space left on device"

    # A file size limit (the signal it sends is ignored, as a shell can).
    data=$work/limited
    mkdir "$data"
    for i in $(seq 1 400); do printf 'kept_%d "a value of some length, to be more than the limit %d"\n' "$i" "$i"; done > "$data/config.cfg"
    cp "$data/config.cfg" "$work/limited.cfg"
    output=$(bash -c 'trap "" XFSZ; ulimit -f 8; exec "$@"' limit "$host" --data "$data" --plugin Quorbel \
        -c "quorbel_scale_blue 2" -c "screenshot $data/shot.png" 2>&1)
    status=$?
    [ "$status" = 1 ] || fail "with a file size limit: status $status, not 1"
    expect_line 1 "error: screenshot: cannot write $data/shot.png: File too large"
    expect_line 2 "error: cannot write $data/config.cfg: File too large"
    expect_journal_kept "$data" "$work/limited.cfg"

    # A full disk: a small tmpfs. Mounting needs root, which the tests run
    # as (CI does); a run that cannot mount it has not tried the case, and
    # fails saying so rather than passing without it.
    disk=$work/disk
    mkdir "$disk"
    if [ "$(id -u)" != 0 ]; then
        fail "the full disk needs root, to mount a tmpfs of 256 KiB (this runs as $(id -un))"
    elif ! mount_error=$(mount -t tmpfs -o size=256k tmpfs "$disk" 2>&1); then
        fail "no tmpfs of 256 KiB could be mounted for the full disk: $mount_error"
    else
        mounted=$disk
        mkdir "$disk/data"
        for i in $(seq 1 1500); do printf 'kept_%d "a value of some length, to fill the disk %d"\n' "$i" "$i"; done > "$disk/data/config.cfg"
        cp "$disk/data/config.cfg" "$work/disk.cfg"
        # Fill what is left but a few blocks: the next save cannot fit.
        dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null
        rm -f "$disk/filler"
        free_kb=$(df -k --output=avail "$disk" | tail -1)
        dd if=/dev/zero of="$disk/filler" bs=1k count=$((free_kb - 8)) 2>/dev/null
        output=$("$host" --data "$disk/data" --plugin Quorbel -c "quorbel_scale_blue 2" -c "screenshot $disk/shot.png" 2>&1)
        status=$?
        [ "$status" = 1 ] || fail "on a full disk: status $status, not 1"
        expect_line 1 "error: screenshot: cannot write $disk/shot.png: No space left on device"
        expect_line 2 "error: cannot write $disk/data/config.cfg: No space left on device"
        [ ! -e "$disk/shot.png" ] || fail "a partial screenshot was left"
        [ "$(ls -A "$disk")" = "data
filler" ] || fail "left on the disk: $(ls -A "$disk")"
        rm -f "$disk/filler"
        expect_journal_kept "$disk/data" "$work/disk.cfg"
    fi
    ;;
*)
    echo "unknown case $case"
    exit 2
    ;;
esac

[ "$failures" = 0 ] || exit 1
echo "ok: $case"
