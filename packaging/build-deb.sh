#!/bin/sh
# Builds the Debian package of addrmodes from a configured and built CMake build directory:
#   build-deb.sh BUILD_DIR OUTPUT_DIR VERSION MAINTAINER
# The files come from the build directory's install rules, staged under /usr; the Depends line is
# computed from the program by dpkg-shlibdeps. Writes OUTPUT_DIR/addrmodes_VERSION_ARCH.deb and
# prints its path. Needs dpkg-dev (dpkg-shlibdeps, strip) and cmake ($CMAKE, or cmake from PATH).
set -eu

if [ $# -ne 4 ]; then
    echo "usage: $0 BUILD_DIR OUTPUT_DIR VERSION MAINTAINER" >&2
    exit 2
fi
build_dir=$1
output_dir=$2
version=$3
maintainer=$4
packaging_dir=$(cd -- "$(dirname -- "$0")" && pwd -P)
cmake=${CMAKE:-cmake}
arch=$(dpkg --print-architecture)
package=addrmodes

changelog_version=$(dpkg-parsechangelog -l "$packaging_dir/changelog" -SVersion)
if [ "$changelog_version" != "$version" ]; then
    echo "$0: version $version, but packaging/changelog begins with $changelog_version" >&2
    exit 1
fi
# The files' time stamps in the package: that of the latest changelog entry, unless given.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l "$packaging_dir/changelog" -STimestamp)}
export SOURCE_DATE_EPOCH

work=$(mktemp -d "${TMPDIR:-/tmp}/addrmodes-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/debian/$package

DESTDIR=$root "$cmake" --install "$build_dir" --prefix /usr >/dev/null
# Stripped as Debian's own tools strip a program: no symbols, no compiler notes.
strip --remove-section=.comment --remove-section=.note "$root/usr/libexec/addrmodes/addrmodes"

# Debian's documentation: the copyright file carries the licence; changelog and manual page are
# compressed as policy asks (gzip -n: no name or time stamp, so equal inputs give equal files).
doc=$root/usr/share/doc/$package
rm -f "$doc/LICENSE"
cp "$packaging_dir/copyright" "$doc/copyright"
gzip -9nc "$packaging_dir/changelog" >"$doc/changelog.gz"
gzip -9n "$root/usr/share/man/man1/addrmodes.1"

# Owner-independent modes: directories and commands 755, everything else 644.
find "$root" -type d -exec chmod 755 {} +
find "$root" -type f -exec chmod 644 {} +
chmod 755 "$root/usr/bin/addrmodes" "$root/usr/libexec/addrmodes/addrmodes"

# dpkg-shlibdeps takes the directory that holds DEBIAN for the package's root, and reads the
# package's name from debian/control in the directory it runs in.
mkdir -m 755 "$root/DEBIAN"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$package" "$package" >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O "debian/$package/usr/libexec/addrmodes/addrmodes" |
    sed -n 's/^shlibs:Depends=//p')
if [ -z "$depends" ]; then
    echo "$0: dpkg-shlibdeps computed no dependencies" >&2
    exit 1
fi

installed_size=$(du -sk "$root/usr" | cut -f1)
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$root/DEBIAN/md5sums"
sed -e "s|@VERSION@|$version|" -e "s|@ARCH@|$arch|" -e "s|@DEPENDS@|$depends|" \
    -e "s|@INSTALLED_SIZE@|$installed_size|" -e "s|@MAINTAINER@|$maintainer|" \
    "$packaging_dir/control.in" >"$root/DEBIAN/control"
chmod 644 "$root/DEBIAN/md5sums" "$root/DEBIAN/control"

mkdir -p "$output_dir"
deb=$output_dir/${package}_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
