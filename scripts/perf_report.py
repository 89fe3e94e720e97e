#!/usr/bin/env python3
"""Writes docs/performance.md and its frame-cost plot from the figures scripts/perf-report.sh
gathered: perf_report.py FIGURES_DIR CORES LOADAVG COMMIT OUT.md OUT.svg"""
import json
import os
import statistics
import sys
from xml.sax.saxutils import escape

figures, cores, loadavg, commit, md_path, svg_path = sys.argv[1:7]

TARGET_MEDIAN_MS = 2.0
TARGET_P99_MS = 4.0
TARGET_RATIO = 1.10
TARGET_MT_SPEEDUP = 2.0
TARGET_SPEED = 100.0
TARGET_STARTUP_MS = 100.0
TARGET_MEMORY_MB = 150.0


def read_tsv(name):
    path = os.path.join(figures, name)
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [line.rstrip("\n").split("\t") for line in f if line.strip()]


def benchmarks(name):
    path = os.path.join(figures, name)
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [b for b in json.load(f).get("benchmarks", []) if b.get("run_type") != "aggregate"]


def verdict(ok):
    return "met" if ok else "**missed**"


levels, speeds = [], []
for row in read_tsv("play.tsv"):
    if row[0] == "level":
        level = {"catalogue": row[1], "path": row[2], "frames": int(row[3]), "median": float(row[4]),
                 "p99": float(row[5]), "physics": float(row[6]), "allocs": float(row[7]),
                 "peak": float(row[8]), "start_max": float(row[9])}
        # The split of the allocations: while the level runs, and from its completion or a retry
        # until a level runs again (older output has only the mixed figure).
        if len(row) >= 15:
            level.update({"running_frames": int(row[10]), "running_allocs": int(row[11]),
                          "end_frames": int(row[12]), "end_allocs": int(row[13]), "retries": int(row[14])})
        levels.append(level)
    elif row[0] == "speed":
        speeds.append({"catalogue": row[1], "game": float(row[2]), "wall": float(row[3]), "times": float(row[4]),
                       "completed": int(row[5]), "levels": int(row[6]), "peak": float(row[7]),
                       "cpu": float(row[8]), "times_cpu": float(row[9])})
startups = read_tsv("startup.tsv")
startup_in = statistics.median(float(r[1]) for r in startups) if startups else float("nan")
startup_cpu = statistics.median(float(r[3]) for r in startups) if startups else float("nan")
startup_process = statistics.median(float(r[4]) / 1000.0 for r in startups) if startups else float("nan")

heavy = [b for b in benchmarks("game.json") if "error_occurred" not in b]
physics = benchmarks("physics.json")
mt = benchmarks("mt.json")
# Raw Bullet built thread-safe from Debian's source (scripts/physics-mt.sh): speed-ups, islands,
# step phases and determinism.
mt_safe = [b for b in benchmarks("mt-safe.json") if "error_occurred" not in b]
mt_pairs = [b for b in mt_safe if "RawBulletOverMt" in b["name"]]
mt_islands = next((b for b in mt_safe if "Islands" in b["name"]), None)
mt_determinism = next((b for b in mt_safe if "Determinism" in b["name"]), None)
voxel = benchmarks("voxel.json")

