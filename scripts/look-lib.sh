# Shared by scripts/screenshots.sh and scripts/measure-look.sh: sourced, with $game and $work set.

# A data folder whose stored level index makes the game open level $1.
data_for() {
    local dir="$work/data-$RANDOM$RANDOM"
    mkdir -p "$dir"
    printf '{"float": {}, "int": {"LevelIndex": %d}, "string": {}}\n' "$1" >"$dir/settings.json"
    echo "$dir"
}

# True when the bot, playing catalogue $1 from level $2 headless for $3 frames, has struck something:
# a prop's damage, a voxel figure's loss of health, or a target completed (a figure that crumbles
# logs nothing else) in the log.
struck_within() {
    local data
    data="$(data_for "$2")"
    "$game" --headless --bot --catalogue "$1" --data-dir "$data" --frames "$3" >/dev/null 2>&1 || true
    grep -qE "Damage:|currentHP:|CompletedCount:" "$data/log.txt"
}

# The frame at which the bot, playing catalogue $1 from level $2 headless, completes that level;
# empty when it does not within $3 frames.
completion_frame() {
    local data
    data="$(data_for "$2")"
    { "$game" --headless --bot --catalogue "$1" --data-dir "$data" --frames "$3" 2>/dev/null || true; } |
        awk -v level="$2" '$1 == "level" && $2 == level && $3 == "completed" { print $6; exit }'
}

# The first frame by which the bot's chain has struck something in level $2 of catalogue $1, found
# by halving (runs are repeatable); empty when nothing is struck within $3 frames. The search ends
# where the level is completed, so a later level's hit never counts; in a level whose struck targets
# log nothing (figures that only crumble) it is the blow that completes the first of them.
first_hit_frame() {
    local lo=1 hi end mid
    end="$(completion_frame "$1" "$2" "$3")"
    hi=$((${end:-$3 - 1} + 1))
    if ! struck_within "$1" "$2" "$hi"; then
        echo "$end"
        return 0
    fi
    while [ $((hi - lo)) -gt 1 ]; do
        mid=$(((lo + hi) / 2))
        if struck_within "$1" "$2" "$mid"; then hi=$mid; else lo=$mid; fi
    done
    echo "$hi"
}

# Levels in catalogue $1.
level_count() {
    python3 -c "import json,sys; print(len(json.load(open(sys.argv[1]))['fields']['leveList']))" \
        "assets/Levels/Catalogues/$1.json"
}
