#!/usr/bin/env python3
"""Builds the voxel characters (the goblin mob and the block king boss), the boss's throwing block,
the player's body, their clips and the levels they stand in.

Each character is a flat set of jointed parts under "Joints" (siblings, so a part torn off or left
to physics moves freely), each part one voxel figure whose model hangs from the part's pivot. The
boss also carries a virtual body, a copy of the part pivots that its second-phase clip poses and
its configurable joints follow.

  voxcharacters.py ASSETS_DIR
"""
import json
import math
import os
import sys


def axis(x, y, z, deg):
    h = math.radians(deg) / 2
    s = math.sin(h)
    return [round(x * s, 5), round(y * s, 5), round(z * s, 5), round(math.cos(h), 5)]


IDENTITY = [0, 0, 0, 1]


def rx(d):
    return axis(1, 0, 0, d)


def ry(d):
    return axis(0, 1, 0, d)


def rz(d):
    return axis(0, 0, 1, d)


# name: (model, voxel size (x y z), pivot in the character, model offset below the pivot as a
# share of the model's size (0 = pivot at the bottom, 1 = at the top), chunk size, break rate, mass)
MOB_SCALE = 0.12
MOB_PARTS = {
    "Torso": ("MobTorso", (8, 8, 6), (0, 0.6, 0), 0.0, 4, 0.7, 3),
    "Head": ("MobHead", (6, 8, 6), (0, 1.56, 0), 0.0, 3, 0.7, 1),
    "ArmL": ("MobArm", (3, 7, 3), (-0.66, 1.5, 0), 1.0, 4, 0.6, 0.6),
    "ArmR": ("MobArm", (3, 7, 3), (0.66, 1.5, 0), 1.0, 4, 0.6, 0.6),
    "LegL": ("MobLeg", (3, 5, 3), (-0.24, 0.6, 0), 1.0, 3, 0.6, 0.8),
    "LegR": ("MobLeg", (3, 5, 3), (0.24, 0.6, 0), 1.0, 3, 0.6, 0.8),
}
BOSS_SCALE = 0.2
BOSS_PARTS = {
    "Torso": ("BossTorso", (10, 10, 8), (0, 1.2, 0), 0.0, 3, 0.6, 6),
    "Head": ("BossHead", (8, 11, 8), (0, 3.2, 0), 0.0, 3, 0.65, 3),
    "ArmL": ("BossArm", (4, 10, 4), (-1.4, 3.0, 0), 1.0, 4, 0.5, 1.5),
    "ArmR": ("BossArm", (4, 10, 4), (1.4, 3.0, 0), 1.0, 4, 0.5, 1.5),
    "LegL": ("BossLeg", (4, 6, 4), (-0.5, 1.2, 0), 1.0, 4, 0.6, 2),
    "LegR": ("BossLeg", (4, 6, 4), (0.5, 1.2, 0), 1.0, 4, 0.6, 2),
}


def model_child(model, size, scale, hang, chunk, rate):
    sx, sy, sz = size
    return {
        "name": "Model",
        "transform": {
            "position": [round(-sx * scale / 2, 4), round(-sy * scale * hang, 4), round(-sz * scale / 2, 4)],
            "scale": [scale, scale, scale],
        },
        "components": [{
            "type": "VoxelGenerator",
            "fields": {
                "_voxDataJson": "Voxels/" + model,
                "_voxelMaterialB": "Materials/Voxel",
                "chunkSize": chunk,
                "breakVoxelRate": rate,
            },
        }],
    }


def character_joint(name):
    arm = name.startswith("Arm")
    return {
        "type": "CharacterJoint",
        "fields": {
            "connectedBody": "Joints/Torso",
            "axis": [1, 0, 0],
            "swingAxis": [0, 0, 1],
            "lowTwistLimit": {"limit": -40 if arm else -20},
            "highTwistLimit": {"limit": 40 if arm else 20},
            "swing1Limit": {"limit": 60 if arm else 25},
            "swing2Limit": {"limit": 30 if arm else 20},
        },
    }