lines = []
add = lines.append
add("# Performance")
add("")
add(f"Written by `scripts/perf-report.sh` at commit `{commit}`: the optimised build, headless, on one")
add(f"pinned core of {cores}, with a load average of {loadavg} while it ran. Frame costs are CPU time")
add("of the game's thread, so another process holding the core does not count; wall-clock figures")
add("stand beside them and read high on a busy machine. Run the script again to refresh every figure.")
add("")
add("## Against the targets")
add("")
add("| figure | measured | target | |")
add("|---|---|---|---|")
for b in heavy:
    name = b["name"].split("/", 1)[1].split("/min_time")[0].split("/manual_time")[0]
    add(f"| frame of `{name}` with four slashes in flight, median | {b['median_ms']:.3f} ms | "
        f"≤ {TARGET_MEDIAN_MS:g} ms | {verdict(b['median_ms'] <= TARGET_MEDIAN_MS)} |")
    add(f"| the same, 99th percentile | {b['p99_ms']:.3f} ms | ≤ {TARGET_P99_MS:g} ms | "
        f"{verdict(b['p99_ms'] <= TARGET_P99_MS)} |")
    add(f"| the same on the wall clock, median and 99th percentile | {b['wall_median_ms']:.3f} ms, "
        f"{b['wall_p99_ms']:.3f} ms | | |")
    # The count itself beside the rate: a handful in thousands of frames rounds to 0.000.
    allocations = round(b['allocs_per_frame'] * b['iterations'])
    add(f"| the same, heap allocations per frame after the warm-up | {b['allocs_per_frame']:.4f} "
        f"({allocations} in {int(b['frames_allocating'])} of {int(b['iterations'])} frames; Bullet's and "
        f"SQLite's heap blocks counted"
        + (f", {int(b['other_thread_allocs'])} on other threads" if "other_thread_allocs" in b else "")
        + f") | 0 | {verdict(b['allocs_per_frame'] == 0)} |")
    if "launch_allocs_per_frame" in b:
        add(f"| the same in the frames that replay the next round's drags | "
            f"{b['launch_allocs_per_frame']:.4f} ({int(b['launch_frames'])} frames) | 0 | "
            f"{verdict(b['launch_allocs_per_frame'] == 0)} |")
    add(f"| the same, physics share of the frame | {100 * b['physics_share']:.0f} % | | |")
    add(f"| peak resident memory on that level | {b['peak_rss_mb']:.1f} MB | ≤ {TARGET_MEMORY_MB:g} MB | "
        f"{verdict(b['peak_rss_mb'] <= TARGET_MEMORY_MB)} |")
for s in speeds:
    add(f"| headless bot play of `{s['catalogue']}` ({s['completed']} of {s['levels']} levels, "
        f"{s['game']:.0f} s of game time), game time over CPU time | {s['times_cpu']:.0f} × real time "
        f"(wall clock: {s['times']:.0f} ×) | ≥ {TARGET_SPEED:g} × | {verdict(s['times_cpu'] >= TARGET_SPEED)} |")
if startups:
    add(f"| start-up to the first level's first frame (in process, CPU time, median of {len(startups)}) | "
        f"{startup_cpu:.1f} ms (wall clock: {startup_in:.1f} ms) | ≤ {TARGET_STARTUP_MS:g} ms | "
        f"{verdict(startup_cpu <= TARGET_STARTUP_MS)} |")
    add(f"| the same from the shell, wall clock (process start and exit included) | {startup_process:.1f} ms | | |")
for b in physics:
    add(f"| our physics layer over raw Bullet, reference scene, median of five interleaved pairs | "
        f"{b['ratio_median']:.3f} × (pairs {b['ratio_min']:.3f}–{b['ratio_max']:.3f}; "
        f"{b['first_ms']:.2f} ms against {b['second_ms']:.2f} ms of CPU a step) | ≤ {TARGET_RATIO:.2f} × | "
        f"{verdict(b['ratio_median'] <= TARGET_RATIO)} |")
for b in mt:
    threaded = b["threaded"] == 1
    add(f"| Bullet's multithreaded world on four cores over single-threaded raw Bullet, speed-up | "
        f"{b['speedup_median']:.2f} × ({b['raw_ms']:.2f} ms against {b['mt_ms']:.2f} ms a step, wall clock; "
        f"{'a parallel' if threaded else 'no parallel'} task scheduler) | ≥ {TARGET_MT_SPEEDUP:g} × | "
        f"{verdict(b['speedup_median'] >= TARGET_MT_SPEEDUP)} |")
def mt_setup(b):
    kind = "each island whole on one thread" if b["batched"] == 0 else "stock"
    return f"{int(b['threads'])} threads, {kind}" + (", contacts ordered" if b["ordered"] == 1 else "")
