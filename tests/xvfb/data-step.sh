# Backing up through the main window's menu and exporting the purchase list
# through its toolbar, each through the real save dialog: a step for
# run-xvfb-test.sh, sourced by it and using its helpers (log, fail,
# wait_until, visible_window, click_at, click_main_client, answer_message)
# and its variables (BIN, WORK, PID, MAIN_CAPTION, MENU_Y).
#
# step_backup_and_export starts and ends in the main window; 表1 must hold
# the goods record XV-0001.

# 【数据备份】 in the menu bar, and "数据导出", the seventh toolbar button
# (tests/app checks both against the real window).
MENU_BACKUP_X=230
EXPORT_X=$((24 + 6 * 105 + 52))
EXPORT_Y=$((7 + 16))

# The visible window of the program that is neither the main window nor a
# message box: the file dialog.
file_dialog() {
  local id name
  for id in $(xdotool search --onlyvisible --pid "$PID" 2>/dev/null); do
    name=$(xdotool getwindowname "$id" 2>/dev/null) || continue
    [ -n "$name" ] || continue
    [[ "$name" =~ $MAIN_CAPTION ]] && continue
    [ "$name" = "提示" ] && continue
    echo "$id"
    return 0
  done
  return 1
}
file_dialog_shown() { [ -n "$(file_dialog)" ]; }
file_dialog_gone() { ! file_dialog_shown; }

# answer_save_dialog PATH: types PATH as the file name and presses Enter. The
# first file dialog of a run can take many seconds on a loaded machine.
answer_save_dialog() {
  wait_until 60 file_dialog_shown || fail "no file dialog"
  local id; id=$(file_dialog)
  log "file dialog '$(xdotool getwindowname "$id")' shown"
  xdotool windowfocus --sync "$id" 2>/dev/null || true
  sleep 0.3
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 30 -- "$1"
  xdotool key --clearmodifiers Return
  wait_until 15 file_dialog_gone || fail "the file dialog did not take '$1'"
}

step_backup_and_export() {
  local main; main=$(visible_window "$MAIN_CAPTION")
  [ -n "$main" ] || fail "no main window"

  click_at "$main" "$MENU_BACKUP_X" "$MENU_Y"
  answer_save_dialog "$WORK/b-backup"
  answer_message
  [ -f "$WORK/b-backup.bak" ] || fail "no backup $WORK/b-backup.bak"
  cmp -s "$WORK/b-backup.bak" "$WORK/data.mdb" || fail "the backup differs from data.mdb"
  "$BIN/lantong-cli" --db "$WORK/b-backup.bak" check >/dev/null || fail "the backup fails the check"
  log "backed up through 【数据备份】 to b-backup.bak, equal to data.mdb"

  click_main_client "$EXPORT_X" "$EXPORT_Y"
  answer_save_dialog "$WORK/p-export"
  answer_message
  [ -f "$WORK/p-export.xls" ] || fail "no workbook $WORK/p-export.xls"
  local first
  first=$(/usr/bin/python3 - "$WORK/p-export.xls" <<'PY'
import sys, openpyxl
with open(sys.argv[1], 'rb') as f:
    rows = list(openpyxl.load_workbook(f, read_only=True).worksheets[0].iter_rows(values_only=True))
print(rows[0][0], rows[1][0], rows[1][5], len(rows))
PY
) || fail "the workbook does not read back"
  [ "$first" = "商品编码 XV-0001 12.5 2" ] || fail "the workbook holds: $first"
  log "exported the purchase list through 数据导出 to p-export.xls"
}