def configurable_joint(name):
    drive = {"positionSpring": 180, "positionDamper": 8}
    wide = name.startswith("Arm")
    return {
        "type": "ConfigurableJoint",
        "fields": {
            "connectedBody": "Joints/Torso",
            "axis": [1, 0, 0],
            "secondaryAxis": [0, 1, 0],
            "xMotion": "Locked",
            "yMotion": "Locked",
            "zMotion": "Locked",
            "angularXMotion": "Limited",
            "angularYMotion": "Limited",
            "angularZMotion": "Limited",
            "lowAngularXLimit": {"limit": -90 if wide else -30},
            "highAngularXLimit": {"limit": 90 if wide else 30},
            "angularYLimit": {"limit": 45 if wide else 20},
            "angularZLimit": {"limit": 160 if wide else 20},
            "angularXDrive": drive,
            "angularYZDrive": drive,
        },
    }


def part(name, layout, scale, boss):
    model, size, pivot, hang, chunk, rate, mass = layout
    components = [{
        "type": "Rigidbody",
        "fields": {
            "mass": mass,
            "isKinematic": True,
            # The boss's second phase is held up by its steering, not against gravity.
            "useGravity": not boss,
            "drag": 0.4 if boss else 0.05,
            "angularDrag": 2 if boss else 0.5,
            "maxAngularVelocity": 20,
            "interpolation": "Interpolate",
        },
    }]
    if name != "Torso":
        components.append(configurable_joint(name) if boss else character_joint(name))
        if boss:
            components.append({
                "type": "ConfigurableJointRotationFollower",
                "fields": {
                    "_targetTransform": "VirtualBody/" + name,
                    "_configurableJoint": "Joints/" + name,
                    "_defaultSpring": 180,
                },
            })
    elif boss:
        components.append({
            "type": "PidSphere",
            "fields": {"gains": {"P": 90, "I": 2, "D": 30}, "targets": ["Hover"]},
        })
    return {
        "name": name,
        "transform": {"position": list(pivot)},
        "components": components,
        "children": [model_child(model, size, scale, hang, chunk, rate)],
    }


def mob_prefab():
    return {
        "kind": "prefab",
        "root": {
            "name": "Mob",
            "components": [
                {"type": "Animator"},
                {"type": "AnimationPlayerLite", "fields": {"meshBodyAnimator": ""}},
                {
                    "type": "VoxelRagdoll",
                    "fields": {
                        "_type": "Mob",
                        "_jointContainer": "Joints",
                        "_animationType": "meshBody",
                        "_animationPlayer": "",
                        "_animationClip": "Animations/Voxel/MobIdle",
                        "_crashEffectTemplate": "Effects/VoxelCrush",
                        "_importantParts": ["Joints/Head/Model", "Joints/Torso/Model"],
                    },
                },
            ],
            "children": [{
                "name": "Joints",
                "children": [part(n, s, MOB_SCALE, False) for n, s in MOB_PARTS.items()],
            }],
        },
    }


def boss_prefab():
    return {
        "kind": "prefab",
        "root": {
            "name": "Boss",
            "components": [
                {"type": "Animator"},
                {
                    "type": "AnimationPlayerLite",
                    "fields": {"meshBodyAnimator": "", "virtualBodyAnimator": "VirtualBody"},
                },
                {
                    "type": "ActiveRagdoll",
                    "fields": {
                        "_ragdollBody": "Joints",
                        "_virtualBody": "VirtualBody",
                        "_followers": ["Joints/" + n for n in BOSS_PARTS if n != "Torso"],
                    },
                },
                {
                    "type": "VoxelRagdoll",
                    "fields": {
                        "_type": "Boss",
                        "_jointContainer": "Joints",
                        "_animationType": "meshBody",
                        "_animationPlayer": "",
                        "_animationClip": "Animations/Voxel/BossAttack",
                        "breakShakeAmount": 1,
                        "breakShakeDuration": 0.1,
                        "_crashEffectTemplate": "Effects/VoxelCrush",
                        "_importantParts": ["Joints/Head/Model", "Joints/Torso/Model"],
                        "_voxelBlockTemplate": "Prefabs/Voxel/BossBlock",
                        "_blockRoot": "BlockRoot",
                        "_blockSpawnPattern": [3, 4],
                        "_blockInstansiateWidthRange": [-2.2, 2.2],
                        "_blockInstansiateHeightRange": [-0.4, 1.0],
                        "_attackMotionStartTime": 0.9,
                        "_attackMotionEndTime": 2.1,
                        "_transitionAnimation": "Animations/Voxel/BossJump",
                        "_phase2Animation": "Animations/Voxel/BossPhase2",
                    },
                },
            ],
            "children": [
                {
                    "name": "Joints",
                    "children": [part(n, s, BOSS_SCALE, True) for n, s in BOSS_PARTS.items()],
                },
                {
                    "name": "VirtualBody",
                    "components": [{"type": "Animator"}],
                    "children": [{"name": n, "transform": {"position": list(s[2])}} for n, s in BOSS_PARTS.items()],
                },
                # Where the torso is held in the second phase.
                {"name": "Hover", "transform": {"position": [0, 1.2, 0]}},
                # Blocks form above the king's head, toward the camera.
                {"name": "BlockRoot", "transform": {"position": [0, 5.8, -1.2]}},
            ],
        },
    }


