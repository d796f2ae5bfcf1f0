# Sourced by wine-run's tests: fake_wineserver DIR SECONDS writes DIR/wineserver, a stand-in for
# Wine's server. -f -p waits to be stopped (its process id beside the prefix) and takes SECONDS
# to end, -k stops it, -w waits until it has ended.
fake_wineserver() {
  cat >"$1/wineserver" <<EOF
#!/usr/bin/env bash
pidfile=\$WINEPREFIX.server-pid
case "\$1" in
  -f)
    echo \$\$ >"\$pidfile"
    sleep 300 &
    child=\$!
    trap 'kill "\$child"; sleep $2; exit 0' TERM
    wait "\$child"
    ;;
  -k) [ -f "\$pidfile" ] && kill "\$(cat "\$pidfile")" 2>/dev/null ;;
  -w) while [ -f "\$pidfile" ] && kill -0 "\$(cat "\$pidfile")" 2>/dev/null; do sleep 0.05; done ;;
esac
exit 0
EOF
  chmod +x "$1/wineserver"
}
