#!/usr/bin/env python3
"""Writes the human character prefab from the skeleton: eleven jointed parts side by side under
one container (so a torn-off limb flies as its own body), each with its collider, joint limits,
renderers and the companions the fragile ragdoll expects.

  humangen.py skeleton.json OUT.json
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
              ("Sphere", "Hair", [0, 0.38, 0.04], [0.56, 0.4, 0.56]),
              ("Sphere", "Eye", [-0.1, 0.29, -0.24], [0.11, 0.13, 0.06]),
              ("Sphere", "Eye", [0.1, 0.29, -0.24], [0.11, 0.13, 0.06]),
              ("Cube", "Pants", [0, 0.15, -0.25], [0.14, 0.035, 0.03])],
             ([0, 1, 0], [1, 0, 0], -40, 40, 35, 25)),
    "UpperArmL": ({"type": "CapsuleCollider", "fields": {"center": [0, -0.19, 0], "radius": 0.09, "height": 0.44}}, 1,
                  [("Capsule", "Shirt", [0, -0.19, 0], [0.18, 0.22, 0.18])], ([0, 1, 0], [1, 0, 0], -30, 30, 80, 70)),
    "LowerArmL": ({"type": "CapsuleCollider", "fields": {"center": [0, -0.19, 0], "radius": 0.08, "height": 0.42}}, 0.8,
                  [("Capsule", "Skin", [0, -0.19, 0], [0.16, 0.21, 0.16])], ([1, 0, 0], [0, 0, 1], -110, 5, 15, 15)),
    "UpperArmR": ({"type": "CapsuleCollider", "fields": {"center": [0, -0.19, 0], "radius": 0.09, "height": 0.44}}, 1,
                  [("Capsule", "Shirt", [0, -0.19, 0], [0.18, 0.22, 0.18])], ([0, 1, 0], [1, 0, 0], -30, 30, 80, 70)),
    "LowerArmR": ({"type": "CapsuleCollider", "fields": {"center": [0, -0.19, 0], "radius": 0.08, "height": 0.42}}, 0.8,
                  [("Capsule", "Skin", [0, -0.19, 0], [0.16, 0.21, 0.16])], ([1, 0, 0], [0, 0, 1], -110, 5, 15, 15)),
    "UpperLegL": ({"type": "CapsuleCollider", "fields": {"center": [0, -0.21, 0], "radius": 0.11, "height": 0.46}}, 1.5,
                  [("Capsule", "Pants", [0, -0.21, 0], [0.22, 0.23, 0.22])], ([1, 0, 0], [0, 0, 1], -80, 30, 25, 15)),
    "LowerLegL": ({"type": "CapsuleCollider", "fields": {"center": [0, -0.22, 0], "radius": 0.1, "height": 0.46}}, 1.2,
                  [("Capsule", "Pants", [0, -0.2, 0], [0.2, 0.21, 0.2]), ("Cube", "Shoe", [0, -0.41, -0.05], [0.2, 0.1, 0.3])],
                  ([1, 0, 0], [0, 0, 1], -5, 110, 10, 10)),
    "UpperLegR": ({"type": "CapsuleCollider", "fields": {"center": [0, -0.21, 0], "radius": 0.11, "height": 0.46}}, 1.5,
                  [("Capsule", "Pants", [0, -0.21, 0], [0.22, 0.23, 0.22])], ([1, 0, 0], [0, 0, 1], -80, 30, 25, 15)),
    "LowerLegR": ({"type": "CapsuleCollider", "fields": {"center": [0, -0.22, 0], "radius": 0.1, "height": 0.46}}, 1.2,
                  [("Capsule", "Pants", [0, -0.2, 0], [0.2, 0.21, 0.2]), ("Cube", "Shoe", [0, -0.41, -0.05], [0.2, 0.1, 0.3])],
                  ([1, 0, 0], [0, 0, 1], -5, 110, 10, 10)),
}


def part_object(part):
    name = part["name"]
    collider, mass, pieces, joint = PARTS[name]
    collider = json.loads(json.dumps(collider))
    collider["fields"]["friction"] = 0.8
    components = [
        {"type": "Rigidbody", "fields": {"mass": mass, "drag": 0.05, "angularDrag": 0.5,
                                         "maxAngularVelocity": 20, "interpolation": "Interpolate"}},
        collider,
    ]
    if joint:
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
    components.append({"type": "JointRelationships", "fields": {"renderers": renderers}})
    components.append({"type": "CollisionEvent"})
    if name == "Head":
        components.append({"type": "HeadActor", "fields": {"neckTransform": "Joints/Head",
                                                           "headTransform": "Joints/Head"}})
    return {"name": name, "transform": {"position": part["pivot"]}, "components": components, "children": children}


def main():
    skeleton = json.load(open(sys.argv[1]))["parts"]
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
