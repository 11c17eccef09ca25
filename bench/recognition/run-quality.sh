#!/usr/bin/env bash
# Makes the synthetic composites (python3-skimage's sample photos, shapes with
# known masks, and the hard kinds: subjects the frame cuts, pictures without a
# subject, subjects in their backdrop's colours, objects of two parts) and
# reports the recognition's IoU and its "no subject" answers on them, then the
# same figures of the plainest classical pipeline of its kind (simple_peer.py)
# on the same pictures.
#   bench/recognition/run-quality.sh <build folder> [count] [seed]
# (another seed than the default 31 makes a held-out set of the same kinds).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
count=${2:-48}
seed=${3:-31}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
/usr/bin/python3 "$here/make_composites.py" "$out" "$count" "$seed"
"$build/bench/recognition/lv_recognition_quality" "$out" 20
echo
echo "The peer (saliency and the frame's colours seeding GrabCut, simple_peer.py):"
/usr/bin/python3 "$here/simple_peer.py" "$out" 20
