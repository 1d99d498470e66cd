#!/usr/bin/python3
# Reads the running window's accessible tree over AT-SPI, as a screen reader
# does, and checks the roles and names of what the window paints itself.
import sys
import time

import pyatspi


def walk(node, out):
    try:
        out.append((node.getRoleName(), node.name))
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child:
                walk(child, out)
    except Exception:  # a node that went away while it was read
        pass
    return out


def tree():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app and app.name == "fendrill":
            return walk(app, [])
    return []


nodes = []
for _ in range(80):
    nodes = tree()
    if any(name == "选择文件" for _, name in nodes):
        break
    time.sleep(0.25)

expected = [
    ("label", "选择文件"),
    ("label", "子文件大小"),
    ("label", "第一个子文件"),
    ("label", "    文件大小"),
    ("combo box", "子文件大小"),
    ("push button", "最小化"),
    ("push button", "关闭"),
]
missing = [e for e in expected if e not in nodes]
fillers = [name for role, name in nodes if role == "filler" and name in ("选择文件", "最小化", "关闭")]
for role, name in missing:
    print(f"not found over AT-SPI: {role} '{name}'", file=sys.stderr)
for name in fillers:
    print(f"still a filler over AT-SPI: '{name}'", file=sys.stderr)
if missing or fillers:
    print("what AT-SPI shows:", file=sys.stderr)
    for role, name in nodes:
        print(f"  {role} | {name}", file=sys.stderr)
    sys.exit(1)
