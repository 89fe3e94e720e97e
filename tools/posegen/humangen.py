#!/usr/bin/env python3
"""Writes the human character prefab from the skeleton: eleven jointed parts side by side under
one container (so a torn-off limb flies as its own body), each with its collider, joint limits,
renderers and the companions the fragile ragdoll expects.

  humangen.py skeleton.json HUMAN.json [NPC.json]
"""
import json
import sys

M = "Materials/Characters/"

# name: collider, mass, visual pieces (mesh, material, position, scale), joint (axis, swing axis,
# low twist, high twist, swing 1, swing 2)
PARTS = {
    "Pelvis": ({"type": "BoxCollider", "fields": {"size": [0.46, 0.28, 0.3]}}, 2.5,
               [("Cube", "Pants", [0, 0, 0], [0.46, 0.28, 0.3])], None),
    "Spine": ({"type": "BoxCollider", "fields": {"center": [0, 0.27, 0], "size": [0.56, 0.56, 0.32]}}, 3,
              [("Cube", "Shirt", [0, 0.27, 0], [0.56, 0.56, 0.32])], ([0, 1, 0], [1, 0, 0], -25, 25, 30, 20)),
    "Head": ({"type": "SphereCollider", "fields": {"center": [0, 0.27, 0], "radius": 0.27}}, 1.5,
             [("Sphere", "Skin", [0, 0.27, 0], [0.54, 0.54, 0.54]),
              ("Sphere", "Hair", [0, 0.38, -0.04], [0.56, 0.4, 0.56])],
             ([0, 1, 0], [1, 0, 0], -40, 40, 35, 25)),
    "UpperArmL": ({"type": "CapsuleCollider", "fields": {"center": [0, -0.19, 0], "radius": 0.09, "height": 0.44}}, 1.4,
                  [("Capsule", "Shirt", [0, -0.19, 0], [0.18, 0.22, 0.18])], ([0, 1, 0], [1, 0, 0], -30, 30, 80, 70)),
    "LowerArmL": ({"type": "CapsuleCollider", "fields": {"center": [0, -0.19, 0], "radius": 0.08, "height": 0.42}}, 1.1,
                  [("Capsule", "Skin", [0, -0.19, 0], [0.16, 0.21, 0.16])], ([1, 0, 0], [0, 0, 1], -110, 5, 15, 15)),
    "UpperArmR": ({"type": "CapsuleCollider", "fields": {"center": [0, -0.19, 0], "radius": 0.09, "height": 0.44}}, 1.4,
                  [("Capsule", "Shirt", [0, -0.19, 0], [0.18, 0.22, 0.18])], ([0, 1, 0], [1, 0, 0], -30, 30, 80, 70)),
    "LowerArmR": ({"type": "CapsuleCollider", "fields": {"center": [0, -0.19, 0], "radius": 0.08, "height": 0.42}}, 1.1,
                  [("Capsule", "Skin", [0, -0.19, 0], [0.16, 0.21, 0.16])], ([1, 0, 0], [0, 0, 1], -110, 5, 15, 15)),
    "UpperLegL": ({"type": "CapsuleCollider", "fields": {"center": [0, -0.21, 0], "radius": 0.11, "height": 0.46}}, 1.5,
                  [("Capsule", "Pants", [0, -0.21, 0], [0.22, 0.23, 0.22])], ([1, 0, 0], [0, 0, 1], -80, 30, 25, 15)),
    "LowerLegL": ({"type": "CapsuleCollider", "fields": {"center": [0, -0.22, 0], "radius": 0.1, "height": 0.46}}, 1.2,
                  [("Capsule", "Pants", [0, -0.2, 0], [0.2, 0.21, 0.2]), ("Cube", "Shoe", [0, -0.41, 0.05], [0.2, 0.1, 0.3])],
                  ([1, 0, 0], [0, 0, 1], -5, 110, 10, 10)),
    "UpperLegR": ({"type": "CapsuleCollider", "fields": {"center": [0, -0.21, 0], "radius": 0.11, "height": 0.46}}, 1.5,
                  [("Capsule", "Pants", [0, -0.21, 0], [0.22, 0.23, 0.22])], ([1, 0, 0], [0, 0, 1], -80, 30, 25, 15)),
    "LowerLegR": ({"type": "CapsuleCollider", "fields": {"center": [0, -0.22, 0], "radius": 0.1, "height": 0.46}}, 1.2,
                  [("Capsule", "Pants", [0, -0.2, 0], [0.2, 0.21, 0.2]), ("Cube", "Shoe", [0, -0.41, 0.05], [0.2, 0.1, 0.3])],
                  ([1, 0, 0], [0, 0, 1], -5, 110, 10, 10)),
}


def piece(name, mesh, material, pos, scale, rotation=None):
    transform = {"position": pos, "scale": scale}
    if rotation:
        transform["rotation"] = rotation
    return {"name": name, "transform": transform, "components": [
        {"type": "MeshFilter", "fields": {"mesh": "Builtin/" + mesh}},
        {"type": "MeshRenderer", "fields": {"materials": [M + material]}}]}


