#!/usr/bin/env bash
# Runs the examples that README.md, host/README.md and docs/WRITING_AN_XP.md print, as they
# print them, and compares what they give with what the docs show. The examples are read out of the markdown files, so a
# doc that no longer says what the software does fails here.
#
#   doc_examples.sh SOURCE_DIR BUILD_DIR PART
#
# PART: quick-start, demo, help, scripts, validator, guide (docs/WRITING_AN_XP.md). Each runs in a folder of its own in which
# `build` and `samples` are the build and source folders, so that the docs' paths hold as printed.
set -uo pipefail

src=$(cd "$1" && pwd) build=$(cd "$2" && pwd) part=$3
# The dialogs want a display, as the rest of the suite has it (./run-tests runs under Xvfb).
case $part in demo | scripts | validator)
  [ -n "${DISPLAY:-}" ] || exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@" ;;
esac
work=$(mktemp -d "${TMPDIR:-/tmp}/xptools-docs-$part.XXXXXX")
[ -n "${XPTOOLS_DOCS_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
ln -s "$build" "$work/build"
ln -s "$src/samples" "$work/samples"
cd "$work" || exit 1
export WINEPREFIX=$PWD/build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# The indented code block of FILE that holds a line matching the extended regex PATTERN, without
# its four blanks of indentation; nothing when there is none.
block() {
  awk -v pattern="$2" '
    function flush() {
      if (found && n && !done) { for (i = 1; i <= n; i++) print lines[i]; done = 1; exit }
      n = 0; found = 0
    }
    /^    / || (/^[[:space:]]*$/ && n) { lines[++n] = substr($0, 5); if (substr($0, 5) ~ pattern) found = 1; next }
    { while (n && lines[n] ~ /^[[:space:]]*$/) n--; flush() }
    END { while (n && lines[n] ~ /^[[:space:]]*$/) n--; flush() }
  ' "$src/$1"
}

# Does the excerpt EXPECTED (a file) match the output ACTUAL (a file)? In the excerpt a line
# "[... what ...]" stands for any number of lines left out, and "..." inside a line for any text
# cut there; every other line must be there, in order, the lines between two gaps one after the
# other. Without a gap at its start or end the excerpt begins or ends where the output does. A
# CR before a line's end (text windows end their lines with CR LF) is shown as a terminal shows it.
matches() {
  awk '
    function fits(pattern, line,    parts, k, m, at, from) {
      m = split(pattern, parts, /\.\.\./)
      if (m == 1) return pattern == line
      if (substr(line, 1, length(parts[1])) != parts[1]) return 0
      from = length(parts[1]) + 1
      for (k = 2; k < m; k++) {
        at = index(substr(line, from), parts[k])
        if (!at) return 0
        from += at - 1 + length(parts[k])
      }
      return length(parts[m]) == 0 || (length(line) - from + 1 >= length(parts[m]) && \
             substr(line, length(line) - length(parts[m]) + 1) == parts[m])
    }
    function segmentAt(s, p,    k) {
      for (k = 1; k <= len[s]; k++) if (p + k - 1 > nActual || !fits(seg[s, k], actual[p + k - 1])) return 0
      return 1
    }
    BEGIN { cur = 0 }
    FNR == NR {
      if ($0 ~ /^\[\.\.\..*\.\.\.\]$/ || $0 == "[...]") {
        if (len[cur] > 0) cur++
        else if (cur == 0) leading = 1
        trailing = 1
        next
      }
      seg[cur, ++len[cur]] = $0
      trailing = 0
      next
    }
    { sub(/\r$/, ""); actual[++nActual] = $0 }
    END {
      count = len[cur] > 0 ? cur + 1 : cur
      last = count - 1
      if (!count && !leading && nActual) { print "  the docs show no output, and there is some"; exit 1 }
      pos = 1
      bad = ""
      for (s = 0; s <= last; s++) {
        if (s == 0 && !leading) p = 1
        else if (s == last && !trailing) p = nActual - len[s] + 1
        else for (p = pos; p <= nActual; p++) if (segmentAt(s, p)) break
        if (p < pos || p > nActual || !segmentAt(s, p)) { bad = s; break }
        if (s == last && !trailing && p + len[s] - 1 != nActual) { bad = s; break }
        pos = p + len[s]
      }
      if (bad != "") {
        print "  the printed lines from here on are not in the output, in this order:"
        for (k = 1; k <= len[bad]; k++) print "    " seg[bad, k]
        exit 1
      }
    }
  ' "$1" "$2"
}

# Runs a shell transcript of the docs ("$ command" lines, a line ending in "|" or "\" going on
# in the next, then what the command prints) and compares each command's output with it.
run_transcript() {
  local name=$1 excerpt=$2
  local script=$work/$name.sh expected_dir=$work/$name.expected
  mkdir -p "$expected_dir"
  awk -v dir="$expected_dir" -v script="$script" '
    BEGIN { n = 0 }
    /^\$ / || going {
      line = going ? $0 : substr($0, 3)
      if (!going) { n++; printf "" > (dir "/" n); print line > (dir "/" n ".command") }
      print line >> script
      going = (line ~ /[|\\]$/)
      if (!going) print "status=$?; echo \"@@ end of command " n " @@\"; (exit $status)" >> script
      next
    }
    { print >> (dir "/" n) }
  ' <<<"$excerpt"
  bash "$script" >"$work/$name.out" 2>&1
  local i=1 from=1
  while [ -f "$expected_dir/$i" ]; do
    local to
    to=$(grep -n "^@@ end of command $i @@\$" "$work/$name.out" | cut -d: -f1)
    if [ -z "$to" ]; then
      fail "$name: command $i did not end"
      break
    fi
    if [ "$to" -gt "$from" ]; then sed -n "${from},$((to - 1))p" "$work/$name.out"; fi >"$work/$name.$i.actual"
    if ! matches "$expected_dir/$i" "$work/$name.$i.actual"; then
      fail "$name: \`$(cat "$expected_dir/$i.command")\` prints otherwise than the docs show; it printed:"
      sed 's/^/    /' "$work/$name.$i.actual"
    fi
    from=$((to + 1))
    i=$((i + 1))
  done
}

case $part in
quick-start)
  # host/README.md's quick start is a transcript of a run without a display.
  excerpt=$(block host/README.md '^\$ printf ')
  [ -n "$excerpt" ] || fail "host/README.md has no quick start transcript"
  unset DISPLAY
  [ -n "$excerpt" ] && run_transcript quick-start "$excerpt"
  ;;

