#!/usr/bin/env bash
# Builds the Windows installer from a cross-built release tree, with wixl
# (Debian's msitools), beside the zip:
#
#   scripts/windows/make-msi.sh BUILD_DIR OUTPUT_DIR     prints the MSI's path
#
# It installs what the zip holds (the three programs, templates/,
# templates-1.1/, config.ini.example, README.txt and the licence files)
# into Program Files\invoice-report, for every user of the machine, adds
# that folder to the system PATH, and registers an entry in Apps with the
# version of the programs' version resource. `msiexec /i FILE /qn` installs
# it silently; a newer MSI replaces an older one; `msiexec /x` removes the
# files and the PATH entry. Files it did not install (a config.ini or an
# Output.ini put beside the programs) are never touched.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
build=$1
out=$(realpath -m "$2")
stage=$(mktemp -d /tmp/invoice-report-msi.XXXXXX)
trap 'rm -rf "$stage"' EXIT
files=$stage/files
cmake --install "$build" --prefix "$files" --strip >/dev/null

version=$(x86_64-w64-mingw32-windres -J coff -O rc -i "$files/invoice-service.exe" |
            sed -n 's/^ *FILEVERSION \([0-9]*\), *\([0-9]*\), *\([0-9]*\),.*/\1.\2.\3/p' | head -1)
if [[ -z $version ]]; then
  echo "make-msi: $files/invoice-service.exe carries no version resource" >&2
  exit 1
fi

find "$files" -type f | LC_ALL=C sort |
  wixl-heat -p "$files/" --component-group ProgramFiles --var var.SourceDir --directory-ref INSTALLDIR --win64 \
    >"$stage/files.wxs"
msi=$out/invoice-report-$version-windows-x86_64.msi
mkdir -p "$out"
# (wixl takes the files' folder relative to where it runs.)
(cd "$stage" && wixl -a x64 -D Version="$version" -D SourceDir=files -D Win64=yes -o "$msi" \
   "$HERE/invoice-report.wxs" files.wxs)

# The folder at the end of the system PATH while the programs are installed
# (=: set on install, -: removed on uninstall, *: the machine's PATH;
# [~]; appends to what is there), by the actions that write and remove it.
printf '%s\n' $'Environment\tName\tValue\tComponent_' $'s72\tl255\tL255\ts72' $'Environment\tEnvironment' \
  $'SystemPathEntry\t=-*PATH\t[~];[INSTALLDIR]\tSystemPath' >"$stage/Environment.idt"
msibuild "$msi" -i "$stage/Environment.idt" \
  -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('WriteEnvironmentStrings', 5200)"
echo "$msi"
