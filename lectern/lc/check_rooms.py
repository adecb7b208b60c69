#!/usr/bin/env python3
"""The rooms of the communication library, given in order, each include only themselves and
the rooms before them: python3 check_rooms.py LC_FOLDER ROOM... (the order lc/CMakeLists.txt
builds them in). Prints every include that points to a later room, or to a room that is not
listed, and exits 1 if there is one."""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"lectern/lc/([^/"]+)/', re.MULTILINE)


def upward_includes(folder, rooms):
    found = []
    for rank, room in enumerate(rooms):
        for dirpath, _, names in os.walk(os.path.join(folder, room)):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                for target in INCLUDE.findall(text):
                    if target not in rooms or rooms.index(target) > rank:
                        found.append("%s includes lectern/lc/%s/" % (os.path.relpath(path, folder), target))
    return found


def main():
    folder, rooms = sys.argv[1], sys.argv[2:]
    missing = [room for room in rooms if not os.path.isdir(os.path.join(folder, room))]
    if missing or not rooms:
        print("no such room: %s" % " ".join(missing or ["(none given)"]))
        return 1
    found = upward_includes(folder, rooms)
    for line in found:
        print(line)
    print("%d include(s) of a later room" % len(found))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
