# The 经营分析 window in the real program: a step for run-xvfb-test.sh,
# sourced by it and using its helpers (log, fail, wait_until,
# wait_for_window, wait_hidden, click_until, is_visible) and its variables
# (MAIN_CAPTION).
#
# step_analysis starts and ends in the main window.

ANALYSIS_CAPTION='^经营分析$'
# "经营分析", the button at 802,7 (85 × 33) between 数据导出 and the logo.
ANALYSIS_X=$((802 + 42))
ANALYSIS_Y=$((7 + 16))

click_analysis_button() {
  local id; id=$(visible_window "$MAIN_CAPTION")
  [ -n "$id" ] || return 1
  local height; height=$(xdotool getwindowgeometry --shell "$id" | sed -n 's/^HEIGHT=//p')
  xdotool mousemove --window "$id" "$ANALYSIS_X" $((ANALYSIS_Y + height - 603)) click 1
}

step_analysis() {
  local try
  for try in 1 2 3; do
    [ "$try" -eq 1 ] || log "clicking 经营分析 again"
    click_analysis_button
    if wait_until 10 is_visible "$ANALYSIS_CAPTION"; then break; fi
  done
  local id; id=$(wait_for_window "$ANALYSIS_CAPTION")
  log "经营分析 window shown"
  # Esc puts it away; the main window stays.
  xdotool windowfocus --sync "$id" 2>/dev/null || true
  xdotool key --clearmodifiers Escape
  wait_hidden "$ANALYSIS_CAPTION"
  is_visible "$MAIN_CAPTION" || fail "the main window went with 经营分析"
  log "经营分析 window closed with Esc"
}
