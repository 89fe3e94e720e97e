# Shared by scripts/screenshots.sh and scripts/measure-look.sh: sourced, with $game and $work set.

# A data folder whose stored level index makes the game open level $1.
data_for() {
    local dir="$work/data-$RANDOM$RANDOM"
    mkdir -p "$dir"
    printf '{"float": {}, "int": {"LevelIndex": %d}, "string": {}}\n' "$1" >"$dir/settings.json"
    echo "$dir"
}

# True when the bot, playing catalogue $1 from level $2 headless for $3 frames, has struck something.
struck_within() {
    local data
    data="$(data_for "$2")"
    "$game" --headless --bot --catalogue "$1" --data-dir "$data" --frames "$3" >/dev/null 2>&1 || true
    grep -q "Damage:" "$data/log.txt"
}

# The first frame by which the bot's chain has dealt damage in level $2 of catalogue $1, found by
# halving (runs are repeatable); empty when nothing is struck within $3 frames.
first_hit_frame() {
    local lo=1 hi="$3" mid
    struck_within "$1" "$2" "$hi" || return 0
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
