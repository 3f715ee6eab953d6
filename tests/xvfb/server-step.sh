# The program on a server ledger: lantong.conf in its folder names the test
# server; a purchase added through the window is found there with psql.
# Skipped when no test server runs (LANTONG_TEST_SERVER unset).

step_server() {
  if [ -z "${LANTONG_TEST_SERVER:-}" ]; then
    log "no test server: server step skipped"
    return 0
  fi
  local state=$LANTONG_TEST_SERVER
  local pgbin; pgbin=$(cat "$state/bin")
  local uri; uri=$(cat "$state/uri")
  local db=lantong_xvfb
  local ledger="${uri%/*}/$db"
  "$pgbin/psql" "$uri" -qAt -c "DROP DATABASE IF EXISTS $db" -c "CREATE DATABASE $db" >/dev/null ||
    fail "could not make the database $db"
  "$BIN/lantong-initdb" --server "$ledger" || fail "lantong-initdb --server"

  mkdir -p "$WORK/till"
  cd "$WORK/till"
  printf '[server]\nuri=%s\n' "$ledger" > lantong.conf
  "$BIN/lantong" >"$WORK/program.log" 2>&1 &
  PID=$!
  wait_for_window "$MAIN_CAPTION" >/dev/null
  [ ! -e data.mdb ] || fail "the program made a data.mdb beside lantong.conf"
  log "main window shown on the server ledger"

  local try
  for try in 1 2 3; do
    [ "$try" -eq 1 ] || log "clicking 添加信息 again"
    click_main_client $((24 + 52)) $((7 + 16))
    if wait_until 5 entry_panel_shown; then break; fi
  done
  entry_panel_shown || fail "添加信息 did not open the entry panel"
  type_into_entry 80 40 "SV-0001"      # 商品编码
  type_into_entry 280 40 "Server pen"   # 商品名称
  type_into_entry 80 120 "2.5"         # 进货单价
  type_into_entry 280 120 "6"          # 进货数量
  click_main_client $((ENTRY_X + 136 + 28)) $((ENTRY_Y + 256 + 11))
  answer_message
  local got
  got=$("$pgbin/psql" "$ledger" -qAt -F '|' \
    -c "SELECT \"商品名称\", \"进货单价\", \"进货数量\", \"进货金额\", \"库存数量\" FROM \"表1\" WHERE \"商品编码\" = 'SV-0001'")
  [ "$got" = "Server pen|2.5|6|15|6" ] || fail "on the server: '$got'"
  log "purchase added through the window and found on the server with psql"

  open_sales_from_menu
  quit_from_sales
}

# first_row_ink CAPTION: how many pixels of the first list row of the
# window (the list area at 12,60, two title rows of 18) are not white.
first_row_ink() {
  local id; id=$(visible_window "$1")
  import -window "$id" -crop "560x14+30+98" -depth 8 txt:- 2>/dev/null |
    tail -n +2 | grep -vc '#FFFFFF' || true
}