for b in mt_pairs:
    headline = b["threads"] == 4
    add(f"| thread-safe build of Debian's Bullet source, multithreaded world ({mt_setup(b)}) over "
        f"single-threaded raw Bullet on one core, speed-up | {b['speedup_median']:.2f} × (pairs "
        f"{b['speedup_min']:.2f}–{b['speedup_max']:.2f}; a step {b['raw_ms']:.2f} ms single-threaded, "
        f"{b['mt_ms']:.2f} ms multithreaded, wall clock) | {f'≥ {TARGET_MT_SPEEDUP:g} ×' if headline else ''} | "
        f"{verdict(b['speedup_median'] >= TARGET_MT_SPEEDUP) if headline else ''} |")
for b in voxel:
    unit = b.get("time_unit", "ms")
    add(f"| building a solid 32³ voxel figure (216 chunks with meshes and colliders) | "
        f"{b['real_time']:.2f} {unit} | none set | |")
add("")
if mt:
    b = mt[0]
    if b["threaded"] != 1:
        add("Debian's Bullet is built without `BT_THREADSAFE`: `btCreateDefaultTaskScheduler` and the")
        add("OpenMP, TBB and PPL schedulers return none, and `btParallelFor` runs its loop on the calling")
        add("thread, so `btDiscreteDynamicsWorldMt` steps its islands one after another. The game keeps")
        add("the single-threaded world.")
    else:
        add(f"The multithreaded world's runs {'ended in the same poses' if b['repeatable'] == 1 else 'did not repeat'}.")
    add("")
if mt_pairs:
    add("`scripts/physics-mt.sh` builds Debian's Bullet source thread-safe, with Bullet's own task")
    add("scheduler, and measures its multithreaded world on the same reference scene, its single-threaded")
    add("side pinned to one core (rows above).")
    if mt_islands:
        add(f"The scene has {mt_islands['islands_mean']:.1f} islands a step, but the largest holds "
            f"{int(mt_islands['largest_island'])} of its moving bodies, and one thread solves an island, so")
        add("what that island costs bounds the speed-up however many threads there are.")
    if mt_determinism:
        d = mt_determinism
        def runs(pair):
            n = int(d[pair + "_diverged"])
            return "repeat" if n == 0 else f"differ in {n} of {int(d['trials'])} trials from step {int(d[pair + '_step'])}"
        add(f"Determinism, {int(d['steps'])} steps stepped side by side: two stock runs at four threads "
            f"{runs('mt4_mt4')}; with the contacts sorted by body, four against two threads {runs('ordered2_ordered4')}")
        add(f"and against the single-threaded world {runs('ordered4_single')}. So recorded sessions would not")
        add("replay with it, and the game keeps the single-threaded world.")
    add("")

if any(b["allocs_per_frame"] > 0 or b.get("launch_allocs_per_frame", 0) > 0 for b in heavy):
    share = max(b["frames_allocating"] / max(b["iterations"], 1) for b in heavy)
    add("Where the heavy frames still allocate (traced through the counting allocator with a")
    add(f"backtrace hook): on a few frames after the warm-up ({100 * share:.2f} % of them here). Bullet")
    add("and SQLite allocate through the engine's size-class free lists (`engine/physics/BulletMemory`,")
    add("`sdk/SqliteMemory`, over `engine/core/RecyclingPool`), which take their new blocks with the")
    add("counted `operator new`: what is counted is every block that really comes from the heap, when")
    add("the free list of its class is empty or the block is larger than 1 MiB. A slash rig taken from")
    add("or returned to its pool (its bodies' broadphase proxies and pairs, its joints' constraints)")
    add("and compound pairs take back freed blocks and no longer reach the heap, and the ad stand-in's")
    add("revenue reports no longer allocate: their info, attribution record, event and stored")
    add("parameters are filled in place, and the analytics store keeps its statements prepared.")
    add("Particle effects are sized before their first burst, crushable props size their effects and")
    add("format their hit lines in kept buffers, kept lists keep their room (`RoutineScheduler`,")
    add("`ClipBinding`, a recycled playback graph's binding), an ad load failing formats its line in")
    add("place, the slash rig's sounds are preloaded when the sound manager starts (its")
    add("`preloadClips`), and a voxel figure's hit line is sized when it wakes. What remains comes at a")
    add("new high of things alive at once, mostly in the boss's phases: Bullet's internals (broadphase")
    add("tree nodes, compound collision algorithms, manifold and island arrays), `TweenSystem::Add`,")
    add("`SoundChecker::Check`, the strings built as a level completes")
    add("(`AbstractLevel::HandleAchievedLevelCompleteCondition`), `AudioEngine::RegisterBuffer`,")
    add("`Scene::DestroyNow`, and the physics world's contact list when a collision has more points")
    add("than any before.")
    add("")
