# The company window and a printed report in the real program: a step for
# run-xvfb-test.sh, sourced by it and using its helpers (log, fail,
# wait_until, wait_for_window, wait_hidden, visible_window, click_at,
# click_until, click_main_client, answer_message, is_visible) and its
# variables (BIN, WORK, MAIN_CAPTION, MENU_Y).
#
# step_company_and_report starts and ends in the main window.

COMPANY_CAPTION='^基本资料$'
PREVIEW_CAPTION='^打印预览 - 进货明细表$'
# 【基本资料】, the menu bar's first item (tests/app checks this point).
MENU_COMPANY_X=48
# The company window: a 39-pixel header band, then the fields.
COMPANY_ADDRESS_X=$((80 + 30))
COMPANY_ADDRESS_Y=$((39 + 40 + 10))
COMPANY_SAVE_X=$((264 + 28))
COMPANY_SAVE_Y=$((8 + 11))
# "进货打印", the sixth toolbar button of the main window.
PRINT_X=$((24 + 5 * 112 + 52))
PRINT_Y=$((7 + 16))

company_row() { "$BIN/lantong-dump" --db "$WORK/data.mdb" 表2 | sed -n 2p; }

step_company_and_report() {
  click_until "$MAIN_CAPTION" "$MENU_COMPANY_X" "$MENU_Y" is_visible "$COMPANY_CAPTION"
  local id; id=$(wait_for_window "$COMPANY_CAPTION")
  log "company window shown"
  click_at "$id" "$COMPANY_ADDRESS_X" "$COMPANY_ADDRESS_Y"
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 40 -- "Xihu Road 8"
  click_at "$id" "$COMPANY_SAVE_X" "$COMPANY_SAVE_Y"
  answer_message
  wait_hidden "$COMPANY_CAPTION"
  local row; row=$(company_row)
  [ "$(awk -F'\t' '{ print $2 }' <<<"$row")" = "Xihu Road 8" ] ||
    { "$BIN/lantong-dump" --db "$WORK/data.mdb" 表2 >&2; fail "表2 does not hold the saved address"; }
  log "company address saved and found in 表2"

  wait_for_window "$MAIN_CAPTION" >/dev/null
  local try
  for try in 1 2 3; do
    [ "$try" -eq 1 ] || log "clicking 进货打印 again"
    click_main_client "$PRINT_X" "$PRINT_Y"
    if wait_until 10 is_visible "$PREVIEW_CAPTION"; then break; fi
  done
  id=$(wait_for_window "$PREVIEW_CAPTION")
  log "print preview shown"
  xdotool windowfocus --sync "$id" 2>/dev/null || true
  xdotool key --clearmodifiers Escape
  wait_until 10 is_hidden "$PREVIEW_CAPTION" || fail "the print preview did not close on Escape"
  wait_for_window "$MAIN_CAPTION" >/dev/null
  log "back in the main window after the preview"
}
