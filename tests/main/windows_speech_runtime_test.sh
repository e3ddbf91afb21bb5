#!/usr/bin/env bash
# velutrin.exe where speech cannot load its runtime (run under Wine): the
# program starts, its tray icon is there, dictation (on, with a model in
# place) tries to load the model, and the reason it cannot is the one the
# user can act on.
#   windows_speech_runtime_test.sh <velutrin.exe> <windows_session_probe.exe> no-vc-runtime|no-library
#     no-vc-runtime: run with Wine's Visual C++ runtime switched off (by the caller)
#     no-library:    run a copy of the program's folder without onnxruntime.dll
set -euo pipefail
program=$1
probe=$2
mode=$3
source "$(dirname "${BASH_SOURCE[0]}")/program_run.sh"

if [ "$mode" = no-library ]; then
  mkdir "$work/program"
  cp "$program" "$work/program/"
  for library in "$(dirname "$program")"/*.dll; do
    [ "$(basename "$library")" = onnxruntime.dll ] || cp "$library" "$work/program/"
  done
  program="$work/program/$(basename "$program")"
fi

# Dictation on (the default) and a model in place, so the model is loaded at
# start.
mkdir -p "$work/runtime/models/velutrin-model-v3"
for file in encoder-model.int8.onnx decoder_joint-model.int8.onnx nemo128.onnx vocab.txt; do
  : > "$work/runtime/models/velutrin-model-v3/$file"
done
start_windows_instance "$program"
wait_for_setup
wait_for_window "$probe" VelutrinTrayWindow
echo "the tray icon is there"

for _ in $(seq 300); do grep -q "Failed to load voice model" "$work/err" && break; sleep 0.1; done
line=$(grep "Failed to load voice model" "$work/err" || true)
[ -n "$line" ] || { cat "$work/err"; echo "dictation never tried to load its model"; exit 1; }
echo "$line"
case "$mode" in
  no-vc-runtime)
    grep -q "Microsoft Visual C++ Redistributable" <<<"$line" || { echo "the text does not name the Visual C++ runtime"; exit 1; }
    ! grep -q "install Velutrin again" <<<"$line" || { echo "the text blames the program's own files"; exit 1; } ;;
  no-library)
    grep -q "onnxruntime.dll is missing from Velutrin's folder" <<<"$line" || { echo "the text does not say the library is missing"; exit 1; }
    ! grep -q "Visual C++" <<<"$line" || { echo "the text sends the user to the Visual C++ runtime"; exit 1; } ;;
esac
kill -0 "$instance_pid" 2>/dev/null || { cat "$work/err"; echo "the program ended"; exit 1; }

quit_instance wine "$program" --quit-app
echo "instance ended with 0 after --quit-app"
