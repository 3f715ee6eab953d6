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
