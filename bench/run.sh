#!/usr/bin/env bash
# Benchmarks mirdavel-cli against the same ffmpeg commands run directly, and
# runs the micro-benchmarks. Prints one table of ratios (medians).
#
#   bench/run.sh            full run: 60-minute MP3, 10-minute MKV, 20 MP3s
#   bench/run.sh --smoke    tiny media and one repetition, to check the harness
#
# Options: --reps N (default 5), --bin-dir DIR (use binaries built there
# instead of building), --cache DIR (where generated media is kept),
# --baseline-bin-dir DIR (an earlier build to compare the many-files run
# with), --long-job-files N (the window's long job over N files instead of
# ten thousand).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

smoke=0
reps=5
bin_dir=""
cache=""
baseline_dir=""
long_job_files=""
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) smoke=1; reps=1 ;;
    --reps) reps="$2"; shift ;;
    --bin-dir) bin_dir="$2"; shift ;;
    --cache) cache="$2"; shift ;;
    --baseline-bin-dir) baseline_dir="$2"; shift ;;
    --long-job-files) long_job_files="$2"; shift ;;
    *) echo "usage: $0 [--smoke] [--reps N] [--bin-dir DIR] [--cache DIR] [--baseline-bin-dir DIR] [--long-job-files N]" >&2; exit 2 ;;
  esac
  shift
done

if [ -z "$bin_dir" ]; then
  bash "$root/scripts/install-deps.sh" >/dev/null
  bash "$root/scripts/build.sh" release >/dev/null
  bin_dir="$root/build/release"
fi
cli="$bin_dir/src/mirdavel-cli"
micro="$bin_dir/bench/micro_bench"
window="$bin_dir/bench/window_bench"
preview="$bin_dir/bench/preview_bench"
long_job="$bin_dir/bench/long_job_bench"

if [ "$smoke" = 1 ]; then
  long_seconds=40; video_seconds=20; short_seconds=3; short_count=3
  cache="${cache:-$bin_dir/bench-media-smoke}"
else
  long_seconds=3600; video_seconds=600; short_seconds=30; short_count=20
  cache="${cache:-$root/build/bench-media}"
fi
mkdir -p "$cache/short"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)
# Media is made once and kept between runs.
[ -s "$cache/long.mp3" ] || "${ff[@]}" -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$long_seconds" \
  -c:a libmp3lame -b:a 128k "$cache/long.mp3"
[ -s "$cache/clip.mkv" ] || "${ff[@]}" -f lavfi -i "testsrc=size=640x360:rate=25:duration=$video_seconds" \
  -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=$video_seconds" \
  -c:v libx264 -preset ultrafast -g 50 -keyint_min 50 -sc_threshold 0 -pix_fmt yuv420p -c:a aac -shortest "$cache/clip.mkv"
for i in $(seq -w 1 "$short_count"); do
  [ -s "$cache/short/s$i.mp3" ] || "${ff[@]}" -f lavfi -i "sine=frequency=$((300 + 10#$i)):duration=$short_seconds" \
    -c:a libmp3lame "$cache/short/s$i.mp3"
done

now() { date +%s%N; }