if heavy:
    add("The heavy levels are listed by name in `bench/game_bench.cpp` (`HEAVY_LEVELS`); a new one is")
    add("one more line there.")
    add("")

add("## Per level")
add("")
add("Every level of every catalogue played by the bot (seed 1), headless on one core. Frames,")
add("median, p99 and the physics share cover each level's frames after its first second for as long")
add("as it is in place, its end sequence included; the first second (instantiation, pools filling,")
add("bodies settling) is left out and its worst frame shown apart. A short level's p99 so includes")
add("its end. Median and p99 are CPU time; the physics share is the physics world's stepping time")
add("over the frames' wall time. Peak memory is the process's resident size while the level ran.")
add("")
split = levels and all("running_frames" in l for l in levels)
if split:
    add("Allocations are counted apart in two columns. *Running*: from the end of the first second until")
    add("the level is completed (its last target falls) or RETRY is pressed; the target of no allocation")
    add("per frame once the level runs applies to this column. *End*: from there until the next level, or")
    add("the retried one, runs: the completion, the end sequence, the interstitial and the loading, where")
    add("allocating is expected. Each shows allocations per frame, then the count in so many frames. What")
    add("the bot allocates to choose its strokes is the player's, not the game's, and is left out.")
    add("")
add('<img src="performance-frames.svg" alt="Frame cost per level: median and 99th percentile" align="right" width="480">')
add("")
if split:
    add("| catalogue | level | frames | median | p99 | first second, worst | physics | allocations / frame, running | allocations / frame, end and loading | retries | peak memory |")
    add("|---|---|---|---|---|---|---|---|---|---|---|")
    for l in levels:
        running = l["running_allocs"] / l["running_frames"] if l["running_frames"] else 0.0
        end = l["end_allocs"] / l["end_frames"] if l["end_frames"] else 0.0
        add(f"| {l['catalogue']} | {l['path'].rsplit('/', 1)[-1]} | {l['frames']} | {l['median']:.3f} ms | "
            f"{l['p99']:.3f} ms | {l['start_max']:.2f} ms | {100 * l['physics']:.0f} % | "
            f"{running:.3f} ({l['running_allocs']} in {l['running_frames']}) | "
            f"{end:.1f} ({l['end_allocs']} in {l['end_frames']}) | {l['retries']} | {l['peak']:.1f} MB |")
    running_frames = sum(l["running_frames"] for l in levels)
    running_allocs = sum(l["running_allocs"] for l in levels)
    clean = sum(1 for l in levels if l["running_allocs"] == 0)
    add("")
    add(f"While the levels run: {running_allocs} allocations in {running_frames} frames "
        f"({running_allocs / max(running_frames, 1):.3f} a frame); {clean} of {len(levels)} levels allocate "
        f"nothing then. Target: none, {verdict(running_allocs == 0)}.")
else:
    add("| catalogue | level | frames | median | p99 | first second, worst | physics | allocations / frame | peak memory |")
    add("|---|---|---|---|---|---|---|---|---|")
    for l in levels:
        add(f"| {l['catalogue']} | {l['path'].rsplit('/', 1)[-1]} | {l['frames']} | {l['median']:.3f} ms | "
            f"{l['p99']:.3f} ms | {l['start_max']:.2f} ms | {100 * l['physics']:.0f} % | {l['allocs']:.3f} | "
            f"{l['peak']:.1f} MB |")
