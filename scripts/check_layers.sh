#!/usr/bin/env bash
# Checks the parts of the synth layer (source/synth/<part>/): every source file sits in a part,
# and a part includes only its own headers and those of the parts below it. Then the plug-in's
# folders: the instrument (source/plugin/) knows no editor, view toolkit or format; each format's
# shell (source/plugin/<format>/) knows no other format; and nothing below the shells (editor,
# toolkit, engine, sound files, utilities) includes the plug-in. Quick and needs nothing but bash
# and grep; scripts/test.sh runs it after the build.
set -euo pipefail
cd "$(dirname "$0")/.."

# Lowest first, as source/synth/CMakeLists.txt describes them. dsp/ is the lowest: it includes
# nothing outside itself but the standard library.
parts=(dsp params modulation engine patches)

failed=0
fail() {
  echo "check_layers.sh: $*" >&2
  failed=1
}

# The rank of a part (its index in parts), or nothing for a folder that is not one.
rank() {
  local i
  for i in "${!parts[@]}"; do
    if [ "${parts[$i]}" = "$1" ]; then
      echo "$i"
      return
    fi
  done
}

shopt -s nullglob
for f in source/synth/*.h source/synth/*.cpp; do
  fail "$f: a source file directly in source/synth/ (it belongs in one of: ${parts[*]})"
done
for dir in source/synth/*/; do
  part=$(basename "$dir")
  [ -n "$(rank "$part")" ] || fail "$dir: a folder that is no part (add it to parts, in its place)"
done

for i in "${!parts[@]}"; do
  part=${parts[$i]}
  files=(source/synth/"$part"/*.h source/synth/"$part"/*.cpp)
  [ ${#files[@]} -gt 0 ] || continue
  # file:line:#include "path"
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    path=${rest#*:}
    path=${path#*\"}
    path=${path%%\"*}
    case "$path" in
      synth/*/*)
        other=${path#synth/}
        other=${other%%/*}
        j=$(rank "$other")
        if [ -z "$j" ]; then
          fail "$file:$line: includes $path, which is in no part"
        elif [ "$j" -gt "$i" ]; then
          fail "$file:$line: $part/ includes $path, of $other/ above it"
        fi
        ;;
      synth/*) fail "$file:$line: includes $path, which is in no part" ;;
      */*)
        # The kernels take what they need as arguments: nothing of another layer either.
        [ "$i" -gt 0 ] || fail "$file:$line: dsp/ includes $path, of another layer"
        ;;  # other layers: their order is the build's to keep
      *) fail "$file:$line: includes \"$path\" without its folder (write synth/<part>/...)" ;;
    esac
  done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${files[@]}" || true)
done

# The formats' shells, each a folder of source/plugin/.
formats=(vst2 lv2 clap)

# Prints file:line:path for each quoted include of the files given.
includes() {
  [ $# -gt 0 ] || return 0
  grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$@" | while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    path=${rest#*:}
    path=${path#*\"}
    path=${path%%\"*}
    echo "$file:$line:$path"
  done
}

for dir in source/plugin/*/; do
  format=$(basename "$dir")
  case " ${formats[*]} " in
    *" $format "*) ;;
    *) fail "$dir: a folder of source/plugin/ that is no format's shell (add it to formats)" ;;
  esac
done

# The instrument: the engine and the store only.
while IFS=: read -r file line path; do
  case "$path" in
    gui/* | ui/*) fail "$file:$line: the instrument includes $path of the editor (the shells make the editor)" ;;
    plugin/*/*) fail "$file:$line: the instrument includes $path of a format's shell" ;;
  esac
done < <(includes source/plugin/*.h source/plugin/*.cpp)

# A shell: the instrument, the editor, its own folder; never another format's.
for format in "${formats[@]}"; do
  files=(source/plugin/"$format"/*.h source/plugin/"$format"/*.cpp)
  while IFS=: read -r file line path; do
    case "$path" in
      plugin/"$format"/*) ;;
      plugin/*/*) fail "$file:$line: the $format shell includes $path of another format" ;;
    esac
  done < <(includes "${files[@]}")
done

# Below the shells: nothing includes the plug-in; the toolkit knows nothing of the instrument.
while IFS=: read -r file line path; do
  case "$path" in
    plugin/*) fail "$file:$line: includes $path of the plug-in, a layer above it" ;;
  esac
done < <(includes source/gui/*.h source/gui/*.cpp source/ui/*.h source/ui/*.cpp source/synth/*/*.h \
  source/synth/*/*.cpp source/audio/*.h source/audio/*.cpp source/utility/*.h source/utility/*.cpp)
while IFS=: read -r file line path; do
  case "$path" in
    gui/* | synth/*) fail "$file:$line: the view toolkit includes $path of the instrument" ;;
  esac
done < <(includes source/ui/*.h source/ui/*.cpp)

if [ "$failed" -ne 0 ]; then
  echo "check_layers.sh: a layer includes upwards (see above)" >&2
  exit 1
fi
echo "check_layers.sh: the parts of source/synth and the plug-in's folders include downwards only"