# Two copies of the program in two working folders on the ledger of
# step_server: copy B shows 销售明细 while copy A sells; B's active window
# shows the notice and keeps its rows as they were, and shows A's sale once
# it becomes active again.
step_two_tills() {
  if [ -z "${LANTONG_TEST_SERVER:-}" ]; then
    log "no test server: two-till step skipped"
    return 0
  fi
  local state=$LANTONG_TEST_SERVER
  local pgbin; pgbin=$(cat "$state/bin")
  local uri; uri=$(cat "$state/uri")
  local ledger="${uri%/*}/lantong_xvfb"
  local sales_before
  sales_before=$("$pgbin/psql" "$ledger" -qAt -c 'SELECT count(*) FROM "表3"')
  TWO_COPIES=1

  mkdir -p "$WORK/till-b"
  cd "$WORK/till-b"
  printf '[server]\nuri=%s\n' "$ledger" > lantong.conf
  "$BIN/lantong" >"$WORK/program-b.log" 2>&1 &
  PID=$!
  local pid_b=$PID
  wait_for_window "$MAIN_CAPTION" >/dev/null
  open_sales_from_menu
  # 销售明细, the second toolbar button.
  click_until "$SALES_CAPTION" $((8 + 112 + 52)) $((7 + 16)) is_visible "$DETAILS_CAPTION"
  local details_b; details_b=$(visible_window "$DETAILS_CAPTION")
  sleep 0.5
  local ink_before; ink_before=$(first_row_ink "$DETAILS_CAPTION")
  log "copy B shows 销售明细 ($sales_before sales; first row ink $ink_before)"

  cd "$WORK/till"
  "$BIN/lantong" >"$WORK/program.log" 2>&1 &
  PID=$!
  local pid_a=$PID
  wait_for_window "$MAIN_CAPTION" >/dev/null
  open_sales_from_menu
  local try
  for try in 1 2 3; do
    xdotool mousemove --window "$(visible_window "$SALES_CAPTION")" $((12 + 12 + 30)) $((60 + 36 + 9)) \
      click --repeat 2 --delay 80 1
    if wait_until 5 selling_panel_shown; then break; fi
  done
  selling_panel_shown || fail "copy A: a double click did not open the selling panel"
  type_into_selling 80 240 "9"           # 销售单价
  type_into_selling 216 240 "1"          # 销售数量
  type_into_selling 80 296 "Two Tills"   # 客户姓名
  click_at "$(visible_window "$SALES_CAPTION")" $((SELL_X + 125 + 28)) $((SELL_Y + 395 + 11))
  answer_message
  local sales_after
  sales_after=$("$pgbin/psql" "$ledger" -qAt -c 'SELECT count(*) FROM "表3"')
  [ "$sales_after" -eq $((sales_before + 1)) ] || fail "copy A's sale is not on the server"
  log "copy A sold through its selling panel"

  # B's 销售明细 was its active window: the notice, not the new row.
  PID=$pid_b
  notice_shown() { [ "$(import -window "$details_b" -crop "1x1+20+583" -depth 8 txt:- 2>/dev/null |
    tail -n 1 | grep -o '#[0-9A-F]\{6\}')" = "#FFF4C2" ]; }
  # On top again, as a click on it would bring it: coming back from another
  # program is no becoming active.
  xdotool windowraise "$details_b"
  if ! wait_until 10 notice_shown; then
    [ -z "${XVFB_SHOTS:-}" ] || import -window root "$XVFB_SHOTS/two-tills-no-notice.png"
    fail "copy B's 销售明细 shows no notice of the other till's sale"
  fi
  [ "$(first_row_ink "$DETAILS_CAPTION")" = "$ink_before" ] ||
    fail "copy B's 销售明细 changed under the user's hands"
  [ -z "${XVFB_SHOTS:-}" ] || import -window root "$XVFB_SHOTS/two-tills-notice.png"
  log "copy B's 销售明细 shows the notice"

  # B's user goes to 销售信息 (关闭窗口, the seventh toolbar button) and back
  # to 销售明细: the list becomes active and shows the other till's sale, the
  # notice gone. (Clicks, as a user's: with no window manager, xdotool
  # cannot activate a window.)
  click_until "$DETAILS_CAPTION" $((8 + 6 * 112 + 52)) $((7 + 16)) is_visible "$SALES_CAPTION"
  click_until "$SALES_CAPTION" $((8 + 112 + 52)) $((7 + 16)) is_visible "$DETAILS_CAPTION"
  details_b=$(visible_window "$DETAILS_CAPTION")
  sale_row_shown() { [ "$(first_row_ink "$DETAILS_CAPTION")" -gt $((ink_before + 50)) ]; }
  if ! wait_until 20 sale_row_shown; then
    [ -z "${XVFB_SHOTS:-}" ] || import -window root "$XVFB_SHOTS/two-tills-no-row.png"
    fail "copy B's 销售明细 became active without the other till's sale (first row ink $(first_row_ink "$DETAILS_CAPTION"))"
  fi
  wait_until 10 eval '! notice_shown' || fail "copy B's notice stayed after the list read the sale"
  [ -z "${XVFB_SHOTS:-}" ] || import -window root "$XVFB_SHOTS/two-tills-active.png"
  log "copy B's 销售明细, active again, shows copy A's sale"
  for PID in $pid_a $pid_b; do kill "$PID" 2>/dev/null || true; wait "$PID" 2>/dev/null || true; done
  PID=""
  TWO_COPIES=
}