add("")
add("## How the figures are taken")
add("")
add("- `bench_game`: a full 60 Hz frame (gameplay and physics) of each level in its list of heavy levels,")
add("  with four slash men in flight from a replayed session of four drags; each frame is timed on its")
add("  own, with the heap allocations it made counted by a replaced `operator new`, from which")
add("  Bullet's and SQLite's free lists take their new blocks. The warm-up (the first second, and on until the first round of rigs is back")
add("  in its pool and out again) is not counted; the frames between rounds that replay the drags are")
add("  counted apart.")
add("- `bench_play --catalogue NAME`: the bot plays the catalogue; per level the frames are timed, their")
add("  allocations counted the same way (Bullet's and SQLite's included; the bot's own left out),")
add("  apart for the frames while the level runs and those of its end and the loading after it, and")
add("  the physics world's own stepping time gives the physics share. `bench_play --startup`: from the")
add("  start of `main` to the end of the first level's first frame.")
add("- `bench_physics`: the reference scene (chains, convex bodies, ragdolls, voxel figures of small")
add("  boxes) through our layer and through raw Bullet, five pairs interleaved on one pinned core; and")
add("  raw Bullet's multithreaded world against its single-threaded one, also five pairs.")
add("- `bench_voxel`: building a voxel figure from a model.")
add("")

with open(md_path, "w") as f:
    f.write("\n".join(lines))

# The plot: one row per level, the median as a bar and the 99th percentile as a thinner bar.
row, top, left, width = 18, 40, 150, 300
height = top + row * len(levels) + 50
scale_ms = max([TARGET_P99_MS * 1.1] + [l["p99"] for l in levels])
x = lambda ms: left + width * ms / scale_ms
svg = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{left + width + 20}" height="{height}" '
       f'font-family="DejaVu Sans, sans-serif" font-size="11">',
       f'<rect width="100%" height="100%" fill="white"/>',
       f'<text x="{left}" y="16" font-size="13">Frame cost per level (ms)</text>',
       f'<rect x="{left}" y="24" width="10" height="8" fill="#3b7dd8"/><text x="{left + 14}" y="32">median</text>',
       f'<rect x="{left + 70}" y="26" width="10" height="4" fill="#e08a2c"/>'
       f'<text x="{left + 84}" y="32">99th percentile</text>']
for i, l in enumerate(levels):
    y = top + i * row
    label = f"{l['catalogue']} {l['path'].rsplit('/', 1)[-1]}"
    svg.append(f'<text x="{left - 6}" y="{y + 12}" text-anchor="end">{escape(label)}</text>')
    svg.append(f'<rect x="{left}" y="{y + 2}" width="{x(l["median"]) - left:.1f}" height="12" fill="#3b7dd8"/>')
    svg.append(f'<rect x="{left}" y="{y + 14}" width="{x(l["p99"]) - left:.1f}" height="3" fill="#e08a2c"/>')
bottom = top + row * len(levels)
for ms, name in ((TARGET_MEDIAN_MS, "median target"), (TARGET_P99_MS, "p99 target")):
    svg.append(f'<line x1="{x(ms):.1f}" y1="{top}" x2="{x(ms):.1f}" y2="{bottom}" stroke="#c03030" '
               f'stroke-dasharray="4 3"/>')
    svg.append(f'<text x="{x(ms):.1f}" y="{bottom + 28}" text-anchor="middle" fill="#c03030">{name}</text>')
svg.append(f'<line x1="{left}" y1="{bottom}" x2="{left + width}" y2="{bottom}" stroke="black"/>')
step = 1.0 if scale_ms <= 8 else 2.0
tick = 0.0
while tick <= scale_ms:
    svg.append(f'<line x1="{x(tick):.1f}" y1="{bottom}" x2="{x(tick):.1f}" y2="{bottom + 4}" stroke="black"/>')
    svg.append(f'<text x="{x(tick):.1f}" y="{bottom + 15}" text-anchor="middle">{tick:g}</text>')
    tick += step
svg.append("</svg>")
with open(svg_path, "w") as f:
    f.write("\n".join(svg) + "\n")
