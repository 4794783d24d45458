#!/usr/bin/env bash
# A private Firebird 3 server for the tests, on loopback only.
#
#   fbserver.sh start DIR   start a server whose files all live in DIR (prints its settings, as `env` does)
#   fbserver.sh stop DIR    stop it by its PID: TERM, then KILL after a few seconds; remove its run files
#   fbserver.sh env DIR     print its settings as shell assignments (also kept in DIR/server.env)
#
# It uses the binary of Debian's firebird3.0-server (scripts/install-deps), never the packaged service, and
# none of the system's configuration: its own firebird.conf (127.0.0.1 only, a free port chosen here, databases
# only under DIR/data), its own security database with a SYSDBA password made here, its own lock and temporary
# folders. The security database is made once and kept in DIR/cache; each start copies it (fast start-up).
#
# Settings printed (and read by the tests from DIR/server.env):
#   VESTROLA_TEST_FB_HOST, VESTROLA_TEST_FB_PORT, VESTROLA_TEST_FB_USER, VESTROLA_TEST_FB_PASSWORD,
#   VESTROLA_TEST_FB_DATA (the only folder the server opens databases in)
set -euo pipefail

usage() {
    echo "usage: $0 start|stop|env DIR" >&2
    exit 2
}
[[ $# -eq 2 ]] || usage
action=$1
mkdir -p "$2"
dir=$(cd "$2" && pwd)

server_bin=${VESTROLA_FIREBIRD_SERVER:-/usr/sbin/firebird}
isql_bin=${VESTROLA_FIREBIRD_ISQL:-$(command -v isql-fb || command -v isql || true)}

fb_lib_root() {
    local d
    for d in /usr/lib/*/firebird/3.0 /usr/lib/firebird/3.0 /opt/firebird; do
        if [[ -f "$d/plugins/libEngine12.so" ]]; then
            echo "$d"
            return 0
        fi
    done
    echo "fbserver: Firebird 3 engine not found (scripts/install-deps installs it)" >&2
    return 1
}

port_open() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Prints a TCP port on 127.0.0.1 that nothing listens on right now (the start retries if it is taken meanwhile).
free_port() {
    local port i
    for ((i = 0; i < 50; i++)); do
        port=$((20000 + RANDOM % 40000))
        port_open "$port" || {
            echo "$port"
            return 0
        }
    done
    return 1
}

# The server's root folder: configuration of its own, the system's engine beside it.
make_root() {
    local sys_root=$1 root=$dir/root
    rm -rf "$root" "$dir/data"
    mkdir -p "$root" "$dir/lock" "$dir/tmp" "$dir/data" "$dir/run"
    ln -s "$sys_root/plugins" "$root/plugins"
    ln -s "$sys_root/UDF" "$root/UDF"
    ln -s "$sys_root/lib" "$root/lib"
    # The character set plugin is found relative to its own folder: a link would send it to the system's.
    cp -r "$sys_root/intl" "$root/intl"
    cp "$sys_root/firebird.msg" "$root/firebird.msg"
    printf 'Plugin = UDR {\n\tModule = $(dir_plugins)/udr_engine\n\tConfig = UDR_config\n}\n' >"$root/plugins.conf"
    printf 'Config = UDR_config {\n\tpath = $(dir_plugins)/udr\n}\n' >>"$root/plugins.conf"
    : >"$root/databases.conf"
}

write_conf() {
    local port=$1 security=$2
    cat >"$dir/root/firebird.conf" <<EOF
# Private test server: loopback only, databases only in the test folder.
RemoteBindAddress = 127.0.0.1
RemoteServicePort = $port
RemoteAuxPort = 0
DatabaseAccess = Restrict $dir/data
ExternalFileAccess = None
UdfAccess = None
SecurityDatabase = $security
AuthServer = Srp
AuthClient = Srp
UserManager = Srp
WireCrypt = Enabled
ServerMode = Super
Providers = Engine12
TempDirectories = $dir/tmp
GuardianOption = 0
EOF
}

fb_env() {
    env FIREBIRD="$dir/root" FIREBIRD_LOCK="$dir/lock" FIREBIRD_TMP="$dir/tmp" "$@"
}

# The security database with SYSDBA and a fresh password, made through the embedded engine; kept in the cache.
make_security_cache() {
    local cache=$dir/cache
    if [[ -f "$cache/security3.fdb" && -f "$cache/password" ]]; then
        return 0
    fi
    [[ -n "$isql_bin" ]] || {
        echo "fbserver: isql-fb not found (scripts/install-deps installs it)" >&2
        return 1
    }
    rm -rf "$cache"
    mkdir -p "$cache"
    chmod 700 "$cache"
    local pw sql
    pw=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)
    write_conf 0 "$cache/security3.fdb"
    sql=$cache/make.sql
    {
        echo "create database '$cache/security3.fdb';"
        echo "commit;"
    } >"$sql"
    fb_env "$isql_bin" -q -user SYSDBA -i "$sql" >"$cache/isql.log" 2>&1
    # The tables the Srp user manager needs are made on first use; SYSDBA gets the password.
    echo "create or alter user SYSDBA password '$pw' using plugin Srp; commit;" >"$sql"
    fb_env "$isql_bin" -q -user SYSDBA "$cache/security3.fdb" -i "$sql" >>"$cache/isql.log" 2>&1
    rm -f "$sql"
    (umask 077 && printf '%s\n' "$pw" >"$cache/password")
}

print_env() {
    [[ -f "$dir/server.env" ]] || {
        echo "fbserver: no server started in $dir" >&2
        return 1
    }
    cat "$dir/server.env"
}

server_pid() {
    [[ -f "$dir/run/server.pid" ]] && cat "$dir/run/server.pid"
}

is_running() {
    local pid
    pid=$(server_pid) || return 1
    [[ -n "$pid" ]] && alive "$pid"
}

# A process that ended but was not reaped yet (a zombie) counts as gone.
alive() {
    local state
    kill -0 "$1" 2>/dev/null || return 1
    read -r _ _ state _ <"/proc/$1/stat" 2>/dev/null || return 0
    [[ "$state" != Z ]]
}

stop_server() {
    local pid i
    if pid=$(server_pid) && [[ -n "$pid" ]]; then
        kill -TERM "$pid" 2>/dev/null || true
        for ((i = 0; i < 30; i++)); do
            alive "$pid" || break
            sleep 0.1
        done
        if alive "$pid"; then
            kill -KILL "$pid" 2>/dev/null || true
            sleep 0.2
        fi
    fi
    rm -rf "$dir/run" "$dir/lock" "$dir/tmp" "$dir/server.env"
}

start_server() {
    local sys_root attempt port pid i
    [[ -x "$server_bin" ]] || {
        echo "fbserver: $server_bin not found (scripts/install-deps installs firebird3.0-server)" >&2
        return 1
    }
    sys_root=$(fb_lib_root)
    is_running && stop_server
    make_root "$sys_root"
    make_security_cache
    for ((attempt = 0; attempt < 5; attempt++)); do
        rm -rf "$dir/run" "$dir/lock" "$dir/tmp"
        mkdir -p "$dir/run" "$dir/lock" "$dir/tmp"
        cp "$dir/cache/security3.fdb" "$dir/run/security3.fdb"
        port=$(free_port)
        write_conf "$port" "$dir/run/security3.fdb"
        # Never "-p": it would listen on every address. The port comes from firebird.conf.
        FIREBIRD="$dir/root" FIREBIRD_LOCK="$dir/lock" FIREBIRD_TMP="$dir/tmp" \
            "$server_bin" </dev/null >"$dir/server.log" 2>&1 &
        pid=$!
        echo "$pid" >"$dir/run/server.pid"
        for ((i = 0; i < 100; i++)); do
            alive "$pid" || break
            if port_open "$port"; then
                {
                    echo "VESTROLA_TEST_FB_HOST=127.0.0.1"
                    echo "VESTROLA_TEST_FB_PORT=$port"
                    echo "VESTROLA_TEST_FB_USER=SYSDBA"
                    echo "VESTROLA_TEST_FB_PASSWORD=$(cat "$dir/cache/password")"
                    echo "VESTROLA_TEST_FB_DATA=$dir/data"
                } >"$dir/server.env"
                chmod 600 "$dir/server.env"
                print_env
                return 0
            fi
            sleep 0.1
        done
        # Not listening (port taken meanwhile, or it died): stop it and try another port.
        stop_server
    done
    echo "fbserver: the server did not start; last log:" >&2
    cat "$dir/server.log" >&2 2>/dev/null || true
    return 1
}

case "$action" in
    start) start_server ;;
    stop) stop_server ;;
    env) print_env ;;
    *) usage ;;
esac