demo)
  # README.md's excerpt of the demo's transcript, against what ./run-demo runs (its last lines,
  # after the build): the copy of the sample drawings and the stand-in on samples/demo.script.
  excerpt=$(block README.md '^registered [0-9]+ commands')
  [ -n "$excerpt" ] || fail "README.md has no excerpt of the demo's transcript"
  copy=$(grep -o 'rm -rf build/demo-batch.*' "$src/run-demo")
  run=$(grep -o "wine build/fcw32.exe [^;']*samples/demo.script" "$src/run-demo")
  [ -n "$copy" ] && [ -n "$run" ] || fail "run-demo no longer copies the drawings and runs samples/demo.script"
  bash -c "$copy"
  bash -c "$run" >demo.out 2>demo.err
  status=$?
  [ "$status" = 0 ] || fail "the demo exits with $status: $(cat demo.err)"
  echo "$excerpt" >demo.expected
  matches demo.expected demo.out || { fail "the demo's transcript no longer shows README.md's excerpt"; sed 's/^/    /' demo.out; }
  ;;

help)
  wine build/fcw32.exe --help >help.out 2>&1 || fail "--help exits with $?"
  # Every option of a table of host/README.md is a help line, with the same value name, and
  # every option of the help is in host/README.md as it is written there.
  grep -oE '^\| `--[a-z-]+( [^`]+)?` \|' "$src/host/README.md" | sed -E 's/^\| `(.*)` \|$/\1/' | sort -u >options.doc
  grep -E '^  --[a-z-]+' help.out | sed 's/^  //' | sort -u >options.help
  while IFS= read -r o; do grep -qxF -- "$o" options.help || fail "host/README.md's option \`$o\` is not a line of --help"; done <options.doc
  while IFS= read -r o; do grep -qF -- "\`$o\`" "$src/host/README.md" || fail "--help's option \`$o\` is not in host/README.md"; done <options.help
  # The host commands of host/README.md's table are those of the help.
  awk '/^Host commands of the stand-in itself/ { on = 1 } on && /^\| `/ { print } on && /^$/ && seen { exit } on && /^\|/ { seen = 1 }' \
    "$src/host/README.md" | grep -oE '^\| `[A-Z]+' | sed 's/^| `//' | sort -u >commands.doc
  sed -n '/^host commands/,/^$/p' help.out | grep -oE '^  [A-Z]+' | sed 's/^  //' | sort -u >commands.help
  diff commands.doc commands.help >commands.diff || { fail "host commands: host/README.md (<) and --help (>) differ:"; cat commands.diff; }
  # The usage error that host/README.md prints, for the option it names.
  line=$(block host/README.md '^fcw32: unknown option ' | grep '^fcw32: unknown option ')
  option=$(sed -E 's/^fcw32: unknown option ([^ ]+) .*/\1/' <<<"$line")
  got=$(wine build/fcw32.exe "$option" build/XPTools.dll 2>&1 >/dev/null)
  [ "$got" = "$line" ] || fail "the usage error for $option: host/README.md prints \"$line\", the host \"$got\""
  ;;