def face():
    """Eyeballs whose pupils the material draws, lids that swing up off them, a mouth; the whole
    face is the stretch layer, pushed out along its depth axis when shocked."""
    children = []
    for side, x in (("L", -0.1), ("R", 0.1)):
        children.append({"name": "Eye" + side, "transform": {"position": [x, 0.03, 0.19]},
                         "children": [piece("Ball", "Sphere", "Eyeball", [0, 0, 0], [0.15, 0.17, 0.15])]})
        children.append({"name": "Lid" + side, "transform": {"position": [x, 0.03, 0.19]},
                         "children": [piece("Plate", "Cube", "Skin", [0, 0, 0.082], [0.17, 0.19, 0.025])]})
    children.append(piece("Mouth", "Cube", "Mouth", [0, -0.11, 0.24], [0.12, 0.03, 0.03]))
    return {"name": "Face", "transform": {"position": [0, 0.27, 0]}, "children": children,
            "components": [{"type": "Eyes", "fields": {
                "topEyelids": ["Joints/Head/Face/LidL", "Joints/Head/Face/LidR"],
                "eyeballs": ["Joints/Head/Face/EyeL", "Joints/Head/Face/EyeR"],
                "jumpingLayer": "Joints/Head/Face",
                "topEyelidsOpenRotation": [-100, 0, 0], "topEyelidsCloseRotation": [0, 0, 0],
                "eyeballsMinRotation": [60, 25], "eyeballsMaxRotation": [120, -25],
                "jumpingMinScale": 1, "jumpingMaxScale": 1.45, "openProgress": 1}}]}


def part_object(part, npc=False):
    name = part["name"]
    collider, mass, pieces, joint = PARTS[name]
    if npc:
        # Set dressing wears the cool colours.
        pieces = [(m, {"Shirt": "NpcShirt", "Pants": "NpcPants"}.get(mat, mat), pos, sc) for m, mat, pos, sc in pieces]
    collider = json.loads(json.dumps(collider))
    collider["fields"]["friction"] = 0.8
    components = [
        {"type": "Rigidbody", "fields": {"mass": mass, "drag": 0.05, "angularDrag": 0.5,
                                         "maxAngularVelocity": 20, "interpolation": "Interpolate"}},
        collider,
    ]
    if npc:
        components = []
    if joint and not npc:
        ax, swing, low, high, s1, s2 = joint
        components.append({"type": "CharacterJoint", "fields": {
            "connectedBody": "Joints/" + part["parent"], "axis": ax, "swingAxis": swing,
            "lowTwistLimit": {"limit": low}, "highTwistLimit": {"limit": high},
            "swing1Limit": {"limit": s1}, "swing2Limit": {"limit": s2}}})
    children = []
    renderers = []
    for i, (mesh, material, pos, scale) in enumerate(pieces):
        child = f"{mesh}{i}"
        children.append({"name": child, "transform": {"position": pos, "scale": scale}, "components": [
            {"type": "MeshFilter", "fields": {"mesh": "Builtin/" + mesh}},
            {"type": "MeshRenderer", "fields": {"materials": [M + material]}}]})
        renderers.append(f"Joints/{name}/{child}")
    if name == "Head":
        components.append({"type": "HeadActor", "fields": {
            "neckTransform": "Joints/Head", "headTransform": "Joints/Head", "neckOffset": [0, 0.3, 0],
            "minRotation": [-25, -60, -12], "maxRotation": [25, 60, 12], "lookAtTransitionScale": 8,
            "lookAtOffsetForEyes": [0, 0, 0], "eyes": "Joints/Head/Face"}})
        children.append(face())
        # The lids and mouth fade and burn with the head; the eyeballs keep their own look.
        renderers += [f"Joints/Head/Face/{lid}/Plate" for lid in ("LidL", "LidR")] + ["Joints/Head/Face/Mouth"]
    if not npc:
        components.append({"type": "JointRelationships", "fields": {"renderers": renderers}})
        components.append({"type": "CollisionEvent"})
    return {"name": name, "transform": {"position": part["pivot"]}, "components": components, "children": children}


def npc_prefab(skeleton):
    """A walking, talking body without ragdoll physics: one kinematic capsule that the others' look
    for a partner finds."""
    return {"kind": "prefab", "root": {
        "name": "Npc",
        "components": [
            {"type": "Rigidbody", "fields": {"isKinematic": True, "useGravity": False}},
            {"type": "CapsuleCollider", "fields": {"center": [0, 0.95, 0], "radius": 0.35, "height": 1.9}},
            {"type": "Animator"},
            {"type": "AnimationPlayer", "fields": {"animator": ""}},
            {"type": "NPC", "fields": {"root": "", "animationPlayer": "", "walkSpeed": 1.6,
                                       "walkDesireInitial": 0.6, "talkInterval": 4, "sphereCastLength": 2.5,
                                       "sphereCastRadius": 0.8}}],
        "children": [{"name": "Joints", "children": [part_object(p, npc=True) for p in skeleton]}]}}


def main():
    skeleton = json.load(open(sys.argv[1]))["parts"]
    if len(sys.argv) > 3:
        with open(sys.argv[3], "w") as f:
            json.dump(npc_prefab(skeleton), f, indent=1)
            f.write("\n")
    prefab = {"kind": "prefab", "root": {
        "name": "Human",
        "components": [
            {"type": "Animator"},
            {"type": "AnimationPlayer", "fields": {"animator": ""}},
            {"type": "FragileRagdoll", "fields": {
                "animationName": "AnimationsIdle1",
                "animationPlayer": "",
                "jointContainer": "Joints",
                "importantParts": ["Joints/Head"],
                "breakEffect": "BreakEffect",
                "headActor": "Joints/Head",
                "maxBreakForce": 6000,
                "maxBreakTorque": 6000}},
        ],
        "children": [
            {"name": "Joints", "children": [part_object(p) for p in skeleton]},
            {"prefab": "Effects/Sparks", "name": "BreakEffect", "active": False},
        ]}}
    with open(sys.argv[2], "w") as f:
        json.dump(prefab, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
