# The counter window in the real program: a step for run-xvfb-test.sh,
# sourced by it and using its helpers and those of sell-step.sh (dump,
# field, expect_number).
#
# step_counter starts and ends in the main window. The goods record
# XV-0001 must have 3 in stock at a latest sale price of 30.

COUNTER_CAPTION='^收银台$'
# docs/, where the screenshots go when LANTONG_SCREENSHOTS names it.
SHOTS="${LANTONG_SCREENSHOTS:-}"

shot() {
  [ -n "$SHOTS" ] || return 0
  import -window "$(visible_window "$COUNTER_CAPTION")" "$SHOTS/$1" 2>/dev/null ||
    log "no screenshot $1"
}

# scan CODE: types the code as a barcode scanner does, a few milliseconds a
# key, then Enter.
scan() {
  xdotool type --delay 4 -- "$1"
  xdotool key Return
}

sales_count() { echo $(( $(dump 表3 | wc -l) - 1 )); }

step_counter() {
  local before; before=$(sales_count)
  open_sales_from_menu
  # F2 in the sales window opens the counter.
  local sales; sales=$(visible_window "$SALES_CAPTION")
  xdotool windowfocus --sync "$sales" 2>/dev/null || true
  xdotool key F2
  if ! wait_until 5 is_visible "$COUNTER_CAPTION"; then
    log "F2 had no effect; the toolbar button 收银台 then"
    click_until "$SALES_CAPTION" $((790 + 46)) $((7 + 16)) is_visible "$COUNTER_CAPTION"
  fi
  local id; id=$(wait_for_window "$COUNTER_CAPTION")
  xdotool windowfocus --sync "$id" 2>/dev/null || true
  log "counter window shown"
  sleep 0.3

  scan XV-0001
  scan XV-0001
  sleep 0.5
  shot counter-basket.png
  # Enter on the empty scan field: 收款, the total offered; 100 received.
  xdotool key Return
  sleep 0.3
  xdotool type --delay 40 -- "100"
  sleep 0.3
  shot counter-payment.png
  xdotool key Return
  wait_until 10 eval '[ "$(sales_count)" -eq $((before + 1)) ]' ||
    { dump 表3 >&2; fail "the basket was not stored"; }
  sleep 0.3
  shot counter-paid.png
  local sale; sale=$(dump 表3 | tail -n 1)
  [ "$(field "$sale" 3)" = "XV-0001" ] || fail "the basket's sale is of '$(field "$sale" 3)'"
  expect_number "the basket's 销售单价" "$(field "$sale" 8)" 30
  expect_number "the basket's 销售数量" "$(field "$sale" 9)" 2
  expect_number "the basket's 销售金额" "$(field "$sale" 10)" 60
  expect_number "表1 库存数量" "$(field "$(goods_row XV-0001)" 14)" 1
  log "two scans of XV-0001 paid with 100: one sale of 2 at 30 stored"

  # 退货 of one: F8, scan, F9, Enter.
  xdotool key F8
  scan XV-0001
  sleep 0.3
  shot counter-return.png
  xdotool key F9
  sleep 0.2
  xdotool key Return
  wait_until 10 eval '[ "$(sales_count)" -eq $((before + 2)) ]' ||
    { dump 表3 >&2; fail "the return was not stored"; }
  sale=$(dump 表3 | tail -n 1)
  expect_number "the return's 销售数量" "$(field "$sale" 9)" -1
  expect_number "the return's 销售金额" "$(field "$sale" 10)" -30
  [ "$(field "$sale" 14)" = "退货" ] || fail "the return's 备注 is '$(field "$sale" 14)'"
  expect_number "表1 库存数量" "$(field "$(goods_row XV-0001)" 14)" 2
  log "a return of one stored: 表3 -1, stock back to 2"

  # Esc at the empty counter leaves it; then the sales window's 关闭窗口.
  xdotool key Escape
  wait_hidden "$COUNTER_CAPTION"
  leave_sales_by_toolbar
}
