#!/usr/bin/env bash
# Makes a 5.1 set of six mono 24-bit 48 kHz WAV files from a stretch of a
# stereo recording, for listening tests and for bench/noise_to_mask:
#   L, R   the recording's channels
#   C      (L + R) / 2
#   Ls, Rs the difference (L - R) / 2, delayed by 12 and 17 ms, low-passed
#          at 7 kHz, Rs with its sign turned
#   LFE    the sum (L + R) / 2 low-passed below 120 Hz
# The files are "<base> L.wav", "<base> R.wav", "<base> Ls.wav",
# "<base> Rs.wav", "<base> C.wav" and "<base> LFE.wav". Needs ffmpeg.
#
#     make_music_set.sh <recording> <start seconds> <seconds> <folder/base>
set -euo pipefail
if [ $# -ne 4 ]; then
  echo "usage: $0 <recording> <start seconds> <seconds> <folder/base>" >&2
  exit 2
fi
in=$1 start=$2 length=$3 base=$4
mkdir -p "$(dirname "$base")"
graph="[0:a]aresample=48000:resampler=soxr,aformat=sample_fmts=dbl:channel_layouts=stereo,asplit=5[a][b][c][d][e];"
graph+="[a]pan=mono|c0=c0[L];[b]pan=mono|c0=c1[R];[c]pan=mono|c0=0.5*c0+0.5*c1[C];"
graph+="[d]pan=mono|c0=0.5*c0-0.5*c1,asplit[d1][d2];"
graph+="[d1]adelay=12,lowpass=f=7000:poles=2[Ls];[d2]adelay=17,lowpass=f=7000:poles=2,volume=-1[Rs];"
graph+="[e]pan=mono|c0=0.5*c0+0.5*c1,lowpass=f=120:poles=2,lowpass=f=120:poles=2[LFE]"
args=()
for ch in L R Ls Rs C LFE; do
  args+=(-map "[$ch]" -t "$length" -c:a pcm_s24le "$base $ch.wav")
done
ffmpeg -v error -y -ss "$start" -t "$length" -i "$in" -filter_complex "$graph" "${args[@]}"
