#!/usr/bin/env python3
"""Builds the human characters' clips from pose descriptions.

A pose gives joint angles (degrees, x/y/z applied z, then x, then y, like the engine) relative to
the rest pose, and optionally a pelvis offset. Forward kinematics turns each key into the pose of
every part in the joint container's space, since the parts are siblings there (so the ragdoll's
bodies move freely once the animator lets go).

  posegen.py poses.json skeleton.json OUT_DIR
"""
import json
import math
import sys


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw,
            aw * bw - ax * bx - ay * by - az * bz)


def axis(x, y, z, deg):
    h = math.radians(deg) / 2
    s = math.sin(h)
    return (x * s, y * s, z * s, math.cos(h))


def euler(e):
    # Poses are written for a body facing -z; the body faces +z, so mirror through the xy plane:
    # turns about x and y change sign. R = Ry * Rx * Rz.
    return qmul(qmul(axis(0, 1, 0, -e[1]), axis(1, 0, 0, -e[0])), axis(0, 0, 1, e[2]))


def rotate(q, v):
    p = (v[0], v[1], v[2], 0.0)
    c = (-q[0], -q[1], -q[2], q[3])
    r = qmul(qmul(q, p), c)
    return (r[0], r[1], r[2])


def solve(skeleton, pose):
    """World (container) pose of each part for one key."""
    out = {}
    for part in skeleton:
        name = part["name"]
        local = euler(pose.get(name, [0, 0, 0]))
        if part["parent"] is None:
            off = pose.get("offset", [0, 0, 0])
            off = [off[0], off[1], -off[2]]
            pos = tuple(part["pivot"][i] + off[i] for i in range(3))
            out[name] = (pos, local)
            continue
        ppos, prot = out[part["parent"]]
        ppivot = next(p["pivot"] for p in skeleton if p["name"] == part["parent"])
        rel = tuple(part["pivot"][i] - ppivot[i] for i in range(3))
        r = rotate(prot, rel)
        out[name] = (tuple(ppos[i] + r[i] for i in range(3)), qmul(prot, local))
    return out


def build(name, clip, skeleton):
    keys = clip["keys"]
    bones = []
    for part in skeleton:
        pos_rows, rot_rows = [], []
        for key in keys:
            pos, rot = solve(skeleton, key["pose"])[part["name"]]
            t = key["t"]
            pos_rows.append([t] + [round(v, 4) for v in pos])
            rot_rows.append([t] + [round(v, 5) for v in rot])
        bones.append({"path": "Joints/" + part["name"], "position": pos_rows, "rotation": rot_rows})
    result = {"name": name, "length": keys[-1]["t"], "frameRate": 30, "loop": clip.get("loop", True),
              "bones": bones}
    length = keys[-1]["t"]
    lids = [[0, 0, 0, 0], [length, 0, 0, 0]] if clip.get("eyesClosed") else eyelid_keys(clip.get("blinks", []), length)
    result["floats"] = [{"path": "", "property": "openProgress", "keys": lids}]
    return result


def eyelid_keys(blinks, length):
    """Open all along, shut for a moment at each blink time; flat tangents so nothing overshoots."""
    rows = [[0, 1, 0, 0]]
    # A blink must fit inside the clip.
    for t in (t for t in blinks if 0.07 < t < length - 0.09):
        rows += [[t - 0.07, 1, 0, 0], [t, 0, 0, 0], [t + 0.09, 1, 0, 0]]
    rows.append([length, 1, 0, 0])
    return rows


def main():
    poses = json.load(open(sys.argv[1]))
    skeleton = json.load(open(sys.argv[2]))["parts"]
    for name, clip in poses.items():
        with open(f"{sys.argv[3]}/{name}.json", "w") as f:
            json.dump(build(name, clip, skeleton), f, separators=(",", ":"))
            f.write("\n")


if __name__ == "__main__":
    main()