def block_prefab():
    return {
        "kind": "prefab",
        "root": {
            "name": "BossBlock",
            "components": [
                {"type": "Rigidbody", "fields": {"mass": 1, "isKinematic": True, "useGravity": False}},
                {"type": "VoxelBlock", "fields": {"particle": "Crush", "heightRange": [2, 5]}},
            ],
            "children": [
                {
                    "name": "Model",
                    "transform": {"position": [-0.42, -0.42, -0.42], "scale": [0.14, 0.14, 0.14]},
                    "components": [{
                        "type": "VoxelGenerator",
                        "fields": {
                            "_voxDataJson": "Voxels/BossBlock",
                            "_voxelMaterialB": "Materials/Voxel",
                            "chunkSize": 3,
                            "breakVoxelRate": 0.6,
                        },
                    }],
                },
                {"prefab": "Effects/VoxelCrush", "name": "Crush", "active": False},
            ],
        },
    }


def player_prefab():
    # A short red wash that leaves the play area readable.
    flash = [[0, 0], [0.05, 0.3], [0.35, 0]]
    return {
        "kind": "prefab",
        "root": {
            "name": "Player",
            "components": [
                {"type": "SphereCollider", "fields": {"radius": 1.4}},
                # Dynamic (a thrown block is kinematic, and two kinematic bodies never touch), heavy
                # and damped so a block barely moves it.
                {
                    "type": "Rigidbody",
                    "fields": {"mass": 1000, "drag": 50, "angularDrag": 50, "useGravity": False},
                },
                {"type": "Player", "fields": {"_damageUIAnimation": "DamageUI"}},
            ],
            "children": [{
                "name": "DamageUI",
                "components": [
                    {"type": "Canvas", "fields": {"sortingOrder": 20}},
                    {"type": "CanvasScaler", "fields": {"referenceResolution": [1080, 1920], "matchWidthOrHeight": 0.5}},
                    {"type": "CanvasGroup", "fields": {"alpha": 0, "interactable": False, "blocksRaycasts": False}},
                    {"type": "UIAnimation", "fields": {"clip": {"length": 0.35, "alpha": flash}}},
                ],
                "children": [{
                    "name": "Flash",
                    "components": [
                        {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
                        {"type": "Image", "fields": {"color": [1, 0.23, 0.28, 1], "raycastTarget": False}},
                    ],
                }],
            }],
        },
    }


def clip(name, length, loop, bones, prefix="Joints/"):
    return {
        "name": name,
        "length": length,
        "frameRate": 30,
        "loop": loop,
        "bones": [{"path": prefix + b, "rotation": [[t] + q for t, q in keys]} for b, keys in bones.items()],
    }


def mob_idle():
    L = 1.6
    return clip("MobIdle", L, True, {
        "Torso": [(0, ry(-6)), (L / 2, ry(6)), (L, ry(-6))],
        "Head": [(0, rz(8)), (L / 2, rz(-8)), (L, rz(8))],
        "ArmL": [(0, rx(25)), (L / 2, rx(-25)), (L, rx(25))],
        "ArmR": [(0, rx(-25)), (L / 2, rx(25)), (L, rx(-25))],
        "LegL": [(0, rx(-15)), (L / 2, rx(15)), (L, rx(-15))],
        "LegR": [(0, rx(15)), (L / 2, rx(-15)), (L, rx(15))],
    })


def boss_attack():
    # Arms rise while the blocks form (0.9 s), hold, and swing at the camera at the throw (2.1 s).
    return clip("BossAttack", 3.0, True, {
        "Torso": [(0, IDENTITY), (0.9, rx(-4)), (2.1, rx(5)), (3.0, IDENTITY)],
        "Head": [(0, ry(-10)), (0.9, rx(-8)), (2.1, rx(6)), (3.0, ry(-10))],
        "ArmL": [(0, IDENTITY), (0.9, rz(-150)), (1.9, rz(-165)), (2.1, rx(90)), (2.5, rx(40)), (3.0, IDENTITY)],
        "ArmR": [(0, IDENTITY), (0.9, rz(150)), (1.9, rz(165)), (2.1, rx(90)), (2.5, rx(40)), (3.0, IDENTITY)],
        "LegL": [(0, IDENTITY), (2.1, rx(-8)), (3.0, IDENTITY)],
        "LegR": [(0, IDENTITY), (2.1, rx(8)), (3.0, IDENTITY)],
    })


def boss_jump():
    return clip("BossJump", 1.0, False, {
        "ArmL": [(0, IDENTITY), (0.3, rz(-170)), (1.0, rz(-120))],
        "ArmR": [(0, IDENTITY), (0.3, rz(170)), (1.0, rz(120))],
        "LegL": [(0, IDENTITY), (0.4, rx(-35)), (1.0, IDENTITY)],
        "LegR": [(0, IDENTITY), (0.4, rx(-35)), (1.0, IDENTITY)],
        "Head": [(0, IDENTITY), (0.5, rx(-15)), (1.0, IDENTITY)],
    })


def boss_phase2():
    L = 1.2
    return clip("BossPhase2", L, True, {
        "ArmL": [(0, rz(-60)), (L / 2, rx(70)), (L, rz(-60))],
        "ArmR": [(0, rx(70)), (L / 2, rz(60)), (L, rx(70))],
        "Head": [(0, ry(-20)), (L / 2, ry(20)), (L, ry(-20))],
        "LegL": [(0, rx(-20)), (L / 2, rx(20)), (L, rx(-20))],
        "LegR": [(0, rx(20)), (L / 2, rx(-20)), (L, rx(20))],
    }, prefix="")



def level_header(name):
    return {
        "name": name,
        "components": [
            {"type": "LocalLevel"},
            {"type": "LevelBounds"},
            {
                "type": "SlashSystem",
                "fields": {
                    "downSlashBaseLine": [0, 2.5, -4.5],
                    "upSlashBaseLine": [0, 0.5, -6],
                    "sweepBaseLine": [0, 0.3, 1],
                    "lineRenderer": "DragLine",
                    "onSlash": [{"object": "", "component": "SlashManager", "method": "HandleSlash"}],
                },
            },
            {
                "type": "SlashManager",
                "fields": {
                    "container": "Slashes",
                    "slashTemplate": "Prefabs/SlashMan",
                    "crackEffectTemplate": "Effects/GroundCrack",
                    "maxCount": 4,
                },
            },
        ],
    }


def drag_line():
    return {
        "name": "DragLine",
        "components": [{
            "type": "LineRenderer",
            "fields": {
                "positions": [[0, 0, 0], [0, 0, 0]],
                "startWidth": 0.14,
                "endWidth": 0.08,
                "startColor": "#2B1E4AFF",
                "endColor": "#2B1E4ACC",
                "useWorldSpace": True,
                "blend": "Alpha",
            },
        }],
    }


def season(left, right):
    def spot(name, position, fields):
        return {"name": name, "transform": {"position": position},
                "components": [{"type": "SeasonObject", "fields": fields}]}
    return {
        "name": "Season",
        "children": [
            spot("SpotLeft", left[0], left[1]),
            spot("SpotRight", right[0], right[1]),
        ],
    }


# The models face -z, the camera, unturned.
def mob(name, position, yaw):
    return {"prefab": "Prefabs/Voxel/Mob", "name": name,
            "transform": {"position": position, "rotation": [0, yaw, 0]}}


def boss(name, position, pattern, landing):
    return {
        "prefab": "Prefabs/Voxel/Boss",
        "name": name,
        "transform": {"position": position},
        "overrides": [{
            "path": "",
            "components": [{
                "type": "VoxelRagdoll",
                "fields": {"_blockSpawnPattern": pattern, "_phase2Position": "Phase2"},
            }],
        }],
    }


def level(name, characters, seasons, landing=None, player=False):
    root = level_header(name)
    if player:
        # The boss's idle blocks wait 2000 units off to the side; the bounds must not take them.
        root["components"][1]["fields"] = {"maximumDistance": 2500}
    children = [drag_line(), {"name": "Slashes"}, {"prefab": "Prefabs/Ground", "name": "Ground"},
                {"name": "Characters", "children": characters}]
    if landing:
        children.append({"name": "Phase2", "transform": {"position": landing}})
    if player:
        # Stands at the main camera, where the blocks are thrown.
        children.append({"prefab": "Prefabs/Player", "name": "Player", "transform": {"position": [0, 12, -14]}})
    children.append(season(*seasons))
    root["children"] = children
    return {"kind": "prefab", "root": root}


BALLS = {"listC": ["TemplatesSuperBallLocal", "TemplatesConductorBallLocal", "TemplatesBombLocal"],
         "mode": "Loop", "uniformScale": 0.8}
PUDDLES = {"listC": ["TemplatesPuddleLocal", "TemplatesSuperBallLocal"], "mode": "Sequential",
           "isFirstNoInstantiate": True, "instantiateProbability": 0.5, "uniformScale": 0.6}
BOMBS = {"listC": ["TemplatesBombLocal", "TemplatesSuperBallLocal", "TemplatesConductorBallLocal"],
         "mode": "Loop", "uniformScale": 0.7}


def levels():
    return {
        "Level14": level("Level14", [
            mob("MobA", [-2.0, 0, 4.8], 10),
            mob("MobB", [1.8, 0, 3.4], -10),
        ], (([-4.4, 0.6, 9], BALLS), ([4.4, 0.1, 9.5], PUDDLES))),
        "Level15": level("Level15", [
            mob("MobA", [-2.2, 0, 4.5], 20),
            mob("MobB", [0, 0, 3.5], 0),
            mob("MobC", [2.2, 0, 4.5], -20),
        ], (([-4.6, 0.1, 9.5], PUDDLES), ([4.4, 0.6, 9], BOMBS))),
        "Level16": level("Level16", [boss("Boss", [0, 0, 5], [3, 4], None)],
                         (([-4.4, 0.6, 9], BOMBS), ([4.6, 0.1, 9.5], PUDDLES)),
                         landing=[1.5, 0, 4.5], player=True),
        "Level17": level("Level17", [boss("Boss", [0, 0, 5], [3, 5, 4], None)],
                         (([-4.6, 0.1, 9.5], PUDDLES), ([4.4, 0.6, 9], BALLS)),
                         landing=[-1.5, 0, 4.5], player=True),
        "Level18": level("Level18", [
            boss("Boss", [0, 0, 5.5], [4, 6, 5], None),
            mob("MobL", [-2.6, 0, 3.5], 20),
            mob("MobR", [2.6, 0, 3.5], -20),
        ], (([-4.4, 0.6, 9.5], BALLS), ([4.4, 0.6, 9.5], BOMBS)), landing=[0, 0, 4.5], player=True),
    }


def write(path, document, compact=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        if compact:
            json.dump(document, f, separators=(",", ":"))
        else:
            json.dump(document, f, indent=2)
        f.write("\n")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    assets = sys.argv[1]
    write(os.path.join(assets, "Prefabs/Voxel/Mob.json"), mob_prefab())
    write(os.path.join(assets, "Prefabs/Voxel/Boss.json"), boss_prefab())
    write(os.path.join(assets, "Prefabs/Voxel/BossBlock.json"), block_prefab())
    write(os.path.join(assets, "Prefabs/Player.json"), player_prefab())
    for c in (mob_idle(), boss_attack(), boss_jump(), boss_phase2()):
        write(os.path.join(assets, "Animations/Voxel", c["name"] + ".json"), c, compact=True)
    for name, document in levels().items():
        write(os.path.join(assets, "Levels/V14_1", name + ".json"), document)


if __name__ == "__main__":
    main()
