#!/usr/bin/env bash
# Root file systems of Debian releases for building and testing Kestrio on other desktops
# than the machine's own, and for package tests on clean systems.
#
#   testbed.sh path RELEASE PROFILE
#       Makes (or takes from the cache) a root of RELEASE (bookworm, trixie, forky) with
#       PROFILE's packages, unpacks a fresh copy under /var/tmp/kestrio-testbeds/ and prints
#       its path on stdout; progress goes to stderr. Exits 77 with a plain message when
#       Debian testing (forky) cannot be installed today.
#   testbed.sh cache RELEASE PROFILE
#       Only makes sure the cache holds that root; prints the cache file.
#   testbed.sh enter ROOT [--user] [--bind HOSTDIR:ROOTDIR]... [--env K=V]... -- CMD...
#       Runs CMD inside ROOT, as root or with --user as `tester` (uid 1000), with proc, sys,
#       dev, devpts, a fresh /dev/shm and /run, /tmp/.X11-unix and the binds given. It runs
#       in mount and pid namespaces of its own: the mounts are never seen outside, and
#       whatever CMD leaves running is killed when it ends.
#   testbed.sh drop ROOT
#       Unmounts anything still mounted below ROOT and removes it.
#
# PROFILE is a list of packages, scripts/testbeds/PROFILE.list (one a line, # comments),
# with scripts/testbeds/PROFILE.RELEASE.list added where it exists. The cache file's name
# holds the release and a hash of what goes into the root, so a changed list makes a new
# root. The build-deps profile installs build-essential and the Build-Depends of
# debian/control as apt's build-dep does; until the tree has debian/control it installs
# scripts/testbeds/build-deps.list instead.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_tree=$(dirname "$here")
lists=$here/testbeds
cache_dir=${KESTRIO_TESTBED_CACHE:-/var/cache/kestrio/testbeds}
roots_dir=/var/tmp/kestrio-testbeds
# Bumped when the way a root is made changes, so that older caches are not taken.
recipe=1
tester_uid=1000

say() { echo "testbed: $*" >&2; }
die() { say "$*"; exit 1; }

usage() {
    sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
}

# The Debian archive this machine's apt already uses.
archive_uri() {
    local codename uri
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    uri=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(ORIGIN)' 'Created-By: Packages' |
        awk -v c="$codename" '$3 == "Debian" && $2 == c { print $1; exit }')
    [ -n "$uri" ] || uri=$(apt-get indextargets --format '$(REPO_URI) $(ORIGIN) $(RELEASE)' |
        awk '$2 == "Debian" && $3 !~ /security/ { print $1; exit }')
    [ -n "$uri" ] || die "no Debian archive among this machine's apt sources"
    echo "${uri%/}"
}

# The packages of a profile for a release, one a line, sorted.
profile_packages() {
    local release=$1 profile=$2 f
    for f in "$lists/$profile.list" "$lists/$profile.$release.list"; do
        [ -f "$f" ] && sed 's/#.*//; s/[[:space:]]\+/\n/g' "$f"
    done | sed '/^$/d' | sort -u
}

# debian/control's build dependencies, as one text (empty when the tree has none).
build_depends() {
    local control=$source_tree/debian/control
    [ -f "$control" ] || return 0
    awk '/^Build-Depends(-Arch|-Indep)?:/ { on = 1; print; next }
         on && /^[ \t]/ { print; next } { on = 0 }' "$control"
}

# The cache file of a root: release, profile, and a hash of everything that goes into it.
cache_file() {
    local release=$1 profile=$2 hash
    hash=$({
        echo "recipe $recipe"
        profile_packages "$release" "$profile"
        [ "$profile" = build-deps ] && build_depends
    } | sha256sum | cut -c1-12)
    echo "$cache_dir/$release-$profile-$hash.tar.zst"
}

check_release() {
    case $1 in
        bookworm | trixie | forky) ;;
        *) die "unknown release '$1' (bookworm, trixie or forky)" ;;
    esac
}
check_profile() {
    [ -f "$lists/$1.list" ] || die "unknown profile '$1' (no $lists/$1.list)"
}

# ---- Mounts -----------------------------------------------------------------------------

# The mount points below a folder, deepest first.
mounts_below() {
    local dir
    dir=$(realpath -m "$1")
    awk '{ print $5 }' /proc/self/mountinfo | sed 's/\\040/ /g' |
        awk -v d="$dir" 'index($0, d "/") == 1 || $0 == d' | sort -r
}

unmount_below() {
    local m
    while read -r m; do
        [ -n "$m" ] || continue
        umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || say "could not unmount $m"
    done < <(mounts_below "$1")
}

