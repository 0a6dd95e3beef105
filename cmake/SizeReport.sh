#!/bin/sh
# The image's size, from the linker's map and the image's section table:
# the file, loaded and compressed sizes, bytes per section, per subsystem
# and for the ten largest functions, and the budget it must stay within
# (the build fails past it).
#
#   SizeReport.sh IMAGE MAP SOURCES BUDGET READOBJ ARCH XZ NM KEPT OBJECT...
#
# The budget is on the packed size: the bytes the headers and the sections
# hold (.bss included), each rounded up to 16 bytes, as the image would be
# packed without the page padding its file carries for GenFv. The file
# grows only by whole pages, so its size would let hundreds of bytes of
# code growth pass unseen. The compressed size is the image as LZMA packs
# it (XZ in its .lzma format, within a few bytes of EDK II's LzmaCompress):
# what a compressed DXE volume spends on it.
#
# BUDGET is a number of bytes, or "none" for an image that is only reported.
# SOURCES lists the image's sources relative to the source tree, one a line;
# an object of the map is placed in the subsystem its source's directory
# names. A symbol's size is the distance to the next symbol of its section,
# so padding and unnamed constants count with the symbol before them.
# Under link-time optimisation the map names one object for all the code
# the optimiser produced: each of its symbols is placed by the compiled
# object (OBJECT..., the image's objects and libraries as NM lists them)
# that defined it. KEPT names the symbols the build keeps as they are for
# those who find them in the image (the image runner): the report gives
# their bytes.
set -eu
image="$1"
map="$2"
sources="$3"
budget="$4"
readobj="$5"
arch="$6"
xz="$7"
nm="$8"
kept="$9"
shift 9

file_size=$(wc -c <"$image" | tr -d ' ')
compressed=$("$xz" --format=lzma -c "$image" | wc -c | tr -d ' ')
name="$(basename "$image") ($arch)"

headers=$("$readobj" --file-headers --sections "$image")
# Where the two sections the map numbers 1 and 2 end in memory.
section_end() {
  printf '%s\n' "$headers" | awk -v wanted="$1" '
    $1 == "Name:" { section = $2 }
    $1 == "VirtualSize:" && section == wanted { print $2 }'
}
text_end=$(($(section_end .text)))
data_end=$(($(section_end .data)))
# The debug directory and its CodeView record close the first section:
# they are reported on their own line, not as constants of the symbol
# before them.
header_field() {
  printf '%s\n' "$headers" | awk -v wanted="$1:" '$1 == wanted { print $2; exit }'
}
debug_start=$(($(header_field DebugRVA) - $(header_field BaseOfCode)))
if [ "$debug_start" -gt 0 ] && [ "$debug_start" -lt "$text_end" ]; then
  debug_bytes=$((text_end - debug_start))
  text_end=$debug_start
else
  debug_bytes=0
