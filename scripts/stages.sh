# Times the stages of the set-up and test scripts, so a slow stage shows in the
# log at once: `stage NAME COMMAND...` runs the command and notes its wall time;
# when the script ends, every stage's time and the total are printed.
#
# `stage_alongside NAME COMMAND...` starts a stage in the background at the
# lowest CPU priority, so that it takes only the time the stages after it leave
# idle (windows opening, blocks paced in real time); `finish_stage NAME` waits
# for it and prints its output. Its line gives its own wall time and the wait.

stage_lines=()
stages_started=$SECONDS
declare -A stage_pids stage_folders

stage() {
    local name=$1 start=$SECONDS
    shift
    echo "==> $name" >&2
    "$@"
    stage_lines+=("$(printf '%6d s  %s' $((SECONDS - start)) "$name")")
    echo "<== $name: $((SECONDS - start)) s" >&2
}

stage_alongside() {
    local name=$1 folder
    shift
    folder=$(mktemp -d)
    echo "==> $name, alongside the next stages" >&2
    # A process group of its own, so that it can be stopped whole.
    set -m
    (
        renice -n 19 -p "$BASHPID" >/dev/null
        start=$SECONDS
        trap 'echo $((SECONDS - start)) >"$folder/seconds"' EXIT
        "$@"
    ) >"$folder/output" 2>&1 &
    set +m
    stage_pids[$name]=$!
    stage_folders[$name]=$folder
}

finish_stage() {
    local name=$1 waited=$SECONDS status=0 seconds
    local folder=${stage_folders[$name]}
    wait "${stage_pids[$name]}" || status=$?
    unset "stage_pids[$name]" "stage_folders[$name]"
    cat "$folder/output"
    seconds=$(cat "$folder/seconds")
    rm -rf "$folder"
    ((status == 0)) || return "$status"
    stage_lines+=("$(printf '%6d s  %s (alongside; %d s waited for it)' "$seconds" "$name" $((SECONDS - waited)))")
    echo "<== $name: $seconds s, of which $((SECONDS - waited)) s waited for" >&2
}

print_stage_times() {
    echo "---- $(basename "$0"): wall time of each stage"
    printf '%s\n' "${stage_lines[@]}"
    printf '%6d s  %s\n' $((SECONDS - stages_started)) "in all"
    if [[ -n "${KORVALE_RUN_STARTED:-}" ]]; then
        printf '%6d s  %s\n' $(($(date +%s) - KORVALE_RUN_STARTED)) "since the run started"
    fi
}

# A failed stage ends the script: stages still running alongside stop with it.
end_stages() {
    local name
    for name in "${!stage_pids[@]}"; do
        kill -- "-${stage_pids[$name]}" 2>/dev/null || true
        rm -rf "${stage_folders[$name]}"
    done
    print_stage_times
}
trap end_stages EXIT