# Inside the namespaces of `enter`: mounts, runs the command, unmounts.
inside() {
    local root=$1 user=$2
    shift 2
    local binds=() envs=()
    while [ $# -gt 0 ]; do
        case $1 in
            --bind) binds+=("$2"); shift 2 ;;
            --env) envs+=("$2"); shift 2 ;;
            --) shift; break ;;
        esac
    done
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys" 2>/dev/null || mount --rbind /sys "$root/sys"
    mount --bind /dev "$root/dev"
    mkdir -p "$root/dev/pts" "$root/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
    mount --bind "$root/dev/pts/ptmx" "$root/dev/ptmx"
    # A shared-memory folder of its own (wlroots allocates its buffers there).
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
    # An empty /run: no systemd seats, no system bus unless a test starts one.
    mount -t tmpfs -o mode=755,nosuid,nodev run "$root/run"
    mkdir -p "$root/run/user/$tester_uid" "$root/run/lock"
    chown "$tester_uid:$tester_uid" "$root/run/user/$tester_uid"
    chmod 700 "$root/run/user/$tester_uid"
    mkdir -p "$root/tmp/.X11-unix"
    chown 0:0 "$root/tmp/.X11-unix"
    chmod 1777 "$root/tmp" "$root/tmp/.X11-unix"
    cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
    local b
    for b in ${binds[@]+"${binds[@]}"}; do
        mkdir -p "$root/${b#*:}"
        mount --rbind "${b%%:*}" "$root/${b#*:}"
    done
    local path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    local run status=0
    if [ "$user" = 1 ]; then
        run=(setpriv --reuid=$tester_uid --regid=$tester_uid --init-groups
            env -i HOME=/home/tester USER=tester LOGNAME=tester PATH=$path LANG=C.UTF-8
            XDG_RUNTIME_DIR=/run/user/$tester_uid)
    else
        run=(env -i HOME=/root USER=root LOGNAME=root PATH=$path LANG=C.UTF-8)
    fi
    chroot "$root" "${run[@]}" ${envs[@]+"${envs[@]}"} "$@" || status=$?
    unmount_below "$root"
    return $status
}

cmd_enter() {
    [ $# -ge 1 ] || usage
    local root
    root=$(realpath "$1")
    shift
    [ -x "$root/bin/sh" ] || die "$root is not a root file system"
    local user=0 opts=()
    while [ $# -gt 0 ]; do
        case $1 in
            --user) user=1; shift ;;
            --bind)
                [ $# -ge 2 ] && [[ $2 == *:* ]] || die "--bind takes HOSTDIR:ROOTDIR"
                [ -e "${2%%:*}" ] || die "no such folder: ${2%%:*}"
                opts+=(--bind "$2"); shift 2 ;;
            --env)
                [ $# -ge 2 ] && [[ $2 == *=* ]] || die "--env takes K=V"
                opts+=(--env "$2"); shift 2 ;;
            --) shift; break ;;
            *) usage ;;
        esac
    done
    [ $# -ge 1 ] || usage
    [ "$(id -u)" -eq 0 ] || die "enter needs root"
    # The namespace's first process ends with this one (--kill-child), and with it every
    # process CMD left; its mounts go with the namespace.
    exec unshare --mount --pid --fork --kill-child=SIGKILL --propagation private -- \
        "$BASH" "${BASH_SOURCE[0]}" __inside "$root" "$user" ${opts[@]+"${opts[@]}"} -- "$@"
}

cmd_drop() {
    [ $# -eq 1 ] || usage
    local root
    root=$(realpath -m "$1")
    case $root in
        "$roots_dir"/?*) ;;
        *) die "refusing to remove $root: not below $roots_dir" ;;
    esac
    [ -e "$root" ] || return 0
    unmount_below "$root"
    if [ -n "$(mounts_below "$root")" ]; then
        die "still mounted below $root: $(mounts_below "$root" | xargs)"
    fi
    rm -rf --one-file-system "$root"
}

# ---- Making a root ------------------------------------------------------------------------

# Settings that keep a root lean and quiet, written before any package is installed.
configure_root() {
    local root=$1 release=$2 archive=$3
    mkdir -p "$root/etc/dpkg/dpkg.cfg.d" "$root/etc/apt/apt.conf.d"
    cat >"$root/etc/dpkg/dpkg.cfg.d/01-kestrio-lean" <<'EOF'
path-exclude /usr/share/doc/*
path-include /usr/share/doc/*/copyright
path-exclude /usr/share/man/*
path-exclude /usr/share/info/*
path-exclude /usr/share/help/*
path-exclude /usr/share/locale/*
path-include /usr/share/locale/locale.alias
path-exclude /usr/share/gnome/help/*
path-exclude /usr/share/lintian/*
EOF
    cat >"$root/etc/apt/apt.conf.d/01-kestrio" <<'EOF'
APT::Install-Recommends "false";
APT::Install-Suggests "false";
Acquire::Languages "none";
// Debian testing's Release file is sometimes left expired for weeks.
Acquire::Check-Valid-Until "false";
Dpkg::Use-Pty "false";
EOF
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod 755 "$root/usr/sbin/policy-rc.d"
    echo "deb $archive $release main" >"$root/etc/apt/sources.list"
    rm -rf "$root"/usr/share/man/* "$root"/usr/share/info/* "$root"/usr/share/locale/*/
    find "$root/usr/share/doc" -type f ! -name copyright -delete 2>/dev/null || true
}

