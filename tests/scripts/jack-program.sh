# Shared by the tests that run the standalone program on a private JACK server:
# the server, a home folder for the program, its processes ended at exit, and
# waiting for a port. Sourced with $scripts set to this folder.
source "$scripts/jack-server.sh"
home=$(mktemp -d)
pids=()

finish() {
    local pid _
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 1 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    stop_jack_server
    rm -rf "$home"
}
trap finish EXIT

fail() {
    echo "$1"
    echo "--- the program's output:"
    cat "$home/output"
    exit 1
}

# Prints the first port whose name ends with $1, waiting up to 20 s for it.
wait_for_port() {
    local port _
    for _ in $(seq 1 200); do
        port=$(jack_lsp 2>/dev/null | grep -m1 -- "$1\$" || true)
        [[ -n "$port" ]] && { echo "$port"; return 0; }
        sleep 0.1
    done
    return 1
}