# Wall time in seconds of one run of "$@" into an emptied folder $1.
time_once() {
  local out="$1"; shift
  rm -rf "$out"; mkdir -p "$out"
  local start end
  start=$(now)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", (b - a) / 1e9 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs commands side by side, alternating, $reps times each, so that all
# see the same machine; prints their medians in order. The arguments are
# the output folder and the command of each, separated by "--".
paired() {
  local commands=() current=()
  for arg in "$@"; do
    if [ "$arg" = "--" ]; then commands+=("$(printf '%q ' "${current[@]}")"); current=(); continue; fi
    current+=("$arg")
  done
  commands+=("$(printf '%q ' "${current[@]}")")
  local times=() i
  for _ in $(seq 1 "$reps"); do
    for i in "${!commands[@]}"; do
      times[$i]+="$(eval "time_once ${commands[$i]}") "
    done
  done
  local medians=()
  for i in "${!commands[@]}"; do
    medians+=("$(printf '%s\n' ${times[$i]} | median)")
  done
  echo "${medians[*]}"
}

# The commands mirdavel-cli would run, one per line, quoted for the shell.
commands_of() {
  "$cli" --dry-run "$@" | sed -n 's/^\$ //p'
}

# Of those, fast mode's segment-muxer runs alone: the run that tags their
# pieces copies them over themselves, which only the program's temporary
# names make a command a shell can run.
segment_runs_of() {
  commands_of "$@" | grep -e ' -f segment '
}

run_lines() { while IFS= read -r line; do eval "$line" || return 1; done < "$1"; }

# The runs of one file at a time, for each MP3 in folder $1, as the
# program runs a file on its own: the segment run of its dry run of the
# first file, with each file's path and stem put in. The options follow the
# output folder $2.
one_run_each() {
  local dir="$1" out="$2"; shift 2
  local first line
  # sed reads the whole list: head would leave sort writing into a closed
  # pipe, and pipefail would end the script.
  first=$(find "$dir" -maxdepth 1 -name '*.mp3' | sort | sed -n 1p)
  line=$("$cli" --dry-run "$@" --out "$out" "$first" | sed -n 's/^\$ //p' | grep -e ' -f segment ' \
    | awk '{ printf "%s%s", (NR > 1 ? " && " : ""), $0 }')
  find "$dir" -maxdepth 1 -name '*.mp3' | sort | awk -v line="$line" -v first="$first" '
    function swap(text, from, to,   at, result) {
      result = ""
      while ((at = index(text, from)) > 0) { result = result substr(text, 1, at - 1) to; text = substr(text, at + length(from)) }
      return result text
    }
    function stem(path) { sub(/.*\//, "", path); sub(/\.mp3$/, "", path); return path }
    { print swap(swap(line, first, $0), "/" stem(first) "_part", "/" stem($0) "_part") }'
}
run_parallel() { tr '\n' '\0' < "$2" | xargs -0 -P "$1" -I{} bash -c '{}'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

rows=()
add_row() { rows+=("$(printf '%-58s %9s %9s %7s  %s' "$1" "$2" "$3" "$4" "$5")"); }

# 1. Fast mode without tags: one segment-muxer run, against that same run;
# then what the tags cost, against the same split without them.
for source in long.mp3 clip.mkv; do
  out="$work/fast"
  segment_runs_of --method fixed --seconds 10 --out "$out" "$cache/$source" > "$work/fast.cmds"
  read -r ours raw bare < <(paired "$out" "$cli" --method fixed --seconds 10 --out "$out" "$cache/$source" \
    -- "$out/split_output" run_lines "$work/fast.cmds" \
    -- "$out" "$cli" --no-tags --method fixed --seconds 10 --out "$out" "$cache/$source")
  add_row "fast, $source in 10 s pieces (cli --no-tags / ffmpeg)" "$bare" "$raw" "$(ratio "$bare" "$raw")" "goal <= 1.05"
  add_row "fast, $source in 10 s pieces (tags / --no-tags)" "$ours" "$bare" "$(ratio "$ours" "$bare")" \
    "cost of the tags"
done

# 2. Normal mode on one thread: one cut per piece, against a shell loop of
# the same cuts.
out="$work/normal"
commands_of --mode normal --method fixed --seconds 10 --out "$out" "$cache/long.mp3" > "$work/normal.cmds"
pieces=$(wc -l < "$work/normal.cmds")
read -r ours raw < <(paired "$out" "$cli" --mode normal --method fixed --seconds 10 --threads 1 --out "$out" "$cache/long.mp3" \
  -- "$out/split_output" run_lines "$work/normal.cmds")
add_row "normal, long.mp3 in $pieces pieces (cli / shell loop)" "$ours" "$raw" "$(ratio "$ours" "$raw")" "goal <= 1.05"

# 3. Twenty files on one and two threads, against xargs -P1 and -P2.
out="$work/many"
commands_of --mode normal --method fixed --seconds 10 --out "$out" "$cache/short" > "$work/many.cmds"
read -r ours1 raw1 < <(paired "$out" "$cli" --mode normal --method fixed --seconds 10 --threads 1 --out "$out" "$cache/short" \
  -- "$out/split_output" run_parallel 1 "$work/many.cmds")
read -r ours2 raw2 < <(paired "$out" "$cli" --mode normal --method fixed --seconds 10 --threads 2 --out "$out" "$cache/short" \
  -- "$out/split_output" run_parallel 2 "$work/many.cmds")
ours_speedup=$(ratio "$ours1" "$ours2")
raw_speedup=$(ratio "$raw1" "$raw2")
add_row "$short_count files: speed-up 1 -> 2 threads (cli vs xargs)" "$ours_speedup" "$raw_speedup" \
  "$(ratio "$ours_speedup" "$raw_speedup")" "goal >= 0.95"

# 3b. One long file on one and two threads: the second thread cuts pieces
# of the same file.
out="$work/one-long"
read -r one two < <(paired "$out" "$cli" --mode normal --method fixed --seconds 10 --threads 1 --out "$out" "$cache/long.mp3" \
  -- "$out" "$cli" --mode normal --method fixed --seconds 10 --threads 2 --out "$out" "$cache/long.mp3")
# The same cuts by xargs -P1 and -P2: what two processes at once gain on
# this machine at all.
read -r raw_one raw_two < <(paired "$work/normal/split_output" run_parallel 1 "$work/normal.cmds" -- "$work/normal/split_output" run_parallel 2 "$work/normal.cmds")
add_row "long.mp3 in $pieces normal pieces: speed-up 1 -> 2 threads (cli vs xargs)" "$(ratio "$one" "$two")" \
  "$(ratio "$raw_one" "$raw_two")" "$(ratio "$(ratio "$one" "$two")" "$(ratio "$raw_one" "$raw_two")")" "goal: cli >= 1.8"
add_row "$short_count files, 2 threads (cli / xargs -P2, cuts only)" "$ours2" "$raw2" "$(ratio "$ours2" "$raw2")" ""
if [ -n "$baseline_dir" ]; then
  read -r ours base < <(paired "$out" "$cli" --mode normal --method fixed --seconds 10 --threads 2 --out "$out" "$cache/short" \
    -- "$out" "$baseline_dir/src/mirdavel-cli" --mode normal --method fixed --seconds 10 --threads 2 --out "$out" "$cache/short")
  add_row "$short_count files, 2 threads (this build / baseline)" "$ours" "$base" "$(ratio "$ours" "$base")" "goal <= 1.02"
fi

# 3c. Precise mode probes each file once: twenty files against their cuts
# run directly with the one probe each that planning needs.
out="$work/precise-many"
commands_of --mode precise --method equal --parts 2 --out "$out" "$cache/short" > "$work/precise-many.cmds"
for f in "$cache"/short/*.mp3; do
  printf 'ffprobe -v error -show_entries format=duration:stream=index,codec_type,codec_tag_string:stream_disposition=attached_pic -of json %q >/dev/null\n' "$f"
done > "$work/probes.cmds"
cat "$work/probes.cmds" "$work/precise-many.cmds" > "$work/precise-many-floor.cmds"
read -r ours raw < <(paired "$out" "$cli" --mode precise --method equal --parts 2 --threads 1 --out "$out" "$cache/short" \
  -- "$out/split_output" run_lines "$work/precise-many-floor.cmds")
add_row "precise, $short_count files (cli / cuts + one probe each)" "$ours" "$raw" "$(ratio "$ours" "$raw")" "goal <= 1.05"
# What the second probe per file (the stream probe) used to cost.
sed 's/-show_entries format=duration:stream=index,codec_type,codec_tag_string:stream_disposition=attached_pic/-show_entries stream=codec_type -show_streams/' \
  "$work/probes.cmds" > "$work/stream-probes.cmds"
read -r probes _ < <(paired "$out" run_lines "$work/stream-probes.cmds" -- "$out" true)
add_row "$short_count stream probes no longer run (s)" "$probes" "-" "-" ""

# 4. Precise mode seeks on its input: the same ten pieces against the cut
# that decodes from the source's start ("-ss" after "-i"), one at a time.
out="$work/precise"
commands_of --mode precise --method equal --parts 10 --out "$out" "$cache/clip.mkv" > "$work/precise.cmds"
sed -E 's/ -ss ([0-9.]+) -i ([^ ]+) / -i \2 -ss \1 /' "$work/precise.cmds" > "$work/precise-decoding.cmds"
read -r seeking decoding < <(paired "$out/split_output" run_lines "$work/precise.cmds" \
  -- "$out/split_output" run_lines "$work/precise-decoding.cmds")
add_row "precise, clip.mkv in 10 pieces (input seek / decode from start)" "$seeking" "$decoding" \
  "$(ratio "$seeking" "$decoding")" "goal <= 0.75"

# 5. Snapping to silences. A dry run with snapping (the listing probe, which
# gives the length the cut points need, and the scan; no cut) against the
# same probe and silencedetect command run directly; the scan alone is
# shown too. Then a whole fast-mode split with snapping against the same
# split without it.
out="$work/snap"
{
  printf 'ffprobe -v error -show_entries format=duration:stream=index,codec_type,codec_tag_string:stream_disposition=attached_pic -of json %q >/dev/null\n' "$cache/long.mp3"
  printf 'ffmpeg -hide_banner -nostdin -nostats -loglevel info -i %q -vn -sn -dn -af silencedetect=noise=-35.0dB:duration=0.4 -f null - 2>/dev/null\n' "$cache/long.mp3"
} > "$work/scan.cmds"
tail -n 1 "$work/scan.cmds" > "$work/scan-only.cmds"
read -r ours raw scan_only < <(paired "$out" "$cli" --dry-run --method fixed --seconds 300 --snap-silence 5 \
  --out "$out" "$cache/long.mp3" -- "$out" run_lines "$work/scan.cmds" -- "$out" run_lines "$work/scan-only.cmds")
add_row "silence scan of long.mp3 (cli dry run / probe + silencedetect)" "$ours" "$raw" "$(ratio "$ours" "$raw")" "goal <= 1.05"
add_row "the same against silencedetect alone" "$ours" "$scan_only" "$(ratio "$ours" "$scan_only")" ""
read -r snapped plain < <(paired "$out" "$cli" --method fixed --seconds 300 --snap-silence 5 --out "$out" "$cache/long.mp3" \
  -- "$out" "$cli" --method fixed --seconds 300 --out "$out" "$cache/long.mp3")
add_row "fast, long.mp3 in 300 s pieces (snapped / not)" "$snapped" "$plain" "$(ratio "$snapped" "$plain")" \
  "cost of snapping"

# 7. Normal mode: a file's pieces share ffmpeg runs. Against the same cuts
# run one process each (today's plain cut of each piece, made here by the
# shell), against the build before on the long file (with
# --baseline-bin-dir), and a ten-part split of a short video against fast
# mode's one segment run. Each piece's content is checked against the
# one-process cut: same bytes (MP3), same frames (framemd5, MKV).
if [ "$smoke" = 1 ]; then mid_seconds=60; film_seconds=20; else mid_seconds=600; film_seconds=180; fi
[ -s "$cache/mid.mp3" ] || "${ff[@]}" -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$mid_seconds" \
  -c:a libmp3lame -b:a 128k "$cache/mid.mp3"
[ -s "$cache/film.mkv" ] || "${ff[@]}" -f lavfi -i "testsrc=size=640x360:rate=25:duration=$film_seconds" \
  -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=$film_seconds" \
  -c:v libx264 -preset ultrafast -g 50 -keyint_min 50 -sc_threshold 0 -pix_fmt yuv420p -c:a aac -shortest "$cache/film.mkv"
# One plain cut per piece, as the program ran each piece before: the cut
# times are read from its own dry run ("-ss A -to B" per input).
one_cut_each() {
  local source="$1" out="$2"; shift 2
  "$cli" --dry-run "$@" --out "$out" "$source" | sed -n 's/^\$ //p' | grep -o -- '\(-ss [0-9.]* \)\?-to [0-9.]* -fflags' |
    awk -v src="$source" -v out="$out/split_output" -v stem="$(basename "${source%.*}")" -v ext="${source##*.}" '{
      range = $0; sub(/ -fflags$/, "", range); n++
      # A piece that begins inside the source leaves out the sound before
      # its cut, and an MP3 one has no LAME header, as the program writes.
      inside = (range ~ /^-ss /) ? (ext == "mp3" ? " -copypriorss:a 0 -write_xing 0" : " -copypriorss:a 0") : ""
      printf "ffmpeg -hide_banner -loglevel error -nostdin -y %s -fflags +genpts -i \"%s\" -map 0 -c copy%s -avoid_negative_ts make_zero -reset_timestamps 1 \"%s/%s_part%d.%s\"\n", range, src, inside, out, stem, n, ext
    }'
}
# Whether two folders hold the same pieces, name by name: the same bytes
# or the same frames. Pieces checked for bytes against cuts made without
# the program are written without tags.
same_pieces() {
  local a="$1" b="$2" kind="$3" pattern="${4:-*_part*}" fa fb f
  mapfile -t fa < <(cd "$a" && ls -- $pattern)
  mapfile -t fb < <(cd "$b" && ls -- $pattern)
  [ "${#fa[@]}" -eq "${#fb[@]}" ] && [ "${#fa[@]}" -gt 0 ] || { echo "differ: ${#fa[@]} / ${#fb[@]} pieces"; return; }
  for f in "${fa[@]}"; do
    if [ "$kind" = bytes ]; then
      cmp -s "$a/$f" "$b/$f" || { echo "differ: $f"; return; }
    else
      [ "$(ffmpeg -v error -i "$a/$f" -map 0 -f framemd5 - | grep -v '^#')" = \
        "$(ffmpeg -v error -i "$b/$f" -map 0 -f framemd5 - | grep -v '^#')" ] || { echo "differ: $f"; return; }
    fi
  done
  echo "same ${#fa[@]} pieces"
}
out="$work/shared"
one_cut_each "$cache/mid.mp3" "$out" --mode normal --method fixed --seconds 10 > "$work/one-cut-each.cmds"
mid_pieces=$(wc -l < "$work/one-cut-each.cmds")
read -r ours each < <(paired "$out" "$cli" --mode normal --method fixed --seconds 10 --threads 1 --out "$out" "$cache/mid.mp3" \
  -- "$out/split_output" run_lines "$work/one-cut-each.cmds")
"$cli" --no-tags --mode normal --method fixed --seconds 10 --threads 1 --out "$work/shared-a" "$cache/mid.mp3" >/dev/null 2>&1
rm -rf "$out"; mkdir -p "$out/split_output"; run_lines "$work/one-cut-each.cmds"
add_row "normal, mid.mp3 in $mid_pieces x 10 s, 1 thread / one process each" "$ours" "$each" "$(ratio "$ours" "$each")" \
  "goal <= 0.5; $(same_pieces "$work/shared-a/split_output" "$out/split_output" bytes)"
# Without a baseline build, the long file's cuts run one process each by
# the shell stand in for it: the build before ran those same processes,
# and more besides, so the ratio is an upper bound.
if [ -z "$baseline_dir" ]; then
  out="$work/shared-long"
  one_cut_each "$cache/long.mp3" "$out" --mode normal --method fixed --seconds 10 > "$work/long-each.cmds"
  read -r ours each < <(paired "$out" "$cli" --mode normal --method fixed --seconds 10 --threads 1 --out "$out" "$cache/long.mp3" \
    -- "$out/split_output" run_lines "$work/long-each.cmds")
  "$cli" --no-tags --mode normal --method fixed --seconds 10 --threads 1 --out "$work/long-a" "$cache/long.mp3" >/dev/null 2>&1
  add_row "normal, long.mp3 in 10 s pieces, 1 thread / one process each" "$ours" "$each" "$(ratio "$ours" "$each")" \
    "goal <= 0.35 (against the build before); $(same_pieces "$work/long-a/split_output" "$out/split_output" bytes)"
else
  out="$work/shared-long"
  read -r ours base < <(paired "$out" "$cli" --mode normal --method fixed --seconds 10 --threads 1 --out "$out" "$cache/long.mp3" \
    -- "$out" "$baseline_dir/src/mirdavel-cli" --mode normal --method fixed --seconds 10 --threads 1 --out "$out" "$cache/long.mp3")
  "$cli" --no-tags --mode normal --method fixed --seconds 10 --threads 1 --out "$work/long-a" "$cache/long.mp3" >/dev/null 2>&1
  # The same pieces without tags, where the baseline build has them.
  base_untagged=()
  "$baseline_dir/src/mirdavel-cli" --help 2>/dev/null | grep -q -- '--no-tags' && base_untagged=(--no-tags)
  "$baseline_dir/src/mirdavel-cli" "${base_untagged[@]}" --mode normal --method fixed --seconds 10 --threads 1 --out "$work/long-b" "$cache/long.mp3" >/dev/null 2>&1
  add_row "normal, long.mp3 in 10 s pieces, 1 thread (this build / baseline)" "$ours" "$base" "$(ratio "$ours" "$base")" \
    "goal <= 0.35; $(same_pieces "$work/long-a/split_output" "$work/long-b/split_output" bytes)"
fi
out="$work/film"
read -r normal fast < <(paired "$out" "$cli" --mode normal --method equal --parts 10 --out "$out" "$cache/film.mkv" \
  -- "$out" "$cli" --method equal --parts 10 --out "$out" "$cache/film.mkv")
"$cli" --mode normal --method equal --parts 10 --out "$work/film-a" "$cache/film.mkv" >/dev/null 2>&1
rm -rf "$work/film-b"; mkdir -p "$work/film-b/split_output"
one_cut_each "$cache/film.mkv" "$work/film-b" --mode normal --method equal --parts 10 > "$work/film-each.cmds"
run_lines "$work/film-each.cmds"
add_row "normal, film.mkv in 10 parts / fast mode on the same" "$normal" "$fast" "$(ratio "$normal" "$fast")" \
  "goal <= 1.5; $(same_pieces "$work/film-a/split_output" "$work/film-b/split_output" frames)"

# A FLAC album of 44 s with a cue sheet of 99 tracks: fast mode decodes it
# once for all its pieces, normal mode cuts them in shared runs. Fast
# mode's pieces, decoded one after the other, are the decoded album.
[ -s "$cache/album.flac" ] || "${ff[@]}" -f lavfi -i "anoisesrc=color=pink:sample_rate=44100:amplitude=0.3:duration=44" \
  -ac 2 -c:a flac "$cache/album.flac"
[ -s "$cache/album.cue" ] || awk 'BEGIN {
    print "PERFORMER \"Band\"\nTITLE \"Album\"\nFILE \"album.flac\" WAVE"
    for (i = 0; i < 99; i++) {
      f = int(i * 44 * 75 / 99)
      printf "  TRACK %02d AUDIO\n    TITLE \"Song %d\"\n    INDEX 01 %02d:%02d:%02d\n", i + 1, i + 1, int(f / 4500), int(f / 75) % 60, f % 75
    }
  }' > "$cache/album.cue"
out="$work/album"
read -r fast normal < <(paired "$out" "$cli" --method cue --out "$out" "$cache/album.cue" \
  -- "$out" "$cli" --mode normal --method cue --out "$out" "$cache/album.cue")
"$cli" --method cue --out "$work/album-a" "$cache/album.cue" >/dev/null 2>&1
album_joins=$( [ "$(ffmpeg -v error -i "$cache/album.flac" -f s16le - | md5sum)" = \
  "$(for f in "$work/album-a/split_output/"*.flac; do ffmpeg -v error -i "$f" -f s16le -; done | md5sum)" ] \
  && echo "pieces are the album" || echo "pieces differ from the album")
add_row "fast, album.flac in 99 cue tracks / normal mode on the same" "$fast" "$normal" "$(ratio "$fast" "$normal")" \
  "goal <= 1.0; $album_joins"

# Precise mode on sound: a file's re-encoded pieces share runs too. Against
# the same cuts run one process each, as the build before ran them (read
# from the shared runs of the dry run); the pieces hold the same frames.
precise_each() {
  "$cli" --dry-run --mode precise --method fixed --seconds 10 --threads 1 --out "$1" "$cache/mid.mp3" |
    sed -n 's/^\$ //p' | awk -v out="$2" '{
      n = 0; pending = ""
      for (i = 1; i <= NF; i++) {
        if ($i == "-ss") { pending = $(i + 1); i++ }
        else if ($i == "-i") { src = $(i + 1); ss[n++] = pending; pending = ""; i++ }
        else if ($i == "-t") { t = $(i + 1); i++ }
        else if ($i ~ /\.m4a$/) {
          k++; name = $i; sub(/.*\//, "", name)
          printf "ffmpeg -hide_banner -loglevel error -nostdin -y %s-i %s -t %s -map \"0:a?\" -c:a aac -b:a 192k -movflags +faststart %s/%s\n", \
            (ss[m] == "" ? "" : "-ss " ss[m] " "), src, t, out, name
          m++
        }
      }
      m = 0
    }'
}
out="$work/precise-sound"
precise_each "$out" "$out" > "$work/precise-each.cmds"
read -r ours each < <(paired "$out" "$cli" --mode precise --method fixed --seconds 10 --threads 1 --out "$out" "$cache/mid.mp3" \
  -- "$out" run_lines "$work/precise-each.cmds")
"$cli" --mode precise --method fixed --seconds 10 --threads 1 --out "$work/precise-a" "$cache/mid.mp3" >/dev/null 2>&1
rm -rf "$work/precise-b"; mkdir -p "$work/precise-b"
precise_each "$out" "$work/precise-b" > "$work/precise-b.cmds"; run_lines "$work/precise-b.cmds"
add_row "precise, mid.mp3 in 10 s pieces, 1 thread / one process each" "$ours" "$each" "$(ratio "$ours" "$each")" \
  "$(same_pieces "$work/precise-a/split_output" "$work/precise-b" frames)"

# 7b. The trim batch: the copies of the files a worker takes share ffmpeg
# runs. The build before probed and cut each file, one process each: the
# shell does the same here.
trim_each() {
  local f d end
  for f in "$cache"/short/*.mp3; do
    d=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f")
    end=$(awk -v d="$d" 'BEGIN { printf "%.3f", d - 1 }')
    "${ff[@]}" -ss 1.000 -to "$end" -fflags +genpts -i "$f" -map 0 -c copy -copypriorss:a 0 -write_xing 0 -avoid_negative_ts make_zero \
      -reset_timestamps 1 "$1/$(basename "${f%.mp3}")_trim.mp3" || return 1
  done
}
out="$work/trim"
read -r ours each < <(paired "$out" "$cli" --trim-only --head 1 --tail 1 --threads 1 --out "$out" "$cache/short" \
  -- "$out/trim_output" trim_each "$out/trim_output")
"$cli" --trim-only --head 1 --tail 1 --threads 1 --out "$work/trim-a" "$cache/short" >/dev/null 2>&1
rm -rf "$work/trim-b"; mkdir -p "$work/trim-b"; trim_each "$work/trim-b"
add_row "trim batch, $short_count MP3s, 1 thread / a probe and a cut each" "$ours" "$each" "$(ratio "$ours" "$each")" \
  "$(same_pieces "$work/trim-a/trim_output" "$work/trim-b" bytes '*_trim*')"

# 6. Planning and batching a million boundaries.
min_time="0.5"
[ "$smoke" = 1 ] && min_time="0.01"
plan_ms=$("$micro" --benchmark_filter='BM_PlanRandomMillion' --benchmark_min_time="$min_time" \
  --benchmark_format=csv 2>/dev/null | awk -F, '/BM_PlanRandomMillion/ { printf "%.1f", $3 }')
chunk_ms=$("$micro" --benchmark_filter='BM_ChunkMillion' --benchmark_min_time="$min_time" \
  --benchmark_format=csv 2>/dev/null | awk -F, '/BM_ChunkMillion/ { printf "%.1f", $3 }')
add_row "plan 10^6 random boundaries (ms)" "$plan_ms" "-" "-" "goal well under 1000 ms"
add_row "divide 10^6 boundaries into batches (ms)" "$chunk_ms" "-" "-" ""

# 7. The command line's own fixed cost on a sub-second job: fast mode on a
# 20-second MP3 against the same segment-muxer run started directly. Short
# runs scatter more, so this pair runs four times as often.
[ -s "$cache/twenty.mp3" ] || "${ff[@]}" -f lavfi -i "sine=frequency=523:sample_rate=44100:duration=20" \
  -c:a libmp3lame -b:a 128k "$cache/twenty.mp3"
out="$work/short-job"
segment_runs_of --method fixed --seconds 10 --out "$out" "$cache/twenty.mp3" > "$work/short-job.cmds"
read -r ours raw tagged < <(reps=$((reps * 4)) paired "$out" "$cli" --no-tags --method fixed --seconds 10 --out "$out" \
  "$cache/twenty.mp3" -- "$out/split_output" run_lines "$work/short-job.cmds" \
  -- "$out" "$cli" --method fixed --seconds 10 --out "$out" "$cache/twenty.mp3")
add_row "fast, 20 s MP3 in 10 s pieces (cli --no-tags / bare ffmpeg run)" "$ours" "$raw" "$(ratio "$ours" "$raw")" \
  "goal <= 1.05"
add_row "the same with tags (tags / bare ffmpeg run)" "$tagged" "$raw" "$(ratio "$tagged" "$raw")" ""

# 8. The window with a long list: adding the files until they show, and the
# longest event-loop stall while a job that cuts nothing runs over them.
list_files=10000
[ "$smoke" = 1 ] && list_files=500
QT_QPA_PLATFORM=offscreen "$window" --files "$list_files" > "$work/window.txt"
list_ms=$(sed -n 's/^add the files[^0-9]* \([0-9]*\) ms.*/\1/p' "$work/window.txt")
stall_ms=$(sed -n 's/^longest event-loop stall[^0-9]* \([0-9]*\) ms.*/\1/p' "$work/window.txt")
add_row "window: list $list_files files (ms)" "$list_ms" "-" "-" "goal <= 1000 ms"
add_row "window: longest stall, job over $list_files files (ms)" "$stall_ms" "-" "-" "goal <= 100 ms"

# 8b. The preview strip on the long file: its waveform the first time,
# against the bare decoding it needs, and again once kept; how long its
# cuts take to follow a changed setting (a rest of 150 ms for typing
# included), and one redraw.
QT_QPA_PLATFORM=offscreen "$preview" --file "$cache/long.mp3" > "$work/preview.txt"
preview_ms() { sed -n "s/^$1: \([0-9.]*\) ms.*/\1/p" "$work/preview.txt"; }
read -r bare_decode < <(paired "$work/decode" ffmpeg -hide_banner -nostdin -nostats -loglevel error \
  -i "$cache/long.mp3" -map 0:a:0 -vn -sn -dn -ac 1 -ar 8000 -f s16le -flush_packets 0 -)
first_s=$(awk -v ms="$(preview_ms 'waveform, first time')" 'BEGIN { printf "%.4f", ms / 1000 }')
add_row "preview: waveform of long.mp3, first time (strip / bare decode)" "$first_s" "$bare_decode" \
  "$(ratio "$first_s" "$bare_decode")" "goal <= 1.1"
add_row "preview: the same again, kept (ms)" "$(preview_ms 'waveform, kept')" "-" "-" "goal <= 300 ms"
add_row "preview: cuts follow a settings change (ms)" "$(preview_ms 'cuts follow a settings change')" "-" "-" \
  "goal <= 500 ms"
add_row "preview: one redraw of the strip (ms)" "$(preview_ms 'strip redraw')" "-" "-" "goal <= 16 ms"

# 9. Ten thousand one-second files into one folder in fast mode on two
# threads, against xargs -P2 running the same cuts; then the CPU time of
# the mirdavel process itself (its tools not counted), against a baseline
# build when one is given. At most three repetitions: each run is long.
many_count=10000
[ "$smoke" = 1 ] && many_count=20
many_reps=$(( reps < 3 ? reps : 3 ))
many="$cache/many-$many_count"
if [ ! -s "$many/m$many_count.mp3" ]; then
  mkdir -p "$many"
  "${ff[@]}" -f lavfi -i "sine=frequency=440:duration=1" -c:a libmp3lame "$cache/one-second.mp3"
  for i in $(seq 1 "$many_count"); do cp "$cache/one-second.mp3" "$many/m$i.mp3"; done
fi
out="$work/many-files"
one_run_each "$many" "$out" --method fixed --seconds 10 > "$work/many-files.cmds"
read -r ours raw < <(reps=$many_reps paired "$out" "$cli" --method fixed --seconds 10 --threads 2 --out "$out" "$many" \
  -- "$out/split_output" run_parallel 2 "$work/many-files.cmds")
add_row "$many_count one-second files, fast, 2 threads (cli / xargs -P2)" "$ours" "$raw" "$(ratio "$ours" "$raw")" \
  "goal <= 1.1"

# 9b. Fast mode on many short files: files that need no probe of their own
# share segment runs. Against xargs -P2 running one segment run per file,
# each piece checked against that run's: the same bytes.
few_count=300
[ "$smoke" = 1 ] && few_count=12
few="$cache/few-$few_count"
if [ ! -s "$few/f$few_count.mp3" ]; then
  mkdir -p "$few"
  for i in $(seq 1 "$few_count"); do
    "${ff[@]}" -f lavfi -i "sine=frequency=$((200 + i)):duration=3" -c:a libmp3lame "$few/f$i.mp3"
  done
fi
out="$work/few-files"
one_run_each "$few" "$out" --method fixed --seconds 10 > "$work/few-files.cmds"
read -r ours raw < <(paired "$out" "$cli" --method fixed --seconds 10 --threads 2 --out "$out" "$few" \
  -- "$out/split_output" run_parallel 2 "$work/few-files.cmds")
"$cli" --no-tags --method fixed --seconds 10 --threads 2 --out "$work/few-a" "$few" >/dev/null 2>&1
rm -rf "$out"; mkdir -p "$out/split_output"; run_parallel 2 "$work/few-files.cmds"
add_row "fast, $few_count x 3 s MP3s, 10 s, 2 threads (cli / xargs -P2 of one run each)" "$ours" "$raw" \
  "$(ratio "$ours" "$raw")" "goal <= 0.6; $(same_pieces "$work/few-a/split_output" "$out/split_output" bytes)"

# User plus system seconds of the process "$@" itself, without its
# children, read from /proc until it ends (what it spends in its last fifth
# of a second may be missed). Runs into an emptied folder $1.
own_cpu_once() {
  local out="$1"; shift
  rm -rf "$out"; mkdir -p "$out"
  "$@" >/dev/null 2>&1 &
  local pid=$! ticks=0 stat=()
  # Standard error goes first: the process may be gone before the read.
  while read -r -a stat 2>/dev/null < "/proc/$pid/stat"; do
    ticks=$(( stat[13] + stat[14] ))
    [ "${stat[2]}" = Z ] && break
    sleep 0.2
  done
  wait "$pid" || { echo "failed: $*" >&2; exit 1; }
  awk -v t="$ticks" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f\n", t / hz }'
}
own=$(own_cpu_once "$out" "$cli" --method fixed --seconds 10 --threads 2 --out "$out" "$many")
if [ -n "$baseline_dir" ]; then
  base_own=$(own_cpu_once "$out" "$baseline_dir/src/mirdavel-cli" --method fixed --seconds 10 --threads 2 \
    --out "$out" "$many")
  add_row "$many_count files: mirdavel's own CPU s (this build / baseline)" "$own" "$base_own" \
    "$(ratio "$own" "$base_own")" ""
else
  add_row "$many_count files: mirdavel's own CPU s (of $ours s)" "$own" "-" "-" ""
fi

# 9c. A long job in the window: equal parts over the one-second files on
# two threads, with the real ffmpeg (every file's length read first), once,
# against the command line on the same files; and how far the time left the
# window showed at each tenth of the bar from 10 % on was from the time the
# job really still took. --long-job-files N takes fewer files.
long_count="${long_job_files:-$many_count}"
long_dir="$cache/long-job-$long_count"
if [ ! -s "$long_dir/m$long_count.mp3" ]; then
  mkdir -p "$long_dir"
  [ -s "$cache/one-second.mp3" ] || "${ff[@]}" -f lavfi -i "sine=frequency=440:duration=1" -c:a libmp3lame "$cache/one-second.mp3"
  for i in $(seq 1 "$long_count"); do cp "$cache/one-second.mp3" "$long_dir/m$i.mp3"; done
fi
QT_QPA_PLATFORM=offscreen "$long_job" --dir "$long_dir" --parts 2 --threads 2 > "$work/long-job.txt"
window_s=$(sed -n 's/^whole job: \([0-9.]*\) s$/\1/p' "$work/long-job.txt")
worst=$(sed -n 's/^worst time-left error from 10 %: \([0-9.]*\) %$/\1/p' "$work/long-job.txt")
cli_s=$(time_once "$work/long-cli" "$cli" --method equal --parts 2 --threads 2 --out "$work/long-cli" "$long_dir")
add_row "$long_count one-second files, equal parts, window / cli (once)" "$window_s" "$cli_s" \
  "$(ratio "$window_s" "$cli_s")" "goal <= 1.2"
add_row "the same: worst time-left error from 10 % (%)" "$worst" "-" "-" "goal <= 30 %"

# 10. The tools a user might reach for instead, on their own ground, where
# they are installed: mp3splt on the long MP3 in 10 s pieces and mkvmerge
# on a ten-minute MKV in 60 s pieces, against fast mode on the same file.
# Reported, no goal. With a baseline build, fast mode's pieces of both are
# checked against the build before.
if [ "$smoke" = 1 ]; then ten_seconds=30; ten_piece=10; else ten_seconds=600; ten_piece=60; fi
[ -s "$cache/ten.mkv" ] || "${ff[@]}" -f lavfi -i "testsrc=size=640x360:rate=25:duration=$ten_seconds" \
  -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=$ten_seconds" \
  -c:v libx264 -preset ultrafast -g 50 -keyint_min 50 -sc_threshold 0 -pix_fmt yuv420p -c:a aac -shortest "$cache/ten.mkv"
# "same N pieces" against the build before, or nothing without one.
against_baseline() {
  local source="$1" kind="$2"; shift 2
  [ -n "$baseline_dir" ] || return 0
  # The build before wrote no tags of its own.
  "$cli" --no-tags "$@" --out "$work/this" "$source" >/dev/null 2>&1
  "$baseline_dir/src/mirdavel-cli" "$@" --out "$work/before" "$source" >/dev/null 2>&1
  echo "; $(same_pieces "$work/this/split_output" "$work/before/split_output" "$kind") as the build before"
  rm -rf "$work/this" "$work/before"
}
if command -v mp3splt >/dev/null; then
  out="$work/peer-mp3"
  read -r ours peer < <(paired "$out" "$cli" --method fixed --seconds 10 --out "$out" "$cache/long.mp3" \
    -- "$out" mp3splt -q -t 0.10 -d "$out" "$cache/long.mp3")
  add_row "fast, long.mp3 in 10 s pieces (cli / mp3splt)" "$ours" "$peer" "$(ratio "$ours" "$peer")" \
    "report only$(against_baseline "$cache/long.mp3" bytes --method fixed --seconds 10)"
fi
if command -v mkvmerge >/dev/null; then
  out="$work/peer-mkv"
  read -r ours peer < <(paired "$out" "$cli" --method fixed --seconds "$ten_piece" --out "$out" "$cache/ten.mkv" \
    -- "$out" mkvmerge -q -o "$out/ten.mkv" --split "duration:${ten_piece}s" "$cache/ten.mkv")
  add_row "fast, ten.mkv in $ten_piece s pieces (cli / mkvmerge)" "$ours" "$peer" "$(ratio "$ours" "$peer")" \
    "report only$(against_baseline "$cache/ten.mkv" frames --method fixed --seconds "$ten_piece")"
fi

echo
printf '%-58s %9s %9s %7s  %s\n' "measurement (median of $reps)" "ours" "floor" "ratio" ""
for row in "${rows[@]}"; do echo "$row"; done
echo
echo "Times in seconds unless marked; 'floor' is the same work without mirdavel"
echo "(for the cost of snapping: the same split without it)."
if [ "$smoke" = 0 ]; then
  echo
  "$micro" --benchmark_min_time="$min_time" 2>/dev/null
fi
