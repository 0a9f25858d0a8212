# Sourced after xvfb_display.sh by the screenshot tests whose program announces its windows
# (tests/kit/announced_windows.h). shoot_announced BIN OUT NOUN: runs BIN, takes one
# screenshot per announced window into OUT, then lets BIN end and waits for it: it must end
# well and leave nothing in its temporary directory. The program's output ends when it
# exits, so a program that died is never waited on.
shoot_announced() {
  local bin=$1 out=$2 noun=$3 word name id ready= pid status=0
  mkdir -p "$out"
  coproc screens { "$bin" 2> "$tmp/screens.log"; }
  pid=$screens_PID
  pids+=($pid)
  declare -A ids
  local names=()
  while read -r -u "${screens[0]}" word name id; do
    case "$word" in
      window) ids[$name]=$id; names+=("$name") ;;
      ready) ready=1; break ;;
    esac
  done
  if [ -z "$ready" ] || [ ${#names[@]} -eq 0 ]; then
    echo "no ${noun} shown"; cat "$tmp/screens.log"; display_report; exit 1
  fi
  for name in "${names[@]}"; do
    import -window "${ids[$name]}" "$out/$name.png"
  done
  echo >&"${screens[1]}"
  wait "$pid" || status=$?
  if grep "Cannot open file ':/" "$tmp/screens.log"; then
    echo "a ${noun} could not open its resources"; exit 1
  fi
  if [ "$status" -ne 0 ]; then
    echo "the program ended with status $status"; cat "$tmp/screens.log"; exit 1
  fi
  if [ -n "$(ls -A "$TMPDIR")" ]; then
    echo "the program left temporary files:"; ls -AR "$TMPDIR"; exit 1
  fi
  echo "${#names[@]} screenshots in $out"
}
