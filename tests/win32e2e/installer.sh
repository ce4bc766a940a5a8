#!/usr/bin/env bash
# The installer under Wine, for all users and for the current user alone: a silent install
# puts the program, its readme, its uninstaller and its shortcuts where they belong and
# registers it in Apps & features; the Start menu shortcut starts it in %APPDATA%\Kestrio,
# where its data file appears when it closes; an install over a running Kestrio closes it
# first; the silent uninstall leaves nothing but the data file.
source "$(dirname "$0")/winlib.sh"
SETUP=${KESTRIO_SETUP:?KESTRIO_SETUP names the installer}
STAGED=${KESTRIO_STAGED:?KESTRIO_STAGED names the program the installer carries}
VERSION=${KESTRIO_VERSION:?}
PROBE=${KESTRIO_WINPROBE:?KESTRIO_WINPROBE names the test probe}
xs_start || exit 1
new_prefix
set +e

data_dir="$WIN_HOME/AppData/Roaming/Kestrio"
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrio'
active_setup='HKLM\Software\Microsoft\Active Setup\Installed Components\Kestrio'

# The values of a registry key as `reg query` shows them (empty when the key is missing),
# and one value of them.
reg_key() {
    local out
    out=$("$WINE" reg query "$1" 2>/dev/null) && tr -d '\r' <<<"$out"
}
reg_value() { sed -n "s/^ *$2 *REG_[A-Z_]* *//p" <<<"$1"; }

# A shortcut names $2 as its target or its working folder: among the UTF-16 strings it
# holds, each after its length, one ends with $2.
lnk_names() {
    strings -el "$1" | S=$2 awk 'BEGIN { s = ENVIRON["S"] }
        length($0) >= length(s) && substr($0, length($0) - length(s) + 1) == s { found = 1 }
        END { exit !found }'
}

