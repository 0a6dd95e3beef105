#!/usr/bin/env bash
# The IA32 image is built twice, from the source tree and from a copy of it
# elsewhere, each configured in its own build directory with the image's
# toolchain file; the images, their symbol files, and the driver file,
# volume and EDK II module fvtool makes of each must be the same bytes.
#
#   ReproducibleImage.sh SOURCE_DIR FVTOOL BLOB WORK_DIR
set -euo pipefail
source_dir="$1"
fvtool="$2"
blob="$3"
work="$4"
rm -rf "$work"
mkdir -p "$work/copy/of/the/source"
copy="$work/copy/of/the/source"
# What the image's build reads: the top CMakeLists.txt, cmake/ and the code.
for part in CMakeLists.txt cmake uefi driver soc pmic firmware-tests; do
  cp -R "$source_dir/$part" "$copy/"
done

generator=()
if command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi
build() { # SOURCE BUILD
  cmake -S "$1" -B "$2" "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE="$1/cmake/Ia32Uefi.cmake" \
    >"$2.log" 2>&1 && cmake --build "$2" --target PmicNvramDxe >>"$2.log" 2>&1 ||
    { cat "$2.log" >&2; return 1; }
}
build "$source_dir" "$work/one" &
first=$!
build "$copy" "$copy/build-elsewhere" &
second=$!
wait "$first"
wait "$second"

status=0
same() { # WHAT FILE-ONE FILE-TWO
  if cmp -s "$2" "$3"; then
    echo "same $1: $(wc -c <"$2" | tr -d ' ') bytes"
  else
    echo "$1 differs between the two builds: $2 $3" >&2
    cmp -l "$2" "$3" | head -5 >&2 || true
    status=1
  fi
}
package() { # BUILD-DIR
  "$fvtool" driver-file "$1/PmicNvramDxe.efi" "$1/PmicNvramDxe.ffs" >/dev/null
  "$fvtool" blob-file "$blob" "$1/NvramBlob.ffs" >/dev/null
  "$fvtool" volume "$1/PmicNvramDxe.fv" "$1/NvramBlob.ffs" "$1/PmicNvramDxe.ffs" >/dev/null
  mkdir -p "$1/edk2"
  "$fvtool" edk2-module "$1/edk2/PmicNvramDxe" "$blob" "$1/PmicNvramDxe.efi" >/dev/null
}
one="$work/one"
two="$copy/build-elsewhere"
package "$one"
package "$two"
same image "$one/PmicNvramDxe.efi" "$two/PmicNvramDxe.efi"
same "symbol file" "$one/PmicNvramDxe.debug" "$two/PmicNvramDxe.debug"
same "driver file" "$one/PmicNvramDxe.ffs" "$two/PmicNvramDxe.ffs"
same volume "$one/PmicNvramDxe.fv" "$two/PmicNvramDxe.fv"
files=$(cd "$one/edk2/PmicNvramDxe" && find . -type f | sort)
if [ "$files" != "$(cd "$two/edk2/PmicNvramDxe" && find . -type f | sort)" ]; then
  echo "the EDK II modules hold different files" >&2
  status=1
fi
for file in $files; do
  same "module file ${file#./}" "$one/edk2/PmicNvramDxe/$file" "$two/edk2/PmicNvramDxe/$file"
done
# Nothing shipped names either build: the directories are absent from the
# image, its symbol file and the module.
for dir in "$source_dir" "$work"; do
  if grep -rlF "$dir" "$one/PmicNvramDxe.efi" "$one/PmicNvramDxe.debug" "$one/edk2" >&2; then
    echo "the files above name $dir" >&2
    status=1
  fi
done
[ $status -eq 0 ] && rm -rf "$work"
exit $status
