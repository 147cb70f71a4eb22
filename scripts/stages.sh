# Times the stages of the set-up and test scripts, so a slow stage shows in the
# log at once: `stage NAME COMMAND...` runs the command and notes its wall time;
# when the script ends, every stage's time and the total are printed.

stage_lines=()
stages_started=$SECONDS

stage() {
    local name=$1 start=$SECONDS
    shift
    echo "==> $name" >&2
    "$@"
    stage_lines+=("$(printf '%6d s  %s' $((SECONDS - start)) "$name")")
    echo "<== $name: $((SECONDS - start)) s" >&2
}

print_stage_times() {
    echo "---- $(basename "$0"): wall time of each stage"
    printf '%s\n' "${stage_lines[@]}"
    printf '%6d s  %s\n' $((SECONDS - stages_started)) "in all"
    if [[ -n "${KORVALE_RUN_STARTED:-}" ]]; then
        printf '%6d s  %s\n' $(($(date +%s) - KORVALE_RUN_STARTED)) "since the run started"
    fi
}
trap print_stage_times EXIT