fi
# The packed size, on which the budget is kept.
# The headers are the DOS header and stub, the PE signature and file header
# (24 bytes), the optional header and a 40-byte entry per section; the
# reader prints the optional header's size before the DOS header's fields.
size=$(printf '%s\n' "$headers" | awk '
  $1 == "AddressOfNewExeHeader:" { stub = $2 }
  $1 == "OptionalHeaderSize:" { optional = $2 }
  $1 == "VirtualSize:" { table += 40; sections += int((hex($2) + 15) / 16) * 16 }
  function hex(text,   value, i) {
    value = 0
    text = tolower(text)
    sub(/^0x/, "", text)
    for (i = 1; i <= length(text); ++i) value = value * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
    return value
  }
  END { print int((stub + 24 + optional + table + 15) / 16) * 16 + sections }')

# The report is kept beside the image as well (PmicNvramDxe.size.txt), where
# scripts/doc-figures.sh checks the copy in docs/image-size.md against it.
report="${image%.efi}.size.txt"
{
printf '%s\n' "$headers" | awk -v name="$name" -v size="$size" -v budget="$budget" \
  -v file_size="$file_size" -v compressed="$compressed" -v debug_bytes="$debug_bytes" '
  $1 == "SizeOfHeaders:" { header_bytes = $2 }
  $1 == "SectionAlignment:" { alignment = $2 }
  $1 == "SizeOfImage:" { loaded = $2 }
  $1 == "Magic:" && $2 ~ /^0x/ { optional = 1 }
  # The optional header'"'"'s characteristics are the DLL ones; a section'"'"'s
  # give its access: read, write, execute.
  $1 == "Characteristics" { flags = $3; gsub(/[()]/, "", flags) }
  $1 == "Characteristics" && optional && section == "" { dll = hexvalue(flags) }
  $1 == "Characteristics" && section != "" { access[section] = permissions(hexvalue(flags)) }
  $1 == "Name:" { section = $2 }
  $1 == "VirtualSize:" { memory[section] = hexvalue($2) }
  $1 == "RawDataSize:" { file[section] = $2; order[++count] = section }
  function bit(value, mask) { return int(value / mask) % 2 }
  function permissions(value) {
    return (bit(value, 1073741824) ? "r" : "-") (bit(value, 2147483648) ? "w" : "-") \
      (bit(value, 536870912) ? "x" : "-")
  }
  function hexvalue(text,   value, digit, index_) {
    value = 0
    text = tolower(text)
    sub(/^0x/, "", text)
    for (index_ = 1; index_ <= length(text); ++index_) {
      digit = index("0123456789abcdef", substr(text, index_, 1)) - 1
      value = value * 16 + digit
    }
    return value
  }
  END {
    if (budget == "none") printf "%s: %d bytes packed\n", name, size
    else printf "%s: %d bytes packed, budget %d (%s)\n", name, size, budget,
      size <= budget + 0 ? (budget - size) " left" : (size - budget) " over"
    printf "  file: %d bytes, loaded: %d bytes, LZMA-compressed: %d bytes\n", file_size, loaded,
      compressed
    printf "  sections on %d-byte boundaries in memory and in the file, %s\n", alignment,
      bit(dll, 256) ? "NX-compatible" : "not NX-compatible"
    printf "  %-10s %6s %6s %6s\n", "section", "file", "memory", "access"
    printf "  %-10s %6d\n", "headers", header_bytes
    for (i = 1; i <= count; ++i) {
      printf "  %-10s %6d %6d %6s\n", order[i], file[order[i]], memory[order[i]], access[order[i]]
    }
  }'

# "lib.a:Member.cpp.obj: -------- T ?Name@@YAXXZ", or "dir/File.cpp.obj: ...":
# the defining object and the symbol, a strong definition before weak ones.
"$nm" --defined-only -A "$@" | awk '
  NF >= 3 {
    where = $0
    sub(/: [^ ]+ [^ ]+ [^ ]+$/, "", where)
    sub(/^.*[:\/]/, "", where)
    print where, $(NF - 1), $NF
  }' | awk -v sources="$sources" -v text_end="$text_end" \
  -v data_end="$data_end" -v debug_bytes="$debug_bytes" -v kept="$kept" '
  # The objects and symbols of the compiled code, then the map.
  input == "objects" {
    weak = $2 ~ /^[VvWw]$/
    if (!($3 in definer) || (weak_only[$3] && !weak)) {
      definer[$3] = $1
      weak_only[$3] = weak
    }
    next
  }
  function hex(text,   value, i) {
    value = 0
    text = tolower(text)
    for (i = 1; i <= length(text); ++i) {
      value = value * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
    }
    return value
  }
  # "?Measure@?A0xFC81D578@Variant0@@YAG..." -> "Variant0::Measure"
  function readable(symbol,   parts, count, out, i) {
    if (substr(symbol, 1, 1) == "_") return substr(symbol, 2)
    if (substr(symbol, 1, 1) != "?") return symbol
    sub(/^\?/, "", symbol)
    sub(/@@.*/, "", symbol)
    count = split(symbol, parts, "@")
    out = ""
    for (i = count; i >= 1; --i) {
      if (parts[i] ~ /^\?A0x/) continue
      out = out (out == "" ? "" : "::") parts[i]
    }
    return out
  }
  function subsystem(object, name,   base, path) {
    base = object
    if (base ~ /\.lto\.obj$/ && (name in definer)) base = definer[name]
    sub(/^.*:/, "", base)
    sub(/\.obj$/, "", base)
    path = directory[base]
    if (path ~ /^pmic\/variant[0-9]+\//) {
      sub(/^pmic\/variant/, "", path); sub(/\/.*/, "", path)
      return "variant " path
    }
    if (path ~ /^pmic\//) return "framework"
    if (path ~ /^soc\/(I2cController|RegisterTransactions)\.cpp$/) return "I2C"
    if (path ~ /^soc\//) return "SoC access"
    if (path ~ /^(driver|uefi)\//) return "start-up and publisher"
    return "other (" base ")"
  }
  BEGIN {
    while ((getline line < sources) > 0) {
      base = line
      sub(/^.*\//, "", base)
      directory[base] = line
    }
  }
  # The section table: .text and .rdata share the first section, .data and
  # .bss the second. The table leaves some constants (string literals) out
  # of the length of .rdata, so a region ends where the next one starts, or
  # at the end of its section.
  $1 ~ /^000[12]:[0-9a-f]+$/ && $2 ~ /^[0-9a-f]+H$/ {
    split($1, at, ":")
    region_count++
    region_section[region_count] = at[1]
    region_start[region_count] = hex(at[2])
    region_name[region_count] = $3
    next
  }
  $1 ~ /^000[12]:[0-9a-f]+$/ && NF >= 4 {
    split($1, at, ":")
    symbols++
    section[symbols] = at[1]
    offset[symbols] = hex(at[2])
    symbol[symbols] = $2
    object[symbols] = $NF
  }
  END {
    # Sort by section and offset (insertion sort: a few hundred symbols).
    for (i = 2; i <= symbols; ++i) {
      s = section[i]; o = offset[i]; y = symbol[i]; b = object[i]
      for (j = i - 1; j >= 1 && (section[j] > s || (section[j] == s && offset[j] > o)); --j) {
        section[j + 1] = section[j]; offset[j + 1] = offset[j]
        symbol[j + 1] = symbol[j]; object[j + 1] = object[j]
      }
      section[j + 1] = s; offset[j + 1] = o; symbol[j + 1] = y; object[j + 1] = b
    }
    for (i = 1; i <= symbols; ++i) {
      r = 0
      for (k = 1; k <= region_count; ++k) {
        if (region_section[k] == section[i] && offset[i] >= region_start[k]) r = k
      }
      end = section[i] == "0001" ? text_end : data_end
      if (i < symbols && section[i + 1] == section[i]) end = offset[i + 1]
      bytes = end - offset[i]
      kind = region_name[r] == ".text" ? "code" : region_name[r] == ".rdata" ? "const" : "data"
      group = subsystem(object[i], symbol[i])
      size_of[symbol[i]] = bytes
      if (!(group in seen)) { seen[group] = 1; groups[++group_count] = group }
      amount[group, kind] += bytes
      total[kind] += bytes
      if (kind == "code") { function_count++; function_name[function_count] = readable(symbol[i]); function_size[function_count] = bytes; function_group[function_count] = group }
    }
    # Subsystems in a fixed order, then the variants by number.
    order_count = 0
    split("start-up and publisher|SoC access|I2C|framework", fixed, "|")
    for (k = 1; k <= 4; ++k) if (fixed[k] in seen) ordered[++order_count] = fixed[k]
    for (v = 0; v < 100; ++v) if (("variant " v) in seen) ordered[++order_count] = "variant " v
    for (k = 1; k <= group_count; ++k) if (groups[k] ~ /^other/) ordered[++order_count] = groups[k]
    printf "  %-24s %6s %6s %6s %6s\n", "subsystem", "code", "const", "data", "total"
    for (k = 1; k <= order_count; ++k) {
      g = ordered[k]
      printf "  %-24s %6d %6d %6d %6d\n", g, amount[g, "code"], amount[g, "const"], amount[g, "data"],
        amount[g, "code"] + amount[g, "const"] + amount[g, "data"]
    }
    printf "  %-24s %6d %6d %6d %6d\n", "all", total["code"], total["const"], total["data"],
      total["code"] + total["const"] + total["data"]
    printf "  constant tables: %d bytes; debug directory and CodeView record: %d bytes\n",
      total["const"], debug_bytes
    printf "  ten largest functions:\n"
    for (n = 1; n <= 10 && n <= function_count; ++n) {
      best = 0
      for (i = 1; i <= function_count; ++i) if (!(i in taken) && (best == 0 || function_size[i] > function_size[best])) best = i
      taken[best] = 1
      printf "    %5d  %-40s %s\n", function_size[best], function_name[best], function_group[best]
    }
    count = split(kept, names, " ")
    if (count > 0) printf "  kept for the image runner:"
    for (k = 1; k <= count; ++k) {
      printf "%s %s (%s)", k == 1 ? "" : ",", readable(names[k]),
        names[k] in size_of ? size_of[names[k]] " bytes" : "missing"
    }
    if (count > 0) printf "\n"
  }' input=objects - input=map "$map"
} >"$report"
cat "$report"

if [ "$budget" != none ] && [ "$size" -gt "$budget" ]; then
  echo "$name: $size bytes packed is over the image budget of $budget bytes (cmake/ImageBudget.cmake)" >&2
  exit 1
fi