scripts)
  # The folder browser's example: every drawing below the folder gets the Castle notes, then MWM
  # is cancelled. The folder is a copy of the sample drawings here.
  script=$(block host/README.md '^MWM$')
  [ -n "$script" ] || fail "host/README.md has no folder browser example"
  cp -r samples/drawings maps
  folder=$(grep -m1 -oE '^Z:\\[^ ]*' <<<"$script")
  win="Z:$(pwd | tr / '\\')\\maps"
  FROM=$folder TO=$win awk '{ while ((i = index($0, ENVIRON["FROM"]))) $0 = substr($0, 1, i - 1) ENVIRON["TO"] substr($0, i + length(ENVIRON["FROM"])); print }' \
    <<<"$script" >browse.script
  wine build/fcw32.exe --data samples/data build/XPTools.dll browse.script >browse.out 2>&1
  [ $? = 0 ] || fail "the folder browser example exits with status $?"
  grep -q '^violations: 0$' browse.out || { fail "the folder browser example: not 'violations: 0'"; cat browse.out; }
  for f in maps/*; do
    grep -q 'SYMICONFLOAD Castle' "$f" || case $f in *.fsc | *.FSC) ;; *) fail "MCN left $f without the Castle notes" ;; esac
  done
  [ "$(grep -c '^  (cancelled)$' browse.out)" = 1 ] || fail "the folder browser example: MWM is not cancelled once"
  # The user guide's macro for ATLASEXPORTFILENAME sets the variable it names to what it says.
  block docs/USER_GUIDE.md '^ATLASPNG$' >macro.script
  echo VARS >>macro.script
  value=$(grep -oE 'variable `ATLASPNG` holds `[^`]+`' "$src/docs/USER_GUIDE.md" | sed -E 's/.*holds `(.*)`/\1/')
  wine build/fcw32.exe build/XPTools.dll macro.script >macro.out 2>&1
  [ -n "$value" ] && grep -qxF "variable ATLASPNG = $value" macro.out ||
    { fail "the user guide's ATLASEXPORTFILENAME macro does not set ATLASPNG to \"$value\""; cat macro.out; }
  # The module manager's example is samples/module_manager.script as printed, and runs so.
  printed=$(block host/README.md '^DIALOG SHOT ')
  file=$(grep -vE '^(#|[[:space:]]*$)' samples/module_manager.script)
  [ "$printed" = "$file" ] || fail "host/README.md prints otherwise than samples/module_manager.script"
  mkdir docs
  wine build/fcw32.exe --data samples/data build/XPTools.dll samples/module_manager.script >mm.out 2>&1
  grep -q '^violations: 0$' mm.out || { fail "the module manager example: not 'violations: 0'"; cat mm.out; }
  [ -s docs/module-manager.png ] || fail "the module manager example made no picture"
  ;;

validator)
  # README.md's validator command as printed, and the report's fields against host/README.md's.
  command=$(block README.md ' --validate ' | grep -- ' --validate ')
  [ -n "$command" ] || fail "README.md shows no validator command"
  bash -c "$command" >validate.out 2>&1
  status=$?
  [ "$status" = 0 ] || { fail "the validator command exits with $status"; tail -20 validate.out; }
  seed=$(grep -oE -- '--seed [0-9]+' <<<"$command" | cut -d' ' -f2)
  grep -q "^seed $seed (replay: fcw32.exe --validate " validate.out || fail "the validator does not print the seed and its replay line"
  report=$(grep -oE -- '--report [^ ]+' <<<"$command" | cut -d' ' -f2)
  [ -s "$report" ] || fail "the validator wrote no $report"
  example=$(block host/README.md '"totals": ')
  [ -n "$example" ] || fail "host/README.md shows no report"
  # Keys, not figures (those are of the run host/README.md names). Command names are keys too.
  keys() { grep -oE '"[A-Za-z]+": ' | tr -d '": ' | grep -vxE '[A-Z]+' | sort -u; }
  keys <<<"$example" >keys.doc
  keys <"$report" >keys.report
  # What the docs say appears only when there is something to say, or on a failed run.
  optional='input|what|folder|skipped|notes|run|child|id|rule|command|seed|group|cause|crash|stage|kind|count|members|causes'
  while IFS= read -r k; do grep -qxF "$k" keys.report || [[ $k =~ ^($optional)$ ]] ||
    fail "the report has no \"$k\", which host/README.md shows"; done <keys.doc
  while IFS= read -r k; do grep -qxF "$k" keys.doc || fail "the report's \"$k\" is not in host/README.md's"; done <keys.report
  # host/README.md's --allowed-changes example holds for the commands it names.
  block host/README.md '^ *\{"WM": ' >allowed.json
  [ -s allowed.json ] || fail "host/README.md shows no --allowed-changes example"
  only=$(grep -oE '"[A-Z]+": \{' allowed.json | tr -d '": {' | paste -sd, -)
  wine build/fcw32.exe --validate build/XPTools.dll --seed "$seed" --iterations 1 --only "$only" \
    --allowed-changes allowed.json >allowed.out 2>&1
  status=$?
  [ "$status" = 0 ] || { fail "--allowed-changes with host/README.md's example finds something (status $status):"; grep -iE 'violation|not allowed' allowed.out | head -20; }
  # The findings' groups and the JUnit suites of host/README.md's validation of CrashXP.
  excerpt=$(block host/README.md '^\$ wine build/fcw32.exe --validate build/tests/bad_xp/CrashXP.dll ')
  [ -n "$excerpt" ] || fail "host/README.md shows no validation of CrashXP"
  [ -n "$excerpt" ] && run_transcript validator-groups "$excerpt"
  if command -v xmllint >/dev/null; then
    xmllint --noout crash.xml 2>xmllint.out || { fail "the JUnit report is not well-formed XML:"; cat xmllint.out; }
  fi
  ;;

guide)
  # docs/WRITING_AN_XP.md: the example XP's copy builds on its own, its script run and its
  # validation print what the guide shows, and the import list is the one it names.
  ln -s "$src/examples" examples
  ln -s "$src/plugin" plugin
  ln -s "$src/cmake" cmake
  build_block=$(block docs/WRITING_AN_XP.md 'mktemp -d')
  [ -n "$build_block" ] || fail "docs/WRITING_AN_XP.md shows no build of a copy"
  bash -e -c "$build_block"$'\n''test -s "$xp/build/MinimalXP.dll"; rm -rf "$xp"' >copy-build.out 2>&1 ||
    { fail "the guide's build of a copy fails:"; tail -20 copy-build.out; }
  objdump=$(block docs/WRITING_AN_XP.md 'objdump')
  imports=$(bash -c "$objdump" | tr -d '\t' | sed 's/^DLL Name: //' | paste -sd' ')
  [ "$imports" = "KERNEL32.dll msvcrt.dll fcw32.exe" ] || fail "MinimalXP.dll imports from $imports"
  unset DISPLAY
  excerpt=$(block docs/WRITING_AN_XP.md '^\$ printf ')
  [ -n "$excerpt" ] || fail "docs/WRITING_AN_XP.md has no transcript of a script run"
  [ -n "$excerpt" ] && run_transcript guide-script "$excerpt"
  excerpt=$(block docs/WRITING_AN_XP.md '^\$ wine build/fcw32.exe --validate ')
  [ -n "$excerpt" ] || fail "docs/WRITING_AN_XP.md has no transcript of a validation"
  [ -n "$excerpt" ] && run_transcript guide-validation "$excerpt"
  ;;

*)
  echo "unknown part $part (quick-start, demo, help, scripts, validator, guide)"
  exit 2
  ;;
esac

[ "$failures" = 0 ] && echo "$part: the docs' examples hold"
[ "$failures" = 0 ]
