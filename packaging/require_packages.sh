#!/bin/sh
# require_packages.sh PURPOSE PACKAGES COMMANDS: make's set-up. PACKAGES are Debian packages that
# must be installed; COMMANDS are command:package pairs, the package wanted only where the command
# is not on PATH (a cmake or a Node.js installed from elsewhere serves as well; nodesource's nodejs
# brings its own npm, beside which Debian's cannot be installed). What is missing is installed when
# run as root: the package lists updated first, so that a machine that never ran apt-get update finds
# the packages, each apt-get waiting up to a minute for a lock held by another apt (as apt's own
# daily update holds the lists' lock on a newly booted machine). Anyone else is given the one line
# that installs it all, and make stops.
set -u
purpose=$1
packages=$2
commands=$3
lock_timeout=60
apt_get="apt-get -o DPkg::Lock::Timeout=$lock_timeout"

missing=
want() {
    case " $missing " in
    *" $1 "*) ;;
    *) missing="$missing $1" ;;
    esac
}
for package in $packages; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        want "$package"
done
for pair in $commands; do
    command -v "${pair%%:*}" >/dev/null || want "${pair#*:}"
done
[ -n "$missing" ] || exit 0

if [ "$(id -u)" != 0 ]; then
    echo "Missing Debian packages for $purpose. Install them with:"
    if command -v sudo >/dev/null; then
        echo "  sudo apt-get update && sudo $apt_get install -y$missing"
    else
        echo "  su -c 'apt-get update && $apt_get install -y$missing'"
    fi
    exit 1
fi

# apt-get update takes the package lists' lock without waiting for it (DPkg::Lock::Timeout covers
# dpkg's lock only): it is tried again each second while its only complaint is that lock. Its
# output goes on to the terminal; its errors are kept to be told apart and shown.
update_package_lists() {
    waited=0
    exec 3>&1
    until errors=$($apt_get update 2>&1 1>&3); do
        case $errors in
        *lists/lock*) ;;
        *)
            printf '%s\n' "$errors" >&2
            return 1
            ;;
        esac
        if [ "$waited" -ge "$lock_timeout" ]; then
            printf '%s\n' "$errors" >&2
            echo "The package lists are still locked after $lock_timeout s: try again later." >&2
            return 1
        fi
        if [ "$waited" -eq 0 ]; then
            echo "Waiting up to $lock_timeout s for the package lists' lock, held by another apt:"
            printf '%s\n' "$errors" | grep -m 1 'lists/lock'
        fi
        sleep 1
        waited=$((waited + 1))
    done
    [ -z "$errors" ] || printf '%s\n' "$errors" >&2
    [ "$waited" -eq 0 ] || echo "The package lists' lock was given back after $waited s."
}
update_package_lists && DEBIAN_FRONTEND=noninteractive $apt_get install -y $missing