in_root() { "$BASH" "${BASH_SOURCE[0]}" enter "$@"; }

make_root() {
    local release=$1 profile=$2 dir=$3 archive script=$release
    archive=$(archive_uri)
    # Debian testing is made as the debootstrap script for unstable makes it.
    [ -f "/usr/share/debootstrap/scripts/$release" ] || script=sid
    say "debootstrap $release (minbase) from $archive"
    chmod 755 "$dir"  # the root's own /
    debootstrap --variant=minbase "$release" "$dir" "$archive" \
        "/usr/share/debootstrap/scripts/$script" >&2 || return 1
    configure_root "$dir" "$release" "$archive"
    in_root "$dir" -- useradd --uid $tester_uid --user-group --create-home --shell /bin/bash tester
    local packages=()
    mapfile -t packages < <(profile_packages "$release" "$profile")
    local apt=(env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o APT::Get::Show-Versions=false)
    in_root "$dir" -- "${apt[@]}" update >&2 || return 1
    if [ ${#packages[@]} -gt 0 ]; then
        say "installing ${#packages[@]} packages of $profile"
        in_root "$dir" -- "${apt[@]}" install "${packages[@]}" >&2 || return 1
    fi
    if [ "$profile" = build-deps ] && [ -f "$source_tree/debian/control" ]; then
        say "installing the Build-Depends of debian/control"
        mkdir -p "$dir/tmp/kestrio-control/debian"
        cp "$source_tree/debian/control" "$dir/tmp/kestrio-control/debian/control"
        in_root "$dir" -- "${apt[@]}" build-dep /tmp/kestrio-control >&2 || return 1
        rm -rf "$dir/tmp/kestrio-control"
    elif [ "$profile" = build-deps ]; then
        say "no debian/control in the tree: build-deps is scripts/testbeds/build-deps.list"
    fi
    in_root "$dir" -- apt-get clean
    rm -f "$dir/etc/resolv.conf"
}

# Makes sure the cache holds the root; prints the cache file. One maker at a time per root:
# the others wait for it and take what it made.
ensure_cache() {
    local release=$1 profile=$2 file
    file=$(cache_file "$release" "$profile")
    mkdir -p "$cache_dir" "$roots_dir"
    exec {lock}>"$cache_dir/.$release-$profile.lock"
    if ! flock -n "$lock"; then
        say "waiting for another maker of $release $profile"
        flock "$lock"
    fi
    if [ ! -f "$file" ]; then
        local dir log started=$SECONDS
        dir=$(mktemp -d "$roots_dir/make-$release-$profile.XXXXXX")
        log=$dir.log
        say "making $release $profile (log: $log)"
        if ! make_root "$release" "$profile" "$dir" 2>"$log"; then
            unmount_below "$dir"
            rm -rf --one-file-system "$dir"
            tail -n 15 "$log" >&2
            if [ "$release" = forky ]; then
                say "Debian testing (forky) cannot be installed today (see $log); its tests are skipped"
                exit 77
            fi
            die "could not make $release $profile (see $log)"
        fi
        say "packing $release $profile"
        tar --xattrs --xattrs-include='*' --numeric-owner -C "$dir" -cf - . |
            zstd -q -T2 -6 -o "$file.part"
        mv "$file.part" "$file"
        unmount_below "$dir"
        rm -rf --one-file-system "$dir" "$log"
        # Older roots of the same release and profile are of no more use.
        find "$cache_dir" -maxdepth 1 -name "$release-$profile-*.tar.zst" ! -path "$file" -delete
        say "made $file ($(du -h "$file" | cut -f1)) in $((SECONDS - started)) s"
    fi
    flock -u "$lock"
    echo "$file"
}

cmd_cache() {
    [ $# -eq 2 ] || usage
    check_release "$1"
    check_profile "$2"
    [ "$(id -u)" -eq 0 ] || die "making a root needs root"
    ensure_cache "$1" "$2"
}

cmd_path() {
    [ $# -eq 2 ] || usage
    check_release "$1"
    check_profile "$2"
    [ "$(id -u)" -eq 0 ] || die "making a root needs root"
    local file root
    file=$(ensure_cache "$1" "$2")
    root=$(mktemp -d "$roots_dir/$1-$2.XXXXXX")
    chmod 755 "$root"
    zstd -q -dc "$file" | tar --xattrs --xattrs-include='*' --numeric-owner -C "$root" -xpf -
    echo "$root"
}

[ $# -ge 1 ] || usage
command=$1
shift
case $command in
    path) cmd_path "$@" ;;
    cache) cmd_cache "$@" ;;
    enter) cmd_enter "$@" ;;
    drop) cmd_drop "$@" ;;
    __inside) inside "$@" ;;
    *) usage ;;
esac