# One pass per installation mode: the switch, the registry hive, the Unix and Windows
# folders of the program, the Start menu and the working folder the shortcuts must name.
check_mode() {
    local switch=$1 hive=$2 unix_dir=$3 win_dir=$4 programs=$5 start_in=$6
    echo "--- installing with /S $switch"
    "$WINE" "$SETUP" /S "$switch"
    check_eq "the silent install ($switch) succeeds" 0 "$?"

    for f in kestrio.exe readme.txt uninstall.exe; do
        check_eq "$f is installed in $win_dir" yes "$([ -f "$unix_dir/$f" ] && echo yes || echo no)"
    done
    check_eq "the installed program is the built one" yes "$(cmp -s "$STAGED" "$unix_dir/kestrio.exe" && echo yes || echo no)"
    check_eq "the readme has Windows line ends" yes "$(grep -q $'\r$' "$unix_dir/readme.txt" && echo yes || echo no)"
    check_eq "the data folder is made" yes "$([ -d "$data_dir" ] && echo yes || echo no)"

    local lnk
    for lnk in "$programs/Kestrio.lnk" "$programs/StartUp/Kestrio.lnk"; do
        if [ -f "$lnk" ]; then
            check_eq "${lnk#"$DRIVE_C"/} starts the installed program" yes \
                "$(lnk_names "$lnk" "$win_dir\\kestrio.exe" && echo yes || echo no)"
            check_eq "${lnk#"$DRIVE_C"/} starts it in the data folder" yes \
                "$(lnk_names "$lnk" "$start_in" && echo yes || echo no)"
        else
            fail "no shortcut ${lnk#"$DRIVE_C"/}"
        fi
    done

    local key="$hive\\$uninstall_key" values
    values=$(reg_key "$key")
    check_eq "DisplayName" "Kestrio" "$(reg_value "$values" DisplayName)"
    check_eq "DisplayVersion" "$VERSION" "$(reg_value "$values" DisplayVersion)"
    check_eq "Publisher" "Kestrio" "$(reg_value "$values" Publisher)"
    check_eq "InstallLocation" "$win_dir" "$(reg_value "$values" InstallLocation)"
    check_eq "DisplayIcon" "$win_dir\\kestrio.exe,0" "$(reg_value "$values" DisplayIcon)"
    check_eq "UninstallString" "\"$win_dir\\uninstall.exe\" $switch" "$(reg_value "$values" UninstallString)"
    local quiet
    quiet=$(reg_value "$values" QuietUninstallString)
    check_eq "QuietUninstallString" "\"$win_dir\\uninstall.exe\" /S $switch" "$quiet"
    if [ "$switch" = /AllUsers ]; then
        # Active Setup runs this once at each user's logon (Wine has no logons: the probe
        # runs it the same way), so every user has the folder the shared shortcuts name.
        local stub
        stub=$(reg_value "$(reg_key "$active_setup")" StubPath)
        check_eq "Active Setup's command makes the user's data folder" \
            '"%SystemRoot%\System32\cmd.exe" /d /q /c md "%APPDATA%\Kestrio" 2>nul' "$stub"
        rmdir "$data_dir"
        "$WINE" "$PROBE" run "$stub"
        check_eq "that command makes a missing data folder" yes "$([ -d "$data_dir" ] && echo yes || echo no)"
    fi
    local size kib
    size=$(reg_value "$values" EstimatedSize)
    kib=$(($(du -sk --apparent-size "$unix_dir" | cut -f1)))
    if [ -n "$size" ] && (($size > 0 && $size <= kib + 8 && $size >= kib - 8)); then
        echo "ok: EstimatedSize is the folder's size in KiB ($((size)))"
    else
        fail "EstimatedSize [$size] is not the folder's size in KiB ($kib)"
    fi

    # The Start menu shortcut, as a click on it would: the program starts in its data
    # folder and writes its data file there when asked to close.
    rm -f "$data_dir/Kestrio.dat"
    "$WINE" start "$(winepath -w "$programs/Kestrio.lnk" 2>/dev/null)"
    if wait_main_window; then
        echo "ok: the Start menu shortcut starts Kestrio"
        if [ "$switch" = /AllUsers ]; then
            # An install over the running program closes it first (it saves on the way out).
            "$WINE" "$SETUP" /S "$switch"
            check_eq "an install over a running Kestrio succeeds" 0 "$?"
            check_soon "that install closed the running Kestrio" \
                sh -c "[ -z \"\$(xdotool search --name '^Kestrio\$' 2>/dev/null)\" ]"
        else
            close_kestrio || fail "Kestrio did not close on WM_CLOSE"
        fi
        check_soon "its data file appears in %APPDATA%\\Kestrio" test -s "$data_dir/Kestrio.dat"
    fi
    check_eq "the data folder holds the data file alone" "Kestrio.dat" "$(ls -A "$data_dir" | tr '\n' ' ' | sed 's/ $//')"
    local data_before
    data_before=$(cat "$data_dir/Kestrio.dat" 2>/dev/null)

    echo "--- uninstalling with $quiet"
    eval "set -- $quiet"
    "$WINE" "$@"
    # The uninstaller runs from a copy of itself in %TEMP%, so that it can remove itself.
    check_soon "the silent uninstall removes the program's folder" sh -c "[ ! -e \"$unix_dir\" ]"
    for lnk in "$programs/Kestrio.lnk" "$programs/StartUp/Kestrio.lnk"; do
        check_eq "the uninstall removes ${lnk#"$DRIVE_C"/}" no "$([ -e "$lnk" ] && echo yes || echo no)"
    done
    check_eq "the uninstall removes the Apps & features entry" "" "$(reg_key "$key")"
    check_eq "the uninstall removes the Active Setup entry" "" "$(reg_key "$active_setup")"
    check_eq "the uninstall keeps the data file as it was" "$data_before" "$(cat "$data_dir/Kestrio.dat" 2>/dev/null)"
    check_eq "the data folder still holds the data file alone" "Kestrio.dat" "$(ls -A "$data_dir" | tr '\n' ' ' | sed 's/ $//')"
}

# For all users (Wine's user has administrator rights): Program Files, the shortcuts shared
# by all users, each of whom starts Kestrio in their own %APPDATA%.
check_mode /AllUsers HKLM "$DRIVE_C/Program Files/Kestrio" 'C:\Program Files\Kestrio' \
    "$DRIVE_C/ProgramData/Microsoft/Windows/Start Menu/Programs" '%APPDATA%\Kestrio'

# For the current user alone: the user's own programs folder and Start menu.
check_mode /CurrentUser HKCU "$WIN_HOME/AppData/Local/Programs/Kestrio" \
    "C:\\users\\$(id -un)\\AppData\\Local\\Programs\\Kestrio" \
    "$WIN_HOME/AppData/Roaming/Microsoft/Windows/Start Menu/Programs" \
    "C:\\users\\$(id -un)\\AppData\\Roaming\\Kestrio"
finish
